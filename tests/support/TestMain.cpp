// The main() of every test program: a QApplication on the offscreen platform, so that logic and
// window tests run alike on machines without a display (test discovery runs the program too).
#include "Paths.h"
#include "Terminals.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// A test whose last visible window closes outside an event loop makes Qt quit the application: the
// quit then stays pending and every later modal dialog's exec() returns at once, in whichever test
// comes next. Each test starts with no such quit left over.
class ClearPendingQuit : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
};

} // namespace

int main(int argc, char** argv)
{
    // CI and ssh sessions have no runtime folder: a private one instead of Qt's warning.
    orv::paths::ensureRuntimeFolder();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The runs on a real display (*.x11) need the X server that scripts/test.sh starts.
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "No X display (DISPLAY is not set): the cases of a real display are skipped.\n");
        return qEnvironmentVariableIsSet("CI") ? 1 : 0;
    }
    // The X server of the tests has no graphics card: the page's GL compositing runs on emulated GL,
    // whose command buffers a busy machine sometimes fails to create, and the page then stops
    // answering. The page is drawn in software instead (a run may set its own flags).
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt WebEngine (the HTML edit control) needs it before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // A process that a test started as one of several terminals runs its routine only.
    if (const auto code = orv::test::runTerminalRoutineIfAsked())
        return *code;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ClearPendingQuit);
    return RUN_ALL_TESTS();
}
