/*
 * Pins the byte layout of a stored fax attachment list, a run of fixed-size blocks, and the
 * behaviour of a small map between integers. block() builds the expected bytes by hand, so the
 * writer is compared with something other than the reader; withCounts() then spoils the count
 * bytes of such a block to produce damaged input.
 */
#include "BFSMsg.h"
#include "FaxAttach.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A block as the fax server writes it: counted fields, zeros elsewhere.
std::string block(const std::string& id, const std::string& name, const std::string& pages)
{
    // Each field is a count byte followed by its room: the ID at 0 with 10 characters, the name at
    // 11 with 255, the pages at 267 with 4, which makes 272 bytes.
    std::string b(FaxAttachBlockSize, '\0');
    b[0] = static_cast<char>(id.size());
    b.replace(1, id.size(), id);
    b[11] = static_cast<char>(name.size());
    b.replace(12, name.size(), name);
    b[267] = static_cast<char>(pages.size());
    b.replace(268, pages.size(), pages);
    return b;
}

TEST(FaxAttach, BlocksAreByteExact)
{
    TArFaxAttach list(2);
    list[0].FileName = "/home/anna/Documenti/offerta.pdf";
    list[0].IDFax = 123;
    list[0].NumPages = 12345;  // only four characters fit
    list[0].PSData = "not stored";
    list[0].Kind = 3;
    list[1].FileName = std::string(300, 'n');
    list[1].IDFax = -1;
    list[1].NumPages = 2;

    const std::string text = FaxAttachToText(list);
    ASSERT_EQ(text.size(), 2 * FaxAttachBlockSize);
    EXPECT_EQ(text.substr(0, FaxAttachBlockSize), block("       123", "offerta.pdf", "1234"));
    EXPECT_EQ(text.substr(FaxAttachBlockSize), block("        -1", std::string(255, 'n'), "   2"));
    EXPECT_EQ(text[0], '\n');  // the count byte of the ID field is 10: a stored list starts with LF
}

TEST(FaxAttach, BlocksReadBackNamesAndNumbersOnly)
{
    TArFaxAttach list(1);
    list[0] = {"/tmp/cover.ps", "/tmp/x.ps", 77, 3, "ps", "pdf", "tif", 2};
    const TArFaxAttach back = FaxAttachFromText(FaxAttachToText(list));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].FileName, "cover.ps");
    EXPECT_EQ(back[0].IDFax, 77);
    EXPECT_EQ(back[0].NumPages, 3);
    EXPECT_EQ(back[0].TempFile, "");
    EXPECT_EQ(back[0].PSData, "");
    EXPECT_EQ(back[0].Kind, 0);
}

struct DamagedCase {
    const char* name;
    std::string text;
    // The number of entries expected; the fields after it describe the first entry alone.
    std::size_t count;
    int idFax;
    std::string fileName;
    int numPages;
};

class FaxAttachDamaged : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(FaxAttachDamaged, ReadsWhatFitsAndNeverRaises)
{
    const DamagedCase& c = GetParam();
    const TArFaxAttach list = FaxAttachFromText(c.text);
    ASSERT_EQ(list.size(), c.count);
    EXPECT_EQ(FaxAttachCount(c.text), c.count);
    // With no entries, list[0] below would read past the end.
    if (c.count == 0)
        return;
    EXPECT_EQ(list[0].IDFax, c.idFax);
    EXPECT_EQ(list[0].FileName, c.fileName);
    EXPECT_EQ(list[0].NumPages, c.numPages);
}

std::string withCounts(std::string b, unsigned char id, unsigned char name, unsigned char pages)
{
    b[0] = static_cast<char>(id);
    b[11] = static_cast<char>(name);
    b[267] = static_cast<char>(pages);
    return b;
}

// In tail_ignored, 273 bytes follow a block of 272: one more full block and one stray byte, so two
// entries. In counts_too_big the name stops at its 255 characters, "b.ps" plus 251 zeros. Leading
// blanks are accepted in a number, but trailing blanks, other characters or a value beyond 32 bits
// make it 0.
INSTANTIATE_TEST_SUITE_P(
    Blocks, FaxAttachDamaged,
    ::testing::Values(
        DamagedCase{"empty", "", 0, 0, "", 0},
        DamagedCase{"short_of_one_block", std::string(271, '\0'), 0, 0, "", 0},
        DamagedCase{"tail_ignored", block("         9", "a.tif", "   1") + std::string(273, 'x'), 2, 9, "a.tif", 1},
        DamagedCase{"all_zero", std::string(FaxAttachBlockSize, '\0'), 1, 0, "", 0},
        // Counts beyond a field end at the field: the next field's count byte is not read as text.
        DamagedCase{"counts_too_big", withCounts(block("        42", "b.ps", "  12"), 255, 255, 255), 1, 42,
                    "b.ps" + std::string(251, '\0'), 12},
        DamagedCase{"not_numbers", block("   12x    ", "c.pdf", "ab"), 1, 0, "c.pdf", 0},
        DamagedCase{"trailing_blank", block("12        ", "d.pdf", "7 "), 1, 0, "d.pdf", 0},
        DamagedCase{"beyond_32_bits", block("9999999999", "e.pdf", "   5"), 1, 0, "e.pdf", 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConvID, MapsReplacesAndReportsMissing)
{
    TArConvID map;
    EXPECT_EQ(FindConvID(map, 5), -1);
    EXPECT_EQ(GetConvID(map, 5), 0);
    SetConvID(map, 5, 50);
    SetConvID(map, 6, 60);
    // Setting a known key replaces its value in place, so the map stays at two entries and key 6
    // keeps index 1.
    SetConvID(map, 5, 55);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(FindConvID(map, 6), 1);
    EXPECT_EQ(GetConvID(map, 5), 55);
    EXPECT_EQ(GetConvID(map, 7), 0);
}

} // namespace
