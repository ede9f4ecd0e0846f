/*
 * One dialog offers a button for each message kind of a single folder, and pressing a button runs
 * a second, modal dialog with the rules of that kind. The second dialog reads the complete set
 * into m_full, derives from it the list the user works on, m_edit, and lets the grid draw its rows
 * from m_edit on request. New, change and delete touch m_edit alone and raise m_modified.
 * Confirming merges m_edit into a copy of m_full and stores the copy; cancelling drops both lists,
 * so the database keeps its rules until a confirm succeeds.
 */
#include "FormInstradamentiCartella.h"

#include "AccountRulePanels.h"
#include "Accounts.h"
#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "BXVLStringGrid.h"
#include "HourglassCursor.h"
#include "ListGridKeys.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "RoutingRuleGrids.h"
#include "TextQt.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

using orv::text::fromWin1252;

// Has no failing case: a kind that is neither fax nor SMS is worded as e-mail.
QString kindName(char kind)
{
    return kind == AccountKindFax ? QStringLiteral("fax")
                                  : kind == AccountKindSMS ? QStringLiteral("SMS") : QStringLiteral("e-mail");
}

} // namespace

// The connection is kept as a bare pointer and passed on to each rule dialog, so it has to stay
// valid for as long as this window can be used.
TFrmInstradamentiCartella::TFrmInstradamentiCartella(std::int32_t folderID, QWidget* AOwner,
                                                     const AnsiString& folderName, TMySQLClient* conn)
    : QDialog(AOwner), m_conn(conn), m_folder(folderID), m_folderName(folderName)
{
    setObjectName(QStringLiteral("FrmInstradamentiCartella"));
    setWindowTitle(QStringLiteral("Proprietà di \"") + fromWin1252(folderName) + QStringLiteral("\""));

    pcTipi = new QTabWidget(this);
    pcTipi->setObjectName(QStringLiteral("pcTipi"));
    struct Page {
        const char* name;
        QString tab;
        QString button;
        char kind;
        // Address of the public member that receives the button, which lets one loop fill three
        // differently named members.
        QPushButton** slot;
    };
    const Page pages[] = {
        {"btInstradaEMail", QStringLiteral("E-&mail"), QStringLiteral("Instra&damenti e-mail per questa cartella"),
         AccountKindEMail, &btInstradaEMail},
        {"btInstradaFax", QStringLiteral("&Fax"), QStringLiteral("Instra&damenti fax per questa cartella"),
         AccountKindFax, &btInstradaFax},
        {"btInstradaSMS", QStringLiteral("&SMS"), QStringLiteral("Instra&damenti SMS per questa cartella"),
         AccountKindSMS, &btInstradaSMS},
    };
    for (const Page& page : pages) {
        auto* widget = new QWidget(pcTipi);
        auto* button = orv::ui::namedButton(widget, page.name, page.button);
        auto* column = new QVBoxLayout(widget);
        column->addWidget(button, 0, Qt::AlignLeft);
        column->addStretch();
        pcTipi->addTab(widget, page.tab);
        *page.slot = button;
        // Copied by value because the click comes long after the constructor has returned, when
        // the local `pages` array no longer exists.
        const char kind = page.kind;
        connect(button, &QPushButton::clicked, this, orv::ui::guarded([this, kind] { openRules(kind); }));
    }
    pcTipi->setCurrentIndex(0);
    btChiudi = orv::ui::namedButton(this, "btChiudi", QStringLiteral("&Chiudi"));
    btChiudi->setAutoDefault(true);
    btChiudi->setDefault(true);
    connect(btChiudi, &QPushButton::clicked, this, &TFrmInstradamentiCartella::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcTipi, 1);
    layout->addLayout(orv::ui::buttonRow({}, {btChiudi}));
    resize(420, 200);
    btInstradaEMail->setFocus();
}

// exec() blocks until the rule dialog closes. Its result is not needed here, since that dialog
// stores its own changes before it accepts.
void TFrmInstradamentiCartella::openRules(char kind)
{
    TFrmEdInstradamentiCartella rules(kind, m_folder, m_folderName, this, m_conn);
    rules.exec();
}

