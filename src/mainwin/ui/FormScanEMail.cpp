/*
 * Scans chosen messages, a folder or all folders for viruses and lists the infected ones, which
 * can then be opened, moved, copied or deleted. A scan goes through beginScan, ScanProgress for
 * each message reported and endScan. ScanProgress lets window events run in between, so
 * m_scanning, m_stop and m_discarded decide what a click or a closing may do meanwhile. m_infected
 * holds the finds; m_rows is rebuilt from it with the same indexes, and the grid loads its row
 * data from there.
 */
#include "FormScanEMail.h"

#include "Accounts.h"
#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "AppServices.h"
#include "IMsgSourceViewer.h"
#include "IScanWindow.h"
#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "EventWait.h"
#include "FolderTree.h"
#include "Folders.h"
#include "FormDlScegliCartellaOV.h"
#include "HourglassCursor.h"
#include "LocalSettings.h"
#include "MessageStore.h"
#include "MsgDelete.h"
#include "MsgListGrid.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "PromptBoxes.h"
#include "ScanRules.h"
#include "ServerConnection.h"
#include "TextQt.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace orv::mainwin;
using orv::routing::TMoveMode;

namespace {

using orv::text::fromWin1252;

// Rows per page when the list is read in pages (SpeedAccess).
constexpr int ScanPageSize = 18;

} // namespace

