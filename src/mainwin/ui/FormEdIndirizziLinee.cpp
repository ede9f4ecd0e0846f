/*
 * Shows and saves one fax or SMS line, together with its routing rules and automatic replies.
 * TFrmEdLinea holds the shared course, and the two derived dialogs supply the general page, the
 * row type and the load and save calls. A derived constructor must fill its page, then call
 * buildFrame(), then open(), because open() uses both the fields and the rule panels. Conferma
 * runs FormCloseQuery(), which reads the visible pages through readFields() into m_row and passes
 * them to saveLine() and writeLine(). The caller's ID variable carries the result: the saved ID, 0
 * for a new line not yet saved, or -1 when the line no longer exists.
 */
#include "FormEdIndirizziLinee.h"

#include "AccountFields.h"
#include "AccountRulePanels.h"
#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "CurrentUser.h"
#include "AppServices.h"
#include "HourglassCursor.h"
#include "IPrinterChoice.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "PrinterParams.h"
#include "ScreenFit.h"
#include "TextQt.h"
#include "TypedText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using orv::ui::namedBuddyLabel;
namespace acc = orv::accounts;
using orv::text::fromWin1252;

using orv::accounts::ui::setText;

// A box with its caption on the left of the square.
QCheckBox* leftBox(QWidget* parent, const char* name, const QString& caption)
{
    QCheckBox* box = orv::ui::namedCheckBox(parent, name, caption);
    box->setLayoutDirection(Qt::RightToLeft);
    return box;
}

// A labelled text row of the general page.
QLineEdit* textRow(QGridLayout* grid, QWidget* page, int row, const char* name, const char* labelName,
                   const QString& caption, int length, QLabel** labelOut = nullptr)
{
    QLineEdit* edit = orv::ui::typedLineEdit(page, name, length);
    QLabel* l = namedBuddyLabel(page, labelName, caption, edit);
    grid->addWidget(l, row, 0);
    grid->addWidget(edit, row, 1);
    // Callers ask for the label only where it is later hidden or greyed out along with its field;
    // the Organizzazione rows stay usable and ask for none.
    if (labelOut)
        *labelOut = l;
    return edit;
}

} // namespace

// --- Shared ---------------------------------------------------------------------------------------

TFrmEdLinea::TFrmEdLinea(char kind, const QString& caption, char interno, QWidget* AOwner, std::int32_t folderID,
                         std::int32_t& lineID, bool edit, std::int32_t masterID, TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_conn(conn), m_kindLetter(kind), m_interno(acc::EditedKind(interno)),
      m_edit(edit), m_lineID(&lineID), m_folder(folderID), m_master(masterID), m_caption(caption)
{
    // Only the tab widget and an empty general page are made here. The rest has to wait for the
    // derived constructor: open() calls loadLine(), showMaster() and other functions of the
    // derived class, which cannot be reached while the base class is still being built. m_lineID
    // keeps the address of the caller's variable, so that variable must outlive the dialog.
    pcPagine = new QTabWidget(this);
    pcPagine->setObjectName(QStringLiteral("pcPagine"));
    pcPagine->tabBar()->setObjectName(QStringLiteral("tbPagine"));
    tsDatiGenerali = new QWidget(pcPagine);
    tsDatiGenerali->setObjectName(QStringLiteral("tsDatiGenerali"));
}

// Adds the tabs, the buttons and the layout around the page the derived constructor has filled. It
// creates pnInstrada and pnAutoResp, which open(), FormCloseQuery() and reject() use without a
// null check, so it must come before them.
void TFrmEdLinea::buildFrame()
{
    pcPagine->addTab(tsDatiGenerali, QStringLiteral("&Dati generali"));
    pnInstrada = AddRuleTab(pcPagine, "tsInstradamenti", QStringLiteral("&Instradamenti"), TAccountRuleList::Routing,
                            m_kindLetter, m_conn, tsInstradamenti);
    pnAutoResp = AddRuleTab(pcPagine, "tsAutoResp", QStringLiteral("In&oltri auto"), TAccountRuleList::AutoResponses,
                            m_kindLetter, m_conn, tsAutoResp);

    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));
    auto* layout = new QVBoxLayout(this);
    // On a small screen the pages scroll and Conferma and Annulla stay in sight.
    layout->addWidget(orv::ui::scrollingPart(pcPagine), 1);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));
    resize(600, 420);

    pnInstrada->SetDialogDefaultButton(btConferma);
    pnAutoResp->SetDialogDefaultButton(btConferma);
    // The dialog is accepted only when FormCloseQuery() returns true; after a refusal or a failed
    // save it stays open with the typed values.
    connect(btConferma, &QPushButton::clicked, this, [this] {
        if (orv::ui::runGuarded([this] { return FormCloseQuery(); }))
            accept();
    });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmEdLinea::reject);
}

