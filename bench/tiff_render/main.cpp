// Decodes, renders and scales a three-page fine fax 100 times and compares the time per page with
// libtiff's own decode of the same pages. The render path must stay within 1.5 times the raw
// decode; the exit status says whether it does.
#include "BXTiffLib.h"
#include "TiffMemory.h"

#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using orv::fax::tiffmem::TiffMemory;

namespace {

constexpr std::uint32_t pageWidth = 1728;
constexpr std::uint32_t pageHeight = 2292; // A4 at 196 lines per inch
constexpr int pageCount = 3;
constexpr int rounds = 100;

// A page that looks like typed text: lines of glyph-sized strokes between margins.
std::vector<std::vector<unsigned char>> textPage(std::mt19937& random)
{
    const std::uint32_t rowBytes = (pageWidth + 7) / 8;
    std::vector<std::vector<unsigned char>> rows(pageHeight, std::vector<unsigned char>(rowBytes, 0));
    auto ink = [&](std::uint32_t x, std::uint32_t y) {
        rows[y][x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
    };
    std::uniform_int_distribution<int> glyphWidth(10, 22);
    std::uniform_int_distribution<int> stroke(0, 5);
    for (std::uint32_t base = 160; base + 40 < pageHeight - 160; base += 48) {
        std::uint32_t x = 140;
        while (x + 30 < pageWidth - 140) {
            const auto w = static_cast<std::uint32_t>(glyphWidth(random));
            const int kind = stroke(random);
            for (std::uint32_t dy = 0; dy < 28; ++dy)
                for (std::uint32_t dx = 0; dx < w; ++dx) {
                    const bool vertical = dx < 3 || (kind > 2 && dx + 3 >= w);
                    const bool horizontal = (kind % 2 == 0 && dy < 3) || (kind > 3 && dy > 24) || (kind == 1 && dy / 3 == 4);
                    if (vertical || horizontal)
                        ink(x + dx, base + dy);
                }
            x += w + 6;
            if (stroke(random) == 0)
                x += 18; // a space between words
        }
    }
    return rows;
}

std::string makeFineFax()
{
    std::mt19937 random(1728);
    auto writer = TiffMemory::openForWriting();
    TIFF* tif = writer->handle();
    for (int p = 0; p < pageCount; ++p) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, pageWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, pageHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, pageHeight);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 196.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        auto rows = textPage(random);
        for (std::uint32_t y = 0; y < pageHeight; ++y)
            TIFFWriteScanline(tif, rows[y].data(), y, 0);
        TIFFWriteDirectory(tif);
    }
    return writer->finish();
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// libtiff alone: open the bytes, read every row of every page.
double rawDecode(const std::string& tiff, long& inkBytes)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<unsigned char> row((pageWidth + 7) / 8);
    for (int r = 0; r < rounds; ++r) {
        auto reader = TiffMemory::openForReading(tiff);
        TIFF* tif = reader->handle();
        for (int p = 0; p < pageCount; ++p) {
            TIFFSetDirectory(tif, static_cast<tdir_t>(p));
            for (std::uint32_t y = 0; y < pageHeight; ++y) {
                TIFFReadScanline(tif, row.data(), y, 0);
                inkBytes += row[pageWidth / 16];
            }
        }
    }
    return millisecondsSince(start);
}

// What the viewer does: load, render each page for the screen, scale it to half size.
double renderPath(const std::string& tiff, long& shownPixels)
{
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        orv::fax::TBXTiffImg img;
        int pages = 0;
        if (!orv::fax::LoadTiffImg(tiff, pages, img) || pages != pageCount)
            return -1;
        for (int p = 0; p < pages; ++p) {
            QImage bitmap;
            QImage shown;
            int width = 0;
            int height = 0;
            double aspect = 1.0;
            if (!orv::fax::RenderTiffPage(img, p, &bitmap, nullptr, 0, width, height, aspect))
                return -1;
            orv::fax::StretchPageToImage(bitmap, shown, 1.0, 0.5, aspect, 0);
            shownPixels += shown.width() + shown.height();
        }
    }
    return millisecondsSince(start);
}

} // namespace

int main()
{
    const std::string tiff = makeFineFax();
    long sink = 0;
    // One warm-up pass of each, so neither pays for first-touch page faults.
    rawDecode(tiff, sink);
    renderPath(tiff, sink);
    const double raw = rawDecode(tiff, sink);
    const double render = renderPath(tiff, sink);
    if (render < 0) {
        std::printf("tiff_render: the fax did not render\n");
        return 2;
    }
    const double pagesDone = double(rounds) * pageCount;
    const double ratio = render / raw;
    std::printf("tiff_render: %d pages of %ux%u G4 (%zu bytes), %d rounds\n", pageCount, pageWidth, pageHeight,
                tiff.size(), rounds);
    std::printf("  raw libtiff decode:           %.3f ms per page\n", raw / pagesDone);
    std::printf("  decode + render + scale 0.5:  %.3f ms per page\n", render / pagesDone);
    std::printf("  ratio %.2f (target <= 1.50)%s\n", ratio, ratio <= 1.5 ? "" : "  OVER BUDGET");
    return ratio <= 1.5 ? 0 : 1;
}
