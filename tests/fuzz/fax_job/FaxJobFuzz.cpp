// A print job as the backend reads it, in reads of any size: the page count never depends on where
// the stream was cut, and a message frame read from the same bytes never claims more than it had.
#include "DscPages.h"
#include "FaxJobMessage.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view job(reinterpret_cast<const char*>(data), size);
    const std::uint32_t whole = orv::faxmon::countDscPages(job);

    // Cut points taken from the data itself, so the fuzzer explores the splits too.
    orv::faxmon::DscPageCounter counter;
    std::size_t pos = 0;
    std::size_t step = size > 0 ? (data[0] % 7) + 1 : 1;
    while (pos < size) {
        const std::size_t n = std::min(step, size - pos);
        counter.feed(job.substr(pos, n));
        pos += n;
        step = (step * 5 + data[pos % size]) % 97 + 1;
    }
    if (counter.pages() != whole)
        std::abort();

    const orv::faxmon::FrameRead frame = orv::faxmon::readFrame(job);
    if (frame.state == orv::faxmon::FrameRead::State::Complete) {
        if (frame.size > size || frame.body.size() > orv::faxmon::maxFrameBody)
            std::abort();
        if (const auto request = orv::faxmon::decodeFaxJobRequest(frame.body)) {
            const std::string again = orv::faxmon::encodeFaxJobRequest(*request);
            if (again != job.substr(0, frame.size))
                std::abort();
        }
        (void)orv::faxmon::decodeFaxJobReply(frame.body);
    }
    return 0;
}
