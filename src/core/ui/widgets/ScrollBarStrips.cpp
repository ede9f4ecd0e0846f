#include "ScrollBarStrips.h"

#include "BandPainter.h"
#include "SolidFill.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orv::ui {
namespace {

// Qt's raster engine hands a fill of 96 spans or more to its thread pool. A fill has a span a row
// for a plain shape, but two or three where a shape has two edges in the row (a rectangle's
// outline stroked at 2x, an antialiased edge): strips of 32 device rows keep the style's fills
// below the split at 1x and 2x (64 rows still split at 2x, 16 cost more time than they spare).
constexpr int stripDeviceRows = 32;

// How the style draws a bar on a painter.
using DrawBar = std::function<void(const QStyleOptionSlider&, QPainter&)>;

// Pictures of a vertical bar of one look (size, scale, state, palette, range), from which the bar
// is copied wherever its slider lies: the bar without its slider, and the rows around the slider.
// A list that scrolls repaints its bar at every step with only the slider moved; a copy of two
// pictures costs a small part of drawing the groove, arrows and slider anew. The pictures are
// taken from the style's own drawing and kept only where that drawing is checked to allow it:
// it covers every pixel (what lay below does not show), and the bar put together from the
// pictures equals the style's drawing at two further slider places. Otherwise, and for the
// slider at either end of the range, while it is dragged, at a fractional scale or on anything
// but an image, the bar is drawn by the style as before.
class SliderPictures {
public:
    // Draws the bar of `option` on `painter` from pictures; false when it must be drawn as usual.
    bool draw(const QStyleOptionSlider& option, QPainter& painter, const QWidget* widget, const QStyle& style,
              const DrawBar& drawBar)
    {
        if (option.orientation != Qt::Vertical || option.sliderPosition != option.sliderValue ||
            painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
            option.sliderValue <= option.minimum || option.sliderValue >= option.maximum || !option.rect.isValid())
            return false;
        const int scale = wholeDeviceScale(painter.deviceTransform());
        if (scale == 0)
            return false;
        const QPaintEngine* engine = painter.paintEngine();
        const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
        if (!device || device->devType() != QInternal::Image)
            return false;
        const QImage::Format format = static_cast<const QImage*>(device)->format();
        if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
            return false;
        Look look{option.rect.size(), scale, format, static_cast<int>(option.state),
                  static_cast<int>(option.subControls), static_cast<int>(option.activeSubControls),
                  option.direction, option.upsideDown, option.minimum, option.maximum, option.pageStep,
                  option.singleStep, option.palette.cacheKey(), widget, painter.renderHints()};
        Pictures* pictures = find(look);
        if (!pictures)
            pictures = &make(look, option, painter, widget, style, drawBar);
        if (!pictures->usable)
            return false;
        const QRect slider = style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, widget);
        const int top = (slider.top() - option.rect.top()) * look.scale;
        if (slider.height() * look.scale != pictures->sliderRows)
            return false;
        if (top >= pictures->firstTop && top <= pictures->lastTop) {
            put(*pictures, top);
            painter.drawImage(option.rect.topLeft(), pictures->shown);
            return true;
        }
        // Near the groove's ends, where its edges meet the slider's rows: a whole picture for
        // each slider place, few as they are.
        auto end = std::find_if(pictures->ends.begin(), pictures->ends.end(),
                                [top](const auto& kept) { return kept.first == top; });
        if (end == pictures->ends.end()) {
            if (pictures->ends.size() >= endsKept)
                pictures->ends.erase(pictures->ends.begin());
            pictures->ends.emplace_back(top, drawn(look, option, painter, drawBar, 0xFF000000u));
            end = pictures->ends.end() - 1;
        }
        painter.drawImage(option.rect.topLeft(), end->second);
        return true;
    }

private:
    struct Look {
        QSize size;
        int scale = 1;
        QImage::Format format = QImage::Format_Invalid;
        int state = 0;
        int controls = 0;
        int active = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool upsideDown = false;
        int minimum = 0;
        int maximum = 0;
        int pageStep = 0;
        int singleStep = 0;
        qint64 palette = 0;
        const QWidget* widget = nullptr;
        QPainter::RenderHints hints;

