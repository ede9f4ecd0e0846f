#include "BXVLStringGrid.h"
#include "Errors.h"
#include "TextQt.h"

#include <QApplication>
#include <QBackingStore>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QtMath>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

using Range = std::pair<int, int>;

// A grid on a shown window with an owner that fills rows as "r<row>c<col>" and records events.
class GridFixture : public ::testing::Test {
protected:
    QWidget host;
    TBXVLStringGrid* grid = new TBXVLStringGrid(&host);
    std::vector<Range> loads;
    std::vector<int> rowChanges;
    std::vector<int> titleClicks;
    int rowSelections = 0;

    void SetUp() override
    {
        host.resize(700, 900);
        grid->setGeometry(0, 0, 600, 300);
        grid->SetColCount(4);
        for (int c = 0; c < 4; ++c)
            grid->SetColWidths(c, 80);
        host.show();
        setVisibleRows(20);
        grid->OnLoadPage = [this](TBXVLStringGrid* g, int first, int last) {
            loads.emplace_back(first, last);
            for (int r = first; r <= last; ++r)
                for (int c = 0; c < g->ColCount(); ++c)
                    g->SetCells(c, r, QStringLiteral("r%1c%2").arg(r).arg(c));
        };
        grid->OnRowChange = [this](TBXVLStringGrid*, int row) { rowChanges.push_back(row); };
        grid->OnTitleClick = [this](TBXVLStringGrid*, int col) { titleClicks.push_back(col); };
        grid->OnRowSelection = [this](TBXVLStringGrid*) { ++rowSelections; };
    }

    // The viewport rendered on a plain image over `under`, as onto the window's backing store;
    // only `region` when given (at its place in the image).
    QImage rendered(Qt::GlobalColor under = Qt::black, const QRegion& region = {}) const
    {
        const qreal ratio = grid->devicePixelRatioF();
        QImage image(grid->viewport()->size() * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(under);
        grid->viewport()->render(&image, region.boundingRect().topLeft(), region);
        return image;
    }

    void setVisibleRows(int rows)
    {
        const int extra = grid->height() - grid->viewport()->height();
        const int rowHeight = grid->DefaultRowHeight();
        grid->resize(grid->width(), extra + rows * rowHeight + rowHeight / 2);
        ASSERT_EQ(grid->VisibleRowCount(), rows);
    }

    void load(int count, int selectRow = 0)
    {
        grid->SetRecordCount(count, selectRow, true);
        loads.clear();
        rowChanges.clear();
    }

    QPoint cellCentre(int col, int row) const
    {
        return grid->visualRect(grid->model()->index(row - 1, col)).center();
    }

    void click(int row, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(grid->viewport(), button, mods, cellCentre(1, row));
    }

    void key(int k, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(grid, static_cast<Qt::Key>(k), mods); }

    QPoint titleCentre(int col) const
    {
        const QHeaderView* h = grid->horizontalHeader();
        return {h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2};
    }
};

TEST_F(GridFixture, EmptyListKeepsOneBlankRowAndFillsNothing)
{
    grid->SetRecordCount(0, 0, true);
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(rowChanges, (std::vector<int>{1}));
    EXPECT_TRUE(grid->GetSelectedRows().empty());
    EXPECT_EQ(grid->GetSelectedCount(), -1);
    EXPECT_FALSE(grid->ToggleRowSelection(1));
}

TEST_F(GridFixture, TheBlankRowOfAnEmptyListIsNeverShownSelected)
{
    load(5, 3);
    EXPECT_FALSE(grid->selectionModel()->selectedIndexes().isEmpty());
    grid->SetRecordCount(0, 0, true);
    EXPECT_TRUE(grid->selectionModel()->selectedIndexes().isEmpty());
    click(1);
    key(Qt::Key_Down);
    EXPECT_TRUE(grid->selectionModel()->selectedIndexes().isEmpty());
    load(2);
    EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 1);
}

TEST_F(GridFixture, SmallListIsFilledAtOnceLargerOnesByWindow)
{
    grid->SetRecordCount(75, 0, true);
    EXPECT_EQ(loads, (std::vector<Range>{{1, 75}}));
    loads.clear();
    grid->SetRecordCount(76, 0, true);
    EXPECT_EQ(loads, (std::vector<Range>{{1, 40}}));
    EXPECT_EQ(grid->Cells(2, 40), QStringLiteral("r40c2"));
    EXPECT_EQ(grid->Cells(2, 41), QString());
}

TEST_F(GridFixture, ScrollingFillsAndEmptiesHalfPages)
{
    load(1000);
    grid->SetTopRow(21);
    EXPECT_EQ(loads, (std::vector<Range>{{41, 59}}));
    EXPECT_EQ(grid->Cells(1, 19), QString());
    EXPECT_EQ(grid->Cells(1, 20), QStringLiteral("r20c1"));
    grid->SetTopRow(700);
    EXPECT_EQ(loads, (std::vector<Range>{{41, 59}, {681, 720}}));
    EXPECT_EQ(grid->Cells(1, 59), QString());
    EXPECT_EQ(grid->Cells(3, 720), QStringLiteral("r720c3"));
}

// Rows emptied by a scroll lend their texts' storage to the rows filled next: a row that fills
// fewer columns shows nothing of the texts it replaced, every Windows-1252 byte arrives as its
// character, and a text the caller still holds keeps its value.
TEST_F(GridFixture, RowsFilledOverEmptiedOnesShowOnlyTheirOwnTexts)
{
    // Odd rows fill every column, even rows only the first; lengths vary with the row.
    const auto bytes = [](int r, int c) {
        return "r" + std::to_string(r) + "c" + std::to_string(c) + " \x80\x93\xE8" + std::string(r % 23, 'x') + "\x9F";
    };
    grid->OnLoadPage = [&](TBXVLStringGrid* g, int first, int last) {
        for (int r = first; r <= last; ++r)
            for (int c = 0; c < (r % 2 ? g->ColCount() : 1); ++c)
                g->SetCells(c, r, bytes(r, c));
    };
    load(1000);
    const QString held = grid->Cells(0, 1);
    for (const int top : {500, 21, 701, 300, 1, 902}) {
        grid->SetTopRow(top);
        ASSERT_EQ(grid->TopRow(), top);
        for (int r = top; r < top + grid->VisibleRowCount(); ++r)
            for (int c = 0; c < grid->ColCount(); ++c)
                ASSERT_EQ(grid->Cells(c, r), r % 2 || c == 0 ? orv::text::fromWin1252(bytes(r, c)) : QString())
                    << r << ' ' << c;
    }
    EXPECT_EQ(held, orv::text::fromWin1252(bytes(1, 0)));
}

