#pragma once

// What every dialog of the editor is checked for, as a keyboard user meets it: caption, first
// focus and tab order, accelerators, the default button, room for every text (also with a 12 pt
// font) and Escape.

#include "Waits.h"
#include "WindowDriving.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace orv::test::maildialogs {

// Shows a window and waits until it has the keyboard.
inline void showActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow() && QApplication::focusWidget(); }));
}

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

// The accelerator letters of the window's buttons, group titles and buddy labels, with the texts
// that carry them; a label without buddy may not show a "&".
inline std::multiset<QChar> accelerators(QWidget& window, QStringList& badLabels)
{
    std::multiset<QChar> letters;
    auto add = [&](const QString& text) {
        for (int i = 0; i + 1 < text.size(); ++i) {
            if (text.at(i) != u'&')
                continue;
            if (text.at(i + 1) != u'&')
                letters.insert(text.at(i + 1).toLower());
            ++i;
        }
    };
    for (auto* b : window.findChildren<QAbstractButton*>())
        add(b->text());
    for (auto* g : window.findChildren<QGroupBox*>())
        add(g->title());
    for (auto* l : window.findChildren<QLabel*>()) {
        if (l->buddy())
            add(l->text());
        else if (l->textFormat() != Qt::PlainText && l->text().contains(u'&'))
            badLabels.append(l->text());
    }
    return letters;
}

// No text is cut: every button, label and group title gets at least the room its text asks for.
inline void expectNothingCut(QWidget& window)
{
    window.adjustSize();
    for (auto* w : window.findChildren<QWidget*>()) {
        const auto* label = qobject_cast<QLabel*>(w);
        if (!w->isVisible() || (label && label->wordWrap()))
            continue;
        if (qobject_cast<QAbstractButton*>(w) || label || qobject_cast<QGroupBox*>(w)) {
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << nameOf(w).toStdString();
        }
    }
}

struct DialogExpectations {
    QString caption;
    QStringList chain;            // from the first focus, in visual order
    const char* defaultButton;    // nullptr: the dialog has none
    QString allowedTwice;         // accelerator letters the window uses twice on purpose
};

inline void checkDialog(const std::function<QDialog*()>& make, const DialogExpectations& c)
{
    {
        std::unique_ptr<QDialog> dialog(make());
        showActive(*dialog);

        EXPECT_EQ(dialog->windowTitle(), c.caption);
        EXPECT_EQ(tabChain(*dialog), c.chain);

        QStringList badLabels;
        const auto letters = accelerators(*dialog, badLabels);
        EXPECT_TRUE(badLabels.isEmpty()) << badLabels.join(u'|').toStdString();
        for (const QChar l : letters) {
            if (letters.count(l) > 1) {
                EXPECT_TRUE(c.allowedTwice.contains(l)) << "accelerator used twice: " << QString(l).toStdString();
            }
        }

        if (c.defaultButton) {
            auto* ok = child<QPushButton>(*dialog, c.defaultButton);
            ASSERT_TRUE(ok);
            EXPECT_TRUE(ok->isDefault());
        }

        expectNothingCut(*dialog);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    }

    const QFont previous = QApplication::font();
    QFont large = previous;
    large.setPointSize(12);
    QApplication::setFont(large);
    std::unique_ptr<QDialog> dialog(make());
    dialog->show();
    expectNothingCut(*dialog);
    dialog->close();
    QApplication::setFont(previous);
}

} // namespace orv::test::maildialogs
