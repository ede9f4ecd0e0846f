/*
 * Checks a registry-like store that keeps keys as sections and values as lines of an INI file, one
 * file for the user and one for the machine. Each test builds a TempHome before its KeyStore, then
 * writes, reads or deletes through the store; several also compare the file's exact text. In the
 * failure tests a folder, a link or a plain file stands in the way, and the store must answer with
 * false or an empty optional.
 */
#include "KeyStore.h"
#include "TempHome.h"

#include <gtest/gtest.h>

using orv::test::readFile;
using orv::test::TempHome;
using orv::test::writeFile;

namespace {

constexpr const char* productKey = "Software\\Brennix Software\\Orvanto";

TEST(KeyStoreRoots, UserAndMachineKeysLiveInTheirOwnFiles)
{
    TempHome home;
    KeyStore user(KeyStore::Root::User);
    KeyStore machine(KeyStore::Root::Machine);
    ASSERT_TRUE(user.WriteString(productKey, "NoCheckMailClient", ""));
    ASSERT_TRUE(machine.WriteString(productKey, "ExtAppName", "BXSendFax"));

    EXPECT_EQ(readFile(home.configHome() / "Brennix Software" / "Orvanto" / "registry.ini"),
              "[Software\\Brennix Software\\Orvanto]\r\nNoCheckMailClient=\r\n");
    EXPECT_EQ(readFile(home.etc() / "registry.ini"),
              "[Software\\Brennix Software\\Orvanto]\r\nExtAppName=BXSendFax\r\n");
    // An empty text is still a value: the line "NoCheckMailClient=" is enough for it to exist.
    EXPECT_TRUE(user.ValueExists(productKey, "NoCheckMailClient"));
    // Neither root falls back to the other, so a value written for the user stays unknown to the
    // machine store.
    EXPECT_FALSE(machine.ValueExists(productKey, "NoCheckMailClient"));
    EXPECT_FALSE(user.ValueExists(productKey, "ExtAppName"));
}

TEST(KeyStorePaths, KeyPathsAndValueNamesIgnoreCaseAndStraySeparators)
{
    TempHome home;
    KeyStore store(KeyStore::Root::User);
    ASSERT_TRUE(store.WriteString("Software\\Clients\\Mail\\", "Valore", "1"));
    ASSERT_TRUE(store.WriteString("\\SOFTWARE\\\\clients\\MAIL", "VALORE", "2"));
    EXPECT_EQ(store.ReadString("software\\clients\\mail", "valore"), "2");
    // Both writes meet in one section and one line. The section keeps the spelling of the first
    // write, while the value's name takes that of the last, so "Valore=1" became "VALORE=2".
    EXPECT_EQ(readFile(store.fileName()), "[Software\\Clients\\Mail]\r\nVALORE=2\r\n");
    EXPECT_TRUE(store.KeyExists("SOFTWARE\\CLIENTS"));      // a parent exists through its sub-key
    EXPECT_FALSE(store.KeyExists("Software\\Client"));       // a prefix of a name is not a parent
    EXPECT_FALSE(store.KeyExists(""));
}

TEST(KeyStoreValues, DefaultValueIsStoredUnderItsOwnName)
{
    TempHome home;
    KeyStore store(KeyStore::Root::User);
    EXPECT_FALSE(store.ReadString("Software\\Clients\\Mail", ""));
    ASSERT_TRUE(store.WriteString("Software\\Clients\\Mail", "", "Orvanto"));
    EXPECT_EQ(store.ReadString("Software\\Clients\\Mail", ""), "Orvanto");
    // The default value has the empty name and is only written as "@" in the file. Taking "@" as a
    // name would give that line a second meaning, so reading it finds nothing and writing it is
    // refused.
    EXPECT_EQ(store.ReadString("Software\\Clients\\Mail", "@"), std::nullopt);
    EXPECT_FALSE(store.WriteString("Software\\Clients\\Mail", "@", "x"));
    EXPECT_EQ(readFile(store.fileName()), "[Software\\Clients\\Mail]\r\n@=Orvanto\r\n");
    EXPECT_TRUE(store.DeleteValue("Software\\Clients\\Mail", ""));
    EXPECT_FALSE(store.ValueExists("Software\\Clients\\Mail", ""));
    EXPECT_TRUE(store.KeyExists("Software\\Clients\\Mail"));  // emptied, the key stays
}

struct RoundTripCase { const char* name; const char* value; };
class KeyStoreRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(KeyStoreRoundTrip, ReadsBackWhatWasWritten)
{
    TempHome home;
    KeyStore store(KeyStore::Root::User);
    ASSERT_TRUE(store.WriteString(productKey, "V", GetParam().value));
    // An empty optional does not equal "", so the "empty" case also proves that the value was
    // found.
    EXPECT_EQ(store.ReadString(productKey, "V"), GetParam().value);
    // A second store object has no members filled by the write, and it asks for "v" where "V" was
    // written.
    EXPECT_EQ(KeyStore(KeyStore::Root::User).ReadString(productKey, "v"), GetParam().value);
}

// These values could be damaged by a simple INI reader: cut at a later "=", trimmed at the ends or
// stripped of their quotes. The lone byte 0x80 is not valid UTF-8, so values must pass through as
// bytes.
INSTANTIATE_TEST_SUITE_P(Values, KeyStoreRoundTrip, ::testing::Values(
    RoundTripCase{"empty", ""},
    RoundTripCase{"plain", "C:\\Programmi\\Orvanto"},
    RoundTripCase{"equals", "a=b=c"},
    RoundTripCase{"leading_blank", " x"},
    RoundTripCase{"trailing_tab", "x\t"},
    RoundTripCase{"quoted", "\"q\""},
    RoundTripCase{"apostrophes", "''"},
    RoundTripCase{"lone_quote", "\""},
    RoundTripCase{"win1252", "Perché \x80"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase { const char* name; const char* key; const char* valueName; const char* value; };
class KeyStoreRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(KeyStoreRefused, WritesNothing)
{
    TempHome home;
    KeyStore store(KeyStore::Root::User);
    const RefusedCase& c = GetParam();
    EXPECT_FALSE(store.WriteString(c.key, c.valueName, c.value));
    // A refusal must come before the file is touched; not even an empty one may be left behind.
    EXPECT_FALSE(std::filesystem::exists(store.fileName()));
}

// Each of these would be lost or read back as something else. "A=B" with value "x" would give the
// line "A=B=x", which is name A with value "B=x"; the value "a\r\nW=1" would add a second value W.
// The key of the first case is only separators, so no name remains.
INSTANTIATE_TEST_SUITE_P(Names, KeyStoreRefused, ::testing::Values(
    RefusedCase{"empty_key", "\\\\", "V", "x"},
    RefusedCase{"bracket_in_key", "Software\\A]B", "V", "x"},
    RefusedCase{"line_break_in_key", "Software\nX", "V", "x"},
    RefusedCase{"equals_in_name", productKey, "A=B", "x"},
    RefusedCase{"blank_around_name", productKey, " V", "x"},
    RefusedCase{"section_like_name", productKey, "[V", "x"},
    RefusedCase{"line_break_in_value", productKey, "V", "a\r\nW=1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyStoreDelete, DeletingAKeyTakesItsSubKeysAndNothingElse)
{
    TempHome home;
    KeyStore store(KeyStore::Root::User);
    // One sub-key is spelled in lower case, and the folder-like parents "shell" and "shell\open"
    // have no section of their own.
    writeFile(store.fileName(),
              "[Software\\Classes\\OrvantoEML]\r\n@=Orvanto\r\n"
              "[Software\\Classes\\OrvantoEML\\shell\\open\\command]\r\n@=x\r\n"
              "[software\\classes\\orvantoeml\\DefaultIcon]\r\n@=y\r\n"
              "[Software\\Classes\\OrvantoEMLX]\r\n@=keep\r\n"
              "[Software\\Classes\\.eml]\r\n@=OrvantoEML\r\n");
    EXPECT_TRUE(store.DeleteKey("SOFTWARE\\Classes\\OrvantoEML"));
    // OrvantoEMLX only shares the first letters and has no separator after them, so it stays. The
    // .eml key stays too, since its value mentions OrvantoEML but its path does not. What remains
    // keeps its order and text.
    EXPECT_EQ(readFile(store.fileName()),
              "[Software\\Classes\\OrvantoEMLX]\r\n@=keep\r\n"
              "[Software\\Classes\\.eml]\r\n@=OrvantoEML\r\n");
    EXPECT_FALSE(store.KeyExists("Software\\Classes\\OrvantoEML\\shell"));
    EXPECT_FALSE(store.DeleteKey("Software\\Classes\\OrvantoEML"));
    EXPECT_FALSE(store.DeleteValue("Software\\Classes\\.eml", "Content Type"));
}

TEST(KeyStoreFailures, BlockedMachineFileReportsFailure)
{
    TempHome home;
    // A folder where the file should be blocks reading and writing, even for root.
    std::filesystem::create_directories(home.etc() / "registry.ini");
    KeyStore machine(KeyStore::Root::Machine);
    EXPECT_FALSE(machine.WriteString(productKey, "NoCheckMailClient", ""));
    // Queries do not tell a failure from an absence: a file that cannot be read looks like one
    // without the value.
    EXPECT_FALSE(machine.ValueExists(productKey, "NoCheckMailClient"));
    EXPECT_FALSE(machine.KeyExists(productKey));
    EXPECT_FALSE(machine.DeleteKey(productKey));
}

TEST(KeyStoreFailures, UnreadableFileIsLeftAlone)
{
    TempHome home;
    const auto file = home.etc() / "registry.ini";
    // The link's relative target is its own name in the same folder, so it leads back to itself
    // and opening it fails.
    std::filesystem::create_symlink(file.filename(), file);  // exists, never opens
    KeyStore machine(KeyStore::Root::Machine);
    EXPECT_FALSE(machine.WriteString(productKey, "V", "x"));
    // Taking the failed read for an empty store and putting a new file in place would have
    // replaced the link and lost the old content.
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(machine.ReadString(productKey, "V"), std::nullopt);
}

TEST(KeyStoreFailures, MachineFolderMissingOrAFile)
{
    TempHome home;
    std::filesystem::remove_all(home.etc());
    // With a plain file in place of the folder, no path below it can be opened or created, even by
    // root.
    writeFile(home.etc(), "not a folder");
    KeyStore machine(KeyStore::Root::Machine);
    EXPECT_FALSE(machine.WriteString(productKey, "V", "x"));
    EXPECT_FALSE(machine.ReadString(productKey, "V"));
    EXPECT_EQ(readFile(home.etc()), "not a folder");
}

} // namespace
