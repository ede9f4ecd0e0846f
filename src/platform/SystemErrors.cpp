#include "SystemErrors.h"

#include <cstring>
#include <string>
#include <system_error>

namespace orv::syserr {

AnsiString reason(int error)
{
    // The untranslated description: the text of a translated one could be in any charset, and the
    // reports are Windows-1252.
    if (const char* text = ::strerrordesc_np(error))
        return text;
    return "errore " + std::to_string(error);
}

AnsiString withFile(std::string_view sentence, const std::filesystem::path& file, std::string_view why)
{
    return AnsiString(sentence) + " File \"" + file.string() + "\": " + AnsiString(why);
}

std::filesystem::path fileOfDescriptor(int fd)
{
    std::error_code ec;
    auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (ec || target.empty())
        return "descrittore " + std::to_string(fd);
    return target;
}

} // namespace orv::syserr
