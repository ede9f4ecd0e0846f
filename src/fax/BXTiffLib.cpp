/*
 * Keeps a multi-page TIFF in memory with a libtiff handle over it, and turns its pages into images
 * for the screen, the printer or a new TIFF. LoadTiffImg counts the directories; a page's facts
 * are read and cached on first use, and its pixels are decoded afresh on each request. Rendering,
 * saving, joining and printing all go through decodePage, which selects the directory on the
 * shared handle before reading. Saving and joining meet in writePages, which decodes, turns and
 * encodes one page at a time. Rotations are quarter turns, kept beside the image in a page list
 * and applied after decoding.
 */
#include "BXTiffLib.h"

#include "BXPrinter.h"
#include "PageImage.h"
#include "TextChars.h"
#include "TiffMemory.h"

#include <QPaintDevice>
#include <QPainter>
#include <QSysInfo>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

namespace orv::fax {

using tiffmem::TiffMemory;

namespace {
// Declared ahead because Impl::info calls it, while its definition needs helpers that come further
// down.
TTiffPageInfo readPageInfo(TIFF* tif);
}

// The handle reads straight from the string, so `bytes` must stay unchanged while `tiff` lives.
// Member order matters: `tiff` is declared after `bytes` and so is destroyed before it. Living on
// the heap behind a unique_ptr keeps the string at one address when a TBXTiffImg is moved.
struct TBXTiffImg::Impl {
    std::string bytes;                 // the TIFF, read in place by `tiff`
    std::unique_ptr<TiffMemory> tiff;  // null when the bytes are no TIFF
    // Each page's directory is read when the page is first asked for: a fax of a hundred pages is
    // shown from its first one without reading the other ninety-nine.
    std::vector<std::optional<TTiffPageInfo>> pages;

    // The facts of page `index`; `isCurrent` when its directory is the one just read.
    const TTiffPageInfo& info(int index, bool isCurrent = false)
    {
        // The index is not checked here; pageInfo and decodePage do that first.
        auto& slot = pages[static_cast<std::size_t>(index)];
        if (!slot) {
            // A directory that does not read gives an empty page, which no decode accepts.
            TIFF* tif = tiff->handle();
            // Filling a slot may move the handle to another directory, while a filled slot leaves
            // it where it was, so no caller may rely on the handle's position after this. A
            // failure is cached too, as a 0 by 0 page, and is not tried again.
            slot = isCurrent || TIFFSetDirectory(tif, static_cast<tdir_t>(index)) == 1 ? readPageInfo(tif)
                                                                                        : TTiffPageInfo{0, 0};
        }
        return *slot;
    }
};

namespace {

// Stands in both for a page without a usable resolution and for a missing paint device.
constexpr int screenDpi = 96;

// Converts a stored resolution to whole dots per inch: 80.3 per centimetre times 2.54 is 203.96,
// which gives 204. The result is at least 1, so it can serve as a divisor.
int roundedDpi(float resolution, std::uint16_t unit)
{
    double dpi = resolution;
    if (unit == RESUNIT_CENTIMETER)
        dpi *= 2.54;
    // NaN, infinity and huge values are turned away before lround, whose result then fits an int.
    // Negative values and those that round to 0 fall back two lines below.
    if (!std::isfinite(dpi) || dpi > 1e6)
        return screenDpi;
    const long rounded = std::lround(dpi);
    return rounded < 1 ? screenDpi : static_cast<int>(rounded);
}

TTiffPageInfo readPageInfo(TIFF* tif)
{
    TTiffPageInfo info;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // libtiff leaves the variable alone when a tag is absent, so the zeros set above remain and
    // withinLimits later refuses the page.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    info.Width = width;
    info.Height = height;
    float x = 0;
    float y = 0;
    std::uint16_t unit = RESUNIT_INCH;
    const bool hasX = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) == 1;
    const bool hasY = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) == 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Both axes are needed to write a resolution back. With only one stored, that axis still gets
    // its own dpi for display and the other gets 96.
    info.HasResolution = hasX && hasY;
    info.XResolution = hasX ? x : 0;
    info.YResolution = hasY ? y : 0;
    info.ResolutionUnit = unit;
    info.DpiX = hasX ? roundedDpi(x, unit) : screenDpi;
    info.DpiY = hasY ? roundedDpi(y, unit) : screenDpi;
    return info;
}

