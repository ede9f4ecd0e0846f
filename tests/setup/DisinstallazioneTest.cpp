/*
 * These tests exercise removal at two levels. EseguiRimozione handles the print queue and the
 * machine-wide mail registration and runs against ScriptedCups, which answers lpstat and lpadmin
 * from plain fields and records each call. PuliziaUtente clears one user's folders and runs on
 * real files below a TempHome. The code under test finds its folders through HOME and the XDG
 * variables, so a test sets these and lays out its files before making the call. Results are then
 * read from three places: the recorded commands, the captured message text and the file system.
 */
#include "Disinstallazione.h"
#include "KeyStore.h"
#include "MailClient.h"

#include "ScriptedCups.h"
#include "TempHome.h"
#include "Win1252.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

using namespace orv::setup;

namespace {

namespace fs = std::filesystem;
using orv::test::readFile;
using orv::test::writeFile;

struct RemoveCase {
    const char* name;
    bool schedulerRunning;
    // Becomes the output of "lpstat -v" word for word; with an empty string ScriptedCups exits
    // with 1, its answer for no destinations.
    const char* devices;
    int lpadminExit;
    // Says that the command is issued, not that it works: the last row has true here together with
    // lpadmin exit code 1.
    bool queueRemoved;          // "lpadmin -x BXFaxPrinter" expected
    const char* messagePart;    // nullptr: no message
};

// Message literals go through win1252ToUtf8 before they are compared, so they must reach the
// program as Windows-1252 bytes; saving this source as UTF-8 would break the accented rows.
const RemoveCase removeCases[] = {
    {"no_queue_at_all", true, "", 0, false, nullptr},
    {"ours_removed", true, "device for BXFaxPrinter: bxfax:/\n", 0, true, nullptr},
    {"ours_missing_another_on_the_backend_named", true, "device for Ufficio: bxfax:/\n", 0, false,
     "ATTENZIONE: la porta BXFAX: è ancora utilizzata dalla stampante \"Ufficio\""},
    {"ours_removed_and_a_second_one_named", true,
     "device for BXFaxPrinter: bxfax:/\ndevice for Fax2: bxfax:/altro\n", 0, true, "stampante \"Fax2\""},
    {"ours_on_another_device_left_and_named", true, "device for BXFaxPrinter: ipp://altra/ipp/print\n", 0, false,
     "La stampante \"BXFaxPrinter\" è sul dispositivo \"ipp://altra/ipp/print\" e non è stata rimossa."},
    {"cups_down_gives_the_command", false, "", 0, false,
     "Il servizio di stampa non risponde: la stampante \"BXFaxPrinter\" non è stata rimossa.\n"
     "Avviare il servizio di stampa (CUPS) e rimuoverla con:\nlpadmin -x BXFaxPrinter\n"},
    {"lpadmin_fails_gives_the_command", true, "device for BXFaxPrinter: bxfax:/\n", 1, true,
     "Rimuoverla manualmente con:\nlpadmin -x BXFaxPrinter"},
};

class EseguiRimozioneTable : public ::testing::TestWithParam<RemoveCase> {
protected:
    // Built afresh for each row, so nothing written by one row is seen by the next.
    orv::test::TempHome home;
};

TEST_P(EseguiRimozioneTable, QueueAndMessages)
{
    const RemoveCase& c = GetParam();
    ScriptedCups cups;
    cups.schedulerRunning = c.schedulerRunning;
    cups.devices = c.devices;
    cups.lpadminExit = c.lpadminExit;
    // Must be alive during the call: its guard appends the output to text through a captured this
    // pointer.
    SetupMessages messages;
    // Zero is expected on every row, even with the scheduler down or lpadmin failing: a queue that
    // stays is reported to the user but does not fail the removal.
    EXPECT_EQ(EseguiRimozione(OpzioniRimozione{true}, cups), 0);
    const auto lpadmin = cups.lpadminCalls();
    if (c.queueRemoved) {
        // Fatal on purpose, because front() on an empty vector would be undefined.
        ASSERT_EQ(lpadmin.size(), 1u);
        EXPECT_EQ(lpadmin.front(), (Argv{"lpadmin", "-x", "BXFaxPrinter"}));
    } else {
        EXPECT_TRUE(lpadmin.empty());
    }
    // A given part may sit anywhere in the output, while nullptr demands complete silence.
    if (c.messagePart)
        EXPECT_NE(messages.text.find(orv::text::win1252ToUtf8(c.messagePart)), std::string::npos) << messages.text;
    else
        EXPECT_EQ(messages.text, "");
}

INSTANTIATE_TEST_SUITE_P(Casi, EseguiRimozioneTable, ::testing::ValuesIn(removeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EseguiRimozioneMain, MachineRegistrationGoesQueuesUntouched)
{
    orv::test::TempHome home;
    // Machine scope writes below these folders, so they are moved under the temporary root before
    // registering; otherwise the test would work on the real system folders.
    home.setEnv("XDG_CONFIG_DIRS", (home.root() / "sysconfig").string());
    home.setEnv("XDG_DATA_DIRS", (home.root() / "sysdata").string());
    home.setEnv("XDG_CURRENT_DESKTOP", std::nullopt);
    orv::mailclient::registerDefault(orv::mailclient::Scope::Machine, MailClientTitle, "/usr/bin/Orvanto");
    // Without this check the later EXPECT_FALSE would also pass if the registration had never
    // taken place.
    ASSERT_TRUE(orv::mailclient::isDefault(MailClientTitle));
    ScriptedCups cups;
    SetupMessages messages;
    EXPECT_EQ(EseguiRimozione(OpzioniRimozione{false}, cups), 0);
    EXPECT_FALSE(orv::mailclient::isDefault(MailClientTitle));
    EXPECT_FALSE(fs::exists(home.root() / "sysdata/applications/Orvanto-mailto.desktop"));
    // Looks at all calls, not only lpadmin: with the option false even the lpstat queries must be
    // absent.
    EXPECT_TRUE(cups.calls.empty());
    EXPECT_EQ(messages.text, "");
}

// A user's folders with everything UninstallOV may meet.
class PuliziaUtenteTest : public ::testing::Test {
protected:
    PuliziaUtenteTest()
    {
        home.setEnv("HOME", home.root().string());
        home.setEnv("XDG_CONFIG_DIRS", (home.root() / "sysconfig").string());
        home.setEnv("XDG_DATA_DIRS", (home.root() / "sysdata").string());
        home.setEnv("XDG_CURRENT_DESKTOP", std::nullopt);
        // Names Scrivania as the desktop. Without this file cartellaDesktop falls back to Desktop,
        // and the entries that fill() puts in Scrivania would not be found.
        writeFile(home.configHome() / "user-dirs.dirs", "# scelte\nXDG_DESKTOP_DIR=\"$HOME/Scrivania\"\n");
    }
    // The user's registry.ini lives here too, beside the configuration files. Both levels below
    // configHome() are candidates for removal once empty.
    [[nodiscard]] fs::path data() const { return home.configHome() / "Brennix Software" / "Orvanto"; }
    [[nodiscard]] fs::path desktop() const { return home.root() / "Scrivania"; }
    [[nodiscard]] fs::path menu() const { return home.dataHome() / "applications"; }

    // An ASSERT in here leaves only this helper, not the calling test, which would then go on with
    // the folders half filled.
    void fill()
    {
        KeyStore user(KeyStore::Root::User);
        ASSERT_TRUE(user.WriteString(ProductKey, "NoCheckMailClient", ""));
        orv::mailclient::registerDefault(orv::mailclient::Scope::User, MailClientTitle, "/usr/bin/Orvanto");
        writeFile(data() / "Orvanto.ini", "[Generale]\r\nServer=srv\r\n");
        writeFile(data() / "Studio.rub", "x");
        // The upper-case extension checks that *.rub is matched without regard to case.
        writeFile(data() / "ALTRO.RUB", "x");
        // A directory whose name fits the pattern; it must survive and so keeps data() from
        // becoming empty.
        fs::create_directories(data() / "cartella.rub");
        writeFile(desktop() / "orvanto.desktop", "[Desktop Entry]\nType=Application\nName=Orvanto\nExec=Orvanto\n");
        // The file name says nothing about the program, so this entry can be recognised only by
        // its Exec line.
        writeFile(menu() / "disinstalla.desktop",
                  "[Desktop Entry]\nType=Application\nName=X\nExec=/usr/lib/orvanto/UninstallOV\n");
        writeFile(desktop() / "altro.desktop", "[Desktop Entry]\nType=Application\nName=Altro\nExec=altro %u\n");
        // The command ends in our program's name but lies in a foreign folder, and there is no
        // Type line; the entry has to stay.
        writeFile(desktop() / "finto.desktop", "[Desktop Entry]\nExec=/home/x/Orvanto\n");
        // The target need not exist on the test machine, so the link has to be judged by where it
        // points.
        fs::create_symlink("/usr/share/applications/orvanto.desktop", desktop() / "collegamento.desktop");
    }

    orv::test::TempHome home;
};

TEST_F(PuliziaUtenteTest, KeepingConfigurationRemovesKeysEntriesAndRegistration)
{
    fill();
    const auto esito = PuliziaUtente(false);
    // The streamed front() is evaluated only when the check fails; on success restati may be
    // empty.
    EXPECT_TRUE(esito.tuttoRimosso()) << esito.restati.front();
    EXPECT_FALSE(KeyStore(KeyStore::Root::User).KeyExists(ProductKey));
    // The user's key file goes even when the configuration is kept; only Orvanto.ini and the .rub
    // files count as configuration here.
    EXPECT_FALSE(fs::exists(data() / "registry.ini"));
    EXPECT_FALSE(orv::mailclient::isDefault(MailClientTitle));
    EXPECT_FALSE(fs::exists(menu() / "Orvanto-mailto.desktop"));
    EXPECT_FALSE(fs::exists(desktop() / "orvanto.desktop"));
    EXPECT_FALSE(fs::exists(menu() / "disinstalla.desktop"));
    // symlink_status looks at the link itself. Plain fs::exists follows it and would report false
    // for a dangling link that is still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(desktop() / "collegamento.desktop")));
    EXPECT_TRUE(fs::exists(desktop() / "altro.desktop"));
    EXPECT_TRUE(fs::exists(desktop() / "finto.desktop"));
    EXPECT_TRUE(fs::exists(data() / "Orvanto.ini"));
    EXPECT_TRUE(fs::exists(data() / "Studio.rub"));
}

TEST_F(PuliziaUtenteTest, ConfigurationFilesGoAndTheFolderOnlyWhenEmpty)
{
    fill();
    EXPECT_TRUE(PuliziaUtente(true).tuttoRimosso());
    EXPECT_FALSE(fs::exists(data() / "Orvanto.ini"));
    EXPECT_FALSE(fs::exists(data() / "Studio.rub"));
    EXPECT_FALSE(fs::exists(data() / "ALTRO.RUB"));
    EXPECT_TRUE(fs::is_directory(data() / "cartella.rub"));   // a folder is skipped, so the folder stays

    // With the obstacle gone the second run can remove Orvanto and then its parent, but must stop
    // at configHome(), which still holds user-dirs.dirs. It also shows that a repeated clean-up is
    // no error.
    fs::remove(data() / "cartella.rub");
    EXPECT_TRUE(PuliziaUtente(true).tuttoRimosso());
    EXPECT_FALSE(fs::exists(data()));
    EXPECT_FALSE(fs::exists(data().parent_path()));
    EXPECT_TRUE(fs::exists(home.configHome()));
}

TEST_F(PuliziaUtenteTest, LinksAreRemovedNeverFollowed)
{
    const fs::path elsewhere = home.root() / "altrove";
    writeFile(elsewhere / "Orvanto.ini", "tenere");
    writeFile(elsewhere / "tenere.rub", "tenere");
    fs::create_directories(data());
    fs::create_symlink(elsewhere / "Orvanto.ini", data() / "Orvanto.ini");
    fs::create_symlink(elsewhere / "tenere.rub", data() / "link.rub");
    EXPECT_TRUE(PuliziaUtente(true).tuttoRimosso());
    EXPECT_EQ(readFile(elsewhere / "Orvanto.ini"), "tenere");
    EXPECT_EQ(readFile(elsewhere / "tenere.rub"), "tenere");
    // The two links were the only content, so removing them empties the folder and it goes as
    // well.
    EXPECT_FALSE(fs::exists(data()));

    // A data folder that is itself a link is not entered, and said so.
    fs::create_directories(data().parent_path());
    // The earlier run removes the parent when it is empty, hence its re-creation before this link
    // can be made.
    fs::create_symlink(elsewhere, data());
    const auto esito = PuliziaUtente(true);
    ASSERT_EQ(esito.restati.size(), 1u);
    // Entries in restati are Windows-1252 text of the form "path (reason)", so the path is
    // converted before comparing.
    EXPECT_TRUE(esito.restati.front().starts_with(orv::text::utf8ToWin1252(data().string()) + " ("))
        << esito.restati.front();
    EXPECT_EQ(readFile(elsewhere / "tenere.rub"), "tenere");
    EXPECT_EQ(fs::symlink_status(data()).type(), fs::file_type::symlink);
}

// Every file and link under `root` with its contents (a link as "-> target").
std::map<std::string, std::string> tree(const fs::path& root)
{
    // Keys are relative paths and the map sorts them, so two snapshots compare equal whatever
    // order the directory is read in. For instance "apps" maps to "/" and "apps/orvanto.desktop"
    // to the text of that file.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        // Tested first because is_regular_file follows links and would record the target's
        // contents instead. The iterator does not descend into linked directories by default.
        if (entry.is_symlink())
            out[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            out[name] = readFile(entry.path());
        else
            out[name] = "/";
    }
    return out;
}

// A link anywhere on the way to a folder, inside the home or outside it: whatever lies behind it
// stays as it is, and the clean-up names the folder with the reason instead of saying all was
// removed.
struct RefusedCase {
    const char* name;
    // Makes the user's folders under the home `casa`, some of them leading to `fuori`.
    std::function<void(const fs::path& casa, const fs::path& fuori, orv::test::TempHome& home)> make;
    const char* named;  // the folder the clean-up names, relative to the home
};

class PuliziaUtenteRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PuliziaUtenteRefused, NothingOutsideTheHomeIsTouched)
{
    const RefusedCase& c = GetParam();
    orv::test::TempHome home;
    // HOME sits one level below the temporary root, so that fuori is outside the home and yet
    // still disposable.
    const fs::path casa = home.root() / "casa";
    const fs::path fuori = home.root() / "fuori";
    home.setEnv("HOME", casa.string());
    home.setEnv("XDG_CONFIG_HOME", (casa / ".config").string());
    home.setEnv("XDG_DATA_HOME", (casa / ".local" / "share").string());
    home.setEnv("XDG_CONFIG_DIRS", (home.root() / "sysconfig").string());
    home.setEnv("XDG_DATA_DIRS", (home.root() / "sysdata").string());
    home.setEnv("XDG_CURRENT_DESKTOP", std::nullopt);
    const std::string ourEntry = "[Desktop Entry]\nType=Application\nName=Orvanto\nExec=Orvanto\n";
    // What another program, or another user, keeps there.
    writeFile(fuori / "config" / "Brennix Software" / "Orvanto" / "Orvanto.ini", "[Generale]\r\n");
    writeFile(fuori / "config" / "Brennix Software" / "Orvanto" / "Studio.rub", "x");
    writeFile(fuori / "config" / "Brennix Software" / "Altro" / "altro.ini", "x");
    writeFile(fuori / "config" / "mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=Orvanto-mailto.desktop\n");
    writeFile(fuori / "apps" / "orvanto.desktop", ourEntry);
    writeFile(fuori / "Desktop" / "orvanto.desktop", ourEntry);
    fs::create_directories(casa);
    // Runs after the default variables are set, since a case may override them, and after fuori is
    // filled, since a case may rename folders in it.
    c.make(casa, fuori, home);
    // Taken only now because the menu case renames apps to applications; an earlier snapshot would
    // differ for that reason alone.
    const auto before = tree(fuori);

