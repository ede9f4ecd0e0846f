/*
 * Lets the user pick virtual folders, lists the messages assigned to them, and opens one or sends
 * the main window to it. A hidden folder tree, filled first, supplies the paths for the folder
 * list and for the current message. Search turns the selected entries into IDs through
 * m_folderIDs, runs the query and replaces m_rows, which the row commands read. Vai closes the
 * window through done, which queues an event for the owner instead of calling it.
 */
#include "FormSearchMsgVirtualFolders.h"

#include "AppExceptionHandler.h"
#include "MainWindowEvents.h"
#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "FolderTreeView.h"
#include "StoredMsgOpen.h"
#include "MsgListGrid.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "TextQt.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace orv::mainwin;

using orv::text::fromWin1252;

TGoToMessageEvent::TGoToMessageEvent(std::int32_t msgID, std::int32_t folderID)
    : QEvent(orv::services::mainWindowEvent(orv::services::EvGoToMessage)), MsgID(msgID), FolderID(folderID)
{
}

TFrmSearchMsgVirtualFolders::TFrmSearchMsgVirtualFolders(QWidget* owner) : TFrmGenericDialog(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("FrmSearchMsgVirtualFolders"));
    setWindowTitle(QStringLiteral("Cerca messaggi in cartelle virtuali"));
    setModal(true);
    m_orderText = DefaultMsgListOrder;
    buildControls();
    wireControls();

    // The tree has to be filled before FillVirtualFolderList, which drops a folder whose path it
    // cannot find there; in the opposite order the list would start empty.
    if (TMySQLClient* conn = SharedMySQLClient()) {
        TFolderTreeFill fill;
        fill.ShowVirtual = true;
        fill.WholeTree = true;
        FillFolderTree(conn, treeCartelle, nullptr, fill);
    }
    FillVirtualFolderList();
    // The value -2 makes Search collect no folders, so no query runs: the grid starts with no
    // rows, and Apri and Vai start disabled.
    Search(-2);
    resize(sizeHint().expandedTo(QSize(760, 520)));
    setMinimumSize(size());
    edVirtualFolder->setFocus();
}

TFrmSearchMsgVirtualFolders::~TFrmSearchMsgVirtualFolders() = default;

void TFrmSearchMsgVirtualFolders::buildControls()
{
    using orv::ui::buddyLabel;
    using orv::ui::namedButton;

    treeCartelle = new QTreeWidget(this);
    treeCartelle->setObjectName(QStringLiteral("treeCartelle"));
    treeCartelle->hide();

    edVirtualFolder = orv::ui::namedLineEdit(this, "edVirtualFolder");
    auto* lbVirtualFolder = buddyLabel(this, QStringLiteral("Cerca cartella"), edVirtualFolder);
    ListBoxVirtualFolders = new QListWidget(this);
    ListBoxVirtualFolders->setObjectName(QStringLiteral("ListBoxVirtualFolders"));
    ListBoxVirtualFolders->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* lbListBox = buddyLabel(this, QStringLiteral("Cartelle virtuali presenti in archivio"), ListBoxVirtualFolders);

    rgTipoCerca = new QGroupBox(QStringLiteral(" Cerca messaggi presenti "), this);
    rgTipoCerca->setObjectName(QStringLiteral("rgTipoCerca"));
    rbInTutte = new QRadioButton(QStringLiteral("contemporaneamente i&n tutte le cartelle virtuali selezionate"),
                                 rgTipoCerca);
    rbInTutte->setObjectName(QStringLiteral("rbInTutte"));
    rbInAlmenoUna = new QRadioButton(QStringLiteral("in almeno &una delle cartelle virtuali selezionate"), rgTipoCerca);
    rbInAlmenoUna->setObjectName(QStringLiteral("rbInAlmenoUna"));
    rbInTutte->setChecked(true);
    auto* modeLayout = new QVBoxLayout(rgTipoCerca);
    modeLayout->addWidget(rbInTutte);
    modeLayout->addWidget(rbInAlmenoUna);
    edNoMsgInTrash = orv::ui::namedCheckBox(this, "edNoMsgInTrash", QStringLiteral("E&scludi messaggi cestinati"));
    edNoMsgInTrash->setChecked(true);

    grListMsg = new TBXVLStringGrid(this);
    grListMsg->setObjectName(QStringLiteral("grListMsg"));
    grListMsg->setAccessibleName(QStringLiteral("Messaggi trovati"));
    lbNomeCartella = new QLabel(this);
    lbNomeCartella->setObjectName(QStringLiteral("lbNomeCartella"));
    lbNomeCartella->setTextFormat(Qt::PlainText);
    QPalette p = lbNomeCartella->palette();
    p.setColor(QPalette::WindowText, QColor(0x80, 0, 0));   // maroon
    lbNomeCartella->setPalette(p);
    lbNomeCartella->hide();

    btTrova = namedButton(this, "btTrova", QStringLiteral("&Trova"));
    btTrova->setDefault(true);
    btApri = namedButton(this, "btApri", QStringLiteral("&Apri"));
    btVai = namedButton(this, "btVai", QStringLiteral("&Vai"));
    btEsci = namedButton(this, "btEsci", QStringLiteral("Es&ci"));

    // One column, so that Tab follows the reading order: folders, then how to search them.
    auto* options = new QHBoxLayout;
    options->addWidget(rgTipoCerca, 1);
    options->addWidget(edNoMsgInTrash, 0, Qt::AlignBottom);
    options->addWidget(btTrova, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbVirtualFolder);
    layout->addWidget(edVirtualFolder);
    layout->addWidget(lbListBox);
    layout->addWidget(ListBoxVirtualFolders, 1);
    layout->addLayout(options);
    layout->addWidget(grListMsg, 2);
    layout->addWidget(lbNomeCartella);
    layout->addLayout(orv::ui::buttonRow({btApri, btVai}, {btEsci}));
    orv::ui::tabOrder({edVirtualFolder, ListBoxVirtualFolders, rbInTutte, rbInAlmenoUna, edNoMsgInTrash, btTrova,
                       grListMsg, btApri, btVai, btEsci});
}