// Grey and colour pages take a byte or four a pixel and are scaled pixel by pixel to be shown: past
// A3 at 300 dpi or A4 at 400 dpi (fax pages are far smaller) a page would cost seconds, so larger
// ones are refused as damaged.
constexpr std::uint64_t maxTiffColourPagePixels = 20'000'000;

// Both tests are needed: 32768 by 32768 passes the side limit but has over a thousand million
// pixels. The side limit also lets the callers cast to int, and the product is taken in 64 bits so
// that it cannot wrap.
bool withinLimits(std::uint32_t width, std::uint32_t height)
{
    return width >= 1 && height >= 1 && width <= maxTiffPageSide && height <= maxTiffPageSide
        && std::uint64_t{width} * height <= maxTiffPagePixels;
}

// Rows of a strip-organised one-sample page into `image`, whose rows take `rowBytes` bytes of each
// scanline. `invert` turns 0-is-black data into the image's 0-is-white (bilevel) or 0-is-black
// (gray) convention.
bool readScanlines(TIFF* tif, QImage& image, std::size_t rowBytes, bool invert)
{
    const tmsize_t scanline = TIFFScanlineSize(tif);
    // A scanline shorter than the image row would leave pixels without data, so the page is
    // refused.
    if (scanline <= 0 || static_cast<std::size_t>(scanline) < rowBytes)
        return false;
    const auto stride = static_cast<std::size_t>(image.bytesPerLine());
    // Image rows are padded to four bytes, so a scanline usually fits and is decoded in place:
    // 1730 bilevel pixels take 217 bytes in a row of 220. A longer one goes through the buffer, as
    // libtiff would otherwise write past the row.
    const bool direct = static_cast<std::size_t>(scanline) <= stride;
    std::vector<uchar> buffer(direct ? 0 : static_cast<std::size_t>(scanline));
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        // Rows are asked for in rising order, which compressed strips need. One unreadable row
        // fails the whole page.
        if (TIFFReadScanline(tif, direct ? row : buffer.data(), static_cast<std::uint32_t>(y), 0) < 0)
            return false;
        if (!direct)
            std::memcpy(row, buffer.data(), rowBytes);
        if (invert)
            for (std::size_t i = 0; i < rowBytes; ++i)
                row[i] = static_cast<uchar>(~row[i]);
        // A new QImage has undefined contents, so the padding is cleared once the row's data is in
        // place.
        if (rowBytes < stride)
            std::memset(row + rowBytes, 0, stride - rowBytes);
    }
    return true;
}

bool readBilevel(TIFF* tif, std::uint32_t width, std::uint32_t height, bool blackIsZero, QImage& page)
{
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_Mono);
    if (image.isNull())
        return false;
    // Index 0 is white and 1 black, the same sense as 0-is-white TIFF data, which therefore needs
    // no inversion.
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const std::size_t rowBytes = (width + 7) / 8;
    if (!readScanlines(tif, image, rowBytes, blackIsZero))
        return false;
    // Bits past the last pixel would count as ink when the page is scaled.
    if (const unsigned tail = width % 8; tail != 0) {
        // For a width of 1730 the tail is 2 and the mask 0xC0, which keeps the two leftmost pixels
        // of the last byte. This has to follow readScanlines, since inverting turns zero filler
        // bits into ones.
        const auto mask = static_cast<uchar>(0xFFu << (8 - tail));
        for (int y = 0; y < image.height(); ++y)
            image.scanLine(y)[rowBytes - 1] &= mask;
    }
    page = std::move(image);
    return true;
}

// The image's convention is 0-is-black, so here it is the 0-is-white data that gets inverted, the
// opposite of readBilevel.
bool readGray(TIFF* tif, std::uint32_t width, std::uint32_t height, bool whiteIsZero, QImage& page)
{
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_Grayscale8);
    if (image.isNull() || !readScanlines(tif, image, width, whiteIsZero))
        return false;
    page = std::move(image);
    return true;
}

