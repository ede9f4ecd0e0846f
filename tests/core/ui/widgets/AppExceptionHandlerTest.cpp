/*
 * Checks what happens to an exception that escapes a guarded action, and how the main window's
 * caption is put together. runGuarded turns a throw into false; a fatal one is shown once, logged
 * and ends the event loop, while a change refused by the server is only told to the user. The
 * tests read the outcome from the recorded boxes, the log file, the FatalErrorShown flag and the
 * loop's exit status. That flag and the caption variables are globals, so each test must put them
 * back.
 */
#include "AppExceptionHandler.h"
#include "AppInfo.h"
#include "CurrentUser.h"
#include "ErrorLog.h"
#include "FatalErrorRecorder.h"
#include "MainCaption.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "TempHome.h"

#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class ExceptionHandler : public ::testing::Test {
protected:
    // The flag silences every fatal error after the first, so one left set would hide the box the
    // next test expects.
    void SetUp() override { FatalErrorShown = false; }
    void TearDown() override { FatalErrorShown = false; }

    // Runs the event loop and returns its exit status: 1 when the handler asked to quit, 99 when
    // nothing ended it.
    static int runEventLoop()
    {
        // Bounds the wait at two seconds: a loop that nobody ends would otherwise hang the test.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(2000);
        return QCoreApplication::exec();
    }

    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
};

TEST_F(ExceptionHandler, FirstExceptionIsShownLoggedAndEndsTheProgram)
{
    EXPECT_FALSE(orv::ui::runGuarded([]() -> bool { throw EOrvanto("Connessione persa.\r\nDettagli"); }));
    EXPECT_TRUE(FatalErrorShown);
    // Still returns false, but adds neither a box nor a log line because the flag is already set.
    EXPECT_FALSE(orv::ui::runGuarded([]() -> bool { throw std::runtime_error("seconda"); }));

    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Connessione persa.\r\nDettagli");
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    const std::string log = orv::test::readFile(orv::app::errorLogFile());
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    // Each of the two line-break characters is logged as a dash, so "\r\n" becomes "--" and the
    // entry stays on one line.
    EXPECT_NE(log.find("Orvanto (Versione 1.8.3 D) Connessione persa.--Dettagli\n"), std::string::npos);
    // Qt ignores an exit request made while no loop runs, so the handler's request must still be
    // pending when this loop starts.
    EXPECT_EQ(runEventLoop(), 1);
}

TEST_F(ExceptionHandler, UnknownExceptionsAreCaughtToo)
{
    // An int is not a std::exception and has no message, hence the generic text.
    EXPECT_FALSE(orv::ui::runGuarded([]() -> bool { throw 42; }));
    EXPECT_EQ(boxes.lastText(), "Errore sconosciuto.");
    EXPECT_TRUE(orv::ui::runGuarded([] { return true; }));
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(runEventLoop(), 1);
}

TEST_F(ExceptionHandler, RecorderTakesEveryCallAndTheProgramGoesOn)
{
    {
        orv::test::FatalErrorRecorder fatal;
        EXPECT_FALSE(orv::ui::runGuarded([]() -> bool { throw EOrvanto("Prima."); }));
        EXPECT_FALSE(orv::ui::runGuarded([]() -> bool { throw 42; }));
        EXPECT_EQ(fatal.messages(), (std::vector<AnsiString>{"Prima.", "Errore sconosciuto."}));
        EXPECT_FALSE(FatalErrorShown);
        EXPECT_EQ(boxes.count(), 0u);
        EXPECT_EQ(runEventLoop(), 99);
    }
    // Gone, the program's own handler is back.
    EXPECT_FALSE(orv::ui::runGuarded([]() -> bool { throw EOrvanto("Dopo."); }));
    EXPECT_EQ(boxes.lastText(), "Dopo.");
    EXPECT_EQ(runEventLoop(), 1);
}

// A change the server turned away wrote nothing: it is told, never logged as fatal, and the
// program goes on, however often it comes.
TEST_F(ExceptionHandler, ARefusedChangeIsToldAndTheProgramGoesOn)
{
    orv::test::FatalErrorRecorder fatal;
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(orv::ui::runGuarded([]() -> bool { throw EMySqlRefused(ModificaNonFatta, 1213); }));
    // The same refusal from a routine that does not repeat: the server's own text is not shown.
    EXPECT_FALSE(orv::ui::runGuarded([]() -> bool {
        throw EMySqlError("1213 - Deadlock found when trying to get lock; try restarting transaction", 1213);
    }));
    QWidget window;
    EXPECT_FALSE(orv::ui::tellRefusedChange(&window, [] { throw EMySqlRefused(ModificaNonFatta, 1205); }));
    EXPECT_TRUE(orv::ui::tellRefusedChange(&window, [] {}));
    // 1146 is not a refusal, so tellRefusedChange lets the exception through and shows nothing.
    EXPECT_THROW(orv::ui::tellRefusedChange(&window, [] { throw EMySqlError("Tabella mancante", 1146); }),
                 EMySqlError);

    EXPECT_FALSE(fatal.reached()) << fatal.textUtf8();
    EXPECT_FALSE(FatalErrorShown);
    // Two from the loop, one from the plain error with code 1213 and one from the 1205 refusal.
    // The successful call and the 1146 error add none.
    ASSERT_EQ(boxes.count(), 4u);
    for (const auto& shown : boxes.shown()) {
        EXPECT_EQ(shown.text, "La modifica non è stata fatta perché un'altra postazione sta usando gli stessi dati. "
                              "Riprovare più tardi.");
        EXPECT_EQ(shown.flags, MsgBoxFlags::Error);
    }
    // Only tellRefusedChange was given a window, and its box came last.
    EXPECT_EQ(boxes.shown().back().owner, &window);
    EXPECT_EQ(runEventLoop(), 99);
}

TEST(MainCaption, ShowsTitleVersionAndUser)
{
    CurrUserName = "Mario Rossi";
    CaptionSet = false;
    QWidget window;
    SetMainCaption(&window, true);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Orvanto 1.8.3 D - Utente: Mario Rossi"));
    EXPECT_TRUE(CaptionSet);
    // With false the version is left out of the caption.
    CurrUserName = "Niccolò";
    SetMainCaption(&window, false);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Orvanto - Utente: Niccolò"));
    CurrUserName.clear();
    CaptionSet = false;
}

} // namespace
