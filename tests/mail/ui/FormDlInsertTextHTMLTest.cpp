/*
 * Checks the dialog for inserting HTML text: its title, named controls and default button, and
 * that script removal starts switched off.
 */
#include "FormDlInsertTextHTML.h"

#include "DialogChecks.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

using namespace orv::test::maildialogs;
using orv::test::waitUntil;

namespace {

TEST(FormDlInsertTextHTML, Window)
{
    checkDialog([] { return new TFrmDlInsertTextHTML; },
                {QStringLiteral("Inserisci testo HTML"),
                 {QStringLiteral("edHTML"), QStringLiteral("edRemoveTagScript"), QStringLiteral("btConferma"),
                  QStringLiteral("btAnnulla")},
                 "btConferma", {}});
}

TEST(FormDlInsertTextHTML, ScriptsKeptUnlessAsked)
{
    TFrmDlInsertTextHTML dialog;
    // Read before the dialog is ever shown, so this is the state left by the constructor.
    EXPECT_FALSE(dialog.edRemoveTagScript->isChecked());
}

} // namespace
