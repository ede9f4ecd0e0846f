/*
 * Compares a scene painted through paintInBands with the same scene painted band by band on the
 * calling thread, and expects identical pixels. Scene supplies the content, and the same paint
 * method serves both ways, so a difference comes from the way the bands are painted. The
 * parameterized cases run it on images, pixmaps and pictures, the widget test on a window's
 * backing store and through render(), and the thread test over changing worker counts and spin
 * times. These tests also check which BandPath was reported, so that matching pixels from an
 * unexpected path still fail. The last test checks the cutting into bands alone.
 */
#include "BandPainter.h"

#include <QApplication>
#include <QBackingStore>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPicture>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

using namespace orv::ui;

namespace {

constexpr QSize sceneSize(320, 240);
constexpr int rowHeight = 20;

// Grid-like content with items that cross band borders: rows of cells with texts in several
// fonts and alignments, a picture, clips, translucent and gradient fills, antialiased lines.
class Scene {
public:
    // One set of three fonts is built per slot, so bands painted at the same time under different
    // slots do not share an entry. slotCount must be greater than the highest slot later given to
    // paint(), which uses it as an unchecked index.
    explicit Scene(int slotCount) : m_fonts(static_cast<std::size_t>(slotCount))
    {
        QFont bold = QApplication::font();
        bold.setPointSize(12);
        bold.setBold(true);
        QFont small(QStringLiteral("Serif"));
        small.setPointSize(7);
        small.setItalic(true);
        for (auto& fonts : m_fonts)
            fonts = {detachedFont(QApplication::font()), detachedFont(bold), detachedFont(small)};
        m_picture = QImage(24, 12, QImage::Format_ARGB32_Premultiplied);
        // With x from 0 to 23 and y from 0 to 11, red reaches 230, green 220 and alpha runs from
        // 40 to 224, so no channel overflows and the picture stays translucent throughout.
        for (int y = 0; y < m_picture.height(); ++y)
            for (int x = 0; x < m_picture.width(); ++x)
                m_picture.setPixel(x, y, qRgba(x * 10, y * 20, 200, 40 + x * 8));
    }

    // Paints what reaches into `band`: whole rows, and the items that span rows.
    void paint(QPainter& p, const QRect& band, int slot) const
    {
        // paint() is const and can run on several threads at once, which is why this counter is
        // mutable and atomic. It is the only member written here. Slot 0 is not counted, and the
        // serial reference uses just that slot.
        m_otherThreadBands += slot > 0 ? 1 : 0;
        const auto& fonts = m_fonts[static_cast<std::size_t>(slot)];
        // Starts at the row that holds the band's top. A band of y 60 to 119 gives row 3 and ends
        // after row 5, because QRect::bottom() is the last line inside (119) and row 6 would start
        // at 120.
        const int first = std::max(0, band.top() / rowHeight);
        for (int row = first; row * rowHeight <= band.bottom() && row * rowHeight < sceneSize.height(); ++row) {
            const QRect line(0, row * rowHeight, sceneSize.width(), rowHeight);
            p.fillRect(line, row % 2 ? QColor(250, 250, 240) : QColor(230, 236, 250));
            static const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
            for (int col = 0; col < 4; ++col) {
                const QRect cell(col * 80, line.top(), 80, rowHeight);
                p.save();
                // setClipRect replaces the current clip by default, so inside the cell only this
                // rectangle applies, and the restore() below brings back the outer clip. The one
                // pixel left out on each side keeps long texts off the separator.
                p.setClipRect(cell.adjusted(1, 0, -1, 0));
                // Rows 1, 5 and 9 show the picture in the last column. It is stretched from 24x12
                // to 48x15 at a fractional position, so its pixels depend on exact scaling and
                // placement.
                if (col == 3 && row % 4 == 1) {
                    p.drawImage(QRectF(cell.left() + 3.5, cell.top() + 2.25, 48, 15), m_picture);
                } else if (col == 0) {
                    // No font or pen is set for this column: it shows what the painter had on
                    // entry. A band painter that did not take over the caller's state would give
                    // different text here.
                    p.drawText(cell.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                               QStringLiteral("Riga %1 (iniziale)").arg(row));
                } else {
                    p.setFont(fonts[static_cast<std::size_t>((row + col) % 3)]);
                    p.setPen(QColor::fromHsv((row * 37 + col * 60) % 360, 200, 120));
                    p.drawText(cell, Qt::AlignVCenter | aligns[(row + col) % 3],
                               QStringLiteral("Messaggio %1 è più lungo della cella").arg(row * 4 + col));
                }
                // The restore has to come before the separator: the line runs along x =
                // cell.left() + 79, which the cell's clip excludes, and it is meant to use the
                // inherited pen.
                p.restore();
                p.drawLine(cell.topRight(), cell.bottomRight());
            }
        }
        // Across the rows, whatever band is painted.
        p.save();
        // These shapes are drawn in full for each band and only the clip cuts them. The ellipse,
        // for example, spans y 30.25 to 160.75, thus rows 1 to 8. As they are translucent, a strip
        // painted twice would blend twice and show up as differing pixels.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(200, 30, 30, 160), 2.5));
        p.drawLine(QPointF(3.3, 2.7), QPointF(sceneSize.width() - 4.1, sceneSize.height() - 3.6));
        p.setBrush(QColor(20, 160, 60, 90));
        p.drawEllipse(QRectF(150.5, 30.25, 90, 130.5));
        QLinearGradient fade(0, 100, 0, 180);
        fade.setColorAt(0, QColor(255, 200, 0, 120));
        fade.setColorAt(1, QColor(0, 0, 255, 60));
        p.fillRect(QRectF(20.5, 100.5, 100, 80), fade);
        p.restore();
    }

