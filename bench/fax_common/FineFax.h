#pragma once

// A fine-resolution G4 fax whose pages look like typed text, written with libtiff for the fax
// benchmarks. The same seed gives the same bytes.

#include "TiffMemory.h"

#include <tiffio.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace orv::bench {

constexpr std::uint32_t finePageWidth = 1728;
constexpr std::uint32_t finePageHeight = 2292; // A4 at 196 lines per inch

// A page that looks like typed text: lines of glyph-sized strokes between margins.
inline std::vector<std::vector<unsigned char>> textPage(std::mt19937& random)
{
    const std::uint32_t rowBytes = (finePageWidth + 7) / 8;
    std::vector<std::vector<unsigned char>> rows(finePageHeight, std::vector<unsigned char>(rowBytes, 0));
    auto ink = [&](std::uint32_t x, std::uint32_t y) {
        rows[y][x / 8] |= static_cast<unsigned char>(0x80u >> (x % 8));
    };
    std::uniform_int_distribution<int> glyphWidth(10, 22);
    std::uniform_int_distribution<int> stroke(0, 5);
    for (std::uint32_t base = 160; base + 40 < finePageHeight - 160; base += 48) {
        std::uint32_t x = 140;
        while (x + 30 < finePageWidth - 140) {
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

// `pages` text pages of 1728 × 2292 pixels at 204 × 196 dpi, CCITT G4.
inline std::string makeFineFax(int pages)
{
    std::mt19937 random(1728);
    auto writer = orv::fax::tiffmem::TiffMemory::openForWriting();
    TIFF* tif = writer->handle();
    for (int p = 0; p < pages; ++p) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, finePageWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, finePageHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, finePageHeight);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 196.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        auto rows = textPage(random);
        for (std::uint32_t y = 0; y < finePageHeight; ++y)
            TIFFWriteScanline(tif, rows[y].data(), y, 0);
        TIFFWriteDirectory(tif);
    }
    return writer->finish();
}

} // namespace orv::bench