// With postClosed the window gets no parent, so it does not stay above its owner and is not
// destroyed with it. The owner is then kept to receive the closing event.
TFrmScanEMail::TFrmScanEMail(std::vector<std::int32_t> msgIDs, QWidget* owner, bool allFolders,
                             std::int32_t folderID, TScanOwnerLinks links, bool postClosed)
    : TFrmGenericDialog(postClosed ? nullptr : owner), m_msgIDs(std::move(msgIDs)), m_owner(owner),
      m_allFolders(allFolders), m_links(std::move(links)), m_postClosed(postClosed)
{
    setObjectName(QStringLiteral("FrmScanEMail"));
    setWindowTitle(QStringLiteral("Scansione e-mail con anti-virus"));
    if (postClosed)
        setWindowFlags(Qt::Window);   // its own taskbar entry

    rgCartella = new QGroupBox(QStringLiteral(" Scandisci "), this);
    rgCartella->setObjectName(QStringLiteral("rgCartella"));
    rbCartellaCorrente = new QRadioButton(QStringLiteral("la cart&ella corrente"), rgCartella);
    rbCartellaCorrente->setObjectName(QStringLiteral("rbCartellaCorrente"));
    rbTutteCartelle = new QRadioButton(QStringLiteral("t&utte le cartelle"), rgCartella);
    rbTutteCartelle->setObjectName(QStringLiteral("rbTutteCartelle"));
    btSfoglia = orv::ui::namedButton(rgCartella, "btSfoglia", QStringLiteral("..."));
    btSfoglia->setToolTip(QStringLiteral("Sfoglia"));
    btSfoglia->setAccessibleName(QStringLiteral("Sfoglia"));
    // In a dialog an auto-default button takes over the Enter key while it has the focus. It is
    // off for all buttons but A&vvia, which is the default one.
    btSfoglia->setAutoDefault(false);
    edIncludiSubCartelle = orv::ui::namedCheckBox(rgCartella, "edIncludiSubCartelle",
                                                  QStringLiteral("Includi sottocartelle"));
    edIncludiSubCartelle->setChecked(true);
    auto* groupLayout = new QVBoxLayout(rgCartella);
    auto* firstChoice = new QHBoxLayout;
    firstChoice->addWidget(rbCartellaCorrente, 1);
    firstChoice->addWidget(btSfoglia);
    groupLayout->addLayout(firstChoice);
    auto* subFolders = new QHBoxLayout;
    subFolders->addSpacing(20);
    subFolders->addWidget(edIncludiSubCartelle, 1);
    groupLayout->addLayout(subFolders);
    groupLayout->addWidget(rbTutteCartelle);

    btAvviaScan = orv::ui::namedButton(this, "btAvviaScan", QStringLiteral("A&vvia"));
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("A&nnulla"));
    btAnnulla->setAutoDefault(false);
    btAnnulla->hide();
    // "A&nnulla" takes the place of "A&vvia" while a scan runs.
    auto* top = new QVBoxLayout;
    top->addWidget(rgCartella);
    auto* startStop = new QHBoxLayout;
    startStop->addStretch(1);
    startStop->addWidget(btAvviaScan);
    startStop->addWidget(btAnnulla);
    top->addLayout(startStop);

    lbNomeCartella = new QLabel(this);
    lbNomeCartella->setObjectName(QStringLiteral("lbNomeCartella"));
    // The label shows folder and virus names. Left to itself, QLabel would take a name that looks
    // like markup for formatted text.
    lbNomeCartella->setTextFormat(Qt::PlainText);
    lbNomeCartella->hide();

    grListMsg = new TBXVLStringGrid(this);
    grListMsg->setObjectName(QStringLiteral("grListMsg"));
    grListMsg->setAccessibleName(QStringLiteral("Messaggi infetti"));
    // The filter is how this window learns of the grid's focus changes and of the Delete key.
    grListMsg->installEventFilter(this);

    lbNumMsgScan = new QLabel(this);
    lbNumMsgScan->setObjectName(QStringLiteral("lbNumMsgScan"));
    lbScanStoppedByUser = new QLabel(QStringLiteral("scansione interrotta da utente"), this);
    lbScanStoppedByUser->setObjectName(QStringLiteral("lbScanStoppedByUser"));
    lbScanStoppedByUser->hide();
    auto* counters = new QHBoxLayout;
    counters->addWidget(lbNumMsgScan);
    counters->addStretch(1);
    counters->addWidget(lbScanStoppedByUser);

    btApri = orv::ui::namedButton(this, "btApri", QStringLiteral("&Apri"));
    btSposta = orv::ui::namedButton(this, "btSposta", QStringLiteral("Sp&osta"));
    btCopia = orv::ui::namedButton(this, "btCopia", QStringLiteral("Co&pia"));
    btElimina = orv::ui::namedButton(this, "btElimina", QStringLiteral("&Elimina"));
    btChiudi = orv::ui::namedButton(this, "btChiudi", QStringLiteral("&Chiudi"));
    for (QPushButton* b : {btApri, btSposta, btCopia, btElimina, btChiudi})
        b->setAutoDefault(false);
    btAvviaScan->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lbNomeCartella);
    layout->addWidget(grListMsg, 1);
    layout->addLayout(counters);
    layout->addLayout(orv::ui::buttonRow({btApri, btSposta, btCopia, btElimina}, {btChiudi}));
    orv::ui::tabOrder({rbCartellaCorrente, btSfoglia, edIncludiSubCartelle, rbTutteCartelle, btAvviaScan, btAnnulla,
                       grListMsg, btApri, btSposta, btCopia, btElimina, btChiudi});

    InitImageListMsgTipo(m_kindImages);
    InitImageListgrListMsg(m_stateImages);
    InitMixedMsgListGrid(grListMsg, m_rows, m_kindImages, m_stateImages);
    // A page of rows with one statement, as in the main list: a statement per row kept a long
    // infected list waiting on its own rows.
    grListMsg->OnLoadPage = [this](TBXVLStringGrid* grid, int first, int last) {
        orv::ui::runGuarded([&] {
            if (TMySQLClient* conn = SharedMySQLClient())
                LoadMsgListPage(conn, first, last, AnsiString(), true, CurrUserHasPermRows, grid, m_rows);
            return true;
        });
    };
    // Grid callbacks are run guarded, so an error while a row's data is read does not travel back
    // through the grid's own code.
    grListMsg->OnRowChange = [this](TBXVLStringGrid*, int row) {
        orv::ui::runGuarded([&] {
            grListMsgRowChange(row);
            return true;
        });
    };
    grListMsg->OnRowSelection = [this](TBXVLStringGrid*) {
        orv::ui::runGuarded([&] {
            grListMsgRowSelection();
            return true;
        });
    };
    if (ParametriLocali.SpeedAccess)
        grListMsg->PageSize = ScanPageSize;

    // One connection is enough for both radio buttons: they exclude each other, so this one
    // reports the change in either direction.
    connect(rbCartellaCorrente, &QRadioButton::toggled, this, [this] { rgCartellaClick(); });
    connect(btSfoglia, &QPushButton::clicked, this, orv::ui::guarded([this] { btSfogliaClick(); }));
    connect(btAvviaScan, &QPushButton::clicked, this, orv::ui::guarded([this] { btAvviaScanClick(); }));
    connect(btAnnulla, &QPushButton::clicked, this, orv::ui::guarded([this] { btAnnullaClick(); }));
    connect(btApri, &QPushButton::clicked, this, orv::ui::guarded([this] { btApriClick(); }));
    connect(btSposta, &QPushButton::clicked, this, orv::ui::guarded([this] { btSpostaClick(); }));
    connect(btCopia, &QPushButton::clicked, this, orv::ui::guarded([this] { btCopiaClick(); }));
    connect(btElimina, &QPushButton::clicked, this, orv::ui::guarded([this] { btEliminaClick(); }));
    connect(btChiudi, &QPushButton::clicked, this, orv::ui::guarded([this] { btChiudiClick(); }));

    // FormCreate: the folder offered and the choice.
    {
        HourglassCursor hourglass;
        if (TMySQLClient* conn = SharedMySQLClient())
            m_folderID = ScanStartFolder(conn, folderID);
    }
    // Without a starting folder just the scan of all folders can be chosen.
    if (m_folderID > 0) {
        setFolderCaption();
        (m_allFolders ? rbTutteCartelle : rbCartellaCorrente)->setChecked(true);
    } else {
        rbTutteCartelle->setChecked(true);
        rbCartellaCorrente->setEnabled(false);
    }
    // Called directly because toggled does not fire when rbCartellaCorrente was never checked, and
    // its dependent controls would stay enabled.
    rgCartellaClick();
    lbNumMsgScan->clear();
    RefreshInfectedList(-1);
    // The larger value is taken for each side: a hint of 500 x 450 gives 640 x 450. That size is
    // also the minimum.
    resize(sizeHint().expandedTo(QSize(640, 420)));
    setMinimumSize(size());
    (rbCartellaCorrente->isChecked() ? rbCartellaCorrente : rbTutteCartelle)->setFocus();
}