    [[nodiscard]] int otherThreadBands() const { return m_otherThreadBands.load(); }

private:
    std::vector<std::array<QFont, 3>> m_fonts;
    QImage m_picture;
    mutable std::atomic<int> m_otherThreadBands{0};   // bands painted by band threads
};

std::vector<PaintBand> bandsOf(int count)
{
    // The scene has 12 rows of 20, so asking for 12 bands leaves one row for each.
    return splitIntoBands(0, sceneSize.height(), rowHeight, count);
}

// The same paint as paintInBands gives serially: each band clipped to itself, one after another,
// or all at once.
void paintReference(QPainter& p, const Scene& scene, const QRect& rect, const std::vector<PaintBand>& bands,
                    bool atOnce = false)
{
    // One paint under one clip, for the case whose band borders fall inside device pixels. There,
    // separately clipped bands would not be a fitting reference.
    if (atOnce) {
        p.save();
        p.setClipRect(rect, Qt::IntersectClip);
        scene.paint(p, rect, 0);
        p.restore();
        return;
    }
    for (const PaintBand& b : bands) {
        // b.bottom is exclusive, so the height is a plain difference and neighbouring bands share
        // no line.
        const QRect band = QRect(rect.left(), b.top, rect.width(), b.bottom - b.top) & rect;
        p.save();
        // Intersecting keeps the clip that prepare() may have set; save() and restore() stop one
        // band's clip from narrowing the next.
        p.setClipRect(band, Qt::IntersectClip);
        scene.paint(p, band, 0);
        p.restore();
    }
}

enum class Target { Image, Pixmap, Picture };

struct PaintCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    Target target;
    // Read for Target::Image only; the pixmap and picture cases pass Format_Invalid.
    QImage::Format format;
    qreal scale;
    QPoint shift;   // painter translation
    QRect clip;     // the painter's own clip, if not empty
    int bands;
    BandPath expected;
    bool atOnce = false;   // the same pixels as the page painted at once, not band by band
};

// Sets up a painter as a caller would before it paints its bands.
void prepare(QPainter& p, const PaintCase& c)
{
    p.setPen(Qt::darkBlue);
    QFont f = QApplication::font();
    f.setPointSize(10);
    p.setFont(f);
    // Translating first puts the clip in moved coordinates. In clipped_scale2 the shift of 3 and
    // the clip's left edge at 11 give 14, which is device pixel 28 at scale 2.
    p.translate(c.shift);
    if (!c.clip.isEmpty())
        p.setClipRect(c.clip);
}

