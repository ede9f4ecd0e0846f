/*
 * Drives the find, link and image dialogs of the HTML editor as shown windows, with simulated
 * typing and clicks, and reads the outcome from their focus, visibility, title and result. Each
 * test builds its own dialog and makes it active before anything else, because keyboard focus
 * depends on the active window. Two of the tests check that confirming with unusable input keeps
 * the dialog open, and that the same dialog then accepts good input.
 */
#include "HtmlEditDialogs.h"

#include "MessageBoxRecorder.h"
#include "TempHome.h"
#include "Waits.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using orv::test::showActive;
using orv::test::waitUntil;

namespace {


TEST(HtmlEditDialogs, FindPassesTheWindowCheck)
{
    TFrmHtmlFind dialog;
    showActive(dialog);
    EXPECT_TRUE(orv::test::passesWindowCheck(dialog, {.defaultButton = QStringLiteral("btTrova")}));
    EXPECT_EQ(QApplication::focusWidget(), dialog.edFind);
}

TEST(HtmlEditDialogs, FindNeedsAText)
{
    TFrmHtmlFind dialog;
    showActive(dialog);
    QTest::keyClick(dialog.edFind, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClicks(dialog.edFind, QStringLiteral("cerca"));
    QTest::keyClick(dialog.edFind, Qt::Key_Return);
    // Polls for the dialog to hide, so the test does not depend on it closing within the key event
    // itself.
    EXPECT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(HtmlEditDialogs, LinkPassesTheWindowCheck)
{
    TFrmHtmlLink dialog;
    showActive(dialog);
    EXPECT_TRUE(orv::test::passesWindowCheck(dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Collegamento ipertestuale"));
}

TEST(HtmlEditDialogs, ImagePassesTheWindowCheck)
{
    TFrmHtmlImage dialog;
    showActive(dialog);
    EXPECT_TRUE(orv::test::passesWindowCheck(dialog));
}

TEST(HtmlEditDialogs, ImageRefusesWhatIsNotAPicture)
{
    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
    // Plain text under a .png name: the path exists and the extension fits, so only the content
    // can cause the refusal.
    orv::test::writeFile(home.root() / "finta.png", "non è un'immagine");
    QImage(3, 3, QImage::Format_RGB32).save(QString::fromStdString((home.root() / "vera.png").string()));
    TFrmHtmlImage dialog;
    showActive(dialog);

    dialog.edFile->setText(QString::fromStdString((home.root() / "finta.png").string()));
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(dialog.isVisible());

    dialog.edFile->setText(QString::fromStdString((home.root() / "vera.png").string()));
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    // The count is cumulative, so staying at 1 means the real picture raised no second box.
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
