/*
 * Loads, saves, matches and edits the rules that decide where an incoming fax, e-mail or SMS is
 * filed, and loads, saves and lists the automatic replies of an account. A rule set belongs either
 * to an account or to a source folder, and each save replaces the stored set as a whole. For
 * delivery, ApplicaInstradamenti runs the account's rules and then those of the folders they lead
 * to, and collects a destination, copy folders and a print request; CopiaMsgInCartelle files the
 * copies afterwards. Matching and copying must run without table locks. For editing, the list is
 * reduced to the editable rules, merged back into the full list and then saved.
 */
#include "RoutingRules.h"

#include "Accounts.h"
#include "CurrentUser.h"
#include "FaxNumbers.h"
#include "Folders.h"
#include "MoveCopy.h"
#include "MySqlLayer.h"
#include "Permissions.h"
#include "PrinterParams.h"
#include "SharedHelpers.h"
#include "StartModes.h"

#include <algorithm>

namespace {

void checkOwner(const char* routine, std::int32_t accountID, std::int32_t sourceFolder)
{
    // Exactly one owner must be positive: (5, 0) and (0, 7) pass, while (0, 0) and (5, 7) throw
    // because both comparisons give the same answer.
    if ((accountID > 0) == (sourceFolder > 0))
        throw EOrvanto(AnsiString("Errore in ") + routine + ": IDAccount e/o IDCartellaOrig non validi");
}

// Matching reads tables the move and copy locks do not cover, and copies may upload a text through
// the messaging server, which waits on our locks: both must run after UNLOCK TABLES.
void checkNoLocks(TMySQLClient* conn, const char* routine)
{
    if (conn && conn->holdsLocks())
        throw EOrvanto(AnsiString("Errore in ") + routine +
                       ": gli instradamenti non possono essere applicati mentre le tabelle sono bloccate.");
}

AnsiString rulesWhere(char kind, std::int32_t accountID, std::int32_t sourceFolder)
{
    // Loading and saving share this filter, so the rows a save deletes are the ones a load of the
    // same owner reads. Both owner columns are compared, which keeps account 7 apart from folder
    // 7.
    return " WHERE TipoAccount = " + sqlLetter(kind) + " AND IDAccount = " + sqlInt(accountID) +
           " AND IDCartellaOrig = " + sqlInt(sourceFolder);
}

bool isYes(const std::unique_ptr<TMySQLResult>& res, std::string_view column)
{
    return FieldAsChar(res, column) == 'S';
}

bool folderExists(TMySQLClient* conn, std::int32_t folderID)
{
    // An ID of 0 or less means no folder and is answered without a query.
    return folderID > 0 && readFolderRow(conn, folderID).has_value();
}

// The form in which two fax or SMS numbers compare: international with Italy's code, and without
// the trunk zero that Italian numbers keep after it, so that "06 1234567", "+39 06 1234567" and
// "0039 6 1234567" are one number. Empty when the text has no digits.
AnsiString numberKey(std::string_view number)
{
    // The key is built for comparison and is not a number to dial. "06 1234567" first becomes
    // 0039061234567; the digit at index 4, the zero right after 0039, is then dropped, which
    // leaves 003961234567. One zero goes at most, and numbers that do not start with 00390 keep
    // all their digits.
    AnsiString key = AddInternationalPrefix(number, "39");
    if (key.starts_with("00390"))
        key.erase(4, 1);
    return key;
}

// What a message offers to the rules: trimmed, upper-cased texts and, when the sender can be a
// number, its comparison form.
struct TMatchInput {
    char kind;
    AnsiString sender;
    // Empty when the sender is no valid number, and sameNumberOrText then compares text alone.
    AnsiString senderKey;
    AnsiString subject;
};

bool sameNumberOrText(const AnsiString& filter, const TMatchInput& in)
{
    if (filter == in.sender)
        return true;
    // The test for an empty key is needed: a filter without digits also gives an empty key, and
    // two empty keys would otherwise count as the same number.
    return !in.senderKey.empty() && numberKey(filter) == in.senderKey;
}

bool contains(const AnsiString& text, const AnsiString& piece)
{
    return text.find(piece) != AnsiString::npos;
}

bool ruleMatches(const TInstradamento& rule, const TMatchInput& in)
{
    // The filters get the same trimming and upper-casing as the message's texts, so case does not
    // matter and a filter made of blanks counts as empty.
    const AnsiString from = orv::chars::upper1252(orv::chars::trim(rule.MsgFrom));
    const AnsiString subject = orv::chars::upper1252(orv::chars::trim(rule.MsgSubject));
    switch (in.kind) {
    case AccountKindFax:
        // A fax rule is decided by its sender alone; its subject filter is ignored, and a rule
        // without a sender matches nothing.
        return !from.empty() && sameNumberOrText(from, in);
    case AccountKindEMail:
        // An e-mail filter may be a part of the text: "ordine" matches the subject "Nuovo ordine
        // 12". When both filters are set both must hold, an empty one sets no condition, and a
        // rule with both empty matches nothing instead of everything.
        return (!from.empty() || !subject.empty()) && (from.empty() || contains(in.sender, from)) &&
               (subject.empty() || contains(in.subject, subject));
    case AccountKindSMS:
        // For an SMS the sender must be the same number or the same whole text, whereas the
        // subject filter is again searched for inside the text.
        return (!from.empty() || !subject.empty()) && (from.empty() || sameNumberOrText(from, in)) &&
               (subject.empty() || contains(in.subject, subject));
    default:
        return false;
    }
}

// The terminal whose spooler runs on `computer`. Several terminals may print on one computer: any
// of them reaches the same spooler, so the first row serves.
AnsiString terminalOfComputer(TMySQLClient* conn, const AnsiString& computer)
{
    if (computer.empty())
        return {};
    const auto res = BXMySQLQuery(conn,
                                  "SELECT CodTerminale FROM CodTermSpooler WHERE ComputerSpooler = " +
                                      sqlText(computer) + " ORDER BY ID_AUTO",
                                  KeepResult::Yes);
    return res && !res->eof() ? FieldAsString(res, "CodTerminale") : AnsiString();
}

AnsiString yesNo(bool on, std::string_view indent)
{
    return AnsiString(indent) + (on ? "Sì" : "No");
}

} // namespace

