// Received header values: decoded in both target forms, and written back out, never crashing.
#include "HeaderCoding.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    const std::string ansi = orv::mime::DecodeHeader(value);
    (void)orv::mime::DecodeHeaderUtf8(value);
    const char encoding = size > 0 && (data[0] & 1) ? 'B' : 'Q';
    (void)orv::mime::EncodeHeader(ansi, orv::mime::AddressSpecials, encoding, orv::mime::TTransfer::bit8, "UTF-8");
    (void)orv::mime::EncodeHeaderUtf8(value);
    return 0;
}
