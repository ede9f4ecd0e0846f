/*
 * Runs the fax preview against a scripted fax server and a test database, and checks both what the
 * viewer shows and what is left behind. The fixture stores a cover layout and an attachment row
 * and writes the letter to a file; each test then queues the CONVBLOB2TIFF answers before it calls
 * AnteprimaFax. Those answers are used up in order, the letter first and the cover second,
 * although the viewer shows the cover first. The failure cases check the text of the message box
 * and that no temporary file stays.
 */
#include "FaxPreview.h"

#include "CoverFixtures.h"
#include "CoverPages.h"
#include "CoverVars.h"
#include "FakePrintQueues.h"
#include "FileHelpers.h"
#include "FormViewFax.h"
#include "MessageBoxRecorder.h"
#include "Paths.h"
#include "PdfTools.h"
#include "ServerFixture.h"
#include "TempHome.h"
#include "TiffFixtures.h"
#include "WindowDriving.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using namespace orv::fax;
namespace fs = std::filesystem;

namespace {

// A fax being composed: a PostScript letter the server converts into two pages, an attachment stored
// by the send dialog (Fax row 41) that the server converts into three pages, and cover layout 1,
// whose PostScript comes from a stand-in pdftops and converts into one page.
class FaxPreview : public ServerFixture {
protected:
    void SetUp() override
    {
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        db.exec("INSERT INTO Covers (ID, Nome) VALUES (1, 'Standard')");
        const TPageMF page{orv::test::textElement(100, "Per @@<DESTINATARIO>@@")};
        SaveCoverLayout(SharedMySQLClient(), 1, {page});
        db.exec("INSERT INTO Fax (ID, FaxPS) VALUES (41, '%!PS-Adobe-3.0 allegato')");
        orv::sim::SimScript attachment;
        attachment.data = orv::test::makeTiff({orv::test::normalPage(5), orv::test::normalPage(6), orv::test::normalPage(7)});
        // The stored attachment is converted under CONV2TIFF, apart from the CONVBLOB2TIFF
        // answers, so it does not shift their order.
        sim.script("CONV2TIFF", attachment);
        main.FileName = (home.root() / "lettera.ps").string();
        SaveStringToFile("%!PS-Adobe-3.0 lettera", main.FileName);
        TFaxAttach attached;
        attached.IDFax = 41;
        attached.Kind = 2;
        attachments.push_back(attached);

        // The doubled percent sign is printf's escape: the file named by the third argument starts
        // with %!PS, which the first test expects as the second blob.
        orv::test::stubTool(home, "pdftops", "printf '%%!PS-Adobe-3.0 copertina\\n' > \"$3\"");
    }
    void TearDown() override
    {
        // ExtraPages is a global that the preview sets, so it is cleared before the next test.
        ExtraPages = 0;
        DisconnectDatabase(SharedMySQLClientSlot());
    }
    void conversionRefused(const char* text)
    {
        orv::sim::SimScript refused;
        refused.answer.kind = orv::sim::SimAnswer::Kind::Error;
        refused.answer.text = AnsiString(text);
        sim.scriptOnce("CONVBLOB2TIFF", refused);
    }
    void convertsInto(const std::string& tiff)
    {
        orv::sim::SimScript s;
        s.data = tiff;
        sim.scriptOnce("CONVBLOB2TIFF", s);
    }
    // Directories are not counted: an empty folder left in the private temp area still gives 0.
    std::size_t tempFiles() const
    {
        std::size_t n = 0;
        for (const auto& entry : fs::recursive_directory_iterator(orv::paths::privateTempFolder()))
            n += entry.is_regular_file() ? 1 : 0;
        return n;
    }
    std::int64_t faxRows() { return CountRows(SharedMySQLClient(), "SELECT ID FROM Fax"); }

    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
    orv::test::ScopedFakePrinting printing;
    TFaxAttach main;
    TArFaxAttach attachments;
};

TEST_F(FaxPreview, ShowsCoverDocumentAndAttachmentsAndStoresNothing)
{
    convertsInto(orv::test::makeTiff({orv::test::normalPage(1), orv::test::normalPage(2)}));
    convertsInto(orv::test::makeTiff({orv::test::normalPage(9)}));
    std::optional<int> pages;
    int firstPage = 0;
    QString caption;
    // Set up before the call, since AnteprimaFax runs the viewer modally. The values are copied
    // out because the viewer is closed here, and pages stays empty if no viewer opens.
    orv::test::whenModal<TFrmViewFax>([&](TFrmViewFax& viewer) {
        pages = viewer.PageCount;
        firstPage = orv::test::pageId(viewer.Image2);
        caption = viewer.windowTitle();
        viewer.close();
    });
    AnteprimaFax(1, main, 0, nullptr, attachments);
    ASSERT_TRUE(pages.has_value()) << (boxes.count() ? boxes.lastText() : "");
    // 1 cover page, 2 of the letter and 3 of the attachment make 6; ExtraPages below is the 5 that
    // follow the cover.
    EXPECT_EQ(*pages, 6);
    EXPECT_EQ(firstPage, 9);
    EXPECT_EQ(caption, QStringLiteral("Anteprima fax"));
    EXPECT_EQ(ExtraPages, 5);
    EXPECT_EQ(boxes.count(), 0u);
    // The one row is attachment 41 from SetUp.
    EXPECT_EQ(faxRows(), 1);
    EXPECT_EQ(tempFiles(), 0u);
    EXPECT_EQ(main.Kind, 0) << "the composed fax is left as it was";
    EXPECT_TRUE(main.TIFFData.empty());
    const auto blobs = sim.receivedBlobs();
    ASSERT_EQ(blobs.size(), 2u);
    EXPECT_EQ(blobs[1], "%!PS-Adobe-3.0 copertina\n");
}

TEST_F(FaxPreview, ConversionFailureShowsItsTextAndNoViewer)
{
    conversionRefused("Formato non supportato");
    AnteprimaFax(1, main, 0, nullptr, attachments);
    EXPECT_EQ(boxes.lastText(), "Formato non supportato - (ConvertBlob2TIFF)");
    EXPECT_EQ(faxRows(), 1);
    EXPECT_EQ(tempFiles(), 0u);
}

TEST_F(FaxPreview, CoverFailureShowsItsTextAndLeavesNoFile)
{
    // The letter converts, so the refusal queued behind it meets the cover.
    convertsInto(orv::test::makeTiff({orv::test::normalPage(1)}));
    conversionRefused("Copertina illeggibile");
    AnteprimaFax(1, main, 0, nullptr, attachments);
    EXPECT_EQ(boxes.lastText(), "Copertina illeggibile - (ConvertBlob2TIFF)");
    EXPECT_EQ(tempFiles(), 0u);
}

} // namespace
