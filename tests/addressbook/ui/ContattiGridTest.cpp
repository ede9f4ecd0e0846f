/*
 * Checks the address book's tree nodes, its search-kind list and its contact grid, over a database
 * book as well as over an external one. The node and list tests build small widgets in memory,
 * while the grid tests share a fixture that fills a test database and shows the grid in a host
 * window. Search gives its row count at once and picks the current row, but cell texts may come
 * later, so the tests wait for the last row before they read cells. A first argument of -1
 * searches the database, and 0 asks the registered external provider.
 */
#include "CaseName.h"
#include "ContattiGrid.h"
#include "RubricheTree.h"

#include "AddressBookOffice.h"
#include "CurrentUser.h"
#include "DataLayerFixture.h"
#include "ExtBookDouble.h"
#include "FolderTreeView.h"
#include "Waits.h"
#include "qt/TextQt.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace {

using namespace orv::test;

using orv::test::caseName;

// --- Tree nodes and the search-kind list ---------------------------------------------------------

struct NodeCase {
    const char* name;
    int kind;
    int image;   // -1: no image
};
class TreeNode : public ::testing::TestWithParam<NodeCase> {};

// The numbers passed for the child differ so that a mix-up of arguments shows: 42 must land in
// RefData and 7 in ID. The 1 expected in IDParent is both the third argument and the ID of the
// parent book.
TEST_P(TreeNode, CaptionDataAndImageByKind)
{
    const NodeCase& c = GetParam();
    QTreeWidget tree;
    QTreeWidgetItem* book = AddRubricaTreeNode(&tree, nullptr, 0, 0, "Clienti", 1, NodoRubrica::Rubrica);
    QTreeWidgetItem* node = AddRubricaTreeNode(&tree, book, 1, 42, "Perché no", 7, c.kind);

    ASSERT_EQ(tree.topLevelItemCount(), 1);
    ASSERT_EQ(book->childCount(), 1);
    EXPECT_EQ(book->child(0), node);
    // The caption gains a blank on each side, so code that looks a node up by its caption has to
    // trim it first.
    EXPECT_EQ(node->text(0), QStringLiteral(" Perché no "));
    // The expander is shown even though this node has no children yet.
    EXPECT_EQ(node->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    const TDataNode* data = NodeData(node);
    // Fatal on null, because the lines below dereference the data.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Tipo, c.kind);
    EXPECT_EQ(data->ID, 7);
    EXPECT_EQ(data->IDParent, 1);
    EXPECT_EQ(data->RefData, 42);
    EXPECT_TRUE(data->Testo1.empty());
    EXPECT_EQ(RubricaNodeImage(c.kind), c.image);
    EXPECT_EQ(node->icon(0).isNull(), c.image < 0);
    // A kind without an image must leave the icon null, and then there is no image pair to
    // compare. Otherwise the normal and the selected image are the same one.
    if (c.image >= 0) {
        EXPECT_EQ(NodeImages(node).image, c.image);
        EXPECT_EQ(NodeImages(node).selected, c.image);
    }
}

// Kinds 5 and 6 reuse the images of kinds 1 and 2, while 4 has its own. Kind 9 lies outside the
// known range 0 to 6 and must end up without an image, as kind 3 does.
INSTANTIATE_TEST_SUITE_P(Kinds, TreeNode, ::testing::Values(
    NodeCase{"book", 0, 0}, NodeCase{"list", 1, 1}, NodeCase{"group", 2, 2}, NodeCase{"recipient", 3, -1},
    NodeCase{"external_book", 4, 4}, NodeCase{"external_list", 5, 1}, NodeCase{"external_group", 6, 2},
    NodeCase{"unknown", 9, -1}),
    caseName);

TEST(SearchKindList, ReplacesTheItemsWithTheSevenKinds)
{
    QComboBox combo;
    // An item left from before proves that the list is cleared first: if the function only
    // appended, there would be eight texts.
    combo.addItem(QStringLiteral("vecchio"));
    RiempiCercaSu(&combo);
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Nome"), QStringLiteral("Alias"), QStringLiteral("Indirizzo"),
                                  QStringLiteral("Località"), QStringLiteral("E-mail"), QStringLiteral("Fax"),
                                  QStringLiteral("Cellulare")}));
}

// --- The grid on a real book --------------------------------------------------------------------

