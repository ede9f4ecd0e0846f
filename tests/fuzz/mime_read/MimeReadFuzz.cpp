// Any bytes read as a stored message: no crash, no read past the input; what loads is written back
// out and read again.
#include "IdMessage.h"
#include "IdMessageClient.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TIdMessage msg;
    if (!IdMessageFromText(msg, text))
        return 0;
    try {
        std::string out;
        SaveToStream(msg, out);
        TIdMessage again;
        (void)IdMessageFromText(again, out);
    } catch (const EOrvanto&) {
        // A part read without a type cannot be written again: refused with a message, as it should.
    }
    return 0;
}
