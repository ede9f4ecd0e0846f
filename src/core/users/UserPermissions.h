#pragma once

// One user's folder, account and address-book rights as the permissions dialog edits them: an
// in-memory copy of the whole folder tree with the user's record on each folder, the common
// account rows of a multiple selection, and the one save that replaces the stored rights.

#include "Errors.h"
#include "Permissions.h"

#include <cstddef>
#include <vector>

class TMySQLClient;

// True when the record grants anything: one of the four rights or at least one account row.
[[nodiscard]] bool GrantsAnything(const TArPermessiCartelleEle& record);

// Index of the row of account (`kind`, `id`) in `rows`; -1 when there is none.
[[nodiscard]] int FindAccountRow(const TArPermessiAccount& rows, char kind, int id);
// Writes `row` over the row of the same account, or appends it when there is none.
void PutAccountRow(TArPermessiAccount& rows, const TArPermessiAccountEle& row);
// Keeps in `common` only the rows whose account `rows` lists too, each flag set only where it is
// set in both.
void MergeAccountRows(TArPermessiAccount& common, const TArPermessiAccount& rows);

// The four folder rights as the rights editor shows them.
struct TDiritti {
    bool Lettura = false;
    bool Creazione = false;
    bool Modifica = false;
    bool Eliminazione = false;
};

// One folder of the dialog's tree.
struct TPermFolder {
    int ID = 0;
    int Parent = -1;                    // index of the parent's entry; -1 at the top level
    TArPermessiCartelleEle Permessi;    // the edited user's record (ID of the stored row or 0)
};

// The folders of the dialog in tree order (a parent before its children), with the multiple
// selection.
class TPermessiCartelleModel {
public:
    // Appends a folder below the entry `parent` (-1 at the top level); returns its index.
    int AddFolder(int id, int parent, TArPermessiCartelleEle record);
    [[nodiscard]] const std::vector<TPermFolder>& Folders() const noexcept { return m_folders; }
    [[nodiscard]] const TPermFolder& Folder(int index) const { return m_folders.at(static_cast<std::size_t>(index)); }
    // The indexes of every entry below `index`, in tree order.
    [[nodiscard]] std::vector<int> Descendants(int index) const;

    // Multiple selection: folders in the order they were added, and their common account rows.
    void AddToSelection(int index);
    void ClearSelection();
    [[nodiscard]] bool HasSelection() const noexcept { return !m_selection.empty(); }
    [[nodiscard]] const std::vector<int>& Selection() const noexcept { return m_selection; }
    [[nodiscard]] const TArPermessiAccount& CommonRows() const noexcept { return m_common; }
    // The account rows the grid shows for `index`: the common rows while a selection exists.
    [[nodiscard]] const TArPermessiAccount& ShownRows(int index) const;

    // Sets the four rights on `index` (its account rows stay); with `subFolders` the folder's whole
    // record then goes to every folder below it. With a multiple selection the rights go to every
    // selected folder instead and `index` is not used.
    void SetRights(int index, const TDiritti& rights, bool subFolders);

    // Stores an account row from the account editor: appended when `editRow` is -1, else it
    // replaces row `editRow` of the shown rows. Refused (false, with the text to show) when another
    // shown row has the same account. With a multiple selection the row is written into every
    // selected folder too; otherwise, with `subFolders`, the folder's record goes below it.
    [[nodiscard]] bool StoreAccountRow(int index, int editRow, const TArPermessiAccountEle& row, bool subFolders,
                                       AnsiString& error);
    // Deletes rows `rows` (indexes into the shown rows) of `index`, or with a multiple selection
    // those accounts from every selected folder and from the common rows.
    void DeleteAccountRows(int index, const std::vector<int>& rows);
    // Copies the whole record of `index` (rights and account rows) to every folder below it.
    void CopyToDescendants(int index);

private:
    TArPermessiCartelleEle& record(int index) { return m_folders.at(static_cast<std::size_t>(index)).Permessi; }

    std::vector<TPermFolder> m_folders;
    std::vector<int> m_selection;
    TArPermessiAccount m_common;
};

// An address book on the dialog's second page.
struct TRubricaPermesso {
    int ID = 0;
    AnsiString Nome;
    // "S" private to this user, " " public, "" private to other users only.
    AnsiString Stato;
    bool AltriUtenti = false;   // another user has a row for the book
};

// Every address book by name with its state for `userId`. For the administrator a book counts as
// public unless the administrator has a row.
[[nodiscard]] std::vector<TRubricaPermesso> LeggiPermessiRubriche(TMySQLClient* conn, int userId);
// The check box "Rubrica privata": ticked marks the book "S"; cleared marks it "" when another
// user keeps it private (never for the administrator), else " ".
void SetRubricaPrivata(TRubricaPermesso& book, bool privata, bool administrator);
// The icon of a book's node: 2 private to this user, 0 public, 8 private to others.
[[nodiscard]] int RubricaImage(const TRubricaPermesso& book);

// The PermessiCartelle rows a save writes, in order: every granting folder in tree order, each
// followed by its ancestors that have no row yet (nearest first) with their own rights.
[[nodiscard]] std::vector<int> PlanFolderRows(const std::vector<TPermFolder>& folders);

// Replaces the user's stored rights with the edited ones, in one transaction: his PermessiRubriche
// rows, and for a user other than the administrator his PermessiAccount and PermessiCartelle rows;
// then the rows of PlanFolderRows with their account rows and one PermessiRubriche row per book
// marked "S". The IDs are drawn before the transaction opens. Any failure leaves the old rights. A
// transaction the server turns away (another save held it up) runs again whole (RepeatRefusedChange).
void SalvaPermessiUtente(TMySQLClient* conn, int userId, const std::vector<TPermFolder>& folders,
                         const std::vector<TRubricaPermesso>& books);
