/*
 * Tests how cover layouts are stored in and loaded from the tables Covers and CoverDati. The
 * fixture CoverTables connects a client and adds three covers; the tests save with
 * SaveCoverLayout, read back with load and compare whole layouts, or look at the rows with plain
 * SQL. Rows from insertRow bypass the saving code, to show what loading makes of missing pages,
 * unusual values and page indexes out of range. Other tests check that a save takes effect
 * completely or not at all, using a trigger that refuses a row and two connections that save at
 * once.
 */
#include "CoverPages.h"

#include "CoverFixtures.h"
#include "MySqlLayer.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace orv::fax;
using orv::test::textElement;

namespace {

// Includes NUL, quotes and the backslash, so a picture damaged by escaping or by a character set
// conversion is noticed.
AnsiString allByteValues()
{
    AnsiString bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    return bytes;
}

// Upper-case digits, to match what HEX() returns in MySQL: byte 0xAB becomes "AB".
std::string hexOf(const std::string& bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xFF would be negative and index outside the
        // digits.
        const auto b = static_cast<unsigned char>(c);
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 0x0F]);
    }
    return hex;
}

class CoverTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn = orv::test::connectClient(db);
        // The names are in neither alphabetical nor reverse order by ID, which lets the list test
        // tell sorting by name from sorting by ID.
        db.exec("INSERT INTO Covers (ID, Nome) VALUES (1, 'Standard'), (2, 'Reparto vendite'), (3, 'Alfa')");
    }

    // A row as another workstation writes it.
    void insertRow(int cover, int page, const std::string& valore, const std::string& extraColumns = "",
                   const std::string& extraValues = "")
    {
        // The text goes between the quotes as it is, so callers must pass values without quotes or
        // backslashes. Both extra arguments have to begin with a comma.
        db.exec("INSERT INTO CoverDati (IDCover, IndPage, Tipo, Valore" + extraColumns + ") VALUES (" +
                std::to_string(cover) + ", " + std::to_string(page) + ", 'T', '" + valore + "'" + extraValues + ")");
    }

    [[nodiscard]] TRprMetaFile load(int cover)
    {
        TRprMetaFile layout;
        // EXPECT is used because the ASSERT macros cannot be used in a function that returns a
        // value; after a failure the test goes on with whatever the layout holds.
        EXPECT_TRUE(LoadCoverLayout(conn.get(), cover, layout));
        return layout;
    }

    // Declared before conn, so it is destroyed after it and the client never outlives its database
    // object.
    orv::test::TestDatabase db;
    std::unique_ptr<TMySQLClient> conn;
};

} // namespace

TEST_F(CoverTables, SavedLayoutLoadsBackEqual)
{
    // Quotes of both kinds, a backslash, a line break and accented letters have to pass through
    // the SQL text unchanged.
    TCampoMF text = textElement(120, "L'«ufficio» \\ \"acquisti\"\r\n@@<OGGETTO>@@ perché");
    text.Font = {"Times New Roman", 300, 0x1F};
    text.Color = 0x00ABCDEF;
    text.Align = 'C';
    text.WordWrap = 'S';
    TCampoMF picture;
    picture.Tipo = 'G';
    picture.Top = 2000;
    picture.Width = 600;
    picture.Height = 400;
    picture.Align = 'S';
    picture.Valore = allByteValues();
    TCampoMF signature;
    signature.Tipo = 'F';
    TCampoMF frame;
    frame.Tipo = 'R';
    frame.Top = -20;
    frame.Font.Size = 5;
    frame.Color = 0x000000FF;
    TCampoMF hLine;
    hLine.Tipo = 'O';
    hLine.Font.Size = 3;
    TCampoMF vLine;
    vLine.Tipo = 'V';
    vLine.Color = 0x00FF0000;
    const TRprMetaFile layout = {{text, picture, signature, frame}, {hLine, vLine}};

    SaveCoverLayout(conn.get(), 1, layout);

    TRprMetaFile expected = layout;
    // Only the style is narrowed, from 0x1F to 0x0F. The size of 300 stays whole here, unlike in a
    // cover file, which keeps one byte of it.
    expected[0][0].Font.Style = 0x0F;
    EXPECT_EQ(load(1), expected);
    // The server itself reports the stored bytes, so an error in saving cannot be hidden by an
    // opposite one in loading.
    EXPECT_EQ(db.scalar("SELECT HEX(Valore) FROM CoverDati WHERE IDCover = 1 AND Tipo = 'G'"),
              hexOf(allByteValues()));
    // Red is the lowest byte of the colour: 0x00ABCDEF splits into red 0xEF = 239, green 0xCD =
    // 205 and blue 0xAB = 171.
    EXPECT_EQ(db.scalar("SELECT CONCAT(RColor, ',', GColor, ',', BColor, ',', FontStyle, ',', FontSize) "
                        "FROM CoverDati WHERE IDCover = 1 AND Tipo = 'T'"),
              "239,205,171,15,300");
}

