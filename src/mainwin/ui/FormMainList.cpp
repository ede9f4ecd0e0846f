#include "FormMainList.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "BXVLStringGrid.h"
#include "CommandAction.h"
#include "CurrentUser.h"
#include "EventWait.h"
#include "FolderTree.h"
#include "Folders.h"
#include "HourglassCursor.h"
#include "MsgListGrid.h"
#include "MySqlLayer.h"
#include "ScopedFlag.h"
#include "StoredMsgOpen.h"
#include "TextQt.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

using namespace orv::mainwin;

namespace {

// The select-all item's caption: it undoes a selection while there is one. Its Alt letter is not
// the "e" of "&Elimina" in the same menus, which would only move between the two items.
QString selectAllCaption(const TBXVLStringGrid& grid)
{
    return grid.GetSelectedCount() > 0 ? QStringLiteral("Dese&leziona tutto") : QStringLiteral("Se&leziona tutto");
}

// The grid's eight columns: identifiers 0..7, design widths.
constexpr int ListColWidths[8] = {12, 17, 12, 105, 173, 150, 154, 105};

} // namespace

TMsgListPanel::TMsgListPanel(IMsgListHost& host, IMsgListCommands& commands, QWidget* parent)
    : QWidget(parent), m_host(host), m_commands(&commands)
{
    setObjectName(QStringLiteral("pnUp"));
    auto* upLayout = new QVBoxLayout(this);
    upLayout->setContentsMargins(0, 0, 0, 0);
    grListMsg = new TBXVLStringGrid(this);
    grListMsg->setObjectName(QStringLiteral("grListMsg"));
    grListMsg->setAccessibleName(QStringLiteral("Messaggi"));
    grListMsg->SetColCount(8);
    grListMsg->ColIDs.clear();
    for (int c = 0; c < 8; ++c) {
        grListMsg->ColIDs.push_back(c);
        grListMsg->SetColWidths(c, ListColWidths[c]);
    }
    grListMsg->SetColMoving(true);
    // "Oggetto" takes the width a larger window gives; a narrow one takes room from every column.
    grListMsg->SetFillColumn(MsgListCol::Subject);
    grListMsg->KeepColumnsVisible();
    upLayout->addWidget(grListMsg);
    buildMessageMenus();
    wireMsgList();
}

TMsgListPanel::~TMsgListPanel()
{
    qApp->removeEventFilter(this);
}

IMsgListCommands& TMsgListPanel::SetCommands(IMsgListCommands& commands)
{
    return *std::exchange(m_commands, &commands);
}

QString TMsgListPanel::SelectAllCaption() const
{
    return selectAllCaption(*grListMsg);
}

