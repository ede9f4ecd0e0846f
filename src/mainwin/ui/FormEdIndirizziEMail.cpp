/*
 * Edits one e-mail account: sender identity, sending and receiving servers, templates, routing
 * rules and automatic replies. The constructor builds the controls, then open() fills them from
 * the database or with starting values, and hides or disables what the account kind and the user's
 * rights exclude. Conferma runs FormCloseQuery, which reads the fields into a form, has it checked
 * into a row and saves it with the changed lists in one call. The account ID is the caller's own
 * variable, written through a pointer: the saved ID on success, -1 when the record is gone. Edits
 * are tracked in three ways, m_changed for boxes, Qt's modified flag for text and Changed() for
 * panels, and reject() combines them.
 */
#include "FormEdIndirizziEMail.h"

#include "AccountFields.h"
#include "AccountRulePanels.h"
#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "CurrentUser.h"
#include "HourglassCursor.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "ScreenFit.h"
#include "TemplateListPanel.h"
#include "TextQt.h"
#include "TypedText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace {

using orv::ui::namedBuddyLabel;
namespace acc = orv::accounts;
using orv::text::fromWin1252;
using orv::text::toWin1252;
using orv::templates::TListMode;

using orv::accounts::ui::setText;

// Built with the same acc::TextLength that readForm passes when it checks the typed line.
QLineEdit* textField(QWidget* parent, const char* name)
{
    return orv::ui::typedLineEdit(parent, name, acc::TextLength);
}

// A number field that stays narrow beside its label.
QLineEdit* numberField(TFrmGenericDialog* dialog, QWidget* parent, const char* name, int digits)
{
    auto* edit = orv::ui::numberField(dialog, parent, name, digits);
    // The cap is derived from the minimum width already on the field: a minimum of 40 gives at
    // most 80 pixels. The field therefore needs a minimum above 0, since a maximum of 0 would
    // leave it without width.
    edit->setMaximumWidth(edit->minimumWidth() * 2);
    return edit;
}

// The four rows of a mail server on its tab: server, user name, password, port with the SSL box.
struct TServerRows {
    // These pointers are only carried from serverRows to buildControls, which copies each one into
    // a member.
    QLineEdit* host;
    QLineEdit* user;
    QLineEdit* password;
    QLineEdit* port;
    QCheckBox* ssl;
    QLabel* hostLabel;
    QLabel* userLabel;
    QLabel* passwordLabel;
    QLabel* portLabel;
};

// The server prefix gives the object names: "SMTP" makes edSMTPHost and lbSMTPHost, "POP" makes
// edPOPHost and lbPOPHost. Grid rows 0 to 3 are used here, so the caller places its own controls
// from row 4 down.
TServerRows serverRows(TFrmGenericDialog* dialog, QWidget* page, QGridLayout* grid, const std::string& server,
                       const QString& hostCaption)
{
    TServerRows rows{};
    // The field has to exist before addRow is called, because its label takes it as buddy.
    auto addRow = [&](int r, QLineEdit* edit, const char* what, const QString& caption) {
        const std::string labelName = "lb" + server + what;
        QLabel* l = namedBuddyLabel(page, labelName.c_str(), caption, edit);
        grid->addWidget(l, r, 0);
        // A field spans columns 1 and 2, except the port in row 3, which leaves column 2 free for
        // the SSL box.
        grid->addWidget(edit, r, 1, 1, r == 3 ? 1 : 2);
        return l;
    };
    const std::string ed = "ed" + server;
    rows.host = textField(page, (ed + "Host").c_str());
    rows.hostLabel = addRow(0, rows.host, "Host", hostCaption);
    rows.user = textField(page, (ed + "Username").c_str());
    rows.userLabel = addRow(1, rows.user, "Username", QStringLiteral("Username"));
    rows.password = textField(page, (ed + "Password").c_str());
    rows.password->setEchoMode(QLineEdit::Password);
    rows.passwordLabel = addRow(2, rows.password, "Password", QStringLiteral("Password"));
    rows.port = numberField(dialog, page, (ed + "Port").c_str(), acc::PortDigits);
    rows.portLabel = addRow(3, rows.port, "Port", QStringLiteral("Porta"));
    rows.ssl = orv::ui::namedCheckBox(page, (ed + "UseSSL").c_str(), QStringLiteral("co&nnessione protetta (SSL)"));
    grid->addWidget(rows.ssl, 3, 2);
    return rows;
}

// QLineEdit::setText clears the field's modified flag, so a caller that changes the port for the
// user must also record the change in m_changed.
void setPort(QLineEdit* edit, std::int32_t port)
{
    edit->setText(QString::number(port));
}

} // namespace

