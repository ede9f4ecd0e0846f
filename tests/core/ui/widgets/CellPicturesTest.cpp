#include "CellPictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <tuple>

namespace {

using orv::ui::CellLook;
using orv::ui::CellPictures;
using Sighting = CellPictures::Sighting;

CellLook lookOf(QRgb pen, bool bold = false)
{
    return {pen, 0xffffffff, QSize(40, 16), QPoint(2, 12), Qt::LeftToRight, bold};
}

// A picture that says whose it is: its one pixel holds `id`.
QImage pictureOf(QRgb id)
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, id);
    return image;
}

QRgb idOf(const QImage* picture)
{
    return picture ? picture->pixel(0, 0) : 0;
}

// A text is seen first, then again in the same paint and in a later one; once kept, its picture
// is found from then on, in every paint.
TEST(CellPictures, TextsAreSeenThenKept)
{
    CellPictures table(16);
    table.setMaxCost(100);
    const CellLook look = lookOf(1);
    const QString text = QStringLiteral("mittente@cliente.it");
    EXPECT_EQ(table.find(7, look, text, 1).sighting, Sighting::First);
    EXPECT_EQ(table.find(7, look, text, 1).sighting, Sighting::AgainThisPaint);
    const CellPictures::Found again = table.find(7, look, text, 2);
    ASSERT_EQ(again.sighting, Sighting::Again);
    const QImage* kept = table.keep(again, 7, look, text, pictureOf(0xff000007), 10, 2);
    ASSERT_NE(kept, nullptr);
    for (const quint32 paint : {2u, 3u, 9u}) {
        const CellPictures::Found found = table.find(7, look, text, paint);
        EXPECT_EQ(found.sighting, Sighting::Picture);
        EXPECT_EQ(found.picture, kept);
    }
    EXPECT_EQ(table.keptCount(), 1u);
    EXPECT_EQ(table.seenCount(), 0u);
    EXPECT_EQ(table.totalCost(), 10);
}

// Cells whose hashes are the same but whose texts or looks differ never get each other's
// picture, kept or of the paint; the cell the picture belongs to still finds it.
struct CollisionCase {
    const char* name;
    bool paintPicture;   // else kept
    QString otherText;
    CellLook otherLook;
};

void PrintTo(const CollisionCase& c, std::ostream* os)
{
    *os << c.name;
}

class CellPicturesCollision : public ::testing::TestWithParam<CollisionCase> {};

