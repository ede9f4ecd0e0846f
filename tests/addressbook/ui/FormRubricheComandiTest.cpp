/*
 * Drives the address book window through its commands, keys and drag handlers against a real
 * database, then checks the rows, the tree, the grid and the message texts. A shared fixture fills
 * two books, opens the window and offers helpers that pick a tree node or a grid row. A test adds
 * its extra rows, opens the window, selects something and queues the answers to any box or dialog,
 * and only then runs the command, because a modal dialog blocks until it is closed. Two tests make
 * another connection hold a row lock to see how the window behaves when a deletion cannot go
 * through.
 */
#include "FormRubriche.h"

#include "AddressBookOffice.h"
#include "BookTreeNodes.h"
#include "AppInfo.h"
#include "AppMessageBoxQt.h"
#include "ContattiGrid.h"
#include "CurrentUser.h"
#include "DataLayerFixture.h"
#include "FatalErrorRecorder.h"
#include "FolderTreeView.h"
#include "FormDlSpostaContatto.h"
#include "FormEdContatto.h"
#include "FormEdGruppo.h"
#include "FormEdListaDistr.h"
#include "FormEdRubrica.h"
#include "HeldRows.h"
#include "IniFile.h"
#include "ListViewItems.h"
#include "LocalSettings.h"
#include "MessageBoxRecorder.h"
#include "TempHome.h"
#include "Waits.h"
#include "WindowCheck.h"
#include "WindowDriving.h"
#include "qt/TextQt.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWindow>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace orv::test;

// Books 1 "Clienti" (group 50 Amici, list 60 Auguri holding contacts 11 and 12 and group 50, list
// 61 Natale holding 11) and 2 "Fornitori" (group 52 Bar, list 70 Ordini).
class EditingWindow : public DataLayer {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the inserts below already use its database.
        DataLayer::SetUp();
        // A window test before this one may have ended in the global handler, whose request to
        // quit makes every later dialog return at once: the application's loop runs once to spend it.
        FatalErrorShown = false;
        // The exit is queued before exec() starts, so the loop runs it on its first turn and
        // returns. Without it exec() would block here for good.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        InitIniFileName();
        ParametriLocali = TParametriLocali{};
        CurrUserID = "1";
        CurrUserIsAdmin = true;
        // The counters stand above the ids inserted by hand, the highest being 129 in the drag
        // test, so a row numbered from them cannot collide with those.
        db.exec("UPDATE Sistema SET LastID_Rubriche = 200, LastID_Gruppi = 200, LastID_Liste = 200, "
                "LastID_Contatti = 200");
        addBook(db, 1, "Clienti");
        addBook(db, 2, "Fornitori");
        addGroup(db, 50, 1, "Amici");
        addGroup(db, 52, 2, "Bar");
        db.exec("INSERT INTO ListeDistr (ID, IDRubrica, Nome) VALUES (60, 1, 'Auguri'), (61, 1, 'Natale'), "
                "(70, 2, 'Ordini')");
        // Contact 10 is the company and contact 11 points to it through societa, which the test
        // that deletes a company relies on. Contacts 10, 11 and 12 lie directly in book 1, while
        // 13 is in group 50 and makes that group not empty.
        addContact(db, {.id = 10, .kind = 'X', .nome = "Rossi Srl"});
        addContact(db, {.id = 11, .nome = "Rossi Mario", .societa = 10});
        addContact(db, {.id = 12, .nome = "Verdi Luca"});
        addContact(db, {.id = 13, .group = 50, .nome = "Neri Ada"});
        // An element of a list is a type letter plus an id, C for a contact and G for a group.
        // List 60 therefore starts as "C11,C12,G50" and list 61 as "C11", the form in which the
        // tests compare them.
        db.exec("INSERT INTO ListeDistrEle (IDLista, TipoEle, IDEle) VALUES (60, 'C', 11), (60, 'C', 12), "
                "(61, 'C', 11), (60, 'G', 50)");
    }

    void TearDown() override
    {
        // The window goes before the user and the local settings are cleared, so it is never alive
        // with them blank.
        window.reset();
        CurrUserID.clear();
        CurrUserIsAdmin = false;
        ParametriLocali = TParametriLocali{};
    }

    // Extra rows a test wants to see in the tree are inserted before this call. The reference
    // stays good until TearDown destroys the window.
    TFrmRubriche& open()
    {
        window = std::make_unique<TFrmRubriche>(0, &owner, conn.get());
        window->show();
        window->activateWindow();
        return *window;
    }

    QTreeWidgetItem* node(const QString& caption, int kind)
    {
        QTreeWidgetItem* n = bookTreeNode(window->TreeRubriche, caption, kind);
        // An EXPECT, because the ASSERT macros can't be used in a function that returns a value.
        // The caller still gets the null pointer and must check it before using it.
        EXPECT_NE(n, nullptr) << caption.toStdString();
        return n;
    }

    // Selects a node and puts the focus in the tree or in the grid.
    void select(const QString& caption, int kind, bool inTree)
    {
        // The focus matters as much as the node: with book "Clienti" selected, the delete command
        // acts on the book if the tree has the focus and on the current contact if the grid has
        // it. A failed ASSERT here leaves this helper only, and the test goes on.
        QTreeWidgetItem* n = node(caption, kind);
        ASSERT_NE(n, nullptr);
        window->TreeRubriche->setCurrentItem(n);
        if (inTree)
            window->TreeRubriche->setFocus();
        else
            window->grContatti->setFocus();
    }

    // Makes the grid row of contact `name` current, once every row is filled.
    void currentRow(const QString& name)
    {
        TBXVLStringGrid* grid = window->grContatti;
        // The cells are filled some time after the node is selected, so a row with an empty name
        // means the grid isn't ready. Records count from row 1. A grid with no records passes the
        // wait at once and then fails below as "no row".
        ASSERT_TRUE(waitUntil([&] {
            for (int row = 1; row <= grid->RecordCount(); ++row)
                if (grid->GetCellID(ContattiCol::Nome, row).isEmpty())
                    return false;
            return true;
        }));
        // Collected only for the failure message, which lists the names the grid really had.
        QStringList seen;
        for (int row = 1; row <= grid->RecordCount(); ++row)
            seen << grid->GetCellID(ContattiCol::Nome, row);
        for (int row = 1; row <= grid->RecordCount(); ++row)
            if (grid->GetCellID(ContattiCol::Nome, row).startsWith(name)) {   // a company follows in brackets
                // The first row that fits wins, so the name given must be long enough to tell the
                // contacts apart: "Rossi" alone would fit both "Rossi Mario" and "Rossi Srl".
                grid->GoToRow(row, -1);
                return;
            }
        FAIL() << "no row " << name.toStdString() << " among " << grid->RecordCount() << " in " << current().toStdString() << ": " << seen.join(u'|').toStdString();
    }

    QString current() const
    {
        // With no current node the result is an empty string, so a comparison fails cleanly
        // instead of crashing.
        QTreeWidgetItem* n = window->TreeRubriche->currentItem();
        return n ? n->text(0).trimmed() : QString();
    }

    std::string book(int contact)
    {
        // The answer is "book/group": "1/0" is a contact directly in book 1, "2/52" one in group
        // 52 of book 2. A missing row makes the inner query NULL, which IFNULL turns into "gone".
        return db.scalar("SELECT IFNULL((SELECT CONCAT(IDRubrica, '/', IDGruppo) FROM Contatti WHERE ID = " +
                         std::to_string(contact) + "), 'gone')");
    }

    TempHome home;
    QWidget owner;
    MessageBoxRecorder boxes;
    // Members are destroyed in reverse order, so the window, declared last, goes before the owner
    // and the message recorder it was used with.
    std::unique_ptr<TFrmRubriche> window;
};