bool readRgba(TIFF* tif, std::uint32_t width, std::uint32_t height, QImage& page)
{
    char message[1024] = {};
    // Asks libtiff whether it can convert this kind of page before memory is taken for the raster.
    if (TIFFRGBAImageOK(tif, message) != 1)
        return false;
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
    if (image.isNull())
        return false;
    // 32-bit rows have no padding, so the image is one packed raster as libtiff wants it.
    auto* raster = reinterpret_cast<std::uint32_t*>(image.bits());
    // Top-left orientation puts the first row first, as QImage expects; libtiff's plain RGBA call
    // starts at the bottom. The final 0 lets libtiff carry on after a read error, unlike
    // readScanlines, which stops at the first bad row.
    if (TIFFReadRGBAImageOriented(tif, width, height, raster, ORIENTATION_TOPLEFT, 0) != 1)
        return false;
    if (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        // libtiff packs R in the low byte; the image wants R first in memory.
        const std::size_t count = std::size_t{width} * height;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t v = raster[i];
            // Reverses the four bytes: 0x44332211, with R = 0x11 in the low byte, becomes
            // 0x11223344, which big-endian memory holds as R, G, B, A.
            raster[i] = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
        }
    }
    page = std::move(image);
    return true;
}

// Decodes the directory the handle currently stands on, so decodePage must select it first. Plain
// bilevel and 8-bit gray strips have direct readers; tiled, colour and other depths go to
// readRgba.
bool decodeCurrentPage(TIFF* tif, QImage& page)
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) != 1
        || !withinLimits(width, height))
        return false;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
        // Fax files from some senders omit the tag; their bilevel pages are 0-is-white. Anything
        // else without it is left to libtiff's own guess.
        constexpr std::uint16_t unknown = 0xFFFF;
        photometric = bits == 1 && samples == 1 ? PHOTOMETRIC_MINISWHITE : unknown;
    }
    const bool oneSampleGray = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
    // Tested before the colour limit, so bilevel pages have only the larger one: 8000 by 8000 is
    // 64 million pixels, accepted as bilevel and refused as gray.
    if (!TIFFIsTiled(tif) && samples == 1 && oneSampleGray && bits == 1)
        return readBilevel(tif, width, height, photometric == PHOTOMETRIC_MINISBLACK, page);
    if (std::uint64_t{width} * height > maxTiffColourPagePixels)
        return false;
    if (!TIFFIsTiled(tif) && samples == 1 && oneSampleGray) {
        // Other gray depths, such as 4 or 16 bits, drop through to readRgba.
        if (bits == 8)
            return readGray(tif, width, height, photometric == PHOTOMETRIC_MINISWHITE, page);
    }
    return readRgba(tif, width, height, page);
}


// True for the turns that exchange width and height, and with them the two resolutions.
bool isQuarterTurn(int rotation)
{
    return rotation == 1 || rotation == 3;
}

// Values outside 1 to 3 mean no turn; they are not wrapped, so 5 gives 0 and not 1.
int validRotation(int rotation)
{
    return rotation >= 1 && rotation <= 3 ? rotation : 0;
}

