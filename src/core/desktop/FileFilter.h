#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace orv::files {

// A file-type filter of the file dialogs in Qt's form, with where each entry came from.
struct NameFilters {
    QStringList filters;    // "Documenti TIFF (*.tif *.tiff)"
    QStringList descriptions;   // "Documenti TIFF", as a dialog hiding the patterns names it
    QList<int> origins;     // 1-based position of each entry's pair in the original text
};

// "desc|pattern;pattern|desc|pattern" → one "desc (pattern pattern)" per pair. A pair without a
// pattern is dropped; "*.*" (every file) becomes "*", since names without a dot count too.
[[nodiscard]] NameFilters convertFileFilter(const QString& filter);

} // namespace orv::files

namespace orv::edit {

// Where a click in a masked field leaves the caret: after the text without its surrounding
// blanks, or at the start when that is a single character (an empty field showing only a
// separator of its mask).
[[nodiscard]] int maskEditCaretPosition(const QString& text);

} // namespace orv::edit