// Gives the current user's rights on a rule's folder. Without an account they are the folder's own
// four rights, or the defaults of the result type when no record is found. With an account,
// CalcolaPermessiAccount works them out and receives a null record when the folder has none.
TArPermessiAccountEle RuleFolderRights(TMySQLClient* conn, char kind, std::int32_t accountID, std::int32_t folderID)
{
    TArPermessiAccountEle rights;
    TArPermessiCartelleEle record;
    const bool found = folderID > 0 && LeggiPermessiCartella(conn, CurrUserID, folderID, WithDescriptions::No, record);
    if (accountID <= 0) {
        if (found) {
            rights.Lettura = record.Lettura;
            rights.Creazione = record.Creazione;
            rights.Modifica = record.Modifica;
            rights.Eliminazione = record.Eliminazione;
        }
        return rights;
    }
    // The view covers the single letter in the parameter `kind`; it has no terminating zero and is
    // valid no longer than this function runs.
    CalcolaPermessiAccount(found ? &record : nullptr, std::string_view(&kind, 1), accountID, rights);
    return rights;
}

// --- Stored rules ---------------------------------------------------------------------------------

void LeggiInstradamenti(TMySQLClient* conn, char kind, std::int32_t accountID, TArInstradamenti& rules,
                        WithDetails details, std::int32_t sourceFolder)
{
    // The owner is checked before the list is cleared, so a refused call leaves the caller's rules
    // as they were.
    checkOwner("LeggiInstradamenti", accountID, sourceFolder);
    // The order of the rows decides the routing, since MatchInstradamento stops at the first rule
    // that fits. Descending texts put rules with an empty MsgFrom after those that name a sender,
    // so the more general rules are tried later.
    rules.clear();
    // ID_AUTO last: rules with equal filters keep the order they were saved in.
    const auto res = BXMySQLQuery(conn,
                                  "SELECT MsgFrom, MsgSubject, IDCartella, Copia, Stampa, ComputerSpooler, "
                                  "ParamsStampante FROM Instradamenti" +
                                      rulesWhere(kind, accountID, sourceFolder) +
                                      " ORDER BY MsgFrom DESC, MsgSubject DESC, ID_AUTO",
                                  KeepResult::Yes);
    for (; res && !res->eof(); res->next()) {
        TInstradamento rule;
        rule.MsgFrom = FieldAsString(res, "MsgFrom");
        rule.MsgSubject = FieldAsString(res, "MsgSubject");
        rule.IDCartella = FieldAsInteger(res, "IDCartella");
        rule.Copia = isYes(res, "Copia");
        rule.Stampa = isYes(res, "Stampa");
        rule.ComputerSpooler = FieldAsString(res, "ComputerSpooler");
        rule.ParamsStampante = FieldAsBytes(res, "ParamsStampante");
        rules.push_back(std::move(rule));
    }
    // Matching needs neither path nor rights, so it asks for no details and spares the lookups
    // made below for each rule; CartellaPath and Editable then keep their defaults.
    if (details == WithDetails::No)
        return;
    for (TInstradamento& rule : rules) {
        rule.CartellaPath = GetFolderPath(conn, rule.IDCartella);
        rule.Editable = orv::mainwin::CurrentUserMayReadAccount(conn, rule.IDCartella, kind, accountID);
    }
}

