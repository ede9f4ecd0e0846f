/*
 * Works the cover page designer with mouse and keyboard on its graphics view, then checks the
 * controls' bounds, handles, stacking and the layout handed back. A layout is a list of pages of
 * elements whose coordinates are twice those of the scene, so most expected numbers come from
 * halving or doubling. The selection lives in Handles, and moving, sizing, deleting and the
 * properties act on it. While the designer is open its pages are held in Design(); the fixture's
 * layout receives the result on OK and must be unchanged after a cancel.
 */
#include "BXReportControl.h"
#include "BXStretchHandle.h"
#include "FormDlPersonalizzaCover.h"
#include "FormDlRprPropLine.h"
#include "FormDlRprPropText.h"

#include "CoverFixtures.h"
#include "MessageBoxRecorder.h"
#include "Waits.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <QComboBox>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace orv::fax;
using orv::test::MessageBoxRecorder;
using orv::test::boxElement;
using orv::test::textElement;
using orv::test::whenModal;

namespace {

class PersonalizzaCover : public ::testing::Test {
protected:
    // The designer shown and active, as the user meets it.
    std::unique_ptr<TFrmDlPersonalizzaCover> open(const TRprMetaFile& start)
    {
        // The start layout is copied into the fixture because tests pass temporaries, while the
        // designer writes its result to this member on OK.
        layout = start;
        auto designer = std::make_unique<TFrmDlPersonalizzaCover>(layout, nullptr);
        designer->show();
        QApplication::setActiveWindow(designer.get());
        designer->activateWindow();
        // Waits for activation because keyboard input and focus checks depend on the window being
        // active.
        EXPECT_TRUE(orv::test::waitUntil([&] { return designer->isActiveWindow(); }));
        return designer;
    }

    // Converts a scene point to viewport pixels. Scrolling or centring can shift the scene inside
    // the view, so raw scene coordinates could miss their target.
    static QPoint at(TFrmDlPersonalizzaCover& d, QPoint scene)
    {
        return d.ImageRpr->mapFromScene(QPointF(scene));
    }

    static void press(TFrmDlPersonalizzaCover& d, QPoint scene, Qt::KeyboardModifiers mods = {})
    {
        // A graphics view takes mouse events through its viewport, not through the view widget
        // itself.
        QTest::mouseClick(d.ImageRpr->viewport(), Qt::LeftButton, mods, at(d, scene));
    }

    static void drag(TFrmDlPersonalizzaCover& d, QPoint from, QPoint to)
    {
        QWidget* viewport = d.ImageRpr->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, at(d, from));
        // The stop halfway makes the move arrive in two steps. From 90,40 to 100,60 it passes
        // 95,50, and the control must still end up moved by 10,20 in total.
        QTest::mouseMove(viewport, at(d, (from + to) / 2));
        QTest::mouseMove(viewport, at(d, to));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at(d, to));
    }

    static QColor pixel(TFrmDlPersonalizzaCover& d, QPoint scene)
    {
        // Lets pending updates run first, so the picture shows the current selection.
        QApplication::processEvents();
        const QImage shot = d.ImageRpr->viewport()->grab().toImage();
        // The grabbed image is in device pixels: at a ratio of 2, viewport point 100,50 is found
        // at 200,100.
        const QPoint p = at(d, scene) * shot.devicePixelRatio();
        return shot.pixelColor(p);
    }

    static void key(TFrmDlPersonalizzaCover& d, Qt::Key k, Qt::KeyboardModifiers mods = {})
    {
        // Keys go to the view itself, unlike the mouse events above, which go to its viewport.
        QTest::keyClick(d.ImageRpr, k, mods);
    }

    MessageBoxRecorder boxes;
    // Input and output of the designer. As a fixture member it outlives the designer that a test
    // holds in a local variable.
    TRprMetaFile layout;
};

TEST_F(PersonalizzaCover, OpensOnTheFirstPageWithTheKindsAndTheCount)
{
    auto d = open({{textElement(100, "uno")}, {textElement(100, "due")}});
    EXPECT_EQ(d->edTipoCampo->count(), 6);
    EXPECT_EQ(d->edTipoCampo->currentText(), QStringLiteral("Testo"));
    EXPECT_EQ(d->edIndPage->count(), 2);
    EXPECT_EQ(d->lbPagine->text(), QStringLiteral("di  2"));
    EXPECT_TRUE(d->btCancellaPagina->isEnabled());
    // These three act on a selection, and nothing is selected on opening.
    for (QPushButton* b : {d->btProprieta, d->btSpostaDietro, d->btCancella})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    ASSERT_EQ(d->Controls().size(), 1);
    // Scene values are half of the layout's: the element's top of 100 is drawn at 50.
    EXPECT_EQ(d->Controls().front()->Bounds(), QRect(50, 50, 500, 25));
    EXPECT_EQ(d->Controls().front()->toolTip(), QStringLiteral("T1"));
}

