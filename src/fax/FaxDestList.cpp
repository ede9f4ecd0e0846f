/*
 * Holds the destinations and their list box texts in two parallel vectors: entry i of one belongs
 * to entry i of the other, so code that adds or removes an entry must change both. Entries come
 * from a caller's list, a typed number or a picker's result. The functions at the end only read
 * the list or compare coordinates.
 */
#include "FaxDestList.h"

#include "SharedHelpers.h"
#include "TextChars.h"

#include <cstdlib>

namespace orv::fax {

namespace {

AnsiString listText(const TArFaxDestEle& dest, TDestListStyle style)
{
    if (style == TDestListStyle::NameNumber)
        return FormatNumberWithName(dest.Number, orv::chars::trim(dest.Label));
    return dest.Label.empty() ? dest.Number : dest.Label + " - " + dest.Number;
}

} // namespace

void TFaxDestList::assign(const TArFaxDest& given, TDestListStyle style)
{
    m_dests = given;
    m_texts.clear();
    for (const TArFaxDestEle& dest : m_dests)
        m_texts.push_back(listText(dest, style));
}

int TFaxDestList::addTyped(std::string_view typed)
{
    AnsiString number = orv::chars::trim(typed);
    AnsiString label;
    AnsiString recipient;
    AnsiString attention;
    // AddFaxDest appends to m_dests itself and may rewrite the number, so the text is added only
    // after it succeeds and is taken from the stored entry.
    if (!AddFaxDest(false, m_tipo, 0, number, label, recipient, attention, m_dests))
        return -1;
    m_texts.push_back(m_dests.back().Number);
    return count() - 1;
}

int TFaxDestList::merge(const TArFaxDest& picked)
{
    for (const TArFaxDestEle& dest : picked) {
        const int at = FindFaxDest(m_dests, dest.Number);
        if (at >= 0) {
            // This also catches a number that occurs twice in `picked`: the later entry replaces
            // the earlier one.
            m_dests[static_cast<std::size_t>(at)] = dest;
        } else {
            m_dests.push_back(dest);
            m_texts.push_back(listText(dest, TDestListStyle::NameNumber));
        }
    }
    return count() - 1;
}

int TFaxDestList::mergePicked(const TElementi& elementi)
{
    TArFaxDest picked;
    ResultListToFaxDest(m_tipo, elementi, picked);
    return merge(picked);
}

int TFaxDestList::remove(int index)
{
    if (index < 0 || index >= count())
        return -1;
    m_dests.erase(m_dests.begin() + index);
    m_texts.erase(m_texts.begin() + index);
    // With three entries, removing index 1 returns 1 and removing index 2 returns 1; removing the
    // only entry returns -1.
    return index < count() ? index : count() - 1;
}

void TFaxDestList::setRecipient(int index, std::string_view text)
{
    if (index >= 0 && index < count())
        m_dests[static_cast<std::size_t>(index)].Recipient = orv::chars::trim(text);
}

void TFaxDestList::setAttention(int index, std::string_view text)
{
    if (index >= 0 && index < count())
        m_dests[static_cast<std::size_t>(index)].Attention = orv::chars::trim(text);
}

std::optional<AnsiString> DestListHint(bool rightButton, const TFaxDestList& list, int selected)
{
    if (rightButton)
        return "Numero di destinatari: " + std::to_string(list.count());
    if (selected < 0 || selected >= list.count())
        return std::nullopt;
    return list.texts()[static_cast<std::size_t>(selected)];
}

bool DestListHintGone(int x0, int y0, int x, int y) noexcept
{
    // The comparison is strict: at a distance of 20 the hint stays, at 21 it goes.
    return std::abs(x - x0) > 20 || std::abs(y - y0) > 20;
}

} // namespace orv::fax
