#pragma once

// The destinations of a send-fax or send-SMS dialog with the texts of their list box, kept in step:
// a typed number added, a picker's recipients merged, an entry removed, and the hints of the list.

#include "Errors.h"
#include "FaxDocs.h"

#include <optional>
#include <string_view>
#include <vector>

namespace orv::fax {

// How destinations given by the caller are listed.
enum class TDestListStyle {
    NameNumber,   // "name <number>" (FormatNumberWithName)
    LabelDashNumber,  // "Label - Number", the number alone without a label
};

class TFaxDestList {
public:
    // `tipo`: the delivery kind looked up for typed numbers, 1 fax, 2 mobile.
    explicit TFaxDestList(int tipo) : m_tipo(tipo) {}

    [[nodiscard]] const TArFaxDest& dests() const noexcept { return m_dests; }
    [[nodiscard]] const std::vector<AnsiString>& texts() const noexcept { return m_texts; }
    [[nodiscard]] int count() const noexcept { return static_cast<int>(m_dests.size()); }

    // Replaces the whole list with the caller's destinations, listed in `style`.
    void assign(const TArFaxDest& given, TDestListStyle style);

    // A typed number through AddFaxDest (trimmed, not known valid, no contact, empty texts), which
    // reports a number it cannot read. Listed as the resulting number. The index of the new entry,
    // or -1 when nothing was added (unreadable, empty or already listed).
    int addTyped(std::string_view typed);

    // The recipients a picker returned: each one whose number is not listed yet is appended and
    // listed as "label <number>"; one whose number is listed replaces that entry, its text kept.
    // The index of the last entry (-1 for an empty list).
    int merge(const TArFaxDest& picked);

    // The recipients of a picker's result tree (ResultListToFaxDest of this list's kind), merged.
    int mergePicked(const TElementi& elementi);

    // Removes entry `index`; the index to select afterwards: the same position, or the new last
    // entry when the last one went (-1 when the list is empty or `index` is out of range).
    int remove(int index);

    // The cover texts of entry `index`, stored trimmed (nothing for an index out of range).
    void setRecipient(int index, std::string_view text);
    void setAttention(int index, std::string_view text);

private:
    int m_tipo;
    TArFaxDest m_dests;
    std::vector<AnsiString> m_texts;
};

// The hint of the destination list when a mouse button is released over it: with the right button
// "Numero di destinatari: " and the count, with the left one the selected entry's text (`selected`
// -1: no hint).
[[nodiscard]] std::optional<AnsiString> DestListHint(bool rightButton, const TFaxDestList& list, int selected);
// The hint shown at (x0, y0) is hidden once the mouse is more than 20 pixels away along either axis.
[[nodiscard]] bool DestListHintGone(int x0, int y0, int x, int y) noexcept;

} // namespace orv::fax
