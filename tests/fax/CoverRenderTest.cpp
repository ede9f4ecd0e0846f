/*
 * A fax cover is followed from its stored layout to paper: texts are broken into lines, layouts
 * are expanded into pages with their variables filled, and pages are drawn and then sent to a PDF
 * file, a print queue or PostScript. FixedMetrics replaces real font measurement where exact
 * positions matter, and drawing at 254 pixels per inch makes one layout unit one pixel. Layout
 * elements carry height and width, while expanded ones carry bottom and right in the same fields,
 * which laidOut imitates. Fixtures that change global settings save them in SetUp and put them
 * back in TearDown. The last suite prints the demo database's own cover and reads its text back.
 */
#include "CoverRender.h"

#include "BXPrinter.h"
#include "CoverPictures.h"
#include "CoverVars.h"
#include "CurrentUser.h"
#include "FakePrintQueues.h"
#include "FileHelpers.h"
#include "MissingTool.h"
#include "MySqlLayer.h"
#include "OfficePrint.h"
#include "Paths.h"
#include "PdfTools.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace orv::fax;
namespace fs = std::filesystem;

namespace {

// Ten tenths of a millimetre per character, lines 50 high: layouts come out exact.
class FixedMetrics final : public ICoverTextMetrics {
public:
    // The font is ignored. A width of 60 fits 6 characters and a width of 5 fits none, which makes
    // the layout cope with a box narrower than one character. The count never exceeds the text's
    // length.
    TCoverTextFit fit(const TRprFont&, std::string_view text, std::int32_t width) const override
    {
        const int chars = width <= 0 ? 0 : width / 10;
        return {std::min(chars, static_cast<int>(text.size())), 50};
    }
};

// Left is fixed at 100, so after expansion the right edge is 100 plus the width.
TCampoMF textBox(std::int32_t top, std::int32_t width, std::int32_t height, char wrap, const AnsiString& valore)
{
    TCampoMF e;
    e.Tipo = 'T';
    e.Top = top;
    e.Left = 100;
    e.Width = width;
    e.Height = height;
    e.Font = {"Arial", 12, 0};
    e.Align = 'L';
    e.WordWrap = wrap;
    e.Valore = valore;
    return e;
}

// Height comes before width here, the reverse of textBox. For lines and frames the font size field
// carries the pen's thickness, in tenths of a millimetre.
TCampoMF shape(char tipo, std::int32_t top, std::int32_t left, std::int32_t height, std::int32_t width, int size = 0)
{
    TCampoMF e;
    e.Tipo = tipo;
    e.Top = top;
    e.Left = left;
    e.Height = height;
    e.Width = width;
    e.Font.Size = size;
    return e;
}

// A laid-out element: bottom and right instead of height and width.
TCampoMF laidOut(TCampoMF e)
{
    e.Height += e.Top;
    e.Width += e.Left;
    return e;
}

AnsiString bitmapBytes(QColor color, int width = 4, int height = 4)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return SaveGraphicToString(image);
}

// --- LayoutCoverText ------------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    AnsiString text;
    std::int32_t width;
    std::int32_t height;
    char wrap;
    // 0 when the text fits on one line, 1 when it was broken into lines that fit the box, 2 when
    // it needs more lines than the height holds. With 2, a box marked 'S' keeps all its lines,
    // while another one gets the rest joined on its last line.
    int result;
    std::vector<AnsiString> lines;
};

class CoverTextLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CoverTextLayout, WrapsAsTheBoxAllows)
{
    const LayoutCase& c = GetParam();
    // The old entry must disappear: the layout replaces the list and does not append to it.
    std::vector<AnsiString> lines{"vecchia"};
    std::int32_t lineHeight = 0;
    EXPECT_EQ(LayoutCoverText(FixedMetrics{}, textBox(0, c.width, c.height, c.wrap, c.text), c.text, lines, lineHeight),
              c.result);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(lineHeight, 50);
}

// At 10 units per character a box 10000 wide has room for 1000, yet the line is cut at 512,
// leaving 88. A box 2000 wide cuts at 200 first, giving three equal lines.
const AnsiString longWord(600, 'x');

