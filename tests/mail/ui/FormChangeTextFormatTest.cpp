/*
 * Checks that the text format dialog is built so that the cautious choice is the default:
 * "Annulla" has the first focus and the option to save as default starts unchecked.
 */
#include "FormChangeTextFormat.h"

#include "DialogChecks.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

using namespace orv::test::maildialogs;
using orv::test::waitUntil;

namespace {

TEST(FormChangeTextFormat, Window)
{
    // "Annulla" has the first focus, so the chain starts there and wraps.
    checkDialog([] { return new TFrmChangeTextFormat; },
                {QStringLiteral("Cambio formato del testo del messaggio"),
                 {QStringLiteral("btAnnulla"), QStringLiteral("edSaveAsDefault"), QStringLiteral("btConferma")},
                 "btAnnulla", {.firstFocus = QStringLiteral("btAnnulla"), .defaultButton = QStringLiteral("btAnnulla")}});
}

TEST(FormChangeTextFormat, DefaultIsNotSaved)
{
    TFrmChangeTextFormat dialog;
    EXPECT_FALSE(dialog.edSaveAsDefault->isChecked());
}

TEST(FormChangeTextFormat, HastyEnterKeepsTheTextFormat)
{
    TFrmChangeTextFormat dialog;
    showActive(dialog);
    // The key goes to whichever widget has the focus, not to a named button, so the test fails if
    // the initial focus ever moves to "btConferma".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace
