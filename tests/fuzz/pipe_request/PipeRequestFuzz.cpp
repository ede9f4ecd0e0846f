// Requests another copy sends over the instance socket: whatever the bytes, a complete request
// never claims more than it was given or than the size limit, and encoding what was read gives
// the same bytes back.
#include "InstancePipe.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const orv::pipe::PipeRequest request = orv::pipe::ParsePipeRequest(bytes);
    if (request.state != orv::pipe::PipeRequest::State::Complete)
        return 0;
    if (request.size > size || request.size > orv::pipe::MaxMessage)
        std::abort();
    if (orv::pipe::EncodePipeRequest(request.code, request.texts) != bytes.substr(0, request.size))
        std::abort();
    return 0;
}