// Loads the line or starts a new one, then decides by account kind and by user which tabs and
// fields can be used. The order matters: values are shown first, the change marks are cleared
// next, and the focus is placed last, once the visible tabs are settled.
void TFrmEdLinea::open()
{
    QString caption = m_caption;
    const HourglassCursor busy;
    if (m_edit) {
        // loadLine() fills the fields and m_row and returns the folder the line is stored in,
        // which replaces the folder given by the caller. An empty result means the row was not
        // found.
        const std::optional<std::int32_t> folder = loadLine();
        if (!folder) {
            AppMessageBox(acc::RecordGoneText(), MsgBoxFlags::Error, parentWidget());
            *m_lineID = -1;
            // Closes once it runs; the caller sees Cancel and the ID -1.
            QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
            setWindowTitle(caption);
            return;
        }
        m_folder = *folder;
        TArInstradamenti rules;
        LeggiInstradamenti(m_conn, m_kindLetter, *m_lineID, rules, WithDetails::Yes, 0);
        pnInstrada->SetRoutingRules(std::move(rules));
        TArAutoResponses replies;
        LeggiAutoResponses(m_conn, m_kindLetter, *m_lineID, replies);
        pnAutoResp->SetAutoResponses(std::move(replies));
        caption += QStringLiteral(" modifica");
    } else {
        *m_lineID = 0;
        caption += QStringLiteral(" inserimento");
    }
    pnInstrada->SetAccount(*m_lineID, m_folder, m_edit);
    pnAutoResp->SetAccount(*m_lineID, m_folder, m_edit);
    pcPagine->setCurrentWidget(tsDatiGenerali);
    // A redirected account shows its master's receiving data and has no rules or replies of its
    // own to edit. Hiding the two tabs also keeps them out of the save, since FormCloseQuery()
    // takes lists only from visible tabs.
    if (m_interno == acc::RedirectedAccount) {
        caption += QStringLiteral(" (account con solo invio rediretto)");
        showMaster();
        pcPagine->setTabVisible(pcPagine->indexOf(tsInstradamenti), false);
        pcPagine->setTabVisible(pcPagine->indexOf(tsAutoResp), false);
    } else {
        if (m_interno == acc::InternalAccount)
            caption += QStringLiteral(" (account interno)");
        showOwnKind();
    }
    setWindowTitle(caption);
    // Filling the fields must not count as editing. readText() also relies on these marks: a
    // master's number shown in a redirected line stays unmodified and so never replaces the line's
    // own stored text.
    for (QLineEdit* edit : watchedFields())
        edit->setModified(false);
    m_changed = false;

    // Other users see only the rule tabs. For a redirected account those are hidden as well, so no
    // tab is left, Conferma is disabled and the focus ends on Annulla.
    if (!CurrUserIsAdmin) {
        pcPagine->setTabVisible(pcPagine->indexOf(tsDatiGenerali), false);
        const bool anyTab = pcPagine->isTabVisible(pcPagine->indexOf(tsInstradamenti)) ||
                            pcPagine->isTabVisible(pcPagine->indexOf(tsAutoResp));
        btConferma->setEnabled(anyTab);
        // The two rule tabs have been shown or hidden together above, so when either is visible
        // this one is.
        if (anyTab)
            pcPagine->setCurrentWidget(tsInstradamenti);
    }
    // The first field for the administrator, else the tabs, so that Enter still confirms; with
    // nothing to change, the way out.
    if (pcPagine->isTabVisible(pcPagine->indexOf(tsDatiGenerali)))
        firstField()->setFocus();
    else if (btConferma->isEnabled())
        pcPagine->tabBar()->setFocus();
    else
        btAnnulla->setFocus();
}

