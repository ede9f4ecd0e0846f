// ".fcv" cover files from other installations: whatever the bytes, reading never crashes or
// allocates beyond what the data can hold, and a layout that was read writes back to bytes that
// read as the same layout.
#include "CoverPages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace orv::fax;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TRprMetaFile layout;
    if (!CoverLayoutFromBytes(bytes, layout))
        return 0;
    for (const TPageMF& page : layout)
        for (const TCampoMF& e : page)
            if (e.Font.Name.size() > maxCoverFontName)
                return 0;   // the file form cuts such names: no round trip to check
    TRprMetaFile again;
    if (!CoverLayoutFromBytes(CoverLayoutToBytes(layout), again) || again != layout)
        std::abort();
    return 0;
}
