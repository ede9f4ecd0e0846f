#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <cassert>
#include <climits>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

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

// What a list's text cache knows of the cells it met, in one table asked once per cell by a
// 64-bit hash of the cell's text and look: the texts seen once (the hash and the paint they were
// seen in, the last `seenCapacity` of them), the pictures kept from paint to paint (up to a total
// cost; those not used for longest go first, roughly: a used picture gets one more round) and the
// pictures of one paint (the caller's own, shown in that paint only). A look-up touches a slot
// and what it names, and copies nothing; a text is copied only when its picture is kept.
//
// A picture is given only for a cell whose look and text equal those it was kept for: two cells
// whose hashes collide never share one (the one that comes later is drawn, and nothing is kept of
// it). A text seen once is known by its hash alone, which at worst gets a text its picture one
// sighting early. A picture given out stays in place until the paint number changes: pictures
// used in the paint being planned are never evicted for new ones.
class CellPictures {
public:
    enum class Sighting : std::uint8_t {
        First,            // unknown until now: it is now seen in this paint
        AgainThisPaint,   // seen in this paint already, without a picture
        Again,            // seen in an earlier paint, without a picture
        Picture,          // `picture` shows it
        Taken,            // its hash is that of another cell's picture: draw it, keep nothing
    };
    struct Found {
        Sighting sighting = Sighting::First;
        const QImage* picture = nullptr;   // Picture
        std::int32_t seen = -1;            // Again, AgainThisPaint: for keep() and keepForPaint()
    };

    explicit CellPictures(std::size_t seenCapacity) : m_seenCapacity(seenCapacity)
    {
        assert(seenCapacity > 0 && seenCapacity < 0x10000000);
    }

    // The most the kept pictures may cost together; pictures go until they fit.
    void setMaxCost(qint64 cost)
    {
        m_maxCost = cost;
        while (m_totalCost > m_maxCost && evictOne(nullptr)) {
        }
    }
    [[nodiscard]] qint64 maxCost() const { return m_maxCost; }
    [[nodiscard]] qint64 totalCost() const { return m_totalCost; }
    [[nodiscard]] std::size_t keptCount() const { return m_keptCount; }
    [[nodiscard]] std::size_t seenCount() const { return m_seenCount; }
    [[nodiscard]] std::size_t paintPictureCount(quint32 paint) const
    {
        return m_paintPicturesOf == paint ? m_paintPictures.size() : 0;
    }

    // Looks up the cell `hash` stands for, showing `text` with `look`, in paint number `paint`
    // (a number the caller changes from paint to paint). A cell not known is seen from now on.
    [[nodiscard]] Found find(std::uint64_t hash, const CellLook& look, const QString& text, quint32 paint)
    {
        if (m_slots.empty())
            m_slots.assign(16, Slot{});
        const std::size_t at = locate(hash);
        const std::int32_t ref = m_slots[at].ref;
        if (ref == emptyRef) {
            addSeen(hash, paint);
            return {};
        }
        if (ref >= 0) {
            Kept& kept = keptAt(ref);
            if (!(kept.look == look) || kept.text != text)
                return {Sighting::Taken};
            kept.paint = paint;
            kept.used = true;
            return {Sighting::Picture, &kept.picture};
        }
        const std::int32_t s = ~ref;
        const Seen& seen = m_seen[static_cast<std::size_t>(s)];
        if (seen.paint != paint)
            return {Sighting::Again, nullptr, s};
        if (seen.paintPicture < 0 || m_paintPicturesOf != paint ||
            static_cast<std::size_t>(seen.paintPicture) >= m_paintPictures.size())
            return {Sighting::AgainThisPaint, nullptr, s};
        const PaintPicture& made = m_paintPictures[static_cast<std::size_t>(seen.paintPicture)];
        if (!(made.look == look) || made.text != text)
            return {Sighting::Taken};
        return {Sighting::Picture, made.picture};
    }

    // A look-up mostly waits for memory: for its slot, for what the slot names, for the text to
    // compare. Those of a whole paint are asked for early, in three rounds (each after the one
    // before had time to arrive), so that they arrive together instead of one after the other.
    // Hints only: nothing changes.
    void prefetch(std::uint64_t hash, int round)
    {
        if (m_slots.empty())
            return;
        const quint32 tag = tagOf(hash);
        std::size_t slot = home(tag);
        if (round == 0) {
            __builtin_prefetch(&m_slots[slot]);
            return;
        }
        for (;; slot = (slot + 1) & mask()) {
            const Slot& s = m_slots[slot];
            if (s.ref == emptyRef)
                return;
            if (s.tag == tag)
                break;
        }
        const std::int32_t ref = m_slots[slot].ref;
        if (ref < 0) {
            if (round == 1)
                __builtin_prefetch(&m_seen[static_cast<std::size_t>(~ref)]);
            return;
        }
        const Kept& kept = keptAt(ref);
        if (round == 1) {
            __builtin_prefetch(&kept);
            __builtin_prefetch(reinterpret_cast<const char*>(&kept) + sizeof(Kept) - 1);
        } else if (kept.hash == hash) {
            __builtin_prefetch(kept.text.constData());
        }
    }