// Replaces the owner's whole rule set, so `rules` must be the full list: saving the reduced list
// of GetEditableInstradamenti would delete the rules the user may not edit. An empty list leaves
// the owner without rules. ListIndex, Editable and CartellaPath are not stored.
void SalvaInstradamenti(TMySQLClient* conn, char kind, std::int32_t accountID, const TArInstradamenti& rules,
                        std::int32_t sourceFolder)
{
    checkOwner("SalvaInstradamenti", accountID, sourceFolder);
    // The delete, the inserts and their transaction all sit inside the callback, so that a
    // repeated run starts again from the delete and does not add the rules twice.
    RepeatRefusedChange(conn, [&] {
        TMySQLTransaction transaction(conn);
        BXMySQLQuery(conn, "DELETE FROM Instradamenti" + rulesWhere(kind, accountID, sourceFolder));
        for (const TInstradamento& rule : rules)
            BXMySQLQuery(conn, "INSERT INTO Instradamenti (TipoAccount, IDAccount, IDCartellaOrig, MsgFrom, "
                               "MsgSubject, IDCartella, Copia, Stampa, ComputerSpooler, ParamsStampante) VALUES(" +
                                   sqlLetter(kind) + ", " + sqlInt(accountID) + ", " + sqlInt(sourceFolder) + ", " +
                                   sqlText(rule.MsgFrom) + ", " + sqlText(rule.MsgSubject) + ", " +
                                   sqlInt(rule.IDCartella) + ", " + sqlFlag(rule.Copia) + ", " +
                                   sqlFlag(rule.Stampa) + ", " + sqlText(rule.ComputerSpooler) + ", " +
                                   sqlText(rule.ParamsStampante) + ")");
        // Reached after the last insert; an exception from an earlier statement skips the commit.
        transaction.Commit();
    });
}