// --- Deleting tree nodes --------------------------------------------------------------------------

TEST_F(EditingWindow, BookHoldingAGroupAListOrAContactIsNotDeleted)
{
    // Each of the next three books holds exactly one kind of element, so each refusal proves that
    // this kind alone is enough to block the deletion. Book 7 is the empty one that may go.
    addBook(db, 4, "Con gruppo");
    addGroup(db, 80, 4, "Solo");
    addBook(db, 5, "Con lista");
    db.exec("INSERT INTO ListeDistr (ID, IDRubrica, Nome) VALUES (81, 5, 'Sola')");
    addBook(db, 6, "Con contatto");
    addContact(db, {.id = 82, .book = 6, .nome = "Solo Uno"});
    addBook(db, 7, "Vuota");
    TFrmRubriche& w = open();
    EXPECT_TRUE(passesWindowCheck(w));
    EXPECT_TRUE(w.btNuovaRubrica->isEnabled());
    for (const char* name : {"Con gruppo", "Con lista", "Con contatto"}) {
        boxes.clear();
        select(QString::fromLatin1(name), NodoRubrica::Rubrica, true);
        w.mnvcFileElimina->trigger();
        ASSERT_EQ(boxes.count(), 1u) << name;
        EXPECT_EQ(boxes.lastText(), std::string("La rubrica \"") + name + "\" contiene degli elementi: impossibile eliminare.");
        EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    }
    // Six are books 1, 2, 4, 5, 6 and 7: none of the refused ones was lost.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Rubriche"), "6");

    boxes.clear();
    boxes.answer(MsgBoxAnswer::IDYES);
    select(QStringLiteral("Vuota"), NodoRubrica::Rubrica, true);
    // The key is used here where the loop used the menu action, so both ways into the deletion are
    // covered.
    QTest::keyClick(w.TreeRubriche, Qt::Key_Delete);
    EXPECT_EQ(boxes.lastText(), "Confermare eliminazione della rubrica \"Vuota\"?");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::YesNo);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Rubriche WHERE ID = 7"), "0");
    // The deleted node can't stay current, so the selection falls back to the first book.
    EXPECT_EQ(w.TreeRubriche->currentItem(), w.TreeRubriche->topLevelItem(0));
}