    // Keeps `picture`, of `cost`, for the cell `found` (Again or AgainThisPaint, from the last
    // find() in paint `paint`): the kept copy, or null when nothing is kept (its cost over the
    // whole, or no room without the pictures of this paint).
    const QImage* keep(const Found& found, std::uint64_t hash, const CellLook& look, const QString& text,
                       QImage picture, qint64 cost, quint32 paint)
    {
        assert(found.seen >= 0 && m_seen[static_cast<std::size_t>(found.seen)].hash == hash);
        if (cost > m_maxCost)
            return nullptr;
        while (m_totalCost + cost > m_maxCost) {
            if (!evictOne(&paint))
                return nullptr;
        }
        std::int32_t k = 0;
        if (!m_freeKept.empty()) {
            k = m_freeKept.back();
            m_freeKept.pop_back();
        } else {
            if (static_cast<std::size_t>(m_keptMade) == m_keptChunks.size() * chunkSize)
                m_keptChunks.push_back(std::make_unique<Kept[]>(chunkSize));
            k = m_keptMade++;
        }
        Kept& kept = keptAt(k);
        kept.hash = hash;
        kept.look = look;
        kept.text = text;
        kept.picture = std::move(picture);
        kept.cost = cost;
        kept.paint = paint;
        kept.used = false;
        kept.live = true;
        m_totalCost += cost;
        ++m_keptCount;
        m_clock.push_back(k);
        // The seen text becomes the picture in its slot.
        Seen& seen = m_seen[static_cast<std::size_t>(found.seen)];
        seen.live = false;
        --m_seenCount;
        m_slots[locate(hash)].ref = k;
        return &kept.picture;
    }

    // Makes `picture` the picture of the cell `found` (AgainThisPaint, from the last find() in
    // paint `paint`) for the rest of this paint; it is the caller's, unchanged until the paint
    // number changes.
    void keepForPaint(const Found& found, const CellLook& look, const QString& text, const QImage* picture,
                      quint32 paint)
    {
        assert(found.seen >= 0 && m_seen[static_cast<std::size_t>(found.seen)].paint == paint);
        if (m_paintPicturesOf != paint) {
            m_paintPictures.clear();
            m_paintPicturesOf = paint;
        }
        m_seen[static_cast<std::size_t>(found.seen)].paintPicture = static_cast<std::int32_t>(m_paintPictures.size());
        m_paintPictures.push_back({look, text, picture});
    }

    // Forgets the pictures of the paint that is over (its texts count as seen in it).
    void forgetPaintPictures() { m_paintPictures.clear(); }

    // Drops the kept pictures whose look `drop` says yes to, and the pictures of this paint.
    template <class Drop>
    void dropKept(Drop drop)
    {
        std::deque<std::int32_t> left;
        for (const std::int32_t k : m_clock) {
            if (drop(std::as_const(keptAt(k).look)))
                removeKept(k);
            else
                left.push_back(k);
        }
        m_clock = std::move(left);
        m_paintPictures.clear();
    }

    void clear()
    {
        for (const std::int32_t k : m_clock)
            removeKept(k);
        m_clock.clear();
        m_slots.clear();
        m_homeShift = 28;
        m_seen.clear();
        m_seenNext = 0;
        m_seenCount = 0;
        m_paintPictures.clear();
    }

private:
    static constexpr std::int32_t emptyRef = INT32_MIN;
    static constexpr std::size_t chunkSize = 256;

    // The top 32 bits of the spread hash tell slots apart without reading what they name, and
    // their top bits are the slot's home: erasing moves slots without reading entries either.
    struct Slot {
        quint32 tag = 0;
        std::int32_t ref = emptyRef;   // >= 0: a kept picture; else ~ the index of a seen text
    };
    struct Seen {
        std::uint64_t hash = 0;
        quint32 paint = 0;
        std::int32_t paintPicture = -1;   // in m_paintPictures, while `paint` is the paint
        bool live = false;                // its slot names it
    };
    struct Kept {
        std::uint64_t hash = 0;
        CellLook look;
        QString text;
        QImage picture;
        qint64 cost = 0;
        quint32 paint = 0;   // the last paint that used it
        bool used = false;   // used since the eviction hand passed it
        bool live = false;
    };
    struct PaintPicture {
        CellLook look;
        QString text;
        const QImage* picture = nullptr;
    };

    static quint32 tagOf(std::uint64_t hash)
    {
        return static_cast<quint32>((hash * 0x9E3779B97F4A7C15ull) >> 32);
    }
    [[nodiscard]] std::size_t home(quint32 tag) const { return static_cast<std::size_t>(tag >> m_homeShift); }
    [[nodiscard]] std::size_t mask() const { return m_slots.size() - 1; }

