#pragma once

// The rules of the message search window that need no widgets: the criteria the window collects,
// the two statements a search runs (messages in their own folders, and references through virtual
// folders), the folder order a folder-sorted search joins, the reading of the result with the rows
// the user may not read left out, what the kind combo and the current row allow, and where the main
// window goes when the window closes.

#include "DateTime.h"
#include "Errors.h"
#include "MsgListModel.h"
#include "VLArrays.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class TMySQLClient;

namespace orv::mainwin {

// The items of the window's combos and radio groups, in their order.
enum class TSearchKind { All = 0, EMail = 1, Fax = 2, SMS = 3 };
enum class TSearchState { All = 0, Sent = 1, Failed = 2, Received = 3, Undefined = 4 };
enum class TSearchTextMode { Exact = 0, AllWords = 1, AnyWord = 2 };
enum class TSearchVirtual { Include = 0, Exclude = 1, Only = 2 };
enum class TSearchAccount { All, Undefined, One };

// What the user asked for. Texts are as typed (trimmed and escaped when the statements are built).
struct TSearchCriteria {
    TSearchAccount Account = TSearchAccount::All;
    char AccountKind = ' ';          // 'P', 'F' or 'S' with TSearchAccount::One
    std::int32_t AccountID = 0;
    TSearchKind Kind = TSearchKind::EMail;
    TSearchState State = TSearchState::All;
    AnsiString From, To, Cc, Subject;
    bool ByCreated = false;
    TDateTime CreatedFrom = 0, CreatedTo = 0;   // "dal" and "al" (the time of day is ignored)
    bool ByRxTx = false;
    TDateTime RxTxFrom = 0, RxTxTo = 0;
    bool Unread = false;
    bool WithAttachments = false;
    bool LumaqLinked = false;
    bool ExcludeTrash = true;
    bool SortByFolders = false;
    bool TextInAttachList = false;   // "Cerca in": "Elenco allegati"
    AnsiString Text;
    TSearchTextMode TextMode = TSearchTextMode::AllWords;
    TSearchVirtual Virtual = TSearchVirtual::Include;
    bool AllFolders = false;         // "in t&utte le cartelle"
    std::int32_t FolderID = -1;      // the search folder; -1 for none
    bool IncludeSubFolders = true;
};

// The two statements of one search. Each is "SELECT " + columns + its tail; the columns the program
// itself reads are Messaggi.ID (and the virtual folder as IDCartellaMsg).
struct TSearchStatements {
    AnsiString MainTail;      // " FROM ... WHERE ... ORDER BY ..."
    AnsiString VirtualTail;
    [[nodiscard]] AnsiString Main() const { return "SELECT Messaggi.ID" + MainTail; }
    [[nodiscard]] AnsiString Virtual() const
    {
        return "SELECT Messaggi.ID, MsgVirtualFolders.IDCartella AS IDCartellaMsg" + VirtualTail;
    }
};

// The statements for `c`, or nothing when it names no criterion at all (such a search finds
// nothing). `subFolders` are the folders below the search folder (used with IncludeSubFolders);
// `emptyStart` is the window's first, empty search, which applies neither kind nor state;
// `folderOrderReady` tells that OrdineCartelle holds the folder order.
// A text looked for in an e-mail's stored MIME source matches each word (or, "esattamente", the
// whole text) in the forms mail is written in: Windows-1252 or ISO-8859-1 bytes, UTF-8,
// quoted-printable of either and HTML character references (by name, decimal or hexadecimal),
// without regard to case but with accents kept apart. Text in base64, and a word that a soft line
// break of quoted-printable cuts in two, are not found.
[[nodiscard]] std::optional<TSearchStatements> BuildSearchWhere(const TSearchCriteria& c,
                                                                const TVLArrayInteger& subFolders,
                                                                std::string_view orderText, bool emptyStart,
                                                                bool folderOrderReady);

// A regular expression (PCRE over bytes, as MariaDB's REGEXP reads a binary column) that matches
// where any of `forms` stands, each letter in either case as latin1_general_ci compares them and
// every other byte as itself; ready to be escaped as an SQL text. Empty for no forms.
[[nodiscard]] AnsiString StoredSourcePattern(const std::vector<AnsiString>& forms);

// Both statements fit the server's packet limit; when one would not (a great many words), the
// window says "Troppe parole da cercare." and does not search.
[[nodiscard]] bool SearchStatementsFit(TMySQLClient* conn, const TSearchStatements& statements);

// The words of a text search: split at blanks, TAB, CR and LF, empty words dropped.
[[nodiscard]] TVLArrayString SearchWords(std::string_view text);

// Fills the connection's temporary table OrdineCartelle with every folder's position in tree order
// (parents before children, siblings by Ordine then Nome), in statements that each stay below the
// server's packet limit. False when a statement fails; the search then sorts by folder ID.
[[nodiscard]] bool FillFolderOrder(TMySQLClient* conn);

// What a search found.
struct TSearchResult {
    TArIDMsg Rows;
    bool HasVirtualRows = false;
    int CurrentRow = 1;   // the row of the message asked for; 1 when absent
};

// What the user is told when a search could not read the messages because another workstation
// held them for longer than a read waits (LockWaitBounds().reads).
inline constexpr const char* SearchReadRefused =
    "Impossibile completare la ricerca perché un'altra postazione sta usando gli stessi dati. Riprovare più tardi.";

// Runs the statements (the main one unless only virtual folders are searched, the virtual one
// unless they are excluded) and reads their rows, the virtual ones after the others. With folder
// permissions in force the rows the user may not read are left out; a row found through a virtual
// folder also needs that folder readable. Each statement is a window's read (BXMySQLRead): it
// waits for another workstation as long as a read may, and a refusal raises EMySqlReadRefused with
// SearchReadRefused.
[[nodiscard]] TSearchResult ReadSearchResult(TMySQLClient* conn, const TSearchStatements& statements,
                                             TSearchVirtual scope, std::int32_t msgToSelect);

// The state of the controls the kind combo drives.
struct TSearchKindStates {
    bool CcEnabled = true;
    bool CercaInLabelEnabled = true;
    bool CercaInEnabled = true;
    bool CercaInAttachList = false;   // the item the "Cerca in" combo shows
    bool TextEnabled = true;          // the text field, its caption and the word choice
    bool AttachEnabled = true;        // "Con a&llegati"; when disabled it is also unchecked
    bool operator==(const TSearchKindStates&) const = default;
};
[[nodiscard]] TSearchKindStates SearchKindStates(TSearchKind kind) noexcept;

// The kind an account sets in the kind combo.
[[nodiscard]] TSearchKind SearchKindOfAccount(char accountKind) noexcept;

// The buttons and labels of the current row.
struct TSearchRowStates {
    bool Open = true;         // "&Apri" and "&Vai"
    bool Move = true;
    bool Copy = true;
    bool Delete = true;
    bool ShowLabels = true;   // the folder and case labels are filled
    bool operator==(const TSearchRowStates&) const = default;
};
[[nodiscard]] TSearchRowStates SearchRowStates(const TArIDMsgEle& row, bool rightsInForce) noexcept;

// The folder label of a row: its folder's path, " (virtuale)" after it for a row found through a
// virtual folder; empty when the message is gone.
[[nodiscard]] AnsiString SearchRowFolderText(TMySQLClient* conn, const TArIDMsgEle& row);

// The window's buttons, for the result each press sets.
enum class TSearchButton { Trova, Stampa, Apri, Vai, Sposta, Copia, Elimina, Chiudi, Sfoglia };
// True (OK) for "&Vai", "Sp&osta", "Co&pia" and "&Elimina", whether or not the action is then done:
// closing with the close box afterwards still shows the current message.
[[nodiscard]] bool SearchButtonResultOK(TSearchButton button) noexcept;

// Where the main window goes when the window closes: message and folder, both 0 for nowhere.
struct TSearchCloseTarget {
    std::int32_t MsgID = 0;
    std::int32_t FolderID = 0;
    bool operator==(const TSearchCloseTarget&) const = default;
};
// With result OK and a current row: its message, in the virtual folder it was found through,
// except that a message lying in a trash folder is shown there; otherwise in its own folder.
[[nodiscard]] TSearchCloseTarget SearchCloseTarget(TMySQLClient* conn, bool resultOK, const TArIDMsg& rows,
                                                   int currentRow);

// The virtual folders exist: the window then includes them by default.
[[nodiscard]] bool VirtualFoldersExist(TMySQLClient* conn);

} // namespace orv::mainwin
