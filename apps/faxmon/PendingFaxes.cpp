/*
 * Writes, reads and claims the mark files that stand for waiting faxes, and starts those of the
 * calling user. Removing a mark serves as the lock between processes: whoever succeeds in
 * claimPendingMark may start the program, so the claim has to come before the start.
 * takePendingFaxes joins the steps: it lists the marks, reads each one, drops those without a
 * spool file or with a refused request, then claims and starts the rest. Once the folder is open,
 * marks and spool files are looked up and removed relative to its descriptor.
 */
#include "PendingFaxes.h"

#include "Errors.h"
#include "FaxAgent.h"
#include "SpoolFiles.h"
#include "SystemErrors.h"
#include "UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace orv::faxmon {

namespace {

// A frame's length and the largest body a request may have.
constexpr std::size_t maxMarkBytes = 4 + maxFrameBody;

// "FAX002A.SPI" gives "FAX002A.PSD". The name must have at least three characters, which
// pendingMarkNames ensures by testing the length first.
std::string spoolNameOfMark(std::string_view markName)
{
    return std::string(markName.substr(0, markName.size() - 3)) + "PSD";
}

} // namespace

std::string pendingMarkName(std::string_view spoolName)
{
    // A name shorter than three characters gives just "SPI", since the subtraction would otherwise
    // wrap around.
    return std::string(spoolName.substr(0, spoolName.size() >= 3 ? spoolName.size() - 3 : 0)) + "SPI";
}

void writePendingMark(int folderFd, const std::string& spoolName, const FaxJobRequest& request, uid_t uid, gid_t gid)
{
    const std::string name = pendingMarkName(spoolName);
    UniqueFd fd(::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        throw EOrvanto(orv::syserr::withFile("Impossibile creare il contrassegno del fax in attesa.", name,
                                             orv::syserr::reason(errno)));
    // Only root has to give the file away; for anyone else it already belongs to the caller. The
    // chain stops at the first step that fails, and fsync puts the bytes on disk before the mark
    // is relied on.
    const bool written = (::geteuid() != 0 || ::fchown(fd.get(), uid, gid) == 0)
                         && writeAll(fd.get(), encodeFaxJobRequest(request)) && ::fsync(fd.get()) == 0;
    const int error = errno;
    if (!written || fd.close() != 0) {
        ::unlinkat(folderFd, name.c_str(), 0);
        throw EOrvanto(orv::syserr::withFile("Impossibile scrivere il contrassegno del fax in attesa.", name,
                                             orv::syserr::reason(written ? errno : error)));
    }
}

bool claimPendingMark(int folderFd, const std::string& spoolName)
{
    // The kernel lets one unlink of a name succeed, so of two processes racing here one gets true.
    // Other failures give false as well, and a caller that gets false must not start the fax.
    return ::unlinkat(folderFd, pendingMarkName(spoolName).c_str(), 0) == 0;
}

PendingFax readPendingMark(int folderFd, const std::string& folderPath, const std::string& markName, uid_t uid)
{
    PendingFax pending;
    pending.spoolName = spoolNameOfMark(markName);
    const std::string spoolPath = folderPath + "/" + pending.spoolName;
    pending.request.spoolPath = spoolPath;
    // Every failed check ends here. The fax is not given up: the request falls back to the spool
    // file beside the mark, and takePendingFaxes logs the problem and carries on with it.
    const auto unreadable = [&](std::string why) {
        pending.request = FaxJobRequest{{}, spoolPath, 0};
        pending.problem = "Contrassegno del fax in attesa non leggibile (" + why + "): " + folderPath + "/" + markName;
        return pending;
    };

    // O_NONBLOCK keeps the open from hanging on a FIFO of that name before the file type is
    // checked below.
    UniqueFd fd(::openat(folderFd, markName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return unreadable(orv::syserr::reason(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return unreadable(orv::syserr::reason(errno));
    if (!S_ISREG(st.st_mode))
        return unreadable("non è un file normale");
    if (st.st_uid != uid)
        return unreadable("proprietario " + std::to_string(st.st_uid));
    if (static_cast<std::uint64_t>(st.st_size) > maxMarkBytes)
        return unreadable("troppo grande");
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        // A file that shrank since fstat ends the loop early; the frame check below then sees the
        // shorter content.
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    const FrameRead frame = readFrame(bytes);
    // The frame must fill the file exactly, so extra bytes after it are refused just like missing
    // ones.
    if (frame.state != FrameRead::State::Complete || frame.size != bytes.size())
        return unreadable("incompleto");
    const auto request = decodeFaxJobRequest(frame.body);
    if (!request)
        return unreadable("non valido");
    // Keeps a mark from pointing the program at another file. The comparison is of plain text, so
    // the writer must spell the folder as joinFolder does here.
    if (request->spoolPath != spoolPath)
        return unreadable("nomina un altro file");
    pending.request = *request;
    return pending;
}

std::vector<std::string> pendingMarkNames(int folderFd)
{
    std::vector<std::string> names;
    // closedir closes the descriptor that fdopendir was given, so a duplicate is used and the
    // caller's stays open. The duplicate shares its read position with the original, hence the
    // rewind below.
    const int dupFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (dupFd < 0)
        return names;
    DIR* dir = ::fdopendir(dupFd);
    if (dir == nullptr) {
        ::close(dupFd);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // "FAX03E7.SPI" is kept; "FAX03E8.SPI" would be number 1000 and is skipped.
        if (name.size() == 11 && name.ends_with(".SPI") && isSpoolFileName(spoolNameOfMark(name)))
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order. With four upper-case hexadecimal digits, name order is also
    // number order.
    std::sort(names.begin(), names.end());
    return names;
}

void takePendingFaxes(const FaxMonSettings& settings, const std::function<void(const std::string&)>& log)
{
    const uid_t me = ::getuid();
    const std::string folder = joinFolder(settings.SpoolPathName, std::to_string(me)).string();
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid())
        return;  // no fax ever printed here
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0 || st.st_uid != me) {
        log(orv::syserr::withFile("La cartella di spool non appartiene all'utente.", folder,
                                  "proprietario " + std::to_string(st.st_uid)));
        return;
    }
    for (const std::string& mark : pendingMarkNames(dir.get())) {
        const PendingFax pending = readPendingMark(dir.get(), folder, mark, me);
        if (!pending.problem.empty())
            log(pending.problem);
        // Only ENOENT proves the spool file gone; after another error the mark is kept and the
        // request goes on to refusalOf.
        if (::fstatat(dir.get(), pending.spoolName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
            (void)claimPendingMark(dir.get(), pending.spoolName);
            log("Contrassegno del fax in attesa senza file di spool, eliminato: " + folder + "/" + mark);
            continue;
        }
        if (const auto refusal = refusalOf(pending.request, settings)) {
            (void)claimPendingMark(dir.get(), pending.spoolName);
            ::unlinkat(dir.get(), pending.spoolName.c_str(), 0);
            log("Fax in attesa rifiutato: " + *refusal);
            continue;
        }
        // Taken meanwhile by the backend's hand-off: that one starts it.
        if (!claimPendingMark(dir.get(), pending.spoolName))
            continue;
        // The claim is already spent, so nobody else will start this fax. If the start fails the
        // spool file goes too, which frees its number for createSpoolFile.
        if (const auto failure = startFaxProgram(settings.ExtAppName, pending.request)) {
            ::unlinkat(dir.get(), pending.spoolName.c_str(), 0);
            log("Fax in attesa non inviato. " + *failure);
        }
    }
}

} // namespace orv::faxmon
