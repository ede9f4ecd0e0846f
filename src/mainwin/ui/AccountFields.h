#pragma once

// Field helpers of the account editors (e-mail accounts, fax and SMS lines).

#include "AnsiString.h"
#include "NamedControls.h"
#include "TextQt.h"

#include <QLabel>
#include <QLineEdit>

namespace orv::accounts::ui {

// The label of a form row, named `name`, whose Alt letter moves to `buddy`.
inline QLabel* label(QWidget* parent, const char* name, const QString& caption, QWidget* buddy)
{
    auto* l = orv::ui::buddyLabel(parent, caption, buddy);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Shows a stored value; the field counts as unchanged until the user edits it.
inline void setText(QLineEdit* edit, const AnsiString& value)
{
    edit->setText(orv::text::fromWin1252(value));
    edit->setModified(false);
}

} // namespace orv::accounts::ui