void TMsgListPanel::buildMessageMenus()
{
    PopupMenuListMsg = new QMenu(this);
    PopupMenuListMsg->setObjectName(QStringLiteral("PopupMenuListMsg"));
    const auto twin = [this](QMenu* menu, const char* mainName, const char* twinName, const QString& text) {
        auto* main = window()->findChild<QAction*>(QString::fromLatin1(mainName));
        // The twin does what its main item does, once that has a handler.
        auto* a = new TCommandAction(text.isEmpty() && main ? main->text() : text, menu, main);
        a->setObjectName(QString::fromLatin1(twinName));
        menu->addAction(a);
        a->Placed();
        return a;
    };
    popmnListMsgApri = twin(PopupMenuListMsg, "mnvcFileOpen", "popmnListMsgApri", QStringLiteral("Apri"));
    twin(PopupMenuListMsg, "mnvcFileStampa", "popmnListMsgStampa", QStringLiteral("Stampa"));
    PopupMenuListMsg->addSeparator();
    for (const orv::mainwin::TTwinItem& t : orv::mainwin::MsgListTwinItems()) {
        const std::string_view name = t.Main;
        if (name == "mnvcFileOpen" || name == "mnvcFileStampa" || name == "mnvcMsgReinviaFaxAutoByTTS" ||
            name == "mnvcMsgElimina")
            continue;
        if (name == "mnvcMsgReinviaFaxAuto") {
            QMenu* sub = PopupMenuListMsg->addMenu(QStringLiteral("Reinvia &fax"));
            sub->menuAction()->setObjectName(QString::fromLatin1(t.Twin));
            twin(sub, "mnvcMsgReinviaFaxAutoNow", "popmnListMsgReinviaFaxAutoNow", {});
            twin(sub, "mnvcMsgReinviaFaxAutoByTTS", "popmnListMsgReinviaFaxAutoByTTS", {});
            twin(sub, "mnvcMsgReinviaFaxAutoByTTS2", "popmnListMsgReinviaFaxAutoByTTS2", {});
            continue;
        }
        twin(PopupMenuListMsg, t.Main, t.Twin, {});
    }
    PopupMenuListMsg->addSeparator();
    popmnListMsgSelectAll = PopupMenuListMsg->addAction(QStringLiteral("Se&leziona tutto"));
    popmnListMsgSelectAll->setObjectName(QStringLiteral("popmnListMsgSelectAll"));
    connect(popmnListMsgSelectAll, &QAction::triggered, this, orv::ui::guarded([this] { mnvcMsgSelectAllClick(); }));
    twin(PopupMenuListMsg, "mnvcMsgElimina", "popmnListMsgElimina", {});
    connect(PopupMenuListMsg, &QMenu::aboutToShow, this, orv::ui::guarded([this] { PopupMenuListMsgPopup(); }));
}

void TMsgListPanel::wireMsgList()
{
    InitImageListMsgTipo(ImageListMsgTipo);
    InitImageListgrListMsg(ImageListgrListMsg);
    grListMsg->OnLoadPage = [this](TBXVLStringGrid*, int first, int last) {
        orv::ui::runGuarded([&] {
            grListMsgLoadPage(first, last);
            return true;
        });
    };
    grListMsg->OnDrawCell = [this](TBXVLStringGrid* grid, int col, int row, QPainter& canvas, const QRect& rect,
                                   bool selected) {
        if (rowRead(row))
            DrawMsgListCell(grid, col, row, ImageListMsgTipo, ImageListgrListMsg, m_listKind, m_msgList, canvas, rect,
                            selected);
    };
    grListMsg->OnCellDrawn = [this](TBXVLStringGrid* grid, int col, int row, bool selected) {
        if (!rowRead(row))
            return false;
        if (!m_msgList[static_cast<std::size_t>(row - 1)].Loaded) {
            // Painted empty now, read after the paint.
            rowWanted(row);
            return false;
        }
        return MsgListCellDrawn(grid, col, row, m_listKind, m_msgList, selected);
    };
    grListMsg->OnCellBold = [this](TBXVLStringGrid* grid, int col, int row) {
        return MsgListCellBold(grid, col, row, m_listKind, m_msgList);
    };
    grListMsg->OnRowChange = [this](TBXVLStringGrid*, int row) {
        orv::ui::runGuarded([&] {
            grListMsgSelectCell(row);
            return true;
        });
    };
    grListMsg->OnTitleClick = [this](TBXVLStringGrid*, int col) {
        orv::ui::runGuarded([&] {
            grListMsgTitleClick(col);
            return true;
        });
    };
    grListMsg->OnRowSelection = [this](TBXVLStringGrid*) {
        orv::ui::runGuarded([&] {
            grListMsgRowSelection();
            return true;
        });
    };
    grListMsg->setContextMenuPolicy(Qt::PreventContextMenu);
    connect(grListMsg, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenuListMsg->popup(grListMsg->viewport()->mapToGlobal(at));
    });
    // One filter on the application sees the list's mouse and the Backspace key, whose state Qt
    // does not report on demand (held while a row is selected, it skips decoding the source).
    qApp->installEventFilter(this);
}

bool TMsgListPanel::computeListRights() const
{
    return m_listKind == NodeKindCase && CurrUserHasPermRows;
}

