/*
 * Checks how stored paper, tray, orientation and duplex choices are settled against what a print
 * queue offers, and how they reach the printed job. The fixture adds a fake queue, Laser, and
 * selects it; tests then alter the fake's state, call LoadPrinterPaperBins and read back the
 * parameters, the view or the recorded jobs. Settings applied with TApplyParams::Yes stay on the
 * current printer for later documents until another printer is selected. The last tests cover
 * which queues are offered or preselected, with the fax printer kept out, and settling for a queue
 * that is not the current one.
 */
#include "BXPrinter.h"
#include "FakePrintQueues.h"
#include "PdfTools.h"
#include "PrinterPaperBins.h"
#include "TempHome.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace orv::fax;
using namespace orv::test;

namespace {

// Width and height in millimetres, then the margins, the first being the left one and the last the
// bottom one. A4 has four different margins so that the landscape test can tell which one lands on
// which side.
const TPaperLayout a4{210, 297, 4, 5, 6, 7};
const TPaperLayout a5{148, 210, 3, 3, 3, 3};
const TPaperLayout letter{215.9, 279.4, 5, 5, 5, 5};

// The default paper and tray both stand second in their lists, at index 1. A fallback to the
// default can thus be told from a fallback to the first entry.
TPrinterCaps laserCaps()
{
    TPrinterCaps caps;
    caps.Papers = {{"iso_a4_210x297mm", a4}, {"iso_a5_148x210mm", a5}, {"na_letter_8.5x11in", letter}};
    caps.Sources = {"auto", "tray-1", "tray-2", "manual"};
    caps.Duplex = true;
    caps.Landscape = true;
    caps.DefaultPaper = "iso_a5_148x210mm";
    caps.DefaultSource = "tray-1";
    return caps;
}

// Duplex is a number: 0 prints one-sided, 1 turns on the long edge and 2 on the short edge, as the
// job options expected further down show.
TParamsStampante params(const char* paper, const char* source, bool landscape = false, int duplex = 0,
                        int copies = 1)
{
    TParamsStampante p;
    p.NomeStampante = "Laser";
    p.FormatoFoglio = paper;
    p.Alimentazione = source;
    p.OrientHorz = landscape;
    p.FronteRetro = duplex;
    p.NumCopie = copies;
    return p;
}

class PaperBins : public ::testing::Test {
protected:
    // Many tests change the queue's capabilities after this selection and expect the change to
    // count, so they rely on the capabilities being read when the bins are loaded, not when the
    // printer is selected.
    void SetUp() override
    {
        printing.addQueue("Laser", laserCaps());
        SelectCurrentPrinter("Laser");
    }

