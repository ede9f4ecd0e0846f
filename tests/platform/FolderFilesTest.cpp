// Files written, read and removed inside one folder through its descriptor: links in the folder
// and on the way to it are never followed.

#include "FolderFiles.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orv::files::Existing;
using orv::files::Folder;
using orv::test::readFile;
using orv::test::TempHome;
using orv::test::writeFile;

// Directory order is unspecified, so the names are sorted to be comparable. Links are listed by
// their own name.
std::vector<std::string> sortedNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One starting situation and its outcome. `make` is null when nothing stands at "nome", and
// `result` is 0 or the errno value that writeFile must return.
struct WriteCase {
    const char* name;
    // Makes what stands at "nome" in the folder; `outside` is a folder elsewhere.
    std::function<void(const fs::path& file, const fs::path& outside)> make;
    Existing existing;
    int result;
    const char* content;  // what "nome" holds afterwards as a regular file; null: unchanged
};

class FolderWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(FolderWrite, WritesOnlyInsideTheFolder)
{
    const WriteCase& c = GetParam();
    TempHome home;
    const fs::path folder = home.root() / "cartella";
    const fs::path outside = home.root() / "altrove";
    fs::create_directories(folder);
    // The helper is relied on to create "altrove" too, as nothing else here does.
    writeFile(outside / "importante", "da non perdere");
    if (c.make)
        c.make(folder / "nome", outside);
    // symlink_status looks at the link itself; status would report its target and hide a link that
    // had been replaced. It has to be read after `make` and before the write.
    const auto before = fs::symlink_status(folder / "nome").type();

    // The qualified name is the function under test; plain writeFile in these tests is the helper
    // that only prepares files.
    EXPECT_EQ(orv::files::writeFile(folder / "nome", "nuovo", c.existing), c.result);

    // A write that followed the link would change this file, and through a dangling link it would
    // create "nuovo" beside it. The two checks catch one case each.
    EXPECT_EQ(readFile(outside / "importante"), "da non perdere");
    EXPECT_EQ(sortedNames(outside), std::vector<std::string>{"importante"});
    if (c.content) {
        EXPECT_EQ(fs::symlink_status(folder / "nome").type(), fs::file_type::regular);
        EXPECT_EQ(readFile(folder / "nome"), c.content);
    } else {
        EXPECT_EQ(fs::symlink_status(folder / "nome").type(), before);
    }
    // No temporary file is left behind, whatever happened.
    const auto names = sortedNames(folder);
    EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"nome"}) << names.size();
}

// The target need not exist: "nuovo" gives a dangling link, and "" gives the folder itself.
// Capturing the bare pointer is fine because the callers pass string literals.
const auto linkTo = [](const char* target) {
    return [target](const fs::path& file, const fs::path& outside) { fs::create_symlink(outside / target, file); };
};
const auto fileWith = [](const char* text) {
    return [text](const fs::path& file, const fs::path&) { writeFile(file, text); };
};