// The caller's accountID must outlive the dialog, since its address is kept and written when the
// account is opened, saved or found missing. The controls are built before open(), which uses them
// without testing for null.
TFrmEdIndirizziEMail::TFrmEdIndirizziEMail(char interno, QWidget* AOwner, std::int32_t folderID,
                                           std::int32_t& accountID, bool edit, std::int32_t masterID,
                                           TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_conn(conn), m_kind(acc::EditedKind(interno)), m_edit(edit), m_accountID(&accountID)
{
    setObjectName(QStringLiteral("FrmEdIndirizziEMail"));
    buildControls();
    open(folderID, masterID);
}

void TFrmEdIndirizziEMail::buildControls()
{
    // Created in reading order, which Tab follows.
    auto* identity = new QGridLayout;
    // The two reference parameters are the members themselves: the lambda stores the new field and
    // label in them and places both in grid row r.
    auto row = [this, identity](int r, QLabel*& lb, const char* labelName, QLineEdit*& ed, const char* name,
                                const QString& caption) {
        ed = textField(this, name);
        lb = namedBuddyLabel(this, labelName, caption, ed);
        identity->addWidget(lb, r, 0);
        identity->addWidget(ed, r, 1);
    };
    row(0, lbNomeMittente, "lbNomeMittente", edNomeMittente, "edNomeMittente", QStringLiteral("Nome mittente"));
    row(1, lbIndirizzo, "lbIndirizzo", edIndirizzo, "edIndirizzo", QStringLiteral("Indirizzo mittente"));
    row(2, lbReplyToNome, "lbReplyToNome", edReplyToNome, "edReplyToNome", QStringLiteral("Nome \"Rispondi a\""));
    row(3, lbReplyToIndirizzo, "lbReplyToIndirizzo", edReplyToIndirizzo, "edReplyToIndirizzo",
        QStringLiteral("Indirizzo \"Rispondi a\""));
    row(4, lbOrganization, "lbOrganization", edOrganization, "edOrganization", QStringLiteral("Organizzazione"));
    edDisableSendFetch =
        orv::ui::namedCheckBox(this, "edDisableSendFetch", QStringLiteral("&Disabilita invio e ricezione"));
    identity->addWidget(edDisableSendFetch, 5, 1);
    identity->setColumnStretch(1, 1);

    pcPagine = new QTabWidget(this);
    pcPagine->setObjectName(QStringLiteral("pcPagine"));
    pcPagine->tabBar()->setObjectName(QStringLiteral("tbPagine"));

    // "&Invio"
    tsInvio = new QWidget(pcPagine);
    tsInvio->setObjectName(QStringLiteral("tsInvio"));
    {
        auto* grid = new QGridLayout(tsInvio);
        const TServerRows rows = serverRows(this, tsInvio, grid, "SMTP", QStringLiteral("Server SMTP"));
        edSMTPHost = rows.host;
        edSMTPUsername = rows.user;
        edSMTPPassword = rows.password;
        edSMTPPort = rows.port;
        edSMTPUseSSL = rows.ssl;
        lbSMTPHost = rows.hostLabel;
        lbSMTPUsername = rows.userLabel;
        lbSMTPPassword = rows.passwordLabel;
        lbSMTPPort = rows.portLabel;
        edConfermaLettura =
            orv::ui::namedCheckBox(tsInvio, "edConfermaLettura", QStringLiteral("Ric&hiedi conferma di lettura"));
        // Row 4 is the first one that serverRows leaves free; the empty row 5 below takes the
        // spare height and keeps the fields at the top.
        grid->addWidget(edConfermaLettura, 4, 1, 1, 2);
        grid->setColumnStretch(2, 1);
        grid->setRowStretch(5, 1);
    }
    pcPagine->addTab(tsInvio, QStringLiteral("&Invio"));

    // "&Ricezione"
    tsRicezione = new QWidget(pcPagine);
    tsRicezione->setObjectName(QStringLiteral("tsRicezione"));
    {
        auto* grid = new QGridLayout(tsRicezione);
        const TServerRows rows = serverRows(this, tsRicezione, grid, "POP", QStringLiteral("Server POP3"));
        edPOPHost = rows.host;
        edPOPUsername = rows.user;
        edPOPPassword = rows.password;
        edPOPPort = rows.port;
        edPOPUseSSL = rows.ssl;

        // The days and the automatic fetch each get a horizontal layout of their own across all
        // three columns, so their long labels do not widen the label column of the server fields.
        auto* days = new QHBoxLayout;
        edDaysServerStoreMsg = numberField(this, tsRicezione, "edDaysServerStoreMsg", acc::DaysDigits);
        days->addWidget(namedBuddyLabel(tsRicezione, "lbDaysServerStoreMsg",
                              QStringLiteral("Rimuovi dal server POP copia dei messaggi ricevuti dopo"),
                              edDaysServerStoreMsg));
        days->addWidget(edDaysServerStoreMsg);
        auto* giorni = new QLabel(QStringLiteral("giorni"), tsRicezione);
        giorni->setObjectName(QStringLiteral("lbGiorni"));
        days->addWidget(giorni);
        days->addStretch();
        grid->addLayout(days, 4, 0, 1, 3);
        auto* note = new QLabel(
            QStringLiteral("(svuotare per rimuovere subito i messaggi, 9999 per non rimuoverli mai)"), tsRicezione);
        note->setObjectName(QStringLiteral("lbDaysNote"));
        grid->addWidget(note, 5, 0, 1, 3);

        auto* fetch = new QHBoxLayout;
        edAutoFetchOre = numberField(this, tsRicezione, "edAutoFetchOre", acc::HoursDigits);
        lbAutoFetch = namedBuddyLabel(tsRicezione, "lbAutoFetch",
                                      QStringLiteral("Scarica automaticamente le e-mail ogni"), edAutoFetchOre);
        fetch->addWidget(lbAutoFetch);
        fetch->addWidget(edAutoFetchOre);
        lbAutoFetchOre = new QLabel(QStringLiteral("ore"), tsRicezione);
        lbAutoFetchOre->setObjectName(QStringLiteral("lbAutoFetchOre"));
        fetch->addWidget(lbAutoFetchOre);
        edAutoFetchMinuti = numberField(this, tsRicezione, "edAutoFetchMinuti", acc::MinutesDigits);
        fetch->addWidget(edAutoFetchMinuti);
        lbAutoFetchMinuti = new QLabel(QStringLiteral("minuti"), tsRicezione);
        lbAutoFetchMinuti->setObjectName(QStringLiteral("lbAutoFetchMinuti"));
        fetch->addWidget(lbAutoFetchMinuti);
        fetch->addStretch();
        grid->addLayout(fetch, 6, 0, 1, 3);
        edExcludeAutoFetch =
            orv::ui::namedCheckBox(tsRicezione, "edExcludeAutoFetch", QStringLiteral("&Escludi da scarico automatico"));
        grid->addWidget(edExcludeAutoFetch, 7, 0, 1, 3);
        grid->setColumnStretch(2, 1);
        grid->setRowStretch(8, 1);
    }
    pcPagine->addTab(tsRicezione, QStringLiteral("&Ricezione"));

    // "&Modelli": one list per kind, each on a tab of its own.
    tsModelli = new QWidget(pcPagine);
    tsModelli->setObjectName(QStringLiteral("tsModelli"));
    {
        pcTemplates = new QTabWidget(tsModelli);
        pcTemplates->setObjectName(QStringLiteral("pcTemplates"));
        pcTemplates->tabBar()->setObjectName(QStringLiteral("tbTemplates"));
        pnTemplateNewMsg = new TTemplateListPanel(pcTemplates, TemplateNewMsg, TListMode::Account);
        pnTemplateRisposta = new TTemplateListPanel(pcTemplates, TemplateReply, TListMode::Account);
        pnTemplateInoltro = new TTemplateListPanel(pcTemplates, TemplateForward, TListMode::Account);
        pcTemplates->addTab(pnTemplateNewMsg, QStringLiteral("Nuovo messa&ggio"));
        pcTemplates->addTab(pnTemplateRisposta, QStringLiteral("Ris&posta"));
        pcTemplates->addTab(pnTemplateInoltro, QStringLiteral("In&oltro"));
        auto* column = new QVBoxLayout(tsModelli);
        column->addWidget(pcTemplates);
    }
    pcPagine->addTab(tsModelli, QStringLiteral("&Modelli"));

    // The last argument receives the tab's page. applyKind, applyRights and FormCloseQuery need it
    // to find the tab again with indexOf.
    pnInstrada = AddRuleTab(pcPagine, "tsInstradamenti", QStringLiteral("In&stradamenti"), TAccountRuleList::Routing,
                            AccountKindEMail, m_conn, tsInstradamenti);
    pnAutoResp = AddRuleTab(pcPagine, "tsAutoResp", QStringLiteral("Risposte a&uto"), TAccountRuleList::AutoResponses,
                            AccountKindEMail, m_conn, tsAutoResp);

    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    // On a small screen the fields and pages scroll and Conferma and Annulla stay in sight.
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("pnContenuto"));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addLayout(identity);
    contentLayout->addWidget(pcPagine, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(orv::ui::scrollingPart(content), 1);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));
    // expandedTo takes the larger value for each side, so a size hint of 700 by 480 opens the
    // window at 700 by 520.
    resize(sizeHint().expandedTo(QSize(640, 520)));

    // The panels are created before the buttons, so they can be given Conferma only at this point.
    for (TTemplateListPanel* panel : templatePanels())
        panel->SetDialogDefaultButton(btConferma);
    pnInstrada->SetDialogDefaultButton(btConferma);
    pnAutoResp->SetDialogDefaultButton(btConferma);

    // The boxes are connected through clicked, which setChecked does not emit. showForm can
    // therefore load a stored port such as 2525 with SSL ticked without the handler replacing it
    // by the default, and loading does not count as a change.
    connect(edSMTPUseSSL, &QCheckBox::clicked, this, &TFrmEdIndirizziEMail::edSMTPUseSSLClick);
    connect(edPOPUseSSL, &QCheckBox::clicked, this, &TFrmEdIndirizziEMail::edPOPUseSSLClick);
    connect(edExcludeAutoFetch, &QCheckBox::clicked, this, &TFrmEdIndirizziEMail::edExcludeAutoFetchClick);
    for (QCheckBox* box : {edConfermaLettura, edDisableSendFetch})
        connect(box, &QCheckBox::clicked, this, [this] { m_changed = true; });
    // The dialog is accepted only when FormCloseQuery returns true. On false it stays open, unless
    // FormCloseQuery has already closed it through done().
    connect(btConferma, &QPushButton::clicked, this, [this] {
        if (orv::ui::runGuarded([this] { return FormCloseQuery(); }))
            accept();
    });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmEdIndirizziEMail::reject);
}

