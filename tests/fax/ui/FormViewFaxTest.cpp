/*
 * Drives the fax viewer window through real key presses and mouse clicks and checks what it shows,
 * stores, prints and saves. The shared fixture fills a test database with small TIFF faxes whose
 * pages carry ids, so a test can tell from the rendered image which page is on screen. A test
 * adjusts the message, opens a viewer on it directly or through the viewer service, sends input to
 * it, then looks at widgets, database rows, print jobs or recorded message boxes. Closing is
 * observed through an owner window that collects the viewers' closing events. Results that arrive
 * through the event loop are polled for, not read at once. The last tests cover the service's
 * reuse of one hidden window.
 */
#include "FormViewFax.h"

#include "BXDialogs.h"
#include "BXOVScrollBox.h"
#include "CupsStandIns.h"
#include "FakePrintQueues.h"
#include "FaxRows.h"
#include "FaxAttach.h"
#include "IFaxViewer.h"
#include "MainWindowEvents.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "PdfTools.h"
#include "ScriptedPrintDialog.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "TextQt.h"
#include "TiffFixtures.h"
#include "Waits.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace orv::fax;
using orv::test::MessageBoxRecorder;
using orv::test::makeTiff;
using orv::test::waitUntil;

namespace {

// The print dialog as a user answers it: every page on the default queue, or cancelled.
std::unique_ptr<orv::test::ScriptedPrintDialog> printDialog(bool confirm)
{
    auto dialog = std::make_unique<orv::test::ScriptedPrintDialog>();
    // Captures confirm by value, because the lambda stays in the returned dialog after this
    // function and its parameter are gone.
    dialog->answer = [confirm](orv::test::ScriptedPrintDialog&) { return confirm; };
    return dialog;
}

// An owner that keeps the notices of the viewers it opened.
class OwnerWindow : public QWidget {
public:
    // What the closing event said at the moment it arrived. viewerAlive is kept as a plain bool
    // because the event's pointer can't be consulted later: the event is gone once it has been
    // handled.
    struct Notice {
        std::int32_t msgID;
        bool rotated;
        bool viewerAlive;
    };
    std::vector<Notice> notices;
    // When set, the owner destroys the viewer named in the event from inside the event handler,
    // which the viewer's own closing path must tolerate.
    bool deleteViewer = false;

protected:
    void customEvent(QEvent* event) override
    {
        // The cast below relies on this check: custom events of other types would not have the
        // fields of the closing event.
        if (event->type() != orv::services::mainWindowEvent(orv::services::EvFaxViewerClosed))
            return;
        auto* closed = static_cast<orv::services::TFaxViewerClosedEvent*>(event);
        // Recorded before the deletion below, so viewerAlive tells whether the event carried a
        // live viewer, not what this owner then did with it.
        notices.push_back({closed->MsgID, closed->Rotated, !closed->Viewer.isNull()});
        if (deleteViewer && closed->Viewer)
            delete closed->Viewer.data();
    }
};

// A tall page, so that the page area scrolls.
orv::test::FixturePage tallPage(int id)
{
    orv::test::FixturePage p = orv::test::finePage(id);
    // The height must also exceed the width after rendering: tests recognise a quarter turn by the
    // image becoming wider than tall.
    p.height = 2200;
    return p;
}

// Fax rows: 21 a one-page cover, 22 a two-page document, 23 a one-page document, 24 a one-page
// attachment, 25 bytes that are no fax.
class FaxViewerWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once per test suite. The suites derived from this fixture share the static s_db, so
        // each of them builds its own database here and drops it in TearDownTestSuite before the
        // next one starts.
        s_db = std::make_unique<orv::test::TestDatabase>();
        auto conn = orv::test::connectClient(*s_db);
        using orv::test::insertFaxRow;
        // The page ids run on across the rows. The default message joins cover 21 and document 22,
        // so page index 0 shows id 1, index 1 shows id 2 and index 2 shows id 3.
        insertFaxRow(conn.get(), 21, makeTiff({tallPage(1)}));
        insertFaxRow(conn.get(), 22, makeTiff({tallPage(2), tallPage(3)}));
        insertFaxRow(conn.get(), 23, makeTiff({tallPage(4)}));
        // Holds ids 5 and 6, so a viewer opened on this row alone counts two pages and starts on
        // id 5.
        insertFaxRow(conn.get(), 24, makeTiff({tallPage(5), tallPage(6)}));
        insertFaxRow(conn.get(), 25, "niente");
    }
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override
    {
        // The viewer is given no connection when it is constructed; the tests supply one through
        // this shared slot, fresh for each test.
        SharedMySQLClientSlot() = orv::test::connectClient(*s_db);
        // The fax rows live as long as the suite, so turns stored by one test would otherwise show
        // up in the next. The print queue rows are emptied for the same reason.
        s_db->exec("UPDATE Fax SET RotateTIFFInfo = ''");
        s_db->exec("DELETE FROM CodaFax");
        ClearBFSMsg(msg);
        // This id comes back in the closing notice and is the IDMsg that ties print queue rows to
        // the message.
        msg.ID = 700;
        msg.MsgTipo = "F";
        msg.DTRxTx = "14-12-2026 10:30:00";
        msg.MsgFrom = "0612345678";
        msg.MsgFromEx = "Studio Bianchi";
        msg.MsgTo = "0298765432";
        msg.MsgBCc = "Ufficio acquisti";
        msg.RecvdSent = "R";
        // The cover goes before the document: 1 page plus 2 pages make the 3 that the tests
        // expect. A test that wants no cover sets this to 0.
        msg.IDFaxCover = 21;
        msg.IDFax = 22;
    }
    // Lets go of the connection after each test, so none is left in the slot when the suite drops
    // the database.
    void TearDown() override { SharedMySQLClientSlot().reset(); }

    // A viewer of the message, opened as the main window does; the test owns it.
    std::unique_ptr<TFrmViewFax> open(QWidget* owner = nullptr, int page = 0)
    {
        auto viewer = std::make_unique<TFrmViewFax>(msg, page, 1.0, true, owner);
        // The unique_ptr owns the viewer. If closing also deleted it, a test that closes the
        // window would end in a second deletion.
        viewer->setAttribute(Qt::WA_DeleteOnClose, false);
        viewer->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        // Keyboard focus needs an active window, so tests that check focusWidget() or send keys
        // depend on this wait.
        activate(*viewer);
        return viewer;
    }

    static void activate(QWidget& w)
    {
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    static void key(TFrmViewFax& v, int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // Sent straight to the page area, whichever widget has the focus. Keys for the zoom and
        // page fields are sent to those fields by the tests themselves.
        QTest::keyClick(v.ScrollBoxFax, static_cast<Qt::Key>(k), m);
    }

    // Reads the id out of the rendered image, so it catches a viewer whose page number moved on
    // while the picture stayed behind.
    static int shownId(TFrmViewFax& v) { return orv::test::pageId(v.Image2); }

    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    TBFSMsg msg;
    MessageBoxRecorder boxes;
};

