/*
 * Checks the decisions behind the message list: how one cell looks, which sort text a title click
 * gives, how grid rows become message IDs and what resetting a list entry leaves. For the cell
 * cases, element() turns a short row description into a list entry, the parameterised test wraps
 * it in a query, and the look that comes back is compared field by field with an expected one.
 * Small builders assemble those expected looks in layers: an icon first, then a frame or trash
 * lines over it. The sort, row and reset tests call their functions directly and share nothing
 * with the cell table.
 */
#include "MsgListDecoration.h"
#include "MsgListModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A loaded row: kind, job state, priority, then the flags that matter to a case.
struct Row {
    // The defaults describe a read e-mail with blank priority and no job, so an empty {} in the
    // table means just that and a case names only what differs from it.
    char kind = 'P';
    char job = '\0';
    char priority = ' ';
    bool unread = false;
    bool receipt = false;
    bool failed = false;
    bool trash = false;
    bool attachments = false;
};

// Turns a Row into the list entry the decision function reads.
TArIDMsgEle element(const Row& r)
{
    TArIDMsgEle e;
    // The reset has to come first: it clears the entry's fields, so any flag set before it would
    // be lost.
    InitIDMsgEle(e, 1);
    // Loaded is true for each case. The case not_loaded_kind therefore reaches the decision
    // through its zero kind and not through this flag.
    e.Loaded = true;
    e.MsgTipo = r.kind;
    e.JobStatus = r.job;
    e.Priority = r.priority;
    e.Unread = r.unread;
    e.ReceiptAwaited = r.receipt;
    e.Failed = r.failed;
    e.InTrash = r.trash;
    e.HasAttachments = r.attachments;
    return e;
}

// One cell and the look expected for it. The table fills the fields by position, so a new field in
// the middle shifts the values of the cases below. colID says which column it is and gridCol where
// it stands in the grid; high_middle_col has column 6 standing at position 4.
struct CellCase {
    const char* name;
    Row row;
    int colID;
    int gridCol;
    char folder;
    bool title;
    bool current;
    bool selected;
    TMsgCellLook expected;
};

// Builds the look of a cell that paints its own icon area. PaintIcon stays true even for image -1,
// which means that the background is painted with the given brush but no image goes on it; a
// default look, by contrast, leaves the cell to the grid.
TMsgCellLook icon(TMsgCellBrush brush, TMsgImageList list, int image)
{
    TMsgCellLook l;
    l.PaintIcon = true;
    l.Brush = brush;
    l.List = list;
    l.Image = image;
    return l;
}

// Takes the look by value and returns the changed copy, so it can be laid over icon() or over an
// empty look. The edge flags are set only for the first and the last framed column; a middle cell
// has neither.
TMsgCellLook withFrame(TMsgCellLook l, TMsgFrameColour colour, bool left, bool right)
{
    l.Frame = colour;
    l.FrameLeftEdge = left;
    l.FrameRightEdge = right;
    return l;
}

// Only the text weight differs from the default look, so a case using this also checks that no
// icon, frame or line appears.
TMsgCellLook bold()
{
    TMsgCellLook l;
    l.Bold = true;
    return l;
}

TMsgCellLook lines(TMsgCellLook l)
{
    l.TrashLines = true;
    return l;
}

// Positions run from 0 to 7. The right edge of a frame depends on this position and not on the
// column's identity: high_last_col puts column 3 at position 7 and expects the edge there.
constexpr int lastCol = 7;
using B = TMsgCellBrush;
using L = TMsgImageList;
using F = TMsgFrameColour;

class MsgListCellLook : public ::testing::TestWithParam<CellCase> {};

