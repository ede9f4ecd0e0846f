/*
 * Works out where settings, state and temporary files go, from environment variables with fixed
 * fallbacks, and creates some of those folders with mode 0700. The folder variables pass through
 * envPath, whose empty path means that the fallback applies. Failure shows differently by
 * function: appDataFolder returns an empty path, stateFolder returns its path regardless,
 * privateTempFolder throws. ensureRuntimeFolder may set XDG_RUNTIME_DIR for the process, which
 * later calls to privateTempFolder then see.
 */
#include "Paths.h"

#include "Errors.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::paths {
namespace {

std::filesystem::path envPath(const char* name)
{
    // An empty value has the terminating zero as its first character, so the test below treats it
    // as unset.
    const char* v = std::getenv(name);
    // XDG rules: a relative value is invalid and ignored.
    if (v == nullptr || v[0] != '/')
        return {};
    return v;
}

std::filesystem::path homeFolder()
{
    if (auto home = envPath("HOME"); !home.empty())
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return "/";
}

std::filesystem::path xdgFolder(const char* variable, const char* fallbackBelowHome)
{
    auto folder = envPath(variable);
    return folder.empty() ? homeFolder() / fallbackBelowHome : folder;
}

// True when `folder` is a real folder (not a link) of ours that nobody else can enter.
bool isPrivateFolder(const std::filesystem::path& folder)
{
    // lstat does not follow links, so a link to a folder fails S_ISDIR here.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // 077 covers the group and other bits: mode 0700 passes, 0750 does not.
    return st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

} // namespace

bool makePrivateFolder(const std::filesystem::path& folder)
{
    if (folder.empty())
        return false;
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec))
        return true;
    // mkdir creates one level, so the parents come first. The root is its own parent, which ends
    // the recursion; a parent that could not be made shows up as a failing mkdir below.
    if (folder.has_parent_path() && folder.parent_path() != folder)
        makePrivateFolder(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // After EEXIST the name may be a folder another process has just made, or a plain file; this
    // tells them apart.
    return std::filesystem::is_directory(folder, ec);
}

std::filesystem::path xdgConfigHome() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path xdgDataHome() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path appDataFolder(const std::string& product)
{
    const auto folder = xdgConfigHome() / "Brennix Software" / product;
    return makePrivateFolder(folder) ? folder : std::filesystem::path{};
}

std::filesystem::path stateFolder()
{
    const auto folder = xdgFolder("XDG_STATE_HOME", ".local/state") / "Orvanto";
    makePrivateFolder(folder);
    return folder;
}

std::filesystem::path privateTempFolder()
{
    std::filesystem::path base = envPath("XDG_RUNTIME_DIR");
    std::string name = "orvanto";
    if (base.empty()) {
        base = envPath("TMPDIR");
        if (base.empty())
            base = "/tmp";
        // A shared base: the uid keeps users apart, the ownership check below keeps squatters out.
        name += "-" + std::to_string(::getuid());
    }
    const auto folder = base / name;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw EOrvanto("Impossibile creare la cartella temporanea " + folder.string() + ".");
    if (!isPrivateFolder(folder))
        throw EOrvanto("La cartella temporanea " + folder.string() +
                       " non è privata dell'utente: impossibile usarla.");
    return folder;
}

// With both variables unset and uid 1000 this sets /tmp/orvanto-runtime-1000, and
// privateTempFolder then returns its subfolder orvanto instead of /tmp/orvanto-1000. Call it
// before other threads start, since setenv may race with their getenv.
void ensureRuntimeFolder()
{
    if (!envPath("XDG_RUNTIME_DIR").empty())
        return;
    std::filesystem::path base = envPath("TMPDIR");
    if (base.empty())
        base = "/tmp";
    const auto folder = base / ("orvanto-runtime-" + std::to_string(::getuid()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return;
    // Someone else's folder, or a link, is never taken: Qt then says so itself.
    if (isPrivateFolder(folder))
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

bool hasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        // A variable set to an empty string counts as no display.
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

std::filesystem::path machineSettingsFolder()
{
    auto folder = envPath("ORVANTO_ETC");
    return folder.empty() ? std::filesystem::path("/etc/orvanto") : folder;
}

std::filesystem::path machineDataFolder()
{
    auto folder = envPath("ORVANTO_VAR");
    return folder.empty() ? std::filesystem::path("/var/lib/orvanto") : folder;
}

} // namespace orv::paths
