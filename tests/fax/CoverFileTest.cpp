/*
 * Tests the byte format of cover layouts, their saving and loading as files, and a tolerant
 * integer reader. The layout from twoPageLayout is compared with twoPageGolden, the same content
 * spelled out field by field through Bytes, so the writer is checked without help from the reader;
 * the two builders have to be changed together. Tests of refused input hand the reader a layout
 * that is already filled, so that they can also see it left alone. The last test sends the seed
 * files of the fuzz target through the same reading and writing.
 */
#include "CoverPages.h"

#include "SourcePath.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace orv::fax;

namespace {

// Little-endian bytes written independently of the code under test.
class Bytes {
public:
    Bytes& i32(std::int32_t v)
    {
        // Taken as unsigned first, so that negative numbers shift as plain bits: -5 becomes
        // 0xFFFFFFFB and is stored as FB FF FF FF.
        const auto u = static_cast<std::uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8)
            m_s.push_back(static_cast<char>((u >> shift) & 0xFFu));
        return *this;
    }
    // Stores a single byte. Callers reduce larger values themselves, as in 300 & 0xFF, which gives
    // 44.
    Bytes& b(int v)
    {
        m_s.push_back(static_cast<char>(v));
        return *this;
    }
    // A four-byte length followed by the characters, with no terminator: "Arial" takes 4 + 5
    // bytes, and an empty text is four zero bytes.
    Bytes& text(const std::string& t)
    {
        i32(static_cast<std::int32_t>(t.size()));
        m_s += t;
        return *this;
    }
    // Adds bytes without a length in front, so that a damaged case can announce one length and
    // supply another.
    Bytes& raw(const std::string& t)
    {
        m_s += t;
        return *this;
    }
    [[nodiscard]] const std::string& str() const { return m_s; }

private:
    std::string m_s;
};

// The parameters come in the order the fields have in the file, so a row of twoPageLayout can be
// checked against its row in twoPageGolden.
TCampoMF element(char tipo, std::int32_t top, std::int32_t left, std::int32_t height, std::int32_t width,
                 const char* font, std::int32_t size, std::uint8_t style, std::uint32_t color, char align,
                 char wrap, const std::string& valore)
{
    TCampoMF e;
    e.Tipo = tipo;
    e.Top = top;
    e.Left = left;
    e.Height = height;
    e.Width = width;
    e.Font = {font, size, style};
    e.Color = color;
    e.Align = align;
    e.WordWrap = wrap;
    e.Valore = valore;
    return e;
}

// The length is given because the third byte is NUL: built from the pointer alone, the string
// would end after "BM".
const std::string pictureBytes("BM\0\x01\xFF\x7F", 6);

// Every element kind on page 0, nothing on page 1.
TRprMetaFile twoPageLayout()
{
    // The first element carries a size (300) and a style (0x1F) too large for the file, and the
    // 'V' element a negative top, so narrowing and sign are both exercised.
    return {
        {
            element('T', 100, 200, 50, 1800, "Arial", 300, 0x1F, 0x00112233, 'L', 'S',
                    "Alla c.a. @@<DESTINATARIO>@@\r\nperché"),
            element('R', 0, 0, 2970, 2100, "", 5, 0, 0x000000FF, ' ', ' ', ""),
            element('O', 500, 100, 0, 1900, "", 3, 0, 0, ' ', ' ', ""),
            element('V', -5, 1000, 400, 0, "", 2, 0, 0x00FF0000, ' ', ' ', ""),
            element('G', 2500, 100, 300, 400, "", 0, 0, 0, 'S', ' ', pictureBytes),
            element('F', 2600, 1500, 200, 500, "", 0, 0, 0, ' ', ' ', ""),
        },
        {},
    };
}