TEST_F(EditingWindow, GroupInsideAListOnlyLeavesTheList)
{
    TFrmRubriche& w = open();
    QTreeWidgetItem* list = node(QStringLiteral("Auguri"), NodoRubrica::Lista);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 1);
    // The book has its own "Amici" too, so the node is reached through its parent list and not by
    // caption.
    w.TreeRubriche->setCurrentItem(list->child(0));
    w.TreeRubriche->setFocus();
    boxes.answer(MsgBoxAnswer::IDYES);
    w.mnvcFileEliminaClick();
    EXPECT_EQ(boxes.lastText(), "Confermare eliminazione del gruppo \"Amici\" dalla lista \"Auguri\"?\r\n"
                                "(Il gruppo rimarrà comunque presente nella rubrica.)");
    // Only the membership G50 is gone; the next check shows that the group's own row is still
    // there.
    EXPECT_EQ(listMembers(db, 60), "C11,C12");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Gruppi WHERE ID = 50"), "1");
    EXPECT_EQ(current(), QStringLiteral("Auguri"));
    EXPECT_EQ(node(QStringLiteral("Auguri"), NodoRubrica::Lista)->childCount(), 0);

    // A group of the book with a contact is refused.
    boxes.clear();
    select(QStringLiteral("Amici"), NodoRubrica::Gruppo, true);
    w.mnvcFileEliminaClick();
    // Contact 13 is what keeps the group from being empty.
    EXPECT_EQ(boxes.lastText(), "Il gruppo \"Amici\" contiene degli elementi: impossibile eliminare.");
}

// Another workstation holds the list (stopped inside a change of its own) while the user deletes
// it, on a connection that waits one second: the window says the deletion was not made, the list
// stays, nothing reaches the fatal handler and the same command works once the list is free.
TEST_F(EditingWindow, DeletionHeldUpByAnotherWorkstationIsToldAndTheWindowGoesOn)
{
    const TRefusedChangeRepeats saved = RefusedChangeRepeats();
    // With a single try for a lock wait the command gives up after the one second set below,
    // instead of waiting again for each repeat. The settings are shared by the whole process, so
    // the saved ones are put back at the end.
    RefusedChangeRepeats() = {.deadlockTries = 2, .lockWaitTries = 1, .pause = std::chrono::milliseconds(1)};
    db.exec("INSERT INTO ListeDistr (ID, IDRubrica, Nome) VALUES (62, 1, 'Vuota')");
    BXMySQLQuery(conn.get(), "SET SESSION innodb_lock_wait_timeout = 1");
    auto other = connectClient(db);
    // The lock of FOR UPDATE lasts as long as its transaction. Keeping the transaction in a
    // pointer lets the test end it halfway, while the window is still open.
    auto held = std::make_unique<TMySQLTransaction>(other.get());
    ASSERT_EQ(CountRows(other.get(), "SELECT ID FROM ListeDistr WHERE ID = 62 FOR UPDATE"), 1);

    FatalErrorRecorder fatal;
    TFrmRubriche& w = open();
    select(QStringLiteral("Vuota"), NodoRubrica::Lista, true);
    boxes.answer(MsgBoxAnswer::IDYES);
    w.mnvcFileElimina->trigger();
    EXPECT_FALSE(fatal.reached()) << fatal.textUtf8();
    // Two boxes: the question, answered Yes, and then the notice that the change was not made.
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.shown().front().text, "Confermare eliminazione della lista di distribuzione \"Vuota\"?");
    EXPECT_EQ(boxes.lastText(), "La modifica non è stata fatta perché un'altra postazione sta usando gli stessi "
                                "dati. Riprovare più tardi.");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    EXPECT_EQ(boxes.shown().back().owner, &w);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ListeDistr WHERE ID = 62"), "1");
    EXPECT_EQ(current(), QStringLiteral("Vuota"));

    // Ending the other transaction frees the row, so the same command can now succeed.
    held.reset();
    BXMySQLQuery(conn.get(), "SET SESSION innodb_lock_wait_timeout = DEFAULT");
    boxes.clear();
    boxes.answer(MsgBoxAnswer::IDYES);
    // The command follows the focus, so it is put back in the tree, where the list is still the
    // current node.
    w.TreeRubriche->setFocus();
    w.mnvcFileElimina->trigger();
    EXPECT_EQ(boxes.count(), 1u) << boxes.textsUtf8().back();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ListeDistr WHERE ID = 62"), "0");
    EXPECT_FALSE(fatal.reached()) << fatal.textUtf8();
    RefusedChangeRepeats() = saved;
}

ORV_TERMINAL_ROUTINE(HoldEmptyGroup)
{
    // Run under its name by whileRowsHeld in the next test. Its condition must fit the id of the
    // group added there, 51, or nothing would be held.
    holdRowsUntilReleased(terminal, "Gruppi", "ID", "ID = 51");
}