// Emptied rows keep their old texts, unseen, until a row filled later takes them. When the owner
// fills fewer rows than a scroll asked for (rows whose data has not come yet), the rows left over
// still hold texts of rows shown before: rows the owner never filled read as empty, and a row
// written later, alone or after the columns changed, shows only what was written into it.
TEST_F(GridFixture, RowsLeftOverFromAShortPageShowNothingOfTheirFormerTexts)
{
    int filledUpTo = 1000;
    const auto longText = [](int r, int c) {
        return "r" + std::to_string(r) + "c" + std::to_string(c) + " \x80" + std::string(40, 'x');
    };
    grid->OnLoadPage = [&](TBXVLStringGrid* g, int first, int last) {
        for (int r = first; r <= std::min(last, filledUpTo); ++r)
            for (int c = 0; c < g->ColCount(); ++c)
                g->SetCells(c, r, longText(r, c));
    };
    load(1000);
    filledUpTo = 690;
    grid->SetTopRow(681);
    ASSERT_EQ(grid->TopRow(), 681);
    for (int r = 681; r <= 720; ++r)
        for (int c = 0; c < grid->ColCount(); ++c)
            ASSERT_EQ(grid->Cells(c, r), r <= 690 ? orv::text::fromWin1252(longText(r, c)) : QString()) << r << ' ' << c;

    struct Write {
        int cols;   // the grid's columns before the write
        int col, row;
        const char* text;
    };
    for (const Write& w : {Write{4, 2, 700, "breve \x9F"}, Write{4, 0, 715, ""}, Write{6, 5, 716, "nuova"},
                           Write{3, 1, 717, "\xE8"}}) {
        grid->SetColCount(w.cols);
        grid->SetCells(w.col, w.row, std::string_view(w.text));
        for (int c = 0; c < grid->ColCount(); ++c)
            ASSERT_EQ(grid->Cells(c, w.row), c == w.col ? orv::text::fromWin1252(w.text) : QString())
                << w.row << ' ' << c;
    }
    for (const int r : {691, 699, 701, 720})
        for (int c = 0; c < grid->ColCount(); ++c)
            EXPECT_EQ(grid->Cells(c, r), QString()) << r << ' ' << c;
}

TEST_F(GridFixture, GoToRowShowsTheRowAsThirdVisible)
{
    load(1000);
    EXPECT_EQ(grid->GoToRow(700, 0), 700);
    EXPECT_EQ(grid->TopRow(), 698);
    EXPECT_EQ(grid->Row(), 700);
    EXPECT_EQ(rowChanges, (std::vector<int>{700}));
    EXPECT_EQ(grid->Cells(1, 700), QStringLiteral("r700c1"));
    EXPECT_EQ(grid->GoToRow(0, 0), -1);
    EXPECT_EQ(grid->GoToRow(1001, 0), -1);
    // A reload that selects a far row fills its window directly.
    grid->SetRecordCount(1000, 900, true);
    EXPECT_EQ(grid->Row(), 900);
    EXPECT_EQ(grid->Cells(1, 900), QStringLiteral("r900c1"));
}

TEST_F(GridFixture, ResizePlansTheWindowAgain)
{
    load(1000);
    EXPECT_EQ(grid->planner().PageRows(), 40);
    setVisibleRows(30);
    EXPECT_EQ(grid->planner().PageRows(), 60);
    EXPECT_EQ(loads, (std::vector<Range>{{1, 60}}));
    EXPECT_EQ(rowChanges, (std::vector<int>{1}));
}

// A window fills its grid before it shows: the first page is read once, for the rows that show,
// and the show reads nothing again.
TEST(GridInAWindowNotShownYet, ReadsItsFirstPageOnceForTheRowsThatShow)
{
    QWidget window;
    auto* outer = new QVBoxLayout(&window);
    auto* panel = new QWidget(&window);
    outer->addWidget(panel);
    auto* inner = new QVBoxLayout(panel);
    auto* grid = new TBXVLStringGrid(panel);
    inner->addWidget(grid);
    grid->SetColCount(4);
    for (int c = 0; c < 4; ++c)
        grid->SetColWidths(c, 80);
    std::vector<Range> loads;
    grid->OnLoadPage = [&](TBXVLStringGrid* g, int first, int last) {
        loads.emplace_back(first, last);
        for (int r = first; r <= last; ++r)
            g->SetCells(1, r, QStringLiteral("r%1").arg(r));
    };
    window.resize(600, 500);
    outer->activate();

    grid->SetRecordCount(1000, 0, true);
    const int rows = grid->VisibleRowCount();
    EXPECT_GT(rows, 15);
    EXPECT_EQ(loads, (std::vector<Range>{{1, 2 * rows}}));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    EXPECT_EQ(grid->VisibleRowCount(), rows);
    EXPECT_EQ(loads, (std::vector<Range>{{1, 2 * rows}}));
    EXPECT_EQ(grid->Cells(1, rows), QStringLiteral("r%1").arg(rows));
}

TEST_F(GridFixture, ShiftClickTogglesTheRangeFromTheCurrentRow)
{
    load(10);
    click(3);
    EXPECT_EQ(grid->Row(), 3);
    ASSERT_TRUE(grid->ToggleRowSelection(4));
    click(6, Qt::ShiftModifier);
    EXPECT_EQ(grid->GetSelectedRows(), (TVLArrayInteger{3, 5, 6}));
    EXPECT_EQ(grid->Row(), 6);
    EXPECT_EQ(rowChanges, (std::vector<int>{3, 6}));
}

TEST_F(GridFixture, CtrlClickTogglesAndRightClickOutsideClears)
{
    load(10);
    click(2, Qt::ControlModifier);
    click(5, Qt::ControlModifier);
    EXPECT_EQ(grid->GetSelectedRows(), (TVLArrayInteger{2, 5}));
    EXPECT_EQ(grid->Row(), 5);
    click(2, {}, Qt::RightButton);   // inside: kept
    EXPECT_EQ(grid->GetSelectedCount(), 2);
    EXPECT_EQ(grid->Row(), 2);
    click(7, {}, Qt::RightButton);   // outside: cleared, row made current
    EXPECT_EQ(grid->GetSelectedCount(), 0);
    EXPECT_EQ(grid->Row(), 7);
    EXPECT_EQ(grid->GetSelectedRows(), (TVLArrayInteger{7}));
    click(4, Qt::ControlModifier | Qt::ShiftModifier);   // select all
    EXPECT_EQ(grid->GetSelectedCount(), 10);
    EXPECT_EQ(grid->Row(), 4);
}

TEST_F(GridFixture, KeysToggleRowsAndFireRowSelection)
{
    load(10);
    key(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(grid->GetSelectedCount(), 10);
    key(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(grid->GetSelectedCount(), 0);

    key(Qt::Key_Return, Qt::ControlModifier);   // toggles row 1, moves to 2
    EXPECT_EQ(grid->GetSelectedRows(), (TVLArrayInteger{1}));
    EXPECT_EQ(grid->Row(), 2);
    key(Qt::Key_Down, Qt::ShiftModifier);       // toggles the row left (2)
    EXPECT_EQ(grid->GetSelectedRows(), (TVLArrayInteger{1, 2}));
    EXPECT_EQ(grid->Row(), 3);
    key(Qt::Key_Return);
    EXPECT_EQ(rowSelections, 1);

    grid->GoToRow(5, 1);
    grid->ClearSelection();
    key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(grid->GetSelectedRows(), (TVLArrayInteger{5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(grid->Row(), 10);
    key(Qt::Key_Return, Qt::ControlModifier);   // last row: toggled, stays
    EXPECT_EQ(grid->Row(), 10);
    EXPECT_FALSE(grid->IsRowSelected(10));
}

TEST_F(GridFixture, ShiftPageKeysToggleUpToTheArrivalRow)
{
    load(100);
    key(Qt::Key_PageDown, Qt::ShiftModifier);   // 1 -> 21: rows 1..20
    EXPECT_EQ(grid->Row(), 21);
    EXPECT_EQ(grid->GetSelectedCount(), 20);
    EXPECT_TRUE(grid->IsRowSelected(1));
    EXPECT_FALSE(grid->IsRowSelected(21));
    key(Qt::Key_PageUp, Qt::ShiftModifier);     // 21 -> 1: rows 1..21 (arrival row 1 included)
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grid->GetSelectedRows(), (TVLArrayInteger{21}));
    grid->GoToRow(90, 0);
    grid->ClearSelection();
    key(Qt::Key_PageDown, Qt::ShiftModifier);   // 90 -> 100, the last row: 90..100
    EXPECT_EQ(grid->Row(), 100);
    EXPECT_EQ(grid->GetSelectedCount(), 11);
    // Every reload starts without a selection.
    grid->SetRecordCount(100, 0, true);
    EXPECT_EQ(grid->GetSelectedCount(), 0);
}

TEST_F(GridFixture, WholeRowDisplayFollowsTheSelectionWhenDesignedWithout)
{
    grid->SetRowSelect(false);
    load(10);
    EXPECT_TRUE(grid->RowSelectFollowsSelection());
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectItems);
    grid->ToggleRowSelection(3);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    grid->ClearSelection();
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectItems);
}

TEST_F(GridFixture, DoubleClickOnARowFiresRowSelectionButNotOnTheTitle)
{
    load(10);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(1, 4));
    EXPECT_EQ(rowSelections, 1);
    QTest::mouseDClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, titleCentre(2));
    EXPECT_EQ(rowSelections, 1);
}