// Takes one edited field into `value`. It returns false only after telling the user why the text
// was refused and moving the focus to the field; `value` is then unchanged.
bool TFrmEdLinea::readText(QLineEdit* edit, const QString& name, int length, AnsiString& value)
{
    // A field not edited keeps the stored text, also one longer than the field holds.
    if (!edit->isModified())
        return true;
    AnsiString refusal;
    const std::optional<AnsiString> typed = orv::ui::typedLine(edit->text(), name, length, refusal);
    if (!typed) {
        AppMessageBox(refusal, MsgBoxFlags::Error, this);
        // The general page comes to the front first, because a field on a tab that is not showing
        // cannot take the focus.
        pcPagine->setCurrentWidget(tsDatiGenerali);
        edit->setFocus();
        return false;
    }
    value = *typed;
    return true;
}

// Common end of both saveLine() functions: packs the row and the optional lists for `salva`, the
// save function for that row type. The row is copied, so an ID set during the save reaches the
// caller through `savedID` and leaves the dialog's m_row as it was.
template <typename Row>
acc::TLineSaveOutcome TFrmEdLinea::writeLine(const Row& row, bool general, std::optional<TArInstradamenti> rules,
                                             std::optional<TArAutoResponses> replies, std::int32_t& savedID,
                                             acc::TLineSaveOutcome (*salva)(TMySQLClient*, acc::TLineSave<Row>&))
{
    acc::TLineSave<Row> save;
    save.Edit = m_edit;
    save.General = general;
    save.Line = row;
    save.Line.ID = m_edit ? *m_lineID : 0;
    // A changed line keeps the folder, kind and master that were loaded with its row. A new one
    // gets them from the constructor's arguments, with master 0 unless it is redirected, whatever
    // masterID the caller passed.
    if (!m_edit) {
        save.Line.IDCartella = m_folder;
        save.Line.Interno = m_interno;
        save.Line.IDAccountMaster = m_interno == acc::RedirectedAccount ? m_master : 0;
    }
    save.Rules = std::move(rules);
    save.Replies = std::move(replies);
    const acc::TLineSaveOutcome outcome = salva(m_conn, save);
    // `salva` works on `save` by reference, so the ID is read back only after the call.
    savedID = save.Line.ID;
    return outcome;
}

