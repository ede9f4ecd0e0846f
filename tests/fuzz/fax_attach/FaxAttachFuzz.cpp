// The fax document blocks of Messaggi.Attachments, as other workstations and the fax server wrote
// them: whatever the bytes, reading gives whole blocks only, and writing what was read gives
// blocks of the same number and size.
#include "FaxAttach.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TArFaxAttach list = FaxAttachFromText(text);
    if (list.size() != size / FaxAttachBlockSize || list.size() != FaxAttachCount(text))
        std::abort();
    const AnsiString again = FaxAttachToText(list);
    if (again.size() != list.size() * FaxAttachBlockSize)
        std::abort();
    // Written blocks read back to the same blocks.
    if (FaxAttachToText(FaxAttachFromText(again)) != again)
        std::abort();
    return 0;
}