void TMsgListPanel::LoadMsgList(int FolderID, int MsgID)
{
    HourglassCursor hourglass;
    TMySQLClient* conn = SharedMySQLClient();
    const TDataNode* selected = m_host.ListNode();
    char kind = ' ';
    if (FolderID > 0 && conn) {
        if (FolderID != m_listFolder)
            ClearForFolder(FolderID);
        std::int32_t parent = 0;
        try {
            kind = GetFolderKind(conn, FolderID, parent, TFolderReadWait::AsRead);
        } catch (const EMySqlReadRefused&) {
            // The list is that of the folder asked for, empty; the caller's handler tells why.
            ClearForFolder(FolderID);
            m_host.SetStatusText(orv::text::fromWin1252(FolderReadRefused));
            throw;
        }
    } else if (selected) {
        kind = static_cast<char>(selected->Tipo);
        FolderID = selected->ID;
    }
    std::optional<orv::mainwin::TListSelection> query;
    if (conn && (FolderID > 0 || selected)) {
        orv::mainwin::TListRights rights;
        rights.InForce = CurrUserHasPermRows && kind != NodeKindCase;
        if (rights.InForce)
            if (const TDataNode* node = m_host.NodeShowing(FolderID); node && node->Permessi)
                rights.Record = &*node->Permessi;
        const AnsiString archive = kind == NodeKindCase && selected ? selected->Testo1 : AnsiString();
        const AnsiString caseID = kind == NodeKindCase && selected ? selected->Testo2 : AnsiString();
        query = orv::mainwin::MsgListSelection(kind, FolderID, archive, caseID, rights);
        if (!query && FolderID > 0 && MsgID > 0)
            AppMessageBox("Permessi insufficienti per accedere alla cartella contenente il messaggio richiesto",
                          MsgBoxFlags::Error, window());
    }
    m_listKind = kind;
    m_listFolder = FolderID;
    m_msgList.clear();
    m_read = TListRead{{}, {}, 0, false, true, m_read.Generation + 1};
    m_rowsLeftUnloaded.clear();
    m_rowsWanted.reset();
    m_readsHeld = false;
    int selectRow = 1;
    std::exception_ptr refused;
    try {
        const orv::ScopedFlag reading(m_readingList);
        selectRow = readListOf(query, kind, MsgID);
    } catch (const EMySqlReadRefused&) {
        // Another workstation held the messages past the read's wait: the list is that of the node
        // the tree shows, empty, never the rows of the list before. The refusal is told by the
        // caller's handler once the list is in order.
        refused = std::current_exception();
        m_msgList.clear();
        m_read = TListRead{{}, {}, 0, false, true, m_read.Generation};
        selectRow = 1;
    }
    const int count = static_cast<int>(m_msgList.size());
    SetMsgListTitleImages(grListMsg, ImageListgrListMsg, m_listKind);
    {
        // The grid reports the new current row once; this routine previews it below.
        const orv::ScopedFlag building(m_buildingList);
        grListMsg->SetRecordCount(count, selectRow, true);
    }
    const bool empty = count == 0;
    m_host.ApplyCommandStates(orv::mainwin::MsgListCommandStates(empty, m_host.LumaqActive()));
    m_host.ShowListEmpty(empty);
    if (empty) {
        grListMsg->setContextMenuPolicy(Qt::PreventContextMenu);
    } else {
        grListMsg->setContextMenuPolicy(Qt::CustomContextMenu);
        m_host.ShowMsgPreview(grListMsg->Row());
    }
    if (refused) {
        m_host.SetStatusText(orv::text::fromWin1252(MsgListReadRefused));
        std::rethrow_exception(refused);
    }
    if (m_read.Counted)
        UpdateListStatus(FolderID, count);
    else
        m_host.SetStatusText({});   // the folder's number is not known yet
    if (m_read.Active)
        scheduleNextChunk(m_read.Generation);
}