// Reads the pages, saves, and turns the outcome into a message, a focus or a closed dialog. True
// means saved and lets the button handler accept; false means it must not.
bool TFrmEdLinea::FormCloseQuery()
{
    // Moving the focus to the button ends the editing of the current field before its value is
    // read.
    btConferma->setFocus();
    // Tab visibility doubles as the permission: with the general page hidden its fields are not
    // read, and `general` tells the save so.
    const bool general = pcPagine->isTabVisible(pcPagine->indexOf(tsDatiGenerali));
    if (general && !readFields())
        return false;
    // An empty optional means that the list was not changed here, which differs from a changed
    // list that now has no entries.
    std::optional<TArInstradamenti> rules;
    std::optional<TArAutoResponses> replies;
    if (pcPagine->isTabVisible(pcPagine->indexOf(tsInstradamenti)) && pnInstrada->Changed())
        rules = pnInstrada->MergedRoutingRules();
    if (pcPagine->isTabVisible(pcPagine->indexOf(tsAutoResp)) && pnAutoResp->Changed())
        replies = pnAutoResp->AutoResponses();

    acc::TLineSaveOutcome outcome;
    // The new ID goes into a local first. The caller's variable takes it only on Saved, so after a
    // refusal or an exception a new line still has ID 0 and can be confirmed again.
    std::int32_t savedID = *m_lineID;
    try {
        // The busy cursor object lives only inside the try block, so it is gone before a message
        // box opens.
        const HourglassCursor busy;
        outcome = saveLine(general, std::move(rules), std::move(replies), savedID);
    } catch (const EOrvanto& e) {
        // Nothing was written: the values stay here to correct or cancel.
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
        return false;
    }
    switch (outcome.Result) {
    case acc::TSaveResult::Saved:
        *m_lineID = savedID;
        return true;
    case acc::TSaveResult::Refused: {
        AppMessageBox(outcome.Message, MsgBoxFlags::Error, this);
        pcPagine->setCurrentWidget(tsDatiGenerali);
        // fieldOf() gives null when the refusal concerns no field on the page. A field greyed out
        // because it shows the master's value is skipped too.
        QLineEdit* field = fieldOf(outcome.Field);
        if (field && field->isEnabled())
            field->setFocus();
        return false;
    }
    case acc::TSaveResult::Vanished:
        AppMessageBox(outcome.Message, MsgBoxFlags::Error, this);
        *m_lineID = -1;
        // done() closes without passing through reject(). Returning false afterwards keeps the
        // button handler from calling accept() on a dialog already ended as rejected.
        done(QDialog::Rejected);
        return false;
    }
    return false;
}

