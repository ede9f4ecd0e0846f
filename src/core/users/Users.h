#pragma once

// The program's users as the administrator edits them: one row of Utenti read and written whole,
// the checks of the user editor, and the removal of a user with everything that names him.

#include "Errors.h"

#include <cstddef>
#include <optional>

class TMySQLClient;

// One row of Utenti.
struct TUtente {
    int ID = 0;
    AnsiString Nome;
    AnsiString Password;        // the encoded form, as stored
    AnsiString FirmaTesto;
    AnsiString FirmaBitmap;     // BMP bytes; empty when there is no picture
    int IDCartellaRecvd = 0;    // manual-routing folder, 0 none
    int IDAccountEMailDef = 0;  // default e-mail account, 0 none
    AnsiString Reparto;
    AnsiString RepartoFax;
    AnsiString RepartoTel;
    bool CannotTypeSMSNumber = false;
    bool LumaqActive = false;
};

namespace orv::users {
// Column sizes of Utenti, in characters (bytes of Windows-1252).
inline constexpr std::size_t MaxNome = 50;
inline constexpr std::size_t MaxPassword = 16;
inline constexpr std::size_t MaxReparto = 50;
inline constexpr std::size_t MaxRepartoFax = 30;
inline constexpr std::size_t MaxRepartoTel = 30;
// A signature picture is printed on cover pages; anything larger is surely not a signature and
// would only weigh on every read of the user row.
inline constexpr std::size_t MaxFirmaBitmap = 16u * 1024u * 1024u;
} // namespace orv::users

inline constexpr int AdministratorID = 0;

// Utenti.LumaqActive of the current user is "S" (false before any login).
[[nodiscard]] bool ReadLumaqActive(TMySQLClient* conn);

// Reads the user's row into `out`; false when there is no such user (`out` left as it was).
bool LeggiUtente(TMySQLClient* conn, int id, TUtente& out);

// What the editor's OK decides on. Texts are as typed; the check trims them (the password apart).
struct TUtenteInput {
    TUtente Dati;                           // ID of the edited user; Password ignored
    // The typed password and its confirmation, untrimmed, when either field was edited; nothing
    // keeps the stored password.
    std::optional<AnsiString> NuovaPassword;
    std::optional<AnsiString> ConfermaPassword;
    char TipoCartellaRecvd = ' ';           // kind of IDCartellaRecvd's folder (' ' when none)
    AnsiString NodoSelezionato;             // trimmed text of the selected node of the folder tree
};

// Which page of the editor a refusal points to.
enum class UtenteField { None, Nome, Cartella, Password, Reparto };

struct UtenteCheck {
    UtenteField field = UtenteField::None;
    AnsiString message;
};

// The checks of OK, in the editor's order; trims the texts of `input.Dati` in place.
[[nodiscard]] UtenteCheck CheckUtente(TUtenteInput& input);

namespace orv::users {
enum class TEditMode { Insert, Edit };
}

// What saving a user came to: the user's ID, or the refusal that kept anything from being written.
struct TUtenteSalvato {
    int ID = 0;
    UtenteCheck refusal;   // field None when the user was written

    [[nodiscard]] bool saved() const noexcept { return refusal.field == UtenteField::None; }
};

// Writes a checked user: in insert mode a new row with an ID from LastID_Utenti, returned; in edit
// mode every column of the row by ID, the password only when a new one was typed (encoded as
// typed), so an untouched password stays byte for byte. Users log in by name, so a name another
// user has (letter case ignored) is refused with "L'utente '<name>' risulta già presente." and
// nothing is written; the check and the write are one transaction.
[[nodiscard]] TUtenteSalvato SalvaUtente(TMySQLClient* conn, orv::users::TEditMode mode, const TUtenteInput& input);

// Removes a user and every row that names him (sent addresses, folder and account rights,
// address-book rights, the user row), all or nothing. The administrator is refused with EOrvanto.
void EliminaUtente(TMySQLClient* conn, int id);

namespace orv::users {
// Deletes the user's PermessiAccount rows, then his PermessiCartelle rows (inside the caller's
// transaction).
void DeleteFolderRights(TMySQLClient* conn, int id);
} // namespace orv::users

// True when the user has no PermessiCartelle row at all (and is therefore unrestricted).
[[nodiscard]] bool UtenteSenzaPermessiCartelle(TMySQLClient* conn, int id);