// Runs one table case. The checks are EXPECT and not ASSERT, so a wrong case reports each
// differing field in one run.
TEST_P(MsgListCellLook, DecidesIconsAndDecorations)
{
    const CellCase& c = GetParam();
    const TArIDMsgEle e = element(c.row);
    TMsgCellQuery q;
    q.ColID = c.colID;
    q.GridCol = c.gridCol;
    q.LastGridCol = lastCol;
    q.TitleRow = c.title;
    // A title cell belongs to no message, so it gets a null entry. For other cells the query
    // points at the local e, which must outlive the call below.
    q.Ele = c.title ? nullptr : &e;
    q.FolderKind = c.folder;
    q.Current = c.current;
    q.Selected = c.selected;
    const TMsgCellLook got = DecideMsgListCell(q);
    const TMsgCellLook& x = c.expected;
    EXPECT_EQ(got.PaintIcon, x.PaintIcon);
    EXPECT_EQ(got.Brush, x.Brush);
    EXPECT_EQ(got.List, x.List);
    EXPECT_EQ(got.Image, x.Image);
    EXPECT_EQ(got.Bold, x.Bold);
    EXPECT_EQ(got.TrashLines, x.TrashLines);
    EXPECT_EQ(got.Cross, x.Cross);
    EXPECT_EQ(got.Frame, x.Frame);
    EXPECT_EQ(got.FrameLeftEdge, x.FrameLeftEdge);
    EXPECT_EQ(got.FrameRightEdge, x.FrameRightEdge);
}

// The cross is an extra mark over the normal fax image, so the image itself stays the one of a fax
// without a job.
TMsgCellLook failedKind()
{
    TMsgCellLook l = icon(B::Unchanged, L::Kind, MsgKindImage::Fax);
    l.Cross = true;
    return l;
}

