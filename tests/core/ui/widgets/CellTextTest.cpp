#include "CellText.h"

#include <QApplication>
#include <QGlyphRun>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

using orv::ui::CellText;

namespace {

constexpr QSize cellSize(300, 17);
constexpr QPoint baseline(2, 13);

struct Target {
    const char* name;
    const char* family;   // null: the application's font, as the lists use it
    int pointSize;        // 0: the family's own
    bool bold;
    qreal scale;
};

void PrintTo(const Target& t, std::ostream* os)
{
    *os << t.name;
}

QFont fontOf(const Target& t)
{
    QFont font = t.family ? QFont(QString::fromLatin1(t.family)) : QApplication::font();
    if (t.pointSize > 0)
        font.setPointSize(t.pointSize);
    font.setBold(t.bold);
    return font;
}

QImage canvas(qreal scale, QSize size = cellSize)
{
    QImage image(size * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(252, 252, 246));
    return image;
}

// One cell painted as the grid paints a text cell: clipped to the cell, in the font and pen.
QImage paintCell(const QFont& font, qreal scale, int width, const std::function<void(QPainter&)>& draw)
{
    QImage image = canvas(scale, QSize(width + 40, cellSize.height()));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(20, 30, 90));
    painter.setClipRect(QRect(0, 0, width, cellSize.height()));
    draw(painter);
    return image;
}