TEST_P(CellPicturesCollision, NeverGiveAnotherCellsPicture)
{
    const CollisionCase& c = GetParam();
    CellPictures table(16);
    table.setMaxCost(100);
    const CellLook look = lookOf(1);
    const QString text = QStringLiteral("Oggetto 1");
    const std::uint64_t hash = 42;
    const QImage own = pictureOf(0xff0000aa);
    ASSERT_EQ(table.find(hash, look, text, 1).sighting, Sighting::First);
    const CellPictures::Found again = table.find(hash, look, text, c.paintPicture ? 1 : 2);
    const quint32 paint = c.paintPicture ? 1 : 2;
    if (c.paintPicture)
        table.keepForPaint(again, look, text, &own, paint);
    else
        ASSERT_NE(table.keep(again, hash, look, text, own, 5, paint), nullptr);

    for (int round = 0; round < 2; ++round) {
        const CellPictures::Found other = table.find(hash, c.otherLook, c.otherText, paint);
        EXPECT_EQ(other.sighting, Sighting::Taken) << round;
        EXPECT_EQ(other.picture, nullptr) << round;
    }
    const CellPictures::Found found = table.find(hash, look, text, paint);
    ASSERT_EQ(found.sighting, Sighting::Picture);
    EXPECT_EQ(idOf(found.picture), 0xff0000aau);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CellPicturesCollision,
    ::testing::Values(CollisionCase{"keptOtherText", false, QStringLiteral("Oggetto 2"), lookOf(1)},
                      CollisionCase{"keptLongerText", false, QStringLiteral("Oggetto 10"), lookOf(1)},
                      CollisionCase{"keptEmptyText", false, QString(), lookOf(1)},
                      CollisionCase{"keptOtherPen", false, QStringLiteral("Oggetto 1"), lookOf(2)},
                      CollisionCase{"keptBold", false, QStringLiteral("Oggetto 1"), lookOf(1, true)},
                      CollisionCase{"paintOtherText", true, QStringLiteral("Oggetto 2"), lookOf(1)},
                      CollisionCase{"paintOtherPen", true, QStringLiteral("Oggetto 1"), lookOf(2)}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture of one paint is found in that paint only; in the next the text counts as seen before.
TEST(CellPictures, PicturesOfAPaintLastThatPaint)
{
    CellPictures table(16);
    table.setMaxCost(100);
    const CellLook look = lookOf(1);
    const QString text = QStringLiteral("15-12-2026 13:40");
    const QImage picture = pictureOf(0xff123456);
    (void)table.find(5, look, text, 1);
    table.keepForPaint(table.find(5, look, text, 1), look, text, &picture, 1);
    EXPECT_EQ(table.find(5, look, text, 1).picture, &picture);
    EXPECT_EQ(table.paintPictureCount(1), 1u);
    EXPECT_EQ(table.find(5, look, text, 2).sighting, Sighting::Again);
    EXPECT_EQ(table.paintPictureCount(2), 0u);
}

// Kept pictures go when new ones need their room, those not used for longest first; a picture
// used in the paint being planned stays (and nothing is kept in its place), as does its memory.
TEST(CellPictures, PicturesUsedInThisPaintAreNeverEvicted)
{
    CellPictures table(64);
    table.setMaxCost(30);
    const auto keepAt = [&](std::uint64_t hash, quint32 paint) -> const QImage* {
        const QString text = QString::number(hash);
        (void)table.find(hash, lookOf(1), text, paint - 1);
        const CellPictures::Found again = table.find(hash, lookOf(1), text, paint);
        EXPECT_EQ(again.sighting, Sighting::Again);
        return table.keep(again, hash, lookOf(1), text, pictureOf(0xff000000 | QRgb(hash)), 10, paint);
    };
    const QImage* first = keepAt(1, 2);
    const QImage* second = keepAt(2, 3);
    ASSERT_NE(keepAt(3, 4), nullptr);
    // Paint 5 uses 1 and 3; 2 goes for 4.
    EXPECT_EQ(table.find(1, lookOf(1), QStringLiteral("1"), 5).picture, first);
    EXPECT_EQ(table.find(3, lookOf(1), QStringLiteral("3"), 5).sighting, Sighting::Picture);
    ASSERT_NE(keepAt(4, 5), nullptr);
    EXPECT_NE(table.find(2, lookOf(1), QStringLiteral("2"), 5).sighting, Sighting::Picture);
    (void)second;
    // All three kept are used in paint 5: a fifth finds no room, and they stay as they are.
    EXPECT_EQ(keepAt(5, 5), nullptr);
    EXPECT_EQ(idOf(first), 0xff000001u);
    EXPECT_EQ(table.find(1, lookOf(1), QStringLiteral("1"), 5).picture, first);
    EXPECT_EQ(table.keptCount(), 3u);
    EXPECT_LE(table.totalCost(), 30);
    // In the next paint there is room again.
    EXPECT_NE(keepAt(6, 7), nullptr);
    EXPECT_LE(table.totalCost(), 30);
    // A picture dearer than the whole is never kept; a smaller whole drops what no longer fits.
    const CellPictures::Found big = table.find(99, lookOf(1), QStringLiteral("99"), 8);
    (void)big;
    const CellPictures::Found bigAgain = table.find(99, lookOf(1), QStringLiteral("99"), 9);
    EXPECT_EQ(table.keep(bigAgain, 99, lookOf(1), QStringLiteral("99"), pictureOf(1), 31, 9), nullptr);
    table.setMaxCost(10);
    EXPECT_LE(table.totalCost(), 10);
    EXPECT_EQ(table.keptCount(), 1u);
}

// Texts seen once are the last `capacity` of them: an older one counts as new again.
TEST(CellPictures, SeenTextsAreTheLastOnes)
{
    const std::size_t capacity = 100;
    CellPictures table(capacity);
    table.setMaxCost(1000);
    const CellLook look = lookOf(1);
    for (std::uint64_t h = 1; h <= capacity + 10; ++h)
        EXPECT_EQ(table.find(h, look, QString::number(h), 1).sighting, Sighting::First);
    EXPECT_EQ(table.seenCount(), capacity);
    for (std::uint64_t h = 1; h <= 10; ++h)
        EXPECT_EQ(table.find(h, look, QString::number(h), 2).sighting, Sighting::First) << h;
    for (std::uint64_t h = 21; h <= capacity + 10; ++h)
        EXPECT_EQ(table.find(h, look, QString::number(h), 2).sighting, Sighting::Again) << h;
}

// Dropping pictures by look leaves the others; clearing forgets everything.
TEST(CellPictures, DropAndClear)
{
    CellPictures table(16);
    table.setMaxCost(100);
    for (const bool bold : {false, true}) {
        const QString text = QStringLiteral("testo");
        const std::uint64_t hash = bold ? 2 : 1;
        (void)table.find(hash, lookOf(1, bold), text, 1);
        ASSERT_NE(table.keep(table.find(hash, lookOf(1, bold), text, 2), hash, lookOf(1, bold), text,
                             pictureOf(bold ? 0xff000002 : 0xff000001), 10, 2),
                  nullptr);
    }
    table.dropKept([](const CellLook& look) { return look.bold; });
    EXPECT_EQ(table.find(1, lookOf(1), QStringLiteral("testo"), 3).sighting, Sighting::Picture);
    EXPECT_EQ(table.find(2, lookOf(1, true), QStringLiteral("testo"), 3).sighting, Sighting::First);
    EXPECT_EQ(table.totalCost(), 10);
    table.clear();
    EXPECT_EQ(table.find(1, lookOf(1), QStringLiteral("testo"), 4).sighting, Sighting::First);
    EXPECT_EQ(table.keptCount(), 0u);
    EXPECT_EQ(table.totalCost(), 0);
}

// Used as the list uses it, with hashes that collide often (a few bits of them only), the table
// grows, evicts, moves slots and reuses entries, and whatever picture it gives is the one kept for
// exactly that text and look; the cost stays within the whole.
struct MixCase {
    const char* name;
    std::size_t seenCapacity;
    qint64 maxCost;
    int texts;
    std::uint64_t hashes;   // hashes 0..hashes-1: collisions when fewer than texts x looks
};

void PrintTo(const MixCase& c, std::ostream* os)
{
    *os << c.name;
}

class CellPicturesMix : public ::testing::TestWithParam<MixCase> {};

TEST_P(CellPicturesMix, GivesOnlyTheCellsOwnPicture)
{
    const MixCase& c = GetParam();
    CellPictures table(c.seenCapacity);
    table.setMaxCost(c.maxCost);
    std::mt19937_64 random(c.seenCapacity * 31 + static_cast<std::uint64_t>(c.texts));
    std::uniform_int_distribution<int> pickText(0, c.texts - 1);
    std::uniform_int_distribution<int> pickLook(0, 2);
    std::uniform_int_distribution<int> pickCost(1, 4);
    std::map<std::tuple<int, int>, QRgb> ids;   // (text, look) -> the id its pictures carry
    std::vector<QImage> paintPictures;
    paintPictures.reserve(4096);
    int kept = 0;
    for (quint32 paint = 1; paint <= 400; ++paint) {
        paintPictures.clear();
        for (int cell = 0; cell < 60; ++cell) {
            const int t = pickText(random);
            const int l = pickLook(random);
            const CellLook look = lookOf(QRgb(l), l == 2);
            const QString text = QStringLiteral("testo %1").arg(t);
            // Spread over the whole 64 bits, but only `hashes` of them.
            const std::uint64_t hash = (std::uint64_t(t * 3 + l) % c.hashes) * 0x9E3779B97F4A7C15ull;
            const QRgb id = 0xff000000u | QRgb(t * 3 + l + 1);
            const CellPictures::Found found = table.find(hash, look, text, paint);
            if (found.sighting == Sighting::Picture) {
                ASSERT_EQ(idOf(found.picture), id) << "paint " << paint << " text " << t << " look " << l;
                continue;
            }
            if (found.sighting == Sighting::AgainThisPaint && cell % 2 == 0) {
                paintPictures.push_back(pictureOf(id));
                table.keepForPaint(found, look, text, &paintPictures.back(), paint);
            } else if (found.sighting == Sighting::Again || found.sighting == Sighting::AgainThisPaint) {
                kept += table.keep(found, hash, look, text, pictureOf(id), pickCost(random), paint) ? 1 : 0;
            }
            ASSERT_LE(table.totalCost(), c.maxCost);
        }
    }
    EXPECT_GT(kept, 0);
    EXPECT_LE(table.seenCount(), c.seenCapacity);
}

INSTANTIATE_TEST_SUITE_P(Cases, CellPicturesMix,
                         ::testing::Values(MixCase{"roomy", 8192, 100000, 500, 1u << 20},
                                           MixCase{"tight", 64, 40, 300, 1u << 20},
                                           MixCase{"collidingTight", 64, 40, 300, 37},
                                           MixCase{"collidingRoomy", 8192, 100000, 2000, 101}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
