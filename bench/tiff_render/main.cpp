// Decodes, renders and scales a three-page fine fax and compares the time per page with libtiff's
// own decode of the same pages (the anchor: the bare library call). Both are timed by the processor
// time of their thread in 15 alternated samples of 20 rounds each, and the medians compared, so
// that a busy machine slows both alike and a burst of load spoils a sample, not the figure. The render path must stay within 1.5 times the raw
// decode; the exit status says whether it does.
#include "BXTiffLib.h"
#include "FineFax.h"
#include "TiffMemory.h"

#include <tiffio.h>

#include <ctime>
#include <algorithm>
#include <cstdio>
#include <vector>

using orv::fax::tiffmem::TiffMemory;

namespace {

constexpr std::uint32_t pageWidth = orv::bench::finePageWidth;
constexpr std::uint32_t pageHeight = orv::bench::finePageHeight;
constexpr int pageCount = 3;
constexpr int rounds = 20;     // per sample
constexpr int samples = 15;

// Processor time of this thread: both paths run on one thread, and a busy machine's other work
// then slows neither by taking the processor away in the middle of a sample.
double threadMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double millisecondsSince(double start)
{
    return threadMilliseconds() - start;
}

// libtiff alone: open the bytes, read every row of every page.
double rawDecode(const std::string& tiff, long& inkBytes)
{
    const double start = threadMilliseconds();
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
    const double start = threadMilliseconds();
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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    const std::string tiff = orv::bench::makeFineFax(pageCount);
    long sink = 0;
    // One warm-up pass of each, so neither pays for first-touch page faults.
    rawDecode(tiff, sink);
    renderPath(tiff, sink);
    std::vector<double> raws;
    std::vector<double> renders;
    for (int s = 0; s < samples; ++s) {
        raws.push_back(rawDecode(tiff, sink));
        renders.push_back(renderPath(tiff, sink));
        if (renders.back() < 0) {
            std::printf("tiff_render: the fax did not render\n");
            return 2;
        }
    }
    const double raw = median(raws);
    const double render = median(renders);
    const double pagesDone = double(rounds) * pageCount;
    const double ratio = render / raw;
    std::printf("tiff_render: %d pages of %ux%u G4 (%zu bytes), median of %d alternated samples of %d rounds\n",
                pageCount, pageWidth, pageHeight, tiff.size(), samples, rounds);
    std::printf("  raw libtiff decode:           %.3f ms per page\n", raw / pagesDone);
    std::printf("  decode + render + scale 0.5:  %.3f ms per page\n", render / pagesDone);
    std::printf("  ratio %.2f (target <= 1.50)%s\n", ratio, ratio <= 1.5 ? "" : "  OVER BUDGET");
    return ratio <= 1.5 ? 0 : 1;
}