        bool operator==(const Look&) const = default;
    };

    struct Pictures {
        Look look;
        bool usable = false;
        QImage bare;        // the bar without its slider (device pixels)
        QImage band;        // the rows from `margin` above the slider to `margin` below it
        QImage shown;       // the bar put together for the paint
        int sliderRows = 0;
        int firstTop = 0;   // the slider's device rows the pictures serve, top of the slider
        int lastTop = -1;
        int bandShownAt = -1;   // the first device row of the slider's rows in `shown`; -1: none yet
        std::vector<std::pair<int, QImage>> ends;   // whole bars for slider tops outside those
    };

    // Rows above and below the slider that its drawing may reach (shadows, antialiased edges).
    static constexpr int marginRows = 3;
    static constexpr std::size_t looksKept = 6;
    static constexpr std::size_t endsKept = 64;

    Pictures* find(const Look& look)
    {
        for (std::size_t i = 0; i < m_kept.size(); ++i)
            if (m_kept[i].look == look) {
                if (i != 0)
                    std::rotate(m_kept.begin(), m_kept.begin() + static_cast<std::ptrdiff_t>(i),
                                m_kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return &m_kept.front();
            }
        return nullptr;
    }

    // Puts the slider's rows at `top` into the shown bar: the rows of the slider put there last go
    // back to the bare bar, the rest of it is the bare bar already.
    static void put(Pictures& pictures, int top)
    {
        const qsizetype line = pictures.bare.bytesPerLine();
        const int first = top - marginRows * pictures.look.scale;
        if (first == pictures.bandShownAt)
            return;
        const auto bandBytes = static_cast<std::size_t>(line) * pictures.band.height();
        uchar* to = pictures.shown.bits();
        if (pictures.bandShownAt >= 0)
            std::memcpy(to + pictures.bandShownAt * line, pictures.bare.constBits() + pictures.bandShownAt * line,
                        bandBytes);
        else
            std::memcpy(to, pictures.bare.constBits(), static_cast<std::size_t>(line) * pictures.bare.height());
        std::memcpy(to + first * line, pictures.band.constBits(), bandBytes);
        pictures.bandShownAt = first;
    }

    // The bar of `option` with its slider's top at `top` (logical, from the bar's top), or none
    // when no value of the range puts it there.
    static std::optional<QStyleOptionSlider> sliderAt(const QStyleOptionSlider& option, int top, int span,
                                                      int firstTop, const QWidget* widget, const QStyle& style)
    {
        QStyleOptionSlider at = option;
        const int guess = QStyle::sliderValueFromPosition(option.minimum, option.maximum, top - firstTop, span,
                                                          option.upsideDown);
        for (int delta : {0, 1, -1, 2, -2}) {
            const qint64 value = qint64(guess) + delta;
            if (value <= option.minimum || value >= option.maximum)
                continue;
            at.sliderPosition = at.sliderValue = static_cast<int>(value);
            const QRect slider = style.subControlRect(QStyle::CC_ScrollBar, &at, QStyle::SC_ScrollBarSlider, widget);
            if (slider.top() - option.rect.top() == top)
                return at;
        }
        return std::nullopt;
    }

    static QImage drawn(const Look& look, const QStyleOptionSlider& option, const QPainter& like,
                        const DrawBar& drawBar, QRgb under)
    {
        QImage image(option.rect.size() * look.scale, look.format);
        image.setDevicePixelRatio(look.scale);
        image.fill(under);
        QPainter painter(&image);
        painter.setRenderHints(like.renderHints());
        painter.setPen(like.pen());
        painter.setBrush(like.brush());
        painter.setFont(like.font());
        painter.setLayoutDirection(like.layoutDirection());
        painter.translate(-option.rect.topLeft());
        drawBar(option, painter);
        return image;
    }

    Pictures& make(const Look& look, const QStyleOptionSlider& option, const QPainter& like, const QWidget* widget,
                   const QStyle& style, const DrawBar& drawBar)
    {
        if (m_kept.size() >= looksKept)
            m_kept.pop_back();
        m_kept.insert(m_kept.begin(), Pictures());
        Pictures& pictures = m_kept.front();
        pictures.look = look;
        const int scale = look.scale;
        const int margin = marginRows * scale;
        // Where the slider lies at the ends of the range, and the groove it moves in.
        QStyleOptionSlider end = option;
        end.sliderPosition = end.sliderValue = option.minimum;
        const int lowTop = style.subControlRect(QStyle::CC_ScrollBar, &end, QStyle::SC_ScrollBarSlider, widget).top();
        end.sliderPosition = end.sliderValue = option.maximum;
        const int highTop = style.subControlRect(QStyle::CC_ScrollBar, &end, QStyle::SC_ScrollBarSlider, widget).top();
        const QRect groove = style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, widget);
        const QRect slider = style.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, widget);
        const int origin = option.rect.top();
        const int rows = slider.height();
        // Slider tops (logical, from the bar's top) whose rows with their margins lie in the groove
        // and keep off its edges.
        const int first = std::max(lowTop, groove.top() + 2 * marginRows) - origin;
        const int last = std::min(highTop, groove.bottom() + 1 - 2 * marginRows - rows) - origin;
        // Two places whose slider rows with their margins do not meet, and two more to check.
        if (rows <= 0 || last - first < rows + 2 * marginRows + 2)
            return pictures;
        const int span = highTop - lowTop;
        const auto a = sliderAt(option, first, span, lowTop - origin, widget, style);
        const auto b = sliderAt(option, last, span, lowTop - origin, widget, style);
        const auto c = sliderAt(option, (first + last) / 2, span, lowTop - origin, widget, style);
        const auto d = sliderAt(option, first + 1, span, lowTop - origin, widget, style);
        if (!a || !b || !c || !d)
            return pictures;
        const QImage atA = drawn(look, *a, like, drawBar, 0xFF000000u);
        if (atA != drawn(look, *a, like, drawBar, 0xFFFFFFFFu))
            return pictures;   // what lies below shows through
        const QImage atB = drawn(look, *b, like, drawBar, 0xFF000000u);
        const int bandTop = first * scale - margin;
        const int bandRows = rows * scale + 2 * margin;
        pictures.bare = atA.copy();
        pictures.band = atA.copy(0, bandTop, atA.width(), bandRows);
        const qsizetype line = atA.bytesPerLine();
        std::memcpy(pictures.bare.bits() + bandTop * line, atB.constBits() + bandTop * line,
                    static_cast<std::size_t>(line) * bandRows);
        pictures.shown = atA.copy();
        pictures.sliderRows = rows * scale;
        pictures.firstTop = first * scale;
        pictures.lastTop = last * scale;
        for (const auto& check : {c, d, b}) {
            const int top = (style.subControlRect(QStyle::CC_ScrollBar, &*check, QStyle::SC_ScrollBarSlider, widget).top() - origin) * scale;
            put(pictures, top);
            if (pictures.shown != drawn(look, *check, like, drawBar, 0xFF000000u)) {
                pictures.bare = pictures.band = pictures.shown = QImage();
                return pictures;
            }
        }
        pictures.usable = true;
        // The few places near the ends drawn now, so that no later step pays for one.
        for (int top = lowTop - origin; top <= highTop - origin && pictures.ends.size() < endsKept; ++top) {
            if (top == first)
                top = last + 1;
            if (const auto at = sliderAt(option, top, span, lowTop - origin, widget, style))
                pictures.ends.emplace_back(top * scale, drawn(look, *at, like, drawBar, 0xFF000000u));
        }
        return pictures;
    }

    std::vector<Pictures> m_kept;   // the most recent look first
};

