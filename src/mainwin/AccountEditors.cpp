/*
 * Carries e-mail accounts between the IndirizziEMail table, the text fields of an editor form and
 * back. LeggiIndirizzoEMail reads a row and FormFromRow turns it into form text; RowFromForm
 * validates the edited text and yields a row or a refusal tied to a field. SalvaIndirizzoEMail
 * then writes the row with its templates, rules and automatic replies in one transaction. Three
 * kinds of account, external, internal and redirected, follow different rules for address and
 * ports. The form has no ID, folder, kind or master, so the caller must set those in the row
 * before saving.
 */
#include "AccountEditors.h"

#include "Accounts.h"
#include "CurrentUser.h"
#include "Folders.h"
#include "MySqlLayer.h"
#include "OptionsRules.h"
#include "TextChars.h"

#include <algorithm>

namespace orv::accounts {

namespace {

using orv::options::NumberFromText;
using orv::options::NumberText;

constexpr std::string_view internalDomain = "@orvanto";
constexpr std::int32_t maxDays = 9999;
// The longest interval the hour and minute fields can show: 9999 hours and 59 minutes, that is
// 599999 minutes.
constexpr std::int32_t maxInterval = 9999 * 60 + 59;

AnsiString text(std::int32_t value)
{
    return NumberText(value);
}

// A typed port: empty, 0 or not a number gives the SSL default; nothing when it is too large.
std::optional<std::int32_t> typedPort(TMailServer server, const AnsiString& typed, bool ssl)
{
    const AnsiString trimmed = orv::chars::trim(typed);
    const std::int32_t value = orv::chars::isDigitsAscii(trimmed) ? NumberFromText(trimmed) : 0;
    // Too large a number is the only input refused; whatever counts as 0 falls through to the
    // default below.
    if (value > MaxPort)
        return std::nullopt;
    return value >= 1 ? value : DefaultPort(server, ssl);
}

AnsiString portRefusal()
{
    return "La porta deve essere un numero compreso tra 1 e 65535.";
}

} // namespace

// Any letter other than the internal and redirected ones, an unset one included, is handled as an
// external account.
char EditedKind(char interno) noexcept
{
    return interno == InternalAccount || interno == RedirectedAccount ? interno : ExternalAccount;
}

// Gives nothing when the query yields no result or the ID does not match exactly one row, so
// callers can treat an empty optional as an account that is not there.
std::optional<TIndirizzoEMail> LeggiIndirizzoEMail(TMySQLClient* conn, std::int32_t id)
{
    const auto res = BXMySQLQuery(conn, "SELECT * FROM IndirizziEMail WHERE ID = " + sqlInt(id), KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return std::nullopt;
    TIndirizzoEMail row;
    row.ID = FieldAsInteger(res, "ID");
    row.IDCartella = FieldAsInteger(res, "IDCartella");
    row.NomeMittente = FieldAsString(res, "NomeMittente");
    row.Indirizzo = FieldAsString(res, "Indirizzo");
    row.ReplyToNome = FieldAsString(res, "ReplyToNome");
    row.ReplyToIndirizzo = FieldAsString(res, "ReplyToIndirizzo");
    row.Organization = FieldAsString(res, "Organization");
    row.SMTPHost = FieldAsString(res, "SMTPHost");
    row.SMTPUsername = FieldAsString(res, "SMTPUsername");
    row.SMTPPassword = FieldAsString(res, "SMTPPassword");
    row.SMTPPort = FieldAsInteger(res, "SMTPPort");
    // Flags are stored as letters: 'S' reads as true and any other value as false. The same holds
    // for the other flags of the row.
    row.SMTPUseSSL = FieldAsChar(res, "SMTPUseSSL") == 'S';
    row.POPHost = FieldAsString(res, "POPHost");
    row.POPUsername = FieldAsString(res, "POPUsername");
    row.POPPassword = FieldAsString(res, "POPPassword");
    row.POPPort = FieldAsInteger(res, "POPPort");
    row.POPUseSSL = FieldAsChar(res, "POPUseSSL") == 'S';
    row.Interno = FieldAsChar(res, "Interno");
    row.DaysServerStoreMsg = FieldAsInteger(res, "DaysServerStoreMsg");
    row.ConfermaLettura = FieldAsChar(res, "ConfermaLettura") == 'S';
    row.IDAccountMaster = FieldAsInteger(res, "IDAccountMaster");
    row.AutoFetchInterval = FieldAsInteger(res, "AutoFetchInterval");
    row.DisableSendFetch = FieldAsChar(res, "DisableSendFetch") == 'S';
    row.ExcludeAutoFetch = FieldAsChar(res, "ExcludeAutoFetch") == 'S';
    row.Predefinito = FieldAsChar(res, "Predefinito") == 'S';
    return row;
}

// Anything that is not SMTP gets the POP ports. typedPort and ShownPort both fall back on these
// values, so the port shown for an unset one is also the port saved.
std::int32_t DefaultPort(TMailServer server, bool ssl) noexcept
{
    if (server == TMailServer::SMTP)
        return ssl ? 465 : 25;
    return ssl ? 995 : 110;
}

// A stored port in range wins whatever the SSL flag says: 587 stays 587. A stored 0 for SMTP shows
// as 465 with SSL and as 25 without.
std::int32_t ShownPort(TMailServer server, std::int32_t stored, bool ssl) noexcept
{
    return stored >= 1 && stored <= MaxPort ? stored : DefaultPort(server, ssl);
}

// Numbers become text here because the form holds what the user types; RowFromForm makes the way
// back. Fields the form lacks (ID, IDCartella, Interno, IDAccountMaster, Predefinito) are lost on
// the round trip and have to be carried over separately.
TEMailAccountForm FormFromRow(const TIndirizzoEMail& row)
{
    TEMailAccountForm form;
    form.NomeMittente = row.NomeMittente;
    form.Indirizzo = row.Indirizzo;
    form.ReplyToNome = row.ReplyToNome;
    form.ReplyToIndirizzo = row.ReplyToIndirizzo;
    form.Organization = row.Organization;
    form.SMTPHost = row.SMTPHost;
    form.SMTPUsername = row.SMTPUsername;
    form.SMTPPassword = row.SMTPPassword;
    form.SMTPPort = text(ShownPort(TMailServer::SMTP, row.SMTPPort, row.SMTPUseSSL));
    form.SMTPUseSSL = row.SMTPUseSSL;
    form.ConfermaLettura = row.ConfermaLettura;
    form.POPHost = row.POPHost;
    form.POPUsername = row.POPUsername;
    form.POPPassword = row.POPPassword;
    form.POPPort = text(ShownPort(TMailServer::POP, row.POPPort, row.POPUseSSL));
    form.POPUseSSL = row.POPUseSSL;
    // Only the upper end is capped, so a stored 20000 shows as 9999. Saving the form then writes
    // the capped value.
    form.DaysServerStoreMsg = text(std::min(row.DaysServerStoreMsg, maxDays));
    const orv::options::TAutoFetch fetch = orv::options::SplitAutoFetch(std::min(row.AutoFetchInterval, maxInterval));
    form.AutoFetchOre = text(fetch.Ore);
    form.AutoFetchMinuti = text(fetch.Minuti);
    form.DisableSendFetch = row.DisableSendFetch;
    form.ExcludeAutoFetch = row.ExcludeAutoFetch;
    return form;
}

// What a redirected account displays of its master. Sender name, passwords and the POP settings
// are left at the form's defaults, so the master's passwords do not reach the form. A master that
// no longer exists gives a form with nothing filled in.
TEMailAccountForm MasterForm(const std::optional<TIndirizzoEMail>& master)
{
    TEMailAccountForm form;
    if (!master)
        return form;
    form.Indirizzo = master->Indirizzo;
    form.ReplyToNome = master->ReplyToNome;
    form.ReplyToIndirizzo = master->ReplyToIndirizzo;
    form.Organization = master->Organization;
    form.SMTPHost = master->SMTPHost;
    form.SMTPUsername = master->SMTPUsername;
    form.SMTPPort = text(ShownPort(TMailServer::SMTP, master->SMTPPort, master->SMTPUseSSL));
    form.SMTPUseSSL = master->SMTPUseSSL;
    form.ConfermaLettura = master->ConfermaLettura;
    return form;
}

// The counterpart of the split in FormFromRow: the two typed fields become the single stored
// number of minutes.
std::int32_t AutoFetchMinutes(std::string_view hours, std::string_view minutes)
{
    return orv::options::JoinAutoFetch(NumberFromText(hours), NumberFromText(minutes));
}

const char* InternalAddressRefusal() noexcept
{
    return "L'indirizzo di account interno non può contenere caratteri speciali come @, <, > o apici.";
}

// Brings a typed name to the stored form, with or without the domain: "ufficio vendite" and
// "ufficio vendite@orvanto" both give "ufficio.vendite@orvanto". An empty name gives the bare
// domain, which the caller has to reject.
std::optional<AnsiString> InternalAddress(std::string_view typed)
{
    std::string_view name = typed;
    if (name.size() >= internalDomain.size() &&
        orv::chars::sameText1252(name.substr(name.size() - internalDomain.size()), internalDomain))
        name.remove_suffix(internalDomain.size());
    // The own domain is already cut off at this point, so an "@" still present belongs to another
    // domain, as in "vendite@altro", and is refused.
    if (name.find_first_of("@'\"/<>,;\\") != std::string_view::npos)
        return std::nullopt;
    AnsiString address(name);
    std::replace(address.begin(), address.end(), ' ', '.');
    return address + AnsiString(internalDomain);
}

// Copies the form into a row, then checks it in a fixed order: SMTP port, POP port, empty address,
// sender name, internal address. The first failure returns. The caller must look at Refusal before
// using Row, since a refused outcome still carries a partly checked row.
TFormOutcome RowFromForm(const TEMailAccountForm& form, char interno)
{
    TFormOutcome out;
    const char kind = EditedKind(interno);
    // Records the refusal in out and returns a copy of it, so each check can leave with a single
    // return statement.
    auto refuse = [&out](TAccountField field, AnsiString message) {
        out.Refusal = {field, std::move(message), true};
        return out;
    };

    TIndirizzoEMail& row = out.Row;
    row.NomeMittente = form.NomeMittente;
    row.Indirizzo = form.Indirizzo;
    row.ReplyToNome = form.ReplyToNome;
    row.ReplyToIndirizzo = form.ReplyToIndirizzo;
    row.Organization = form.Organization;
    row.SMTPHost = form.SMTPHost;
    row.SMTPUsername = form.SMTPUsername;
    row.SMTPPassword = form.SMTPPassword;
    row.SMTPUseSSL = form.SMTPUseSSL;
    row.POPHost = form.POPHost;
    row.POPUsername = form.POPUsername;
    row.POPPassword = form.POPPassword;
    row.POPUseSSL = form.POPUseSSL;
    row.DaysServerStoreMsg = NumberFromText(form.DaysServerStoreMsg);
    row.ConfermaLettura = form.ConfermaLettura;
    row.AutoFetchInterval = AutoFetchMinutes(form.AutoFetchOre, form.AutoFetchMinuti);
    row.DisableSendFetch = form.DisableSendFetch;
    row.ExcludeAutoFetch = form.ExcludeAutoFetch;

    if (kind != RedirectedAccount) {
        // A redirected account stores no port of its own: its fields only show the master's.
        const auto smtp = typedPort(TMailServer::SMTP, form.SMTPPort, form.SMTPUseSSL);
        if (!smtp)
            return refuse(TAccountField::SMTPPort, portRefusal());
        const auto pop = typedPort(TMailServer::POP, form.POPPort, form.POPUseSSL);
        if (!pop)
            return refuse(TAccountField::POPPort, portRefusal());
        row.SMTPPort = *smtp;
        row.POPPort = *pop;
        // A redirected account's address is its master's, shown and never stored: a master that is
        // gone leaves it empty, which must not keep the account's own name from being changed.
        if (row.Indirizzo.empty())
            return refuse(TAccountField::Indirizzo, "L'indirizzo è un campo obbligatorio.");
    }

    // Only the first forbidden character is named: for "Ufficio; <A>" the message quotes the
    // semicolon.
    const std::size_t bad = row.NomeMittente.find_first_of("\",;<>");
    if (bad != AnsiString::npos)
        return refuse(TAccountField::NomeMittente,
                      "Nome mittente: carattere " + AnsiString(1, row.NomeMittente[bad]) + " non consentito");

    if (kind == RedirectedAccount) {
        // Starting from a blank row keeps just the sender name and the two send/fetch switches.
        // Everything else goes back to its default, so the master's data shown in the form is not
        // stored as the account's own.
        TIndirizzoEMail blank;
        blank.NomeMittente = row.NomeMittente;
        blank.DisableSendFetch = row.DisableSendFetch;
        blank.ExcludeAutoFetch = row.ExcludeAutoFetch;
        row = blank;
    } else if (kind == InternalAccount) {
        // The address is replaced by its normalised form, so the later duplicate check and the
        // saved row both use the full address with its domain.
        const std::optional<AnsiString> address = InternalAddress(row.Indirizzo);
        if (!address)
            return refuse(TAccountField::Indirizzo, InternalAddressRefusal());
        // "@orvanto" alone names nobody.
        if (*address == internalDomain)
            return refuse(TAccountField::Indirizzo, "L'indirizzo è un campo obbligatorio.");
        row.Indirizzo = *address;
    }
    return out;
}

// Runs two checks before an account is disabled: a default address needs the user's consent, and
// an address that automatic replies send from cannot be disabled. A default-constructed result
// means that the account may be disabled.
TAccountRefusal CheckDisableAccount(TMySQLClient* conn, std::int32_t accountID, const orv::routing::TConfirm& confirm)
{
    const AnsiString id = sqlInt(accountID);
    if (CountRows(conn, "SELECT ID FROM IndirizziEMail WHERE ID = " + id + " AND Predefinito = 'S'") > 0 &&
        !confirm("ATTENZIONE: questo indirizzo e-mail risulta essere il predefinito. Disattivarlo comunque?"))
        return {TAccountField::None, {}, true};
    // One row is enough to prove that the address is in use, hence the LIMIT 1.
    if (CountRows(conn, "SELECT TipoAccount, IDAccount FROM AutoResponses WHERE IDAccountEMailSend = " + id +
                            " LIMIT 1") > 0)
        return {TAccountField::None,
                "Questo indirizzo e-mail è utilizzato in uno o più inoltri automatici di fax o SMS: impossibile "
                "disattivarlo.",
                true};
    return {};
}

bool MayEditAutoResponses(TMySQLClient* conn, bool edit, std::int32_t accountFolder, std::int32_t accountID)
{
    // Administrators, and users who have no permission rows, are not restricted.
    if (CurrUserIsAdmin || !CurrUserHasPermRows)
        return true;
    // A restricted user has no rights to look up for an account that is still being created, so
    // the answer is no until it has been saved.
    if (!edit)
        return false;
    // For an existing account the right to create in its 'O' subfolder decides; without such a
    // subfolder the answer is no.
    const std::int32_t outbox = GetSubFolderOfKind(conn, accountFolder, 'O');
    return outbox > 0 && RuleFolderRights(conn, 'P', accountID, outbox).Creazione;
}

// IDCartella, Interno, IDAccountMaster and Predefinito are left out on purpose of the statement's
// scope: an edit cannot move the account, change its kind or master, or alter which one is the
// default.
AnsiString UpdateIndirizzoEMailSql(const TIndirizzoEMail& r)
{
    return "UPDATE IndirizziEMail SET NomeMittente = " + sqlText(r.NomeMittente) +
           ", Indirizzo = " + sqlText(r.Indirizzo) + ", ReplyToNome = " + sqlText(r.ReplyToNome) +
           ", ReplyToIndirizzo = " + sqlText(r.ReplyToIndirizzo) + ", Organization = " + sqlText(r.Organization) +
           ", SMTPHost = " + sqlText(r.SMTPHost) + ", SMTPUsername = " + sqlText(r.SMTPUsername) +
           ", SMTPPassword = " + sqlText(r.SMTPPassword) + ", SMTPPort = " + sqlInt(r.SMTPPort) +
           ", SMTPUseSSL = " + sqlFlag(r.SMTPUseSSL) + ", POPHost = " + sqlText(r.POPHost) +
           ", POPUsername = " + sqlText(r.POPUsername) + ", POPPassword = " + sqlText(r.POPPassword) +
           ", POPPort = " + sqlInt(r.POPPort) + ", POPUseSSL = " + sqlFlag(r.POPUseSSL) +
           ", DaysServerStoreMsg = " + sqlInt(r.DaysServerStoreMsg) + ", ConfermaLettura = " +
           sqlFlag(r.ConfermaLettura) + ", AutoFetchInterval = " + sqlInt(r.AutoFetchInterval) +
           ", DisableSendFetch = " + sqlFlag(r.DisableSendFetch) + ", ExcludeAutoFetch = " +
           sqlFlag(r.ExcludeAutoFetch) + " WHERE ID = " + sqlInt(r.ID);
}

// The values follow the column list strictly by position, so a new column must be added at the
// same place in both. Predefinito is not listed and takes the table's default.
AnsiString InsertIndirizzoEMailSql(const TIndirizzoEMail& r)
{
    return "INSERT INTO IndirizziEMail (ID, IDCartella, NomeMittente, Indirizzo, ReplyToNome, ReplyToIndirizzo, "
           "Organization, SMTPHost, SMTPUsername, SMTPPassword, SMTPPort, SMTPUseSSL, POPHost, POPUsername, "
           "POPPassword, POPPort, POPUseSSL, Interno, DaysServerStoreMsg, ConfermaLettura, IDAccountMaster, "
           "AutoFetchInterval, DisableSendFetch, ExcludeAutoFetch) VALUES(" +
           sqlInt(r.ID) + ", " + sqlInt(r.IDCartella) + ", " + sqlText(r.NomeMittente) + ", " + sqlText(r.Indirizzo) +
           ", " + sqlText(r.ReplyToNome) + ", " + sqlText(r.ReplyToIndirizzo) + ", " + sqlText(r.Organization) + ", " +
           sqlText(r.SMTPHost) + ", " + sqlText(r.SMTPUsername) + ", " + sqlText(r.SMTPPassword) + ", " +
           sqlInt(r.SMTPPort) + ", " + sqlFlag(r.SMTPUseSSL) + ", " + sqlText(r.POPHost) + ", " +
           sqlText(r.POPUsername) + ", " + sqlText(r.POPPassword) + ", " + sqlInt(r.POPPort) + ", " +
           sqlFlag(r.POPUseSSL) + ", " + sqlLetter(r.Interno) + ", " + sqlInt(r.DaysServerStoreMsg) + ", " +
           sqlFlag(r.ConfermaLettura) + ", " + sqlInt(r.IDAccountMaster) + ", " + sqlInt(r.AutoFetchInterval) + ", " +
           sqlFlag(r.DisableSendFetch) + ", " + sqlFlag(r.ExcludeAutoFetch) + ")";
}

// Returns an empty text when the address is free. accountID is the account being edited, or 0 for
// a new one, and also selects the wording of the message.
AnsiString DuplicateAddressRefusal(TMySQLClient* conn, const AnsiString& address, std::int32_t accountID)
{
    // Redirected accounts are saved with an empty address, so several rows may share it without
    // being duplicates.
    if (address.empty())
        return {};
    const auto res = BXMySQLQuery(conn, "SELECT ID FROM IndirizziEMail WHERE Indirizzo = " + sqlText(address),
                                  KeepResult::Yes);
    if (!res)
        return {};
    const int idColumn = GetFieldIndex(res.get(), "ID");
    // All matches are examined because the account's own row may be among them: when editing ID 7,
    // a match on 7 is skipped and a match on 12 refuses. With accountID 0 any valid ID refuses.
    for (; !res->eof(); res->next()) {
        const int id = FieldIntegerAt(res.get(), idColumn);
        if (id >= 1 && id != accountID)
            return "L'indirizzo '" + address + (accountID > 0 ? "' risulta già utilizzato." : "' risulta già presente.");
    }
    return {};
}

const char* RecordGoneText() noexcept
{
    return "Record eliminato da un altro utente.";
}

// Saves a new or edited account together with its dependent rows. For a new account the drawn ID
// is written into save.Row.ID, where the caller can read it afterwards.
TSaveOutcome SalvaIndirizzoEMail(TMySQLClient* conn, TEMailAccountSave& save)
{
    const auto refused = [](AnsiString message) {
        TSaveOutcome out;
        out.Result = TSaveResult::Refused;
        out.Refusal = {TAccountField::Indirizzo, std::move(message), true};
        return out;
    };
    // Stays 0 for a new account even after its ID is drawn, so the check inside the transaction
    // still treats the address as that of a new account and words the refusal accordingly.
    const std::int32_t checkedID = save.Edit ? save.Row.ID : 0;
    if (!save.Edit) {
        // Checked before an ID is drawn, so that a refused address spends none; checked again
        // inside the transaction against an account written meanwhile.
        if (AnsiString refusal = DuplicateAddressRefusal(conn, save.Row.Indirizzo, 0); !refusal.empty())
            return refused(std::move(refusal));
        // Drawn outside the repeated block, so every retry reuses the same ID.
        save.Row.ID = NextCounter(conn, "LastID_IndEMail");
    }

    // One transaction, run again whole while the server turns it away (a deadlock with another
    // workstation saving the same rows).
    return RepeatRefusedChange(conn, [&] {
        // The outcome is created anew on each run, so nothing from a rejected attempt leaks into
        // the next.
        TSaveOutcome out;
        TMySQLTransaction transaction(conn);
        // FOR UPDATE locks the row until the transaction ends, so it cannot be deleted between
        // this test and the update. Without the test, an UPDATE on a deleted account would match
        // no row while its templates and rules were still written.
        if (save.Edit &&
            CountRows(conn, "SELECT ID FROM IndirizziEMail WHERE ID = " + sqlInt(save.Row.ID) + " FOR UPDATE") != 1) {
            out.Result = TSaveResult::Vanished;
            out.Refusal = {TAccountField::None, RecordGoneText(), true};
            return out;
        }
        if (AnsiString refusal = DuplicateAddressRefusal(conn, save.Row.Indirizzo, checkedID); !refusal.empty())
            return refused(std::move(refusal));
        BXMySQLQuery(conn, save.Edit ? UpdateIndirizzoEMailSql(save.Row) : InsertIndirizzoEMailSql(save.Row));
        SalvaEMailTemplateKinds(conn, save.Row.ID, save.Templates);
        // Rules and replies are optional: when one is absent, its save is skipped and what is
        // stored stays as it is.
        if (save.Rules)
            SalvaInstradamenti(conn, 'P', save.Row.ID, *save.Rules, 0);
        if (save.Replies)
            SalvaAutoResponses(conn, 'P', save.Row.ID, *save.Replies);
        // Comes after every write, so an exception in any of them leaves the account and its
        // dependent rows uncommitted together.
        transaction.Commit();
        return out;
    });
}

} // namespace orv::accounts
