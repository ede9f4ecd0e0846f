#pragma once

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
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
