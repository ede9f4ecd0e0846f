/*
 * Checks how the local settings are read from and written to an ini file, how listed temporary
 * files are deleted, and how the database location reaches the spooler's ini file. The code under
 * test works on process-wide objects, one for the settings and one for the ini file, so a fixture
 * resets both around each test and works in a temporary home. A test typically writes an ini file
 * as raw text, calls the function concerned, then compares the global settings or the text left on
 * disk. Two locations matter: the user's own file, and the installation file, which is read when
 * the user has none.
 */
#include "LocalSettings.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using orv::test::readFile;
using orv::test::TempHome;
using orv::test::writeFile;

namespace {

// A fresh home with the settings file fixed in it, and the process's settings back at their
// defaults.
class Settings : public ::testing::Test {
protected:
    // The member home is constructed before SetUp runs, so InitIniFileName already works out its
    // paths inside the new home.
    void SetUp() override
    {
        // The settings are a global that outlives a test; values left by an earlier one would
        // otherwise pass for defaults or for values read from the file.
        ParametriLocali = TParametriLocali{};
        InitIniFileName();
    }
    void TearDown() override
    {
        // The ini file object is reset too, since it would otherwise carry the path chosen for
        // this test's home into whatever runs next.
        ParametriLocali = TParametriLocali{};
        LocalIniFile() = TLocalIniFile{};
    }

    // The path is spelled out here rather than taken from LocalIniFile, so a change in where the
    // program keeps the user's file makes these tests fail.
    [[nodiscard]] std::filesystem::path userFile() const
    {
        return home.configHome() / "Brennix Software" / "Orvanto" / "Orvanto.ini";
    }
    [[nodiscard]] std::filesystem::path installFile() const { return home.etc() / "Orvanto.ini"; }
    // Only the section header is added, so the caller has to end each line with its own \r\n.
    void writeSettings(const std::string& lines)
    {
        writeFile(userFile(), "[ParametriGenerali]\r\n" + lines);
    }

    // GoogleTest builds a new fixture object for each test, which gives each one its own home.
    TempHome home;
};

// One row of the read table. It holds a checking function instead of expected values, so a row can
// look at just the fields it is about.
struct ReadCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    const char* lines;  // of section ParametriGenerali; nullptr: no file
    std::function<void(const TParametriLocali&)> check;
};
// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from Settings.
class SettingsRead : public Settings, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SettingsRead, GivesTheValueOrTheDefault)
{
    // With null lines the user's file is not created, and no row creates an installation file, so
    // the read has no file to work from.
    if (GetParam().lines)
        writeSettings(GetParam().lines);
    LeggiParametriLocali();
    GetParam().check(ParametriLocali);
}

// Shared with rows whose input is unusable: a rejected value must leave the default, not zero or a
// partly read number. FontSizeTextFormat=3x, for example, gives 2 and not 3.
void isDefault(const TParametriLocali& p)
{
    EXPECT_EQ(p.DatabaseHost, "");
    EXPECT_EQ(p.ServerSocketPort, 47110);
    EXPECT_EQ(p.DatabaseName, "Orvanto");
    EXPECT_EQ(p.ConnectTimeoutMs, 20000);
    EXPECT_EQ(p.IDCurrCartella, 0);
    EXPECT_EQ(p.FontNameTextFormat, "Courier New");
    EXPECT_EQ(p.FontSizeTextFormat, 2);
    EXPECT_FALSE(p.SpeedAccess);
    EXPECT_FALSE(p.EmailTextFormatPlain);
    EXPECT_TRUE(p.AutoCompleteAddr_Rubriche);
    EXPECT_TRUE(p.AutoCompleteAddr_SentEMail);
}

