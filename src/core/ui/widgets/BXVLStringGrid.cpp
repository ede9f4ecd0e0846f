#include "BXVLStringGrid.h"

#include "BandPainter.h"
#include "CellPictures.h"
#include "CellText.h"

#include "HourglassCursor.h"
#include "Errors.h"
#include "GridColumns.h"
#include "ScopedFlag.h"
#include "ScrollBarStrips.h"
#include "SolidFill.h"
#include "TextQt.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

using orv::grid::RowLoad;

namespace {

constexpr int defaultColWidth = 12;
constexpr int designRowHeight = 17;
constexpr int hintMoveLimit = 20;
const QColor selectedCurrentColour(255, 0, 0);   // red
const QColor selectedColour(128, 0, 0);          // maroon

// The last step of a 64-bit hash: every input bit reaches every output bit (MurmurHash3's).
constexpr std::uint64_t finishHash(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// A hash of the UTF-16 of `text` and of `more`, eight bytes at a time: the text cache hashes a
// cell's text and look once per cell, and Qt's string hash costs several times as much for the
// short texts of a list.
std::uint64_t hashText(const QString& text, std::uint64_t more)
{
    constexpr std::uint64_t mul = 0x9e3779b97f4a7c15ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.constData());
    std::size_t left = static_cast<std::size_t>(text.size()) * sizeof(QChar);
    std::uint64_t h = (left ^ more) * mul;
    for (; left >= 8; left -= 8, bytes += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, 8);
        h = (h ^ word) * mul;
        h ^= h >> 29;
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, left);
        h = (h ^ word) * mul;
        h ^= h >> 29;
    }
    return finishHash(h ^ more);
}

QString cutCellText(const QString& text)
{
    if (text.size() <= orv::grid::maxCellChars)
        return text;
    qsizetype keep = orv::grid::maxCellChars;
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QStringLiteral("...");
}

} // namespace

// Holds the title row and only the filled data rows; every other row reads as empty.
class TBXVLGridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_cols; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return text(index.column(), index.row() + 1);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return {};
        if (role == Qt::DecorationRole) {
            const auto col = static_cast<std::size_t>(section);
            if (section < 0 || col >= m_titleImages.size() || m_titleImages[col].isNull())
                return {};
            return m_titleImages[col];
        }
        return role == Qt::DisplayRole ? QVariant(title(section)) : QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    [[nodiscard]] QString title(int col) const
    {
        return col >= 0 && col < static_cast<int>(m_titles.size()) ? m_titles[static_cast<std::size_t>(col)]
                                                                     : QString();
    }

    // The texts of grid row `row` by position, or null for a row not filled.
    [[nodiscard]] const std::vector<QString>* rowTexts(int row) const
    {
        const auto it = m_cells.find(row);
        return it == m_cells.end() ? nullptr : &it->second;
    }

    [[nodiscard]] QString text(int col, int row) const
    {
        const auto it = m_cells.find(row);
        if (it == m_cells.end() || col < 0 || col >= static_cast<int>(it->second.size()))
            return {};
        return it->second[static_cast<std::size_t>(col)];
    }

    void setTitle(int col, const QString& value)
    {
        m_titles.resize(static_cast<std::size_t>(m_cols));
        m_titles[static_cast<std::size_t>(col)] = value;
        emit headerDataChanged(Qt::Horizontal, col, col);
    }

    void setTitleImage(int col, const QPixmap& image)
    {
        m_titleImages.resize(static_cast<std::size_t>(m_cols));
        m_titleImages[static_cast<std::size_t>(col)] = image;
        emit headerDataChanged(Qt::Horizontal, col, col);
    }

    void setText(int col, int row, const QString& value, bool notify)
    {
        cell(col, row) = value;
        if (notify)
            cellChanged(col, row);
    }

    // setText for Windows-1252 bytes, converted into the cell's own storage where it can be reused
    // (a row emptied by a scroll keeps it for the row filled next).
    void setWin1252Text(int col, int row, std::string_view bytes, bool notify)
    {
        orv::text::assignFromWin1252(cell(col, row), bytes);
        if (notify)
            cellChanged(col, row);
    }

    // A new shape; rows are dropped unless only the columns change.
    void reshape(int rows, int cols, bool keepRows)
    {
        beginResetModel();
        m_rows = rows;
        m_cols = cols;
        m_written = nullptr;
        m_titles.resize(static_cast<std::size_t>(cols));
        m_titleImages.resize(static_cast<std::size_t>(cols));
        if (keepRows) {
            for (auto& [row, cells] : m_cells)
                cells.resize(static_cast<std::size_t>(cols));
        } else {
            m_cells.clear();
            m_spareRows.clear();
        }
        endResetModel();
    }

    void eraseRows(int first, int last)
    {
        m_written = nullptr;
        if (static_cast<std::size_t>(last - first + 1) > m_cells.size()) {
            for (auto it = m_cells.begin(); it != m_cells.end();) {
                const auto next = std::next(it);
                if (it->first >= first && it->first <= last)
                    keepSpare(m_cells.extract(it));
                it = next;
            }
        } else {
            for (int row = first; row <= last; ++row)
                keepSpare(m_cells.extract(row));
        }
    }

    void rowsChanged(int first, int last)
    {
        // One list of roles for every page rather than one allocated per signal.
        static const QList<int> displayRole{Qt::DisplayRole};
        emit dataChanged(index(first - 1, 0), index(last - 1, m_cols - 1), displayRole);
    }

    void moveColumn(int from, int to)
    {
        const auto move = [&](std::vector<QString>& v) {
            v.resize(static_cast<std::size_t>(m_cols));
            orv::grid::MoveColumnItem(v, from, to);
        };
        move(m_titles);
        m_titleImages.resize(static_cast<std::size_t>(m_cols));
        orv::grid::MoveColumnItem(m_titleImages, from, to);
        for (auto& [row, cells] : m_cells)
            move(cells);
        emit headerDataChanged(Qt::Horizontal, 0, m_cols - 1);
        emit dataChanged(index(0, 0), index(m_rows - 1, m_cols - 1), {Qt::DisplayRole});
    }

    [[nodiscard]] std::size_t filledRows() const noexcept { return m_cells.size(); }

private:
    using Cells = std::unordered_map<int, std::vector<QString>>;

    // The text of a cell about to be written; a row not filled yet takes a spare row or a new one.
    // A page is written row by row, so the row written last is kept at hand.
    QString& cell(int col, int row)
    {
        if (m_written && m_writtenRow == row)
            return (*m_written)[static_cast<std::size_t>(col)];
        auto it = m_cells.find(row);
        if (it == m_cells.end())
            it = m_spareRows.empty() ? m_cells.emplace(row, std::vector<QString>()).first : takeSpare(row);
        auto& cells = it->second;
        if (static_cast<int>(cells.size()) < m_cols)
            cells.resize(static_cast<std::size_t>(m_cols));
        m_written = &cells;
        m_writtenRow = row;
        return cells[static_cast<std::size_t>(col)];
    }

    void cellChanged(int col, int row)
    {
        const QModelIndex at = index(row - 1, col);
        emit dataChanged(at, at, {Qt::DisplayRole});
    }

    // A scroll empties as many rows as it fills: their map nodes and text vectors are kept for the
    // rows filled next, which spares two allocations and frees a row. The texts stay as they are
    // until the row is taken again (takeSpare): between the two lies the page's statement, whose
    // wait for the server leaves the texts' storage out of the processor's caches, so emptying
    // them here would only fetch it from memory twice.
    void keepSpare(Cells::node_type node)
    {
        static constexpr std::size_t maxSpareRows = 256;
        if (!node.empty() && m_spareRows.size() < maxSpareRows)
            m_spareRows.push_back(std::move(node));
    }

    // The spare row emptied last, as grid row `row`, emptied: a text that nothing else holds keeps
    // its storage for the text written next in its place. A page takes its rows one after the
    // other, so the rows it takes next are asked of memory now, each a step further along the
    // chain from map node to text vector to texts: their fetches overlap the work on this row
    // instead of each stalling the write of its own cell.
    Cells::iterator takeSpare(int row)
    {
        auto node = std::move(m_spareRows.back());
        m_spareRows.pop_back();
        const std::size_t left = m_spareRows.size();
        if (left >= 1)
            for (QString& text : m_spareRows[left - 1].mapped())
                if (const auto* storage = text.data_ptr().d_ptr())
                    __builtin_prefetch(storage, 1);
        if (left >= 2) {
            const std::vector<QString>& texts = m_spareRows[left - 2].mapped();
            const auto* bytes = reinterpret_cast<const char*>(texts.data());
            for (std::size_t at = 0; at < texts.size() * sizeof(QString); at += 64)
                __builtin_prefetch(bytes + at);
        }
        if (left >= 3)
            __builtin_prefetch(&m_spareRows[left - 3].mapped());
        node.key() = row;
        for (QString& text : node.mapped()) {
            if (text.isDetached())
                text.resize(0);
            else
                text = QString();
        }
        node.mapped().resize(static_cast<std::size_t>(m_cols));
        return m_cells.insert(std::move(node)).position;
    }

    int m_rows = 1;
    int m_cols = 5;
    std::vector<QString> m_titles = std::vector<QString>(5);
    std::vector<QPixmap> m_titleImages = std::vector<QPixmap>(5);
    Cells m_cells;                                        // grid row -> texts by position
    std::vector<Cells::node_type> m_spareRows;            // emptied rows kept for reuse
    // The texts of the row written last, m_cols of them; null once rows are erased or reshaped.
    std::vector<QString>* m_written = nullptr;
    int m_writtenRow = 0;
};

