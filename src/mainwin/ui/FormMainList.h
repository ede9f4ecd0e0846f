#pragma once

// The message list of the main window (the upper part over the preview): the grid, its pop-up
// menu, and what it lists. It owns the rows and their order, the kind and folder of the node
// listed, the reading of a long folder in chunks, the rights the rows are read under, the drag
// that starts from it and the Backspace key's state. What it needs of the window around it comes
// through IMsgListHost; the commands a row's click or the pop-up menu start come through
// IMsgListCommands; what the window must do comes out as signals.

#include "FileIcons.h"
#include "MsgListModel.h"
#include "MsgListRules.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class QAction;
class QMenu;
class QMimeData;
class QMouseEvent;
class TBXVLStringGrid;
struct TDataNode;

// What the list asks of the window it sits in.
class IMsgListHost {
public:
    // The node whose list is shown; null when none is selected.
    [[nodiscard]] virtual const TDataNode* ListNode() const = 0;
    // The node of the tree that shows `folderID`: the selected one when it does, else the first in
    // tree order; null when none does.
    [[nodiscard]] virtual const TDataNode* NodeShowing(int folderID) const = 0;
    // The commands of row `Row` once it is current, and its preview.
    virtual void ShowMsgPreview(int Row) = 0;
    // The list was rebuilt, empty or not: the preview follows.
    virtual void ShowListEmpty(bool empty) = 0;
    // Applies command states to the actions of the window by object name.
    virtual void ApplyCommandStates(const std::vector<orv::mainwin::TItemState>& states) = 0;
    virtual void SetStatusText(const QString& text) = 0;
    [[nodiscard]] virtual bool LumaqActive() const noexcept = 0;
    // The fax page the preview shows (a fax opens on it).
    [[nodiscard]] virtual int CurrentFaxPage() const = 0;
    // Whether the delete command may run now (the Delete key follows it).
    [[nodiscard]] virtual bool MsgDeleteEnabled() const = 0;

protected:
    ~IMsgListHost() = default;
};

// The commands the list starts on its rows. The window carries them out; a test may stand in for
// it (TMsgListPanel::SetCommands).
class IMsgListCommands {
public:
    // Before the pop-up menu opens: the "Nuovo" items are prepared.
    virtual void PrepareNuovo() = 0;
    // A click on the first column of row `Row` flips its processed flag; true when it changed.
    virtual bool ToggleMsgProcessed(int Row) = 0;

protected:
    ~IMsgListCommands() = default;
};

class TMsgListPanel : public QWidget {
    Q_OBJECT
public:
    TMsgListPanel(IMsgListHost& host, IMsgListCommands& commands, QWidget* parent);
    ~TMsgListPanel() override;

    // Controls (object names as given).
    TBXVLStringGrid* grListMsg = nullptr;
    QMenu* PopupMenuListMsg = nullptr;
    QAction* popmnListMsgApri = nullptr;
    QAction* popmnListMsgSelectAll = nullptr;

    // Puts `commands` in place of the ones the list starts; returns those it replaced.
    IMsgListCommands& SetCommands(IMsgListCommands& commands);

    // Rebuilds the message list of folder `FolderID` (0 or less: of the selected node) and makes
    // message `MsgID`'s row current (row 1 when it is not listed), then previews it.
    void LoadMsgList(int FolderID, int MsgID);
    // Empties the list, its count included, for folder `FolderID` before the first read of a new
    // folder: while that folder's own rows are read, or when they cannot be, the window never shows
    // another folder's rows under it. Reads still to come of the list before are dropped.
    void ClearForFolder(int FolderID);
    // A read waits for another workstation (ReadWaitNotice): while it is LoadMsgList's, the list
    // shows no rows until its own come, never those of the list before.
    void ShowReadWaiting();
    // Rebuilds the list of the selected node, keeping the current message when asked and there is one.
    void RefreshMsgList(bool KeepCurrent);
    // The selected node's folder and the current row's message; false when the list is empty,
    // the current row lies beyond it or no node is selected.
    // A current row whose ID has not come yet completes the read first.
    [[nodiscard]] bool GetCurrentMsg(int& FolderID, int& MsgID);
    // The status text of the list of `FolderID` holding `Count` messages.
    void UpdateListStatus(int FolderID, int Count);
    // The titles of the columns, each wide enough for its title.
    void writeTitleRow();

    // A long list of a plain folder is read in chunks: the first one at once, the others from the
    // event loop (sizes settable for tests).
    int MsgListFirstChunk = 200;
    int MsgListChunk = 25000;
    // Whether IDs of the list are still to come; how many have come.
    [[nodiscard]] bool MsgListReading() const noexcept { return m_read.Active; }
    [[nodiscard]] std::size_t MsgListReadCount() const noexcept { return m_read.Count; }
    // False from the first page of a long folder until its count has sized the list.
    [[nodiscard]] bool MsgListCounted() const noexcept { return m_read.Counted; }
    // What the list being read lists.
    [[nodiscard]] const orv::mainwin::TListSelection& MsgListSelection() const noexcept { return m_read.Selection; }
    // Reads the IDs still to come at once (before a command or a row beyond them).
    void completeRead();
    // Whether the ID of row `row` (from 1) has come.
    [[nodiscard]] bool rowRead(int row) const noexcept
    {
        return row >= 1 && static_cast<std::size_t>(row) <= m_read.Count;
    }

