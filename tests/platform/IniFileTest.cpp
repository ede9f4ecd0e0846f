/*
 * Checks INI settings files, both through IniFile, which works on a path, and through IniDocument,
 * which holds parsed text in memory. The reading tests write a file, ask for one key and compare
 * the answer with the stored value or the default. The writing tests compare the whole file byte
 * by byte, because comments, order and other keys have to survive an edit. The last groups cover
 * what happens to the file itself: its mode and group, special files in its place, its size limit,
 * and when a parsed copy may be used again.
 */
#include "Errors.h"
#include "IniFile.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using orv::test::readFile;
using orv::test::TempHome;
using orv::test::writeFile;

namespace {

// `file` is the complete text of the file, line ends included, so each case controls them exactly.
struct ReadCase {
    const char* name;
    const char* file;   // nullptr: no file at all
    const char* section;
    const char* key;
    const char* expected;
};

class IniFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniFileRead, GivesStoredValueOrDefault)
{
    const ReadCase& c = GetParam();
    TempHome home;
    const auto path = home.root() / "test.ini";
    if (c.file)
        writeFile(path, c.file);
    // The default is a text no case stores, so an empty value that was found differs from a
    // missing key.
    EXPECT_EQ(IniFile(path).ReadString(c.section, c.key, "<default>"), c.expected);
}

// Sections and keys match in any case, accented letters included. The first '=' ends the key, so
// "K=a=b=c" gives "a=b=c". Blanks around names and values and the quotes around a value are
// dropped. The first of two equal keys wins, and a key above the first section belongs to none.
INSTANTIATE_TEST_SUITE_P(Cases, IniFileRead, ::testing::Values(
    ReadCase{"plain", "[Generale]\r\nServerAddr=host1\r\n", "Generale", "ServerAddr", "host1"},
    ReadCase{"section_case", "[ParametriGenerali]\r\nA=1\r\n", "PARAMETRIGENERALI", "A", "1"},
    ReadCase{"key_case", "[S]\r\nServerAddr=x\r\n", "S", "serveraddr", "x"},
    ReadCase{"accented_key_case", "[S]\r\nCittà=Roma\r\n", "S", "CITTÀ", "Roma"},
    ReadCase{"missing_file", nullptr, "S", "K", "<default>"},
    ReadCase{"missing_key", "[S]\r\nA=1\r\n", "S", "B", "<default>"},
    ReadCase{"missing_section", "[S]\r\nA=1\r\n", "T", "A", "<default>"},
    ReadCase{"value_with_equals", "[S]\r\nK=a=b=c\r\n", "S", "K", "a=b=c"},
    ReadCase{"lf_only", "[S]\nA=1\nK=v\n", "S", "K", "v"},
    ReadCase{"no_final_newline", "[S]\r\nK=v", "S", "K", "v"},
    ReadCase{"blanks_trimmed", "  [ S ]  \r\n  K  =  v w  \r\n", "S", "K", "v w"},
    ReadCase{"quotes_dropped", "[S]\r\nK=\"quoted\"\r\n", "S", "K", "quoted"},
    ReadCase{"empty_value", "[S]\r\nK=\r\n", "S", "K", ""},
    ReadCase{"first_duplicate_wins", "[S]\r\nK=1\r\nK=2\r\n", "S", "K", "1"},
    ReadCase{"line_without_equals_ignored", "[S]\r\nK\r\n;K=c\r\nK=v\r\n", "S", "K", "v"},
    ReadCase{"key_before_any_section", "K=v\r\n[S]\r\n", "S", "K", "<default>"},
    ReadCase{"other_section_not_read", "[S]\r\n[T]\r\nK=v\r\n", "S", "K", "<default>"},
    ReadCase{"garbled_binary", "\x00\xFF[\x01\r\n\x1A=\x02", "S", "K", "<default>"}),
    [](const auto& info) { return std::string(info.param.name); });