// The painter's state around one cell. Most cells only fill rectangles and copy a picture that
// lies inside the cell, which needs neither a clip nor a saved state; the first thing that could
// reach outside the cell or leave the painter changed (a text drawn directly, a bold font, the
// owner's drawing) saves the painter and clips it to the cell, until the cell is done.
class TBXVLCellState {
public:
    TBXVLCellState(QPainter& painter, const QRect& rect) : m_painter(painter), m_rect(rect) {}
    ~TBXVLCellState()
    {
        if (m_saved)
            m_painter.restore();
    }
    TBXVLCellState(const TBXVLCellState&) = delete;
    TBXVLCellState& operator=(const TBXVLCellState&) = delete;

    void enter()
    {
        if (m_saved)
            return;
        m_saved = true;
        m_painter.save();
        m_painter.setClipRect(m_rect);
    }

    // Whether the painter is clipped to exactly the cell (else it is as the paint left it).
    [[nodiscard]] bool entered() const { return m_saved; }

private:
    QPainter& m_painter;
    QRect m_rect;
    bool m_saved = false;
};

// A text's pen and the background under it, with what the text cache asks of them worked out.
struct TBXVLTextColours {
    QBrush back;
    QColor pen;
    QRgb penRgba = 0;
    QRgb backRgba = 0;
    bool solidBack = false;   // `back` is one opaque colour

    TBXVLTextColours() = default;
    TBXVLTextColours(const QColor& textPen, const QBrush& under)
        : back(under), pen(textPen), penRgba(textPen.rgba()), backRgba(under.color().rgba()),
          solidBack(under.style() == Qt::SolidPattern && under.color().alpha() == 255)
    {
    }
};

// What all cells of one paint share, looked up once per paint rather than once per cell: how the
// painter maps the cells to device pixels, the device's resolution, and the metrics of the plain
// and bold fonts that place a text's baseline; the palette's brushes and pens the cells take.
struct TBXVLPaintFacts {
    QTransform device;
    QSize dpi;
    int height = 0;
    int ascent = 0;
    int boldHeight = 0;
    int boldAscent = 0;
    // The painter's state lets the text cache keep pictures (full opacity, plain composition, a
    // scale alike on both axes); the cell's place on whole device pixels is asked per cell.
    bool pictures = false;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QBrush base;
    QBrush highlight;
    QBrush selectedCurrent;   // the multi-selection on the current row, elsewhere
    QBrush selected;
    // Text pens over what lies under them: the fixed column, a plain cell, a highlighted one, a
    // selected one on the current row and elsewhere.
    TBXVLTextColours button;
    TBXVLTextColours plain;
    TBXVLTextColours highlighted;
    TBXVLTextColours selectedCurrentText;
    TBXVLTextColours selectedText;
};

// Cells drawn once and copied from then on: laying a text out and blending its glyphs costs
// tens of times more than copying the finished cell, and a scrolled list shows the same senders,
// recipients and dates again and again. A cell is kept as a picture of its whole area: its solid
// background, then its text, drawn exactly as on the screen, so a copy is the same pixels. Only
// cells over a known solid background qualify, at a scale that puts the cell on whole device
// pixels, and only once a cell has come back. A text that comes back within the paint it was
// first seen in (the same date or sender on several rows of one page) gets a picture for that
// paint only, in memory reused paint after paint: kept, it would seldom be shown again and would
// push out the pictures of texts that come back page after page. The least recently drawn
// pictures go first; font and scale changes empty it.
class TBXVLCellImages {
public:
    static constexpr qsizetype maxChars = 512;   // longer texts are drawn directly

    explicit TBXVLCellImages(int kilobytes)
    {
        setCapacity(kilobytes);
        // Plans point into the pool: it never moves.
        m_pool.reserve(maxPaintImages);
    }

    void setCapacity(int kilobytes) { m_pictures.setMaxCost(std::max(kilobytes, 0)); }

    void clear() { m_pictures.clear(); }

    // The cells of one paint are planned: the next plan belongs to the next paint. The pictures
    // the plans of this paint point at stay as they are until then.
    void paintPlanned()
    {
        ++m_paint;
        m_pictures.forgetPaintPictures();
    }

    // Keys the cells by their look alone, so that every text collides with every other text of
    // the same look: what is shown must not change (for tests).
    void setTextBlindHash(bool on)
    {
        m_textBlind = on;
        clear();
    }

    // How one text cell is drawn: its text directly, or a kept picture copied. Planned on the
    // thread that owns the cache; carried out by whichever thread paints the cell.
    struct Plan {
        enum Way : std::uint8_t { Direct, Copy };
        Way way = Direct;
        bool keyed = false;                  // a cell the cache could keep: `look` and `hash` are its
        bool pending = false;                // prepared, not looked up yet (decide)
        const QImage* picture = nullptr;     // Copy: the cache's, in place until the next paint is planned
        orv::ui::CellLook look;
        std::uint64_t hash = 0;
        qreal scale = 0;                     // keyed: the device's scale and resolution
        QSize dpi;
    };

    // A planned cell's plan and text, for shareWithinPaint.
    struct Planned {
        Plan* plan;
        const QString* text;
    };

    // A text drawn directly at its first sighting whose picture a later cell of the same paint
    // drew (its second sighting) is copied from that picture too: the same pixels, one drawing.
    // Where several cells drew it, the last one's picture is taken.
    static void shareWithinPaint(const std::vector<Planned>& plans)
    {
        // Pictures drawn in this paint are a few a page: beyond that many a table finds them.
        static constexpr std::size_t fewDrawn = 32;
        std::array<const Planned*, fewDrawn> drawn{};
        std::size_t count = 0;
        for (const Planned& p : plans) {
            if (p.plan->keyed && p.plan->way == Plan::Copy) {
                if (count == fewDrawn) {
                    shareWithinPaintByTable(plans);
                    return;
                }
                drawn[count++] = &p;
            }
        }
        if (count == 0)
            return;
        for (const Planned& p : plans) {
            Plan& plan = *p.plan;
            if (!plan.keyed || plan.way != Plan::Direct)
                continue;
            for (std::size_t i = count; i-- > 0;) {
                if (sameCell(*drawn[i], p)) {
                    plan.way = Plan::Copy;
                    plan.picture = drawn[i]->plan->picture;
                    break;
                }
            }
        }
    }

    // Plans into `plan`, as made by default, the drawing of `text` with its baseline at `baseline`
    // in `font` and `colours.pen`, into `rect` whose whole area already shows `colours.back`, on
    // the painter `facts` describes (or a painter in its state): works out the cell's key, and
    // leaves the plan pending where the cache could keep the cell. A pending plan is finished by
    // decide(), in the order the cells were prepared, before the next paint is prepared; in
    // between, prefetch() may ask memory for what decide() will read.
    void prepare(Plan& plan, const TBXVLPaintFacts& facts, const QFont& font, const TBXVLTextColours& colours,
                 const QRect& rect, bool bold, const QPoint& baseline, const QString& text)
    {
        if (!facts.pictures || !colours.solidBack || text.size() > maxChars || m_pictures.maxCost() <= 0)
            return;
        const QTransform& device = facts.device;
        const qreal scale = device.m11();
        const QPointF corner = device.map(QPointF(rect.topLeft()));
        using orv::ui::isWhole;
        if (!isWhole(corner.x()) || !isWhole(corner.y()) || !isWhole(rect.width() * scale) ||
            !isWhole(rect.height() * scale))
            return;
        // Point sizes become pixels by the device's resolution: the pictures get the same.
        const QSize& dpi = facts.dpi;
        if (scale != m_scale || dpi != m_dpi || !(font == (bold ? m_boldFont : m_plainFont))) {
            // The other weight's font is kept: one list draws both, cell after cell.
            if (scale != m_scale || dpi != m_dpi)
                clear();
            else
                dropWeight(bold);
            m_scale = scale;
            m_dpi = dpi;
            (bold ? m_boldFont : m_plainFont) = font;
        }
        plan.look = {colours.penRgba, colours.backRgba, rect.size(), baseline - rect.topLeft(), facts.direction, bold};
        plan.hash = hashOf(plan.look, text);
        plan.scale = scale;
        plan.dpi = dpi;
        plan.pending = true;
        m_pictures.prefetch(plan.hash, 0);
    }

    // Asks memory early for what decide() reads for `plan` (rounds 1 and 2, after round 0 of
    // prepare()).
    void prefetch(const Plan& plan, int round)
    {
        if (plan.pending)
            m_pictures.prefetch(plan.hash, round);
    }

    // Finishes a pending plan, `font` and `pen` those prepare() had: a picture kept or made in
    // this paint is copied. A text seen before gets its picture drawn and kept here, so that the
    // same cell later in the same paint is copied.
    void decide(Plan& plan, const QFont& font, const QColor& pen, const QString& text)
    {
        if (!plan.pending)
            return;
        plan.pending = false;
        const qreal scale = plan.scale;
        const QSize dpi = plan.dpi;
        using Sighting = orv::ui::CellPictures::Sighting;
        const orv::ui::CellPictures::Found found = m_pictures.find(plan.hash, plan.look, text, m_paint);
        if (found.sighting == Sighting::Picture) {
            plan.way = Plan::Copy;
            plan.picture = found.picture;
            return;
        }
        plan.keyed = true;
        // A text seen for the first time is drawn directly: one seen once (the subject of a far
        // row) would only push out the pictures of texts that come back. A cell whose hash is
        // another's is drawn directly too, and nothing of it is kept.
        if (found.sighting == Sighting::First || found.sighting == Sighting::Taken)
            return;
        QRect pixels;
        const QImage& drawn = drawPicture(m_text, font, pen, plan.look, text, scale, dpi, pixels);
        if (found.sighting == Sighting::AgainThisPaint && m_pictures.paintPictureCount(m_paint) < maxPaintImages) {
            if (const QImage* picture = paintPicture(drawn, pixels)) {
                m_pictures.keepForPaint(found, plan.look, text, picture, m_paint);
                plan.way = Plan::Copy;
                plan.picture = picture;
                return;
            }
        }
        QImage made = drawn.copy(pixels);
        const qint64 cost = std::max<qint64>(1, made.sizeInBytes() / 1024);
        if (cost > m_pictures.maxCost()) {   // bigger than the whole cache
            plan = Plan();
            return;
        }
        // Without room (this paint's pictures take it all) the cell is drawn directly.
        if (const QImage* kept = m_pictures.keep(found, plan.hash, plan.look, text, std::move(made), cost, m_paint)) {
            plan.way = Plan::Copy;
            plan.picture = kept;
        }
    }

