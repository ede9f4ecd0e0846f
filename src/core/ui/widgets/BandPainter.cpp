#include "BandPainter.h"

#include "SolidFill.h"

#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <limits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace orv::ui {
namespace {

using Clock = std::chrono::steady_clock;

void cpuPause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

std::atomic<std::int64_t> spinMicroseconds{3000};
std::atomic<std::uint64_t> parallelPaints{0};
std::atomic<std::uint64_t> serialPaints{0};
std::atomic<std::uint64_t> wakes{0};
std::atomic<std::uint64_t> waitNanoseconds{0};

// The target image as an image of its own over the same bits; one per slot, kept from paint to paint: an image painted on keeps a paint engine,
// costly to make and to free.
struct Canvas {
    std::unique_ptr<QImage> image;
    const uchar* bits = nullptr;
    QSize size;
    qsizetype bytesPerLine = 0;
    QImage::Format format = QImage::Format_Invalid;
    qreal scale = 0;
    QSize dpi;

    // Points the canvas at `bits`; false when its resolution cannot match `dpi`.
    bool aim(const uchar* to, const QSize& sz, qsizetype bpl, QImage::Format fmt, qreal dpr, const QSize& logicalDpi)
    {
        if (image && to == bits && sz == size && bpl == bytesPerLine && fmt == format && dpr == scale && logicalDpi == dpi)
            return true;
        // The image never owns the rows and never copies them: it is painted on by one thread at
        // a time and never shared, so it is never detached.
        image = std::make_unique<QImage>(const_cast<uchar*>(to), sz.width(), sz.height(), bpl, fmt);
        image->setDevicePixelRatio(dpr);
        image->setDotsPerMeterX(qRound(logicalDpi.width() / 0.0254));
        image->setDotsPerMeterY(qRound(logicalDpi.height() / 0.0254));
        bits = to;
        size = sz;
        bytesPerLine = bpl;
        format = fmt;
        scale = dpr;
        dpi = logicalDpi;
        // Point sizes become pixels by the device's resolution: the text must get the same.
        if (image->logicalDpiX() != logicalDpi.width() || image->logicalDpiY() != logicalDpi.height()) {
            image.reset();
            return false;
        }
        return true;
    }
};

// A ticket packs the batch's generation, its band count and the next band to take, so that a
// thread claims a band of the current batch with one compare-and-swap.
constexpr std::uint64_t makeTicket(std::uint64_t generation, std::uint64_t count, std::uint64_t next)
{
    return (generation << 32) | (count << 16) | next;
}
constexpr std::uint32_t ticketCount(std::uint64_t t) { return static_cast<std::uint32_t>((t >> 16) & 0xFFFF); }
constexpr std::uint32_t ticketNext(std::uint64_t t) { return static_cast<std::uint32_t>(t & 0xFFFF); }
constexpr bool hasWork(std::uint64_t t) { return ticketNext(t) < ticketCount(t); }
constexpr int maxBands = 0xFFFF;

// A fixed set of threads that take the bands of a paint together with the calling thread. After a
// paint a thread keeps looking for the next one for a short time before it sleeps, so a burst of
// paints (scrolling) does not pay for waking threads each time.
//
// Ordering: the caller publishes the batch (m_job, then the ticket with release); a thread that
// claims a band by compare-and-swap on the ticket acquires it and so sees the batch, which the
// caller keeps alive until every claimed band has been counted done (release, acquired by the
// caller, which so sees the band's pixels). A thread about to sleep counts itself in m_sleepers
// and then looks at the ticket, a caller stores the ticket and then looks at m_sleepers (all
// sequentially consistent), so at least one of them sees the other: no paint waits for a thread
// that sleeps through it.
class BandThreads {
public:
    explicit BandThreads(int workers) : m_canvases(static_cast<std::size_t>(workers) + 1)
    {
        m_threads.reserve(static_cast<std::size_t>(workers));
        for (int slot = 1; slot <= workers; ++slot) {
            m_threads.emplace_back(QThread::create([this, slot] { work(slot); }));
            m_threads.back()->setObjectName(QStringLiteral("Band painter %1").arg(slot));
            m_threads.back()->start();
        }
    }

    ~BandThreads()
    {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_stop.store(true);
        }
        m_wake.notify_all();
        for (auto& thread : m_threads)
            thread->wait();
    }

    BandThreads(const BandThreads&) = delete;
    BandThreads& operator=(const BandThreads&) = delete;

