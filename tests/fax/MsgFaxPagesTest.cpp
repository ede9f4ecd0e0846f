/*
 * Checks how a message's Fax rows become one list of pages, each with its own turn.
 * PadRotateTIFFInfo is tested alone first, as it fits a stored text of turns to a page count. The
 * MsgFax tests then load pairs of document and cover rows through LoadMsgFaxTIFF and look at the
 * images, at the page counts written to the message and at the order of the turns. The rows are
 * inserted once and only read afterwards, so the tests do not depend on their order.
 */
#include "MsgFaxPages.h"

#include "BFSMsg.h"
#include "FaxRows.h"
#include "MySqlLayer.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "TiffFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv::fax;
using orv::test::makeTiff;
using orv::test::normalPage;

struct PadCase {
    const char* name;
    const char* text;
    int count;
    const char* expected;
};

class PadRotate : public ::testing::TestWithParam<PadCase> {};

TEST_P(PadRotate, GivesExactlyCountCharacters)
{
    const PadCase& c = GetParam();
    EXPECT_EQ(PadRotateTIFFInfo(c.text, c.count), c.expected);
}

// Each character belongs to the page at its position, so blanks are added and characters cut only
// at the end; trimming a leading blank would move page 2's turn to page 1. A count of zero or less
// gives an empty text.
INSTANTIATE_TEST_SUITE_P(Texts, PadRotate, ::testing::Values(
    PadCase{"padded", "2", 3, "2  "},
    PadCase{"cut", "12312", 3, "123"},
    PadCase{"exact", "123", 3, "123"},
    PadCase{"empty_text", "", 2, "  "},
    PadCase{"zero_count", "12", 0, ""},
    PadCase{"negative_count", "12", -4, ""},
    PadCase{"leading_blank_kept", " 2", 3, " 2 "}),
    [](const auto& info) { return std::string(info.param.name); });

// Fax rows, one per test:
//   1 a 3-page document turned "2"     2 a 1-page cover, no turns     3 a 3-page document "1231"
//   4 a 1-page cover "33"              5 bytes that are no TIFF       6 a 3-page document " 2"
class MsgFax : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<orv::test::TestDatabase>();
        auto conn = orv::test::connectClient(*s_db);
        // Rows 1, 3 and 6 share these bytes, so differences between their results come from the
        // turns alone.
        const std::string three = makeTiff({normalPage(1), normalPage(2), normalPage(3)});
        const std::string one = makeTiff({normalPage(9)});
        using orv::test::insertFaxRow;
        insertFaxRow(conn.get(), 1, three, "2");
        insertFaxRow(conn.get(), 2, one, "");
        insertFaxRow(conn.get(), 3, three, "1231");
        insertFaxRow(conn.get(), 4, one, "33");
        insertFaxRow(conn.get(), 5, "questo non è un fax", "1");
        insertFaxRow(conn.get(), 6, three, " 2");
    }
    static void TearDownTestSuite() { s_db.reset(); }

    static std::vector<int> rotations(const TArFaxPages& pages)
    {
        std::vector<int> r;
        for (const auto& p : pages)
            r.push_back(p.Rotation);
        return r;
    }

    // Loads a message with these Fax rows into `document`, `cover` and `pages`.
    void load(int docID, int coverID)
    {
        msg.IDFax = docID;
        msg.IDFaxCover = coverID;
        // Neither count can really be -1, so a count the load forgot to set shows up, even where 0
        // is expected.
        msg.FaxPages = msg.CoverPages = -1;
        LoadMsgFaxTIFF(conn.get(), msg, document, cover, pages);
    }

    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    // Relies on s_db being set, which holds because SetUpTestSuite runs before the fixture is
    // built.
    std::unique_ptr<TMySQLClient> conn = orv::test::connectClient(*s_db);
    TBFSMsg msg;
    TBXTiffImg document;
    TBXTiffImg cover;
    TArFaxPages pages;
};

TEST_F(MsgFax, CoverPagesComeFirstAndShortTurnsArePadded)
{
    load(1, 2);
    EXPECT_EQ(msg.FaxPages, 3);
    EXPECT_EQ(msg.CoverPages, 1);
    EXPECT_EQ(document.IDFax, 1);
    EXPECT_EQ(cover.IDFax, 2);
    EXPECT_EQ(document.pageCount(), 3);
    // The cover's page comes first with no turn; then the document's 2 is padded with two blanks,
    // giving 2, 0, 0.
    EXPECT_EQ(rotations(pages), (std::vector<int>{0, 2, 0, 0}));
    for (const auto& p : pages)
        EXPECT_TRUE(p.Thumbnail.isNull());
}

TEST_F(MsgFax, LongerTurnsAreCutToEachImage)
{
    load(3, 4);
    // Each text is cut to its own image before the two are put together: 33 leaves one 3 for the
    // cover, 1231 leaves 1, 2, 3.
    EXPECT_EQ(rotations(pages), (std::vector<int>{3, 1, 2, 3}));
    // Loads into the same objects with no cover; three entries instead of four show that the
    // earlier cover's page is gone.
    load(6, 0);
    EXPECT_EQ(rotations(pages), (std::vector<int>{0, 2, 0}));   // a leading blank is page 1's
}

// A document without a row counts 0 pages and does not stop the cover from loading.
TEST_F(MsgFax, MissingRowLeavesThatImageEmpty)
{
    load(9999, 2);
    EXPECT_FALSE(document.isLoaded());
    EXPECT_EQ(msg.FaxPages, 0);
    EXPECT_EQ(msg.CoverPages, 1);
    EXPECT_EQ(rotations(pages), (std::vector<int>{0}));
}

TEST_F(MsgFax, UndecodableBytesLeaveThatImageEmpty)
{
    load(5, 4);
    EXPECT_FALSE(document.isLoaded());
    // The id is 0 although the message names row 5: an image that did not load must not point at a
    // row. That row's stored turn adds no page either.
    EXPECT_EQ(document.IDFax, 0);
    EXPECT_EQ(msg.FaxPages, 0);
    EXPECT_EQ(rotations(pages), (std::vector<int>{3}));
}

// Reaches an empty list in two ways: rows that are unusable or absent, and ids of 0.
TEST_F(MsgFax, NothingLoadedGivesNoPages)
{
    load(5, 9999);
    EXPECT_TRUE(pages.empty());
    EXPECT_FALSE(document.isLoaded() || cover.isLoaded());
    load(0, 0);
    EXPECT_TRUE(pages.empty());
}

} // namespace