    // Draws the cell texts of the thread that owns the cache, pictures included, so that a
    // picture and the same text drawn directly are the same pixels.
    orv::ui::CellText& text() { return m_text; }

    // Carries out `plan` for `text` on `painter`, which has the font and pen it was planned with;
    // the cell's clip comes from `state` where it is needed. Touches nothing of the cache; `fast`
    // is the cache's text(), or null on another thread. `backShown`: the whole cell shows the
    // planned background already.
    static void paint(QPainter& painter, TBXVLCellState& state, const Plan& plan, const QRect& rect,
                      const QPoint& baseline, const QString& text, orv::ui::CellText* fast, bool backShown = false)
    {
        if (plan.way == Plan::Copy) {
            // A picture covers exactly the cell: only a text drawn directly needs the cell's clip.
            painter.drawImage(rect.topLeft(), *plan.picture);
            return;
        }
        if (fast && plan.keyed) {
            // A cell the cache could keep shows its solid background under the whole text: its
            // glyphs can be copied from tiles, straight onto the device where the paint allows
            // it, else onto a picture of its own, which costs less to copy than the glyphs to
            // blend.
            if (fast->drawInCell(painter, rect, QColor::fromRgba(plan.look.back), baseline, text, state.entered(),
                                 backShown))
                return;
            QRect pixels;
            const QImage& drawn = drawPicture(*fast, painter.font(), painter.pen().color(), plan.look, text,
                                              plan.scale, plan.dpi, pixels);
            painter.drawImage(QRectF(QPointF(rect.topLeft()), QSizeF(plan.look.size)), drawn, QRectF(pixels));
            return;
        }
        state.enter();
        if (fast)
            fast->draw(painter, baseline, text, rect.right() + 1);
        else
            painter.drawText(baseline, text);
    }

private:
    // The cell's key for the table: its look and text. Every look gets the same hash in the
    // text-blind mode.
    [[nodiscard]] std::uint64_t hashOf(const orv::ui::CellLook& look, const QString& text) const
    {
        const std::uint64_t place = std::uint64_t(quint32(look.size.width())) << 40 ^
                                    std::uint64_t(quint32(look.size.height())) << 24 ^
                                    std::uint64_t(quint32(look.baseline.y())) << 4 ^
                                    std::uint64_t(look.direction) << 1 ^ std::uint64_t(look.bold);
        const std::uint64_t seed = finishHash(finishHash(std::uint64_t(look.pen) << 32 | look.back) ^ place);
        return m_textBlind ? seed : hashText(text, seed);
    }

    static bool sameCell(const Planned& a, const Planned& b)
    {
        return a.plan->hash == b.plan->hash && a.plan->look == b.plan->look && *a.text == *b.text;
    }

    static void shareWithinPaintByTable(const std::vector<Planned>& plans)
    {
        // By hash; cells whose hashes collide are told apart by their look and text.
        std::unordered_multimap<std::uint64_t, const Planned*> drawn;
        for (const Planned& p : plans)
            if (p.plan->keyed && p.plan->way == Plan::Copy)
                drawn.emplace(p.plan->hash, &p);
        for (const Planned& p : plans) {
            Plan& plan = *p.plan;
            if (!plan.keyed || plan.way != Plan::Direct)
                continue;
            // The last one drawn: a multimap gives equal keys in no set order, the plans do.
            const Planned* last = nullptr;
            const auto [from, to] = drawn.equal_range(plan.hash);
            for (auto it = from; it != to; ++it)
                if (sameCell(*it->second, p) && (!last || it->second > last))
                    last = it->second;
            if (last) {
                plan.way = Plan::Copy;
                plan.picture = last->plan->picture;
            }
        }
    }

    // The picture of a keyed cell, its background all over and its text in `font` and `pen` as
    // it is drawn on the screen: the top left `pixels` of the image returned, which `cells`
    // reuses for the next picture.
    static const QImage& drawPicture(orv::ui::CellText& cells, const QFont& font, const QColor& pen,
                                     const orv::ui::CellLook& look, const QString& text, qreal scale, const QSize& dpi,
                                     QRect& pixels)
    {
        pixels = QRect(QPoint(0, 0), (QSizeF(look.size) * scale).toSize());
        return cells.drawPicture(font, pen, look.direction, look.size, scale, dpi, QColor::fromRgba(look.back),
                                 look.baseline, text);
    }

    void dropWeight(bool bold)
    {
        m_pictures.dropKept([bold](const orv::ui::CellLook& look) { return look.bold == bold; });
    }

    // The `pixels` of `drawn` as a picture of this paint, in the memory of an earlier paint's
    // picture of the same size where one is free; null when the paint has all it may have. The
    // plans of the paint before are painted by now: its pictures are free.
    const QImage* paintPicture(const QImage& drawn, const QRect& pixels)
    {
        if (m_poolPaint != m_paint) {
            m_poolPaint = m_paint;
            m_poolUsed = 0;
            if (m_pool.size() > maxPool)
                m_pool.resize(maxPool);
        }
        for (std::size_t i = m_poolUsed; i < m_pool.size(); ++i) {
            QImage& image = m_pool[i];
            if (image.size() != pixels.size() || image.format() != drawn.format() || !image.isDetached())
                continue;
            const auto bytes = static_cast<std::size_t>(pixels.width() * drawn.depth() / 8);
            for (int y = 0; y < pixels.height(); ++y)
                std::memcpy(image.scanLine(y), drawn.constScanLine(pixels.top() + y) + pixels.left() * drawn.depth() / 8,
                            bytes);
            image.setDevicePixelRatio(drawn.devicePixelRatio());
            std::swap(image, m_pool[m_poolUsed]);
            return &m_pool[m_poolUsed++];
        }
        if (m_pool.size() == m_pool.capacity())
            return nullptr;
        m_pool.push_back(drawn.copy(pixels));
        std::swap(m_pool.back(), m_pool[m_poolUsed]);
        return &m_pool[m_poolUsed++];
    }

    static constexpr std::size_t maxPaintImages = 512;
    static constexpr std::size_t maxPool = 64;   // pictures whose memory is kept from paint to paint

    // Texts seen once, by hash (the paint they were seen in), the last 8192; kept pictures; this
    // paint's pictures.
    orv::ui::CellPictures m_pictures{8192};
    quint32 m_paint = 0;                    // the paint being planned, counted
    std::vector<QImage> m_pool;             // this paint's pictures: the first m_poolUsed
    std::size_t m_poolUsed = 0;
    quint32 m_poolPaint = 0;                // the paint m_poolUsed counts for
    bool m_textBlind = false;
    qreal m_scale = 0;
    QSize m_dpi;
    QFont m_plainFont;
    QFont m_boldFont;
    orv::ui::CellText m_text;
};

// One data cell of a paint, planned on the grid's thread and painted on any.
struct TBXVLCellJob {
    enum Way : std::uint8_t { None, Left, Right };
    QRect rect;                      // without the grid lines
    const QBrush* fill = nullptr;    // the paint facts' brush; null: the cell shows what lies under it
    QColor pen;
    QString text;
    QPoint baseline;     // Left
    TBXVLCellImages::Plan plan;   // Left
    int col = 0;
    int row = 0;
    Way way = None;
    bool bold = false;
    bool selected = false;   // in the multi-selection
    bool owner = false;      // the owner draws on it after
};