// In a box 60 wide, six characters of "uno due tre" fit, "uno du", so the line goes back to the
// last blank and keeps it: "uno ". A height of 120 holds 120 / 50 = 2 lines, so the third word
// joins the second line. CR LF counts as one break, and so does a lone CR. When lines are squeezed
// together, a line break becomes a comma and a blank, while blanks before it, empty paragraphs and
// a final break add nothing.
INSTANTIATE_TEST_SUITE_P(Cases, CoverTextLayout, ::testing::Values(
    LayoutCase{"one_line", "Breve", 100, 50, ' ', 0, {"Breve"}},
    LayoutCase{"break_at_blank", "uno due tre", 60, 1000, ' ', 1, {"uno ", "due ", "tre"}},
    LayoutCase{"break_at_dash", "alfa-beta", 60, 1000, ' ', 1, {"alfa-", "beta"}},
    LayoutCase{"break_inside_a_word", "abcdefghij", 40, 1000, ' ', 1, {"abcd", "efgh", "ij"}},
    LayoutCase{"crlf_inside", "Riga uno\r\nRiga due", 1000, 1000, ' ', 1, {"Riga uno", "Riga due"}},
    LayoutCase{"empty_paragraph", "a\r\n\r\nb", 1000, 1000, ' ', 1, {"a", "", "b"}},
    LayoutCase{"lone_cr", "ab\rcd", 1000, 1000, ' ', 1, {"ab", "cd"}},
    LayoutCase{"overflow_rest_on_last_line", "uno due tre", 60, 120, ' ', 2, {"uno ", "due tre"}},
    LayoutCase{"overflow_one_line_box", "uno due tre", 60, 50, ' ', 2, {"uno due tre"}},
    LayoutCase{"overflow_grows", "uno due tre", 60, 120, 'S', 2, {"uno ", "due ", "tre"}},
    // Lines squeezed into one keep a separator where they broke.
    LayoutCase{"address_in_a_one_line_box", "Spett.le\r\nEdilnord S.p.A.\r\nVia dell'Industria 14", 1000, 50, ' ',
               2, {"Spett.le, Edilnord S.p.A., Via dell'Industria 14"}},
    LayoutCase{"overflow_after_a_line_break", "Riga uno\r\nRiga due \r\n\r\nRiga tre\r\n", 1000, 120, ' ', 2,
               {"Riga uno", "Riga due, Riga tre"}},
    LayoutCase{"narrower_than_a_character", "abc", 5, 50, 'S', 2, {"a", "b", "c"}},
    LayoutCase{"negative_sizes", "abc", -40, -10, 'S', 2, {"a", "b", "c"}},
    LayoutCase{"word_of_600_in_a_wide_box", longWord, 10000, 1000, ' ', 1, {AnsiString(512, 'x'), AnsiString(88, 'x')}},
    LayoutCase{"word_of_600_in_a_narrow_box", longWord, 2000, 1000, ' ', 1,
               {AnsiString(200, 'x'), AnsiString(200, 'x'), AnsiString(200, 'x')}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The printer's fonts ------------------------------------------------------------------------

TEST(CoverDeviceMetrics, CountWhatFitsInTheFontAsDrawn)
{
    QImage device(10, 10, QImage::Format_RGB32);
    device.setDotsPerMeterX(10000);   // 254 pixels per inch: a pixel is a tenth of a millimetre
    device.setDotsPerMeterY(10000);
    const TCoverDeviceMetrics metrics(device);
    const TRprFont arial{"Arial", 12, 0};
    const QFont font = CoverFont(arial, 254);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(font.pixelSize(), 42);   // 12 × 254 div 72
    EXPECT_EQ(CoverFont({"", 12, fsBold | fsItalic}, 254).family(), QStringLiteral("Liberation Sans"));

    const AnsiString text = "Alla cortese attenzione dell'ufficio acquisti";
    const QFontMetricsF drawn(font, &device);
    // The widths run from nothing, through less than one character, to more than the whole text
    // needs.
    for (const std::int32_t width : {0, 5, 200, 400, 5000}) {
        const TCoverTextFit fit = metrics.fit(arial, text, width);
        const QString q = QString::fromLatin1(text.c_str());
        // Both sides of the count are checked: the characters counted fit, and one more would not.
        // The 0.01 absorbs floating-point rounding in the measured advance.
        EXPECT_LE(drawn.horizontalAdvance(q.left(fit.Count)), width + 0.01) << width;
        // When the whole text fits there is no next character to measure.
        if (fit.Count < q.size()) {
            EXPECT_GT(drawn.horizontalAdvance(q.left(fit.Count + 1)), width - 0.01) << width;
        }
        // A line of Liberation Sans is about 1.15 times its character height.
        EXPECT_NEAR(fit.LineHeight, 48, 2);
    }
    EXPECT_EQ(metrics.fit(arial, text, 5000).Count, static_cast<int>(text.size()));
    EXPECT_GE(metrics.fit({"Arial", 0, 0}, text, 100).LineHeight, 1);
}

// --- ExpandCover ---------------------------------------------------------------------------------

class CoverExpansion : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn = orv::test::connectClient(db);
        db.exec("INSERT INTO Covers (ID, Nome) VALUES (1, 'Standard')");
        // The server's clock stands still at a known moment for this session.
        BXMySQLQuery(conn.get(), "SET timestamp = UNIX_TIMESTAMP('2026-03-05 09:07:00')");
        // These three are globals that the expansion reads, so they are saved before being
        // overwritten and later tests see their old values.
        savedParam = CoverParam;
        savedExtra = ExtraPages;
        savedUser = CurrUserName;
        CoverParam = TCoverParam{};
        CoverParam.Oggetto = "Offerta";
        CoverParam.FirmaImmagine = bitmapBytes(Qt::blue);
        // Added to the cover's own pages in the total: a cover of two pages gives 2 + 5 = 7.
        ExtraPages = 5;
        CurrUserName = "Mario Rossi";
    }
    void TearDown() override
    {
        CoverParam = savedParam;
        ExtraPages = savedExtra;
        CurrUserName = savedUser;
    }

    // The layout passes through the database, as for a stored cover, and comes back expanded.
    // Cover 1 must already exist, which SetUp sees to, and FixedMetrics makes each character 10
    // units wide.
    TRprMetaFile expand(const TRprMetaFile& layout)
    {
        SaveCoverLayout(conn.get(), 1, layout);
        TRprMetaFile pages;
        EXPECT_TRUE(ExpandCover(conn.get(), 1, FixedMetrics{}, pages));
        return pages;
    }

    orv::test::TestDatabase db;
    std::unique_ptr<TMySQLClient> conn;
    TCoverParam savedParam;
    int savedExtra = 0;
    AnsiString savedUser;
};

// Each page is expanded with its own number but the same total, and an element whose text comes
// out empty is left out, so later elements move up one index.
TEST_F(CoverExpansion, VariablesAreFilledPerPageAndEmptyTextsDropped)
{
    const TRprMetaFile pages = expand({
        {textBox(100, 2000, 50, ' ', "@@<oggetto>@@ @@<ABC>@@ @@<NUMEROPAGINA>@@/@@<PAGINETOTALI>@@"),
         textBox(200, 2000, 50, ' ', "@@<NOTE>@@"),
         textBox(300, 2000, 50, ' ', "@@<UTENTE>@@ @@<ORA>@@ @@<OGGICIFRE>@@"),
         shape('F', 400, 100, 200, 300),
         shape('O', 700, 100, 0, 500, 3)},
        {textBox(100, 2000, 50, ' ', "@@<NUMEROPAGINA>@@/@@<PAGINETOTALI>@@ @@<OGGILETTEREESTESO>@@")},
    });
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(pages[0].size(), 4u);   // the empty NOTE text is gone
    // Variable names match in either case, and an unknown one such as ABC is replaced by its bare
    // name.
    EXPECT_EQ(pages[0][0].Valore, "Offerta ABC 1/7");
    EXPECT_EQ(pages[0][0].Height, 150);   // bottom
    EXPECT_EQ(pages[0][0].Width, 2100);   // right
    EXPECT_EQ(pages[0][1].Valore, "Mario Rossi 09:07 05-03-2026");
    EXPECT_EQ(pages[0][2].Tipo, 'F');
    // The stored element holds no picture; expansion copies in the signature from CoverParam.
    EXPECT_EQ(pages[0][2].Valore, CoverParam.FirmaImmagine);
    EXPECT_EQ(pages[0][2].Height, 600);
    EXPECT_EQ(pages[0][3].Tipo, 'O');
    EXPECT_EQ(pages[0][3].Width, 600);
    EXPECT_EQ(pages[1][0].Valore, "2/7 giovedì 5 marzo 2026");
}

// The band begins at the bottom of the first growing box, 1000 + 50, and is as deep as the growth,
// 2 × 50. Only elements that start strictly inside it move, each by the full 100, so those at 1050
// and 1150 stay.
TEST_F(CoverExpansion, FirstGrowingBoxPushesTheElementsInItsBand)
{
    // Three words, one per line, in a box one line high: two extra lines, band 1050..1150.
    const TRprMetaFile pages = expand({{
        textBox(1000, 60, 50, 'S', "primo secon terzo"),
        shape('O', 900, 0, 0, 100),    // above
        shape('O', 1050, 0, 0, 100),   // at the band's start
        shape('O', 1100, 0, 0, 100),   // inside
        shape('O', 1149, 0, 0, 100),   // inside
        shape('O', 1150, 0, 0, 100),   // at the band's end
        textBox(3000, 60, 50, 'S', "quarto quinto"),   // grows too, but only the first box counts
        shape('R', 3075, 0, 10, 100),
    }});
    ASSERT_EQ(pages.size(), 1u);
    const TPageMF& page = pages[0];
    // Three lines from the first box, five shapes, two lines from the second box and the frame.
    ASSERT_EQ(page.size(), 11u);
    const std::vector<AnsiString> words{"primo ", "secon ", "terzo"};
    // Each line becomes an element of its own, 50 high, stacked from the top of the box.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(page[i].Valore, words[i]);
        EXPECT_EQ(page[i].Top, 1000 + 50 * static_cast<int>(i));
        EXPECT_EQ(page[i].Height, 1050 + 50 * static_cast<int>(i));
        EXPECT_EQ(page[i].Left, 100);
        EXPECT_EQ(page[i].Width, 160);
    }
    EXPECT_EQ(page[3].Top, 900);
    EXPECT_EQ(page[4].Top, 1050);
    EXPECT_EQ(page[5].Top, 1200);
    // A horizontal line has its bottom equal to its top, so both must move together or it would
    // turn into a tall element.
    EXPECT_EQ(page[5].Height, 1200);
    EXPECT_EQ(page[6].Top, 1249);
    EXPECT_EQ(page[7].Top, 1150);
    EXPECT_EQ(page[8].Valore, "quarto ");
    EXPECT_EQ(page[9].Valore, "quinto");
    EXPECT_EQ(page[9].Top, 3050);
    EXPECT_EQ(page[10].Tipo, 'R');
    // The second box grows by one line, from 3050 to 3100. The frame at 3075 lies in that stretch
    // and would land at 3125 if this growth pushed too.
    EXPECT_EQ(page[10].Top, 3075);
}

