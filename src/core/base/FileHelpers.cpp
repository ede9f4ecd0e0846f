/*
 * Saves and loads whole files, creates files under names not yet taken, and adjusts path and file
 * name texts. Failures are raised as EOrvanto with a message that names the file or folder, except
 * in CreateFileExclusive: it returns the errno value, by which GetTempPSFileName tells a taken
 * name from a folder it cannot use.
 */
#include "FileHelpers.h"

#include "FolderFiles.h"
#include "Paths.h"
#include "Win1252.h"
#include "WholeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

AnsiString displayName(const std::filesystem::path& file)
{
    return orv::text::utf8ToWin1252(file.string());
}

// "256 MB" for whole megabytes, "1000 byte" otherwise.
std::string sizeText(std::size_t bytes)
{
    constexpr std::size_t mega = std::size_t{1} << 20;
    // Zero is a multiple of `mega` too, hence the second test: 268435456 gives "256 MB", 0 gives
    // "0 byte".
    return bytes % mega == 0 && bytes > 0 ? std::to_string(bytes / mega) + " MB" : std::to_string(bytes) + " byte";
}

// Closes the descriptor on every way out.
struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

void SaveStringToFile(std::string_view bytes, const std::filesystem::path& file)
{
    Fd out{::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (out.fd < 0)
        throw EOrvanto("Impossibile creare il file " + displayName(file));
    // close() can report a write error that came late, so its result counts as well. The exchange
    // sets the descriptor to -1 first, so the destructor does not close it again; when writeAll
    // fails, closing is left to the destructor.
    if (!orv::files::writeAll(out.fd, bytes) || ::close(std::exchange(out.fd, -1)) != 0)
        throw EOrvanto("Impossibile scrivere il file " + displayName(file));
}

AnsiString LoadStringFromFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    AnsiString out;
    switch (orv::fileio::readWholeFile(file, maxBytes, out)) {
    case orv::fileio::ReadStatus::Read:
        return out;
    case orv::fileio::ReadStatus::CannotOpen:
        throw EOrvanto("Impossibile aprire il file " + displayName(file));
    case orv::fileio::ReadStatus::TooLarge:
        throw EOrvanto("Il file " + displayName(file) + " supera la dimensione massima di " + sizeText(maxBytes) +
                       " e non viene letto.");
    case orv::fileio::ReadStatus::NotRegular:
    case orv::fileio::ReadStatus::CannotRead:
        break;
    }
    throw EOrvanto("Impossibile leggere il file " + displayName(file));
}

int CreateFileExclusive(const std::filesystem::path& file)
{
    // With O_EXCL the check and the creation are one step: a name that exists, even as a symbolic
    // link, fails with EEXIST.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

std::filesystem::path GetTempPSFileName()
{
    const std::filesystem::path folder = orv::paths::privateTempFolder();
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> draw(0, 2147483646);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::filesystem::path file = folder / (std::to_string(draw(random)) + ".ps");
        const int error = CreateFileExclusive(file);
        if (error == 0)
            return file;
        // Only a taken name is worth another draw; other errors would most likely come back at
        // each attempt. The file returned exists already, empty, which keeps its name reserved.
        if (error != EEXIST)
            break;
    }
    throw EOrvanto("Impossibile creare un file temporaneo nella cartella " + displayName(folder));
}

AnsiString IncludeBackslash(std::string_view path)
{
    AnsiString out(path);
    if (out.empty() || out.back() != '/')
        out.push_back('/');
    return out;
}

AnsiString ExcludeBackslash(std::string_view path)
{
    AnsiString out(path);
    // The size test keeps the root "/" whole. One slash is removed at most: "a//" becomes "a/".
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

AnsiString MakeSafeFileName(std::string_view name)
{
    AnsiString out(name);
    for (char& c : out) {
        // Where char is signed, accented letters are negative and would pass the `< 0x20` test,
        // turning into blanks.
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '*' || c == ':' || c == '?' || c == '|')
            c = '_';
        else if (c == '/' || c == '\\' || c == '<' || c == '>')
            c = '-';
        else if (b < 0x20 || b == 0x7F)
            c = ' ';
    }
    // Both names stand for folders, not files.
    if (out == "." || out == "..")
        out = "_";
    return out;
}