TFrmScanEMail::~TFrmScanEMail() = default;

void TFrmScanEMail::setFolderCaption()
{
    // Stays empty without a connection, and the caption then shows empty quotes.
    AnsiString path;
    if (TMySQLClient* conn = SharedMySQLClient())
        path = GetFolderPath(conn, m_folderID);
    // The button shows the shortened path to save room; the tool tip holds the full one.
    rbCartellaCorrente->setText(QStringLiteral("la cartella \"") + fromWin1252(ShortenPath(path)) +
                                QStringLiteral("\""));
    rbCartellaCorrente->setToolTip(fromWin1252(path));
    rbCartellaCorrente->setAccessibleName(rbCartellaCorrente->text());
}

void TFrmScanEMail::rgCartellaClick()
{
    // The browse button and the sub-folder choice apply to the single folder, so both are off when
    // all folders are chosen.
    const bool one = rbCartellaCorrente->isChecked();
    btSfoglia->setEnabled(one);
    edIncludiSubCartelle->setEnabled(one);
}

void TFrmScanEMail::btSfogliaClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    TFrmDlScegliCartellaOV picker(this, m_folderID, false, conn);
    // A cancelled dialog or a number that is no folder leaves the former choice in place.
    if (picker.exec() != QDialog::Accepted || picker.SelectedID() <= 0)
        return;
    m_folderID = picker.SelectedID();
    rbCartellaCorrente->setEnabled(true);
    setFolderCaption();
}

// --- Scanning ---------------------------------------------------------------------------------------

void TFrmScanEMail::showEvent(QShowEvent* event)
{
    TFrmGenericDialog::showEvent(event);
    // A show event also comes when the window is shown again after being hidden; the flag lets the
    // automatic start happen once.
    if (m_activated)
        return;
    m_activated = true;
    // After the window is on the screen, so that the scan shows its progress.
    QTimer::singleShot(0, this, orv::ui::guarded([this] { FormActivate(); }));
}

void TFrmScanEMail::FormActivate()
{
    // Discard may have been called between the show event and this timer call.
    if (m_discarded)
        return;
    if (!m_msgIDs.empty()) {
        // Copied out and cleared before the scan, so the given messages are scanned once; later
        // scans go by the folder choice. A scan of all folders is not started here but waits for
        // A&vvia.
        std::vector<int> ids(m_msgIDs.begin(), m_msgIDs.end());
        m_msgIDs.clear();
        scanList(ids);
    } else if (!m_allFolders && m_folderID > 0) {
        btAvviaScanClick();
    }
}