    [[nodiscard]] int slotCount() const { return static_cast<int>(m_threads.size()) + 1; }

    // Held by the one paint that uses the threads at a time.
    std::mutex& user() { return m_user; }

    Canvas& canvas(int slot) { return m_canvases[static_cast<std::size_t>(slot)]; }

    // Runs job(index, slot) for every index below count, on the threads and the calling thread
    // (slot 0); returns when all have run. The caller holds user().
    void run(int count, const std::function<void(int, int)>& job)
    {
        Job batch{&job, {0}};
        m_job.store(&batch, std::memory_order_relaxed);
        ++m_generation;
        m_ticket.store(makeTicket(m_generation & 0xFFFFFFFFu, static_cast<std::uint64_t>(count), 0));
        if (const int sleeping = m_sleepers.load(); sleeping > 0) {
            wakes.fetch_add(static_cast<std::uint64_t>(sleeping), std::memory_order_relaxed);
            { const std::lock_guard<std::mutex> hold(m_lock); }
            m_wake.notify_all();
        }
        takeBands(0);
        if (batch.done.load(std::memory_order_acquire) == count)
            return;
        const auto waitFrom = Clock::now();
        // The last bands are being painted: a short wait, given up to others when it lasts.
        for (int spins = 0; batch.done.load(std::memory_order_acquire) < count; spins = std::min(spins + 1, 64)) {
            if (spins < 64)
                cpuPause();
            else
                std::this_thread::yield();
        }
        waitNanoseconds.fetch_add(static_cast<std::uint64_t>(std::chrono::nanoseconds(Clock::now() - waitFrom).count()),
                                  std::memory_order_relaxed);
    }

private:
    struct Job {
        const std::function<void(int, int)>* work;
        std::atomic<int> done;
    };

