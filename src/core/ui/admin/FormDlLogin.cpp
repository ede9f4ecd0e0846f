/*
 * Runs the login dialog and its variant that also picks a sending account, checks the typed
 * password against the user list and makes the accepted user current for the process. OK and
 * Cancel both end in done(), which lets OK through only after FormCloseQuery has passed its
 * checks. The boxes are filled in the order of the vectors Utenti and Accounts, so a box index is
 * also a vector index, and both must be refilled together. ShowLoginDialog chooses the dialog from
 * its options, or none at all.
 */
#include "FormDlLogin.h"

#include "AppInfo.h"
#include "AppMessageBox.h"
#include "CurrentUser.h"
#include "MainCaption.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"
#include "TextQt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>
#include <string>
#include <utility>

namespace {

// The password exactly as typed, in the code page the stored form was made from; nothing when
// it holds a character the code page lacks (it would otherwise turn into '?' and might match).
std::optional<AnsiString> typedPassword(const QString& typed)
{
    AnsiString bytes = orv::text::toWin1252(typed);
    // The round trip finds what the code page lost: "a€" comes back unchanged, while "aж" comes
    // back as "a?" and yields no password at all.
    if (orv::text::fromWin1252(bytes) != typed)
        return std::nullopt;
    return bytes;
}

QString loginCaption()
{
    return orv::text::fromWin1252(orv::app::applicationTitle() + ": login");
}

} // namespace

// The box is optional; without it only `users` is filled. Adding to an empty box makes Qt select
// its first entry, so with another SelectCurrent value the first name stays selected.
int LeggiUtenti(QComboBox* box, TArUtenti& users, SelectCurrent selectCurrent, int userID)
{
    const int index = LeggiUtenti(SharedMySQLClient(), users, selectCurrent, userID);
    if (box != nullptr) {
        box->clear();
        for (const TArUtentiEle& user : users)
            box->addItem(orv::text::fromWin1252(user.Nome));
        if (selectCurrent == SelectCurrent::Yes && index < box->count())
            box->setCurrentIndex(index);
    }
    return index;
}

// --- TFrmDlLogin -----------------------------------------------------------------------------------

TFrmDlLogin::TFrmDlLogin(QWidget* AOwner) : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmDlLogin"));
    setWindowTitle(QStringLiteral("Login"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    lblUtente = new QLabel(QStringLiteral("&Utente"), this);
    lblUtente->setObjectName(QStringLiteral("lblUtente"));
    edUtente = new QComboBox(this);
    edUtente->setObjectName(QStringLiteral("edUtente"));
    edUtente->setEditable(false);
    edUtente->setMinimumWidth(220);
    lblUtente->setBuddy(edUtente);

    lblPassword = new QLabel(QStringLiteral("&Password"), this);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    lblPassword->setBuddy(edPassword);

    btConferma = new QPushButton(QStringLiteral("&Conferma"), this);
    btConferma->setObjectName(QStringLiteral("btConferma"));
    btConferma->setDefault(true);
    btAnnulla = new QPushButton(QStringLiteral("&Annulla"), this);
    btAnnulla->setObjectName(QStringLiteral("btAnnulla"));

    // Kept as a member because the derived dialog adds its account box as row 2 of this grid.
    m_grid = new QGridLayout;
    m_grid->addWidget(lblUtente, 0, 0);
    m_grid->addWidget(edUtente, 0, 1);
    m_grid->addWidget(lblPassword, 1, 0);
    m_grid->addWidget(edPassword, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btConferma);
    buttons->addWidget(btAnnulla);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_grid);
    layout->addLayout(buttons);

    connect(btConferma, &QPushButton::clicked, this, &QDialog::accept);
    connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);

    // Filled before the signal is connected, so this first selection does not run edUtenteChange.
    // Even a direct call here would reach only this class's version, since the derived part does
    // not exist yet; the derived constructor makes that call itself.
    LeggiUtenti(edUtente, Utenti, SelectCurrent::Yes, 0);
    connect(edUtente, &QComboBox::currentIndexChanged, this, [this] { edUtenteChange(); });
}

