/*
 * Checks the page count taken from a print job's "%%" comment lines, once over the whole job and
 * once fed a byte at a time. A count stated in the header wins, "(atend)" defers to the trailer,
 * and without a usable count the "%%Page:" lines are counted.
 */
#include "DscPages.h"

#include <gtest/gtest.h>

namespace {

using orv::faxmon::countDscPages;
using orv::faxmon::DscPageCounter;

struct PagesCase {
    const char* name;
    std::string job;
    std::uint32_t pages;
};

class DscPages : public ::testing::TestWithParam<PagesCase> {};

TEST_P(DscPages, CountsAsTheCommentsSay)
{
    EXPECT_EQ(countDscPages(GetParam().job), GetParam().pages);
}

// However the stream is cut into reads, the count is the same.
TEST_P(DscPages, CountsTheSameByteByByte)
{
    DscPageCounter counter;
    // The view points at the loop variable and is gone after the call, so the counter has to keep
    // for itself what it needs of an unfinished line.
    for (const char c : GetParam().job)
        counter.feed(std::string_view(&c, 1));
    EXPECT_EQ(counter.pages(), GetParam().pages);
}

// Ends with a line break, so that a case can append further comments at the start of a line.
const std::string threePageLines = "%%Page: 1 1\nx\n%%Page: 2 2\nx\n%%Page: 3 3\nx\n";

// The stated count often differs from the three page lines, to show which was used. 4294967295
// still fits 32 bits; one more is ignored and the lines give 3. Blanks after the 7 do no harm, but
// 300 blanks before the 12 push it out of what is kept of a line. Embedded documents nest: the end
// of b.eps leads back into a.eps, whose page is still skipped, giving 2. A surplus end mark must
// not hide the page after it.
INSTANTIATE_TEST_SUITE_P(Jobs, DscPages, ::testing::Values(
    PagesCase{"header_count", "%!PS-Adobe-3.0\n%%Pages: 4\n%%EndComments\n" + threePageLines, 4},
    PagesCase{"header_count_with_order", "%!PS\n%%Pages: 2 -1\n", 2},
    PagesCase{"atend_from_trailer", "%!PS\n%%Pages: (atend)\n" + threePageLines + "%%Trailer\n%%Pages: 5\n%%EOF\n", 5},
    PagesCase{"atend_without_trailer_counts_lines", "%!PS\n%%Pages: (atend)\n" + threePageLines, 3},
    PagesCase{"page_lines_only", "%!PS\n" + threePageLines, 3},
    PagesCase{"nothing", "%!PS\nshowpage\n", 0},
    PagesCase{"empty", "", 0},
    PagesCase{"cr_line_ends", "%!PS\r%%Pages: 6\r", 6},
    PagesCase{"crlf_line_ends", "%!PS\r\n%%Page: 1 1\r\n%%Page: 2 2\r\n", 2},
    PagesCase{"last_line_unterminated", "%!PS\n%%Pages: 9", 9},
    PagesCase{"zero", "%%Pages: 0\n" + threePageLines, 0},
    PagesCase{"largest", "%%Pages: 4294967295\n", 4294967295u},
    PagesCase{"beyond_32_bits_ignored", "%%Pages: 4294967296\n" + threePageLines, 3},
    PagesCase{"negative_ignored", "%%Pages: -2\n" + threePageLines, 3},
    PagesCase{"not_a_number_ignored", "%%Pages: many\n" + threePageLines, 3},
    PagesCase{"empty_value_ignored", "%%Pages:\n%%Pages: 2\n", 2},
    PagesCase{"only_the_first_header_count", "%%Pages: 2\n%%Pages: 8\n", 2},
    PagesCase{"long_line_with_count", "%%Pages: 7" + std::string(5000, ' ') + "x\n", 7},
    PagesCase{"count_cut_by_a_long_line_ignored", "%%Pages:" + std::string(300, ' ') + "12\n" + threePageLines, 3},
    PagesCase{"not_at_line_start", "  %%Pages: 4\n x %%Page: 1 1\n", 0},
    PagesCase{"embedded_document_skipped",
              "%%Pages: (atend)\n%%Page: 1 1\n%%BeginDocument: fig.eps\n%%Pages: 1\n%%Page: 1 1\n%%Trailer\n"
              "%%Pages: 9\n%%EndDocument\n%%Trailer\n%%Pages: 1\n", 1},
    PagesCase{"embedded_page_lines_skipped",
              "%%Page: 1 1\n%%BeginDocument: a.eps\n%%Page: 1 1\n%%BeginDocument: b.eps\n%%Page: 1 1\n"
              "%%EndDocument\n%%Page: 2 2\n%%EndDocument\n%%Page: 2 2\n", 2},
    PagesCase{"unbalanced_end_document", "%%EndDocument\n%%EndDocument\n%%Page: 1 1\n", 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
