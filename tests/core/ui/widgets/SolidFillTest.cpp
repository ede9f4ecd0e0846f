#include "SolidFill.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// SolidFill gives the pixels of QPainter::fillRect: on both 32-bit formats, moved by whole and by
// half pixels, at whole and fractional scales, under a clip of the painter's own and a system
// clip of two pieces (a widget's paint), with an antialiasing hint, a colour not quite opaque and
// a reversed rectangle. Where it may write the image itself it says so.
struct FillCase {
    const char* name;
    QImage::Format format;
    qreal scale;
    QPointF shift;
    bool clip;         // a clip of the painter's own
    bool system;       // a system clip of two rectangles
    bool antialiased;
    bool direct;       // SolidFill writes the image itself
};

void PrintTo(const FillCase& c, std::ostream* os)
{
    *os << c.name;
}

class SolidFillPixels : public ::testing::TestWithParam<FillCase> {};

// What `draw` leaves on an image set up as case `c` asks: its format, scale, clips, offset and
// render hint.
QImage paintCase(const FillCase& c, const std::function<void(QPainter&)>& draw)
{
    QImage image((QSizeF(90, 70) * c.scale).toSize(), c.format);
    image.setDevicePixelRatio(c.scale);
    image.fill(QColor(10, 20, 30));
    if (c.system)
        image.paintEngine()->setSystemClip(QRegion(3, 4, 50, 30) + QRegion(40, 25, 45, 40));
    QPainter p(&image);
    p.translate(c.shift);
    if (c.clip)
        p.setClipRect(QRect(5, 6, 40, 50));
    p.setRenderHint(QPainter::Antialiasing, c.antialiased);
    draw(p);
    p.end();
    image.paintEngine()->setSystemClip(QRegion());
    return image;
}

TEST_P(SolidFillPixels, FillsAsQtFills)
{
    const FillCase& c = GetParam();
    const auto paint = [&](const std::function<void(QPainter&)>& draw) { return paintCase(c, draw); };
    const auto rects = [](const std::function<void(const QRect&, const QColor&)>& fill) {
        fill(QRect(0, 0, 90, 70), QColor(250, 250, 250));
        fill(QRect(-5, 10, 200, 1), QColor(200, 0, 0));    // a line across and past both ends
        fill(QRect(20, -3, 1, 100), QColor(0, 120, 0));    // a line down
        fill(QRect(7, 8, 33, 17), QColor(0, 0, 255));
        fill(QRect(60, 50, 3, 2), QColor(255, 255, 0));
        fill(QRect(30, 30, 10, 10), QColor(0, 0, 0, 128));  // not opaque: Qt blends
        fill(QRect(50, 20, -8, 6), QColor(255, 0, 255));    // reversed
        fill(QRect(50, 20, 0, 6), QColor(255, 0, 255));     // empty
    };
    bool direct = false;
    const QImage ours = paint([&](QPainter& p) {
        orv::ui::SolidFill fills(p);
        direct = fills.direct();
        rects([&](const QRect& r, const QColor& colour) { fills.fill(r, colour); });
        fills.fill(QRect(70, 5, 12, 12), QBrush(Qt::cyan));
        fills.fill(QRect(70, 20, 12, 12), QBrush(Qt::red, Qt::Dense4Pattern));
    });
    const QImage qts = paint([&](QPainter& p) {
        rects([&](const QRect& r, const QColor& colour) { p.fillRect(r, colour); });
        p.fillRect(QRect(70, 5, 12, 12), QBrush(Qt::cyan));
        p.fillRect(QRect(70, 20, 12, 12), QBrush(Qt::red, Qt::Dense4Pattern));
    });
    EXPECT_EQ(direct, c.direct);
    EXPECT_EQ(ours, qts);
}

// A grid's lines drawn in one pass give the pixels of one fillRect per line: lines across and
// down past the image's edges, a line down out of order, lines across further down than the
// lines down reach, a crossing, and lines in a colour Qt blends.
TEST_P(SolidFillPixels, LinesAsQtFillsThem)
{
    const FillCase& c = GetParam();
    const auto paint = [&](const std::function<void(QPainter&)>& draw) { return paintCase(c, draw); };
    const QRect across(-4, 0, 120, 1);
    const int rows[] = {9, 20, -1, 33, 66, 69, 75};
    const QRect down(0, 5, 1, 48);
    const int columns[] = {30, 2, 17, 89, -1, 95};
    for (const QColor& colour : {QColor(200, 0, 0), QColor(0, 0, 200, 100)}) {
        const QImage ours = paint([&](QPainter& p) { orv::ui::SolidFill(p).fillLines(across, rows, down, columns, colour); });
        const QImage qts = paint([&](QPainter& p) {
            for (const int y : rows)
                p.fillRect(QRect(across.left(), y, across.width(), 1), colour);
            for (const int x : columns)
                p.fillRect(QRect(x, down.top(), 1, down.height()), colour);
        });
        EXPECT_EQ(ours, qts) << colour.alpha();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SolidFillPixels,
    ::testing::Values(FillCase{"plain", QImage::Format_RGB32, 1, {0, 0}, false, false, false, true},
                      FillCase{"premultiplied", QImage::Format_ARGB32_Premultiplied, 1, {0, 0}, false, false, false,
                               true},
                      FillCase{"moved", QImage::Format_RGB32, 1, {13, -7}, false, false, false, true},
                      FillCase{"systemClip", QImage::Format_RGB32, 1, {2, 3}, false, true, false, true},
                      FillCase{"twice", QImage::Format_RGB32, 2, {5, 9}, false, true, false, true},
                      FillCase{"halfPixel", QImage::Format_RGB32, 1, {0.5, 0}, false, false, false, false},
                      FillCase{"oneAndAHalf", QImage::Format_RGB32, 1.5, {3, 2}, false, true, false, false},
                      FillCase{"painterClip", QImage::Format_RGB32, 1, {0, 0}, true, false, false, false},
                      FillCase{"antialiased", QImage::Format_RGB32, 2, {0, 0}, false, false, true, true},
                      FillCase{"otherFormat", QImage::Format_RGB888, 1, {0, 0}, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