// Paints one case on a fresh canvas and returns the pixels. path is written only when banded is
// true, so the serial call may pass null.
QImage painted(const PaintCase& c, const Scene& scene, bool banded, BandPath* path)
{
    const QRect rect(QPoint(0, 0), sceneSize);
    const std::vector<PaintBand> bands = bandsOf(c.bands);
    const auto draw = [&](QPainter& p) {
        prepare(p, c);
        if (banded)
            *path = paintInBands(p, rect, bands, [&](QPainter& band, const QRect& r, int slot) { scene.paint(band, r, slot); });
        else
            paintReference(p, scene, rect, bands, c.atOnce);
    };
    // The canvas is 20 units larger than the scene each way. This leaves room for the largest
    // shift, 14, and a grey margin in which stray painting would be noticed. At scale 1.5 it
    // measures 510x390 pixels.
    const QSize pixels = (QSizeF(sceneSize + QSize(20, 20)) * c.scale).toSize();
    switch (c.target) {
    case Target::Image: {
        QImage image(pixels, c.format);
        image.setDevicePixelRatio(c.scale);
        // A new QImage holds uninitialized memory, so without the fill two correct paints could
        // still differ.
        image.fill(QColor(128, 128, 128));
        QPainter p(&image);
        draw(p);
        return image.convertToFormat(QImage::Format_ARGB32);
    }
    case Target::Pixmap: {
        QPixmap pixmap(pixels);
        pixmap.setDevicePixelRatio(c.scale);
        pixmap.fill(QColor(128, 128, 128));
        QPainter p(&pixmap);
        draw(p);
        p.end();
        return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    }
    // A picture records commands instead of pixels, so it is played back on an image to be
    // compared. Its painter must end first, as the recording is complete only then.
    case Target::Picture: {
        QPicture picture;
        QPainter p(&picture);
        draw(p);
        p.end();
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(QColor(128, 128, 128));
        QPainter play(&image);
        play.drawPicture(0, 0, picture);
        return image;
    }
    }
    return {};
}

// Returns -1 for different sizes, which fails a comparison with 0 just as a pixel count does. Two
// null images count as equal, so callers must check separately that they got an image.
int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

class BandPainting : public ::testing::TestWithParam<PaintCase> {};

TEST_P(BandPainting, EqualsSerialPainting)
{
    const PaintCase& c = GetParam();
    // Sized from the current slot count, since paintInBands passes slots that index the scene's
    // fonts.
    const Scene scene(bandSlotCount());
    BandPath path = BandPath::Serial;
    const QImage banded = painted(c, scene, true, &path);
    const QImage serial = painted(c, scene, false, nullptr);
    EXPECT_EQ(path, c.expected);
    EXPECT_EQ(differingPixels(banded, serial), 0);
}

// The two shifts at scale 1.5 decide the path. A border at y 60 moved by 14 lands on (60 + 14) *
// 1.5 = 111, a whole pixel, and parallel painting is expected. Moved by 13 it lands on 109.5, in
// the middle of a pixel, so the serial path is expected and the reference is painted at once.
INSTANTIATE_TEST_SUITE_P(Targets, BandPainting, ::testing::Values(
    PaintCase{"rgb32", Target::Image, QImage::Format_RGB32, 1, {}, {}, 4, BandPath::Parallel},
    PaintCase{"premultiplied", Target::Image, QImage::Format_ARGB32_Premultiplied, 1, {}, {}, 4, BandPath::Parallel},
    PaintCase{"scale2", Target::Image, QImage::Format_RGB32, 2, {}, {}, 4, BandPath::Parallel},
    PaintCase{"scale1_5_whole_borders", Target::Image, QImage::Format_RGB32, 1.5, {8, 14}, {}, 4, BandPath::Parallel},
    PaintCase{"scale1_5_borders_inside_pixels", Target::Image, QImage::Format_RGB32, 1.5, {7, 13}, {}, 4,
              BandPath::Serial, true},
    PaintCase{"translated", Target::Image, QImage::Format_RGB32, 1, {7, 13}, {}, 6, BandPath::Parallel},
    PaintCase{"translated_scale2", Target::Image, QImage::Format_RGB32, 2, {7, 13}, {}, 6, BandPath::Parallel},
    PaintCase{"clipped", Target::Image, QImage::Format_RGB32, 1, {}, {11, 17, 250, 190}, 5, BandPath::Parallel},
    PaintCase{"clipped_scale2", Target::Image, QImage::Format_RGB32, 2, {3, 4}, {11, 17, 250, 190}, 5,
              BandPath::Parallel},
    PaintCase{"many_bands", Target::Image, QImage::Format_RGB32, 1, {}, {}, 12, BandPath::Parallel},
    PaintCase{"one_band", Target::Image, QImage::Format_RGB32, 1, {}, {}, 1, BandPath::Serial},
    PaintCase{"unsupported_format", Target::Image, QImage::Format_RGB16, 1, {}, {}, 4, BandPath::Serial},
    PaintCase{"straight_alpha", Target::Image, QImage::Format_ARGB32, 1, {}, {}, 4, BandPath::Serial},
    PaintCase{"pixmap", Target::Pixmap, QImage::Format_Invalid, 1, {}, {}, 4, BandPath::Serial},
    PaintCase{"picture", Target::Picture, QImage::Format_Invalid, 1, {}, {}, 4, BandPath::Serial}),
    [](const auto& info) { return std::string(info.param.name); });