// Loading, saving, the default button and the test for changes all loop over this list, so a
// template panel missing here would be left out of each of them.
std::array<TTemplateListPanel*, 3> TFrmEdIndirizziEMail::templatePanels() const
{
    return {pnTemplateNewMsg, pnTemplateRisposta, pnTemplateInoltro};
}

// open() clears the modified flag of these fields and anyFieldEdited() reads it, so edits in a
// text field missing here would be dropped on Cancel without a question. The array size must match
// the list: with fewer names the rest would be null pointers, which both callers dereference.
std::array<QLineEdit*, 16> TFrmEdIndirizziEMail::textFields() const
{
    return {edNomeMittente, edIndirizzo,   edReplyToNome,        edReplyToIndirizzo, edOrganization, edSMTPHost,
            edSMTPUsername, edSMTPPassword, edSMTPPort,          edPOPHost,          edPOPUsername,  edPOPPassword,
            edPOPPort,      edDaysServerStoreMsg, edAutoFetchOre, edAutoFetchMinuti};
}

// The order matters: first the data, then the account kind, then the user's rights, and last the
// reset of the change marks. An existing account is read by the ID in *m_accountID; a new one
// starts from the arguments.
void TFrmEdIndirizziEMail::open(std::int32_t folderID, std::int32_t masterID)
{
    QString caption = QStringLiteral("Indirizzi e-mail:");
    const HourglassCursor busy;
    if (m_edit) {
        const std::optional<acc::TIndirizzoEMail> row = acc::LeggiIndirizzoEMail(m_conn, *m_accountID);
        if (!row) {
            // This runs inside the constructor, before the window is shown, so the message takes
            // the caller's window as parent and the closing waits for the event loop. The rest of
            // the setup is skipped, as there is no row to show.
            AppMessageBox(acc::RecordGoneText(), MsgBoxFlags::Error, parentWidget());
            *m_accountID = -1;
            // Closes once it runs; the caller sees Cancel and the ID -1.
            QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
            setWindowTitle(caption);
            return;
        }
        // When editing, folder and master come from the stored row, and the folderID and masterID
        // arguments are not used.
        m_folder = row->IDCartella;
        m_master = row->IDAccountMaster;
        showForm(acc::FormFromRow(*row));
        for (TTemplateListPanel* panel : templatePanels()) {
            TArEMailTemplate templates;
            LeggiEMailTemplates(m_conn, *m_accountID, panel->TipoTemplate(), templates);
            panel->SetTemplates(std::move(templates));
        }
        TArInstradamenti rules;
        LeggiInstradamenti(m_conn, AccountKindEMail, *m_accountID, rules, WithDetails::Yes, 0);
        pnInstrada->SetRoutingRules(std::move(rules));
        TArAutoResponses replies;
        LeggiAutoResponses(m_conn, AccountKindEMail, *m_accountID, replies);
        pnAutoResp->SetAutoResponses(std::move(replies));
        caption += QStringLiteral(" modifica");
    } else {
        *m_accountID = 0;
        // The ID is set to 0 and not -1 for a new account, because reject() takes a negative ID as
        // a lost record and would close without asking.
        m_folder = folderID;
        m_master = masterID;
        acc::TEMailAccountForm form;
        // The ports start from the defaults without SSL; ticking a box later puts the SSL default
        // in its port field.
        form.SMTPPort = std::to_string(acc::DefaultPort(acc::TMailServer::SMTP, false));
        form.POPPort = std::to_string(acc::DefaultPort(acc::TMailServer::POP, false));
        showForm(form);
        // These starting templates exist only in the panels until the save, which is why
        // FormCloseQuery stores them for a new account even when they are untouched.
        for (TTemplateListPanel* panel : templatePanels())
            panel->SetTemplates(NewAccountTemplates(panel->TipoTemplate()));
        caption += QStringLiteral(" inserimento");
    }
    pnInstrada->SetAccount(*m_accountID, m_folder, m_edit);
    pnAutoResp->SetAccount(*m_accountID, m_folder, m_edit);
    pcTemplates->setCurrentIndex(0);
    pcPagine->setCurrentWidget(tsInvio);
    if (m_kind == acc::RedirectedAccount)
        caption += QStringLiteral(" (account con solo invio rediretto)");
    else if (m_kind == acc::InternalAccount)
        caption += QStringLiteral(" (account interno)");
    setWindowTitle(caption);
    // applyKind comes before applyRights, which checks whether the automatic replies tab is still
    // visible and then only takes more away.
    applyKind(m_master);
    applyRights();
    // Cleared after the last write to the controls, so neither loaded values nor those shown from
    // a master account count as edits.
    m_changed = false;
    for (QLineEdit* edit : textFields())
        edit->setModified(false);
    focusFirstField();
}