// Draws the fixed column, the multi-selection (red on the current row, maroon elsewhere) and the
// per-column draw modes.
class TBXVLGridDelegate : public QStyledItemDelegate {
public:
    explicit TBXVLGridDelegate(TBXVLStringGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    TBXVLCellImages& cells() { return m_cells; }
    std::vector<TBXVLCellJob>& jobs() { return m_jobs; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const TBXVLStringGrid& g = *m_grid;
        const int col = index.column();
        const int row = index.row() + 1;
        if (g.m_reloading) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The view leaves out the line pixels only when it draws the lines itself.
        const QRect rect = g.m_ownGrid ? option.rect.adjusted(0, 0, -1, -1) : option.rect;
        TBXVLCellState state(*painter, rect);
        state.enter();
        // The job points at the facts' brushes.
        const TBXVLPaintFacts facts = paintFacts(*painter, option);
        TBXVLCellJob job;
        planCell(job, *painter, facts, g.m_model->text(col, row), col, row, rect, option.state & QStyle::State_Selected);
        decideCell(job, *painter);
        paintCell(*painter, state, job, m_boldFont, &m_cells.text());
        // The cell is its own paint: its picture may go once it is painted.
        m_cells.paintPlanned();
        finishCell(*painter, job);
    }

    // Plans data cell (col, row) in `rect` (without its grid lines) into `job`, as made by
    // default: the fixed column's face, the multi-selection, the highlight of the view's own
    // selection (`viewSelected`), the text and whether the owner draws on it. `painter` is the
    // painter the cell is painted with, or one in the same state; `facts` what paintFacts gives
    // for it and the view's option (the palette in the colour group to draw with, the font's
    // metrics). Asks the owner (bold cells) and plans with the text cache: the thread that owns
    // the grid plans.
    void planCell(TBXVLCellJob& job, const QPainter& painter, const TBXVLPaintFacts& facts, const QString& text,
                  int col, int row, const QRect& rect, bool viewSelected) const
    {
        const TBXVLStringGrid& g = *m_grid;
        job.rect = rect;
        job.col = col;
        job.row = row;
        // A cell the owner wants in bold is drawn once, in bold, rather than drawn over.
        job.bold = g.OnCellBold && g.OnCellBold(m_grid, col, row);
        job.selected = g.MultipleSelection && g.m_selection.contains(row);
        const auto planText = [&](const TBXVLTextColours& colours) {
            job.pen = colours.pen;
            if (text.isEmpty())
                return;
            job.text = text;
            job.way = TBXVLCellJob::Left;
            const int height = job.bold ? facts.boldHeight : facts.height;
            const int ascent = job.bold ? facts.boldAscent : facts.ascent;
            job.baseline = QPoint(rect.left() + 2, rect.top() + (rect.height() - height) / 2 + ascent);
            m_cells.prepare(job.plan, facts, job.bold ? m_boldFont : painter.font(), colours, rect, job.bold,
                            job.baseline, text);
        };
        if (col == 0) {
            job.fill = &facts.button.back;
            planText(facts.button);
            job.owner = ownerDraws(col, row, job.selected);
            return;
        }
        const bool highlighted = job.selected || viewSelected;
        const std::uint8_t mode =
            col < static_cast<int>(g.ColDrawMode.size()) ? g.ColDrawMode[static_cast<std::size_t>(col)] : 0;
        if (job.selected)
            job.fill = row == g.m_row ? &facts.selectedCurrent : &facts.selected;
        if (mode == 2)
            return;
        if (mode == 1) {
            if (!job.selected)
                job.fill = highlighted ? &facts.highlight : &facts.base;
            job.pen = highlighted ? facts.highlighted.pen : facts.plain.pen;
            if (!text.isEmpty()) {
                job.text = text;
                job.way = TBXVLCellJob::Right;
            }
            return;
        }
        // Plain text two pixels in, like the rest of the grid: the style's item drawing lays out
        // every cell as rich item text and costs several times as much per screenful.
        if (!job.selected && highlighted)
            job.fill = &facts.highlight;
        // The pen over what lies under the text: the selection colour, the highlight, or the
        // view's own background (the viewport fills itself with the base colour).
        planText(job.selected ? (row == g.m_row ? facts.selectedCurrentText : facts.selectedText)
                 : highlighted ? facts.highlighted
                               : facts.plain);
        job.owner = ownerDraws(col, row, job.selected);
    }

    // Finishes the plan of a cell planCell left pending (the text cache's look-up), on the same
    // painter; cells are finished in the order they were planned.
    void decideCell(TBXVLCellJob& job, const QPainter& painter) const
    {
        m_cells.decide(job.plan, job.bold ? m_boldFont : painter.font(), job.pen, job.text);
    }

    // What the cells painted with `painter` and `option` share (planCell).
    TBXVLPaintFacts paintFacts(const QPainter& painter, const QStyleOptionViewItem& option) const
    {
        const TBXVLStringGrid& g = *m_grid;
        TBXVLPaintFacts facts;
        facts.device = painter.deviceTransform();
        facts.dpi = QSize(painter.device()->logicalDpiX(), painter.device()->logicalDpiY());
        facts.height = option.fontMetrics.height();
        facts.ascent = option.fontMetrics.ascent();
        const QFontMetrics& bold = boldMetrics(option.font);
        facts.boldHeight = bold.height();
        facts.boldAscent = bold.ascent();
        const QTransform& device = facts.device;
        facts.pictures = painter.opacity() == 1.0 &&
                         painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                         device.type() <= QTransform::TxScale && device.m11() == device.m22() && device.m11() > 0;
        facts.direction = painter.layoutDirection();
        const QPalette& palette = option.palette;
        facts.base = palette.base();
        facts.highlight = palette.highlight();
        static const QBrush selectedCurrentBrush(selectedCurrentColour);   // made once, not per paint
        static const QBrush selectedBrush(selectedColour);
        facts.selectedCurrent = selectedCurrentBrush;
        facts.selected = selectedBrush;
        facts.button = TBXVLTextColours(palette.buttonText().color(), palette.button());
        facts.plain = TBXVLTextColours(palette.text().color(), g.viewport()->autoFillBackground() &&
                                                                    !g.alternatingRowColors()
                                                                ? facts.base
                                                                : QBrush());
        facts.highlighted = TBXVLTextColours(palette.highlightedText().color(), facts.highlight);
        facts.selectedCurrentText = TBXVLTextColours(palette.highlightedText().color(), facts.selectedCurrent);
        facts.selectedText = TBXVLTextColours(palette.highlightedText().color(), facts.selected);
        return facts;
    }

    [[nodiscard]] bool ownerDraws(int col, int row, bool selected) const
    {
        const TBXVLStringGrid& g = *m_grid;
        return g.OnDrawCell && (!g.OnCellDrawn || g.OnCellDrawn(m_grid, col, row, selected));
    }

    // Paints a planned cell's background and text; `bold` is the bold font for the painter's
    // thread, `text` the text drawer of the grid's thread (null on another), `fills` the
    // painter's plain fills where given. Reads only the job: it may run on any thread.
    static void paintCell(QPainter& painter, TBXVLCellState& state, const TBXVLCellJob& job, const QFont& bold,
                          orv::ui::CellText* text, orv::ui::SolidFill* fills = nullptr)
    {
        if (job.fill && job.fill->style() != Qt::NoBrush) {
            if (fills)
                fills->fill(job.rect, *job.fill);
            else
                painter.fillRect(job.rect, *job.fill);
        }
        if (job.way == TBXVLCellJob::None)
            return;
        if (job.way == TBXVLCellJob::Left && job.plan.way == TBXVLCellImages::Plan::Copy) {
            // The picture holds the text in its font and pen and covers the cell exactly: neither
            // is set, nothing is saved or clipped.
            painter.drawImage(job.rect.topLeft(), *job.plan.picture);
            return;
        }
        if (job.bold) {
            state.enter();
            painter.setFont(bold);
        }
        painter.setPen(job.pen);
        if (job.way == TBXVLCellJob::Right) {
            state.enter();
            painter.drawText(job.rect.adjusted(0, 2, -2, 0), Qt::AlignRight | Qt::AlignTop, job.text);
            return;
        }
        // A solid fill just made shows the text's background already.
        const bool backShown =
            job.fill && job.fill->style() == Qt::SolidPattern && job.fill->color().rgba() == job.plan.look.back;
        TBXVLCellImages::paint(painter, state, job.plan, job.rect, job.baseline, job.text, text, backShown);
    }

    // After the cell is painted, on the grid's thread: lets the owner draw on it, clipped to it,
    // in the font and pen of its text.
    void finishCell(QPainter& painter, const TBXVLCellJob& job) const
    {
        if (!job.owner)
            return;
        painter.save();
        painter.setClipRect(job.rect);
        if (job.bold)
            painter.setFont(m_boldFont);
        painter.setPen(job.pen);
        m_grid->OnDrawCell(m_grid, job.col, job.row, painter, job.rect, job.selected);
        painter.restore();
    }

    // The bold font for each band slot, each a copy of its own for its thread (slot 0, the
    // grid's thread, draws with the grid's own).
    const std::vector<QFont>& boldFonts(const QFont& font, int slotCount) const
    {
        (void)boldMetrics(font);
        if (static_cast<int>(m_slotBold.size()) != slotCount || !(m_slotBoldOf == m_boldFont)) {
            m_slotBoldOf = m_boldFont;
            m_slotBold.clear();
            m_slotBold.push_back(m_boldFont);
            for (int slot = 1; slot < slotCount; ++slot)
                m_slotBold.push_back(orv::ui::detachedFont(m_boldFont));
        }
        return m_slotBold;
    }

private:
    // The bold form of the grid's font, made once per font rather than once per cell.
    const QFontMetrics& boldMetrics(const QFont& font) const
    {
        if (!m_boldMetrics || !(font == m_boldOf)) {
            m_boldOf = font;
            m_boldFont = font;
            m_boldFont.setBold(true);
            m_boldMetrics.emplace(m_boldFont);
        }
        return *m_boldMetrics;
    }

    TBXVLStringGrid* m_grid;
    mutable TBXVLCellImages m_cells{16 * 1024};
    std::vector<TBXVLCellJob> m_jobs;   // the cells of the paint being made
    mutable QFont m_boldOf;
    mutable QFont m_boldFont;
    mutable std::optional<QFontMetrics> m_boldMetrics;
    mutable QFont m_slotBoldOf;
    mutable std::vector<QFont> m_slotBold;
};

TBXVLStringGrid::TBXVLStringGrid(QWidget* parent) : QTableView(parent)
{
    m_model = new TBXVLGridModel(this);
    setModel(m_model);
    m_delegate = new TBXVLGridDelegate(this);
    setItemDelegate(m_delegate);

    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    // Scrolling follows our own rules only (the current row never drags the view along).
    setAutoScroll(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setCornerButtonEnabled(false);
    // The view draws its grid with a stroked pen, pixel by pixel; the same lines are drawn here
    // as one-pixel rectangles at a fraction of the cost (see drawGridLines).
    m_ownGrid = layoutDirection() == Qt::LeftToRight;
    setShowGrid(!m_ownGrid);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setMouseTracking(true);
    // A disabled grid shows no current row: the style would paint its highlight as a dark bar,
    // also over the one blank row of an empty grid.
    QPalette look = palette();
    look.setColor(QPalette::Disabled, QPalette::Highlight, look.color(QPalette::Disabled, QPalette::Base));
    look.setColor(QPalette::Disabled, QPalette::HighlightedText, look.color(QPalette::Disabled, QPalette::Text));
    setPalette(look);

    // Rows of one fixed height: a list of any length costs nothing per row.
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    m_rowHeight = std::max(designRowHeight, fontMetrics().height() + 2);
    rows->setDefaultSectionSize(m_rowHeight);

    QHeaderView* titles = horizontalHeader();
    titles->setMinimumSectionSize(0);
    titles->setDefaultSectionSize(defaultColWidth);
    titles->setHighlightSections(false);
    // The last column takes the room the others leave, so the grid never ends in an empty band.
    titles->setStretchLastSection(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setSectionsMovable(false);
    titles->viewport()->installEventFilter(this);
    connect(titles, &QHeaderView::sectionMoved, this, &TBXVLStringGrid::columnMovedByUser);
    connect(titles, &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        m_titleClickPending = false;
        // Only the user's own resizing changes the design width; the title minimum and the
        // stretch of the last column are applied on top of it.
        if (m_applyingWidths || col == horizontalHeader()->logicalIndex(horizontalHeader()->count() - 1))
            return;
        if (col >= 0 && col < static_cast<int>(m_colWidths.size()))
            m_colWidths[static_cast<std::size_t>(col)] = size;
    });

    m_colWidths.assign(static_cast<std::size_t>(m_colCount), defaultColWidth);
    ColDrawMode.assign(static_cast<std::size_t>(m_colCount), 0);
    ColIDs.resize(static_cast<std::size_t>(m_colCount));
    for (int p = 0; p < m_colCount; ++p)
        ColIDs[static_cast<std::size_t>(p)] = p;
    m_selection.reset(0);
    m_model->reshape(1, m_colCount, false);
    applyWidths();
    applyCurrentIndex();
    // Its vertical scroll bar is repainted at every scroll step: drawn in strips, and on its own
    // rather than over the grid's frame painted anew below it.
    orv::ui::drawScrollBarInStrips(*verticalScrollBar());
    orv::ui::repaintScrollBarAlone(*verticalScrollBar());
    (void)ownBackground();   // the viewport's background is the grid's from the first paint
}

TBXVLStringGrid::~TBXVLStringGrid() = default;

// ---- design ----

void TBXVLStringGrid::SetRowSelect(bool on)
{
    m_rowSelect = on;
    m_followSelection = !on;
    applyCurrentIndex();
}

void TBXVLStringGrid::SetColMoving(bool on)
{
    horizontalHeader()->setSectionsMovable(on);
}

void TBXVLStringGrid::SetColCount(int count)
{
    count = std::max(count, 1);
    const int old = m_colCount;
    m_colCount = count;
    m_colWidths.resize(static_cast<std::size_t>(count), defaultColWidth);
    ColDrawMode.resize(static_cast<std::size_t>(count), 0);
    const int oldIds = static_cast<int>(ColIDs.size());
    ColIDs.resize(static_cast<std::size_t>(count));
    for (int p = oldIds; p < count; ++p)
        ColIDs[static_cast<std::size_t>(p)] = p;
    if (old != count) {
        const orv::ScopedFlag noScroll(m_noScrollLoad);
        m_model->reshape(m_model->rowCount({}), count, true);
        executeDelayedItemsLayout();
    }
    m_col = std::clamp(m_col, std::min(1, count - 1), count - 1);
    applyWidths();
    applyCurrentIndex();
}

int TBXVLStringGrid::ColWidths(int col) const
{
    return col >= 0 && col < m_colCount ? m_colWidths[static_cast<std::size_t>(col)] : 0;
}

void TBXVLStringGrid::SetColWidths(int col, int width)
{
    if (col < 0 || col >= m_colCount)
        return;
    m_colWidths[static_cast<std::size_t>(col)] = std::max(width, 0);
    applyWidths();
}

void TBXVLStringGrid::KeepColumnsVisible()
{
    m_keepColumnsVisible = true;
    applyWidths();
}

void TBXVLStringGrid::SetTextCacheSize(int kilobytes)
{
    m_delegate->cells().setCapacity(kilobytes);
    viewport()->update();
}

void TBXVLStringGrid::SetTextCacheHashBlindToTexts(bool on)
{
    m_delegate->cells().setTextBlindHash(on);
    viewport()->update();
}

void TBXVLStringGrid::SetDefaultRowHeight(int height)
{
    m_rowHeight = std::max(height, 1);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
}

// ---- cells ----

QString TBXVLStringGrid::Cells(int col, int row) const
{
    return row == 0 ? m_model->title(col) : m_model->text(col, row);
}

void TBXVLStringGrid::SetCells(int col, int row, const QString& text)
{
    if (col < 0 || col >= m_colCount || row < 0 || row >= RowCount())
        return;
    if (row == 0) {
        m_model->setTitle(col, cutCellText(text));
        applyWidths();
    } else
        m_model->setText(col, row, cutCellText(text), !m_loading);
}

void TBXVLStringGrid::SetTitleImage(int col, const QPixmap& image)
{
    if (col < 0 || col >= m_colCount)
        return;
    m_model->setTitleImage(col, image);
}

void TBXVLStringGrid::SetCells(int col, int row, std::string_view text)
{
    // A byte is one character: a text within the cell's limit needs no cut and goes straight into
    // the model's storage. Titles and longer texts take the general way.
    if (row == 0 || text.size() > static_cast<std::size_t>(orv::grid::maxCellChars)) {
        SetCells(col, row, orv::text::fromWin1252(text));
        return;
    }
    if (col < 0 || col >= m_colCount || row < 0 || row >= RowCount())
        return;
    m_model->setWin1252Text(col, row, text, !m_loading);
}

// ---- the list ----

void TBXVLStringGrid::SetRecordCount(int Count, int SelectRow, bool Paged)
{
    reload(Count, SelectRow, Paged, true);
}

void TBXVLStringGrid::reload(int count, int selectRow, bool paged, bool mayRepeat)
{
    HourglassCursor busy;
    {
        const orv::ScopedFlag reloading(m_reloading);
        const int oldTop = TopRow();
        m_planner.PageSize = PageSize;
        m_planner.ForcePaging = ForcePaging;
        m_planner.setVisibleRows(VisibleRowCount());
        const orv::grid::ReloadPlan plan = m_planner.reload(count, selectRow, paged, oldTop);
        {
            // The old window goes with the old rows; the view's own scrolling loads nothing here.
            const orv::ScopedFlag noScroll(m_noScrollLoad);
            m_model->reshape(RowCount() - 1, m_colCount, false);
            applyWidths();
            executeDelayedItemsLayout();
            m_selection.reset(count);
            m_row = plan.currentRow > 0 ? plan.currentRow : std::clamp(m_row, 1, lastRow());
            verticalScrollBar()->setValue(plan.topRow - 1);
            applyCurrentIndex();
        }
        for (const RowLoad& load : plan.loads)
            loadRows(load);
        if (TopRow() != plan.topRow)
            topLeftChanged();   // the view could not scroll that far: fill what it shows
        ClearSelection();
        if (OnRowChange)
            OnRowChange(this, m_row);
    }
    viewport()->update();
    m_planner.setVisibleRows(VisibleRowCount());
    if (mayRepeat && m_planner.needsRefillAfterReload())
        reload(RecordCount(), m_row, true, false);
}

int TBXVLStringGrid::GoToRow(int Row, int PreferredTop)
{
    m_planner.setVisibleRows(VisibleRowCount());
    const int top = m_planner.topForRow(Row, PreferredTop);
    if (top <= 0)
        return top;
    if (top == TopRow())
        topLeftChanged();
    else
        SetTopRow(top);
    setCurrentRow(Row);
    return Row;
}

int TBXVLStringGrid::TopRow() const
{
    return verticalScrollBar()->value() + 1;
}

void TBXVLStringGrid::SetTopRow(int top)
{
    verticalScrollBar()->setValue(top - 1);
}

int TBXVLStringGrid::VisibleRowCount() const
{
    return std::max(0, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
}

QRect TBXVLStringGrid::visualRect(const QModelIndex& index) const
{
    const QRect r = QTableView::visualRect(index);
    return m_ownGrid && r.isValid() ? r.adjusted(0, 0, -1, -1) : r;
}

void TBXVLStringGrid::SetBandPaint(bool on)
{
    m_bandPaint = on;
    viewport()->update();
}

void TBXVLStringGrid::SetPaintCellsThroughView(bool on)
{
    m_cellsThroughView = on;
    viewport()->update();
}

// Whether the cells can be painted here, cell after cell as the view would paint them but
// without the view's per-cell style option, index and delegate calls: a plain grid (no hidden or
// moved sections, no alternating colours, grid lines of our own) in a style whose item row panel
// is nothing but the highlight of a selected cell.
bool TBXVLStringGrid::paintsCellsItself() const
{
    if (m_cellsThroughView || m_reloading || !m_ownGrid || alternatingRowColors() || showGrid())
        return false;
    const QHeaderView* rows = verticalHeader();
    const QHeaderView* cols = horizontalHeader();
    if (rows->sectionsMoved() || rows->sectionsHidden() || cols->sectionsMoved() || cols->sectionsHidden())
        return false;
    if (state() == QAbstractItemView::DraggingState)
        return false;
    const char* styleClass = style()->metaObject()->className();
    return std::strcmp(styleClass, "QFusionStyle") == 0 || std::strcmp(styleClass, "QWindowsStyle") == 0;
}

// Qt fills the viewport with its background before every paint, and the cells then cover most
// of it again. A plain opaque background is filled here instead, only where no cell paints every
// pixel of its own: the viewport is marked as painting all its pixels itself. Looked at in every
// paint, as the palette and the viewport's fill may change; a change shows from the next paint,
// which it asks for. Gives the brush to fill with, or nothing where Qt fills.
std::optional<QBrush> TBXVLStringGrid::ownBackground()
{
    QWidget* port = viewport();
    const QBrush& brush = port->palette().brush(port->backgroundRole());
    const bool plain = port->autoFillBackground() && brush.style() == Qt::SolidPattern &&
                       brush.color().alpha() == 255 && !port->testAttribute(Qt::WA_StyledBackground);
    const bool own = port->testAttribute(Qt::WA_OpaquePaintEvent);
    if (plain != own) {
        port->setAttribute(Qt::WA_OpaquePaintEvent, plain);
        port->update();
    }
    return own ? std::optional<QBrush>(brush) : std::nullopt;
}

void TBXVLStringGrid::paintEvent(QPaintEvent* event)
{
    const std::optional<QBrush> background = ownBackground();
    const QRegion& region = event->region();
    if (!paintsCellsItself()) {
        if (background) {
            QPainter painter(viewport());
            for (const QRect& rect : region)
                painter.fillRect(rect, *background);
        }
        QTableView::paintEvent(event);
        if (m_ownGrid) {
            QPainter painter(viewport());
            drawGridLines(painter, region);
        }
        return;
    }
    const int rows = m_model->rowCount({});
    const int cols = m_model->columnCount({});
    const QRect bounds = region.boundingRect();
    if (rows <= 0 || cols <= 0) {
        if (background) {
            QPainter painter(viewport());
            painter.fillRect(bounds, *background);
        }
        return;
    }
    // The area the view would paint: the dirty region up to the last row and column.
    const int lastX = horizontalHeader()->length() - horizontalHeader()->offset() - 1;
    const int lastY = verticalHeader()->length() - verticalHeader()->offset() - 1;
    QRect area = bounds;
    area.setRight(std::min(area.right(), lastX));
    area.setBottom(std::min(area.bottom(), lastY));
    QPainter painter(viewport());
    bool cellsPainted = false;
    if (area.isValid()) {
        const int top = rowAt(area.top());
        const int left = columnAt(area.left());
        if (top >= 0 && left >= 0) {
            const int bottom = rowAt(area.bottom());
            const int right = columnAt(area.right());
            // The option of every cell, as the view makes it before its delegate adds the cell's
            // own state: an enabled view paints its items in the normal colour group.
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            if (option.state & QStyle::State_Enabled)
                option.palette.setCurrentColorGroup(QPalette::Normal);
            paintRows(painter, option, top, bottom < 0 ? rows - 1 : bottom, left, right < 0 ? cols - 1 : right,
                      background ? &*background : nullptr);
            cellsPainted = true;
        }
    }
    if (background) {
        // Right of the last column and below the last row (the cells fill the rest).
        orv::ui::SolidFill fills(painter);
        if (!cellsPainted) {
            fills.fill(bounds, *background);
        } else {
            if (bounds.right() > lastX)
                fills.fill(QRect(QPoint(lastX + 1, bounds.top()), bounds.bottomRight()), *background);
            if (bounds.bottom() > lastY)
                fills.fill(QRect(QPoint(bounds.left(), lastY + 1),
                                 QPoint(std::min(bounds.right(), lastX), bounds.bottom())),
                           *background);
        }
    }
    drawGridLines(painter, region);
}

namespace {

// Whether painting `job` sets every pixel of its rectangle, opaque: an opaque solid fill, or a
// picture of the whole cell (a kept one, or on the grid's own thread one drawn for the cell).
bool coversCell(const TBXVLCellJob& job, bool keyedPictures)
{
    if (job.fill && job.fill->style() == Qt::SolidPattern && job.fill->color().alpha() == 255)
        return true;
    return job.way == TBXVLCellJob::Left &&
           (job.plan.way == TBXVLCellImages::Plan::Copy || (keyedPictures && job.plan.keyed));
}

// Fills with `background` what the cells of `jobs` (rows of `perRow` cells, in order) leave to
// the background, before they are painted: the cells that do not cover themselves, in rectangles
// across neighbour cells of a row and down the rows where they repeat (a column of icons, an
// empty column). The grid line pixels between them are filled too; the lines are drawn over them.
void fillUncovered(QPainter& painter, const std::vector<TBXVLCellJob>& jobs, std::size_t perRow, bool keyedPictures,
                   const QBrush& background)
{
    orv::ui::SolidFill fills(painter);
    std::vector<QRect> growing;   // the rectangles of the rows before, as long as they repeat
    std::vector<QRect> row;
    const auto flush = [&] {
        for (const QRect& rect : growing)
            fills.fill(rect, background);
        growing.clear();
    };
    for (std::size_t start = 0; start < jobs.size(); start += perRow) {
        const std::size_t end = std::min(jobs.size(), start + perRow);
        row.clear();
        bool joined = false;
        for (std::size_t i = start; i < end; ++i) {
            const QRect& rect = jobs[i].rect;
            if (coversCell(jobs[i], keyedPictures)) {
                joined = false;
            } else if (joined) {
                row.back().setRight(rect.right());
            } else {
                row.push_back(rect);
                joined = true;
            }
        }
        const bool repeats = !growing.empty() && growing.size() == row.size() &&
                             std::equal(row.begin(), row.end(), growing.begin(), [](const QRect& a, const QRect& b) {
                                 return a.left() == b.left() && a.right() == b.right();
                             });
        if (repeats) {
            for (std::size_t k = 0; k < row.size(); ++k)
                growing[k].setBottom(row[k].bottom());
        } else {
            flush();
            growing = row;
        }
    }
    flush();
}

} // namespace

// Paints the cells of view rows first..last and columns left..right (the painter's clip keeps
// what falls outside the dirty region out). The cells are planned first, on this thread (the
// owner's bold cells, the text cache); their backgrounds and texts are then painted in bands of
// rows at the same time where the painter allows it (orv::ui::paintInBands), from the plans
// alone; last, on this thread again, new pictures are kept and the owner draws on its cells.
// Cells do not overlap and each is painted in the same order as by the view, so the pixels are
// the same.
void TBXVLStringGrid::paintRows(QPainter& painter, QStyleOptionViewItem& option, int first, int last, int left,
                                int right, const QBrush* background)
{
    static const std::vector<QString> noTexts;
    static const QString noText;
    const QItemSelectionModel* chosen = selectionModel();
    // The view's selection, merged once for the paint (the selection model merges its ranges
    // anew at every question); all ranges lie in the one table and its cells are selectable.
    const QItemSelection selection = chosen ? chosen->selection() : QItemSelection();
    const auto rowIntersectsSelection = [&](int r) {
        return std::any_of(selection.cbegin(), selection.cend(),
                           [r](const QItemSelectionRange& range) { return range.top() <= r && r <= range.bottom(); });
    };
    std::vector<QRect> columns;
    columns.reserve(static_cast<std::size_t>(right - left + 1));
    for (int c = left; c <= right; ++c)
        columns.emplace_back(columnViewportPosition(c), 0, columnWidth(c), 0);
    const QStyle::State plain = option.state;
    const TBXVLPaintFacts facts = m_delegate->paintFacts(painter, option);
    // The jobs' memory serves paint after paint; their texts are let go when the paint ends.
    std::vector<TBXVLCellJob>& jobs = m_delegate->jobs();
    jobs.clear();
    const auto letGo = qScopeGuard([&jobs] { jobs.clear(); });
    jobs.reserve(static_cast<std::size_t>((last - first + 1) * (right - left + 1)));
    std::vector<QRect> panels;   // cells under the style's selection panel
    for (int r = first; r <= last; ++r) {
        const int y = rowViewportPosition(r);
        const int height = rowHeight(r);
        const int row = r + 1;
        const std::vector<QString>* texts = m_model->rowTexts(row);
        if (!texts)
            texts = &noTexts;
        // The view's selection is the current row, or the current cell: most rows have none.
        const bool rowHasSelected = chosen && rowIntersectsSelection(r);
        for (int c = left; c <= right; ++c) {
            const QRect& column = columns[static_cast<std::size_t>(c - left)];
            const QRect cell(column.x(), y, column.width(), height);
            const bool viewSelected = rowHasSelected && chosen->isSelected(m_model->index(r, c));
            if (viewSelected)
                panels.push_back(cell);
            const auto at = static_cast<std::size_t>(c);
            m_delegate->planCell(jobs.emplace_back(), painter, facts, at < texts->size() ? (*texts)[at] : noText, c,
                                 row, cell.adjusted(0, 0, -1, -1), viewSelected);
        }
    }
    if (jobs.empty())
        return;
    // The text cache's look-ups of the whole paint, their memory asked for in rounds first.
    TBXVLCellImages& cells = m_delegate->cells();
    for (const int round : {1, 2})
        for (const TBXVLCellJob& job : jobs)
            cells.prefetch(job.plan, round);
    for (TBXVLCellJob& job : jobs)
        m_delegate->decideCell(job, painter);
    const int slotCount = m_bandPaint ? orv::ui::bandSlotCount() : 1;
    if (background) {
        if (gridLineColour().alpha() == 255) {
            fillUncovered(painter, jobs, static_cast<std::size_t>(right - left + 1), slotCount == 1, *background);
        } else {
            // The lines show what lies under them: the background everywhere.
            const QRect under(jobs.front().rect.topLeft(), jobs.back().rect.bottomRight() + QPoint(1, 1));
            orv::ui::SolidFill(painter).fill(under, *background);
        }
    }
    for (const QRect& cell : panels) {
        // The style's panel under a selected item (the highlight, grid line pixels too).
        option.rect = cell;
        option.state = plain | QStyle::State_Selected;
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
        option.state = plain;
    }
    std::vector<TBXVLCellImages::Planned> plans;
    plans.reserve(jobs.size());
    for (TBXVLCellJob& job : jobs)
        if (job.way == TBXVLCellJob::Left)
            plans.push_back({&job.plan, &job.text});
    TBXVLCellImages::shareWithinPaint(plans);
    m_delegate->cells().paintPlanned();
    const int top = jobs.front().rect.top();
    const int bottom = jobs.back().rect.bottom() + 2;   // the grid line under the last row
    const std::vector<QFont>& bold = m_delegate->boldFonts(option.font, slotCount);
    // Texts are drawn through the grid's text drawer on this thread only (it keeps tables).
    orv::ui::CellText* ownText = &m_delegate->cells().text();
    const auto paintBand = [&](QPainter& band, const QRect& area, int slot) {
        const QFont& boldHere = bold[static_cast<std::size_t>(std::min(slot, slotCount - 1))];
        orv::ui::SolidFill fills(band);
        for (TBXVLCellJob& job : jobs) {
            if (job.rect.top() < area.top() || job.rect.top() > area.bottom())
                continue;
            TBXVLCellState state(band, job.rect);
            TBXVLGridDelegate::paintCell(band, state, job, boldHere, slot == 0 ? ownText : nullptr, &fills);
        }
    };
    const QRect area(columns.front().x(), top, columns.back().x() + columns.back().width() - columns.front().x(),
                     bottom - top);
    if (slotCount > 1) {
        const std::vector<orv::ui::PaintBand> bands = orv::ui::splitIntoBands(top, bottom, rowHeight(first), slotCount);
        orv::ui::paintInBands(painter, area, bands, paintBand);
    } else {
        paintBand(painter, area, 0);
    }
    if (!OwnerDrawsInCell) {
        for (TBXVLCellJob& job : jobs)
            m_delegate->finishCell(painter, job);
        return;
    }
    // The owner draws inside its cells and sets what it uses: one saved state for all its cells
    // instead of a saved and clipped painter for each.
    bool saved = false;
    for (const TBXVLCellJob& job : jobs) {
        if (!job.owner)
            continue;
        if (!saved) {
            painter.save();
            saved = true;
        }
        OnDrawCell(this, job.col, job.row, painter, job.rect, job.selected);
    }
    if (saved)
        painter.restore();
}

// The style's colour of grid lines.
QColor TBXVLStringGrid::gridLineColour() const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
}

// The lines the view draws with its grid on: under every row and right of every column, as far
// as the rows and columns go, in the style's grid colour. Cells leave their last pixel row and
// column to them (see the delegate).
void TBXVLStringGrid::drawGridLines(QPainter& painter, const QRegion& region)
{
    const int rows = m_model->rowCount({});
    const int cols = m_model->columnCount({});
    if (rows <= 0 || cols <= 0)
        return;
    const QColor colour = gridLineColour();
    orv::ui::SolidFill fills(painter);
    const int lastX = horizontalHeader()->length() - horizontalHeader()->offset() - 1;
    const int lastY = verticalHeader()->length() - verticalHeader()->offset() - 1;
    std::vector<int> across;
    std::vector<int> down;
    for (QRect area : region) {
        area.setRight(std::min(area.right(), lastX));
        area.setBottom(std::min(area.bottom(), lastY));
        if (area.isEmpty())
            continue;
        const int top = rowAt(area.top());
        const int left = columnAt(area.left());
        if (top < 0 || left < 0)
            continue;
        int bottom = rowAt(area.bottom());
        int right = columnAt(area.right());
        bottom = bottom < 0 ? rows - 1 : bottom;
        right = right < 0 ? cols - 1 : right;
        across.clear();
        down.clear();
        for (int r = top; r <= bottom; ++r)
            across.push_back(rowViewportPosition(r) + rowHeight(r) - 1);
        for (int c = left; c <= right; ++c) {
            if (!isColumnHidden(c))
                down.push_back(columnViewportPosition(c) + columnWidth(c) - 1);
        }
        fills.fillLines(area, across, area, down, colour);
    }
}

void TBXVLStringGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dy != 0)
        topLeftChanged();
}

