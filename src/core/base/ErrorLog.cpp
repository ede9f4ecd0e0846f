/*
 * Builds one line from the time, the program's title and version and a failure's text, and appends
 * it to a file in the state folder. WriteErrorLog flattens the text before it adds its own line
 * feed, then drops appendLogLine's result.
 */
#include "ErrorLog.h"

#include "AppInfo.h"
#include "Paths.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace orv::app {

std::filesystem::path errorLogFile()
{
    return orv::paths::stateFolder() / (programName() + "LogErr.txt");
}

AnsiString errorLogStamp(TDateTime when)
{
    const auto date = orv::dt::DecodeDate(when);
    const auto time = orv::dt::DecodeTime(when);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d - %02d:%02d:%02d  ", date.day, date.month, date.year,
                  time.hour, time.min, time.sec);
    return stamp;
}

AnsiString oneLogLine(std::string_view text)
{
    AnsiString line;
    line.reserve(text.size());
    // Each character is replaced one for one, so a CR LF pair gives two dashes: "a\r\nb" becomes
    // "a--b".
    for (char c : text)
        line.push_back(c == '\r' || c == '\n' ? '-' : c);
    return line;
}

bool appendLogLine(const std::filesystem::path& file, std::string_view line, unsigned mode) noexcept
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
        return false;
    // write() may take fewer bytes than it was given, so the loop goes on from the first unwritten
    // byte; an error or a zero count ends it and the result is false.
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == line.size();
}

} // namespace orv::app

void WriteErrorLog(const AnsiString& text) noexcept
{
    try {
        AnsiString line = orv::app::errorLogStamp(orv::dt::Now()) + orv::app::applicationTitle() + " (Versione " +
                          orv::app::Version + ") " + orv::app::oneLogLine(text) + "\n";
        (void)orv::app::appendLogLine(orv::app::errorLogFile(), line);
    } catch (...) {
        // The log is the last resort of error reporting: failing to write it must not add a failure.
    }
}
