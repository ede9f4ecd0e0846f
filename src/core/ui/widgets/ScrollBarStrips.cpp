#include "ScrollBarStrips.h"

#include "BandPainter.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace orv::ui {
namespace {

// Qt's raster engine hands a fill of 96 spans or more to its thread pool. A fill has a span a row
// for a plain shape, but two or three where a shape has two edges in the row (a rectangle's
// outline stroked at 2x, an antialiased edge): strips of 32 device rows keep the style's fills
// below the split at 1x and 2x (64 rows still split at 2x, 16 cost more time than they spare).
constexpr int stripDeviceRows = 32;

// The application's style, drawing scroll bars strip by strip (see drawScrollBarInStrips).
class StripStyle final : public QProxyStyle {
public:
    explicit StripStyle(QStyle* base) : QProxyStyle(base) {}

    [[nodiscard]] bool copies(const QStyle* style) const
    {
        return std::strcmp(baseStyle()->metaObject()->className(), style->metaObject()->className()) == 0;
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        if (control == CC_ScrollBar && option && painter && painter->isActive()) {
            const QRect& bar = option->rect;
            const qreal scale = painter->deviceTransform().m22();
            const int rows = scale > 0 ? std::max(1, static_cast<int>(stripDeviceRows / scale)) : 0;
            if (rows > 0 && bar.height() > rows) {
                const int count = (bar.height() + rows - 1) / rows;
                const std::vector<PaintBand> strips = splitIntoBands(bar.top(), bar.bottom() + 1, 1, count);
                if (paintOneByOneOnCanvas(*painter, bar, strips, [&](QPainter& strip, const QRect&, int) {
                        QProxyStyle::drawComplexControl(control, option, &strip, widget);
                    }))
                    return;
            }
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
};

} // namespace

void drawScrollBarInStrips(QScrollBar& bar)
{
    QStyle* application = QApplication::style();
    auto* current = dynamic_cast<StripStyle*>(bar.style());
    if (!application || (current && current->copies(application)))
        return;
    // A style of its own: a proxy takes its base style over, and the application's must stay.
    std::unique_ptr<QStyle> base(QStyleFactory::create(application->name()));
    if (base && std::strcmp(base->metaObject()->className(), application->metaObject()->className()) == 0) {
        auto* strips = new StripStyle(base.release());
        bar.setStyle(strips);
        strips->setParent(&bar);
    } else if (current) {
        bar.setStyle(nullptr);
    }
    if (current)
        current->deleteLater();
}

bool drawsScrollBarInStrips(const QScrollBar& bar)
{
    const auto* strips = dynamic_cast<const StripStyle*>(bar.style());
    return strips && QApplication::style() && strips->copies(QApplication::style());
}

} // namespace orv::ui
