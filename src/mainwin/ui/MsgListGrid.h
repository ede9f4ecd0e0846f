#pragma once

// The message-list routines that write into a list grid: rows and pages filled from the row
// model, the icon columns and row decorations painted, the title pictures, the sort order from a
// title click.

#include "ListViewItems.h"
#include "MsgListModel.h"

#include <QRect>

#include <functional>

class QPainter;
class TBXVLStringGrid;
class TImageList;
class TMySQLClient;
class TMySQLResult;

// The two image lists every message list draws from: ImageListMsgTipo (kind icons, column 1) and
// ImageListgrListMsg (columns 0 and 2), filled with our own 16 × 16 pictures at the indexes of
// MsgKindImage and MsgStateImage.
void InitImageListMsgTipo(TImageList& list);
void InitImageListgrListMsg(TImageList& list);

// Fills the cells of grid row Row from the current row of a result of the list query.
void FillMsgListRow(TMySQLClient* conn, const TMySQLResult* Result, int Row, TArIDMsg& List, bool ComputeTrash,
                    bool ComputeRights, TBXVLStringGrid* Grid);
// Fills rows FirstRow..LastRow with one query; a row whose message is gone shows "<ELIMINATO>".
void LoadMsgListPage(TMySQLClient* conn, int FirstRow, int LastRow, const AnsiString& OrderText, bool ComputeTrash,
                     bool ComputeRights, TBXVLStringGrid* Grid, TArIDMsg& List);
// Fills one row with its own query.
void LoadMsgListRow(TMySQLClient* conn, int Row, TArIDMsg& List, TBXVLStringGrid* Grid, bool ComputeTrash,
                    bool ComputeRights);

// The owner's OnDrawCell for a message list: paints the icon of columns 0 to 2 and the row's trash
// lines, failure cross and priority frame. True when it painted an icon cell. A row not loaded yet
// gets nothing: painting never reads the database (the owner loads the row after the paint).
// FolderKind is the Cartelle.Tipo of the folder shown (' ' for searches).
bool DrawMsgListCell(TBXVLStringGrid* Grid, int ACol, int ARow, const TImageList& KindImages,
                     const TImageList& StateImages, char FolderKind, const TArIDMsg& List, QPainter& Canvas,
                     const QRect& Rect, bool Selected);
// The owner's OnCellDrawn for DrawMsgListCell: false for a cell it would leave as it is (no icon
// and no line, or a row not loaded yet).
[[nodiscard]] bool MsgListCellDrawn(const TBXVLStringGrid* Grid, int ACol, int ARow, char FolderKind,
                                    const TArIDMsg& List, bool Selected);
// The owner's OnCellBold: unread rows outside an outbox, in the text columns.
[[nodiscard]] bool MsgListCellBold(const TBXVLStringGrid* Grid, int ACol, int ARow, char FolderKind,
                                   const TArIDMsg& List);
// A list of messages from many folders (search results, infected messages): the main list's columns
// with their design widths and titles, multiple selection, and the main list's drawing of `List`
// with the two image lists, which the caller keeps while the grid paints.
void InitMixedMsgListGrid(TBXVLStringGrid* Grid, TArIDMsg& List, const TImageList& KindImages,
                          const TImageList& StateImages);

// The events of a search result on `Grid`: pages of `List` read with one statement in `OrderText`
// (which the window changes on title clicks), trash and, when in force, rights computed; the row
// change, Enter or double click on a non-empty list, and title clicks go to the window's handlers.
// Each runs guarded: a failure reaches the global handler and the grid goes on.
struct TSearchListEvents {
    std::function<void(int Row)> RowChange;
    std::function<void()> Open;
    std::function<void(int ACol)> TitleClick;
};
void WireSearchListGrid(TBXVLStringGrid* Grid, TArIDMsg& List, const AnsiString& OrderText,
                        TSearchListEvents Events);

// The pictures of the title row for a folder of kind FolderKind.
void SetMsgListTitleImages(TBXVLStringGrid* Grid, const TImageList& StateImages, char FolderKind);

// From a click on the title of column position ACol; false, nothing changed, for an icon column.
[[nodiscard]] bool SetMsgListOrder(const TBXVLStringGrid* Grid, int ACol, AnsiString& OrderText, int& SortCode);