TEST_F(GridFixture, TitleClickNeedsTwoRecordsAndAStillMouse)
{
    load(1);
    QWidget* titles = grid->horizontalHeader()->viewport();
    QTest::mouseClick(titles, Qt::LeftButton, {}, titleCentre(2));
    EXPECT_TRUE(titleClicks.empty());

    load(5);
    QTest::mouseClick(titles, Qt::LeftButton, {}, titleCentre(2));
    EXPECT_EQ(titleClicks, (std::vector<int>{2}));
    QTest::mouseClick(titles, Qt::LeftButton, {}, titleCentre(0));   // the fixed column: nothing
    EXPECT_EQ(titleClicks, (std::vector<int>{2}));

    QTest::mousePress(titles, Qt::LeftButton, {}, titleCentre(3));
    QTest::mouseMove(titles, titleCentre(3) + QPoint(2, 0));
    QTest::mouseRelease(titles, Qt::LeftButton, {}, titleCentre(3) + QPoint(2, 0));
    EXPECT_EQ(titleClicks, (std::vector<int>{2}));
}

TEST_F(GridFixture, LayoutTextRoundTrip)
{
    grid->SetColsLayout("5,100,7");
    EXPECT_EQ(grid->ColCount(), 2);
    EXPECT_EQ(grid->GetColID(1), 5);
    EXPECT_EQ(grid->ColWidths(1), 100);
    // The last column stretches over the rest of the grid; the layout keeps its design width.
    EXPECT_GE(grid->horizontalHeader()->sectionSize(1), 100);
    EXPECT_EQ(grid->GetColsLayout(), "5,100");
}

TEST_F(GridFixture, MovedColumnCarriesItsDataAndIdentifier)
{
    grid->SetColsLayout("1,50,2,60,3,70");
    grid->SetColMoving(true);
    load(3);
    grid->SetCellID(1, 2, QStringLiteral("mittente"));
    QHeaderView* titles = grid->horizontalHeader();
    titles->moveSection(1, 3);   // as a drag of the first data column to the end
    EXPECT_EQ(grid->GetColsLayout(), "2,60,3,70,1,50");
    EXPECT_EQ(titles->visualIndex(3), 3);   // positions stay the model's
    EXPECT_EQ(grid->Cells(3, 2), QStringLiteral("mittente"));
    EXPECT_EQ(grid->GetCellID(1, 2), QStringLiteral("mittente"));
    EXPECT_EQ(grid->ColWidths(3), 50);
    titles->moveSection(0, 2);   // the fixed column stays first
    EXPECT_EQ(grid->GetColsLayout(), "2,60,3,70,1,50");
    EXPECT_EQ(titles->logicalIndexAt(titleCentre(0)), 0);
}

TEST_F(GridFixture, CellTextsAreCutAndUnknownIdentifiersWriteNothing)
{
    grid->SetColCount(5);
    load(3);
    grid->SetCellID(2, 1, QString(5000, QLatin1Char('x')));
    const QString stored = grid->GetCellID(2, 1);
    EXPECT_EQ(stored.size(), 4003);
    EXPECT_TRUE(stored.endsWith(QStringLiteral("x...")));

    grid->SetColsLayout("3,10,1,10,2,10,4,10");
    const QString before = grid->Cells(4, 1);
    grid->SetCellID(99, 1, QStringLiteral("perso"));
    grid->SetCellID(0, 1, "zero");   // not in the saved layout, but the fixed column's own
    for (int c = 0; c < grid->ColCount(); ++c)
        EXPECT_NE(grid->Cells(c, 1), QStringLiteral("perso"));
    EXPECT_EQ(grid->GetCellID(99, 1), QString());
    EXPECT_EQ(grid->Cells(0, 1), QStringLiteral("zero"));

    // Identifiers are kept in step with the columns; a list that outgrew them is a broken invariant.
    grid->ColIDs.push_back(42);
    EXPECT_THROW(grid->SetCellID(42, 1, QStringLiteral("x")), EOrvanto);
    EXPECT_THROW((void)grid->GetCellID(42, 1), EOrvanto);
}

TEST_F(GridFixture, WithoutIdentifiersTheIdentifierIsThePosition)
{
    load(3);
    grid->ColIDs.clear();
    grid->SetCellID(3, 2, QStringLiteral("tre"));
    EXPECT_EQ(grid->Cells(3, 2), QStringLiteral("tre"));
    grid->SetCellID(7, 2, QStringLiteral("sette"));   // past the columns: nothing
    EXPECT_EQ(grid->GetCellID(7, 2), QString());
    EXPECT_EQ(grid->GetColsLayout(), "");
}

TEST_F(GridFixture, NarrowCellShowsItsTextAsHintUntilTheMouseMovesAway)
{
    load(10);
    grid->SetColWidths(1, 30);
    grid->SetCells(1, 3, QStringLiteral("un testo troppo lungo per la colonna"));
    grid->SetCells(2, 3, QStringLiteral("ok"));
    QTest::mouseMove(grid->viewport(), cellCentre(1, 3));
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cellCentre(1, 3));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cellCentre(1, 3));
    EXPECT_EQ(grid->currentHint(), QStringLiteral("un testo troppo lungo per la colonna"));
    QTest::mouseMove(grid->viewport(), cellCentre(1, 3) + QPoint(5, 5));
    EXPECT_FALSE(grid->currentHint().isEmpty());
    QTest::mouseMove(grid->viewport(), cellCentre(1, 3) + QPoint(0, 40));
    EXPECT_TRUE(grid->currentHint().isEmpty());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(2, 3));
    EXPECT_TRUE(grid->currentHint().isEmpty());

    grid->ToggleRowSelection(2);
    grid->ToggleRowSelection(5);
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, titleCentre(0));
    EXPECT_EQ(grid->currentHint(), QStringLiteral("10 righe (selezionate 2)"));
}