// The expected file: a 12-byte header, then one element count per page, then the elements of the
// pages one after another without separators.
std::string twoPageGolden()
{
    Bytes g;
    g.i32(2).i32(0).i32(0);   // pages, two reserved words
    g.i32(6).i32(0);          // elements of page 0 and page 1
    // Two fields are narrowed here: size 300 is stored as its low byte, 44, and style 0x1F as its
    // low four bits, 0x0F. The colour keeps all 32 bits, so 0x00112233 becomes 33 22 11 00.
    g.b('T').i32(100).i32(200).i32(50).i32(1800).text("Arial").b(300 & 0xFF).b(0x0F).i32(0x00112233)
        .b('L').b('S').text("Alla c.a. @@<DESTINATARIO>@@\r\nperché");
    g.b('R').i32(0).i32(0).i32(2970).i32(2100).text("").b(5).b(0).i32(0xFF).b(' ').b(' ').text("");
    g.b('O').i32(500).i32(100).i32(0).i32(1900).text("").b(3).b(0).i32(0).b(' ').b(' ').text("");
    g.b('V').i32(-5).i32(1000).i32(400).i32(0).text("").b(2).b(0).i32(0x00FF0000).b(' ').b(' ').text("");
    g.b('G').i32(2500).i32(100).i32(300).i32(400).text("").b(0).b(0).i32(0).b('S').b(' ').text(pictureBytes);
    g.b('F').i32(2600).i32(1500).i32(200).i32(500).text("").b(0).b(0).i32(0).b(' ').b(' ').text("");
    return g.str();
}

// One element whose texts are given, to build damaged data around.
Bytes oneElementFile()
{
    Bytes g;
    // Header and page count take 16 bytes, which puts the element count at offset 12, where a
    // damaged case overwrites it.
    g.i32(1).i32(0).i32(0).i32(1);
    g.b('T').i32(1).i32(2).i32(3).i32(4).text("Arial").b(12).b(1).i32(0).b('L').b(' ').text("Ciao");
    return g;
}

} // namespace

TEST(CoverFileBytes, TwoPageLayoutIsWrittenByteForByte)
{
    EXPECT_EQ(CoverLayoutToBytes(twoPageLayout()), twoPageGolden());
}

TEST(CoverFileBytes, LayoutWithoutPagesIsTheHeaderAlone)
{
    // A page count of zero and two zero words, 3 x 4 bytes, with no page table after them.
    EXPECT_EQ(CoverLayoutToBytes({}), std::string(12, '\0'));
    // Filled beforehand, to show that reading replaces the old content instead of adding to it.
    TRprMetaFile read = twoPageLayout();
    ASSERT_TRUE(CoverLayoutFromBytes(std::string(12, '\0'), read));
    EXPECT_TRUE(read.empty());
}

TEST(CoverFileBytes, ReadingIgnoresTheReservedWordsAndTrailingBytes)
{
    std::string data = twoPageGolden();
    // Offsets 4 to 11 hold the two reserved words; their first and last bytes are changed.
    data[4] = '\x7F';
    data[11] = '\x80';
    data += "coda";
    TRprMetaFile read;
    ASSERT_TRUE(CoverLayoutFromBytes(data, read));
    EXPECT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].size(), 6u);
}

TEST(CoverFileBytes, StyleBitsAboveFifteenAreDroppedOnReading)
{
    std::string data = oneElementFile().str();
    // Header with page count (16), kind (1), four box numbers (16), length of the font name (4),
    // "Arial" (5) and size (1) come before the style, which puts it at offset 43. The assertion
    // below catches a sum that no longer fits oneElementFile.
    const std::size_t styleAt = 16 + 1 + 16 + 4 + 5 + 1;
    ASSERT_EQ(data[styleAt], '\x01');
    // 0xF3 has bits set above and below the limit; only the low four may remain, giving 0x03.
    data[styleAt] = '\xF3';
    TRprMetaFile read;
    ASSERT_TRUE(CoverLayoutFromBytes(data, read));
    EXPECT_EQ(read[0][0].Font.Style, 0x03);
}

