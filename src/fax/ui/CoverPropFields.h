#pragma once

#include "BXDialogs.h"
#include "CoverPages.h"
#include "FormGeneric.h"
#include "NamedControls.h"
#include "TextQt.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QString>

#include <cstdint>

// The size fields the property dialogs of the cover designer share: four digits of tenths of a
// millimetre, the caret placed after the text on a click.
namespace orv::fax::ui {

inline QLineEdit* numberField(TFrmGenericDialog* dialog, const char* name, std::int32_t value)
{
    auto* edit = orv::ui::namedLineEdit(dialog, name);
    edit->setInputMask(QStringLiteral("9999; "));
    edit->setText(QString::number(value));
    edit->setModified(false);
    orv::ui::keepCharsVisible(edit, 5);
    dialog->AssignMaskEditMouseDown(edit);
    return edit;
}

// The typed number into `value`; a field the user left alone keeps the value as it was (so a value
// wider than the field, from another workstation's layout, is not cut), a non-number too.
inline void readNumber(const QLineEdit* edit, std::int32_t& value)
{
    if (!edit->isModified())
        return;
    int v = value;
    // As shown: a gap left between digits makes it no number, where text() would close it up.
    ReadIntIfValid(v, orv::text::toWin1252(edit->displayText()));
    value = v;
}

// A small framed square showing a colour.
inline QLabel* colourSample(QWidget* parent, const char* name)
{
    auto* sample = new QLabel(parent);
    sample->setObjectName(QString::fromLatin1(name));
    sample->setFixedSize(24, 24);
    sample->setFrameShape(QFrame::Box);
    sample->setAutoFillBackground(true);
    return sample;
}

inline void showColour(QLabel* sample, const QColor& colour)
{
    QPalette palette = sample->palette();
    palette.setColor(QPalette::Window, colour);
    sample->setPalette(palette);
}

// The colour dialog on `colour`; true (and the choice in `colour`) when confirmed.
inline bool chooseColour(QWidget* owner, QColor& colour)
{
    TBXColorDialog dialog(owner);
    dialog.Color = colour;
    if (!dialog.Execute())
        return false;
    colour = dialog.Color;
    return true;
}

} // namespace orv::fax::ui
