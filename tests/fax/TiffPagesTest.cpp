/*
 * Exercises the fax TIFF functions from loading and decoding through saving, joining, rendering
 * and screen scaling to the text form of page turns. Most tests build TIFF bytes from fixture
 * pages, pass them through the function under test and identify the result by its drawing: pageId
 * tells which page came out, expectMarker how it was turned. Saved bytes are also read with plain
 * libtiff through storedPages, so size, compression and resolution are checked without relying on
 * the loader. pageId only works on unturned pages, so turned ones are checked by their marker.
 */
#include "BXTiffLib.h"
#include "FileHelpers.h"
#include "PageImage.h"
#include "SourcePath.h"
#include "TiffFixtures.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>

using namespace orv::fax;
using namespace orv::test;

namespace {

// On a failed decode the test is marked failed but goes on with whatever page holds; a null image
// then reads as id 0 in pageId.
QImage decoded(const TBXTiffImg& img, int index)
{
    QImage page;
    EXPECT_TRUE(img.decodePage(index, page)) << "page " << index;
    return page;
}

// One default entry per page; a test sets Rotation only on the pages it wants turned.
TArFaxPages unturned(int count)
{
    return TArFaxPages(static_cast<std::size_t>(count));
}

// Where the top-left corner marker of an unturned page ends up after `rotation` quarter turns.
void expectMarker(const QImage& page, int rotation)
{
    const int w = page.width();
    const int h = page.height();
    switch (rotation) {
    // Each case probes two opposite corners of the marker for ink and the first pixel beyond it in
    // each direction for paper, which pins both its place and its size.
    case 0:
        EXPECT_TRUE(isInk(page, 0, 0));
        EXPECT_TRUE(isInk(page, markerWidth - 1, markerHeight - 1));
        EXPECT_FALSE(isInk(page, markerWidth, 0));
        EXPECT_FALSE(isInk(page, 0, markerHeight));
        break;
    // The marker now measures 32 across and 64 down: on a turned normal page, 400 wide, it covers
    // columns 368 to 399 and rows 0 to 63.
    case 1: // top-left → top-right, standing up
        EXPECT_TRUE(isInk(page, w - 1, 0));
        EXPECT_TRUE(isInk(page, w - markerHeight, markerWidth - 1));
        EXPECT_FALSE(isInk(page, w - markerHeight - 1, 0));
        EXPECT_FALSE(isInk(page, w - 1, markerWidth));
        break;
    case 2: // → bottom-right
        EXPECT_TRUE(isInk(page, w - 1, h - 1));
        EXPECT_TRUE(isInk(page, w - markerWidth, h - markerHeight));
        EXPECT_FALSE(isInk(page, w - markerWidth - 1, h - 1));
        EXPECT_FALSE(isInk(page, w - 1, h - markerHeight - 1));
        break;
    case 3: // → bottom-left, standing up
        EXPECT_TRUE(isInk(page, 0, h - 1));
        EXPECT_TRUE(isInk(page, markerHeight - 1, h - markerWidth));
        EXPECT_FALSE(isInk(page, markerHeight, h - 1));
        EXPECT_FALSE(isInk(page, 0, h - markerWidth - 1));
        break;
    }
}

// The classic TIFF header's first IFD offset and the next-IFD pointer of the directory there.
std::uint32_t readU32(const std::string& b, std::size_t at)
{
    std::uint32_t v;
    // Copied bytewise because a directory's next pointer can sit at an offset that is not aligned
    // for a 32-bit read.
    std::memcpy(&v, b.data() + at, 4);
    return v; // the fixtures are written little-endian on the test machines
}

} // namespace

// ---------------------------------------------------------------- loading

TEST(LoadTiffImg, EmptyBytesFail)
{
    TBXTiffImg img;
    // Starts at 7 so that the zero expected below proves the call wrote the count.
    int pages = 7;
    EXPECT_FALSE(LoadTiffImg("", pages, img));
    EXPECT_EQ(pages, 0);
    EXPECT_FALSE(img.isLoaded());
}

TEST(LoadTiffImg, BytesThatAreNoImageLoadWithoutPages)
{
    TBXTiffImg img;
    int pages = 7;
    // Non-empty bytes that are no TIFF are accepted with zero pages, unlike empty bytes, so a true
    // result alone does not mean there is something to show.
    EXPECT_TRUE(LoadTiffImg("questo non è un fax", pages, img));
    EXPECT_EQ(pages, 0);
    EXPECT_FALSE(img.isLoaded());
}