// The whole text stays on the one line the box has room for, although it is wider than the box,
// and the bottom stays at 1050. Hiding the part that sticks out is left to the drawing, which
// clips.
TEST_F(CoverExpansion, BoxThatDoesNotGrowCutsAndMovesNothing)
{
    const TRprMetaFile pages = expand({{
        textBox(1000, 60, 50, ' ', "primo secon terzo"),
        shape('O', 1100, 0, 0, 100),
    }});
    ASSERT_EQ(pages[0].size(), 2u);
    EXPECT_EQ(pages[0][0].Valore, "primo secon terzo");
    EXPECT_EQ(pages[0][0].Height, 1050);
    EXPECT_EQ(pages[0][1].Top, 1100);
}

TEST_F(CoverExpansion, CoverWithoutRowsHasNoPage)
{
    // The list starts with one page, so the check shows that a cover without rows empties it. That
    // still counts as success.
    TRprMetaFile pages{{}};
    EXPECT_TRUE(ExpandCover(conn.get(), 1, FixedMetrics{}, pages));
    EXPECT_TRUE(pages.empty());
}

// --- DrawCoverPage -------------------------------------------------------------------------------

// At 254 pixels per inch one pixel is a tenth of a millimetre: coordinates read directly.
class CoverDrawing : public ::testing::Test {
protected:
    // Draws on a white square of 1200 pixels, that is 120 mm, so elements meant to be seen must
    // keep their coordinates below 1200.
    QImage draw(const TPageMF& page, TCoverOffsets offsets = {})
    {
        QImage image(1200, 1200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        DrawCoverPage(page, painter, 254, 254, offsets);
        // The return hands the image over before the local painter is destroyed, so the painter
        // has to let go of it first.
        painter.end();
        return image;
    }
    // A pixel counts as ink when its grey value is under 128. Pure red gives 87 and pure green
    // 127, so coloured pictures count as well as black lines.
    static bool ink(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }
    // The columns with ink within the rows top..bottom: first and last, nothing when none.
    static std::optional<std::pair<int, int>> inkColumns(const QImage& image, int top, int bottom)
    {
        int first = -1;
        int last = -1;
        // Columns run from left to right, so the last hit is the rightmost. One dark pixel settles
        // a column, and the row numbered bottom is not looked at.
        for (int x = 0; x < image.width(); ++x)
            for (int y = top; y < bottom; ++y)
                if (ink(image, x, y)) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        if (first < 0)
            return std::nullopt;
        return std::make_pair(first, last);
    }
    // Pixels with ink outside every one of `allowed`.
    static int inkOutside(const QImage& image, const std::vector<QRect>& allowed)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (ink(image, x, y) &&
                    std::none_of(allowed.begin(), allowed.end(), [&](const QRect& r) { return r.contains(x, y); }))
                    ++n;
        return n;
    }
};

