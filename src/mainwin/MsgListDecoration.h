#pragma once

// What a cell of a message list looks like beyond its text: the icons of the three icon columns
// with their background, bold text, the lines of a row in the trash, the cross of a failed
// message and the priority frame around a whole row. A pure decision, so every case can be tested
// without painting; the grid code paints what it says.

#include "MsgListModel.h"

// Indexes of ImageListMsgTipo (the kind column).
namespace MsgKindImage {
inline constexpr int EMail = 0;
inline constexpr int Fax = 1;           // no job state, or one without an icon of its own
inline constexpr int SMS = 2;
inline constexpr int FlashSMS = 3;
inline constexpr int EMailDraft = 4;
inline constexpr int SMSDraft = 5;
inline constexpr int FlashSMSDraft = 6;
inline constexpr int FaxSending = 7;    // job state 'R'
inline constexpr int FaxWaiting = 8;    // job states 'B', 'S', 'W'
inline constexpr int FaxScheduled = 9;  // job state 'P'
inline constexpr int Count = 10;
} // namespace MsgKindImage

// Indexes of ImageListgrListMsg (the state and attachment columns).
namespace MsgStateImage {
inline constexpr int Attachment = 0;     // on a light background
inline constexpr int OutboxTitle = 1;
inline constexpr int AttachmentDark = 2; // on the current or a selected row
inline constexpr int Unread = 3;
inline constexpr int InProcessing = 4;   // outbox message not released yet
inline constexpr int ReceiptAwaited = 5;
inline constexpr int Count = 6;
} // namespace MsgStateImage

enum class TMsgCellBrush { Unchanged, Fixed, Base, Highlight, Red, Maroon };
enum class TMsgImageList { None, Kind, State };
enum class TMsgFrameColour { None, Red, Aqua };

// The cell asked about.
struct TMsgCellQuery {
    int ColID = 0;               // column identifier
    int GridCol = 0;             // column position
    int LastGridCol = 0;         // position of the last column
    bool TitleRow = false;
    const TArIDMsgEle* Ele = nullptr;   // the data row's element; null on the title row
    char FolderKind = ' ';       // Cartelle.Tipo of the folder shown; ' ' for search lists
    bool Current = false;        // the grid's current row
    bool Selected = false;       // in the grid's multiple selection
};

struct TMsgCellLook {
    // The icon cell is painted here: filled with Brush, then Image of List centred (none when
    // Image is -1). False: the grid's own drawing stays.
    bool PaintIcon = false;
    TMsgCellBrush Brush = TMsgCellBrush::Unchanged;
    TMsgImageList List = TMsgImageList::None;
    int Image = -1;

    bool Bold = false;
    bool TrashLines = false;     // two silver lines across the cell
    bool Cross = false;          // a red cross over the kind icon
    TMsgFrameColour Frame = TMsgFrameColour::None;
    bool FrameLeftEdge = false;  // the frame's left side runs in this cell
    bool FrameRightEdge = false; // the frame's right side runs in this cell
};

[[nodiscard]] TMsgCellLook DecideMsgListCell(const TMsgCellQuery& cell);

// The kind icon of a loaded row; -1 for a kind without one.
[[nodiscard]] int MsgKindImageOf(const TArIDMsgEle& ele);
