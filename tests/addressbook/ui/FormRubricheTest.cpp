/*
 * Drives the address book window TFrmRubriche against a seeded test database and checks what its
 * tree, grid, search box and commands show, and how it closes and is freed. The BookWindow fixture
 * fills the tables in SetUp; a test then calls open(), moves the tree's current node with select()
 * and reads the grid through names(). The window takes the user and its remembered settings from
 * the globals CurrUserID, CurrUserIsAdmin and ParametriLocali, so a test sets them before open(),
 * and TearDown resets them. Rows changed after open() show only once the window reads them again.
 * External books come from a double that ExtBookScope installs, which also has to happen before
 * open().
 */
#include "FormRubriche.h"

#include "AddressBookOffice.h"
#include "ContattiGrid.h"
#include "CurrentUser.h"
#include "DataLayerFixture.h"
#include "ExtBookDouble.h"
#include "FakeContactSources.h"
#include "FolderTreeView.h"
#include "IniFile.h"
#include "LocalSettings.h"
#include "MainWindowEvents.h"
#include "MessageBoxRecorder.h"
#include "RubricheTree.h"
#include "TempHome.h"
#include "Waits.h"
#include "WindowCheck.h"
#include "WindowDriving.h"
#include "qt/TextQt.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv::test;

const QEvent::Type closedNotice = orv::services::mainWindowEvent(orv::services::EvAddressBookClosed);