// The box spans 100 to 900 across and is 100 high. At 20 points the characters are about 20 × 254
// / 72 = 70 pixels tall, so they fit in it.
TCampoMF drawnText(char align, const AnsiString& text, int top = 100)
{
    TCampoMF e = laidOut(textBox(top, 800, 100, ' ', text));
    e.Font.Size = 20;
    e.Align = align;
    return e;
}

TEST_F(CoverDrawing, TextsAnchorLeftCentreAndRight)
{
    const QImage left = draw({drawnText('L', "MMMM")});
    const QImage centre = draw({drawnText('C', "MMMM")});
    const QImage right = draw({drawnText('R', "MMMM")});
    const auto l = inkColumns(left, 100, 200);
    const auto c = inkColumns(centre, 100, 200);
    const auto r = inkColumns(right, 100, 200);
    ASSERT_TRUE(l && c && r);
    // The text keeps at least a pixel away from the box edges at 100 and 900. Up to 12 more pixels
    // are allowed for the blank that a font leaves beside its glyphs.
    EXPECT_GE(l->first, 101);
    EXPECT_LE(l->first, 101 + 12);
    EXPECT_NEAR((c->first + c->second) / 2.0, 500.0, 6.0);
    EXPECT_LE(r->second, 898);
    EXPECT_GE(r->second, 898 - 12);
    // The same width of ink wherever it is anchored.
    EXPECT_NEAR(r->second - r->first, l->second - l->first, 2);
    // An alignment letter other than L, C and R draws nothing.
    EXPECT_FALSE(inkColumns(draw({drawnText('X', "MMMM")}), 0, 1200));
}

TEST_F(CoverDrawing, TextsAreClippedToTheirBox)
{
    // 200 wide letters run far past the 800 pixels of the box, so clipping is tested on the right
    // as well as at the bottom.
    TCampoMF e = drawnText('L', AnsiString(200, 'W'));
    e.Height = 150;   // the box ends above the glyphs' lower part
    const QImage image = draw({e});
    EXPECT_TRUE(inkColumns(image, 100, 150));
    // A QRect made from two points includes both, so 899 and 149 are the last pixels of a box that
    // ends at 900 and 150.
    EXPECT_EQ(inkOutside(image, {QRect(QPoint(100, 100), QPoint(899, 149))}), 0);
}

TEST_F(CoverDrawing, LinesAndFramesWithTheirPen)
{
    TCampoMF horizontal = laidOut(shape('O', 100, 100, 0, 400, 6));
    // Red sits in the lowest byte of the colour value, the reverse of the order in a QRgb.
    horizontal.Color = 0x0000FF;   // red
    const TCampoMF vertical = laidOut(shape('V', 300, 700, 400, 0, 6));
    const TCampoMF frame = laidOut(shape('R', 800, 100, 300, 400, 10));
    const QImage image = draw({horizontal, vertical, frame});

    EXPECT_EQ(QColor(image.pixel(300, 100)), QColor(255, 0, 0));
    // With a pen of 6 the line reaches only a few pixels to either side of row 100, so row 110
    // must be white.
    EXPECT_FALSE(ink(image, 300, 110));
    EXPECT_FALSE(ink(image, 90, 100));
    EXPECT_TRUE(ink(image, 700, 500));
    EXPECT_FALSE(ink(image, 710, 500));
    EXPECT_FALSE(ink(image, 700, 290));
    // The frame lies inside its rectangle 100..500 × 800..1100.
    EXPECT_EQ(inkOutside(image, {QRect(QPoint(0, 0), QPoint(1199, 799)), QRect(QPoint(100, 800), QPoint(499, 1099))}), 0);
    // A pen of 10 laid inside the rectangle fills columns 100 to 109 and 490 to 499, and rows 800
    // to 809 and 1090 to 1099. The four samples are the innermost pixels of each side, so a
    // thinner pen or one centred on the edge would miss them.
    EXPECT_TRUE(ink(image, 109, 950));
    EXPECT_TRUE(ink(image, 490, 950));
    EXPECT_TRUE(ink(image, 300, 809));
    EXPECT_TRUE(ink(image, 300, 1090));
    EXPECT_FALSE(ink(image, 300, 950));
}

