/*
 * Checks which address books a viewer may see, both as a whole list and book by book. Each test
 * starts from one open book and two with rights rows, and passes the viewer as a user ID with an
 * administrator flag.
 */
#include "RubricheVisibili.h"

#include "AddressBookOffice.h"
#include "DataLayerFixture.h"

namespace {

using namespace orv::test;

class BookVisibility : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        addBook(db, 1, "Fornitori");      // no rows: open to everybody
        addBook(db, 2, "Avvocati");       // rows for user 5 only
        addBookRight(db, 2, 5);
        addBook(db, 3, "Clienti");        // rows for users 5 and 7
        addBookRight(db, 3, 5);
        addBookRight(db, 3, 7);
    }

    // Keeps the order of the books as read, so the tests check the sorting too.
    std::vector<int> visible(TRubricaViewer viewer)
    {
        std::vector<int> ids;
        for (const TRubricaEle& b : LeggiRubricheVisibili(conn.get(), viewer))
            ids.push_back(b.ID);
        return ids;
    }
};

TEST_F(BookVisibility, OpenBooksForAllListedBooksForTheirUsers)
{
    EXPECT_EQ(visible({0, true}), (std::vector<int>{2, 3, 1}));    // by name
    EXPECT_EQ(visible({5, false}), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(visible({7, false}), (std::vector<int>{3, 1}));
    // User 6 has no rights row, which leaves only the open book.
    EXPECT_EQ(visible({6, false}), (std::vector<int>{1}));
}

TEST_F(BookVisibility, OneBookAtATime)
{
    EXPECT_TRUE(RubricaVisibile(conn.get(), {6, false}, 1));
    EXPECT_FALSE(RubricaVisibile(conn.get(), {6, false}, 2));
    EXPECT_TRUE(RubricaVisibile(conn.get(), {5, false}, 2));
    EXPECT_TRUE(RubricaVisibile(conn.get(), {0, true}, 2));
    // The administrator flag lifts the rights check, but a book must still exist to be visible.
    EXPECT_FALSE(RubricaVisibile(conn.get(), {0, true}, 99));
}

TEST_F(BookVisibility, NamesComeWithTheBooks)
{
    const TArRubriche books = LeggiRubricheVisibili(conn.get(), {6, false});
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0].Nome, "Fornitori");
}

} // namespace
