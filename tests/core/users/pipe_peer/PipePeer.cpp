// A running copy for the two-process hand-off test: serves the instance socket of the user's
// runtime folder, answering with the user ID given as its argument, says "ready" on standard output
// and ends when its standard input closes (or after a minute, should the test die first).
#include "InstancePipe.h"

#include "Paths.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    orv::paths::ensureRuntimeFolder();
    QCoreApplication app(argc, argv);
    const int user = argc > 1 ? std::atoi(argv[1]) : -1;
    TPipeServer server(nullptr, [](const AnsiString& text) { std::fprintf(stderr, "%s\n", text.c_str()); },
                       [user] { return user; });
    if (!server.start())
        return 2;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
