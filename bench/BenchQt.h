#pragma once

// What a benchmark that opens windows sets before its QApplication exists: the offscreen platform
// unless one is chosen, Qt WebEngine without its sandbox, and the shared OpenGL contexts WebEngine
// needs.

#include <QCoreApplication>
#include <QtGlobal>

namespace orv::bench {

inline void prepareWindowBench()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace orv::bench