void TFrmScanEMail::beginScan()
{
    // Set before RefreshInfectedList below, which reads it to load just the rows in view.
    m_scanning = true;
    btAvviaScan->hide();
    btAnnulla->show();
    m_stop = false;
    btChiudi->setEnabled(false);
    lbScanStoppedByUser->hide();
    m_infected.clear();
    m_scanned = 0;
    RefreshInfectedList(-1);
    // An invalid timer counts as expired in ScanProgress, so the first message of this scan
    // updates the counter at once, even right after an earlier scan.
    m_listShown.invalidate();
    m_counterShown.invalidate();
    lbNumMsgScan->setText(fromWin1252(ScanRunningText(0)));
}

void TFrmScanEMail::endScan(bool virusFound)
{
    // The window was given up during the scan, so its controls are left alone. deleteLater is used
    // because the scanning method that called this one is still running on the object.
    if (m_discarded) {
        m_scanning = false;
        deleteLater();
        return;
    }
    lbNumMsgScan->setText(fromWin1252(ScanDoneText(m_scanned, virusFound)));
    lbScanStoppedByUser->setVisible(m_stop);
    btAnnulla->hide();
    btAvviaScan->show();
    btChiudi->setEnabled(true);
    // Cleared before the list is refreshed: while it is true the grid is asked for the rows in
    // view only, whatever SpeedAccess says.
    m_scanning = false;
    RefreshInfectedList(-1);
    grListMsg->setFocus();
}

void TFrmScanEMail::scanList(const std::vector<int>& ids)
{
    HourglassCursor hourglass;
    beginScan();
    TArIDMsgVirus infected;
    int count = 0;
    AnsiString text;
    bool ok = false;
    // An exception is turned into a text and ok stays false, so endScan is still reached.
    // Otherwise m_scanning would stay true and the window could not be closed.
    try {
        ok = ScanEMailForVirus(ids, infected, count,
                               [this](int id, const AnsiString& virus, bool& stop) { ScanProgress(id, virus, stop); },
                               text);
    } catch (const EOrvanto& e) {
        text = ShownErrorText(e);
    }
    m_scanned = count;
    // A failure before any message was scanned and without a text is not shown, as there is
    // nothing to tell.
    if (!ok && (count > 0 || !text.empty()))
        AppMessageBox(text, MsgBoxFlags::Error, this);
    // The scanner's own result replaces the finds that ScanProgress gathered for display.
    m_infected = infected;
    endScan(!m_infected.empty());
}

void TFrmScanEMail::btAvviaScanClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    // Events run during a scan, so this can be called again while one is under way; m_scanning
    // keeps a second one from starting.
    if (!conn || m_scanning || m_discarded)
        return;
    HourglassCursor hourglass;
    beginScan();
    const std::vector<std::int32_t> folders = ScanFolderIDs(conn, rbTutteCartelle->isChecked(), m_folderID,
                                                            edIncludiSubCartelle->isChecked());
    TArIDMsgVirus found;
    int total = 0;
    for (const std::int32_t folder : folders) {
        const std::vector<int> ids = ScanFolderMsgIDs(conn, folder);
        // A stop asked for during the previous folder or while the numbers were read ends the loop
        // before another scan begins.
        if (m_stop)
            break;
        if (ids.empty())
            continue;
        // Fresh for each folder, while found and total run across all of them.
        TArIDMsgVirus infected;
        int count = 0;
        AnsiString text;
        bool ok = false;
        try {
            ok = ScanEMailForVirus(
                ids, infected, count,
                [this](int id, const AnsiString& virus, bool& stop) { ScanProgress(id, virus, stop); }, text);
        } catch (const EOrvanto& e) {
            text = ShownErrorText(e);
        }
        // With 40 messages in the first folder and 25 in the second, total goes from 40 to 65.
        // Copying it to m_scanned puts the running counter, raised by ScanProgress, on the
        // scanner's own count before the next folder.
        total += count;
        // A failure ends the whole scan, not just this folder. The count is stored first so that
        // the final text includes this folder's messages.
        if (!ok) {
            m_scanned = total;
            AppMessageBox(text, MsgBoxFlags::Error, this);
            break;
        }
        found.insert(found.end(), infected.begin(), infected.end());
        m_scanned = total;
        if (m_stop)
            break;
    }
    m_scanned = total;
    // The messages found before a failure stay listed.
    m_infected = found;
    endScan(!m_infected.empty());
}