TEST_F(CoverTables, SavingAgainReplacesOnlyThatCover)
{
    SaveCoverLayout(conn.get(), 1, {{textElement(1, "uno"), textElement(2, "due")}, {textElement(3, "tre")}});
    SaveCoverLayout(conn.get(), 2, {{textElement(9, "altra")}});
    const TRprMetaFile second = {{textElement(4, "quattro")}};
    // The new layout has fewer pages and fewer elements than the old one, so rows left behind
    // would show up.
    SaveCoverLayout(conn.get(), 1, second);
    EXPECT_EQ(load(1), second);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM CoverDati WHERE IDCover = 1"), "1");
    EXPECT_EQ(load(2), (TRprMetaFile{{textElement(9, "altra")}}));

    // Saving a layout without pages removes the rows of the cover.
    SaveCoverLayout(conn.get(), 1, {});
    EXPECT_TRUE(load(1).empty());
}

TEST_F(CoverTables, ElementsKeepTheirSavedOrder)
{
    // Positions and kinds in no sorted order: only the order of saving may decide.
    TPageMF page;
    // i % 4 makes the positions repeat: 7, 3 and 11 all give 300. Sorting by position or by text
    // would therefore not reproduce this order.
    for (int i : {7, 3, 11, 0, 5, 9, 1, 10, 2, 8, 6, 4})
        page.push_back(textElement(100 * (i % 4), "elemento " + std::to_string(i)));
    page[4].Tipo = 'R';
    page[7].Tipo = 'O';
    // Cover 2 is saved again after covers 3 and 1, and cover 1 gets the same elements reversed, so
    // an order that is right by chance for one of them is wrong for the other.
    SaveCoverLayout(conn.get(), 2, {{textElement(1, "prima pagina")}, page});
    SaveCoverLayout(conn.get(), 3, {page});
    std::reverse(page.begin(), page.end());
    SaveCoverLayout(conn.get(), 1, {page});
    SaveCoverLayout(conn.get(), 2, {{textElement(1, "prima pagina")}, page});

    EXPECT_EQ(load(2), (TRprMetaFile{{textElement(1, "prima pagina")}, page}));
    EXPECT_EQ(load(1), (TRprMetaFile{page}));
}

TEST_F(CoverTables, PagesWithoutRowsLoadEmpty)
{
    // Page 2 is written before page 0 and page 1 gets no row. The number of pages follows from the
    // highest index, 2 + 1 = 3.
    insertRow(1, 2, "terza");
    insertRow(1, 0, "prima");
    TRprMetaFile layout = load(1);
    ASSERT_EQ(layout.size(), 3u);
    ASSERT_EQ(layout[0].size(), 1u);
    EXPECT_EQ(layout[0][0].Valore, "prima");
    EXPECT_TRUE(layout[1].empty());
    ASSERT_EQ(layout[2].size(), 1u);
    EXPECT_EQ(layout[2][0].Valore, "terza");

    layout = {{textElement(1, "resto")}};
    ASSERT_TRUE(LoadCoverLayout(conn.get(), 2, layout));
    EXPECT_TRUE(layout.empty()) << "a cover without rows is an empty layout";
}

TEST_F(CoverTables, RowsOfOtherWorkstationsAreNormalised)
{
    // Blanks around the font name are removed and an empty Align becomes a blank. Style 499 is
    // 0x1F3, of which the low four bits, 3, remain; the colour is 1 + 2 * 256 + 3 * 65536 =
    // 0x00030201.
    insertRow(1, 0, "x", ", FontName, FontStyle, Align, WordWrap, RColor, GColor, BColor",
              ", '  Courier New ', 499, '', 'S', 1, 2, 3");
    const TRprMetaFile layout = load(1);
    ASSERT_EQ(layout.size(), 1u);
    const TCampoMF& e = layout[0][0];
    EXPECT_EQ(e.Font.Name, "Courier New");
    EXPECT_EQ(e.Font.Style, 499 & 0x0F);
    EXPECT_EQ(e.Align, ' ');
    EXPECT_EQ(e.WordWrap, 'S');
    EXPECT_EQ(e.Color, 0x00030201u);
}