// The application's style, drawing scroll bars strip by strip (see drawScrollBarInStrips), or
// from pictures where only the slider moved.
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
            if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
                const DrawBar drawBar = [&](const QStyleOptionSlider& bar, QPainter& on) { inStrips(bar, on, widget); };
                if (m_pictures.draw(*slider, *painter, widget, *this, drawBar))
                    return;
            }
            inStrips(*option, *painter, widget);
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

private:
    void inStrips(const QStyleOptionComplex& option, QPainter& painter, const QWidget* widget) const
    {
        const QRect& bar = option.rect;
        const qreal scale = painter.deviceTransform().m22();
        const int rows = scale > 0 ? std::max(1, static_cast<int>(stripDeviceRows / scale)) : 0;
        if (rows > 0 && bar.height() > rows) {
            const int count = (bar.height() + rows - 1) / rows;
            const std::vector<PaintBand> strips = splitIntoBands(bar.top(), bar.bottom() + 1, 1, count);
            if (paintOneByOneOnCanvas(painter, bar, strips, [&](QPainter& strip, const QRect&, int) {
                    QProxyStyle::drawComplexControl(CC_ScrollBar, &option, &strip, widget);
                }))
                return;
        }
        QProxyStyle::drawComplexControl(CC_ScrollBar, &option, &painter, widget);
    }

    mutable SliderPictures m_pictures;
};

