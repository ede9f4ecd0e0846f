#pragma once

// Folder and account permissions of the program users, and the account lists by kind that honour
// them. The administrator (user ID 0) and any user without a PermessiCartelle row are unrestricted;
// a restricted user sees only the folders that have a row for him, with that row's rights, narrowed
// per account by the row's PermessiAccount rows. Nothing is inherited down the folder tree.

#include "Errors.h"

#include <cstdint>
#include <string_view>
#include <vector>

class TMySQLClient;

// The rights of one account inside a folder record.
struct TArPermessiAccountEle {
    char TipoAccount = ' ';     // 'P' e-mail, 'F' fax, 'S' SMS
    std::int32_t IDAccount = 0;
    AnsiString Descrizione;     // name and address with folder path, only when asked for
    bool EreditaPermessi = false;   // the account takes the folder's rights
    bool Lettura = false;
    bool Creazione = false;
    bool Modifica = false;
    bool Eliminazione = false;
};
using TArPermessiAccount = std::vector<TArPermessiAccountEle>;

// A user's rights on one folder: its PermessiCartelle row and the account rows below it.
struct TArPermessiCartelleEle {
    std::int32_t ID = 0;        // PermessiCartelle.ID; 0 when the user has no row for the folder
    bool Lettura = false;
    bool Creazione = false;
    bool Modifica = false;
    bool Eliminazione = false;
    TArPermessiAccount Accounts;    // by TipoAccount, then IDAccount
};

// One account of any kind in a list.
struct TArAccountEle {
    char TipoAccount = ' ';
    std::int32_t ID = 0;
    std::int32_t IDCartella = 0;
    // Organization of a fax or SMS line; NomeMittente of a redirected ('I') e-mail account, else empty.
    AnsiString Nome;
    AnsiString IndirizzoCartella;   // the address followed by the folder path
    AnsiString Indirizzo;           // the address alone
};
using TArAccount = std::vector<TArAccountEle>;

enum class WithDescriptions { No, Yes };

// Reads `userId`'s record for the folder into `out` (emptied first). True when the user has exactly
// one row for the folder; its account rows are read with it, their Descrizione filled only with
// WithDescriptions::Yes. A user ID that is not a number raises EOrvanto.
bool LeggiPermessiCartella(TMySQLClient* conn, std::string_view userId, int folderId, WithDescriptions descriptions,
                           TArPermessiCartelleEle& out);

// The effective rights on one account of a folder: writes only the four rights of `out` and
// empties its Descrizione. No record: nothing allowed. A record without account rows: the folder's
// rights. Otherwise the account's row decides (the folder's rights when it inherits them); an
// account without a row gets nothing. `kind` is an account kind or a message kind: drafts count as
// their accounts ('B' as 'P', 'U' as 'S').
void CalcolaPermessiAccount(const TArPermessiCartelleEle* folder, std::string_view kind, int accountId,
                            TArPermessiAccountEle& out);

// Filters and order of an account list.
struct TAccountListOptions {
    bool IncludeDisabled = false;       // e-mail accounts with DisableSendFetch = 'S' too
    bool OrderByFolder = false;         // by folder, the folder's default account first
    // Only the accounts in whose outbox the user may create messages; has effect only when the
    // user is restricted.
    bool OnlyWithOutboxCreate = false;
    bool ExcludeSendOnly = false;       // leave out accounts with Interno = 'S'
};

// The accounts of one kind ('P', 'F' or 'S'; another letter gives none), of one folder when
// `folderId` > 0. The default account of a folder comes first, then by address. OnlyWithOutboxCreate
// is decided for `userId`, not for the current user.
[[nodiscard]] TArAccount LeggiAccountTipo(TMySQLClient* conn, int folderId, std::string_view userId, char kind,
                                          const TAccountListOptions& options);

// The accounts of the kind whose letter begins `kind`, or of all kinds (e-mail, fax, SMS) when it
// is empty; disabled e-mail accounts included, no folder filter (IncludeDisabled is ignored).
[[nodiscard]] TArAccount LeggiAccount(TMySQLClient* conn, std::string_view userId, std::string_view kind,
                                      const TAccountListOptions& options);