void TMsgListPanel::ClearForFolder(int FolderID)
{
    m_listFolder = FolderID;
    m_msgList.clear();
    m_read = TListRead{{}, {}, 0, false, true, m_read.Generation + 1};
    {
        const orv::ScopedFlag building(m_buildingList);
        grListMsg->SetRecordCount(0, 1, true);
    }
    m_host.ApplyCommandStates(orv::mainwin::MsgListCommandStates(true, m_host.LumaqActive()));
    m_host.ShowListEmpty(true);
    grListMsg->setContextMenuPolicy(Qt::PreventContextMenu);
    m_host.SetStatusText({});   // the count of the folder before is not this one's
}

int TMsgListPanel::readListOf(const std::optional<orv::mainwin::TListSelection>& query, char kind, int MsgID)
{
    TMySQLClient* conn = SharedMySQLClient();
    const auto rowOf = [&](int msgID) {
        for (std::size_t i = 0; i < m_read.Count; ++i)
            if (m_msgList[i].ID == msgID)
                return static_cast<int>(i) + 1;
        return 0;
    };
    int selectRow = 1;
    if (query && orv::mainwin::MsgListReadsInChunks(kind, m_order)) {
        // The first screen comes before the rest of a long folder. Counting a long folder costs
        // the server as much as reading its IDs, so the count comes from the event loop once the
        // first page is painted, and sizes the list then. A folder that fits in the first chunk
        // needs no count.
        m_read.Selection = *query;
        m_read.Active = true;
        if (readChunk(std::max(1, MsgListFirstChunk)))
            m_read.Counted = false;
        if (MsgID > 0) {
            selectRow = rowOf(MsgID);
            if (selectRow == 0 && m_read.Active) {
                readChunk(std::numeric_limits<std::int32_t>::max());
                selectRow = rowOf(MsgID);
            }
        }
        if (!m_read.Active) {
            m_msgList.resize(m_read.Count);
            m_read.Counted = true;   // everything is read: no count needed
        }
        selectRow = std::max(selectRow, 1);
    } else if (query) {
        m_msgList = orv::mainwin::readMsgListIDs(conn, orv::mainwin::MsgListIDQuery(*query), m_order);
        m_read.Count = m_msgList.size();
        if (MsgID > 0)
            if (const int row = rowOf(MsgID); row > 0)
                selectRow = row;
    }
    return selectRow;
}

bool TMsgListPanel::readChunk(std::int64_t limit)
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn || !m_read.Active)
        return false;
    const std::int64_t got =
        orv::mainwin::readMsgListChunk(conn, m_read.Selection, m_read.Last, limit, m_msgList, m_read.Count);
    if (got < limit)
        m_read.Active = false;
    return m_read.Active;
}

void TMsgListPanel::countRead()
{
    m_read.Counted = true;
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    const int total = orv::mainwin::countMsgList(conn, m_read.Selection);
    if (static_cast<std::size_t>(std::max(0, total)) > m_msgList.size()) {
        m_msgList.resize(static_cast<std::size_t>(total));
        const bool wasBuilding = std::exchange(m_buildingList, true);
        grListMsg->SetRecordCount(total, grListMsg->Row(), true);
        m_buildingList = wasBuilding;
    }
    UpdateListStatus(m_listFolder, static_cast<int>(m_msgList.size()));
}

void TMsgListPanel::finishRead()
{
    if (m_read.Active)
        return;
    m_read.Counted = true;
    if (m_read.Count == m_msgList.size() && grListMsg->RecordCount() == static_cast<int>(m_read.Count))
        return;
    // The folder changed while it was read: the list becomes what was read, messages filed
    // meanwhile included.
    m_msgList.resize(m_read.Count);
    const int current = grListMsg->Row();
    const bool wasBuilding = std::exchange(m_buildingList, true);
    grListMsg->SetRecordCount(static_cast<int>(m_read.Count), current, true);
    m_buildingList = wasBuilding;
    if (m_msgList.empty())
        m_host.ApplyCommandStates(orv::mainwin::MsgListCommandStates(true, m_host.LumaqActive()));
    UpdateListStatus(m_listFolder, static_cast<int>(m_msgList.size()));
}

