/*
 * Turns a picture file into BMP bytes under a size limit and turns stored bytes back into an
 * image. Loading tests the limit twice, on the dimensions the reader reports and on the finished
 * bytes, and fills the bitmap only once every step has passed.
 */
#include "SignaturePicture.h"

#include "TextQt.h"
#include "Users.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <cstdint>

namespace {

AnsiString tooLargeText()
{
    return "L'immagine della firma è troppo grande: la bitmap non può superare i 16 MB.";
}

} // namespace

TSignatureLoad LoadSignaturePicture(const QString& file)
{
    TSignatureLoad result;
    QImageReader reader(file);
    // A bitmap of 24 bits per pixel, rows padded to 4 bytes: its size is known before anything
    // is decoded.
    const QSize size = reader.size();
    if (size.isValid()) {
        // Computed in 64 bits so large dimensions cannot wrap. A width of 5 pixels needs 15 bytes,
        // and (15 + 3) / 4 * 4 gives a row of 16.
        const std::uint64_t row = (static_cast<std::uint64_t>(size.width()) * 3u + 3u) / 4u * 4u;
        if (row * static_cast<std::uint64_t>(size.height()) > orv::users::MaxFirmaBitmap) {
            result.error = tooLargeText();
            result.tooLarge = true;
            return result;
        }
    }
    QImage image;
    if (!reader.read(&image)) {
        result.error = "Impossibile leggere l'immagine \"" + orv::text::toWin1252(file) + "\".\n" +
                       orv::text::toWin1252(reader.errorString());
        return result;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP")) {
        result.error = "Impossibile convertire in bitmap l'immagine \"" + orv::text::toWin1252(file) + "\".";
        return result;
    }
    // Catches pictures whose reader gave no valid size beforehand, and counts the BMP headers that
    // the estimate above leaves out.
    if (static_cast<std::size_t>(bytes.size()) > orv::users::MaxFirmaBitmap) {
        result.error = tooLargeText();
        result.tooLarge = true;
        return result;
    }
    result.ok = true;
    result.bitmap.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return result;
}

QImage SignatureImage(const AnsiString& bitmap)
{
    if (bitmap.empty() || bitmap.size() > orv::users::MaxFirmaBitmap)
        return {};
    return QImage::fromData(reinterpret_cast<const uchar*>(bitmap.data()), static_cast<int>(bitmap.size()));
}