void TFrmScanEMail::ScanProgress(int idMsg, const AnsiString& virus, bool& stop)
{
    // Each call counts one message, infected or not. Calls with the numbers 0, 57 and 0 raise the
    // counter by 3 and add one find, 57.
    ++m_scanned;
    // The counter and the list follow the scan as often as an eye can tell (the first find at
    // once), not after every message: repainting both for each of thousands of messages made the
    // scan wait on its own window. The scan's end shows the final count and every find.
    const bool found = idMsg > 0;
    if (found)
        m_infected.push_back({idMsg, virus});
    if (!m_counterShown.isValid() || m_counterShown.hasExpired(ScanCounterRefreshMs)) {
        lbNumMsgScan->setText(fromWin1252(ScanRunningText(m_scanned)));
        // Painted at once, because an ordinary update would wait until events are processed.
        lbNumMsgScan->repaint();
        m_counterShown.start();
    }
    if (found && (m_infected.size() == 1 || !m_listShown.isValid() || m_listShown.hasExpired(ScanListRefreshMs))) {
        RefreshInfectedList(-1);
        m_listShown.start();
    }
    // Must come before stop is read: a click on A&nnulla is handled in here, and m_stop then ends
    // the scan with this message instead of the next.
    orv::events::letEventsThrough();
    emit scanned(m_scanned);
    stop = m_stop;
}

void TFrmScanEMail::btAnnullaClick()
{
    // A stop already asked for needs no second question.
    if (m_stop)
        return;
    // The question opens from within ScanProgress, so the scan stands still until it is answered.
    // Answering no lets it go on.
    if (AppMessageBox("Interrompere la scansione?", MsgBoxFlags::YesNo, this) == MsgBoxAnswer::IDYES)
        m_stop = true;
}

// --- The list ------------------------------------------------------------------------------------------

void TFrmScanEMail::RefreshInfectedList(std::int32_t selectID)
{
    // The old rows are thrown away and get just their message numbers; the rest is read when the
    // grid asks for a page. Both lists must keep the same length and order, as other methods use
    // one index for both.
    m_rows.assign(m_infected.size(), TArIDMsgEle{});
    int selectRow = 1;
    for (std::size_t i = 0; i < m_infected.size(); ++i) {
        InitIDMsgEle(m_rows[i], m_infected[i].IDMsg);
        // If the second find has the wanted number, row 2 is selected. A number not in the list,
        // such as -1, leaves row 1.
        if (m_infected[i].IDMsg == selectID)
            selectRow = static_cast<int>(i) + 1;
    }
    const bool empty = m_infected.empty();
    lbNomeCartella->setVisible(!empty);
    // A first setting for the whole list; grListMsgRowChange then narrows it to what the current
    // row's rights allow.
    enableCommands(!empty);
    // While the scan runs only the rows in view are read; its end reads the list as the user's
    // settings say.
    grListMsg->SetRecordCount(static_cast<int>(m_rows.size()), selectRow, m_scanning || ParametriLocali.SpeedAccess);
}

void TFrmScanEMail::enableCommands(bool on)
{
    for (QPushButton* b : {btApri, btSposta, btCopia, btElimina})
        b->setEnabled(on);
    if (!on)
        lbNomeCartella->clear();
}

// Gives pointers into both lists for the current row: grid row 3 is index 2. They hold until the
// next RefreshInfectedList, which refills m_rows. The header, a row past the end or lists of
// different length give false and leave the pointers untouched.
bool TFrmScanEMail::currentRow(TArIDMsgEle*& ele, TArIDMsgVirusEle*& infected)
{
    const int row = grListMsg->Row();
    if (row < 1 || static_cast<std::size_t>(row) > m_rows.size() || m_rows.size() != m_infected.size())
        return false;
    ele = &m_rows[static_cast<std::size_t>(row - 1)];
    infected = &m_infected[static_cast<std::size_t>(row - 1)];
    return true;
}

