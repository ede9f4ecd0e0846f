/*
 * Exercises the operations a fax viewer is built on: reading typed zoom and page text, picking the
 * target of a navigation button, and turning, joining and saving TIFF pages. The text and button
 * tests pass plain values and need no database. The others share the StoredFax fixture, which
 * fills the Fax rows once per suite and, before each test, clears the stored turns and loads cover
 * and document into one page list. From there RotateFaxPages changes that list and the rows
 * together, while a join takes the turns from the rows, so what the first writes the second must
 * find.
 */
#include "BFSMsg.h"
#include "FaxRows.h"
#include "FaxAttach.h"
#include "FaxPageOps.h"
#include "MessageBoxRecorder.h"
#include "MsgFaxPages.h"
#include "MySqlLayer.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "TiffFixtures.h"
#include "ViewFaxRules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv::fax;
using orv::test::MessageBoxRecorder;
using orv::test::makeTiff;
using orv::test::normalPage;

// --- The zoom box, the page field and the navigation buttons -----------------------------------

struct ZoomCase {
    const char* name;
    const char* typed;
    // The zoom in force before the typing, which comes back when the text is not a number.
    int old;
    int percent;
    // What the box shows afterwards, padded on the left to three characters: 75 becomes a blank
    // followed by 75.
    const char* shown;
};

class ZoomBox : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomBox, ClampsOrKeepsTheZoom)
{
    const ZoomCase& c = GetParam();
    const TZoomChoice choice = ZoomFromText(c.typed, c.old);
    EXPECT_EQ(choice.Percent, c.percent);
    EXPECT_EQ(choice.Text, c.shown);
}

