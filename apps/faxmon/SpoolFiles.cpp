/*
 * Prepares a folder for each user under the spool root and creates numbered spool files in it.
 * openUserSpoolFolder returns a descriptor whose owner has been checked, and createSpoolFile works
 * relative to such a descriptor, so a later change of the path does not redirect it. spoolFileName
 * and isSpoolFileName write and check the same name format and must change together. Failures
 * raise EOrvanto, except in writeAll, which leaves errno to its caller.
 */
#include "SpoolFiles.h"

#include "Errors.h"
#include "SystemErrors.h"
#include "TextChars.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace orv::faxmon {

namespace {

enum class NameState { Free, Taken, Error };

// A link counts as Taken even when its target is missing, because the link itself is examined. On
// Error, errno still holds the reason for the caller.
NameState probe(int folderFd, const std::string& name)
{
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return NameState::Taken;
    return errno == ENOENT ? NameState::Free : NameState::Error;
}

// The error number is passed by value, so building the message cannot change it.
[[noreturn]] void fail(std::string_view sentence, const std::filesystem::path& file, int error)
{
    throw EOrvanto(orv::syserr::withFile(sentence, file, orv::syserr::reason(error)));
}

} // namespace

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string spoolFileName(int number, std::string_view extension)
{
    char digits[8];
    // The mask holds the number to four digits, so it fits the buffer and, with a three-letter
    // extension, gives the 11 characters isSpoolFileName expects.
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(number) & 0xFFFFu);
    return "FAX" + std::string(digits) + "." + std::string(extension);
}

bool isSpoolFileName(std::string_view name)
{
    // The length is tested first because substr throws when its start lies past the end.
    if (name.size() != 11 || name.substr(0, 3) != "FAX" || name.substr(7) != ".PSD")
        return false;
    int number = 0;
    for (const char c : name.substr(3, 4)) {
        // The names are written with upper-case digits only.
        const int digit = orv::chars::hexDigitValue(c);
        if (digit < 0 || orv::chars::upperAscii(c) != c)
            return false;
        // For "03E7" the value runs 0, 3, 62, 999 and passes the limit; "03E8" ends at 1000 and
        // fails.
        number = number * 16 + digit;
    }
    return number <= maxSpoolNumber;
}

std::filesystem::path joinFolder(const std::filesystem::path& root, std::string_view child)
{
    std::string text = root.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    // The loop above leaves a root of "/" alone; clearing it here gives "/1000" rather than
    // "//1000".
    if (text == "/")
        text.clear();
    return std::filesystem::path(text + "/" + std::string(child));
}

UniqueFd openUserSpoolFolder(const std::filesystem::path& spoolRoot, uid_t uid, gid_t gid)
{
    const std::string uidText = std::to_string(uid);
    const auto folder = joinFolder(spoolRoot, uidText);
    std::error_code ec;
    // Errors in this block are left to the open below, which fails if there is still no folder.
    // The chmod makes the mode independent of the umask, and a root that already exists keeps its
    // own mode.
    if (!std::filesystem::exists(spoolRoot, ec)) {
        std::filesystem::create_directories(spoolRoot, ec);
        ::chmod(spoolRoot.c_str(), 0755);
    }
    UniqueFd root(::open(spoolRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid())
        fail("Impossibile aprire la cartella di spool dei fax.", spoolRoot, errno);

    // Remembers whether this call made the folder, since only a new one may be given to the user.
    // An existing folder is accepted here and must pass the owner check below.
    const bool created = ::mkdirat(root.get(), uidText.c_str(), 0700) == 0;
    if (!created && errno != EEXIST)
        fail("Impossibile creare la cartella di spool dell'utente.", folder, errno);
    UniqueFd dir(::openat(root.get(), uidText.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid())
        fail("Impossibile aprire la cartella di spool dell'utente.", folder, errno);
    // Examines the opened descriptor, not the path, so the check applies to the very folder that
    // is returned.
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0)
        fail("Impossibile esaminare la cartella di spool dell'utente.", folder, errno);
    if (created && st.st_uid != uid) {
        // Ours, just made: it becomes the user's before anything is written into it.
        if (::fchown(dir.get(), uid, gid) != 0 || ::fchmod(dir.get(), 0700) != 0)
            fail("Impossibile assegnare la cartella di spool all'utente.", folder, errno);
        // Matches the copy to the new owner, so the check below passes without a second fstat.
        st.st_uid = uid;
    }
    if (st.st_uid != uid)
        throw EOrvanto(orv::syserr::withFile("La cartella di spool non appartiene all'utente del lavoro.", folder,
                                             "proprietario " + std::to_string(st.st_uid)));
    return dir;
}

std::optional<SpoolFile> createSpoolFile(int folderFd, uid_t uid, gid_t gid)
{
    // Each call starts again at 0, so freed numbers are reused. With FAX0000.PSD and FAX0001.SPI
    // present, the result is FAX0002.PSD.
    for (int n = 0; n <= maxSpoolNumber; ++n) {
        const std::string name = spoolFileName(n, "PSD");
        const NameState psd = probe(folderFd, name);
        if (psd == NameState::Error)
            fail("Impossibile cercare un nome libero per il file di spool.", name, errno);
        if (psd == NameState::Taken)
            continue;
        // A leftover mark blocks its number too, because writePendingMark creates the mark
        // exclusively and would fail on it later.
        const NameState spi = probe(folderFd, spoolFileName(n, "SPI"));
        if (spi == NameState::Error)
            fail("Impossibile cercare un nome libero per il file di spool.", spoolFileName(n, "SPI"), errno);
        if (spi == NameState::Taken)
            continue;
        UniqueFd fd(::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            // Taken between the look and the creation: the next number.
            if (errno == EEXIST)
                continue;
            fail("Impossibile creare il file di spool.", name, errno);
        }
        if (::fchown(fd.get(), uid, gid) != 0 || ::fchmod(fd.get(), 0600) != 0) {
            // Saved first, because unlinkat may overwrite errno. Removing the file frees the
            // number again.
            const int error = errno;
            ::unlinkat(folderFd, name.c_str(), 0);
            fail("Impossibile assegnare il file di spool all'utente.", name, error);
        }
        return SpoolFile{std::move(fd), name};
    }
    return std::nullopt;
}

} // namespace orv::faxmon
