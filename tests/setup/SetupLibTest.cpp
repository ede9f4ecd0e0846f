#include "SetupLib.h"

#include "FileHelpers.h"
#include "RunProgram.h"
#include "TempHome.h"
#include "XdgFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace orv::setup;

namespace {

const std::vector<const char*> verbFiles{VerbDesktopEntry, VerbServiceMenu, VerbNemoAction};

std::map<std::string, std::string> contents(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = LoadStringFromFile(entry.path());
    return files;
}

class VerbFiles : public ::testing::Test {
protected:
    orv::test::TempHome home;
    fs::path root = home.root() / "share";
};

// A program folder with a blank and a "%" still gives one program and the file.
TEST_F(VerbFiles, ExecLinesSplitBackIntoProgramAndFile)
{
    const fs::path folder = home.root() / "Programmi 100% \"Orvanto\" $HOME";
    ASSERT_TRUE(ScriviVerboFax(folder, root));
    for (const auto& [file, group] : {std::pair{VerbDesktopEntry, "Desktop Entry"},
                                      std::pair{VerbServiceMenu, "Desktop Action inviaFax"}}) {
        const auto keys = orv::xdg::KeyFile::parse(LoadStringFromFile(root / file));
        const auto exec = keys.value(group, "Exec");
        ASSERT_TRUE(exec) << file;
        const auto args = orv::xdg::splitExec(orv::xdg::unescapeValue(*exec));
        ASSERT_TRUE(args) << *exec;
        EXPECT_EQ(*args, (std::vector<std::string>{(folder / "FaxVerb").string(), "%f"})) << file;
        EXPECT_EQ(keys.value(group, "Name"), "Invia a Orvanto fax");
    }
    const auto entry = orv::xdg::KeyFile::parse(LoadStringFromFile(root / VerbDesktopEntry));
    EXPECT_EQ(entry.value("Desktop Entry", "NoDisplay"), "true");
    // The file managers' menus name the types; the hidden entry names none.
    EXPECT_FALSE(entry.value("Desktop Entry", "MimeType"));
    const auto menu = orv::xdg::KeyFile::parse(LoadStringFromFile(root / VerbServiceMenu));
    const auto types = orv::xdg::splitList(*menu.value("Desktop Entry", "MimeType"));
    EXPECT_NE(std::find(types.begin(), types.end(), "application/pdf"), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), "application/vnd.oasis.opendocument.text"), types.end());
    const auto nemo = orv::xdg::KeyFile::parse(LoadStringFromFile(root / VerbNemoAction));
    EXPECT_EQ(nemo.value("Nemo Action", "Selection"), "s");
    EXPECT_EQ(nemo.value("Nemo Action", "Exec"),
              "'" + (folder / "FaxVerb").string() + "' %F");
    // Dolphin takes a user's service menus only when they may be run.
    EXPECT_EQ(::access((root / VerbServiceMenu).c_str(), X_OK), 0);
}

TEST_F(VerbFiles, WrittenTwiceIdenticalAndRemovalKeepsOtherFiles)
{
    fs::create_directories(root / "applications");
    SaveStringToFile("[Desktop Entry]\nName=Altro\n", root / "applications" / "altro.desktop");
    ASSERT_TRUE(ScriviVerboFax("/usr/lib/orvanto", root));
    const auto first = contents(root);
    ASSERT_TRUE(ScriviVerboFax("/usr/lib/orvanto", root));
    EXPECT_EQ(contents(root), first);
    EXPECT_EQ(first.size(), 4u);

    ASSERT_TRUE(CancellaVerboFax(root));
    EXPECT_EQ(contents(root), (std::map<std::string, std::string>{
                                  {"applications/altro.desktop", "[Desktop Entry]\nName=Altro\n"}}));
    EXPECT_TRUE(CancellaVerboFax(root)); // nothing left to remove is no failure
}

TEST_F(VerbFiles, FolderThatCannotBeWrittenGetsNothing)
{
    ASSERT_TRUE(ScriviVerboFax("/usr/lib/orvanto", root));
    const auto before = contents(root);
    // A file where the service menus' folder should be: nothing of the new verb may land anywhere.
    fs::remove_all(root / "kio");
    SaveStringToFile("non una cartella", root / "kio");
    const auto blocked = contents(root);
    EXPECT_FALSE(ScriviVerboFax("/opt/altrove", root));
    EXPECT_EQ(contents(root), blocked);
    EXPECT_EQ(blocked.at(VerbDesktopEntry), before.at(VerbDesktopEntry));

    // A data root that is a file.
    const fs::path file = home.root() / "file";
    SaveStringToFile("x", file);
    EXPECT_FALSE(ScriviVerboFax("/usr/lib/orvanto", file));
    EXPECT_EQ(LoadStringFromFile(file), "x");
}

// A desktop without defaults of its own picks the program that opens a type from the installed
// entries: the verb must never be that program, or opening a document would fax it.
TEST_F(VerbFiles, TheVerbNeverBecomesTheProgramThatOpensADocument)
{
    if (!fs::exists("/usr/bin/xdg-mime"))
        GTEST_SKIP() << "xdg-mime non installato";
    const fs::path data = home.root() / "dati";
    ASSERT_TRUE(ScriviVerboFax("/usr/lib/orvanto", data));
    // Only the private folders count: no desktop session of its own, no other program installed.
    home.setEnv("XDG_DATA_HOME", data.string());
    home.setEnv("XDG_DATA_DIRS", (home.root() / "vuota").string());
    home.setEnv("HOME", home.root().string());
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                             "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "XDG_MENU_PREFIX"})
        home.setEnv(name, std::nullopt);
    // The cache a package's installation builds, where its tool is installed.
    if (fs::exists("/usr/bin/update-desktop-database"))
        (void)orv::proc::runProgram({"/usr/bin/update-desktop-database", (data / "applications").string()});
    for (const char* type : {"application/pdf", "text/plain", "application/vnd.oasis.opendocument.text", "image/tiff"}) {
        const auto run = orv::proc::runProgram({"/usr/bin/xdg-mime", "query", "default", type});
        EXPECT_TRUE(run.started) << type;
        EXPECT_EQ(run.output.find("orvanto-faxverb"), std::string::npos) << type << ": " << run.output;
    }
}

// Every desktop's own checker accepts the entries, where it is installed.
TEST_F(VerbFiles, DesktopEntriesAreValid)
{
    if (!fs::exists("/usr/bin/desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate non installato";
    ASSERT_TRUE(ScriviVerboFax("/usr/lib/orvanto", root));
    const auto run = orv::proc::runProgram({"/usr/bin/desktop-file-validate", (root / VerbDesktopEntry).string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

} // namespace
