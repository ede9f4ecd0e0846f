/*
 * Checks that whole files are written and read back byte for byte, that failures raise EOrvanto
 * with an Italian message naming the file, and that paths and file names are put into a usable
 * form. The tests that touch the disk share a fixture, which gtest builds anew for each of them,
 * so no file path is carried from one to the next. The path and name rules are plain text tables
 * and need no disk.
 */
#include "FileHelpers.h"
#include "Paths.h"
#include "TempHome.h"

#include <gtest/gtest.h>
#include <set>

namespace {

class FileHelpers : public ::testing::Test {
protected:
    orv::test::TempHome home;
};

TEST_F(FileHelpers, SaveAndLoadKeepEveryByte)
{
    const auto file = home.root() / "dati.bin";
    // The length is given because the text holds a zero byte, where a plain C string would end.
    // The line break and the 0xFF byte would show any translation on the way.
    const AnsiString bytes("a\0b\r\n\xFF", 6);
    SaveStringToFile(bytes, file);
    EXPECT_EQ(LoadStringFromFile(file), bytes);
    // Written over the six bytes already there: the file must shrink to nothing, and loading it
    // must give an empty text without an exception.
    WriteStrToFile("", file);
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    EXPECT_EQ(LoadStringFromFile(file), "");
}

TEST_F(FileHelpers, FailuresNameTheFile)
{
    // The folder "manca" is not created, so one path makes both calls fail. Saving must not create
    // the folder by itself.
    const auto missing = home.root() / "manca" / "x.txt";
    try {
        SaveStringToFile("x", missing);
        // Reached only if the call did not throw. FAIL also leaves the test, so the checks after
        // it are skipped.
        FAIL() << "no exception";
    } catch (const EOrvanto& e) {
        EXPECT_EQ(e.message(), "Impossibile creare il file " + missing.string());
    }
    try {
        (void)LoadStringFromFile(missing);
        FAIL() << "no exception";
    } catch (const EOrvanto& e) {
        EXPECT_EQ(e.message(), "Impossibile aprire il file " + missing.string());
    }
}

TEST_F(FileHelpers, LoadRefusesFilesPastItsCeiling)
{
    const auto file = home.root() / "grande.bin";
    WriteStrToFile(std::string(4096, 'x'), file);
    // The ceiling is inclusive: 4096 bytes pass with a limit of 4096 and are refused with 4095.
    // The message states the limit, not the size of the file.
    EXPECT_EQ(LoadStringFromFile(file, 4096).size(), 4096u);
    try {
        (void)LoadStringFromFile(file, 4095);
        FAIL() << "no exception";
    } catch (const EOrvanto& e) {
        EXPECT_EQ(e.message(), "Il file " + file.string() + " supera la dimensione massima di 4095 byte e non viene letto.");
    }
    // A folder is no file to load (a FIFO likewise: it would hold the reader).
    try {
        (void)LoadStringFromFile(home.root());
        FAIL() << "no exception";
    } catch (const EOrvanto& e) {
        EXPECT_EQ(e.message(), "Impossibile leggere il file " + home.root().string());
    }
}

TEST_F(FileHelpers, TempPostScriptFilesAreNewAndPrivate)
{
    std::set<std::filesystem::path> seen;
    for (int i = 0; i < 200; ++i) {
        // The call must create the file, not merely propose a name. The files stay in place during
        // the loop, so each new name has to avoid all the earlier ones.
        const auto file = GetTempPSFileName();
        EXPECT_EQ(file.parent_path(), orv::paths::privateTempFolder());
        EXPECT_EQ(file.extension(), ".ps");
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
        EXPECT_EQ(std::filesystem::file_size(file), 0u);
        EXPECT_TRUE(seen.insert(file).second) << file;
    }
}

struct SlashCase { const char* name; const char* path; const char* with; const char* without; };
class TrailingSlash : public ::testing::TestWithParam<SlashCase> {};

TEST_P(TrailingSlash, AddsOrRemovesOne)
{
    EXPECT_EQ(IncludeBackslash(GetParam().path), GetParam().with);
    EXPECT_EQ(ExcludeBackslash(GetParam().path), GetParam().without);
}

// Despite the function names, the slash is a forward one. Removal takes a single slash, so
// "dati//" becomes "dati/", and it leaves the root alone. Adding one to an empty path gives the
// root.
INSTANTIATE_TEST_SUITE_P(Paths, TrailingSlash, ::testing::Values(
    SlashCase{"without", "/srv/lumaq", "/srv/lumaq/", "/srv/lumaq"},
    SlashCase{"with", "/srv/lumaq/", "/srv/lumaq/", "/srv/lumaq"},
    SlashCase{"doubled_loses_one", "dati//", "dati//", "dati/"},
    SlashCase{"root_stays", "/", "/", "/"},
    SlashCase{"empty", "", "/", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct SafeNameCase {
    const char* name;
    AnsiString given;
    AnsiString expected;
};
class SafeFileName : public ::testing::TestWithParam<SafeNameCase> {};

TEST_P(SafeFileName, NamesAFileInsideItsFolder)
{
    EXPECT_EQ(MakeSafeFileName(GetParam().given), GetParam().expected);
}

// Quotes, asterisks, colons, question marks and bars become underscores; slashes, backslashes and
// angle brackets become hyphens. Each control character becomes one blank, so "\r\n" gives two. A
// name that is just "." or ".." would mean a folder and is replaced, while the dots in "..-a" are
// harmless once the slash has gone. An empty name stays empty, and the caller has to deal with it.
INSTANTIATE_TEST_SUITE_P(Names, SafeFileName, ::testing::Values(
    SafeNameCase{"plain", "Fattura 12.pdf", "Fattura 12.pdf"},
    SafeNameCase{"underscored", "a\"b*c:d?e|f", "a_b_c_d_e_f"},
    SafeNameCase{"hyphened", "../a/b\\c<d>e", "..-a-b-c-d-e"},
    SafeNameCase{"controls", std::string("a\tb\r\nc\x7F", 7), "a b  c "},
    SafeNameCase{"accents_kept", "Perché è così", "Perché è così"},
    SafeNameCase{"dot", ".", "_"},
    SafeNameCase{"dot_dot", "..", "_"},
    SafeNameCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