// An external book that answers from a fixed list and records what it was asked.
class BookDouble : public ExtBookDouble {
public:
    // The text is recorded but does not filter anything, so the count is the size of the fixed
    // list whatever is asked. The tests must look at the recorded call to know what reached the
    // provider.
    int Search(TArExtRub*, int book, const TContattiQuery&, const AnsiString& text, int kind, QWidget*,
               QTreeWidgetItem*) override
    {
        searched.push_back({book, text, kind});
        return static_cast<int>(names.size());
    }
    TContattoCells Row(TArExtRub*, int, int row) override
    {
        TContattoCells cells;
        // Grid rows start at 1 and the list at 0, so row 1 reads the first name. Row 0 or a row
        // past the end makes at() throw instead of reading outside the list.
        cells[ContattiCol::Nome] = names.at(static_cast<std::size_t>(row - 1));
        return cells;
    }
    TRecapitoContatto Recipient(TArExtRub*, int, int row, int kind) override
    {
        TRecapitoContatto r;
        // The name and the kind are both put into the result, so a wrong row or kind shows: row 2
        // with kind 1 gives "Esterno Due@1".
        r.Primo = names.at(static_cast<std::size_t>(row - 1)) + "@" + std::to_string(kind);
        return r;
    }

    struct Asked { int book; AnsiString text; int kind; };
    std::vector<Asked> searched;
    std::vector<AnsiString> names{"Esterno Uno", "Esterno Due"};
};


// One book with a company (10), a person in group 50 who belongs to that company (11) and a person
// without group, company or addresses (12). Contact 11 carries the addresses, so its row exercises
// the merging of group, company and e-mails.
class ContactGrid : public DataLayer {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since db and conn are used right below.
        DataLayer::SetUp();
        addBook(db, 1, "Clienti");
        addGroup(db, 50, 1, "Amici");
        addContact(db, {.id = 10, .kind = 'X', .nome = "Rossi Srl"});
        addContact(db, {.id = 11, .group = 50, .nome = "Bianchi Mario", .ragSoc = "Bianchi", .societa = 10});
        addContact(db, {.id = 12, .nome = "Verdi Luca", .ragSoc = "Verdi"});
        addRecapito(db, 11, ' ', 5, "mario@x.it", '1');
        // Side 'X' marks a company address kept on the person's own contact. It is the one the
        // grid shows after "Società:".
        addRecapito(db, 11, 'X', 5, "info@rossi.it");
        addRecapito(db, 11, ' ', 1, "06 333");

        host.resize(900, 400);
        auto* layout = new QVBoxLayout(&host);
        // The host window is the Qt parent of the grid and the button and deletes them, so the raw
        // pointers must not be deleted here.
        grid = new TContattiGrid(conn.get(), &host);
        button = new QPushButton(QStringLiteral("OK"), &host);
        layout->addWidget(grid);
        layout->addWidget(button);
        host.show();
    }

    QString cell(int col, int row) const { return grid->GetCellID(col, row); }

    QWidget host;
    TContattiGrid* grid = nullptr;
    QPushButton* button = nullptr;
    // The query is handed over in parts: columns, tables, condition and order. Contact 11 sorts by
    // "BianchiBianchi Mario" and so comes before the Rossi company; the ID settles ties, which
    // keeps row numbers stable.
    const TContattiQuery book{"SELECT Contatti.ID ", "FROM Contatti ", "WHERE IDRubrica = 1",
                              " ORDER BY CONCAT(Contatti.RagSoc, Contatti.Nome), Contatti.ID"};
};

TEST_F(ContactGrid, TitlesAndIdentifiersOfTheEightColumns)
{
    // Nine columns for eight titles: column 0 is not one of them, hence the loop from 1 and the
    // index col - 1.
    ASSERT_EQ(grid->ColCount(), 9);
    const QStringList titles{QStringLiteral("Gruppo"), QStringLiteral("Nome"), QStringLiteral("Indirizzo"),
                             QStringLiteral("Telefoni"), QStringLiteral("E-mail"), QStringLiteral("Fax"),
                             QStringLiteral("Cellulare"), QStringLiteral("Alias")};
    for (int col = 1; col <= 8; ++col) {
        EXPECT_EQ(grid->GetColID(col), col);
        EXPECT_EQ(grid->Cells(col, 0), titles[col - 1]);
        EXPECT_GE(grid->ColWidths(col), grid->fontMetrics().horizontalAdvance(titles[col - 1]));
    }
}

