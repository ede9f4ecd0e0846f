/*
 * Checks where the program keeps its folders and with which rights, with environment variables and
 * a temporary tree steering the paths. The later tests put links or files where a folder should be
 * and check each function's own way of failing: privateTempFolder throws, ensureRuntimeFolder
 * leaves the variable unset and appDataFolder returns an empty path.
 */
#include "Paths.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using orv::test::TempHome;

namespace {

// Uses lstat, so a link gives its own mode and not that of its target. If the call fails, st stays
// zeroed and the result is 0, which cannot pass for 0700.
mode_t modeOf(const std::filesystem::path& p)
{
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(Paths, FoldersFollowTheXdgVariables)
{
    TempHome home;
    const auto app = orv::paths::appDataFolder();
    EXPECT_EQ(app, home.configHome() / "Brennix Software" / "Orvanto");
    EXPECT_TRUE(std::filesystem::is_directory(app));
    EXPECT_EQ(modeOf(app), 0700u);
    EXPECT_EQ(orv::paths::stateFolder(), home.stateHome() / "Orvanto");
    EXPECT_EQ(orv::paths::machineSettingsFolder(), home.etc());
    EXPECT_EQ(orv::paths::machineDataFolder(), home.var());
}

TEST(Paths, PrivateTempFolderIsOursAndClosed)
{
    TempHome home;
    const auto tmp = orv::paths::privateTempFolder();
    EXPECT_EQ(tmp.parent_path(), home.runtimeDir());
    EXPECT_EQ(modeOf(tmp), 0700u);
    // A second call must accept the folder made by the first.
    EXPECT_EQ(orv::paths::privateTempFolder(), tmp);
}

TEST(Paths, PrivateTempFolderRefusesALinkPlantedInItsPlace)
{
    TempHome home;
    std::filesystem::create_directory(home.root() / "elsewhere");
    // The link leads to a real folder of the same user, so a check that follows links could be
    // fooled.
    std::filesystem::create_directory_symlink(home.root() / "elsewhere", home.runtimeDir() / "orvanto");
    EXPECT_ANY_THROW((void)orv::paths::privateTempFolder());
}

TEST(Paths, AMissingRuntimeFolderBecomesAPrivateOne)
{
    TempHome home;
    home.setEnv("XDG_RUNTIME_DIR", std::nullopt);
    home.setEnv("TMPDIR", home.root().string());
    orv::paths::ensureRuntimeFolder();
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(set, nullptr);
    // Copied at once, because the pointer from getenv may not survive the later change of the
    // variable.
    const std::filesystem::path folder = set;
    EXPECT_EQ(folder.parent_path(), home.root());
    EXPECT_EQ(modeOf(folder), 0700u);
    // One already set is left alone.
    home.setEnv("XDG_RUNTIME_DIR", home.runtimeDir().string());
    orv::paths::ensureRuntimeFolder();
    EXPECT_EQ(std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")), home.runtimeDir());
}

TEST(Paths, ARuntimeFolderOfSomeoneElseIsNotTaken)
{
    TempHome home;
    home.setEnv("XDG_RUNTIME_DIR", std::nullopt);
    home.setEnv("TMPDIR", home.root().string());
    std::filesystem::create_directory(home.root() / "elsewhere");
    // The name must match the one ensureRuntimeFolder would use, such as "orvanto-runtime-1000"
    // for user 1000; otherwise the link would not be in its way.
    std::filesystem::create_directory_symlink(home.root() / "elsewhere",
                                              home.root() / ("orvanto-runtime-" + std::to_string(::getuid())));
    orv::paths::ensureRuntimeFolder();
    EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr);
}

TEST(Paths, AppDataFolderIsEmptyWhenItCannotBeCreated)
{
    TempHome home;
    orv::test::writeFile(home.configHome() / "Brennix Software", "a file in the way");
    EXPECT_TRUE(orv::paths::appDataFolder().empty());
}

} // namespace