// Counts the closing notices a window posts to its owner.
class NoticeCounter : public QObject {
public:
    int notices = 0;

protected:
    // Returning true ends the notice here, so the owner never handles it. Other events go on to
    // the base class, and the owner behaves as an ordinary widget.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == closedNotice) {
            ++notices;
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Lists the nodes parent first, then each child's whole branch, in the order the tree displays
// them. outline() and findNode() both rely on that order. The pointers still belong to the tree
// and dangle once it deletes those nodes.
std::vector<QTreeWidgetItem*> nodesOf(QTreeWidget* tree)
{
    std::vector<QTreeWidgetItem*> out;
    // A lambda cannot call itself by name through auto, so the recursion goes through a
    // std::function captured by reference.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* n) {
        out.push_back(n);
        for (int i = 0; i < n->childCount(); ++i)
            walk(n->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
    return out;
}

// The captions of the nodes, trimmed, each indented by its depth: "Clienti", " Amici", ...
QStringList outline(QTreeWidget* tree)
{
    QStringList out;
    for (QTreeWidgetItem* n : nodesOf(tree)) {
        int depth = 0;
        // The depth is the number of ancestors: "Zeta" inside the list "Auguri" of the book
        // "Clienti" has two, so its line starts with two spaces.
        for (QTreeWidgetItem* p = n->parent(); p; p = p->parent())
            ++depth;
        out << QString(depth, u' ') + n->text(0).trimmed();
    }
    return out;
}

// Returns the first match in display order, or null. The kind tells apart nodes with equal
// captions; the tests pass 0 for a stored book, 1 for a list, 2 for a group, 4 for an external
// book and 5 for an external book's list. "Zeta" with kind 2 gives the group directly under
// "Clienti", not its second appearance inside "Auguri".
QTreeWidgetItem* findNode(QTreeWidget* tree, const QString& caption, int kind)
{
    for (QTreeWidgetItem* n : nodesOf(tree))
        if (n->text(0).trimmed() == caption && NodeData(n) && NodeData(n)->Tipo == kind)
            return n;
    return nullptr;
}

class BookWindow : public DataLayer {
protected:
    void SetUp() override
    {
        // The base fixture goes first, before anything below touches db.
        DataLayer::SetUp();
        InitIniFileName();
        // A default-constructed value drops any remembered book, so a window opens on the first
        // node unless the test sets one.
        ParametriLocali = TParametriLocali{};
        CurrUserID = "1";
        CurrUserIsAdmin = true;
        owner.installEventFilter(&counter);

        // Book 1 has no rights rows either, so users without rows of their own see it as well as
        // book 3.
        addBook(db, 1, "Clienti");
        addBook(db, 2, "Fornitori");     // rows for user 5 only
        addBookRight(db, 2, 5);
        addBook(db, 3, "Avvocati");      // no rows: everybody's
        addGroup(db, 50, 1, "Amici");
        addGroup(db, 51, 1, "Zeta");
        db.exec("INSERT INTO ListeDistr (ID, IDRubrica, Nome) VALUES (60, 1, 'Auguri')");
        // The 'G' element makes group 51 a child node of the list in the tree; the 'C' element
        // makes contact 12 a row in the grid when the list is selected.
        db.exec("INSERT INTO ListeDistrEle (IDLista, TipoEle, IDEle) VALUES (60, 'G', 51), (60, 'C', 12)");
        // Contacts 10 and 12 lie outside any group, 11 and 13 inside one; the tests of the book's
        // listing and of the search depend on that split.
        addContact(db, {.id = 10, .kind = 'X', .nome = "Rossi Srl"});
        addContact(db, {.id = 11, .group = 50, .nome = "Rossi Mario", .ragSoc = "Rossi"});
        addContact(db, {.id = 12, .nome = "Verdi Luca", .ragSoc = "Verdi"});
        addContact(db, {.id = 13, .group = 51, .nome = "Neri Ada", .ragSoc = "Neri"});
        // The only e-mail address in the seed, so a search by e-mail can find contact 11 alone.
        addRecapito(db, 11, ' ', 5, "mario@rossi.it", '1');
    }

    void TearDown() override
    {
        // The window goes before the globals are reset: on closing it writes its current book to
        // ParametriLocali, and in the opposite order that would leak into the next test.
        window.reset();
        CurrUserID.clear();
        CurrUserIsAdmin = false;
        ParametriLocali = TParametriLocali{};
    }

    // The returned reference is valid until the next open() or window.reset().
    TFrmRubriche& open()
    {
        // The new window is built before the assignment destroys the old one. A test that reopens
        // must call window.reset() first, or the new window starts without the settings that the
        // old one saves when it closes.
        window = std::make_unique<TFrmRubriche>(0, &owner, conn.get());
        window->show();
        return *window;
    }

    // The names of the grid's rows, once filled.
    QStringList names()
    {
        TBXVLStringGrid* grid = window->grContatti;
        // Cells can stay empty for a while after the row count is known, so this waits until each
        // row has a name. A timeout is ignored on purpose: the caller's comparison then fails and
        // shows the blank names. With no rows the wait ends at once and the list is empty.
        QStringList out;
        (void)waitUntil([&] {
            for (int row = 1; row <= grid->RecordCount(); ++row)
                if (grid->GetCellID(ContattiCol::Nome, row).isEmpty())
                    return false;
            return true;
        });
        for (int row = 1; row <= grid->RecordCount(); ++row)
            out << grid->GetCellID(ContattiCol::Nome, row);
        return out;
    }

    // The ASSERT leaves only this helper, not the test, so after a missing node the test carries
    // on with the node that was current before.
    void select(const QString& caption, int kind)
    {
        QTreeWidgetItem* node = findNode(window->TreeRubriche, caption, kind);
        ASSERT_NE(node, nullptr) << caption.toStdString();
        window->TreeRubriche->setCurrentItem(node);
    }

    // Members are destroyed in reverse order: the window first, then the counter, the owner it
    // watches, and the temporary home last.
    TempHome home;
    QWidget owner;
    NoticeCounter counter;
    std::unique_ptr<TFrmRubriche> window;
};

// --- The tree ------------------------------------------------------------------------------------

TEST_F(BookWindow, AdministratorSeesEveryBookWithGroupsThenListsAndTheListsGroups)
{
    TFrmRubriche& w = open();
    // Books come by name, not by ID (3, 1, 2). Lists follow the groups even where the alphabet
    // says otherwise, as "Auguri" after "Zeta" shows, and group 51 appears twice: once in its book
    // and once in the list that contains it.
    EXPECT_EQ(outline(w.TreeRubriche),
              (QStringList{QStringLiteral("Avvocati"), QStringLiteral("Clienti"), QStringLiteral(" Amici"),
                           QStringLiteral(" Zeta"), QStringLiteral(" Auguri"), QStringLiteral("  Zeta"),
                           QStringLiteral("Fornitori")}));
    // A node left without children shows no expand button; one with children does.
    EXPECT_EQ(findNode(w.TreeRubriche, QStringLiteral("Avvocati"), 0)->childIndicatorPolicy(),
              QTreeWidgetItem::DontShowIndicator);
    EXPECT_EQ(findNode(w.TreeRubriche, QStringLiteral("Clienti"), 0)->childIndicatorPolicy(),
              QTreeWidgetItem::ShowIndicator);
    // Nothing is remembered in ParametriLocali, so the first node is the current one.
    EXPECT_EQ(w.TreeRubriche->currentItem(), w.TreeRubriche->topLevelItem(0));
    EXPECT_TRUE(passesWindowCheck(w));
}

// The names of the tree's open branches that the tree cannot show whole at its present width
// without scrolling sideways.
QStringList namesCut(QTreeWidget* tree)
{
    QStringList cut;
    const int room = tree->viewport()->width();
    // indexBelow() visits only rows whose parents are expanded, so names in closed branches are
    // not measured. The left edge already includes the indentation: a name that starts at 40 px
    // and needs 120 px is cut in a viewport of 150 px. An empty tree gives an invalid first index
    // and no names.
    for (QModelIndex at = tree->model()->index(0, 0); at.isValid(); at = tree->indexBelow(at))
        if (tree->visualRect(at).left() + tree->sizeHintForIndex(at).width() > room)
            cut << at.data().toString().trimmed();
    return cut;
}

// The window opens no wider than its screen: on the tests' screen at twice the scale (400 pixels
// wide) the panes' own minimums leave the tree no share to widen into.
bool roomForTheTreeToWiden(const QWidget& w)
{
    // The limit lies between the two widths the tests run at, 400 and 800 pixels, so only the
    // doubled scale skips.
    return w.screen()->availableGeometry().width() >= 600;
}

// The window opens with the tree wide enough for its longest name, the group's indentation
// counted, but never wider than two fifths of the window.
TEST_F(BookWindow, TreeOpensWideEnoughForItsLongestName)
{
    // The rows are stored before open(), because the opening width is worked out from the names
    // the window finds then.
    addBook(db, 4, "Rubrica dello studio");
    addGroup(db, 53, 4, "Collaboratori esterni");
    TFrmRubriche& w = open();
    if (!roomForTheTreeToWiden(w))
        GTEST_SKIP() << "a screen too narrow for the tree to widen";
    // The group has to be on show to be measured; namesCut() would pass over it in a closed
    // branch.
    w.TreeRubriche->expandItem(findNode(w.TreeRubriche, QStringLiteral("Rubrica dello studio"), 0));
    ASSERT_NE(findNode(w.TreeRubriche, QStringLiteral("Collaboratori esterni"), 2), nullptr);
    EXPECT_TRUE(waitUntil([&] { return namesCut(w.TreeRubriche).isEmpty(); }))
        << namesCut(w.TreeRubriche).join(u',').toStdString() << " cut in a tree "
        << w.TreeRubriche->viewport()->width() << " px wide";
    EXPECT_LE(w.pnRubriche->width(), w.width() * 2 / 5);
    EXPECT_TRUE(passesWindowCheck(w));
}

TEST_F(BookWindow, TreeWidensNoMoreThanTwoFifthsOfTheWindow)
{
    // The name needs more room than the limit allows, so the limit decides the width and not the
    // text.
    addBook(db, 4, "Rubrica dello studio legale associato per le pratiche di successione e donazione");
    TFrmRubriche& w = open();
    if (!roomForTheTreeToWiden(w))
        GTEST_SKIP() << "a screen too narrow for the tree to widen";
    // The lower bound proves that the pane did widen. In a window 800 pixels wide the limit is 800
    // * 2 / 5 = 320, which leaves the pane between 300 and 320.
    EXPECT_TRUE(waitUntil([&] { return w.pnRubriche->width() >= 300; })) << w.pnRubriche->width();
    EXPECT_LE(w.pnRubriche->width(), w.width() * 2 / 5) << "of " << w.width();
    EXPECT_GE(w.pnContatti->width(), w.width() / 2);
}

// The tests' screen (800 pixels wide, 400 at twice the scale) is narrower than the contact
// grid's columns: the window opens whole on it and the grid scrolls sideways to its last column.
TEST_F(BookWindow, OpensWholeOnAScreenNarrowerThanItsColumns)
{
    TFrmRubriche& w = open();
    // Runs the pending layout events, so that the sizes read below are the settled ones.
    QApplication::processEvents();
    // A precondition: if the columns fitted the screen, the scrolling checks below would prove
    // nothing.
    ASSERT_GT(w.grContatti->horizontalHeader()->length(), w.screen()->availableGeometry().width());
    // A screen too small even for the rest of the window (400 pixels wide at twice the scale): the
    // window is no wider than that needs.
    if (w.minimumSizeHint().width() <= w.screen()->availableGeometry().width())
        EXPECT_TRUE(partsOffScreen(w).isEmpty()) << partsOffScreen(w).join(u',').toStdString();
    else
        EXPECT_EQ(w.width(), w.minimumSizeHint().width());
    EXPECT_GT(w.grContatti->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(scrollsToLastColumn(*w.grContatti));
    EXPECT_TRUE(passesWindowCheck(w));
}

// One user without administrator rights and the top-level captions expected, in display order.
// User 5 has a row for "Fornitori" and sees it; user 6 has none and loses that book alone.
struct ViewerCase {
    const char* name;
    const char* user;
    QStringList books;
};
class BookVisibility : public BookWindow, public ::testing::WithParamInterface<ViewerCase> {};

TEST_P(BookVisibility, BooksOfTheUser)
{
    // Replaces the administrator that SetUp installed, before open() reads the books.
    CurrUserID = GetParam().user;
    CurrUserIsAdmin = false;
    TFrmRubriche& w = open();
    QStringList books;
    for (int i = 0; i < w.TreeRubriche->topLevelItemCount(); ++i)
        books << w.TreeRubriche->topLevelItem(i)->text(0).trimmed();
    EXPECT_EQ(books, GetParam().books);
    EXPECT_TRUE(passesWindowCheck(w));
}

INSTANTIATE_TEST_SUITE_P(Users, BookVisibility, ::testing::Values(
    ViewerCase{"user_with_rows", "5", {QStringLiteral("Avvocati"), QStringLiteral("Clienti"), QStringLiteral("Fornitori")}},
    ViewerCase{"rows_only_for_others", "6", {QStringLiteral("Avvocati"), QStringLiteral("Clienti")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BookWindow, ExpandingReadsTheNodeAgain)
{
    TFrmRubriche& w = open();
    QTreeWidgetItem* clienti = findNode(w.TreeRubriche, QStringLiteral("Clienti"), 0);
    // Both changes happen behind the open window's back, so only a fresh read on expanding can
    // show "Bar" and drop "Auguri". The pointer to the book's node is used afterwards, which
    // requires the refresh to replace its children and keep the node itself.
    addGroup(db, 52, 1, "Bar");
    db.exec("DELETE FROM ListeDistr WHERE ID = 60");
    w.TreeRubriche->expandItem(clienti);
    QStringList children;
    for (int i = 0; i < clienti->childCount(); ++i)
        children << clienti->child(i)->text(0).trimmed();
    EXPECT_EQ(children, (QStringList{QStringLiteral("Amici"), QStringLiteral("Bar"), QStringLiteral("Zeta")}));
}

TEST_F(BookWindow, EmptyTreeEmptiesTheGridAndDisablesTheCommands)
{
    // Groups and contacts stay in their tables; the grid must be empty because no node is current,
    // not because there is nothing to read.
    db.exec("DELETE FROM Rubriche");
    TFrmRubriche& w = open();
    EXPECT_EQ(w.TreeRubriche->topLevelItemCount(), 0);
    EXPECT_EQ(w.grContatti->RecordCount(), 0);
    const TComandiRubrica& c = w.Comandi();
    // The flags are joined with ||, so a single enabled command is enough to fail the line.
    EXPECT_FALSE(c.NuovoContatto || c.NuovoGruppo || c.NuovaLista || c.Proprieta || c.Elimina);
    EXPECT_FALSE(w.mnvcFileNuovoContattoDaLista->isVisible());
    EXPECT_FALSE(w.btNuovoContatto->isEnabled());
    EXPECT_TRUE(passesWindowCheck(w));
}

// --- Contacts of a node and the search ------------------------------------------------------------

TEST_F(BookWindow, BookListsUngroupedContactsUntilASearchReachesItsGroups)
{
    TFrmRubriche& w = open();
    select(QStringLiteral("Clienti"), 0);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Rossi Srl"), QStringLiteral("Verdi Luca")}));
    // IDGruppo = 0 is what keeps grouped contacts out: Rossi Mario of group 50 is missing from the
    // plain listing and appears only in the search below.
    EXPECT_TRUE(sentStatement("SELECT Contatti.ID FROM Contatti WHERE IDRubrica = 1 AND IDGruppo = 0 "
                              "ORDER BY CONCAT(Contatti.RagSoc, Contatti.Nome), Contatti.ID"));

    fill(w.edCerca, QStringLiteral("rossi"));
    QTest::keyClick(w.edCerca, Qt::Key_Return);
    // The order fits the key RagSoc followed by Nome: contact 10 is given no ragSoc and sorts as
    // "Rossi Srl", contact 11 as "RossiRossi Mario", and the space comes before the second R.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Rossi Srl"), QStringLiteral("Rossi Mario")}));
    EXPECT_EQ(w.grContatti->GetCellID(ContattiCol::Gruppo, 2), QStringLiteral("Amici"));
    EXPECT_EQ(w.edCerca->text(), QStringLiteral("rossi"));

    // Another node clears the search before its contacts are read.
    select(QStringLiteral("Amici"), 2);
    EXPECT_TRUE(w.edCerca->text().isEmpty());
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Rossi Mario")}));
}

TEST_F(BookWindow, ListShowsItsContactsAndItsGroupsTheirs)
{
    TFrmRubriche& w = open();
    select(QStringLiteral("Auguri"), 1);
    // Only the list's direct contact is shown. Neri Ada, who belongs to it through group 51,
    // appears when the group's node under the list is selected.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Verdi Luca")}));
    EXPECT_TRUE(w.mnvcFileNuovoContattoDaLista->isVisible());
    EXPECT_FALSE(w.mnvcFileNuovoContatto->menuAction()->isVisible());
    // Taken by position, because findNode() for "Zeta" would return the group under the book,
    // which comes earlier in the tree.
    QTreeWidgetItem* zetaInList = findNode(w.TreeRubriche, QStringLiteral("Auguri"), 1)->child(0);
    w.TreeRubriche->setCurrentItem(zetaInList);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Neri Ada")}));
    EXPECT_FALSE(w.Comandi().NuovoContattoDaLista);
}

TEST_F(BookWindow, SearchKindChangeSearchesAgainAndReturnsToTheSearchBox)
{
    TFrmRubriche& w = open();
    select(QStringLiteral("Clienti"), 0);
    w.edCerca->setText(QStringLiteral("mario@"));
    // Puts the focus elsewhere first, or the check that it returns to the search box would pass
    // without any move.
    w.grContatti->setFocus();
    const int email = w.edCercaSu->findText(QStringLiteral("E-mail"));
    ASSERT_GE(email, 0);
    w.edCercaSu->setCurrentIndex(email);
    // Qt emits activated() only for a user's choice, not for setCurrentIndex(), so the test emits
    // it to set off the new search.
    emit w.edCercaSu->activated(email);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Rossi Mario")}));
    EXPECT_EQ(w.focusWidget(), w.edCerca);
    // Wildcards and quotes are searched as text.
    w.edCerca->setText(QStringLiteral("%' OR '1'='1"));
    w.btCercaClick();
    // Were the % or the quotes given their SQL meaning, the condition would match other rows;
    // taken as plain text it matches none.
    EXPECT_EQ(w.grContatti->RecordCount(), 0);
}

TEST_F(BookWindow, RefreshReselectsTheNodeAndShowsNewRows)
{
    TFrmRubriche& w = open();
    select(QStringLiteral("Zeta"), 2);
    // Added while the node's contacts are already on show, so the row can appear only through the
    // refresh.
    addContact(db, {.id = 14, .group = 51, .nome = "Bruni Eva", .ragSoc = "Bruni"});
    EXPECT_EQ(w.mnvcFileAggiorna->shortcut(), QKeySequence(Qt::Key_F5));
    w.mnvcFileAggiorna->trigger();
    // The node is asked for again instead of being kept from before the refresh, which may rebuild
    // the tree.
    ASSERT_NE(w.TreeRubriche->currentItem(), nullptr);
    EXPECT_EQ(w.TreeRubriche->currentItem()->text(0).trimmed(), QStringLiteral("Zeta"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Bruni Eva"), QStringLiteral("Neri Ada")}));
}

TEST_F(BookWindow, LayoutAndBookSurviveReopening)
{
    {
        TFrmRubriche& w = open();
        select(QStringLiteral("Fornitori"), 0);
        // In the design "Gruppo" stands first and "Nome" second, so this puts "Nome" first. The
        // width that follows therefore applies to "Nome".
        w.grContatti->MoveColumn(2, 1);
        w.grContatti->SetColWidths(1, 300);
        // Destroying the window makes it save its layout and book; the reference w must not be
        // used after this.
        window.reset();
    }
    EXPECT_EQ(ParametriLocali.IDCurrRubrica, 2);
    EXPECT_EQ(ParametriLocali.NomeCurrRubrica, "Fornitori");
    EXPECT_EQ(ParametriLocali.TipoCurrRubrica, 0);
    const std::string layout = LocalIniFile().ReadString("ParametriGenerali", "grContattiCols", "");
    EXPECT_FALSE(layout.empty());

    TFrmRubriche& w = open();
    EXPECT_EQ(w.TreeRubriche->currentItem()->text(0).trimmed(), QStringLiteral("Fornitori"));
    // The same text coming back shows that the saved layout was applied, with both the order and
    // the width.
    EXPECT_EQ(w.grContatti->GetColsLayout(), layout);
    EXPECT_EQ(w.grContatti->GetColID(1), ContattiCol::Nome);
}

TEST_F(BookWindow, OverlongLayoutAndUnknownBookGiveTheDesign)
{
    // A stored layout of 300 digits has to be rejected as a whole, leaving "Gruppo" in the first
    // column.
    LocalIniFile().WriteString("ParametriGenerali", "grContattiCols", std::string(300, '1'));
    ParametriLocali.IDCurrRubrica = 99;   // gone
    TFrmRubriche& w = open();
    EXPECT_EQ(w.grContatti->GetColID(1), ContattiCol::Gruppo);
    EXPECT_EQ(w.TreeRubriche->currentItem(), w.TreeRubriche->topLevelItem(0));
}

TEST_F(BookWindow, SpeedAccessLoadsPagesOfThirty)
{
    for (int i = 0; i < 40; ++i)
        addContact(db, {.id = 100 + i, .book = 3, .nome = "Persona " + std::to_string(100 + i)});
    for (const bool speed : {false, true}) {
        ParametriLocali.SpeedAccess = speed;
        // Opens the window on book 3, which holds only the 40 contacts added above.
        ParametriLocali.IDCurrRubrica = 3;
        TFrmRubriche& w = open();
        EXPECT_EQ(w.grContatti->ForcePaging, speed);
        // A short window: a page of 30 rows is more than twice what shows.
        w.resize(w.width(), w.minimumHeight());
        QApplication::processEvents();
        // A precondition: with more rows in view, the page of 30 would no longer be more than
        // twice what shows.
        ASSERT_LT(2 * w.grContatti->VisibleRowCount(), 30);
        // Forgets the statements sent while opening, so that only those of the search below are
        // counted.
        sent.clear();
        w.btCercaClick();
        ASSERT_EQ(w.grContatti->RecordCount(), 40);
        ASSERT_TRUE(waitUntil([&] { return !w.grContatti->GetCellID(ContattiCol::Nome, 1).isEmpty(); }));
        std::size_t pageIds = 0;
        for (const std::string& s : sent)
            if (s.rfind("SELECT * FROM (Contatti", 0) == 0) {
                // Counts the IDs of one page as commas plus one: "IN (7,8,9" has two commas and so
                // three IDs. The largest page wins. A matching statement without an IN list would
                // make substr() throw and fail the test.
                const std::size_t from = s.find("IN (");
                const std::string ids = s.substr(from, s.find(')', from) - from);
                pageIds = std::max<std::size_t>(pageIds, std::count(ids.begin(), ids.end(), ',') + 1);
            }
        EXPECT_EQ(pageIds, speed ? 30u : 40u);   // a short list is otherwise read whole
        // Closes this window before the next round sets ParametriLocali, since closing writes to
        // it.
        window.reset();
    }
}

// --- External books ------------------------------------------------------------------------------

// Two external books, the second with a list, and what the window asked of them.
class TwoBooks : public ExtBookDouble {
public:
    TwoBooks()
    {
        rows.resize(2);
        rows[0].nome = "Esterno Uno";
        rows[1].nome = "Esterno Due";
        TExtRubInfo a;
        a.Index = 0;
        a.Nome = "Clienti esterni";
        a.File = "clienti.rub";
        a.HasConnection = true;
        TExtRubInfo b;
        // Index 2 at position 1 lets the tests tell a book's index from its place in the vector.
        b.Index = 2;   // the entry between them did not open
        b.Nome = "Fornitori esterni";
        b.File = "fornitori.rub";
        b.HasConnection = true;
        // Caption, extra table, join and filter: selecting the list turns the table into the
        // query's From and the other two, joined by AND, into its Where.
        b.Liste.push_back({"Preferiti", "Tab2", "(Tab1.ID = Tab2.IDC)", "(Tab2.Pref = 1)"});
        books = {a, b};
    }
    TArExtRub* OpenExtRubriche(std::vector<TExtRubInfo>& usable, QWidget*) override
    {
        ++opened;
        usable = books;
        // The address of token serves as a handle only: it is compared on closing and never read
        // as a TArExtRub.
        return reinterpret_cast<TArExtRub*>(&token);
    }
    void CloseExtRubriche(TArExtRub* list) noexcept override
    {
        if (list == reinterpret_cast<TArExtRub*>(&token))
            ++closed;
    }
    // Keeps each request for the test to inspect and reports both rows whatever the query, so the
    // contents of the grid say nothing about filtering.
    int Search(TArExtRub*, int book, const TContattiQuery& query, const AnsiString&, int, QWidget*,
               QTreeWidgetItem*) override
    {
        searched.push_back({book, query});
        return static_cast<int>(rows.size());
    }
    TContattoCells Row(TArExtRub* b, int book, int row) override
    {
        // An empty text means that rows are delivered normally; a test sets it to make the reading
        // of a row fail.
        if (!rowFailure.empty())
            throw EOrvanto(rowFailure);
        return ExtBookDouble::Row(b, book, row);
    }

    struct Asked {
        int book;
        TContattiQuery query;
    };
    std::vector<TExtRubInfo> books;
    std::vector<Asked> searched;
    AnsiString rowFailure;
    int token = 0;
    int opened = 0;
    int closed = 0;
};

TEST_F(BookWindow, ExternalBooksAndTheirListReachTheSearch)
{
    TwoBooks external;
    ExtBookScope scope(&external);
    TFrmRubriche& w = open();
    // Skips the seven stored nodes, which come before the external ones.
    EXPECT_EQ(outline(w.TreeRubriche).mid(7),
              (QStringList{QStringLiteral("Clienti esterni"), QStringLiteral("Fornitori esterni"),
                           QStringLiteral(" Preferiti")}));
    QTreeWidgetItem* second = findNode(w.TreeRubriche, QStringLiteral("Fornitori esterni"), 4);
    ASSERT_NE(second, nullptr);
    // The node carries the book's Index, 2, and not its position, 1; the search below must receive
    // the same number.
    EXPECT_EQ(NodeData(second)->ID, 2);

    select(QStringLiteral("Preferiti"), 5);
    ASSERT_FALSE(external.searched.empty());
    EXPECT_EQ(external.searched.back().book, 2);
    EXPECT_EQ(external.searched.back().query.From, ", Tab2");
    EXPECT_EQ(external.searched.back().query.Where, "(Tab1.ID = Tab2.IDC) AND (Tab2.Pref = 1)");
    EXPECT_EQ(w.CurrExtRub, 2);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Esterno Uno"), QStringLiteral("Esterno Due")}));
    EXPECT_FALSE(w.Comandi().Proprieta || w.Comandi().NuovoContatto);

    // Remembered by the descriptor's file name; the books are closed with the window.
    window.reset();
    EXPECT_EQ(external.closed, 1);
    // The current node was the list, kind 5, but what is remembered is the book that holds it,
    // kind 4.
    EXPECT_EQ(ParametriLocali.TipoCurrRubrica, 4);
    EXPECT_EQ(ParametriLocali.FileCurrRubrica, "fornitori.rub");
    // The books become "Nuovi", "Clienti esterni" and "Fornitori esterni" with the indexes 0, 1
    // and 3. The index the book had before, 2, now belongs to none of them, so only the file name
    // can lead back to it.
    external.books.insert(external.books.begin(), external.books[0]);
    external.books[0].Nome = "Nuovi";
    external.books[0].File = "aaa.rub";
    external.books[1].Index = 1;
    external.books[2].Index = 3;
    TFrmRubriche& again = open();
    EXPECT_EQ(again.TreeRubriche->currentItem()->text(0).trimmed(), QStringLiteral("Fornitori esterni"));
}

TEST_F(BookWindow, PseudoBooksOnlyWithTheirSource)
{
    TwoBooks external;
    TExtRubInfo outlook;
    outlook.Index = 3;
    outlook.Nome = "Outlook";
    outlook.File = "Outlook.rub";
    // This type marks a book that needs a contact source of its own; the window leaves it out
    // while none is installed and shows it once one is.
    outlook.Tipo = 1;
    external.books = {outlook};
    ExtBookScope scope(&external);
    {
        TFrmRubriche& w = open();
        EXPECT_EQ(findNode(w.TreeRubriche, QStringLiteral("Outlook"), 4), nullptr);
        window.reset();
    }
    FakeOutlookSource source;
    OutlookSourceScope sourceScope(&source);
    TFrmRubriche& w = open();
    EXPECT_NE(findNode(w.TreeRubriche, QStringLiteral("Outlook"), 4), nullptr);
}

TEST_F(BookWindow, WithoutProviderOnlyStoredBooks)
{
    // No ExtBookScope is in force here, so the window has nobody to ask for external books.
    TFrmRubriche& w = open();
    for (QTreeWidgetItem* n : nodesOf(w.TreeRubriche))
        EXPECT_LT(NodeData(n)->Tipo, NodoRubrica::RubricaEsterna);
    EXPECT_EQ(w.ExtRubriche, nullptr);
}

TEST_F(BookWindow, RowFailureShowsItsTextAndClosesTheWindow)
{
    TwoBooks external;
    // The window opens on a stored book, so the failure strikes only when the external book's node
    // is selected and its rows are read.
    external.rowFailure = "Rubrica esterna non leggibile.";
    ExtBookScope scope(&external);
    MessageBoxRecorder boxes;
    TFrmRubriche& w = open();
    select(QStringLiteral("Clienti esterni"), 4);
    ASSERT_TRUE(waitUntil([&] { return !w.isVisible(); }));
    // More than one read may fail before the window is gone, so the test asks for at least one
    // message and checks the first.
    ASSERT_GE(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown().front().text, "Rubrica esterna non leggibile.");
    EXPECT_EQ(boxes.shown().front().flags, MsgBoxFlags::Error);
    EXPECT_TRUE(waitUntil([&] { return counter.notices == 1; }));
}

// --- Closing and the service ------------------------------------------------------------------------

TEST_F(BookWindow, EsciPostsTheNoticeToTheOwnerOnce)
{
    TFrmRubriche& w = open();
    w.mnvcFileEsci->trigger();
    // A second close on a window already closed must not post another notice.
    w.close();
    EXPECT_TRUE(waitUntil([&] { return counter.notices == 1; }));
    // Handles the remaining events after the first notice, so that a second one would be counted
    // before the final check.
    QApplication::processEvents();
    EXPECT_EQ(counter.notices, 1);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(BookWindow, WithoutOwnerTheWindowFreesItself)
{
    // Held by a QPointer and not by the fixture's unique_ptr, because the window deletes itself;
    // the pointer turns null when that happens.
    QPointer<TFrmRubriche> w = new TFrmRubriche(0, nullptr, conn.get());
    w->show();
    w->close();
    EXPECT_TRUE(waitUntil([&] { return w.isNull(); }));
}

TEST_F(BookWindow, ServiceKeepsOneWindowAndFreesItOnTheNotice)
{
    TRubricheService service(conn.get());
    QWidget main;
    service.OpenAddressBook(&main);
    QPointer<TFrmRubriche> first = service.window();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->parentWidget(), nullptr);   // its own taskbar button
    service.OpenAddressBook(&main);
    EXPECT_EQ(service.window(), first.data());

    first->close();
    // After a close the window is freed through the event loop, hence the wait. CloseAddressBook()
    // further down is checked without one, so it must free the window before it returns.
    EXPECT_TRUE(waitUntil([&] { return first.isNull(); }));
    EXPECT_EQ(service.window(), nullptr);

    service.OpenAddressBook(&main);
    QPointer<TFrmRubriche> second = service.window();
    ASSERT_FALSE(second.isNull());
    service.CloseAddressBook();   // a new login
    EXPECT_TRUE(second.isNull());

    {
        // The inner block destroys the main window while the address book is still open; the
        // address book must be gone as soon as the block ends, with no events handled in between.
        QWidget shortLived;
        service.OpenAddressBook(&shortLived);
        second = service.window();
    }
    EXPECT_TRUE(second.isNull());   // gone with the program's main window
}

} // namespace
