#include "RecentHashes.h"

#include <QCache>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>

namespace {

using orv::ui::RecentHashes;

// RecentHashes keeps what a QCache<size_t, quint32> of the same capacity keeps, look-up by
// look-up: the same hashes found, with the same numbers, the same ones gone. Hashes drawn from a
// small range come back often, are pushed out and come back again, and crowd the slots (probes
// past taken slots, erases that move the slots after them), with small and large capacities.
struct MixCase {
    std::size_t capacity;
    std::uint64_t range;   // hashes 0..range-1, spread over the whole 64 bits
    int steps;
};

void PrintTo(const MixCase& c, std::ostream* os)
{
    *os << "capacity " << c.capacity << ", hashes " << c.range << ", steps " << c.steps;
}

class RecentHashesMix : public ::testing::TestWithParam<MixCase> {};

TEST_P(RecentHashesMix, KeepsWhatAQCacheKeeps)
{
    const MixCase param = GetParam();
    RecentHashes recent(param.capacity);
    QCache<std::size_t, quint32> cache(static_cast<qsizetype>(param.capacity));
    std::mt19937_64 random(param.capacity * 7919 + param.range);
    std::uniform_int_distribution<std::uint64_t> pick(0, param.range - 1);
    for (int step = 0; step < param.steps; ++step) {
        // Every other range value lands on a hash with its high bits only, the rest low bits.
        const std::uint64_t n = pick(random);
        const auto hash = static_cast<std::size_t>(n % 2 ? n << 40 : n);
        const auto value = static_cast<quint32>(step);
        // As the list does: a look-up, and an add when it is not there.
        const quint32* got = recent.find(hash);
        const quint32* want = cache.object(hash);
        ASSERT_EQ(got != nullptr, want != nullptr) << "step " << step << " hash " << hash;
        if (got) {
            ASSERT_EQ(*got, *want) << "step " << step;
        } else {
            recent.add(hash, value);
            cache.insert(hash, new quint32(value));
        }
        ASSERT_EQ(recent.size(), static_cast<std::size_t>(cache.size())) << "step " << step;
    }
    for (std::uint64_t n = 0; n < param.range; ++n) {
        const auto hash = static_cast<std::size_t>(n % 2 ? n << 40 : n);
        EXPECT_EQ(recent.contains(hash), cache.contains(hash)) << hash;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecentHashesMix,
                         ::testing::Values(MixCase{1, 3, 200}, MixCase{4, 10, 5000}, MixCase{7, 40, 20000},
                                           MixCase{64, 100, 20000}, MixCase{8192, 12000, 200000}));

// The capacity bounds it however many hashes go by; the least recently used goes first, and a
// hash looked up is used: it outlives those added before it. A hash that went comes back as new.
TEST(RecentHashes, PushesOutTheLeastRecentlyUsedAndNeverGrowsPastItsCapacity)
{
    RecentHashes recent(3);
    recent.add(10, 1);
    recent.add(20, 2);
    recent.add(30, 3);
    ASSERT_NE(recent.find(10), nullptr);   // 10 is now the most recent: 20 goes next
    recent.add(40, 4);
    EXPECT_EQ(recent.size(), 3u);
    EXPECT_FALSE(recent.contains(20));
    EXPECT_TRUE(recent.contains(10));
    EXPECT_TRUE(recent.contains(30));
    EXPECT_TRUE(recent.contains(40));
    for (std::size_t hash = 100; hash < 10000; ++hash)
        recent.add(hash, 0);
    EXPECT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent.find(10), nullptr);
    recent.add(10, 9);   // seen again after it went: a new sighting with its own number
    ASSERT_NE(recent.find(10), nullptr);
    EXPECT_EQ(*recent.find(10), 9u);
    // 9998 is now the least recently used; added again it gets the new number and is the most
    // recent: 9999 goes next.
    recent.add(9998, 8);
    EXPECT_EQ(recent.size(), 3u);
    recent.add(70, 7);
    EXPECT_FALSE(recent.contains(9999));
    ASSERT_TRUE(recent.contains(9998));
    EXPECT_EQ(*recent.find(9998), 8u);
    recent.clear();
    EXPECT_EQ(recent.size(), 0u);
    EXPECT_FALSE(recent.contains(10));
    recent.add(10, 1);
    EXPECT_EQ(*recent.find(10), 1u);
}

} // namespace
