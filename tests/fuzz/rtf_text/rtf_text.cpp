// Arbitrary bytes as an RTF fax document: the reader must end, bounded, on anything.
#include "Errors.h"
#include "RtfText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        (void)orv::fax::rtfPlainText(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const EOrvanto&) {
        // Nesting too deep is refused with a message: an expected outcome.
    }
    return 0;
}