void TMsgListPanel::readRefused()
{
    m_read.Active = false;
    m_read.Counted = true;
    m_msgList.resize(m_read.Count);
    if (grListMsg->RecordCount() != static_cast<int>(m_read.Count)) {
        const int current = std::min(grListMsg->Row(), std::max<int>(1, static_cast<int>(m_read.Count)));
        const bool wasBuilding = std::exchange(m_buildingList, true);
        grListMsg->SetRecordCount(static_cast<int>(m_read.Count), current, true);
        m_buildingList = wasBuilding;
    }
    if (m_msgList.empty())
        m_host.ApplyCommandStates(orv::mainwin::MsgListCommandStates(true, m_host.LumaqActive()));
    m_host.SetStatusText(orv::text::fromWin1252(MsgListReadRefused));
}

void TMsgListPanel::scheduleNextChunk(unsigned generation)
{
    QTimer::singleShot(0, this, [this, generation] {
        orv::events::runAfterWaits(this, [this, generation] { readNextChunk(generation); });
    });
}

void TMsgListPanel::readNextChunk(unsigned generation)
{
    if (generation != m_read.Generation || !m_read.Active)
        return;
    orv::ui::runGuarded([&] {
        try {
            readNextPart(generation);
        } catch (const EMySqlReadRefused&) {
            readRefused();
            throw;
        }
        return true;
    });
}

void TMsgListPanel::readNextPart(unsigned generation)
{
    if (!m_read.Counted) {
        countRead();
        scheduleNextChunk(generation);
        return;
    }
    const std::size_t before = m_read.Count;
    const bool more = readChunk(std::max(1, MsgListChunk));
    // Rows on screen that were drawn empty get their texts.
    const int top = grListMsg->TopRow();
    const int first = std::max<int>(top, static_cast<int>(before) + 1);
    const int last = std::min<int>(top + grListMsg->VisibleRowCount(), static_cast<int>(m_read.Count));
    if (first <= last) {
        grListMsgLoadPage(first, last);
        grListMsg->viewport()->update();
    }
    if (more)
        scheduleNextChunk(generation);
    else
        finishRead();
}

void TMsgListPanel::completeRead()
{
    if (!m_read.Active)
        return;
    HourglassCursor hourglass;
    const std::size_t before = m_read.Count;
    try {
        readChunk(std::numeric_limits<std::int32_t>::max());
    } catch (const EMySqlReadRefused&) {
        readRefused();
        throw;
    }
    const int top = grListMsg->TopRow();
    const int first = std::max<int>(top, static_cast<int>(before) + 1);
    const int last = std::min<int>(top + grListMsg->VisibleRowCount(), static_cast<int>(m_read.Count));
    if (first <= last)
        grListMsgLoadPage(first, last);
    finishRead();
    grListMsg->viewport()->update();
}

void TMsgListPanel::ShowReadWaiting()
{
    if (!m_readingList)
        return;
    {
        const orv::ScopedFlag building(m_buildingList);
        grListMsg->SetRecordCount(0, 1, true);
    }
    grListMsg->viewport()->repaint();
}

void TMsgListPanel::RefreshMsgList(bool KeepCurrent)
{
    const TDataNode* node = m_host.ListNode();
    if (!node)
        return;
    int folder = 0;
    int msg = -1;
    if (!KeepCurrent || !GetCurrentMsg(folder, msg))
        msg = -1;
    LoadMsgList(node->ID, msg);
}

bool TMsgListPanel::GetCurrentMsg(int& FolderID, int& MsgID)
{
    const TDataNode* node = m_host.ListNode();
    int row = grListMsg->Row();
    if (node && !rowRead(row) && m_read.Active) {
        completeRead();
        row = grListMsg->Row();
    }
    if (m_msgList.empty() || row < 1 || static_cast<std::size_t>(row) > m_msgList.size() || !node)
        return false;
    FolderID = node->ID;
    MsgID = m_msgList[static_cast<std::size_t>(row - 1)].ID;
    return true;
}