const TArUtentiEle* TFrmDlLogin::selectedUser() const
{
    const int index = edUtente->currentIndex();
    return index >= 0 && index < static_cast<int>(Utenti.size()) ? &Utenti[static_cast<std::size_t>(index)] : nullptr;
}

// A password typed for one user must not remain for the next one picked.
void TFrmDlLogin::edUtenteChange()
{
    edPassword->clear();
}

// CheckLogin judges the input first, then BeforeLogin may veto, and only then does the current
// user change. A failed check reports its message, puts the focus on the field to correct and
// keeps the dialog open.
bool TFrmDlLogin::FormCloseQuery()
{
    btConferma->setFocus();
    const LoginCheck check = CheckLogin(Utenti, edUtente->currentIndex(), orv::text::toWin1252(edUtente->currentText()),
                                        typedPassword(edPassword->text()), NoPassword, AdminNeedsPassword);
    if (!check.ok) {
        AppMessageBox(check.message, MsgBoxFlags::Error, this);
        (check.focus == LoginField::Password ? static_cast<QWidget*>(edPassword) : edUtente)->setFocus();
        return false;
    }
    if (BeforeLogin && !BeforeLogin()) {
        // Tells done() that this false means closing as cancelled, unlike a failed check, which
        // lets the user try again.
        m_loginRefused = true;
        return false;
    }
    const TArUtentiEle* user = selectedUser();
    SetCurrentUser(SharedMySQLClient(), user->ID, user->Nome);
    return true;
}

// QDialog's accept() and reject() both arrive here. A refused OK returns without closing, except
// after a veto by BeforeLogin, when the dialog closes as rejected; std::exchange resets the flag
// in the same step.
void TFrmDlLogin::done(int r)
{
    if (r == QDialog::Accepted && !FormCloseQuery()) {
        if (std::exchange(m_loginRefused, false))
            TFrmGenericDialog::done(QDialog::Rejected);
        return;
    }
    TFrmGenericDialog::done(r);
}

// --- TFrmDlLoginMailto -----------------------------------------------------------------------------

TFrmDlLoginMailto::TFrmDlLoginMailto(char kind, QWidget* AOwner, const AnsiString& senderAddress)
    : TFrmDlLogin(AOwner), TipoAccount(kind), Mittente(senderAddress)
{
    setObjectName(QStringLiteral("FrmDlLoginMailto"));
    // The caption as given, with an Alt letter of ours that no other control of the dialog uses.
    QString caption = orv::text::fromWin1252(AccountLabelCaption(kind));
    // Index 3 puts the ampersand before the caption's fourth character, which becomes the Alt
    // letter.
    caption.insert(3, u'&');
    lbAccount = new QLabel(caption, this);
    lbAccount->setObjectName(QStringLiteral("lbAccount"));
    edAccount = new QComboBox(this);
    edAccount->setObjectName(QStringLiteral("edAccount"));
    edAccount->setEditable(false);
    edAccount->setMinimumWidth(320);
    lbAccount->setBuddy(edAccount);
    m_grid->addWidget(lbAccount, 2, 0);
    m_grid->addWidget(edAccount, 2, 1);
    // The account box joins the form below the password, so Tab reaches it before the buttons.
    QWidget::setTabOrder(edPassword, edAccount);
    QWidget::setTabOrder(edAccount, btConferma);
    // The base constructor filled the user box before edAccount existed, so the accounts of the
    // preselected user are loaded here.
    edUtenteChange();
}

const TArAccountEle* TFrmDlLoginMailto::selectedAccount() const
{
    const int index = edAccount->currentIndex();
    return index >= 0 && index < static_cast<int>(Accounts.size()) ? &Accounts[static_cast<std::size_t>(index)]
                                                                      : nullptr;
}