TEST_F(PersonalizzaCover, AddedTextIsDraggedAndShowsItsCoordinates)
{
    // An empty layout still gives a page to work on: a control can be added to it, and OK hands
    // back one page. With a single page, deleting is disabled.
    auto d = open({});
    EXPECT_FALSE(d->btCancellaPagina->isEnabled());
    QTest::mouseClick(d->btAggiungi, Qt::LeftButton);
    ASSERT_EQ(d->Controls().size(), 1);
    TBXReportControl* text = d->Controls().front();
    EXPECT_EQ(text->Bounds(), QRect(0, 0, 100, 20));

    // Adding leaves the new control selected, so this click first clears the selection for the
    // drag below.
    press(*d, {600, 700});   // the empty surface
    EXPECT_FALSE(d->Handles->Attached());
    EXPECT_FALSE(d->btProprieta->isEnabled());
    EXPECT_TRUE(d->lbCoord->text().isEmpty());

    // One gesture both selects the control and moves it, by 30,35.
    drag(*d, {50, 10}, {80, 45});
    EXPECT_EQ(text->Bounds(), QRect(30, 35, 100, 20));
    // The label reads left, top, width and height in layout units: 30, 35, 100, 20 become 60, 70,
    // 200, 40.
    EXPECT_EQ(d->lbCoord->text(), QStringLiteral("(60, 70) - (200, 40)"));
    EXPECT_TRUE(d->btProprieta->isEnabled());

    // The bottom-right handle sizes it.
    drag(*d, {130, 55}, {150, 65});
    // The handle sat at 30 + 100, 35 + 20. Dragging it by 20,10 changes the size from 100 × 20 to
    // 120 × 30 and leaves the position alone.
    EXPECT_EQ(text->Bounds(), QRect(30, 35, 120, 30));
    EXPECT_EQ(d->lbCoord->text(), QStringLiteral("(60, 70) - (240, 60)"));

    QTest::mouseClick(d->btOK, Qt::LeftButton);
    ASSERT_EQ(layout.size(), 1u);
    ASSERT_EQ(layout[0].size(), 1u);
    // The text given to a new control is stored with it, numbered from 1.
    EXPECT_EQ(layout[0][0].Valore, "Campo 1");
    EXPECT_EQ(layout[0][0].Left, 60);
    EXPECT_EQ(layout[0][0].Top, 70);
    EXPECT_EQ(layout[0][0].Width, 240);
    EXPECT_EQ(layout[0][0].Height, 60);
}

TEST_F(PersonalizzaCover, ShiftSelectsTwoInTheSecondaryColourAndDeleteRemovesBoth)
{
    // The line has no height of its own. The final 4 is its thickness in layout units, which makes
    // two in the scene.
    const TCampoMF line = boxElement('O', 400, 400, 0, 400, 4);
    TCampoMF text = textElement(100, "testo");
    TCampoMF other = textElement(1000, "resta");
    auto d = open({{text, line, other}});
    ASSERT_EQ(d->Controls().size(), 3);

    press(*d, {100, 60});
    ASSERT_EQ(d->Handles->ChildCount(), 1);
    // One control: black handles, eight of them.
    EXPECT_EQ(pixel(*d, {50 + 500, 50 + 25}), QColor(Qt::black));

    press(*d, {300, 200}, Qt::ShiftModifier);   // the line, 200..400 × 200..202
    ASSERT_EQ(d->Handles->ChildCount(), 2);
    // With two controls selected the handles of the first turn grey as well, so the colour tells a
    // single selection from a multiple one.
    EXPECT_EQ(pixel(*d, {50 + 500, 50 + 25}), QColor(0x80, 0x80, 0x80));
    // The coordinates describe one control, so the label goes blank when two are selected.
    EXPECT_TRUE(d->lbCoord->text().isEmpty());

    key(*d, Qt::Key_Delete);
    ASSERT_EQ(d->Controls().size(), 1);
    // Numbers run by kind: the third element is the second text, hence T2. It keeps that number
    // after T1 has gone.
    EXPECT_EQ(d->Controls().front()->toolTip(), QStringLiteral("T2"));
    EXPECT_FALSE(d->Handles->Attached());
    EXPECT_FALSE(d->btCancella->isEnabled());
}

