// The main() of every test program: a QApplication on the offscreen platform, so that logic and
// window tests run alike on machines without a display (test discovery runs the program too).
#include "Paths.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // CI and ssh sessions have no runtime folder: a private one instead of Qt's warning.
    orv::paths::ensureRuntimeFolder();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt WebEngine (the HTML edit control) needs it before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