// Automatic replies belong to an account and have no source folder, so the account's kind and ID
// identify the set. ID_AUTO closes the sort order and keeps rules of equal state and type as they
// were saved.
void LeggiAutoResponses(TMySQLClient* conn, char kind, std::int32_t accountID, TArAutoResponses& rules)
{
    rules.clear();
    const auto res = BXMySQLQuery(conn,
                                  "SELECT Enabled, TipoRisposta, MsgFrom, MsgSubject, OggettoRisposta, TestoRisposta, "
                                  "InoltraTo, SplitMsg, ForwarderInSubject, IDCartellaSent, IDAccountEMailSend, "
                                  "NoResent, NoSenderOrig FROM AutoResponses WHERE TipoAccount = " +
                                      sqlLetter(kind) + " AND IDAccount = " + sqlInt(accountID) +
                                      " ORDER BY Enabled DESC, TipoRisposta, ID_AUTO",
                                  KeepResult::Yes);
    for (; res && !res->eof(); res->next()) {
        TAutoResponse rule;
        rule.Enabled = isYes(res, "Enabled");
        rule.TipoRisposta = FieldAsChar(res, "TipoRisposta");
        rule.MsgFrom = FieldAsString(res, "MsgFrom");
        rule.MsgSubject = FieldAsString(res, "MsgSubject");
        // The server expands the variables of the reply: its texts come back exactly as typed.
        rule.OggettoRisposta = FieldAsBytes(res, "OggettoRisposta");
        rule.TestoRisposta = FieldAsBytes(res, "TestoRisposta");
        rule.InoltraTo = FieldAsString(res, "InoltraTo");
        rule.SplitMsg = isYes(res, "SplitMsg");
        rule.ForwarderInSubject = isYes(res, "ForwarderInSubject");
        rule.IDCartellaSent = FieldAsInteger(res, "IDCartellaSent");
        rule.IDAccountEMailSend = FieldAsInteger(res, "IDAccountEMailSend");
        rule.NoResent = isYes(res, "NoResent");
        rule.NoSenderOrig = isYes(res, "NoSenderOrig");
        rules.push_back(std::move(rule));
    }
}

// Works like SalvaInstradamenti: the account's whole set is deleted and written again in list
// order within one transaction, so a rule absent from `rules` is gone afterwards.
void SalvaAutoResponses(TMySQLClient* conn, char kind, std::int32_t accountID, const TArAutoResponses& rules)
{
    RepeatRefusedChange(conn, [&] {
        TMySQLTransaction transaction(conn);
        BXMySQLQuery(conn, "DELETE FROM AutoResponses WHERE TipoAccount = " + sqlLetter(kind) +
                               " AND IDAccount = " + sqlInt(accountID));
        for (const TAutoResponse& rule : rules)
            BXMySQLQuery(conn,
                         "INSERT INTO AutoResponses (TipoAccount, IDAccount, Enabled, TipoRisposta, MsgFrom, "
                         "MsgSubject, OggettoRisposta, TestoRisposta, InoltraTo, SplitMsg, ForwarderInSubject, "
                         "IDCartellaSent, IDAccountEMailSend, NoResent, NoSenderOrig) VALUES(" +
                             sqlLetter(kind) + ", " + sqlInt(accountID) + ", " + sqlFlag(rule.Enabled) + ", " +
                             sqlLetter(rule.TipoRisposta) + ", " + sqlText(rule.MsgFrom) + ", " +
                             sqlText(rule.MsgSubject) + ", " + sqlText(rule.OggettoRisposta) + ", " +
                             sqlText(rule.TestoRisposta) + ", " + sqlText(rule.InoltraTo) + ", " +
                             sqlFlag(rule.SplitMsg) + ", " + sqlFlag(rule.ForwarderInSubject) + ", " +
                             sqlInt(rule.IDCartellaSent) + ", " + sqlInt(rule.IDAccountEMailSend) + ", " +
                             sqlFlag(rule.NoResent) + ", " + sqlFlag(rule.NoSenderOrig) + ")");
        transaction.Commit();
    });
}

// --- Matching -------------------------------------------------------------------------------------

