#include "ScrollBarStrips.h"

#include "BXVLStringGrid.h"
#include "Waits.h"

#include <QApplication>
#include <QBackingStore>
#include <QFrame>
#include <QHBoxLayout>
#include <QHoverEvent>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace orv::ui;

namespace {

// What happens to the bar before it is painted.
enum class Touch { None, HoverSlider, PressSlider, PressAddLine, PressSubPage, Disabled };

struct BarCase {
    std::string name;
    int height;
    int maximum;
    int pageStep;
    int value;
    Touch touch;
};

void PrintTo(const BarCase& c, std::ostream* out)
{
    *out << c.name;
}

// A bar drawn in strips beside a plain one, alike in everything else, shown in one window.
class TwoBars {
public:
    explicit TwoBars(const BarCase& c)
    {
        auto* layout = new QHBoxLayout(&m_host);
        for (QScrollBar*& bar : m_bars) {
            bar = new QScrollBar(Qt::Vertical, &m_host);
            bar->setFixedHeight(c.height);
            bar->setRange(0, c.maximum);
            bar->setPageStep(c.pageStep);
            bar->setValue(c.value);
            layout->addWidget(bar);
        }
        drawScrollBarInStrips(*m_bars[0]);
        m_host.show();
    }

    [[nodiscard]] bool shown() { return QTest::qWaitForWindowExposed(&m_host); }
    [[nodiscard]] QScrollBar& strips() { return *m_bars[0]; }
    [[nodiscard]] QScrollBar& plain() { return *m_bars[1]; }

    // Where `control` lies on the plain bar (both bars have the same geometry).
    [[nodiscard]] QPoint centreOf(QStyle::SubControl control)
    {
        QStyleOptionSlider option;
        option.initFrom(&plain());
        option.orientation = Qt::Vertical;
        option.minimum = plain().minimum();
        option.maximum = plain().maximum();
        option.sliderPosition = plain().sliderPosition();
        option.sliderValue = plain().value();
        option.singleStep = plain().singleStep();
        option.pageStep = plain().pageStep();
        option.upsideDown = plain().invertedAppearance();
        return plain().style()->subControlRect(QStyle::CC_ScrollBar, &option, control, &plain()).center();
    }