// After the name and the row, the values are column ID, grid position, folder kind, title,
// current, selected and the expected look. For example attachment_current_selected ends in true,
// true and expects the red brush, while current alone gives Highlight and selected alone Maroon.
// The lambda at the end takes the test name from the case, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cells, MsgListCellLook, ::testing::Values(
    // Column 0: unread, receipt, outbox.
    CellCase{"unread_inbox_state", {.unread = true}, 0, 0, 'I', false, false, false,
             icon(B::Fixed, L::State, MsgStateImage::Unread)},
    CellCase{"unread_outbox_state", {.unread = true}, 0, 0, 'O', false, false, false,
             icon(B::Fixed, L::State, MsgStateImage::InProcessing)},
    CellCase{"receipt_awaited_state", {.receipt = true}, 0, 0, 'S', false, false, false,
             icon(B::Fixed, L::State, MsgStateImage::ReceiptAwaited)},
    CellCase{"receipt_in_outbox_no_image", {.receipt = true}, 0, 0, 'O', false, false, false,
             icon(B::Fixed, L::State, -1)},
    CellCase{"read_row_state_left_to_grid", {}, 0, 0, 'I', false, false, false, TMsgCellLook{}},
    CellCase{"title_state_outbox", {}, 0, 0, 'O', true, false, false,
             icon(B::Fixed, L::State, MsgStateImage::OutboxTitle)},
    CellCase{"title_state_elsewhere", {}, 0, 0, 'I', true, false, false, icon(B::Fixed, L::State, -1)},
    // Bold: unread outside an outbox, never with a receipt awaited, text columns only.
    CellCase{"unread_inbox_bold", {.unread = true}, 3, 3, 'I', false, false, false, bold()},
    CellCase{"unread_search_bold", {.unread = true}, 7, 7, ' ', false, false, false, bold()},
    CellCase{"unread_outbox_not_bold", {.unread = true}, 3, 3, 'O', false, false, false, TMsgCellLook{}},
    CellCase{"receipt_never_bold", {.unread = true, .receipt = true}, 4, 4, 'I', false, false, false,
             TMsgCellLook{}},
    // Column 1: kinds and job states.
    CellCase{"email", {}, 1, 1, 'I', false, false, false, icon(B::Unchanged, L::Kind, MsgKindImage::EMail)},
    CellCase{"email_draft", {.kind = 'B'}, 1, 1, 'O', false, false, false,
             icon(B::Unchanged, L::Kind, MsgKindImage::EMailDraft)},
    CellCase{"fax_no_job", {.kind = 'F'}, 1, 1, 'I', false, false, false, icon(B::Unchanged, L::Kind, MsgKindImage::Fax)},
    CellCase{"fax_sending", {.kind = 'F', .job = 'R'}, 1, 1, 'O', false, false, false,
             icon(B::Unchanged, L::Kind, MsgKindImage::FaxSending)},
    CellCase{"fax_blocked", {.kind = 'F', .job = 'B'}, 1, 1, 'O', false, false, false,
             icon(B::Unchanged, L::Kind, MsgKindImage::FaxWaiting)},
    CellCase{"fax_retry", {.kind = 'F', .job = 'S'}, 1, 1, 'O', false, false, false,
             icon(B::Unchanged, L::Kind, MsgKindImage::FaxWaiting)},
    CellCase{"fax_modem", {.kind = 'F', .job = 'W'}, 1, 1, 'O', false, false, false,
             icon(B::Unchanged, L::Kind, MsgKindImage::FaxWaiting)},
    CellCase{"fax_scheduled", {.kind = 'F', .job = 'P'}, 1, 1, 'O', false, false, false,
             icon(B::Unchanged, L::Kind, MsgKindImage::FaxScheduled)},
    CellCase{"fax_unknown_job", {.kind = 'F', .job = 'Z'}, 1, 1, 'O', false, false, false,
             icon(B::Unchanged, L::Kind, MsgKindImage::Fax)},
    CellCase{"sms", {.kind = 'S'}, 1, 1, 'I', false, false, false, icon(B::Unchanged, L::Kind, MsgKindImage::SMS)},
    CellCase{"flash_sms", {.kind = 'S', .priority = 'S'}, 1, 1, 'I', false, false, false,
             icon(B::Unchanged, L::Kind, MsgKindImage::FlashSMS)},
    CellCase{"sms_draft", {.kind = 'U'}, 1, 1, 'O', false, false, false,
             icon(B::Unchanged, L::Kind, MsgKindImage::SMSDraft)},
    CellCase{"flash_sms_draft", {.kind = 'U', .priority = 'S'}, 1, 1, 'O', false, false, false,
             icon(B::Unchanged, L::Kind, MsgKindImage::FlashSMSDraft)},
    CellCase{"unknown_kind", {.kind = 'X'}, 1, 1, 'I', false, false, false, icon(B::Unchanged, L::Kind, -1)},
    CellCase{"not_loaded_kind", {.kind = '\0'}, 1, 1, 'I', false, false, false, icon(B::Unchanged, L::Kind, -1)},
    CellCase{"title_kind", {}, 1, 1, 'I', true, false, false, icon(B::Unchanged, L::Kind, -1)},
    // Column 2: attachment brushes.
    CellCase{"attachment_plain", {.attachments = true}, 2, 2, 'I', false, false, false,
             icon(B::Base, L::State, MsgStateImage::Attachment)},
    CellCase{"attachment_current", {.attachments = true}, 2, 2, 'I', false, true, false,
             icon(B::Highlight, L::State, MsgStateImage::AttachmentDark)},
    CellCase{"attachment_current_selected", {.attachments = true}, 2, 2, 'I', false, true, true,
             icon(B::Red, L::State, MsgStateImage::AttachmentDark)},
    CellCase{"attachment_selected", {.attachments = true}, 2, 2, 'I', false, false, true,
             icon(B::Maroon, L::State, MsgStateImage::AttachmentDark)},
    CellCase{"no_attachment_left_to_grid", {}, 2, 2, 'I', false, true, true, TMsgCellLook{}},
    CellCase{"title_attachment", {}, 2, 2, 'I', true, false, false,
             icon(B::Fixed, L::State, MsgStateImage::Attachment)},
    // Priority frames: red for high, aqua for low, none for blank; edges in the first and last column.
    CellCase{"high_first_col", {.priority = 'A'}, 1, 1, 'I', false, false, false,
             withFrame(icon(B::Unchanged, L::Kind, MsgKindImage::EMail), F::Red, true, false)},
    CellCase{"high_middle_col", {.priority = 'A'}, 6, 4, 'I', false, false, false,
             withFrame(TMsgCellLook{}, F::Red, false, false)},
    CellCase{"high_last_col", {.priority = 'A'}, 3, lastCol, 'I', false, false, false,
             withFrame(TMsgCellLook{}, F::Red, false, true)},
    CellCase{"low_draft_aqua", {.kind = 'B', .priority = 'B'}, 5, 5, 'O', false, false, false,
             withFrame(TMsgCellLook{}, F::Aqua, false, false)},
    CellCase{"blank_priority_no_frame", {.priority = ' '}, 5, 5, 'I', false, false, false, TMsgCellLook{}},
    CellCase{"flash_sms_no_frame", {.kind = 'S', .priority = 'S'}, 5, 5, 'I', false, false, false, TMsgCellLook{}},
    CellCase{"fixed_column_no_frame", {.priority = 'A', .unread = true}, 0, 0, 'I', false, false, false,
             icon(B::Fixed, L::State, MsgStateImage::Unread)},
    // Failed: a cross over the kind icon only, and no frame.
    CellCase{"failed_fax_cross", {.kind = 'F', .failed = true}, 1, 1, 'O', false, false, false, failedKind()},
    CellCase{"failed_mail_no_frame", {.priority = 'A', .failed = true}, 4, 4, 'S', false, false, false,
             TMsgCellLook{}},
    // Trash lines: a trashed row in a list that mixes folders, not in the trash itself nor column 0.
    CellCase{"trash_lines", {.trash = true}, 6, 6, ' ', false, false, false, lines(TMsgCellLook{})},
    CellCase{"trash_lines_on_icon", {.trash = true}, 1, 1, ' ', false, false, false,
             lines(icon(B::Unchanged, L::Kind, MsgKindImage::EMail))},
    CellCase{"trash_in_trash_no_lines", {.trash = true}, 6, 6, 'T', false, false, false, TMsgCellLook{}}),
    [](const auto& info) { return std::string(info.param.name); });