// Overwrites every field and box of the form. A caller that wants to keep a value on screen has to
// copy it into form first, as applyKind does.
void TFrmEdIndirizziEMail::showForm(const acc::TEMailAccountForm& form)
{
    setText(edNomeMittente, form.NomeMittente);
    setText(edIndirizzo, form.Indirizzo);
    setText(edReplyToNome, form.ReplyToNome);
    setText(edReplyToIndirizzo, form.ReplyToIndirizzo);
    setText(edOrganization, form.Organization);
    setText(edSMTPHost, form.SMTPHost);
    setText(edSMTPUsername, form.SMTPUsername);
    setText(edSMTPPassword, form.SMTPPassword);
    setText(edSMTPPort, form.SMTPPort);
    edSMTPUseSSL->setChecked(form.SMTPUseSSL);
    edConfermaLettura->setChecked(form.ConfermaLettura);
    setText(edPOPHost, form.POPHost);
    setText(edPOPUsername, form.POPUsername);
    setText(edPOPPassword, form.POPPassword);
    setText(edPOPPort, form.POPPort);
    edPOPUseSSL->setChecked(form.POPUseSSL);
    setText(edDaysServerStoreMsg, form.DaysServerStoreMsg);
    setText(edAutoFetchOre, form.AutoFetchOre);
    setText(edAutoFetchMinuti, form.AutoFetchMinuti);
    edDisableSendFetch->setChecked(form.DisableSendFetch);
    edExcludeAutoFetch->setChecked(form.ExcludeAutoFetch);
    // Called directly because setChecked does not run the click handler; otherwise the hours and
    // minutes could stay enabled beside a ticked exclusion box.
    enableAutoFetch();
}