// The share of the pixels of `a` that `b` has alike, both of one size.
double alikeShare(const QImage& a, const QImage& b)
{
    // Both images are brought to one pixel format first, so that equal colours compare equal
    // however each image was stored.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // Images that can't be compared count as wholly different. The null check also keeps the
    // division below from dividing by zero.
    if (x.size() != y.size() || x.isNull())
        return 0;
    qint64 alike = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            alike += x.pixel(col, row) == y.pixel(col, row) ? 1 : 0;
    // For 200 by 100 pixels with 19000 alike this gives 19000 / 20000 = 0.95, which would pass the
    // 0.9 asked for below. The width is cast before multiplying, so the product is not computed in
    // int.
    return static_cast<double>(alike) / (static_cast<double>(x.width()) * x.height());
}

// What the screen shows at `area` (global coordinates), next to what `window` itself draws there.
struct ScreenAndWindow {
    QImage screen;
    QImage window;
};
ScreenAndWindow drawnAt(QWidget& window, const QRect& area)
{
    // The screen is grabbed in global coordinates but the widget in its own, so the corner is
    // converted and the size kept.
    const QRect local(window.mapFromGlobal(area.topLeft()), area.size());
    // The first image holds whatever lies on top at that place, the second is the widget rendered
    // by itself even when covered. They differ where something stands over the window.
    return {QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage(),
            window.grab(local).toImage()};
}

