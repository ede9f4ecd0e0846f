#include "AppExceptionHandler.h"
#include "AppInfo.h"
#include "CurrentUser.h"
#include "ErrorLog.h"
#include "FatalErrorRecorder.h"
#include "MainCaption.h"
#include "MessageBoxRecorder.h"
#include "TempHome.h"

#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class ExceptionHandler : public ::testing::Test {
protected:
    void SetUp() override { FatalErrorShown = false; }
    void TearDown() override { FatalErrorShown = false; }

    // Runs the event loop and returns its exit status: 1 when the handler asked to quit, 99 when
    // nothing ended it.
    static int runEventLoop()
    {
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
    EXPECT_FALSE(orv::ui::runGuarded([]() -> bool { throw std::runtime_error("seconda"); }));

    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Connessione persa.\r\nDettagli");
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    const std::string log = orv::test::readFile(orv::app::errorLogFile());
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_NE(log.find("Orvanto (Versione 1.8.3 D) Connessione persa.--Dettagli\n"), std::string::npos);
    EXPECT_EQ(runEventLoop(), 1);
}

TEST_F(ExceptionHandler, UnknownExceptionsAreCaughtToo)
{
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

TEST(MainCaption, ShowsTitleVersionAndUser)
{
    CurrUserName = "Mario Rossi";
    CaptionSet = false;
    QWidget window;
    SetMainCaption(&window, true);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Orvanto 1.8.3 D - Utente: Mario Rossi"));
    EXPECT_TRUE(CaptionSet);
    CurrUserName = "Niccolò";
    SetMainCaption(&window, false);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Orvanto - Utente: Niccolò"));
    CurrUserName.clear();
    CaptionSet = false;
}

} // namespace