// Adapts the filled form to the account kind. A redirected account keeps the sending and template
// tabs, an internal one keeps templates, routing and automatic replies, and any other kind keeps
// all the tabs.
void TFrmEdIndirizziEMail::applyKind(std::int32_t masterID)
{
    if (m_kind == acc::RedirectedAccount) {
        // The master's sending side, for display only: its passwords are never loaded.
        acc::TEMailAccountForm shown = acc::MasterForm(acc::LeggiIndirizzoEMail(m_conn, masterID));
        // showForm replaces everything, so the account's own name, its two flags and its POP port
        // are first copied over the master's values. They are read from the controls, so the
        // account itself must already be on screen.
        shown.NomeMittente = toWin1252(edNomeMittente->text());
        shown.DisableSendFetch = edDisableSendFetch->isChecked();
        shown.ExcludeAutoFetch = edExcludeAutoFetch->isChecked();
        shown.POPPort = toWin1252(edPOPPort->text());
        showForm(shown);
        // Disabled fields keep their text, so readForm still collects the master's values from
        // them; RowFromForm receives the account kind together with that form.
        for (QWidget* w : std::initializer_list<QWidget*>{
                 lbIndirizzo, edIndirizzo, lbReplyToNome, edReplyToNome, lbReplyToIndirizzo, edReplyToIndirizzo,
                 lbOrganization, edOrganization, lbSMTPHost, edSMTPHost, lbSMTPUsername, edSMTPUsername,
                 lbSMTPPassword, edSMTPPassword, lbSMTPPort, edSMTPPort, edSMTPUseSSL, edConfermaLettura})
            w->setEnabled(false);
        edDisableSendFetch->setText(QStringLiteral("&Disabilita invio"));
        // A hidden tab keeps its page and its index. Its fields can still be read, and
        // FormCloseQuery can ask isTabVisible whether its list counts.
        pcPagine->setTabVisible(pcPagine->indexOf(tsRicezione), false);
        pcPagine->setTabVisible(pcPagine->indexOf(tsInstradamenti), false);
        pcPagine->setTabVisible(pcPagine->indexOf(tsAutoResp), false);
        pcPagine->setCurrentWidget(tsInvio);
    } else if (m_kind == acc::InternalAccount) {
        // Unticked as well as disabled, so readForm returns false for it even if the stored row
        // had it set.
        edDisableSendFetch->setChecked(false);
        edDisableSendFetch->setEnabled(false);
        pcPagine->setTabVisible(pcPagine->indexOf(tsInvio), false);
        pcPagine->setTabVisible(pcPagine->indexOf(tsRicezione), false);
        pcPagine->setCurrentWidget(tsModelli);
    } else {
        pcPagine->setCurrentWidget(tsInvio);
    }
}