// A picture of a cell as the grid keeps it: the image is the cell, filled with its background.
QImage paintPicture(const QFont& font, qreal scale, int width, const QColor& pen, const QColor& back,
                    const std::function<void(QPainter&)>& draw)
{
    QImage image(QSize(width, cellSize.height()) * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(back);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(pen);
    draw(painter);
    return image;
}

// Pen and background pairs of a list: plain, highlighted, the multi-selection's.
const std::pair<QColor, QColor> colours[] = {
    {QColor(0, 0, 0), QColor(255, 255, 255)},
    {QColor(255, 255, 255), QColor(48, 140, 198)},
    {QColor(20, 30, 90), QColor(128, 0, 0)},
};

QImage byDrawText(const QFont& font, qreal scale, const QString& text, int width = cellSize.width())
{
    return paintCell(font, scale, width, [&](QPainter& p) { p.drawText(baseline, text); });
}

QImage byCellText(CellText& cells, const QFont& font, qreal scale, const QString& text, int width = cellSize.width())
{
    return paintCell(font, scale, width, [&](QPainter& p) { cells.draw(p, baseline, text, width); });
}

// Texts of a message list: senders, subjects with Italian letters, dates, pairs that kern.
const QString fastTexts[] = {
    QStringLiteral("Oggetto del messaggio 123456"),
    QStringLiteral("mittente517@cliente.it"),
    QStringLiteral("rossi@studio.it; Bianchi Verdi <verdi@esempio.com>"),
    QStringLiteral("15-12-2026 13:40:05"),
    QStringLiteral("Perché è così già più, Èra Ìo Òra Ùltimo"),
    QStringLiteral("AVA To Wa Ty Yo LT PA Va. Fw: RE: «Preventivo» n° 42/B – 12,50 € (IVA inclusa)"),
    QStringLiteral("   spazi all'inizio e alla coda   "),
    QStringLiteral("x"),
};

// Texts that need Qt's layout, in any font.
const QString drawTextTexts[] = {
    QStringLiteral("مرحبا بالعالم"),                     // Arabic: joined, right to left
    QStringLiteral("שלום עולם"),                         // Hebrew: right to left
    QStringLiteral("Perche\u0301 cosi\u0300"),           // combining accents
    QStringLiteral("Ciao \U0001F600 a tutti"),           // a surrogate pair
    QStringLiteral("colonna\tcolonna"),                  // a tab
    QStringLiteral("riga\u2028riga"),                    // a line separator
    QStringLiteral("a\u200Db soft\u00ADhyphen"),         // format characters
    QStringLiteral("漢字 nel testo"),                     // a character the font lacks
    QStringLiteral("abc\u0001def"),                      // a control character
};

class CellTextPixels : public ::testing::TestWithParam<Target> {};

TEST_P(CellTextPixels, GlyphRunsDrawWhatDrawTextDraws)
{
    const Target& t = GetParam();
    const QFont font = fontOf(t);
    CellText cells;
    for (const QString& text : fastTexts) {
        const CellText::Counters before = cells.counters();
        EXPECT_EQ(byCellText(cells, font, t.scale, text), byDrawText(font, t.scale, text)) << text.toStdString();
        EXPECT_EQ(cells.counters().runs, before.runs + 1) << "left to drawText: " << text.toStdString();
    }
    // A second time from the filled tables.
    for (const QString& text : fastTexts)
        EXPECT_EQ(byCellText(cells, font, t.scale, text), byDrawText(font, t.scale, text)) << text.toStdString();
}

// On pictures of cells the glyphs are copied from tiles where no two share a pixel.
TEST_P(CellTextPixels, TilesOnPicturesGiveWhatDrawTextGives)
{
    const Target& t = GetParam();
    const QFont font = fontOf(t);
    CellText cells;
    for (const auto& [pen, back] : colours)
        for (int round = 0; round < 2; ++round)   // the second from the tiles made in the first
            for (const QString& text : fastTexts) {
                const int width = 160 + 70 * round;   // texts cut at the edge, or not
                EXPECT_EQ(paintPicture(font, t.scale, width, pen, back,
                                       [&](QPainter& p) { cells.draw(p, baseline, text, width, &back); }),
                          paintPicture(font, t.scale, width, pen, back, [&](QPainter& p) { p.drawText(baseline, text); }))
                    << text.toStdString() << " on " << back.name().toStdString();
            }
    EXPECT_GT(cells.counters().tiled, 0U);
    // Texts that need Qt's layout ignore the background.
    const CellText::Counters before = cells.counters();
    for (const QString& text : drawTextTexts) {
        const QColor back(255, 255, 255);
        EXPECT_EQ(paintPicture(font, t.scale, cellSize.width(), Qt::black, back,
                               [&](QPainter& p) { cells.draw(p, baseline, text, cellSize.width(), &back); }),
                  paintPicture(font, t.scale, cellSize.width(), Qt::black, back,
                               [&](QPainter& p) { p.drawText(baseline, text); }))
            << text.toStdString();
    }
    EXPECT_EQ(cells.counters().tiled, before.tiled);
}

// Glyph boxes that reach past a picture's edges are copied only where they lie on it: texts
// across the top, bottom and left edges, each cut at every width over its glyphs (a box that
// ends on the last column, or one past it), with glyphs that reach over the one before.
TEST_P(CellTextPixels, TilesAtThePicturesEdges)
{
    const Target& t = GetParam();
    const QFont font = fontOf(t);
    const auto& [pen, back] = colours[1];
    CellText cells;
    const QString texts[] = {QStringLiteral("ÀÉjgy|Q_"), QStringLiteral("AVAWAY Tj f) rn y, LT")};
    const QPoint baselines[] = {{2, 13}, {2, 5},   {2, 11},  {2, 12},  {2, 14},  {2, 15},
                                {2, 19}, {-1, 13}, {-2, 13}, {-3, 13}, {-5, 13}, {-1, 3}};
    for (const QString& text : texts)
        for (const QPoint& at : baselines)
            for (int width = 1; width <= 80; ++width)
                EXPECT_EQ(paintPicture(font, t.scale, width, pen, back,
                                       [&](QPainter& p) { cells.draw(p, at, text, width, &back); }),
                          paintPicture(font, t.scale, width, pen, back, [&](QPainter& p) { p.drawText(at, text); }))
                    << text.toStdString() << " at " << at.x() << "," << at.y() << " width " << width;
    EXPECT_GT(cells.counters().tiled, 0U);
}

// Pictures come from one image reused from cell to cell: a wide picture, then a narrow one in
// other colours, then a wider one again must each be exactly the cell drawn on its own.
TEST_P(CellTextPixels, PicturesEqualCellsDrawnOnTheirOwn)
{
    const Target& t = GetParam();
    const QFont font = fontOf(t);
    const QImage reference = canvas(t.scale);   // the resolution the expected cells are drawn at
    const QSize dpi(reference.logicalDpiX(), reference.logicalDpiY());
    CellText cells;
    const int widths[] = {230, 40, 120, 300, 17};
    std::size_t n = 0;
    for (const auto& [pen, back] : colours)
        for (const int width : widths) {
            ++n;
            for (const QString& text : {fastTexts[n % std::size(fastTexts)], drawTextTexts[n % std::size(drawTextTexts)]}) {
                const QSize size(width, cellSize.height());
                const QImage& scratch =
                    cells.drawPicture(font, pen, Qt::LeftToRight, size, t.scale, dpi, back, baseline, text);
                QImage picture = scratch.copy(QRect(QPoint(0, 0), (QSizeF(size) * t.scale).toSize()));
                QImage expected = paintPicture(font, t.scale, width, pen, back,
                                               [&](QPainter& p) { p.drawText(baseline, text); });
                ASSERT_EQ(picture.size(), expected.size()) << text.toStdString();
                EXPECT_EQ(picture.devicePixelRatio(), t.scale);
                // Compare pixels only: the reference image keeps the default resolution.
                expected.setDotsPerMeterX(picture.dotsPerMeterX());
                expected.setDotsPerMeterY(picture.dotsPerMeterY());
                EXPECT_EQ(picture, expected) << text.toStdString() << " width " << width << " on "
                                             << back.name().toStdString();
            }
        }
}

TEST_P(CellTextPixels, TextsNeedingLayoutGoToDrawText)
{
    const Target& t = GetParam();
    const QFont font = fontOf(t);
    CellText cells;
    for (const QString& text : drawTextTexts) {
        const CellText::Counters before = cells.counters();
        EXPECT_EQ(byCellText(cells, font, t.scale, text), byDrawText(font, t.scale, text)) << text.toStdString();
        EXPECT_EQ(cells.counters().fallbacks, before.fallbacks + 1) << "drawn as a run: " << text.toStdString();
    }
    // Ligatures and decorated fonts go to drawText too (whether a font has ligatures is its own).
    for (const QString& text : {QStringLiteral("ufficio affitto firma flusso"), QStringLiteral("Sottolineato")}) {
        QFont underlined = font;
        underlined.setUnderline(text.startsWith(u'S'));
        EXPECT_EQ(byCellText(cells, underlined, t.scale, text), byDrawText(underlined, t.scale, text))
            << text.toStdString();
    }
    // A right-to-left painter moves the final full stop to the left: drawText's.
    const QString latin = QStringLiteral("Fine.");
    const auto rtl = [&](const std::function<void(QPainter&)>& draw) {
        return paintCell(font, t.scale, cellSize.width(), [&](QPainter& p) {
            p.setLayoutDirection(Qt::RightToLeft);
            draw(p);
        });
    };
    const CellText::Counters before = cells.counters();
    EXPECT_EQ(rtl([&](QPainter& p) { cells.draw(p, baseline, latin, cellSize.width()); }),
              rtl([&](QPainter& p) { p.drawText(baseline, latin); }));
    EXPECT_EQ(cells.counters().fallbacks, before.fallbacks + 1);
}

TEST_P(CellTextPixels, LongTextsStopPastTheCellsEdge)
{
    const Target& t = GetParam();
    const QFont font = fontOf(t);
    CellText cells;
    const QString text = QStringLiteral("Oggetto del messaggio molto lungo che non entra nella colonna 1234567890");
    for (const int width : {1, 37, 90}) {
        EXPECT_EQ(byCellText(cells, font, t.scale, text, width), byDrawText(font, t.scale, text, width)) << width;
        QImage image = canvas(t.scale);
        QPainter painter(&image);
        painter.setFont(font);
        QList<quint32> glyphs;
        QList<QPointF> positions;
        ASSERT_TRUE(cells.layout(painter, text, width, glyphs, positions));
        EXPECT_LT(glyphs.size(), text.size()) << width;
        ASSERT_FALSE(positions.isEmpty());
        EXPECT_GE(positions.back().x(), width) << "the last glyph kept starts past the edge";
    }
}

// Random texts of Latin letters, digits and punctuation: where the tables lay a text out, it is
// Qt's layout glyph for glyph and position for position.
TEST_P(CellTextPixels, LayoutEqualsQtsOwnOnRandomTexts)
{
    const Target& t = GetParam();
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                            "    .,;:-_/@()'\"!?&%+*=<>[]#àèéìòùÀÈÉÌÒÙçñüöä«»€°–—’…");
    QImage image = canvas(t.scale);
    QPainter painter(&image);
    painter.setFont(fontOf(t));
    CellText cells;
    QRandomGenerator random(20261215);
    int laidOut = 0;
    for (int i = 0; i < 400; ++i) {
        QString text;
        const int length = 1 + static_cast<int>(random.bounded(30));
        for (int c = 0; c < length; ++c)
            text += alphabet[static_cast<qsizetype>(random.bounded(static_cast<quint32>(alphabet.size())))];
        QList<quint32> glyphs;
        QList<QPointF> positions;
        if (!cells.layout(painter, text, 1 << 20, glyphs, positions))
            continue;
        ++laidOut;
        QTextLayout layout(text, painter.font());
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        ASSERT_EQ(runs.size(), 1) << text.toStdString();
        EXPECT_EQ(runs.front().glyphIndexes(), glyphs) << text.toStdString();
        QList<QPointF> expected = runs.front().positions();
        for (QPointF& p : expected)
            p.setY(p.y() - runs.front().positions().front().y());
        EXPECT_EQ(expected, positions) << text.toStdString();
    }
    EXPECT_GT(laidOut, 0);
}