// Another workstation holds the empty group while the user deletes it, with the program's own
// message box. While the deletion waits the question is off the screen: no box is up, the window
// system has had its turn since the box closed (on a display it tells the windows below what to
// draw again only then), and on a real display the screen shows the window where the box was.
TEST_F(EditingWindow, GroupDeletionWaitingOnAnotherWorkstationShowsNoQuestion)
{
    const TRefusedChangeRepeats saved = RefusedChangeRepeats();
    RefusedChangeRepeats() = {.deadlockTries = 2, .lockWaitTries = 1, .pause = std::chrono::milliseconds(1)};
    addGroup(db, 51, 1, "Vuoto");
    BXMySQLQuery(conn.get(), "SET SESSION innodb_lock_wait_timeout = 1");
    // Only on xcb are screen pixels compared. Elsewhere those checks are skipped, and those on
    // boxes, cursor and event loop still count.
    const bool display = QGuiApplication::platformName() == QStringLiteral("xcb");

    // The real box, each answered once it shows: Yes to the question, OK to what follows.
    struct RealBoxes : IMessageBoxHandler {
        TQtMessageBoxHandler qt;
        std::vector<AnsiString> texts;
        QRect questionArea;
        bool questionDrawn = false;
        bool turnSinceQuestion = false;
        std::function<void(QMessageBox&)> beforeAnswer;
        MsgBoxAnswer show(const AnsiString& text, MsgBoxFlags flags, QWidget* owner) override
        {
            // Stored before the box opens, so that a size of 1 means the question both in
            // beforeAnswer and after the box has closed.
            texts.push_back(text);
            // Must be set up before show(), which doesn't return until the box has been answered.
            whenModal<QMessageBox>([this](QMessageBox& box) {
                if (beforeAnswer)
                    beforeAnswer(box);
                QAbstractButton* yes = box.button(QMessageBox::Yes);
                (yes ? yes : box.button(QMessageBox::Ok))->click();
            });
            const MsgBoxAnswer answer = qt.show(text, flags, owner);
            // The timer can fire only when the event loop runs again after the question has
            // closed. If the deletion started straight away, the flag would still be false when
            // the lock statement is traced.
            if (texts.size() == 1)
                QTimer::singleShot(0, [this] { turnSinceQuestion = true; });
            return answer;
        }
    } real;
    IMessageBoxHandler* const previous = orv::setMessageBoxHandler(&real);
    FatalErrorRecorder fatal;
    TFrmRubriche& w = open();
    select(QStringLiteral("Vuoto"), NodoRubrica::Gruppo, true);
    real.beforeAnswer = [&](QMessageBox& box) {
        // The notice that follows the question is answered at once; only the question needs to be
        // seen on the screen.
        if (!display || real.texts.size() != 1)
            return;
        // Answered only once it is drawn over the window. A window's geometry is where it stands on
        // the screen; mapToGlobal is not, until the window system has mapped the box.
        ASSERT_TRUE(waitUntil([&] { return box.windowHandle() && box.windowHandle()->isExposed(); }));
        // Just the part of the box that covers the window is of use, since the window can't be
        // compared with the screen outside itself.
        real.questionArea = box.geometry() & w.geometry();
        ASSERT_FALSE(real.questionArea.isEmpty()) << "the question does not stand over the window";
        // Below one half alike means that something other than the window fills most of the area,
        // so the box has really been painted and not merely mapped.
        real.questionDrawn = waitUntil([&] {
            const ScreenAndWindow now = drawnAt(w, real.questionArea);
            return alikeShare(now.screen, now.window) < 0.5;
        });
    };

    struct Seen {
        // The starting values of -1 can't pass the checks below, which want 0 boxes and a share
        // above 0.9, so a measure that was not taken is not mistaken for a good one.
        int visibleBoxes = -1;
        bool hourglass = false;
        bool turnSinceQuestion = false;
        double windowShown = -1;
    };
    std::optional<Seen> seen;
    // The command blocks until the deletion is over, so the trace is where the test can look at
    // the screen in the middle of it, at the statement that asks for the held row.
    conn->setStatementTrace([&](std::string_view sql) {
        sent.emplace_back(sql);
        const bool locksGroup =
            sql.find("FROM Gruppi") != std::string_view::npos && sql.find("FOR UPDATE") != std::string_view::npos;
        // The first locking statement on the group is the one measured; later ones would overwrite
        // what was seen while the user began to wait.
        if (seen || !locksGroup)
            return;
        seen.emplace();
        seen->visibleBoxes = 0;
        // The top-level widgets include hidden ones, so a box counts only if it is visible.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(top) && top->isVisible())
                ++seen->visibleBoxes;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        seen->hourglass = cursor && cursor->shape() == Qt::WaitCursor;
        seen->turnSinceQuestion = real.turnSinceQuestion;
        if (display && real.questionArea.isValid()) {
            const ScreenAndWindow now = drawnAt(w, real.questionArea);
            seen->windowShown = alikeShare(now.screen, now.window);
        }
    });

    whileRowsHeld(db, "HoldEmptyGroup", [&] { w.mnvcFileElimina->trigger(); });
    // Put back before the checks, because an ASSERT that fails leaves the test at once, and the
    // handler would then point to a local object that no longer exists.
    orv::setMessageBoxHandler(previous);
    RefusedChangeRepeats() = saved;

    EXPECT_FALSE(fatal.reached()) << fatal.textUtf8();
    ASSERT_EQ(real.texts.size(), 2u);
    EXPECT_EQ(real.texts[0], "Confermare eliminazione del gruppo \"Vuoto\"?");
    EXPECT_EQ(real.texts[1], ModificaNonFatta);
    ASSERT_TRUE(seen.has_value()) << "the deletion never locked the group";
    EXPECT_EQ(seen->visibleBoxes, 0);
    EXPECT_TRUE(seen->hourglass);
    EXPECT_TRUE(seen->turnSinceQuestion);
    if (display) {
        // Without this the next check would prove little: a question that never got onto the
        // screen would also leave the window fully visible.
        EXPECT_TRUE(real.questionDrawn);
        EXPECT_GT(seen->windowShown, 0.9) << "the question is still on the screen";
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Gruppi WHERE ID = 51"), "1");
    EXPECT_EQ(current(), QStringLiteral("Vuoto"));
}

// --- Moving contacts ----------------------------------------------------------------------------------

// Chooses destination `caption` in the move dialog once it shows, or cancels it when empty.
void moveTo(const QString& caption)
{
    // This only prepares the answer, so it has to come before the command that opens the dialog.
    // The caption is captured by value because the function has returned by the time the dialog
    // shows.
    whenModal<TFrmDlSpostaContatto>([caption](TFrmDlSpostaContatto& dlg) {
        if (caption.isEmpty()) {
            dlg.btAnnulla->click();
            return;
        }
        // findText looks for the exact text, so a group needs the leading spaces of its entry, as
        // in "     Bar". A caption that isn't there gives -1, which leaves no destination chosen.
        dlg.edSpostaIn->setCurrentIndex(dlg.edSpostaIn->findText(caption));
        dlg.btConferma->click();
    });
}

TEST_F(EditingWindow, ContactMovedToAListThatHoldsItKeepsOneMembership)
{
    TFrmRubriche& w = open();
    select(QStringLiteral("Auguri"), NodoRubrica::Lista, false);
    currentRow(QStringLiteral("Rossi Mario"));
    QStringList offered;
    whenModal<TFrmDlSpostaContatto>([&](TFrmDlSpostaContatto& dlg) {
        for (int i = 0; i < dlg.edSpostaIn->count(); ++i)
            offered << dlg.edSpostaIn->itemText(i);
        // Nothing is chosen in advance when the move starts from the menu, unlike after a drag.
        EXPECT_EQ(dlg.edSpostaIn->currentIndex(), -1);
        EXPECT_TRUE(passesWindowCheck(dlg));
        dlg.edSpostaIn->setCurrentIndex(0);
        dlg.btConferma->click();
    });
    w.mnvcFileSpostaContatto->trigger();
    // "Auguri", where the contact already is, and "Ordini", a list of the other book, are not
    // offered.
    EXPECT_EQ(offered, QStringList{QStringLiteral("Natale")});
    // Contact 11 leaves list 60. List 61 held it already and still shows it once, and the grid
    // goes from two contacts to one.
    EXPECT_EQ(listMembers(db, 60), "C12,G50");
    EXPECT_EQ(listMembers(db, 61), "C11");
    EXPECT_EQ(w.grContatti->RecordCount(), 1);
}

struct AnswerCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    MsgBoxAnswer answer;
    std::string book;
    std::string auguri;
};

