#pragma once

// Field helpers of the account editors (e-mail accounts, fax and SMS lines).

#include "AnsiString.h"
#include "TextQt.h"

#include <QLineEdit>

namespace orv::accounts::ui {

// Shows a stored value; the field counts as unchanged until the user edits it.
inline void setText(QLineEdit* edit, const AnsiString& value)
{
    edit->setText(orv::text::fromWin1252(value));
    edit->setModified(false);
}

} // namespace orv::accounts::ui
