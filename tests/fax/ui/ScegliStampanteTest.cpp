/*
 * Tests the printer choice dialog against a fake printing system whose queues and failures are set
 * by the tests. The fixture fills the queues first, because the dialog lists them while it is
 * being constructed. Choosing a printer then loads that queue's papers, trays and abilities into
 * the other fields, and OK copies the fields into Params. Most tests drive a dialog built
 * directly, with or without showing it; the last ones run it modally, once through exec() and then
 * through the service that wraps it.
 */
#include "FakePrintQueues.h"
#include "FormDlScegliStampanteSpoolerLow.h"
#include "MessageBoxRecorder.h"
#include "TempHome.h"
#include "Waits.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace orv::fax;
using namespace orv::test;

namespace {

// The first two numbers are the sheet's width and height in millimetres, as in the paper names
// used below.
const TPaperLayout a4{210, 297, 4, 4, 4, 4};
const TPaperLayout a5{148, 210, 3, 3, 3, 3};

TPrinterCaps laserCaps()
{
    TPrinterCaps caps;
    caps.Papers = {{"iso_a4_210x297mm", a4}, {"iso_a5_148x210mm", a5}};
    caps.Sources = {"auto", "tray-1", "tray-2"};
    caps.Duplex = true;
    caps.Landscape = true;
    caps.DefaultPaper = "iso_a4_210x297mm";
    caps.DefaultSource = "auto";
    return caps;
}

// A one-sided printer with one tray and no landscape.
TPrinterCaps ticketCaps()
{
    TPrinterCaps caps;
    // The default paper is not the first one written here, so a dialog that simply took the first
    // entry would show A5. DefaultSource is left unset, and the dialog must still show "main".
    caps.Papers = {{"iso_a5_148x210mm", a5}, {"iso_a4_210x297mm", a4}};
    caps.Sources = {"main"};
    caps.DefaultPaper = "iso_a4_210x297mm";
    return caps;
}

// Parameters as they might have been saved earlier. Printer and paper are spelled in another case
// than the queue has them, and the dialog must find both and show the queue's own spelling.
TParamsStampante laserParams()
{
    TParamsStampante p;
    p.NomeStampante = "laser";  // queue names are compared case-blind
    p.NumCopie = 3;
    p.OrientHorz = true;
    p.FormatoFoglio = "ISO_A5_148x210mm";
    p.Alimentazione = "tray-2";
    // The same number is the index in the two-sided list, where 2 is "con fronte-retro
    // orizzontale".
    p.FronteRetro = 2;
    return p;
}

QStringList entries(const QComboBox* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

class ScegliStampante : public ::testing::Test {
protected:
    void SetUp() override
    {
        printing.state->queues.clear();
        // Without a default queue, empty parameters leave the printer list with no selection,
        // which the tests with TParamsStampante{} depend on.
        printing.state->defaultQueue.clear();
        printing.addQueue("Laser", laserCaps());
        printing.addQueue("Scontrini", ticketCaps());
        // The last two queues must not be offered: one is the fax printer itself, the other
        // carries its name inside a longer one and in lower case.
        printing.addQueue("BXFaxPrinter", laserCaps());
        printing.addQueue("Copia bxfaxprinter", laserCaps());
    }

    TempHome home;
    ScopedFakePrinting printing;
    MessageBoxRecorder boxes;
};

TEST_F(ScegliStampante, FaxPrinterIsNotOfferedAndTheNamedPrinterShowsItsParameters)
{
    // The last argument decides whether the parameters may be emptied; with false
    // btSvuotaStampante stays hidden.
    TFrmDlScegliStampanteSpoolerLow dialog(laserParams(), nullptr, false);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Scegli stampante"));
    auto* printers = child<QComboBox>(dialog, "edStampante");
    ASSERT_NE(printers, nullptr);
    EXPECT_EQ(entries(printers), (QStringList{QStringLiteral("Laser"), QStringLiteral("Scontrini")}));
    EXPECT_EQ(printers->currentText(), QStringLiteral("Laser"));
    EXPECT_EQ(child<QComboBox>(dialog, "edFormatoFoglio")->currentText(), QStringLiteral("iso_a5_148x210mm"));
    EXPECT_EQ(entries(child<QComboBox>(dialog, "edAlimentazione")),
              (QStringList{QStringLiteral("auto"), QStringLiteral("tray-1"), QStringLiteral("tray-2")}));
    EXPECT_EQ(child<QComboBox>(dialog, "edAlimentazione")->currentText(), QStringLiteral("tray-2"));
    EXPECT_TRUE(child<QCheckBox>(dialog, "edOrientHorz")->isChecked());
    EXPECT_EQ(child<QComboBox>(dialog, "edFronteRetro")->currentText(), QStringLiteral("con fronte-retro orizzontale"));
    EXPECT_EQ(child<QLineEdit>(dialog, "edNumCopie")->text(), QStringLiteral("3"));
    // Asked relative to the dialog because it has not been shown: isVisible() would be false for
    // each child here and prove nothing.
    EXPECT_FALSE(child<QPushButton>(dialog, "btSvuotaStampante")->isVisibleTo(&dialog));
    EXPECT_TRUE(child<QPushButton>(dialog, "btConferma")->isDefault());
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ScegliStampante, OkTakesTheChoice)
{
    TFrmDlScegliStampanteSpoolerLow dialog(laserParams(), nullptr, false);
    dialog.show();
    child<QComboBox>(dialog, "edFormatoFoglio")->setCurrentIndex(0);
    child<QComboBox>(dialog, "edFronteRetro")->setCurrentIndex(1);
    child<QCheckBox>(dialog, "edOrientHorz")->setChecked(false);
    auto* copies = child<QLineEdit>(dialog, "edNumCopie");
    // The field starts with the 3 of laserParams, so it is emptied first to keep the typed 12 from
    // joining it.
    copies->clear();
    QTest::keyClicks(copies, QStringLiteral("12"));
    QTest::mouseClick(child<QPushButton>(dialog, "btConferma"), Qt::LeftButton);
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // Starts from the defaults, so OrientHorz stays at its default and must match the box
    // unchecked above. The tray was not touched and has to come through from laserParams.
    TParamsStampante expected;
    // The queue's spelling is handed back, not the "laser" that was passed in.
    expected.NomeStampante = "Laser";
    expected.NumCopie = 12;
    expected.FormatoFoglio = "iso_a4_210x297mm";
    expected.Alimentazione = "tray-2";
    expected.FronteRetro = 1;
    EXPECT_EQ(dialog.Params, expected);
}

TEST_F(ScegliStampante, AnotherPrinterShowsItsDefaults)
{
    TFrmDlScegliStampanteSpoolerLow dialog(laserParams(), nullptr, false);
    // Index 1 is Scontrini. The parameters passed in belong to Laser, so none of them may carry
    // over: copies fall back from 3 to 1, and the settings this printer lacks are reset and
    // disabled.
    child<QComboBox>(dialog, "edStampante")->setCurrentIndex(1);
    EXPECT_EQ(child<QComboBox>(dialog, "edFormatoFoglio")->currentText(), QStringLiteral("iso_a4_210x297mm"));
    EXPECT_EQ(child<QComboBox>(dialog, "edAlimentazione")->currentText(), QStringLiteral("main"));
    auto* landscape = child<QCheckBox>(dialog, "edOrientHorz");
    EXPECT_FALSE(landscape->isChecked());
    EXPECT_FALSE(landscape->isEnabled());
    auto* duplex = child<QComboBox>(dialog, "edFronteRetro");
    EXPECT_EQ(duplex->currentIndex(), 0);
    EXPECT_FALSE(duplex->isEnabled());
    EXPECT_EQ(child<QLineEdit>(dialog, "edNumCopie")->text(), QStringLiteral("1"));

    child<QComboBox>(dialog, "edStampante")->setCurrentIndex(0);
    EXPECT_TRUE(landscape->isEnabled());
    EXPECT_TRUE(duplex->isEnabled());
    // Coming back to Laser gives its default tray "auto", not the "tray-2" the dialog was opened
    // with: the first parameters are not restored.
    EXPECT_EQ(child<QComboBox>(dialog, "edAlimentazione")->currentText(), QStringLiteral("auto"));
}

TEST_F(ScegliStampante, PrinterGoneSinceListingIsDeselected)
{
    TFrmDlScegliStampanteSpoolerLow dialog(TParamsStampante{}, nullptr, false);
    auto* printers = child<QComboBox>(dialog, "edStampante");
    EXPECT_EQ(printers->currentIndex(), -1);
    // Removed after the dialog has listed it, so the entry is still there to be chosen but its
    // queue can no longer be looked up.
    printing.state->queues.erase("Scontrini");
    printers->setCurrentIndex(1);
    // The choice is taken back to no selection, without a box.
    EXPECT_EQ(printers->currentIndex(), -1);
    EXPECT_EQ(child<QComboBox>(dialog, "edFormatoFoglio")->currentIndex(), -1);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ScegliStampante, OkWithoutPrinterStaysOpen)
{
    TFrmDlScegliStampanteSpoolerLow dialog(TParamsStampante{}, nullptr, false);
    dialog.show();
    QTest::mouseClick(child<QPushButton>(dialog, "btConferma"), Qt::LeftButton);
    // With no printer selected and emptying not allowed, OK does nothing and says nothing; Escape
    // is still a way out.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(boxes.count(), 0u);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// With emptying allowed, the same OK that stays without effect for a missing printer is accepted
// and hands back default parameters.
TEST_F(ScegliStampante, AllowEmptyClearsTheParameters)
{
    TFrmDlScegliStampanteSpoolerLow dialog(laserParams(), nullptr, true);
    dialog.show();
    auto* clear = child<QPushButton>(dialog, "btSvuotaStampante");
    ASSERT_TRUE(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(child<QComboBox>(dialog, "edStampante")->currentIndex(), -1);
    EXPECT_EQ(child<QComboBox>(dialog, "edFormatoFoglio")->currentIndex(), -1);
    EXPECT_FALSE(child<QCheckBox>(dialog, "edOrientHorz")->isChecked());
    EXPECT_EQ(child<QComboBox>(dialog, "edFronteRetro")->currentIndex(), 0);
    QTest::mouseClick(child<QPushButton>(dialog, "btConferma"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Params, TParamsStampante{});
}

TEST_F(ScegliStampante, NoQueueDisablesConferma)
{
    printing.state->queues.clear();
    TFrmDlScegliStampanteSpoolerLow dialog(laserParams(), nullptr, false);
    // An empty list is a normal state and raises no box, unlike the failed lookup in the next
    // test.
    EXPECT_EQ(child<QComboBox>(dialog, "edStampante")->count(), 0);
    EXPECT_FALSE(child<QPushButton>(dialog, "btConferma")->isEnabled());
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(ScegliStampante, PrintingSystemUnreachableShowsItsText)
{
    // Set before the dialog is built, as the lookup and its box happen in the constructor.
    printing.state->lookupFailure = "Scheduler not responding";
    TFrmDlScegliStampanteSpoolerLow dialog(laserParams(), nullptr, false);
    EXPECT_EQ(boxes.lastText(), "Scheduler not responding");
    EXPECT_FALSE(child<QPushButton>(dialog, "btConferma")->isEnabled());
}

TEST_F(ScegliStampante, ModalDialogIsDrivenByKeyboard)
{
    TFrmDlScegliStampanteSpoolerLow dialog(laserParams(), nullptr, false);
    bool acted = false;
    // Registered before exec(), which does not return until the dialog is closed. The acted flag
    // proves that the steps ran at all; without it, checks that were never reached would pass
    // unnoticed.
    whenModal<TFrmDlScegliStampanteSpoolerLow>([&](TFrmDlScegliStampanteSpoolerLow& shown) {
        acted = true;
        EXPECT_EQ(shown.focusWidget(), child<QComboBox>(shown, "edStampante"));
        EXPECT_TRUE(orv::test::passesWindowCheck(shown));
        // Return presses the default button btConferma even though the focus is in the printer
        // list.
        QTest::keyClick(&shown, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(acted);
    EXPECT_EQ(dialog.Params.NomeStampante, "Laser");
    EXPECT_EQ(dialog.Params.NumCopie, 3);
}

// The dialog as the registry offers it: the parameters chosen on OK, nothing on cancel.
TEST_F(ScegliStampante, TheServiceHandsBackTheChosenParametersOrNothing)
{
    TPrinterChoiceService service;
    whenModal<TFrmDlScegliStampanteSpoolerLow>([](TFrmDlScegliStampanteSpoolerLow& shown) {
        // Chosen by name, so the step does not depend on the order of the list.
        shown.edStampante->setCurrentIndex(shown.edStampante->findText(QStringLiteral("Scontrini")));
        QTest::mouseClick(shown.btConferma, Qt::LeftButton);
    });
    const auto chosen = service.ChoosePrinter(laserParams(), false, nullptr);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->NomeStampante, "Scontrini");

    // A second handler for the second dialog: each ChoosePrinter call below blocks until its own
    // dialog is closed.
    whenModal<TFrmDlScegliStampanteSpoolerLow>([](TFrmDlScegliStampanteSpoolerLow& shown) {
        QTest::mouseClick(shown.btAnnulla, Qt::LeftButton);
    });
    EXPECT_FALSE(service.ChoosePrinter(laserParams(), false, nullptr).has_value());
    EXPECT_EQ(boxes.count(), 0u);
}

} // namespace