void TFrmSearchMsgVirtualFolders::wireControls()
{
    InitImageListMsgTipo(m_kindImages);
    InitImageListgrListMsg(m_stateImages);
    InitMixedMsgListGrid(grListMsg, m_rows, m_kindImages, m_stateImages);
    grListMsg->MultipleSelection = false;
    WireSearchListGrid(grListMsg, m_rows, m_orderText,
                       {.RowChange = [this](int row) { grListMsgRowChange(row); },
                        .Open = [this] { btApriClick(); },
                        .TitleClick = [this](int col) { grListMsgTitleClick(col); }});
    connect(edVirtualFolder, &QLineEdit::textChanged, this, orv::ui::guarded([this] { FillVirtualFolderList(); }));
    connect(btTrova, &QPushButton::clicked, this, orv::ui::guarded([this] { btTrovaClick(); }));
    connect(btApri, &QPushButton::clicked, this, orv::ui::guarded([this] { btApriClick(); }));
    connect(btVai, &QPushButton::clicked, this, orv::ui::guarded([this] { btVaiClick(); }));
    connect(btEsci, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs at opening and again at each change of the search text. The list entries and m_folderIDs
// are cleared and filled together, so entry i and m_folderIDs[i] are the same folder; Search
// depends on that, so neither may be sorted or trimmed alone.
void TFrmSearchMsgVirtualFolders::FillVirtualFolderList()
{
    ListBoxVirtualFolders->clear();
    m_folderIDs.clear();
    if (TMySQLClient* conn = SharedMySQLClient()) {
        // Only the folders the hidden tree shows: for a restricted user, those he may see.
        for (const std::int32_t id : VirtualFolderIDs(conn, orv::text::toWin1252(edVirtualFolder->text()))) {
            const AnsiString path = GetFolderPathFromTree(treeCartelle, id);
            if (path.empty())
                continue;
            ListBoxVirtualFolders->addItem(fromWin1252(path));
            // Added only after the path check, in step with addItem. If the IDs found are 4, 7 and
            // 9 and the tree lacks 7, entries 0 and 1 stand for 4 and 9.
            m_folderIDs.push_back(id);
        }
    }
    const bool any = !m_folderIDs.empty();
    if (any) {
        // The first folder starts out selected, so Trova has something to search at once;
        // ClearAndSelect leaves it as the only selection.
        ListBoxVirtualFolders->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    }
    btTrova->setEnabled(any);
}

// Refills the grid from the folders selected now. msgToSelect is passed on to the query, whose
// result names the row to make current; -2 is kept for a refill without a query.
void TFrmSearchMsgVirtualFolders::Search(std::int32_t msgToSelect)
{
    TVLArrayInteger chosen;
    if (msgToSelect != -2) {
        for (int i = 0; i < ListBoxVirtualFolders->count(); ++i) {
            if (ListBoxVirtualFolders->item(i)->isSelected() && static_cast<std::size_t>(i) < m_folderIDs.size())
                chosen.push_back(m_folderIDs[static_cast<std::size_t>(i)]);
        }
    }
    TSearchResult result;
    TMySQLClient* conn = SharedMySQLClient();
    // Without a connection or a selected folder, result stays empty and the code below clears the
    // list, so the rows of an earlier search do not remain on show.
    if (conn && !chosen.empty()) {
        const TVirtualSearchMode mode = rbInAlmenoUna->isChecked() ? TVirtualSearchMode::InAny
                                                                   : TVirtualSearchMode::InAll;
        result = SearchVirtualFolders(conn, chosen, mode, edNoMsgInTrash->isChecked(), m_orderText, msgToSelect);
    }
    // The rows go in before the grid learns their number, because grListMsgRowChange reads m_rows
    // by row. Apri and Vai are switched on first as well, so a row change that follows can still
    // switch them off for a denied row.
    m_rows = std::move(result.Rows);
    const bool rows = !m_rows.empty();
    lbNomeCartella->setVisible(rows);
    btApri->setEnabled(rows);
    btVai->setEnabled(rows);
    grListMsg->SetRecordCount(static_cast<int>(m_rows.size()), result.CurrentRow, true);
}

void TFrmSearchMsgVirtualFolders::btTrovaClick()
{
    Search(-1);
    grListMsg->setFocus();
}

std::int32_t TFrmSearchMsgVirtualFolders::currentMsgID() const { return MsgIDAtRow(m_rows, grListMsg->Row()); }

void TFrmSearchMsgVirtualFolders::grListMsgRowChange(int row)
{
    TMySQLClient* conn = SharedMySQLClient();
    TArIDMsgEle* loaded = conn ? LoadedMsgListRow(conn, row, m_rows) : nullptr;
    if (!loaded)
        return;
    // ReadDenied counts only while CurrUserHasPermRows is set. A denied row turns off both buttons
    // and empties the folder path, so its place is not shown either.
    const bool open = !(CurrUserHasPermRows && loaded->ReadDenied);
    btApri->setEnabled(open);
    btVai->setEnabled(open);
    const QString path = open && loaded->IDCartellaMsg > 0
                             ? fromWin1252(GetFolderPathFromTree(treeCartelle, loaded->IDCartellaMsg))
                             : QString();
    lbNomeCartella->setText(path);
    lbNomeCartella->setToolTip(path);
}

void TFrmSearchMsgVirtualFolders::grListMsgTitleClick(int col)
{
    if (m_rows.empty())
        return;
    // A new order needs a new query, which gets it through m_orderText. The ID is read before
    // Search replaces m_rows, so the same message can be made current again. Folders and options
    // are taken as they stand at this moment.
    if (SetMsgListOrder(grListMsg->GetColID(col), m_orderText, m_sortCode))
        Search(currentMsgID());
}

void TFrmSearchMsgVirtualFolders::btApriClick()
{
    grListMsg->setFocus();
    TMySQLClient* conn = SharedMySQLClient();
    const TArIDMsgEle* ele = MsgListRowAt(m_rows, grListMsg->Row());
    // The grid calls this method directly through its Open callback, so a disabled button is not
    // enough: the read permission is tested again here.
    if (!conn || !ele || (CurrUserHasPermRows && ele->ReadDenied))
        return;
    // The fax viewer belongs to the main window: it outlives this modal window.
    (void)OpenStoredMsgByKind(conn, ele->ID, {.FolderID = ele->IDCartellaMsg, .EditorOwner = m_owner,
                                              .FaxOwner = m_owner, .SmsDraftOwner = this});
}

void TFrmSearchMsgVirtualFolders::btVaiClick() { accept(); }

// Posts the event for an accepted close only, before the base class closes the window, and needs a
// current row with a folder ID above 0. m_posted keeps a second call from posting again. postEvent
// takes ownership of the event and returns at once; the owner handles it later from the event
// loop, not inside this call.
void TFrmSearchMsgVirtualFolders::done(int result)
{
    const TArIDMsgEle* ele = MsgListRowAt(m_rows, grListMsg->Row());
    if (result == QDialog::Accepted && !m_posted && m_owner && ele && ele->IDCartellaMsg > 0) {
        m_posted = true;
        QCoreApplication::postEvent(m_owner, new TGoToMessageEvent(ele->ID, ele->IDCartellaMsg));
    }
    TFrmGenericDialog::done(result);
}
