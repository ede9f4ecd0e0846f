#include "PrintQueues.h"

#include "Win1252.h"

#include <cups/cups.h>

#include <cmath>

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

// The queue's default sheet; A4 when CUPS cannot say or says something no printer has.
TPaperLayout defaultPaper(cups_dest_t* dest)
{
    DestInfoPtr info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest));
    cups_size_t size{};
    if (!info || !cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info.get(), CUPS_MEDIA_FLAGS_DEFAULT, &size))
        return a4Paper();
    // cups_size_t is in hundredths of a millimetre.
    TPaperLayout paper{size.width / 100.0, size.length / 100.0, size.left / 100.0,
                       size.top / 100.0, size.right / 100.0, size.bottom / 100.0};
    const bool plausible = paper.WidthMm >= 50 && paper.WidthMm <= 2000 && paper.HeightMm >= 50
        && paper.HeightMm <= 5000 && paper.LeftMm >= 0 && paper.RightMm >= 0 && paper.TopMm >= 0
        && paper.BottomMm >= 0 && paper.LeftMm + paper.RightMm < paper.WidthMm / 2
        && paper.TopMm + paper.BottomMm < paper.HeightMm / 2;
    return plausible ? paper : a4Paper();
}

class CupsPrintQueues final : public IPrintQueues {
public:
    std::optional<TPrintQueueInfo> find(const AnsiString& name) override
    {
        const std::string utf8 = text::win1252ToUtf8(name);
        DestPtr dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, utf8.c_str(), nullptr));
        if (!dest) {
            const ipp_status_t status = cupsLastError();
            if (status == IPP_STATUS_ERROR_NOT_FOUND || status < IPP_STATUS_REDIRECTION_OTHER_SITE)
                return std::nullopt;
            throw EOrvanto(cupsErrorText());
        }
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

    void submit(const TPrintQueueInfo& queue, const std::filesystem::path& pdf, const AnsiString& title) override
    {
        const std::string name = text::win1252ToUtf8(queue.Name);
        const std::string jobTitle = text::win1252ToUtf8(title);
        const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, name.c_str(), pdf.c_str(), jobTitle.c_str(), 0, nullptr);
        if (job == 0)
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
