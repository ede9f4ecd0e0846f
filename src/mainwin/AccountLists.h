#pragma once

// The accounts of an account folder without widgets: which accounts the user sees, the rows of
// the list's three tabs, deleting an account and choosing the default of a kind, the masters a
// redirected account may be sent through, and the saves of the fax and SMS line editors (the line
// row with its routing rules and automatic forwards in one transaction).

#include "AccountEditors.h"
#include "RoutingRules.h"

#include <cstdint>
#include <optional>
#include <vector>

class TMySQLClient;

namespace orv::accounts {

// "IndirizziEMail", "IndirizziFax" or "IndirizziSMS" for kind 'P', 'F' or 'S'; raises for another.
[[nodiscard]] const char* AccountTable(char kind);

// --- The list -----------------------------------------------------------------------------------

// Whether the current user sees account `accountID` of `kind` in account folder `folderID`: always
// the administrator and a user without folder permission rows; otherwise when the rights on the
// account in the folder's inbox, or else its outbox, include Creazione or Modifica.
[[nodiscard]] bool CanSeeAccount(TMySQLClient* conn, char kind, std::int32_t accountID, std::int32_t folderID);

struct TCartellaAccountEle {
    std::int32_t ID = 0;
    char Interno = ExternalAccount;
    std::int32_t IDAccountMaster = 0;
    bool DisableSendFetch = false;   // e-mail accounts only
};
using TArCartellaAccount = std::vector<TCartellaAccountEle>;

// "      Sì": the default account's mark in the list.
[[nodiscard]] const char* DefaultMark() noexcept;

// The accounts of `kind` in `folderID` that the user sees, in the list's order, with the cells of
// each row after the narrow first column: e-mail name, address, default; fax organisation, number,
// default; SMS organisation, line, modem name, default. Addresses as GetAccountAddress gives them
// without folder (a redirected account shows its master's, a fax line its alias first).
struct TAccountListTab {
    TArCartellaAccount Accounts;
    std::vector<std::vector<AnsiString>> Cells;
};
[[nodiscard]] TAccountListTab LeggiAccountCartella(TMySQLClient* conn, char kind, std::int32_t folderID);

// When no account of `kind` in `folderID` is the default, makes the first one the table gives the
// default; nothing when there is none.
void EnsureDefaultAccount(TMySQLClient* conn, char kind, std::int32_t folderID);

// "&Imposta come predefinito": in one transaction, the folder's defaults of the kind cleared and
// `accountID` made the default.
void ImpostaPredefinito(TMySQLClient* conn, char kind, std::int32_t folderID, std::int32_t accountID);

enum class TDeleteVerdict { Allowed, Refused, Ask };

struct TDeleteCheck {
    TDeleteVerdict Verdict = TDeleteVerdict::Allowed;
    AnsiString Text;   // Refused: the refusal (error icon); Ask: the question (Yes goes on)
};

// Whether account `accountID` of `kind` may be deleted: refused while a redirected account points
// to an external one, and for an e-mail account while an automatic forward sends through it (also
// when the line owning the forward is gone); asks when messages refer to it.
[[nodiscard]] TDeleteCheck CanDeleteAccount(TMySQLClient* conn, char kind, std::int32_t accountID, char interno);

// In one transaction: the rows that depend on the account, the account's row, and a new default
// for the folder when it was the default.
void EliminaAccount(TMySQLClient* conn, char kind, std::int32_t folderID, std::int32_t accountID);

// The accounts a new redirected account of `kind` in `folderID` may be sent through: the external
// ones of other folders, as the list shows them (e-mail "name <address>", fax and SMS the trimmed
// organisation, a blank and the number).
struct TAccountMaster {
    std::int32_t ID = 0;
    AnsiString Text;
};
[[nodiscard]] std::vector<TAccountMaster> LeggiAccountMaster(TMySQLClient* conn, char kind, std::int32_t folderID);

// --- Fax and SMS lines ---------------------------------------------------------------------------

inline constexpr int LineOrganizationLength = 200;
inline constexpr int LineFieldLength = 30;

// One row of IndirizziFax as the editor reads and writes it; flags keep their stored letters.
struct TIndirizzoFax {
    std::int32_t ID = 0;
    std::int32_t IDCartella = 0;
    AnsiString Organization;
    AnsiString Fax;
    AnsiString AlterFax;
    AnsiString Telefono;
    char RapportoInvioFax = ' ';
    char StampaFaxInviato = ' ';
    char StampaFaxRicevuto = ' ';
    AnsiString ComputerSpoolerRecv;
    AnsiString ParamsStampanteRecv;
    char Interno = ExternalAccount;
    std::int32_t IDAccountMaster = 0;

    bool operator==(const TIndirizzoFax&) const = default;
};

struct TIndirizzoSMS {
    std::int32_t ID = 0;
    std::int32_t IDCartella = 0;
    AnsiString Organization;
    AnsiString SMS;
    AnsiString ModemName;
    char Interno = ExternalAccount;
    std::int32_t IDAccountMaster = 0;

    bool operator==(const TIndirizzoSMS&) const = default;
};

// "SELECT * FROM IndirizziFax WHERE ID = " id (or IndirizziSMS): nothing unless exactly one row.
[[nodiscard]] std::optional<TIndirizzoFax> LeggiIndirizzoFax(TMySQLClient* conn, std::int32_t id);
[[nodiscard]] std::optional<TIndirizzoSMS> LeggiIndirizzoSMS(TMySQLClient* conn, std::int32_t id);

// The letter a flag is written back with: the stored one while the box still shows it (an odd
// letter shows as not set and stays), else 'S' or a blank.
[[nodiscard]] char FlagLetter(char stored, bool checked) noexcept;

enum class TLineField { None, Number, ModemName };

struct TLineSaveOutcome {
    TSaveResult Result = TSaveResult::Saved;
    TLineField Field = TLineField::None;
    AnsiString Message;   // Refused and Vanished: shown with the error icon
};

// Everything OK of a line editor writes. General is false when the user does not see the line's
// own fields: only the rule lists are written then, and the row is neither checked nor changed.
template <typename Row>
struct TLineSave {
    bool Edit = false;
    bool General = true;
    Row Line;                                  // ID (edit), or IDCartella, Interno, IDAccountMaster (new)
    std::optional<TArInstradamenti> Rules;     // the merged full list, when its tab shows and it changed
    std::optional<TArAutoResponses> Replies;   // when their tab shows and they changed
};
using TFaxLineSave = TLineSave<TIndirizzoFax>;
using TSMSLineSave = TLineSave<TIndirizzoSMS>;

// Write the line and its rule lists in one transaction, all of it or nothing. The texts are taken
// as given (the window trims them); what a kind does not store is blanked first: a redirected fax
// line keeps only organisation, alias and the two send-side flags, another fax line no alias, a
// redirected SMS line no number and no modem. A new line's ID is drawn first (LastID_IndFax,
// LastID_IndSMS) and written to `save.Line.ID`. An empty number (not for a redirected line, whose
// number is its master's) or a number or modem name another line has refuses; a changed line that
// is gone writes nothing (Vanished); a database failure raises and leaves every row as it was.
[[nodiscard]] TLineSaveOutcome SalvaIndirizzoFax(TMySQLClient* conn, TFaxLineSave& save);
[[nodiscard]] TLineSaveOutcome SalvaIndirizzoSMS(TMySQLClient* conn, TSMSLineSave& save);

} // namespace orv::accounts