std::int32_t MatchInstradamento(TMySQLClient* conn, char kind, std::string_view sender, std::string_view subject,
                                const TArInstradamenti& rules, std::int32_t defaultFolder, std::int32_t& copyFolder,
                                TRoutingPrint& print)
{
    checkNoLocks(conn, "MatchInstradamento");
    TMatchInput in{kind, orv::chars::upper1252(orv::chars::trim(sender)), {}, orv::chars::upper1252(orv::chars::trim(subject))};
    // A sender that is no number (a name, letters) compares as text only.
    if (IsValidFaxNumber(in.sender))
        in.senderKey = numberKey(in.sender);
    // `copyFolder` is reset at each call but `print` is not: ApplicaInstradamenti passes the same
    // request through several calls, and what an earlier one put there must survive.
    copyFolder = 0;

    std::int32_t destination = 0;
    for (const TInstradamento& rule : rules) {
        // The texts are compared first, so the folder is read just for rules that match. A rule
        // whose folder no longer exists is passed over and the search goes on with the next one.
        if (!ruleMatches(rule, in) || !folderExists(conn, rule.IDCartella))
            continue;
        // A copy rule leaves `destination` at 0, so the message itself still goes to the default
        // folder. With default folder 5, a copy rule to 12 returns 5 and sets copyFolder to 12; a
        // move rule to 12 returns 12 and leaves copyFolder at 0.
        if (rule.Copia)
            copyFolder = rule.IDCartella;
        else
            destination = rule.IDCartella;
        // The first printing rule wins: once print.Stampa is set, a rule met in a later call
        // changes neither the terminal nor the printer parameters.
        if (kind == AccountKindFax && !print.Stampa && rule.Stampa) {
            print.Stampa = true;
            print.CodTerminale = terminalOfComputer(conn, orv::chars::trim(rule.ComputerSpooler));
            print.ParamsStampante = rule.ParamsStampante;
        }
        // One rule is applied per call, so a single call yields a move or a copy, not both.
        break;
    }
    // The default folder must exist as well; otherwise the result is 0 and the caller has no
    // destination.
    if (destination == 0 && folderExists(conn, defaultFolder))
        destination = defaultFolder;
    return destination;
}

// Runs the given rules and, on request, the rules of the folder they chose. This second step is
// taken once and not repeated, so folders whose rules point at each other cannot cause an endless
// loop. Each of the two steps can add one routed copy and one further copy, four entries at most.
// Unused entries of `copies` stay 0.
std::int32_t ApplicaInstradamenti(TMySQLClient* conn, char kind, std::string_view sender, std::string_view subject,
                                  const TArInstradamenti& rules, std::int32_t defaultFolder, FollowFolderRules follow,
                                  TCopyFolders& copies, TRoutingPrint& print)
{
    checkNoLocks(conn, "ApplicaInstradamenti");
    copies.fill(0);
    std::size_t count = 0;
    // Searches just the entries filled so far, so the zeros behind them are not taken for listed
    // folders.
    const auto listed = [&](std::int32_t folder) {
        return std::find(copies.begin(), copies.begin() + static_cast<std::ptrdiff_t>(count), folder) !=
               copies.begin() + static_cast<std::ptrdiff_t>(count);
    };
    const auto append = [&](std::int32_t folder) {
        if (count >= copies.size())
            return false;
        copies[count++] = folder;
        return true;
    };
    // The copy goes where the copy folder's own rules put it; a further copy they ask for is listed
    // as it is.
    const auto routeCopy = [&](std::int32_t folder) {
        // The folder takes its place in the list first and the entry is overwritten below with the
        // folder its rules lead to. If folder 12 moves the message to 20, the list holds 20; if it
        // instead asks for a copy in 30, the list holds 12 and 30. When the list is full the copy
        // is dropped and its folder's rules are not run.
        if (!append(folder))
            return;
        const std::size_t entry = count - 1;
        TArInstradamenti folderRules;
        LeggiInstradamenti(conn, kind, 0, folderRules, WithDetails::No, folder);
        std::int32_t further = 0;
        // The folder is its own default, so without a matching rule the copy stays there. If the
        // folder no longer exists the entry can become 0, which CopiaMsgInCartelle skips.
        copies[entry] = MatchInstradamento(conn, kind, sender, subject, folderRules, folder, further, print);
        if (further > 0 && !listed(further))
            append(further);
    };

    std::int32_t copy = 0;
    std::int32_t destination = MatchInstradamento(conn, kind, sender, subject, rules, defaultFolder, copy, print);
    // A copy rule that points at the folder receiving the message itself would only duplicate it
    // there.
    if (copy > 0 && copy != destination)
        routeCopy(copy);
    if (follow == FollowFolderRules::Yes && destination > 0) {
        TArInstradamenti folderRules;
        LeggiInstradamenti(conn, kind, 0, folderRules, WithDetails::No, destination);
        copy = 0;
        // The current destination serves as the default, so the message stays where it is when
        // none of the folder's rules moves it.
        destination = MatchInstradamento(conn, kind, sender, subject, folderRules, destination, copy, print);
        // Entries listed earlier are not compared with the new destination here. If the first step
        // lists a copy in 12 and folder 5 then moves the message to 12, CopiaMsgInCartelle leaves
        // that copy out through its `finalFolder`.
        if (copy > 0 && !listed(copy) && copy != destination)
            routeCopy(copy);
    }
    return destination;
}