    // The list's rows and its order; the rows for the commands that update one in place.
    [[nodiscard]] const TArIDMsg& MsgList() const noexcept { return m_msgList; }
    [[nodiscard]] TArIDMsg& MsgListRows() noexcept { return m_msgList; }
    [[nodiscard]] const AnsiString& MsgListOrder() const noexcept { return m_order; }
    // The kind and folder of the node whose list is shown.
    [[nodiscard]] char ListKind() const noexcept { return m_listKind; }
    [[nodiscard]] int ListFolder() const noexcept { return m_listFolder; }
    // True while a rebuild sets the grid's rows (its current row is not the one to act on yet).
    [[nodiscard]] bool BuildingList() const noexcept { return m_buildingList; }
    // Whether the rows are read under the rights of a case listing.
    [[nodiscard]] bool computeListRights() const;
    // Whether Backspace is held down now (a preview skips decoding then).
    [[nodiscard]] bool BackspaceHeld() const noexcept { return m_backspaceHeld; }
    // The drag data of the selected rows (the current row when none is selected).
    [[nodiscard]] QMimeData* MsgListDragData();
    // The select-all item's caption: it undoes a selection while there is one.
    [[nodiscard]] QString SelectAllCaption() const;

    // Grid events.
    void grListMsgLoadPage(int IndIni, int IndFin);
    void grListMsgSelectCell(int Row);
    void grListMsgTitleClick(int ACol);
    void grListMsgRowSelection();
    void PopupMenuListMsgPopup();
    void mnvcMsgSelectAllClick();
    // A key pressed in the list; true when it was used (Delete, with Shift for good).
    bool grListMsgKeyDown(int key, Qt::KeyboardModifiers modifiers);

signals:
    // Delete was pressed on the list: the selected messages are to go (for good when `definitive`).
    void deleteRequested(bool definitive);
    // A drag from the list ended.
    void dragEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMessageMenus();
    void wireMsgList();
    // Before a drag from the list: a multiple selection that leaves out the current row is
    // dropped, so that the drag carries the row the user took.
    void listDragTakesCurrentRow();
    void grListMsgMouseDown(QMouseEvent* event);
    void startListDrag();
    // Reads the IDs of `query` (none without one) for LoadMsgList, in chunks where `kind` and the
    // order allow; gives the row of message `MsgID` (1 when it is not listed).
    int readListOf(const std::optional<orv::mainwin::TListSelection>& query, char kind, int MsgID);
    // Reads the next chunk of at most `limit` IDs; false once the list has ended.
    bool readChunk(std::int64_t limit);
    // A later read of the list that another workstation held up past the read's wait: the list
    // keeps the rows that came (all of its own folder) and reads no more; the status bar says why.
    void readRefused();
    void readNextChunk(unsigned generation);
    // Asks for the next step of the read from the event loop; it waits for what the user started
    // (runAfterWaits), so a read of the list never runs between a question and the step it asked.
    void scheduleNextChunk(unsigned generation);
    // The next step of the read from the event loop: the count, or the next chunk of IDs.
    void readNextPart(unsigned generation);
    // After the read ended: the record count becomes the number read when it differs.
    void countRead();
    void finishRead();
    // A paint found row `row` (read, not loaded): one request from the event loop reads the rows
    // wanted meanwhile (loadWantedRows), as a chunk's rows are read.
    void rowWanted(int row);
    void loadWantedRows(unsigned generation);

    IMsgListHost& m_host;
    IMsgListCommands* m_commands;
    TArIDMsg m_msgList;
    AnsiString m_order = DefaultMsgListOrder;
    int m_sortCode = 0;
    char m_listKind = ' ';        // the kind of the node whose list is shown
    int m_listFolder = 0;
    bool m_buildingList = false;
    bool m_readingList = false;   // while LoadMsgList reads the rows
    // Rows a paint found not loaded, read together once the paint is over (rowWanted).
    struct TRowRange {
        int first;
        int last;
    };
    std::optional<TRowRange> m_rowsWanted;
    // IDs of the rows that a page read of this list left unloaded (gone meanwhile): their paint
    // does not ask again.
    std::unordered_set<std::int32_t> m_rowsLeftUnloaded;
    // A page read was refused: the list reads no page until the user turns to it again.
    bool m_readsHeld = false;
    bool m_rowJustSelected = false;
    bool m_backspaceHeld = false;
    bool m_dragArmed = false;
    QPoint m_dragFrom;
    struct TListRead {
        orv::mainwin::TListSelection Selection;
        std::optional<orv::mainwin::TListKey> Last;
        std::size_t Count = 0;      // rows whose ID came
        bool Active = false;        // IDs still to come
        bool Counted = true;        // false until the folder's count has sized the list
        unsigned Generation = 0;    // a rebuild drops the read of the list before
    } m_read;
    TImageList ImageListMsgTipo;
    TImageList ImageListgrListMsg;
};
