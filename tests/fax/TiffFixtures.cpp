/*
 * Draws synthetic fax pages into real TIFF bytes with libtiff, and reads facts back from TIFF
 * bytes and decoded images, so tests can compare both ends. makeTiff asks inkAt about each pixel
 * and works through a temporary file, because TIFFOpen takes a path; storedPages does the same for
 * reading. pageId measures the run that inkAt drew on idRow, so both must agree on 10 pixels per
 * id.
 */
#include "TiffFixtures.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orv::test {
namespace {

// Works from the position alone, so gray and bilevel pages carry the same drawing.
bool inkAt(const FixturePage& p, std::uint32_t x, std::uint32_t y)
{
    if (x < markerWidth && y < markerHeight)
        return true;
    if (y == idRow && x < static_cast<std::uint32_t>(10 * p.id))
        return true;
    // Cannot hold while rightBand is 0, as x stays below width; a band of 3 on 1728 columns starts
    // at x = 1725.
    if (x + p.rightBand >= p.width)
        return true;
    return p.verticalLineAt >= 0 && x == static_cast<std::uint32_t>(p.verticalLineAt);
}

std::string readAll(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

FixturePage normalPage(int id)
{
    FixturePage p;
    p.id = id;
    return p;
}

FixturePage finePage(int id)
{
    FixturePage p;
    p.id = id;
    p.height = 800;
    p.yResolution = 196;
    return p;
}

std::string makeTiff(const std::vector<FixturePage>& pages)
{
    QTemporaryFile file;
    if (!file.open())
        throw std::runtime_error("no temporary file for the TIFF fixture");
    const std::string path = file.fileName().toStdString();
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr)
        throw std::runtime_error("TIFFOpen failed");
    for (std::size_t n = 0; n < pages.size(); ++n) {
        const FixturePage& p = pages[n];
        // TIFFWriteDirectory ends each page and starts an empty directory, so the tags are set
        // anew every time round.
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        if (p.withResolution) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, p.xResolution);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.yResolution);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, p.resolutionUnit);
        }
        std::vector<unsigned char> row;
        if (p.gray) {
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
            row.resize(p.width);
        } else {
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.height);
            row.resize((p.width + 7) / 8);
        }
        for (std::uint32_t y = 0; y < p.height; ++y) {
            // White paper is 255 under MINISBLACK but 0 under MINISWHITE, so ink is a zero byte in
            // gray and a set bit in bilevel.
            std::fill(row.begin(), row.end(), p.gray ? 255 : 0);
            for (std::uint32_t x = 0; x < p.width; ++x) {
                if (!inkAt(p, x, y))
                    continue;
                // Bilevel pixels fill a byte from its highest bit: x = 10 sets 0x20 in byte 1.
                if (p.gray)
                    row[x] = 0;
                else
                    row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
            }
            if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
                throw std::runtime_error("TIFFWriteScanline failed");
        }
        if (!TIFFWriteDirectory(tif))
            throw std::runtime_error("TIFFWriteDirectory failed");
    }
    // Closing completes the file on disk, so it has to come before the bytes are read back.
    TIFFClose(tif);
    return readAll(file.fileName());
}

// The checks are EXPECT because gtest's ASSERT needs a void function; after a failed load the
// caller still gets img.
fax::TBXTiffImg loadTiff(const std::string& bytes)
{
    fax::TBXTiffImg img;
    int pages = 0;
    EXPECT_TRUE(fax::LoadTiffImg(bytes, pages, img));
    EXPECT_EQ(pages, img.pageCount());
    return img;
}

std::vector<StoredPage> storedPages(const std::string& tiff)
{
    QTemporaryFile file;
    if (!file.open())
        throw std::runtime_error("no temporary file");
    file.write(tiff.data(), static_cast<qint64>(tiff.size()));
    // libtiff opens the file by name through its own handle, so buffered bytes have to be written
    // out first.
    file.flush();
    std::vector<StoredPage> out;
    TIFF* tif = TIFFOpen(file.fileName().toStdString().c_str(), "r");
    if (tif == nullptr)
        return out;
    // TIFFOpen has already read the first directory, so its fields are taken before moving on.
    do {
        StoredPage p;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &p.compression);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &p.xResolution);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &p.yResolution);
        out.push_back(p);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return out;
}

// A point outside the image counts as no ink, which also stops pageId at the right edge.
bool isInk(const QImage& image, int x, int y)
{
    return image.valid(x, y) && qGray(image.pixel(x, y)) < 128;
}

// For id 3 the run covers x = 0 to 29, the loop stops at 30, and 30 / 10 gives 3.
int pageId(const QImage& page)
{
    int x = 0;
    while (isInk(page, x, idRow))
        ++x;
    return x / 10;
}

} // namespace orv::test
