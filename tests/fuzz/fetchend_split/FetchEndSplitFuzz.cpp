// The payload of a "FETCHEND" push as the messaging server sends it: whatever the bytes, the split
// ends, the text is trimmed and holds no marker, and a header comes only after a marker.
#include "FetchSendProgress.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    const orv::mainwin::TFetchEndPayload split = orv::mainwin::SplitFetchEnd(payload);
    if (split.Text.size() > payload.size())
        std::abort();
    if (split.Text.find(orv::mainwin::EMailHeaderMarker) != std::string_view::npos)
        std::abort();
    if (split.HasHeader != (payload.find(orv::mainwin::EMailHeaderMarker) != std::string_view::npos))
        std::abort();
    const auto& h = split.Header;
    if (h.UIDL.size() + h.DATE.size() + h.FROM.size() + h.SUBJECT.size() + h.SIZE.size() > payload.size())
        std::abort();
    return 0;
}