// A text wider than its column ends in "…" two pixels inside its cell's line, as a user expects of
// a cut text, rather than stopping mid-letter at the line.
TEST_F(GridFixture, ATextWiderThanItsCellEndsInAnEllipsis)
{
    load(3);
    grid->GoToRow(1, 1);
    grid->SetColWidths(1, 90);
    const QString name = QStringLiteral("Rubrica dello studio legale associato");
    const auto cell = [&](int row) { return grid->visualRect(grid->model()->index(row - 1, 1)); };
    const QString elided = grid->fontMetrics().elidedText(name, Qt::ElideRight, cell(2).width() - 1 - 2 * 2);
    ASSERT_TRUE(elided.endsWith(QChar(0x2026))) << elided.toStdString();
    grid->SetCells(1, 2, name);
    grid->SetCells(1, 3, elided);
    for (int paint = 0; paint < 2; ++paint) {   // drawn afresh, then from the kept pictures
        grid->viewport()->repaint();
        EXPECT_EQ(grid->viewport()->grab(cell(2)).toImage(), grid->viewport()->grab(cell(3)).toImage()) << paint;
    }
}

TEST_F(GridFixture, DrawModesDecideWhoPaintsACell)
{
    load(3);
    grid->ColDrawMode = {0, 0, 2, 1};
    std::vector<int> ownerDrawn;
    grid->OnDrawCell = [&](TBXVLStringGrid*, int col, int row, QPainter&, const QRect&, bool) {
        if (row == 1)
            ownerDrawn.push_back(col);
    };
    grid->ToggleRowSelection(1);
    const QImage shot = grid->grab().toImage();
    // The fixed column is the owner's too (message lists draw their state icon there).
    EXPECT_EQ(ownerDrawn, (std::vector<int>{0, 1}));
    // The selected current row is red, also under a column the grid does not draw.
    const QPoint inCol2 = grid->viewport()->mapTo(grid, grid->visualRect(grid->model()->index(0, 2)).topLeft()
                                                            + QPoint(3, 3));
    // In the image's own pixels: at twice the scale it has twice as many.
    EXPECT_EQ(shot.pixelColor((QPointF(inCol2) * shot.devicePixelRatio()).toPoint()), QColor(255, 0, 0));
}

TEST_F(GridFixture, BoldCellsAndTitleImagesFollowTheOwner)
{
    load(3);
    grid->SetCells(1, 0, QStringLiteral("Titolo"));
    QPixmap image(8, 8);
    image.fill(Qt::blue);
    grid->SetTitleImage(2, image);
    EXPECT_TRUE(grid->model()->headerData(2, Qt::Horizontal, Qt::DecorationRole).isValid());
    EXPECT_FALSE(grid->model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).isValid());
    grid->MoveColumn(2, 3);
    EXPECT_TRUE(grid->model()->headerData(3, Qt::Horizontal, Qt::DecorationRole).isValid());

    // The same text drawn bold covers more ink than drawn plain.
    const auto inkIn = [&](int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row - 1, 1));
        const QImage shot = grid->viewport()->grab(cell).toImage();
        int ink = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                ink += shot.pixelColor(x, y).lightness() < 128 ? 1 : 0;
        return ink;
    };
    grid->SetCells(1, 2, QStringLiteral("MMMM"));
    grid->SetCells(1, 3, QStringLiteral("MMMM"));
    grid->GoToRow(1, 1);
    grid->OnCellBold = [](TBXVLStringGrid*, int col, int row) { return col == 1 && row == 3; };
    EXPECT_GT(inkIn(3), inkIn(2));
}

// Texts laid out once and drawn again from the cache look exactly like texts laid out afresh:
// plain and bold, on the current row, on selected rows, accented, and those drawn directly
// (line breaks, tabs, right-to-left script, very long).
TEST_F(GridFixture, CachedTextsDrawLikeFreshOnes)
{
    load(60);
    const QStringList samples = {QStringLiteral("Perché è già così?"), QStringLiteral("mittente@cliente.it"),
                                 QStringLiteral("01-02-2021 10:20:30"), QStringLiteral("due\nrighe"),
                                 QStringLiteral("a\tcapo"), QStringLiteral("\u05E9\u05DC\u05D5\u05DD abc"),
                                 QString(300, QLatin1Char('W')), QStringLiteral("AVAVA Tè")};
    for (int r = 1; r <= 60; ++r)
        for (int c = 0; c < 4; ++c)
            grid->SetCells(c, r, samples[(r + c) % samples.size()]);
    grid->OnCellBold = [](TBXVLStringGrid*, int col, int row) { return row % 3 == 0 && col >= 1; };
    grid->GoToRow(4, 1);
    grid->ToggleRowSelection(2);
    grid->ToggleRowSelection(4);
    const auto shots = [&] {
        std::vector<QImage> taken;
        for (const int top : {1, 30, 1}) {
            grid->SetTopRow(top);
            taken.push_back(grid->viewport()->grab().toImage());
        }
        return taken;
    };
    grid->SetTextCacheSize(0);
    const std::vector<QImage> fresh = shots();
    grid->SetTextCacheSize(16 * 1024);
    // Cells are kept once they come back (the first top row comes back within one round).
    const std::vector<QImage> first = shots();
    const std::vector<QImage> cached = shots();
    ASSERT_EQ(fresh.size(), cached.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_EQ(first[i], fresh[i]) << i;
        EXPECT_EQ(cached[i], fresh[i]) << i;
    }
    // A bigger font empties the cache: texts are drawn and kept again in the new font.
    QFont bigger = grid->font();
    bigger.setPointSizeF(bigger.pointSizeF() * 1.5);
    grid->setFont(bigger);
    (void)shots();
    const std::vector<QImage> big = shots();
    grid->SetTextCacheSize(0);
    EXPECT_EQ(shots(), big);
    EXPECT_NE(big[0], fresh[0]);
}