TEST(LoadTiffImg, CountsPagesAndReadsResolution)
{
    TBXTiffImg img = loadTiff(makeTiff({normalPage(1), finePage(2), normalPage(3)}));
    ASSERT_EQ(img.pageCount(), 3);
    EXPECT_EQ(img.pageInfo(0).DpiY, 98);
    EXPECT_EQ(img.pageInfo(1).DpiY, 196);
    EXPECT_EQ(img.pageInfo(1).DpiX, 204);
    // The id shows that each index decodes its own directory and not just the first one again.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pageId(decoded(img, i)), i + 1);
}

TEST(LoadTiffImg, LoadingAgainReplacesTheImageAndClearsIDFax)
{
    TBXTiffImg img = loadTiff(makeTiff({normalPage(1), normalPage(2)}));
    // IDFax belongs to the fax loaded before, so a new load has to reset it to 0 rather than keep
    // 42.
    img.IDFax = 42;
    int pages = 0;
    ASSERT_TRUE(LoadTiffImg(makeTiff({normalPage(5)}), pages, img));
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(img.IDFax, 0);
    EXPECT_EQ(pageId(decoded(img, 0)), 5);
}

TEST(LoadTiffImg, TakingTheBytesLoadsTheSameWithoutACopy)
{
    std::string bytes = makeTiff({normalPage(1), finePage(2)});
    const std::string original = bytes;
    // Remembers where the characters live. A moved string of this length hands over its heap
    // buffer, so an equal address afterwards proves that no copy was made.
    const char* buffer = bytes.data();
    TBXTiffImg img;
    int pages = 0;
    ASSERT_TRUE(LoadTiffImg(std::move(bytes), pages, img));
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(img.bytes(), original);
    EXPECT_EQ(img.bytes().data(), buffer) << "the bytes were copied";
    EXPECT_EQ(pageId(decoded(img, 1)), 2);
}

TEST(LoadTiffImg, ReloadingFromItsOwnBytesKeepsThem)
{
    TBXTiffImg img = loadTiff(makeTiff({normalPage(3)}));
    int pages = 0;
    // The source is the storage of the very image being replaced, so the load must not release the
    // old bytes before it has taken them over.
    ASSERT_TRUE(LoadTiffImg(img.bytes(), pages, img));
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(pageId(decoded(img, 0)), 3);
}

TEST(LoadTiffImg, DirectoryLoopEndsTheCount)
{
    std::string bytes = makeTiff({normalPage(1), normalPage(2)});
    ASSERT_EQ(bytes.substr(0, 2), "II");
    // Point the second directory's next pointer back at the first.
    const std::uint32_t first = readU32(bytes, 4);
    // A classic directory is a 2-byte entry count, 12 bytes per entry and then the 4-byte offset
    // of the next one. With 10 entries the pointer sits 2 + 120 = 122 bytes in.
    std::uint16_t entries;
    std::memcpy(&entries, bytes.data() + first, 2);
    const std::uint32_t second = readU32(bytes, first + 2 + 12u * entries);
    std::memcpy(&entries, bytes.data() + second, 2);
    std::memcpy(bytes.data() + second + 2 + 12u * entries, &first, 4);

    TBXTiffImg img;
    int pages = 0;
    ASSERT_TRUE(LoadTiffImg(bytes, pages, img));
    // Each directory is counted once although the chain never reaches a zero pointer; without a
    // stop, counting would run on forever.
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(pageId(decoded(img, 1)), 2);
}