// The query names a column but no entry, and it is not marked as a title. The decision has to cope
// with the missing entry instead of reading through it.
TEST(MsgListCell, EmptyListDrawsNothing)
{
    TMsgCellQuery q;
    q.ColID = 1;
    q.GridCol = 1;
    const TMsgCellLook got = DecideMsgListCell(q);
    EXPECT_FALSE(got.PaintIcon || got.Bold || got.Cross || got.TrashLines);
}

// The order text and the code are carried from call to call, because a click on the column already
// sorted by reverses it. The steps therefore depend on each other and cannot be reordered.
TEST(MsgListOrder, TitleClicksSortAndReverse)
{
    AnsiString order = DefaultMsgListOrder;
    int code = 0;
    ASSERT_TRUE(SetMsgListOrder(MsgListCol::From, order, code));
    // The ID follows the clicked column as a second key, so messages with equal values keep a
    // fixed order. It is reversed together with the first key, which makes the descending list the
    // exact mirror of the ascending one.
    EXPECT_EQ(order, "CONCAT(Messaggi.MsgFromEx, Messaggi.MsgFrom), Messaggi.ID");
    EXPECT_EQ(code, 4);
    ASSERT_TRUE(SetMsgListOrder(MsgListCol::From, order, code));
    EXPECT_EQ(order, "CONCAT(Messaggi.MsgFromEx, Messaggi.MsgFrom) DESC, Messaggi.ID DESC");
    // The code keeps its number and changes its sign when the direction turns: 4 ascending, -4
    // descending.
    EXPECT_EQ(code, -4);
    // A different column starts ascending again, although the order before it was descending.
    ASSERT_TRUE(SetMsgListOrder(MsgListCol::DTRxTx, order, code));
    EXPECT_EQ(order, "Messaggi.DTRxTx, Messaggi.ID");
    ASSERT_TRUE(SetMsgListOrder(MsgListCol::DTRxTx, order, code));
    EXPECT_EQ(order, "Messaggi.DTRxTx DESC, Messaggi.ID DESC");
    // The third click on the same column returns to ascending, hence the positive code 3.
    ASSERT_TRUE(SetMsgListOrder(MsgListCol::DTRxTx, order, code));
    EXPECT_EQ(code, 3);
    // Each of these is a change of column, so the loop ends on an ascending DTCreato with code 7,
    // the values the next checks expect to stay unchanged.
    for (const int id : {MsgListCol::Subject, MsgListCol::To, MsgListCol::DTCreato})
        EXPECT_TRUE(SetMsgListOrder(id, order, code));
    EXPECT_EQ(order, "Messaggi.DTCreato, Messaggi.ID");

    // Icon columns and unknown identifiers change nothing.
    const AnsiString before = order;
    for (const int id : {0, 1, 2, 8, -3}) {
        EXPECT_FALSE(SetMsgListOrder(id, order, code)) << id;
        EXPECT_EQ(order, before);
        EXPECT_EQ(code, 7);
    }
}