// Files the copies collected by ApplicaInstradamenti. `finalFolder` must be the folder the message
// ends up in, because a copy aimed there is skipped; zeros are unused entries.
void CopiaMsgInCartelle(TMySQLClient* conn, std::int32_t msgID, std::int32_t finalFolder, const TCopyFolders& copies)
{
    checkNoLocks(conn, "CopiaMsgInCartelle");
    std::vector<std::int32_t> done;
    for (const std::int32_t folder : copies) {
        // Two copy rules ending in one folder file one copy there, not two.
        if (folder <= 0 || folder == finalFolder || std::find(done.begin(), done.end(), folder) != done.end())
            continue;
        // Noted before the copy is tried, so a folder is attempted once whatever the outcome.
        done.push_back(folder);
        // A copy that finds the original gone has nothing to file; the delivery itself stands.
        (void)MoveOrCopyMail(conn, TMoveCopyMode::Copy, folder, msgID);
    }
}

// Routes internal mail by the account's e-mail rules, with `inbox` as the default folder, and
// follows the rules of the chosen folder. Without an account it returns a default result and does
// not fall back to the inbox; leaving early also avoids the exception LeggiInstradamenti throws
// when no owner is given.
TInternalRoute TInternalMailRouting::route(TMySQLClient* conn, std::int32_t accountID, const AnsiString& sender,
                                           const AnsiString& subject, std::int32_t inbox)
{
    TInternalRoute result;
    if (accountID <= 0)
        return result;
    TArInstradamenti rules;
    LeggiInstradamenti(conn, AccountKindEMail, accountID, rules, WithDetails::No, 0);
    // Needed just to make the call: MatchInstradamento fills a print request for faxes alone, so
    // it stays untouched here.
    TRoutingPrint print;
    result.Destination = ApplicaInstradamenti(conn, AccountKindEMail, sender, subject, rules, inbox,
                                              FollowFolderRules::Yes, result.CopyFolders, print);
    return result;
}

void TInternalMailRouting::copyToFolders(TMySQLClient* conn, std::int32_t msgID, std::int32_t finalFolder,
                                         const std::array<std::int32_t, 4>& copyFolders)
{
    CopiaMsgInCartelle(conn, msgID, finalFolder, copyFolders);
}

// --- Edit lists -----------------------------------------------------------------------------------

void GetEditableInstradamenti(const TArInstradamenti& full, TArInstradamenti& edit)
{
    edit.clear();
    for (std::size_t i = 0; i < full.size(); ++i) {
        if (!full[i].Editable)
            continue;
        edit.push_back(full[i]);
        // Remembers the position in `full` so that MergeEditedInstradamenti can put the edited
        // rule back. Until then `full` must be neither reordered nor resized.
        edit.back().ListIndex = static_cast<std::int32_t>(i);
    }
}

