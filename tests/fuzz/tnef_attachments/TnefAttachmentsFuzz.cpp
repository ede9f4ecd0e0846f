// "winmail.dat" attachments from other machines: whatever the bytes, the reader ends, and what it
// gives stays within its bounds.
#include "TnefReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto contents = orv::mail::ReadTnefAttachments(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!contents)
        return 0;
    // A stream that ended early is given only with some file complete in it.
    if (contents->endedEarly && contents->files.empty())
        std::abort();
    const auto& files = contents->files;
    std::size_t total = 0;
    for (const auto& f : files) {
        total += f.data.size();
        for (const char c : f.name)
            if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\')
                std::abort();
    }
    if (files.size() > orv::mail::MaxTnefAttachments || total > orv::mail::MaxTnefBytes)
        std::abort();
    // A stream read to its end, or to bytes that cannot begin an attribute, gives the same files
    // whatever of that kind a gateway appends after it.
    if (!contents->endedEarly && size < orv::mail::MaxTnefBytes) {
        const std::string followed = std::string(reinterpret_cast<const char*>(data), size) + " ";
        const auto again = orv::mail::ReadTnefAttachments(followed);
        if (!again || again->endedEarly || again->files.size() != files.size())
            std::abort();
        for (std::size_t i = 0; i < files.size(); ++i)
            if (again->files[i].name != files[i].name || again->files[i].data != files[i].data)
                std::abort();
    }
    return 0;
}
