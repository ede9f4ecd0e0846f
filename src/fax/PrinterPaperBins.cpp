/*
 * Fits a job's paper, tray, duplex and orientation choices to what a print queue really offers,
 * and keeps the fax printer out of the queues a user can pick. Both public entry points go through
 * settle(), which reads the queue's capabilities, rewrites Params in place and optionally fills a
 * view for a dialog. LoadPrinterPaperBins can then pass the settled values on to the current
 * printer, so settling has to come first.
 */
#include "PrinterPaperBins.h"

#include "BXPrinter.h"
#include "IniFile.h"
#include "PrintQueues.h"
#include "TextChars.h"

#include <algorithm>

namespace orv::fax {
namespace {

template <typename T, typename Name>
int indexOf(const std::vector<T>& list, const AnsiString& wanted, Name name)
{
    // An empty name means no wish, so it gives -1 even if the list holds an empty entry.
    if (wanted.empty())
        return -1;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const T& entry) { return orv::chars::sameText1252(name(entry), wanted); });
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// The wanted entry, else the queue's default, else the first; -1 for an empty list.
template <typename T, typename Name>
int choose(const std::vector<T>& list, const AnsiString& wanted, const AnsiString& fallback, Name name)
{
    if (list.empty())
        return -1;
    if (const int i = indexOf(list, wanted, name); i >= 0)
        return i;
    // A default that is empty or not in the list yields -1, which max turns into 0, the first
    // entry.
    return std::max(0, indexOf(list, fallback, name));
}

} // namespace

// A 210 × 297 sheet with margins left 3, top 5, right 4, bottom 12 becomes 297 × 210 with left 12,
// top 3, right 5, bottom 4.
TPaperLayout landscapeSheet(const TPaperLayout& portrait)
{
    // Turned counter-clockwise, as landscape pages are put on the sheet: the page's top edge lies
    // along the sheet's left edge and its left edge along the sheet's bottom.
    return TPaperLayout{portrait.HeightMm, portrait.WidthMm, portrait.BottomMm,
                        portrait.LeftMm,   portrait.TopMm,   portrait.RightMm};
}

const char* sidesOf(int FronteRetro)
{
    switch (FronteRetro) {
    case 1:
        return sidesLongEdge;
    case 2:
        return sidesShortEdge;
    default:
        return sidesOneSided;
    }
}

bool IsFaxPrinterName(std::string_view name)
{
    // Matches anywhere in the name and in either case, so a queue name with a prefix or suffix
    // counts too.
    return orv::chars::upperAscii(name).find("BXFAXPRINTER") != std::string::npos;
}

std::vector<AnsiString> PrinterChoices()
{
    std::vector<AnsiString> names = printQueues().queueNames();
    std::erase_if(names, [](const AnsiString& name) { return IsFaxPrinterName(name); });
    return names;
}

AnsiString PreselectedPrinter()
{
    AnsiString queue = printQueues().defaultQueue();
    return IsFaxPrinterName(queue) ? AnsiString() : queue;
}

namespace {

// The settled paper's sheet, when the queue could tell.
std::optional<TPaperLayout> settle(const AnsiString& Queue, TParamsStampante& Params, TPaperBinsView* View)
{
    const std::optional<TPrinterCaps> caps = printQueues().capabilities(Queue);
    if (!caps || caps->Papers.empty()) {
        // Params stays as it was on this path; only the view is reset, so no entries of an earlier
        // queue linger.
        if (View != nullptr)
            *View = TPaperBinsView{};
        return std::nullopt;
    }

    if (!caps->Landscape)
        Params.OrientHorz = false;
    if (!caps->Duplex)
        Params.FronteRetro = 0;
    const auto paperName = [](const TPaperChoice& p) -> const AnsiString& { return p.Name; };
    const auto sourceName = [](const AnsiString& s) -> const AnsiString& { return s; };
    // Papers is not empty here, so this index is valid; the tray index can still be -1, which
    // leaves Alimentazione empty and the job without a tray option.
    const int paper = choose(caps->Papers, Params.FormatoFoglio, caps->DefaultPaper, paperName);
    const int source = choose(caps->Sources, Params.Alimentazione, caps->DefaultSource, sourceName);
    const TPaperChoice& sheet = caps->Papers[static_cast<std::size_t>(paper)];
    Params.FormatoFoglio = sheet.Name;
    Params.Alimentazione = source >= 0 ? caps->Sources[static_cast<std::size_t>(source)] : AnsiString();

    if (View != nullptr) {
        View->Papers.clear();
        for (const TPaperChoice& p : caps->Papers)
            View->Papers.push_back(p.Name);
        View->PaperIndex = paper;
        View->Sources = caps->Sources;
        View->SourceIndex = source;
        View->LandscapeEnabled = caps->Landscape;
        View->DuplexEnabled = caps->Duplex;
    }
    return sheet.Paper;
}

} // namespace

bool SettlePaperBins(const AnsiString& Queue, TParamsStampante& Params, TPaperBinsView* View)
{
    return settle(Queue, Params, View).has_value();
}

bool LoadPrinterPaperBins(TParamsStampante& Params, TPaperBinsView* View, TApplyParams Apply)
{
    TBXPrinter& printer = CurrentPrinter();
    const std::optional<TPaperLayout> sheet = settle(printer.Device(), Params, View);
    if (!sheet)
        return false;
    if (Apply == TApplyParams::Yes) {
        TJobOptions options;
        // Only the job's copy count is clamped; Params.NumCopie keeps its value.
        options.Copies = std::clamp(Params.NumCopie, 1, MaxNumCopie);
        options.Media = Params.FormatoFoglio;
        options.MediaSource = Params.Alimentazione;
        options.Sides = sidesOf(Params.FronteRetro);
        printer.SetJobSettings(options, Params.OrientHorz ? landscapeSheet(*sheet) : *sheet);
    }
    return true;
}

} // namespace orv::fax