TEST(LoadTiffImg, ADamagedDirectoryLosesOnlyItsOwnPage)
{
    std::string bytes = makeTiff({normalPage(1), normalPage(2), normalPage(3)});
    const std::uint32_t first = readU32(bytes, 4);
    std::uint16_t entries;
    std::memcpy(&entries, bytes.data() + first, 2);
    const std::uint32_t second = readU32(bytes, first + 2 + 12u * entries);
    std::memcpy(&entries, bytes.data() + second, 2);
    // Every tag of the second directory becomes one nobody knows: that page has no size left.
    for (std::uint16_t e = 0; e < entries; ++e) {
        // The tag is the first 2 bytes of a 12-byte entry. Adding e keeps the tags distinct and
        // ascending, as the order within a directory requires.
        const auto tag = static_cast<std::uint16_t>(65000 + e);
        std::memcpy(bytes.data() + second + 2 + 12u * e, &tag, 2);
    }
    TBXTiffImg img;
    int pages = 0;
    ASSERT_TRUE(LoadTiffImg(bytes, pages, img));
    // The page keeps its place in the count, so the page after it is still index 2; it only
    // reports width 0 and does not decode.
    EXPECT_EQ(pages, 3);
    QImage page;
    EXPECT_FALSE(img.decodePage(1, page));
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(img.pageInfo(1).Width, 0u);
    EXPECT_EQ(pageId(decoded(img, 2)), 3);
    EXPECT_EQ(pageId(decoded(img, 0)), 1);
}

TEST(LoadTiffImg, DamagedPageFailsWithoutCrashing)
{
    const std::string whole = makeTiff({normalPage(1), normalPage(2)});
    // Keep the directories (written after each page) but scribble over the page data.
    std::string bytes = whole;
    // Starts behind the 8-byte header, so the byte order mark and the first directory offset stay
    // intact.
    for (std::size_t i = 8; i < 200; ++i)
        bytes[i] = static_cast<char>(0xFF);
    TBXTiffImg img;
    int pages = 0;
    ASSERT_TRUE(LoadTiffImg(bytes, pages, img));
    QImage page;
    int w = 0, h = 0;
    double aspect = 0;
    // The results are dropped on purpose: what can still be decoded is left open, and the test
    // only asks that each call returns. The loop runs over the count the load reported.
    for (int i = 0; i < pages; ++i)
        (void)RenderTiffPage(img, i, &page, nullptr, 1, w, h, aspect);
    // A file cut short keeps what can be counted.
    TBXTiffImg cut;
    EXPECT_TRUE(LoadTiffImg(whole.substr(0, whole.size() / 2), pages, cut));
    for (int i = 0; i < pages; ++i)
        (void)cut.decodePage(i, page);
}

TEST(LoadTiffImg, RefusesMoreThanTenThousandPages)
{
    FixturePage tiny;
    // One row of one byte per page keeps a file with this many directories small.
    tiny.width = 8;
    tiny.height = 1;
    std::vector<FixturePage> pages(static_cast<std::size_t>(maxTiffPages), tiny);
    TBXTiffImg img;
    int count = 0;
    // The limit is inclusive: exactly maxTiffPages load, and one more fails the whole load with a
    // count of 0 instead of cutting the list short.
    EXPECT_TRUE(LoadTiffImg(makeTiff(pages), count, img));
    EXPECT_EQ(count, maxTiffPages);
    pages.push_back(tiny);
    EXPECT_FALSE(LoadTiffImg(makeTiff(pages), count, img));
    EXPECT_EQ(count, 0);
}

// A page that breaks one size limit; gray pages have a lower one than bilevel pages.
struct OversizeCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    bool gray = false;
};
class OversizedPage : public ::testing::TestWithParam<OversizeCase> {};

TEST_P(OversizedPage, IsRefusedWhenDecoded)
{
    FixturePage p;
    p.width = GetParam().width;
    p.height = GetParam().height;
    p.gray = GetParam().gray;
    p.id = 0;
    // Loading and counting still succeed, as the limits apply only when the page is decoded.
    TBXTiffImg img = loadTiff(makeTiff({p}));
    ASSERT_EQ(img.pageCount(), 1);
    QImage page;
    EXPECT_FALSE(img.decodePage(0, page));
    int w = 0, h = 0;
    double aspect = 0;
    EXPECT_FALSE(RenderTiffPage(img, 0, &page, nullptr, 0, w, h, aspect));
    EXPECT_TRUE(page.isNull());
}