void MergeEditedInstradamenti(TArInstradamenti& full, const TArInstradamenti& edit)
{
    // Rules the user could not edit are kept from the start. Editable ones are kept only if they
    // come back in `edit`, so one missing there counts as deleted. Take A, B and C with B not
    // editable: if `edit` returns a changed C with index 2 and a new D, the result is B, the
    // changed C, D.
    std::vector<bool> keep(full.size());
    for (std::size_t i = 0; i < full.size(); ++i)
        keep[i] = !full[i].Editable;
    TArInstradamenti added;
    for (const TInstradamento& rule : edit) {
        if (rule.ListIndex >= 0 && static_cast<std::size_t>(rule.ListIndex) < full.size()) {
            const auto at = static_cast<std::size_t>(rule.ListIndex);
            full[at] = rule;
            keep[at] = true;
        } else {
            // An index of -1 marks a rule added in the editor; one beyond the list is treated the
            // same way. Both go behind the existing rules, in the order of `edit`.
            added.push_back(rule);
        }
    }
    TArInstradamenti merged;
    merged.reserve(full.size() + added.size());
    for (std::size_t i = 0; i < full.size(); ++i)
        if (keep[i])
            merged.push_back(std::move(full[i]));
    for (TInstradamento& rule : added)
        merged.push_back(std::move(rule));
    // The positions refer to the list before the merge and no longer hold, so they are cleared.
    for (TInstradamento& rule : merged)
        rule.ListIndex = -1;
    full = std::move(merged);
}

// --- Grid rows ------------------------------------------------------------------------------------

std::vector<AnsiString> InstradamentoRowTexts(char kind, const TInstradamento& rule)
{
    // The cells follow the columns of the grid, with the first left blank. Fax rows show printing
    // and the printer in place of the subject, and empty printer parameters are not parsed but
    // give an empty name.
    if (kind == AccountKindFax) {
        const AnsiString printer =
            rule.ParamsStampante.empty() ? AnsiString() : StrToParamsStampante({}, rule.ParamsStampante).NomeStampante;
        return {{}, rule.MsgFrom, rule.CartellaPath, yesNo(rule.Stampa, ""), printer};
    }
    return {{}, rule.MsgFrom, rule.MsgSubject, rule.CartellaPath};
}

std::vector<AnsiString> AutoResponseRowTexts(char kind, const TAutoResponse& rule, const AnsiString& sendingAccount)
{
    const AnsiString enabled = yesNo(rule.Enabled, "   ");
    const AnsiString split = yesNo(rule.SplitMsg, " ");
    // Just 'R' is a reply; any other type is listed as a forward.
    const bool reply = rule.TipoRisposta == 'R';
    switch (kind) {
    case AccountKindFax:
        return {{}, enabled, rule.MsgFrom, rule.InoltraTo, split, sendingAccount};
    case AccountKindEMail:
        return {{},
                enabled,
                reply ? "Risposta" : "Inoltro",
                rule.MsgFrom,
                rule.MsgSubject,
                rule.OggettoRisposta,
                rule.TestoRisposta,
                rule.InoltraTo,
                reply ? AnsiString() : split};
    case AccountKindSMS: {
        // For SMS a forward by e-mail has no type letter tested here: it is recognised by a
        // sending account above 0, and the account's text is shown in that case alone.
        const bool byEMail = rule.IDAccountEMailSend > 0;
        const AnsiString type = reply ? "Risposta" : byEMail ? "Inoltro per e-mail" : "Inoltro";
        return {{},
                enabled,
                type,
                rule.MsgFrom,
                rule.MsgSubject,
                rule.TestoRisposta,
                rule.InoltraTo,
                reply ? AnsiString() : split,
                byEMail ? sendingAccount : AnsiString()};
    }
    default:
        return {};
    }
}
