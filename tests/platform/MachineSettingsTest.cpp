/*
 * Checks how the program reports a machine settings file that the current user may not read. The
 * same check is offered in two ways: unreadableReason returns an optional text, and
 * requireReadable throws EOrvanto.
 */
#include "MachineSettings.h"

#include "FileModes.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <string>

namespace {

TEST(MachineSettings, MissingOrReadableFilesAreNoProblem)
{
    orv::test::TempHome home;
    EXPECT_EQ(orv::machine::settingsFile(), home.etc() / "machine.ini");
    // The file does not exist yet, and that is no error.
    EXPECT_FALSE(orv::machine::unreadableReason().has_value());
    orv::test::writeFile(home.etc() / "machine.ini", "[Database]\r\nUser=Ufficio\r\n");
    EXPECT_FALSE(orv::machine::unreadableReason().has_value());
    EXPECT_NO_THROW(orv::machine::requireReadable());
}

// A user outside the programs' group is told which file, which group and how to join it.
TEST(MachineSettings, AFileThisUserMayNotReadNamesItAndTheGroup)
{
    orv::test::TempHome home;
    const auto file = home.etc() / "machine.ini";
    orv::test::writeUnreadableFile(file, "[Database]\r\nPassword=segreta\r\n");
    // Lives to the end of the test, so it covers both calls below.
    const orv::test::ScopedFileModesBind modes;
    const auto reason = orv::machine::unreadableReason();
    ASSERT_TRUE(reason.has_value());
    const std::string user = ::getpwuid(::getuid())->pw_name;
    // The user's name is needed twice, in the sentence and in the command. In that command "-a"
    // adds the group; without it "-G" would replace the user's other groups.
    EXPECT_EQ(*reason, "Impossibile leggere le impostazioni del computer (" + file.string() + "): l'utente \"" + user +
                           "\" deve far parte del gruppo \"orvanto\". L'amministratore lo aggiunge con "
                           "\"usermod -a -G orvanto " + user + "\"; l'utente deve poi uscire dalla sessione e rientrare.");
    EXPECT_THROW(orv::machine::requireReadable(), EOrvanto);
}

} // namespace
