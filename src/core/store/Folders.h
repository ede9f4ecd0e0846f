#pragma once

// The folder tree of table Cartelle as the message store sees it: kinds and parents, the account
// folder and the trash of a folder, and the cascades that delete a folder or an account with the
// rows that refer to it. Every routine works on the connection it is given and takes no locks.
//
// Folder kinds (Cartelle.Tipo): ' ' user folder, 'C' account folder, 'I' inbox, 'O' outbox,
// 'S' sent, 'T' trash, 'V' virtual folder.

#include "Errors.h"

#include <cstdint>
#include <optional>

class TMySQLClient;

// One row of Cartelle.
struct TFolderRow {
    std::int32_t ID = 0;
    AnsiString Nome;
    std::int32_t IDParent = 0;
    char Tipo = ' ';
};

// What the user is told when the folders a window shows could not be read because another
// workstation held them for longer than a read waits (LockWaitBounds().reads).
inline constexpr const char* FolderReadRefused =
    "Impossibile leggere le cartelle perché un'altra postazione sta usando gli stessi dati. Riprovare più tardi.";

// How a routine's read of Cartelle waits for another workstation's hold: as a statement of a step
// (the step's bound; a refusal is the step's), or as a window's read of what it shows (BXMySQLRead:
// the read bound, a refusal is EMySqlReadRefused with FolderReadRefused).
enum class TFolderReadWait { InStep, AsRead };

// The folder's row; nothing when it is missing (quietly, for callers that can do without).
[[nodiscard]] std::optional<TFolderRow> readFolderRow(TMySQLClient* conn, std::int32_t folderID,
                                                      TFolderReadWait wait = TFolderReadWait::InStep);

// The folder's kind and its parent. For an ID of 0 or less a blank and parent 0; for a folder that
// is gone the same, after telling the user "Cartella eliminata da un altro utente.".
[[nodiscard]] char GetFolderKind(TMySQLClient* conn, std::int32_t folderID, std::int32_t& parentID,
                                 TFolderReadWait wait = TFolderReadWait::InStep);

// The one sub-folder of `kind`; -1 (after the same message) when there is not exactly one.
[[nodiscard]] std::int32_t GetSubFolderOfKind(TMySQLClient* conn, std::int32_t folderID, char kind);
// The same, quietly.
[[nodiscard]] std::int32_t FindSubFolderOfKind(TMySQLClient* conn, std::int32_t folderID, char kind);
// Tells the user "Cartella eliminata da un altro utente.".
void ReportFolderGone();

// The nearest account folder at or above the folder; 0 when none. A chain of parents that comes
// back on itself raises EOrvanto naming the folder.
[[nodiscard]] std::int32_t GetAccountFolder(TMySQLClient* conn, std::int32_t folderID);

// Where a message deleted from the folder goes.
struct TTrashTarget {
    char Kind = ' ';              // the folder's kind; 'T' for a user folder outside every account
    std::int32_t TrashID = 0;     // 0: already in the trash, a virtual folder, or deleted for good
    bool DeleteForGood = false;   // a user folder outside every account has no trash
};
// False when the folder's account has no single trash folder (the user was told). A chain of
// parents that comes back on itself raises EOrvanto naming the folder.
[[nodiscard]] bool GetTrashFolder(TMySQLClient* conn, std::int32_t folderID, TTrashTarget& target);

// True when the folder may be deleted; else `reason` says why (exact texts for the user).
[[nodiscard]] bool CanDeleteFolder(TMySQLClient* conn, std::int32_t folderID, AnsiString& reason);

// The tables DeleteFolder writes besides Cartelle and MsgVirtualFolders, as a LOCK TABLES list: a
// caller that deletes folders under table locks includes them.
inline constexpr const char* FolderReferenceTables =
    "IndirizziEMail WRITE, IndirizziFax WRITE, IndirizziSMS WRITE, Utenti WRITE, PermessiAccount WRITE, "
    "PermessiCartelle WRITE, Instradamenti WRITE, AutoResponses WRITE, EMailUID WRITE, EMailTemplates WRITE";

// Deletes the folder row after its accounts (with their references), rights, routing rules,
// virtual-folder entries and the references of users and automatic replies. Its messages are not
// touched: callers delete or check them first. Nothing for an ID of 0 or less.
void DeleteFolder(TMySQLClient* conn, std::int32_t folderID);

// Deletes every folder below the folder, deepest first, each with its messages; the folder itself
// stays, under table locks that keep other workstations from filing a message or creating a
// folder in the sub-tree meanwhile. A sub-tree that contains itself raises EOrvanto naming the
// folder, with the folders before it already deleted. Nothing for an ID of 0 or less.
void DeleteSubFolders(TMySQLClient* conn, std::int32_t folderID);

// Deletes the rows that depend on account `accountID` of kind `kind` ('P' e-mail, 'F' fax,
// 'S' SMS): users' default e-mail account, account rights with the folder rights that hold them,
// routing rules, automatic replies and, for e-mail, fetched-mail marks and templates. The caller
// deletes the account row.
void DeleteAccountRefs(TMySQLClient* conn, char kind, std::int32_t accountID);