// Writes one page as the next directory: G4 for bilevel pages, LZW otherwise; the stored
// resolution follows the page, swapped when it was turned a quarter.
bool writePage(TIFF* tif, const QImage& page, const TTiffPageInfo& info, int rotation, int pageNumber,
               int pageTotal)
{
    // Shares the pixels with `page`; only the colour branch replaces them, with a converted image.
    QImage image = page;
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Page numbers count from 0, so the first of three pages is stored as 0 of 3.
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(pageNumber),
                 static_cast<std::uint16_t>(pageTotal));
    std::size_t rowBytes = 0;
    if (image.format() == QImage::Format_Mono) {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        // The whole bilevel page is a single strip.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
        rowBytes = (width + 7) / 8;
    } else if (image.format() == QImage::Format_Grayscale8) {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        // The default strip size is worked out from the width, depth and samples, so those tags
        // have to be set before this call.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        rowBytes = width;
    } else {
        // Drops the alpha byte, leaving the three samples a pixel declared below.
        image = image.convertToFormat(QImage::Format_RGB888);
        if (image.isNull())
            return false;
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        rowBytes = std::size_t{width} * 3;
    }
    if (info.HasResolution) {
        const bool swap = isQuarterTurn(rotation);
        // A page of 204 by 98 dpi turned a quarter is stored as 98 by 204, so its printed
        // proportions survive the turn.
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, swap ? info.YResolution : info.XResolution);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, swap ? info.XResolution : info.YResolution);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, info.ResolutionUnit);
    }
    // The encoder may work in the row it is given, so it gets a copy.
    std::vector<uchar> row(rowBytes);
    for (std::uint32_t y = 0; y < height; ++y) {
        // Copies only the pixel bytes; the padding at the end of an image row is not part of the
        // TIFF scanline.
        std::memcpy(row.data(), image.constScanLine(static_cast<int>(y)), rowBytes);
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0)
            return false;
    }
    // Ends this page and leaves the handle on a fresh directory, which is why the tags are set
    // again for each page.
    return TIFFWriteDirectory(tif) == 1;
}

// The image is borrowed and must outlive the writePages call.
struct PageToWrite {
    const TBXTiffImg* image;
    int index;
    int rotation;
};

// The pages, decoded and turned one at a time, as one new TIFF; empty when any step fails.
std::string writePages(const std::vector<PageToWrite>& pages)
{
    // The same page limit as on loading, so a file written here is not refused for its page count
    // when read back.
    if (pages.empty() || pages.size() > static_cast<std::size_t>(maxTiffPages))
        return {};
    auto writer = TiffMemory::openForWriting();
    if (!writer)
        return {};
    const int total = static_cast<int>(pages.size());
    for (int n = 0; n < total; ++n) {
        const PageToWrite& p = pages[static_cast<std::size_t>(n)];
        QImage page;
        if (!p.image->decodePage(p.index, page))
            return {};
        page = turnPage(page, p.rotation);
        // The facts come from the unturned page; writePage swaps the resolutions itself, while
        // width and height are taken from the image already turned.
        if (page.isNull() || !writePage(writer->handle(), page, p.image->pageInfo(p.index), p.rotation, n, total))
            return {};
    }
    return writer->finish();
}

} // namespace

// These are defaulted here and not in the header because unique_ptr needs the complete Impl to
// destroy it.
TBXTiffImg::TBXTiffImg() noexcept = default;
TBXTiffImg::~TBXTiffImg() = default;
TBXTiffImg::TBXTiffImg(TBXTiffImg&&) noexcept = default;
TBXTiffImg& TBXTiffImg::operator=(TBXTiffImg&&) noexcept = default;

bool TBXTiffImg::isLoaded() const noexcept
{
    // LoadTiffImg sets `d` only when a handle was opened, so bytes that were no TIFF leave the
    // image not loaded.
    return d && d->tiff;
}

int TBXTiffImg::pageCount() const noexcept
{
    // Counts directories, including those that later turn out to be unreadable.
    return d ? static_cast<int>(d->pages.size()) : 0;
}

std::string_view TBXTiffImg::bytes() const noexcept
{
    // The view points into the image's own string and ends with it, when the image is freed,
    // reloaded or assigned over.
    return d ? std::string_view(d->bytes) : std::string_view();
}

// Returns a default record for an index out of range. Although const, it may fill the cache and
// move the libtiff handle, as decodePage does, so one image must not be used from two threads at
// once.
TTiffPageInfo TBXTiffImg::pageInfo(int index) const
{
    if (!isLoaded() || index < 0 || index >= pageCount())
        return {};
    return d->info(index);
}

bool TBXTiffImg::decodePage(int index, QImage& page) const
{
    page = QImage();
    if (!isLoaded() || index < 0 || index >= pageCount())
        return false;
    TIFF* tif = d->tiff->handle();
    // Needed even when the page's facts are cached, since the handle may stand on another page.
    if (TIFFSetDirectory(tif, static_cast<tdir_t>(index)) != 1)
        return false;
    // The directory has just been read, so `true` spares reading it a second time.
    const TTiffPageInfo& info = d->info(index, true);
    if (!withinLimits(info.Width, info.Height))
        return false;
    return decodeCurrentPage(tif, page);
}

