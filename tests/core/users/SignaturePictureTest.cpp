/*
 * Checks that a signature picture is turned into a bitmap, refused by its announced size, or
 * reported as unreadable. Each test writes its files to a temporary folder of its own and passes
 * the path to LoadSignaturePicture; SignatureImage then decodes the bytes.
 */
#include "SignaturePicture.h"

#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A BMP header announcing `width` x `height` pixels at 24 bits, with no pixels behind it.
void writeBmpHeader(const QString& path, qint32 width, qint32 height)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    // QDataStream writes big-endian by default, while BMP fields are little-endian.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    // The 14-byte file header and the 40-byte info header make 54, here both the file size and the
    // pixel offset.
    out << quint32(54) << quint16(0) << quint16(0) << quint32(54);
    out << quint32(40) << width << height << quint16(1) << quint16(24) << quint32(0) << quint32(0) << qint32(2835)
        << qint32(2835) << quint32(0) << quint32(0);
}

class SignaturePicture : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(SignaturePicture, JpegBecomesABitmapOfTheSameSize)
{
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString jpeg = dir.filePath(QStringLiteral("firma.jpg"));
    ASSERT_TRUE(picture.save(jpeg, "JPEG"));
    const TSignatureLoad load = LoadSignaturePicture(jpeg);
    ASSERT_TRUE(load.ok) << load.error;
    EXPECT_EQ(load.bitmap.substr(0, 2), "BM");
    EXPECT_EQ(SignatureImage(load.bitmap).size(), QSize(64, 32));
}

TEST_F(SignaturePicture, BitmapOverTheBoundIsRefusedBeforeDecoding)
{
    const QString big = dir.filePath(QStringLiteral("enorme.bmp"));
    // 3000 x 3000 x 3 bytes is 27,000,000, known from the header alone.
    writeBmpHeader(big, 3000, 3000);   // 27 MB of pixels
    const TSignatureLoad load = LoadSignaturePicture(big);
    EXPECT_FALSE(load.ok);
    EXPECT_TRUE(load.tooLarge);
    EXPECT_EQ(load.error, "L'immagine della firma è troppo grande: la bitmap non può superare i 16 MB.");
}

TEST_F(SignaturePicture, UnreadableFileGivesItsError)
{
    const QString missing = dir.filePath(QStringLiteral("manca.bmp"));
    const TSignatureLoad load = LoadSignaturePicture(missing);
    EXPECT_FALSE(load.ok);
    EXPECT_FALSE(load.tooLarge);
    // Finding the text at position 0 tests the prefix only; the rest may vary.
    EXPECT_EQ(load.error.rfind("Impossibile leggere l'immagine", 0), 0U);
    EXPECT_TRUE(SignatureImage("non un'immagine").isNull());
}

} // namespace