    // Runs bands of the current batch until none is left; false when there was none. A band that
    // threw would leave the others running on a batch that is gone: it ends the program instead.
    bool takeBands(int slot) noexcept
    {
        bool took = false;
        std::uint64_t t = m_ticket.load(std::memory_order_acquire);
        while (hasWork(t)) {
            if (!m_ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                continue;
            // The claimed band keeps the batch alive until it is counted done.
            Job* job = m_job.load(std::memory_order_relaxed);
            (*job->work)(static_cast<int>(ticketNext(t)), slot);
            job->done.fetch_add(1, std::memory_order_release);   // the batch may end here: no use of job after it
            took = true;
            t = m_ticket.load(std::memory_order_acquire);
        }
        return took;
    }

    void work(int slot)
    {
        for (;;) {
            takeBands(slot);
            const auto until = Clock::now() + std::chrono::microseconds(spinMicroseconds.load(std::memory_order_relaxed));
            bool found = false;
            while (!found && !m_stop.load(std::memory_order_relaxed)) {
                // Yielding, not pausing: on a virtual machine a vCPU that pauses in a loop is
                // taken off its core for others, and a busy machine pushes a pure spinner back
                // until it has slept through the next paint anyway.
                for (int i = 0; i < 16 && !found; ++i) {
                    found = hasWork(m_ticket.load(std::memory_order_relaxed));
                    if (!found)
                        std::this_thread::yield();
                }
                if (Clock::now() >= until)
                    break;
            }
            if (found)
                continue;
            std::unique_lock<std::mutex> hold(m_lock);
            m_sleepers.fetch_add(1);
            while (!m_stop.load() && !hasWork(m_ticket.load()))
                m_wake.wait(hold);
            m_sleepers.fetch_sub(1);
            if (m_stop.load())
                return;
        }
    }

    std::vector<std::unique_ptr<QThread>> m_threads;
    std::vector<Canvas> m_canvases;   // canvas of slot n, used only by the thread of slot n
    std::mutex m_user;
    std::atomic<Job*> m_job{nullptr};
    std::atomic<std::uint64_t> m_ticket{0};
    std::uint64_t m_generation = 0;   // only the caller holding m_user touches it
    std::atomic<int> m_sleepers{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::condition_variable m_wake;
};

std::mutex threadsLock;            // guards the three below
BandThreads* threads = nullptr;
int wantedWorkers = -1;
bool endRegistered = false;

void endBandThreads()
{
    const std::lock_guard<std::mutex> hold(threadsLock);
    endRegistered = false;
    if (threads) {
        { const std::lock_guard<std::mutex> paint(threads->user()); }   // a paint on another thread ends first
        delete threads;
        threads = nullptr;
    }
}

// The band threads, made on first use, locked for this paint in `use`; null when there are none
// or another paint uses them.
BandThreads* useThreads(std::unique_lock<std::mutex>& use)
{
    const std::lock_guard<std::mutex> hold(threadsLock);
    if (!threads) {
        const int workers = wantedWorkers >= 0 ? wantedWorkers : std::clamp(QThread::idealThreadCount() - 1, 0, 3);
        // Threads are made only while the application runs: they end before its fonts do.
        if (workers <= 0 || !QCoreApplication::instance() || QCoreApplication::closingDown())
            return nullptr;
        threads = new BandThreads(workers);
        if (!endRegistered) {
            qAddPostRoutine(endBandThreads);
            endRegistered = true;
        }
    }
    use = std::unique_lock<std::mutex>(threads->user(), std::try_to_lock);
    return use.owns_lock() ? threads : nullptr;
}

// What a band painter starts with: the state of the given painter that drawing depends on.
struct PainterState {
    QTransform world;   // set by planBands
    QPen pen;
    QBrush brush;
    QPointF brushOrigin;
    QBrush background;
    Qt::BGMode backgroundMode = Qt::TransparentMode;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QPainter::RenderHints hints;
    QPainter::CompositionMode composition = QPainter::CompositionMode_SourceOver;
    qreal opacity = 1;
    std::optional<QRectF> clip;   // set by planBands

    explicit PainterState(const QPainter& p)
        : pen(p.pen()), brush(p.brush()), brushOrigin(p.brushOrigin()), background(p.background()),
          backgroundMode(p.backgroundMode()), direction(p.layoutDirection()), hints(p.renderHints()),
          composition(p.compositionMode()), opacity(p.opacity())
    {
    }

    void applyTo(QPainter& p, const QFont& font) const
    {
        p.setRenderHints(p.renderHints(), false);
        p.setRenderHints(hints, true);
        p.setLayoutDirection(direction);
        p.setFont(font);
        p.setPen(pen);
        p.setBrush(brush);
        p.setBrushOrigin(brushOrigin);
        p.setBackground(background);
        p.setBackgroundMode(backgroundMode);
        p.setCompositionMode(composition);
        p.setOpacity(opacity);
        p.setWorldTransform(world);
        if (clip)
            p.setClipRect(*clip);
    }
};

// A band paint laid out for the band threads: the bands that show something and their clips on
// the canvases (device pixels of the target).
struct Plan {
    std::vector<int> bands;
    std::vector<QRegion> clips;
    const QImage* target = nullptr;   // the image the painter draws on
    QSize dpi;                         // the painter's device's logical resolution
};

// Lays out the paint of `rects` for the band threads, and the band painters' transform and clip
// in `state`; false when it must be painted serially.
bool planBands(QPainter& painter, const std::vector<QRect>& rects, PainterState& state, Plan& plan)
{
    QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = painter.device();
    if (!engine || engine->type() != QPaintEngine::Raster || !device ||
        (device->devType() != QInternal::Widget && device->devType() != QInternal::Image))
        return false;
    QPaintDevice* targetDevice = engine->paintDevice();
    if (!targetDevice || targetDevice->devType() != QInternal::Image)
        return false;
    const QImage& target = *static_cast<const QImage*>(targetDevice);
    if (target.isNull() || (target.format() != QImage::Format_RGB32 && target.format() != QImage::Format_ARGB32_Premultiplied))
        return false;

    // The band painters must map to the very same device coordinates, bit for bit: a gradient or
    // a clipped line comes out a shade different under a transform that differs in the last bit.
    // A canvas spans the whole target at its scale, so the band painter's world transform is the
    // device transform (world, view, where the widget lies on the target) without the scale; it
    // must give back the device transform exactly when the painter scales it again.
    const QTransform toDevice = painter.deviceTransform();
    const qreal scale = std::max<qreal>(1, target.devicePixelRatio());
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() <= 0 || toDevice.m22() <= 0)
        return false;
    state.world = QTransform(toDevice.m11() / scale, 0, 0, toDevice.m22() / scale, toDevice.dx() / scale,
                             toDevice.dy() / scale);
    const QTransform back = state.world * QTransform::fromScale(scale, scale);
    if (back.m11() != toDevice.m11() || back.m22() != toDevice.m22() || back.dx() != toDevice.dx() ||
        back.dy() != toDevice.dy())
        return false;

    // A clip of the painter's own: only a rectangle on whole device pixels.
    state.clip.reset();
    if (painter.hasClipping()) {
        const QPainterPath path = painter.clipPath();
        const QRectF box = path.boundingRect();
        QPainterPath rectangle;
        rectangle.addRect(box);
        const QRectF onDevice = toDevice.mapRect(box);
        if (path != rectangle || !orv::ui::isWhole(onDevice.left()) || !orv::ui::isWhole(onDevice.top()) ||
            !orv::ui::isWhole(onDevice.right()) || !orv::ui::isWhole(onDevice.bottom()))
            return false;
        state.clip = box;   // the band painters map it as the painter does
    }

    // Each band gets the device rows of its rectangle, which must be whole rows (see
    // paintSerially), and no two bands may share a row.
    const QRect targetRect = target.rect();
    const QRegion system = engine->systemClip().isEmpty() ? QRegion(targetRect) : engine->systemClip();
    int below = std::numeric_limits<int>::min();
    plan.bands.clear();
    plan.clips.clear();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const QRect onDevice = toDevice.mapRect(rects[i]);
        if (onDevice.top() < below || QRectF(onDevice) != toDevice.mapRect(QRectF(rects[i])))
            return false;
        below = onDevice.bottom() + 1;
        const QRegion shown = system & onDevice & targetRect;
        if (!shown.isEmpty()) {
            plan.bands.push_back(static_cast<int>(i));
            plan.clips.push_back(shown);
        }
    }
    if (plan.bands.size() < 2 || plan.bands.size() > static_cast<std::size_t>(maxBands))
        return false;

