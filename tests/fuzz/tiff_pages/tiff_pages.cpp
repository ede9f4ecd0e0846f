// Arbitrary bytes as fax pages: load, render every page turned, show it at the viewer's scale and
// write it back, as the viewer and the rotation store do with TIFF bytes from the database.
#include "BXTiffLib.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orv::fax;
    TBXTiffImg img;
    int pages = 0;
    if (!LoadTiffImg(std::string_view(reinterpret_cast<const char*>(data), size), pages, img))
        return 0;
    TArFaxPages rotations(static_cast<std::size_t>(pages));
    // A few pages are enough to reach every decoder; thousands of tiny ones only cost time.
    const int shown = pages < 4 ? pages : 4;
    for (int i = 0; i < shown; ++i) {
        const int rotation = i % 4;
        rotations[static_cast<std::size_t>(i)].Rotation = rotation;
        QImage bitmap;
        QImage target;
        int width = 0;
        int height = 0;
        double aspect = 1.0;
        if (RenderTiffPage(img, i, &bitmap, nullptr, rotation, width, height, aspect))
            StretchPageToImage(bitmap, target, 0.25, 0.5, aspect, rotation);
    }
    if (pages > 0) {
        std::string out;
        if (SaveTiffPage(img, rotations, 0, out)) {
            TBXTiffImg again;
            int count = 0;
            (void)LoadTiffImg(out, count, again);
        }
    }
    return 0;
}
