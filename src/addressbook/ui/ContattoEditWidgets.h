#pragma once

// Small pieces the contact editor and its address dialog share: a length limit for plain-text
// fields, the text of any kind of text field, and the check that a text can be stored.

#include <QString>

#include <vector>

class QPlainTextEdit;
class QWidget;

namespace orv::addressbook {

// Keeps `edit` at `max` characters at most, cutting what goes beyond where it was typed (a
// plain-text field has no limit of its own).
void limitLength(QPlainTextEdit* edit, int max);

// The text of a line edit, an editable combo box or a plain-text field.
[[nodiscard]] QString fieldText(const QWidget* field);

// Every text is stored in Windows-1252, where any other character would silently become '?': the
// first field of `fields` that holds one is refused with a message naming it (by its label), made
// visible (its tab page chosen) and focused. True when every field can be stored.
[[nodiscard]] bool checkWin1252(const std::vector<QWidget*>& fields, QWidget* owner);

} // namespace orv::addressbook
