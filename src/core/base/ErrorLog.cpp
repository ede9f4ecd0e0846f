#include "ErrorLog.h"

#include "AppInfo.h"
#include "DateTime.h"
#include "Paths.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace orv::app {

std::filesystem::path errorLogFile()
{
    return orv::paths::stateFolder() / (programName() + "LogErr.txt");
}

} // namespace orv::app

void WriteErrorLog(const AnsiString& text) noexcept
{
    try {
        const TDateTime now = orv::dt::Now();
        const auto date = orv::dt::DecodeDate(now);
        const auto time = orv::dt::DecodeTime(now);
        char stamp[40];
        std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d - %02d:%02d:%02d  ", date.day, date.month,
                      date.year, time.hour, time.min, time.sec);

        AnsiString line = stamp + orv::app::applicationTitle() + " (Versione " + orv::app::Version + ") ";
        line.reserve(line.size() + text.size() + 1);
        for (char c : text)
            line.push_back(c == '\r' || c == '\n' ? '-' : c);
        line.push_back('\n');

        const std::filesystem::path file = orv::app::errorLogFile();
        // One write on an O_APPEND descriptor keeps lines of concurrent writers whole.
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        std::size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    } catch (...) {
        // The log is the last resort of error reporting: failing to write it must not add a failure.
    }
}