class BooksMove : public EditingWindow, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(BooksMove, FollowsTheAnswer)
{
    const AnswerCase& c = GetParam();
    TFrmRubriche& w = open();
    select(QStringLiteral("Clienti"), NodoRubrica::Rubrica, false);
    currentRow(QStringLiteral("Verdi Luca"));
    boxes.answer(c.answer);
    // "Bar" is group 52 of book 2, hence the "2/52" expected when the move is made.
    moveTo(QStringLiteral("     Bar"));
    w.mnvcFileSpostaContattoClick();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown().front().flags, MsgBoxFlags::YesNoCancel);
    EXPECT_EQ(book(12), c.book);
    EXPECT_EQ(listMembers(db, 60), c.auguri);
}

// Contact 12 is in list 60 of the book it leaves, which is why the question comes up. No moves it
// and keeps C12 in the list, Yes moves it and drops C12, and Cancel leaves both place and list as
// they were.
INSTANTIATE_TEST_SUITE_P(Answers, BooksMove, ::testing::Values(
    AnswerCase{"no_keeps_memberships", MsgBoxAnswer::IDNO, "2/52", "C11,C12,G50"},
    AnswerCase{"yes_removes_them", MsgBoxAnswer::IDYES, "2/52", "C11,G50"},
    AnswerCase{"cancel_does_nothing", MsgBoxAnswer::IDCANCEL, "1/0", "C11,C12,G50"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditingWindow, DragOntoAnotherBookMovesTheContact)
{
    for (int i = 0; i < 30; ++i)   // enough books for the tree to scroll
        addBook(db, 100 + i, "Z" + std::to_string(100 + i));
    TFrmRubriche& w = open();
    select(QStringLiteral("Clienti"), NodoRubrica::Rubrica, false);
    currentRow(QStringLiteral("Rossi Srl"));
    w.TreeRubriche->expandItem(node(QStringLiteral("Clienti"), NodoRubrica::Rubrica));
    QTreeWidgetItem* fornitori = node(QStringLiteral("Fornitori"), NodoRubrica::Rubrica);
    const QPoint over = w.TreeRubriche->visualItemRect(fornitori).center();

    // Starts as true, so the first refusal below must have been written by the handler.
    bool accept = true;
    QWidget stranger;
    w.TreeDrop->TreeRubricheDragOver(over, &stranger, accept);
    EXPECT_FALSE(accept);   // only this grid's contacts
    w.TreeDrop->TreeRubricheDragOver(w.TreeRubriche->visualItemRect(node(QStringLiteral("Auguri"), NodoRubrica::Lista)).center(),
                           w.grContatti, accept);
    EXPECT_FALSE(accept);   // a list while a book is selected
    w.TreeDrop->TreeRubricheDragOver(w.TreeRubriche->visualItemRect(node(QStringLiteral("Clienti"), NodoRubrica::Rubrica)).center(),
                           w.grContatti, accept);
    EXPECT_FALSE(accept);   // the selected node
    // The node that would take the drop shows it, and no other: none while none would.
    const auto marked = [&] {
        std::vector<QTreeWidgetItem*> nodes;
        for (QTreeWidgetItemIterator it(w.TreeRubriche); *it; ++it)
            if (IsMarkedDropTarget(*it))
                nodes.push_back(*it);
        return nodes;
    };
    EXPECT_TRUE(marked().empty());

    // Near the bottom edge the tree scrolls down a line at each tick.
    const int bottom = w.TreeRubriche->viewport()->height() - 3;
    // Three pixels above the bottom edge falls within the scrolling zone. The handlers are called
    // directly throughout, so no real mouse drag or timer tick has to be waited for.
    w.TreeDrop->TreeRubricheDragOver(QPoint(20, bottom), w.grContatti, accept);
    EXPECT_TRUE(w.TreeDrop->TimerScrollTree->isActive());
    EXPECT_TRUE(w.TreeDrop->ScrollDown);
    const int before = w.TreeRubriche->verticalScrollBar()->value();
    w.TreeDrop->TimerScrollTreeTimer();
    EXPECT_GT(w.TreeRubriche->verticalScrollBar()->value(), before);
    w.TreeRubriche->scrollToItem(fornitori);

    // Hovering a closed book opens it when the open timer fires.
    fornitori->setExpanded(false);
    // The tree has scrolled since the first position was worked out, so the node's place is
    // measured again.
    const QPoint overNow = w.TreeRubriche->visualItemRect(fornitori).center();
    w.TreeDrop->TreeRubricheDragOver(overNow, w.grContatti, accept);
    EXPECT_TRUE(accept);
    EXPECT_FALSE(w.TreeDrop->TimerScrollTree->isActive());
    EXPECT_EQ(w.TreeDrop->DragOpenNode, fornitori);
    EXPECT_TRUE(w.TreeDrop->TimerTreeDragOpen->isActive());
    EXPECT_EQ(w.TreeDrop->DropTarget, fornitori);
    EXPECT_EQ(marked(), std::vector<QTreeWidgetItem*>{fornitori});
    EXPECT_EQ(fornitori->background(0).color(), w.TreeRubriche->palette().color(QPalette::Active, QPalette::Highlight));
    // Opening the node must not lose it as the drop target, which the check after this confirms.
    w.TreeDrop->TimerTreeDragOpenTimer();
    EXPECT_TRUE(fornitori->isExpanded());
    EXPECT_EQ(w.TreeDrop->DropTarget, fornitori);

    // Neither an index nor the -1 of an empty choice, so if the dialog never opened the check for
    // 0 or more still fails.
    int chosen = -2;
    whenModal<TFrmDlSpostaContatto>([&](TFrmDlSpostaContatto& dlg) {
        chosen = dlg.edSpostaIn->currentIndex();
        EXPECT_EQ(dlg.edSpostaIn->currentText(), QStringLiteral("Fornitori"));
        dlg.btConferma->click();
    });
    // A drop opens the same move dialog as the menu, here with the drop target already chosen.
    // Ending the drag also stops both timers and clears the mark.
    w.TreeDrop->grContattiEndDrag(true);
    EXPECT_GE(chosen, 0);
    EXPECT_FALSE(w.TreeDrop->TimerTreeDragOpen->isActive() || w.TreeDrop->TimerScrollTree->isActive());
    EXPECT_EQ(w.TreeDrop->DropTarget, nullptr);
    EXPECT_TRUE(marked().empty());
    EXPECT_EQ(book(10), "2/0");
    EXPECT_EQ(boxes.count(), 0u);   // the company is in no list
}

// --- Deleting contacts ------------------------------------------------------------------------------

TEST_F(EditingWindow, SeveralContactsOfAListStayInTheBook)
{
    TFrmRubriche& w = open();
    select(QStringLiteral("Auguri"), NodoRubrica::Lista, false);
    currentRow(QStringLiteral("Rossi Mario"));
    // Waiting for a named row first makes sure the grid is filled before everything in it is
    // selected.
    w.grContatti->ToggleSelectAll();
    boxes.answer(MsgBoxAnswer::IDYES);
    QTest::keyClick(w.grContatti, Qt::Key_Delete);
    EXPECT_EQ(boxes.lastText(), "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione dalla lista \"Auguri\" dei 2 "
                                "contatti selezionati?\r\n(I contatti selezionati rimarranno comunque presenti nella "
                                "rubrica.)");
    // Both contacts leave the list, while group 50 stays: it is a member in its own right and was
    // not among the two selected.
    EXPECT_EQ(listMembers(db, 60), "G50");
    EXPECT_EQ(book(11), "1/0");
    EXPECT_EQ(book(12), "1/0");
    EXPECT_EQ(w.grContatti->RecordCount(), 0);
}

TEST_F(EditingWindow, DeletingACompanyKeepsItsNameOnItsPersons)
{
    TFrmRubriche& w = open();
    select(QStringLiteral("Clienti"), NodoRubrica::Rubrica, false);
    currentRow(QStringLiteral("Rossi Srl"));
    boxes.answer(MsgBoxAnswer::IDNO);
    w.mnvcFileElimina->trigger();
    EXPECT_EQ(boxes.lastText(), "Confermare eliminazione del contatto \"Rossi Srl\"?");
    EXPECT_EQ(book(10), "1/0");   // No keeps it
    boxes.answer(MsgBoxAnswer::IDYES);
    w.mnvcFileElimina->trigger();
    EXPECT_EQ(book(10), "gone");
    // The link to the company becomes 0 and its name is kept as text, so the person doesn't point
    // to a row that is gone.
    EXPECT_EQ(db.scalar("SELECT CONCAT(IDSocieta, '/', NomeSocieta) FROM Contatti WHERE ID = 11"), "0/Rossi Srl");
    // Two of the three contacts directly in the book are left; contact 13 belongs to a group and
    // was not counted.
    EXPECT_EQ(w.grContatti->RecordCount(), 2);
    EXPECT_EQ(w.grContatti->GetCellID(ContattiCol::Nome, w.grContatti->Row()), QStringLiteral("Verdi Luca"));
}

// --- Editors ------------------------------------------------------------------------------------------

// A new list refused for its empty name, then cancelled, as a user who is no administrator: the
// tree keeps its books and the node chosen.
TEST_F(EditingWindow, NewListCancelledAfterItsRefusalKeepsTheTree)
{
    CurrUserID = "2";
    CurrUserIsAdmin = false;
    TFrmRubriche& w = open();
    select(QStringLiteral("Clienti"), NodoRubrica::Rubrica, true);
    const int books = w.TreeRubriche->topLevelItemCount();
    ASSERT_GE(books, 2);
    bool stayed = false;
    whenModal<TFrmEdListaDistr>([&](TFrmEdListaDistr& dlg) {
        // The name is still empty, so OK is refused with a message that the recorder answers, and
        // the dialog must still be open. It is then cancelled, since the command would otherwise
        // not return.
        dlg.btConferma->click();
        stayed = dlg.isVisible();
        dlg.btAnnulla->click();
    });
    w.mnvcFileNuovaLista->trigger();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(boxes.lastText(), "Il nome è un campo obbligatorio.");
    EXPECT_EQ(w.TreeRubriche->topLevelItemCount(), books);
    EXPECT_EQ(current(), QStringLiteral("Clienti"));
    // Still lists 60 and 61, so the refused one was not written.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ListeDistr WHERE IDRubrica = 1"), "2");
}

TEST_F(EditingWindow, OkInEachEditorRefreshesAndSelectsTheNewRow)
{
    // The steps build on each other: each new item goes under the node that the step before left
    // selected, so they can't be reordered.
    TFrmRubriche& w = open();
    whenModal<TFrmEdRubrica>([](TFrmEdRubrica& dlg) {
        fill(dlg.edNome, QStringLiteral("Avvocati"));
        dlg.btConferma->click();
    });
    w.btNuovaRubrica->click();
    EXPECT_EQ(current(), QStringLiteral("Avvocati"));
    EXPECT_EQ(NodeData(w.TreeRubriche->currentItem())->Tipo, NodoRubrica::Rubrica);

    QString parentLabel;
    whenModal<TFrmEdListaDistr>([&](TFrmEdListaDistr& dlg) {
        parentLabel = dlg.lbParent->text();
        fill(dlg.edNome, QStringLiteral("Udienze"));
        dlg.btConferma->click();
    });
    w.mnvcFileNuovaLista->trigger();
    EXPECT_EQ(parentLabel, QStringLiteral("Lista della rubrica \"Avvocati\""));
    EXPECT_EQ(current(), QStringLiteral("Udienze"));
    EXPECT_EQ(NodeData(w.TreeRubriche->currentItem())->Tipo, NodoRubrica::Lista);
    // Shown under its book, which had nothing under it a moment ago.
    EXPECT_FALSE(w.TreeRubriche->visualItemRect(w.TreeRubriche->currentItem()).isEmpty());

    // The new list is current now, so the book is selected again before a group is added to it.
    select(QStringLiteral("Avvocati"), NodoRubrica::Rubrica, true);
    whenModal<TFrmEdGruppo>([&](TFrmEdGruppo& dlg) {
        parentLabel = dlg.lbParent->text();
        fill(dlg.edNome, QStringLiteral("Penalisti"));
        dlg.btConferma->click();
    });
    w.mnvcFileNuovoGruppo->trigger();
    EXPECT_EQ(parentLabel, QStringLiteral("Gruppo della rubrica \"Avvocati\""));
    EXPECT_EQ(current(), QStringLiteral("Penalisti"));
    EXPECT_FALSE(w.TreeRubriche->visualItemRect(w.TreeRubriche->currentItem()).isEmpty());

    whenModal<TFrmEdContatto>([&](TFrmEdContatto& dlg) {
        parentLabel = dlg.lbParent->text();
        fill(dlg.edRagSoc, QStringLiteral("Bianchi"));
        fill(dlg.edNome, QStringLiteral("Bianchi Anna"));
        dlg.btOK->click();
    });
    w.mnvcFileNuovoContattoPersona->trigger();
    // Made in the group chosen in the tree, whatever the grid shows (nothing yet).
    EXPECT_EQ(parentLabel, QStringLiteral("Contatto del gruppo \"Penalisti\""));
    ASSERT_EQ(w.grContatti->RecordCount(), 1);
    EXPECT_EQ(w.grContatti->GetCellID(ContattiCol::Nome, w.grContatti->Row()), QStringLiteral("Bianchi Anna"));
    // The ids are given out by the program, so the contact's place is compared with the group's
    // own row and not with fixed numbers.
    EXPECT_EQ(db.scalar("SELECT CONCAT(IDRubrica, '/', IDGruppo) FROM Contatti WHERE Nome = 'Bianchi Anna'"),
              db.scalar("SELECT CONCAT(Gruppi.IDRubrica, '/', Gruppi.ID) FROM Gruppi WHERE Nome = 'Penalisti'"));

    // Renaming a book another user deleted meanwhile: the tree is read again without it.
    select(QStringLiteral("Fornitori"), NodoRubrica::Rubrica, true);
    // Deleted behind the window's back, so the tree still shows the book when its properties are
    // asked for. No dialog answer is prepared, because a message is expected in place of the
    // editor.
    db.exec("DELETE FROM Rubriche WHERE ID = 2");
    w.mnvcFileProprieta->trigger();
    EXPECT_EQ(boxes.lastText(), "Rubrica eliminata da un altro utente.");
    // Looked up directly, because the fixture's node() would record a failure for the very absence
    // wanted here.
    EXPECT_EQ(bookTreeNode(w.TreeRubriche, QStringLiteral("Fornitori"), NodoRubrica::Rubrica), nullptr);
}

} // namespace