void TFrmScanEMail::grListMsgRowChange(int row)
{
    TMySQLClient* conn = SharedMySQLClient();
    // When the row cannot be loaded, the buttons and the folder text keep their former state.
    TArIDMsgEle* loaded = conn ? LoadedMsgListRow(conn, row, m_rows) : nullptr;
    if (!loaded)
        return;
    TArIDMsgEle& ele = *loaded;
    const TScanRowStates states = ScanRowStates(ele, CurrUserHasPermRows);
    btSposta->setEnabled(states.Move);
    btCopia->setEnabled(states.Copy);
    btApri->setEnabled(states.Open);
    btElimina->setEnabled(states.Delete);
    if (!states.ShowFolder) {
        lbNomeCartella->clear();
        lbNomeCartella->setToolTip({});
        return;
    }
    // The virus name is kept in m_infected, at the index of the same row.
    const QString text =
        fromWin1252(ScanMsgFolderText(conn, ele.ID, m_infected[static_cast<std::size_t>(row - 1)].Virus));
    lbNomeCartella->setText(text);
    lbNomeCartella->setToolTip(text);
}

void TFrmScanEMail::grListMsgRowSelection()
{
    if (!m_rows.empty())
        btApriClick();
}

void TFrmScanEMail::btApriClick()
{
    TArIDMsgEle* ele = nullptr;
    TArIDMsgVirusEle* infected = nullptr;
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn || !currentRow(ele, infected))
        return;
    // Works on a copy that is reset to its number and read again, so the decision to open rests on
    // the message as it is stored now and the grid's row is not changed.
    TArIDMsgEle fresh = *ele;
    InitIDMsgEle(fresh, ele->ID);
    TArIDMsg one{fresh};
    LoadIDMsgEle(conn, 1, one, CurrUserHasPermRows, false);
    // With permissions in force, the rights are read here if the loading did not bring them,
    // because ReadDenied is tested below.
    if (CurrUserHasPermRows && !one[0].RightsKnown)
        LoadIDMsgPermissions(conn, one[0]);
    auto* viewer = orv::services::appServices().MsgSourceViewer;
    // The source window is opened for kinds P and B alone, and not for a message that is gone or
    // may not be read.
    if (!viewer || !one[0].Loaded || (one[0].MsgTipo != 'P' && one[0].MsgTipo != 'B') || one[0].ReadDenied)
        return;
    AnsiString text;
    {
        HourglassCursor hourglass;
        text = ReadMailText(conn, one[0].ID);
    }
    viewer->ShowMsgSource(text, this);
}

void TFrmScanEMail::moveCopy(TMoveMode mode)
{
    // The command comes from the window that opened this one; without it the buttons do nothing.
    if (!m_links.MoveCopy || m_rows.empty())
        return;
    std::int32_t selectID = 0;
    // Only a true result marks the window as changed, which the owner learns from the closing
    // event, and rebuilds the list.
    if (m_links.MoveCopy(mode, this, selectID, *grListMsg, m_rows)) {
        m_changed = true;
        RefreshInfectedList(selectID);
    }
}

void TFrmScanEMail::btSpostaClick() { moveCopy(TMoveMode::Move); }
void TFrmScanEMail::btCopiaClick() { moveCopy(TMoveMode::Copy); }