// Refuse gives EEXIST for whatever holds the name, even a link that leads nowhere. Replace puts a
// regular file in place of a file, link or FIFO but gives EISDIR for a folder. The old text in
// "taken_replaced" is longer than the new one, so a write that failed to shorten the file would
// leave a tail. Opening the FIFO for writing would block, as nobody reads from it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderWrite,
    ::testing::Values(
        WriteCase{"new_file", nullptr, Existing::Refuse, 0, "nuovo"},
        WriteCase{"new_file_replace_allowed", nullptr, Existing::Replace, 0, "nuovo"},
        WriteCase{"taken_refused", fileWith("vecchio"), Existing::Refuse, EEXIST, nullptr},
        WriteCase{"taken_replaced", fileWith("vecchio, più lungo del nuovo"), Existing::Replace, 0, "nuovo"},
        WriteCase{"link_to_a_file_refused", linkTo("importante"), Existing::Refuse, EEXIST, nullptr},
        WriteCase{"link_to_a_file_replaced", linkTo("importante"), Existing::Replace, 0, "nuovo"},
        WriteCase{"dangling_link_refused", linkTo("nuovo"), Existing::Refuse, EEXIST, nullptr},
        WriteCase{"dangling_link_replaced", linkTo("nuovo"), Existing::Replace, 0, "nuovo"},
        WriteCase{"link_to_a_folder_replaced", linkTo(""), Existing::Replace, 0, "nuovo"},
        WriteCase{"fifo_replaced_without_waiting",
                  [](const fs::path& file, const fs::path&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
                  Existing::Replace, 0, "nuovo"},
        WriteCase{"folder_stays", [](const fs::path& file, const fs::path&) { fs::create_directories(file); },
                  Existing::Replace, EISDIR, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// `after` is `before` with only the bits of 0666 kept: 04755 becomes 0644 and 02750 becomes 0640.
struct ModeCase {
    const char* name;
    mode_t before;
    mode_t after;
};

class ReplacedFileMode : public ::testing::TestWithParam<ModeCase> {};

// A replaced file keeps who may read and write it; it never becomes (or stays) a program, set-id or
// sticky: "Sostituire il file?" answered over a program of the same name leaves a document.
TEST_P(ReplacedFileMode, KeepsOnlyReadAndWriteBits)
{
    TempHome home;
    const fs::path file = home.root() / "nome";
    writeFile(file, "vecchio");
    // Set by chmod, because the mode given at creation is cut by the umask and would vary from one
    // machine to another.
    ASSERT_EQ(::chmod(file.c_str(), GetParam().before), 0);
    ASSERT_EQ(orv::files::writeFile(file, "nuovo", Existing::Replace), 0);
    EXPECT_EQ(readFile(file), "nuovo");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask 07777 drops the file type but keeps the set-id and sticky bits, so one that
    // survived would fail the comparison. The message prints the mode in octal.
    EXPECT_EQ(st.st_mode & 07777, GetParam().after) << std::oct << (st.st_mode & 07777);
}

INSTANTIATE_TEST_SUITE_P(Modes, ReplacedFileMode, ::testing::Values(
    ModeCase{"private", 0600, 0600},
    ModeCase{"group_reads", 0640, 0640},
    ModeCase{"everyone_writes", 0666, 0666},
    ModeCase{"read_only", 0444, 0444},
    ModeCase{"program", 0755, 0644},
    ModeCase{"set_user_id_program", 04755, 0644},
    ModeCase{"set_group_id_program", 02750, 0640},
    ModeCase{"sticky", 01644, 0644}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FolderFiles, NamesThatAreNoPlainFileNameAreRefused)
{
    TempHome home;
    const Folder folder = Folder::open(home.root());
    // None of these names an entry of the folder itself: they are empty, the folder, its parent,
    // or a path that goes deeper. Each must give EINVAL even though replacing is allowed.
    for (const char* name : {"", ".", "..", "a/b"})
        EXPECT_EQ(orv::files::writeFile(folder, name, "x", Existing::Replace), EINVAL) << name;
    // The form that takes a whole path applies the same rule to its last part.
    EXPECT_EQ(orv::files::writeFile(home.root() / "..", "x", Existing::Replace), EINVAL);
}

// The folder is held by its descriptor: once open, swapping a link in for it sends nothing elsewhere.
TEST(FolderFiles, AFolderSwappedForALinkAfterOpeningKeepsTheFiles)
{
    TempHome home;
    const fs::path folder = home.root() / "cartella";
    const fs::path outside = home.root() / "altrove";
    fs::create_directories(folder);
    fs::create_directories(outside);
    // Must be opened before the rename below; from then on the descriptor refers to the folder
    // itself, whatever its path becomes.
    const Folder open = Folder::open(folder);
    ASSERT_TRUE(open.isOpen());
    fs::rename(folder, home.root() / "spostata");
    fs::create_directory_symlink(outside, folder);
    // The old path now leads to "altrove", so a write that looked the path up again would land
    // there. It has to land in "spostata", the same folder under its new name.
    ASSERT_EQ(orv::files::writeFile(open, "nome", "nuovo", Existing::Refuse), 0);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(readFile(home.root() / "spostata" / "nome"), "nuovo");
}

TEST(FolderFiles, OpenBelowRefusesALinkAnywhereOnTheWay)
{
    TempHome home;
    const fs::path base = home.root();
    fs::create_directories(base / "a" / "b" / "c");
    // The link's target really holds a folder "c", so "a/collegamento/c" would open if links were
    // followed. The refusal below can come only from the link.
    fs::create_directories(base / "fuori" / "c");
    fs::create_directory_symlink(base / "fuori", base / "a" / "collegamento");
    writeFile(base / "a" / "file", "x");
    const Folder root = Folder::open(base);

    EXPECT_TRUE(root.openBelow("a/b/c").isOpen());
    // An empty path opens the starting folder again.
    EXPECT_TRUE(root.openBelow("").isOpen());
    // A link gives ELOOP in the middle of the path as well as at its end. "a/../a" would stay
    // inside the base and is still refused, as is an absolute path, both with EINVAL.
    const struct {
        const char* path;
        int error;
    } refused[] = {{"a/collegamento/c", ELOOP}, {"a/collegamento", ELOOP}, {"a/file", ENOTDIR},
                   {"a/manca", ENOENT},         {"a/../a", EINVAL},        {"/tmp", EINVAL}};
    for (const auto& r : refused) {
        const Folder folder = root.openBelow(r.path);
        EXPECT_FALSE(folder.isOpen()) << r.path;
        // A failed open throws nothing: the returned Folder is closed and holds the errno value.
        EXPECT_EQ(folder.error(), r.error) << r.path;
    }
}

TEST(FolderFiles, EntriesAreSeenReadAndRemovedWithoutFollowingLinks)
{
    TempHome home;
    const fs::path base = home.root() / "cartella";
    const fs::path outside = home.root() / "altrove";
    writeFile(base / "file", "contenuto");
    writeFile(outside / "importante", "da non perdere");
    // A link in the folder leads to this "piena", while a real folder of the same name is made
    // inside "cartella" below. Both hold a file, so a removal that went through the link could be
    // noticed at the end.
    fs::create_directories(outside / "piena");
    writeFile(outside / "piena" / "dentro", "x");
    fs::create_symlink(outside / "importante", base / "collegamento");
    fs::create_directory_symlink(outside / "piena", base / "cartella-collegata");
    fs::create_directories(base / "vuota");
    fs::create_directories(base / "piena");
    writeFile(base / "piena" / "dentro", "x");
    const Folder folder = Folder::open(base);

    // Must come before the removals further down. Links appear in the list like other entries.
    auto names = folder.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"cartella-collegata", "collegamento", "file", "piena", "vuota"}));
    EXPECT_EQ(folder.typeOf("collegamento"), fs::file_type::symlink);
    EXPECT_EQ(folder.typeOf("vuota"), fs::file_type::directory);
    // A missing name is an answer here, not an error.
    EXPECT_EQ(folder.typeOf("manca"), fs::file_type::not_found);
    EXPECT_EQ(folder.linkTarget("collegamento"), (outside / "importante").string());
    // An entry that is no link gives an empty target.
    EXPECT_EQ(folder.linkTarget("file"), "");

    std::string text;
    // The second argument limits the size in bytes; "contenuto" has 9 and fits within 100.
    EXPECT_EQ(folder.readFile("file", 100, text), orv::fileio::ReadStatus::Read);
    EXPECT_EQ(text, "contenuto");
    // The link's target is readable, so the failure comes from not following it. A folder gets a
    // different status, NotRegular.
    EXPECT_EQ(folder.readFile("collegamento", 100, text), orv::fileio::ReadStatus::CannotOpen);
    EXPECT_EQ(folder.readFile("vuota", 100, text), orv::fileio::ReadStatus::NotRegular);

    // The link counts as a link, not as the folder it leads to, hence ENOTDIR.
    EXPECT_EQ(folder.removeEmptyFolder("cartella-collegata"), ENOTDIR);
    EXPECT_EQ(folder.removeEmptyFolder("piena"), ENOTEMPTY);
    EXPECT_EQ(folder.removeEmptyFolder("vuota"), 0);
    // Takes away the link alone; its target is checked below.
    EXPECT_EQ(folder.removeFile("collegamento"), 0);
    EXPECT_EQ(folder.removeFile("piena"), EISDIR);
    EXPECT_EQ(readFile(outside / "importante"), "da non perdere");
    EXPECT_EQ(readFile(outside / "piena" / "dentro"), "x");
    EXPECT_EQ(fs::symlink_status(base / "cartella-collegata").type(), fs::file_type::symlink);
}

} // namespace
