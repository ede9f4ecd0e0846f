#include "PrintQueues.h"

#include "SystemErrors.h"
#include "Win1252.h"

#include <cups/cups.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

namespace orv::fax {
namespace {

struct DestFree {
    void operator()(cups_dest_t* d) const noexcept { cupsFreeDests(1, d); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestFree>;

struct DestInfoFree {
    void operator()(cups_dinfo_t* d) const noexcept { cupsFreeDestInfo(d); }
};
using DestInfoPtr = std::unique_ptr<cups_dinfo_t, DestInfoFree>;

AnsiString cupsErrorText()
{
    const char* text = cupsLastErrorString();
    return text != nullptr ? text::utf8ToWin1252(text) : AnsiString("Errore del sistema di stampa.");
}

AnsiString destOption(const cups_dest_t* dest, const char* name)
{
    const char* value = cupsGetOption(name, dest->num_options, dest->options);
    return value != nullptr ? text::utf8ToWin1252(value) : AnsiString();
}

struct OptionsFree {
    int count = 0;
    cups_option_t* options = nullptr;
    ~OptionsFree() { cupsFreeOptions(count, options); }
};

// A sheet CUPS describes (hundredths of a millimetre), when it is one a printer can have.
std::optional<TPaperLayout> layoutOf(const cups_size_t& size)
{
    const TPaperLayout paper{size.width / 100.0, size.length / 100.0, size.left / 100.0,
                             size.top / 100.0, size.right / 100.0, size.bottom / 100.0};
    const bool plausible = paper.WidthMm >= 50 && paper.WidthMm <= 2000 && paper.HeightMm >= 50
        && paper.HeightMm <= 5000 && paper.LeftMm >= 0 && paper.RightMm >= 0 && paper.TopMm >= 0
        && paper.BottomMm >= 0 && paper.LeftMm + paper.RightMm < paper.WidthMm / 2
        && paper.TopMm + paper.BottomMm < paper.HeightMm / 2;
    if (!plausible)
        return std::nullopt;
    return paper;
}

// The queue's default sheet; A4 when CUPS cannot say or says something no printer has.
TPaperLayout defaultPaper(cups_dest_t* dest)
{
    DestInfoPtr info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest));
    cups_size_t size{};
    if (!info || !cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info.get(), CUPS_MEDIA_FLAGS_DEFAULT, &size))
        return a4Paper();
    return layoutOf(size).value_or(a4Paper());
}

// No scheduler to ask: nothing listens, or it answers "service unavailable".
bool isServiceDown(ipp_status_t status)
{
    return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

// Not found, or an answer without an error: the queue is simply not there. No scheduler to ask
// means no queues either: a machine without a print service prints to files only.
bool isNotThere(ipp_status_t status)
{
    return status == IPP_STATUS_ERROR_NOT_FOUND || isServiceDown(status) || status < IPP_STATUS_REDIRECTION_OTHER_SITE;
}

struct AddrListFree {
    void operator()(http_addrlist_t* list) const noexcept { httpAddrFreeList(list); }
};
using AddrListPtr = std::unique_ptr<http_addrlist_t, AddrListFree>;

// A socket of one connection attempt, closed on every way out.
class ProbeSocket {
public:
    explicit ProbeSocket(int family) : m_fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~ProbeSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ProbeSocket(const ProbeSocket&) = delete;
    ProbeSocket& operator=(const ProbeSocket&) = delete;
    [[nodiscard]] int fd() const { return m_fd; }

private:
    int m_fd;
};

// What connecting to one of `list`'s addresses meets: 0 when one takes the connection, else the
// system's error of the last one tried.
int connectError(const http_addrlist_t* list)
{
    constexpr int waitMs = 5000;
    int error = EHOSTUNREACH;
    for (const http_addrlist_t* at = list; at != nullptr; at = at->next) {
        const ProbeSocket probe(at->addr.addr.sa_family);
        if (probe.fd() < 0) {
            error = errno;
            continue;
        }
        if (::connect(probe.fd(), &at->addr.addr, static_cast<socklen_t>(httpAddrLength(&at->addr))) == 0)
            return 0;
        if (errno != EINPROGRESS) {
            error = errno;
            continue;
        }
        pollfd ready{probe.fd(), POLLOUT, 0};
        if (::poll(&ready, 1, waitMs) <= 0) {
            error = ETIMEDOUT;
            continue;
        }
        int result = 0;
        socklen_t size = sizeof result;
        if (::getsockopt(probe.fd(), SOL_SOCKET, SO_ERROR, &result, &size) != 0)
            result = errno;
        if (result == 0)
            return 0;
        error = result;
    }
    return error;
}

// Why no print service answers, for an administrator reading the log: where it was asked and what
// connecting there met (refused, no socket, no such host). Once a connection fails CUPS keeps an
// error of its own that says nothing of it ("Bad file descriptor"), so the connection is tried
// again here to learn the system's own; a service that takes the connection but answers that it is
// unavailable is told in its own words, `cupsText`.
AnsiString unansweredText(const AnsiString& cupsText)
{
    const std::string server = cupsServer();
    const int port = ippPort();
    const bool local = !server.empty() && server.front() == '/';
    const std::string where = local ? server : server + ":" + std::to_string(port);
    AnsiString cause = cupsText;
    const AddrListPtr addresses(httpAddrGetList(server.c_str(), AF_UNSPEC, std::to_string(port).c_str()));
    if (!addresses)
        cause = "indirizzo non trovato";
    else if (const int error = connectError(addresses.get()); error != 0)
        cause = orv::syserr::reason(error);
    return "Il servizio di stampa non risponde (" + text::utf8ToWin1252(where) + "): " + cause;
}

std::vector<std::string> keywords(ipp_attribute_t* attr)
{
    std::vector<std::string> out;
    const int count = attr != nullptr ? ippGetCount(attr) : 0;
    for (int i = 0; i < count; ++i)
        if (const char* value = ippGetString(attr, i, nullptr); value != nullptr && *value != '\0')
            out.emplace_back(value);
    return out;
}

// The sheet of a paper name: as the queue describes it, else from the name itself.
std::optional<TPaperLayout> paperOf(cups_dest_t* dest, cups_dinfo_t* info, const char* name)
{
    cups_size_t size{};
    if (cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest, info, name, CUPS_MEDIA_FLAGS_DEFAULT, &size))
        if (auto paper = layoutOf(size))
            return paper;
    const pwg_media_t* media = pwgMediaForPWG(name);
    if (media == nullptr)
        return std::nullopt;
    cups_size_t plain{};
    plain.width = media->width;
    plain.length = media->length;
    return layoutOf(plain);
}

// A default: the queue's own option (lpoptions), else its "-default" attribute, else the member of
// the default media collection.
AnsiString defaultOf(cups_dest_t* dest, cups_dinfo_t* info, const char* option)
{
    if (AnsiString own = destOption(dest, option); !own.empty())
        return own;
    if (const auto values = keywords(cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, option)); !values.empty())
        return text::utf8ToWin1252(values.front());
    ipp_attribute_t* col = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "media-col");
    if (col != nullptr && ippGetValueTag(col) == IPP_TAG_BEGIN_COLLECTION) {
        if (ipp_t* members = ippGetCollection(col, 0); members != nullptr) {
            if (const auto values = keywords(ippFindAttribute(members, option, IPP_TAG_ZERO)); !values.empty())
                return text::utf8ToWin1252(values.front());
        }
    }
    return {};
}