TEST_F(CoverDrawing, OffsetsMoveEveryElement)
{
    // Offsets are subtracted, the horizontal one first: the line from 300 to 500 at row 300
    // appears from 260 to 460 at row 200. The samples at 455 and 465 stand on either side of its
    // new end.
    const QImage image = draw({laidOut(shape('O', 300, 300, 0, 200, 4))}, TCoverOffsets{40, 100});
    EXPECT_TRUE(ink(image, 300, 200));
    EXPECT_FALSE(ink(image, 300, 300));
    EXPECT_FALSE(ink(image, 250, 200));
    EXPECT_TRUE(ink(image, 455, 200));
    EXPECT_FALSE(ink(image, 465, 200));
}

TEST_F(CoverDrawing, PicturesAreStretchedAndBadOnesSkipped)
{
    TCampoMF picture = laidOut(shape('G', 100, 100, 200, 300));
    picture.Valore = bitmapBytes(Qt::red);
    TCampoMF broken = laidOut(shape('G', 400, 100, 200, 300));
    broken.Valore = "BMnon una bitmap";
    TCampoMF huge = laidOut(shape('F', 700, 100, 200, 300));
    // A header that claims 20000 × 20000 pixels.
    huge.Valore = bitmapBytes(Qt::green);
    // Bytes 18 to 25 of a bitmap hold width and height, and 20 4E 00 00 (hex) is 20000 in
    // little-endian order. The explicit length of 8 is needed because the literal contains zero
    // bytes, at which a plain conversion would stop.
    huge.Valore.replace(18, 8, std::string("\x20\x4E\x00\x00\x20\x4E\x00\x00", 8));
    TCampoMF emptySignature = laidOut(shape('F', 1000, 100, 100, 300));
    // Comes after the unreadable pictures to show that skipping one does not end the page.
    const TCampoMF after = laidOut(shape('O', 1150, 100, 0, 300, 4));

    const QImage image = draw({picture, broken, huge, emptySignature, after});
    // The two samples lie near opposite corners, so the 4 × 4 picture must have been stretched
    // over the whole 300 × 200 box.
    EXPECT_EQ(QColor(image.pixel(110, 110)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(image.pixel(390, 290)), QColor(255, 0, 0));
    EXPECT_FALSE(ink(image, 410, 200));
    EXPECT_EQ(inkOutside(image, {QRect(QPoint(100, 100), QPoint(399, 299)), QRect(QPoint(90, 1140), QPoint(410, 1160))}), 0);
    EXPECT_TRUE(ink(image, 200, 1150));
}

// What these rows paint is not checked; the test passes when drawing returns at all and leaves the
// image its size.
TEST_F(CoverDrawing, DamagedRowsDrawWithoutHarm)
{
    TCampoMF tiny = drawnText('L', "minuscolo");
    tiny.Font.Size = 0;
    TCampoMF hugeFont = drawnText('C', "enorme", 400);
    hugeFont.Font.Size = 2'000'000'000;
    TCampoMF negative = laidOut(shape('R', 700, 500, -300, -300, -5));
    // Adding 100 to 2'000'000'000 still fits in 32 bits, so laidOut does not overflow. Multiplied
    // by the 254 pixels per inch, such a coordinate would no longer fit.
    TCampoMF farAway = laidOut(shape('G', 2'000'000'000, -2'000'000'000, 100, 100));
    farAway.Valore = bitmapBytes(Qt::red);
    TCampoMF unknown = laidOut(shape('Z', 100, 100, 500, 500, 10));
    const QImage image = draw({tiny, hugeFont, negative, farAway, unknown});
    EXPECT_EQ(image.size(), QSize(1200, 1200));
}

// --- Printing ------------------------------------------------------------------------------------

class CoverPrinting : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The functions under test take a cover's ID but no connection, so the shared client must
        // be in place before they are called.
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        // Cover 2 gets no layout rows and serves the tests for a cover without pages.
        db.exec("INSERT INTO Covers (ID, Nome) VALUES (1, 'Due pagine'), (2, 'Vuota')");
        TPageMF first{textBox(200, 1500, 60, 'S', "Alla cortese attenzione di @@<DESTINATARIO>@@, pagina @@<NUMEROPAGINA>@@"),
                      shape('R', 100, 100, 1000, 1900, 5)};
        TPageMF second{shape('O', 1500, 100, 0, 1900, 10)};
        SaveCoverLayout(SharedMySQLClient(), 1, {first, second});
        savedTimeout = officeTimeout();
    }
    // Runs before the fixture's members are destroyed, so the client disconnects while the test
    // database still exists.
    void TearDown() override
    {
        officeTimeout() = savedTimeout;
        DisconnectDatabase(SharedMySQLClientSlot());
    }
    // Counts files in all subfolders but not the folders themselves. Tests compare it with 0 to
    // show that a call, whether it succeeded or failed, left none of its temporary files behind.
    std::size_t tempFiles() const
    {
        std::size_t n = 0;
        for (const auto& entry : fs::recursive_directory_iterator(orv::paths::privateTempFolder()))
            n += entry.is_regular_file() ? 1 : 0;
        return n;
    }
    orv::test::TempHome home;
    orv::test::ScopedFakePrinting printing;
    orv::test::TestDatabase db;
    std::chrono::milliseconds savedTimeout{};
};