// Texts drawn straight onto the image the painter draws on, as a cell's picture would show
// them: the cell filled with its background, the text cut at every edge of the cell (long texts
// at the right, a text starting left of the cell, a row lower than its glyphs), nothing outside
// the cell touched; under a moved painter, clipped to the cell or not, glyphs from new tiles and
// from kept ones.
TEST_P(CellTextPixels, CellsDrawnInPlaceGiveWhatDrawTextGives)
{
    const Target& t = GetParam();
    const QFont font = fontOf(t);
    CellText cells;
    struct Cell {
        QRect rect;
        QPoint baseline;
    };
    const Cell cellsToDraw[] = {
        {QRect(10, 5, 160, 17), QPoint(12, 18)},
        {QRect(40, 30, 90, 17), QPoint(33, 43)},
        {QRect(5, 55, 200, 8), QPoint(7, 66)},
    };
    const auto draw = [&](bool inPlace, bool clipped, const QPoint& offset, const Cell& cell, const QString& text,
                          const QColor& pen, const QColor& back) {
        QImage image = canvas(t.scale, QSize(260, 90));
        QPainter painter(&image);
        painter.translate(offset);
        painter.setFont(font);
        painter.setPen(pen);
        if (inPlace) {
            if (clipped)
                painter.setClipRect(cell.rect);
            EXPECT_TRUE(cells.drawInCell(painter, cell.rect, back, cell.baseline, text, clipped));
        } else {
            painter.fillRect(cell.rect, back);
            painter.setClipRect(cell.rect);
            painter.drawText(cell.baseline, text);
        }
        painter.end();
        return image;
    };
    const CellText::Counters before = cells.counters();
    for (int round = 0; round < 2; ++round)
        for (const auto& [pen, back] : colours)
            for (const Cell& cell : cellsToDraw)
                for (const QString& text : fastTexts) {
                    const bool clipped = (round + text.size()) % 2 == 0;
                    const QPoint offset = round == 0 ? QPoint(0, 0) : QPoint(3, 7);
                    EXPECT_EQ(draw(true, clipped, offset, cell, text, pen, back),
                              draw(false, clipped, offset, cell, text, pen, back))
                        << text.toStdString() << " in " << cell.rect.x() << "," << cell.rect.y() << " on "
                        << back.name().toStdString() << (clipped ? " clipped" : "");
                }
    EXPECT_GT(cells.counters().tiled, before.tiled);
}

