#pragma once

#include <QCheckBox>
#include <QPushButton>
#include <QString>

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

} // namespace orv::ui
