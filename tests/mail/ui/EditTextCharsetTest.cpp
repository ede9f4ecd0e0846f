#include "BXTntEdit.h"
#include "HtmlDocCharsets.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The subject field of the editor holds "Offerta n° 3 €" given as the bytes of a charset.
struct SubjectCase {
    const char* name;
    std::string charset;
    std::string bytes;
};

class SubjectField : public ::testing::TestWithParam<SubjectCase> {};

TEST_P(SubjectField, ShowsTheBytesAsTextAndGivesThemBack)
{
    const SubjectCase& c = GetParam();
    TBXTntEdit edit;
    SetEditTextCharset(edit, c.bytes, c.charset);
    EXPECT_EQ(edit.text(), QStringLiteral("Offerta n° 3 €"));
    EXPECT_EQ(GetEditTextCharset(edit, c.charset), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, SubjectField,
    ::testing::Values(SubjectCase{"utf8", "UTF-8", "Offerta n\xC2\xB0 3 \xE2\x82\xAC"},
                      SubjectCase{"iso_8859_15", "ISO-8859-15", "Offerta n\xB0 3 \xA4"},
                      SubjectCase{"windows_1252", "WINDOWS-1252", "Offerta n\xB0 3 \x80"},
                      // Without a charset the field goes through the system's ANSI charset.
                      SubjectCase{"empty", "", "Offerta n\xB0 3 \x80"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SubjectField, WhatTheCharsetLacksBecomesAQuestionMark)
{
    TBXTntEdit edit;
    edit.setText(QStringLiteral("Ω 3 € ") + QChar(0xDC00));
    EXPECT_EQ(GetEditTextCharset(edit, "ISO-8859-1"), "? 3 ? ?");
    EXPECT_EQ(GetEditTextCharset(edit, ""), "? 3 \x80 ?");
}

} // namespace
