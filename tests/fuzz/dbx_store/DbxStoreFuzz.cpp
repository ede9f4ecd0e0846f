// DBX stores copied from other machines: whatever the bytes, the index walk, the records and the
// block chains end, hold no more than the file and never crash.
#include "DbxStoreCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!dbxcheck::checkDbxStore(std::string(reinterpret_cast<const char*>(data), size)))
        std::abort();
    return 0;
}
