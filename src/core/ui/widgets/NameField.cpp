/*
 * Checks a typed name for blankness first, then for its characters, and reports only the first
 * failure.
 */
#include "NameField.h"

#include "AppMessageBox.h"
#include "TextQt.h"

#include <QLineEdit>

namespace orv::ui {

bool acceptName(QLineEdit* edit, QWidget* owner)
{
    const QString typed = edit->text();
    const char* refusal = nullptr;
    if (typed.trimmed().isEmpty())
        refusal = "Il nome è un campo obbligatorio.";
    else if (!orv::text::fitsWin1252(typed))
        refusal = "Il nome contiene caratteri non consentiti: usare solo lettere, cifre e simboli dell'alfabeto "
                  "latino.";
    // Acceptance leaves the field as typed, blanks at the ends included.
    if (!refusal)
        return true;
    AppMessageBox(refusal, MsgBoxFlags::Error, owner);
    edit->setFocus();
    return false;
}

} // namespace orv::ui
