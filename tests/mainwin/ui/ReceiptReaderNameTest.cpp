/*
 * Opens the notification dialog twice through its static question, once confirmed and once
 * escaped, and checks the optional name that comes back.
 */
#include "FormDlSendHardNotification.h"

#include "MessageBoxRecorder.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The name typed before OK, or the dialog cancelled: what the question gives back.
TEST(ReceiptReaderName, ComesFromTheDialog)
{
    orv::test::MessageBoxRecorder boxes;
    // The handler is armed first because the question below blocks until the dialog closes.
    orv::test::whenModal<TFrmDlSendHardNotification>([](TFrmDlSendHardNotification& d) {
        EXPECT_TRUE(orv::test::passesWindowCheck(d));
        orv::test::fill(d.edNomeLettoDa, QStringLiteral(" Niccolò Rossi "));
        QTest::mouseClick(d.btOK, Qt::LeftButton);
    });
    EXPECT_EQ(TFrmDlSendHardNotification::AskReceiptReaderName(nullptr), std::optional<AnsiString>("Niccolò Rossi"));

    orv::test::whenModal<TFrmDlSendHardNotification>([](TFrmDlSendHardNotification& d) {
        orv::test::fill(d.edNomeLettoDa, QStringLiteral("Mario"));
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    // "Mario" was typed before Escape, so cancelling discards the text instead of returning it or
    // an empty name.
    EXPECT_EQ(TFrmDlSendHardNotification::AskReceiptReaderName(nullptr), std::nullopt);
    EXPECT_EQ(boxes.count(), 0u);
}

} // namespace
