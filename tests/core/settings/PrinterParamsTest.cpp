/*
 * Checks the conversion of printer settings to and from key=value lines, and their storage in the
 * spooler's ini file. StrToParamsStampante takes a path and a text: with an empty path it reads
 * the text, otherwise the file. ParamsStampanteToStr produces the text, and round trips show that
 * the two agree. The tests with a fixture work on a file in a temporary home, where
 * SalvaStampanteSpooler writes what StrToParamsStampante then reads back.
 */
#include "PrinterParams.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

using orv::test::readFile;
using orv::test::TempHome;
using orv::test::writeFile;

namespace {

// Source comes before paper here, while the stored text has FormatoFoglio before Alimentazione.
// Both are plain strings, so the compiler will not notice a swap.
TParamsStampante params(const char* name, int copies, bool landscape, const char* source, const char* paper,
                        int duplex)
{
    TParamsStampante p;
    p.NomeStampante = name;
    p.NumCopie = copies;
    p.OrientHorz = landscape;
    p.Alimentazione = source;
    p.FormatoFoglio = paper;
    p.FronteRetro = duplex;
    return p;
}

// The whole structure is compared, so a row also shows that fields its text does not mention keep
// their defaults.
struct TextCase {
    const char* name;
    std::string text;
    TParamsStampante expected;
};

// Needs no temporary home, since an empty path is passed and no file is involved.
class PrinterParamsText : public ::testing::TestWithParam<TextCase> {};

TEST_P(PrinterParamsText, ReadsAsStored)
{
    EXPECT_EQ(StrToParamsStampante({}, GetParam().text), GetParam().expected);
}

// Copies are brought into the range 1 to 999: 0 gives 1 and 5000 gives 999, while text gives 1.
// The duplex value has no such limit, so 7 is kept. Keys match in any case and the last line for a
// key wins, even a bare key, which counts as an empty value and so clears an earlier name. Only
// the first equals sign separates, which leaves a=b whole. Lines may end in CR, LF or both.
INSTANTIATE_TEST_SUITE_P(
    Lines, PrinterParamsText,
    ::testing::Values(
        TextCase{"empty_text_gives_defaults", "", TParamsStampante{}},
        TextCase{"written_form",
                 "NomeStampante=Ufficio\r\nNumCopie=3\r\nOrientHorz=S\r\nFormatoFoglio=iso_a5_148x210mm\r\n"
                 "Alimentazione=tray-2\r\nFronteRetro=1\r\n",
                 params("Ufficio", 3, true, "tray-2", "iso_a5_148x210mm", 1)},
        TextCase{"lower_case_copies_zero_with_blanks", "numcopie = 0 \r\n", params("", 1, false, "", "", 0)},
        TextCase{"lower_case_s_is_landscape", "OrientHorz=s\r\n", params("", 1, true, "", "", 0)},
        TextCase{"blank_orientation_is_portrait", "OrientHorz= \r\n", params("", 1, false, "", "", 0)},
        TextCase{"bare_copies_key_gives_one", "NomeStampante=A\r\nNumCopie\r\n", params("A", 1, false, "", "", 0)},
        TextCase{"bare_name_key_clears_the_name", "NomeStampante=A\r\nNomeStampante\r\n", TParamsStampante{}},
        TextCase{"copies_not_a_number", "NumCopie=tre\r\n", params("", 1, false, "", "", 0)},
        TextCase{"copies_above_the_dialog_limit", "NumCopie=5000\r\n", params("", 999, false, "", "", 0)},
        TextCase{"copies_at_the_limit", "NumCopie=999\r\n", params("", 999, false, "", "", 0)},
        TextCase{"duplex_not_a_number", "FronteRetro=si\r\n", params("", 1, false, "", "", 0)},
        TextCase{"duplex_out_of_range_kept", "FronteRetro=7\r\n", params("", 1, false, "", "", 7)},
        TextCase{"later_line_wins", "NomeStampante=A\r\nNumCopie=2\r\nNOMESTAMPANTE=B\r\n",
                 params("B", 2, false, "", "", 0)},
        TextCase{"value_keeps_its_equals_signs", "NomeStampante= a=b \r\n", params("a=b", 1, false, "", "", 0)},
        TextCase{"lf_only_lines", "NomeStampante=A\nNumCopie=4\nOrientHorz=S\n", params("A", 4, true, "", "", 0)},
        TextCase{"cr_only_lines", "NomeStampante=A\rNumCopie=4\rFronteRetro=2", params("A", 4, false, "", "", 2)},
        TextCase{"unknown_keys_and_garbage_ignored",
                 "[ParametriGenerali]\r\nServerHost=x\r\n\x01\xff=\x80\r\n=\r\nNomeStampante=Ufficio",
                 params("Ufficio", 1, false, "", "", 0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrinterParams, WritesSixLinesInOrder)
{
    EXPECT_EQ(ParamsStampanteToStr(params("Ufficio", 2, true, "tray-1", "iso_a4_210x297mm", 2)),
              "NomeStampante=Ufficio\r\nNumCopie=2\r\nOrientHorz=S\r\nFormatoFoglio=iso_a4_210x297mm\r\n"
              "Alimentazione=tray-1\r\nFronteRetro=2\r\n");
    // Portrait is written as a single blank and not as an empty value; the row
    // blank_orientation_is_portrait covers reading it back.
    EXPECT_EQ(ParamsStampanteToStr(params("Ufficio", 1, false, "", "", 0)),
              "NomeStampante=Ufficio\r\nNumCopie=1\r\nOrientHorz= \r\nFormatoFoglio=\r\nAlimentazione=\r\n"
              "FronteRetro=0\r\n");
}

TEST(PrinterParams, NoPrinterIsTheEmptyText)
{
    // The name alone decides: without it the other five fields are dropped, even when they are
    // filled.
    EXPECT_EQ(ParamsStampanteToStr(params("", 3, true, "tray-1", "iso_a4_210x297mm", 1)), "");
    EXPECT_EQ(StrToParamsStampante({}, ""), TParamsStampante{});
}

TEST(PrinterParams, RoundTrip)
{
    // Spaces and an accented letter in the name have to come back unchanged.
    const auto p = params("Stampante piano 2 è", 12, true, "manual", "na_letter_8.5x11in", 1);
    EXPECT_EQ(StrToParamsStampante({}, ParamsStampanteToStr(p)), p);
}

TEST(PrinterParams, LineBreaksInANameAddNoLines)
{
    const auto text = ParamsStampanteToStr(params("A\r\nNumCopie=500", 2, false, "", "", 0));
    const auto back = StrToParamsStampante({}, text);
    // Carriage return and line feed each become a blank, hence the two after the A. What follows
    // stays part of the name and is not read as a key.
    EXPECT_EQ(back.NomeStampante, "A  NumCopie=500");
    EXPECT_EQ(back.NumCopie, 2);
}

class SpoolerPrinter : public ::testing::Test {
protected:
    [[nodiscard]] std::filesystem::path spoolerFile() const { return home.etc() / "OVSpooler.ini"; }

    TempHome home;
};

TEST_F(SpoolerPrinter, FileIsReadAsKeyValueLines)
{
    writeFile(spoolerFile(), "[ParametriGenerali]\r\nServerHost=10.0.0.1\r\nNomeStampante=Ufficio\r\n"
                             "NumCopie=2\r\nOrientHorz=S\r\nFormatoFoglio=iso_a5_148x210mm\r\nFronteRetro=1\r\n");
    // The path takes precedence and the text is not used at all. Alimentazione is missing from the
    // file and stays empty, and the section header and ServerHost are passed over.
    EXPECT_EQ(StrToParamsStampante(spoolerFile(), "NomeStampante=Ignorata"),
              params("Ufficio", 2, true, "", "iso_a5_148x210mm", 1));
}

TEST_F(SpoolerPrinter, MissingFileGivesTheDefaults)
{
    // The text is no fallback for a missing file either: the result is the defaults, not Ignorata.
    EXPECT_EQ(StrToParamsStampante(spoolerFile(), "NomeStampante=Ignorata"), TParamsStampante{});
}

TEST_F(SpoolerPrinter, SavingWritesTheKeysAndKeepsTheOthers)
{
    // The copies key stands here twice, in different case. Reading ignores case and lets the later
    // line win, so a leftover numcopie=8 could override the new 2; the save has to remove both.
    writeFile(spoolerFile(), "[ParametriGenerali]\r\nServerHost=10.0.0.1\r\nNomeStampante=Vecchia\r\n"
                             "NumCopie=9\r\nnumcopie=8\r\n[Altro]\r\nChiave=1\r\n");
    const auto p = params("Ufficio", 2, false, "tray-1", "iso_a4_210x297mm", 2);
    SalvaStampanteSpooler(p);
    const std::string written = readFile(spoolerFile());
    EXPECT_NE(written.find("ServerHost=10.0.0.1\r\n"), std::string::npos);
    EXPECT_NE(written.find("[Altro]\r\nChiave=1\r\n"), std::string::npos);
    EXPECT_EQ(written.find("NumCopie=9"), std::string::npos);
    EXPECT_EQ(written.find("numcopie=8"), std::string::npos);
    EXPECT_EQ(StrToParamsStampante(spoolerFile(), ""), p);
}

TEST_F(SpoolerPrinter, SavingIntoANewFileCreatesIt)
{
    const auto p = params("Ufficio", 1, true, "", "", 0);
    SalvaStampanteSpooler(p);
    // Empty values are still written, so all six keys are in the file whatever the settings hold.
    EXPECT_EQ(readFile(spoolerFile()), "[ParametriGenerali]\r\nNomeStampante=Ufficio\r\nNumCopie=1\r\n"
                                       "OrientHorz=S\r\nFormatoFoglio=\r\nAlimentazione=\r\nFronteRetro=0\r\n");
    EXPECT_EQ(StrToParamsStampante(spoolerFile(), ""), p);
}

TEST_F(SpoolerPrinter, UnwritableFileRaisesAndStaysAsItWas)
{
    // Not a regular file: refused whoever runs the test, even root.
    std::filesystem::create_directories(home.etc());
    // Mode 0600 lets the owner read and write, so it is the kind of file, not its permissions,
    // that causes the refusal.
    ASSERT_EQ(mkfifo(spoolerFile().c_str(), 0600), 0);
    try {
        SalvaStampanteSpooler(params("Ufficio", 1, false, "", "", 0));
        FAIL() << "no error raised";
    } catch (const EOrvanto& e) {
        // Searches for the sentence within the message, so other text may stand around it.
        EXPECT_NE(std::string(e.what()).find("Impossibile salvare la stampante dello spooler nel file \""
                                             + spoolerFile().string() + "\"."),
                  std::string::npos)
            << e.what();
    }
    // Writing a new file and renaming it over this one would have left a regular file here.
    EXPECT_TRUE(std::filesystem::is_fifo(spoolerFile()));

    // No machine settings folder that can be made.
    std::filesystem::remove_all(home.etc());
    writeFile(home.etc(), "x");
    EXPECT_THROW(SalvaStampanteSpooler(params("Ufficio", 1, false, "", "", 0)), EOrvanto);
    // The file standing in the folder's place must not be removed or overwritten to make room for
    // it.
    EXPECT_EQ(readFile(home.etc()), "x");
}

} // namespace
