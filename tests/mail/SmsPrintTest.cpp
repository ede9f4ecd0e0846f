/*
 * Prints an SMS with PrintSMS onto fake print queues and checks the PDF that results. The tests
 * start from one sample message, change the fields they are about and look for phrases in the text
 * read back from the PDF, flattened so that line wrapping does not matter. GoogleTest builds the
 * fixture anew for each test, so the fake printing is set up again every time.
 */
#include "SmsPrint.h"

#include "BFSMsg.h"
#include "FakePrintQueues.h"
#include "PdfTools.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace orv::test;

namespace {

// Subject and body hold braces and backslashes on purpose: they must reach the page as they are,
// not be taken for markup.
TBFSMsg sms()
{
    TBFSMsg msg;
    msg.MsgTipo = "S";
    msg.DTRxTx = "05-03-2007 15:04:00";
    msg.MsgFrom = "+393331234567";
    msg.MsgFromEx = "Mario Rossi";
    msg.MsgTo = "+393337654321";
    msg.MsgSubject = "Conferma {ordine} \\ 12";
    msg.Priority = "S";
    msg.TextBody = "Arrivo alle 10.\r\nPortare {\\} il preventivo, grazie.";
    return msg;
}

// The text pdftotext reads, with its line breaks and runs of blanks as single blanks.
std::string flatText(const std::string& pdf)
{
    std::string out;
    for (const char c : pdfText(pdf)) {
        const char blank = (c == '\n' || c == '\t' || c == '\f' || c == '\r') ? ' ' : c;
        // A blank is added only after a character that is not one, so "a\r\n b" gives "a b" and
        // leading blanks vanish; one blank may remain at the end.
        if (blank != ' ' || (!out.empty() && out.back() != ' '))
            out += blank;
    }
    return out;
}

class SmsPrinting : public ::testing::Test {
protected:
    ScopedFakePrinting printing;
};

TEST_F(SmsPrinting, PrintsTheFieldsAndTheTextOnTheCurrentPrinter)
{
    EXPECT_EQ(PrintSMS(sms()), 1);
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    const PrintedJob& job = printing.state->jobs[0];
    EXPECT_EQ(job.queue, "Ufficio");
    EXPECT_EQ(job.title, "Orvanto - SMS");
    EXPECT_EQ(pdfPageCount(job.pdf), 1);
    const std::string text = flatText(job.pdf);
    // With a name present the sender line shows it in place of the number. The bytes C3 AC are the
    // accented i of "Sì" in UTF-8.
    for (const char* part : {"Data: 05-03-2007 15:04:00", "Da: Mario Rossi", "A: +393337654321",
                             "Oggetto: Conferma {ordine} \\ 12", "Flash: S\xC3\xAC", "Arrivo alle 10.",
                             "Portare {\\} il preventivo, grazie."})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\nin: " << text;
    // The rule must come back as one unbroken run: if it wrapped, flatText would put a blank
    // inside it.
    EXPECT_NE(text.find(std::string(71, '_')), std::string::npos) << text;
}

TEST_F(SmsPrinting, SenderNumberWithoutNameAndNoFlash)
{
    TBFSMsg msg = sms();
    msg.MsgFromEx.clear();
    msg.Priority.clear();
    msg.TextBody.clear();
    (void)PrintSMS(msg);
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    const std::string text = flatText(printing.state->jobs[0].pdf);
    EXPECT_NE(text.find("Da: +393331234567"), std::string::npos) << text;
    EXPECT_NE(text.find("Flash: No"), std::string::npos) << text;
}

TEST_F(SmsPrinting, LongTextRunsOverSeveralPages)
{
    TBFSMsg msg = sms();
    msg.TextBody.clear();
    for (int i = 1; i <= 150; ++i)
        msg.TextBody += "Riga " + std::to_string(i) + "\r\n";
    // The last line has no line end, so the text search below shows that printing reached the very
    // end. At 45 lines a page the 151 body lines need four pages, and the bounds allow one either
    // way.
    msg.TextBody += "ultima";
    (void)PrintSMS(msg);
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    const std::string& pdf = printing.state->jobs[0].pdf;
    // Arial 12 gives about 45 lines a page inside the letter margins.
    EXPECT_GE(pdfPageCount(pdf), 3);
    EXPECT_LE(pdfPageCount(pdf), 5);
    const std::string text = flatText(pdf);
    EXPECT_NE(text.find("Riga 150 ultima"), std::string::npos);
}

TEST_F(SmsPrinting, PrintedToAFileWritesThePdfThereAndQueuesNothing)
{
    TempHome home;
    const auto file = home.dataHome() / "sms.pdf";
    std::filesystem::create_directories(file.parent_path());
    EXPECT_EQ(PrintSMS(sms(), file.string()), 1);
    EXPECT_TRUE(printing.state->jobs.empty());
    const std::string text = flatText(readFile(file));
    EXPECT_NE(text.find("Arrivo alle 10."), std::string::npos) << text;
}

TEST_F(SmsPrinting, UnknownPrinterRaisesAndPrintsNothing)
{
    // No file name is given either, so PrintSMS is left without anywhere to print.
    printing.state->defaultQueue.clear();
    EXPECT_THROW((void)PrintSMS(sms()), EOrvanto);
    EXPECT_TRUE(printing.state->jobs.empty());
}

} // namespace