TEST_F(CoverPrinting, OutputFileGetsEveryPageWithoutAQueue)
{
    const fs::path pdf = home.root() / "anteprima.pdf";
    // No queue of that name exists: a document written to a file needs none.
    EXPECT_TRUE(RenderCoverOnPrinter(1, "BXFaxPrinter", pdf.string()));
    const std::string bytes = orv::test::readFile(pdf);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_TRUE(printing.state->jobs.empty());
    // The checks above need no outside tool, so they run even where the rest is skipped.
    if (!orv::test::onPath("pdfinfo"))
        ORV_SKIP_WITHOUT_TOOL("pdfinfo (poppler-utils)");
    EXPECT_EQ(orv::test::pdfPageCount(bytes), 2);
    EXPECT_EQ(orv::test::pdfInfo(bytes)["Title"], "OrvantoFaxCover");
    // Page 2 carries its line 150 mm down, drawn 1 mm thick.
    const QImage page2 = orv::test::pdfPageImage(bytes, 2, 254);
    EXPECT_LT(qGray(page2.pixel(1000, 1500)), 128);
    EXPECT_GT(qGray(page2.pixel(1000, 1530)), 128);
}

TEST_F(CoverPrinting, CoverWithoutPagesPrintsNothing)
{
    const fs::path pdf = home.root() / "vuota.pdf";
    EXPECT_FALSE(RenderCoverOnPrinter(2, "BXFaxPrinter", pdf.string()));
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_FALSE(RenderCoverOnPrinter(2, "Ufficio", ""));
    EXPECT_TRUE(printing.state->jobs.empty());

    // Old contents in both strings show that the call clears them. A false result with an empty
    // error means there was nothing to print, as opposed to a failure, which gives a reason.
    AnsiString data = "vecchi";
    AnsiString error = "vecchio";
    EXPECT_FALSE(RenderCoverToPostScript(2, data, error));
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(error.empty());
    // No row in Covers has the ID 0, and the outcome is the same as for a cover without pages.
    EXPECT_FALSE(RenderCoverToPostScript(0, data, error));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(tempFiles(), 0u);
}

TEST_F(CoverPrinting, FailureWhilePrintingAbortsTheDocument)
{
    // Without its table the layout cannot be read. RenderCoverOnPrinter lets the exception out,
    // while RenderCoverToPostScript catches it and returns its text as the error; neither leaves a
    // file.
    db.exec("DROP TABLE CoverDati");
    const fs::path pdf = home.root() / "anteprima.pdf";
    EXPECT_THROW((void)RenderCoverOnPrinter(1, "BXFaxPrinter", pdf.string()), EMySqlError);
    EXPECT_FALSE(fs::exists(pdf));
    AnsiString data;
    AnsiString error;
    EXPECT_FALSE(RenderCoverToPostScript(1, data, error));
    EXPECT_NE(error.find("MySQL Fatal Error"), std::string::npos) << error;
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(tempFiles(), 0u);
}

