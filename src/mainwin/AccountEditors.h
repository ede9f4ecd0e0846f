#pragma once

// The decisions of the e-mail account editor without widgets: the stored row and how its fields
// show, the checks of OK in the order the user meets them, the forming of internal addresses, what
// a redirected account keeps, and the save of the account with its templates, routing rules and
// automatic replies in one transaction.

#include "EMailTemplates.h"
#include "RoutingEditors.h"
#include "RoutingRules.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class TMySQLClient;

namespace orv::accounts {

// Interno of the three kinds of e-mail account.
inline constexpr char ExternalAccount = ' ';
inline constexpr char InternalAccount = 'S';
inline constexpr char RedirectedAccount = 'I';

// The kind an account is edited as: a letter other than 'S' and 'I' (a row written by another
// program) is treated as external.
[[nodiscard]] char EditedKind(char interno) noexcept;

// One row of IndirizziEMail as the editor reads and writes it.
struct TIndirizzoEMail {
    std::int32_t ID = 0;
    std::int32_t IDCartella = 0;
    AnsiString NomeMittente;
    AnsiString Indirizzo;
    AnsiString ReplyToNome;
    AnsiString ReplyToIndirizzo;
    AnsiString Organization;
    AnsiString SMTPHost;
    AnsiString SMTPUsername;
    AnsiString SMTPPassword;
    std::int32_t SMTPPort = 0;
    bool SMTPUseSSL = false;
    AnsiString POPHost;
    AnsiString POPUsername;
    AnsiString POPPassword;
    std::int32_t POPPort = 0;
    bool POPUseSSL = false;
    char Interno = ExternalAccount;
    std::int32_t DaysServerStoreMsg = 0;
    bool ConfermaLettura = false;
    std::int32_t IDAccountMaster = 0;
    std::int32_t AutoFetchInterval = 0;
    bool DisableSendFetch = false;
    bool ExcludeAutoFetch = false;
    bool Predefinito = false;

    bool operator==(const TIndirizzoEMail&) const = default;
};

// "SELECT * FROM IndirizziEMail WHERE ID = " id: nothing unless exactly one row comes back.
[[nodiscard]] std::optional<TIndirizzoEMail> LeggiIndirizzoEMail(TMySQLClient* conn, std::int32_t id);

// --- Fields -------------------------------------------------------------------------------------

enum class TMailServer { SMTP, POP };

inline constexpr std::int32_t MaxPort = 65535;
inline constexpr int PortDigits = 6;
inline constexpr int DaysDigits = 4;
inline constexpr int HoursDigits = 4;
inline constexpr int MinutesDigits = 2;
inline constexpr int TextLength = 200;

// 465 / 25 for SMTP, 995 / 110 for POP3, by the SSL box.
[[nodiscard]] std::int32_t DefaultPort(TMailServer server, bool ssl) noexcept;
// The port a field shows for a stored one: a value outside 1..65535 (none stored, or a row written
// by another program) shows the default, which is what the messaging server uses for it.
[[nodiscard]] std::int32_t ShownPort(TMailServer server, std::int32_t stored, bool ssl) noexcept;

// The form's values, texts as taken from the fields (first line, trimmed), numbers as typed.
struct TEMailAccountForm {
    AnsiString NomeMittente;
    AnsiString Indirizzo;
    AnsiString ReplyToNome;
    AnsiString ReplyToIndirizzo;
    AnsiString Organization;
    AnsiString SMTPHost;
    AnsiString SMTPUsername;
    AnsiString SMTPPassword;
    AnsiString SMTPPort;
    bool SMTPUseSSL = false;
    bool ConfermaLettura = false;
    AnsiString POPHost;
    AnsiString POPUsername;
    AnsiString POPPassword;
    AnsiString POPPort;
    bool POPUseSSL = false;
    AnsiString DaysServerStoreMsg;
    AnsiString AutoFetchOre;
    AnsiString AutoFetchMinuti;
    bool DisableSendFetch = false;
    bool ExcludeAutoFetch = false;

    bool operator==(const TEMailAccountForm&) const = default;
};

// What the fields show for a stored row: ports as ShownPort gives them, the days only when above
// 0 (at most 9999), the interval as hours (when above 59 minutes) and minutes (when not 0), an
// interval below 0 as none and one too long for the fields as the longest they hold.
[[nodiscard]] TEMailAccountForm FormFromRow(const TIndirizzoEMail& row);

// The fields of a redirected account as its master fills them, for display only: address,
// "Reply-To", organisation and the sending side; never the master's password. Without a master
// (deleted), everything empty.
[[nodiscard]] TEMailAccountForm MasterForm(const std::optional<TIndirizzoEMail>& master);

// The automatic-fetch interval in minutes from the two fields; each reads 0 when not a number.
[[nodiscard]] std::int32_t AutoFetchMinutes(std::string_view hours, std::string_view minutes);

// --- OK -------------------------------------------------------------------------------------------

enum class TAccountField { None, NomeMittente, Indirizzo, SMTPPort, POPPort };

struct TAccountRefusal {
    TAccountField Field = TAccountField::None;
    AnsiString Message;   // shown with the error icon; empty with Stop: the user said no
    bool Stop = false;    // true when OK does not go on