// Under a second font (another family, size and style than the application's), a text's kept
// picture shows what Qt's own drawing of the text in place shows, plain and bold, at 1x and at
// twice the scale.
TEST_F(GridFixture, CachedPicturesUnderASecondFontLookAsQtDrawsTheTexts)
{
    load(40);
    const QStringList samples = {QStringLiteral("Perché è già così?"), QStringLiteral("mittente@cliente.it"),
                                 QStringLiteral("15-12-2026 13:40:05"), QStringLiteral("AVAVA Tè fij")};
    for (int r = 1; r <= 40; ++r)
        for (int c = 0; c < 4; ++c)
            grid->SetCells(c, r, samples[(r + c) % samples.size()]);
    grid->OnCellBold = [](TBXVLStringGrid*, int col, int row) { return row % 3 == 0 && col >= 1; };
    QFont second(QApplication::font().family() == QStringLiteral("DejaVu Serif") ? QStringLiteral("DejaVu Sans")
                                                                                  : QStringLiteral("DejaVu Serif"));
    second.setPointSizeF(QApplication::font().pointSizeF() + 1.5);
    second.setItalic(true);
    grid->setFont(second);
    grid->GoToRow(2, 1);
    const auto renderedAt = [&](qreal ratio) {
        QImage image((QSizeF(grid->viewport()->size()) * ratio).toSize(), QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        grid->viewport()->render(&image);
        return image;
    };
    for (const qreal ratio : {1.0, 2.0}) {
        grid->SetTextCacheSize(0);
        const QImage qt = renderedAt(ratio);
        grid->SetTextCacheSize(16 * 1024);
        for (int round = 0; round < 3; ++round)   // seen, then kept, then copied
            EXPECT_EQ(renderedAt(ratio), qt) << "scale " << ratio << " round " << round;
    }
}

// Texts that come back within one paint are drawn once and copied; texts drawn from the cache
// look exactly like texts drawn afresh: pictures made for the rows below of texts first seen
// higher up the page, a few and many on one page (past the few the paint shares by a short scan),
// at a scale that puts every other row half a device pixel off (those are drawn directly) and at
// twice the scale.
struct RepeatCase {
    const char* name;
    qreal ratio;
    int repeated;   // texts each shown on two rows of a page
};

void PrintTo(const RepeatCase& c, std::ostream* os)
{
    *os << c.name;
}

class GridRepeats : public GridFixture, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(GridRepeats, TextsRepeatedWithinAPaintDrawLikeFreshOnes)
{
    const RepeatCase& param = GetParam();
    load(60);
    const int perRow = 4;
    for (int r = 1; r <= 60; ++r)
        for (int c = 0; c < perRow; ++c) {
            const int n = ((r - 1) / 2) * perRow + c;   // rows 1 and 2 show the same texts, 3 and 4...
            grid->SetCells(c, r, n < param.repeated ? QStringLiteral("ancora %1 è qui").arg(n)
                                                    : QStringLiteral("r%1 c%2").arg(r).arg(c));
        }
    grid->OnCellBold = [](TBXVLStringGrid*, int col, int row) { return row % 7 == 0 && col == 1; };
    grid->GoToRow(3, 1);
    const auto renderedAt = [&](int top) {
        grid->SetTopRow(top);
        const QSize size = grid->viewport()->size();
        QImage image(QSize(qCeil(size.width() * param.ratio), qCeil(size.height() * param.ratio)),
                     QImage::Format_RGB32);
        image.setDevicePixelRatio(param.ratio);
        image.fill(Qt::black);
        grid->viewport()->render(&image);
        return image;
    };
    grid->SetTextCacheSize(0);
    (void)renderedAt(2);   // the first scroll shows the scroll bar: the viewport is narrower after
    const QImage fresh = renderedAt(1);
    const QImage freshLower = renderedAt(2);
    grid->SetTextCacheSize(16 * 1024);
    // First sightings and the copies within the paint; then texts kept from the paint before; one
    // row further on every row shows texts the cache kept or first sees.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(renderedAt(1), fresh) << "round " << round;
        EXPECT_EQ(renderedAt(2), freshLower) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GridRepeats,
                         ::testing::Values(RepeatCase{"few", 1.0, 12}, RepeatCase{"many", 1.0, 100},
                                           RepeatCase{"manyHalfPixels", 1.5, 100}, RepeatCase{"fewDouble", 2.0, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

// Paints `area` of `image` in `poison`, a colour no cell uses: a pixel that a paint should have
// written and left alone shows.
void poisonArea(QImage& image, const QRect& area, QRgb poison)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.bits() + y * image.bytesPerLine());
        std::fill(line + area.left(), line + area.right() + 1, poison);
    }
}

// Texts seen for the first time go straight into the window's backing store. What the window
// shows equals the grid painted with Qt's own text drawing: after a whole paint, after scrolls by
// a row or two (the window moves its pixels and paints only the rows that come in), after a
// repaint of a few rows and of an area that cuts through cells (cells across its edge are drawn
// otherwise), which both leave every pixel outside the area as it was. Plain and bold texts,
// texts cut at the cell's edge, the current and a selected row; twice the scale in the .scale2
// run.
TEST_F(GridFixture, TextsDrawnIntoTheWindowLookAsQtDrawsThem)
{
    grid->move(13, 29);
    std::vector<int> generation(201, 0);
    const auto textOf = [&](int col, int row) {
        return row % 5 == 0 ? QStringLiteral("testo molto lungo che non entra nella cella %1 %2").arg(row).arg(generation[row])
                            : QStringLiteral("g%1 r%2 è c%3").arg(generation[row]).arg(row).arg(col);
    };
    grid->OnLoadPage = [&](TBXVLStringGrid* g, int first, int last) {
        for (int r = first; r <= last; ++r)
            for (int c = 0; c < g->ColCount(); ++c)
                g->SetCells(c, r, textOf(c, r));
    };
    int boldShift = 0;
    grid->OnCellBold = [&](TBXVLStringGrid*, int col, int row) { return (row + boldShift) % 3 == 0 && col >= 1; };
    load(200);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    grid->GoToRow(5, 1);
    grid->ToggleRowSelection(6);
    QCoreApplication::processEvents();
    const auto store = [&] { return dynamic_cast<QImage*>(host.backingStore()->paintDevice()); };
    ASSERT_NE(store(), nullptr);
    const qreal ratio = store()->devicePixelRatio();
    const QPoint origin = grid->viewport()->mapTo(&host, QPoint(0, 0));
    const QRect area(origin * ratio, grid->viewport()->size() * ratio);
    const auto shown = [&] { return store()->copy(area); };
    // The grid painted anew with Qt's text drawing; the cache on again after, its update done.
    const auto reference = [&] {
        grid->SetTextCacheSize(0);
        grid->viewport()->repaint();
        const QImage qt = shown();
        grid->SetTextCacheSize(16 * 1024);
        grid->viewport()->repaint();
        return qt;
    };
    const auto renew = [&](int first, int last) {
        for (int r = first; r <= last; ++r) {
            ++generation[r];
            for (int c = 0; c < grid->ColCount(); ++c)
                grid->SetCells(c, r, textOf(c, r));
        }
    };
    const QColor poison(255, 0, 255);
    const auto poisonWindow = [&] { poisonArea(*store(), area, poison.rgb()); };
    // Pixels of `part` (viewport coordinates) as in `expected`, the others poisoned.
    const auto expectRepainted = [&](const QImage& got, const QImage& expected, const QRegion& part, const char* what) {
        ASSERT_EQ(got.size(), expected.size());
        int wrongInside = 0;
        int wrongOutside = 0;
        const QRegion onDevice = QTransform::fromScale(ratio, ratio).map(part);
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) {
                const bool inside = onDevice.contains(QPoint(x, y));
                const QRgb want = inside ? expected.pixel(x, y) : poison.rgb();
                (inside ? wrongInside : wrongOutside) += got.pixel(x, y) != want ? 1 : 0;
            }
        EXPECT_EQ(wrongInside, 0) << what;
        EXPECT_EQ(wrongOutside, 0) << what;
    };
    const int top = grid->TopRow();
    const int visible = grid->VisibleRowCount();

    renew(top, top + visible);
    grid->viewport()->repaint();
    EXPECT_EQ(shown(), reference()) << "whole paint";

    for (const int by : {1, 2}) {
        grid->SetTopRow(grid->TopRow() + by);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(), reference()) << "scrolled by " << by;
    }

    const int first = grid->TopRow() + 1;
    QRect rows = grid->visualRect(grid->model()->index(first - 1, 0)) |
                 grid->visualRect(grid->model()->index(first + 1, grid->ColCount() - 1));
    rows.setLeft(0);
    rows.setRight(grid->viewport()->width() - 1);
    renew(first, first + 2);
    poisonWindow();
    grid->viewport()->repaint(rows);
    const QImage afterRows = shown();
    expectRepainted(afterRows, reference(), rows, "a few rows");

    // Bold texts are new cells to the cache too; the owner's answer changes without an update.
    const QRect cut = grid->viewport()->rect().adjusted(37, 23, -51, -40);
    boldShift = 1;
    poisonWindow();
    grid->viewport()->repaint(cut);
    const QImage afterCut = shown();
    expectRepainted(afterCut, reference(), cut, "an area across cells");
}