TEST_F(CoverTables, LastAllowedPageIndexLoads)
{
    // Index 99 gives 100 pages, the most a cover can have; CoverPageIndex tries 100 as the first
    // index refused.
    insertRow(1, 99, "ultima");
    const TRprMetaFile layout = load(1);
    ASSERT_EQ(layout.size(), 100u);
    EXPECT_EQ(layout[99][0].Valore, "ultima");
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from CoverTables.
class CoverPageIndex : public CoverTables, public ::testing::WithParamInterface<int> {};

TEST_P(CoverPageIndex, OutOfRangeRaisesNamingTheCover)
{
    // A good row stands beside the bad one, so a load that filled the caller's layout as it went
    // would be noticed at the end.
    insertRow(1, 0, "prima");
    insertRow(1, GetParam(), "fuori");
    TRprMetaFile layout = {{textElement(1, "resto")}};
    try {
        (void)LoadCoverLayout(conn.get(), 1, layout);
        FAIL() << "no exception";
    } catch (const EOrvanto& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("\"Standard\""), std::string::npos) << text;
        EXPECT_NE(text.find(std::to_string(GetParam())), std::string::npos) << text;
    }
    EXPECT_EQ(layout, (TRprMetaFile{{textElement(1, "resto")}})) << "the caller's layout stays";
}

INSTANTIATE_TEST_SUITE_P(Indexes, CoverPageIndex, ::testing::Values(-1, 100, 1000000));

TEST_F(CoverTables, FailedSaveKeepsTheOldLayout)
{
    const TRprMetaFile old = {{textElement(1, "vecchio"), textElement(2, "testo")}};
    SaveCoverLayout(conn.get(), 1, old);
    // Only the element whose text is "guasto" is refused. In the broken layout it has acceptable
    // elements before and after it, so the error comes from one row among good ones.
    db.exec("CREATE TRIGGER RifiutaGuasto BEFORE INSERT ON CoverDati FOR EACH ROW "
            "BEGIN IF NEW.Valore = 'guasto' THEN "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'elemento rifiutato'; END IF; END");
    const TRprMetaFile broken = {{textElement(1, "nuovo")}, {textElement(2, "guasto"), textElement(3, "dopo")}};
    EXPECT_THROW(SaveCoverLayout(conn.get(), 1, broken), EMySqlError);
    // An open transaction would leave the connection in a state that affects the next calls made
    // on it.
    EXPECT_FALSE(conn->inTransaction());
    EXPECT_EQ(load(1), old);

    db.exec("DROP TRIGGER RifiutaGuasto");
    // The same layout now goes through on the same connection, which shows that the trigger alone
    // caused the failure and that the connection is still usable.
    SaveCoverLayout(conn.get(), 1, broken);
    EXPECT_EQ(load(1), broken);
}

TEST_F(CoverTables, SimultaneousSavesOfOneCoverNeverMix)
{
    // Each thread needs its own connection, since one MySQL connection cannot serve two threads at
    // the same time.
    auto other = orv::test::connectClient(db);
    // Thirty elements dealt out in turn over two pages. The tag in each text tells which save a
    // row came from.
    auto layoutOf = [](const std::string& tag) {
        TRprMetaFile layout(2);
        for (int i = 0; i < 30; ++i)
            layout[static_cast<std::size_t>(i % 2)].push_back(textElement(i, tag + std::to_string(i)));
        return layout;
    };
    const TRprMetaFile first = layoutOf("a");
    const TRprMetaFile second = layoutOf("b");
    for (int round = 0; round < 8; ++round) {
        // Odd rounds start from a cover with rows, even ones from a cover without.
        if (round % 2 == 0)
            db.exec("DELETE FROM CoverDati WHERE IDCover = 2");
        // Lets both threads go only when both have arrived, so that the saves overlap. A latch
        // cannot be reset, so each round makes a new one.
        std::latch start(2);
        std::string errors[2];
        auto save = [&](TMySQLClient* c, const TRprMetaFile& layout, std::string& error) {
            start.arrive_and_wait();
            try {
                SaveCoverLayout(c, 2, layout);
            } catch (const EOrvanto& e) {
                // An exception leaving a thread function would end the program, so the message is
                // carried out as text. Each thread has its own string, read only after the joins,
                // and no lock is needed.
                error = e.what();
            }
        };
        std::thread a(save, conn.get(), std::cref(first), std::ref(errors[0]));
        std::thread b(save, other.get(), std::cref(second), std::ref(errors[1]));
        a.join();
        b.join();
        EXPECT_EQ(errors[0], "") << "round " << round;
        EXPECT_EQ(errors[1], "") << "round " << round;
        const TRprMetaFile stored = load(2);
        // Either save may come last. A mixture, a doubled layout or an empty one equals neither.
        EXPECT_TRUE(stored == first || stored == second) << "round " << round << ": the saves mixed";
    }
}

TEST_F(CoverTables, ListCoversByName)
{
    // The stale entry has to vanish, since the list is replaced and not extended.
    TArCovers covers = {{99, "vecchia"}};
    ASSERT_TRUE(ListCovers(conn.get(), covers));
    EXPECT_EQ(covers, (TArCovers{{3, "Alfa"}, {2, "Reparto vendite"}, {1, "Standard"}}));

    db.exec("DELETE FROM Covers");
    // No covers is a valid answer: the call succeeds with an empty list.
    ASSERT_TRUE(ListCovers(conn.get(), covers));
    EXPECT_TRUE(covers.empty());
}