// A widget that paints the scene in bands or serially, as a list widget would.
class SceneWidget : public QWidget {
public:
    // With WA_OpaquePaintEvent Qt does not clear the background, so paintEvent must cover the
    // whole exposed area itself; its grey fill does that.
    SceneWidget(QWidget* parent, int slotCount) : QWidget(parent), m_scene(slotCount) { setAttribute(Qt::WA_OpaquePaintEvent); }

    bool banded = true;
    BandPath path = BandPath::Serial;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.fillRect(event->rect(), QColor(128, 128, 128));
        // The full scene is passed even for a small repaint. Qt has already clipped the painter to
        // the exposed region, and paintInBands has to respect that clip.
        const QRect rect(QPoint(0, 0), sceneSize);
        const std::vector<PaintBand> bands = bandsOf(4);
        if (banded)
            path = paintInBands(p, rect, bands,
                                [this](QPainter& band, const QRect& r, int slot) { m_scene.paint(band, r, slot); });
        else
            paintReference(p, m_scene, rect, bands);
        ++paints;
    }

private:
    Scene m_scene;
};

// A widget inside a window paints with a moved painter (and at twice the scale in the .scale2
// run) on the window's backing store; rendered on an image, it paints at an offset.
TEST(BandPainterWidget, PaintsItsPlaceInTheWindowLikeSerialPainting)
{
    QWidget host;
    host.resize(400, 320);
    // Owned by host through the parent link, so it needs no delete.
    auto* widget = new SceneWidget(&host, bandSlotCount());
    widget->setGeometry(13, 29, sceneSize.width(), sceneSize.height());
    host.show();
    // repaint() does nothing on a widget that is not visible, so the window must be up before the
    // store is read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    const auto shown = [&](bool banded) {
        widget->banded = banded;
        // repaint() paints before it returns, so the store can be read right after. The copy is
        // needed because the next repaint writes into the same store.
        widget->repaint();
        const auto* store = dynamic_cast<const QImage*>(host.backingStore()->paintDevice());
        EXPECT_NE(store, nullptr);
        return store ? store->copy() : QImage();
    };
    const QImage banded = shown(true);
    EXPECT_EQ(widget->path, BandPath::Parallel);
    EXPECT_EQ(differingPixels(banded, shown(false)), 0);

    // Only the part asked for: a repaint of a small region (a line clipped there is drawn a shade
    // differently than in a whole paint, serially as well).
    const auto part = [&](bool bandedPart) {
        (void)shown(false);
        // The serial paint of the whole widget just before gives both runs the same surroundings.
        // Only the region from y 35 to 84, rows 1 to 4, can then differ.
        widget->banded = bandedPart;
        widget->repaint(QRect(30, 35, 100, 50));
        const auto* store = dynamic_cast<const QImage*>(host.backingStore()->paintDevice());
        return store ? store->copy() : QImage();
    };
    const QImage bandedPart = part(true);
    EXPECT_EQ(widget->path, BandPath::Parallel);
    EXPECT_EQ(differingPixels(bandedPart, part(false)), 0);

    const auto rendered = [&](bool bandedRender, qreal scale) {
        widget->banded = bandedRender;
        QImage image((QSizeF(400, 300) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::white);
        widget->render(&image, QPoint(7, 11));
        return image;
    };
    for (const qreal scale : {1.0, 2.0}) {
        const QImage renderedBanded = rendered(true, scale);
        EXPECT_EQ(widget->path, BandPath::Parallel);
        EXPECT_EQ(differingPixels(renderedBanded, rendered(false, scale)), 0) << scale;
    }
}