TEST_F(PersonalizzaCover, AHorizontalLineHasHandlesAtItsEndsOnly)
{
    auto d = open({});
    d->edTipoCampo->setCurrentIndex(2);
    QTest::mouseClick(d->btAggiungi, Qt::LeftButton);
    ASSERT_EQ(d->Handles->ChildCount(), 1);
    // A horizontal line can change its length but not its height.
    EXPECT_TRUE(d->Handles->FixedHeight());
    TBXReportControl* line = d->Controls().front();
    EXPECT_EQ(line->Bounds(), QRect(40, 40, 100, 1));
    // Its middle moves it; no handle sizes its thickness.
    drag(*d, {90, 40}, {100, 60});
    // Grabbed at its middle, the line moves by 10,20 and keeps its size of 100 × 1.
    EXPECT_EQ(line->Bounds(), QRect(50, 60, 100, 1));
    // The right end's handle lengthens it.
    drag(*d, {151, 61}, {171, 80});
    // The handle moved 20 to the right and 19 down. The length grows by 20, while the downward
    // part is ignored.
    EXPECT_EQ(line->Bounds(), QRect(50, 60, 120, 1));
}

TEST_F(PersonalizzaCover, TheKeyboardSelectsMovesSizesAndOpensTheProperties)
{
    auto d = open({{textElement(100, "uno"), textElement(400, "due")}});
    d->ImageRpr->setFocus();
    // With nothing selected, Ctrl+Right takes the first control. The next press moves on to the
    // second.
    key(*d, Qt::Key_Right, Qt::ControlModifier);
    ASSERT_EQ(d->Handles->ChildCount(), 1);
    key(*d, Qt::Key_Right, Qt::ControlModifier);
    TBXReportControl* second = d->Handles->Children(0);
    EXPECT_EQ(second->toolTip(), QStringLiteral("T2"));
    // Plain arrows move by one scene unit: one right and two down take 50,200 to 51,202.
    key(*d, Qt::Key_Right);
    key(*d, Qt::Key_Down);
    key(*d, Qt::Key_Down);
    EXPECT_EQ(second->Bounds(), QRect(51, 202, 500, 25));
    // With Shift the arrows size instead: left takes the width from 500 to 499, down takes the
    // height from 25 to 26, and the position stays.
    key(*d, Qt::Key_Left, Qt::ShiftModifier);
    key(*d, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(second->Bounds(), QRect(51, 202, 499, 26));
    EXPECT_EQ(d->lbCoord->text(), QStringLiteral("(102, 404) - (998, 52)"));

    // Locked handles must hold off the keyboard too, so the bounds stay as they were.
    d->Handles->Locked = true;
    key(*d, Qt::Key_Right);
    EXPECT_EQ(second->Bounds(), QRect(51, 202, 499, 26));
    d->Handles->Locked = false;

    bool opened = false;
    // Must be registered before Return is sent, since the modal properties window keeps that key
    // press from returning until it is closed.
    whenModal<TFrmDlRprPropText>([&](TFrmDlRprPropText& p) {
        opened = true;
        EXPECT_EQ(p.edTesto->text(), QStringLiteral("due"));
        EXPECT_EQ(p.edLarghezza->text(), QStringLiteral("998"));
        orv::test::fill(p.edLarghezza, QStringLiteral("600"));
        QTest::mouseClick(p.btOK, Qt::LeftButton);
    });
    key(*d, Qt::Key_Return);
    EXPECT_TRUE(opened);
    // The field is in layout units, so 600 becomes 300 in the scene. The other three values must
    // survive the round trip through the window.
    EXPECT_EQ(second->Bounds(), QRect(51, 202, 300, 26));
    EXPECT_EQ(d->Handles->ChildCount(), 1);
}

TEST_F(PersonalizzaCover, SendingBehindKeepsTheStoredOrder)
{
    auto d = open({});
    QTest::mouseClick(d->btAggiungi, Qt::LeftButton);
    d->edTipoCampo->setCurrentIndex(1);
    QTest::mouseClick(d->btAggiungi, Qt::LeftButton);
    d->edTipoCampo->setCurrentIndex(0);
    QTest::mouseClick(d->btAggiungi, Qt::LeftButton);
    ASSERT_EQ(d->Controls().size(), 3);
    // The control is held by pointer because the test changes its stacking and must still find the
    // same one.
    TBXReportControl* third = d->Controls().at(2);
    ASSERT_EQ(d->Handles->Children(0), third);
    // Sending behind changes the z value and drops the selection. The order of Controls(), which
    // OK stores, must stay as it was.
    QTest::mouseClick(d->btSpostaDietro, Qt::LeftButton);
    EXPECT_FALSE(d->Handles->Attached());
    for (TBXReportControl* c : d->Controls()) {
        if (c != third) {
            EXPECT_LT(third->zValue(), c->zValue());
        }
    }
    // Selected again from the keyboard, a click on it (no move) brings it back to the front.
    d->ImageRpr->setFocus();
    // With nothing selected, Ctrl+Left takes the last control. A click could not choose it here,
    // as the first text covers the same place and now lies above it.
    key(*d, Qt::Key_Left, Qt::ControlModifier);
    ASSERT_EQ(d->Handles->ChildCount(), 1);
    ASSERT_EQ(d->Handles->Children(0), third);
    press(*d, {50, 10});
    // The click belongs to the selected control although another one was above it.
    EXPECT_EQ(d->Handles->Children(0), third);
    for (TBXReportControl* c : d->Controls()) {
        if (c != third) {
            EXPECT_GT(third->zValue(), c->zValue());
        }
    }
    QTest::mouseClick(d->btOK, Qt::LeftButton);
    ASSERT_EQ(layout.at(0).size(), 3u);
    // Stored in the order of adding, not of stacking. Text numbering skips the box in between, so
    // the third element is "Campo 2".
    EXPECT_EQ(layout[0][0].Valore, "Campo 1");
    EXPECT_EQ(layout[0][1].Tipo, 'R');
    EXPECT_EQ(layout[0][2].Valore, "Campo 2");
}

TEST_F(PersonalizzaCover, PagesAreStoredWhenChangedAddedAndDeleted)
{
    auto d = open({{textElement(100, "uno")}});
    QTest::mouseClick(d->btAggiungiPagina, Qt::LeftButton);
    EXPECT_EQ(d->edIndPage->currentIndex(), 1);
    EXPECT_EQ(d->lbPagine->text(), QStringLiteral("di  2"));
    EXPECT_TRUE(d->Controls().isEmpty());
    EXPECT_TRUE(d->edTipoCampo->hasFocus());
    QTest::mouseClick(d->btAggiungi, Qt::LeftButton);
    // Leaving a page writes its controls to Design(), so the second page has its one element
    // before OK is pressed.
    d->edIndPage->setCurrentIndex(0);
    ASSERT_EQ(d->Design().Layout().size(), 2u);
    EXPECT_EQ(d->Design().Layout()[1].size(), 1u);
    ASSERT_EQ(d->Controls().size(), 1);
    EXPECT_EQ(d->Controls().front()->toolTip(), QStringLiteral("T1"));

    boxes.answer(MsgBoxAnswer::IDNO);
    QTest::mouseClick(d->btCancellaPagina, Qt::LeftButton);
    // The message counts pages from 1, so the page at index 0 is named "1".
    EXPECT_EQ(boxes.lastText(), "Confermare eliminazione della pagina \"1\"?");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::YesNo);
    EXPECT_EQ(d->Design().PageCount(), 2);
    boxes.answer(MsgBoxAnswer::IDYES);
    QTest::mouseClick(d->btCancellaPagina, Qt::LeftButton);
    EXPECT_EQ(d->Design().PageCount(), 1);
    EXPECT_EQ(d->lbPagine->text(), QStringLiteral("di  1"));
    EXPECT_FALSE(d->btCancellaPagina->isEnabled());
    ASSERT_EQ(d->Controls().size(), 1);
    // Numbering starts afresh on each page, so a tooltip of T1 alone would not tell the pages
    // apart. The stored "Campo 1" below does.
    EXPECT_EQ(d->Controls().front()->toolTip(), QStringLiteral("T1"));   // the former second page
    QTest::mouseClick(d->btOK, Qt::LeftButton);
    ASSERT_EQ(layout.size(), 1u);
    EXPECT_EQ(layout[0][0].Valore, "Campo 1");
}

