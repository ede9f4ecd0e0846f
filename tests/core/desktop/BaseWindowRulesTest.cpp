/*
 * Checks four rules that need no window: the scale factor for a screen's dpi, the record sent to
 * the tray, the conversion of "description|pattern" filters to Qt name filters, and the caret
 * position in a masked field. Scaling, filters and caret are mostly tables of cases run through
 * one parameterized test each. The tray tests put a recording shell in the record's shell pointer
 * and look at the copies it received. The scale values are shared variables, so a test that sets
 * them also changes them for later tests.
 */
#include "FileFilter.h"
#include "ScaleRule.h"
#include "TrayRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace orv::scale;

namespace {

struct ScaleCase {
    const char* name;
    int dpi;
    ScaleFactor factor;
};

class ScaleRule : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleRule, GivesTheFactor)
{
    EXPECT_EQ(scaleFactorFor(GetParam().dpi), GetParam().factor);
}

// From 120 dpi up the numerator is the dpi plus a correction: -1 at 120, 4 at 144, 14 at 192. A
// correction that ends in a half goes to the even neighbour. A dpi of 0 counts as unscaled.
INSTANTIATE_TEST_SUITE_P(Screens, ScaleRule, ::testing::Values(
    ScaleCase{"dpi_72",  72,  {72, 96}},
    ScaleCase{"dpi_96",  96,  {1, 1}},
    ScaleCase{"dpi_120", 120, {119, 96}},
    ScaleCase{"dpi_132", 132, {134, 96}},    // 1.5 rounds to 2
    ScaleCase{"dpi_144", 144, {148, 96}},
    ScaleCase{"dpi_156", 156, {162, 96}},    // 6.5 rounds to 6
    ScaleCase{"dpi_192", 192, {206, 96}},
    ScaleCase{"dpi_none", 0,  {1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// At 120 dpi the width is 434 * 119 / 96 = 537.98, cut to 537, plus 1 = 538. At 72 dpi the height
// is exactly 204 * 72 / 96 = 153 and still becomes 154, so this is not rounding up.
TEST(ScaleRule, DesignSizeIsTruncatedPlusOne)
{
    EXPECT_EQ(scaleDesignSize(434, 204, scaleFactorFor(120)), (ScaledSize{538, 253}));
    EXPECT_EQ(scaleDesignSize(434, 204, scaleFactorFor(72)), (ScaledSize{326, 154}));
}

TEST(ScaleRule, ValuesFollowTheScreen)
{
    SetScaleValues(144);
    EXPECT_EQ(ScreenPixelsPerInch, 144);
    EXPECT_EQ(ScaleNum, 148);
    EXPECT_EQ(ScaleDen, 96);
    // Going back to 96 also leaves the factor 1/1 behind for tests that run later in the same
    // process.
    SetScaleValues(96);
    EXPECT_EQ(ScaleNum, 1);
    EXPECT_EQ(ScaleDen, 1);
}

// Stands in for the tray: it keeps a copy of the record at each call, because the caller goes on
// changing the same record, and returns the answer the test has chosen.
class RecordingShell : public TrayShell {
public:
    bool answer = true;
    std::vector<TNotifyIconData> calls;
    bool modify(const TNotifyIconData& data) override
    {
        calls.push_back(data);
        return answer;
    }
};

// Looks at the whole field, not just its first byte, so remains of an earlier, longer text are
// found too.
bool allZero(const char* field, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        if (field[i] != 0)
            return false;
    return true;
}

TEST(TrayRecord, TipIsCutTo127OrCleared)
{
    TNotifyIconData data;
    SetTrayTipText(data, std::string(200, 'x'), true);
    // Building a string from the field stops at the first NUL, so this also shows that the cut
    // text is terminated.
    EXPECT_EQ(std::string(data.szTip), std::string(127, 'x'));
    SetTrayTipText(data, "Orvanto", false);
    EXPECT_TRUE(allZero(data.szTip, sizeof data.szTip));
    SetTrayTipText(data, "", true);
    EXPECT_TRUE(allZero(data.szTip, sizeof data.szTip));
}

TEST(TrayRecord, BalloonFieldsAreCutAndFlagsGoBack)
{
    RecordingShell shell;
    TNotifyIconData data;
    data.shell = &shell;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    ASSERT_TRUE(ShowTrayBalloon(std::string(100, 't'), std::string(300, 'b'), 1, 60, data,
                                "Orvanto", true));
    // Stops the test here if a call is missing, before the indexing below.
    ASSERT_EQ(shell.calls.size(), 2u);
    // First the old balloon goes, then the new one is shown.
    EXPECT_EQ(shell.calls[0].szInfo[0], 0);
    EXPECT_TRUE(shell.calls[0].uFlags & NIF_INFO);
    const TNotifyIconData& shown = shell.calls[1];
    EXPECT_EQ(std::string(shown.szInfo), std::string(255, 'b'));
    EXPECT_EQ(std::string(shown.szInfoTitle), std::string(63, 't'));
    // The timeout is given in seconds and stored in milliseconds: 60 becomes 60000.
    EXPECT_EQ(shown.uTimeout, 60000u);
    EXPECT_EQ(shown.dwInfoFlags, NIIF_INFO);
    EXPECT_EQ(std::string(shown.szTip), "Orvanto");
    // 7 is NIF_MESSAGE | NIF_ICON | NIF_TIP again; NIF_INFO was set only for the calls.
    EXPECT_EQ(data.uFlags, 7u);
}

TEST(TrayRecord, WithoutATrayEveryCallFails)
{
    TNotifyIconData data;
    EXPECT_FALSE(ModifyTrayTip(data, "Orvanto", true));
    // The call fails without a shell, yet the record has been filled in: 255 seconds are stored as
    // 255000.
    EXPECT_FALSE(ShowTrayBalloon("t", "b", 9, 255, data, "Orvanto", true));
    EXPECT_EQ(data.uTimeout, 255000u);
    EXPECT_EQ(data.dwInfoFlags, NIIF_NONE);   // unknown kinds show no icon
    RecordingShell refusing;
    refusing.answer = false;
    data.shell = &refusing;
    // With a shell present, its refusal is what the caller gets back.
    EXPECT_FALSE(HideTrayBalloon(data, "Orvanto", true));
    EXPECT_TRUE(IsWindows2000OrLater());
}

struct FilterCase {
    const char* name;
    const char16_t* filter;
    std::vector<const char16_t*> expected;
};

class FileFilterText : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FileFilterText, BecomesQtNameFilters)
{
    QStringList expected;
    for (const char16_t* e : GetParam().expected)
        expected.append(QString::fromUtf16(e));
    EXPECT_EQ(orv::files::convertFileFilter(QString::fromUtf16(GetParam().filter)).filters, expected);
}

// Patterns split by semicolons become blank-separated, and *.* becomes *. Blanks around items are
// trimmed, a pair without a pattern is dropped, and a pair without a description uses its pattern
// as the name.
INSTANTIATE_TEST_SUITE_P(Filters, FileFilterText, ::testing::Values(
    FilterCase{"two_pairs", u"Immagini TIFF|*.tif;*.tiff|Tutti i file|*.*",
               {u"Immagini TIFF (*.tif *.tiff)", u"Tutti i file (*)"}},
    FilterCase{"blanks_and_empty_patterns", u" Testo | *.txt ;; ", {u"Testo (*.txt)"}},
    FilterCase{"pair_without_pattern", u"Documenti||Fax|*.fax", {u"Fax (*.fax)"}},
    FilterCase{"description_alone", u"Solo descrizione", {}},
    FilterCase{"odd_last_item", u"PDF|*.pdf|Resto", {u"PDF (*.pdf)"}},
    FilterCase{"no_description", u"|*.eml", {u"*.eml (*.eml)"}},
    FilterCase{"empty", u"", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileFilter, OriginsNameThePairs)
{
    // Origins count the pairs of the source text from 1. Pair 1 (A) has no pattern and is dropped,
    // so the two filters left come from pairs 2 and 3.
    const auto converted = orv::files::convertFileFilter(QStringLiteral("A||B|*.b|C|*.c"));
    EXPECT_EQ(converted.origins, (QList<int>{2, 3}));
}

struct CaretCase {
    const char* name;
    const char16_t* text;
    int position;
};

class MaskEditCaret : public ::testing::TestWithParam<CaretCase> {};

TEST_P(MaskEditCaret, GoesAfterTheTrimmedText)
{
    EXPECT_EQ(orv::edit::maskEditCaretPosition(QString::fromUtf16(GetParam().text)),
              GetParam().position);
}

// The position is the length of the trimmed text, so " 9:30" gives 4 although the text ends at 5.
// A field holding only its colon counts as empty and gives 0, not 1.
INSTANTIATE_TEST_SUITE_P(Texts, MaskEditCaret, ::testing::Values(
    CaretCase{"empty_time_field", u"  :  ", 0},
    CaretCase{"full_time_field", u"09:30", 5},
    CaretCase{"four_characters", u"9:30 ", 4},
    CaretCase{"leading_blank", u" 9:30", 4},
    CaretCase{"empty", u"", 0},
    CaretCase{"two_characters", u" 12 ", 2},
    CaretCase{"only_blanks", u"     ", 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