// A cell drawn in place keeps to the paint's area (the system clip a widget's paint has): one
// wholly inside is drawn, one wholly outside is done with nothing drawn, one across its edge is
// left to the caller, as is a cell off whole device pixels or a text that needs Qt's layout.
TEST_P(CellTextPixels, CellsInPlaceKeepToThePaintsArea)
{
    const Target& t = GetParam();
    const QFont font = fontOf(t);
    CellText cells;
    const QColor back(255, 255, 255);
    const QString text = fastTexts[0];
    struct Case {
        const char* name;
        QRect cell;
        QPointF offset;
        QString text;
        bool done;
        bool drawn;
    };
    const Case cases[] = {
        {"inside", QRect(10, 5, 160, 17), {}, text, true, true},
        {"outside", QRect(10, 50, 160, 17), {}, text, true, false},
        {"across", QRect(10, 30, 160, 17), {}, text, false, false},
        {"part of a pixel", QRect(10, 5, 160, 17), QPointF(0.25, 0), text, false, false},
        {"right to left", QRect(10, 5, 160, 17), {}, drawTextTexts[1], false, false},
    };
    for (const Case& c : cases) {
        QImage image = canvas(t.scale, QSize(260, 90));
        const QImage before = image.copy();
        image.paintEngine()->setSystemClip(QRegion(QRect(QPoint(0, 0), QSize(260, 40) * t.scale)) +
                                           QRegion(QRect(QPoint(200, 40) * t.scale, QSize(20, 20) * t.scale)));
        QPainter painter(&image);
        painter.translate(c.offset);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QPoint at = c.cell.topLeft() + QPoint(2, 13);
        EXPECT_EQ(cells.drawInCell(painter, c.cell, back, at, c.text, false), c.done) << c.name;
        painter.end();
        image.paintEngine()->setSystemClip(QRegion());
        if (!c.drawn) {
            EXPECT_EQ(image, before) << c.name;
            continue;
        }
        QImage expected = before.copy();
        QPainter reference(&expected);
        reference.setFont(font);
        reference.setPen(Qt::black);
        reference.fillRect(c.cell, back);
        reference.setClipRect(c.cell);
        reference.drawText(at, c.text);
        reference.end();
        EXPECT_EQ(image, expected) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, CellTextPixels,
                         ::testing::Values(Target{"AppPlain1x", nullptr, 0, false, 1.0},
                                           Target{"AppBold1x", nullptr, 0, true, 1.0},
                                           Target{"AppPlain2x", nullptr, 0, false, 2.0},
                                           Target{"AppBold2x", nullptr, 0, true, 2.0},
                                           Target{"LiberationSans11", "Liberation Sans", 11, false, 1.0},
                                           Target{"LiberationSerifBold2x", "Liberation Serif", 10, true, 2.0}),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

TEST(CellText, AnotherFontReplacesTheTablesOfTheOldOne)
{
    CellText cells;
    QImage image = canvas(1);
    QPainter painter(&image);
    const QString text = QStringLiteral("Oggetto: Perché no");
    const auto drawIn = [&](const QFont& font) {
        painter.setFont(font);
        cells.draw(painter, baseline, text, cellSize.width());
        return painter.font();
    };
    QFont plain = QApplication::font();
    QFont bold = plain;
    bold.setBold(true);
    const QFont oldPlain = drawIn(plain);
    const QFont oldBold = drawIn(bold);
    EXPECT_EQ(cells.fontCount(), 2);
    EXPECT_TRUE(cells.hasTablesFor(oldPlain));
    EXPECT_TRUE(cells.hasTablesFor(oldBold));
    EXPECT_GT(cells.knownCharacters(), 0);
    // The list's font changes: its plain and bold forms take the old ones' places.
    QFont larger(QStringLiteral("Liberation Sans"), 14);
    QFont largerBold = larger;
    largerBold.setBold(true);
    drawIn(larger);
    drawIn(largerBold);
    EXPECT_EQ(cells.fontCount(), 2);
    EXPECT_FALSE(cells.hasTablesFor(oldPlain));
    EXPECT_FALSE(cells.hasTablesFor(oldBold));
    painter.end();
    // Back to the first font: drawn from fresh tables, as drawText draws it.
    EXPECT_EQ(byCellText(cells, plain, 1, text), byDrawText(plain, 1, text));
    cells.clear();
    EXPECT_EQ(cells.fontCount(), 0);
    EXPECT_EQ(cells.knownCharacters(), 0);
}

} // namespace
