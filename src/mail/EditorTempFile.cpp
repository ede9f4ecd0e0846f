/*
 * Keeps the path of one temporary HTML file for the whole process, created empty on the first
 * request and handed out again until it is removed. An empty path means that no file could be
 * created; the next request tries again.
 */
#include "EditorTempFile.h"

#include "Errors.h"
#include "Paths.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace orv::mail {

namespace {

std::string& currentFile()
{
    static std::string file;
    return file;
}

std::string createFile()
{
    try {
        const fs::path folder = orv::paths::privateTempFolder();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path file =
                folder / ("BX" + std::to_string(QRandomGenerator::global()->bounded(2147483647)) + ".html");
            // O_EXCL fails on a name already taken, and the loop then draws another.
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::close(fd);
                return file.string();
            }
        }
    } catch (const EOrvanto&) {
        // No private folder: no file.
    }
    return {};
}

} // namespace

const std::string& EditorTempHtmlFile()
{
    std::string& file = currentFile();
    if (file.empty())
        file = createFile();
    return file;
}

void RemoveEditorTempHtmlFile()
{
    std::string& file = currentFile();
    if (file.empty())
        return;
    std::error_code ec;
    fs::remove(file, ec);
    // Forgotten even when the removal failed; references handed out earlier now read empty.
    file.clear();
}

} // namespace orv::mail