struct IntCase { const char* name; const char* value; int expected; };
class IniFileInteger : public ::testing::TestWithParam<IntCase> {};

TEST_P(IniFileInteger, ParsesOrGivesDefault)
{
    const IntCase& c = GetParam();
    TempHome home;
    const auto path = home.root() / "i.ini";
    writeFile(path, std::string("[S]\r\nK=") + c.value + "\r\n");
    // -7 is returned by no valid case, so it always means that the default was used.
    EXPECT_EQ(IniFile(path).ReadInteger("S", "K", -7), c.expected);
}

// The whole value must be a number: "12a" gives the default, not 12. 0x1F is 31 and $10 is 16.
// 99999999999 does not fit an int and gives the default, while 2147483647 is the largest that
// does.
INSTANTIATE_TEST_SUITE_P(Cases, IniFileInteger, ::testing::Values(
    IntCase{"decimal", "3000", 3000},
    IntCase{"negative", "-12", -12},
    IntCase{"hex_0x", "0x1F", 31},
    IntCase{"hex_dollar", "$10", 16},
    IntCase{"letters", "abc", -7},
    IntCase{"trailing_garbage", "12a", -7},
    IntCase{"empty", "", -7},
    IntCase{"overflow", "99999999999", -7},
    IntCase{"max", "2147483647", 2147483647}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFileWrite, KeepsCommentsOrderAndOtherKeys)
{
    TempHome home;
    const auto path = home.root() / "w.ini";
    writeFile(path, "; commento\n[A]\nX=1\nriga senza uguale\nY=2\n\n[B]\nZ=3\n");
    IniFile ini(path);
    // Finds Y in A whatever the case and replaces the line where it stands, now with the spelling
    // given here.
    ini.WriteString("a", "y", "nuovo");
    // A new key goes after the last line of its section but before the blank line that separates
    // it from [B].
    ini.WriteString("A", "W", "4");
    // A new section goes to the end of the file. The input had bare line feeds; the written file
    // has CR LF on every line.
    ini.WriteString("C", "K", "v");
    EXPECT_EQ(readFile(path),
              "; commento\r\n[A]\r\nX=1\r\nriga senza uguale\r\ny=nuovo\r\nW=4\r\n\r\n[B]\r\nZ=3\r\n"
              "[C]\r\nK=v\r\n");
}

TEST(IniFileWrite, CreatesTheFileAndDeletes)
{
    TempHome home;
    const auto path = home.root() / "new.ini";
    IniFile ini(path);
    ini.WriteInteger("S", "N", 42);
    ini.WriteBool("S", "B", true);
    ini.WriteString("T", "K", "v");
    EXPECT_EQ(ini.ReadInteger("S", "N", 0), 42);
    EXPECT_TRUE(ini.ReadBool("S", "B", false));
    // Keys come back in file order, and a true flag is stored as 1.
    EXPECT_EQ(ini.ReadSection("S"), (std::vector<std::string>{"N", "B"}));
    EXPECT_EQ(ini.ReadSectionValues("S"), (std::vector<std::string>{"N=42", "B=1"}));
    ini.DeleteKey("s", "n");
    EXPECT_FALSE(ini.ValueExists("S", "N"));
    ini.EraseSection("t");
    EXPECT_FALSE(ini.SectionExists("T"));
    // Only the section and key that were not deleted remain, without blank lines in place of the
    // others.
    EXPECT_EQ(readFile(path), "[S]\r\nB=1\r\n");
}

TEST(IniFileWrite, SeesChangesMadeByAnotherWriter)
{
    TempHome home;
    const auto path = home.root() / "shared.ini";
    IniFile first(path);
    IniFile second(path);
    first.WriteString("S", "A", "1");
    // Both handles exist before the file does. Each write has to start from what is on disk at
    // that moment: had `second` used its own earlier view, it would have dropped A, and the third
    // write would have dropped B.
    second.WriteString("S", "B", "2");
    first.WriteString("S", "C", "3");
    EXPECT_EQ(first.ReadString("S", "B", ""), "2");
    EXPECT_EQ(second.ReadString("S", "A", ""), "1");
}

TEST(IniFileWrite, UnwritableFolderRaisesAndLeavesTheFile)
{
    TempHome home;
    // A file standing where the folder should be blocks the write even for root.
    writeFile(home.root() / "blocked", "x");
    IniFile ini(home.root() / "blocked" / "s.ini");
    EXPECT_THROW(ini.WriteString("S", "K", "v"), EOrvanto);
    // Reading a path that cannot exist is treated like a missing file and gives the default; only
    // the write raises.
    EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
}

TEST(IniFileWrite, ValuesKeepWindows1252Bytes)
{
    TempHome home;
    const auto path = home.root() / "b.ini";
    IniFile ini(path);
    // The program's text is UTF-8 and the file is Windows-1252, so the two bytes of "à" become the
    // single byte E0. The lone byte 80 is not valid UTF-8 and is stored as it is.
    ini.WriteString("Sezione", "Città", "Perché \x80");
    EXPECT_EQ(readFile(path), "[Sezione]\r\nCitt\xE0=Perch\xE9 \x80\r\n");
}

TEST(IniFileWrite, UnreadableFileRaisesAndIsNotReplaced)
{
    TempHome home;
    // A link to itself exists but cannot be opened, even by root: a write must not replace it with
    // a file holding only the new key.
    const auto path = home.root() / "loop.ini";
    // The target is the bare file name, which resolves within the link's own folder and so leads
    // back to the link.
    std::filesystem::create_symlink(path.filename(), path);
    IniFile ini(path);
    EXPECT_THROW(ini.WriteString("S", "K", "v"), EOrvanto);
    EXPECT_THROW(ini.DeleteKey("S", "K"), EOrvanto);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    // Reading stays lenient and gives the default, although the two writes above raise.
    EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
}

TEST(IniFileWrite, LineBreaksInValuesAddNoKeys)
{
    TempHome home;
    const auto path = home.root() / "n.ini";
    IniFile ini(path);
    // Each CR and each LF becomes one blank, so "\r\n" leaves two and the later "\n" one. Kept as
    // they are, they would start a line that reads as a ServerAddr setting.
    ini.WriteString("S", "NomeCurrUser", "Rossi\r\nServerAddr=altro\nX");
    EXPECT_EQ(readFile(path), "[S]\r\nNomeCurrUser=Rossi  ServerAddr=altro X\r\n");
    EXPECT_FALSE(ini.ValueExists("S", "ServerAddr"));
}

TEST(IniDocumentLines, SectionLinesAreKeptVerbatimAndReplaced)
{
    IniDocument doc = IniDocument::parse("[A]\r\nx=1\r\n[Lista]\r\n/tmp/a=T\r\n/tmp/A=T\r\nriga\r\n[B]\r\ny=2\r\n");
    // The lines are not treated as keys: two that differ only in case are both kept, and so is one
    // without '='.
    EXPECT_EQ(doc.sectionLines("lista"), (std::vector<std::string>{"/tmp/a=T", "/tmp/A=T", "riga"}));
    // Replaces all lines of the section where it stands; a section that does not exist, as in the
    // next call, is added at the end.
    doc.setSectionLines("Lista", {"/tmp/A=T"});
    doc.setSectionLines("Nuova", {"k=v"});
    EXPECT_EQ(doc.serialize(), "[A]\r\nx=1\r\n[Lista]\r\n/tmp/A=T\r\n[B]\r\ny=2\r\n[Nuova]\r\nk=v\r\n");
    EXPECT_TRUE(doc.sectionLines("Manca").empty());
}

TEST(IniDocumentSections, FoundInAnyCaseTheFirstOfTwinsWinning)
{
    IniDocument doc = IniDocument::parse("[A]\r\nk=1\r\n[ b ]\r\nk=2\r\n[a]\r\nk=3\r\n[È]\r\nk=4\r\n");
    EXPECT_EQ(doc.value("a", "K"), "1");
    EXPECT_EQ(doc.value("B", "k"), "2");
    EXPECT_EQ(doc.value("è", "k"), "4");
    // Blanks are trimmed from the header when the text is parsed, but not from the name asked for.
    EXPECT_FALSE(doc.hasSection(" b"));
    // The list keeps both twins in their own spelling, even though a lookup reaches only the
    // first.
    EXPECT_EQ(doc.sections(), (std::vector<std::string>{"A", "b", "a", "È"}));
    // Once the first is gone its twin is the one found.
    EXPECT_TRUE(doc.removeSection("A"));
    EXPECT_EQ(doc.value("A", "k"), "3");
}

// Every edit moves the lines after it: the sections after the edited one must still be found whole.
TEST(IniDocumentSections, EditsKeepLaterSectionsFound)
{
    IniDocument doc = IniDocument::parse("; nota\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n[C]\r\nz=3\r\n");
    // Goes in after x and before the blank line, which moves [B] and [C] down by one line; the
    // next check finds B in its new place.
    doc.setValue("A", "w", "9");
    EXPECT_EQ(doc.sectionLines("B"), (std::vector<std::string>{"y=2"}));
    EXPECT_TRUE(doc.removeKey("A", "x"));
    EXPECT_EQ(doc.value("C", "z"), "3");
    doc.setValue("D", "k", "v");
    // A line that looks like a header starts a section even when it is passed as content, so B
    // ends after y=5 and E follows it.
    doc.setSectionLines("B", {"y=5", "[E]", "e=1"});
    EXPECT_EQ(doc.value("E", "e"), "1");
    EXPECT_EQ(doc.value("B", "y"), "5");
    doc.setValue("C", "[F]", "x");   // a key that reads as a header makes a section
    EXPECT_TRUE(doc.hasSection("F"));
    // D was added before the edits above moved it, so the key lands in the right place only if D's
    // position was kept up to date.
    doc.setValue("D", "k2", "v2");
    EXPECT_EQ(doc.keys("D"), (std::vector<std::string>{"k", "k2"}));
    EXPECT_EQ(doc.serialize(), "; nota\r\n[A]\r\nw=9\r\n\r\n[B]\r\ny=5\r\n[E]\r\ne=1\r\n[C]\r\nz=3\r\n"
                               "[F]=x\r\n[D]\r\nk=v\r\nk2=v2\r\n");
}

TEST(IniFileWrite, ReplacedFileKeepsGroupAndMode)
{
    // Checked first because the chown below would fail for an ordinary user.
    if (::getuid() != 0)
        GTEST_SKIP() << "only root may give a file a group of its choice";
    TempHome home;
    const auto path = home.root() / "machine.ini";
    writeFile(path, "[S]\r\nA=1\r\n");
    // The -1 leaves the owner as it is and changes only the group.
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), 4242), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // A write puts a new file in place of the old one, so group and mode have to be carried over;
    // otherwise it would have those of any newly created file.
    IniFile(path).WriteString("S", "B", "2");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 4242u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

} // namespace