// Each case goes just over one bound while staying under the others: one column too many, 10001 ×
// 10000 = 100,010,000 pixels, and 5000 × 4001 = 20,005,000 gray pixels.
INSTANTIATE_TEST_SUITE_P(Limits, OversizedPage, ::testing::Values(
    OversizeCase{"wider_than_32768", 32769, 1},
    OversizeCase{"over_100_megapixels", 10001, 10000},
    OversizeCase{"gray_over_20_megapixels", 5000, 4001, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A grey page as large as a grey page may be still shows.
TEST(GrayPage, AtTheBoundIsDecoded)
{
    FixturePage p;
    // 5000 × 4000 is exactly 20,000,000 pixels, one row less than the refused case above, so the
    // gray bound itself is allowed.
    p.width = 5000;
    p.height = 4000;
    p.gray = true;
    TBXTiffImg img = loadTiff(makeTiff({p}));
    QImage page;
    ASSERT_TRUE(img.decodePage(0, page));
    EXPECT_EQ(page.size(), QSize(5000, 4000));
}

// A hundred bytes naming a grey page of 24,929 × 3,592 pixels with a few bytes of data: libtiff's
// lenient reader made a 356 MB page of it, which then took seconds to read and to scale.
TEST(GrayPage, HugeOneWithoutDataIsRefusedAtOnce)
{
    const AnsiString bytes = LoadStringFromFile(
        orv::test::sourcePath("tests/fuzz/tiff_pages/corpus/gray_24929x3592_short_data.tif"));
    TBXTiffImg img = loadTiff(bytes);
    ASSERT_EQ(img.pageCount(), 1);
    // The declared size is still reported, so the refusal below comes from about 89.5 million gray
    // pixels against the bound of 20 million.
    EXPECT_EQ(img.pageInfo(0).Width, 24929u);
    QImage page;
    EXPECT_FALSE(img.decodePage(0, page));
    int w = 0, h = 0;
    double aspect = 0;
    EXPECT_FALSE(RenderTiffPage(img, 0, &page, nullptr, 0, w, h, aspect));
}

// ---------------------------------------------------------------- saving

struct TiffSaveCase {
    const char* name;
    std::vector<int> rotations;
};
class SaveTiffPagesTurns : public ::testing::TestWithParam<TiffSaveCase> {};

TEST_P(SaveTiffPagesTurns, WritesEachPageTurnedByItsEntry)
{
    // The fine page in the middle differs in height and resolution, so values taken from a
    // neighbouring page would show up.
    const std::vector<FixturePage> source = {normalPage(1), finePage(2), normalPage(3)};
    TBXTiffImg original = loadTiff(makeTiff(source));
    TArFaxPages pages = unturned(3);
    for (std::size_t i = 0; i < 3; ++i)
        pages[i].Rotation = GetParam().rotations[i];

    std::string data;
    ASSERT_TRUE(SaveTiffPages(original, pages, data));
    TBXTiffImg saved = loadTiff(data);
    ASSERT_EQ(saved.pageCount(), 3);
    const std::vector<StoredPage> stored = storedPages(data);
    ASSERT_EQ(stored.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const int r = GetParam().rotations[static_cast<std::size_t>(i)];
        // An odd number of quarter turns swaps width with height and the x with the y resolution.
        // The fine page, 1728 × 800 at 204 × 196, is stored as 800 × 1728 at 196 × 204.
        const bool across = r == 1 || r == 3;
        const FixturePage& src = source[static_cast<std::size_t>(i)];
        EXPECT_EQ(stored[static_cast<std::size_t>(i)].compression, COMPRESSION_CCITTFAX4);
        EXPECT_EQ(stored[static_cast<std::size_t>(i)].width, across ? src.height : src.width);
        EXPECT_EQ(stored[static_cast<std::size_t>(i)].height, across ? src.width : src.height);
        EXPECT_FLOAT_EQ(stored[static_cast<std::size_t>(i)].xResolution, across ? src.yResolution : src.xResolution);
        EXPECT_FLOAT_EQ(stored[static_cast<std::size_t>(i)].yResolution, across ? src.xResolution : src.yResolution);
        const QImage page = decoded(saved, i);
        expectMarker(page, r);
        // An unturned page has to survive saving pixel for pixel, not only at the marker.
        if (r == 0) {
            EXPECT_EQ(page, decoded(original, i));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rotations, SaveTiffPagesTurns, ::testing::Values(
    TiffSaveCase{"second_page_quarter_turn", {0, 1, 0}},
    TiffSaveCase{"first_page_half_turn", {2, 0, 0}},
    TiffSaveCase{"last_page_three_quarters", {0, 0, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SaveTiffPages, EntriesNotMatchingThePagesGiveNothing)
{
    TBXTiffImg img = loadTiff(makeTiff({normalPage(1), normalPage(2), normalPage(3)}));
    // Old content shows that a refused save empties the output instead of leaving stale bytes a
    // caller might store.
    std::string data = "old";
    EXPECT_FALSE(SaveTiffPages(img, unturned(2), data));
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(SaveTiffPages(img, {}, data));
    // An image that was never loaded has no pages, so even a single entry is one too many.
    EXPECT_FALSE(SaveTiffPages(TBXTiffImg(), unturned(1), data));
}

TEST(SaveTiffPages, OnePageFaxGivesAValidOnePageTiff)
{
    TBXTiffImg img = loadTiff(makeTiff({finePage(4)}));
    std::string data;
    ASSERT_TRUE(SaveTiffPages(img, unturned(1), data));
    // Counts with libtiff before the loader sees the bytes, so the result is known to be a TIFF
    // that others can read.
    ASSERT_EQ(storedPages(data).size(), 1u);
    TBXTiffImg saved = loadTiff(data);
    EXPECT_EQ(pageId(decoded(saved, 0)), 4);
}

TEST(SaveTiffPages, GrayPageIsKeptAsLzw)
{
    FixturePage gray = normalPage(3);
    gray.gray = true;
    TBXTiffImg img = loadTiff(makeTiff({gray}));
    std::string data;
    ASSERT_TRUE(SaveTiffPages(img, unturned(1), data));
    // Gray pages do not go through the bilevel G4 path; LZW is lossless, which is why the decoded
    // pages can be compared for equality below.
    EXPECT_EQ(storedPages(data).at(0).compression, COMPRESSION_LZW);
    TBXTiffImg saved = loadTiff(data);
    EXPECT_EQ(decoded(saved, 0), decoded(img, 0));
}

TEST(SaveTiffPage, WritesOnePageTurned)
{
    TBXTiffImg img = loadTiff(makeTiff({normalPage(1), normalPage(2)}));
    TArFaxPages pages = unturned(2);
    pages[1].Rotation = 1;
    std::string data;
    // The index picks both the page and its entry, so the turn of pages[1] applies although the
    // output has only one page.
    ASSERT_TRUE(SaveTiffPage(img, pages, 1, data));
    TBXTiffImg saved = loadTiff(data);
    ASSERT_EQ(saved.pageCount(), 1);
    expectMarker(decoded(saved, 0), 1);
    // data still holds the page saved above, so the empty result shows that a refused index clears
    // it. Valid indexes here are 0 and 1.
    EXPECT_FALSE(SaveTiffPage(img, pages, 2, data));
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(SaveTiffPage(img, pages, -1, data));
}

// ---------------------------------------------------------------- joining and rendering

class CoverAndDocument : public ::testing::Test {
protected:
    TBXTiffImg cover = loadTiff(makeTiff({normalPage(1), normalPage(2)}));
    TBXTiffImg document = loadTiff(makeTiff({finePage(11), finePage(12), finePage(13)}));

    // Valid only for entries without a turn, since pageId reads the run from the left edge of
    // idRow.
    int idAt(int index, const TArFaxPages& pages)
    {
        QImage target;
        int w = 0, h = 0;
        double aspect = 0;
        EXPECT_TRUE(RenderFaxPage(document, cover, pages, index, target, nullptr, w, h, aspect));
        return pageId(target);
    }
};

TEST_F(CoverAndDocument, CoverPagesComeFirst)
{
    const TArFaxPages pages = unturned(5);
    EXPECT_EQ(idAt(0, pages), 1);
    EXPECT_EQ(idAt(1, pages), 2);
    // Index 2 is the first one past the two cover pages, so it maps to document page 0.
    EXPECT_EQ(idAt(2, pages), 11);
    EXPECT_EQ(idAt(4, pages), 13);
}

TEST_F(CoverAndDocument, PageBeyondTheEntriesIsUnturned)
{
    // Three entries for five pages: indexes 3 and 4 have none.
    TArFaxPages pages = unturned(3);
    for (auto& p : pages)
        p.Rotation = 1;
    QImage target;
    int w = 0, h = 0;
    double aspect = 0;
    ASSERT_TRUE(RenderFaxPage(document, cover, pages, 4, target, nullptr, w, h, aspect));
    EXPECT_EQ(target.width(), 1728);
    EXPECT_EQ(pageId(target), 13);
    // Index 2 is the last page with an entry, so its turn still applies.
    ASSERT_TRUE(RenderFaxPage(document, cover, pages, 2, target, nullptr, w, h, aspect));
    expectMarker(target, 1);
}

TEST_F(CoverAndDocument, IndexPastTheLastPageClearsTheTarget)
{
    // Starts with a real image so that the null result shows it was cleared.
    QImage target(10, 10, QImage::Format_Mono);
    int w = 0, h = 0;
    double aspect = 0;
    EXPECT_FALSE(RenderFaxPage(document, cover, unturned(5), 5, target, nullptr, w, h, aspect));
    EXPECT_TRUE(target.isNull());
}

TEST_F(CoverAndDocument, JoinKeepsOrderResolutionAndOrientation)
{
    TBXTiffImg joined;
    int count = 0;
    // Each source is given with the page count the caller expects of it; a count that differs
    // makes the join fail, as the next test shows.
    ASSERT_TRUE(JoinTiffImages(joined, count, {{&cover, 2}, {&document, 3}}));
    ASSERT_EQ(count, 5);
    const std::vector<int> ids = {1, 2, 11, 12, 13};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pageId(decoded(joined, i)), ids[static_cast<std::size_t>(i)]);
    // Indexes 1 and 2 lie on either side of the seam, so each page must keep the resolution of its
    // own source.
    EXPECT_EQ(joined.pageInfo(1).DpiY, 98);
    EXPECT_EQ(joined.pageInfo(2).DpiY, 196);
    for (const StoredPage& p : storedPages(std::string(joined.bytes())))
        EXPECT_EQ(p.compression, COMPRESSION_CCITTFAX4);
}

TEST_F(CoverAndDocument, JoinWithAWrongPageCountLeavesTheImage)
{
    TBXTiffImg target = loadTiff(makeTiff({normalPage(9)}));
    int count = 1;
    // The document has three pages, not two. The join has to notice this before it touches target
    // or count, which both keep their old values.
    EXPECT_FALSE(JoinTiffImages(target, count, {{&cover, 2}, {&document, 2}}));
    EXPECT_FALSE(JoinTiffImages(target, count, {}));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(pageId(decoded(target, 0)), 9);
}

// One resolution setup and the screen size and aspect expected from it. A yResolution of 0 stands
// for a page without resolution tags.
struct AspectCase {
    const char* name;
    float yResolution;
    std::uint16_t unit;
    int rotation;
    int width;
    int height;
    double aspect;
};
class RenderSizes : public ::testing::TestWithParam<AspectCase> {};

TEST_P(RenderSizes, FollowTheResolutionOnA96DpiScreen)
{
    const AspectCase& c = GetParam();
    FixturePage p = normalPage(1);
    p.yResolution = c.yResolution;
    p.resolutionUnit = c.unit;
    if (c.unit == RESUNIT_CENTIMETER)
        p.xResolution = 80.315f;
    p.withResolution = c.yResolution > 0;
    TBXTiffImg img = loadTiff(makeTiff({p}));
    int w = 0, h = 0;
    double aspect = 0;
    // With no image to draw into the call returns false, yet it still fills in the size and
    // aspect; here false is not a failure.
    EXPECT_FALSE(RenderTiffPage(img, 0, nullptr, nullptr, c.rotation, w, h, aspect));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_NEAR(aspect, c.aspect, 0.005);
}

// Pixels / dpi × 96: 1728 / 204 × 96 = 813 and 400 / 98 × 96 = 392. The aspect is x over y
// resolution, 204 / 98 = 2.08, and a quarter turn swaps the size but not the aspect. Without
// resolution the pixel size is used as it is.
INSTANTIATE_TEST_SUITE_P(Faxes, RenderSizes, ::testing::Values(
    AspectCase{"normal", 98, RESUNIT_INCH, 0, 813, 392, 2.08},
    AspectCase{"fine", 196, RESUNIT_INCH, 0, 813, 196, 1.04},
    AspectCase{"normal_quarter_turn", 98, RESUNIT_INCH, 1, 392, 813, 2.08},
    AspectCase{"centimetres", 38.583f, RESUNIT_CENTIMETER, 0, 813, 392, 2.08},
    AspectCase{"no_resolution", 0, RESUNIT_INCH, 0, 1728, 400, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- on screen

TEST(StretchPageToImage, HalfScaleShowsAFaxLineAs864Pixels)
{
    TBXTiffImg img = loadTiff(makeTiff({finePage(1)}));
    QImage bitmap;
    int w = 0, h = 0;
    double aspect = 0;
    ASSERT_TRUE(RenderTiffPage(img, 0, &bitmap, nullptr, 0, w, h, aspect));
    QImage target;
    StretchPageToImage(bitmap, target, 1.0, 0.5, aspect, 0);
    EXPECT_EQ(target.width(), 864);
    EXPECT_EQ(target.height(), 416); // 800 × 0.5 × 1.0408
}

TEST(StretchPageToImage, QuarterTurnAppliesAspectAcross)
{
    TBXTiffImg img = loadTiff(makeTiff({normalPage(1)}));
    QImage bitmap;
    int w = 0, h = 0;
    double aspect = 0;
    // The bitmap arrives already turned, 400 × 1728; the rotation passed to StretchPageToImage
    // below only tells it which axis the aspect stretches.
    ASSERT_TRUE(RenderTiffPage(img, 0, &bitmap, nullptr, 1, w, h, aspect));
    ASSERT_EQ(bitmap.width(), 400);
    QImage target;
    StretchPageToImage(bitmap, target, 1.0, 0.5, aspect, 1);
    EXPECT_EQ(target.width(), 416); // 400 × 0.5 × 2.0816
    EXPECT_EQ(target.height(), 864);
}

TEST(StretchPageToImage, ThinLinesStayVisibleAsGray)
{
    FixturePage p = finePage(1);
    // At half scale source columns 900 and 901 share target column 450, so the line covers half of
    // that pixel and has to come out between black and white.
    p.verticalLineAt = 901;
    TBXTiffImg img = loadTiff(makeTiff({p}));
    QImage bitmap;
    ASSERT_TRUE(img.decodePage(0, bitmap));
    QImage target;
    StretchPageToImage(bitmap, target, 1.0, 0.5, 1.0, 0);
    ASSERT_EQ(target.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(target.height(), 400);
    // Target row 300 is source row 600, well clear of the marker and the id run, so the line is
    // the only ink there.
    const int gray = qGray(target.pixel(450, 300));
    EXPECT_LT(gray, 255);
    EXPECT_GT(gray, 0);
    EXPECT_EQ(qGray(target.pixel(10, 10)), 0);      // inside the marker
    EXPECT_EQ(qGray(target.pixel(600, 300)), 255);  // white paper
}

TEST(StretchPageToImage, ZoomInAndNothingToShow)
{
    TBXTiffImg img = loadTiff(makeTiff({normalPage(1)}));
    QImage bitmap;
    ASSERT_TRUE(img.decodePage(0, bitmap));
    QImage target(5, 5, QImage::Format_Mono);
    // The two factors multiply: 1728 × 2.0 × 1.0 = 3456, and 400 × 2.0 × 2.0816 = 1665.
    StretchPageToImage(bitmap, target, 2.0, 1.0, 2.0816, 0);
    EXPECT_EQ(target.width(), 3456);
    EXPECT_EQ(target.height(), 1665);
    // A zero factor leaves nothing to draw, so the target is cleared rather than keeping the
    // zoomed picture.
    StretchPageToImage(bitmap, target, 0.0, 0.5, 1.0, 0);
    EXPECT_TRUE(target.isNull());
    StretchPageToImage(QImage(), target, 1.0, 0.5, 1.0, 0);
    EXPECT_TRUE(target.isNull());
}

struct ShrinkCase {
    const char* name;
    int width, height, targetWidth, targetHeight;
};
class BilevelShrinking : public ::testing::TestWithParam<ShrinkCase> {};

// Every target pixel is the share of ink in its block of source pixels.
TEST_P(BilevelShrinking, MatchesABlockAverage)
{
    const ShrinkCase& c = GetParam();
    QImage page(c.width, c.height, QImage::Format_Mono);
    // Index 1 is black, so pixelIndex below can be summed directly as an ink count.
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    // A fixed seed gives the same pattern, about one pixel in five inked, on every run.
    std::mt19937 random(7);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (random() % 5 == 0)
                page.setPixel(x, y, 1);
    const QImage shown = scalePage(page, c.targetWidth, c.targetHeight);
    ASSERT_EQ(shown.size(), QSize(c.targetWidth, c.targetHeight));
    int worst = 0;
    for (int ty = 0; ty < c.targetHeight; ++ty) {
        const int y0 = int(std::int64_t{ty} * c.height / c.targetHeight);
        // At least one source row per target row, needed when the height grows: from 40 to 42
        // rows, target rows 0 and 1 both read source row 0.
        const int y1 = std::max(y0 + 1, int(std::int64_t{ty + 1} * c.height / c.targetHeight));
        for (int tx = 0; tx < c.targetWidth; ++tx) {
            int ink = 0, area = 0;
            for (int x = 0; x < c.width; ++x) {
                // Each source column belongs to exactly one target column. From 101 to 50, columns
                // 0 to 2 fall into target 0 and columns 3 and 4 into target 1.
                if (int(std::int64_t{x} * c.targetWidth / c.width) != tx)
                    continue;
                for (int y = y0; y < y1; ++y) {
                    ink += page.pixelIndex(x, y);
                    ++area;
                }
            }
            // Ink share rounded to the nearest level: 1 inked pixel of 4 gives (255 + 2) / 4 = 64,
            // so gray 191.
            const int expected = 255 - (ink * 255 + area / 2) / area;
            worst = std::max(worst, std::abs(qGray(shown.pixel(tx, ty)) - expected));
        }
    }
    // One gray level of difference is allowed for rounding.
    EXPECT_LE(worst, 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BilevelShrinking, ::testing::Values(
    ShrinkCase{"half_fine", 96, 80, 48, 42},
    ShrinkCase{"half_normal_stretched", 96, 40, 48, 42},
    ShrinkCase{"other_ratio", 96, 80, 57, 31},
    ShrinkCase{"odd_width", 101, 30, 50, 15}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- Fax.RotateTIFFInfo

struct ParseCase {
    const char* name;
    const char* info;
    int pageCount;
    std::vector<int> rotations;
};
class RotateTIFFInfoReading : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RotateTIFFInfoReading, GivesOneTurnPerPage)
{
    EXPECT_EQ(ParseRotateTIFFInfo(GetParam().info, GetParam().pageCount), GetParam().rotations);
}

// The character at a page's position is its number of quarter turns, 1 to 3. A blank, a missing
// character or anything else, such as x, 0 or 4, means none, and the result has pageCount entries
// whatever the length of the text.
INSTANTIATE_TEST_SUITE_P(Texts, RotateTIFFInfoReading, ::testing::Values(
    ParseCase{"second_page_upside_down", " 2", 3, {0, 2, 0}},
    ParseCase{"empty", "", 2, {0, 0}},
    ParseCase{"all_turns", "123", 3, {1, 2, 3}},
    ParseCase{"past_the_pages_ignored", "1231", 2, {1, 2}},
    ParseCase{"other_characters_count_as_none", "x0 4", 4, {0, 0, 0, 0}},
    ParseCase{"no_pages", "12", 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RotateTIFFInfoWriting, TrimsTrailingBlanks)
{
    EXPECT_EQ(FormatRotateTIFFInfo(std::vector<int>{0, 2, 0}), " 2");
    // Only trailing blanks go; the one in the middle has to stay, or the turn of page 3 would be
    // read as that of page 2.
    EXPECT_EQ(FormatRotateTIFFInfo(std::vector<int>{3, 0, 1}), "3 1");
    EXPECT_EQ(FormatRotateTIFFInfo(std::vector<int>{0, 0, 0}), "");
    EXPECT_EQ(FormatRotateTIFFInfo(std::vector<int>{}), "");
}

TEST(RotateTIFFInfoWriting, UndoingTheOnlyTurnStoresAnEmptyText)
{
    TArFaxPages pages = unturned(3);
    const std::vector<int> stored = ParseRotateTIFFInfo(" 2", 3);
    for (std::size_t i = 0; i < pages.size(); ++i)
        pages[i].Rotation = stored[i];
    // The thumbnail shows the page in its old position, so changing the turn has to discard it.
    pages[1].Thumbnail = QImage(4, 4, QImage::Format_Mono);
    SetPageRotation(pages[1], 0);
    EXPECT_TRUE(pages[1].Thumbnail.isNull());
    // With the only turn undone all entries are blank and trimmed away, the same text as for a fax
    // that was never turned.
    EXPECT_EQ(FormatRotateTIFFInfo(std::span<const TArFaxPagesEle>(pages)), "");
}
