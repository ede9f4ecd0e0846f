/*
 * Turns the three command-line arguments into a fax job, has its spool file checked, and can put
 * that file back among the waiting faxes. The check and the requeueing build the same request from
 * the arguments. RequeueSpoolFile itself tests only the folder prefix, so SpoolFileRefusal has to
 * come first.
 */
#include "SendFaxArgs.h"

#include "Errors.h"
#include "FaxAgent.h"
#include "FaxJobMessage.h"
#include "PendingFaxes.h"
#include "SpoolFiles.h"
#include "TextChars.h"
#include "UniqueFd.h"

#include <fcntl.h>
#include <optional>
#include <unistd.h>

std::int32_t ParsePageCount(std::string_view text)
{
    // Five characters hold 10000, the largest count; longer text such as "010000" gives 0 before
    // any conversion.
    if (text.size() > 5)
        return 0;
    const std::optional<int> value = orv::chars::digitsValue(text);
    return value && *value <= MaxSendFaxPages ? *value : 0;
}

std::optional<TSendFaxArgs> ParseSendFaxArgs(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        return std::nullopt;
    return TSendFaxArgs{args[0], args[1], ParsePageCount(args[2])};
}

namespace {

orv::faxmon::FaxJobRequest requestOf(const TSendFaxArgs& args)
{
    return {args.DocumentName, args.SpoolFile, static_cast<std::uint32_t>(args.NumPages)};
}

} // namespace

std::optional<std::string> SpoolFileRefusal(const TSendFaxArgs& args, const orv::faxmon::FaxMonSettings& settings)
{
    return orv::faxmon::refusalOf(requestOf(args), settings);
}

bool RequeueSpoolFile(const TSendFaxArgs& args, const orv::faxmon::FaxMonSettings& settings)
{
    const auto folder = orv::faxmon::joinFolder(settings.SpoolPathName, std::to_string(::getuid()));
    // The closing slash keeps the folder of user 100 from matching a path in the folder of user
    // 1000.
    const std::string prefix = folder.string() + "/";
    if (!args.SpoolFile.starts_with(prefix))
        return false;
    orv::faxmon::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid())
        return false;
    // The agent reads the document name back as it was handed on: no control bytes, not too long.
    orv::faxmon::FaxJobRequest request = requestOf(args);
    request.documentName = orv::faxmon::documentNameOfTitle(request.documentName);
    try {
        // Past the prefix only the part below the folder remains, taken relative to the opened
        // descriptor.
        orv::faxmon::writePendingMark(dir.get(), args.SpoolFile.substr(prefix.size()), request, ::getuid(),
                                      ::getgid());
    } catch (const EOrvanto&) {
        return false;
    }
    return true;
}
