/*
 * Works out values and texts for the main window from plain arguments and keeps no state. Both
 * zoom steps go through ZoomStepIndex, and both account warnings through AccountKindWords, so a
 * new step or kind is handled in one place. An empty optional tells the caller that there is
 * nothing to do or show.
 */
#include "MainViews.h"

#include "FileHelpers.h"
#include "TextChars.h"
#include "ViewFaxRules.h"

#include <cmath>
#include <iterator>

namespace orv::mainwin {

namespace {

constexpr int stepCount = static_cast<int>(std::size(orv::fax::ZoomChoices));
// The position of 100 % in ZoomChoices, counted from 0; it must follow any change to the steps
// before it.
constexpr int hundredStep = 3;

double stepZoom(int index) noexcept
{
    return orv::fax::ZoomChoices[index] / 100.0;
}

AnsiString safeName(std::string_view subject)
{
    // The cut comes last, so the limit applies to the name after unsafe characters were dealt
    // with.
    return MakeSafeFileName(orv::chars::trim(subject)).substr(0, SaveAsNameLength);
}

} // namespace

std::optional<TSaveAsProposal> SaveAsProposal(char kind, std::string_view subject)
{
    switch (kind) {
    case 'B':
    case 'P': return TSaveAsProposal{safeName(subject), ".eml", "*.eml|*.eml"};
    case 'F': return TSaveAsProposal{{}, ".tiff", "*.tiff|*.tiff"};
    case 'S':
    case 'U': return TSaveAsProposal{safeName(subject), ".txt", "*.txt|*.txt"};
    default: return std::nullopt;
    }
}

int ZoomStepIndex(double zoom) noexcept
{
    if (zoom == 0)
        zoom = 1.0;
    for (int i = 0; i < stepCount; ++i)
        if (stepZoom(i) == zoom)
            return i;
    return hundredStep;
}

std::optional<double> ZoomStepUp(double zoom) noexcept
{
    const int index = ZoomStepIndex(zoom);
    if (index >= stepCount - 1)
        return std::nullopt;
    // A zoom of 0.8 is off the steps and counts as 100 %, so up gives 1.5 and down gives 0.75.
    return stepZoom(index + 1);
}

std::optional<double> ZoomStepDown(double zoom) noexcept
{
    const int index = ZoomStepIndex(zoom);
    if (index <= 0)
        return std::nullopt;
    return stepZoom(index - 1);
}

int ZoomCheckedPercent(double zoom) noexcept
{
    return static_cast<int>(std::lround(zoom * 100));
}

AnsiString FaxPageZoomErrorText(int page, double zoom)
{
    // page counts from 0. The percentage is cut here but rounded in ZoomCheckedPercent: 0.667
    // reads 66 here and 67 there.
    return "Impossibile visualizzare la pagina " + std::to_string(page + 1) + " del fax selezionato con uno zoom del " +
           std::to_string(static_cast<long long>(std::trunc(zoom * 100))) + "%.";
}

std::optional<AnsiString> AccountKindWords(char kind)
{
    switch (kind) {
    case 'F': return AnsiString("tipo fax");
    case 'P': return AnsiString("posta elettronica");
    case 'S': return AnsiString("tipo SMS");
    default: return std::nullopt;
    }
}

std::optional<AnsiString> ChooseAccountFolderText(char kind)
{
    const auto words = AccountKindWords(kind);
    if (!words)
        return std::nullopt;
    return "Scegliere una cartella in cui sono presenti degli account di " + *words + ".";
}

std::optional<AnsiString> NoAccountInFolderText(char kind)
{
    const auto words = AccountKindWords(kind);
    if (!words)
        return std::nullopt;
    return "Nessun account di " + *words + " rintracciabile: impossibile spedire da questa cartella.";
}

} // namespace orv::mainwin