void TBXVLStringGrid::topLeftChanged()
{
    if (m_noScrollLoad)
        return;
    m_planner.setVisibleRows(VisibleRowCount());
    for (const RowLoad& load : m_planner.scrollTo(TopRow(), m_reloading))
        loadRows(load);
}

void TBXVLStringGrid::loadRows(const RowLoad& load)
{
    if (!load.toEmpty.empty()) {
        m_model->eraseRows(load.toEmpty.first, load.toEmpty.last);
        m_model->rowsChanged(load.toEmpty.first, load.toEmpty.last);
    }
    if (load.toFill.empty())
        return;
    {
        const orv::ScopedFlag loading(m_loading);
        if (OnLoadPage) {
            OnLoadPage(this, load.toFill.first, load.toFill.last);
        } else if (OnGetRecord) {
            for (int row = load.toFill.first; row <= load.toFill.last; ++row)
                OnGetRecord(this, row);
        }
    }
    m_model->rowsChanged(load.toFill.first, load.toFill.last);
}

void TBXVLStringGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    if (m_reloading)
        return;
    m_planner.setVisibleRows(VisibleRowCount());
    if (m_planner.needsReplanOnResize())
        reload(RecordCount(), m_row, true, true);
}

void TBXVLStringGrid::setCurrentRow(int row)
{
    row = std::clamp(row, 1, lastRow());
    if (!m_reloading && row != m_row && RecordCount() > 0 && OnRowChange)
        OnRowChange(this, row);
    m_row = row;
    applyCurrentIndex();
}