namespace {

TEST(IniFileWrite, KeepsTheModeOfTheFileAndGivesNewFilesTheUmaskMode)
{
    TempHome home;
    const auto kept = home.root() / "machine.ini";
    writeFile(kept, "[Database]\r\nPassword=x\r\n");
    std::filesystem::permissions(kept, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    IniFile(kept).WriteString("Database", "User", "u");
    EXPECT_EQ(std::filesystem::status(kept).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);

    // A new file starts from 0666, and the mask 027 takes away 0026 of it, leaving 0640. The mask
    // belongs to the whole process, so it is put back straight after the write, before any check
    // can fail.
    const mode_t previous = ::umask(027);
    const auto fresh = home.root() / "new.ini";
    IniFile(fresh).WriteString("S", "K", "v");
    ::umask(previous);
    EXPECT_EQ(std::filesystem::status(fresh).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

} // namespace

namespace {

// What a read of the file raises, or "" when it reads.
std::string readError(const std::filesystem::path& path)
{
    // The value is discarded: what counts is whether reading raises and with which message. A
    // missing file gives "" too, because it reads as the default.
    try {
        (void)IniFile(path).ReadString("Database", "User", "");
        return {};
    } catch (const EOrvanto& e) {
        return e.what();
    }
}

TEST(IniFileSafety, AFifoInPlaceOfTheFileIsRefusedAtOnce)
{
    TempHome home;
    const auto path = home.root() / "machine.ini";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Nothing writes to the FIFO: a read that opened it blocking would never return.
    const std::string error = readError(path);
    EXPECT_NE(error.find("non è un file regolare"), std::string::npos) << error;
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    // A write must read the file first, so it is refused as well and the FIFO is not replaced.
    EXPECT_THROW(IniFile(path).WriteString("Database", "User", "x"), EOrvanto);
}

TEST(IniFileSafety, AFileOverTheLimitIsRefusedByName)
{
    TempHome home;
    const auto path = home.root() / "machine.ini";
    // The text before the filler has 12 + 9 = 21 bytes, so this file is 21 bytes over the limit.
    // The semicolons form one long comment line and do not affect the value.
    writeFile(path, "[Database]\r\nUser=Io\r\n" + std::string(orv::ini::maxSettingsFileBytes, ';'));
    const std::string error = readError(path);
    EXPECT_NE(error.find("troppo grande"), std::string::npos) << error;
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    // Right at the limit it still reads.
    writeFile(path, "[Database]\r\nUser=Io\r\n" + std::string(orv::ini::maxSettingsFileBytes - 21, ';'));
    // Confirms the arithmetic, so that a changed header text cannot quietly move the test away
    // from the exact limit.
    ASSERT_EQ(std::filesystem::file_size(path), orv::ini::maxSettingsFileBytes);
    EXPECT_EQ(IniFile(path).ReadString("Database", "User", ""), "Io");
}

TEST(IniFileSafety, TheFileIsReadAgainOnlyWhenItsStampChanges)
{
    TempHome home;
    const auto path = home.root() / "machine.ini";
    writeFile(path, "[Database]\r\nUser=AAAA\r\n");
    // The same object serves all the reads below; a new one would have no parsed copy to use
    // again.
    const IniFile ini(path);
    ASSERT_EQ(ini.ReadString("Database", "User", ""), "AAAA");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    // The same bytes count, in place, with the old modification time put back: the stamp holds, so
    // the parsed copy is the one read.
    {
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        // 12 bytes of header line plus the 5 of "User=" lead to the first A. Four bytes replace
        // four, so the size does not change.
        std::fseek(f, 17, SEEK_SET);
        std::fputs("BBBB", f);
        std::fclose(f);
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    // Must come after fclose, which writes the buffered bytes and would otherwise set a new
    // modification time.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(ini.ReadString("Database", "User", ""), "AAAA");

    // A modification time one nanosecond later is a change.
    timespec later[2] = {before.st_atim, before.st_mtim};
    // The remainder keeps the nanoseconds in their valid range: 999999999 becomes 0, which still
    // differs from the old value.
    later[1].tv_nsec = (later[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_EQ(ini.ReadString("Database", "User", ""), "BBBB");

    // So is a write through another handle (a new inode), and the file going away.
    IniFile(path).WriteString("Database", "User", "CCCC");
    EXPECT_EQ(ini.ReadString("Database", "User", ""), "CCCC");
    std::filesystem::remove(path);
    // Once the file is gone its parsed copy must not be used any more: the default comes back, not
    // "CCCC".
    EXPECT_EQ(ini.ReadString("Database", "User", "<nessuno>"), "<nessuno>");
}

} // namespace
