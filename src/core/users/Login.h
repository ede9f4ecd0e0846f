#pragma once

// The program's users as the login offers them, the checks the login dialog makes before it
// closes, and the one place that makes a user the current user of the process.

#include "Errors.h"
#include "Permissions.h"

#include <optional>
#include <vector>

class TMySQLClient;

// One row of Utenti as the login needs it.
struct TArUtentiEle {
    int ID = 0;
    AnsiString Nome;
    AnsiString Password;   // the encoded form kept in the table
    int IDCartellaRecvd = 0;
};
using TArUtenti = std::vector<TArUtentiEle>;

enum class SelectCurrent { No, Yes };

// Reads every user ordered by name, with the administrator (ID 0) moved to the first place. The
// result is the index of the current user (SelectCurrent::Yes; before any login the last user of the
// local settings, IDCurrUser) or else of `userID`, and 0 when none matches. Raises EMySqlError like
// every statement.
int LeggiUtenti(TMySQLClient* conn, TArUtenti& users, SelectCurrent selectCurrent, int userID);

// What the login dialog decides when OK is pressed.
enum class LoginField { None, Utente, Password };
struct LoginCheck {
    bool ok = false;
    AnsiString message;              // shown with the error icon when not ok
    LoginField focus = LoginField::None;
};

// The checks of OK. `selected` is the index in `users` of the chosen entry (-1 for none),
// `userText` the text the user box shows. `typedPassword` is the password exactly as typed, or
// nothing when it holds a character the code page lacks: such a password matches no stored one.
// With `noPassword` the password is not checked, except for the administrator (ID 0) when
// `adminNeedsPassword` is set.
[[nodiscard]] LoginCheck CheckLogin(const TArUtenti& users, int selected, const AnsiString& userText,
                                    const std::optional<AnsiString>& typedPassword, bool noPassword,
                                    bool adminNeedsPassword = false);

// The account box of the account login: the caption of its label for an account kind.
[[nodiscard]] AnsiString AccountLabelCaption(char kind);
// The text shown when no account is chosen: the trimmed label caption, then " è un campo
// obbligatorio.".
[[nodiscard]] AnsiString AccountRequiredText(const AnsiString& labelCaption);

// The account the account login preselects among `accounts` of kind `kind`: the only one; with
// several e-mail accounts the first whose address equals `sender` (case-insensitive), else the
// user's default e-mail account `defaultAccountID` when it is listed; otherwise none (-1).
[[nodiscard]] int PreselectAccount(const TArAccount& accounts, char kind, const AnsiString& sender,
                                   int defaultAccountID);

// The user's default e-mail account (Utenti.IDAccountEMailDef); 0 when the user is not found.
[[nodiscard]] int LeggiAccountEMailDef(TMySQLClient* conn, int userID);

// Whether the account login asks no password (Sistema.NoPasswdLoginMailto is "S").
[[nodiscard]] bool NoPasswdLoginMailto(TMySQLClient* conn);
// Whether the send-fax program's login asks no password of ordinary users
// (Sistema.NoPasswdLoginSendFax is "S").
[[nodiscard]] bool NoPasswdLoginSendFax(TMySQLClient* conn);
