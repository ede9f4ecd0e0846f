#include "CellPictures.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <random>

namespace {

using orv::ui::CellKey;
using orv::ui::CellLook;

CellLook lookOf(QRgb pen, bool bold = false)
{
    return {pen, 0xffffffff, QSize(40, 16), QPoint(2, 12), Qt::LeftToRight, bold};
}

CellKey keyOf(QRgb pen, const QString& text, bool bold = false)
{
    return {lookOf(pen, bold), text};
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

// Every key hashes alike: the table must still tell cells apart by their looks and texts.
struct CollidingHash {
    std::size_t operator()(const CellKey&) const noexcept { return 42; }
};

template <class Table>
class CellPicturesTyped : public ::testing::Test {};

using Tables = ::testing::Types<orv::ui::CellPictures, orv::ui::BasicCellPictures<CollidingHash>>;
TYPED_TEST_SUITE(CellPicturesTyped, Tables);

// A cell earns its picture when it comes back; once kept, the picture is found in every paint.
TYPED_TEST(CellPicturesTyped, CellsAreSeenThenKept)
{
    TypeParam table(16);
    table.setMaxCost(100);
    const CellKey key = keyOf(1, QStringLiteral("mittente@cliente.it"));
    EXPECT_EQ(table.find(key), nullptr);
    EXPECT_FALSE(table.seenBefore(key));
    EXPECT_TRUE(table.seenBefore(key));
    const QImage* kept = table.keep(key, pictureOf(0xff000007), 10);
    ASSERT_NE(kept, nullptr);
    for (int paint = 0; paint < 3; ++paint) {
        table.beginPaint();
        EXPECT_EQ(table.find(key), kept);
    }
    EXPECT_EQ(table.keptCount(), 1u);
    EXPECT_EQ(table.totalCost(), 10);
}

// Cells that differ in their text or in any part of their look never get each other's picture,
// also when every hash is the same.
TYPED_TEST(CellPicturesTyped, NeverGiveAnotherCellsPicture)
{
    TypeParam table(64);
    table.setMaxCost(1000);
    const QString text = QStringLiteral("Perché");
    std::vector<CellKey> keys{keyOf(1, text), keyOf(1, QStringLiteral("Perche")), keyOf(2, text),
                              keyOf(1, text, true)};
    CellKey moved = keyOf(1, text);
    moved.look.baseline += QPoint(0, 1);
    keys.push_back(moved);
    CellKey wider = keyOf(1, text);
    wider.look.size += QSize(1, 0);
    keys.push_back(wider);
    CellKey back = keyOf(1, text);
    back.look.back = 0xff00ff00;
    keys.push_back(back);
    CellKey rtl = keyOf(1, text);
    rtl.look.direction = Qt::RightToLeft;
    keys.push_back(rtl);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        (void)table.seenBefore(keys[i]);
        ASSERT_TRUE(table.seenBefore(keys[i])) << i;
        ASSERT_NE(table.keep(keys[i], pictureOf(0xff000000 | QRgb(i + 1)), 1), nullptr) << i;
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(idOf(table.find(keys[i])), 0xff000000 | QRgb(i + 1)) << i;
    EXPECT_EQ(table.find(keyOf(3, text)), nullptr);
}

// The pictures cost together at most the maximum; the least recently used go first, but never a
// picture found or kept in the paint in course: a picture that finds no room then is not kept.
TYPED_TEST(CellPicturesTyped, LeastRecentlyUsedGoFirstButNotThoseOfThisPaint)
{
    TypeParam table(64);
    table.setMaxCost(30);
    const auto keepNew = [&](int n) {
        const CellKey key = keyOf(1, QString::number(n));
        (void)table.seenBefore(key);
        (void)table.seenBefore(key);
        return table.keep(key, pictureOf(0xff000000 | QRgb(n)), 10);
    };
    table.beginPaint();
    ASSERT_NE(keepNew(1), nullptr);
    ASSERT_NE(keepNew(2), nullptr);
    ASSERT_NE(keepNew(3), nullptr);
    EXPECT_EQ(keepNew(4), nullptr);   // all three are this paint's
    EXPECT_EQ(table.totalCost(), 30);
    table.beginPaint();
    EXPECT_NE(table.find(keyOf(1, QStringLiteral("1"))), nullptr);   // 1 used again: 2 is the oldest
    ASSERT_NE(keepNew(5), nullptr);
    EXPECT_EQ(table.find(keyOf(1, QStringLiteral("2"))), nullptr);
    EXPECT_NE(table.find(keyOf(1, QStringLiteral("3"))), nullptr);
    EXPECT_LE(table.totalCost(), table.maxCost());
    // A picture dearer than the whole, and a smaller maximum that drops the oldest.
    const CellKey big = keyOf(1, QStringLiteral("grande"));
    (void)table.seenBefore(big);
    (void)table.seenBefore(big);
    EXPECT_EQ(table.keep(big, pictureOf(0xff0000ff), 31), nullptr);
    table.setMaxCost(10);
    EXPECT_EQ(table.keptCount(), 1u);
    EXPECT_EQ(table.totalCost(), 10);
}

// Only the last cells seen once are remembered as seen.
TYPED_TEST(CellPicturesTyped, SeenCellsAreTheLastOnes)
{
    TypeParam table(4);
    table.setMaxCost(100);
    for (int n = 0; n < 6; ++n)
        EXPECT_FALSE(table.seenBefore(keyOf(1, QString::number(n))));
    EXPECT_FALSE(table.seenBefore(keyOf(1, QStringLiteral("0"))));   // forgotten; seen now
    EXPECT_TRUE(table.seenBefore(keyOf(1, QStringLiteral("5"))));
}

TYPED_TEST(CellPicturesTyped, DropAndClear)
{
    TypeParam table(16);
    table.setMaxCost(100);
    for (const bool bold : {false, true}) {
        const CellKey key = keyOf(1, QStringLiteral("testo"), bold);
        (void)table.seenBefore(key);
        (void)table.seenBefore(key);
        ASSERT_NE(table.keep(key, pictureOf(bold ? 0xff000002 : 0xff000001), 5), nullptr);
    }
    table.dropKept([](const CellLook& look) { return look.bold; });
    EXPECT_EQ(table.find(keyOf(1, QStringLiteral("testo"), true)), nullptr);
    EXPECT_EQ(idOf(table.find(keyOf(1, QStringLiteral("testo")))), 0xff000001u);
    EXPECT_EQ(table.totalCost(), 5);
    table.clear();
    EXPECT_EQ(table.keptCount(), 0u);
    EXPECT_EQ(table.totalCost(), 0);
    EXPECT_FALSE(table.seenBefore(keyOf(1, QStringLiteral("testo"))));
}

// A long random mix of cells over few texts and looks, a small table and many paints: a cell
// only ever gets its own picture, the cost stays within the maximum, and a picture found or kept
// in a paint is still there, unchanged, at the end of that paint.
TYPED_TEST(CellPicturesTyped, RandomMixGivesOnlyTheCellsOwnPicture)
{
    TypeParam table(8);
    table.setMaxCost(40);
    std::mt19937 random(83);
    std::map<std::pair<int, int>, QRgb> ids;
    for (int paint = 0; paint < 400; ++paint) {
        table.beginPaint();
        std::vector<std::pair<const QImage*, QRgb>> shown;
        for (int cell = 0; cell < 12; ++cell) {
            const int text = static_cast<int>(random() % 24);
            const int pen = static_cast<int>(random() % 3);
            const CellKey key = keyOf(QRgb(pen), QStringLiteral("t%1").arg(text));
            const QRgb id = ids.emplace(std::pair(text, pen), 0xff000000 | QRgb(ids.size() + 1)).first->second;
            const QImage* picture = table.find(key);
            if (!picture && table.seenBefore(key))
                picture = table.keep(key, pictureOf(id), 1 + static_cast<int>(random() % 9));
            if (picture) {
                EXPECT_EQ(idOf(picture), id);
                shown.emplace_back(picture, id);
            }
            EXPECT_LE(table.totalCost(), table.maxCost());
        }
        for (const auto& [picture, id] : shown)
            EXPECT_EQ(idOf(picture), id);
    }
}

} // namespace
