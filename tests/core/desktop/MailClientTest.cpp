/*
 * Checks how the program is registered as the default mail client, recognised as such and removed
 * again, using real files in a temporary home. Registration writes two desktop entries, one for
 * mailto links and one for eml files, and names them in mimeapps.list, in the user's folders or
 * the machine's depending on the scope. The queries then read these lists in order of precedence,
 * so tests prepare lists, call one function and compare the files byte for byte or ask who the
 * default is. The fixture points the XDG variables into the temporary home before each test body
 * runs.
 */
#include "MailClient.h"

#include "KeyStore.h"
#include "MessageBoxRecorder.h"
#include "TempHome.h"
#include "Win1252.h"
#include "XdgFiles.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using orv::mailclient::Scope;
using orv::test::readFile;
using orv::test::writeFile;

// The ids of the desktop entries start with this title, as in Orvanto-mailto.desktop.
const AnsiString title = "Orvanto";
// The blank and the accented letter are there on purpose: the path must survive the quoting of the
// Exec line and the conversion to UTF-8.
const AnsiString program = "/opt/Orvanto Fax/Società/Orvanto";

// A temporary home whose system XDG folders are temporary too: nothing outside it is touched.
class MailClient : public ::testing::Test {
protected:
    // The desktop name is unset so that the session running the tests brings no desktop-specific
    // lists into play; a test that needs one sets it itself.
    MailClient()
    {
        home.setEnv("XDG_CONFIG_DIRS", sysConfig().string());
        home.setEnv("XDG_DATA_DIRS", sysData().string());
        home.setEnv("XDG_CURRENT_DESKTOP", std::nullopt);
    }

    // These helpers only build paths and create nothing, so a test can check that a folder was
    // never made.
    [[nodiscard]] fs::path sysConfig() const { return home.root() / "sysconfig"; }
    [[nodiscard]] fs::path sysData() const { return home.root() / "sysdata"; }
    [[nodiscard]] fs::path userList() const { return home.configHome() / "mimeapps.list"; }
    [[nodiscard]] fs::path systemList() const { return sysConfig() / "mimeapps.list"; }
    [[nodiscard]] fs::path userApps() const { return home.dataHome() / "applications"; }
    [[nodiscard]] fs::path systemApps() const { return sysData() / "applications"; }

    // Another mail program, installed for every user.
    void installOther(const std::string& id = "altro.desktop")
    {
        // The file has to exist for the id to count: a default that names an entry not installed
        // is passed over.
        writeFile(systemApps() / id, "[Desktop Entry]\nType=Application\nName=Altro\nExec=altro %u\n");
    }
    // The machine's administrators are the members of this group.
    void setAdminGroup(const std::string& group)
    {
        writeFile(home.etc() / "machine.ini", "[Security]\r\nAdminGroup=" + group + "\r\n");
    }

    orv::test::TempHome home;
};

// The Exec line of a written entry, as a launcher reads it.
std::vector<std::string> execOf(const fs::path& entry)
{
    // Two layers are undone in order: first the escapes of the key file value, then the quoting of
    // the Exec line. A missing key or a line that can't be split gives an empty list, which makes
    // the comparison in the test fail.
    const auto exec = orv::xdg::KeyFile::parse(readFile(entry)).value("Desktop Entry", "Exec");
    if (!exec)
        return {};
    return orv::xdg::splitExec(orv::xdg::unescapeValue(*exec)).value_or(std::vector<std::string>{});
}

