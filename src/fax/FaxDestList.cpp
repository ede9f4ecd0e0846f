#include "FaxDestList.h"

#include "SharedHelpers.h"
#include "TextChars.h"

#include <utility>

namespace orv::fax {

bool AddTypedFaxDest(int tipo, const AnsiString& typed, TArFaxDest& dests, AnsiString& listText)
{
    AnsiString number = orv::chars::trim(typed);
    AnsiString label, recipient, attention;
    if (!AddFaxDest(false, tipo, 0, number, label, recipient, attention, dests))
        return false;
    listText = dests.back().Number;
    return true;
}

std::vector<TFaxDestMerged> MergePickedFaxDests(int tipo, const TElementi& picked, TArFaxDest& dests)
{
    TArFaxDest taken;
    ResultListToFaxDest(tipo, picked, taken);
    std::vector<TFaxDestMerged> merged;
    for (TArFaxDestEle& dest : taken) {
        TFaxDestMerged line;
        const int listed = FindFaxDest(dests, dest.Number);
        if (listed >= 0) {
            line.Index = listed;
            dests[static_cast<std::size_t>(listed)] = std::move(dest);
        } else {
            line.Index = static_cast<int>(dests.size());
            line.Appended = true;
            line.ListText = FormatNumberWithName(dest.Number, orv::chars::trim(dest.Label));
            dests.push_back(std::move(dest));
        }
        merged.push_back(std::move(line));
    }
    return merged;
}

} // namespace orv::fax