// For an administrator the form stays as applyKind left it. Other users lose the identity fields
// and both server tabs, and keep the automatic replies only if MayEditAutoResponses allows it.
// Nothing is shown or enabled again here, so the limits of the account kind stay in force.
void TFrmEdIndirizziEMail::applyRights()
{
    if (CurrUserIsAdmin)
        return;
    for (QWidget* w : std::initializer_list<QWidget*>{edNomeMittente, edIndirizzo, edReplyToNome, edReplyToIndirizzo,
                                                       edOrganization, edDisableSendFetch})
        w->setEnabled(false);
    pcPagine->setTabVisible(pcPagine->indexOf(tsInvio), false);
    pcPagine->setTabVisible(pcPagine->indexOf(tsRicezione), false);
    const int autoResp = pcPagine->indexOf(tsAutoResp);
    // Visibility is tested first, so a redirected account, whose tab is already hidden, does not
    // cause the rights check.
    if (pcPagine->isTabVisible(autoResp) && !acc::MayEditAutoResponses(m_conn, m_edit, m_folder, *m_accountID))
        pcPagine->setTabVisible(autoResp, false);
    // Modelli is the fallback because neither applyKind nor applyRights hides it.
    if (!pcPagine->isTabVisible(pcPagine->currentIndex()))
        pcPagine->setCurrentWidget(tsModelli);
}

void TFrmEdIndirizziEMail::focusFirstField()
{
    // The name for whoever may change it; otherwise the tabs, so that Enter still confirms.
    if (edNomeMittente->isEnabled())
        edNomeMittente->setFocus();
    else
        pcPagine->tabBar()->setFocus();
}

// Works from the state of the box alone, so it serves both after loading and after a click. The
// disabled fields keep their numbers, which come back into use when the box is unticked.
void TFrmEdIndirizziEMail::enableAutoFetch()
{
    const bool on = !edExcludeAutoFetch->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lbAutoFetch, edAutoFetchOre, lbAutoFetchOre, edAutoFetchMinuti,
                                                       lbAutoFetchMinuti})
        w->setEnabled(on);
}

// The default for the new SSL state replaces whatever port is in the field, even one typed by
// hand: 2525 is lost on the first click and does not return on the second.
void TFrmEdIndirizziEMail::edSMTPUseSSLClick()
{
    setPort(edSMTPPort, acc::DefaultPort(acc::TMailServer::SMTP, edSMTPUseSSL->isChecked()));
    m_changed = true;
}

void TFrmEdIndirizziEMail::edPOPUseSSLClick()
{
    setPort(edPOPPort, acc::DefaultPort(acc::TMailServer::POP, edPOPUseSSL->isChecked()));
    m_changed = true;
}