void TBXVLStringGrid::setCurrentCol(int col)
{
    m_col = std::clamp(col, std::min(1, m_colCount - 1), m_colCount - 1);
    applyCurrentIndex();
    scrollTo(currentIndex(), QAbstractItemView::EnsureVisible);
}

void TBXVLStringGrid::showRow(int row)
{
    const int top = TopRow();
    const int visible = std::max(1, VisibleRowCount());
    if (row < top)
        SetTopRow(row);
    else if (row > top + visible - 1)
        SetTopRow(row - visible + 1);
}

void TBXVLStringGrid::applyCurrentIndex()
{
    const bool wholeRow = m_rowSelect || (m_followSelection && !m_selection.empty());
    setSelectionBehavior(wholeRow ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    if (m_model->rowCount({}) == 0)
        return;
    const QModelIndex at = m_model->index(std::clamp(m_row, 1, lastRow()) - 1, std::clamp(m_col, 0, m_colCount - 1));
    // An empty list keeps one blank row to stand on; it is current but never shown selected.
    const QItemSelectionModel::SelectionFlags flags =
        RecordCount() <= 0 ? QItemSelectionModel::Clear
                           : QItemSelectionModel::ClearAndSelect |
                                 (wholeRow ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate);
    selectionModel()->setCurrentIndex(at, flags);
}

int TBXVLStringGrid::shownColWidth(int col) const
{
    const int design = m_colWidths[static_cast<std::size_t>(col)];
    // A design width is a minimum: a title never shows cut, whatever the font and scale.
    if (design <= 0 || m_model->title(col).isEmpty())
        return design;
    return std::max(design, horizontalHeader()->sectionSizeHint(col));
}

void TBXVLStringGrid::applyWidths()
{
    const orv::ScopedFlag applying(m_applyingWidths);
    QHeaderView* titles = horizontalHeader();
    int total = 0;
    for (int c = 0; c < m_colCount; ++c) {
        const int width = shownColWidth(c);
        total += width;
        if (titles->sectionSize(c) != width)
            titles->resizeSection(c, width);
    }
    if (m_keepColumnsVisible)
        setMinimumWidth(total + 2 * frameWidth() + verticalScrollBar()->sizeHint().width());
}

void TBXVLStringGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_delegate->cells().clear();
        applyWidths();
    }
    if (event->type() == QEvent::StyleChange)
        orv::ui::drawScrollBarInStrips(*verticalScrollBar());
}

