/*
 * Pictures go out to 24-bit bitmap bytes through SaveGraphicToString and come back through
 * LoadPictureFromString, and the checks compare pixels, header fields and error texts. The first
 * tests cover sound pictures and the inputs that must leave a picture alone. The parameterised
 * suite then feeds in damaged or oversized data built by bmpHeaderOnly and pngBytes, and expects a
 * null picture plus a reason.
 */
#include "CoverPictures.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace orv::fax;

namespace {

// Reads a little-endian number of up to four bytes, starting from its highest byte. The bytes 18
// 00 (hex) give 24. The index is unchecked, so callers first assert that the header is long
// enough.
std::uint32_t le(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

// A BMP header (file header and BITMAPINFOHEADER) for 24-bit pixels, without the pixels.
std::string bmpHeaderOnly(std::int32_t width, std::int32_t height)
{
    std::string h;
    auto put = [&h](std::uint32_t v, int size) {
        for (int i = 0; i < size; ++i)
            h.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
    };
    // Bitmap rows are padded to a multiple of four bytes: 10 pixels take 30 bytes, so the row is
    // 32.
    const std::uint32_t row = (static_cast<std::uint32_t>(width) * 3u + 3u) / 4u * 4u;
    h += "BM";
    put(54 + row * static_cast<std::uint32_t>(height), 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(width), 4);
    // A negative height marks a bitmap stored top row first; the cast keeps its two's complement
    // bits.
    put(static_cast<std::uint32_t>(height), 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(0, 4);
    put(3780, 4);
    put(3780, 4);
    put(0, 4);
    put(0, 4);
    return h;
}

} // namespace

TEST(CoverPictures, BitmapWrittenAndReadBackIsPixelEqual)
{
    QImage original(37, 11, QImage::Format_RGB32);   // odd width: rows are padded
    // The largest red is 36 × 7 = 252 and the largest green 10 × 23 = 230, so neither wraps, and
    // swapped rows, columns or channels would show.
    for (int y = 0; y < original.height(); ++y)
        for (int x = 0; x < original.width(); ++x)
            original.setPixel(x, y, qRgb(x * 7, y * 23, (x * y) & 0xFF));

    const AnsiString bytes = SaveGraphicToString(original);
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(le(bytes, 28, 2), 24u) << "bits per pixel";
    EXPECT_EQ(le(bytes, 30, 4), 0u) << "uncompressed";
    EXPECT_EQ(le(bytes, 2, 4), bytes.size()) << "file size in the header";

    QImage read;
    EXPECT_EQ(LoadPictureFromString(read, 'G', bytes), "");
    ASSERT_FALSE(read.isNull());
    // QImage equality also compares the format, so the loaded picture is converted first.
    EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), original);
}

TEST(CoverPictures, TransparencyIsDrawnOnWhite)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    image.setPixel(1, 0, qRgba(200, 10, 20, 255));
    QImage read;
    ASSERT_EQ(LoadPictureFromString(read, 'F', SaveGraphicToString(image)), "");
    // The mask drops the alpha byte and leaves the colour alone to compare.
    EXPECT_EQ(read.pixel(0, 0) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(read.pixel(1, 0) & 0xFFFFFFu, qRgb(200, 10, 20) & 0xFFFFFFu);
}

TEST(CoverPictures, IndexedPicturesBecomeTwentyFourBits)
{
    QImage mono(9, 3, QImage::Format_Mono);
    mono.fill(1);
    const AnsiString bytes = SaveGraphicToString(mono);
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(le(bytes, 28, 2), 24u);
}

TEST(CoverPictures, NoPictureGivesNoBytes)
{
    EXPECT_EQ(SaveGraphicToString(QImage()), "");
}

TEST(CoverPictures, OtherKindsAndEmptyDataLeaveThePicture)
{
    QImage picture(3, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The pixels are never set because only the picture's size is checked afterwards.
    const AnsiString bytes = SaveGraphicToString(QImage(1, 1, QImage::Format_RGB32));
    EXPECT_EQ(LoadPictureFromString(picture, 'T', bytes), "");
    EXPECT_EQ(LoadPictureFromString(picture, 'G', ""), "");
    EXPECT_EQ(picture.size(), QSize(3, 3));
}

struct BadPicture {
    const char* name;
    std::string data;
    const char* reasonContains;
};
class UnreadablePicture : public ::testing::TestWithParam<BadPicture> {};

// The picture starts as 3 × 3, so a null result proves that unreadable data discards the old
// picture, unlike empty data, which leaves it.
TEST_P(UnreadablePicture, GivesAnEmptyPictureAndAReason)
{
    QImage picture(3, 3, QImage::Format_RGB32);
    const AnsiString reason = LoadPictureFromString(picture, 'G', GetParam().data);
    EXPECT_TRUE(picture.isNull());
    EXPECT_NE(reason.find(GetParam().reasonContains), std::string::npos) << reason;
}

namespace {

std::string pngBytes()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The length is passed explicitly because PNG data contains zero bytes.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

// The last two cases have no pixels either, yet the reason must name the size, so that check has
// to win over the missing data. 10001 × 10000 makes 100,010,000 pixels, and the reason gives the
// height without its sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadablePicture,
    ::testing::Values(
        BadPicture{"junk", "questa non è una bitmap", "non è una bitmap leggibile"},
        BadPicture{"header_cut", bmpHeaderOnly(10, 10).substr(0, 20), "non è una bitmap leggibile"},
        BadPicture{"pixels_missing", bmpHeaderOnly(10, 10), "non è una bitmap leggibile"},
        BadPicture{"png_is_not_a_bitmap", pngBytes(), "non è una bitmap leggibile"},
        BadPicture{"twenty_thousand_square", bmpHeaderOnly(20000, 20000), "troppo grande (20000 × 20000 pixel)"},
        BadPicture{"top_down_just_over_the_limit", bmpHeaderOnly(10001, -10000), "troppo grande (10001 × 10000 pixel)"}),
    [](const auto& info) { return std::string(info.param.name); });
