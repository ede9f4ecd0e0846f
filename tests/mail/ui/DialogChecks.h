#pragma once

// What every dialog of the editor is checked for, as a keyboard user meets it: caption, first
// focus and tab order, the default button, and the window check every window passes.

#include "Waits.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace orv::test::maildialogs {

using orv::test::WindowCheckOptions;
using orv::test::passesWindowCheck;

using orv::test::showActive;

inline QString nameOf(const QWidget* w)
{
    if (!w)
        return QStringLiteral("<none>");
    if (!w->objectName().isEmpty())
        return w->objectName();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    return QString::fromLatin1(w->metaObject()->className());
}

// The widgets Tab visits from the first focus, until it comes back.
inline QStringList tabChain(QWidget& window)
{
    QStringList chain;
    QWidget* first = QApplication::focusWidget();
    for (int i = 0; i < 40; ++i) {
        chain.append(nameOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == first || !window.isAncestorOf(QApplication::focusWidget()))
            break;
    }
    return chain;
}

struct DialogExpectations {
    QString caption;
    QStringList chain;            // from the first focus, in visual order
    const char* defaultButton;    // nullptr: the dialog has none
    WindowCheckOptions check{};   // what the dialog's own design prescribes to the window check
};

// The dialog's caption, its exact tab chain and default button, then the window check every window
// passes (accelerators, texts not cut at 12 pt, OK default, Esc cancels).
inline void checkDialog(const std::function<QDialog*()>& make, const DialogExpectations& c)
{
    std::unique_ptr<QDialog> dialog(make());
    showActive(*dialog);

    EXPECT_EQ(dialog->windowTitle(), c.caption);
    EXPECT_EQ(tabChain(*dialog), c.chain);
    if (c.defaultButton) {
        auto* ok = child<QPushButton>(*dialog, c.defaultButton);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(ok->isDefault());
    }
    dialog->hide();
    std::unique_ptr<QDialog> fresh(make());
    EXPECT_TRUE(passesWindowCheck(*fresh, c.check));
}

} // namespace orv::test::maildialogs