TEST_F(MailClient, UserRegistrationWritesEntriesAndDefaultsOnce)
{
    EXPECT_FALSE(orv::mailclient::isDefault(title));
    orv::mailclient::registerDefault(Scope::User, title, program);

    const std::string utf8Program = orv::text::win1252ToUtf8(program);
    // The program path stays one argument despite its blank, and the placeholder stays joined to
    // its switch.
    EXPECT_EQ(execOf(userApps() / "Orvanto-mailto.desktop"), (std::vector<std::string>{utf8Program, "/mailurl:%u"}));
    EXPECT_EQ(execOf(userApps() / "Orvanto-eml.desktop"), (std::vector<std::string>{utf8Program, "/eml:%f"}));
    const auto list = orv::xdg::KeyFile::parse(readFile(userList()));
    EXPECT_EQ(list.value("Default Applications", "x-scheme-handler/mailto"), "Orvanto-mailto.desktop;");
    EXPECT_EQ(list.value("Default Applications", "message/rfc822"), "Orvanto-eml.desktop;");
    EXPECT_TRUE(orv::mailclient::isDefault(title));
    EXPECT_FALSE(orv::mailclient::isDefault("Altro"));
    // The user's scope leaves the machine's side alone; not even its applications folder is
    // created.
    EXPECT_FALSE(fs::exists(systemList()));
    EXPECT_FALSE(fs::exists(systemApps()));

    const std::string entry = readFile(userApps() / "Orvanto-mailto.desktop");
    EXPECT_EQ(orv::xdg::KeyFile::parse(entry).value("Desktop Entry", "Icon"), "orvanto");
    const std::string defaults = readFile(userList());
    // Registering a second time must leave both files with the same bytes, so ids don't pile up in
    // the list.
    orv::mailclient::registerDefault(Scope::User, title, program);
    EXPECT_EQ(readFile(userApps() / "Orvanto-mailto.desktop"), entry);
    EXPECT_EQ(readFile(userList()), defaults);
}

TEST_F(MailClient, RewriteKeepsOthersLinesAndFallbacks)
{
    installOther();
    writeFile(userList(),
              "# mie scelte\n"
              "[Default Applications]\n"
              "text/html=firefox.desktop;\n"
              "x-scheme-handler/mailto=altro.desktop;\n"
              "riga rovinata\n"
              "\n"
              "[Removed Associations]\n"
              "message/rfc822=Orvanto-eml.desktop;altro.desktop;\n");
    // Our id goes in front and the former default stays behind it as a fallback. The missing
    // message/rfc822 key is added at the end of its section, before the blank line. Our id also
    // leaves Removed Associations, while the comment and the broken line stay as they were.
    orv::mailclient::registerDefault(Scope::User, title, program);
    EXPECT_EQ(readFile(userList()),
              "# mie scelte\n"
              "[Default Applications]\n"
              "text/html=firefox.desktop;\n"
              "x-scheme-handler/mailto=Orvanto-mailto.desktop;altro.desktop;\n"
              "riga rovinata\n"
              "message/rfc822=Orvanto-eml.desktop;\n"
              "\n"
              "[Removed Associations]\n"
              "message/rfc822=altro.desktop;\n");
}

struct PrecedenceCase {
    const char* name;
    const char* userValue;   // nullptr: no user file
    bool expected;
};
// Adds the parameter through WithParamInterface, because TestWithParam would bring in
// ::testing::Test a second time next to the fixture.
class MailClientPrecedence : public MailClient, public ::testing::WithParamInterface<PrecedenceCase> {};

// The machine names us; what the user's own list says comes first.
TEST_P(MailClientPrecedence, UserValueWins)
{
    const PrecedenceCase& c = GetParam();
    installOther();
    // Must come before the user's list is written, since registering for the machine removes the
    // user's own mail defaults and would wipe out the case.
    orv::mailclient::registerDefault(Scope::Machine, title, program);
    if (c.userValue != nullptr)
        writeFile(userList(), std::string("[Default Applications]\nx-scheme-handler/mailto=") + c.userValue + "\n");
    EXPECT_EQ(orv::mailclient::isDefault(title), c.expected);
}