TEST(CoverFile, RoundTripLosesOnlyLargeSizesAndLongFontNames)
{
    const orv::test::TempHome home;
    TRprMetaFile layout = twoPageLayout();
    // 255 is the largest size that fits in one byte and has to come back unchanged.
    layout[1].push_back(element('T', 1, 2, 3, 4, "", 255, fsItalic, 0x00ABCDEF, 'R', ' ', "x"));
    layout[1].push_back(element('T', 5, 6, 7, 8, "", 12, 0, 0, 'C', ' ', ""));
    layout[1].back().Font.Name = std::string(40000, 'n');
    // Index 32766 is the last character expected to survive the cut, so the 'Z' found at the end
    // after loading proves that exactly the first 32767 characters are kept.
    layout[1].back().Font.Name[32766] = 'Z';
    const std::filesystem::path file = home.root() / "copertina.fcv";
    ASSERT_TRUE(SaveCoverFile(file, layout));

    TRprMetaFile read;
    ASSERT_TRUE(LoadCoverFile(file, read));
    TRprMetaFile expected = layout;
    expected[0][0].Font.Size = 300 & 0xFF;
    expected[0][0].Font.Style = 0x0F;
    expected[1][1].Font.Name.resize(maxCoverFontName);
    EXPECT_EQ(read, expected);
    EXPECT_EQ(read[1][1].Font.Name.back(), 'Z');
}

TEST(CoverFile, FailuresGiveFalse)
{
    const orv::test::TempHome home;
    TRprMetaFile layout = twoPageLayout();
    // Three different failures: a file that does not exist, a folder in place of a file, and a
    // target whose parent folder is missing.
    EXPECT_FALSE(LoadCoverFile(home.root() / "manca.fcv", layout));
    EXPECT_FALSE(LoadCoverFile(home.root(), layout));
    EXPECT_FALSE(SaveCoverFile(home.root() / "manca" / "nuova.fcv", layout));
    // Forty bytes are the header and page table (20), the kind and box of the first element (17)
    // and three of the four bytes of its name length, so the cut falls inside a number.
    orv::test::writeFile(home.root() / "rotta.fcv", twoPageGolden().substr(0, 40));
    EXPECT_FALSE(LoadCoverFile(home.root() / "rotta.fcv", layout));
    EXPECT_EQ(layout, twoPageLayout()) << "a failed read leaves the layout as it was";
}

TEST(CoverFile, FilesOver256MegabytesAreRefusedUnread)
{
    const orv::test::TempHome home;
    const std::filesystem::path file = home.root() / "enorme.fcv";
    // A sparse file: its size is what matters, no disk space is used.
    orv::test::writeFile(file, CoverLayoutToBytes({}));
    // One byte over the limit. The file still begins as a valid layout without pages, and trailing
    // bytes are ignored, so only the size check can make the load fail.
    std::filesystem::resize_file(file, maxCoverFileBytes + 1);
    TRprMetaFile layout = twoPageLayout();
    EXPECT_FALSE(LoadCoverFile(file, layout));
    EXPECT_EQ(layout, twoPageLayout());
}

// The data is a std::string because it holds NUL bytes. The name becomes part of the test name,
// where GoogleTest accepts only letters, digits and underscores.
struct DamagedCase {
    const char* name;
    std::string data;
};
class DamagedCoverFile : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedCoverFile, IsRefused)
{
    TRprMetaFile layout = twoPageLayout();
    EXPECT_FALSE(CoverLayoutFromBytes(GetParam().data, layout));
    EXPECT_EQ(layout, twoPageLayout());
}

// Counts and lengths are wrong in both directions. page_table_past_the_end announces three pages
// but has counts for two; element_count_beyond_any_data has two counts whose sum overflows a
// signed 32-bit integer; name_length_past_the_end claims 1000 bytes where 40 follow. The negative
// lengths are followed by real bytes, so running out of data is not what gives them away at once.
// cut_last_element lacks only the final letter of "Ciao".
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedCoverFile,
    ::testing::Values(
        DamagedCase{"empty", ""},
        DamagedCase{"eleven_bytes", std::string(11, '\0')},
        DamagedCase{"negative_page_count", Bytes().i32(-1).i32(0).i32(0).str()},
        DamagedCase{"page_table_past_the_end", Bytes().i32(3).i32(0).i32(0).i32(0).i32(0).str()},
        DamagedCase{"huge_page_count", Bytes().i32(0x7FFFFFFF).i32(0).i32(0).i32(0).str()},
        DamagedCase{"negative_element_count", Bytes().i32(1).i32(0).i32(0).i32(-3).str()},
        DamagedCase{"element_count_beyond_the_data", std::string(oneElementFile().str()).replace(12, 4, Bytes().i32(2).str())},
        DamagedCase{"element_count_beyond_any_data",
                    Bytes().i32(2).i32(0).i32(0).i32(0x7FFFFFFF).i32(0x7FFFFFFF).str()},
        DamagedCase{"name_length_past_the_end",
                    Bytes().i32(1).i32(0).i32(0).i32(1).b('T').i32(0).i32(0).i32(0).i32(0).i32(1000)
                        .raw(std::string(40, 'x')).str()},
        DamagedCase{"negative_name_length",
                    Bytes().i32(1).i32(0).i32(0).i32(1).b('T').i32(0).i32(0).i32(0).i32(0).i32(-1)
                        .raw(std::string(40, 'x')).str()},
        DamagedCase{"negative_value_length",
                    Bytes().i32(1).i32(0).i32(0).i32(1).b('T').i32(0).i32(0).i32(0).i32(0).text("")
                        .b(0).b(0).i32(0).b(' ').b(' ').i32(-8).raw(std::string(8, 'v')).str()},
        DamagedCase{"cut_last_element", oneElementFile().str().substr(0, oneElementFile().str().size() - 1)}),
    [](const auto& info) { return std::string(info.param.name); });

