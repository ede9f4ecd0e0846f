/*
 * Checks the warning shown when an attachment is opened: its window, the choice it starts on and
 * the change of choice from the keyboard.
 */
#include "FormDlMsgOpenAttach.h"

#include "BXRadioGroup.h"
#include "DialogChecks.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

using namespace orv::test::maildialogs;
using orv::test::waitUntil;

namespace {

TEST(FormDlMsgOpenAttach, Window)
{
    checkDialog([] { return new TFrmDlMsgOpenAttach; },
                {QStringLiteral("Avviso apertura allegato"),
                 {QStringLiteral("&Salva file su disco"), QStringLiteral("btConferma"), QStringLiteral("btAnnulla")},
                 "btConferma", {}});
}

TEST(FormDlMsgOpenAttach, SavingIsPreselected)
{
    TFrmDlMsgOpenAttach dialog;
    EXPECT_EQ(dialog.rgTipoApertura->ItemIndex(), 1);
}

TEST(FormDlMsgOpenAttach, ChoiceByAccelerator)
{
    TFrmDlMsgOpenAttach dialog;
    showActive(dialog);
    // The group starts at 1, so reaching 0 proves that Alt+R was handled. The dialog is made
    // active first, as shortcuts need an active window.
    QTest::keyClick(&dialog, Qt::Key_R, Qt::AltModifier);   // "Ap&ri file"
    EXPECT_TRUE(waitUntil([&] { return dialog.rgTipoApertura->ItemIndex() == 0; }));
}

} // namespace
