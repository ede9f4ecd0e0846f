#pragma once

#include "Errors.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QPaintDevice;

// Fax pages: multi-page TIFF files (as the messaging server stores them in Fax.FaxTIFF) loaded,
// rendered page by page, written back turned, joined and printed.
namespace orv::fax {

// Bounds for TIFF bytes from outside (database, files, server).
constexpr int maxTiffPages = 10000;
constexpr std::uint32_t maxTiffPageSide = 32768;
constexpr std::uint64_t maxTiffPagePixels = 100'000'000;

// What a page's directory says about it.
struct TTiffPageInfo {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    // Stored resolution and unit (RESUNIT_*), written back unchanged; HasResolution false when the
    // file gives none.
    bool HasResolution = false;
    float XResolution = 0;
    float YResolution = 0;
    std::uint16_t ResolutionUnit = 2;
    // The resolution in dots per inch, rounded; 96 when missing or zero.
    int DpiX = 96;
    int DpiY = 96;
};

// One loaded multi-page TIFF. Move-only: the bytes and the libtiff handle over them have one
// owner. Default-constructed it is empty.
class TBXTiffImg {
public:
    TBXTiffImg() noexcept;
    ~TBXTiffImg();
    TBXTiffImg(TBXTiffImg&&) noexcept;
    TBXTiffImg& operator=(TBXTiffImg&&) noexcept;
    TBXTiffImg(const TBXTiffImg&) = delete;
    TBXTiffImg& operator=(const TBXTiffImg&) = delete;

    // True when the bytes were a TIFF (possibly with no readable page).
    [[nodiscard]] bool isLoaded() const noexcept;
    [[nodiscard]] int pageCount() const noexcept;
    // The TIFF bytes as loaded.
    [[nodiscard]] std::string_view bytes() const noexcept;
    [[nodiscard]] TTiffPageInfo pageInfo(int index) const;
    // Decodes page `index` (from 0): bilevel pages as Format_Mono with 0 white and 1 black, 8-bit
    // gray as Format_Grayscale8, anything else through libtiff's RGBA reader as Format_RGBA8888.
    // False for a page out of range, too large, or damaged.
    [[nodiscard]] bool decodePage(int index, QImage& page) const;

    // The ID of the Fax row the bytes came from, 0 when they came from elsewhere.
    std::int32_t IDFax = 0;

    struct Impl;

private:
    friend bool LoadTiffImg(std::string&& Data, int& PageCount, TBXTiffImg& Img);
    friend void FreeTiffImg(TBXTiffImg& Img);
    std::unique_ptr<Impl> d;
};

// One image of a join and its page count; the image is owned elsewhere.
struct TArTiffImgEle {
    const TBXTiffImg* Img = nullptr;
    int PageCount = 0;
};
using TArTiffImg = std::vector<TArTiffImgEle>;

// One page of a shown fax (cover pages, then document pages).
struct TArFaxPagesEle {
    // Quarter turns clockwise, 0..3.
    int Rotation = 0;
    // Created lazily by the page list; a change of rotation drops it (SetPageRotation).
    QImage Thumbnail;
};
using TArFaxPages = std::vector<TArFaxPagesEle>;

void SetPageRotation(TArFaxPagesEle& page, int rotation);

// Loads TIFF bytes. Empty bytes, too many pages or no memory: false. Bytes that are no TIFF load
// as true with PageCount 0, so callers test PageCount > 0. Only the chain of page directories is
// walked: each page's directory is read when the page is first asked for, so a page whose
// directory is damaged counts, fails alone (no size, no decode) and the pages after it still show.
[[nodiscard]] bool LoadTiffImg(std::string_view Data, int& PageCount, TBXTiffImg& Img);
// The same, taking the bytes over instead of copying them (a fax is megabytes, read just before).
[[nodiscard]] bool LoadTiffImg(std::string&& Data, int& PageCount, TBXTiffImg& Img);
// Literal texts would fit both forms above.
[[nodiscard]] inline bool LoadTiffImg(const char* Data, int& PageCount, TBXTiffImg& Img)
{
    return LoadTiffImg(std::string_view(Data), PageCount, Img);
}
// Empties Img (IDFax included); safe on an empty one.
void FreeTiffImg(TBXTiffImg& Img);

// All pages of Img, each turned by its entry in Pages, as one TIFF (CCITT G4 for bilevel pages,
// LZW otherwise). Pages must hold one entry per page; otherwise, or when a page cannot be read,
// false with Data empty.
[[nodiscard]] bool SaveTiffPages(const TBXTiffImg& Img, const TArFaxPages& Pages, std::string& Data);
// Page PageIndex (from 0) turned by its entry, as a one-page TIFF.
[[nodiscard]] bool SaveTiffPage(const TBXTiffImg& Img, const TArFaxPages& Pages, int PageIndex,
                                std::string& Data);

// Page PageIndex turned by Rotation into Bitmap (its own pixels, not scaled). Width and Height
// become the turned page's size in pixels of DC (the 96-dpi screen when DC is null), Aspect the
// ratio that restores its proportions when the bitmap is shown at Scale on the screen. Without a
// Bitmap the sizes are filled and the result is false.
[[nodiscard]] bool RenderTiffPage(const TBXTiffImg& Img, int PageIndex, QImage* Bitmap,
                                  const QPaintDevice* DC, int Rotation, int& Width, int& Height,
                                  double& Aspect);
// Page PageIndex of a cover + document pair (cover pages first) into Target, turned by its entry
// in Pages (unturned beyond Pages). On failure Target is cleared and the result is false.
[[nodiscard]] bool RenderFaxPage(const TBXTiffImg& Document, const TBXTiffImg& Cover,
                                 const TArFaxPages& Pages, int PageIndex, QImage& Target,
                                 const QPaintDevice* DC, int& Width, int& Height, double& Aspect);
// The on-screen picture of a rendered page: Target becomes Bitmap stretched by Zoom × Scale, with
// Aspect applied along the page's vertical axis. Target is cleared first.
void StretchPageToImage(const QImage& Bitmap, QImage& Target, double Zoom, double Scale,
                        double Aspect, int Rotation);

// Several TIFFs into one, pages re-encoded unturned and in order; Img is replaced by the result.
// Each entry's PageCount must be its image's page count. On failure Img and PageCount stay as they
// were.
[[nodiscard]] bool JoinTiffImages(TBXTiffImg& Img, int& PageCount, const TArTiffImg& Images);

// Prints pages FirstPage..LastPage (from 1) of the cover + document pair on the current printer
// (or into OutputFile) as the document "OrvantoFax", each page at the printer's resolution and
// squeezed into the printable area when larger. Work receives each rendered page.
void PrintFaxPages(const TBXTiffImg& Document, const TBXTiffImg& Cover, const TArFaxPages& Pages,
                   QImage& Work, int FirstPage, int LastPage, const AnsiString& OutputFile = {});

// Fax.RotateTIFFInfo: one character per page of a Fax row, ' ' none, '1' 90°, '2' 180°, '3' 270°.
// Reading: a missing or other character counts as 0, characters past PageCount are ignored.
[[nodiscard]] std::vector<int> ParseRotateTIFFInfo(std::string_view Info, int PageCount);
// Writing: trailing blanks trimmed, so a row without turns stores an empty text.
[[nodiscard]] AnsiString FormatRotateTIFFInfo(std::span<const int> Rotations);
[[nodiscard]] AnsiString FormatRotateTIFFInfo(std::span<const TArFaxPagesEle> Pages);

} // namespace orv::fax