// ---- columns by identifier ----

int TBXVLStringGrid::CellIDColumn(int ID) const
{
    const int pos = orv::grid::ColumnPositionOf(ColIDs, ID, m_colCount);
    if (pos >= m_colCount)
        throw EOrvanto("Indice errato in SetCellID");
    return pos;
}

void TBXVLStringGrid::SetCellID(int ID, int Row, const QString& Text)
{
    if (const int pos = CellIDColumn(ID); pos >= 0)
        SetCells(pos, Row, Text);
}

void TBXVLStringGrid::SetCellID(int ID, int Row, std::string_view Text)
{
    if (const int pos = CellIDColumn(ID); pos >= 0)
        SetCells(pos, Row, Text);
}

QString TBXVLStringGrid::GetCellID(int ID, int Row) const
{
    const int pos = orv::grid::ColumnPositionOf(ColIDs, ID, m_colCount);
    if (pos < 0)
        return {};
    if (pos >= m_colCount)
        throw EOrvanto("Indice errato in GetCellID");
    return Cells(pos, Row);
}

int TBXVLStringGrid::GetColID(int ACol) const
{
    return ACol >= 0 && ACol < static_cast<int>(ColIDs.size()) ? ColIDs[static_cast<std::size_t>(ACol)] : ACol;
}