// An empty value, or one that names only uninstalled programs, decides nothing, and the search
// goes on to the machine's list, which names us. Only an installed program in the user's list
// overrules it.
INSTANTIATE_TEST_SUITE_P(Cases, MailClientPrecedence, ::testing::Values(
    PrecedenceCase{"no_user_file", nullptr, true},
    PrecedenceCase{"user_names_other", "altro.desktop;", false},
    PrecedenceCase{"user_value_empty", "", true},
    PrecedenceCase{"user_names_uninstalled", "sparito.desktop;", true},
    PrecedenceCase{"user_names_us_first", "Orvanto-mailto.desktop;altro.desktop", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MailClient, MachineRegistrationDropsTheUsersOwnMailDefaults)
{
    installOther();
    // Kept apart from the mail keys, as this is exactly what must be left of the list afterwards.
    const std::string otherKeys = "[Default Applications]\ntext/html=firefox.desktop;\n";
    writeFile(userList(), otherKeys + "x-scheme-handler/mailto=altro.desktop;\nmessage/rfc822=altro.desktop;\n");
    // The user can have a second list in the data home; its mail default has to go as well.
    writeFile(home.dataHome() / "applications" / "mimeapps.list",
              "[Default Applications]\nmessage/rfc822=altro.desktop;\n");

    orv::mailclient::registerDefault(Scope::Machine, title, program);

    EXPECT_TRUE(fs::exists(systemApps() / "Orvanto-mailto.desktop"));
    EXPECT_TRUE(fs::exists(systemApps() / "Orvanto-eml.desktop"));
    // The entries belong to the machine's data folder only; the user gets no copy.
    EXPECT_FALSE(fs::exists(userApps() / "Orvanto-mailto.desktop"));
    const auto machine = orv::xdg::KeyFile::parse(readFile(systemList()));
    EXPECT_EQ(machine.value("Default Applications", "x-scheme-handler/mailto"), "Orvanto-mailto.desktop;");
    EXPECT_EQ(readFile(userList()), otherKeys);
    // A section that loses its last key keeps its header.
    EXPECT_EQ(readFile(home.dataHome() / "applications" / "mimeapps.list"), "[Default Applications]\n");
    EXPECT_EQ(orv::mailclient::defaultDesktopEntry("message/rfc822"), "Orvanto-eml.desktop");
    EXPECT_TRUE(orv::mailclient::isDefault(title));
}

TEST_F(MailClient, DesktopSpecificChoiceOfTheUserIsDropped)
{
    installOther();
    // Each name in this colon-separated value stands for a list of its own, with the name in lower
    // case: ubuntu-mimeapps.list and gnome-mimeapps.list.
    home.setEnv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    writeFile(home.configHome() / "gnome-mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=altro.desktop;\n");
    const std::string systemGnome = "[Default Applications]\nmessage/rfc822=altro.desktop;\n";
    writeFile(sysConfig() / "gnome-mimeapps.list", systemGnome);
    // Nothing in this list concerns mail. A needless rewrite would show up as changed line ends or
    // an added one at the close.
    const std::string untouched = "[Default Applications]\r\ntext/html=firefox.desktop;";   // CR LF, no last line end
    writeFile(home.configHome() / "ubuntu-mimeapps.list", untouched);
    // Shows first that the desktop-specific list really decides; otherwise its removal below would
    // prove nothing.
    EXPECT_EQ(orv::mailclient::defaultDesktopEntry("x-scheme-handler/mailto"), "altro.desktop");

    orv::mailclient::registerDefault(Scope::User, title, program);
    EXPECT_TRUE(orv::mailclient::isDefault(title));
    EXPECT_EQ(readFile(home.configHome() / "gnome-mimeapps.list"), "[Default Applications]\n");
    EXPECT_EQ(readFile(sysConfig() / "gnome-mimeapps.list"), systemGnome);   // not the user's to change
    EXPECT_EQ(readFile(home.configHome() / "ubuntu-mimeapps.list"), untouched);
}

TEST_F(MailClient, NoCheckMarkLivesInTheScopesKeys)
{
    EXPECT_FALSE(orv::mailclient::noCheck(Scope::User));
    EXPECT_FALSE(orv::mailclient::noCheck(Scope::Machine));

    // The two scopes keep separate marks: setting the machine's leaves the user's unset.
    EXPECT_TRUE(orv::mailclient::setNoCheck(Scope::Machine));
    EXPECT_TRUE(orv::mailclient::noCheck(Scope::Machine));
    EXPECT_FALSE(orv::mailclient::noCheck(Scope::User));
    EXPECT_EQ(KeyStore(home.etc() / "registry.ini").ReadString("Software\\Brennix Software\\Orvanto", "NoCheckMailClient"),
              "");

    EXPECT_TRUE(orv::mailclient::setNoCheck(Scope::User));
    EXPECT_TRUE(orv::mailclient::noCheck(Scope::User));
}

TEST_F(MailClient, AdminScopeNeedsAdminAndWritableMachineFiles)
{
    // The group of the running process, so whoever runs the test counts as a member. The result
    // may be null, and it points to storage that later calls can overwrite, so the name is used at
    // once.
    const group* own = ::getgrgid(::getgid());
    ASSERT_NE(own, nullptr);
    setAdminGroup(own->gr_name);
    EXPECT_EQ(orv::mailclient::adminScope(), Scope::Machine);
    // The functions without a scope argument choose it through adminScope, so here the mark ends
    // up with the machine.
    EXPECT_TRUE(SetNoCheckMailClient());
    EXPECT_TRUE(orv::mailclient::noCheck(Scope::Machine));
    EXPECT_TRUE(GetNoCheckMailClient());

    // A folder below a plain file can never be created, whoever we are.
    home.setEnv("XDG_CONFIG_DIRS", "/dev/null/xdg");
    // Being in the admin group is not enough: with machine files that can't be written, the scope
    // falls back to the user. The mark set above is then no longer seen, as it belongs to the
    // machine.
    EXPECT_EQ(orv::mailclient::adminScope(), Scope::User);
    EXPECT_FALSE(GetNoCheckMailClient());
    // Makes the machine's folder usable again, so that the next check depends on the group alone.
    home.setEnv("XDG_CONFIG_DIRS", sysConfig().string());

    // Left out when run as root. For others, a group they are not in gives the user's scope
    // although the machine's files can be written.
    if (::getuid() != 0) {
        setAdminGroup("nessun-gruppo-orvanto");
        EXPECT_EQ(orv::mailclient::adminScope(), Scope::User);
    }
}

TEST_F(MailClient, SetDefaultShowsTheFailureAndKeepsWhatWasWritten)
{
    home.setEnv("XDG_CONFIG_DIRS", "/dev/null/xdg");   // the user's scope, whoever runs the test
    fs::create_directories(userList());             // a folder where the list should be
    // Must exist before the call, so that the message box is recorded.
    orv::test::MessageBoxRecorder boxes;

    EXPECT_FALSE(SetOVMailClientDefault(title, program));
    // Ends the test if no box was shown, because front() below needs one.
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown().front().flags, MsgBoxFlags::Error);
    // The text starts with the name of the function that failed, then the reason. Only this start
    // is compared.
    const std::string expectedStart = "SetOVMailClientDefault\r\nImpossibile leggere il file ";
    EXPECT_EQ(boxes.lastText().substr(0, expectedStart.size()), expectedStart);
    // The entries are written before the list, and a failure at the list does not take them back.
    EXPECT_TRUE(fs::exists(userApps() / "Orvanto-mailto.desktop"));
    EXPECT_FALSE(IsDefaultMailClient());
}

TEST_F(MailClient, SetDefaultRegistersUnderTheTitleWithoutABox)
{
    orv::test::MessageBoxRecorder boxes;
    EXPECT_TRUE(SetOVMailClientDefault(title, program));
    EXPECT_EQ(boxes.count(), 0u);
    // Takes no title, yet finds the registration made under this one.
    EXPECT_TRUE(IsDefaultMailClient());
    // An empty program path is refused: the call returns false and shows the first box of this
    // test.
    EXPECT_FALSE(SetOVMailClientDefault(title, ""));
    EXPECT_EQ(boxes.count(), 1u);
}

} // namespace