// The widgets and the row callback are set up before the rules are read, so that the first refresh
// finds a grid able to draw them.
TFrmEdInstradamentiCartella::TFrmEdInstradamentiCartella(char kind, std::int32_t folderID, const AnsiString& folderName,
                                                         QWidget* AOwner, TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_conn(conn), m_kind(kind), m_folder(folderID)
{
    setObjectName(QStringLiteral("FrmEdInstradamentiCartella"));
    setWindowTitle(QStringLiteral("Instradamenti ") + kindName(kind) + QStringLiteral(" di \"") +
                   fromWin1252(folderName) + QStringLiteral("\""));

    grInstrada = new TBXVLStringGrid(this);
    grInstrada->setObjectName(QStringLiteral("grInstrada"));
    grInstrada->MultipleSelection = true;
    SetRuleGridColumns(grInstrada, TAccountRuleList::Routing, kind);
    btNuovo = orv::ui::namedButton(this, "btNuovo", QStringLiteral("&Nuovo"));
    btVaria = orv::ui::namedButton(this, "btVaria", QStringLiteral("&Varia"));
    btElimina = orv::ui::namedButton(this, "btElimina", QStringLiteral("&Elimina"));
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setAutoDefault(true);
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grInstrada, 1);
    layout->addLayout(orv::ui::buttonRow({btNuovo, btVaria, btElimina}, {btConferma, btAnnulla}));
    resize(560, 320);
    orv::ui::tabOrder({grInstrada, btNuovo, btVaria, btElimina, btConferma, btAnnulla});

    // The grid keeps no rule text of its own: a row is looked up in m_edit at the moment it is
    // drawn. After a change to m_edit, refresh() must therefore run, or the grid goes on with the
    // old row count.
    grInstrada->OnGetRecord = [this](TBXVLStringGrid* grid, int row) {
        ShowRigaInstradamento(m_kind, m_edit, grid, row);
    };
    orv::ui::wireListCommands(grInstrada, this, btNuovo, [this] { btNuovoClick(); }, btVaria,
                              [this] { btVariaClick(); }, btElimina, [this] { btEliminaClick(); });
    // accept() is reached only when FormCloseQuery() returns true; after a failed save the dialog
    // stays open with the user's edits in place.
    connect(btConferma, &QPushButton::clicked, this, [this] {
        if (orv::ui::runGuarded([this] { return FormCloseQuery(); }))
            accept();
    });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmEdInstradamentiCartella::reject);

    const HourglassCursor busy;
    // Both lists are kept: storing m_edit alone would lose the rules of the folder that
    // GetEditableInstradamenti left out of it.
    LeggiInstradamenti(m_conn, m_kind, 0, m_full, WithDetails::Yes, m_folder);
    GetEditableInstradamenti(m_full, m_edit);
    refresh(0);
    btVaria->setEnabled(!m_edit.empty() && orv::routing::ruleEditors() != nullptr);
    // A new rule needs an editor but no existing row, so an empty list does not disable this
    // button as it does the change button.
    btNuovo->setEnabled(orv::routing::ruleEditors() != nullptr);
    grInstrada->setFocus();
    m_modified = false;
}

// The shared grid helper sets the change and delete buttons without regard to the rule editors, so
// the change button is corrected afterwards. Deleting needs no editor and stays as the helper left
// it.
void TFrmEdInstradamentiCartella::refresh(int rowIndex)
{
    RefreshGrigliaInstradamenti(m_edit, grInstrada, btVaria, rowIndex, btElimina);
    if (!orv::routing::ruleEditors())
        btVaria->setEnabled(false);
}

// Serves both new (`change` false) and change (`change` true). When the edit does not go through,
// it returns before m_modified is raised, so a cancelled edit does not cause a question or a save
// later.
void TFrmEdInstradamentiCartella::edit(bool change)
{
    int rowIndex = -1;
    if (!EditInstradamento(m_folder, m_kind, 0, this, rowIndex, grInstrada, m_edit, change))
        return;
    m_modified = true;
    refresh(rowIndex);
}

void TFrmEdInstradamentiCartella::btNuovoClick()
{
    edit(false);
}

void TFrmEdInstradamentiCartella::btVariaClick()
{
    edit(true);
}

void TFrmEdInstradamentiCartella::btEliminaClick()
{
    int rowToFocus = 0;
    if (!DeleteSelInstradamenti(m_edit, grInstrada, rowToFocus, this))
        return;
    m_modified = true;
    refresh(rowToFocus);
}

// Returns true at once, without touching the database, when nothing was edited.
bool TFrmEdInstradamentiCartella::FormCloseQuery()
{
    if (!m_modified)
        return true;
    // The merge works on a copy, so m_full still holds the rules as read if the save fails. A
    // second confirm then merges from that same base and not from a list that was merged already.
    TArInstradamenti merged = m_full;
    MergeEditedInstradamenti(merged, m_edit);
    try {
        const HourglassCursor busy;
        SalvaInstradamenti(m_conn, m_kind, 0, merged, m_folder);
    } catch (const EOrvanto& e) {
        // The save runs in one transaction: the stored rules are the old ones and the user's
        // changes are still here to retry or cancel.
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
        return false;
    }
    m_full = std::move(merged);
    return true;
}

// QDialog calls this for the Escape key too, so the question about unsaved changes is not tied to
// the cancel button.
void TFrmEdInstradamentiCartella::reject()
{
    if (m_modified && AppMessageBox("Annullare le modifiche?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    TFrmGenericDialog::reject();
}
