/*
 * Checks fax printing in two stages: the lay-out of the report sheet, then whole queue jobs. The
 * lay-out tests build TFaxReportData in memory, pass it to BuildFaxReport and compare the returned
 * fields, so they need neither database nor printer. The job tests insert a CodaFax row, read it
 * back with LeggiCodaFax, hand it to StampaJobCodaFax and then compare the outcome, the row in
 * memory, the stored row and the job caught by the fake printing. Faxes and messages are shared by
 * a whole suite, while CodaFax is emptied before each test. Checks that read the PDF back come
 * after the others and are skipped when the tool they look for is missing.
 */
#include "FaxJobPrint.h"

#include "Accounts.h"
#include "FakePrintQueues.h"
#include "FaxAttach.h"
#include "MissingTool.h"
#include "MySqlLayer.h"
#include "PdfTools.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "TiffFixtures.h"


#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv::fax;

// --- The report lay-out ---------------------------------------------------------------------------

// One line per element: "T top left style text" for texts, "O top left right pen" for lines,
// "G top left bottom right" for pictures.
std::vector<std::string> describe(const TPageMF& page)
{
    // Flattening the fields to strings lets a whole page be compared in one assertion, order
    // included, and a mismatch prints readable lines. Fields left out here, such as colour,
    // alignment and box size of texts, are checked by a separate test below.
    std::vector<std::string> out;
    // For lines and pictures Width holds the right edge, and for pictures Height holds the bottom
    // edge, not a size: a picture at top 1200 that is 799 high reads "G 1200 120 1999 720".
    for (const TCampoMF& e : page) {
        const auto n = [](std::int32_t v) { return std::to_string(v); };
        if (e.Tipo == 'T')
            out.push_back("T " + n(e.Top) + " " + n(e.Left) + " " + n(e.Font.Style) + " " + e.Valore);
        else if (e.Tipo == 'O')
            out.push_back("O " + n(e.Top) + " " + n(e.Left) + " " + n(e.Width) + " " + n(e.Font.Size));
        else
            out.push_back(std::string(1, e.Tipo) + " " + n(e.Top) + " " + n(e.Left) + " " + n(e.Height) + " " + n(e.Width));
    }
    return out;
}

// Builds a queue row in memory for the lay-out tests; its IDs refer to nothing stored. The state
// decides the wording of the report: 'R' gives a reception report, while 'F', 'S' and the unknown
// 'X' give a send report, with 'F' ending in FALLITO.
TArCodaFaxEle job(char stato, std::int32_t pages, const char* durata = "", const char* error = "")
{
    TArCodaFaxEle row;
    row.ID = 7;
    row.IDMsg = 70;
    row.Stato = stato;
    row.Tipo = 'R';
    row.NumPages = pages;
    row.DurataInvio = durata;
    row.JobErrMsg = error;
    return row;
}

// Encodes the names with FaxAttachToText, so the tests feed the report the same text form that the
// library writes instead of a hand-made copy. The result serves both as lay-out input and as the
// Attachments column of message 10.
AnsiString attachments(std::vector<const char*> names)
{
    TArFaxAttach list;
    for (const char* name : names) {
        TFaxAttach& a = list.emplace_back();
        a.FileName = name;
        a.IDFax = 5;
        a.NumPages = 2;
    }
    return FaxAttachToText(list);
}

// A page 172 × 110 pixels at 204 × 98 dpi, or a null one when it did not render.
TFaxReportPage page(bool rendered = true)
{
    TFaxReportPage p;
    if (rendered) {
        p.Bitmap = QImage(172, 110, QImage::Format_Mono);
        p.Bitmap.fill(0);
    }
    // Pixels at 204 × 98 dpi are about 2.08 times as tall as they are wide, so the picture height
    // must be multiplied by this. It is set for a null bitmap too, which leaves the missing
    // picture as the one difference between the two kinds of page.
    p.Aspect = 204.0 / 98.0;
    return p;
}

// The two dates lie five minutes apart so that the expected text shows which one was taken: a
// failed send prints the creation time 10:15:00, the other states print 10:20:30. The default
// empty blocks produce no ALLEGATI row.
TFaxReportData report(TArCodaFaxEle row, std::size_t pages, AnsiString blocks = {})
{
    TFaxReportData d;
    d.Job = std::move(row);
    d.MsgFrom = "0612345678";
    d.MsgTo = "Studio Bianchi";
    d.DTRxTx = "01-12-2026 10:20:30";
    d.DTCreato = "01-12-2026 10:15:00";
    d.Attachments = std::move(blocks);
    for (std::size_t i = 0; i < pages; ++i)
        d.Pages.push_back(page());
    return d;
}

