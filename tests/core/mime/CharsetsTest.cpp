/*
 * Checks how charset names from mails are turned into table entries and how text is converted
 * between them. FindCharset gives an entry for whatever name it gets, with ISO-8859-1 standing in
 * for unknown ones, and ConvertCharset follows the same rule for its two names. IsKnownCharset is
 * the way to tell an unknown name from a real ISO-8859-1.
 */
#include "Charsets.h"

#include <gtest/gtest.h>

using namespace orv::mime;

namespace {

struct LookupCase {
    const char* name;
    std::string charset;
    std::string_view expectedName;
    unsigned expectedCodePage;
};

class CharsetLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(CharsetLookup, FindsTheEntry)
{
    const LookupCase& c = GetParam();
    const TCharset& found = FindCharset(c.charset);
    EXPECT_EQ(found.Name, c.expectedName);
    EXPECT_EQ(found.CodePage, c.expectedCodePage);
}

// An alias gives the entry's own name, so "ks_c_5601-1987" is found as EUC-KR. Case and outer
// blanks are ignored, but the rest must match whole: "UTF" or a name followed by a line break
// counts as unknown.
INSTANTIATE_TEST_SUITE_P(Names, CharsetLookup, ::testing::Values(
    LookupCase{"canonical", "UTF-8", "UTF-8", 65001},
    LookupCase{"any_case", "utf-8", "UTF-8", 65001},
    LookupCase{"alias", "Latin1", "ISO-8859-1", 28591},
    LookupCase{"blanks_around", " windows-1252 ", "WINDOWS-1252", 1252},
    LookupCase{"iso_latin9", "iso-8859-15", "ISO-8859-15", 28605},
    LookupCase{"utf7", "UTF-7", "UTF-7", 65000},
    LookupCase{"koi8r", "koi8-r", "KOI8-R", 20866},
    LookupCase{"korean_as_outlook_writes_it", "ks_c_5601-1987", "EUC-KR", 949},
    LookupCase{"japanese_mail", "iso-2022-jp", "ISO-2022-JP", 50220},
    LookupCase{"unknown_counts_as_latin1", "x-unknown", "ISO-8859-1", 28591},
    LookupCase{"empty_counts_as_latin1", "", "ISO-8859-1", 28591},
    LookupCase{"alias_prefix_is_no_match", "UTF", "ISO-8859-1", 28591},
    LookupCase{"control_characters_are_no_match", "UTF-8\r\nBcc: x", "ISO-8859-1", 28591},
    LookupCase{"high_bytes_are_no_match", "UTF-8\xE8", "ISO-8859-1", 28591}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Charsets, DefaultCharsetIsWindows1252)
{
    EXPECT_EQ(DefaultCharset().Name, "WINDOWS-1252");
    EXPECT_EQ(DefaultCharset().CodePage, 1252u);
    EXPECT_TRUE(IsKnownCharset("cp1252"));
    EXPECT_FALSE(IsKnownCharset("x-unknown"));
}

TEST(Charsets, ConvertCharsetUsesTheCodePagesOfBothNames)
{
    // The accented literal must be stored as the single byte E9, since the call reads it as
    // Windows-1252. Stored as UTF-8, its two bytes would each be converted and the result would
    // not match.
    EXPECT_EQ(ConvertCharset("Perché", "WINDOWS-1252", "utf-8"), "Perch\xC3\xA9");
    EXPECT_EQ(ConvertCharset("Perch\xC3\xA9", "UTF8", "latin1"), "Perch\xE9");
    // Same code page under two names: bytes copied as they are.
    EXPECT_EQ(ConvertCharset("\xFF\xFE", "GB2312", "GBK"), "\xFF\xFE");
    // An unknown name reads as ISO-8859-1.
    EXPECT_EQ(ConvertCharset("\xE8", "x-unknown", "UTF-8"), "\xC3\xA8");
}

} // namespace