// Numbers are clamped to 25..200, and one too long for an int still counts as a number, so it
// lands on the nearer limit. Text that is not wholly a number keeps the old zoom: if 12a were read
// as 12 it would clamp to 25, but 100 is expected.
INSTANTIATE_TEST_SUITE_P(Typed, ZoomBox, ::testing::Values(
    ZoomCase{"below_minimum", "10", 100, 25, " 25"},
    ZoomCase{"above_maximum", "500", 100, 200, "200"},
    ZoomCase{"within", "75", 100, 75, " 75"},
    ZoomCase{"blanks_around", "  150 ", 100, 150, "150"},
    ZoomCase{"not_a_number", "abc", 150, 150, "150"},
    ZoomCase{"empty", "", 75, 75, " 75"},
    ZoomCase{"blank", "   ", 50, 50, " 50"},
    ZoomCase{"negative", "-40", 100, 25, " 25"},
    ZoomCase{"huge", "99999999999999999999999", 100, 200, "200"},
    ZoomCase{"huge_negative", "-99999999999999999999999", 100, 25, " 25"},
    ZoomCase{"digits_then_text", "12a", 100, 100, "100"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PageCase {
    const char* name;
    const char* typed;
    int count;
    // Counted from 0, like the result, while the typed text counts from 1.
    int current;
    int expected;
};

class PageField : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageField, ChoosesAValidPageOrKeepsTheCurrentOne)
{
    const PageCase& c = GetParam();
    EXPECT_EQ(PageFromText(c.typed, c.count, c.current), c.expected);
}

// Typing 5 in a fax of 5 pages gives index 4. Unlike the zoom, a number outside the range is not
// clamped: 0 and 6 both leave index 2 in place, and so does a number that overflows.
INSTANTIATE_TEST_SUITE_P(Typed, PageField, ::testing::Values(
    PageCase{"first", "1", 5, 3, 0},
    PageCase{"last", "5", 5, 0, 4},
    PageCase{"blanks_around", " 3 ", 5, 0, 2},
    PageCase{"zero", "0", 5, 2, 2},
    PageCase{"beyond", "6", 5, 2, 2},
    PageCase{"empty", "", 5, 2, 2},
    PageCase{"not_a_number", "x1", 5, 2, 2},
    PageCase{"huge", "99999999999999999999", 5, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct MoveCase {
    const char* name;
    TPageMove move;
    int current;
    int count;
    // The index to show, or -1 when the button leads nowhere.
    int expected;
};

class PageMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(PageMoves, MoveOnlyToAnotherValidPage)
{
    const MoveCase& c = GetParam();
    EXPECT_EQ(PageMoveTarget(c.move, c.current, c.count), c.expected);
}

// A target equal to the current page counts as no move, hence -1 for First on page 0 and for Last
// in a fax of one page. Next on index 2 of 3 would leave the fax and gives -1 as well.
INSTANTIATE_TEST_SUITE_P(Buttons, PageMoves, ::testing::Values(
    MoveCase{"next", TPageMove::Next, 0, 3, 1},
    MoveCase{"next_on_last", TPageMove::Next, 2, 3, -1},
    MoveCase{"previous_on_first", TPageMove::Previous, 0, 3, -1},
    MoveCase{"first_on_first", TPageMove::First, 0, 3, -1},
    MoveCase{"last", TPageMove::Last, 0, 3, 2},
    MoveCase{"last_on_single_page", TPageMove::Last, 0, 1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaxViewerCaptions, PageCountAndAttachmentNames)
{
    EXPECT_EQ(NumPagesCaption(1), "Fax di 1 pagina");
    EXPECT_EQ(NumPagesCaption(12), "Fax di 12 pagine");
    // The extension is added after an existing one, not in place of it; only names already ending
    // in tif or tiff, in either case, stay as they are.
    EXPECT_EQ(FaxAttachSaveName("offerta.pdf"), "offerta.pdf.tiff");
    EXPECT_EQ(FaxAttachSaveName("scansione.TIF"), "scansione.TIF");
    EXPECT_EQ(FaxAttachSaveName("pagine.tiff"), "pagine.tiff");
    EXPECT_EQ(FaxAttachSaveName("senza estensione"), "senza estensione.tiff");
    // Each slash becomes a hyphen, so a name taken from a message cannot lead into another folder;
    // a name of dots alone is replaced too.
    EXPECT_EQ(FaxAttachSaveName("../../etc/passwd"), "..-..-etc-passwd.tiff");
    EXPECT_EQ(FaxAttachSaveName(".."), "_.tiff");
}

// --- Stored faxes --------------------------------------------------------------------------------

// Fax rows: 11 a one-page cover (page 1), 12 a two-page document (pages 2 and 3), 13 a one-page
// attachment (page 7), 14 bytes that are no TIFF, 15 a row without bytes.
class StoredFax : public ::testing::Test {
protected:
    // Runs once for each suite, derived fixtures included, so every suite starts with its own rows
    // and its tests share them.
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<orv::test::TestDatabase>();
        auto conn = orv::test::connectClient(*s_db);
        using orv::test::insertFaxRow;
        insertFaxRow(conn.get(), 11, makeTiff({normalPage(1)}));
        insertFaxRow(conn.get(), 12, makeTiff({normalPage(2), normalPage(3)}));
        insertFaxRow(conn.get(), 13, makeTiff({normalPage(7)}));
        insertFaxRow(conn.get(), 14, "II*\0 danneggiato");
        insertFaxRow(conn.get(), 15, "");
    }
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override
    {
        // The rows outlive a test, so turns stored by the previous one must go before load() reads
        // them.
        s_db->exec("UPDATE Fax SET RotateTIFFInfo = ''");
        ClearBFSMsg(msg);
        msg.ID = 500;
        msg.IDFax = 12;
        msg.IDFaxCover = 11;
        load();
    }

    // Reads the rows named by msg again; a test that changes RotateTIFFInfo by SQL must call this
    // before it relies on `pages`.
    void load() { LoadMsgFaxTIFF(conn.get(), msg, document, cover, pages); }

    // Asks the database directly, so a turn held only in memory does not pass for a stored one.
    std::string stored(int id) { return s_db->scalar("SELECT RotateTIFFInfo FROM Fax WHERE ID = " + std::to_string(id)); }

    // Builds an entry that either names a Fax row by idFax or, with idFax 0, carries its own bytes
    // in `tiff`.
    static TFaxAttach attach(int idFax, const char* name, const std::string& tiff = {})
    {
        TFaxAttach a;
        ClearFaxAttach(a);
        a.IDFax = idFax;
        a.FileName = name;
        a.TIFFData = tiff;
        return a;
    }

    // The ids written on the pages of TIFF bytes, each page decoded unturned.
    static std::vector<int> pageIds(const std::string& tiff)
    {
        std::vector<int> ids;
        TBXTiffImg img = orv::test::loadTiff(tiff);
        for (int i = 0; i < img.pageCount(); ++i) {
            QImage page;
            // An undecodable page gives -1 instead of being left out, so the list keeps one entry
            // per page.
            ids.push_back(img.decodePage(i, page) ? orv::test::pageId(page) : -1);
        }
        return ids;
    }

    static std::string readFile(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    // Opened anew for each test. Googletest builds the fixture after SetUpTestSuite, so s_db is
    // already set here, and destroys it before TearDownTestSuite drops the database.
    std::unique_ptr<TMySQLClient> conn = orv::test::connectClient(*s_db);
    TBFSMsg msg;
    TBXTiffImg document;
    TBXTiffImg cover;
    TArFaxPages pages;
};

struct TurnCase {
    const char* name;
    int page;                  // from 0: 0 the cover, 1 and 2 the document
    std::vector<int> turns;    // quarter turns, one press each
    const char* coverText;
    const char* documentText;
};

class TurnPages : public StoredFax, public ::testing::WithParamInterface<TurnCase> {};

// Presses go through RotateFaxPages one by one, each adding to the turns before it; then both the
// row texts and a fresh load must agree with the list in memory.
TEST_P(TurnPages, StoresEachRowsOwnTurnsAtOnce)
{
    const TurnCase& c = GetParam();
    for (const int t : c.turns)
        RotateFaxPages(conn.get(), document, cover, pages, c.page, false, t);
    EXPECT_EQ(stored(11), c.coverText);
    EXPECT_EQ(stored(12), c.documentText);
    // Read back, the pages carry the same turns.
    TBXTiffImg d2;
    TBXTiffImg c2;
    TArFaxPages again;
    // Loads into separate objects, as reusing `pages` would leave nothing to compare with.
    LoadMsgFaxTIFF(conn.get(), msg, d2, c2, again);
    ASSERT_EQ(again.size(), pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(again[i].Rotation, pages[i].Rotation) << "page " << i + 1;
}

// The cover takes index 0, so index 2 is the document's second page: two presses make 2, in the
// second character, after a blank for the unturned page. Turns wrap at four, 3 + 1 giving none.
// Values outside the range are ignored rather than wrapped: 7 and -2 taken modulo 4 would be 3 + 2
// and leave 1.
INSTANTIATE_TEST_SUITE_P(Presses, TurnPages, ::testing::Values(
    TurnCase{"page3_twice_90", 2, {1, 1}, "", " 2"},
    TurnCase{"page2_twice_90", 1, {1, 1}, "", "2"},
    TurnCase{"page2_270_then_90", 1, {3, 1}, "", ""},
    TurnCase{"cover_90", 0, {1}, "1", ""},
    TurnCase{"four_times_90", 2, {1, 1, 1, 1}, "", ""},
    TurnCase{"out_of_range_turns_count_as_none", 1, {7, -2}, "", ""},
    TurnCase{"page_beyond_the_fax", 5, {1}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoredFax, AllPagesTurnTogetherAndDamagedStoredTurnsReadAsNone)
{
    s_db->exec("UPDATE Fax SET RotateTIFFInfo = 'x9' WHERE ID = 12");
    // SetUp loaded the pages before the damaged text was written, so they must be read again.
    load();
    RotateFaxPages(conn.get(), document, cover, pages, 0, true, 3);
    EXPECT_EQ(stored(11), "3");
    // Both places show 3, so the x and the 9 each counted as no turn; a 9 wrapped to 1 would have
    // ended at 0.
    EXPECT_EQ(stored(12), "33");
}

// An image built from bytes has no Fax row behind it. Its page still turns in memory, and the
// count over the whole table shows that no row was touched instead.
TEST_F(StoredFax, ImagesFromElsewhereAreTurnedButNotStored)
{
    TBXTiffImg loose = orv::test::loadTiff(makeTiff({normalPage(4)}));
    TArFaxPages loosePages(1);
    RotateFaxPages(conn.get(), loose, TBXTiffImg(), loosePages, 0, false, 2);
    EXPECT_EQ(loosePages[0].Rotation, 2);
    EXPECT_EQ(s_db->scalar("SELECT COUNT(*) FROM Fax WHERE RotateTIFFInfo <> ''"), "0");
}

// The turn is written by SQL and no load() follows: the join has to fetch it from the row itself.
TEST_F(StoredFax, JoinKeepsCoverDocumentAttachmentsOrderAndStoredTurns)
{
    s_db->exec("UPDATE Fax SET RotateTIFFInfo = ' 1' WHERE ID = 12");
    // Four kinds of entry: a stored row, a row that does not exist, bytes carried along, and
    // neither row nor bytes. The second and the fourth add no page and do not make the join fail.
    const TArFaxAttach attachments{attach(13, "listino.pdf"), attach(9999, "sparito.pdf"),
                                   attach(0, "scansione.tif", makeTiff({normalPage(8)})), attach(0, "vuoto.doc")};
    // Old text, to show that a successful join clears it.
    AnsiString error = "vecchio";
    TBXTiffImg joined;
    TArFaxPages joinedPages;
    ASSERT_TRUE(JoinFaxTIFF(conn.get(), attach(12, ""), attach(11, ""), attachments, true, error, joined, joinedPages));
    EXPECT_EQ(error, "");
    EXPECT_EQ(joined.pageCount(), 5);
    std::vector<int> rotations;
    for (const auto& p : joinedPages)
        rotations.push_back(p.Rotation);
    // The blank and 1 of row 12 fall on the third joined page, because the cover comes first and
    // has no turn.
    EXPECT_EQ(rotations, (std::vector<int>{0, 0, 1, 0, 0}));
    EXPECT_EQ(pageIds(std::string(joined.bytes())), (std::vector<int>{1, 2, 3, 7, 8}));

    // Without attachments only the cover's page and the document's two are left, replacing the
    // five joined before.
    ASSERT_TRUE(JoinFaxTIFF(conn.get(), attach(12, ""), attach(11, ""), attachments, false, error, joined, joinedPages));
    EXPECT_EQ(joined.pageCount(), 3);
}

struct JoinFailure {
    const char* name;
    // Row ids for document and cover; 0 stands for none.
    int document;
    int cover;
    bool heldDamagedBytes;
    // Row id of a further attachment, 0 to add none.
    int attachmentRow;
    const char* error;
};

class JoinFails : public StoredFax, public ::testing::WithParamInterface<JoinFailure> {};

TEST_P(JoinFails, SaysWhyAndLeavesTheImage)
{
    const JoinFailure& c = GetParam();
    TArFaxAttach attachments;
    if (c.heldDamagedBytes)
        attachments.push_back(attach(0, "rotto.tif", "II*\0 non è un fax"));
    if (c.attachmentRow != 0)
        attachments.push_back(attach(c.attachmentRow, "allegato.pdf"));
    // Both outputs start filled, so the checks can tell the image, which keeps its page, from the
    // page list, which is emptied on failure.
    TBXTiffImg joined = orv::test::loadTiff(makeTiff({normalPage(5)}));
    TArFaxPages joinedPages(1);
    AnsiString error;
    EXPECT_FALSE(JoinFaxTIFF(conn.get(), attach(c.document, ""), attach(c.cover, ""), attachments, true, error, joined,
                             joinedPages));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(joinedPages.empty());
    EXPECT_EQ(joined.pageCount(), 1);
}

// Damaged bytes fail the join wherever they come from, even when the other parts are good. Missing
// or empty rows are passed over and matter only when nothing else is left, which gives the other
// message.
INSTANTIATE_TEST_SUITE_P(Cases, JoinFails, ::testing::Values(
    JoinFailure{"held_bytes_damaged", 12, 11, true, 0, "Stream TIFF non valido"},
    JoinFailure{"stored_attachment_damaged", 12, 11, false, 14, "Stream TIFF non valido"},
    JoinFailure{"stored_document_damaged", 14, 0, false, 0, "Stream TIFF non valido"},
    JoinFailure{"nothing_to_join", 0, 0, false, 0, "Fax vuoto"},
    JoinFailure{"only_missing_and_empty_rows", 9999, 15, false, 9998, "Fax vuoto"}),
    [](const auto& info) { return std::string(info.param.name); });

// Turns index 1 and then saves two pages: index 2 must hold page 3 alone, and index 1 must have
// the half turn drawn into its pixels, since a single saved page has no row to carry it.
TEST_F(StoredFax, SavedPageIsThatPageTurned)
{
    RotateFaxPages(conn.get(), document, cover, pages, 1, false, 2);
    std::string data;
    ASSERT_TRUE(SaveFaxPageTIFF(document, cover, pages, 2, data));
    EXPECT_EQ(pageIds(data), (std::vector<int>{3}));
    ASSERT_TRUE(SaveFaxPageTIFF(document, cover, pages, 1, data));
    const auto one = orv::test::storedPages(data);
    ASSERT_EQ(one.size(), 1u);
    // Turned half way round: the marker is now at the bottom right.
    TBXTiffImg img = orv::test::loadTiff(data);
    QImage page;
    ASSERT_TRUE(img.decodePage(0, page));
    EXPECT_TRUE(orv::test::isInk(page, page.width() - 2, page.height() - 2));
    EXPECT_FALSE(orv::test::isInk(page, 1, 1));
    // Indexes run from 0 to 2 here. On failure the buffer is emptied too, so the TIFF of the
    // previous call cannot be taken for this page.
    EXPECT_FALSE(SaveFaxPageTIFF(document, cover, pages, 3, data));
    EXPECT_TRUE(data.empty());
}

struct SaveCase {
    const char* name;
    bool withAttachments;                 // the message lists an attachment
    bool damagedAttachment;
    // Queued before the save, which takes them in order as it asks.
    std::vector<MsgBoxAnswer> answers;
    bool written;
    std::vector<int> ids;                 // the pages of the written file
    const char* lastBox;                  // the last text shown, "" for none
};

class SaveAsTiff : public StoredFax, public ::testing::WithParamInterface<SaveCase> {};

// The return value and the file's existence must agree in every case, so a cancelled or failed
// save leaves no file behind.
TEST_P(SaveAsTiff, AsksAboutAttachmentsAndWritesOnlyAWholeFax)
{
    const SaveCase& c = GetParam();
    // Row 14 holds the bytes that are no TIFF, row 13 a good page.
    if (c.withAttachments)
        msg.Attachments = FaxAttachToText({attach(c.damagedAttachment ? 14 : 13, "listino.pdf")});
    orv::test::TempHome home;
    const auto file = home.root() / "fax salvato.tiff";
    MessageBoxRecorder boxes;
    for (const MsgBoxAnswer a : c.answers)
        boxes.answer(a);
    EXPECT_EQ(SaveFaxAsTIFF(conn.get(), msg, document, cover, pages, file, nullptr), c.written);
    EXPECT_EQ(std::filesystem::exists(file), c.written);
    if (c.written) {
        EXPECT_EQ(pageIds(readFile(file)), c.ids);
    }
    // A message without attachments must not bring up the question, so any box it shows is counted
    // as an extra one.
    const std::size_t questions = c.withAttachments ? 1 : 0;
    ASSERT_GE(boxes.count(), questions);
    if (c.withAttachments) {
        EXPECT_EQ(boxes.shown()[0].text, "Includere anche gli allegati?");
        EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::YesNoCancel);
    }
    // Boxes beyond the question are errors; when there are none the text compared is empty, or the
    // question itself would be taken for the last message.
    EXPECT_EQ(boxes.count() > questions ? boxes.lastText() : AnsiString(), c.lastBox);
}

// The damaged attachment matters only after Yes. After No it is not joined, and the fax is written
// with its own three pages.
INSTANTIATE_TEST_SUITE_P(Answers, SaveAsTiff, ::testing::Values(
    SaveCase{"no_attachments_no_question", false, false, {}, true, {1, 2, 3}, ""},
    SaveCase{"cancel_writes_nothing", true, false, {MsgBoxAnswer::IDCANCEL}, false, {}, ""},
    SaveCase{"no_leaves_attachments_out", true, false, {MsgBoxAnswer::IDNO}, true, {1, 2, 3}, ""},
    SaveCase{"yes_adds_attachments", true, false, {MsgBoxAnswer::IDYES}, true, {1, 2, 3, 7}, ""},
    SaveCase{"yes_with_damaged_attachment", true, true, {MsgBoxAnswer::IDYES}, false, {}, "Stream TIFF non valido"},
    SaveCase{"no_ignores_damaged_attachment", true, true, {MsgBoxAnswer::IDNO}, true, {1, 2, 3}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The half turn given to page 2 is stored in row 12 at once, so a save that joins attachments from
// the rows must show it as well.
TEST_F(StoredFax, SaveWithAttachmentsUsesStoredTurnsAndAFileThatCannotBeWrittenIsTold)
{
    RotateFaxPages(conn.get(), document, cover, pages, 1, false, 2);
    msg.Attachments = FaxAttachToText({attach(13, "listino.pdf")});
    orv::test::TempHome home;
    MessageBoxRecorder boxes;
    boxes.answer(MsgBoxAnswer::IDYES);
    const auto file = home.root() / "con allegati.tiff";
    ASSERT_TRUE(SaveFaxAsTIFF(conn.get(), msg, document, cover, pages, file, nullptr));
    TBXTiffImg saved = orv::test::loadTiff(readFile(file));
    QImage page;
    // Index 1, because the cover is page 0 of the saved file.
    ASSERT_TRUE(saved.decodePage(1, page));
    EXPECT_TRUE(orv::test::isInk(page, page.width() - 2, page.height() - 2));   // page 2 upside down

    // Empties the recorder, so the count of two below covers this save alone: the question and the
    // error.
    boxes.clear();
    boxes.answer(MsgBoxAnswer::IDNO);
    // The folder does not exist, so the file cannot be created there.
    const auto nowhere = home.root() / "manca" / "fax.tiff";
    EXPECT_FALSE(SaveFaxAsTIFF(conn.get(), msg, document, cover, pages, nowhere, nullptr));
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.shown()[1].flags, MsgBoxFlags::Error);
    EXPECT_NE(boxes.lastText().find("Impossibile"), AnsiString::npos) << boxes.lastText();
}

// With neither images nor rows to draw on, the save shows one box and creates no file; the box's
// text is not checked.
TEST_F(StoredFax, EmptyFaxIsNotSaved)
{
    TBFSMsg empty;
    orv::test::TempHome home;
    MessageBoxRecorder boxes;
    const auto file = home.root() / "vuoto.tiff";
    EXPECT_FALSE(SaveFaxAsTIFF(conn.get(), empty, TBXTiffImg(), TBXTiffImg(), TArFaxPages(), file, nullptr));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(boxes.count(), 1u);
}

} // namespace
