#pragma once

// Texts typed into a field on their way into a stored record (the rule editors, the fax windows):
// what the code page cannot keep is refused with a message naming the field.

#include "Errors.h"
#include "NamedControls.h"

#include <QString>

#include <optional>

namespace orv::ui {

// A one-line field named `name` that takes at most `maxLength` characters (0: no limit), for a
// value read with typedLine.
[[nodiscard]] inline QLineEdit* typedLineEdit(QWidget* parent, const char* name, int maxLength)
{
    return namedLineEdit(parent, name, maxLength);
}

// A typed one-line value: only its first line (a paste may bring several), trimmed, at most
// `maxChars` characters. Nothing when it holds a character Windows-1252 lacks, which the stored
// rule could not keep; `refusal` then names the field.
[[nodiscard]] std::optional<AnsiString> typedLine(const QString& text, const QString& fieldName, int maxChars,
                                                  AnsiString& refusal);
// The same for a text of several lines (line breaks kept as CR LF); longer than `maxChars` is refused.
[[nodiscard]] std::optional<AnsiString> typedText(const QString& text, const QString& fieldName, int maxChars,
                                                  AnsiString& refusal);

} // namespace orv::ui