// --- ReadIntIfValid -------------------------------------------------------------------------------------

struct IntCase {
    const char* name;
    const char* text;
    int expected;
};
class ReadIntIfValidCases : public ::testing::TestWithParam<IntCase> {};

TEST_P(ReadIntIfValidCases, ReadsOrKeeps)
{
    // No valid case expects 77, so finding it afterwards means that the text was refused and the
    // variable left alone.
    int value = 77;
    ReadIntIfValid(value, GetParam().text);
    EXPECT_EQ(value, GetParam().expected);
}

// The limits of a 32-bit int are tested from both sides of the largest value. The smallest is
// written as -2147483647 - 1 because 2147483648 does not fit in an int before the minus is
// applied.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadIntIfValidCases,
    ::testing::Values(IntCase{"plain", "1250", 1250},
                      IntCase{"blanks_around", "  42 \t", 42},
                      IntCase{"negative", "-7", -7},
                      IntCase{"plus_sign", "+8", 8},
                      IntCase{"zero", "0", 0},
                      IntCase{"largest", "2147483647", 2147483647},
                      IntCase{"smallest", "-2147483648", -2147483647 - 1},
                      IntCase{"one_past_largest", "2147483648", 77},
                      IntCase{"far_too_large", "99999999999999999999999", 77},
                      IntCase{"blank_inside", "4 2", 77},
                      IntCase{"letters", "12a", 77},
                      IntCase{"hexadecimal", "$1F", 77},
                      IntCase{"decimal_point", "1.5", 77},
                      IntCase{"sign_alone", "-", 77},
                      IntCase{"empty", "", 77},
                      IntCase{"blanks_only", "   ", 77}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Seeds of the fuzz target ------------------------------------------------------------------------

namespace {

// Writing cuts names longer than maxCoverFontName, so a layout containing one cannot come back
// equal; the corpus test leaves such layouts out of its comparison.
bool fontNamesFit(const TRprMetaFile& layout)
{
    for (const TPageMF& page : layout)
        for (const TCampoMF& e : page)
            if (e.Font.Name.size() > maxCoverFontName)
                return false;
    return true;
}

} // namespace

// Every seed (and every input the fuzzer ever found) is read again here, as the fuzz target does.
TEST(CoverFileCorpus, EverySeedReadsSafelyAndWhatReadsWritesBackTheSame)
{
    const std::filesystem::path folder = orv::test::sourcePath("tests/fuzz/cover_file/corpus");
    // Stops the test here, since the directory iterator would throw on a missing folder.
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int seeds = 0;
    int readable = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ++seeds;
        TRprMetaFile layout;
        // A refused seed is no failure, as the corpus may hold damaged data; reading it without a
        // crash is the test.
        if (!CoverLayoutFromBytes(data, layout))
            continue;
        ++readable;
        if (!fontNamesFit(layout))
            continue;
        TRprMetaFile again;
        ASSERT_TRUE(CoverLayoutFromBytes(CoverLayoutToBytes(layout), again)) << entry.path();
        EXPECT_EQ(again, layout) << entry.path();
    }
    // Without these two checks the test would also pass on an empty folder, or with a reader that
    // refuses everything.
    EXPECT_GT(seeds, 0);
    EXPECT_GT(readable, 0);
}
