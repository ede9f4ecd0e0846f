#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

namespace orv::ui {

// The last `capacity` hashes looked up or added, each with a number of the caller's, the least
// recently used going first when a new one needs room: what a QCache<size_t, quint32> of that
// many entries of cost 1 keeps, in two flat arrays instead of a node per hash, so that a look-up
// touches a slot and an entry and allocates nothing. A list's paint asks it once per cell. The
// table is made at the first add: a grid that keeps no pictures never pays for it.
class RecentHashes {
public:
    explicit RecentHashes(std::size_t capacity) : m_capacity(capacity)
    {
        assert(capacity > 0 && capacity < 0x40000000);
        std::size_t tableSize = 16;
        while (tableSize < 2 * capacity)   // at most half full: short probes
            tableSize *= 2;
        m_mask = tableSize - 1;
        m_shift = 64;
        for (std::size_t s = tableSize; s > 1; s /= 2)
            --m_shift;
    }

    // The number kept with `hash`, which becomes the most recently used; null without it. The
    // pointer holds until the next add() or clear().
    [[nodiscard]] const quint32* find(std::size_t hash)
    {
        if (m_entries.empty())
            return nullptr;
        const std::int32_t e = m_slots[locate(hash)];
        if (e == empty)
            return nullptr;
        toFront(e);
        return &m_entries[static_cast<std::size_t>(e)].value;
    }

    // Whether `hash` is kept, without making it more recent.
    [[nodiscard]] bool contains(std::size_t hash) const
    {
        return !m_entries.empty() && m_slots[locate(hash)] != empty;
    }

    // Keeps `value` with `hash` as the most recently used, in place of the least recently used
    // hash when all `capacity` are taken. A hash kept already gets the new value.
    void add(std::size_t hash, quint32 value)
    {
        if (m_slots.empty())
            m_slots.assign(m_mask + 1, empty);
        std::size_t slot = locate(hash);
        std::int32_t e = m_slots[slot];
        if (e != empty) {
            m_entries[static_cast<std::size_t>(e)].value = value;
            toFront(e);
            return;
        }
        if (m_entries.size() < m_capacity) {
            e = static_cast<std::int32_t>(m_entries.size());
            m_entries.push_back({});
        } else {
            e = m_oldest;
            unlink(e);
            erase(locate(m_entries[static_cast<std::size_t>(e)].hash));
            slot = locate(hash);   // the erase may have moved the slots after it
        }
        Entry& entry = m_entries[static_cast<std::size_t>(e)];
        entry.hash = hash;
        entry.value = value;
        m_slots[slot] = e;
        linkFront(e);
    }

    void clear()
    {
        if (!m_entries.empty())
            std::fill(m_slots.begin(), m_slots.end(), empty);
        m_entries.clear();
        m_newest = m_oldest = empty;
    }

    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    [[nodiscard]] std::size_t capacity() const { return m_capacity; }

private:
    static constexpr std::int32_t empty = -1;

    struct Entry {
        std::size_t hash = 0;
        quint32 value = 0;
        std::int32_t newer = empty;   // towards m_newest
        std::int32_t older = empty;   // towards m_oldest
    };

    // The slot's home: the hash spread over the table by Fibonacci hashing, so that hashes that
    // differ only in their high bits do not crowd.
    [[nodiscard]] std::size_t home(std::size_t hash) const
    {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }

    // The slot that holds `hash`, or the empty slot where it would go.
    [[nodiscard]] std::size_t locate(std::size_t hash) const
    {
        for (std::size_t slot = home(hash);; slot = (slot + 1) & m_mask) {
            const std::int32_t e = m_slots[slot];
            if (e == empty || m_entries[static_cast<std::size_t>(e)].hash == hash)
                return slot;
        }
    }

    // Empties `slot` and moves back the entries after it that would no longer be found past the
    // gap (linear probing without tombstones).
    void erase(std::size_t slot)
    {
        std::size_t next = slot;
        for (;;) {
            next = (next + 1) & m_mask;
            const std::int32_t e = m_slots[next];
            if (e == empty)
                break;
            const std::size_t want = home(m_entries[static_cast<std::size_t>(e)].hash);
            // Movable unless its home lies cyclically in (slot, next].
            const bool stays = slot <= next ? (slot < want && want <= next) : (slot < want || want <= next);
            if (stays)
                continue;
            m_slots[slot] = e;
            slot = next;
        }
        m_slots[slot] = empty;
    }

    void unlink(std::int32_t e)
    {
        Entry& entry = m_entries[static_cast<std::size_t>(e)];
        if (entry.newer != empty)
            m_entries[static_cast<std::size_t>(entry.newer)].older = entry.older;
        else
            m_newest = entry.older;
        if (entry.older != empty)
            m_entries[static_cast<std::size_t>(entry.older)].newer = entry.newer;
        else
            m_oldest = entry.newer;
        entry.newer = entry.older = empty;
    }

    void linkFront(std::int32_t e)
    {
        Entry& entry = m_entries[static_cast<std::size_t>(e)];
        entry.newer = empty;
        entry.older = m_newest;
        if (m_newest != empty)
            m_entries[static_cast<std::size_t>(m_newest)].newer = e;
        else
            m_oldest = e;
        m_newest = e;
    }

    void toFront(std::int32_t e)
    {
        if (e == m_newest)
            return;
        unlink(e);
        linkFront(e);
    }

    std::size_t m_capacity;
    std::size_t m_mask = 0;
    int m_shift = 0;
    std::vector<std::int32_t> m_slots;   // entry index, or empty; none until the first add
    std::vector<Entry> m_entries;
    std::int32_t m_newest = empty;
    std::int32_t m_oldest = empty;
};

} // namespace orv::ui