    Kept& keptAt(std::int32_t k)
    {
        const auto i = static_cast<std::size_t>(k);
        return m_keptChunks[i / chunkSize][i % chunkSize];
    }

    [[nodiscard]] std::uint64_t hashOf(std::int32_t ref)
    {
        return ref >= 0 ? keptAt(ref).hash : m_seen[static_cast<std::size_t>(~ref)].hash;
    }

    // The slot that names `hash`, or the empty slot where it would go.
    std::size_t locate(std::uint64_t hash)
    {
        const quint32 tag = tagOf(hash);
        for (std::size_t slot = home(tag);; slot = (slot + 1) & mask()) {
            const Slot& s = m_slots[slot];
            if (s.ref == emptyRef || (s.tag == tag && hashOf(s.ref) == hash))
                return slot;
        }
    }

    void place(std::uint64_t hash, std::int32_t ref)
    {
        if ((m_seenCount + m_keptCount) * 2 > m_slots.size())
            grow();
        const std::size_t at = locate(hash);
        assert(m_slots[at].ref == emptyRef);
        m_slots[at] = {tagOf(hash), ref};
    }

    // Twice the slots once more than half would be taken: probes stay short.
    void grow()
    {
        const std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.size() * 2, Slot{});
        --m_homeShift;
        for (const Slot& s : old) {
            if (s.ref == emptyRef)
                continue;
            std::size_t slot = home(s.tag);
            while (m_slots[slot].ref != emptyRef)
                slot = (slot + 1) & mask();
            m_slots[slot] = s;
        }
    }

    // Empties `slot` and moves back the slots after it that would no longer be found past the gap
    // (linear probing without tombstones).
    void erase(std::size_t slot)
    {
        std::size_t next = slot;
        for (;;) {
            next = (next + 1) & mask();
            const Slot& s = m_slots[next];
            if (s.ref == emptyRef)
                break;
            const std::size_t want = home(s.tag);
            // Movable unless its home lies cyclically in (slot, next].
            const bool stays = slot <= next ? (slot < want && want <= next) : (slot < want || want <= next);
            if (stays)
                continue;
            m_slots[slot] = s;
            slot = next;
        }
        m_slots[slot] = Slot{};
    }

    // Sees `hash` in `paint`, in place of the text seen longest ago when all are taken.
    void addSeen(std::uint64_t hash, quint32 paint)
    {
        if (m_seen.size() < m_seenCapacity) {
            m_seenNext = m_seen.size();
            m_seen.emplace_back();
        }
        Seen& seen = m_seen[m_seenNext];
        if (seen.live) {
            erase(locate(seen.hash));
            --m_seenCount;
        }
        seen = {hash, paint, -1, true};
        ++m_seenCount;
        place(hash, ~static_cast<std::int32_t>(m_seenNext));
        m_seenNext = (m_seenNext + 1) % m_seenCapacity;
    }

    // Evicts the kept picture the hand comes to first that was not used since it passed, and
    // none used in `*paint` (null: any). False when every one was.
    bool evictOne(const quint32* paint)
    {
        for (std::size_t tries = 2 * m_clock.size(); tries > 0; --tries) {
            const std::int32_t k = m_clock.front();
            m_clock.pop_front();
            Kept& kept = keptAt(k);
            if ((paint && kept.paint == *paint) || kept.used) {
                kept.used = false;
                m_clock.push_back(k);
                continue;
            }
            removeKept(k);
            return true;
        }
        return false;
    }

    // Frees kept picture `k`; its place in m_clock is the caller's to drop.
    void removeKept(std::int32_t k)
    {
        Kept& kept = keptAt(k);
        if (!m_slots.empty())
            erase(locate(kept.hash));
        kept.live = false;
        kept.text = QString();
        kept.picture = QImage();
        m_totalCost -= kept.cost;
        --m_keptCount;
        m_freeKept.push_back(k);
    }

    std::size_t m_seenCapacity;
    qint64 m_maxCost = 0;
    qint64 m_totalCost = 0;
    std::vector<Slot> m_slots;         // a power of two of them; none until the first look-up
    int m_homeShift = 28;              // 32 - log2(16), the first table's size
    std::vector<Seen> m_seen;          // a ring: m_seenNext is the next to be replaced
    std::size_t m_seenNext = 0;
    std::size_t m_seenCount = 0;       // of them, those a slot names
    std::vector<std::unique_ptr<Kept[]>> m_keptChunks;   // kept pictures stay in place
    std::int32_t m_keptMade = 0;
    std::vector<std::int32_t> m_freeKept;
    std::size_t m_keptCount = 0;
    std::deque<std::int32_t> m_clock;  // the kept pictures, in the order the hand meets them
    std::vector<PaintPicture> m_paintPictures;
    quint32 m_paintPicturesOf = 0;
};

} // namespace orv::ui