void TMsgListPanel::UpdateListStatus(int FolderID, int Count)
{
    int pending = 0;
    if (Count > 0 && m_listKind != FolderKindAccount && FolderID > 0)
        if (TMySQLClient* conn = SharedMySQLClient())
            pending = orv::mainwin::countMsgListPending(conn, FolderID);
    m_host.SetStatusText(orv::text::fromWin1252(orv::mainwin::MsgListStatusText(m_listKind, Count, pending)));
}

void TMsgListPanel::grListMsgLoadPage(int IndIni, int IndFin)
{
    // Rows whose ID has not come yet stay empty until their chunk does.
    IndFin = std::min<int>(IndFin, static_cast<int>(m_read.Count));
    IndIni = std::max(IndIni, 1);
    if (IndIni > IndFin)
        return;
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn || m_readsHeld)
        return;
    try {
        LoadMsgListPage(conn, IndIni, IndFin, m_order, m_listKind == NodeKindCase, computeListRights(), grListMsg,
                        m_msgList);
    } catch (const EMySqlReadRefused&) {
        // Told once: the pages that the same scroll or drag brings, and the paints, read nothing
        // more until the user turns to the list again (a key or a click in it) or opens a list.
        m_readsHeld = true;
        m_host.SetStatusText(orv::text::fromWin1252(MsgListReadRefused));
        throw;
    }
    // Rows the read left unloaded are gone meanwhile: their paint does not read them again.
    for (int row = IndIni; row <= IndFin; ++row)
        if (const TArIDMsgEle& ele = m_msgList[static_cast<std::size_t>(row - 1)]; !ele.Loaded)
            m_rowsLeftUnloaded.insert(ele.ID);
}

void TMsgListPanel::rowWanted(int row)
{
    if (m_rowsLeftUnloaded.contains(m_msgList[static_cast<std::size_t>(row - 1)].ID))
        return;
    if (m_rowsWanted) {
        m_rowsWanted->first = std::min(m_rowsWanted->first, row);
        m_rowsWanted->last = std::max(m_rowsWanted->last, row);
        return;
    }
    // One request for every row a paint (or several before the loop runs again) found unloaded.
    m_rowsWanted = TRowRange{row, row};
    const unsigned generation = m_read.Generation;
    QTimer::singleShot(0, this, [this, generation] { loadWantedRows(generation); });
}

void TMsgListPanel::loadWantedRows(unsigned generation)
{
    const std::optional<TRowRange> wanted = std::exchange(m_rowsWanted, std::nullopt);
    if (!wanted || generation != m_read.Generation || m_readsHeld || !SharedMySQLClient())
        return;
    // Only what is still on screen: a scroll meanwhile has read its own page.
    const int top = grListMsg->TopRow();
    int first = std::max(wanted->first, top);
    const int last = std::min(wanted->last, top + grListMsg->VisibleRowCount());
    while (first <= last && rowRead(first) && m_msgList[static_cast<std::size_t>(first - 1)].Loaded)
        ++first;
    if (first > last)
        return;
    orv::ui::runGuarded([&] {
        grListMsgLoadPage(first, last);
        return true;
    });
    grListMsg->viewport()->update();
}

void TMsgListPanel::grListMsgSelectCell(int Row)
{
    if (m_buildingList)
        return;
    if (!rowRead(Row))
        completeRead();
    if (rowRead(Row) && !m_msgList[static_cast<std::size_t>(Row - 1)].Loaded &&
        !m_rowsLeftUnloaded.contains(m_msgList[static_cast<std::size_t>(Row - 1)].ID)) {
        // A row off the screen (Ctrl+End, a page down): read as a list read before the grid reads
        // the page it shows. Refused, the preview shows nothing rather than the row before.
        try {
            grListMsgLoadPage(Row, Row);
        } catch (const EMySqlReadRefused&) {
            m_host.ShowMsgPreview(Row);
            throw;
        }
    }
    m_host.ShowMsgPreview(Row);
}