namespace {

// Both texts are whole files, compared byte for byte, so line ends and blank lines count.
struct UnregisterCase {
    const char* name;
    const char* before;   // the user's mimeapps.list
    const char* after;
};
class MailClientUnregister : public MailClient, public ::testing::WithParamInterface<UnregisterCase> {};

// Only our ids go; every other program, section, comment and odd line stays as written.
TEST_P(MailClientUnregister, RemovesOnlyOurs)
{
    const UnregisterCase& c = GetParam();
    orv::mailclient::registerDefault(Scope::User, title, program);
    // Replaces the list that registration has just written; the call above is needed for the entry
    // files that must disappear.
    writeFile(userList(), c.before);
    fs::create_directories(userApps() / "altro.desktop");   // not ours: stays
    orv::mailclient::unregisterDefault(Scope::User, title);
    EXPECT_EQ(readFile(userList()), c.after);
    EXPECT_FALSE(fs::exists(userApps() / "Orvanto-mailto.desktop"));
    EXPECT_FALSE(fs::exists(userApps() / "Orvanto-eml.desktop"));
    EXPECT_TRUE(fs::is_directory(userApps() / "altro.desktop"));
}

// A key left without any id is removed, but its section header stays. Where other programs share
// the value, only our id is cut out and their order is kept, in Added Associations too. The last
// case has CR LF and no final line end, and must come back unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, MailClientUnregister, ::testing::Values(
    UnregisterCase{"ours_only",
                   "[Default Applications]\nx-scheme-handler/mailto=Orvanto-mailto.desktop;\n"
                   "message/rfc822=Orvanto-eml.desktop;\n",
                   "[Default Applications]\n"},
    UnregisterCase{"ours_among_others",
                   "# mie scelte\n[Default Applications]\ntext/html=firefox.desktop;\n"
                   "x-scheme-handler/mailto=Orvanto-mailto.desktop;altro.desktop;\nriga rovinata\n"
                   "message/rfc822=altro.desktop;Orvanto-eml.desktop;\n\n"
                   "[Added Associations]\nmessage/rfc822=Orvanto-eml.desktop;altro.desktop;\n",
                   "# mie scelte\n[Default Applications]\ntext/html=firefox.desktop;\n"
                   "x-scheme-handler/mailto=altro.desktop;\nriga rovinata\n"
                   "message/rfc822=altro.desktop;\n\n"
                   "[Added Associations]\nmessage/rfc822=altro.desktop;\n"},
    UnregisterCase{"others_only",
                   "[Default Applications]\r\nx-scheme-handler/mailto=altro.desktop;\r\n# nota",
                   "[Default Applications]\r\nx-scheme-handler/mailto=altro.desktop;\r\n# nota"}),
    [](const auto& info) { return std::string(info.param.name); });

