#pragma once

#include "FormGeneric.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QString>

#include <initializer_list>
#include <utility>

// Controls that carry their given name as object name, so that tests and the window's own code
// find them by it.
namespace orv::ui {

// A push button that leaves Enter to the dialog's default button.
inline QPushButton* namedButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

inline QCheckBox* namedCheckBox(QWidget* parent, const char* name, const QString& caption)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// A one-line field that takes at most `maxLength` characters (0 or less: Qt's own limit).
inline QLineEdit* namedLineEdit(QWidget* parent, const char* name, int maxLength = 0)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

// A label whose Alt letter moves to `buddy`; needed where a form row holds a layout rather than
// the field itself, since only a label with a buddy turns "&" into an accelerator.
inline QLabel* buddyLabel(QWidget* parent, const QString& caption, QWidget* buddy)
{
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

// The same carrying its given name.
inline QLabel* namedBuddyLabel(QWidget* parent, const char* name, const QString& caption, QWidget* buddy)
{
    auto* label = buddyLabel(parent, caption, buddy);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Keeps a field for a short value (a code, a number) wide enough for `chars` capitals of its own
// font, so that a larger font or scale widens it instead of cutting the value.
inline void keepCharsVisible(QLineEdit* edit, int chars)
{
    const int frame = 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    const QMargins margins = edit->textMargins();
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(chars, u'X')) + frame + margins.left()
                          + margins.right() + 8);
}

// A field for a whole number of at most `digits` digits: digits only, wide enough for them, the
// caret after the text when clicked.
inline QLineEdit* numberField(TFrmGenericDialog* dialog, QWidget* parent, const char* name, int digits)
{
    auto* edit = namedLineEdit(parent, name, digits);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    keepCharsVisible(edit, digits);
    dialog->AssignMaskEditMouseDown(edit);
    return edit;
}

// Sets the order Tab follows to the order given (the reading order of the window).
inline void tabOrder(std::initializer_list<QWidget*> widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// The dialog's "OK" (its default button) and "Annulla", named btOK and btAnnulla.
inline std::pair<QPushButton*, QPushButton*> okCancelButtons(QWidget* dialog)
{
    auto* ok = namedButton(dialog, "btOK", QStringLiteral("OK"));
    ok->setDefault(true);
    return {ok, namedButton(dialog, "btAnnulla", QStringLiteral("Annulla"))};
}

// A row of buttons: `left` at the left edge, `right` at the right edge.
inline QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> left, std::initializer_list<QPushButton*> right)
{
    auto* row = new QHBoxLayout;
    for (QPushButton* b : left)
        row->addWidget(b);
    row->addStretch();
    for (QPushButton* b : right)
        row->addWidget(b);
    return row;
}

} // namespace orv::ui
