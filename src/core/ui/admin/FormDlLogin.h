#pragma once

#include "FormGeneric.h"
#include "InstancePipe.h"
#include "Login.h"

#include <functional>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The login: the user is picked from the list and the password checked; OK makes the user the
// current user of the process. Stays above every other window.
class TFrmDlLogin : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmDlLogin(QWidget* AOwner = nullptr);

    QLabel* lblUtente = nullptr;
    QComboBox* edUtente = nullptr;
    QLabel* lblPassword = nullptr;
    QLineEdit* edPassword = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    TArUtenti Utenti;
    // The password is not asked for.
    bool NoPassword = false;
    // ... except from the administrator.
    bool AdminNeedsPassword = false;
    // Runs once user and password are accepted, before the user becomes the current one (the user
    // logged in so far still is); false cancels the login, and the dialog closes as cancelled.
    std::function<bool()> BeforeLogin;

    // OK closes only when FormCloseQuery allows it; Cancel always closes.
    void done(int r) override;

protected:
    virtual void edUtenteChange();
    // The checks of OK; true lets the dialog close. Sets the current user.
    virtual bool FormCloseQuery();
    // The selected entry of Utenti, nullptr when none.
    [[nodiscard]] const TArUtentiEle* selectedUser() const;

    QGridLayout* m_grid = nullptr;

private:
    bool m_loginRefused = false;   // BeforeLogin said no
};

// The login of a copy started to write a message for another program: the user, and the account
// that sends the message.
class TFrmDlLoginMailto : public TFrmDlLogin {
    Q_OBJECT
public:
    // `kind`: 'P' e-mail, 'F' fax, 'S' SMS. `senderAddress`: the account wished for, may be empty.
    TFrmDlLoginMailto(char kind, QWidget* AOwner, const AnsiString& senderAddress);

    QLabel* lbAccount = nullptr;
    QComboBox* edAccount = nullptr;

    char TipoAccount = 'P';
    AnsiString Mittente;
    TArAccount Accounts;

    // The chosen account, nullptr when none.
    [[nodiscard]] const TArAccountEle* selectedAccount() const;

protected:
    void edUtenteChange() override;
    bool FormCloseQuery() override;
};

// Fills `users` (LeggiUtenti) and the box with their names in the same order; with
// SelectCurrent::Yes the result is selected. Returns LeggiUtenti's index.
int LeggiUtenti(QComboBox* box, TArUtenti& users, SelectCurrent selectCurrent, int userID);

struct LoginDialogOptions {
    bool captionWithVersion = true;
    // The user is already known (taken over from a running copy): the account login fixes it
    // and asks no password; the plain login shows no dialog at all.
    bool alreadyLoggedIn = false;
    // Show the account login and choose the sending account.
    bool accountChoice = false;
    char accountKind = 'P';
    AnsiString senderAddress;
    // The plain login asks no password.
    bool noPassword = false;
    // ... except from the administrator.
    bool adminNeedsPassword = false;
    // The plain login: TFrmDlLogin::BeforeLogin.
    std::function<bool()> beforeLogin;
};

// The login from the start sequence and the File menu. False when the database is not connected
// or the user cancels; on success the main window's caption shows the user and `accountID` holds
// the chosen account (0 when none).
bool ShowLoginDialog(QWidget* mainWindow, const LoginDialogOptions& options, int& accountID);

// The hand-off login (InstancePipe.h); on success the main window's caption shows the user.
bool LoginFromRunningInstance(QWidget* mainWindow, HandOffCaller caller, bool withVersion = true,
                              int timeoutMs = orv::pipe::DefaultReplyTimeoutMs);
