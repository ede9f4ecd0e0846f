/*
 * Checks the dialog that sets the server's clock, from the question it asks to the SETDATE_SERVER
 * request that a simulated server receives. The fixture supplies the database connection, the
 * message box recorder and administrator rights, and one helper enters a fixed date and clicks OK.
 * A test therefore queues its answer to the question, and any scripted server behaviour, before
 * calling that helper. Success closes the dialog; a No or a failed request leaves it open.
 */
#include "ServerFixture.h"

#include "CurrentUser.h"
#include "FormDlSetServerDateTime.h"
#include "MessageBoxRecorder.h"
#include "WindowCheck.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

namespace {

using orv::sim::SimAnswer;
using orv::sim::SimScript;
using orv::test::MessageBoxRecorder;

class ServerClock : public ServerFixture {
protected:
    // The old value is saved in the initialiser list, before the body overwrites the global, and
    // the destructor puts it back for the tests that follow.
    ServerClock() : m_admin(CurrUserIsAdmin) { CurrUserIsAdmin = true; }
    ~ServerClock() override { CurrUserIsAdmin = m_admin; }

    // The dialog on 7 March 2026, 09:05:03, confirmed with OK.
    void setAndConfirm(TFrmDlSetServerDateTime& dialog)
    {
        dialog.edServerDate->setDate(QDate(2026, 3, 7));
        // Single-digit values on purpose: the request must pad them with zeros, as in 2026-03-07
        // 09:05:03.
        dialog.edServerTime->setTime(QTime(9, 5, 3));
        QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    }

    std::unique_ptr<TMySQLClient> conn = orv::test::connectClient(db);
    MessageBoxRecorder boxes;

private:
    bool m_admin;
};

TEST_F(ServerClock, OpensOnTheDatabaseServersTime)
{
    TFrmDlSetServerDateTime dialog(nullptr, conn.get());
    EXPECT_TRUE(orv::test::passesWindowCheck(dialog));
    const QDateTime shown(dialog.edServerDate->date(), dialog.edServerTime->time());
    // Allows just under two minutes either way, and counts on the database server and the test
    // machine showing the same local time.
    EXPECT_LT(std::abs(shown.secsTo(QDateTime::currentDateTime())), 120);
}

TEST_F(ServerClock, NoKeepsItOpenAndSendsNothing)
{
    TFrmDlSetServerDateTime dialog(nullptr, conn.get());
    dialog.show();
    // Queued before the click, because the question is asked and answered while OK is still being
    // handled.
    boxes.answer(MsgBoxAnswer::IDNO);
    setAndConfirm(dialog);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "ATTENZIONE:\r\nconfermare l'impostazione della data e ora del server?");
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::YesNo);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(sim.requests("SETDATE_SERVER").empty());
}

TEST_F(ServerClock, TheServerTakesTheDateWithSeconds)
{
    TFrmDlSetServerDateTime dialog(nullptr, conn.get());
    dialog.show();
    boxes.answer(MsgBoxAnswer::IDYES);
    setAndConfirm(dialog);
    const auto requests = sim.requests("SETDATE_SERVER");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].payload, "2026-03-07 09:05:03");
    // This is the second box; the first was the question answered with Yes.
    EXPECT_EQ(boxes.lastText(), "Impostazione della data e ora del server completata con successo.");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Information);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

struct FailureCase {
    const char* name;
    SimAnswer::Kind kind;
    const char* serverText;   // nullptr: any text
};
class ServerClockFailure : public ServerClock, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ServerClockFailure, IsReportedAndTheDialogStaysOpen)
{
    const FailureCase& c = GetParam();
    SimScript script;
    script.answer.kind = c.kind;
    // With no text given, the script keeps its default and the message is checked by its ending
    // alone.
    if (c.serverText)
        script.answer.text = AnsiString(c.serverText);
    sim.script("SETDATE_SERVER", script);
    // Just the wait for an answer is shortened, so that the silent server is given up on quickly;
    // the other waits keep their patient values. The scoped object below must live until after the
    // click.
    orv::srv::Timeouts quick = patientWaits();
    quick.answer = 300;
    orv::srv::ScopedTimeouts shorter(quick);

    TFrmDlSetServerDateTime dialog(nullptr, conn.get());
    dialog.show();
    boxes.answer(MsgBoxAnswer::IDYES);
    setAndConfirm(dialog);
    // The question comes first and the error second, so a failure is reported exactly once.
    ASSERT_EQ(boxes.count(), 2u);
    const AnsiString suffix = ":\r\nè necessario modificare manualmente la data e ora del server.";
    const AnsiString text = boxes.lastText();
    // Guards the subtraction below, which is unsigned and would wrap round for a shorter text.
    // Being strictly longer also means that some reason stands before the common ending.
    ASSERT_GT(text.size(), suffix.size());
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
    if (c.serverText) {
        // The server's own words must open the message: for the refused case the first 23
        // characters are Privilegi insufficienti.
        EXPECT_EQ(text.substr(0, std::string_view(c.serverText).size()), c.serverText);
    }
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

INSTANTIATE_TEST_SUITE_P(Options, ServerClockFailure, ::testing::Values(
    FailureCase{"refused", SimAnswer::Kind::Error, "Privilegi insufficienti"},
    FailureCase{"silence", SimAnswer::Kind::Silence, nullptr},
    FailureCase{"dropped", SimAnswer::Kind::Drop, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