void TBXVLStringGrid::SetColsLayout(const std::string& Text)
{
    const orv::grid::ColsLayout layout = orv::grid::ParseColsLayout(Text);
    SetColCount(layout.colCount);
    for (int p = 1; p < layout.colCount; ++p) {
        const auto i = static_cast<std::size_t>(p);
        ColDrawMode[i] = 0;
        ColIDs[i] = layout.ids[i];
        SetColWidths(p, layout.widths[i]);
    }
}

std::string TBXVLStringGrid::GetColsLayout() const
{
    return orv::grid::FormatColsLayout(ColIDs, m_colWidths);
}

void TBXVLStringGrid::MoveColumn(int From, int To)
{
    if (From == To || From < 1 || To < 1 || From >= m_colCount || To >= m_colCount)
        return;
    m_model->moveColumn(From, To);
    orv::grid::MoveColumnItem(m_colWidths, From, To);
    if (!ColIDs.empty())
        orv::grid::MoveColumnId(ColIDs, From, To);
    applyWidths();
}

void TBXVLStringGrid::columnMovedByUser(int /*logical*/, int oldVisual, int newVisual)
{
    if (m_revertingMove)
        return;
    // The header only reports the drag: positions stay those of the model, and the data moves.
    {
        const orv::ScopedFlag reverting(m_revertingMove);
        horizontalHeader()->moveSection(newVisual, oldVisual);
    }
    if (oldVisual != 0 && newVisual != 0)
        MoveColumn(oldVisual, newVisual);
}

// ---- selection ----

TVLArrayInteger TBXVLStringGrid::GetSelectedRows() const
{
    if (RecordCount() <= 0)
        return {};
    if (m_selection.empty())
        return {m_row};
    return m_selection.rows();
}

int TBXVLStringGrid::GetSelectedCount() const
{
    if (!MultipleSelection || RecordCount() <= 0)
        return -1;
    return m_selection.count();
}

bool TBXVLStringGrid::IsRowSelected(int Row) const
{
    return MultipleSelection && m_selection.contains(Row);
}

bool TBXVLStringGrid::ToggleRowSelection(int Row)
{
    if (!MultipleSelection || RecordCount() <= 0)
        return false;
    const bool done = m_selection.toggle(Row);
    selectionChanged();
    return done;
}

void TBXVLStringGrid::toggleRange(int from, int to)
{
    if (!MultipleSelection || RecordCount() <= 0)
        return;
    m_selection.toggleRange(from, to);
    selectionChanged();
}

void TBXVLStringGrid::ClearSelection()
{
    m_selection.clear();
    selectionChanged();
}

void TBXVLStringGrid::ToggleSelectAll()
{
    if (!MultipleSelection || RecordCount() <= 0)
        return;
    m_selection.toggleAll();
    selectionChanged();
}

void TBXVLStringGrid::selectionChanged()
{
    applyCurrentIndex();
    viewport()->update();
}

int TBXVLStringGrid::RowToKeepAfterRemove(const TVLArrayInteger& Rows) const
{
    return orv::grid::RowToKeepAfterRemove(Rows, m_row, RecordCount());
}

int TBXVLStringGrid::RowToFocusAfterDelete(const TVLArrayInteger& Rows) const
{
    return orv::grid::RowToFocusAfterDelete(Rows, RecordCount());
}

// ---- mouse and keys ----

void TBXVLStringGrid::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    const QModelIndex at = indexAt(pos);
    if (!at.isValid())
        return;
    const int row = at.row() + 1;
    const int col = at.column();
    hintForCell(col, row, viewport()->mapTo(this, pos));

    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const Qt::MouseButton button = event->button();
    if (button == Qt::LeftButton || button == Qt::RightButton) {
        if (!ctrl) {
            if (button == Qt::RightButton && !m_selection.empty() && !m_selection.contains(row))
                ClearSelection();
            if (button == Qt::LeftButton && shift)
                toggleRange(m_row, row);
        } else if (!shift) {
            setCurrentRow(row);
            ToggleRowSelection(row);
            showRow(row);
            return;
        } else {
            ToggleSelectAll();
        }
    }
    if (!m_rowSelect && col >= 1)
        m_col = col;
    // Also a partly visible last row: it becomes current and is scrolled into view, nothing more.
    setCurrentRow(row);
    showRow(row);
}

void TBXVLStringGrid::mouseMoveEvent(QMouseEvent* event)
{
    trackHint(viewport()->mapTo(this, event->position().toPoint()));
}

void TBXVLStringGrid::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void TBXVLStringGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (indexAt(event->position().toPoint()).isValid() && RecordCount() > 0 && OnRowSelection)
        OnRowSelection(this);
}

void TBXVLStringGrid::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (ctrl && shift) {
            ToggleSelectAll();
        } else if (ctrl) {
            ToggleRowSelection(m_row);
            if (m_row < RecordCount()) {
                setCurrentRow(m_row + 1);
                showRow(m_row);
            }
        } else if (RecordCount() > 0 && OnRowSelection) {
            OnRowSelection(this);
        }
        return;
    }

    const int visible = std::max(1, VisibleRowCount());
    const int from = m_row;
    int target = from;
    int newTop = 0;
    switch (key) {
    case Qt::Key_Up: target = from - 1; break;
    case Qt::Key_Down: target = from + 1; break;
    case Qt::Key_PageUp:
        target = from - visible;
        newTop = std::max(1, TopRow() - visible);
        break;
    case Qt::Key_PageDown:
        target = from + visible;
        newTop = TopRow() + visible;
        break;
    case Qt::Key_Home:
        if (!m_rowSelect && !ctrl) {
            setCurrentCol(1);
            return;
        }
        target = 1;
        break;
    case Qt::Key_End:
        if (!m_rowSelect && !ctrl) {
            setCurrentCol(m_colCount - 1);
            return;
        }
        target = lastRow();
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = key == Qt::Key_Left ? -1 : 1;
        if (m_rowSelect)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + step);
        else
            setCurrentCol(m_col + step);
        return;
    }
    default:
        QTableView::keyPressEvent(event);
        return;
    }
    target = std::clamp(target, 1, lastRow());

    if (shift && ctrl && key == Qt::Key_End) {
        HourglassCursor busy;
        toggleRange(from, RecordCount());
    } else if (shift && ctrl && key == Qt::Key_Home) {
        HourglassCursor busy;
        toggleRange(1, from);
    } else if (shift && target != from) {
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            ToggleRowSelection(from);
        else if (key == Qt::Key_PageUp)
            toggleRange(target == 1 ? 1 : target + 1, from);
        else if (key == Qt::Key_PageDown)
            toggleRange(from, target == lastRow() ? target : target - 1);
    }
    if (newTop > 0)
        SetTopRow(newTop);
    setCurrentRow(target);
    showRow(target);
}

void TBXVLStringGrid::keyboardSearch(const QString&)
{
    // Typing does not search: the rows are not there to search.
}

// ---- hints and title clicks ----

void TBXVLStringGrid::hintForCell(int col, int row, const QPoint& gridPos)
{
    if (!ShowColumnHint)
        return;
    QString hint;
    if (row == 0 && col == 0) {
        hint = QString::number(RecordCount()) + QStringLiteral(" righe");
        if (GetSelectedCount() > 0)
            hint += QStringLiteral(" (selezionate ") + QString::number(GetSelectedCount()) + QLatin1Char(')');
    } else {
        const QString text = Cells(col, row).trimmed();
        QFont measured = font();
        int margin = 8;
        if (row == 0) {
            measured.setBold(true);
            margin = 4;
        }
        if (QFontMetrics(measured).horizontalAdvance(text) > ColWidths(col) - margin)
            hint = text;
    }
    m_hintOn = !hint.isEmpty();
    m_hint = hint;
    if (m_hintOn)
        showHint(gridPos);
    else
        QToolTip::hideText();
}

void TBXVLStringGrid::trackHint(const QPoint& gridPos)
{
    if (m_hintOn) {
        if (std::abs(gridPos.x() - HintX) > hintMoveLimit || std::abs(gridPos.y() - HintY) > hintMoveLimit) {
            m_hintOn = false;
            m_hint.clear();
            QToolTip::hideText();
        }
    } else {
        HintX = gridPos.x();
        HintY = gridPos.y();
    }
}

void TBXVLStringGrid::showHint(const QPoint& gridPos)
{
    if (m_hintOn)
        QToolTip::showText(mapToGlobal(gridPos), m_hint, this);
    else
        QToolTip::hideText();
}

bool TBXVLStringGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        showHint(viewport()->mapTo(this, static_cast<QHelpEvent*>(event)->pos()));
        return true;
    }
    return QTableView::viewportEvent(event);
}

bool TBXVLStringGrid::eventFilter(QObject* watched, QEvent* event)
{
    QHeaderView* titles = horizontalHeader();
    if (watched != titles->viewport())
        return QTableView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        m_titleClickPending = true;
        const int col = titles->logicalIndexAt(pos);
        if (col >= 0)
            hintForCell(col, 0, titles->viewport()->mapTo(this, pos));
        break;
    }
    case QEvent::MouseMove:
        m_titleClickPending = false;
        trackHint(titles->viewport()->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint()));
        break;
    case QEvent::MouseButtonRelease: {
        const int col = titles->logicalIndexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        const bool fire = m_titleClickPending && col > 0 && RecordCount() > 1 && OnTitleClick;
        m_titleClickPending = false;
        if (fire)
            OnTitleClick(this, col);
        break;
    }
    case QEvent::ToolTip:
        showHint(titles->viewport()->mapTo(this, static_cast<QHelpEvent*>(event)->pos()));
        return true;
    default:
        break;
    }
    return false;
}