    [[nodiscard]] explicit operator bool() const noexcept { return Stop; }
};

// "L'indirizzo di account interno non può contenere caratteri speciali come @, <, > o apici."
[[nodiscard]] const char* InternalAddressRefusal() noexcept;

// The address an internal account is stored with: a trailing "@orvanto" (any case) dropped, every
// blank made ".", "@orvanto" appended. Nothing when what is left holds "@", an apostrophe, a double
// quote, "/", "<", ">", or a separator of address lists (",", ";", "\"), which would split the
// address where internal delivery reads it.
[[nodiscard]] std::optional<AnsiString> InternalAddress(std::string_view typed);

struct TFormOutcome {
    TAccountRefusal Refusal;
    TIndirizzoEMail Row;   // when accepted: the values to store (ID, folder, kind, master not set)
};

// Steps 1 to 4 of OK for an account of kind `interno`: numbers read, the address required (not for
// a redirected account, which stores none), the sender name's forbidden characters, ports 1..65535
// (empty, 0 or not a number: the SSL default), then the redirected account blanked and the
// internal address formed.
[[nodiscard]] TFormOutcome RowFromForm(const TEMailAccountForm& form, char interno);

// Step 5, changing an account that is being disabled: the folder's default account asks first
// (`confirm`, No stops); an account through which a fax or SMS line forwards is refused.
[[nodiscard]] TAccountRefusal CheckDisableAccount(TMySQLClient* conn, std::int32_t accountID,
                                                  const orv::routing::TConfirm& confirm);

// Whether the automatic replies of an account may be changed by the current user: always for the
// administrator and a user without folder permission rows; otherwise never for a new account, and
// for an existing one only with the create right on the account in its folder's outbox.
[[nodiscard]] bool MayEditAutoResponses(TMySQLClient* conn, bool edit, std::int32_t accountFolder,
                                        std::int32_t accountID);

// --- Statements -----------------------------------------------------------------------------------

// The UPDATE of an edited account: every column the editor shows, in the order of the table's
// readers; folder, kind, master and default never change here.
[[nodiscard]] AnsiString UpdateIndirizzoEMailSql(const TIndirizzoEMail& row);
// The INSERT of a new account with row.ID, row.IDCartella, row.Interno and row.IDAccountMaster;
// Predefinito is left to the account list.
[[nodiscard]] AnsiString InsertIndirizzoEMailSql(const TIndirizzoEMail& row);

// The refusal of an address another account has (case ignored, as the table's collation compares);
// empty when it is free. `accountID` is the edited account, 0 for a new one.
[[nodiscard]] AnsiString DuplicateAddressRefusal(TMySQLClient* conn, const AnsiString& address,
                                                 std::int32_t accountID);

// --- Save -----------------------------------------------------------------------------------------

// Everything OK writes. Row holds the values of RowFromForm with, for a new account, IDCartella,
// Interno and IDAccountMaster.
struct TEMailAccountSave {
    bool Edit = false;
    TIndirizzoEMail Row;
    std::vector<TTemplateKindSave> Templates;    // the kinds to write (all three for a new account)
    std::optional<TArInstradamenti> Rules;       // the merged full list, when its tab shows and it changed
    std::optional<TArAutoResponses> Replies;     // when their tab shows and they changed
};

enum class TSaveResult { Saved, Refused, Vanished };

struct TSaveOutcome {
    TSaveResult Result = TSaveResult::Saved;
    TAccountRefusal Refusal;   // Refused: the duplicate address
};

// "Record eliminato da un altro utente."
[[nodiscard]] const char* RecordGoneText() noexcept;

// Writes the account, the templates, the rules and the replies in one transaction: either all of
// it or nothing. A new account's ID is drawn first from LastID_IndEMail and written to `save.Row.ID`.
// An address another account has refuses (Refused) and a changed account that is gone (Vanished)
// writes nothing; a database failure raises and leaves every row as it was.
[[nodiscard]] TSaveOutcome SalvaIndirizzoEMail(TMySQLClient* conn, TEMailAccountSave& save);

} // namespace orv::accounts