TPrinterCaps capabilitiesOf(cups_dest_t* dest, cups_dinfo_t* info)
{
    TPrinterCaps caps;
    for (const std::string& name : keywords(cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA))) {
        // The bounds of custom sizes are no paper one can choose.
        if (name.rfind("custom_", 0) == 0)
            continue;
        if (auto paper = paperOf(dest, info, name.c_str()))
            caps.Papers.push_back({text::utf8ToWin1252(name), *paper});
    }
    for (const std::string& source : keywords(cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_SOURCE)))
        caps.Sources.push_back(text::utf8ToWin1252(source));
    for (const std::string& sides : keywords(cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, CUPS_SIDES)))
        if (sides == sidesLongEdge || sides == sidesShortEdge)
            caps.Duplex = true;
    if (ipp_attribute_t* orient = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, CUPS_ORIENTATION)) {
        for (int i = 0; i < ippGetCount(orient); ++i)
            if (ippGetInteger(orient, i) == IPP_ORIENT_LANDSCAPE)
                caps.Landscape = true;
    }
    caps.DefaultPaper = defaultOf(dest, info, CUPS_MEDIA);
    if (caps.DefaultPaper.empty()) {
        cups_size_t size{};
        if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size))
            caps.DefaultPaper = text::utf8ToWin1252(size.media);
    }
    caps.DefaultSource = defaultOf(dest, info, CUPS_MEDIA_SOURCE);
    return caps;
}

