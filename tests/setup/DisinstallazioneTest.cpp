#include "Disinstallazione.h"
#include "KeyStore.h"
#include "MailClient.h"

#include "ScriptedCups.h"
#include "TempHome.h"
#include "Win1252.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace orv::setup;

namespace {

namespace fs = std::filesystem;
using orv::test::readFile;
using orv::test::writeFile;

struct RemoveCase {
    const char* name;
    bool schedulerRunning;
    const char* devices;
    int lpadminExit;
    bool queueRemoved;          // "lpadmin -x BXFaxPrinter" expected
    const char* messagePart;    // nullptr: no message
};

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
    orv::test::TempHome home;
};

TEST_P(EseguiRimozioneTable, QueueAndMessages)
{
    const RemoveCase& c = GetParam();
    ScriptedCups cups;
    cups.schedulerRunning = c.schedulerRunning;
    cups.devices = c.devices;
    cups.lpadminExit = c.lpadminExit;
    SetupMessages messages;
    EXPECT_EQ(EseguiRimozione(OpzioniRimozione{true}, cups), 0);
    const auto lpadmin = cups.lpadminCalls();
    if (c.queueRemoved) {
        ASSERT_EQ(lpadmin.size(), 1u);
        EXPECT_EQ(lpadmin.front(), (Argv{"lpadmin", "-x", "BXFaxPrinter"}));
    } else {
        EXPECT_TRUE(lpadmin.empty());
    }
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
    home.setEnv("XDG_CONFIG_DIRS", (home.root() / "sysconfig").string());
    home.setEnv("XDG_DATA_DIRS", (home.root() / "sysdata").string());
    home.setEnv("XDG_CURRENT_DESKTOP", std::nullopt);
    orv::mailclient::registerDefault(orv::mailclient::Scope::Machine, MailClientTitle, "/usr/bin/Orvanto");
    ASSERT_TRUE(orv::mailclient::isDefault(MailClientTitle));
    ScriptedCups cups;
    SetupMessages messages;
    EXPECT_EQ(EseguiRimozione(OpzioniRimozione{false}, cups), 0);
    EXPECT_FALSE(orv::mailclient::isDefault(MailClientTitle));
    EXPECT_FALSE(fs::exists(home.root() / "sysdata/applications/Orvanto-mailto.desktop"));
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
        writeFile(home.configHome() / "user-dirs.dirs", "# scelte\nXDG_DESKTOP_DIR=\"$HOME/Scrivania\"\n");
    }
    [[nodiscard]] fs::path data() const { return home.configHome() / "Brennix Software" / "Orvanto"; }
    [[nodiscard]] fs::path desktop() const { return home.root() / "Scrivania"; }
    [[nodiscard]] fs::path menu() const { return home.dataHome() / "applications"; }

    void fill()
    {
        KeyStore user(KeyStore::Root::User);
        ASSERT_TRUE(user.WriteString(ProductKey, "NoCheckMailClient", ""));
        orv::mailclient::registerDefault(orv::mailclient::Scope::User, MailClientTitle, "/usr/bin/Orvanto");
        writeFile(data() / "Orvanto.ini", "[Generale]\r\nServer=srv\r\n");
        writeFile(data() / "Studio.rub", "x");
        writeFile(data() / "ALTRO.RUB", "x");
        fs::create_directories(data() / "cartella.rub");
        writeFile(desktop() / "orvanto.desktop", "[Desktop Entry]\nType=Application\nName=Orvanto\nExec=Orvanto\n");
        writeFile(menu() / "disinstalla.desktop",
                  "[Desktop Entry]\nType=Application\nName=X\nExec=/usr/lib/orvanto/UninstallOV\n");
        writeFile(desktop() / "altro.desktop", "[Desktop Entry]\nType=Application\nName=Altro\nExec=altro %u\n");
        writeFile(desktop() / "finto.desktop", "[Desktop Entry]\nExec=/home/x/Orvanto\n");
        fs::create_symlink("/usr/share/applications/orvanto.desktop", desktop() / "collegamento.desktop");
    }

    orv::test::TempHome home;
};

TEST_F(PuliziaUtenteTest, KeepingConfigurationRemovesKeysEntriesAndRegistration)
{
    fill();
    const auto esito = PuliziaUtente(false);
    EXPECT_TRUE(esito.tuttoRimosso()) << esito.restati.front();
    EXPECT_FALSE(KeyStore(KeyStore::Root::User).KeyExists(ProductKey));
    EXPECT_FALSE(fs::exists(data() / "registry.ini"));
    EXPECT_FALSE(orv::mailclient::isDefault(MailClientTitle));
    EXPECT_FALSE(fs::exists(menu() / "Orvanto-mailto.desktop"));
    EXPECT_FALSE(fs::exists(desktop() / "orvanto.desktop"));
    EXPECT_FALSE(fs::exists(menu() / "disinstalla.desktop"));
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
    EXPECT_FALSE(fs::exists(data()));

    // A data folder that is itself a link is not entered.
    fs::create_directories(data().parent_path());
    fs::create_symlink(elsewhere, data());
    EXPECT_TRUE(PuliziaUtente(true).tuttoRimosso());
    EXPECT_EQ(readFile(elsewhere / "tenere.rub"), "tenere");
}

TEST_F(PuliziaUtenteTest, DesktopFolderOnlyInsideTheHome)
{
    EXPECT_EQ(cartellaDesktop(), home.root() / "Scrivania");
    for (const char* value : {"/etc", "$HOME/../altro", "/home/altro/Desktop"}) {
        writeFile(home.configHome() / "user-dirs.dirs", std::string("XDG_DESKTOP_DIR=\"") + value + "\"\n");
        EXPECT_EQ(cartellaDesktop(), home.root() / "Desktop") << value;
    }
}

TEST_F(PuliziaUtenteTest, MissingFoldersAreNothingToDo)
{
    home.setEnv("HOME", (home.root() / "nessuna").string());
    fs::remove(home.configHome() / "user-dirs.dirs");
    EXPECT_TRUE(PuliziaUtente(true).tuttoRimosso());
    EXPECT_EQ(cartellaDesktop(), home.root() / "nessuna" / "Desktop");
}

} // namespace
