/*
 * Checks the error log and the recorder that answers message boxes in tests. The log tests run in
 * a temporary home with a fixed clock, so whole lines can be compared.
 */
#include "AppInfo.h"
#include "ErrorLog.h"
#include "MessageBoxRecorder.h"
#include "ScopedClock.h"
#include "TempHome.h"

#include <gtest/gtest.h>

using orv::test::dateTimeAt;

namespace {

class ErrorLog : public ::testing::Test {
protected:
    orv::test::TempHome home;
    orv::test::ScopedClock clock{dateTimeAt(2024, 3, 5, 14, 7, 9)};
};

// Each carriage return or line feed in the text becomes one dash, so "\r\n" gives "--" and a call
// stays on one line. The clock moves 61 seconds, from 14:07:09 to 14:08:10.
TEST_F(ErrorLog, AppendsOneStampedLinePerCall)
{
    WriteErrorLog("Primo errore\r\nseconda riga");
    clock.advanceSeconds(61);
    WriteErrorLog("Perché\n");
    const auto file = home.stateHome() / "Orvanto" / "OrvantoLogErr.txt";
    EXPECT_EQ(orv::app::errorLogFile(), file);
    EXPECT_EQ(orv::test::readFile(file),
              "05/03/2024 - 14:07:09  Orvanto (Versione 1.8.3 D) Primo errore--seconda riga\n"
              "05/03/2024 - 14:08:10  Orvanto (Versione 1.8.3 D) Perché-\n");
}

TEST_F(ErrorLog, EachProgramWritesItsOwnFile)
{
    orv::app::setProgramName("BXSendFax");
    orv::app::setApplicationTitle("Invio fax");
    WriteErrorLog("x");
    // Name and title belong to the whole program and must be put back for the tests that follow.
    orv::app::setProgramName("Orvanto");
    orv::app::setApplicationTitle("Orvanto");
    EXPECT_EQ(orv::test::readFile(home.stateHome() / "Orvanto" / "BXSendFaxLogErr.txt"),
              "05/03/2024 - 14:07:09  Invio fax (Versione 1.8.3 D) x\n");
    EXPECT_FALSE(std::filesystem::exists(home.stateHome() / "Orvanto" / "OrvantoLogErr.txt"));
}

TEST_F(ErrorLog, UnwritableLogIsSilent)
{
    // A directory in the log file's place makes opening it fail. The call must neither throw nor
    // replace the directory.
    std::filesystem::create_directories(home.stateHome() / "Orvanto" / "OrvantoLogErr.txt");
    EXPECT_NO_THROW(WriteErrorLog("perso"));
    EXPECT_TRUE(std::filesystem::is_directory(home.stateHome() / "Orvanto" / "OrvantoLogErr.txt"));
}

TEST(AppMessageBox, RecorderAnswersFromItsScriptThenWithTheDefault)
{
    // One answer is queued; after it the defaults apply: No, Cancel or OK, depending on the
    // buttons.
    orv::test::MessageBoxRecorder boxes;
    boxes.answer(MsgBoxAnswer::IDYES);
    EXPECT_EQ(AppMessageBox("Confermare eliminazione?", MsgBoxFlags::YesNo), MsgBoxAnswer::IDYES);
    EXPECT_EQ(AppMessageBox("Ancora?", MsgBoxFlags::YesNo), MsgBoxAnswer::IDNO);
    EXPECT_EQ(AppMessageBox("Salvare?", MsgBoxFlags::YesNoCancel), MsgBoxAnswer::IDCANCEL);
    EXPECT_EQ(AppMessageBox("Fatto.", MsgBoxFlags::Information), MsgBoxAnswer::IDOK);
    ASSERT_EQ(boxes.count(), 4u);
    EXPECT_EQ(boxes.shown()[0].text, "Confermare eliminazione?");
    EXPECT_EQ(boxes.shown()[2].flags, MsgBoxFlags::YesNoCancel);
    EXPECT_EQ(static_cast<int>(boxes.shown()[2].flags), 563);
}

TEST(AppMessageBox, RecordersNestAndRestore)
{
    orv::test::MessageBoxRecorder outer;
    {
        orv::test::MessageBoxRecorder inner;
        AppMessageBox("interno", MsgBoxFlags::Warning);
        EXPECT_EQ(inner.count(), 1u);
    }
    // The inner recorder is gone, so this box reaches the outer one. The count of one shows that
    // "interno" was not passed on.
    AppMessageBox("esterno", MsgBoxFlags::Error);
    ASSERT_EQ(outer.count(), 1u);
    EXPECT_EQ(outer.lastText(), "esterno");
}

} // namespace
