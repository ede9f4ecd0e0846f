/*
 * Decides how one cell of the message list is drawn, from the query alone and with no state kept
 * between calls. The look starts as one that changes nothing; the icon step fills in background
 * and image for the icon columns, then the row decorations are added independently, so a cell left
 * to the grid's own drawing can still be framed or struck through.
 */
#include "MsgListDecoration.h"

#include "TextChars.h"

namespace {

// Steps of the icon columns (0 to 2); PaintIcon false leaves the grid's own drawing.
void decideIcon(const TMsgCellQuery& cell, TMsgCellLook& look)
{
    const TArIDMsgEle* e = cell.Ele;
    switch (cell.ColID) {
    case MsgListCol::State:
        if (!cell.TitleRow && !(e->Unread || e->ReceiptAwaited))
            return;
        look.PaintIcon = true;
        look.Brush = TMsgCellBrush::Fixed;
        look.List = TMsgImageList::State;
        // In an outbox, Unread selects the processing icon, and a row that only awaits a receipt
        // is filled without an image. In other folders an awaited receipt wins over Unread when
        // both are set.
        if (cell.TitleRow)
            look.Image = cell.FolderKind == 'O' ? MsgStateImage::OutboxTitle : -1;
        else if (cell.FolderKind == 'O')
            look.Image = e->Unread ? MsgStateImage::InProcessing : -1;
        else
            look.Image = e->ReceiptAwaited ? MsgStateImage::ReceiptAwaited : MsgStateImage::Unread;
        return;
    case MsgListCol::Kind:
        look.PaintIcon = true;
        // The brush stays Unchanged here, unlike in the other two icon columns.
        look.List = TMsgImageList::Kind;
        look.Image = cell.TitleRow ? -1 : MsgKindImageOf(*e);
        return;
    case MsgListCol::Attachment:
        if (!cell.TitleRow && !e->HasAttachments)
            return;
        look.PaintIcon = true;
        look.List = TMsgImageList::State;
        if (cell.TitleRow) {
            look.Brush = TMsgCellBrush::Fixed;
            look.Image = MsgStateImage::Attachment;
        } else if (cell.Current) {
            // Current is tested before Selected: a row that is both gets Red, one only current
            // Highlight, one only selected Maroon.
            look.Brush = cell.Selected ? TMsgCellBrush::Red : TMsgCellBrush::Highlight;
            look.Image = MsgStateImage::AttachmentDark;
        } else if (cell.Selected) {
            look.Brush = TMsgCellBrush::Maroon;
            look.Image = MsgStateImage::AttachmentDark;
        } else {
            look.Brush = TMsgCellBrush::Base;
            look.Image = MsgStateImage::Attachment;
        }
        return;
    default:
        return;
    }
}

} // namespace

int MsgKindImageOf(const TArIDMsgEle& ele)
{
    // Priority 'S' changes the icon of kinds 'S' and 'U' only; on an e-mail it shows as a red
    // frame instead.
    const bool flash = ele.Priority == 'S';
    switch (ele.MsgTipo) {
    case 'P': return MsgKindImage::EMail;
    case 'B': return MsgKindImage::EMailDraft;
    case 'S': return flash ? MsgKindImage::FlashSMS : MsgKindImage::SMS;
    case 'U': return flash ? MsgKindImage::FlashSMSDraft : MsgKindImage::SMSDraft;
    case 'F':
        switch (ele.JobStatus) {
        case 'B':
        case 'S':
        case 'W': return MsgKindImage::FaxWaiting;
        case 'P': return MsgKindImage::FaxScheduled;
        case 'R': return MsgKindImage::FaxSending;
        default: return MsgKindImage::Fax;
        }
    default: return -1;   // written by a newer or foreign client: no icon
    }
}

TMsgCellLook DecideMsgListCell(const TMsgCellQuery& cell)
{
    TMsgCellLook look;
    // A data row without an element keeps the default look; the icon step and the decorations
    // below dereference Ele and rely on this.
    if (!cell.TitleRow && !cell.Ele)
        return look;
    if (cell.ColID >= MsgListCol::State && cell.ColID <= MsgListCol::Attachment)
        decideIcon(cell, look);
    // The title row must leave here, as its Ele is null. A cell at position 0 keeps its icon but
    // gets no decoration.
    if (cell.TitleRow || cell.GridCol <= 0)
        return look;

    // Decorations of a data row, whether or not an icon was painted: the frame must close around
    // the whole row.
    const TArIDMsgEle& e = *cell.Ele;
    look.Bold = cell.FolderKind != 'O' && e.Unread && !e.ReceiptAwaited && cell.ColID >= MsgListCol::DTRxTx;
    look.TrashLines = cell.FolderKind != 'T' && e.InTrash && cell.ColID != MsgListCol::State;
    // Failure takes precedence over priority: a failed e-mail of priority 'B' gets the cross in
    // its kind column and no frame.
    if (e.Failed) {
        look.Cross = cell.ColID == MsgListCol::Kind;
    } else if ((e.MsgTipo == 'P' || e.MsgTipo == 'B') && !orv::chars::isBlank(e.Priority)) {
        look.Frame = e.Priority == 'B' ? TMsgFrameColour::Aqua : TMsgFrameColour::Red;
        // The edges go by position, not by column identifier: with LastGridCol 8, cell 1 closes
        // the left side, cell 8 the right, and cells 2 to 7 neither.
        look.FrameLeftEdge = cell.GridCol == 1;
        look.FrameRightEdge = cell.GridCol == cell.LastGridCol;
    }
    return look;
}
