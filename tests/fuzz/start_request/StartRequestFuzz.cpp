// The first command-line argument, as a browser, a file manager or the case-file product writes it:
// whatever the bytes, reading it ends, keeps the mode in range and takes attachments only from
// files that exist.
#include "StartRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string arg(reinterpret_cast<const char*>(data), size);
    orv::mainwin::TStartRequest r = orv::mainwin::ParseStartArguments({arg});
    // Every file a link asks to attach is agreed to.
    for (const orv::mainwin::TStartPrompt& prompt : std::vector(r.Prompts))
        orv::mainwin::AnswerStartPrompt(r, prompt, MsgBoxAnswer::IDYES);
    const int mode = static_cast<int>(r.StartMode);
    if (mode < 0 || mode > 5)
        std::abort();
    for (const TAttachListEle& a : r.Attachments) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(std::filesystem::path(a.SourcePath), ec))
            std::abort();
    }
    return 0;
}
