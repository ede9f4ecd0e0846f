#include "FileHelpers.h"

#include "Paths.h"
#include "Win1252.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

AnsiString displayName(const std::filesystem::path& file)
{
    return orv::text::utf8ToWin1252(file.string());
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

bool writeAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

void SaveStringToFile(std::string_view bytes, const std::filesystem::path& file)
{
    Fd out{::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (out.fd < 0)
        throw EOrvanto("Impossibile creare il file " + displayName(file));
    if (!writeAll(out.fd, bytes) || ::close(std::exchange(out.fd, -1)) != 0)
        throw EOrvanto("Impossibile scrivere il file " + displayName(file));
}

AnsiString LoadStringFromFile(const std::filesystem::path& file)
{
    Fd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        throw EOrvanto("Impossibile aprire il file " + displayName(file));
    AnsiString out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EOrvanto("Impossibile leggere il file " + displayName(file));
        if (n == 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

int CreateFileExclusive(const std::filesystem::path& file)
{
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
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

AnsiString MakeSafeFileName(std::string_view name)
{
    AnsiString out(name);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '*' || c == ':' || c == '?' || c == '|')
            c = '_';
        else if (c == '/' || c == '\\' || c == '<' || c == '>')
            c = '-';
        else if (b < 0x20 || b == 0x7F)
            c = ' ';
    }
    if (out == "." || out == "..")
        out = "_";
    return out;
}