void TFrmScanEMail::btEliminaClick()
{
    // Declared first so that it lasts to the end of the method, including the questions and the
    // deletion itself.
    const TMsgOperationGuard operation;
    if (!MsgOperationStarted(operation, this))
        return;
    TMySQLClient* conn = SharedMySQLClient();
    TSrvConnection* srv = m_links.Server ? m_links.Server() : nullptr;
    if (!conn || m_rows.empty())
        return;
    // The marked rows are used, or the current row when none is marked.
    TVLArrayInteger rows = grListMsg->GetSelectedRows();
    if (rows.empty() && grListMsg->Row() >= 1)
        rows.push_back(grListMsg->Row());
    const TVLArrayInteger ids = RowsToMsgIDs(m_rows, rows);
    if (ids.empty())
        return;
    if (AppMessageBox(DeleteQuestionText('I', ids.size(), false, false, 1) + "\r\n(ATTENZIONE: eliminazione definitiva)",
                      MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;

    bool skipped = false;
    // The row to select afterwards is worked out before the deletion and kept as a message number,
    // because row numbers shift once rows are gone.
    const TVLArrayInteger kept = RowsToMsgIDs(m_rows, {grListMsg->RowToKeepAfterRemove(rows)});
    std::int32_t selectID = kept.empty() ? -1 : kept.front();
    {
        HourglassCursor hourglass;
        // A copy, so the row numbers collected above keep pointing to the same messages through
        // the whole loop, message boxes included.
        const TArIDMsg list = m_rows;
        const TLumaqArchives archives = ReadLumaqArchives();
        for (const int row : rows) {
            if (row < 1 || static_cast<std::size_t>(row) > list.size())
                continue;
            TArIDMsgEle ele = list[static_cast<std::size_t>(row - 1)];
            // Rights may have changed since the row was shown.
            ele.RightsKnown = false;
            LoadIDMsgPermissions(conn, ele);
            // A message that may not be deleted is passed over and the loop goes on; one warning
            // after the loop covers all of them.
            if (ele.DeleteDenied) {
                skipped = true;
                continue;
            }
            const std::int32_t folder = ScanMsgFolder(conn, ele.ID);
            if (folder < 0)
                continue;   // deleted by someone else meanwhile
            TTrashTarget trash;
            // Without a trash target the loop ends, but the messages deleted so far are still
            // dropped from the list below.
            if (!GetTrashFolder(conn, folder, trash)) {
                AppMessageBox("Errore durante cancellazione: impossibile continuare.", MsgBoxFlags::Error, this);
                break;
            }
            bool deleted = false;
            if (srv) {
                try {
                    deleted = ShowNotices(DeleteMsgViaServer(conn, *srv, ele.ID, trash.Kind, archives, true, 0,
                                                             m_links.ParentHwnd, MsgDeleteTimeoutMs),
                                          this);
                } catch (const EOrvanto& e) {
                    AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
                }
            }
            // The first message that could not be deleted ends the loop and becomes the selected
            // row, so the user sees where it stopped.
            if (!deleted) {
                selectID = ele.ID;
                break;
            }
        }
        // Runs after an early end as well, since some messages may already be gone. m_infected is
        // reduced first because RefreshInfectedList builds the rows from it.
        m_infected = ScanDropDeleted(conn, m_infected);
        m_changed = true;
        RefreshInfectedList(selectID);
    }
    if (skipped)
        AppMessageBox("Uno o più messaggi non sono stati eliminati per la mancanza del relativo permesso.",
                      MsgBoxFlags::Warning, this);
}

// --- Focus, keys and closing -----------------------------------------------------------------------

void TFrmScanEMail::grListMsgEnter() { btAvviaScan->setDefault(false); }
// While the grid has the focus A&vvia is not the default button, so Enter on a row does not start
// a new scan; it becomes the default again when the focus leaves.
void TFrmScanEMail::grListMsgExit() { btAvviaScan->setDefault(true); }

bool TFrmScanEMail::eventFilter(QObject* watched, QEvent* event)
{
    // The focus events are only watched and go on to the grid. Delete is consumed when the delete
    // button is enabled and otherwise passes on as an ordinary key.
    if (watched == grListMsg) {
        if (event->type() == QEvent::FocusIn)
            grListMsgEnter();
        else if (event->type() == QEvent::FocusOut)
            grListMsgExit();
        else if (event->type() == QEvent::KeyPress &&
                 static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && btElimina->isEnabled()) {
            orv::ui::runGuarded([this] {
                btEliminaClick();
                return true;
            });
            return true;
        }
    }
    return TFrmGenericDialog::eventFilter(watched, event);
}

void TFrmScanEMail::btChiudiClick()
{
    m_stop = true;
    close();
}

void TFrmScanEMail::closeEvent(QCloseEvent* event)
{
    // The scan is still running on this object, so closing is refused until endScan has cleared
    // m_scanning.
    if (m_scanning) {
        event->ignore();
        return;
    }
    TFrmGenericDialog::closeEvent(event);
}

void TFrmScanEMail::Discard()
{
    // Stops a scan under way at its next message and keeps reject from posting a closing event to
    // the owner. With m_discarded set, FormActivate and btAvviaScanClick start no new scan.
    m_stop = true;
    m_postClosed = false;
    m_discarded = true;
    hide();
    // A scan under way is still on the stack: it frees the window as it ends.
    if (!m_scanning)
        deleteLater();
}

void TFrmScanEMail::reject()
{
    // No closing while a scan runs.
    if (m_scanning)
        return;
    // The event is posted once at most, even if reject is called again.
    if (m_postClosed && !m_closedPosted && m_owner) {
        m_closedPosted = true;
        // Posted rather than sent, so the owner handles it after this method has returned. Qt
        // takes over the event object and deletes it.
        QCoreApplication::postEvent(m_owner, new orv::services::TScanClosedEvent(m_changed, this));
    }
    TFrmGenericDialog::reject();
}
