#include "CoverPictures.h"

#include "TextQt.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace orv::fax {

namespace {

struct BmpSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

std::int64_t littleEndian(std::string_view bytes, std::size_t at, std::size_t size, bool isSigned)
{
    std::uint64_t v = 0;
    for (std::size_t i = size; i-- > 0;)
        v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    if (isSigned && size == 4)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return static_cast<std::int64_t>(v);
}

// The size a bitmap's header claims, read by ourselves so that the limit holds whatever the image
// library accepts; nothing for data that does not start like a bitmap.
std::optional<BmpSize> claimedBmpSize(std::string_view data)
{
    if (data.size() < 26 || data.substr(0, 2) != "BM")
        return std::nullopt;
    BmpSize size;
    if (littleEndian(data, 14, 4, false) == 12) {   // the old core header: 16-bit sides
        size.width = littleEndian(data, 18, 2, false);
        size.height = littleEndian(data, 20, 2, false);
    } else {
        // Negative heights mark rows stored top-down.
        size.width = std::abs(littleEndian(data, 18, 4, true));
        size.height = std::abs(littleEndian(data, 22, 4, true));
    }
    return size;
}

} // namespace

AnsiString LoadPictureFromString(QImage& Picture, char Tipo, std::string_view Data)
{
    if ((Tipo != 'F' && Tipo != 'G') || Data.empty())
        return {};
    Picture = QImage();
    const std::optional<BmpSize> size = claimedBmpSize(Data);
    if (size && size->width * size->height > maxCoverPicturePixels)
        return "L'immagine della copertina è troppo grande (" + std::to_string(size->width) + " × " +
               std::to_string(size->height) + " pixel): sono ammessi al massimo " +
               std::to_string(maxCoverPicturePixels / 1'000'000) + " milioni di pixel.";
    const QByteArray bytes = QByteArray::fromRawData(Data.data(), static_cast<qsizetype>(Data.size()));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The stored form is a bitmap: other formats are refused, as the other workstations do.
    QImageReader reader(&buffer, "bmp");
    QImage image;
    if (!reader.read(&image))
        return "L'immagine della copertina non è una bitmap leggibile.\n" +
               orv::text::toWin1252(reader.errorString());
    Picture = std::move(image);
    return {};
}

AnsiString SaveGraphicToString(const QImage& Graphic)
{
    if (Graphic.isNull())
        return {};
    QImage rgb;
    if (Graphic.hasAlphaChannel()) {
        // A bitmap of 24 bits has no transparency: what shows through is the white of the paper.
        rgb = QImage(Graphic.size(), QImage::Format_RGB32);
        rgb.fill(Qt::white);
        QPainter painter(&rgb);
        painter.drawImage(0, 0, Graphic);
    } else {
        rgb = Graphic.convertToFormat(QImage::Format_RGB32);
    }
    rgb.setDotsPerMeterX(Graphic.dotsPerMeterX());
    rgb.setDotsPerMeterY(Graphic.dotsPerMeterY());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Qt writes images of 32 bits per pixel as uncompressed BMP of 24 bits.
    if (!rgb.save(&buffer, "BMP"))
        throw EOrvanto("Impossibile convertire l'immagine della copertina in bitmap.");
    return AnsiString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace orv::fax
