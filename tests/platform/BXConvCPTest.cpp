/*
 * Checks text conversion between Windows code pages, both directly from bytes to bytes and in two
 * steps through UTF-16. A table drives ConvertCP with a source page, a target page and the exact
 * bytes expected. The remaining tests cover the UTF-16 functions, what happens with a page that
 * has no converter, and a target encoding that switches between character sets. Bytes are written
 * as escapes so that the encoding of the source text plays no part in them.
 */
#include "BXConvCP.h"

#include <gtest/gtest.h>

using namespace orv::text;

namespace {

// Must stay a number without a converter; the tests of the fallback to the ANSI page depend on it,
// and one of them checks it.
constexpr unsigned unknownCodePage = 12345;

struct ConvertCase {
    const char* name;
    unsigned from;
    unsigned to;
    std::string text;
    std::string expected;
};

class ConvertCPCases : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertCPCases, GivesTheTargetBytes)
{
    const ConvertCase& c = GetParam();
    EXPECT_EQ(ConvertCP(c.from, c.to, c.text), c.expected);
}

// A character the target lacks becomes one '?', however long it was: the three bytes E2 82 AC give
// "?" in Latin-1, and so do the four bytes of an astral character, although it takes two UTF-16
// units. Byte 81 has no character in 1252 and passes as U+0081, hence C2 81 in UTF-8. The literals
// are split before "b" because b is a hex digit and would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(Pages, ConvertCPCases, ::testing::Values(
    // Equal pages copy even bytes that are not valid in them.
    ConvertCase{"equal_pages_copy_unchanged", 65001, 65001, "\xFF\xC3", "\xFF\xC3"},
    ConvertCase{"empty_text", 28591, 65001, "", ""},
    ConvertCase{"latin1_to_utf8", 28591, 65001, "Perch\xE9", "Perch\xC3\xA9"},
    ConvertCase{"utf8_to_ansi", 65001, 1252, "\xE2\x82\xAC 5", "\x80 5"},
    ConvertCase{"ansi_as_page_zero", 0, 65001, "\x80", "\xE2\x82\xAC"},
    ConvertCase{"ansi_holes_keep_their_byte", 1252, 65001, "\x81\x8D", "\xC2\x81\xC2\x8D"},
    ConvertCase{"latin1_c1_bytes_keep_their_byte_in_ansi", 28591, 1252, "\x80\x93\x9F", "\x80\x93\x9F"},
    ConvertCase{"koi8r_to_cp1251", 20866, 1251, "\xC1\xC2", "\xE0\xE1"},
    ConvertCase{"utf7_to_utf8", 65000, 65001, "A+ImIDkQ.", "A\xE2\x89\xA2\xCE\x91."},
    ConvertCase{"missing_character_becomes_question_mark", 65001, 28591, "a\xE2\x82\xAC" "b", "a?b"},
    ConvertCase{"invalid_utf8_to_ansi", 65001, 1252, "a\xFF" "b", "a?b"},
    ConvertCase{"cut_utf8_sequence_at_end", 65001, 1252, "a\xE2\x82", "a?"},
    ConvertCase{"astral_character_is_one_question_mark", 65001, 1252, "\xF0\x9F\x98\x80!", "?!"},
    ConvertCase{"unknown_source_page_reads_as_ansi", unknownCodePage, 65001, "\x80", "\xE2\x82\xAC"},
    ConvertCase{"unknown_target_page_writes_ansi", 65001, unknownCodePage, "\xC3\xA8", "\xE8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BXConvCP, WideConversionsFollowTheCodePage)
{
    EXPECT_EQ(MultiByteToWideCP(1252, "\x80\xE8"), u"\u20AC\u00E8");
    // Decoding marks the invalid byte FF with U+FFFD; it turns into '?' only when written to a
    // page without that character.
    EXPECT_EQ(MultiByteToWideCP(65001, "\xC3\xA8\xFF"), u"\u00E8\uFFFD");
    EXPECT_EQ(WideToMultiByteCP(28591, u"\u00E8\u20AC"), "\xE8?");
    EXPECT_EQ(WideToMultiByteCP(1252, u"\xD800x"), "?x");   // a surrogate without its partner
    EXPECT_TRUE(MultiByteToWideCP(65001, "").empty());
}

TEST(BXConvCP, UnavailableCodePageIsEmptyOnlyWithoutTheRetry)
{
    EXPECT_FALSE(IsCodePageAvailable(unknownCodePage));
    // An empty result can mean an empty text or a missing page; IsCodePageAvailable tells which.
    // ToWideCP and FromWideCP below fall back to the ANSI page instead, so E8 still becomes
    // U+00E8.
    EXPECT_TRUE(MultiByteToWideCP(unknownCodePage, "abc").empty());
    EXPECT_TRUE(WideToMultiByteCP(unknownCodePage, u"abc").empty());
    EXPECT_EQ(ToWideCP(unknownCodePage, "\xE8"), u"\u00E8");
    EXPECT_EQ(FromWideCP(unknownCodePage, u"\u00E8"), "\xE8");
}

TEST(BXConvCP, EveryCodePageOfTheTableHasAConverter)
{
    for (const unsigned cp : {437u, 850u, 852u, 866u, 874u, 932u, 936u, 949u, 950u, 1250u, 1251u, 1253u, 1254u,
                              1255u, 1256u, 1257u, 1258u, 10000u, 20127u, 20866u, 21866u, 28591u, 28592u, 28595u,
                              28597u, 28599u, 28603u, 28605u, 38598u, 50220u, 50225u, 51932u, 54936u, 65000u,
                              65001u})
        EXPECT_TRUE(IsCodePageAvailable(cp)) << cp;
}

TEST(BXConvCP, StatefulTargetWritesQuestionMarkInItsInitialState)
{
    // ISO-2022-JP: the euro sign is missing; the '?' must stand in ASCII, and the text must still
    // end in ASCII so that whatever follows reads right.
    const std::string jis = FromWideCP(50220, u"\u65E5\u20AC\u65E5");
    // Were the '?' written while the two-byte set is active, it would be read as half a character
    // and the round trip would fail.
    EXPECT_EQ(ToWideCP(50220, jis), u"\u65E5?\u65E5");
    // These three bytes are the escape sequence that switches back to ASCII.
    EXPECT_EQ(jis.substr(jis.size() - 3), "\x1B(B");
}

} // namespace