void TMsgListPanel::grListMsgTitleClick(int ACol)
{
    int folder = 0;
    int msg = 0;
    if (!GetCurrentMsg(folder, msg))
        return;
    if (SetMsgListOrder(grListMsg, ACol, m_order, m_sortCode))
        LoadMsgList(m_listKind == NodeKindCase ? 0 : folder, msg);
}

void TMsgListPanel::grListMsgRowSelection()
{
    m_dragArmed = false;
    m_rowJustSelected = true;
    int folder = 0;
    int msgID = 0;
    if (!GetCurrentMsg(folder, msgID))
        return;
    const TArIDMsgEle& ele = m_msgList[static_cast<std::size_t>(grListMsg->Row() - 1)];
    if (ele.ReadDenied)
        return;
    if (OpenStoredMsgByKind(SharedMySQLClient(), msgID,
                            {.FaxPage = m_host.CurrentFaxPage(), .EditorOwner = window(), .FaxOwner = window(),
                             .SmsDraftOwner = window()}))
        LoadMsgList(folder, msgID);
}

void TMsgListPanel::PopupMenuListMsgPopup()
{
    m_commands->PrepareNuovo();
    for (const orv::mainwin::TTwinItem& t : orv::mainwin::MsgListTwinItems()) {
        auto* main = window()->findChild<QAction*>(QString::fromLatin1(t.Main));
        auto* twin = PopupMenuListMsg->findChild<QAction*>(QString::fromLatin1(t.Twin));
        if (!twin) {
            // A submenu's action belongs to the main window, not to the pop-up menu.
            for (QAction* a : PopupMenuListMsg->actions())
                if (a->objectName() == QString::fromLatin1(t.Twin))
                    twin = a;
        }
        if (!main || !twin)
            continue;
        if (t.CopyVisible)
            twin->setVisible(main->isVisible());
        if (t.CopyEnabled && (!t.CopyVisible || main->isVisible()))
            twin->setEnabled(main->isEnabled());
    }
    const int selected = grListMsg->GetSelectedCount();
    popmnListMsgSelectAll->setText(selectAllCaption(*grListMsg));
    popmnListMsgSelectAll->setEnabled(selected >= 0);
}

void TMsgListPanel::mnvcMsgSelectAllClick()
{
    completeRead();
    grListMsg->ToggleSelectAll();
}

QMimeData* TMsgListPanel::MsgListDragData()
{
    TVLArrayInteger rows = grListMsg->GetSelectedRows();
    if (rows.empty())
        rows.push_back(grListMsg->Row());
    if (m_read.Active && std::any_of(rows.begin(), rows.end(), [this](int row) { return !rowRead(row); }))
        completeRead();
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(orv::mainwin::MsgIDsMimeType),
                  QByteArray::fromStdString(orv::mainwin::EncodeDragIDs(RowsToMsgIDs(m_msgList, rows))));
    return data;
}

void TMsgListPanel::listDragTakesCurrentRow()
{
    if (grListMsg->GetSelectedCount() > 1 && !grListMsg->IsRowSelected(grListMsg->Row()))
        grListMsg->ClearSelection();
}

void TMsgListPanel::startListDrag()
{
    m_dragArmed = false;
    listDragTakesCurrentRow();
    // The list is the drag's source: the folder tree takes drops from it alone.
    auto* drag = new QDrag(grListMsg);
    drag->setObjectName(QStringLiteral("MsgListDrag"));
    drag->setMimeData(MsgListDragData());
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    drag->deleteLater();
    emit dragEnded();
}