// Kept pictures shown in the window's backing store look as Qt's own drawing: texts of spaces
// only and empty cells, glyphs reaching past the cell's edges (rows lower than the font, texts
// cut at the right edge), plain, bold, current and selected rows, pictures kept over paints and
// those of one paint; after whole paints, scrolls by a row (the window moves its pixels and
// paints the row that comes in), a repaint of a few rows and of an area across cells, each
// leaving every pixel outside its area as it was. Twice the scale in the .scale2 run.
TEST_F(GridFixture, KeptPicturesInTheWindowLookAsQtDrawsThem)
{
    grid->move(13, 29);
    const QStringList texts = {QStringLiteral("   "),
                               QStringLiteral("|Égjy_Å|"),
                               QString(40, QLatin1Char('W')),
                               QStringLiteral("mittente@cliente.it"),
                               QString(),
                               QStringLiteral("g"),
                               QStringLiteral("15-12-2026 13:40:05"),
                               QStringLiteral("_ÈÀ|")};
    grid->OnLoadPage = [&](TBXVLStringGrid* g, int first, int last) {
        for (int r = first; r <= last; ++r)
            for (int c = 0; c < g->ColCount(); ++c)
                g->SetCells(c, r, texts[(r * 3 + c) % texts.size()]);   // again in every page
    };
    grid->OnCellBold = [](TBXVLStringGrid*, int col, int row) { return row % 4 == 0 && col >= 1; };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const auto store = [&] { return dynamic_cast<QImage*>(host.backingStore()->paintDevice()); };
    ASSERT_NE(store(), nullptr);
    const qreal ratio = store()->devicePixelRatio();
    QRect area;   // the viewport's pixels in the window, once the rows are loaded
    const auto shown = [&] { return store()->copy(area); };
    const QColor poison(255, 0, 255);
    const auto poisonWindow = [&] { poisonArea(*store(), area, poison.rgb()); };
    // Pixels of `part` (viewport coordinates) unlike `expected`, and pixels outside it not poison.
    // At a fractional scale the device pixels its edges cross may be either.
    const auto countWrong = [&](const QImage& got, const QImage& expected, const QRect& part, int& inside,
                                int& outside) {
        inside = outside = 0;
        const QRectF onDevice(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio);
        const QRect within(QPoint(int(std::ceil(onDevice.left())), int(std::ceil(onDevice.top()))),
                           QPoint(int(std::floor(onDevice.right())) - 1, int(std::floor(onDevice.bottom())) - 1));
        const QRect touched(QPoint(int(std::floor(onDevice.left())), int(std::floor(onDevice.top()))),
                            QPoint(int(std::ceil(onDevice.right())) - 1, int(std::ceil(onDevice.bottom())) - 1));
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) {
                if (within.contains(x, y))
                    inside += got.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
                else if (!touched.contains(x, y))
                    outside += got.pixel(x, y) != poison.rgb() ? 1 : 0;
            }
    };
    // Where two shots differ: the pixels' bounding rectangle, for the failure's message.
    const auto differing = [](const QImage& a, const QImage& b) {
        QRect where;
        for (int y = 0; y < std::min(a.height(), b.height()); ++y)
            for (int x = 0; x < std::min(a.width(), b.width()); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    where |= QRect(x, y, 1, 1);
        return QStringLiteral("%1,%2 %3x%4").arg(where.x()).arg(where.y()).arg(where.width()).arg(where.height()).toStdString();
    };
    const int tops[] = {1, 2, 40, 41};
    for (const int rowHeight : {grid->DefaultRowHeight(), 11}) {
        grid->SetDefaultRowHeight(rowHeight);
        load(200);
        grid->GoToRow(3, 1);
        grid->ToggleRowSelection(4);
        grid->ToggleRowSelection(42);
        QCoreApplication::processEvents();
        area = QRect(grid->viewport()->mapTo(&host, QPoint(0, 0)) * ratio, grid->viewport()->size() * ratio);
        // Qt's drawing: every text drawn as it comes, nothing kept.
        grid->SetTextCacheSize(0);
        std::vector<QImage> reference;
        for (const int top : tops) {
            grid->SetTopRow(top);
            grid->viewport()->repaint();
            reference.push_back(shown());
        }
        grid->SetTextCacheSize(16 * 1024);
        for (int round = 0; round < 3; ++round) {   // texts are kept from their second sighting on
            for (std::size_t i = 0; i < std::size(tops); ++i) {
                grid->SetTopRow(tops[i]);
                poisonWindow();
                grid->viewport()->repaint();
                const QImage got = shown();
                EXPECT_EQ(got, reference[i]) << "row height " << rowHeight << " top " << tops[i] << " round " << round
                                             << " differs in " << differing(got, reference[i]);
            }
            // Scrolled by a row: the window's pixels move, the row that comes in is painted.
            for (const std::size_t i : {std::size_t(0), std::size_t(2)}) {
                grid->SetTopRow(tops[i]);
                grid->viewport()->repaint();
                grid->SetTopRow(tops[i + 1]);
                QCoreApplication::processEvents();
                const QImage got = shown();
                EXPECT_EQ(got, reference[i + 1]) << "row height " << rowHeight << " scrolled to " << tops[i + 1]
                                                 << " differs in " << differing(got, reference[i + 1]);
            }
            const int first = tops[2] + 1;
            QRect rows = grid->visualRect(grid->model()->index(first - 1, 0)) |
                         grid->visualRect(grid->model()->index(first + 1, grid->ColCount() - 1));
            rows.setLeft(0);
            rows.setRight(grid->viewport()->width() - 1);
            const QRect cut = grid->viewport()->rect().adjusted(37, 23, -51, -40);
            for (const QRect& part : {rows, cut}) {
                grid->SetTopRow(tops[2]);
                QCoreApplication::processEvents();   // the scroll's own paint first
                poisonWindow();
                grid->viewport()->repaint(part);
                int inside = 0;
                int outside = 0;
                countWrong(shown(), reference[2], part, inside, outside);
                EXPECT_EQ(inside, 0) << "row height " << rowHeight << (part == cut ? " across cells" : " rows");
                EXPECT_EQ(outside, 0) << "row height " << rowHeight << (part == cut ? " across cells" : " rows");
            }
        }
    }
}

// Cells drawn from the text cache give the pixels of cells drawn afresh: backgrounds of selected,
// current and fixed cells, texts plain, bold, right-aligned and cut, columns the owner draws
// alone, and an owner that draws past its cell and changes the painter. Whole pictures, a part
// that cuts through cells, and a paint on an image.
struct CachedCellsCase {
    const char* name;
    bool rowSelect;
    bool enabled;
};

void PrintTo(const CachedCellsCase& c, std::ostream* os)
{
    *os << c.name;
}

class GridCachedCells : public GridFixture, public ::testing::WithParamInterface<CachedCellsCase> {};