TEST_F(CoverPrinting, PostScriptOfTwoPagesOnA4)
{
    if (!orv::test::onPath("pdftops"))
        ORV_SKIP_WITHOUT_TOOL("pdftops (poppler-utils)");
    AnsiString data;
    AnsiString error;
    ASSERT_TRUE(RenderCoverToPostScript(1, data, error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(data.substr(0, 4), "%!PS");
    EXPECT_NE(data.find("%%Pages: 2"), std::string::npos);
    // A4 is 210 × 297 mm, which is 595.28 × 841.89 points, rounded here to whole numbers.
    EXPECT_NE(data.find("%%BoundingBox: 0 0 595 842"), std::string::npos);
    EXPECT_EQ(tempFiles(), 0u);
}

struct StubCase {
    const char* name;
    const char* script;
};
// CoverPrinting already derives from the test base class, so only the parameter interface is
// added. TestWithParam would bring in that base a second time.
class PdftopsStubs : public CoverPrinting, public ::testing::WithParamInterface<StubCase> {};

TEST_P(PdftopsStubs, GiveTheReasonAndLeaveNoFile)
{
    orv::test::stubTool(home, "pdftops", GetParam().script);
    // Short enough that the stub sleeping for 600 seconds is given up quickly. TearDown restores
    // the former value.
    officeTimeout() = std::chrono::milliseconds(1500);
    AnsiString data;
    AnsiString error;
    EXPECT_FALSE(RenderCoverToPostScript(1, data, error));
    EXPECT_TRUE(data.empty());
    // Finding the text at position 0 tests for a prefix; what follows the first line may differ
    // from one failure to another.
    EXPECT_EQ(error.rfind("Impossibile convertire la copertina in PostScript (pdftops).\r\n", 0), 0u) << error;
    EXPECT_EQ(tempFiles(), 0u);
}

// The second stub reports success but produces no output, so an exit status of 0 alone must not
// count as a conversion.
INSTANTIATE_TEST_SUITE_P(Stubs, PdftopsStubs, ::testing::Values(
    StubCase{"fails", "exit 1"},
    StubCase{"writes_nothing", "exit 0"},
    StubCase{"outlasts_the_time_out", "sleep 600"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoverPrinting, MissingPdftopsIsNamed)
{
    // The test creates no such folder, so the search for pdftops finds nothing.
    home.setEnv("PATH", (home.root() / "vuota").string());
    AnsiString data;
    AnsiString error;
    EXPECT_FALSE(RenderCoverToPostScript(1, data, error));
    EXPECT_NE(error.find("installare poppler-utils"), std::string::npos) << error;
    EXPECT_EQ(tempFiles(), 0u);
}

TEST_F(CoverPrinting, LaidOutPagesGoToTheDefaultQueueOneSheetEach)
{
    // The pages are handed over already laid out, without the database. The middle one is empty
    // and must still take a sheet, hence the three pages expected in the PDF.
    const TRprMetaFile pages{{laidOut(shape('O', 100, 100, 0, 500, 5))}, {}, {laidOut(textBox(300, 1000, 60, ' ', "Rapporto"))}};
    EXPECT_TRUE(PrintCoverPages("Rapporto fax", pages));
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    EXPECT_EQ(printing.state->jobs[0].queue, "Ufficio");
    EXPECT_EQ(printing.state->jobs[0].title, "Rapporto fax");
    if (!orv::test::onPath("pdfinfo"))
        ORV_SKIP_WITHOUT_TOOL("pdfinfo (poppler-utils)");
    EXPECT_EQ(orv::test::pdfPageCount(printing.state->jobs[0].pdf), 3);
}

// An empty list is an ordinary false, while a job the queue refuses raises an exception that
// carries the queue's own reason. After the refusal the printer must no longer be in the middle of
// a document, and no temporary file may remain.
TEST_F(CoverPrinting, NoPagesOrARefusedJob)
{
    EXPECT_FALSE(PrintCoverPages("Rapporto fax", {}));
    printing.state->refusal = "Coda sospesa";
    try {
        (void)PrintCoverPages("Rapporto fax", {{laidOut(shape('O', 100, 100, 0, 500, 5))}});
        // Reached only if the call returns normally; without it a refusal that went unnoticed
        // would pass.
        ADD_FAILURE() << "no exception";
    } catch (const EOrvanto& e) {
        EXPECT_NE(std::string(e.what()).find("Coda sospesa"), std::string::npos);
    }
    EXPECT_TRUE(printing.state->jobs.empty());
    EXPECT_FALSE(CurrentPrinter().Printing());
    EXPECT_EQ(tempFiles(), 0u);
}

// --- The shipped cover ---------------------------------------------------------------------------

// What a correspondent reads on the demo office's cover: every line of the recipient's fields on a
// line of its own, in order, one below the other, and no text running past its box.
struct ShippedCoverCase {
    const char* name;
    AnsiString recipient;
    AnsiString attention;
    std::vector<QString> lines;   // expected top to bottom, each a whole line of the page
};

// GoogleTest finds this overload by the argument's type and prints the case's name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const ShippedCoverCase& c, std::ostream* os) { *os << c.name; }

// Joins the page's lines for the failure message, so that a missing line can be compared with what
// was actually printed.
std::string pageText(const std::vector<orv::test::PageTextLine>& page)
{
    std::string text;
    for (const orv::test::PageTextLine& line : page)
        text += line.text.toStdString() + '\n';
    return text;
}

class ShippedCover : public ::testing::TestWithParam<ShippedCoverCase> {
protected:
    void SetUp() override
    {
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        savedParam = CoverParam;
        savedExtra = ExtraPages;
        CoverParam = TCoverParam{};
        CoverParam.Organizzazione = "Studio Martini S.r.l.";
        CoverParam.FaxMittente = "02 7654321";
        CoverParam.FaxDestinatario = "02 2401234";
        CoverParam.Oggetto = "Offerta n. 118/2026";
        CoverParam.Note = "Vi inviamo l'offerta richiesta.";
        // With the cover's own single page this makes the total of 3 that the expected lines show.
        ExtraPages = 2;
    }
    void TearDown() override
    {
        CoverParam = savedParam;
        ExtraPages = savedExtra;
        DisconnectDatabase(SharedMySQLClientSlot());
    }
    // Tenths of a millimetre on the sheet in points, as Ghostscript measures.
    static double points(int tenths) { return tenths * 72.0 / 254.0; }

    orv::test::TempHome home;
    orv::test::ScopedFakePrinting printing;
    orv::test::TestDatabase db{orv::test::TestDatabase::Content::SchemaAndDemo};
    TCoverParam savedParam;
    int savedExtra = 0;
};

// The cover is rendered twice. The PDF gives each line's text and position; the PostScript is then
// only searched for ink at those same positions.
TEST_P(ShippedCover, ShowsEveryLineOfTheRecipientInsideTheMargins)
{
    if (!orv::test::onPath("gs"))
        ORV_SKIP_WITHOUT_TOOL("gs (ghostscript)");
    if (!orv::test::onPath("pdftops"))
        ORV_SKIP_WITHOUT_TOOL("pdftops (poppler-utils)");
    const ShippedCoverCase& c = GetParam();
    CoverParam.Destinatario = c.recipient;
    CoverParam.AttenzioneDi = c.attention;
    const int cover = std::stoi(db.scalar("SELECT ID FROM Covers WHERE Nome = 'Copertina standard'"));

    // The page as drawn, read by Ghostscript: the PostScript made from it names its glyphs by
    // number only, so its text cannot be read back.
    const fs::path pdf = home.root() / "copertina.pdf";
    ASSERT_TRUE(RenderCoverOnPrinter(cover, "BXFaxPrinter", pdf.string()));
    const std::vector<orv::test::PageTextLine> page = orv::test::pdfTextLines(orv::test::readFile(pdf), 1);

    // Every text lies inside the frame (15 to 195 mm), and one that starts at the recipient's
    // column (20 mm) ends by its box's right edge (190 mm), where a cut text would run on.
    for (const orv::test::PageTextLine& line : page) {
        // 150 tenths of a millimetre are 150 × 72 / 254 = 42.5 points. The margin checks allow one
        // point for rounding and for how glyph edges are measured.
        EXPECT_GE(line.left, points(150) - 1) << line.text.toStdString();
        EXPECT_LE(line.right, points(1950) + 1) << line.text.toStdString();
        if (std::abs(line.left - points(200)) <= 2) {
            EXPECT_LE(line.right, points(1900) + 1) << line.text.toStdString();
        }
    }
    // Holds pointers into page, which is const and outlives them, so they stay valid.
    std::vector<const orv::test::PageTextLine*> found;
    for (const QString& expected : c.lines) {
        const auto it = std::find_if(page.begin(), page.end(), [&](const auto& l) { return l.text.trimmed() == expected; });
        // Stops the test before the iterator is used, since a missing line gives the end position.
        ASSERT_NE(it, page.end()) << "missing line: " << expected.toStdString() << "\npage:\n" << pageText(page);
        EXPECT_NEAR(it->left, points(200), 2) << expected.toStdString();
        // Below the line before it by at least the characters' height (12 points): no overlap.
        if (!found.empty()) {
            // Baselines are measured downwards from the top of the sheet, so a later line has the
            // larger value.
            EXPECT_GE(it->baseline - found.back()->baseline, 12.0) << expected.toStdString();
        }
        found.push_back(&*it);
    }

    // The PostScript stored for the server shows the same lines where the page has them.
    AnsiString ps;
    AnsiString error;
    ASSERT_TRUE(RenderCoverToPostScript(cover, ps, error)) << error;
    constexpr int dpi = 100;
    const QImage image = orv::test::postScriptPageImage(ps, dpi);
    ASSERT_FALSE(image.isNull());
    // Converts points to pixels and drops the fraction: 72 points become pixel 100 at this
    // resolution.
    const auto pixel = [](double pt) { return static_cast<int>(pt * dpi / 72.0); };
    for (const orv::test::PageTextLine* line : found) {
        bool ink = false;
        // Searches from 8 points above the baseline, about 11 pixels, down to the baseline itself,
        // where the body of the letters stands. The test on ink in both conditions ends the two
        // loops at the first dark pixel.
        for (int y = pixel(line->baseline - 8); y <= pixel(line->baseline) && !ink; ++y)
            for (int x = pixel(line->left); x <= pixel(line->right) && !ink; ++x)
                ink = qGray(image.pixel(x, y)) < 128;
        EXPECT_TRUE(ink) << "no ink for: " << line->text.toStdString();
    }
}

const AnsiString pickedAddress = "Spett.le\r\nEdilnord S.p.A.\r\nVia dell'Industria 14\r\n20099 - Sesto San Giovanni (MI)";

// The label stands only before the first line of a field; the following lines start at the same
// left edge without it. The recipient's box therefore shows 4 + 1 + 1 = 6 lines in the first case
// and 4 + 1 + 3 = 8 in the second, and the subject, page total and note must still appear below,
// in that order.
INSTANTIATE_TEST_SUITE_P(Recipients, ShippedCover, ::testing::Values(
    ShippedCoverCase{"address_picked_from_the_book", pickedAddress, "Ufficio acquisti",
                     {QStringLiteral("Destinatario: Spett.le"), QStringLiteral("Edilnord S.p.A."),
                      QStringLiteral("Via dell'Industria 14"), QStringLiteral("20099 - Sesto San Giovanni (MI)"),
                      QStringLiteral("Numero di fax: 02 2401234"),
                      QStringLiteral("Alla cortese attenzione di: Ufficio acquisti"),
                      QStringLiteral("Oggetto: Offerta n. 118/2026"),
                      QStringLiteral("Pagine totali, compresa la presente: 3"),
                      QStringLiteral("Vi inviamo l'offerta richiesta.")}},
    // More lines than the box holds: it grows, and what lies under it moves down.
    ShippedCoverCase{"address_and_attention_grow_the_box", pickedAddress,
                     "Ing. Luca Ferrari\r\nResponsabile commerciale\r\nUfficio acquisti",
                     {QStringLiteral("Destinatario: Spett.le"), QStringLiteral("Edilnord S.p.A."),
                      QStringLiteral("Via dell'Industria 14"), QStringLiteral("20099 - Sesto San Giovanni (MI)"),
                      QStringLiteral("Numero di fax: 02 2401234"),
                      QStringLiteral("Alla cortese attenzione di: Ing. Luca Ferrari"),
                      QStringLiteral("Responsabile commerciale"), QStringLiteral("Ufficio acquisti"),
                      QStringLiteral("Oggetto: Offerta n. 118/2026"),
                      QStringLiteral("Pagine totali, compresa la presente: 3"),
                      QStringLiteral("Vi inviamo l'offerta richiesta.")}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