// Many paints in a row with the threads looking for work or asleep between them, and with the
// threads ended and started again in between.
TEST(BandPainterThreads, ManyPaintsStayExactAcrossRestarts)
{
    const PaintCase c{"burst", Target::Image, QImage::Format_RGB32, 1, {}, {}, 4, BandPath::Parallel};
    const int maxSlots = 4;
    const Scene scene(maxSlots);
    // A single reference serves all rounds: it is painted on this thread through slot 0 and does
    // not depend on the band threads' settings.
    const QImage serial = painted(c, scene, false, nullptr);

    struct Round {
        int workers;
        std::chrono::microseconds spin;
    };
    // The rounds cover long spinning, no spinning with two workers, short spinning with three, and
    // no workers at all, where each paint must be serial.
    for (const Round round : {Round{-1, std::chrono::microseconds(3000)}, Round{2, std::chrono::microseconds(0)},
                              Round{3, std::chrono::microseconds(200)}, Round{0, std::chrono::microseconds(0)}}) {
        restartBandThreads(round.workers);
        setBandSpinTime(round.spin);
        // The scene has four font sets, so more slots than that would index past them. The check
        // therefore stands before the first paint of the round.
        ASSERT_LE(bandSlotCount(), maxSlots);
        // The counters are not reset between rounds, so each round compares differences: 60 paints
        // must add exactly 60 to the matching counter.
        const BandCounters before = bandCounters();
        for (int i = 0; i < 60; ++i) {
            BandPath path = BandPath::Serial;
            const QImage banded = painted(c, scene, true, &path);
            ASSERT_EQ(differingPixels(banded, serial), 0) << "workers " << round.workers << " paint " << i;
            ASSERT_EQ(path, round.workers == 0 ? BandPath::Serial : BandPath::Parallel);
            if (round.spin.count() == 0 && round.workers > 0)
                QTest::qWait(1);   // the threads go to sleep between paints
        }
        const BandCounters after = bandCounters();
        if (round.workers == 0) {
            EXPECT_EQ(after.serialPaints - before.serialPaints, 60u);
        } else {
            EXPECT_EQ(after.parallelPaints - before.parallelPaints, 60u);
            // Only the round with two workers gets here with no spin time. Its pauses of 1 ms let
            // the threads fall asleep, so later paints must wake them.
            if (round.spin.count() == 0) {
                EXPECT_GT(after.wakes, before.wakes);
            }
        }
    }
    // The band threads did paint (the calling thread takes every band it gets to first).
    EXPECT_GT(scene.otherThreadBands(), 0);
    // Worker count and spin time outlive this test, so the first round's values are set again for
    // tests that run after it.
    restartBandThreads(-1);
    setBandSpinTime(std::chrono::microseconds(3000));
}

TEST(BandPainterSplit, CutsRowsIntoWholeStepBands)
{
    const std::vector<PaintBand> bands = splitIntoBands(-5, 430, 17, 4);   // 26 rows, the first cut above
    ASSERT_EQ(bands.size(), 4u);
    EXPECT_EQ(bands.front().top, -5);
    EXPECT_EQ(bands.back().bottom, 430);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(bands[i].top, bands[i - 1].bottom);
        }
        // The last band is exempt: 435 lines are 25 steps of 17 and a rest of 10, so one band has
        // to end on a partial row.
        if (i + 1 < bands.size()) {
            EXPECT_EQ((bands[i].bottom - bands[i].top) % 17, 0);
        }
    }
    // 30 lines make one row of 17 and one of 13, hence two bands although four are asked for.
    EXPECT_EQ(splitIntoBands(0, 30, 17, 4).size(), 2u);   // no more bands than rows
    EXPECT_TRUE(splitIntoBands(10, 10, 17, 4).empty());
}

} // namespace