    const auto esito = PuliziaUtente(true);

    EXPECT_EQ(tree(fuori), before);
    EXPECT_FALSE(esito.tuttoRimosso());
    // Folds ".." by text alone, without resolving links: "casa/../condivisa/config" becomes
    // "condivisa/config" under the temporary root.
    const std::string named = orv::text::utf8ToWin1252((casa / c.named).lexically_normal().string());
    // Other folders may be listed as well, so one match is enough. The " (" after the path keeps
    // ".config" from matching an entry for ".config/Brennix Software".
    const bool said = std::any_of(esito.restati.begin(), esito.restati.end(),
                                  [&](const std::string& left) { return left.starts_with(named + " ("); });
    EXPECT_TRUE(said) << named << "\n" << (esito.restati.empty() ? std::string() : esito.restati.front());
}

INSTANTIATE_TEST_SUITE_P(
    Casi, PuliziaUtenteRefused,
    ::testing::Values(
        RefusedCase{"config_folder_is_a_link",
                    [](const fs::path& casa, const fs::path& fuori, orv::test::TempHome&) {
                        fs::create_directory_symlink(fuori / "config", casa / ".config");
                    },
                    ".config"},
        RefusedCase{"brennix_folder_is_a_link",
                    [](const fs::path& casa, const fs::path& fuori, orv::test::TempHome&) {
                        fs::create_directories(casa / ".config");
                        // Here .config is a real folder and the link comes one level lower, so
                        // checking the configuration folder alone would not be enough.
                        fs::create_directory_symlink(fuori / "config" / "Brennix Software",
                                                     casa / ".config" / "Brennix Software");
                    },
                    ".config/Brennix Software"},
        RefusedCase{"menu_folder_on_a_link",
                    [](const fs::path& casa, const fs::path& fuori, orv::test::TempHome&) {
                        fs::create_directories(casa / ".local");
                        fs::create_directory_symlink(fuori, casa / ".local" / "share");
                        // Gives fuori an applications folder, so that .local/share/applications
                        // leads through the link to a real menu with our entry in it.
                        fs::rename(fuori / "apps", fuori / "applications");
                    },
                    ".local/share/applications"},
        RefusedCase{"desktop_folder_is_a_link",
                    [](const fs::path& casa, const fs::path& fuori, orv::test::TempHome&) {
                        // No user-dirs.dirs exists in this home, so the desktop is the fallback,
                        // which is this link.
                        fs::create_directory_symlink(fuori / "Desktop", casa / "Desktop");
                    },
                    "Desktop"},
        RefusedCase{"config_folder_set_outside_the_home_through_a_link",
                    [](const fs::path& casa, const fs::path& fuori, orv::test::TempHome& home) {
                        fs::create_directory_symlink(fuori, casa.parent_path() / "condivisa");
                        // Replaces the value set before make ran; the folder is outside HOME and
                        // is reached through a link.
                        home.setEnv("XDG_CONFIG_HOME", (casa.parent_path() / "condivisa" / "config").string());
                    },
                    "../condivisa/config"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PuliziaUtenteTest, DesktopFolderOnlyInsideTheHome)
{
    EXPECT_EQ(cartellaDesktop(), home.root() / "Scrivania");
    // An absolute system path, a path that starts in HOME but leaves it through "..", and another
    // user's folder: each is refused in favour of HOME/Desktop.
    for (const char* value : {"/etc", "$HOME/../altro", "/home/altro/Desktop"}) {
        writeFile(home.configHome() / "user-dirs.dirs", std::string("XDG_DESKTOP_DIR=\"") + value + "\"\n");
        EXPECT_EQ(cartellaDesktop(), home.root() / "Desktop") << value;
    }
}

TEST_F(PuliziaUtenteTest, MissingFoldersAreNothingToDo)
{
    home.setEnv("HOME", (home.root() / "nessuna").string());
    // Otherwise the file would still yield Scrivania under the new HOME instead of the fallback.
    fs::remove(home.configHome() / "user-dirs.dirs");
    EXPECT_TRUE(PuliziaUtente(true).tuttoRimosso());
    // The path is returned although neither the home nor the desktop exists.
    EXPECT_EQ(cartellaDesktop(), home.root() / "nessuna" / "Desktop");
}

} // namespace