    void touch(Touch how)
    {
        for (QScrollBar* bar : m_bars) {
            switch (how) {
            case Touch::None:
                break;
            case Touch::HoverSlider: {
                const QPointF at = centreOf(QStyle::SC_ScrollBarSlider);
                QHoverEvent hover(QEvent::HoverMove, at, bar->mapToGlobal(at), QPointF(-1, -1));
                QApplication::sendEvent(bar, &hover);
                break;
            }
            case Touch::PressSlider:
                QTest::mousePress(bar, Qt::LeftButton, {}, centreOf(QStyle::SC_ScrollBarSlider));
                break;
            case Touch::PressAddLine:
                QTest::mousePress(bar, Qt::LeftButton, {}, centreOf(QStyle::SC_ScrollBarAddLine));
                break;
            case Touch::PressSubPage:
                QTest::mousePress(bar, Qt::LeftButton, {}, centreOf(QStyle::SC_ScrollBarSubPage));
                break;
            case Touch::Disabled:
                bar->setEnabled(false);
                break;
            }
        }
    }

private:
    QWidget m_host;
    QScrollBar* m_bars[2] = {};
};

// The bar as it paints itself onto an image at `scale`, placed at `at` (logical pixels).
QImage painted(QScrollBar& bar, qreal scale, QPoint at)
{
    QImage image((QSizeF(bar.size() + QSize(2 * at.x() + 3, 2 * at.y() + 3)) * scale).toSize(), QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(250, 0, 250));
    bar.render(&image, at);
    return image;
}

class ScrollBarStripPainting : public ::testing::TestWithParam<BarCase> {};

TEST_P(ScrollBarStripPainting, LooksLikeThePlainBar)
{
    const BarCase& c = GetParam();
    TwoBars bars(c);
    ASSERT_TRUE(bars.shown());
    ASSERT_TRUE(drawsScrollBarInStrips(bars.strips()));
    ASSERT_FALSE(drawsScrollBarInStrips(bars.plain()));
    bars.touch(c.touch);
    ASSERT_EQ(bars.strips().value(), bars.plain().value());
    ASSERT_EQ(bars.strips().isSliderDown(), bars.plain().isSliderDown());
    // At 1x and 2x (drawn in strips, also at an odd place) and 1.5x (strip borders inside device
    // pixels at that place: drawn at once).
    for (const qreal scale : {1.0, 2.0, 1.5})
        for (const QPoint at : {QPoint(0, 0), QPoint(5, 9)}) {
            const QImage strips = painted(bars.strips(), scale, at);
            EXPECT_TRUE(strips == painted(bars.plain(), scale, at)) << "scale " << scale << " at " << at.x() << "," << at.y();
        }
    // As the window shows it (at the screen's own scale).
    EXPECT_TRUE(bars.strips().grab().toImage() == bars.plain().grab().toImage());
    QTest::mouseRelease(&bars.strips(), Qt::LeftButton);
    QTest::mouseRelease(&bars.plain(), Qt::LeftButton);
}

INSTANTIATE_TEST_SUITE_P(Bars, ScrollBarStripPainting, ::testing::Values(
    BarCase{"LongListTop", 432, 1'000'000, 25, 0, Touch::None},
    BarCase{"LongListMiddle", 432, 1'000'000, 25, 512'345, Touch::None},
    BarCase{"LongListEnd", 432, 1'000'000, 25, 1'000'000, Touch::None},
    BarCase{"TallSlider", 500, 40, 25, 17, Touch::None},
    BarCase{"TallSliderHovered", 500, 40, 25, 17, Touch::HoverSlider},
    BarCase{"TallSliderPressed", 500, 40, 25, 17, Touch::PressSlider},
    BarCase{"ArrowPressed", 432, 1000, 25, 400, Touch::PressAddLine},
    BarCase{"PagePressed", 432, 1000, 25, 700, Touch::PressSubPage},
    BarCase{"Disabled", 432, 1000, 25, 400, Touch::Disabled},
    BarCase{"ShortBar", 60, 100, 10, 50, Touch::None},
    BarCase{"NoRange", 432, 0, 25, 0, Touch::None}),
    [](const ::testing::TestParamInfo<BarCase>& info) { return info.param.name; });

// A list's bar repainted with only its slider moved: at every place of the slider, ends of the
// groove included, at 1x and 2x, plain and with the slider hovered.
TEST(ScrollBarStrips, EverySliderPlaceLooksLikeThePlainBar)
{
    for (const Touch touch : {Touch::None, Touch::HoverSlider}) {
        TwoBars bars({"Sweep", 432, 1'000'000, 25, 500'000, Touch::None});
        ASSERT_TRUE(bars.shown());
        bars.touch(touch);
        std::vector<int> values = {1, 2, 999, 999'001, 999'998, 999'999};
        for (int value = 0; value <= 1'000'000; value += 1'000'000 / 700)
            values.push_back(value);
        // Jumps across the bar, as a list scrolled to random places.
        for (int i = 0; i < 350; ++i)
            values.push_back((i * 211 % 350) * (1'000'000 / 350));
        for (const int value : values) {
            bars.strips().setValue(value);
            bars.plain().setValue(value);
            for (const qreal scale : {1.0, 2.0}) {
                const QImage strips = painted(bars.strips(), scale, QPoint(0, 0));
                ASSERT_TRUE(strips == painted(bars.plain(), scale, QPoint(0, 0)))
                    << "value " << value << " scale " << scale << " touch " << static_cast<int>(touch);
            }
        }
        EXPECT_TRUE(bars.strips().grab().toImage() == bars.plain().grab().toImage());
    }
}

// Clicks and drags move both bars alike: only the drawing is cut.
TEST(ScrollBarStrips, MouseMovesTheBarAsBefore)
{
    TwoBars bars({"Mouse", 432, 10'000, 25, 5'000, Touch::None});
    ASSERT_TRUE(bars.shown());
    const auto both = [&](const std::function<void(QScrollBar&, QPoint)>& act, QStyle::SubControl control) {
        const QPoint at = bars.centreOf(control);
        act(bars.strips(), at);
        act(bars.plain(), at);
        EXPECT_EQ(bars.strips().value(), bars.plain().value()) << control;
    };
    const auto click = [](QScrollBar& bar, QPoint at) { QTest::mouseClick(&bar, Qt::LeftButton, {}, at); };
    const auto drag = [](QScrollBar& bar, QPoint at) {
        QTest::mousePress(&bar, Qt::LeftButton, {}, at);
        QTest::mouseMove(&bar, at + QPoint(0, 60));
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, at + QPoint(0, 60));
    };
    both(click, QStyle::SC_ScrollBarAddLine);
    both(click, QStyle::SC_ScrollBarSubLine);
    both(click, QStyle::SC_ScrollBarAddPage);
    both(click, QStyle::SC_ScrollBarSubPage);
    both(drag, QStyle::SC_ScrollBarSlider);
    EXPECT_NE(bars.strips().value(), 5'000);
}

// The grid's vertical scroll bar, repainted at every scroll step, is drawn in strips, and keeps
// following the application's style.
TEST(ScrollBarStrips, GridBarFollowsTheApplicationStyle)
{
    TBXVLStringGrid grid;
    EXPECT_TRUE(drawsScrollBarInStrips(*grid.verticalScrollBar()));
    EXPECT_FALSE(drawsScrollBarInStrips(*grid.horizontalScrollBar()));
    const QString before = QApplication::style()->name();
    QApplication::setStyle(QStringLiteral("Windows"));
    EXPECT_TRUE(drawsScrollBarInStrips(*grid.verticalScrollBar()));
    QApplication::setStyle(before);
    EXPECT_TRUE(drawsScrollBarInStrips(*grid.verticalScrollBar()));
}

// ---- a bar repainted on its own ----

// A bar inside a framed panel of a colour of its own, in a window, as a scroll area's bar lies
// in its frame: Qt paints the panel below the bar unless the bar is repainted alone. Both are
// drawn in strips, as the grid's bar (whether strips look as Qt's own bar is tested above).
class BarInPanel {
public:
    explicit BarInPanel(bool alone, QStyle* style = nullptr)
    {
        m_host.resize(120, 500);
        auto* panel = new QFrame(&m_host);
        panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        panel->setAutoFillBackground(true);
        QPalette look = panel->palette();
        look.setColor(QPalette::Window, QColor(30, 140, 60));
        panel->setPalette(look);
        panel->setGeometry(7, 5, 60, 480);
        m_bar = new QScrollBar(Qt::Vertical, panel);
        m_bar->setGeometry(panel->width() - 2 - m_bar->sizeHint().width(), 2, m_bar->sizeHint().width(), 470);
        m_bar->setRange(0, 1'000'000);
        m_bar->setPageStep(25);
        if (style) {
            style->setParent(m_bar);
            m_bar->setStyle(style);
        } else {
            drawScrollBarInStrips(*m_bar);
        }
        if (alone)
            repaintScrollBarAlone(*m_bar);
        m_host.show();
    }

    [[nodiscard]] bool exposed() { return QTest::qWaitForWindowExposed(&m_host); }
    [[nodiscard]] QScrollBar& bar() { return *m_bar; }

    // The bar's device pixels in the window's backing store.
    [[nodiscard]] QRect area() const
    {
        const qreal ratio = store().devicePixelRatio();
        return {m_bar->mapTo(&m_host, QPoint(0, 0)) * ratio, m_bar->size() * ratio};
    }
    [[nodiscard]] QImage shown() const { return store().copy(area()).convertToFormat(QImage::Format_RGB32); }
    // The same pixels of a fresh picture of the whole window.
    [[nodiscard]] QImage fresh() { return m_host.grab().toImage().copy(area()).convertToFormat(QImage::Format_RGB32); }

    // The bar's pixels in the backing store set to a colour nothing draws: a pixel the next
    // repaint of the bar leaves alone shows.
    void poison()
    {
        QImage& image = store();
        const QRect at = area();
        for (int y = at.top(); y <= at.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.bits() + y * image.bytesPerLine());
            std::fill(line + at.left(), line + at.right() + 1, qRgb(255, 0, 255));
        }
    }

private:
    [[nodiscard]] QImage& store() const { return *dynamic_cast<QImage*>(m_host.backingStore()->paintDevice()); }

    QWidget m_host;
    QScrollBar* m_bar = nullptr;
};

// What the window shows of a bar repainted on its own, with its slider moved to one place after
// another, the pixels below it spoilt before each repaint: the same as a bar repainted over its
// panel, as Qt does, and as a fresh picture of the window. In the application's style and in the
// Windows style, plain, hovered, pressed and disabled. At 1x, and 2x in the .scale2 run.
TEST(ScrollBarAlone, ShowsWhatQtRepaintsBelowAndOverIt)
{
    const QString before = QApplication::style()->name();
    for (const QString& styleName : {before, QStringLiteral("Windows")}) {
        QApplication::setStyle(styleName);
        for (const Touch touch : {Touch::None, Touch::HoverSlider, Touch::PressSlider, Touch::Disabled}) {
            BarInPanel alone(true);
            BarInPanel plain(false);
            ASSERT_TRUE(alone.exposed() && plain.exposed());
            for (BarInPanel* bars : {&alone, &plain}) {
                QScrollBar& bar = bars->bar();
                bar.setValue(500'000);
                if (touch == Touch::HoverSlider || touch == Touch::PressSlider) {
                    QStyleOptionSlider option;
                    option.initFrom(&bar);
                    option.orientation = Qt::Vertical;
                    option.maximum = bar.maximum();
                    option.pageStep = bar.pageStep();
                    option.singleStep = bar.singleStep();
                    option.sliderPosition = option.sliderValue = bar.value();
                    const QPoint at =
                        bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar).center();
                    if (touch == Touch::PressSlider) {
                        QTest::mousePress(&bar, Qt::LeftButton, {}, at);
                    } else {
                        QHoverEvent hover(QEvent::HoverMove, at, bar.mapToGlobal(at), QPointF(-1, -1));
                        QApplication::sendEvent(&bar, &hover);
                    }
                } else if (touch == Touch::Disabled) {
                    bar.setEnabled(false);
                }
            }
            // Qt's own styles cover every pixel of a bar in every state.
            ASSERT_TRUE(orv::test::waitUntil([&] { return repaintsScrollBarAlone(alone.bar()); }))
                << styleName.toStdString() << " touch " << static_cast<int>(touch);
            // The reference: the panel painted below the bar, then the bar (some styles leave a
            // new bar marked as painting all its pixels).
            plain.bar().setAttribute(Qt::WA_OpaquePaintEvent, false);
            for (const int value : {0, 1, 2, 17, 250'000, 499'999, 999'998, 999'999, 1'000'000, 3}) {
                alone.bar().setValue(value);
                plain.bar().setValue(value);
                alone.poison();
                QCoreApplication::processEvents();
                const QImage shown = alone.shown();
                EXPECT_TRUE(shown == plain.shown()) << styleName.toStdString() << " touch " << static_cast<int>(touch)
                                                    << " value " << value;
                EXPECT_TRUE(shown == plain.fresh()) << styleName.toStdString() << " touch " << static_cast<int>(touch)
                                                    << " value " << value;
            }
            QTest::mouseRelease(&alone.bar(), Qt::LeftButton);
            QTest::mouseRelease(&plain.bar(), Qt::LeftButton);
        }
    }
    QApplication::setStyle(before);
}

// A style that leaves the bar's last pixel column to what lies below.
class OpenEdgeStyle final : public QProxyStyle {
public:
    OpenEdgeStyle() : QProxyStyle(QApplication::style()->name()) {}

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        if (control != CC_ScrollBar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        painter->save();
        painter->setClipRect(option->rect.adjusted(0, 0, -1, 0), Qt::IntersectClip);
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        painter->restore();
    }
};

// A bar whose drawing lets what lies below show is repainted over it, as Qt does; a change to a
// bar takes the mark away before the bar changes, and the mark comes back once the changed bar is
// seen to cover every pixel again.
TEST(ScrollBarAlone, OnlyWhileTheBarIsSeenToCoverEveryPixel)
{
    BarInPanel covering(true);
    BarInPanel open(true, new OpenEdgeStyle);
    ASSERT_TRUE(covering.exposed() && open.exposed());
    ASSERT_TRUE(orv::test::waitUntil([&] { return repaintsScrollBarAlone(covering.bar()); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(repaintsScrollBarAlone(open.bar()));
    for (const int value : {1, 400'000, 999'999}) {
        open.bar().setValue(value);
        open.poison();
        QCoreApplication::processEvents();
        EXPECT_TRUE(open.shown() == open.fresh()) << value;
    }

    QScrollBar& bar = covering.bar();
    const QPoint at(bar.width() / 2, bar.height() / 2);
    QHoverEvent hover(QEvent::HoverMove, at, bar.mapToGlobal(at), QPointF(-1, -1));
    QApplication::sendEvent(&bar, &hover);
    EXPECT_FALSE(repaintsScrollBarAlone(bar));
    ASSERT_TRUE(orv::test::waitUntil([&] { return repaintsScrollBarAlone(bar); }));
    bar.setRange(0, 50);
    EXPECT_FALSE(repaintsScrollBarAlone(bar));
    ASSERT_TRUE(orv::test::waitUntil([&] { return repaintsScrollBarAlone(bar); }));
    bar.resize(bar.width(), bar.height() - 40);
    EXPECT_FALSE(repaintsScrollBarAlone(bar));
    ASSERT_TRUE(orv::test::waitUntil([&] { return repaintsScrollBarAlone(bar); }));
    bar.hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(repaintsScrollBarAlone(bar));
}

// The grid's bar is repainted on its own: a scroll step as the main window makes it (the top row
// set, the list repainted at once) paints neither the grid's frame nor the window below the bar,
// and the window shows what a fresh picture of it shows, at every step.
TEST(ScrollBarAlone, GridScrollStepsPaintOnlyTheListAndTheBar)
{
    QWidget host;
    host.resize(500, 420);
    auto* grid = new TBXVLStringGrid(&host);
    grid->setGeometry(11, 7, 470, 400);
    grid->SetColCount(3);
    grid->OnLoadPage = [](TBXVLStringGrid* g, int first, int last) {
        for (int r = first; r <= last; ++r)
            for (int c = 0; c < g->ColCount(); ++c)
                g->SetCells(c, r, QStringLiteral("riga %1 colonna %2").arg(r).arg(c));
    };
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    grid->SetRecordCount(100'000, 1, true);
    QScrollBar& bar = *grid->verticalScrollBar();
    ASSERT_TRUE(orv::test::waitUntil([&] { return repaintsScrollBarAlone(bar); }));

    struct PaintCount final : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } gridPaints, hostPaints, barPaints;
    grid->installEventFilter(&gridPaints);
    host.installEventFilter(&hostPaints);
    bar.installEventFilter(&barPaints);
    // The window's image, asked for anew after each paint (at a scale, each paint has its own).
    const auto windowImage = [&] { return dynamic_cast<QImage*>(host.backingStore()->paintDevice()); };
    int steps = 0;
    for (const int top : {50'000, 2, 99'000, 12'345, 12'346, 1, 77'777}) {
        QImage* store = windowImage();
        ASSERT_NE(store, nullptr);
        const qreal ratio = store->devicePixelRatio();
        const QRect barArea(bar.mapTo(&host, QPoint(0, 0)) * ratio, bar.size() * ratio);
        ASSERT_TRUE(store->rect().contains(barArea));
        for (int y = barArea.top(); y <= barArea.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(store->bits() + y * store->bytesPerLine());
            std::fill(line + barArea.left(), line + barArea.right() + 1, qRgb(255, 0, 255));
        }
        grid->SetTopRow(top);
        grid->viewport()->repaint();
        ++steps;
        EXPECT_EQ(barPaints.paints, steps) << "top " << top;
        EXPECT_EQ(gridPaints.paints, 0) << "top " << top;
        EXPECT_EQ(hostPaints.paints, 0) << "top " << top;
        const QImage shown = windowImage()->convertToFormat(QImage::Format_RGB32);
        const QImage fresh = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(shown == fresh) << "top " << top;
        // The fresh picture paints every widget once more.
        barPaints.paints = steps;
        gridPaints.paints = hostPaints.paints = 0;
    }
}

} // namespace
