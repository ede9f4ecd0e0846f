/*
 * Reads the users the login offers, decides whether OK may close the dialog, and answers what the
 * account login needs: label, error text, preselected account and whether a password is asked.
 * LeggiUtenti fills the list and returns a position in it; CheckLogin takes a list with a chosen
 * position, so the two must stay in step. The functions keep no state of their own and leave the
 * current user as it is.
 */
#include "Login.h"

#include "CurrentUser.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"
#include "Users.h"

#include <string>
#include <utility>

int LeggiUtenti(TMySQLClient* conn, TArUtenti& users, SelectCurrent selectCurrent, int userID)
{
    // Clearing first keeps a reused list from gaining every user twice. An empty table gives an
    // empty list and result 0, an index that CheckLogin then refuses by its size test.
    users.clear();
    const auto res = BXMySQLQuery(conn, "SELECT ID, Nome, Password, IDCartellaRecvd FROM Utenti ORDER BY Nome",
                                  KeepResult::Yes);
    for (; res && !res->eof(); res->next()) {
        TArUtentiEle user;
        user.ID = FieldAsInteger(res, "ID");
        user.Nome = FieldAsString(res, "Nome");
        user.Password = FieldAsString(res, "Password");
        user.IDCartellaRecvd = FieldAsInteger(res, "IDCartellaRecvd");
        users.push_back(std::move(user));
    }
    // The administrator heads the list whatever its name; the row it leaves takes its place.
    for (std::size_t i = 1; i < users.size(); ++i) {
        // Anna (5), Bruno (7), Root (0) becomes Root, Bruno, Anna, so the other names are not
        // strictly sorted afterwards. The search for the current user must follow this swap, or
        // its index would point at the wrong row.
        if (users[i].ID == 0) {
            std::swap(users[0], users[i]);
            break;
        }
    }
    // Before the first login the current user is the last one of this workstation's settings; he is
    // only offered, never taken as logged in.
    const AnsiString current = !CurrUserID.empty() ? CurrUserID : orv::chars::trim(ParametriLocali.IDCurrUser);
    for (std::size_t i = 0; i < users.size(); ++i) {
        // With SelectCurrent::Yes the IDs are compared as text and `userID` is ignored: "7" finds
        // user 7, while "07" or an empty text finds nobody.
        const bool match = selectCurrent == SelectCurrent::Yes ? std::to_string(users[i].ID) == current
                                                               : users[i].ID == userID;
        if (match)
            return static_cast<int>(i);
    }
    return 0;
}

LoginCheck CheckLogin(const TArUtenti& users, int selected, const AnsiString& userText,
                      const std::optional<AnsiString>& typedPassword, bool noPassword, bool adminNeedsPassword)
{
    // Without a chosen user there is nobody to log in: refused like a blank name, so that the
    // dialog never closes as a success with no current user.
    if (orv::chars::trim(userText).empty() || selected < 0 || selected >= static_cast<int>(users.size()))
        return {false, "L'utente è un campo obbligatorio.", LoginField::Utente};
    const TArUtentiEle& user = users[static_cast<std::size_t>(selected)];
    // With `noPassword` set, user 7 passes unchecked, and so does the administrator unless
    // `adminNeedsPassword` is set too.
    if (!noPassword || (adminNeedsPassword && user.ID == AdministratorID)) {
        if (!typedPassword || !CheckUserPassword(*typedPassword, user.Password))
            return {false, "Password non corretta.", LoginField::Password};
    }
    return {true, {}, LoginField::None};
}

AnsiString AccountLabelCaption(char kind)
{
    switch (kind) {
    case 'F': return "Account fax";
    case 'S': return "Account SMS";
    default: return "Account e-mail";
    }
}

AnsiString AccountRequiredText(const AnsiString& labelCaption)
{
    return orv::chars::trim(labelCaption) + " è un campo obbligatorio.";
}

int PreselectAccount(const TArAccount& accounts, char kind, const AnsiString& sender,
                     int defaultAccountID)
{
    // A single account wins for every kind, even when its address differs from `sender`.
    if (accounts.size() == 1)
        return 0;
    if (kind != 'P')
        return -1;
    if (!sender.empty()) {
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            if (orv::chars::sameText1252(accounts[i].Indirizzo, sender))
                return static_cast<int>(i);
        }
    }
    // A `sender` that matches no account falls through to here; 0, as for a user not found, means
    // there is no default.
    if (defaultAccountID > 0) {
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            if (accounts[i].ID == defaultAccountID)
                return static_cast<int>(i);
        }
    }
    return -1;
}

int LeggiAccountEMailDef(TMySQLClient* conn, int userID)
{
    return LookupInteger(conn, "SELECT IDAccountEMailDef FROM Utenti WHERE ID = " + sqlInt(userID),
                         "IDAccountEMailDef");
}

namespace {

// The column name enters the statement as it stands, so callers pass a fixed name. Only an
// upper-case S, blanks around it aside, counts as yes.
bool sistemaFlag(TMySQLClient* conn, const std::string& column)
{
    return orv::chars::trim(LookupString(conn, "SELECT " + column + " FROM Sistema", column)) == "S";
}

} // namespace

bool NoPasswdLoginMailto(TMySQLClient* conn)
{
    return sistemaFlag(conn, "NoPasswdLoginMailto");
}

bool NoPasswdLoginSendFax(TMySQLClient* conn)
{
    return sistemaFlag(conn, "NoPasswdLoginSendFax");
}
