#pragma once

// The separator and qualifier choices that the import wizard and the export options of delimited
// contact files share: the radio group with "altro" and its one-character field, the qualifier list,
// and the check of the chosen pair.

#include "Errors.h"

#include <QString>

class QComboBox;
class QLineEdit;
class QWidget;
class TBXRadioGroup;

namespace orv::csvui {

inline constexpr int SeparatoreAltro = 4;

// " Valori separati da " ("punto e virgola" chosen) and edSeparaChar ("-", enabled only with "altro").
TBXRadioGroup* separatorGroup(QWidget* parent, QLineEdit*& edSeparaChar);
// "Qualificatore di testo": the double quote, the apostrophe and `blankChoice` ("<nessuno>" or
// "<automatico>"), `chosen` preselected.
QComboBox* qualifierList(QWidget* parent, const QString& blankChoice, int chosen);

// The qualifier chosen (CsvNessunQualificatore for the third choice).
[[nodiscard]] char chosenQualifier(const QComboBox* list);
// The separator chosen, or the error text when "altro" has an empty field or a character equal to
// the qualifier.
[[nodiscard]] bool chosenSeparator(const TBXRadioGroup* group, const QLineEdit* edSeparaChar, char qualifier,
                                   char& separator, AnsiString& error);
// The same for a confirming button: the error is shown (error icon) over `owner` and the focus goes
// to edSeparaChar.
[[nodiscard]] bool confirmedSeparator(QWidget* owner, const TBXRadioGroup* group, QLineEdit* edSeparaChar,
                                      char qualifier, char& separator);

} // namespace orv::csvui
