/*
 * Checks the translations between the values a page uses and those the editor shows, and the
 * policy that decides which addresses a page may load. The translations keep no state, and those
 * for colours and block formats return an empty optional for input they do not recognise. The
 * policy does keep state: it starts out strict and is widened by allowing remote content or by
 * adding single files, so its tests check the refusals before they widen it.
 */
#include "HtmlEditCommands.h"
#include "HtmlLoadPolicy.h"
#include "Paths.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace orv::htmledit;

namespace {

struct ColorCase {
    const char16_t* page;
    const char16_t* hex;   // nullptr: no colour
};

class PageColors : public ::testing::TestWithParam<ColorCase> {};

TEST_P(PageColors, BecomeHexDigits)
{
    const auto got = colorToHex(QString::fromUtf16(GetParam().page));
    if (!GetParam().hex)
        EXPECT_FALSE(got.has_value()) << got.value_or(QString()).toStdString();
    else
        EXPECT_EQ(got.value_or(QStringLiteral("<none>")), QString::fromUtf16(GetParam().hex));
}

// Each part takes two digits, so rgb(1,2,3) gives 010203, and the short form doubles each digit:
// #abc gives AABBCC. An alpha of 1 is dropped, while an alpha of 0 means no colour. A part above
// 255 is refused, not clipped, and colour names are not translated.
INSTANTIATE_TEST_SUITE_P(HtmlEditCommands, PageColors,
                         ::testing::Values(ColorCase{u"rgb(255, 0, 128)", u"FF0080"},
                                           ColorCase{u"rgb(1,2,3)", u"010203"},
                                           ColorCase{u"rgba(16, 32, 48, 1)", u"102030"},
                                           ColorCase{u"rgba(0, 0, 0, 0)", nullptr},
                                           ColorCase{u"#a1b2c3", u"A1B2C3"},
                                           ColorCase{u"#abc", u"AABBCC"},
                                           ColorCase{u"rgb(256, 0, 0)", nullptr},
                                           ColorCase{u"red", nullptr},
                                           ColorCase{u"", nullptr}));

// Exactly six hex digits pass, with or without the leading #, and come out in capitals. Anything
// else is refused whole, so quotes or script text cannot reach the page by way of a colour.
TEST(HtmlEditCommands, HexBecomesThePageForm)
{
    EXPECT_EQ(hexToPageColor(QStringLiteral("ff8000")), QStringLiteral("#FF8000"));
    EXPECT_EQ(hexToPageColor(QStringLiteral("#00aa11")), QStringLiteral("#00AA11"));
    EXPECT_FALSE(hexToPageColor(QStringLiteral("12345")));
    EXPECT_FALSE(hexToPageColor(QStringLiteral("\"red\"")));
    EXPECT_FALSE(hexToPageColor(QStringLiteral("FF0000'); alert(1); ('")));
}

// Names and tags are matched without regard to case. The loop holds the two tables together: each
// name on offer must have a tag, and that tag must lead back to the same name.
TEST(HtmlEditCommands, BlockFormatsByItalianName)
{
    EXPECT_EQ(blockFormatTag(QStringLiteral("titolo 2")), QStringLiteral("h2"));
    EXPECT_EQ(blockFormatTag(QStringLiteral("Formattato")), QStringLiteral("pre"));
    EXPECT_FALSE(blockFormatTag(QStringLiteral("Heading 1")));
    EXPECT_EQ(blockFormatName(QStringLiteral("H3")), QStringLiteral("Titolo 3"));
    EXPECT_EQ(blockFormatName(QStringLiteral("div")), QStringLiteral("Normale"));
    EXPECT_FALSE(blockFormatName(QStringLiteral("li")));
    for (const QString& name : blockFormatNames())
        EXPECT_EQ(blockFormatName(*blockFormatTag(name)), name);
}

TEST(HtmlEditCommands, FontNamesAndSizes)
{
    // Only the first family of the list is kept, without its quotes.
    EXPECT_EQ(unquotedFontName(QStringLiteral("\"Courier New\", monospace")), QStringLiteral("Courier New"));
    EXPECT_EQ(unquotedFontName(QStringLiteral("'Times New Roman'")), QStringLiteral("Times New Roman"));
    EXPECT_EQ(unquotedFontName(QStringLiteral("Arial")), QStringLiteral("Arial"));
    for (int size = 1; size <= 7; ++size)
        EXPECT_EQ(htmlFontSizeForPoints(pointsForHtmlFontSize(size)), size);
    // Sizes beyond the scale go to its nearest end: 2 points to size 1, 72 points to size 7.
    EXPECT_EQ(htmlFontSizeForPoints(2), 1);
    EXPECT_EQ(htmlFontSizeForPoints(72), 7);
}

TEST(HtmlEditCommands, UnknownCommands)
{
    EXPECT_TRUE(isKnownCommand(cmdBold));
    EXPECT_TRUE(isKnownCommand(docBlockFormat));
    EXPECT_FALSE(isKnownCommand(5001));
    EXPECT_FALSE(isKnownCommand(0));
}

// The home is built before SetUp runs, so the private folder is asked for with the temporary home
// in place. Each test gets a new policy with nothing allowed yet.
class LoadPolicy : public ::testing::Test {
protected:
    void SetUp() override { folder = orv::paths::privateTempFolder(); }
    static QUrl file(const std::filesystem::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

    orv::test::TempHome home;
    std::filesystem::path folder;
    HtmlLoadPolicy policy;
};

TEST_F(LoadPolicy, DataAlwaysRemoteOnlyWhenAllowed)
{
    EXPECT_TRUE(policy.allows(QUrl(QStringLiteral("data:image/png;base64,AAAA"))));
    EXPECT_TRUE(policy.allows(QUrl(QStringLiteral("about:blank"))));
    for (const char16_t* u : {u"http://198.51.100.1/a.png", u"https://example.com/s.css", u"ftp://example.com/f",
                              u"wss://example.com/"}) {
        EXPECT_FALSE(policy.allows(QUrl(QString::fromUtf16(u)))) << QString::fromUtf16(u).toStdString();
    }
    // The switch opens the way for http, but javascript and chrome addresses stay refused after
    // it.
    policy.setRemoteAllowed(true);
    EXPECT_TRUE(policy.allows(QUrl(QStringLiteral("http://198.51.100.1/a.png"))));
    EXPECT_FALSE(policy.allows(QUrl(QStringLiteral("javascript:alert(1)"))));
    EXPECT_FALSE(policy.allows(QUrl(QStringLiteral("chrome://settings"))));
}

TEST_F(LoadPolicy, FilesOnlyInThePrivateFolderOrChosen)
{
    std::ofstream(folder / "part.png") << "x";
    // This file really exists, so its refusal below comes from where it lies and not from its
    // absence.
    std::ofstream(home.root() / "mine.png") << "x";
    EXPECT_TRUE(policy.allows(file(folder / "part.png")));
    EXPECT_FALSE(policy.allows(file(home.root() / "mine.png")));
    EXPECT_FALSE(policy.allows(file("/etc/passwd")));
    // This path begins with the private folder's own name, so comparing beginnings would let it
    // through; the ".." parts have to be resolved first.
    EXPECT_FALSE(policy.allows(file(folder / ".." / ".." / "mine.png")));
    EXPECT_FALSE(policy.allows(file(folder)));
    // A file address with a host names another machine's share, not a local path.
    EXPECT_FALSE(policy.allows(QUrl(QStringLiteral("file://server/share/x.png"))));
    // A link planted in the private folder does not lead out of it.
    std::filesystem::create_symlink("/etc/passwd", folder / "link.png");
    EXPECT_FALSE(policy.allows(file(folder / "link.png")));

    // Adding a file admits that one path and not the folder around it, so other.png beside it is
    // still refused.
    policy.addUserFile(home.root() / "mine.png");
    EXPECT_TRUE(policy.allows(file(home.root() / "mine.png")));
    EXPECT_FALSE(policy.allows(file(home.root() / "other.png")));
}

} // namespace