void TFrmEdIndirizziEMail::edExcludeAutoFetchClick()
{
    enableAutoFetch();
    m_changed = true;
}

// Copies every field and box into form. At the first refused text it shows the reason, moves the
// focus there and returns false; form is then only partly filled and must not be used.
bool TFrmEdIndirizziEMail::readForm(acc::TEMailAccountForm& form)
{
    struct Field {
        QLineEdit* edit;
        const QString name;
        AnsiString* value;
    };
    // The fields are checked in this order, so of several refused texts only the first is
    // reported. A new text field needs an entry here to be saved and one in textFields() to be
    // noticed as edited.
    const Field fields[] = {
        {edNomeMittente, QStringLiteral("Nome mittente"), &form.NomeMittente},
        {edIndirizzo, QStringLiteral("Indirizzo mittente"), &form.Indirizzo},
        {edReplyToNome, QStringLiteral("Nome \"Rispondi a\""), &form.ReplyToNome},
        {edReplyToIndirizzo, QStringLiteral("Indirizzo \"Rispondi a\""), &form.ReplyToIndirizzo},
        {edOrganization, QStringLiteral("Organizzazione"), &form.Organization},
        {edSMTPHost, QStringLiteral("Server SMTP"), &form.SMTPHost},
        {edSMTPUsername, QStringLiteral("Username"), &form.SMTPUsername},
        {edSMTPPassword, QStringLiteral("Password"), &form.SMTPPassword},
        {edSMTPPort, QStringLiteral("Porta"), &form.SMTPPort},
        {edPOPHost, QStringLiteral("Server POP3"), &form.POPHost},
        {edPOPUsername, QStringLiteral("Username"), &form.POPUsername},
        {edPOPPassword, QStringLiteral("Password"), &form.POPPassword},
        {edPOPPort, QStringLiteral("Porta"), &form.POPPort},
        {edDaysServerStoreMsg, QStringLiteral("giorni"), &form.DaysServerStoreMsg},
        {edAutoFetchOre, QStringLiteral("ore"), &form.AutoFetchOre},
        {edAutoFetchMinuti, QStringLiteral("minuti"), &form.AutoFetchMinuti},
    };
    for (const Field& field : fields) {
        AnsiString refusal;
        const std::optional<AnsiString> value =
            orv::ui::typedLine(field.edit->text(), field.name, acc::TextLength, refusal);
        if (!value) {
            AppMessageBox(refusal, MsgBoxFlags::Error, this);
            // Climbs from the field to the page that holds it; indexOf gives -1 for a widget that
            // is not a page. For edPOPHost the climb meets tsRicezione and brings it forward,
            // while edIndirizzo lies above the tabs and leaves the current one as it is.
            for (QWidget* page = field.edit->parentWidget(); page; page = page->parentWidget())
                if (pcPagine->indexOf(page) >= 0)
                    pcPagine->setCurrentWidget(page);
            field.edit->setFocus();
            return false;
        }
        *field.value = *value;
    }
    form.SMTPUseSSL = edSMTPUseSSL->isChecked();
    form.ConfermaLettura = edConfermaLettura->isChecked();
    form.POPUseSSL = edPOPUseSSL->isChecked();
    form.DisableSendFetch = edDisableSendFetch->isChecked();
    form.ExcludeAutoFetch = edExcludeAutoFetch->isChecked();
    return true;
}

// Shows the refusal and leads the user to its field. An empty message opens no box, and a refusal
// without a field leaves the focus alone.
void TFrmEdIndirizziEMail::refuse(const acc::TAccountRefusal& refusal)
{
    if (!refusal.Message.empty())
        AppMessageBox(refusal.Message, MsgBoxFlags::Error, this);
    QLineEdit* field = nullptr;
    switch (refusal.Field) {
    case acc::TAccountField::NomeMittente:
        field = edNomeMittente;
        break;
    case acc::TAccountField::Indirizzo:
        field = edIndirizzo;
        break;
    case acc::TAccountField::SMTPPort:
        // The page is brought forward first so that the focus lands on a visible field; the two
        // sender fields above need no such step.
        pcPagine->setCurrentWidget(tsInvio);
        field = edSMTPPort;
        break;
    case acc::TAccountField::POPPort:
        pcPagine->setCurrentWidget(tsRicezione);
        field = edPOPPort;
        break;
    case acc::TAccountField::None:
        break;
    }
    // The account kind or the user's rights may have disabled the field, for example edIndirizzo
    // for a user who is not an administrator.
    if (field && field->isEnabled())
        field->setFocus();
}