// The garbled_lines row combines a line without an equals sign, one with an empty key, an unclosed
// section header and a known key with no value. None of them may change a setting or stop the
// read.
INSTANTIATE_TEST_SUITE_P(Keys, SettingsRead, ::testing::Values(
    ReadCase{"no_file", nullptr, isDefault},
    ReadCase{"garbled_lines", "\x01\xFF garbage\r\n=S\r\n[\r\nOrvantoSocketPort\r\n", isDefault},
    ReadCase{"old_server_host_only", "ServerHost=10.0.0.5\r\n", [](const TParametriLocali& p) {
        // A lone ServerHost is taken as ServerAddr, and from there it also supplies the database
        // host and the messaging address.
        EXPECT_EQ(p.ServerAddr, "10.0.0.5");
        EXPECT_EQ(p.DatabaseHost, "10.0.0.5");
        EXPECT_EQ(p.MsgServerAddr, "10.0.0.5");
    }},
    ReadCase{"server_host_ignored_beside_url", "ServerURL=server\r\nServerHost=10.0.0.5\r\n",
             [](const TParametriLocali& p) {
        // A ServerURL in the file is enough to disregard ServerHost, so the address stays empty
        // and the database host comes from the URL.
        EXPECT_EQ(p.ServerAddr, "");
        EXPECT_EQ(p.DatabaseHost, "server");
        EXPECT_EQ(p.MsgServerURL, "server");
    }},
    ReadCase{"address_before_url", "ServerAddr=10.0.0.1\r\nServerURL=server\r\n", [](const TParametriLocali& p) {
        // DatabaseHost is worked out from the two server keys; the address wins when both are
        // filled.
        EXPECT_EQ(p.DatabaseHost, "10.0.0.1");
    }},
    ReadCase{"messaging_server_elsewhere",
             "ServerAddr=10.0.0.1\r\nServerURL=db\r\nServerAddrOVSrv=10.0.0.9\r\nServerURLOVSrv=\"  \"\r\n",
             [](const TParametriLocali& p) {
        // The messaging server has its own pair of keys, each with its own fallback: the address
        // is given here, while the URL falls back to ServerURL. The database host is not affected.
        EXPECT_EQ(p.MsgServerAddr, "10.0.0.9");
        EXPECT_EQ(p.MsgServerURL, "db");  // blank after trimming falls back
        EXPECT_EQ(p.DatabaseHost, "10.0.0.1");
    }},
    ReadCase{"timeout_below_5000_ignored", "TimeOutConnectCli=3000\r\n", [](const TParametriLocali& p) {
        // Too small a value is dropped, not raised to the limit: 3000 gives the default 20000, not
        // 5000.
        EXPECT_EQ(p.ConnectTimeoutMs, 20000);
    }},
    ReadCase{"timeout_4999_ignored", "TimeOutConnectCli=4999\r\n", [](const TParametriLocali& p) {
        EXPECT_EQ(p.ConnectTimeoutMs, 20000);
    }},
    ReadCase{"timeout_taken", "TimeOutConnectCli=8000\r\n", [](const TParametriLocali& p) {
        EXPECT_EQ(p.ConnectTimeoutMs, 8000);
    }},
    ReadCase{"flags_only_exact_S", "SpeedAccess=s\r\nNoNamedPipes=S\r\nAutoCompleteAddr_Rubriche=s\r\n"
             "OnlyDefaultTemplate=1\r\nShowAppInTaskbar=S \r\n", [](const TParametriLocali& p) {
        EXPECT_FALSE(p.SpeedAccess);
        EXPECT_TRUE(p.NoNamedPipes);
        // A key that is present with anything but S switches off a flag whose default is true. The
        // lower-case s gives false here, while AutoCompleteAddr_SentEMail, absent from the file,
        // keeps its true.
        EXPECT_FALSE(p.AutoCompleteAddr_Rubriche);
        EXPECT_TRUE(p.AutoCompleteAddr_SentEMail);
        EXPECT_FALSE(p.OnlyDefaultTemplate);
        EXPECT_TRUE(p.ShowAppInTaskbar);  // blanks around a value are not part of it
    }},
    ReadCase{"text_format_any_case", "EmailTextFormat=t\r\n", [](const TParametriLocali& p) {
        // Unlike the S flags above, this key is compared without regard to case.
        EXPECT_TRUE(p.EmailTextFormatPlain);
    }},
    ReadCase{"non_numeric_integers", "IDCurrCartella=dodici\r\nOrvantoSocketPort=porta\r\n"
             "FontSizeTextFormat=3x\r\nTimeOutConnectCli=lungo\r\n", isDefault},
    ReadCase{"port_out_of_range", "OrvantoSocketPort=70000\r\n", [](const TParametriLocali& p) {
        // Ports end at 65535. The value must be refused before it is narrowed, since 70000 cut to
        // 16 bits would become 4464.
        EXPECT_EQ(p.ServerSocketPort, 47110);
    }},
    ReadCase{"installation_values", "OrvantoSocketPort=47200\r\nOrvantoNomeDB=OrvantoProva\r\n"
             "IDCurrUser=12\r\nNomeCurrUser=Rossi\r\nIDCurrRubrica=$10\r\n", [](const TParametriLocali& p) {
        EXPECT_EQ(p.ServerSocketPort, 47200);
        EXPECT_EQ(p.DatabaseName, "OrvantoProva");
        EXPECT_EQ(p.IDCurrUser, "12");
        EXPECT_EQ(p.NomeCurrUser, "Rossi");
        // A leading $ marks a hexadecimal number, as in Pascal, so $10 is 1 x 16 + 0 = 16.
        EXPECT_EQ(p.IDCurrRubrica, 16);
    }}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole file is compared, which fixes the order of the keys and shows that ServerHost is gone.
// Keys such as IDCurrUser and IDCurrCartella are written even when empty or zero, while the font
// keys, being at their defaults, are left out.
TEST_F(Settings, OldServerHostIsSavedAsServerAddr)
{
    writeSettings("ServerHost=10.0.0.5\r\n");
    LeggiParametriLocali();
    SalvaParametriLocali();
    EXPECT_EQ(readFile(userFile()),
              "[ParametriGenerali]\r\nServerAddr=10.0.0.5\r\nIDCurrUser=\r\nNomeCurrUser=\r\n"
              "IDCurrCartella=0\r\nIDCurrRubrica=0\r\nNomeCurrRubrica=\r\nTipoCurrRubrica=0\r\n"
              "EmailTextFormat=H\r\n");
}

TEST_F(Settings, SavingTheDefaultsLeavesNoDefaultKeys)
{
    writeSettings("ServerURL=server\r\nFontNameTextFormat=Courier New\r\nFontSizeTextFormat=2\r\n"
                  "OnlyDefaultTemplate=N\r\nAutoCompleteAddr_Rubriche=S\r\nAutoCompleteAddr_SentEMail=S\r\n"
                  "GNoGlobalTemplates=\r\nShowAppInTaskbar=no\r\ngrListMsgCols=0,20,1,20\r\n"
                  "OrvantoNomeDB=OrvantoProva\r\n");
    LeggiParametriLocali();
    // The file still says ServerURL=server at this point, so the save has to delete the key of an
    // emptied value, not merely skip it.
    ParametriLocali.ServerURL.clear();
    SalvaParametriLocali();
    const IniFile ini(userFile());
    for (const char* key : {"ServerURL", "FontNameTextFormat", "FontSizeTextFormat", "OnlyDefaultTemplate",
                            "AutoCompleteAddr_Rubriche", "AutoCompleteAddr_SentEMail", "GNoGlobalTemplates",
                            "ShowAppInTaskbar"})
        EXPECT_FALSE(ini.ValueExists("ParametriGenerali", key)) << key;
    // Keys of other windows and of the installation are not the save's business.
    EXPECT_EQ(ini.ReadString("ParametriGenerali", "grListMsgCols", ""), "0,20,1,20");
    EXPECT_EQ(ini.ReadString("ParametriGenerali", "OrvantoNomeDB", ""), "OrvantoProva");
}

TEST_F(Settings, ChangedValuesSurviveSaveAndRead)
{
    // A reference to the global, not a copy: after the reset and the second read below, p shows
    // the values that came from the file.
    TParametriLocali& p = ParametriLocali;
    p.ServerAddr = "10.0.0.1";
    p.ServerURL = "server";
    p.IDCurrUser = "3";
    p.NomeCurrUser = "Bianchi Lucia";
    p.IDCurrCartella = 44;
    p.IDCurrRubrica = 5;
    p.NomeCurrRubrica = "Fornitori";
    p.TipoCurrRubrica = 1;
    p.FileCurrRubrica = "Fornitori.rub";
    p.EmailTextFormatPlain = true;
    p.FontNameTextFormat = "Courier New";
    p.FontSizeTextFormat = 3;
    p.OnlyDefaultTemplate = p.GNoGlobalTemplates = p.ShowAppInTaskbar = true;
    p.AutoCompleteAddr_Rubriche = p.AutoCompleteAddr_SentEMail = false;
    SalvaParametriLocali();

    // Without this reset the checks would pass on the values assigned above, even if the save had
    // written nothing.
    ParametriLocali = TParametriLocali{};
    LeggiParametriLocali();
    // DatabaseHost was not assigned in this test; the read derives it from ServerAddr, which takes
    // precedence over ServerURL.
    EXPECT_EQ(p.DatabaseHost, "10.0.0.1");
    EXPECT_EQ(p.ServerURL, "server");
    EXPECT_EQ(p.NomeCurrUser, "Bianchi Lucia");
    EXPECT_EQ(p.IDCurrCartella, 44);
    EXPECT_EQ(p.NomeCurrRubrica, "Fornitori");
    EXPECT_EQ(p.TipoCurrRubrica, 1);
    EXPECT_EQ(p.FileCurrRubrica, "Fornitori.rub");
    EXPECT_TRUE(p.EmailTextFormatPlain);
    EXPECT_EQ(p.FontSizeTextFormat, 3);
    EXPECT_TRUE(p.OnlyDefaultTemplate && p.GNoGlobalTemplates && p.ShowAppInTaskbar);
    EXPECT_FALSE(p.AutoCompleteAddr_Rubriche || p.AutoCompleteAddr_SentEMail);
    const IniFile ini(userFile());
    // The default is true, so false has to be written out as N; leaving the key out would turn the
    // option on again at the next read.
    EXPECT_EQ(ini.ReadString("ParametriGenerali", "AutoCompleteAddr_Rubriche", ""), "N");
    // The font name is at its default yet is still written, because the size, 3, is not. In the
    // test before this one both are at their defaults and both keys go.
    EXPECT_EQ(ini.ReadString("ParametriGenerali", "FontNameTextFormat", ""), "Courier New");
}

TEST_F(Settings, KeepingTheFolderLeavesItsKey)
{
    writeSettings("IDCurrCartella=7\r\n");
    // Memory and file differ on purpose: with Keep, the 7 on disk must survive and this 9 must not
    // reach it.
    ParametriLocali.IDCurrCartella = 9;
    SalvaParametriLocali(TCurrentFolder::Keep);
    EXPECT_EQ(IniFile(userFile()).ReadInteger("ParametriGenerali", "IDCurrCartella", 0), 7);
}

TEST_F(Settings, InstallationFileIsReadThenCopiedOnTheFirstSave)
{
    const std::string installed = "[ParametriGenerali]\r\nServerAddr=10.1.1.1\r\nOrvantoNomeDB=OrvantoSede\r\n"
                                  "SpeedAccess=S\r\n[TempFiles]\r\n/tmp/altrui.tmp=T\r\n";
    writeFile(installFile(), installed);
    LeggiParametriLocali();
    // There is no user file yet, so the ini file object names the installation file.
    EXPECT_EQ(LocalIniFile().fileName(), installFile());
    EXPECT_EQ(ParametriLocali.DatabaseHost, "10.1.1.1");
    EXPECT_EQ(ParametriLocali.DatabaseName, "OrvantoSede");

    ParametriLocali.NomeCurrUser = "Verdi";
    SalvaParametriLocali();
    // The save must leave the shared file exactly as it was, although the settings were read from
    // it.
    EXPECT_EQ(readFile(installFile()), installed);
    // From the first save on, the user's file is the one in use.
    EXPECT_EQ(LocalIniFile().fileName(), userFile());
    const IniFile user(userFile());
    // These values have to be carried over, since the installation file is no longer read once the
    // user has a file.
    EXPECT_EQ(user.ReadString("ParametriGenerali", "OrvantoNomeDB", ""), "OrvantoSede");
    EXPECT_EQ(user.ReadString("ParametriGenerali", "SpeedAccess", ""), "S");
    EXPECT_EQ(user.ReadString("ParametriGenerali", "NomeCurrUser", ""), "Verdi");
    // The list of temporary files is left out of the copy; otherwise DeleteTempFiles would later
    // delete files that this user's copy did not create.
    EXPECT_FALSE(user.SectionExists("TempFiles"));
}

TEST_F(Settings, WithoutDataFolderTheInstallationFileIsReadAndSavingFails)
{
    writeFile(installFile(), "[ParametriGenerali]\r\nServerURL=sede\r\n");
    // A file where the configuration folder should be: no data folder can be made, even by root.
    std::filesystem::remove_all(home.configHome());
    writeFile(home.configHome(), "x");
    // SetUp fixed the paths while the folder could still be made, so they have to be worked out
    // again.
    InitIniFileName();
    EXPECT_TRUE(GetAppDataFolder().empty());
    LeggiParametriLocali();
    EXPECT_EQ(ParametriLocali.DatabaseHost, "sede");
    // Reading gets by without a data folder, but saving raises instead of writing to the
    // installation file that was read.
    EXPECT_THROW(SalvaParametriLocali(), EOrvanto);
    EXPECT_EQ(readFile(installFile()), "[ParametriGenerali]\r\nServerURL=sede\r\n");
}

TEST_F(Settings, WritesKeepKeysWrittenMeanwhileByAnotherCopy)
{
    writeSettings("IDCurrCartella=1\r\n");
    LeggiParametriLocali();
    // Another running copy saves a window layout after this one has read the file.
    IniFile(userFile()).WriteString("ParametriGenerali", "FormMain_pnUpHeight", "300");
    // Writing back the content as it was read earlier would drop the line added in between.
    SalvaParametriLocali();
    EXPECT_EQ(IniFile(userFile()).ReadString("ParametriGenerali", "FormMain_pnUpHeight", ""), "300");
}

// --- Temporary files ------------------------------------------------------------------------------

struct TempCase {
    const char* name;
    std::vector<std::string> create;      // below the test folder; a name ending in "/" is a folder
                                          // with a file in it
    std::vector<std::string> listed;
    // Given in sorted order, because the test sorts the directory listing before comparing; a
    // folder is named without its slash.
    std::vector<std::string> survivors;   // still on disk afterwards
    // Names only, in the order of the file; the test adds the folder and the =T.
    std::vector<std::string> stillListed;
};
class TempFilesDelete : public Settings, public ::testing::WithParamInterface<TempCase> {};

TEST_P(TempFilesDelete, DeletesWhatItCanAndKeepsTheRestListed)
{
    const TempCase& c = GetParam();
    const auto dir = home.root() / "tmp" / "orvanto";
    std::filesystem::create_directories(dir);
    for (const auto& name : c.create) {
        // A folder with a file in it resists a plain remove even when the tests run as root, which
        // taking away permissions would not ensure.
        if (name.ends_with('/'))
            writeFile(dir / name / "dentro.txt", "x");
        else
            writeFile(dir / name, "x");
    }
    for (const auto& name : c.listed)
        AddTempFile(dir / name);

    DeleteTempFiles();

    std::vector<std::string> survivors;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        survivors.push_back(entry.path().filename().string());
    // A directory_iterator returns its entries in no specified order.
    std::sort(survivors.begin(), survivors.end());
    EXPECT_EQ(survivors, c.survivors);
    std::vector<std::string> expectedLines;
    for (const auto& name : c.stillListed)
        expectedLines.push_back((dir / name).string() + "=T");
    EXPECT_EQ(IniDocument::parse(readFile(userFile())).sectionLines("TempFiles"), expectedLines);
}

// In path_with_equals the stored line ends in a=b.tmp=T, and the path runs up to the last equals
// sign; cut at the first, it would end in a and the file would stay. The row on case needs a
// case-sensitive file system, where Doc.tmp and doc.tmp are two files. In undeletable_kept the
// failure on busy comes first and must not keep a.tmp from being deleted.
INSTANTIATE_TEST_SUITE_P(Entries, TempFilesDelete, ::testing::Values(
    TempCase{"deleted", {"a.tmp"}, {"a.tmp"}, {}, {}},
    TempCase{"already_gone", {}, {"gone.tmp"}, {}, {}},
    TempCase{"paths_differing_in_case", {"Doc.tmp", "doc.tmp"}, {"Doc.tmp", "doc.tmp"}, {}, {}},
    TempCase{"path_with_equals", {"a=b.tmp", "a=b"}, {"a=b.tmp"}, {"a=b"}, {}},
    TempCase{"undeletable_kept", {"busy/", "a.tmp"}, {"busy", "a.tmp"}, {"busy"}, {"busy"}},
    TempCase{"unlisted_untouched", {"other.tmp"}, {}, {"other.tmp"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Settings, TempFilesAreStoredAsPathEqualsT)
{
    AddTempFile("/tmp/x/Allegato=1.pdf");
    AddTempFile("/tmp/x/allegato=1.pdf");
    // Repeats the first path exactly and adds no line, while the path differing only in case got
    // one of its own.
    AddTempFile("/tmp/x/Allegato=1.pdf");
    EXPECT_EQ(readFile(userFile()), "[TempFiles]\r\n/tmp/x/Allegato=1.pdf=T\r\n/tmp/x/allegato=1.pdf=T\r\n");
    // A line break would split the entry and put ServerAddr=altro on a line by itself.
    EXPECT_THROW(AddTempFile("/tmp/x/a\nServerAddr=altro"), EOrvanto);
    // Blanks around a path are trimmed when the list is read, so this one would come back as a
    // different path.
    EXPECT_THROW(AddTempFile("/tmp/x/a "), EOrvanto);
}

TEST_F(Settings, TempFilesHandEditedLinesWithoutEqualsStay)
{
    const auto file = home.root() / "t.tmp";
    writeFile(file, "x");
    writeFile(userFile(), "[TempFiles]\r\nnota senza uguale\r\n  " + file.string() + " = T\r\n=T\r\n[ParametriGenerali]\r\nServerAddr=h\r\n");
    DeleteTempFiles();
    EXPECT_FALSE(std::filesystem::exists(file));
    // The path was recognised despite the blanks around it. The line without an equals sign is not
    // an entry and stays, while the one with an empty path is removed.
    EXPECT_EQ(readFile(userFile()), "[TempFiles]\r\nnota senza uguale\r\n[ParametriGenerali]\r\nServerAddr=h\r\n");
}

TEST_F(Settings, TempFilesOfTheInstallationFileAreNotTouched)
{
    const auto file = home.root() / "altrui.tmp";
    writeFile(file, "x");
    writeFile(installFile(), "[TempFiles]\r\n" + file.string() + "=T\r\n");
    // The user has no file here, but unlike a read of the settings, the deletion must not turn to
    // the installation file.
    DeleteTempFiles();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(userFile()));
}

// --- OVSpooler.ini --------------------------------------------------------------------------------

TEST_F(Settings, SpoolerFileGetsTheDatabaseLocation)
{
    const auto file = home.etc() / "OVSpooler.ini";
    writeFile(file, "[ParametriGenerali]\r\nNomeStampante=Ufficio\r\nOrvantoSocketPort=47200\r\n"
                    "OrvantoNomeDB=Vecchio\r\n");
    ParametriLocali.DatabaseHost = "10.0.0.1";
    EXPECT_TRUE(WriteSpoolerSettings());
    // Port and database name are at their defaults, so their old keys are removed instead of
    // rewritten. The printer's key is not part of the database location and stays.
    EXPECT_EQ(readFile(file), "[ParametriGenerali]\r\nNomeStampante=Ufficio\r\nServerHost=10.0.0.1\r\n");

    ParametriLocali.ServerSocketPort = 47200;
    ParametriLocali.DatabaseName = "orvanto";  // compared exactly
    EXPECT_TRUE(WriteSpoolerSettings());
    // Both values now differ from the defaults, orvanto only in its first letter, so both keys are
    // written again.
    EXPECT_EQ(readFile(file), "[ParametriGenerali]\r\nNomeStampante=Ufficio\r\nServerHost=10.0.0.1\r\n"
                              "OrvantoSocketPort=47200\r\nOrvantoNomeDB=orvanto\r\n");
}

TEST_F(Settings, SpoolerFileThatCannotBeWrittenIsSkipped)
{
    std::filesystem::create_directories(home.etc() / "OVSpooler.ini");  // blocks even root
    ParametriLocali.DatabaseHost = "10.0.0.1";
    // Failure is reported by the return value, whereas SalvaParametriLocali throws.
    EXPECT_FALSE(WriteSpoolerSettings());

    std::filesystem::remove_all(home.etc());  // no machine settings folder at all
    EXPECT_FALSE(WriteSpoolerSettings());
    // The missing folder must not be created as a side effect.
    EXPECT_FALSE(std::filesystem::exists(home.etc()));
}

} // namespace