TEST_F(FaxViewerWindow, OpensOnTheStartPageWithItsCaptionAndPassesTheWindowCheck)
{
    // The page argument counts from 0, the page field from 1: opening on 1 shows "2" in the field
    // and the page with id 2, the first one after the cover.
    auto v = open(nullptr, 1);
    // The sender appears by name alone, without the number in MsgFrom, while the recipient has
    // both the name and the number in angle brackets.
    EXPECT_EQ(v->windowTitle(),
              QStringLiteral("Fax del 14-12-2026 10:30:00 da Studio Bianchi per Ufficio acquisti <0298765432>"));
    EXPECT_EQ(v->lbNumPages->text(), QStringLiteral("Fax di 3 pagine"));
    EXPECT_EQ(v->edIndPage->text(), QStringLiteral("2"));
    EXPECT_EQ(shownId(*v), 2);
    EXPECT_EQ(v->edZoom->currentText(), QStringLiteral("100"));
    EXPECT_TRUE(v->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(v->parentWidget(), nullptr);
    EXPECT_FALSE(v->pnFaxAttach->isVisible());
    EXPECT_TRUE(v->btFirst->isEnabled() && v->btLast->isEnabled() && v->edIndPage->isEnabled());
    EXPECT_TRUE(orv::test::passesWindowCheck(*v, {.firstFocus = QStringLiteral("ScrollBoxFax")}));
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(FaxViewerWindow, OnePageFaxDisablesNavigation)
{
    // Without a cover only row 23 is left, a single page, which also brings out the singular
    // "pagina" in the label.
    msg.IDFaxCover = 0;
    msg.IDFax = 23;
    auto v = open();
    EXPECT_EQ(v->lbNumPages->text(), QStringLiteral("Fax di 1 pagina"));
    for (QWidget* w : {static_cast<QWidget*>(v->btFirst), static_cast<QWidget*>(v->btPrevious),
                       static_cast<QWidget*>(v->btNext), static_cast<QWidget*>(v->btLast),
                       static_cast<QWidget*>(v->edIndPage)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(v->edZoom->isEnabled() && v->btRotate90->isEnabled() && v->btStampa->isEnabled());
    // The shortcut must respect the end of the fax by itself, since disabling the buttons doesn't
    // stop a key sent to the page area.
    key(*v, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(v->CurrentPage, 0);
}

TEST_F(FaxViewerWindow, CtrlKeysAndButtonsTurnPagesAndStopAtTheEnds)
{
    auto v = open();
    EXPECT_EQ(QApplication::focusWidget(), v->ScrollBoxFax);
    key(*v, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(v->CurrentPage, 1);
    EXPECT_EQ(shownId(*v), 2);
    key(*v, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(v->CurrentPage, 2);
    EXPECT_EQ(v->edIndPage->text(), QStringLiteral("3"));
    key(*v, Qt::Key_PageDown, Qt::ControlModifier);   // the last page: nothing
    EXPECT_EQ(v->CurrentPage, 2);
    EXPECT_EQ(shownId(*v), 3);
    key(*v, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(v->CurrentPage, 1);
    key(*v, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(v->CurrentPage, 0);
    EXPECT_EQ(shownId(*v), 1);
    // The buttons repeat the walk of the keys from page 0: last goes to 2, next stays on 2,
    // previous goes to 1 and first returns to 0.
    QTest::mouseClick(v->btLast, Qt::LeftButton);
    EXPECT_EQ(v->CurrentPage, 2);
    QTest::mouseClick(v->btNext, Qt::LeftButton);
    EXPECT_EQ(v->CurrentPage, 2);
    QTest::mouseClick(v->btPrevious, Qt::LeftButton);
    EXPECT_EQ(v->CurrentPage, 1);
    QTest::mouseClick(v->btFirst, Qt::LeftButton);
    EXPECT_EQ(v->CurrentPage, 0);
}

TEST_F(FaxViewerWindow, KeysWithoutCtrlScrollThePage)
{
    auto v = open();
    v->edZoom->setFocus();
    // At 200 percent the page is larger than the window both ways, which gives both scroll bars a
    // range to move in. Enter also hands the focus back to the page area, as asserted below.
    orv::test::fill(v->edZoom->lineEdit(), QStringLiteral("200"));
    QTest::keyClick(v->edZoom->lineEdit(), Qt::Key_Return);
    QScrollBar* vbar = v->ScrollBoxFax->verticalScrollBar();
    QScrollBar* hbar = v->ScrollBoxFax->horizontalScrollBar();
    // The ranges follow the new zoom only once the layout has caught up. With a maximum of 0 the
    // comparisons below would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return vbar->maximum() > 0 && hbar->maximum() > 0; }));
    ASSERT_EQ(QApplication::focusWidget(), v->ScrollBoxFax);
    key(*v, Qt::Key_Down);
    // The bar starts at 0, so one Down leaves it at exactly one single step.
    EXPECT_EQ(vbar->value(), vbar->singleStep());
    key(*v, Qt::Key_PageDown);
    const int afterPage = vbar->value();
    EXPECT_GT(afterPage, vbar->singleStep());
    for (int i = 0; i < 10; ++i)
        key(*v, Qt::Key_PageDown);
    EXPECT_EQ(vbar->value(), vbar->maximum());   // Page Down reaches the bottom, no further
    key(*v, Qt::Key_PageUp);
    EXPECT_LT(vbar->value(), vbar->maximum());
    // End and Home without Ctrl move sideways, to the right and left edges. With Ctrl the same
    // keys go to the last and first page, hence the check at the end that the page is still 0.
    key(*v, Qt::Key_End);
    EXPECT_EQ(hbar->value(), hbar->maximum());
    key(*v, Qt::Key_Left);
    EXPECT_EQ(hbar->value(), hbar->maximum() - hbar->singleStep());
    key(*v, Qt::Key_Home);
    EXPECT_EQ(hbar->value(), 0);
    EXPECT_EQ(v->CurrentPage, 0);
}

// One round of typing: the text entered in the zoom and page fields, and the text each field must
// show after Enter. Shown zoom values are padded on the left to three characters, as in " 25".
struct TypedCase {
    const char* name;
    const char* zoom;
    const char* zoomShown;
    const char* page;
    const char* pageShown;
};

class TypedFields : public FaxViewerWindow, public ::testing::WithParamInterface<TypedCase> {};

// The two fields treat bad input differently. A zoom out of range is brought to the nearest limit,
// 10 to 25 and 500 to 200, while text that is no number restores the former 100. A page out of
// range is refused: on a 3-page fax 0 and 4 both put back 2, the page the viewer was opened on.
TEST_P(TypedFields, EnterAcceptsOrPutsTheValueBack)
{
    const TypedCase& c = GetParam();
    auto v = open(nullptr, 1);
    // Must be measured before the zoom changes, since it is the reference for the scaled width
    // below.
    const int widthAt100 = v->Image1->width();
    v->edZoom->setFocus();
    orv::test::fill(v->edZoom->lineEdit(), QString::fromUtf8(c.zoom));
    QTest::keyClick(v->edZoom->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(v->edZoom->currentText(), QString::fromUtf8(c.zoomShown));
    EXPECT_EQ(QApplication::focusWidget(), v->ScrollBoxFax);
    const int percent = QString::fromUtf8(c.zoomShown).trimmed().toInt();
    EXPECT_DOUBLE_EQ(v->Zoom, percent / 100.0);
    // Multiplies before dividing, because percent / 100 in integers would be 0 for 25 and 50. The
    // tolerance of 2 pixels absorbs rounding: a width of 1001 at 25 percent gives 250 here, where
    // the exact value is 250.25.
    EXPECT_NEAR(v->Image1->width(), widthAt100 * percent / 100, 2);

    v->edIndPage->setFocus();
    orv::test::fill(v->edIndPage, QString::fromUtf8(c.page));
    QTest::keyClick(v->edIndPage, Qt::Key_Return);
    EXPECT_EQ(v->edIndPage->text(), QString::fromUtf8(c.pageShown));
    EXPECT_EQ(v->CurrentPage + 1, QString::fromUtf8(c.pageShown).toInt());
    EXPECT_EQ(QApplication::focusWidget(), v->ScrollBoxFax);
}

// The last argument names each case after its first member, so names must be unique and made of
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Typed, TypedFields, ::testing::Values(
    TypedCase{"below_the_limits", "10", " 25", "0", "2"},
    TypedCase{"above_the_limits", "500", "200", "4", "2"},
    TypedCase{"no_numbers", "abc", "100", "", "2"},
    TypedCase{"valid", "50", " 50", "3", "3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaxViewerWindow, LeavingTheFieldsPutsTheAcceptedValuesBack)
{
    auto v = open();
    v->edZoom->setFocus();
    orv::test::fill(v->edZoom->lineEdit(), QStringLiteral("75"));
    // Only Enter accepts a typed value. Leaving by Tab drops the 75 and the field returns to 100,
    // with the zoom untouched.
    QTest::keyClick(v->edZoom->lineEdit(), Qt::Key_Tab);   // on to the next control, not the page
    EXPECT_TRUE(waitUntil([&] { return v->edZoom->currentText() == QStringLiteral("100"); }));
    EXPECT_EQ(QApplication::focusWidget(), v->btRotate180);
    EXPECT_DOUBLE_EQ(v->Zoom, 1.0);
    v->edIndPage->setFocus();
    orv::test::fill(v->edIndPage, QStringLiteral("3"));
    // Taking the focus away without Enter must drop the 3 in the same way, so the viewer stays on
    // the first page.
    v->ScrollBoxFax->setFocus();
    EXPECT_TRUE(waitUntil([&] { return v->edIndPage->text() == QStringLiteral("1"); }));
    EXPECT_EQ(v->CurrentPage, 0);
}

TEST_F(FaxViewerWindow, TurnsAreStoredAndTheOwnerIsTold)
{
    OwnerWindow owner;
    // Page index 2 is the second page of document 22, the cover being index 0. Its turn therefore
    // belongs in the document's row, at the second position.
    auto v = open(&owner, 2);
    QTest::mouseClick(v->btRotate90, Qt::LeftButton);
    QTest::mouseClick(v->btRotate90, Qt::LeftButton);
    // The stored text has one character per page of that row, counting quarter turns: a space for
    // the first page, which wasn't turned, then 2 for two turns of 90 degrees. The cover's row
    // stays empty.
    EXPECT_EQ(s_db->scalar("SELECT RotateTIFFInfo FROM Fax WHERE ID = 22"), " 2");
    EXPECT_EQ(s_db->scalar("SELECT RotateTIFFInfo FROM Fax WHERE ID = 21"), "");
    EXPECT_EQ(v->Pages[2].Rotation, 2);
    // Upside down: the corner marker is at the bottom right of the rendered page.
    EXPECT_TRUE(orv::test::isInk(v->Image2, v->Image2.width() - 2, v->Image2.height() - 2));
    QTest::mouseClick(v->btRotate270, Qt::LeftButton);
    // Turns add up modulo four: 2 quarter turns plus 3 make 5, which is 1. The half turn that
    // follows gives 1 + 2 = 3, stored as " 3".
    EXPECT_EQ(v->Pages[2].Rotation, 1);
    EXPECT_EQ(v->Image2.width() > v->Image2.height(), true);   // a tall page turned lies across
    QTest::mouseClick(v->btRotate180, Qt::LeftButton);
    EXPECT_EQ(s_db->scalar("SELECT RotateTIFFInfo FROM Fax WHERE ID = 22"), " 3");
    EXPECT_EQ(QApplication::focusWidget(), v->ScrollBoxFax);
    EXPECT_TRUE(v->Rotated);

    QTest::mouseClick(v->btEsci, Qt::LeftButton);
    // The notice reaches the owner as an event, so the event loop has to run before it can be
    // read.
    ASSERT_TRUE(waitUntil([&] { return !owner.notices.empty(); }));
    EXPECT_EQ(owner.notices[0].msgID, 700);
    EXPECT_TRUE(owner.notices[0].rotated);
    EXPECT_TRUE(owner.notices[0].viewerAlive);
}

TEST_F(FaxViewerWindow, AClosedViewerGoesWhetherOrNotTheOwnerDeletesIt)
{
    for (const bool ownerDeletes : {false, true}) {
        OwnerWindow owner;
        owner.deleteViewer = ownerDeletes;
        // Unlike in open(), nothing here owns the viewer and its close attribute is left as
        // constructed. The QPointer turns null however the viewer is destroyed, so one wait serves
        // both rounds.
        QPointer<TFrmViewFax> v = new TFrmViewFax(msg, 0, 1.0, true, &owner);
        v->show();
        activate(*v);
        QTest::keyClick(v->ScrollBoxFax, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return v.isNull(); })) << "owner deletes: " << ownerDeletes;
        // Exactly one notice is expected in both rounds. None of the pages was turned, so rotated
        // must be false.
        ASSERT_EQ(owner.notices.size(), 1u);
        EXPECT_FALSE(owner.notices[0].rotated);
    }
}

// Row ids given to the message, where 0 stands for no row. The cases cover no ids at all, ids that
// aren't in the table, and a row whose bytes can't be read as a fax.
struct NoPageCase {
    const char* name;
    int document;
    int cover;
};

class NoPages : public FaxViewerWindow, public ::testing::WithParamInterface<NoPageCase> {};

TEST_P(NoPages, SaysSoAndCloses)
{
    const NoPageCase& c = GetParam();
    msg.IDFax = c.document;
    msg.IDFaxCover = c.cover;
    OwnerWindow owner;
    TFaxViewerService service;
    service.ShowFaxViewer(msg, 1.0, 0, &owner);
    // The owner is told of the closing even though no fax was ever shown, so an owner that tracks
    // its viewers can rely on the notice here too.
    ASSERT_TRUE(waitUntil([&] { return !owner.notices.empty(); }));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Impossibile visualizzare il fax richiesto.");
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    // Nothing of it stays behind but the hidden window the service keeps for the next fax.
    EXPECT_TRUE(waitUntil([&] { return service.readyViewer() != nullptr; }));
    EXPECT_TRUE(waitUntil([&] {
        // Looks for a viewer that is visible or isn't the one the service keeps. The list is
        // fetched anew on each poll, as windows may still be on their way out.
        const auto windows = QApplication::topLevelWidgets();
        return std::none_of(windows.begin(), windows.end(), [&](QWidget* w) {
            auto* viewer = qobject_cast<TFrmViewFax*>(w);
            return viewer && (viewer->isVisible() || viewer != service.readyViewer());
        });
    }));
    EXPECT_FALSE(service.readyViewer()->Document.isLoaded());
}

INSTANTIATE_TEST_SUITE_P(Rows, NoPages, ::testing::Values(
    NoPageCase{"no_rows", 0, 0},
    NoPageCase{"missing_rows", 9999, 9998},
    NoPageCase{"damaged_bytes", 25, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaxViewerWindow, AnAttachmentOpensInASecondViewer)
{
    TFaxAttach a;
    ClearFaxAttach(a);
    a.IDFax = 24;
    a.FileName = "listino prezzi.pdf";
    // Copied from the first attachment and pointed at an id that isn't in the table. It still gets
    // its line in the list: the missing row only comes to light when the entry is opened.
    TFaxAttach gone = a;
    gone.IDFax = 9999;
    gone.FileName = "sparito.doc";
    msg.Attachments = FaxAttachToText({a, gone});
    auto v = open();
    ASSERT_TRUE(v->pnFaxAttach->isVisible());
    ASSERT_EQ(v->lvFaxAttach->count(), 2);
    EXPECT_EQ(v->lvFaxAttach->item(0)->text(), QStringLiteral("listino prezzi.pdf"));
    EXPECT_TRUE(orv::test::passesWindowCheck(*v, {.firstFocus = QStringLiteral("ScrollBoxFax")}));

    // The second viewer is recognised as a visible one that wasn't among the top-level windows at
    // this moment, so the snapshot has to come before Enter is pressed.
    const auto before = QApplication::topLevelWidgets();
    v->lvFaxAttach->setFocus();
    v->lvFaxAttach->setCurrentRow(0);
    QTest::keyClick(v->lvFaxAttach, Qt::Key_Return);
    TFrmViewFax* second = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TFrmViewFax*>(w); f && !before.contains(f) && f->isVisible())
                second = f;
        return second != nullptr;
    }));
    EXPECT_TRUE(second->windowTitle().endsWith(QStringLiteral(" (allegato listino prezzi.pdf)")))
        << second->windowTitle().toStdString();
    EXPECT_TRUE(second->windowTitle().startsWith(QStringLiteral("Fax del 14-12-2026 10:30:00 da Studio Bianchi")));
    EXPECT_EQ(second->PageCount, 2);
    EXPECT_EQ(shownId(*second), 5);
    // The plain pointer would dangle once the second viewer is gone. The guard turns null and
    // shows that closing destroyed it.
    QPointer<TFrmViewFax> guard(second);
    second->close();
    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }));

    // An attachment whose row is gone opens nothing but the message.
    v->lvFaxAttach->setCurrentRow(1);
    QTest::keyClick(v->lvFaxAttach, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return boxes.count() == 1; }));
    EXPECT_EQ(boxes.lastText(), "Impossibile visualizzare il fax richiesto.");
}

TEST_F(FaxViewerWindow, PrintingMarksTheQueueRowsOfTheMessage)
{
    orv::test::TempHome home;
    orv::test::ScopedFakePrinting printing;
    // Only row 1 may be marked: row 2 has the same message but another Tipo than the message's
    // "F", and row 3 belongs to message 701.
    s_db->exec("INSERT INTO CodaFax (ID, IDMsg, Stato, Stampato, Tipo) VALUES (1, 700, 'R', ' ', 'F'),"
               " (2, 700, 'R', ' ', 'R'), (3, 701, 'R', ' ', 'F')");
    auto v = open();
    bool confirm = false;
    const orv::test::ScriptedPrinterChoice dialogs([&](QWidget*) { return printDialog(confirm); });
    QTest::mouseClick(v->btStampa, Qt::LeftButton);
    // A cancelled dialog must leave no trace, neither a job nor a mark in the queue table.
    EXPECT_TRUE(printing.state->jobs.empty());
    EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM CodaFax WHERE Stampato = 'S'"), "0");

    confirm = true;
    QTest::mouseClick(v->btStampa, Qt::LeftButton);
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    EXPECT_EQ(printing.state->jobs[0].title, "OrvantoFax");
    // Cover and document go out together as one job of 1 + 2 pages, and the same 3 is written to
    // NumPages of the marked row.
    EXPECT_EQ(orv::test::pdfPageCount(printing.state->jobs[0].pdf), 3);
    EXPECT_EQ(s_db->scalar("SELECT GROUP_CONCAT(ID ORDER BY ID) FROM CodaFax WHERE Stampato = 'S' AND NumPages = 3"),
              "1");
    EXPECT_EQ(QApplication::focusWidget(), v->ScrollBoxFax);
    EXPECT_TRUE(boxes.shown().empty());
}

// Printing on a machine without printers: the message alone, no print dialog, and the viewer goes on.
void expectNoPrinterMessage(TFrmViewFax& v, const MessageBoxRecorder& boxes)
{
    bool asked = false;
    // Should a dialog be requested after all, it is answered at once and the flag makes the check
    // below fail, so the test doesn't hang on an open dialog.
    const orv::test::ScriptedPrinterChoice dialogs([&](QWidget*) {
        asked = true;
        return printDialog(true);
    });
    QTest::mouseClick(v.btStampa, Qt::LeftButton);
    EXPECT_FALSE(asked);
    // Compares the whole list, so a second message box would fail the check as well as a wrong
    // text.
    EXPECT_EQ(boxes.textsUtf8(),
              std::vector<std::string>{"Nessuna stampante definita per questo sistema: impossibile stampare."});
    EXPECT_TRUE(v.isVisible());
    // Needs a viewer that stands on the first page of a fax with at least two pages, as open()
    // gives by default.
    QTest::mouseClick(v.btNext, Qt::LeftButton);
    EXPECT_EQ(v.CurrentPage, 1);
}

TEST_F(FaxViewerWindow, PrintingWithoutPrintersSaysSo)
{
    orv::test::ScopedFakePrinting printing;
    // With no queues and no default queue, the faked print system looks like a machine on which no
    // printer was set up.
    printing.state->queues.clear();
    printing.state->defaultQueue.clear();
    auto v = open();
    expectNoPrinterMessage(*v, boxes);
}

// A machine without a print service (nothing listens where the scheduler should) has no printers.
TEST_F(FaxViewerWindow, PrintingWithoutAPrintServiceSaysSoAndGoesOn)
{
    orv::test::TempHome home;
    const orv::test::LocalSocket nobody(home.root() / "cups.sock", false);
    const orv::test::ScopedCupsServer server(nobody.path());
    // Swaps in the real CUPS queues for this test and puts the former ones back on leaving the
    // scope, even when the test returns early. Being declared after the server override, it is
    // undone first.
    struct RealQueues {
        std::unique_ptr<IPrintQueues> previous = setPrintQueues(makeCupsPrintQueues());
        ~RealQueues() { setPrintQueues(std::move(previous)); }
    } queues;
    auto v = open();
    expectNoPrinterMessage(*v, boxes);
}

TEST_F(FaxViewerWindow, SavingTheCurrentPageWritesThatPage)
{
    orv::test::TempHome home;
    const QString file = QString::fromStdString((home.root() / "pagina").string());
    auto v = open(nullptr, 2);
    QStringList filters;
    // Must be registered before the click, because the click opens a modal dialog and doesn't
    // return until that is closed.
    orv::test::whenModal<QFileDialog>([&](QFileDialog& files) {
        filters = files.nameFilters();
        orv::test::acceptFile(files, file);
    });
    QTest::mouseClick(v->btSalvaPagina, Qt::LeftButton);
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_TRUE(filters.front().contains(QStringLiteral("*.tiff")));
    // The name typed in the dialog was "pagina", without an extension, so finding this file shows
    // that the viewer added one.
    const auto saved = home.root() / "pagina.tiff";
    ASSERT_TRUE(std::filesystem::exists(saved)) << "default extension added";
    std::ifstream in(saved, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    TBXTiffImg img = orv::test::loadTiff(bytes);
    // The file must hold the current page alone, and the id 3 below shows it is the third page of
    // the fax, not the first of the document.
    ASSERT_EQ(img.pageCount(), 1);
    QImage page;
    ASSERT_TRUE(img.decodePage(0, page));
    EXPECT_EQ(orv::test::pageId(page), 3);
}

TEST_F(FaxViewerWindow, PreviewWayCanNeitherTurnNorPrintNorSave)
{
    TBXTiffImg img = orv::test::loadTiff(makeTiff({tallPage(8), tallPage(9)}));
    // This way in takes an image already in memory instead of a message, with one page entry for
    // each of its two pages. It starts on index 1, hence id 9, at 75 percent.
    TFrmViewFax preview(std::move(img), TArFaxPages(2), 1, 0.75, false, nullptr);
    preview.setWindowTitle(QStringLiteral("Anteprima fax"));
    bool checked = false;
    // ShowModal() returns only after the window is closed, so the checks are registered beforehand
    // and run inside it. The callback closes the preview itself, and checked proves that it ran.
    orv::test::whenModal<TFrmViewFax>([&](TFrmViewFax& shown) {
        EXPECT_EQ(&shown, &preview);
        for (QPushButton* b : {preview.btRotate90, preview.btRotate180, preview.btRotate270, preview.btStampa,
                               preview.btSalva, preview.btSalvaPagina})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_TRUE(preview.btPrevious->isEnabled());
        EXPECT_EQ(preview.edZoom->currentText(), QStringLiteral("75"));
        EXPECT_EQ(shownId(preview), 9);
        EXPECT_TRUE(orv::test::passesWindowCheck(preview, {.firstFocus = QStringLiteral("ScrollBoxFax")}));
        checked = true;
        preview.close();
    });
    preview.ShowModal();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(preview.isVisible());
}

// The service keeps one window: faxes opened one after another go into it, each with only its own
// pages, turns, attachments and caption.
class ReusedViewer : public FaxViewerWindow {
protected:
    // The window the service shows next; the test waits until it is on screen and active.
    TFrmViewFax* show(TFaxViewerService& service, const TBFSMsg& m, int page, QWidget* owner)
    {
        const auto before = QApplication::topLevelWidgets();
        // Has to be read before the service is called: once the kept window is in use,
        // readyViewer() returns null.
        TFrmViewFax* ready = service.readyViewer();
        service.ShowFaxViewer(m, 1.0, page, owner);
        // The kept window existed before the call, so the search for new windows below would miss
        // it. That search serves the case where the service had no window ready and made another.
        TFrmViewFax* shown = ready && ready->isVisible() ? ready : nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TFrmViewFax*>(w); !shown && f && !before.contains(f) && f->isVisible())
                shown = f;
        EXPECT_NE(shown, nullptr);
        if (shown) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
            activate(*shown);
        }
        return shown;
    }

    static void closeAndWait(TFrmViewFax* viewer, OwnerWindow& owner, std::size_t notices)
    {
        QTest::mouseClick(viewer->btEsci, Qt::LeftButton);
        // The count is the total since the owner was created, not an increase, so successive calls
        // pass 1, 2, 3.
        EXPECT_TRUE(waitUntil([&] { return owner.notices.size() == notices; }));
    }

    // A second message: one page of another sender, no attachments.
    TBFSMsg otherMsg() const
    {
        // Starts from the fixture's message, so the recipient stays the same in the caption, and
        // what must differ is replaced or cleared.
        TBFSMsg other = msg;
        other.ID = 701;
        other.DTRxTx = "15-12-2026 09:00:00";
        other.MsgFromEx = "Ditta Rossi";
        other.IDFaxCover = 0;
        other.IDFax = 23;
        other.Attachments.clear();
        return other;
    }
};

TEST_F(ReusedViewer, TheSecondFaxShowsOnlyItsOwnPagesTurnsAttachmentsAndCaption)
{
    TFaxAttach a;
    ClearFaxAttach(a);
    a.IDFax = 24;
    a.FileName = "listino prezzi.pdf";
    msg.Attachments = FaxAttachToText({a});
    OwnerWindow owner;
    TFaxViewerService service;
    // Makes the hidden window ahead of the first fax, so that the first call to show() already
    // finds one to reuse.
    service.prepare();
    QPointer<TFrmViewFax> kept = service.readyViewer();
    ASSERT_FALSE(kept.isNull());
    EXPECT_FALSE(kept->isVisible());

    TFrmViewFax* first = show(service, msg, 0, &owner);
    ASSERT_EQ(first, kept.data());
    EXPECT_EQ(service.readyViewer(), nullptr);
    ASSERT_EQ(first->lvFaxAttach->count(), 1);
    // From here to the closing, the first fax leaves a turn, another zoom, another page and an
    // attachment behind in the window. Each of them is looked for again in the second fax.
    QTest::mouseClick(first->btRotate90, Qt::LeftButton);   // the first page lies across now
    EXPECT_GT(first->Image2.width(), first->Image2.height());
    first->edZoom->setFocus();
    orv::test::fill(first->edZoom->lineEdit(), QStringLiteral("50"));
    QTest::keyClick(first->edZoom->lineEdit(), Qt::Key_Return);
    key(*first, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(first->CurrentPage, 2);
    closeAndWait(first, owner, 1);
    EXPECT_TRUE(owner.notices[0].rotated);
    // The event carries no viewer although the window still exists, as kept shows below. An owner
    // that deletes what it is handed therefore can't destroy the window the service wants to
    // reuse.
    EXPECT_FALSE(owner.notices[0].viewerAlive) << "a kept window is not the owner's to delete";
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(service.readyViewer(), kept.data());
    // The kept window lets go of both images on closing, so it doesn't hold a fax in memory while
    // hidden.
    EXPECT_FALSE(kept->Document.isLoaded() || kept->Cover.isLoaded());

    TFrmViewFax* second = show(service, otherMsg(), 0, &owner);
    ASSERT_EQ(second, kept.data());
    EXPECT_EQ(second->windowTitle(),
              QStringLiteral("Fax del 15-12-2026 09:00:00 da Ditta Rossi per Ufficio acquisti <0298765432>"));
    EXPECT_EQ(second->lbNumPages->text(), QStringLiteral("Fax di 1 pagina"));
    EXPECT_EQ(second->PageCount, 1);
    ASSERT_EQ(second->Pages.size(), 1u);
    // Both the page entries and the rendered picture must start afresh. The turn of the first fax
    // belongs to row 21, while this one reads row 23.
    EXPECT_EQ(second->Pages[0].Rotation, 0);
    EXPECT_EQ(shownId(*second), 4);
    EXPECT_LT(second->Image2.width(), second->Image2.height()) << "the turn of the first fax stays with it";
    EXPECT_FALSE(second->Rotated);
    EXPECT_EQ(second->CurrentPage, 0);
    EXPECT_EQ(second->edIndPage->text(), QStringLiteral("1"));
    EXPECT_EQ(second->edZoom->currentText(), QStringLiteral("100"));
    EXPECT_DOUBLE_EQ(second->Zoom, 1.0);
    EXPECT_FALSE(second->pnFaxAttach->isVisible());
    EXPECT_EQ(second->lvFaxAttach->count(), 0);
    EXPECT_FALSE(second->btFirst->isEnabled() || second->btLast->isEnabled() || second->edIndPage->isEnabled());
    EXPECT_TRUE(second->btRotate90->isEnabled() && second->btStampa->isEnabled() && second->btSalva->isEnabled());
    EXPECT_TRUE(second->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(QApplication::focusWidget(), second->ScrollBoxFax);
    EXPECT_TRUE(orv::test::passesWindowCheck(*second, {.firstFocus = QStringLiteral("ScrollBoxFax")}));
    closeAndWait(second, owner, 2);
    EXPECT_EQ(owner.notices[1].msgID, 701);
    EXPECT_FALSE(owner.notices[1].rotated);

    // The first fax again: three pages to move through, its stored turn, its attachment.
    TFrmViewFax* third = show(service, msg, 0, &owner);
    ASSERT_EQ(third, kept.data());
    EXPECT_EQ(third->PageCount, 3);
    // This turn comes back from the database: the first viewing stored it in cover row 21, which
    // supplies page index 0.
    EXPECT_EQ(third->Pages[0].Rotation, 1);
    EXPECT_TRUE(third->btFirst->isEnabled() && third->btLast->isEnabled() && third->edIndPage->isEnabled());
    EXPECT_EQ(third->lvFaxAttach->count(), 1);
    EXPECT_TRUE(third->pnFaxAttach->isVisible());
    EXPECT_TRUE(orv::test::passesWindowCheck(*third, {.firstFocus = QStringLiteral("ScrollBoxFax")}));
    closeAndWait(third, owner, 3);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ReusedViewer, SeveralFaxesOpenAtOnceEachInItsOwnWindow)
{
    OwnerWindow owner;
    TFaxViewerService service;
    service.prepare();
    TFrmViewFax* kept = service.readyViewer();
    TFrmViewFax* first = show(service, msg, 1, &owner);
    ASSERT_EQ(first, kept);
    // The kept window is busy with the first fax, so the service has to make another. Both must
    // then go on showing their own pages side by side.
    QPointer<TFrmViewFax> second = show(service, otherMsg(), 0, &owner);
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(second.data(), first);
    EXPECT_TRUE(first->isVisible() && second->isVisible());
    EXPECT_EQ(shownId(*first), 2);
    EXPECT_EQ(shownId(*second), 4);
    EXPECT_EQ(first->PageCount, 3);
    EXPECT_EQ(second->PageCount, 1);
    EXPECT_NE(first->windowTitle(), second->windowTitle());

    // The one closed first is kept; the other goes when it closes.
    closeAndWait(second, owner, 1);
    // Being kept depends on the order of closing, not on which window was prepared: the place is
    // free when the second window closes, so it takes it.
    EXPECT_EQ(service.readyViewer(), second.data());
    // The place is taken by now, so this window is destroyed on closing, and the guard must be set
    // up while it is still alive.
    QPointer<TFrmViewFax> firstGuard(first);
    closeAndWait(first, owner, 2);
    EXPECT_TRUE(waitUntil([&] { return firstGuard.isNull(); }));
    EXPECT_EQ(service.readyViewer(), second.data());
    EXPECT_EQ(owner.notices[0].msgID, 701);
    EXPECT_EQ(owner.notices[1].msgID, 700);

    // Goes into the window that last showed message 701, which must now start on page id 1 of the
    // first message.
    TFrmViewFax* next = show(service, msg, 0, &owner);
    EXPECT_EQ(next, second.data());
    EXPECT_EQ(shownId(*next), 1);
    closeAndWait(next, owner, 3);
}

} // namespace