// The queue called `name`; null when there is none. Any other failure of the print service throws.
DestPtr namedDest(const AnsiString& name)
{
    const std::string utf8 = text::win1252ToUtf8(name);
    DestPtr dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, utf8.c_str(), nullptr));
    if (!dest && !isNotThere(cupsLastError()))
        throw EOrvanto(cupsErrorText());
    return dest;
}

class CupsPrintQueues final : public IPrintQueues {
public:
    std::optional<TPrintQueueInfo> find(const AnsiString& name) override
    {
        const DestPtr dest = namedDest(name);
        if (!dest)
            return std::nullopt;
        TPrintQueueInfo info;
        info.Name = text::utf8ToWin1252(dest->name);
        info.Driver = destOption(dest.get(), "printer-make-and-model");
        info.Port = destOption(dest.get(), "device-uri");
        info.Paper = defaultPaper(dest.get());
        return info;
    }

    AnsiString defaultQueue() override
    {
        DestPtr dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
        return dest ? text::utf8ToWin1252(dest->name) : AnsiString();
    }

    std::vector<AnsiString> answeredQueueNames() override
    {
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        const ipp_status_t status = cupsLastError();
        std::vector<AnsiString> names;
        for (int i = 0; i < count; ++i)
            if (dests[i].instance == nullptr) // instances are option sets of a queue listed already
                names.push_back(text::utf8ToWin1252(dests[i].name));
        cupsFreeDests(count, dests);
        if (count == 0 && isServiceDown(status))
            throw EPrintServiceDown(unansweredText(cupsErrorText()));
        if (count == 0 && !isNotThere(status))
            throw EOrvanto(cupsErrorText());
        return names;
    }

    std::optional<TPrinterCaps> capabilities(const AnsiString& name) override
    {
        const DestPtr dest = namedDest(name);
        if (!dest)
            return std::nullopt;
        DestInfoPtr info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
        if (!info)
            return std::nullopt;
        return capabilitiesOf(dest.get(), info.get());
    }

    void submit(const TPrintQueueInfo& queue, const std::filesystem::path& pdf, const AnsiString& title,
                const TJobOptions& options) override
    {
        const std::string name = text::win1252ToUtf8(queue.Name);
        const std::string jobTitle = text::win1252ToUtf8(title);
        OptionsFree job;
        const auto add = [&job](const char* option, const AnsiString& value) {
            if (!value.empty())
                job.count = cupsAddOption(option, text::win1252ToUtf8(value).c_str(), job.count, &job.options);
        };
        add(CUPS_COPIES, std::to_string(std::max(1, options.Copies)));
        add(CUPS_MEDIA, options.Media);
        add(CUPS_MEDIA_SOURCE, options.MediaSource);
        add(CUPS_SIDES, options.Sides);
        const int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, name.c_str(), pdf.c_str(), jobTitle.c_str(), job.count,
                                      job.options);
        if (id == 0)
            throw EOrvanto(cupsErrorText());
    }

    void submitFile(const TPrintQueueInfo& queue, const std::filesystem::path& file, const AnsiString& title,
                    const AnsiString& format) override
    {
        const std::string name = text::win1252ToUtf8(queue.Name);
        const std::string jobTitle = text::win1252ToUtf8(title);
        OptionsFree job;
        if (!format.empty())
            job.count = cupsAddOption("document-format", format.c_str(), job.count, &job.options);
        const int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, name.c_str(), file.c_str(), jobTitle.c_str(), job.count,
                                      job.options);
        if (id == 0)
            throw EOrvanto(cupsErrorText());
    }
};

std::unique_ptr<IPrintQueues>& installed()
{
    static std::unique_ptr<IPrintQueues> queues;
    return queues;
}

} // namespace

TPaperLayout a4Paper()
{
    return TPaperLayout{};
}

std::vector<AnsiString> IPrintQueues::queueNames()
{
    try {
        return answeredQueueNames();
    } catch (const EPrintServiceDown&) {
        return {};
    }
}

IPrintQueues& printQueues()
{
    auto& queues = installed();
    if (!queues)
        queues = makeCupsPrintQueues();
    return *queues;
}

std::unique_ptr<IPrintQueues> setPrintQueues(std::unique_ptr<IPrintQueues> queues)
{
    auto previous = std::move(installed());
    installed() = std::move(queues);
    return previous;
}

std::unique_ptr<IPrintQueues> makeCupsPrintQueues()
{
    return std::make_unique<CupsPrintQueues>();
}

} // namespace orv::fax