TEST_P(GridCachedCells, CellsLookAsTheyAreDrawnAfresh)
{
    const CachedCellsCase& param = GetParam();
    load(60);
    for (int r = 1; r <= 60; ++r)
        for (int c = 0; c < 4; ++c)
            grid->SetCells(c, r, r % 5 == 0   ? QStringLiteral("testo molto lungo che non entra nella cella %1").arg(r)
                                 : r % 2 == 0 ? QStringLiteral("ripetuto")   // several times on one page
                                              : QStringLiteral("r%1 è c%2").arg(r).arg(c));
    grid->ColDrawMode = {0, 0, 1, 2};
    grid->OnCellBold = [](TBXVLStringGrid*, int col, int row) { return row % 3 == 0 && col != 2; };
    grid->OnDrawCell = [](TBXVLStringGrid*, int col, int row, QPainter& canvas, const QRect& rect, bool selected) {
        if (row % 4 == 0 || col == 3) {
            canvas.setPen(QPen(selected ? Qt::yellow : Qt::blue, 3));
            canvas.setBrush(Qt::green);
            canvas.setRenderHint(QPainter::Antialiasing);
            canvas.drawLine(rect.topLeft() - QPoint(6, 6), rect.bottomRight() + QPoint(6, 6));
            canvas.drawEllipse(rect.center(), 4, 4);
        }
    };
    grid->SetRowSelect(param.rowSelect);
    grid->setEnabled(param.enabled);
    grid->GoToRow(5, 1);
    grid->ToggleRowSelection(3);
    grid->ToggleRowSelection(7);
    const QRect part = grid->viewport()->rect().adjusted(37, 23, -51, -40);
    const auto shots = [&](bool cache) {
        grid->SetTextCacheSize(cache ? 16 * 1024 : 0);
        std::vector<QImage> taken;
        for (const int top : {1, 2, 30}) {
            grid->SetTopRow(top);
            taken.push_back(grid->viewport()->grab().toImage());
            taken.push_back(grid->viewport()->grab(part).toImage());
            // A plain image, as the window's backing store.
            taken.push_back(rendered());
        }
        return taken;
    };
    const std::vector<QImage> fresh = shots(false);
    const std::vector<QImage> cached = shots(true);
    const std::vector<QImage> cachedAgain = shots(true);   // texts copied from the cache now
    ASSERT_EQ(fresh.size(), cached.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_EQ(cached[i], fresh[i]) << i;
        EXPECT_EQ(cachedAgain[i], fresh[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GridCachedCells,
                         ::testing::Values(CachedCellsCase{"rows", true, true}, CachedCellsCase{"cells", false, true},
                                           CachedCellsCase{"disabled", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every pixel of the viewport is painted (a picture taken over black and over white is the same):
// empty cells, a column of draw mode 2, selected rows, rows that end above the bottom of the list,
// a region of two pieces, a grid without rows, texts drawn directly and from pictures, a plain
// background and a gradient.
TEST_F(GridFixture, EveryPixelIsPainted)
{
    load(8);
    for (int r = 1; r <= 8; ++r)
        for (int c = 0; c < 4; ++c)
            grid->SetCells(c, r, (r + c) % 3 == 0 ? QString() : QStringLiteral("r%1 c%2").arg(r).arg(c));
    grid->ColDrawMode = {0, 2, 0, 1};
    grid->GoToRow(2, 1);
    grid->ToggleRowSelection(4);
    QWidget* port = grid->viewport();
    const QRegion part = QRegion(QRect(30, 10, 150, 40)) + QRegion(QRect(120, 70, 300, 200));
    const auto shots = [&] {
        std::vector<QImage> taken;
        for (const QRegion& region : {QRegion(port->rect()), part})
            for (const Qt::GlobalColor under : {Qt::black, Qt::white}) {
                QImage image = rendered(under, region);
                QPainter outside(&image);   // what the region leaves alone is not the grid's
                outside.setClipRegion(QRegion(port->rect()) - region);
                outside.fillRect(port->rect(), Qt::gray);
                outside.end();
                taken.push_back(image);
            }
        return taken;
    };
    const auto allPainted = [](const std::vector<QImage>& taken) {
        for (std::size_t i = 0; i + 1 < taken.size(); i += 2)
            EXPECT_EQ(taken[i], taken[i + 1]) << i;
    };
    std::vector<QImage> taken;
    // Texts drawn directly, then as pictures of their cells.
    for (const int cacheSize : {0, 16 * 1024})
        for (const int top : {1, 3, 1}) {
            grid->SetTextCacheSize(cacheSize);
            grid->SetTopRow(top);
            taken = shots();
            allPainted(taken);
        }
    // The area below the last row shows the background.
    EXPECT_EQ(taken[0].pixelColor(QPoint(5, port->height() - 2) * taken[0].devicePixelRatio()),
              grid->palette().color(QPalette::Base));

    grid->SetRecordCount(0, 0, true);
    allPainted(shots());

    QPalette look = grid->palette();
    QLinearGradient gradient(0, 0, 0, 100);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, Qt::gray);
    look.setBrush(QPalette::Base, gradient);
    grid->setPalette(look);
    load(8);
    allPainted(shots());
}

// The grid lines run under every row and right of every column, as far as the rows go, also
// across selected rows; the cells keep their own pixels inside.
TEST_F(GridFixture, GridLinesFrameEveryCell)
{
    load(3);
    grid->ToggleRowSelection(2);
    const QImage shot = grid->viewport()->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const auto at = [&](const QPoint& p) { return shot.pixelColor((QPointF(p) * ratio).toPoint()); };
    const QColor line = at(grid->visualRect(grid->model()->index(0, 1)).bottomRight() + QPoint(1, 1));
    EXPECT_NE(line, grid->palette().color(QPalette::Base));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const QRect cell = grid->visualRect(grid->model()->index(row, col));
            EXPECT_EQ(at(QPoint(cell.center().x(), cell.bottom() + 1)), line) << row << col;
            EXPECT_EQ(at(QPoint(cell.right() + 1, cell.center().y())), line) << row << col;
            EXPECT_NE(at(QPoint(cell.right() - 1, cell.bottom() - 1)), line) << row << col;
        }
    // Below the last row there are no lines.
    const QRect last = grid->visualRect(grid->model()->index(2, 1));
    EXPECT_NE(at(QPoint(last.right() + 1, last.bottom() + 4)), line);
}

TEST_F(GridFixture, RowsToKeepAndFocusAfterRemoval)
{
    load(10);
    grid->GoToRow(3, 1);
    EXPECT_EQ(grid->RowToKeepAfterRemove({2, 3}), 4);
    EXPECT_EQ(grid->RowToKeepAfterRemove({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), -1);
    EXPECT_EQ(grid->RowToFocusAfterDelete({10}), 9);
}

} // namespace

namespace {

// A design width is a minimum: a title never shows cut, the last column fills the grid, and the
// design width itself is kept for whoever reads it back.
TEST(StringGridColumns, TitlesAreNeverCutAndTheLastColumnFills)
{
    QWidget host;
    auto* grid = new TBXVLStringGrid(&host);
    grid->setGeometry(0, 0, 500, 200);
    grid->SetColCount(3);
    grid->SetColWidths(0, 11);
    grid->SetColWidths(1, 20);
    grid->SetColWidths(2, 40);
    grid->SetCells(1, 0, "Eliminazione");
    grid->SetCells(2, 0, "Eredita permessi cartella");
    host.show();
    QHeaderView* titles = grid->horizontalHeader();
    EXPECT_GE(titles->sectionSize(1), titles->sectionSizeHint(1));
    EXPECT_GT(titles->sectionSize(1), 20);
    EXPECT_EQ(titles->sectionSize(0), 11);   // no title: the design width
    EXPECT_EQ(titles->sectionSize(0) + titles->sectionSize(1) + titles->sectionSize(2), grid->viewport()->width());
    EXPECT_EQ(grid->ColWidths(1), 20);
    EXPECT_EQ(grid->ColWidths(2), 40);

    grid->KeepColumnsVisible();
    grid->resize(60, 200);
    EXPECT_GE(grid->width(), titles->sectionSize(0) + titles->sectionSize(1) + titles->sectionSizeHint(2));
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
}

// A disabled grid with nothing in it shows no current-row bar.
TEST(StringGridColumns, DisabledEmptyGridShowsNoBar)
{
    QWidget host;
    auto* grid = new TBXVLStringGrid(&host);
    grid->setGeometry(0, 0, 300, 120);
    grid->SetColCount(2);
    grid->SetColWidths(0, 11);
    grid->SetColWidths(1, 200);
    grid->SetRecordCount(0, 0, false);
    grid->setEnabled(false);
    host.show();
    const QImage shown = grid->viewport()->grab().toImage();
    const QRect cell = grid->visualRect(grid->model()->index(0, 1));
    ASSERT_TRUE(cell.isValid());
    const QColor bar = QApplication::palette().color(QPalette::Disabled, QPalette::Highlight);
    const qreal ratio = shown.devicePixelRatio();
    EXPECT_NE(shown.pixelColor((QPointF(cell.center()) * ratio).toPoint()), bar);
    EXPECT_EQ(shown.pixelColor((QPointF(cell.center()) * ratio).toPoint()), grid->palette().color(QPalette::Disabled, QPalette::Base));
}

// A grid whose "Oggetto" fills: a wide grid gives it the room, a narrow one takes room from
// every text column down to its title, so that all columns show without a sideways scroll bar;
// the design widths stay what a saved layout keeps.
TEST(StringGridColumns, TheFillColumnTakesTheRoomAndANarrowGridShowsEveryColumn)
{
    QWidget host;
    auto* grid = new TBXVLStringGrid(&host);
    const std::vector<int> design{12, 17, 12, 105, 173, 150, 154, 105};
    grid->SetColCount(8);
    for (int c = 0; c < 8; ++c)
        grid->SetColWidths(c, design[static_cast<std::size_t>(c)]);
    const QStringList titles{{}, {}, {}, QStringLiteral("Ricezione/Invio"), QStringLiteral("Da"), QStringLiteral("A"),
                             QStringLiteral("Oggetto"), QStringLiteral("Creazione")};
    for (int c = 3; c < 8; ++c)
        grid->SetCells(c, 0, titles.at(c));
    grid->SetFillColumn(6);
    grid->KeepColumnsVisible();
    grid->setGeometry(0, 0, 1400, 200);
    host.resize(1500, 300);
    host.show();
    QHeaderView* header = grid->horizontalHeader();
    const auto sizes = [&] {
        std::vector<int> out;
        for (int c = 0; c < 8; ++c)
            out.push_back(header->sectionSize(c));
        return out;
    };
    const auto sum = [](const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), 0); };

    // Wide: the others keep their design widths (or their titles), "Oggetto" takes the rest.
    std::vector<int> wide = sizes();
    EXPECT_EQ(sum(wide), grid->viewport()->width());
    EXPECT_EQ(wide[7], std::max(105, header->sectionSizeHint(7)));
    EXPECT_GT(wide[6], 154 + 400);

    // Narrow: below the design widths every column still shows, none narrower than its title.
    const int titlesWidth = grid->minimumWidth();
    EXPECT_LT(titlesWidth, sum(design));
    grid->resize(titlesWidth + 60, 200);
    QApplication::processEvents();
    const std::vector<int> narrow = sizes();
    EXPECT_EQ(sum(narrow), grid->viewport()->width());
    for (int c = 3; c < 8; ++c) {
        EXPECT_GE(narrow[static_cast<std::size_t>(c)], header->sectionSizeHint(c)) << titles.at(c).toStdString();
        EXPECT_LE(narrow[static_cast<std::size_t>(c)], wide[static_cast<std::size_t>(c)]);
    }
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(grid->ColWidths(c), design[static_cast<std::size_t>(c)]);
    EXPECT_EQ(grid->GetColsLayout(), "1,17,2,12,3,105,4,173,5,150,6,154,7,105");

    // A column moved keeps the fill with "Oggetto", at its new place.
    grid->resize(1400, 200);
    QApplication::processEvents();
    grid->MoveColumn(6, 3);
    QApplication::processEvents();
    EXPECT_GT(header->sectionSize(3), 154 + 400);
    EXPECT_EQ(header->sectionSize(7), std::max(105, header->sectionSizeHint(7)));
}

// A column whose title is a picture is as wide as the picture needs, whatever its design width.
TEST(StringGridColumns, APictureTitleIsNeverCut)
{
    QWidget host;
    auto* grid = new TBXVLStringGrid(&host);
    grid->setGeometry(0, 0, 400, 200);
    grid->SetColCount(3);
    grid->SetColWidths(0, 12);
    grid->SetColWidths(1, 12);
    grid->SetColWidths(2, 100);
    QPixmap clip(16, 16);
    clip.fill(Qt::darkBlue);
    grid->SetTitleImage(1, clip);
    host.show();
    QHeaderView* header = grid->horizontalHeader();
    EXPECT_GT(header->sectionSizeHint(1), 16);
    EXPECT_GE(header->sectionSize(1), header->sectionSizeHint(1));
    EXPECT_EQ(grid->ColWidths(1), 12);
    grid->SetTitleImage(1, QPixmap());
    EXPECT_EQ(header->sectionSize(1), 12);
}

// A cell's text stays inside its cell: the empty cell at its right shows nothing of it.
TEST(StringGridColumns, ACellTextIsClippedToItsCell)
{
    QWidget host;
    auto* grid = new TBXVLStringGrid(&host);
    grid->setGeometry(0, 0, 400, 200);
    grid->SetColCount(3);
    grid->SetColWidths(0, 12);
    grid->SetColWidths(1, 40);
    grid->SetColWidths(2, 200);
    grid->OnGetRecord = [](TBXVLStringGrid* g, int row) {
        g->SetCells(1, row, QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"));
        g->SetCells(2, row, QString());
    };
    host.show();
    grid->SetRecordCount(3, 1, false);
    for (const bool current : {true, false}) {
        const int row = current ? 1 : 2;   // the current row is highlighted, the next one is not
        QApplication::processEvents();
        const QImage shown = grid->viewport()->grab().toImage();
        const qreal ratio = shown.devicePixelRatio();
        const QRect next = grid->visualRect(grid->model()->index(row - 1, 2));
        ASSERT_TRUE(next.isValid());
        const QColor background = shown.pixelColor((QPointF(next.right() - 2, next.center().y()) * ratio).toPoint());
        int strange = 0;
        for (int x = next.left() + 1; x < next.left() + 60; ++x)
            for (int y = next.top() + 1; y < next.bottom(); ++y)
                strange += shown.pixelColor((QPointF(x, y) * ratio).toPoint()) != background ? 1 : 0;
        EXPECT_EQ(strange, 0) << (current ? "current row" : "other row");
    }
}

} // namespace