// Removal for the machine looks in each folder of XDG_DATA_DIRS, not just the one registration
// wrote to, but does not touch the user's list even where it names us.
TEST_F(MailClient, MachineUnregistrationLeavesTheUsersFilesAndLinksTargets)
{
    installOther();
    orv::mailclient::registerDefault(Scope::Machine, title, program);
    // A link of ours elsewhere in the data folders: the link goes, its target stays.
    const fs::path second = home.root() / "sysdata2";
    // Set only after registering, so the entries are in the first folder and the second holds
    // nothing but the link.
    home.setEnv("XDG_DATA_DIRS", sysData().string() + ":" + second.string());
    fs::create_directories(second / "applications");
    const fs::path target = home.root() / "bersaglio.desktop";
    writeFile(target, "[Desktop Entry]\n");
    fs::create_symlink(target, second / "applications" / "Orvanto-eml.desktop");
    const std::string user = "[Default Applications]\nx-scheme-handler/mailto=Orvanto-mailto.desktop;\n";
    writeFile(userList(), user);

    orv::mailclient::unregisterDefault(Scope::Machine, title);
    EXPECT_FALSE(fs::exists(systemApps() / "Orvanto-mailto.desktop"));
    EXPECT_FALSE(fs::exists(systemApps() / "Orvanto-eml.desktop"));
    // symlink_status looks at the link itself. A plain exists follows it and would also be false
    // for a link whose target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(second / "applications" / "Orvanto-eml.desktop")));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::exists(systemApps() / "altro.desktop"));
    EXPECT_EQ(readFile(systemList()), "[Default Applications]\n");
    EXPECT_EQ(readFile(userList()), user);
    // The user's list still names our id, but no entry with that id is left, so it no longer
    // counts.
    EXPECT_FALSE(orv::mailclient::isDefault(title));
    // Again: nothing left to do, nothing fails.
    orv::mailclient::unregisterDefault(Scope::Machine, title);
}

} // namespace
