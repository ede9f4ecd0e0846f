// The bodies of received mails as the preview decodes them, in the shapes that cost a reader of HTML
// the most, at 1 and 10 MB: each comes back, cleaned with its markup or, past what the repair takes,
// as its text.
#include "MailBodies.h"

#include "BFSMsg.h"
#include "CaseName.h"
#include "IdMessage.h"
#include "PreviewShapes.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using orv::test::previewMarker;

enum class Shown { Markup, Text };

struct PreviewCase {
    std::string name;
    std::size_t shape = 0;   // in previewShapes()
    std::size_t bytes = 0;
    std::string charset;
    Shown shown = Shown::Markup;
};

// Shapes that the repair of a single-byte body does not take: nested past 500 levels, attributes
// past what it compares in time, FONT elements it would open again in every later paragraph.
const std::set<std::string> pastTheRepair = {"nested_divs",    "nested_tables",           "nested_block_quotes",
                                             "one_tag_of_many_attributes", "many_attributes_per_tag",
                                             "font_left_open_in_every_paragraph"};

std::vector<PreviewCase> previewCases()
{
    std::vector<PreviewCase> cases;
    const std::vector<orv::test::PreviewShape> shapes = orv::test::previewShapes();
    for (std::size_t s = 0; s < shapes.size(); ++s)
        for (const std::size_t mb : {1, 10})
            for (const std::string charset : {"windows-1252", "utf-8"}) {
                PreviewCase c;
                c.shape = s;
                c.bytes = mb << 20;
                c.charset = charset;
                // UTF-8 bodies are never repaired: their markup is always shown.
                c.shown = charset == "windows-1252" && pastTheRepair.count(shapes[s].name) > 0 ? Shown::Text
                                                                                                : Shown::Markup;
                c.name = std::string(shapes[s].name) + "_" + std::to_string(mb) + "MB_" +
                         (charset == "utf-8" ? "utf8" : "windows1252");
                cases.push_back(std::move(c));
            }
    return cases;
}

void PrintTo(const PreviewCase& c, std::ostream* os)
{
    *os << c.name;
}

bool containsNoCase(std::string text, std::string_view lowerWord)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text.find(lowerWord) != std::string::npos;
}

class PreviewShapes : public ::testing::TestWithParam<PreviewCase> {
protected:
    orv::test::TempHome home;
};

TEST_P(PreviewShapes, DecodeGivesTheBodyCleanedOrAsItsText)
{
    const PreviewCase& c = GetParam();
    const orv::test::PreviewShape shape = orv::test::previewShapes()[c.shape];
    const std::string html = shape.html(c.bytes);
    TBFSMsg msg;
    msg.Msg = orv::test::previewMail(shape, c.charset, c.bytes);
    TIdMessage idMsg;
    AnsiString tidyError;
    DecodeMailBody(idMsg, msg, tidyError);
    EXPECT_EQ(tidyError, "");

    if (c.shown == Shown::Text) {
        EXPECT_EQ(msg.HtmlBody, "");
        // The received bytes themselves (with the line end the body's last line gets), which the
        // preview shows escaped as it shows a plain text.
        EXPECT_TRUE(msg.TextBody == html + "\r\n") << "text body of " << msg.TextBody.size() << " bytes, body of "
                                                   << html.size();
        return;
    }
    EXPECT_EQ(msg.TextBody, "");
    ASSERT_NE(msg.HtmlBody.find(previewMarker), std::string::npos) << msg.HtmlBody.substr(0, 400);
    EXPECT_FALSE(containsNoCase(msg.HtmlBody, "<script"));
    EXPECT_EQ(msg.HtmlBody.find("file://"), std::string::npos);
    EXPECT_EQ(msg.HtmlBody.find("cid:"), std::string::npos);
    if (shape.inlineParts == 0)
        return;
    // Every inline part is shown from its own file.
    ASSERT_EQ(idMsg.Parts.Count(), shape.inlineParts + 1);
    for (std::size_t i = 1; i < idMsg.Parts.Count(); ++i) {
        const auto& part = static_cast<const TIdAttachment&>(idMsg.Parts[i]);
        ASSERT_FALSE(part.StoredPath().empty());
        EXPECT_TRUE(part.ReferencedByHtml) << part.ContentID;
        EXPECT_NE(msg.HtmlBody.find("\"" + part.StoredPath() + "\""), std::string::npos) << part.ContentID;
    }
}

INSTANTIATE_TEST_SUITE_P(Received, PreviewShapes, ::testing::ValuesIn(previewCases()), orv::test::caseName);

} // namespace