    plan.target = &target;
    plan.dpi = QSize(device->logicalDpiX(), device->logicalDpiY());
    return true;
}

// Points `canvas` at the target of `plan`.
bool aimAtTarget(Canvas& canvas, const Plan& plan)
{
    const QImage& target = *plan.target;
    return canvas.aim(target.constBits(), target.size(), target.bytesPerLine(), target.format(),
                      target.devicePixelRatio(), plan.dpi);
}

// Paints band `index` of `plan` on `canvas` with a painter of its own.
void paintOnCanvas(Canvas& canvas, const Plan& plan, std::size_t index, const std::vector<QRect>& rects,
                   const PainterState& state, const QFont& font, int slot, const BandPaint& paint)
{
    QImage& image = *canvas.image;
    // A system clip, as a widget's paint has: the band's own clips cannot widen it.
    image.paintEngine()->setSystemClip(plan.clips[index]);
    QPainter band(&image);
    state.applyTo(band, font);
    paint(band, rects[static_cast<std::size_t>(plan.bands[index])], slot);
    band.end();
    image.paintEngine()->setSystemClip(QRegion());
}

std::vector<QRect> bandRects(const QRect& rect, std::span<const PaintBand> bands)
{
    std::vector<QRect> rects;
    rects.reserve(bands.size());
    for (const PaintBand& band : bands) {
        const QRect r = QRect(rect.left(), band.top, rect.width(), band.bottom - band.top) & rect;
        if (!r.isEmpty())
            rects.push_back(r);
    }
    return rects;
}

// Bands whose borders fall on whole device pixels are painted one after the other, each clipped
// to itself. Otherwise (a fractional scale, a rotation) a band's clip would round to other device
// rows than the paint of its neighbour rows does, leaving a row of pixels that neither paints:
// then the bands are painted as one.
void paintSerially(QPainter& painter, const std::vector<QRect>& rects, const BandPaint& paint)
{
    const QTransform toDevice = painter.isActive() ? painter.deviceTransform() : QTransform();
    const bool whole = toDevice.type() <= QTransform::TxScale &&
                       std::all_of(rects.begin(), rects.end(), [&](const QRect& r) {
                           return QRectF(toDevice.mapRect(r)) == toDevice.mapRect(QRectF(r));
                       });
    if (!whole && rects.size() > 1) {
        QRegion all;
        for (const QRect& r : rects)
            all += r;
        painter.save();
        painter.setClipRegion(all, Qt::IntersectClip);
        paint(painter, all.boundingRect(), 0);
        painter.restore();
        return;
    }
    for (const QRect& band : rects) {
        painter.save();
        painter.setClipRect(band, Qt::IntersectClip);
        paint(painter, band, 0);
        painter.restore();
    }
}

} // namespace