TEST_F(ContactGrid, SearchShowsThePageOfTheDatabase)
{
    // Two rows come back although only contact 10 has "ros" in its own name; contact 11 is the
    // person linked to it. The 11 passed before the button is the contact to make current, which
    // is why row 1 is expected next.
    EXPECT_EQ(grid->Search(-1, nullptr, book, "ros", 0, 11, button), 2);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(grid->Row(), 1);    // Bianchi Mario sorts first
    EXPECT_EQ(grid->ContattoID(1), 11);
    EXPECT_EQ(grid->ContattoID(2), 10);
    // A row past the last result has no contact and gives -1.
    EXPECT_EQ(grid->ContattoID(3), -1);
    // Row 2 is the last row, so the wait ends once the page has been filled that far.
    ASSERT_TRUE(waitUntil([&] { return !cell(ContattiCol::Nome, 2).isEmpty(); }));
    EXPECT_EQ(cell(ContattiCol::Nome, 1), QStringLiteral("Bianchi Mario (Rossi Srl)"));
    EXPECT_EQ(cell(ContattiCol::Gruppo, 1), QStringLiteral("Amici"));
    EXPECT_EQ(cell(ContattiCol::EMail, 1), QStringLiteral("mario@x.it (Società: info@rossi.it)"));
    EXPECT_EQ(cell(ContattiCol::Fax, 1), QStringLiteral("06 333"));
    EXPECT_EQ(cell(ContattiCol::Nome, 2), QStringLiteral("Rossi Srl"));
    // Grabbing the viewport forces a real paint, so the drawing code runs as well.
    EXPECT_FALSE(grid->viewport()->grab().isNull());
}

TEST_F(ContactGrid, NothingFoundDisablesTheButton)
{
    // Enabled beforehand, so that the disabled state below can only come from the search.
    button->setEnabled(true);
    EXPECT_EQ(grid->Search(-1, nullptr, book, "zzz", 0, -1, button), 0);
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(ContactGrid, RowOfAContactDeletedAfterTheSearch)
{
    // An empty text matches all three contacts, and contact 12, asked for as the current one,
    // sorts last.
    ASSERT_EQ(grid->Search(-1, nullptr, book, "", 0, 12, button), 3);
    EXPECT_EQ(grid->Row(), 3);
    // The grid's list of IDs still holds 12 after this, as it would when another user deletes a
    // contact that is on screen.
    db.exec("DELETE FROM Contatti WHERE ID = 12");
    // Loading the row directly reads the database again at once, so no wait is needed before the
    // cell is checked.
    CaricaRigaContatto(conn.get(), -1, nullptr, 3, grid, grid->ContattiIDs());
    EXPECT_EQ(cell(ContattiCol::Nome, 3), QStringLiteral("<ELIMINATO>"));
}

TEST_F(ContactGrid, ExternalBookReachesTheRegisteredProvider)
{
    BookDouble external;
    // Declared after the double, so it is destroyed before it and the double outlives its
    // registration.
    ExtBookScope scope(&external);
    // The blanks around the text and the unknown kind 99 are deliberate: the provider must receive
    // "esterno" and the name kind.
    EXPECT_EQ(grid->Search(0, nullptr, book, "  esterno ", 99, -1, button), 2);
    ASSERT_EQ(external.searched.size(), 1u);
    EXPECT_EQ(external.searched[0].book, 0);
    EXPECT_EQ(external.searched[0].text, "esterno");
    EXPECT_EQ(external.searched[0].kind, TipoRicerca::Nome);
    // External rows have no contact IDs of the database, so the list stays empty although two rows
    // were found.
    EXPECT_TRUE(grid->ContattiIDs().empty());
    ASSERT_TRUE(waitUntil([&] { return !cell(ContattiCol::Nome, 2).isEmpty(); }));
    EXPECT_EQ(cell(ContattiCol::Nome, 1), QStringLiteral("Esterno Uno"));
    EXPECT_EQ(GetRecapitoContatto(conn.get(), 0, nullptr, 2, false, 1, false).Primo, "Esterno Due@1");
}

TEST_F(ContactGrid, ExternalBookWithoutProviderIsEmpty)
{
    // With no provider registered in this test, the search, the row and the address must all come
    // back empty rather than fail.
    EXPECT_EQ(grid->Search(0, nullptr, book, "ros", 0, -1, button), 0);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(LoadContattoRow(conn.get(), 0, nullptr, 1, {})[ContattiCol::Nome], "");
    EXPECT_EQ(GetRecapitoContatto(conn.get(), 0, nullptr, 1, false, 5, false).Primo, "");
}

} // namespace