// Rows are grid rows counted from 1, with the title above them, so row 3 stands for values[2].
struct RowsCase {
    const char* name;
    TVLArrayInteger values;
    TVLArrayInteger rows;
    TVLArrayInteger expected;
};

class RowsToIDsTable : public ::testing::TestWithParam<RowsCase> {};

TEST_P(RowsToIDsTable, ReplacesRowsByValues)
{
    const RowsCase& c = GetParam();
    // RowsToIDs overwrites the rows with the IDs in place. It works on a copy because c.rows is
    // needed again for the second form below.
    TVLArrayInteger rows = c.rows;
    RowsToIDs(c.values, rows);
    EXPECT_EQ(rows, c.expected);

    // The message list's form gives the same IDs.
    TArIDMsg list(c.values.size());
    // Entry i gets the ID values[i], so both forms see the same positions: with 10, 20, 30, 40,
    // row 3 is list[2] and gives 30.
    for (std::size_t i = 0; i < c.values.size(); ++i)
        InitIDMsgEle(list[i], c.values[i]);
    EXPECT_EQ(RowsToMsgIDs(list, c.rows), c.expected);
}

// The result follows the order of the rows and not that of the values. It may be shorter than the
// input: rows 0, 2, 3, -1 against two values leave only row 2, which gives 20. A row named twice
// gives its ID twice.
INSTANTIATE_TEST_SUITE_P(Rows, RowsToIDsTable, ::testing::Values(
    RowsCase{"in_selection_order", {10, 20, 30, 40}, {3, 1, 4}, {30, 10, 40}},
    RowsCase{"single", {10}, {1}, {10}},
    RowsCase{"empty_values", {}, {1, 2}, {}},
    RowsCase{"empty_rows", {10, 20}, {}, {}},
    RowsCase{"outside_dropped", {10, 20}, {0, 2, 3, -1}, {20}},
    RowsCase{"repeated", {10, 20}, {2, 2}, {20, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MsgListRow, InitClearsEveryField)
{
    TArIDMsgEle e;
    // The fields are dirtied first, since on a new entry a reset that forgot one of them could go
    // unnoticed.
    e.Loaded = e.Unread = e.RightsKnown = e.ReadDenied = true;
    e.MsgTipo = 'F';
    e.IDCartellaMsg = 30;
    InitIDMsgEle(e, 42);
    EXPECT_EQ(e.ID, 42);
    EXPECT_FALSE(e.Loaded || e.Unread || e.RightsKnown || e.ReadDenied);
    EXPECT_EQ(e.MsgTipo, '\0');
    EXPECT_EQ(e.IDCartellaMsg, 0);
}

} // namespace