void SetPageRotation(TArFaxPagesEle& page, int rotation)
{
    if (page.Rotation == rotation)
        return;
    page.Rotation = rotation;
    // The thumbnail shows the old turn. It is kept when the rotation does not change, by the early
    // return above.
    page.Thumbnail = QImage();
}

bool LoadTiffImg(std::string_view Data, int& PageCount, TBXTiffImg& Img)
{
    std::string bytes;
    try {
        // Copied before Img is emptied: Data may be a view of Img's own bytes.
        bytes.assign(Data);
    } catch (const std::bad_alloc&) {
        FreeTiffImg(Img);
        PageCount = 0;
        return false;
    }
    // The move picks the overload that takes the bytes over; a plain `bytes` would convert to a
    // string_view and call this same function again without end.
    return LoadTiffImg(std::move(bytes), PageCount, Img);
}

bool LoadTiffImg(std::string&& Data, int& PageCount, TBXTiffImg& Img)
{
    PageCount = 0;
    FreeTiffImg(Img);
    if (Data.empty())
        return false;
    try {
        auto impl = std::make_unique<TBXTiffImg::Impl>();
        // The bytes must be in their final place before the handle opens, because it goes on
        // reading from there.
        impl->bytes = std::move(Data);
        impl->tiff = TiffMemory::openForReading(impl->bytes);
        if (!impl->tiff)
            return true; // not a TIFF: loaded, but without pages
        // Only the chain of directories is walked here (libtiff stops at one that loops).
        const tdir_t count = TIFFNumberOfDirectories(impl->tiff->handle());
        // `Img` was emptied at the start and stays so here; the local `impl` releases the handle
        // and the bytes.
        if (count > static_cast<tdir_t>(maxTiffPages))
            return false;
        impl->pages.resize(count);
        PageCount = static_cast<int>(impl->pages.size());
        // Handed over last, so `Img` receives either a complete image or nothing.
        Img.d = std::move(impl);
        return true;
    } catch (const std::bad_alloc&) {
        FreeTiffImg(Img);
        PageCount = 0;
        return false;
    }
}

void FreeTiffImg(TBXTiffImg& Img)
{
    Img.d.reset();
    // Loading also passes through here, so a caller that wants an ID on the image sets it after
    // LoadTiffImg.
    Img.IDFax = 0;
}

bool SaveTiffPages(const TBXTiffImg& Img, const TArFaxPages& Pages, std::string& Data)
{
    Data.clear();
    // The list must match this one image; a list that also holds cover pages has a different
    // length and is refused.
    if (Pages.empty() || !Img.isLoaded() || Pages.size() != static_cast<std::size_t>(Img.pageCount()))
        return false;
    std::vector<PageToWrite> pages;
    for (int i = 0; i < Img.pageCount(); ++i)
        pages.push_back({&Img, i, validRotation(Pages[static_cast<std::size_t>(i)].Rotation)});
    Data = writePages(pages);
    return !Data.empty();
}

bool SaveTiffPage(const TBXTiffImg& Img, const TArFaxPages& Pages, int PageIndex, std::string& Data)
{
    Data.clear();
    // There is no isLoaded test because an unloaded image has 0 pages and so fails the last
    // condition for any index.
    if (PageIndex < 0 || static_cast<std::size_t>(PageIndex) >= Pages.size() || PageIndex >= Img.pageCount())
        return false;
    Data = writePages({{&Img, PageIndex, validRotation(Pages[static_cast<std::size_t>(PageIndex)].Rotation)}});
    return !Data.empty();
}