// Esc and the window's close button arrive here too, as QDialog routes them to reject(). Returning
// without calling the base version keeps the dialog open.
void TFrmEdLinea::reject()
{
    // With the ID at -1 the line is gone and there is nothing left to keep, so no question is
    // asked. A new line has ID 0 and is still asked about.
    if (*m_lineID >= 0) {
        const std::vector<QLineEdit*> fields = watchedFields();
        const bool changed = m_changed || pnInstrada->Changed() || pnAutoResp->Changed() ||
                             std::any_of(fields.begin(), fields.end(), [](const QLineEdit* e) { return e->isModified(); });
        // Any answer other than yes, including closing the message box with no choice made, goes
        // back to editing.
        if (changed && AppMessageBox("Annullare le modifiche?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
            return;
    }
    TFrmGenericDialog::reject();
}

// --- Fax --------------------------------------------------------------------------------------------

TFrmEdIndirizziFax::TFrmEdIndirizziFax(char interno, QWidget* AOwner, std::int32_t folderID, std::int32_t& lineID,
                                       bool edit, std::int32_t masterID, TMySQLClient* conn)
    : TFrmEdLinea(AccountKindFax, QStringLiteral("Linee Fax:"), interno, AOwner, folderID, lineID, edit, masterID,
                  conn)
{
    // The page's controls must all exist before open() at the end, which fills, hides or disables
    // them according to the account kind.
    setObjectName(QStringLiteral("FrmEdIndirizziFax"));
    QWidget* page = tsDatiGenerali;
    auto* grid = new QGridLayout(page);
    edOrganization = textRow(grid, page, 0, "edOrganization", "lbOrganization", QStringLiteral("Organizzazione"),
                             acc::LineOrganizationLength);
    edAlterFax = textRow(grid, page, 1, "edAlterFax", "lbAlterFax", QStringLiteral("Alias Fax"), acc::LineFieldLength,
                         &lbAlterFax);
    edFax = textRow(grid, page, 2, "edFax", "lbFax", QStringLiteral("Fax"), acc::LineFieldLength, &lbFax);
    edTelefono = textRow(grid, page, 3, "edTelefono", "lbTelefono", QStringLiteral("Telefono"), acc::LineFieldLength,
                         &lbTelefono);
    edRapportoInvioFax = leftBox(page, "edRapportoInvioFax", QStringLiteral("Rapporto in&vio fax"));
    // The box spans both columns but keeps its natural width through AlignLeft. Stretched across
    // the page, a right-to-left box would be drawn at the far right edge.
    grid->addWidget(edRapportoInvioFax, 4, 0, 1, 2, Qt::AlignLeft);
    edStampaFaxInviato = leftBox(page, "edStampaFaxInviato", QStringLiteral("&Stampa fax inviati"));
    grid->addWidget(edStampaFaxInviato, 5, 0, 1, 2, Qt::AlignLeft);
    edStampaFaxRicevuto = leftBox(page, "edStampaFaxRicevuto", QStringLiteral("Stampa fax &ricevuti"));
    grid->addWidget(edStampaFaxRicevuto, 6, 0, 1, 2, Qt::AlignLeft);
    edComputerSpoolerRecv = textRow(grid, page, 7, "edComputerSpoolerRecv", "lbComputerSpoolerRecv",
                                    QStringLiteral("Nome computer dello spooler per i fax ricevuti"),
                                    acc::LineFieldLength, &lbComputerSpoolerRecv);
    btScegliStampante = orv::ui::namedButton(page, "btScegliStampante", QStringLiteral("Scegli s&tampante"));
    btScegliStampante->setToolTip(QStringLiteral("Stampante per i fax ricevuti"));
    // Without a printer service in the program the button stays disabled; its click handler checks
    // the service again before using it.
    btScegliStampante->setEnabled(orv::services::hasService(orv::services::TService::PrinterChoice));
    grid->addWidget(btScegliStampante, 8, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    // Row 9 is empty and takes the spare height, so the rows above stay together at the top.
    grid->setRowStretch(9, 1);
    buildFrame();
    connect(btScegliStampante, &QPushButton::clicked, this, orv::ui::guarded([this] { btScegliStampanteClick(); }));
    open();
}

void TFrmEdIndirizziFax::showRow(const acc::TIndirizzoFax& row)
{
    setText(edOrganization, row.Organization);
    setText(edAlterFax, row.AlterFax);
    setText(edFax, row.Fax);
    setText(edTelefono, row.Telefono);
    // Only 'S' ticks a box; a blank or any other letter shows it unticked.
    edRapportoInvioFax->setChecked(row.RapportoInvioFax == 'S');
    edStampaFaxInviato->setChecked(row.StampaFaxInviato == 'S');
    edStampaFaxRicevuto->setChecked(row.StampaFaxRicevuto == 'S');
    setText(edComputerSpoolerRecv, row.ComputerSpoolerRecv);
}

// Keeps the whole row in m_row, so that values without a field on the page, such as the printer
// parameters, are carried into the save. The stored master replaces the masterID given by the
// caller, and showMaster() depends on that.
std::optional<std::int32_t> TFrmEdIndirizziFax::loadLine()
{
    std::optional<acc::TIndirizzoFax> row = acc::LeggiIndirizzoFax(m_conn, *m_lineID);
    if (!row)
        return std::nullopt;
    m_row = *row;
    m_master = row->IDAccountMaster;
    showRow(m_row);
    return row->IDCartella;
}

void TFrmEdIndirizziFax::showMaster()
{
    // The master's receiving side, for display: a master that is gone leaves the fields empty.
    const acc::TIndirizzoFax master = acc::LeggiIndirizzoFax(m_conn, m_master).value_or(acc::TIndirizzoFax{});
    // Only the controls change here; m_row still holds the line's own values.
    setText(edFax, master.Fax);
    setText(edTelefono, master.Telefono);
    edStampaFaxRicevuto->setChecked(master.StampaFaxRicevuto == 'S');
    setText(edComputerSpoolerRecv, master.ComputerSpoolerRecv);
    // Organizzazione, the alias and the two boxes about sent faxes stay enabled, as they belong to
    // the redirected line itself.
    for (QWidget* w : std::initializer_list<QWidget*>{lbFax, edFax, lbTelefono, edTelefono, edStampaFaxRicevuto,
                                                       lbComputerSpoolerRecv, edComputerSpoolerRecv,
                                                       btScegliStampante})
        w->setEnabled(false);
}

// The alias is used only by redirected lines. Emptying its field does not erase a stored alias:
// open() clears the edit mark afterwards, so readText() keeps the text already in m_row.
void TFrmEdIndirizziFax::showOwnKind()
{
    lbAlterFax->setVisible(false);
    edAlterFax->setVisible(false);
    setText(edAlterFax, {});
}

std::vector<QLineEdit*> TFrmEdIndirizziFax::watchedFields() const
{
    return {edOrganization, edAlterFax, edFax, edTelefono};
}

// Works on a copy, and m_row is replaced only when each text has been accepted. If Telefono is
// refused, an Organizzazione already read into the copy is dropped with it. The chain stops at the
// first refusal, so the user gets one message at a time.
bool TFrmEdIndirizziFax::readFields()
{
    acc::TIndirizzoFax row = m_row;
    if (!readText(edOrganization, QStringLiteral("Organizzazione"), acc::LineOrganizationLength, row.Organization) ||
        !readText(edAlterFax, QStringLiteral("Alias Fax"), acc::LineFieldLength, row.AlterFax) ||
        !readText(edFax, QStringLiteral("Fax"), acc::LineFieldLength, row.Fax) ||
        !readText(edTelefono, QStringLiteral("Telefono"), acc::LineFieldLength, row.Telefono) ||
        !readText(edComputerSpoolerRecv, QStringLiteral("Nome computer dello spooler per i fax ricevuti"),
                  acc::LineFieldLength, row.ComputerSpoolerRecv))
        return false;
    row.RapportoInvioFax = acc::FlagLetter(m_row.RapportoInvioFax, edRapportoInvioFax->isChecked());
    row.StampaFaxInviato = acc::FlagLetter(m_row.StampaFaxInviato, edStampaFaxInviato->isChecked());
    row.StampaFaxRicevuto = acc::FlagLetter(m_row.StampaFaxRicevuto, edStampaFaxRicevuto->isChecked());
    m_row = row;
    return true;
}

// m_row fixes the row type of writeLine(), which must match the save function passed as the last
// argument.
acc::TLineSaveOutcome TFrmEdIndirizziFax::saveLine(bool general, std::optional<TArInstradamenti> rules,
                                                   std::optional<TArAutoResponses> replies, std::int32_t& savedID)
{
    return writeLine(m_row, general, std::move(rules), std::move(replies), savedID, acc::SalvaIndirizzoFax);
}

// Number is the one refusal that can be tied to a field here; for others the focus is not moved to
// a field.
QLineEdit* TFrmEdIndirizziFax::fieldOf(acc::TLineField field) const
{
    return field == acc::TLineField::Number ? edFax : nullptr;
}

QWidget* TFrmEdIndirizziFax::firstField() const
{
    return edOrganization;
}

// The choice has no field of its own and goes straight into m_row. readFields() starts from m_row,
// so the choice is carried along to the save.
void TFrmEdIndirizziFax::btScegliStampanteClick()
{
    auto* printers = orv::services::appServices().PrinterChoice;
    if (!printers)
        return;
    if (const auto chosen = printers->ChoosePrinter(StrToParamsStampante({}, m_row.ParamsStampanteRecv), true, this)) {
        m_row.ParamsStampanteRecv = ParamsStampanteToStr(*chosen);
        // No edit mark records a new printer, so m_changed is what makes reject() ask before
        // dropping it.
        m_changed = true;
    }
    edComputerSpoolerRecv->setFocus();
}

// --- SMS --------------------------------------------------------------------------------------------

TFrmEdIndirizziSMS::TFrmEdIndirizziSMS(char interno, QWidget* AOwner, std::int32_t folderID, std::int32_t& lineID,
                                       bool edit, std::int32_t masterID, TMySQLClient* conn)
    : TFrmEdLinea(AccountKindSMS, QStringLiteral("Linee per l'invio di SMS:"), interno, AOwner, folderID, lineID,
                  edit, masterID, conn)
{
    // Follows the same order as the fax dialog: page, buildFrame(), then open().
    setObjectName(QStringLiteral("FrmEdIndirizziSMS"));
    QWidget* page = tsDatiGenerali;
    auto* grid = new QGridLayout(page);
    edOrganization = textRow(grid, page, 0, "edOrganization", "lbOrganization", QStringLiteral("Organizzazione"),
                             acc::LineOrganizationLength);
    edSMS = textRow(grid, page, 1, "edSMS", "lbSMS", QStringLiteral("Linea SMS"), acc::LineFieldLength, &lbSMS);
    edModemName = textRow(grid, page, 2, "edModemName", "lbModemName", QStringLiteral("Nome modem"),
                          acc::LineFieldLength, &lbModemName);
    auto* note = new QLabel(QStringLiteral("(da specificare solo nel caso si utilizzino più modem GSM e/o cellulari)"),
                            page);
    note->setObjectName(QStringLiteral("lbModemNote"));
    note->setWordWrap(true);
    grid->addWidget(note, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    buildFrame();
    open();
}

// As in the fax dialog, a missing row returns empty before any field or m_row is touched, and the
// stored master replaces the one from the constructor.
std::optional<std::int32_t> TFrmEdIndirizziSMS::loadLine()
{
    std::optional<acc::TIndirizzoSMS> row = acc::LeggiIndirizzoSMS(m_conn, *m_lineID);
    if (!row)
        return std::nullopt;
    m_row = *row;
    m_master = row->IDAccountMaster;
    setText(edOrganization, m_row.Organization);
    setText(edSMS, m_row.SMS);
    setText(edModemName, m_row.ModemName);
    return row->IDCartella;
}

void TFrmEdIndirizziSMS::showMaster()
{
    // If the master no longer exists, a default row is used in its place, so showing a redirected
    // line does not fail.
    const acc::TIndirizzoSMS master = acc::LeggiIndirizzoSMS(m_conn, m_master).value_or(acc::TIndirizzoSMS{});
    setText(edSMS, master.SMS);
    setText(edModemName, master.ModemName);
    // Only Organizzazione remains editable for a redirected SMS line.
    for (QWidget* w : std::initializer_list<QWidget*>{lbSMS, edSMS, lbModemName, edModemName})
        w->setEnabled(false);
}

// open() clears the edit marks of these fields, and reject() asks its question when one of them is
// set.
std::vector<QLineEdit*> TFrmEdIndirizziSMS::watchedFields() const
{
    return {edOrganization, edSMS, edModemName};
}

// Same rule as for the fax line: the copy becomes m_row only after the three texts are accepted,
// so a refusal leaves no half-read row.
bool TFrmEdIndirizziSMS::readFields()
{
    acc::TIndirizzoSMS row = m_row;
    if (!readText(edOrganization, QStringLiteral("Organizzazione"), acc::LineOrganizationLength, row.Organization) ||
        !readText(edSMS, QStringLiteral("Linea SMS"), acc::LineFieldLength, row.SMS) ||
        !readText(edModemName, QStringLiteral("Nome modem"), acc::LineFieldLength, row.ModemName))
        return false;
    m_row = row;
    return true;
}

acc::TLineSaveOutcome TFrmEdIndirizziSMS::saveLine(bool general, std::optional<TArInstradamenti> rules,
                                                   std::optional<TArAutoResponses> replies, std::int32_t& savedID)
{
    return writeLine(m_row, general, std::move(rules), std::move(replies), savedID, acc::SalvaIndirizzoSMS);
}

QLineEdit* TFrmEdIndirizziSMS::fieldOf(acc::TLineField field) const
{
    // The cases are listed without a default, so a compiler that checks switches over enums can
    // point here when a new field is added.
    switch (field) {
    case acc::TLineField::Number:
        return edSMS;
    case acc::TLineField::ModemName:
        return edModemName;
    case acc::TLineField::None:
        break;
    }
    return nullptr;
}

QWidget* TFrmEdIndirizziSMS::firstField() const
{
    return edOrganization;
}
