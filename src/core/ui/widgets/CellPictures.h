#pragma once

#include <QHashFunctions>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

namespace orv::ui {

// What a list cell's picture shows besides its text: the text's pen over a solid background, the
// cell's size, where the text's baseline starts and the text's direction and weight.
struct CellLook {
    QRgb pen = 0;
    QRgb back = 0;
    QSize size;
    QPoint baseline;   // from the cell's top left
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool bold = false;

    friend bool operator==(const CellLook&, const CellLook&) = default;
};

// A cell as the picture cache tells cells apart: its look and its text.
struct CellKey {
    CellLook look;
    QString text;

    friend bool operator==(const CellKey&, const CellKey&) = default;
};

struct CellKeyHash {
    std::size_t operator()(const CellKey& key) const noexcept
    {
        const CellLook& l = key.look;
        return qHashMulti(0, l.pen, l.back, l.size.width(), l.size.height(), l.baseline.x(), l.baseline.y(),
                          static_cast<int>(l.direction), l.bold, key.text);
    }
};

// Pictures of list cells kept from paint to paint, found by the cell's look and text (so a
// picture is only ever given for a cell whose look and text equal those it was kept for). A cell
// earns a picture when it comes back: the first sighting is only noted (the last `seenCapacity`
// cells seen once are remembered), a text seen once (the subject of a far row) would only push out
// the pictures of texts that come back page after page. The kept pictures cost together at most
// the maximum cost; the least recently used go first, but never one used in the paint in course
// (beginPaint starts the next). `Hash` only spreads keys: cells whose hashes collide stay apart.
template <class Hash = CellKeyHash>
class BasicCellPictures {
public:
    explicit BasicCellPictures(std::size_t seenCapacity) : m_seenCapacity(seenCapacity) {}

    // The most the kept pictures may cost together; the least recently used go until they fit.
    void setMaxCost(qint64 cost)
    {
        m_maxCost = cost;
        while (m_totalCost > m_maxCost && !m_order.empty())
            remove(std::prev(m_order.end()));
    }
    [[nodiscard]] qint64 maxCost() const { return m_maxCost; }
    [[nodiscard]] qint64 totalCost() const { return m_totalCost; }
    [[nodiscard]] std::size_t keptCount() const { return m_kept.size(); }

    // The pictures found or kept from now on belong to a new paint.
    void beginPaint() { ++m_paint; }

    // The picture kept for `key`, or null; a picture found counts as used in this paint.
    [[nodiscard]] const QImage* find(const CellKey& key)
    {
        const auto it = m_kept.find(key);
        if (it == m_kept.end())
            return nullptr;
        Kept& kept = it->second;
        kept.paint = m_paint;
        m_order.splice(m_order.begin(), m_order, kept.place);
        return &kept.picture;
    }

    // Whether `key`, without a picture, was seen before: true once (it is then forgotten as seen,
    // a picture of it is for keep()); else it is noted as seen, in place of the cell seen longest
    // ago when all places are taken.
    bool seenBefore(const CellKey& key)
    {
        if (const auto it = m_seen.find(key); it != m_seen.end()) {
            m_seenOrder.erase(it->second);
            m_seen.erase(it);
            return true;
        }
        if (m_seenCapacity == 0)
            return false;
        if (m_seen.size() >= m_seenCapacity) {
            m_seen.erase(m_seenOrder.back());
            m_seenOrder.pop_back();
        }
        m_seenOrder.push_front(key);
        m_seen.emplace(key, m_seenOrder.begin());
        return false;
    }

    // Keeps `picture`, of `cost`, for `key` (without a picture yet): the kept copy, or null when it
    // does not fit (over the whole, or no room without the pictures used in this paint).
    const QImage* keep(const CellKey& key, QImage picture, qint64 cost)
    {
        if (cost > m_maxCost || m_kept.contains(key))
            return nullptr;
        // The least recently used that this paint has not used, from the end of the order.
        auto candidate = m_order.end();
        while (m_totalCost + cost > m_maxCost && candidate != m_order.begin()) {
            --candidate;
            if (m_kept.find(*candidate)->second.paint == m_paint)
                continue;
            candidate = remove(candidate);
        }
        if (m_totalCost + cost > m_maxCost)
            return nullptr;
        m_order.push_front(key);
        m_totalCost += cost;
        Kept& kept = m_kept.emplace(key, Kept{std::move(picture), cost, m_paint, m_order.begin()}).first->second;
        return &kept.picture;
    }

    // Drops the kept pictures whose look `drop` says yes to.
    void dropKept(const std::function<bool(const CellLook&)>& drop)
    {
        for (auto it = m_order.begin(); it != m_order.end();)
            it = drop(it->look) ? remove(it) : std::next(it);
    }

    void clear()
    {
        m_kept.clear();
        m_order.clear();
        m_totalCost = 0;
        m_seen.clear();
        m_seenOrder.clear();
    }

private:
    using Order = std::list<CellKey>;   // the most recently used first
    struct Kept {
        QImage picture;
        qint64 cost = 0;
        quint64 paint = 0;   // the last paint that used it
        Order::iterator place;
    };

    Order::iterator remove(Order::iterator place)
    {
        const auto it = m_kept.find(*place);
        m_totalCost -= it->second.cost;
        m_kept.erase(it);
        return m_order.erase(place);
    }

    std::size_t m_seenCapacity;
    qint64 m_maxCost = 0;
    qint64 m_totalCost = 0;
    quint64 m_paint = 0;
    Order m_order;
    std::unordered_map<CellKey, Kept, Hash> m_kept;
    Order m_seenOrder;   // the most recently seen first
    std::unordered_map<CellKey, Order::iterator, Hash> m_seen;
};

using CellPictures = BasicCellPictures<>;

} // namespace orv::ui
