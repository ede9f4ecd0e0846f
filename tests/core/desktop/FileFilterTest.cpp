/*
 * Checks two text rules: how a "description|pattern" filter string becomes a list of Qt name
 * filters, and where the caret goes in a masked edit field. Each has a table of cases run through
 * one parameterized test, and a further test checks that converted filters can be traced back to
 * their source pairs.
 */
#include "FileFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FilterCase {
    const char* name;
    const char16_t* filter;
    std::vector<const char16_t*> expected;
};

class FileFilterText : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FileFilterText, BecomesQtNameFilters)
{
    // The expected texts are kept as UTF-16 literals and turned into a QStringList here, so whole
    // lists are compared, order and count included.
    QStringList expected;
    for (const char16_t* e : GetParam().expected)
        expected.append(QString::fromUtf16(e));
    EXPECT_EQ(orv::files::convertFileFilter(QString::fromUtf16(GetParam().filter)).filters, expected);
}

// Items are read two by two, so a last item without a partner, such as "Resto", gives no filter.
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
    // The empty item between the two bars still takes up its place; without it, B would be read as
    // the pattern of A.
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

// Blanks at both ends are left out of the count: " 12 " gives 2.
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
