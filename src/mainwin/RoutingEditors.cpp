/*
 * Checks and stores what the user enters in the editors for routing rules and automatic responses,
 * and works out the folders for manual routing and moving. The checks stop at the first problem
 * and return the field concerned with a text for the user, while the store functions replace or
 * append a rule in the list in memory. Storing does no checking of its own, so a check has to come
 * first. The visibility of the response editor's controls is computed separately and comes back
 * with the input, so that options hidden from the user are saved as off. Rights come from the
 * current user's global state and the database.
 */
#include "RoutingEditors.h"

#include "Accounts.h"
#include "CurrentUser.h"
#include "FolderTree.h"
#include "Folders.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"
#include "SqlLiterals.h"

#include <algorithm>
#include <optional>

namespace orv::routing {

namespace {

// One constant serves the header and both delimiter lines, which must match exactly for the body
// to be split into its parts.
constexpr const char* Boundary = "=_NextPart_7qpzmwuebtlchs4ovkrgxa";

TEditorRefusal refuse(TInstradamentoField field, AnsiString message)
{
    return {field, std::move(message)};
}

struct SendingAccountState {
    bool Disabled = false;
    bool Internal = false;
};

std::optional<SendingAccountState> readSendingAccount(TMySQLClient* conn, std::int32_t id)
{
    const auto res = BXMySQLQuery(conn, "SELECT DisableSendFetch, Interno FROM IndirizziEMail WHERE ID = " + sqlInt(id),
                                  KeepResult::Yes);
    // No value means the account row is gone, which callers must tell apart from an existing
    // account with both flags off.
    if (!res || res->eof())
        return std::nullopt;
    return SendingAccountState{FieldAsString(res, "DisableSendFetch") == "S", FieldAsString(res, "Interno") == "S"};
}

template <class Rule>
void storeRule(std::vector<Rule>& rules, int& rowIndex, Rule rule)
{
    // rowIndex goes in and out. An index within the list replaces that rule and stays; any other
    // appends, and the index then names the new row: with 3 rules, -1 becomes 3.
    if (rowIndex >= 0 && static_cast<std::size_t>(rowIndex) < rules.size()) {
        rules[static_cast<std::size_t>(rowIndex)] = std::move(rule);
        return;
    }
    rules.push_back(std::move(rule));
    rowIndex = static_cast<int>(rules.size()) - 1;
}

} // namespace

TEditorRefusal CheckInstradamento(TMySQLClient* conn, const TInstradamentoInput& input)
{
    // The checks run from the entered values to the folder row and then the rights, so the
    // database is read only for input that is complete. A default refusal at the end means the
    // rule is accepted.
    if (input.MsgFrom.empty() && input.MsgSubject.empty())
        return refuse(TInstradamentoField::Sender, input.SubjectIsContent
                                                       ? "Il mittente o il contenuto deve essere specificato."
                                                       : "Il mittente o l'oggetto deve essere specificato.");
    if (input.Destination <= 0)
        return refuse(TInstradamentoField::Tree, "La cartella di instradamento deve essere specificata.");
    // The folder is read again here because the tree on the screen may still show one that has
    // been deleted since.
    const std::optional<TFolderRow> destination = readFolderRow(conn, input.Destination);
    if (!destination)
        return refuse(TInstradamentoField::Tree, "Cartella eliminata da un altro utente.");
    if (destination->Tipo == FolderKindAccount)
        return refuse(TInstradamentoField::Tree,
                      input.SelectedNodeName.empty()
                          ? AnsiString("Selezionare una sottocartella")
                          : "Selezionare una sottocartella di \"" + input.SelectedNodeName + "\".");
    if (input.Destination == input.SourceFolder)
        return refuse(TInstradamentoField::Tree,
                      "Cartella di instradamento coincidente con la cartella sorgente dell'instradamento stesso.");
    // Administrators, and users for whom no permission rows apply, skip the whole rights check.
    if (CurrUserHasPermRows && !CurrUserIsAdmin) {
        const TArPermessiAccountEle source =
            RuleFolderRights(conn, input.Kind, input.AccountID, input.SourceFolder);
        const TArPermessiAccountEle target = RuleFolderRights(conn, input.Kind, input.AccountID, input.Destination);
        if (!source.Modifica)
            return refuse(TInstradamentoField::Tree, "Assenza di permessi nella cartella sorgente dell'instradamento.");
        if (!target.Creazione)
            return refuse(TInstradamentoField::Tree, "Assenza di permessi nella cartella di instradamento specificata.");
        // Routing must not widen what the user may do with a message. If the target allows
        // deletion and the source does not, moving a message there would make it deletable, so the
        // rule is refused. Without a source folder there is nothing to compare with, and a target
        // with that right is refused too.
        if (target.Eliminazione && (!source.Eliminazione || input.SourceFolder <= 0))
            return refuse(TInstradamentoField::Tree,
                          "Assenza di permessi nella cartella sorgente dell'instradamento rispetto alla cartella di "
                          "instradamento specificata.");
    }
    return {};
}

void StoreInstradamento(TArInstradamenti& rules, int& rowIndex, const TInstradamento& edited)
{
    TInstradamento rule = edited;
    // ListIndex and Editable belong to the stored row and not to the editor, so an edit keeps the
    // old values whatever `edited` holds. They have to be copied before storeRule overwrites the
    // row.
    if (rowIndex >= 0 && static_cast<std::size_t>(rowIndex) < rules.size()) {
        const TInstradamento& old = rules[static_cast<std::size_t>(rowIndex)];
        rule.ListIndex = old.ListIndex;
        rule.Editable = old.Editable;
    } else {
        // An index beyond the end is handled like -1: storeRule appends the rule and sets the
        // index to its new row.
        rowIndex = -1;
        rule.ListIndex = -1;
        rule.Editable = true;
    }
    storeRule(rules, rowIndex, std::move(rule));
}

TAutoResponseView AutoResponseVisibility(char kind, TReplyType type, bool noResentChecked)
{
    // Only the differences from the defaults of TAutoResponseView are set below; a field not
    // mentioned for a kind keeps its default.
    TAutoResponseView v;
    switch (kind) {
    // For fax the reply type is not looked at: the view is always that of a forward with a sending
    // account.
    case AccountKindFax:
        v.TypeGroup = false;
        v.Subject = false;
        v.InoltraTo = true;
        v.SplitMsg = true;
        v.SendingAccount = true;
        break;
    case AccountKindEMail:
        v.ForwardByEMailEnabled = false;
        if (type == TReplyType::Reply) {
            v.ReplyButton = true;
        } else {
            v.InoltraTo = true;
            v.FwdInSubject = true;
            v.NoResent = true;
            v.NoSenderOrig = true;
            // Splitting depends on another checkbox, so the view has to be computed again whenever
            // that one is ticked or cleared.
            v.SplitMsg = noResentChecked;
        }
        break;
    default:   // SMS lines
        if (type == TReplyType::Reply) {
            v.SmsReply = true;
        } else {
            v.InoltraTo = true;
            // Both controls appear together for a forward by e-mail; the other forward type shows
            // only the recipient.
            v.SplitMsg = v.SendingAccount = type == TReplyType::ForwardByEMail;
        }
        break;
    }
    return v;
}

AnsiString AutoResponseEditorBody(const AnsiString& replyText)
{
    // The closing boundary line ends with CR LF, so the whole always does: no line is added.
    return "Content-Type: multipart/alternative; boundary=\"" + AnsiString(Boundary) + "\"\r\nMIME-Version: 1.0\r\n\r\n--" +
           Boundary + "\r\nContent-Type: text/plain;\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" + replyText +
           "\r\n--" + Boundary + "--\r\n";
}

TAutoResponseOutcome CheckAutoResponse(TMySQLClient* conn, const TAutoResponseInput& input, const TConfirm& confirm)
{
    TAutoResponseOutcome out;
    TAutoResponse& rule = out.Rule;
    const bool forward = input.Type != TReplyType::Reply;
    // The rule is filled completely before it is checked. A disabled rule skips the checks further
    // down, so it can be kept unfinished and completed later.
    rule.Enabled = input.Enabled;
    rule.MsgFrom = input.MsgFrom;
    rule.MsgSubject = input.MsgSubject;
    if (forward) {
        rule.TipoRisposta = 'I';
        rule.InoltraTo = input.InoltraTo;
    } else {
        rule.TipoRisposta = 'R';
        rule.TestoRisposta = input.TestoRisposta;
        // An SMS reply has no subject, so one left in the input is not taken over.
        if (input.Kind != AccountKindSMS)
            rule.OggettoRisposta = input.OggettoRisposta;
    }
    // Each option counts only while its control is visible. A box ticked before the user switched
    // the type is stored as false, not as a hidden setting.
    rule.SplitMsg = input.View.SplitMsg && input.SplitMsg;
    rule.ForwarderInSubject = input.View.FwdInSubject && input.FwdInSubject;
    rule.NoResent = input.View.NoResent && input.NoResent;
    rule.NoSenderOrig = input.View.NoSenderOrig && input.NoSenderOrig;
    rule.IDCartellaSent = input.IDCartellaSent;
    rule.IDAccountEMailSend = input.View.SendingAccount ? input.SendingAccount : 0;

    if (input.Enabled) {
        if (forward && rule.InoltraTo.empty()) {
            out.Field = TAutoResponseField::InoltraTo;
            out.Message = "Il destinatario dell'inoltro deve essere specificato.";
            return out;
        }
        // E-mail accounts are exempt because their view offers no choice of a sending account.
        if (input.Type == TReplyType::ForwardByEMail && input.Kind != AccountKindEMail &&
            rule.IDAccountEMailSend <= 0) {
            out.Field = TAutoResponseField::SendingAccount;
            out.Message = "L'account e-mail mittente deve essere specificato.";
            return out;
        }
        if (rule.IDAccountEMailSend > 0) {
            const std::optional<SendingAccountState> account = readSendingAccount(conn, rule.IDAccountEMailSend);
            // The field is set ahead of the three tests so that each of their returns points to
            // the sending account; it goes back to None once all have passed.
            out.Field = TAutoResponseField::SendingAccount;
            if (!account) {
                out.Message = "L'account e-mail mittente specificato è stato eliminato da un altro utente: scegliere "
                              "un altro account e-mail.";
                return out;
            }
            if (account->Disabled) {
                out.Message =
                    "L'account e-mail mittente specificato è disattivato: scegliere un altro account e-mail.";
                return out;
            }
            // After a No the outcome has Field set but an empty Message, so a caller must judge
            // refusal by Field and not by the text.
            if (account->Internal &&
                !confirm("ATTENZIONE: si è scelto un account e-mail mittente di tipo interno.\r\n"
                         "Questo tipo di account non può inviare verso indirizzi e-mail esterni.\r\n"
                         "Proseguire comunque?")) {
                // Refused by the user's own answer: nothing more to say.
                return out;
            }
            out.Field = TAutoResponseField::None;
        }
        if (!forward && rule.TestoRisposta.empty()) {
            out.Field = TAutoResponseField::ReplyText;
            out.Message = "Il testo della risposta automatica deve essere specificato.";
            return out;
        }
        // A missing subject is no refusal: the default is filled in, and SubjectDefaulted lets the
        // caller know that the rule differs from what was typed.
        if (!forward && input.Kind == AccountKindEMail && rule.OggettoRisposta.empty()) {
            rule.OggettoRisposta = DefaultReplySubject;
            out.SubjectDefaulted = true;
        }
    }
    return out;
}

TArAccount SendingAccounts(TMySQLClient* conn, std::int32_t accountFolder)
{
    // A negative folder is passed on as 0, so the callee never gets a value below that.
    return LeggiAccountTipo(conn, std::max(accountFolder, 0), CurrUserID, AccountKindEMail,
                            {.OrderByFolder = true, .OnlyWithOutboxCreate = true});
}

AnsiString SendingAccountText(const TArAccountEle& account)
{
    const AnsiString name = orv::chars::trim(account.Nome);
    const AnsiString address = orv::chars::trim(account.IndirizzoCartella);
    // The separator appears only with a name: "Vendite" with address X gives "Vendite - X", while
    // a blank name gives X alone.
    return name.empty() ? address : name + " - " + address;
}

void StoreAutoResponse(TArAutoResponses& rules, int& rowIndex, const TAutoResponse& edited)
{
    // An index past the end is reset to -1, which makes storeRule append. Unlike a routing rule,
    // nothing of the old row is carried over.
    if (rowIndex < 0 || static_cast<std::size_t>(rowIndex) >= rules.size())
        rowIndex = -1;
    storeRule(rules, rowIndex, edited);
}

TRoutingUsers LeggiUtentiInstradamento(TMySQLClient* conn)
{
    TRoutingUsers users;
    // The left join keeps users whose folder is unset or no longer exists and gives them
    // IDCartella 0. They stay in the list, and ChooseRoutingFolders can refuse them by name.
    const auto res = BXMySQLQuery(conn,
                                  "SELECT Utenti.ID, Utenti.Nome, IFNULL(Cartelle.ID, 0) AS IDCartella FROM Utenti"
                                  " LEFT JOIN Cartelle ON Cartelle.ID = Utenti.IDCartellaRecvd"
                                  " AND Utenti.IDCartellaRecvd > 0 ORDER BY Utenti.Nome, Utenti.ID",
                                  KeepResult::Yes);
    for (; res && !res->eof(); res->next())
        users.push_back({FieldAsInteger(res, "ID"), FieldAsString(res, "Nome"), FieldAsInteger(res, "IDCartella")});
    // The user with ID 0 moves to the front; the stable form keeps the query's order by name for
    // the others.
    std::stable_partition(users.begin(), users.end(), [](const TRoutingUser& u) { return u.ID == 0; });
    return users;
}

TMoveChoice ChooseRoutingFolders(const TRoutingUsers& users, const std::vector<bool>& checked)
{
    TMoveChoice choice;
    bool any = false;
    // `checked` runs parallel to `users` by position, so it must come from the same list in the
    // same order. Entries beyond the shorter of the two are ignored.
    for (std::size_t i = 0; i < users.size() && i < checked.size(); ++i) {
        if (!checked[i])
            continue;
        any = true;
        const TRoutingUser& user = users[i];
        // One user without a folder voids the whole choice, including folders already collected,
        // so messages are never routed to only some of the ticked users.
        if (user.IDCartellaRecvd <= 0) {
            choice.Folders.clear();
            choice.Message = "Cartella di instradamento manuale non definita per l'utente \"" + user.Nome + "\".";
            return choice;
        }
        // Users may share a folder, and it should receive the messages once: folders 5, 7 and 5
        // give 5 and 7.
        if (std::find(choice.Folders.begin(), choice.Folders.end(), user.IDCartellaRecvd) == choice.Folders.end())
            choice.Folders.push_back(user.IDCartellaRecvd);
    }
    if (!any)
        choice.Message = "Selezionare un utente a cui instradare i messaggi.";
    return choice;
}

TMoveChoice ChooseMoveFolder(std::int32_t selected, char selectedKind, const AnsiString& nodeName,
                             std::int32_t sourceFolder)
{
    TMoveChoice choice;
    // The empty selection is tested first. Otherwise a selection of 0 with a source of 0 would be
    // reported as the same folder. Folders holds an entry only when Message is empty.
    if (selected <= 0)
        choice.Message = "Selezionare la cartella di destinazione.";
    else if (selected == sourceFolder)
        choice.Message = "Cartella di destinazione coincidente con la cartella di provenienza.";
    else if (selectedKind == FolderKindAccount)
        choice.Message = "Selezionare una sottocartella di \"" + nodeName + "\".";
    else
        choice.Folders.push_back(selected);
    return choice;
}

} // namespace orv::routing
