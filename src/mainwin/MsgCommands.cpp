/*
 * Prepares the main window's commands on a message: it turns message fields and database rows into
 * plain values, refusals and Italian prompt texts, which go back to the caller to show. The
 * one-letter MsgTipo steers most of it. For an address book, the type and address taken from a
 * message feed the search for a contact already holding them, and that owner fills the question.
 * For a routing rule, the kind picks the table, the account row read from it gives a state, and
 * the state gives a refusal text or none. Nothing is kept here between calls, though the
 * permission check depends on the current user's globals.
 */
#include "MsgCommands.h"

#include "AppServices.h"
#include "ICaseFileLink.h"
#include "BFSMsg.h"
#include "CurrentUser.h"
#include "EmailAddress.h"
#include "FaxAttach.h"
#include "IdMessage.h"
#include "MessageRow.h"
#include "MySqlLayer.h"
#include "Permissions.h"
#include "SqlLiterals.h"
#include "TextChars.h"

#include <algorithm>

namespace orv::mainwin {

namespace {

// Cuts at the first CR or LF, so a text that starts with a line break gives an empty result. The
// view points into the caller's text and must not outlive it.
std::string_view firstLine(std::string_view text)
{
    const std::size_t end = text.find_first_of("\r\n");
    return end == std::string_view::npos ? text : text.substr(0, end);
}

AnsiString inQuotes(std::string_view text)
{
    return "\"" + AnsiString(text) + "\"";
}

} // namespace

int SenderRecapitoTipo(char msgTipo) noexcept
{
    switch (msgTipo) {
    case 'F': return 1;
    case 'P': return 5;
    case 'S': return 2;
    default: return 0;
    }
}

AnsiString MsgSenderAddress(const TBFSMsg& msg, const TIdMessage* parsed)
{
    // front() on an empty string is undefined, so a blank type becomes '\0', which is handled like
    // any kind other than 'P'.
    const char kind = msg.MsgTipo.empty() ? '\0' : msg.MsgTipo.front();
    if (kind != 'P')
        return orv::chars::trim(firstLine(msg.MsgFrom));
    // A decoded message whose From holds no address falls through to the stored MsgFrom below.
    if (parsed && !parsed->From.Address.empty())
        return orv::chars::trim(firstLine(parsed->From.Address));
    // The line is cut before it is parsed, so text after a line break never becomes part of the
    // address.
    TIdEmailAddressItem from;
    from.SetText(firstLine(msg.MsgFrom));
    return orv::chars::trim(from.Address);
}

std::optional<TRecapitoOwner> FindRecapitoOwner(TMySQLClient* conn, int tipo, std::string_view address)
{
    // The address comes from a message and may hold quotes, hence the escaping. When several
    // contacts hold it, no order is asked for and the server picks the one returned.
    const int contact = LookupInteger(conn,
                                      "SELECT IDContatto FROM Recapiti WHERE Tipo = " + sqlInt(tipo) +
                                          " AND Recapito = '" + EscapeSqlText(address) + "' LIMIT 1",
                                      "IDContatto");
    if (contact <= 0)
        return std::nullopt;
    // The LEFT JOIN still returns the contact when its address book row is gone; an inner join
    // would report the address as free.
    const auto res = BXMySQLQuery(conn,
                                  "SELECT Contatti.Nome AS Contatto, Rubriche.Nome AS Rubrica FROM Contatti "
                                  "LEFT JOIN Rubriche ON Rubriche.ID = Contatti.IDRubrica WHERE Contatti.ID = " +
                                      sqlInt(contact),
                                  KeepResult::Yes);
    if (!res || res->eof())
        return std::nullopt;
    return TRecapitoOwner{FieldAsString(res, "Contatto"), FieldAsString(res, "Rubrica")};
}

AnsiString RecapitoOwnerQuestion(const TRecapitoOwner& owner)
{
    return "Recapito già presente nel contatto di nome " + inQuotes(owner.Contatto) + " della rubrica " +
           inQuotes(owner.Rubrica) + ".\r\nProseguire comunque?";
}

AnsiString AddSenderParentLabel(TMySQLClient* conn, std::int32_t bookID, std::int32_t groupID)
{
    if (groupID > 0)
        return "Contatto del gruppo " +
               inQuotes(LookupString(conn, "SELECT Nome FROM Gruppi WHERE ID = " + sqlInt(groupID), "Nome"));
    return "Contatto della rubrica " +
           inQuotes(LookupString(conn, "SELECT Nome FROM Rubriche WHERE ID = " + sqlInt(bookID), "Nome"));
}

// Table and NameColumn are pasted unquoted into the SQL of ReadRuleAccount, so they must stay
// fixed literals like these.
std::optional<TRuleAccountKind> RuleAccountKind(char msgTipo) noexcept
{
    switch (msgTipo) {
    case 'F': return TRuleAccountKind{"IndirizziFax", "Organization", "fax"};
    case 'P': return TRuleAccountKind{"IndirizziEMail", "Indirizzo", "e-mail"};
    case 'S': return TRuleAccountKind{"IndirizziSMS", "Organization", "SMS"};
    default: return std::nullopt;
    }
}

TRuleAccount ReadRuleAccount(TMySQLClient* conn, const TRuleAccountKind& kind, std::int32_t accountID)
{
    const AnsiString column = kind.NameColumn;
    const auto res = BXMySQLQuery(conn,
                                  "SELECT ID, " + column + ", Interno, IDCartella FROM " + AnsiString(kind.Table) +
                                      " WHERE ID = " + sqlInt(accountID),
                                  KeepResult::Yes);
    TRuleAccount account;
    // Anything but exactly one row returns the account as constructed: state Missing, no name,
    // folder 0.
    if (!res || res->rowCount() != 1)
        return account;
    // The name is fetched under the same column the query selected, as it differs by kind:
    // Organization for fax and SMS, Indirizzo for e-mail.
    account.Name = FieldAsString(res, column);
    account.Folder = FieldAsInteger(res, "IDCartella");
    account.State = FieldAsChar(res, "Interno") == 'I' ? TRuleAccountState::Redirected : TRuleAccountState::Found;
    return account;
}

AnsiString RuleAccountRefusal(TRuleAccountState state)
{
    switch (state) {
    case TRuleAccountState::Missing:
        return "Il messaggio selezionato appartiene ad un account non più presente.";
    case TRuleAccountState::Redirected:
        return "Il messaggio selezionato appartiene ad un account con solo invio rediretto: impostare gli "
               "instradamenti sull'account esterno ad esso collegato.";
    case TRuleAccountState::Found: break;
    }
    return {};
}

AnsiString AddRuleCaption(const TRuleAccountKind& kind, std::string_view accountName)
{
    if (accountName.empty())
        return {};
    return "Instradamenti " + AnsiString(kind.Label) + " di " + inQuotes(accountName) + ": inserimento";
}

std::vector<TMsgAccount> StoredFaxes(TMySQLClient* conn, const std::vector<std::int32_t>& ids)
{
    std::vector<TMsgAccount> faxes;
    for (const std::int32_t id : ids) {
        // A message deleted by another user meanwhile is skipped.
        const auto place = orv::store::messagePlace(conn, id);
        // The type is the one stored now, not one the caller remembers. Other kinds drop out
        // silently, so the result may be shorter than `ids` and must not be matched to it by
        // position.
        if (place && place->MsgTipo == 'F')
            faxes.push_back({id, place->IDAccount});
    }
    return faxes;
}

AnsiString FaxSubjectsQuestion(std::size_t count, std::string_view value)
{
    return "ATTENZIONE: SELEZIONE MULTIPLA\r\nConfermare l'impostazione della descrizione/oggetto dei " +
           std::to_string(count) + " fax selezionati a " + inQuotes(value) + "?";
}

bool MayModifyInFolder(TMySQLClient* conn, std::int32_t folderID, char kind, std::int32_t accountID)
{
    if (!CurrUserHasPermRows)
        return true;
    TArPermessiCartelleEle record;
    const bool found = LeggiPermessiCartella(conn, CurrUserID, folderID, WithDescriptions::No, record);
    TArPermessiAccountEle rights;
    // A null record tells the calculation that no folder permissions were found for the user. The
    // view needs its explicit length 1 because a lone char has no terminator.
    CalcolaPermessiAccount(found ? &record : nullptr, std::string_view(&kind, 1), accountID, rights);
    return rights.Modifica;
}

TToldResult LinkMsgToLumaq(std::int32_t folderID, QWidget* owner, TBFSMsg& msg, const AnsiString& parentHwnd)
{
    TToldResult result;
    const char kind = msg.MsgTipo.empty() ? '\0' : msg.MsgTipo.front();
    // The right is checked before the link is looked up, so a user without it gets the refusal
    // even where no link is registered.
    if (!MayModifyInFolder(SharedMySQLClient(), folderID, kind, msg.IDAccount)) {
        result.Notices.push_back({"Per il messaggio selezionato non è possibile eseguire l'assegnazione\r\nper "
                                  "mancanza del permesso di modifica nella cartella in cui si trova tale messaggio.",
                                  MsgBoxFlags::Error});
        return result;
    }
    orv::services::ICaseFileLink* link = orv::services::appServices().CaseFileLink;
    // With no link registered the result carries no notice, so the caller has nothing to show.
    if (!link)
        return result;
    AnsiString error;
    std::vector<AnsiString> linkIDs;
    result.Done = link->CollegaMsgPratica(msg, {}, parentHwnd, error, linkIDs, owner);
    // A link that fails without giving an error text also ends without a notice.
    if (!result.Done && !error.empty())
        result.Notices.push_back({error, MsgBoxFlags::Error});
    return result;
}

std::optional<TArCodaFaxEle> FaxReportJob(const TBFSMsg& msg)
{
    const AnsiString state = orv::chars::trim(msg.RecvdSent);
    // The trimmed state must be exactly one of these letters: "S " passes, while "SF" or a blank
    // gives no job. This also makes the front() below valid.
    if (state.size() != 1 || (state != "S" && state != "F" && state != "R"))
        return std::nullopt;
    TArCodaFaxEle job;
    job.ID = 0;
    job.IDMsg = msg.ID;
    job.Stato = state.front();
    job.Stampato = false;
    job.Tipo = 'R';
    // Page counts of a damaged row are never negative on a report.
    std::int64_t pages = std::max(0, msg.FaxPages) + std::int64_t{std::max(0, msg.CoverPages)};
    // Each count is raised to zero on its own, so a negative one cannot eat into the others: 3 fax
    // pages, 1 cover page and documents of 2 and -1 pages give 3 + 1 + 2 + 0 = 6.
    for (const TFaxAttach& doc : FaxAttachFromText(msg.Attachments))
        pages += std::max(0, doc.NumPages);
    // The sum is kept in 64 bits and capped before narrowing; a total above INT32_MAX becomes
    // INT32_MAX instead of turning negative.
    job.NumPages = static_cast<std::int32_t>(std::min<std::int64_t>(pages, INT32_MAX));
    job.DurataInvio = msg.DurataInvio;
    job.JobErrMsg = msg.JobErrMsg;
    return job;
}

} // namespace orv::mainwin