BandPath paintInBands(QPainter& painter, const QRect& rect, std::span<const PaintBand> bands, const BandPaint& paint)
{
    const std::vector<QRect> rects = bandRects(rect, bands);
    if (rects.size() >= 2 && painter.isActive()) {
        std::unique_lock<std::mutex> use;
        if (BandThreads* pool = useThreads(use)) {
            PainterState state(painter);
            Plan plan;
            bool aimed = planBands(painter, rects, state, plan);
            for (int slot = 0; aimed && slot < pool->slotCount(); ++slot)
                aimed = aimAtTarget(pool->canvas(slot), plan);
            if (aimed) {
                std::vector<QFont> fonts;
                fonts.reserve(static_cast<std::size_t>(pool->slotCount()));
                for (int slot = 0; slot < pool->slotCount(); ++slot)
                    fonts.push_back(detachedFont(painter.font()));
                pool->run(static_cast<int>(plan.bands.size()), [&](int index, int slot) {
                    paintOnCanvas(pool->canvas(slot), plan, static_cast<std::size_t>(index), rects, state,
                                  fonts[static_cast<std::size_t>(slot)], slot, paint);
                });
                parallelPaints.fetch_add(1, std::memory_order_relaxed);
                return BandPath::Parallel;
            }
        }
    }
    paintSerially(painter, rects, paint);
    serialPaints.fetch_add(1, std::memory_order_relaxed);
    return BandPath::Serial;
}

bool paintOneByOneOnCanvas(QPainter& painter, const QRect& rect, std::span<const PaintBand> bands, const BandPaint& paint)
{
    const std::vector<QRect> rects = bandRects(rect, bands);
    if (rects.size() < 2 || !painter.isActive())
        return false;
    PainterState state(painter);
    Plan plan;
    Canvas canvas;
    if (!planBands(painter, rects, state, plan) || !aimAtTarget(canvas, plan))
        return false;
    const QFont font = detachedFont(painter.font());
    for (std::size_t i = 0; i < plan.bands.size(); ++i)
        paintOnCanvas(canvas, plan, i, rects, state, font, 0, paint);
    return true;
}

std::vector<PaintBand> splitIntoBands(int top, int bottom, int step, int count)
{
    std::vector<PaintBand> bands;
    if (bottom <= top || count <= 0)
        return bands;
    step = std::max(step, 1);
    const int rows = (bottom - top + step - 1) / step;
    const int parts = std::min(count, rows);
    bands.reserve(static_cast<std::size_t>(parts));
    int at = top;
    for (int i = 0; i < parts; ++i) {
        const int take = rows / parts + (i < rows % parts ? 1 : 0);
        const int end = std::min(bottom, at + take * step);
        bands.push_back({at, end});
        at = end;
    }
    return bands;
}

QFont detachedFont(const QFont& font)
{
    QFont own(font);
    own.setWordSpacing(font.wordSpacing() + 1);   // a change makes the copy's data its own
    own.setWordSpacing(font.wordSpacing());
    // Every property counts as set: a painter given a font with nothing set (a widget's font
    // usually) takes its device's default font instead, and painters on images share that one.
    own.setResolveMask(QFont::AllPropertiesResolved);
    return own;
}

int bandSlotCount()
{
    const std::lock_guard<std::mutex> hold(threadsLock);
    if (threads)
        return threads->slotCount();
    return 1 + (wantedWorkers >= 0 ? wantedWorkers : std::clamp(QThread::idealThreadCount() - 1, 0, 3));
}

BandCounters bandCounters()
{
    return {parallelPaints.load(std::memory_order_relaxed), serialPaints.load(std::memory_order_relaxed),
            wakes.load(std::memory_order_relaxed), waitNanoseconds.load(std::memory_order_relaxed)};
}

void restartBandThreads(int workers)
{
    const std::lock_guard<std::mutex> hold(threadsLock);
    wantedWorkers = workers;
    if (!threads)
        return;
    // Waits for a paint that uses them to end.
    { const std::lock_guard<std::mutex> paint(threads->user()); }
    delete threads;
    threads = nullptr;
}

void setBandSpinTime(std::chrono::microseconds spin)
{
    spinMicroseconds.store(std::max<std::int64_t>(0, spin.count()), std::memory_order_relaxed);
}

} // namespace orv::ui
