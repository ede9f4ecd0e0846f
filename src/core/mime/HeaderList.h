#pragma once

#include "Errors.h"

#include <cstddef>
#include <string_view>
#include <vector>

// The header lines of a message or of one of its parts, in order, each held as "Name: value".
// Names are compared without regard to case and several lines of one name are kept (Received,
// extra headers written twice). A folded line is joined to the line it continues when it is added,
// so every entry is one whole header.
class TIdHeaderList {
public:
    // One line as read. A line that starts with a blank or TAB continues the previous one: it is
    // appended after one blank, its first character dropped. A line without a colon is kept as it
    // is and has no name.
    void Add(std::string_view line);
    // The lines of a header block separated by LF or CR LF, up to the first empty line.
    void AddText(std::string_view text);
    // "name: value" appended, even when a line of that name exists.
    void AddValue(std::string_view name, std::string_view value);
    void AddStrings(const TIdHeaderList& other);

    // The value of the first line of that name, without the blanks around it; empty when there is
    // none.
    [[nodiscard]] AnsiString Values(std::string_view name) const;
    // Replaces the first line of that name in its place, or appends one. An empty value removes that
    // line instead, so an empty value never produces a header.
    void SetValue(std::string_view name, std::string_view value);
    [[nodiscard]] bool Contains(std::string_view name) const;

    [[nodiscard]] std::size_t Count() const { return m_lines.size(); }
    [[nodiscard]] bool IsEmpty() const { return m_lines.empty(); }
    // The whole line i.
    [[nodiscard]] const AnsiString& operator[](std::size_t index) const { return m_lines.at(index); }
    [[nodiscard]] AnsiString Names(std::size_t index) const;
    [[nodiscard]] AnsiString ValueFromIndex(std::size_t index) const;
    void Delete(std::size_t index);
    void Clear() { m_lines.clear(); }

    [[nodiscard]] auto begin() const { return m_lines.begin(); }
    [[nodiscard]] auto end() const { return m_lines.end(); }

    // Every line followed by CR LF: the header block as it is written (a value that holds CR LF TAB
    // is written folded there).
    [[nodiscard]] AnsiString Text() const;

private:
    [[nodiscard]] std::ptrdiff_t indexOfName(std::string_view name) const;

    std::vector<AnsiString> m_lines;
};
