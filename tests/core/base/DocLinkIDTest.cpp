/*
 * Checks that SplitDocLinkIDLow and SplitDocLinkID cut an 18-character link ID into an
 * eight-character archive ID and a document key, and refuse other input.
 */
#include "DocLinkID.h"

#include <gtest/gtest.h>

namespace {

struct LinkCase { const char* name; AnsiString link; bool ok; const char* archive; const char* key; };
class SplitLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SplitLink, GivesArchiveAndDocumentKey)
{
    const LinkCase& c = GetParam();
    // The old content shows that a refused link empties both outputs instead of leaving them
    // alone.
    AnsiString archive = "stale", key = "stale";
    EXPECT_EQ(SplitDocLinkIDLow(c.link, archive, key), c.ok);
    EXPECT_EQ(archive, c.archive);
    EXPECT_EQ(key, c.key);
    AnsiString archive2, key2;
    EXPECT_EQ(SplitDocLinkID(c.link, archive2, key2), c.ok);
    EXPECT_EQ(key2, key);
}

// The key is "A" plus the number right-aligned in nine places: 0000000042 gives "A", seven blanks
// and 42. Ten digits do not fit and make the key one character longer.
INSTANTIATE_TEST_SUITE_P(Links, SplitLink, ::testing::Values(
    LinkCase{"small_number", "AB12CD340000000042", true, "AB12CD34", "A       42"},
    LinkCase{"ten_digits_beyond_32_bits", "AB12CD349999999999", true, "AB12CD34", "A9999999999"},
    LinkCase{"nine_digits_fill_the_key", "AB12CD340123456789", true, "AB12CD34", "A123456789"},
    LinkCase{"zero", "AB12CD340000000000", true, "AB12CD34", "A        0"},
    LinkCase{"seventeen", "AB12CD34000000042", false, "", ""},
    LinkCase{"nineteen", "AB12CD3400000000042", false, "", ""},
    LinkCase{"not_a_number", "AB12CD3400000x0042", false, "", ""},
    LinkCase{"negative", "AB12CD34-000000042", false, "", ""},
    LinkCase{"empty", "", false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