// One input and the exact field list it must give. The name becomes part of the test name, so it
// must be unique in the suite and keep to letters, digits and underscores.
struct ReportCase {
    const char* name;
    TFaxReportData data;
    std::vector<std::string> expected;
};

class FaxReportLayout : public ::testing::TestWithParam<ReportCase> {};

// Optional rows push down what follows. Rows stand 100 apart from 500 on, each further attachment
// adds 50, the closing line comes 150 below the result and the pictures 150 below that line. In
// the failed send the error is at 1000, the attachments at 1100, 1150 and 1200, the result at 1300
// and the line at 1450.
TEST_P(FaxReportLayout, RowsLinesAndThumbnailsStandWhereTheyBelong)
{
    EXPECT_EQ(describe(BuildFaxReport(GetParam().data)), GetParam().expected);
}

// Heights of the 172 × 110 pictures at 204 × 98 dpi: 600 wide 799, 900 wide 1198.
INSTANTIATE_TEST_SUITE_P(Reports, FaxReportLayout, ::testing::Values(
    ReportCase{"received_with_cover_and_five_pages", report(job('R', 6), 3),
               {"O 200 200 1850 2", "T 300 800 5 RAPPORTO RICEZIONE FAX",
                "T 500 400 1 MITTENTE:", "T 500 800 0 0612345678",
                "T 600 400 1 DESTINATARIO:", "T 600 800 0 Studio Bianchi",
                "T 700 400 1 PAGINE:", "T 700 800 0 6",
                "T 800 400 1 ORA RICEZIONE:", "T 800 800 0 01-12-2026 10:20:30",
                "T 900 400 1 RISULTATO:", "T 900 800 3 OK",
                "O 1050 200 1850 2",
                "G 1200 120 1999 720", "G 1200 750 1999 1350", "G 1200 1380 1999 1980"}},
    ReportCase{"failed_send_with_error_and_three_attachments",
               report(job('F', 4, "00:01:10", "4"), 0, attachments({"offerta.pdf", "listino.xls", "nota.txt"})),
               {"O 200 200 1850 2", "T 300 800 5 RAPPORTO INVIO FAX",
                "T 500 400 1 LINEA:", "T 500 800 0 0612345678",
                "T 600 400 1 DESTINATARIO:", "T 600 800 0 Studio Bianchi",
                "T 700 400 1 PAGINE:", "T 700 800 0 4",
                "T 800 400 1 ORA INVIO:", "T 800 800 0 01-12-2026 10:15:00",
                "T 900 400 1 DURATA INVIO:", "T 900 800 0 00:01:10",
                "T 1000 400 1 ERRORE:", "T 1000 800 0 " + FaxErrorText("4"),
                "T 1100 400 1 ALLEGATI:", "T 1100 800 0 offerta.pdf", "T 1150 800 0 listino.xls",
                "T 1200 800 0 nota.txt",
                "T 1300 400 1 RISULTATO:", "T 1300 800 3 FALLITO",
                "O 1450 200 1850 2"}},
    ReportCase{"sent_with_duration_one_attachment_one_thumbnail",
               report(job('S', 1, "00:00:40", "ignorato"), 1, attachments({"lettera.doc"})),
               {"O 200 200 1850 2", "T 300 800 5 RAPPORTO INVIO FAX",
                "T 500 400 1 LINEA:", "T 500 800 0 0612345678",
                "T 600 400 1 DESTINATARIO:", "T 600 800 0 Studio Bianchi",
                "T 700 400 1 PAGINE:", "T 700 800 0 1",
                "T 800 400 1 ORA INVIO:", "T 800 800 0 01-12-2026 10:20:30",
                "T 900 400 1 DURATA INVIO:", "T 900 800 0 00:00:40",
                "T 1000 400 1 ALLEGATI:", "T 1000 800 0 lettera.doc",
                "T 1100 400 1 RISULTATO:", "T 1100 800 3 OK",
                "O 1250 200 1850 2",
                "G 1400 600 2598 1500"}},
    ReportCase{"unknown_state_is_a_send_report_with_two_thumbnails", report(job('X', 2), 2),
               {"O 200 200 1850 2", "T 300 800 5 RAPPORTO INVIO FAX",
                "T 500 400 1 LINEA:", "T 500 800 0 0612345678",
                "T 600 400 1 DESTINATARIO:", "T 600 800 0 Studio Bianchi",
                "T 700 400 1 PAGINE:", "T 700 800 0 2",
                "T 800 400 1 ORA INVIO:", "T 800 800 0 01-12-2026 10:20:30",
                "T 900 400 1 RISULTATO:", "T 900 800 3 OK",
                "O 1050 200 1850 2",
                "G 1200 150 2398 1050", "G 1200 1080 2398 1980"}},
    ReportCase{"failed_without_error_text_or_blocks", report(job('F', 0), 0, AnsiString(100, 'x')),
               {"O 200 200 1850 2", "T 300 800 5 RAPPORTO INVIO FAX",
                "T 500 400 1 LINEA:", "T 500 800 0 0612345678",
                "T 600 400 1 DESTINATARIO:", "T 600 800 0 Studio Bianchi",
                "T 700 400 1 PAGINE:", "T 700 800 0 0",
                "T 800 400 1 ORA INVIO:", "T 800 800 0 01-12-2026 10:15:00",
                "T 900 400 1 RISULTATO:", "T 900 800 3 FALLITO",
                "O 1050 200 1850 2"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FaxReport, TextsAreArialTwelveBlackUnwrappedInTheirBox)
{
    const TPageMF page = BuildFaxReport(report(job('R', 1), 1, attachments({"a.pdf"})));
    int texts = 0;
    for (const TCampoMF& e : page) {
        if (e.Tipo != 'T')
            continue;
        ++texts;
        EXPECT_EQ(e.Font.Name, "Arial");
        EXPECT_EQ(e.Font.Size, 12);
        EXPECT_EQ(e.Color, 0u);
        EXPECT_EQ(e.Align, 'L');
        EXPECT_EQ(e.WordWrap, ' ');
        // Height and Width of a text are the bottom and right edges of its box, so each box is 50
        // high and 750 wide wherever it stands.
        EXPECT_EQ(e.Height, e.Top + 50);
        EXPECT_EQ(e.Width, e.Left + 750);
    }
    // One title plus a label and a value for six rows: sender, addressee, pages, time, attachments
    // and result, so 1 + 6 × 2 = 13. The count also proves that the loop did check something.
    EXPECT_EQ(texts, 13);
    EXPECT_EQ(page.back().Tipo, 'G');
    // A picture carries its image as BMP file bytes in Valore, and "BM" is the signature that
    // opens a BMP file.
    EXPECT_EQ(page.back().Valore.substr(0, 2), "BM");
}

// The width and position of the pictures follow from the number of pages, not from the number that
// rendered. With the middle one of three null, the others stay at 120 and 1380, still 600 wide,
// and nothing is drawn at 750.
TEST(FaxReport, PageThatDidNotRenderLeavesItsPlaceEmpty)
{
    TFaxReportData d = report(job('R', 3), 3);
    d.Pages[1] = page(false);
    const std::vector<std::string> all = describe(BuildFaxReport(d));
    const std::vector<std::string> pictures(all.end() - 2, all.end());
    EXPECT_EQ(pictures, (std::vector<std::string>{"G 1200 120 1999 720", "G 1200 1380 1999 1980"}));
}

// Coordinates are tenths of a millimetre, so a metre is 10000. All 500 names at 50 each would take
// 25000, hence the list has to be cut short; the extra 250 leaves room for the result row and the
// closing line below it.
TEST(FaxReport, HundredsOfAttachmentsStayWithinAMetre)
{
    std::vector<const char*> names(500, "allegato.pdf");
    const TPageMF page = BuildFaxReport(report(job('S', 1), 0, attachments(names)));
    EXPECT_LT(page.size(), 250u);
    for (const TCampoMF& e : page)
        EXPECT_LE(e.Top, 10000 + 250);
    // Without thumbnails the closing line is the last field and the result value comes just before
    // it, so a shortened list must not swallow the result.
    EXPECT_EQ(page[page.size() - 2].Valore, "OK");
}

// One bitmap shape and the picture height it must give. The number of places sets the width: three
// places are 600 wide each, one or two are 900. For two places of a 200 × 100 bitmap with square
// pixels that is 900 × 100 / 200 = 450.
struct HeightCase {
    const char* name;
    int width;      // bitmap pixels
    int height;
    double aspect;
    int rotation;
    std::size_t places;
    std::int32_t expected;
};

class ThumbnailHeight : public ::testing::TestWithParam<HeightCase> {};

// Rotation counts quarter turns. An odd number swaps the axes, so the aspect divides instead of
// multiplying, while a half turn gives the same height as none. An aspect of 0 is treated as 1,
// which keeps the height from collapsing to nothing.
TEST_P(ThumbnailHeight, KeepsThePageProportions)
{
    const HeightCase& c = GetParam();
    TFaxReportData d = report(job('S', 1), 0);
    for (std::size_t i = 0; i < c.places; ++i) {
        TFaxReportPage& p = d.Pages.emplace_back();
        p.Bitmap = QImage(c.width, c.height, QImage::Format_Mono);
        p.Bitmap.fill(0);
        p.Aspect = c.aspect;
        p.Rotation = c.rotation;
    }
    const auto fields = BuildFaxReport(d);
    const TCampoMF& picture = fields.back();
    // This must stop the test: if no picture was made, the last field is the closing line, and its
    // Height and Top say nothing about proportions.
    ASSERT_EQ(picture.Tipo, 'G');
    EXPECT_EQ(picture.Height - picture.Top, c.expected);
}

// 204 × 98 dpi: 600 × 110/172 × 204/98 = 798.77; turned, the bitmap's vertical axis is the page's
// horizontal one: 900 × 172/110 × 98/204 = 676.04.
INSTANTIATE_TEST_SUITE_P(Pages, ThumbnailHeight, ::testing::Values(
    HeightCase{"normal_resolution_three_places", 172, 110, 204.0 / 98.0, 0, 3, 799},
    HeightCase{"normal_resolution_one_place", 172, 110, 204.0 / 98.0, 0, 1, 1198},
    HeightCase{"turned_a_quarter", 110, 172, 204.0 / 98.0, 1, 1, 676},
    HeightCase{"turned_half", 172, 110, 204.0 / 98.0, 2, 1, 1198},
    HeightCase{"fine_resolution_square_pixels", 200, 100, 1.0, 3, 2, 450},
    HeightCase{"damaged_aspect_counts_as_one", 200, 100, 0.0, 0, 2, 450}),
    [](const auto& info) { return std::string(info.param.name); });

// The arguments are the cover and document page counts; the results are zero-based indexes into
// the cover pages followed by the document pages. Chosen are the first page of the cover and the
// first and last of the document, without repeats: 1 and 5 give 0, 1 and 5, while 2 and 1 give 0
// and 2 because the single document page is both first and last. Zero or negative counts add
// nothing.
TEST(FaxReport, ThumbnailPagesFollowTheCoverAndDocument)
{
    EXPECT_EQ(FaxReportPageIndexes(1, 5), (std::vector<int>{0, 1, 5}));
    EXPECT_EQ(FaxReportPageIndexes(2, 1), (std::vector<int>{0, 2}));
    EXPECT_EQ(FaxReportPageIndexes(0, 3), (std::vector<int>{0, 2}));
    EXPECT_EQ(FaxReportPageIndexes(0, 1), (std::vector<int>{0}));
    EXPECT_EQ(FaxReportPageIndexes(3, 0), (std::vector<int>{0}));
    EXPECT_TRUE(FaxReportPageIndexes(0, 0).empty());
    EXPECT_TRUE(FaxReportPageIndexes(-1, -4).empty());
}

// --- Printing jobs --------------------------------------------------------------------------------

// A page 1728 pixels wide (wider than A4's printable width, so it fills it) or 864 wide, each with
// ink along its right edge, so the printed width tells a cover page from a document page.
orv::test::FixturePage widePage(int id)
{
    orv::test::FixturePage p = orv::test::normalPage(id);
    // Without this band the rightmost ink would depend on the page's other content, and inkedWidth
    // could not tell the paper width of one page from another.
    p.rightBand = 8;
    return p;
}
orv::test::FixturePage narrowPage(int id)
{
    orv::test::FixturePage p = widePage(id);
    p.width = 864;
    return p;
}

// Fax rows: 1 a one-page cover (wide), 2 three document pages (narrow), 3 bytes that are no TIFF,
// 4 a page wider than any fax, 5 a row without its TIFF yet.
// Messages: 10 cover 1 + document 2, with three attachments; 11 document 2 without cover;
// 12 document 3; 13 document 4; 14 cover 99 (missing) + document 2; 15 document 5.
class FaxJobs : public ::testing::Test {
protected:
    // Runs once for each suite, and the suites derived from FaxJobs inherit it, so each fills a
    // database of its own. Tests must leave Fax and Messaggi as they are, because SetUp restores
    // neither.
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<orv::test::TestDatabase>();
        const auto fax = [](int id, const std::string& tiff) {
            // TIFF data holds arbitrary bytes, quotes and zeros among them, so it has to be
            // escaped before it can stand inside an SQL literal.
            s_db->exec("INSERT INTO Fax (ID, FaxTIFF) VALUES (" + std::to_string(id) + ", '" + EscapeSqlText(tiff) + "')");
        };
        fax(1, orv::test::makeTiff({widePage(9)}));
        fax(2, orv::test::makeTiff({narrowPage(1), narrowPage(2), narrowPage(3)}));
        fax(3, "questo non è un fax");
        orv::test::FixturePage huge = narrowPage(4);
        // The file itself is a valid TIFF and loads; it is the width that goes beyond the bounds.
        // That makes it a different failure from fax 3, whose bytes are no TIFF at all.
        huge.width = 40000;
        fax(4, orv::test::makeTiff({huge}));
        s_db->exec("INSERT INTO Fax (ID) VALUES (5)");
        const auto message = [](int id, int doc, int cover, const AnsiString& blocks) {
            s_db->exec("INSERT INTO Messaggi (ID, MsgTipo, MsgFrom, MsgTo, DTCreato, DTRxTx, IDFax, IDFaxCover, "
                       "Attachments) VALUES (" + std::to_string(id) + ", 'F', '0612345678', 'Studio Bianchi', "
                       "'2026-12-01 10:15:00', '2026-12-01 10:20:30', " + std::to_string(doc) + ", " +
                       std::to_string(cover) + ", '" + EscapeSqlText(blocks) + "')");
        };
        message(10, 2, 1, attachments({"offerta.pdf", "listino.xls", "nota.txt"}));
        message(11, 2, 0, {});
        message(12, 3, 0, {});
        message(13, 4, 0, {});
        message(14, 2, 99, {});
        message(15, 5, 0, {});
    }
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override
    {
        // queue() inserts a fixed ID and expects to read back exactly one row, so rows left by an
        // earlier test would upset it.
        s_db->exec("DELETE FROM CodaFax");
        TPrinterCaps caps;
        caps.Papers = {{"iso_a4_210x297mm", a4Paper()}};
        caps.DefaultPaper = "iso_a4_210x297mm";
        printing.addQueue("Sala", caps);
        // Has to match the name given to addQueue, since an unknown printer name makes the job
        // raise. Two copies, rather than one, show that the setting reaches the print options.
        printer.NomeStampante = "Sala";
        printer.NumCopie = 2;
    }

    // Queues a job and reads it back as the queue window and the spooler do.
    TArCodaFaxEle queue(int idMsg, char stato, char tipo, const char* error = "")
    {
        // The row starts unprinted with 4 pages, so a later "- 4" from stored() means that nothing
        // was written. A test that calls this twice needs the first row gone beforehand. The
        // creation time is NOW(), unlike the fixed dates of the messages, so a fixed date on a
        // report must come from the message.
        s_db->exec("INSERT INTO CodaFax (ID, IDMsg, DTCreato, Stato, Stampato, Tipo, NumPages, DurataInvio, JobErrMsg) "
                   "VALUES (1, " + std::to_string(idMsg) + ", NOW(), '" + stato + "', ' ', '" + tipo +
                   "', 4, '00:01:10', '" + error + "')");
        const TArCodaFax rows = LeggiCodaFax(conn.get());
        EXPECT_EQ(rows.size(), 1u);
        return rows.empty() ? TArCodaFaxEle{} : rows[0];
    }
    // "S pages" for a row marked printed, "- pages" for one not printed, or "gone".
    static std::string stored()
    {
        // CONCAT yields NULL when NumPages is NULL, and that shows up as the text "NULL", so it is
        // not mistaken for a deleted row.
        const auto rows = s_db->column("SELECT CONCAT(IF(Stampato = 'S', 'S', '-'), ' ', NumPages) FROM CodaFax");
        return rows.empty() ? "gone" : rows[0].value_or("NULL");
    }
    std::vector<orv::test::PrintedJob>& jobs() { return printing.state->jobs; }

    // Inches from the sheet's left edge to the rightmost ink of printed page `n`.
    static double inkedWidth(const std::string& pdf, int n)
    {
        // At 50 dpi one pixel is 0.02 inch, fine enough for the 0.1 tolerance used below. Columns
        // are scanned from the right, so the first dark pixel found gives the width; a blank page
        // gives 0.
        const QImage image = orv::test::pdfPageImage(pdf, n, 50);
        for (int x = image.width() - 1; x >= 0; --x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 128)
                    return (x + 1) / 50.0;
        return 0;
    }

    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    // Created anew for each test, after SetUpTestSuite has filled s_db, which the initialiser
    // dereferences.
    std::unique_ptr<TMySQLClient> conn = orv::test::connectClient(*s_db);
    orv::test::ScopedFakePrinting printing;
    TParamsStampante printer;
};

// One job kind and the sheets it must print, in order. The length of the string is also the
// expected page count, and an empty string means that there is nothing to print.
struct PrintKindCase {
    const char* name;
    int idMsg;
    char tipo;
    // Printed width of each sheet: 'W' the cover page, 'N' a document page.
    const char* sheets;
};

class FaxJobKinds : public FaxJobs, public ::testing::WithParamInterface<PrintKindCase> {};

// The page count is corrected to what was really printed: the row starts at 4, and printing
// message 10 without its cover stores 3. An unknown kind behaves like the whole fax.
TEST_P(FaxJobKinds, PrintTheirPagesOneSheetEachAndStoreTheCount)
{
    const PrintKindCase& c = GetParam();
    const int count = static_cast<int>(std::string(c.sheets).size());
    TArCodaFaxEle row = queue(c.idMsg, 'R', c.tipo);
    const TJobResult result = StampaJobCodaFax(conn.get(), row, printer, {});
    EXPECT_EQ(result.Outcome, TJobOutcome::Printed) << result.Reason;
    EXPECT_TRUE(row.Stampato);
    EXPECT_EQ(row.NumPages, count);
    EXPECT_EQ(stored(), "S " + std::to_string(count));
    // A cover-only job for a fax without cover still counts as printed, with 0 pages, so it does
    // not stay waiting in the queue; no job reaches the printer.
    if (count == 0) {
        EXPECT_TRUE(jobs().empty());
        return;
    }
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].queue, "Sala");
    EXPECT_EQ(jobs()[0].title, "OrvantoFax");
    EXPECT_EQ(jobs()[0].options.Copies, 2);
    // Placed after the checks on row and queue, so those still run on a machine without the tool.
    if (!orv::test::onPath("pdftoppm"))
        ORV_SKIP_WITHOUT_TOOL("pdftoppm (poppler-utils)");
    ASSERT_EQ(orv::test::pdfPageCount(jobs()[0].pdf), count);
    for (int n = 1; n <= count; ++n) {
        // The wide page would be 1728 / 204 = 8.47 inches, more than the sheet, so it is fitted to
        // the printable width and must pass 8 inches. The narrow page keeps its own size.
        const double inches = inkedWidth(jobs()[0].pdf, n);
        // A4 is 8.27 inches wide; the document pages are 864 / 204 = 4.24 inches.
        if (c.sheets[n - 1] == 'W')
            EXPECT_GT(inches, 8.0) << "sheet " << n;
        else
            EXPECT_NEAR(inches, 4.24, 0.1) << "sheet " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaxJobKinds, ::testing::Values(
    PrintKindCase{"whole_fax", 10, 'F', "WNNN"},
    PrintKindCase{"without_cover", 10, 'N', "NNN"},
    PrintKindCase{"cover_only", 10, 'C', "W"},
    PrintKindCase{"unknown_kind_prints_all", 10, 'Z', "WNNN"},
    PrintKindCase{"without_cover_on_a_fax_without_one", 11, 'N', "NNN"},
    PrintKindCase{"cover_only_on_a_fax_without_one", 11, 'C', ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A report goes to the same queue with the same number of copies as the pages would, but under its
// own job title and on a single sheet.
TEST_F(FaxJobs, ReportPrintsOneSheetOnThePrinterPassed)
{
    TArCodaFaxEle row = queue(10, 'R', 'R');
    const TJobResult result = StampaJobCodaFax(conn.get(), row, printer, {});
    EXPECT_EQ(result.Outcome, TJobOutcome::Printed) << result.Reason;
    // The pages the fax has, one cover page and three document pages.
    EXPECT_EQ(stored(), "S 4");
    EXPECT_TRUE(row.Stampato);
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].queue, "Sala");
    EXPECT_EQ(jobs()[0].title, "OrvantoRapportoFax");
    EXPECT_EQ(jobs()[0].options.Copies, 2);
    if (!orv::test::onPath("pdftotext"))
        ORV_SKIP_WITHOUT_TOOL("pdftotext (poppler-utils)");
    EXPECT_EQ(orv::test::pdfPageCount(jobs()[0].pdf), 1);
    const std::string text = orv::test::pdfText(jobs()[0].pdf);
    for (const char* expected : {"RAPPORTO RICEZIONE FAX", "MITTENTE:", "0612345678", "DESTINATARIO:", "Studio Bianchi",
                                 "PAGINE:", "ORA RICEZIONE:", "01-12-2026 10:20:30", "DURATA INVIO:", "00:01:10",
                                 "ALLEGATI:", "offerta.pdf", "listino.xls", "nota.txt", "RISULTATO:", "OK"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;

    // The thumbnails start 1500 down (result row 1200, lines 150 apart): the corner markers of the
    // cover page at left 120 and of the first document page at left 750 are printed, in tenths of
    // a millimetre at 254 dpi.
    const QImage sheet = orv::test::pdfPageImage(jobs()[0].pdf, 1, 254);
    // The first two points lie just inside the top left corners of the first two thumbnails and
    // must be dark. The third is inside the cover thumbnail, which ends at 720, but away from its
    // ink; the fourth is 10 above the thumbnails. Both must be light, which rules out a sheet that
    // is simply dark there.
    EXPECT_LT(qGray(sheet.pixel(128, 1508)), 128);
    EXPECT_LT(qGray(sheet.pixel(765, 1515)), 128);
    EXPECT_GT(qGray(sheet.pixel(700, 1515)), 128);
    EXPECT_GT(qGray(sheet.pixel(128, 1490)), 128);
}

// The same failed state is treated by job kind: pages of a failed fax are refused, and deleted
// when DeleteFailed is set, while the report exists to tell of the failure and prints even with
// both switches on.
TEST_F(FaxJobs, ReportOfAFailedSendPrintsAndFailedPagesDoNot)
{
    TArCodaFaxEle pages = queue(10, 'F', 'F');
    TJobResult result = StampaJobCodaFax(conn.get(), pages, printer, {});
    EXPECT_EQ(result.Outcome, TJobOutcome::NotPrinted);
    EXPECT_FALSE(result.Reason.empty());
    EXPECT_EQ(stored(), "- 4");
    EXPECT_FALSE(pages.Stampato);
    // The first call left the row stored and unprinted, so the same job can be tried again, this
    // time with deletion allowed.
    result = StampaJobCodaFax(conn.get(), pages, printer, {.DeleteFailed = true});
    EXPECT_EQ(result.Outcome, TJobOutcome::Deleted);
    EXPECT_EQ(stored(), "gone");
    EXPECT_TRUE(jobs().empty());

    // The previous row was deleted, so the fixed ID is free again. An error text that is plain
    // words must appear on the sheet as it is.
    TArCodaFaxEle report = queue(10, 'F', 'R', "Occupato");
    result = StampaJobCodaFax(conn.get(), report, printer, {.DeleteFailed = true, .DeleteOrphans = true});
    EXPECT_EQ(result.Outcome, TJobOutcome::Printed) << result.Reason;
    EXPECT_EQ(stored(), "S 4");
    ASSERT_EQ(jobs().size(), 1u);
    if (!orv::test::onPath("pdftotext"))
        ORV_SKIP_WITHOUT_TOOL("pdftotext (poppler-utils)");
    const std::string text = orv::test::pdfText(jobs()[0].pdf);
    for (const char* expected : {"RAPPORTO INVIO FAX", "LINEA:", "ORA INVIO:", "01-12-2026 10:15:00", "ERRORE:",
                                 "Occupato", "FALLITO"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in:\n" << text;
}

// One job whose message no longer exists, with the cleanup switches in force and what must become
// of the row.
struct GoneCase {
    const char* name;
    char tipo;
    char stato;
    TJobCleanup cleanup;
    TJobOutcome outcome;
    const char* stored;
};

class FaxJobsOfAGoneMessage : public FaxJobs, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(FaxJobsOfAGoneMessage, AreSkippedOrDeleted)
{
    const GoneCase& c = GetParam();
    // No message 999 is ever inserted. Such a job goes away only under DeleteOrphans; DeleteFailed
    // alone keeps it, and the kind of job makes no difference.
    TArCodaFaxEle row = queue(999, c.stato, c.tipo);
    EXPECT_EQ(StampaJobCodaFax(conn.get(), row, printer, c.cleanup).Outcome, c.outcome);
    EXPECT_EQ(stored(), c.stored);
    EXPECT_FALSE(row.Stampato);
    EXPECT_TRUE(jobs().empty());
}

INSTANTIATE_TEST_SUITE_P(Switches, FaxJobsOfAGoneMessage, ::testing::Values(
    GoneCase{"pages_kept", 'F', 'R', {}, TJobOutcome::Skipped, "- 4"},
    GoneCase{"report_kept", 'R', 'S', {}, TJobOutcome::Skipped, "- 4"},
    GoneCase{"kept_by_delete_failed_alone", 'N', 'S', {.DeleteFailed = true}, TJobOutcome::Skipped, "- 4"},
    GoneCase{"pages_deleted_as_orphans", 'F', 'R', {.DeleteOrphans = true}, TJobOutcome::Deleted, "gone"},
    GoneCase{"report_deleted_as_orphan", 'R', 'F', {.DeleteOrphans = true}, TJobOutcome::Deleted, "gone"}),
    [](const auto& info) { return std::string(info.param.name); });

// A message that exists but has at least one fax part that cannot be printed, and the kind of job
// that asks for that part.
struct DamagedCase {
    const char* name;
    int idMsg;
    char tipo;
};

class DamagedFaxJobs : public FaxJobs, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFaxJobs, AreNotPrintedAndStayInTheQueue)
{
    TArCodaFaxEle row = queue(GetParam().idMsg, 'R', GetParam().tipo);
    // Both switches are on to show that neither covers this case: the state is not failed and the
    // message is still there, so the job stays for another attempt. A missing cover stops the
    // whole fax too, instead of printing the document without it.
    const TJobResult result = StampaJobCodaFax(conn.get(), row, printer, {.DeleteFailed = true, .DeleteOrphans = true});
    EXPECT_EQ(result.Outcome, TJobOutcome::NotPrinted);
    EXPECT_EQ(result.Reason, faxPagesUnavailable);
    EXPECT_EQ(stored(), "- 4");
    EXPECT_FALSE(row.Stampato);
    EXPECT_EQ(row.NumPages, 4);
    EXPECT_TRUE(jobs().empty());
}

INSTANTIATE_TEST_SUITE_P(Faxes, DamagedFaxJobs, ::testing::Values(
    DamagedCase{"no_tiff", 12, 'F'},
    DamagedCase{"page_beyond_the_bounds", 13, 'N'},
    DamagedCase{"cover_row_missing", 14, 'C'},
    DamagedCase{"cover_row_missing_whole_fax", 14, 'F'},
    DamagedCase{"tiff_not_stored_yet", 15, 'F'}),
    [](const auto& info) { return std::string(info.param.name); });

// Fax pages that cannot be drawn stop a job that prints pages, as for message 13 above, but not
// its report. The stored count goes from 4 to 1, the one page this fax has.
TEST_F(FaxJobs, ReportOfADamagedFaxStillPrints)
{
    TArCodaFaxEle row = queue(13, 'S', 'R');
    EXPECT_EQ(StampaJobCodaFax(conn.get(), row, printer, {}).Outcome, TJobOutcome::Printed);
    // The page beyond the bounds loads but cannot be drawn: its place stays empty.
    EXPECT_EQ(stored(), "S 1");
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_EQ(jobs()[0].title, "OrvantoRapportoFax");
}

// A refusal by the print queue comes out as an exception that carries the queue's own message, not
// as an outcome. The row must stay unprinted, so that the job can be sent again, and the switches
// must not delete it.
TEST_F(FaxJobs, RefusedJobRaisesAndLeavesTheRow)
{
    printing.state->refusal = "Coda sospesa";
    for (const char tipo : {'F', 'R'}) {
        // The row of the previous round is still stored, which is just what this test demands, so
        // it has to be removed before queue() inserts the next one.
        s_db->exec("DELETE FROM CodaFax");
        TArCodaFaxEle row = queue(10, 'S', tipo);
        try {
            (void)StampaJobCodaFax(conn.get(), row, printer, {.DeleteFailed = true, .DeleteOrphans = true});
            // Records the failure without leaving the test, so the checks on the row still run and
            // the second kind is tried as well.
            ADD_FAILURE() << "no exception for kind " << tipo;
        } catch (const EOrvanto& e) {
            EXPECT_NE(std::string(e.what()).find("Coda sospesa"), std::string::npos) << e.what();
        }
        EXPECT_EQ(stored(), "- 4");
        EXPECT_FALSE(row.Stampato);
    }
    EXPECT_TRUE(jobs().empty());
    // The shared printer must not be left in the middle of a document after the exception, or the
    // next job would find it busy.
    EXPECT_FALSE(CurrentPrinter().Printing());
}

TEST_F(FaxJobs, UnknownPrinterRaisesBeforeAnythingChanges)
{
    TArCodaFaxEle row = queue(10, 'S', 'F');
    // Changed after queue(), so the row is valid and the unknown name is the one reason to fail.
    // The count staying at 4 shows that the row was not touched first.
    printer.NomeStampante = "Sparita";
    EXPECT_THROW((void)StampaJobCodaFax(conn.get(), row, printer, {}), EOrvanto);
    EXPECT_EQ(stored(), "- 4");
    EXPECT_TRUE(jobs().empty());
}

} // namespace