// Both the vector and the box are emptied before anything else, so without a selected user no
// account of the previous one can be chosen.
void TFrmDlLoginMailto::edUtenteChange()
{
    TFrmDlLogin::edUtenteChange();
    Accounts.clear();
    edAccount->clear();
    const TArUtentiEle* user = selectedUser();
    if (user == nullptr)
        return;
    TMySQLClient* conn = SharedMySQLClient();
    TAccountListOptions options;
    options.OrderByFolder = true;
    options.ExcludeSendOnly = true;
    // Decided for the user picked here; an unrestricted one keeps every account.
    options.OnlyWithOutboxCreate = true;
    Accounts = LeggiAccountTipo(conn, 0, std::to_string(user->ID), TipoAccount, options);
    for (const TArAccountEle& account : Accounts)
        edAccount->addItem(orv::text::fromWin1252(account.IndirizzoCartella));
    // The stored default is looked up only for e-mail with several accounts; otherwise
    // PreselectAccount receives 0.
    int defaultAccount = 0;
    if (TipoAccount == 'P' && Accounts.size() > 1)
        defaultAccount = LeggiAccountEMailDef(conn, user->ID);
    edAccount->setCurrentIndex(PreselectAccount(Accounts, TipoAccount, Mittente, defaultAccount));
}

bool TFrmDlLoginMailto::FormCloseQuery()
{
    if (!TFrmDlLogin::FormCloseQuery())
        return false;
    // Blank text covers both a user without accounts and an entry made only of spaces.
    if (edAccount->currentText().trimmed().isEmpty()) {
        AppMessageBox(AccountRequiredText(AccountLabelCaption(TipoAccount)), MsgBoxFlags::Error, this);
        edAccount->setFocus();
        return false;
    }
    return true;
}

// --- Entry points ----------------------------------------------------------------------------------

bool ShowLoginDialog(QWidget* mainWindow, const LoginDialogOptions& options, int& accountID)
{
    // Set first, so that a failed or cancelled login, or one without account choice, leaves 0 for
    // the caller.
    accountID = 0;
    TMySQLClient* conn = SharedMySQLClient();
    if (conn == nullptr || !conn->isConnected())
        return false;

    bool ok = false;
    if (options.accountChoice) {
        TFrmDlLoginMailto dialog(options.accountKind, mainWindow, options.senderAddress);
        dialog.setWindowTitle(loginCaption());
        // The user box stays on the entry its constructor selected; disabling the four widgets
        // keeps that user fixed, while FormCloseQuery still runs on OK.
        if (options.alreadyLoggedIn) {
            dialog.NoPassword = true;
            for (QWidget* w : {static_cast<QWidget*>(dialog.lblUtente), static_cast<QWidget*>(dialog.edUtente),
                               static_cast<QWidget*>(dialog.lblPassword), static_cast<QWidget*>(dialog.edPassword)})
                w->setEnabled(false);
        } else {
            dialog.NoPassword = NoPasswdLoginMailto(conn);
        }
        ok = dialog.exec() == QDialog::Accepted;
        if (ok) {
            // The pointer leads into the dialog's own Accounts vector, so the ID is copied out
            // before the dialog goes at the end of the block.
            if (const TArAccountEle* account = dialog.selectedAccount())
                accountID = account->ID;
        }
    } else if (options.alreadyLoggedIn) {
        ok = true;
    } else {
        TFrmDlLogin dialog(mainWindow);
        dialog.setWindowTitle(loginCaption());
        dialog.NoPassword = options.noPassword;
        dialog.AdminNeedsPassword = options.adminNeedsPassword;
        dialog.BeforeLogin = options.beforeLogin;
        ok = dialog.exec() == QDialog::Accepted;
    }
    if (ok && mainWindow != nullptr)
        SetMainCaption(mainWindow, options.captionWithVersion);
    return ok;
}

bool LoginFromRunningInstance(QWidget* mainWindow, HandOffCaller caller, bool withVersion, int timeoutMs)
{
    if (!LoginFromRunningInstance(caller, timeoutMs))
        return false;
    if (mainWindow != nullptr)
        SetMainCaption(mainWindow, withVersion);
    return true;
}
