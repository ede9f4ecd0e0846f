/*
 * Probes the machine settings file by opening it and turns a failure into an Italian sentence for
 * the user. unreadableReason builds that sentence, taking names from the user and group databases
 * when access is denied, and requireReadable throws it. Paths and names are converted to
 * Windows-1252 before they join the message.
 */
#include "MachineSettings.h"

#include "Paths.h"
#include "SystemErrors.h"
#include "Win1252.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace orv::machine {
namespace {

constexpr const char* programsGroup = "orvanto";

// The group that may read `file`: its own group, unless that is root's (a file that only root may
// read is mended by making it the programs' group's again).
std::string readersGroup(const std::filesystem::path& file)
{
    // stat needs no read permission on the file itself, so it can still find the group after open
    // was refused.
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && st.st_gid != 0)
        if (const group* gr = ::getgrgid(st.st_gid); gr != nullptr && gr->gr_name != nullptr)
            return gr->gr_name;
    return programsGroup;
}

std::string userName()
{
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_name != nullptr)
        return pw->pw_name;
    // A uid without a passwd entry is shown as its number, such as 1000.
    return std::to_string(::getuid());
}

} // namespace

std::filesystem::path settingsFile()
{
    return orv::paths::machineSettingsFolder() / "machine.ini";
}

std::optional<AnsiString> unreadableReason()
{
    const std::filesystem::path file = settingsFile();
    // O_NONBLOCK keeps open from waiting for a writer if a FIFO stands in the file's place.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    // Saved at once, because the calls below may overwrite errno.
    const int error = errno;
    if (error == ENOENT)
        return std::nullopt;
    const AnsiString path = orv::text::utf8ToWin1252(file.string());
    // Joining a group cures a refused access, not an I/O error or a loop of links, so those get
    // the system's own reason.
    if (error != EACCES && error != EPERM)
        return "Impossibile leggere le impostazioni del computer (" + path + "): " + orv::syserr::reason(error);
    const AnsiString group = orv::text::utf8ToWin1252(readersGroup(file));
    const AnsiString user = orv::text::utf8ToWin1252(userName());
    return "Impossibile leggere le impostazioni del computer (" + path + "): l'utente \"" + user +
           "\" deve far parte del gruppo \"" + group + "\". L'amministratore lo aggiunge con \"usermod -a -G " +
           group + " " + user + "\"; l'utente deve poi uscire dalla sessione e rientrare.";
}

void requireReadable()
{
    if (auto reason = unreadableReason())
        throw EOrvanto(*reason);
}

} // namespace orv::machine