bool RenderTiffPage(const TBXTiffImg& Img, int PageIndex, QImage* Bitmap, const QPaintDevice* DC,
                    int Rotation, int& Width, int& Height, double& Aspect)
{
    Width = 0;
    Height = 0;
    Aspect = 1.0;
    if (!Img.isLoaded() || PageIndex < 0 || PageIndex >= Img.pageCount())
        return false;
    const int deviceX = DC != nullptr ? DC->logicalDpiX() : screenDpi;
    const int deviceY = DC != nullptr ? DC->logicalDpiY() : screenDpi;
    const TTiffPageInfo info = Img.pageInfo(PageIndex);
    // A fax page of 1728 by 1078 pixels at 204 by 98 dpi comes to about 813 by 1056 on a 96-dpi
    // device.
    Width = mulDiv(info.Width, deviceX, info.DpiX);
    Height = mulDiv(info.Height, deviceY, info.DpiY);
    const int rotation = validRotation(Rotation);
    // Swapped only after scaling, since each dpi value belongs to an axis of the unturned page.
    if (isQuarterTurn(rotation))
        std::swap(Width, Height);
    // For 204 by 98 dpi on a device with equal axes this is about 2.08: rows lie that much further
    // apart than columns, so StretchPageToImage lengthens the page by it.
    Aspect = (static_cast<double>(info.DpiX) * deviceX) / (static_cast<double>(info.DpiY) * deviceY);
    // The sizes are complete by now, so they are usable despite the false result, here and when
    // the decode below fails.
    if (Bitmap == nullptr)
        return false;
    QImage page;
    if (!Img.decodePage(PageIndex, page)) {
        *Bitmap = QImage();
        return false;
    }
    *Bitmap = turnPage(page, rotation);
    return !Bitmap->isNull();
}

bool RenderFaxPage(const TBXTiffImg& Document, const TBXTiffImg& Cover, const TArFaxPages& Pages,
                   int PageIndex, QImage& Target, const QPaintDevice* DC, int& Width, int& Height,
                   double& Aspect)
{
    // With a two-page cover, index 1 is the cover's second page and index 2 the document's first.
    const int coverPages = Cover.isLoaded() ? Cover.pageCount() : 0;
    const bool fromCover = PageIndex < coverPages;
    const TBXTiffImg& image = fromCover ? Cover : Document;
    const int index = fromCover ? PageIndex : PageIndex - coverPages;
    // Looked up with PageIndex and not `index`, because Pages runs over cover and document
    // together.
    const int rotation = PageIndex >= 0 && static_cast<std::size_t>(PageIndex) < Pages.size()
        ? Pages[static_cast<std::size_t>(PageIndex)].Rotation
        : 0;
    if (!RenderTiffPage(image, index, &Target, DC, rotation, Width, Height, Aspect)) {
        // RenderTiffPage leaves the bitmap alone when the index is out of range, so an earlier
        // page could otherwise remain in Target.
        Target = QImage();
        return false;
    }
    return true;
}

void StretchPageToImage(const QImage& Bitmap, QImage& Target, double Zoom, double Scale, double Aspect,
                        int Rotation)
{
    // Bitmap and Target must be different images, as Target is emptied before Bitmap is read.
    Target = QImage();
    if (Bitmap.isNull())
        return;
    double width = Bitmap.width() * Zoom * Scale;
    double height = Bitmap.height() * Zoom * Scale;
    // Bitmap is already turned: after a quarter turn the page's vertical axis lies across the
    // picture, so the width takes the correction.
    if (isQuarterTurn(Rotation))
        width *= Aspect;
    else
        height *= Aspect;
    // Beyond this no screen shows it and the allocation alone would be a fault.
    constexpr double maxSide = 65535;
    // Written as a negated "less than" so that NaN is refused too, before the conversion to int.
    if (!(width < maxSide) || !(height < maxSide))
        return;
    // Round half to even, as the on-screen sizes always were.
    const auto w = static_cast<int>(std::nearbyint(width));
    const auto h = static_cast<int>(std::nearbyint(height));
    // Each side may pass alone while the area is too large: 60000 by 60000 is 3600 million pixels,
    // against a cap of 400 million.
    if (w < 1 || h < 1 || std::uint64_t(w) * std::uint64_t(h) > 4 * maxTiffPagePixels)
        return;
    Target = scalePage(Bitmap, w, h);
}