    // Declared before the fake printing system, so it is built first and destroyed last.
    TempHome home;
    ScopedFakePrinting printing;
};

// One page with a mark, printed on the current printer.
void printOnePage()
{
    // Works on whichever printer is current, with the settings it has then. Each call leaves one
    // more entry in the fake's job list.
    BeginPrintDoc("OrvantoFax");
    TBXPrinter& printer = CurrentPrinter();
    printer.Canvas()->fillRect(0, 0, 100, 100, Qt::black);
    printer.EndDoc();
}

// The indexes are zero-based positions in the queue's own lists. The name becomes part of the
// test's name, so it may hold only letters, digits and underscores.
struct ChoiceCase {
    const char* name;
    const char* paper;
    const char* source;
    const char* settledPaper;
    const char* settledSource;
    int paperIndex;
    int sourceIndex;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one from PaperBins.
class PaperBinsChoice : public PaperBins, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(PaperBinsChoice, SettlesPaperAndSource)
{
    const ChoiceCase& c = GetParam();
    TParamsStampante p = params(c.paper, c.source);
    TPaperBinsView view;
    ASSERT_TRUE(LoadPrinterPaperBins(p, &view, TApplyParams::No));
    // The parameters are rewritten in place with the queue's own spelling, so a match that ignores
    // case still changes the stored text.
    EXPECT_EQ(p.FormatoFoglio, c.settledPaper);
    EXPECT_EQ(p.Alimentazione, c.settledSource);
    EXPECT_EQ(view.PaperIndex, c.paperIndex);
    EXPECT_EQ(view.SourceIndex, c.sourceIndex);
    EXPECT_EQ(view.Papers, (std::vector<AnsiString>{"iso_a4_210x297mm", "iso_a5_148x210mm", "na_letter_8.5x11in"}));
    EXPECT_EQ(view.Sources, (std::vector<AnsiString>{"auto", "tray-1", "tray-2", "manual"}));
    EXPECT_TRUE(view.LandscapeEnabled);
    EXPECT_TRUE(view.DuplexEnabled);
}

// Paper and source are settled separately: in the last case the A4 name is found at index 0 and
// kept, while Cassetto is unknown and becomes the default tray-1 at index 1. A short name such as
// A4 is not matched to iso_a4_210x297mm; it falls back to the default A5.
INSTANTIATE_TEST_SUITE_P(
    Names, PaperBinsChoice,
    ::testing::Values(
        ChoiceCase{"exact", "na_letter_8.5x11in", "manual", "na_letter_8.5x11in", "manual", 2, 3},
        ChoiceCase{"case_blind", "ISO_A4_210X297MM", "Tray-2", "iso_a4_210x297mm", "tray-2", 0, 2},
        ChoiceCase{"empty_gives_defaults", "", "", "iso_a5_148x210mm", "tray-1", 1, 1},
        // Names a Windows workstation stored.
        ChoiceCase{"unknown_gives_defaults", "A4", "Vassoio 1", "iso_a5_148x210mm", "tray-1", 1, 1},
        ChoiceCase{"unknown_source_only", "iso_a4_210x297mm", "Cassetto", "iso_a4_210x297mm", "tray-1", 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The last step of the fallback: the stored names are unknown, the default A3 is not in the list
// and there is no default source, so entry 0 of each list is taken. A null view is allowed when
// only the parameters matter.
TEST_F(PaperBins, DefaultsTheQueueDoesNotListGiveTheFirstEntries)
{
    TPrinterCaps caps = laserCaps();
    caps.DefaultPaper = "iso_a3_297x420mm";
    caps.DefaultSource.clear();
    printing.state->caps["Laser"] = caps;
    TParamsStampante p = params("A4", "Vassoio 1");
    ASSERT_TRUE(LoadPrinterPaperBins(p, nullptr, TApplyParams::No));
    EXPECT_EQ(p.FormatoFoglio, "iso_a4_210x297mm");
    EXPECT_EQ(p.Alimentazione, "auto");
}

// A queue without trays is still a success. The stored tray is emptied, and index -1 means that
// nothing is selected.
TEST_F(PaperBins, WithoutTraysTheSourceIsEmpty)
{
    TPrinterCaps caps = laserCaps();
    caps.Sources.clear();
    caps.DefaultSource.clear();
    printing.state->caps["Laser"] = caps;
    TParamsStampante p = params("", "tray-1");
    TPaperBinsView view;
    ASSERT_TRUE(LoadPrinterPaperBins(p, &view, TApplyParams::No));
    EXPECT_EQ(p.Alimentazione, "");
    EXPECT_EQ(view.SourceIndex, -1);
    EXPECT_TRUE(view.Sources.empty());
}

// Duplex 1 has to survive, since losing landscape must not touch the other setting.
TEST_F(PaperBins, NoLandscapeSwitchesItOffAndDisablesIt)
{
    printing.state->caps["Laser"].Landscape = false;
    TParamsStampante p = params("", "", true, 1);
    TPaperBinsView view;
    ASSERT_TRUE(LoadPrinterPaperBins(p, &view, TApplyParams::No));
    EXPECT_FALSE(p.OrientHorz);
    EXPECT_FALSE(view.LandscapeEnabled);
    EXPECT_EQ(p.FronteRetro, 1);
    EXPECT_TRUE(view.DuplexEnabled);
}

// The counterpart of the landscape test: duplex 2 drops to 0 while landscape stays on.
TEST_F(PaperBins, OneSidedOnlySetsDuplexOffAndDisablesIt)
{
    printing.state->caps["Laser"].Duplex = false;
    TParamsStampante p = params("", "", true, 2);
    TPaperBinsView view;
    ASSERT_TRUE(LoadPrinterPaperBins(p, &view, TApplyParams::No));
    EXPECT_EQ(p.FronteRetro, 0);
    EXPECT_FALSE(view.DuplexEnabled);
    EXPECT_TRUE(p.OrientHorz);
}

TEST_F(PaperBins, NoPaperListGivesFalseAndLeavesTheParameters)
{
    printing.state->caps["Laser"].Papers.clear();
    TParamsStampante p = params("A4", "tray-1", true, 1, 3);
    const TParamsStampante before = p;
    TPaperBinsView view;
    // Both indexes start at 1 so that the -1 expected below can only come from the call, which
    // resets the view even when it returns false.
    view.PaperIndex = 1;
    view.SourceIndex = 1;
    EXPECT_FALSE(LoadPrinterPaperBins(p, &view, TApplyParams::Yes));
    EXPECT_EQ(p, before);
    EXPECT_EQ(view.PaperIndex, -1);
    EXPECT_EQ(view.SourceIndex, -1);
}

TEST_F(PaperBins, QueueThatCannotTellGivesFalse)
{
    // The queue still exists here and only its capabilities are gone; the next test removes the
    // queue and keeps the capabilities.
    printing.state->caps.erase("Laser");
    TParamsStampante p = params("", "");
    EXPECT_FALSE(LoadPrinterPaperBins(p, nullptr, TApplyParams::No));
}

TEST_F(PaperBins, QueueGoneSinceSelectedGivesFalse)
{
    printing.state->queues.erase("Laser");
    TParamsStampante p = params("", "");
    EXPECT_FALSE(LoadPrinterPaperBins(p, nullptr, TApplyParams::No));
}

// A failing printing system raises EOrvanto with the system's own text, unlike a missing queue or
// paper list, which only gives false.
TEST_F(PaperBins, PrintingSystemFailureGivesItsText)
{
    printing.state->lookupFailure = "Scheduler not responding";
    TParamsStampante p = params("", "");
    try {
        (void)LoadPrinterPaperBins(p, nullptr, TApplyParams::No);
        // Without this line the test would pass when nothing is thrown.
        FAIL() << "no error raised";
    } catch (const EOrvanto& e) {
        EXPECT_EQ(std::string(e.what()), "Scheduler not responding");
    }
}

struct ApplyCase {
    const char* name;
    TParamsStampante params;
    TJobOptions options;
    const char* pageSize; // pdfinfo's "Page size"
};

// GoogleTest finds this function by its signature and uses it to show a failing parameter;
// otherwise it would dump the bytes of the struct.
void PrintTo(const ApplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class PaperBinsApply : public PaperBins, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(PaperBinsApply, JobCarriesTheOptionsAndSheet)
{
    TParamsStampante p = GetParam().params;
    ASSERT_TRUE(LoadPrinterPaperBins(p, nullptr, TApplyParams::Yes));
    printOnePage();
    printOnePage(); // the settings stay for the next document
    // Fatal, because with an empty job list the loop below would check nothing and pass.
    ASSERT_EQ(printing.state->jobs.size(), 2u);
    for (const PrintedJob& job : printing.state->jobs) {
        EXPECT_EQ(job.queue, "Laser");
        EXPECT_EQ(job.options, GetParam().options);
        // Only the start is compared, since pdfinfo may add the name of the format after the size,
        // as in "595 x 842 pts (A4)".
        EXPECT_EQ(pdfInfo(job.pdf)["Page size"].substr(0, std::string(GetParam().pageSize).size()),
                  GetParam().pageSize);
    }
}

// Sizes are in points, 72 to the inch: A5 is 148 mm, or 419.5 points, by 210 mm, or 595.3, hence
// 420 x 595, and 595 x 420 when turned. The limit of 999 copies is itself allowed, while 5000 is
// cut down to it. Duplex 5 is outside 0 to 2 and prints one-sided.
INSTANTIATE_TEST_SUITE_P(
    Options, PaperBinsApply,
    ::testing::Values(
        ApplyCase{"portrait_one_sided", params("iso_a4_210x297mm", "tray-2", false, 0, 2),
                  TJobOptions{2, "iso_a4_210x297mm", "tray-2", "one-sided"}, "595 x 842 pts"},
        ApplyCase{"landscape_long_edge", params("iso_a5_148x210mm", "", true, 1, 1),
                  TJobOptions{1, "iso_a5_148x210mm", "tray-1", "two-sided-long-edge"}, "595 x 420 pts"},
        ApplyCase{"short_edge", params("na_letter_8.5x11in", "manual", false, 2, 999),
                  TJobOptions{999, "na_letter_8.5x11in", "manual", "two-sided-short-edge"}, "612 x 792 pts"},
        ApplyCase{"duplex_out_of_range_is_one_sided", params("", "auto", false, 5, 1),
                  TJobOptions{1, "iso_a5_148x210mm", "auto", "one-sided"}, "420 x 595 pts"},
        ApplyCase{"copies_beyond_the_limit", params("", "", false, 0, 5000),
                  TJobOptions{999, "iso_a5_148x210mm", "tray-1", "one-sided"}, "420 x 595 pts"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PaperBins, LandscapeSheetIsTheSheetTurned)
{
    TParamsStampante p = params("iso_a4_210x297mm", "", true);
    ASSERT_TRUE(LoadPrinterPaperBins(p, nullptr, TApplyParams::Yes));
    const TBXPrinter& printer = CurrentPrinter();
    EXPECT_GT(printer.PhysicalWidth(), printer.PhysicalHeight());
    // Turned counter-clockwise: the sheet's bottom margin (7 mm) is the page's left one, its left
    // margin (4 mm) the page's top one.
    EXPECT_EQ(printer.PhysicalOffsetX(), 83);
    // Offsets are in printer dots. At 300 dots to the inch, 7 mm is 82.7 and 4 mm is 47.2, which
    // round to 83 and 47.
    EXPECT_EQ(printer.PhysicalOffsetY(), 47);
}

TEST_F(PaperBins, SelectingAnotherPrinterStartsFromItsDefaults)
{
    TParamsStampante p = params("iso_a4_210x297mm", "tray-2", true, 1, 4);
    ASSERT_TRUE(LoadPrinterPaperBins(p, nullptr, TApplyParams::Yes));
    // Going to Ufficio and back is what drops the settings. The fixture does not add that queue;
    // the fake printing system already has it.
    SelectCurrentPrinter("Ufficio");
    SelectCurrentPrinter("Laser");
    printOnePage();
    ASSERT_EQ(printing.state->jobs.size(), 1u);
    EXPECT_EQ(printing.state->jobs[0].options, TJobOptions{});
    // The queue's default paper.
    EXPECT_EQ(pdfInfo(printing.state->jobs[0].pdf)["Page size"].substr(0, 13), "420 x 595 pts");
}

} // namespace

namespace {

// A queue is left out when its name contains BXFaxPrinter anywhere, in upper or lower case. BXFax
// alone lacks the full word and stays in the list.
TEST_F(PaperBins, ChoicesLeaveTheFaxPrinterOut)
{
    printing.addQueue("BXFaxPrinter", a4Paper());
    printing.addQueue("bxfaxprinter-2", a4Paper());
    printing.addQueue("Vecchia BxFaxPrinter di rete", a4Paper());
    printing.addQueue("BXFax", a4Paper());
    EXPECT_EQ(PrinterChoices(), (std::vector<AnsiString>{"BXFax", "Laser", "Ufficio"}));
}

struct PreselectionCase {
    const char* name;
    std::vector<AnsiString> queues;
    AnsiString defaultQueue;
    AnsiString preselected; // empty: output to a file
};

// Does not build on PaperBins, because each case needs exactly its own queues, without Laser.
class PrintDialogPreselection : public ::testing::TestWithParam<PreselectionCase> {};

// A print dialog confirmed with Enter must never send the document as a fax.
TEST_P(PrintDialogPreselection, IsTheDefaultQueueNeverTheFaxPrinter)
{
    orv::test::ScopedFakePrinting printing;
    // The fake starts with queues of its own, which would otherwise mix with those of the case.
    printing.state->queues.clear();
    for (const AnsiString& queue : GetParam().queues)
        printing.addQueue(queue, a4Paper());
    printing.state->defaultQueue = GetParam().defaultQueue;
    EXPECT_EQ(PreselectedPrinter(), GetParam().preselected);
}

// Only the default queue can be preselected. With BXFaxPrinter and Sala but no default, or with
// the fax printer as default, the answer is empty and Sala is not taken in its place.
INSTANTIATE_TEST_SUITE_P(Queues, PrintDialogPreselection, ::testing::Values(
    PreselectionCase{"default_queue", {"BXFaxPrinter", "Sala", "Ufficio"}, "Ufficio", "Ufficio"},
    PreselectionCase{"only_the_fax_printer_no_default", {"BXFaxPrinter"}, "", ""},
    PreselectionCase{"fax_printer_first_no_default", {"BXFaxPrinter", "Sala"}, "", ""},
    PreselectionCase{"fax_printer_as_the_default", {"BXFaxPrinter", "Sala"}, "BXFaxPrinter", ""},
    PreselectionCase{"fax_printer_of_another_name_as_the_default", {"bxfaxprinter-2", "Sala"}, "bxfaxprinter-2", ""},
    PreselectionCase{"no_queues", {}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// SettlePaperBins takes the queue by name, so a window can show another printer's choices. Laser
// has to remain current and without a chosen sheet, although the parameters were settled for
// Ufficio.
TEST_F(PaperBins, SettlingForAWindowLeavesTheCurrentPrinterAlone)
{
    printing.addQueue("Ufficio", laserCaps());
    SelectCurrentPrinter("Laser");
    TParamsStampante p = params("", "", true, 1);
    ASSERT_TRUE(SettlePaperBins("Ufficio", p, nullptr));
    EXPECT_EQ(p.FormatoFoglio, "iso_a5_148x210mm");
    EXPECT_EQ(CurrentPrinter().Device(), "Laser");
    EXPECT_FALSE(CurrentPrinter().ChosenSheet());
}

} // namespace