TEST_F(PersonalizzaCover, CancelAsksAndNoStays)
{
    // Kept apart from the fixture's layout so that the two can be compared after the cancel.
    const TRprMetaFile start = {{textElement(100, "uno")}};
    auto d = open(start);
    QTest::mouseClick(d->btAggiungi, Qt::LeftButton);
    boxes.answer(MsgBoxAnswer::IDNO);
    QTest::mouseClick(d->btAnnulla, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Uscire senza salvare le eventuali modifiche apportate?");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::YesNo);
    EXPECT_TRUE(d->isVisible());
    boxes.answer(MsgBoxAnswer::IDYES);
    // Escape is pressed in the combo box and must still reach the dialog and close it as a cancel.
    QTest::keyClick(d->edTipoCampo, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_EQ(layout, start);
}

TEST_F(PersonalizzaCover, ADoubleClickOpensTheLineProperties)
{
    auto d = open({});
    d->edTipoCampo->setCurrentIndex(3);   // vertical line, 40,40 1 × 100
    QTest::mouseClick(d->btAggiungi, Qt::LeftButton);
    // Registered before the double click, which opens the modal window and does not return until
    // that is closed.
    whenModal<TFrmDlRprPropLine>([](TFrmDlRprPropLine& p) {
        // For a vertical line the width field is relabelled and holds the length: 100 in the
        // scene, shown as 200.
        EXPECT_EQ(p.lbLarghezza->text(), QStringLiteral("&Lunghezza (0.1 mm)"));
        EXPECT_EQ(p.edLarghezza->text(), QStringLiteral("200"));
        orv::test::fill(p.edTratto, QStringLiteral("8"));
        orv::test::fill(p.edLarghezza, QStringLiteral("300"));
        QTest::mouseClick(p.btOK, Qt::LeftButton);
    });
    // The line is one unit wide, so the point has to lie at x 40, between y 40 and 140.
    QTest::mouseDClick(d->ImageRpr->viewport(), Qt::LeftButton, {}, at(*d, {40, 80}));
    TBXReportControl* line = d->Controls().front();
    // Thickness 8 and length 300 are halved to 4 and 150.
    EXPECT_EQ(line->Bounds(), QRect(40, 40, 4, 150));
    QTest::mouseClick(d->btOK, Qt::LeftButton);
    EXPECT_EQ(layout.at(0).at(0).Height, 300);
    // For a line the layout keeps the thickness in Font.Size and the length in Height, although it
    // was typed in the width field.
    EXPECT_EQ(layout[0][0].Font.Size, 8);
}

TEST_F(PersonalizzaCover, DamagedLayoutsOpenAndComeBackWhole)
{
    TCampoMF picture = boxElement('G', 100, 100, 180, 240);
    picture.Valore = "non una bitmap";
    picture.Align = 'S';
    // The odd coordinates are a deliberate probe: halving and doubling them as whole numbers would
    // give even ones, so a loss would show in the comparison below.
    TCampoMF unknown = boxElement('X', 7, 9, 11, 13);
    unknown.Valore = "dati";
    unknown.Font.Name.clear();
    constexpr std::int32_t big = std::numeric_limits<std::int32_t>::max();
    // Extreme values test the arithmetic, while the size of 0 and the empty font name test the
    // defaults.
    TCampoMF huge = boxElement('T', -big, big, big, big, 0);
    huge.Font.Name.clear();
    huge.Valore = "enorme";
    huge.Align = 'L';
    auto d = open({{picture, unknown, huge}});
    ASSERT_EQ(d->Controls().size(), 3);
    EXPECT_TRUE(d->Controls().at(0)->toolTip().startsWith(QStringLiteral("G1: "))) << d->Controls().at(0)->toolTip().toStdString();
    // Every control paints, also the one far outside the surface.
    for (TBXReportControl* c : d->Controls()) {
        QImage image(200, 200, QImage::Format_RGB32);
        QPainter painter(&image);
        // Renders the region starting at the control's own corner, so a control at the far end is
        // really drawn. No pixels are compared; the point is that painting completes.
        d->ImageRpr->scene()->render(&painter, QRectF(0, 0, 200, 200), QRectF(c->Bounds().topLeft(), QSizeF(200, 200)));
    }
    QTest::mouseClick(d->btOK, Qt::LeftButton);
    ASSERT_EQ(layout.size(), 1u);
    ASSERT_EQ(layout[0].size(), 3u);
    EXPECT_EQ(layout[0][0].Valore, picture.Valore);
    // An element of an unknown kind comes back equal in all its fields, with its empty font name
    // not replaced.
    EXPECT_EQ(layout[0][1], unknown);
    // A negative top is raised to 0.
    EXPECT_EQ(layout[0][2].Top, 0);
    // The largest value is odd: 2147483647 halves to 1073741823, and doubling gives 2147483646,
    // one less.
    EXPECT_EQ(layout[0][2].Left, big - 1);
    // For a text, a size of 0 becomes 10 and an empty font name becomes Arial.
    EXPECT_EQ(layout[0][2].Font.Size, 10);
    EXPECT_EQ(layout[0][2].Font.Name, "Arial");
}

TEST_F(PersonalizzaCover, PassesTheWindowCheck)
{
    // One element is placed so that the check sees the designer with a control on its surface.
    auto d = open({{textElement(100, "uno")}});
    EXPECT_TRUE(orv::test::passesWindowCheck(*d));
}

} // namespace
