#include "ScrollBarStrips.h"

#include "BXVLStringGrid.h"
#include "Waits.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHoverEvent>
#include <QImage>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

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

} // namespace