// Whether the paint of `bar` in its present state sets every pixel of it: the bar drawn on black
// and on white, as its window's backing store would hold it, gives the same picture. Only at a
// whole scale, where the bar's pixels are its own.
bool coversEveryPixel(QScrollBar& bar)
{
    const qreal ratio = bar.devicePixelRatioF();
    const int scale = static_cast<int>(ratio);
    if (scale < 1 || ratio != scale || bar.size().isEmpty())
        return false;
    QImage::Format format = QImage::Format_RGB32;
    if (QBackingStore* store = bar.window()->backingStore())
        if (const auto* image = dynamic_cast<const QImage*>(store->paintDevice()); image && !image->isNull())
            format = image->format();
    QImage pictures[2];
    const Qt::GlobalColor under[2] = {Qt::black, Qt::white};
    for (int i = 0; i < 2; ++i) {
        pictures[i] = QImage(bar.size() * scale, format);
        pictures[i].setDevicePixelRatio(scale);
        pictures[i].fill(under[i]);
        // The bar's paint alone, without a background of its own: as Qt repaints a bar marked
        // as painting all its pixels.
        bar.render(&pictures[i], QPoint(), QRegion(), QWidget::DrawChildren);
    }
    return pictures[0] == pictures[1];
}

// Keeps a bar marked as painting all its pixels while its drawing covers them (see
// repaintScrollBarAlone). A child of the bar.
class AloneWatch final : public QObject {
public:
    static inline const QString name = QStringLiteral("orvRepaintScrollBarAlone");

    explicit AloneWatch(QScrollBar& bar) : QObject(&bar), m_bar(bar)
    {
        setObjectName(name);
        bar.installEventFilter(this);
        connect(&bar, &QAbstractSlider::rangeChanged, this, &AloneWatch::forget);
        connect(&bar, &QAbstractSlider::sliderPressed, this, &AloneWatch::forget);
        connect(&bar, &QAbstractSlider::sliderReleased, this, &AloneWatch::forget);
        forget();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Its paints and the repeat of a held arrow change nothing but the slider's place.
        const QEvent::Type type = event->type();
        if (watched == &m_bar && !m_looking && type != QEvent::Paint && type != QEvent::Timer)
            forget();
        return false;
    }

private:
    void forget()
    {
        if (m_bar.testAttribute(Qt::WA_OpaquePaintEvent))
            m_bar.setAttribute(Qt::WA_OpaquePaintEvent, false);
        if (!m_pending) {
            m_pending = true;
            QMetaObject::invokeMethod(this, &AloneWatch::look, Qt::QueuedConnection);
        }
    }

    void look()
    {
        m_pending = false;
        // Drawing the bar may send it events of its own (polish, a pending resize): it is
        // looked at as it is after them.
        m_looking = true;
        const bool covers = m_bar.isVisible() && coversEveryPixel(m_bar);
        m_bar.setAttribute(Qt::WA_OpaquePaintEvent, covers);
        m_looking = false;
    }

    QScrollBar& m_bar;
    bool m_pending = false;
    bool m_looking = false;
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

void repaintScrollBarAlone(QScrollBar& bar)
{
    if (!bar.findChild<QObject*>(AloneWatch::name, Qt::FindDirectChildrenOnly))
        new AloneWatch(bar);
}

bool repaintsScrollBarAlone(const QScrollBar& bar)
{
    return bar.testAttribute(Qt::WA_OpaquePaintEvent);
}

} // namespace orv::ui
