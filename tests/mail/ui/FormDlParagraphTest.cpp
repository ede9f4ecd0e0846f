/*
 * Checks the paragraph format dialog, whose alignment and list choices are separate radio groups,
 * read by index even after the dialog has closed.
 */
#include "FormDlParagraph.h"

#include "BXRadioGroup.h"
#include "DialogChecks.h"

#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

using namespace orv::test::maildialogs;
using orv::test::waitUntil;

namespace {

TEST(FormDlParagraph, Window)
{
    // "&centrato " and "&Conferma" share their letter as the window always had them.
    checkDialog([] { return new TFrmDlParagraph; },
                {QStringLiteral("Formato paragrafo"),
                 {QStringLiteral("a &sinistra"), QStringLiteral("elenco &numerato"), QStringLiteral("btConferma"),
                  QStringLiteral("btAnnulla")},
                 "btConferma", {.allowedClashes = {{QStringLiteral("&centrato "), QStringLiteral("&Conferma")}}}});
}

TEST(FormDlParagraph, NoAlignmentAndNoListPreselected)
{
    TFrmDlParagraph dialog;
    // An index of -1 means that no button is checked, so an untouched alignment can be told from a
    // chosen one. The list group starts on a real entry, index 2.
    EXPECT_EQ(dialog.edAlign->ItemIndex(), -1);
    EXPECT_EQ(dialog.edElenchi->ItemIndex(), 2);
}

TEST(FormDlParagraph, ReturnsTheChoices)
{
    TFrmDlParagraph dialog;
    showActive(dialog);
    // Index 1 differs from both presets, -1 and 2, so each click has to take effect for the checks
    // to pass.
    QTest::mouseClick(dialog.edAlign->Button(1), Qt::LeftButton);
    QTest::mouseClick(dialog.edElenchi->Button(1), Qt::LeftButton);
    EXPECT_EQ(dialog.edAlign->ItemIndex(), 1);
    EXPECT_EQ(dialog.edElenchi->ItemIndex(), 1);
    // Sent to whichever widget the clicks left focused; Return must confirm the dialog from there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.edAlign->ItemIndex(), 1);
}

} // namespace