bool JoinTiffImages(TBXTiffImg& Img, int& PageCount, const TArTiffImg& Images)
{
    std::vector<PageToWrite> pages;
    for (const TArTiffImgEle& entry : Images) {
        // A count that no longer matches its image fails the whole join. An entry with 0 pages
        // adds nothing.
        if (entry.Img == nullptr || entry.PageCount < 0 || entry.PageCount != entry.Img->pageCount())
            return false;
        if (pages.size() + static_cast<std::size_t>(entry.PageCount) > static_cast<std::size_t>(maxTiffPages))
            return false;
        for (int i = 0; i < entry.PageCount; ++i)
            pages.push_back({entry.Img, i, 0});
    }
    // The result is built apart from Img, so an entry may point at Img itself.
    const std::string bytes = writePages(pages);
    if (bytes.empty())
        return false;
    TBXTiffImg joined;
    int count = 0;
    if (!LoadTiffImg(bytes, count, joined) || count == 0)
        return false;
    // This also sets IDFax to 0, since the joined bytes belong to no single row.
    Img = std::move(joined);
    PageCount = count;
    return true;
}

void PrintFaxPages(const TBXTiffImg& Document, const TBXTiffImg& Cover, const TArFaxPages& Pages,
                   QImage& Work, int FirstPage, int LastPage, const AnsiString& OutputFile)
{
    if (!Document.isLoaded() && !Cover.isLoaded())
        return;
    BeginPrintDoc("OrvantoFax", OutputFile);
    TBXPrinter& printer = CurrentPrinter();
    AbortDocOnError abortOnError(printer);
    for (int page = FirstPage; page <= LastPage; ++page) {
        // Called between pages only, so no blank sheet comes before the first or after the last.
        if (page > FirstPage)
            printer.NewPage();
        // The render result is ignored on purpose: a page that cannot be rendered still takes its
        // sheet, and the ones after it keep their place.
        int width = 0;
        int height = 0;
        double aspect = 1.0;
        (void)RenderFaxPage(Document, Cover, Pages, page - 1, Work, printer.PaintDevice(), width, height,
                            aspect);
        // A page larger than the printable area is squeezed into it, each axis on its own.
        width = std::clamp(width, 0, printer.PageWidth());
        height = std::clamp(height, 0, printer.PageHeight());
        // The size parameters are 16 bits wide, so larger values are capped at 65535 instead of
        // wrapping to a small size.
        DrawBitmapOnDC(*printer.Canvas(), 0, 0, static_cast<std::uint16_t>(std::min(width, 65535)),
                       static_cast<std::uint16_t>(std::min(height, 65535)), Work);
    }
    printer.EndDoc();
}

std::vector<int> ParseRotateTIFFInfo(std::string_view Info, int PageCount)
{
    // A negative count gives an empty list, and a huge one cannot cause a huge allocation.
    const int count = std::clamp(PageCount, 0, maxTiffPages);
    std::vector<int> rotations(static_cast<std::size_t>(count), 0);
    const std::size_t given = std::min(Info.size(), rotations.size());
    for (std::size_t i = 0; i < given; ++i) {
        const char c = Info[i];
        // "1 3" for five pages gives 1, 0, 3, 0, 0.
        rotations[i] = c == '1' ? 1 : c == '2' ? 2 : c == '3' ? 3 : 0;
    }
    return rotations;
}

AnsiString FormatRotateTIFFInfo(std::span<const int> Rotations)
{
    AnsiString info;
    info.reserve(Rotations.size());
    for (const int r : Rotations)
        info += r == 1 ? '1' : r == 2 ? '2' : r == 3 ? '3' : ' ';
    // Only the end is trimmed, because a character's position is its page: 0, 1, 0 becomes " 1",
    // and the leading blank has to stay.
    return orv::chars::trimRight(info, orv::chars::Blanks::Spaces);
}

AnsiString FormatRotateTIFFInfo(std::span<const TArFaxPagesEle> Pages)
{
    std::vector<int> rotations;
    rotations.reserve(Pages.size());
    for (const auto& page : Pages)
        rotations.push_back(page.Rotation);
    return FormatRotateTIFFInfo(std::span<const int>(rotations));
}

} // namespace orv::fax