void TMsgListPanel::grListMsgMouseDown(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    orv::mainwin::TListPress press;
    press.Empty = m_msgList.empty();
    press.Ctrl = event->modifiers() & Qt::ControlModifier;
    press.LeftButton = event->button() == Qt::LeftButton;
    const int modelRow = grListMsg->rowAt(at.y());
    press.Row = modelRow < 0 ? -1 : modelRow + 1;
    press.Col = grListMsg->columnAt(at.x());
    press.ColID = press.Col < 0 ? -1 : grListMsg->GetColID(press.Col);
    press.RecordCount = grListMsg->RecordCount();
    press.Visible = press.Row >= grListMsg->TopRow() && press.Row <= grListMsg->TopRow() + grListMsg->VisibleRowCount();
    if (press.Row >= 1 && static_cast<std::size_t>(press.Row) <= m_msgList.size())
        press.ReadDenied = m_msgList[static_cast<std::size_t>(press.Row - 1)].ReadDenied;
    press.RowJustSelected = m_rowJustSelected;
    press.NodeKind = m_listKind;
    const orv::mainwin::TListPressAction action = orv::mainwin::MsgListPress(press);
    if (!press.Empty && !press.Ctrl && !press.ReadDenied)
        m_rowJustSelected = false;
    m_dragArmed = action.StartDrag;
    m_dragFrom = at;
    if (action.ToggleProcessed && m_commands->ToggleMsgProcessed(press.Row))
        UpdateListStatus(m_listFolder, grListMsg->RecordCount());
}

bool TMsgListPanel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::KeyPress)
            m_backspaceHeld = true;
        else if (!key->isAutoRepeat())
            m_backspaceHeld = false;
    } else if (type == QEvent::ApplicationDeactivate) {
        m_backspaceHeld = false;
    }
    // The user turns to the list again: its reads go out again.
    if (grListMsg && ((watched == grListMsg && type == QEvent::KeyPress) ||
                      (watched == grListMsg->viewport() && type == QEvent::MouseButtonPress)))
        m_readsHeld = false;
    if (grListMsg && watched == grListMsg && type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (orv::ui::runGuarded([&] { return grListMsgKeyDown(key->key(), key->modifiers()); }))
            return true;
    }
    if (grListMsg && watched == grListMsg->viewport()) {
        if (type == QEvent::MouseButtonPress) {
            orv::ui::runGuarded([&] {
                grListMsgMouseDown(static_cast<QMouseEvent*>(event));
                return true;
            });
        } else if (type == QEvent::MouseMove && m_dragArmed) {
            const auto* move = static_cast<QMouseEvent*>(event);
            if (!(move->buttons() & Qt::LeftButton)) {
                m_dragArmed = false;
            } else if ((move->position().toPoint() - m_dragFrom).manhattanLength() >=
                       QApplication::startDragDistance()) {
                startListDrag();
                return true;
            }
        } else if (type == QEvent::MouseButtonRelease) {
            m_dragArmed = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMsgListPanel::writeTitleRow()
{
    static const char* titles[8] = {"", "", "", "Ricezione/Invio", "Da", "A", "Oggetto", "Creazione"};
    for (int id = 0; id < 8; ++id)
        grListMsg->SetCellID(id, 0, titles[id]);
    // The design widths are minimums: a title never shows cut, whatever the font and scale.
    const QFontMetrics metrics = grListMsg->horizontalHeader()->fontMetrics();
    // The dates too: an unread row shows them in bold, and a cut time is of no use.
    QFont bold = grListMsg->font();
    bold.setBold(true);
    const int dateWidth =
        QFontMetrics(bold).horizontalAdvance(QStringLiteral("00-00-0000 00:00:00")) + 2 * metrics.averageCharWidth();
    for (int col = 0; col < grListMsg->ColCount(); ++col) {
        int needed = metrics.horizontalAdvance(grListMsg->Cells(col, 0)) + 2 * metrics.averageCharWidth();
        const int id = grListMsg->GetColID(col);
        if (id == MsgListCol::DTRxTx || id == MsgListCol::DTCreato)
            needed = std::max(needed, dateWidth);
        if (!grListMsg->Cells(col, 0).isEmpty() && grListMsg->ColWidths(col) < needed)
            grListMsg->SetColWidths(col, needed);
    }
}

bool TMsgListPanel::grListMsgKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key != Qt::Key_Delete || !m_host.MsgDeleteEnabled())
        return false;
    emit deleteRequested(modifiers.testFlag(Qt::ShiftModifier));
    return true;
}
