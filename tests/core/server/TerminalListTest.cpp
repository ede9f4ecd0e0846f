/*
 * Checks the packed form of the terminal list: a little-endian 32-bit count, then 59-byte records
 * made of an 8-character code and a 51-byte description field. Packing is compared byte by byte,
 * and unpacking has to refuse a count that the bytes do not bear out.
 */
#include "TerminalList.h"

#include <gtest/gtest.h>

namespace {

// Low byte first: 2 becomes 02 00 00 00. The unsigned type lets 0xFFFFFFFF stand for a count of
// -1.
AnsiString countBytes(std::uint32_t count)
{
    AnsiString out;
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((count >> shift) & 0xFF));
    return out;
}

TArTerminaliEle terminal(const char* code, const char* description)
{
    TArTerminaliEle t;
    t.setCodice(code);
    t.setDescrizione(description);
    return t;
}

TEST(TerminalList, PacksAndUnpacksByteForByte)
{
    const TArTerminali list{terminal("TERM0001", "Segreteria"), terminal("TERM0002", "Perché no")};
    const AnsiString text = PackTerminalList(list);
    ASSERT_EQ(text.size(), 4u + 2 * 59);
    EXPECT_EQ(text.substr(0, 4), countBytes(2));
    EXPECT_EQ(text.substr(4, 8), "TERM0001");
    // The explicit length 11 keeps the closing zero in the comparison.
    EXPECT_EQ(text.substr(12, 11), AnsiString("Segreteria\0", 11));

    TArTerminali back;
    ASSERT_TRUE(UnpackTerminalList(text, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].codice(), "TERM0002");
    EXPECT_EQ(back[1].descrizione(), "Perché no");
    EXPECT_EQ(PackTerminalList({}), "");
}

TEST(TerminalList, DescriptionWithoutTerminatorReadsFiftyBytes)
{
    // The 51 bytes fill the field without a zero; reading stops at 50, the longest text that
    // leaves room for one.
    AnsiString text = countBytes(1) + "ABCDEFGH" + AnsiString(51, 'x');
    TArTerminali list;
    ASSERT_TRUE(UnpackTerminalList(text, list));
    EXPECT_EQ(list[0].descrizione(), AnsiString(50, 'x'));
    TArTerminaliEle t;
    t.setDescrizione(AnsiString(80, 'y'));
    EXPECT_EQ(t.descrizione(), AnsiString(50, 'y'));
}

struct UnpackCase { const char* name; AnsiString text; bool ok; std::size_t count; };
class Unpack : public ::testing::TestWithParam<UnpackCase> {};

TEST_P(Unpack, ChecksTheCountAgainstTheBytes)
{
    const UnpackCase& c = GetParam();
    // Starts with one element, so the cases that expect 0 also prove that the list is emptied.
    TArTerminali list{TArTerminaliEle{}};
    EXPECT_EQ(UnpackTerminalList(c.text, list), c.ok);
    EXPECT_EQ(list.size(), c.count);
}

const AnsiString oneRecord = "TERM0001" + AnsiString(51, '\0');

// The largest count times 59 does not fit in 32 bits, so the check must not rest on a product that
// wraps. A spare tail is accepted; one missing byte is not.
INSTANTIATE_TEST_SUITE_P(Texts, Unpack, ::testing::Values(
    UnpackCase{"empty", "", true, 0},
    UnpackCase{"one_byte", AnsiString(1, '\1'), false, 0},
    UnpackCase{"three_bytes", AnsiString(3, '\0'), false, 0},
    UnpackCase{"count_zero", countBytes(0), true, 0},
    UnpackCase{"one_record", countBytes(1) + oneRecord, true, 1},
    UnpackCase{"trailing_bytes_ignored", countBytes(1) + oneRecord + "xyz", true, 1},
    UnpackCase{"one_byte_short", countBytes(1) + oneRecord.substr(0, 58), false, 0},
    UnpackCase{"negative_count", countBytes(0xFFFFFFFFu) + oneRecord, false, 0},
    UnpackCase{"largest_count", countBytes(0x7FFFFFFFu) + oneRecord, false, 0},
    UnpackCase{"count_two_one_record", countBytes(2) + oneRecord, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
