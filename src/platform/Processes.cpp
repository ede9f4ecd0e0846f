/*
 * Counts the running copies of a program that belong to this user, and tells whether the user
 * administers the machine. The count walks the numeric folders of the process table and compares
 * the file name behind each `exe` link, so it goes by the program file and not by the command
 * line. The administrator check tries user id 0, the primary group, the process's further groups
 * and last the group file, and stops at the first match.
 */
#include "Processes.h"

#include "IniFile.h"
#include "Paths.h"
#include "TextChars.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string programPart(std::string path)
{
    // A program replaced on disk while running shows its old path with this mark.
    constexpr std::string_view deleted = " (deleted)";
    // The size test keeps a path made of the mark alone from becoming empty. "/opt/x/Orvanto
    // (deleted)" ends as "Orvanto".
    if (path.size() > deleted.size() && path.ends_with(deleted))
        path.resize(path.size() - deleted.size());
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int CountProcesses(const std::string& programName, int limit, const std::filesystem::path& procRoot)
{
    std::string wanted = programName;
    // Only a name longer than the ending loses it: ".exe" alone is kept as it is.
    if (wanted.size() > 4 && orv::chars::sameText1252(std::string_view(wanted).substr(wanted.size() - 4), ".exe"))
        wanted.resize(wanted.size() - 4);
    if (wanted.empty())
        return 0;

    const uid_t me = ::getuid();
    int count = 0;
    std::error_code ec;
    // With the error code, an unreadable table gives 0 and a failure midway gives the count so
    // far, instead of an exception.
    for (std::filesystem::directory_iterator it(procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string pid = it->path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat st {};
        if (::stat(it->path().c_str(), &st) != 0 || st.st_uid != me)
            continue;   // gone meanwhile, or another user's
        std::error_code linkError;
        const auto exe = std::filesystem::read_symlink(it->path() / "exe", linkError);
        if (linkError)
            continue;   // kernel threads and processes we may not look into
        if (!orv::chars::sameText1252(programPart(exe.string()), wanted))
            continue;
        ++count;
        // The result is at most `limit` + 1: with 1, the second match makes 2 and ends the walk.
        if (limit <= 0 || count > limit)
            break;
    }
    return count;
}

bool IsUserAdmin()
{
    if (::getuid() == 0)
        return true;
    const IniFile machine(orv::paths::machineSettingsFolder() / "machine.ini");
    const std::string groupName = machine.ReadString("Security", "AdminGroup", "sudo");
    const group* gr = ::getgrnam(groupName.c_str());
    if (gr == nullptr)
        return false;
    // The number is copied because a later group lookup may overwrite the record that `gr` points
    // to.
    const gid_t adminGid = gr->gr_gid;
    if (::getgid() == adminGid)
        return true;
    const int n = ::getgroups(0, nullptr);
    if (n > 0) {
        std::vector<gid_t> groups(static_cast<std::size_t>(n));
        if (::getgroups(n, groups.data()) == n)
            for (const gid_t g : groups)
                if (g == adminGid)
                    return true;
    }
    // A membership added after login is not in the process's groups yet, but the group file has it.
    const passwd* pw = ::getpwuid(::getuid());
    gr = ::getgrgid(adminGid);
    if (pw == nullptr || gr == nullptr || gr->gr_mem == nullptr)
        return false;
    for (char** member = gr->gr_mem; *member != nullptr; ++member)
        if (std::string_view(*member) == pw->pw_name)
            return true;
    return false;
}
