/*
 * Checks the cover page designer without a window: the element geometry, the pages of a layout and
 * the arithmetic of the resize handles. Stored elements use units twice as fine as the design
 * surface, so coordinates are halved for display and doubled when stored. TCoverDesign keeps the
 * current page as editable elements and puts them back into the layout when the page changes or
 * Finish is called. The handle functions are plain calculations on rectangles, fed here with
 * points and keys.
 */
#include "CoverDesign.h"
#include "CoverHandles.h"

#include "CoverFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using namespace orv::fax;
using orv::test::boxElement;
using orv::test::textElement;

namespace {

// --- An element's rectangle on the surface and back ------------------------------------------------

struct RectCase {
    const char* name;
    TCampoMF campo;
    QRect shown;
    std::int32_t top, left, height, width;   // stored back from the unchanged rectangle
};

class DesignRects : public ::testing::TestWithParam<RectCase> {};

// Storing starts from a copy of the element, so the Font check shows that only the rectangle is
// written back.
TEST_P(DesignRects, AreHalvedAndDoubledBack)
{
    const RectCase& c = GetParam();
    EXPECT_EQ(DesignRectOf(c.campo), c.shown);
    TCampoMF back = c.campo;
    StoreDesignRect(back, c.shown);
    EXPECT_EQ(back.Top, c.top);
    EXPECT_EQ(back.Left, c.left);
    EXPECT_EQ(back.Height, c.height);
    EXPECT_EQ(back.Width, c.width);
    EXPECT_EQ(back.Font, c.campo.Font);
}

constexpr std::int32_t big = std::numeric_limits<std::int32_t>::max();

// Halving drops the remainder, so 101 shows as 50 and comes back as 100; negatives go towards
// zero, -31 to -15, and are stored as 0. A line takes its thickness from the font size: size 7
// shows as 3 and stores 6, size 1 is raised to 1 and stores 2. The largest value is odd and so
// loses one.
INSTANTIATE_TEST_SUITE_P(Kinds, DesignRects, ::testing::Values(
    RectCase{"text_odd_values", boxElement('T', 101, 51, 41, 201, 10), {25, 50, 100, 20}, 100, 50, 40, 200},
    RectCase{"rectangle", boxElement('R', 400, 200, 300, 600, 6), {100, 200, 300, 150}, 400, 200, 300, 600},
    RectCase{"horizontal_size_1", boxElement('O', 80, 80, 40, 200, 1), {40, 40, 100, 1}, 80, 80, 2, 200},
    RectCase{"horizontal_size_7", boxElement('O', 80, 80, 40, 200, 7), {40, 40, 100, 3}, 80, 80, 6, 200},
    RectCase{"vertical_size_4", boxElement('V', 80, 80, 200, 40, 4), {40, 40, 2, 100}, 80, 80, 200, 4},
    RectCase{"picture", boxElement('G', 0, 0, 180, 240), {0, 0, 120, 90}, 0, 0, 180, 240},
    RectCase{"sides_below_two_become_one", boxElement('R', 10, 10, 1, -8, 1), {5, 5, 1, 1}, 10, 10, 2, 2},
    RectCase{"negative_positions_store_0", boxElement('T', -31, -11, 40, 200, 10), {-5, -15, 100, 20}, 0, 0, 40, 200},
    RectCase{"huge_values", boxElement('T', big, big, big, big, 10),
             {big / 2, big / 2, big / 2, big / 2}, big - 1, big - 1, big - 1, big - 1}),
    [](const auto& info) { return std::string(info.param.name); });

// 10 × 254 / 144 is 17.6 and gives 17, so the result is cut, not rounded. Sizes that would give
// less than a pixel give 1, and the result stops at 5000. The product for the largest size does
// not fit in 32 bits.
TEST(DesignFont, IsSizeTimes254Div144PixelsAtLeastOne)
{
    EXPECT_EQ(DesignFontPixels(10), 17);
    EXPECT_EQ(DesignFontPixels(12), 21);
    EXPECT_EQ(DesignFontPixels(0), 1);
    EXPECT_EQ(DesignFontPixels(-4), 1);
    EXPECT_EQ(DesignFontPixels(std::numeric_limits<std::int32_t>::max()), 5000);
}

// --- Fix-ups and hints ---------------------------------------------------------------------------

TEST(DesignFixUps, FollowTheKindAndNumberTheHints)
{
    // One set of counters serves the whole test, so the expected numbers depend on the order of
    // the calls.
    TDesignHintCounters counters;
    TCampoMF text = boxElement('T', 0, 0, 40, 200, 0);
    text.Font.Name.clear();
    EXPECT_EQ(PrepareDesignElement(text, counters), "T1");
    EXPECT_EQ(text.Font.Name, "Arial");
    EXPECT_EQ(text.Font.Size, 10);
    EXPECT_EQ(text.Align, 'L');
    EXPECT_EQ(text.Valore, "Campo 1");

    // Gaps are filled and nothing else: this text keeps its own wording and alignment, though it
    // still takes the next number.
    TCampoMF named = textElement(0, "Spett.le");
    named.Align = 'R';
    EXPECT_EQ(PrepareDesignElement(named, counters), "T2");
    EXPECT_EQ(named.Valore, "Spett.le");
    EXPECT_EQ(named.Align, 'R');

    TCampoMF signature = boxElement('F', 0, 0, 180, 240);
    TCampoMF picture = boxElement('G', 0, 0, 180, 240);
    EXPECT_EQ(PrepareDesignElement(signature, counters), "Immagine firma 1");
    EXPECT_EQ(PrepareDesignElement(picture, counters), "G2");   // one counter for both

    TCampoMF line = boxElement('O', 0, 0, 40, 200, 0);
    TCampoMF frame = boxElement('R', 0, 0, 40, 200, 0);
    EXPECT_EQ(PrepareDesignElement(line, counters), "L1");
    EXPECT_EQ(PrepareDesignElement(frame, counters), "R1");
    EXPECT_EQ(line.Font.Size, 1);
    EXPECT_EQ(frame.Font.Size, 1);

    // A kind the designer does not know must pass through untouched, even with the empty font name
    // and zero size that a text would have repaired.
    TCampoMF unknown = boxElement('X', 3, 5, 7, 9, 0);
    unknown.Font.Name.clear();
    const TCampoMF before = unknown;
    (void)PrepareDesignElement(unknown, counters);
    EXPECT_EQ(unknown, before);
}

struct AddCase {
    const char* name;
    TDesignKind kind;
    char tipo;
    std::int32_t top, left, height, width;
    char align;
};

class AddDefaults : public ::testing::TestWithParam<AddCase> {};

// These are the values before the fix-ups. A text starts here with a blank Align and no wording;
// AddElement is what later yields "Campo 1".
TEST_P(AddDefaults, PerKind)
{
    const AddCase& c = GetParam();
    const TCampoMF e = NewDesignElement(c.kind);
    EXPECT_EQ(e.Tipo, c.tipo);
    EXPECT_EQ(e.Top, c.top);
    EXPECT_EQ(e.Left, c.left);
    EXPECT_EQ(e.Height, c.height);
    EXPECT_EQ(e.Width, c.width);
    EXPECT_EQ(e.Align, c.align);
    EXPECT_EQ(e.WordWrap, ' ');
    EXPECT_EQ(e.Font, TRprFont{});
    EXPECT_EQ(e.Color, 0u);
    EXPECT_TRUE(e.Valore.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, AddDefaults, ::testing::Values(
    AddCase{"text", TDesignKind::Testo, 'T', 0, 0, 40, 200, ' '},
    AddCase{"rectangle", TDesignKind::Rettangolo, 'R', 0, 0, 40, 200, ' '},
    AddCase{"horizontal", TDesignKind::LineaOrizzontale, 'O', 80, 80, 40, 200, ' '},
    AddCase{"vertical", TDesignKind::LineaVerticale, 'V', 80, 80, 200, 200, ' '},
    AddCase{"picture", TDesignKind::Immagine, 'G', 0, 0, 180, 240, 'S'},
    AddCase{"signature", TDesignKind::ImmagineFirma, 'F', 0, 0, 180, 240, 'S'}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Pages ---------------------------------------------------------------------------------------

TEST(CoverDesign, AnEmptyLayoutShowsOnePageAndStoresNone)
{
    // There is a page to draw on from the start, but it is not stored while it stays empty.
    TCoverDesign design({});
    EXPECT_EQ(design.PageCount(), 1);
    EXPECT_EQ(design.CurrentPage(), 0);
    EXPECT_TRUE(design.Elements().empty());
    EXPECT_TRUE(design.Finish().empty());
}

TEST(CoverDesign, ANewTextReadsCampoWithSizeTen)
{
    // AddElement returns an ID, which Find turns into the element. The default text of 200 by 40
    // shows as 100 by 20 once halved.
    TCoverDesign design({});
    const int id = design.AddElement(TDesignKind::Testo);
    const TDesignElement* e = design.Find(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Campo.Valore, "Campo 1");
    EXPECT_EQ(e->Campo.Font.Size, 10);
    EXPECT_EQ(e->Rect, QRect(0, 0, 100, 20));
    EXPECT_EQ(e->Hint, "T1");
    const TRprMetaFile stored = design.Finish();
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored[0].size(), 1u);
    EXPECT_EQ(stored[0][0].Font.Name, "Arial");
}

TEST(CoverDesign, OkDropsEmptyPages)
{
    TCoverDesign design({{}, {textElement(10, "seconda")}});
    EXPECT_EQ(design.PageCount(), 2);
    const TRprMetaFile stored = design.Finish();
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored[0].size(), 1u);
    EXPECT_EQ(stored[0][0].Valore, "seconda");
}

TEST(CoverDesign, ChangingThePageStoresTheOneOnScreen)
{
    TCoverDesign design({{textElement(10, "prima")}, {textElement(20, "seconda")}});
    const int id = design.Elements().front().Id;
    // On the surface the element may stand at -4. Leaving the page stores 0 for the left side and
    // doubles the rest: top 30 becomes 60, width 50 becomes 100.
    design.SetRect(id, QRect(-4, 30, 50, 10));
    design.ChangePage(1);
    EXPECT_EQ(design.Elements().front().Campo.Valore, "seconda");
    ASSERT_EQ(design.Layout()[0].size(), 1u);
    EXPECT_EQ(design.Layout()[0][0].Left, 0);   // negative positions store 0
    EXPECT_EQ(design.Layout()[0][0].Top, 60);
    EXPECT_EQ(design.Layout()[0][0].Width, 100);
    design.ChangePage(0);
    // The page is rebuilt from the layout, so the left side is now 0 and the -4 is gone.
    EXPECT_EQ(design.Elements().front().Rect, QRect(0, 30, 50, 10));
}

TEST(CoverDesign, DeletingAPageShowsTheNextOrTheNewLast)
{
    // After page 1 of 0 to 2 goes, "tre" slides into position 1 and the current page number stays.
    // Deleting that one removes the last page, so the number drops to 0. A single remaining page
    // cannot be deleted.
    TCoverDesign design({{textElement(1, "uno")}, {textElement(2, "due")}, {textElement(3, "tre")}});
    design.ChangePage(1);
    ASSERT_TRUE(design.DeletePage());
    EXPECT_EQ(design.PageCount(), 2);
    EXPECT_EQ(design.CurrentPage(), 1);
    EXPECT_EQ(design.Elements().front().Campo.Valore, "tre");
    ASSERT_TRUE(design.DeletePage());
    EXPECT_EQ(design.CurrentPage(), 0);
    EXPECT_EQ(design.Elements().front().Campo.Valore, "uno");
    EXPECT_FALSE(design.CanDeletePage());
    EXPECT_FALSE(design.DeletePage());
}

TEST(CoverDesign, AddsPagesUpToOneHundred)
{
    TCoverDesign design({{textElement(1, "uno")}});
    // Starts at 1 because the design already has a page; 99 additions make 100, and each new page
    // becomes the current one.
    for (int i = 1; i < maxDesignPages; ++i)
        ASSERT_TRUE(design.AddPage());
    EXPECT_EQ(design.PageCount(), 100);
    EXPECT_EQ(design.CurrentPage(), 99);
    EXPECT_FALSE(design.CanAddPage());
    EXPECT_FALSE(design.AddPage());
    design.AddElement(TDesignKind::Rettangolo);
    const TRprMetaFile stored = design.Finish();
    ASSERT_EQ(stored.size(), 2u);   // the pages left empty go
    EXPECT_EQ(stored[1][0].Tipo, 'R');
}

TEST(CoverDesign, ElementsStoreInCreationOrderAfterDeletes)
{
    TCoverDesign design({});
    const int first = design.AddElement(TDesignKind::Testo);
    const int second = design.AddElement(TDesignKind::Rettangolo);
    const int third = design.AddElement(TDesignKind::LineaVerticale);
    design.RemoveElement(second);
    const TRprMetaFile stored = design.Finish();
    ASSERT_EQ(stored.at(0).size(), 2u);
    EXPECT_EQ(stored[0][0].Tipo, 'T');
    EXPECT_EQ(stored[0][1].Tipo, 'V');
    EXPECT_NE(first, third);
}

TEST(CoverDesign, DamagedElementsComeBackWithoutLoss)
{
    // Odd values on purpose of the check: halved and doubled they would come back as 2, 4, 6 and
    // 8, so an unknown kind has to skip that round trip.
    TCampoMF unknown = boxElement('X', 3, 5, 7, 9, 0);
    unknown.Valore = "dati";
    TCampoMF zeroFont = textElement(10, "testo");
    zeroFont.Font = {"", 0, 0};
    // The negative top is stored as 0. The width of minus two thousand million is raised to 1 on
    // the surface and stored as 2, while the left side is even and survives exactly.
    TCampoMF huge = boxElement('R', -2'000'000'000, 2'000'000'000, 2'000'000'000, -2'000'000'000, 0);
    TCoverDesign design({{unknown, zeroFont, huge}});
    const TRprMetaFile stored = design.Finish();
    ASSERT_EQ(stored.at(0).size(), 3u);
    EXPECT_EQ(stored[0][0], unknown);
    EXPECT_EQ(stored[0][1].Valore, "testo");
    EXPECT_EQ(stored[0][1].Font.Name, "Arial");
    EXPECT_EQ(stored[0][1].Font.Size, 10);
    EXPECT_EQ(stored[0][2].Top, 0);
    EXPECT_EQ(stored[0][2].Left, 2'000'000'000);
    EXPECT_EQ(stored[0][2].Width, 2);
}

TEST(CoverDesign, TextLinesAreLaidOutLikeThePrinter)
{
    TCampoMF text = textElement(0, "riga uno\r\nriga due");
    const TPageMF lines = DesignTextLines(text, QRect(0, 0, 500, 100));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Valore, "riga uno");
    EXPECT_EQ(lines[1].Valore, "riga due");
    EXPECT_EQ(lines[0].Top, 0);
    EXPECT_EQ(lines[1].Top, lines[0].Height);
    EXPECT_EQ(lines[0].Width, 1000);
}

// --- Handles -------------------------------------------------------------------------------------

namespace h = orv::fax::handles;

TEST(Handles, BoundsAreTheUnionGrownTwoAndThree)
{
    EXPECT_EQ(h::HandleBounds({QRect(10, 10, 20, 10)}), QRect(8, 8, 25, 15));
    // The union runs from (10, 0) to (60, 20), that is 50 by 20. Two more on the left and top and
    // three on the right and bottom give 55 by 25 at (8, -2).
    EXPECT_EQ(h::HandleBounds({QRect(10, 10, 20, 10), QRect(50, 0, 10, 5)}), QRect(8, -2, 55, 25));
    EXPECT_TRUE(h::HandleBounds({}).isEmpty());
}

struct HitCase {
    const char* name;
    // Counted from the top left corner of the handle bounds, not of the surface.
    QPoint point;
    bool fixedWidth, fixedHeight;
    h::THandle expected;
};

class HandleHits : public ::testing::TestWithParam<HitCase> {};

TEST_P(HandleHits, FindTheHandleUnderThePointer)
{
    const HitCase& c = GetParam();
    // A control of 20 × 10: handle bounds 25 × 15, middles at x 12 and y 7.
    EXPECT_EQ(h::HitTest(QRect(8, 8, 25, 15), c.point, c.fixedWidth, c.fixedHeight), c.expected);
}

// Corner squares are 5 wide, so x 0 to 4 and 20 to 24 hit them. Side handles reach 3 from the
// middle: x 15 still hits the top, 16 moves the control. A fixed height turns off the corners, top
// and bottom, leaving the two ends; a fixed width leaves top and bottom.
INSTANTIATE_TEST_SUITE_P(EightHandles, HandleHits, ::testing::Values(
    HitCase{"top_left", {0, 0}, false, false, h::THandle::TopLeft},
    HitCase{"top_left_edge", {4, 4}, false, false, h::THandle::TopLeft},
    HitCase{"top_right", {24, 0}, false, false, h::THandle::TopRight},
    HitCase{"bottom_left", {0, 14}, false, false, h::THandle::BottomLeft},
    HitCase{"bottom_right", {20, 10}, false, false, h::THandle::BottomRight},
    HitCase{"top", {12, 0}, false, false, h::THandle::Top},
    HitCase{"top_three_off_middle", {15, 4}, false, false, h::THandle::Top},
    HitCase{"top_four_off_middle", {16, 4}, false, false, h::THandle::Move},
    HitCase{"bottom", {12, 14}, false, false, h::THandle::Bottom},
    HitCase{"left", {0, 7}, false, false, h::THandle::Left},
    HitCase{"right", {24, 7}, false, false, h::THandle::Right},
    HitCase{"inside", {12, 7}, false, false, h::THandle::Move},
    HitCase{"fixed_height_no_corner", {0, 0}, false, true, h::THandle::Move},
    HitCase{"fixed_height_no_top", {12, 0}, false, true, h::THandle::Move},
    HitCase{"fixed_height_left_end", {0, 7}, false, true, h::THandle::Left},
    HitCase{"fixed_width_no_left", {0, 7}, true, false, h::THandle::Move},
    HitCase{"fixed_width_top_end", {12, 0}, true, false, h::THandle::Top}),
    [](const auto& info) { return std::string(info.param.name); });

struct DragCase {
    const char* name;
    h::THandle handle;
    QPoint to;     // from (100, 100)
    int grid;
    QRect expected;
};

class HandleDrags : public ::testing::TestWithParam<DragCase> {};

TEST_P(HandleDrags, GiveTheNewBounds)
{
    const DragCase& c = GetParam();
    const QRect surface(0, 0, designSurfaceWidth, designSurfaceHeight);
    EXPECT_EQ(h::DraggedBounds(QRect(8, 8, 25, 15), c.handle, {100, 100}, c.to, c.grid, c.grid, surface), c.expected);
}

// On a grid of 8 a shift of 7 moves nothing and one of 10 moves 8; a size of 35 by 20 becomes 32
// by 16. When a left or top side is dragged the opposite side stays put, so stopping at 5 leaves
// the right edge at 33: 28 + 5. The pointer is held on the surface, not the control: -500 counts
// as 0, a shift of -100, and 8 becomes -92.
INSTANTIATE_TEST_SUITE_P(Grids, HandleDrags, ::testing::Values(
    DragCase{"move_grid_1", h::THandle::Move, {107, 103}, 1, {15, 11, 25, 15}},
    DragCase{"move_grid_8", h::THandle::Move, {107, 103}, 8, {8, 8, 25, 15}},
    DragCase{"move_grid_8_further", h::THandle::Move, {110, 110}, 8, {16, 16, 25, 15}},
    DragCase{"bottom_right_grid_1", h::THandle::BottomRight, {110, 105}, 1, {8, 8, 35, 20}},
    DragCase{"bottom_right_grid_8", h::THandle::BottomRight, {110, 105}, 8, {8, 8, 32, 16}},
    DragCase{"top_left_grid_1", h::THandle::TopLeft, {103, 104}, 1, {11, 12, 22, 11}},
    DragCase{"top_left_stops_at_5", h::THandle::TopLeft, {200, 200}, 1, {28, 18, 5, 5}},
    DragCase{"right_stops_at_5", h::THandle::Right, {0, 100}, 1, {8, 8, 5, 15}},
    DragCase{"top_only_height", h::THandle::Top, {150, 96}, 1, {8, 4, 25, 19}},
    DragCase{"left_only_width", h::THandle::Left, {96, 150}, 1, {4, 8, 29, 15}},
    DragCase{"pointer_kept_on_the_surface", h::THandle::Move, {-500, -500}, 1, {-92, -92, 25, 15}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Handles, ControlsFollowAndKeysMoveOrSize)
{
    // The control takes over the change between old and new bounds: 10 right, 2 up, 5 wider, same
    // height.
    EXPECT_EQ(h::FollowBounds(QRect(10, 10, 20, 10), QRect(8, 8, 25, 15), QRect(18, 6, 30, 15)), QRect(20, 8, 25, 10));
    // Bounds 20 narrower would leave a control of width 2 at -18, so it stops at 1.
    EXPECT_EQ(h::FollowBounds(QRect(10, 10, 2, 2), QRect(8, 8, 25, 15), QRect(8, 8, 5, 15)), QRect(10, 10, 1, 2));
    EXPECT_EQ(h::ArrowStep(Qt::Key_Left), QPoint(-1, 0));
    EXPECT_EQ(h::ArrowStep(Qt::Key_Down), QPoint(0, 1));
    EXPECT_EQ(h::ArrowStep(Qt::Key_A), QPoint());
    EXPECT_EQ(h::KeyResized(QRect(0, 0, 20, 10), Qt::Key_Right, false, false), QRect(0, 0, 21, 10));
    EXPECT_EQ(h::KeyResized(QRect(0, 0, 20, 10), Qt::Key_Up, false, false), QRect(0, 0, 20, 9));
    // A key press does not shrink a side below 5, and the next check shows that a fixed side
    // ignores the keys altogether.
    EXPECT_EQ(h::KeyResized(QRect(0, 0, 20, 5), Qt::Key_Up, false, false), QRect(0, 0, 20, 5));
    EXPECT_EQ(h::KeyResized(QRect(0, 0, 20, 1), Qt::Key_Down, false, true), QRect(0, 0, 20, 1));
    EXPECT_EQ(h::ClampGrid(0), 1);
    EXPECT_EQ(h::ClampGrid(40), 32);
}

TEST(Handles, SquaresLeaveOutFixedSides)
{
    const QRect control(10, 10, 20, 10);
    const QRect bounds = h::HandleBounds({control});
    EXPECT_EQ(h::HandleSquares(bounds, {control}, false, false).size(), 8u);
    EXPECT_EQ(h::HandleSquares(bounds, {control}, false, true).size(), 2u);   // a horizontal line: its ends
    const QRect other(50, 50, 10, 10);
    // The fixed flags count for a single control; with two selected, all eight squares are back.
    EXPECT_EQ(h::HandleSquares(h::HandleBounds({control, other}), {control, other}, false, true).size(), 8u);
}

} // namespace
