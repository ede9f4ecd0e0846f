/*
 * Checks the way text takes from plain characters or RTF to a printed page. PlainTextToRTF wraps
 * text as a document, rtfPlainText reads a document back, and TBXRichEdit accepts either form and
 * can print it. The printing tests run on fake queues and read page counts and titles from the
 * PDF, which ends up either in a file or in the job list.
 */
#include "BXRichEdit.h"
#include "FakePrintQueues.h"
#include "PdfTools.h"
#include "RtfText.h"
#include "TempHome.h"

#include <gtest/gtest.h>

using namespace orv::fax;
using namespace orv::test;

// Braces and backslashes are RTF syntax and get a backslash in front. The \r\n between d and e
// becomes one \par, and a last \par closes the text even when it has no final line break.
TEST(PlainTextToRTF, EscapesAndWrapsByteForByte)
{
    EXPECT_EQ(PlainTextToRTF("a{b}c\\d\r\ne"),
              "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n"
              "\\viewkind4\\uc1\\pard\\lang1040\r\n"
              "a\\{b\\}c\\\\d\\par e\\par}");
}

TEST(PlainTextToRTF, LinuxLineEndsArePargraphsToo)
{
    EXPECT_EQ(rtfPlainText(PlainTextToRTF("uno\ndue")), QStringLiteral("uno\ndue\n"));
}

// The empty line survives as two line ends in a row. The line end after "fine" is not in the
// input: it comes from the closing \par.
TEST(PlainTextToRTF, ReadsBackAsTheSameText)
{
    const AnsiString text = "Perché {costa} 10\\20 €\r\n\r\nfine";
    EXPECT_EQ(rtfPlainText(PlainTextToRTF(text)), QStringLiteral("Perché {costa} 10\\20 €\n\nfine\n"));
}

struct RtfCase {
    const char* name;
    const char* rtf;
    const char16_t* text;
};
class RtfReading : public ::testing::TestWithParam<RtfCase> {};

TEST_P(RtfReading, GivesTheText)
{
    EXPECT_EQ(rtfPlainText(GetParam().rtf), QString::fromUtf16(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Documents, RtfReading, ::testing::Values(
    RtfCase{"hex_escape", "{\\rtf1 Perch\\'e9 no}", u"Perché no"},
    RtfCase{"unicode_with_fallback", "{\\rtf1\\uc1 costa 5\\u8364?}", u"costa 5€"},
    RtfCase{"font_table_hidden", "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}testo}", u"testo"},
    RtfCase{"ignorable_destination", "{\\rtf1 a{\\*\\generatorx Word;}b}", u"ab"},
    RtfCase{"field_result_shown", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt sito}}}", u"sito"},
    RtfCase{"binary_skipped", "{\\rtf1 a\\bin3 {}}b}", u"ab"},
    RtfCase{"binary_past_the_end", "{\\rtf1 a\\bin99999 xyz", u"a"},
    RtfCase{"tabs_and_lines", "{\\rtf1 a\\tab b\\line c\\par d}", u"a\tb\nc\nd"},
    RtfCase{"text_after_the_document", "{\\rtf1 a}dopo", u"a"},
    RtfCase{"unbalanced_close", "{\\rtf1 a}}}", u"a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RtfReading, DeepNestingIsRefused)
{
    // 500 groups inside the outer one. The reader must raise its own exception rather than follow
    // the nesting down.
    const std::string deep = "{\\rtf1" + std::string(500, '{') + "x" + std::string(500, '}') + "}";
    try {
        (void)rtfPlainText(deep);
        FAIL() << "no exception";
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), "Impossibile riempire il RichEdit!");
    }
}

TEST(TBXRichEdit, LoadsRtfOrPlainText)
{
    TBXRichEdit edit;
    // The return value is the number of bytes taken, while GetTextLength counts the text without
    // its markup: 3 + 1 + 3 = 7.
    const std::string rtf = "{\\rtf1 uno\\par due}";
    EXPECT_EQ(edit.LoadRTF(rtf.data(), static_cast<int>(rtf.size())), static_cast<int>(rtf.size()));
    EXPECT_EQ(edit.text(), QStringLiteral("uno\ndue"));
    EXPECT_EQ(edit.GetTextLength(), 7);

    // Begins like RTF but lacks the "f", so it is plain text and its brace and backslash stay. It
    // replaces the earlier content, and a load of length 0 then empties the control.
    const std::string plain = "{\\rt non è RTF\r\nseconda";
    EXPECT_EQ(edit.LoadRTF(plain.data(), static_cast<int>(plain.size())), static_cast<int>(plain.size()));
    EXPECT_EQ(edit.text(), QStringLiteral("{\\rt non è RTF\nseconda"));

    EXPECT_EQ(edit.LoadRTF(plain.data(), 0), 0);
    EXPECT_EQ(edit.GetTextLength(), 0);
}

class TextPrinting : public ::testing::Test {
protected:
    TempHome home;
    ScopedFakePrinting printing;
};

TEST_F(TextPrinting, ShortTextIsOnePageLongTextSeveral)
{
    const auto shortFile = home.root() / "breve.pdf";
    ASSERT_TRUE(PrintTextAsRTF("Una riga sola.", true, "Orvanto - breve.txt", "Ufficio", shortFile.string()));
    const std::string shortPdf = readFile(shortFile);
    EXPECT_EQ(pdfPageCount(shortPdf), 1);
    EXPECT_EQ(pdfInfo(shortPdf).at("Title"), "Orvanto - breve.txt");

    // Arial 10 gives about 60 lines on A4 inside 20 mm margins.
    AnsiString text;
    // 300 lines at about 60 a page make five pages; one page either way is allowed, because the
    // exact line height depends on the installed font.
    for (int i = 1; i <= 300; ++i)
        text += "Riga " + std::to_string(i) + "\r\n";
    const auto longFile = home.root() / "lungo.pdf";
    ASSERT_TRUE(PrintTextAsRTF(text, true, "Orvanto - lungo.txt", "Ufficio", longFile.string()));
    const int pages = pdfPageCount(readFile(longFile));
    EXPECT_GE(pages, 4);
    EXPECT_LE(pages, 6);
    EXPECT_TRUE(printing.state->jobs.empty());
}

TEST_F(TextPrinting, WithoutOutputFileTheQueueGetsIt)
{
    // An output name of blanks counts as none, so the job goes to the queue.
    ASSERT_TRUE(PrintTextAsRTF("{\\rtf1 testo}", false, "Orvanto - nota.rtf", "Ufficio", "  "));
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    EXPECT_EQ(printing.state->jobs[0].title, "Orvanto - nota.rtf");
    EXPECT_EQ(pdfPageCount(printing.state->jobs[0].pdf), 1);
}

TEST_F(TextPrinting, UnknownPrinterLeavesNoFile)
{
    const auto file = home.root() / "mai.pdf";
    // The printer name is checked even when the output goes to a file, and its failure must not
    // leave an empty file behind.
    EXPECT_THROW((void)PrintTextAsRTF("x", true, "t", "Nessuna", file.string()), EOrvanto);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(TextPrinting, PrintOnTheCurrentPrinter)
{
    TBXRichEdit edit;
    const std::string text = "Stampa sulla stampante corrente";
    edit.LoadRTF(text.data(), static_cast<int>(text.size()));
    // No printer is named or selected here, so the text goes to the default queue.
    edit.Print("Orvanto - corrente");
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    EXPECT_EQ(printing.state->jobs[0].queue, "Ufficio");
    EXPECT_EQ(pdfPageCount(printing.state->jobs[0].pdf), 1);
}
