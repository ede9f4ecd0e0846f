#pragma once

#include "BXTiffLib.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

// Fax pages written with libtiff for the tests: each page carries a corner marker (a black block
// 64 wide and 32 high at the top-left corner) and its id as a black run of 10 × id pixels on row
// idRow, so a test can tell which page it got and how it was turned.
namespace orv::test {

constexpr int markerWidth = 64;
constexpr int markerHeight = 32;
constexpr int idRow = 100;

struct FixturePage {
    std::uint32_t width = 1728;
    std::uint32_t height = 400;
    float xResolution = 204;
    float yResolution = 98;
    int id = 1;
    bool gray = false;                 // 8-bit gray, LZW; bilevel G4 otherwise
    bool withResolution = true;
    std::uint16_t resolutionUnit = 2;  // inch
    int verticalLineAt = -1;           // a one-pixel ink column, when >= 0
    std::uint32_t rightBand = 0;       // ink columns along the right edge
};

[[nodiscard]] FixturePage normalPage(int id);   // 204 × 98 dpi
[[nodiscard]] FixturePage finePage(int id);     // 204 × 196 dpi

[[nodiscard]] std::string makeTiff(const std::vector<FixturePage>& pages);
// The bytes loaded as an image (a failed load fails the test).
[[nodiscard]] fax::TBXTiffImg loadTiff(const std::string& bytes);

// Directory facts as libtiff reads them from the bytes.
struct StoredPage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t compression = 0;
    float xResolution = 0;
    float yResolution = 0;
};
[[nodiscard]] std::vector<StoredPage> storedPages(const std::string& tiff);

[[nodiscard]] bool isInk(const QImage& image, int x, int y);
// The id written on an unturned page, 0 when none.
[[nodiscard]] int pageId(const QImage& page);

} // namespace orv::test