// Goes from reading to checking, to the questions about disabling, to saving, and stops at the
// first step that fails. It returns true only for the Saved result, after writing the ID back to
// the caller.
bool TFrmEdIndirizziEMail::FormCloseQuery()
{
    btConferma->setFocus();
    acc::TEMailAccountForm form;
    if (!readForm(form))
        return false;
    // The result carries a refusal or a usable row, so Refusal is tested before Row is touched.
    acc::TFormOutcome checked = acc::RowFromForm(form, m_kind);
    if (checked.Refusal) {
        refuse(checked.Refusal);
        return false;
    }
    // Asked at each save of an existing account with the box ticked, not only when it has just
    // been ticked. A new account has no ID to check yet.
    if (m_edit && checked.Row.DisableSendFetch) {
        const acc::TAccountRefusal refusal =
            acc::CheckDisableAccount(m_conn, *m_accountID, [this](const AnsiString& question) {
                // Only Yes counts as consent; closing the question in another way is a no.
                return AppMessageBox(question, MsgBoxFlags::YesNo, this) == MsgBoxAnswer::IDYES;
            });
        if (refusal) {
            refuse(refusal);
            return false;
        }
    }

    acc::TEMailAccountSave save;
    save.Edit = m_edit;
    save.Row = std::move(checked.Row);
    // A new account goes in with ID 0, and after a successful save the ID is read back from this
    // same field.
    save.Row.ID = m_edit ? *m_accountID : 0;
    save.Row.IDCartella = m_folder;
    save.Row.Interno = m_kind;
    // The master is kept only for a redirected account: with m_master 7, another kind is saved
    // with 0.
    save.Row.IDAccountMaster = m_kind == acc::RedirectedAccount ? m_master : 0;
    // A new account stores all three kinds, since Changed() alone would leave out the untouched
    // starting templates. An existing one sends only what was edited: a change to the reply
    // templates gives one entry.
    for (TTemplateListPanel* panel : templatePanels())
        if (!m_edit || panel->Changed())
            save.Templates.push_back({panel->TipoTemplate(), panel->Templates()});
    // A list is passed on only if its tab is visible and it was changed; otherwise Rules or
    // Replies stays as TEMailAccountSave creates it.
    if (pcPagine->isTabVisible(pcPagine->indexOf(tsInstradamenti)) && pnInstrada->Changed())
        save.Rules = pnInstrada->MergedRoutingRules();
    if (pcPagine->isTabVisible(pcPagine->indexOf(tsAutoResp)) && pnAutoResp->Changed())
        save.Replies = pnAutoResp->AutoResponses();

    acc::TSaveOutcome outcome;
    try {
        // The hourglass lives inside the try block, so it is gone before the handler opens its
        // message box.
        const HourglassCursor busy;
        outcome = acc::SalvaIndirizzoEMail(m_conn, save);
    } catch (const EOrvanto& e) {
        // Nothing was written: the values stay here to correct or cancel.
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
        return false;
    }
    switch (outcome.Result) {
    case acc::TSaveResult::Saved:
        *m_accountID = save.Row.ID;
        return true;
    case acc::TSaveResult::Refused:
        refuse(outcome.Refusal);
        return false;
    case acc::TSaveResult::Vanished:
        AppMessageBox(outcome.Refusal.Message, MsgBoxFlags::Error, this);
        *m_accountID = -1;
        // done() closes the window without going through reject() and its question. Returning
        // false afterwards keeps the button's handler from accepting a dialog that is already
        // closed.
        done(QDialog::Rejected);
        return false;
    }
    return false;
}

// The flag records the act of editing, not a difference in text: a name changed and typed back by
// hand still counts as edited.
bool TFrmEdIndirizziEMail::anyFieldEdited() const
{
    const auto fields = textFields();
    return std::any_of(fields.begin(), fields.end(), [](const QLineEdit* e) { return e->isModified(); });
}

void TFrmEdIndirizziEMail::reject()
{
    // A negative ID means the record no longer exists, so there is nothing to keep and no question
    // is asked. A new account has ID 0 and is asked about like an existing one.
    if (*m_accountID >= 0) {
        const auto panels = templatePanels();
        const bool changed = m_changed || anyFieldEdited() || pnInstrada->Changed() || pnAutoResp->Changed() ||
                             std::any_of(panels.begin(), panels.end(), [](auto* p) { return p->Changed(); });
        if (changed && AppMessageBox("Annullare le modifiche?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
            return;
    }
    TFrmGenericDialog::reject();
}
