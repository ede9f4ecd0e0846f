/*
 * Exercises the dialog that sends a fax, from entering destinations, attachments and cover fields
 * to the confirmation, against a scripted server and a test database. A picker double plays the
 * address book, and the fixture installs its own application services so that the dialog finds
 * that double. The tests fill the widgets, call the handlers or accept, and read the result from
 * the dialog's public fields, the database and the message boxes. A refused confirmation shows as
 * a dialog that is still visible. The last two tests go further: one sends what was confirmed and
 * compares the rendered covers, the other opens the dialog through the send dialogs service.
 */
#include "FormDlInviaFileFax.h"

#include "AppServices.h"
#include "IRecipientPicker.h"
#include "BXRadioGroup.h"
#include "CoverFixtures.h"
#include "CoverPages.h"
#include "CoverVars.h"
#include "CurrentUser.h"
#include "FakePrintQueues.h"
#include "FaxSubmit.h"
#include "FileHelpers.h"
#include "MessageBoxRecorder.h"
#include "MissingTool.h"
#include "PdfTools.h"
#include "SendDialogsService.h"
#include "ServerFixture.h"
#include "TempHome.h"
#include "WindowCheck.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QAction>
#include <QCheckBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace orv::fax;
using namespace orv::services;

namespace {

// Stands in for the address book as recipient picker: hands back the tree it was given to return.
class PickerDouble : public IRecipientPicker {
public:
    // Fills the first list of the request with answer and reports a choice. A request without a
    // first list gets false, as if nothing had been picked; the call and its mode are recorded in
    // either case.
    bool PickRecipients(const TRecipientPickerRequest& request, QWidget*) override
    {
        ++calls;
        modo = request.Modo;
        if (!request.Lists[0])
            return false;
        request.Lists[0]->Elementi = answer;
        return true;
    }
    TElementi answer;
    int calls = 0;
    int modo = 0;
};

// Builds one entry of a picked tree: the caption shown, the number, and the heading that becomes
// the recipient text on the cover.
TNodoEle recipientNode(const char* caption, const char* number, const char* heading)
{
    TNodoEle n;
    n.Tipo = 3;
    n.Descrizione = caption;
    n.Recapito = number;
    n.Intestazione = heading;
    return n;
}

class SendFaxDialog : public ServerFixture {
protected:
    void SetUp() override
    {
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        db.exec("INSERT INTO Covers (ID, Nome) VALUES (3, 'Standard')");
        // User 4 has a signature text and user 5 has none, so the cover test can tell which of the
        // two a signature came from.
        db.exec("INSERT INTO Utenti (ID, Nome, FirmaTesto, Reparto, RepartoFax, RepartoTel) VALUES "
                "(4, 'Giulia Bianchi', 'G. Bianchi', 'Acquisti', '06 10', '06 11'),"
                " (5, 'Mario Rossi', '', 'Vendite', '06 20', '06 21')");
        SetCurrentUser(SharedMySQLClient(), 5, "Mario Rossi");
        // The scoped member has already installed the fixture's services by now, so the picker
        // goes into this test's own object.
        appServices().RecipientPicker = &picker;
    }
    void TearDown() override
    {
        // CoverParam is a global filled by FillCoverParam; without the reset its fields would
        // carry over into the next test.
        CoverParam = {};
        DisconnectDatabase(SharedMySQLClientSlot());
    }

    // The dialog is shown without a modal loop, so a test can call accept and go on to look at the
    // result.
    std::unique_ptr<TFrmDlInviaFileFax> open(TFrmDlInviaFileFax::TArgs args = {})
    {
        auto dialog = std::make_unique<TFrmDlInviaFileFax>(args, nullptr);
        dialog->show();
        return dialog;
    }

    // Adds the number as a user would, through the edit box and its button handler, not by writing
    // to the list.
    void typeNumber(TFrmDlInviaFax& d, const QString& number)
    {
        d.edFaxNumber->setText(number);
        d.btAddFaxNumberClick();
    }

    std::int64_t faxRows() { return CountRows(SharedMySQLClient(), "SELECT ID FROM Fax"); }

    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
    PickerDouble picker;
    // Declared before scoped, which takes a reference to it and is therefore destroyed first.
    AppServices services;
    ScopedAppServices scoped{services};
};

TEST_F(SendFaxDialog, PassesTheWindowCheck)
{
    auto d = open();
    EXPECT_TRUE(orv::test::passesWindowCheck(*d, {.firstFocus = QStringLiteral("edFaxNumber"), .defaultButton = QStringLiteral("btAddFaxNumber")}));
}

TEST_F(SendFaxDialog, ConfirmingWithoutDestinationsAsksForANumber)
{
    auto d = open();
    // Moves away from the destinations tab, so that the last check proves the dialog came back to
    // it by itself.
    d->tbpFax->setCurrentWidget(d->tabJobTTS);
    d->accept();
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Il numero di fax è necessario.");
    EXPECT_EQ(d->tbpFax->currentWidget(), d->tabFaxDest);
}

TEST_F(SendFaxDialog, PickedListReplacesAListedNumberAndAppendsAnother)
{
    auto d = open();
    // Typed with a blank, while the picked entry has none: 06 5551 and 065551 must be taken as the
    // same number.
    typeNumber(*d, QStringLiteral("06 5551"));
    ASSERT_EQ(d->ListBoxDestinatari->count(), 1);
    picker.answer = {TNodoEle{}};
    picker.answer[0].Tipo = 4;  // an external book: numbers taken as they are
    picker.answer[0].Figli = {recipientNode("\"Studio Verdi\" 065551", "065551", "Studio Verdi\r\nRoma"),
                              recipientNode("\"Neri\" 0444", "0444", "")};
    d->btRubricaSearchClick();
    EXPECT_EQ(picker.modo, 2);
    // 1 typed and 2 picked make 2 and not 3, since 065551 takes the place of the typed entry and
    // 0444 is appended.
    ASSERT_EQ(d->ListBoxDestinatari->count(), 2);
    EXPECT_EQ(d->ListBoxDestinatari->item(0)->text(), QStringLiteral("065551"));
    EXPECT_EQ(d->ListBoxDestinatari->item(1)->text(), QStringLiteral("Neri <0444>"));
    // The whole heading is kept as recipient, line break included, though the list shows just the
    // number.
    EXPECT_EQ(d->Destinatari.dests()[0].Recipient, "Studio Verdi\r\nRoma");
    EXPECT_EQ(d->ListBoxDestinatari->currentRow(), 1);
}

TEST_F(SendFaxDialog, WithoutAPickerTheSearchIsDisabled)
{
    // Cleared before opening, because the dialog is expected to show the search as disabled from
    // the start.
    appServices().RecipientPicker = nullptr;
    auto d = open();
    EXPECT_FALSE(d->btRubricaSearch->isEnabled());
    EXPECT_FALSE(d->actCercaInRubriche->isEnabled());
}

TEST_F(SendFaxDialog, ResendShowsTheOriginalCoverAndSameDestinationsOnlyTheTimeTab)
{
    // CHAR(13, 10) is a line break: the setting holds the two prefixes 0 and 9, one per line,
    // which become the 2 entries counted below.
    db.exec("UPDATE Sistema SET FaxPrefissoCentr = CONCAT('0', CHAR(13, 10), '9')");
    TFrmDlInviaFileFax::TArgs args;
    args.IDCover = 12;
    args.IDFax = 11;
    args.ReinviaStessiDest = true;
    args.Destinatari = {{"0611", "Verdi", "", ""}};
    auto d = open(args);
    EXPECT_EQ(d->edFaxCoverName->itemText(0), QStringLiteral("<copertina originale>"));
    EXPECT_FALSE(d->tbpFax->isTabVisible(d->tbpFax->indexOf(d->tabFaxDest)));
    EXPECT_FALSE(d->tbpFax->isTabVisible(d->tbpFax->indexOf(d->tabFaxAttach)));
    EXPECT_TRUE(d->edFaxPrefissoCentr2->isVisible());
    EXPECT_EQ(d->edFaxPrefissoCentr2->count(), 2);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Reinvia fax"));

    // Entry 1 is the prefix 9; it must still be the chosen one after the refused first attempt.
    d->edFaxPrefissoCentr2->setCurrentIndex(1);
    // Choosing a postponed send is refused here with a message, and the dialog stays open; going
    // back to item 0 lets the same dialog be confirmed.
    d->rgTipoJobTTS->SetItemIndex(1);
    d->accept();
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_NE(boxes.textsUtf8().at(0).find("fax posticipati"), std::string::npos);

    d->rgTipoJobTTS->SetItemIndex(0);
    d->accept();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->PrefissoCentr, "9");
    EXPECT_EQ(d->Window.TipoJobTTS, 0);
}

TEST_F(SendFaxDialog, AttachmentsListedOnceAndThreeOfFiveRemovedLeaveTwoInOrder)
{
    auto d = open();
    for (const char* name : {"/tmp/Offerta.pdf", "/tmp/OFFERTA.PDF", "/tmp/b.txt", "/tmp/c.tif", "/tmp/d.ps",
                             "/tmp/e.odt"})
        AddFaxAttachFile(name, d->FaxAttach, d->lvFaxAttach, d->FileIcons, d->IconCache, d->FixedIcons);
    // Six names give 5 entries: the second differs from the first in case alone and is taken as
    // the same file. The first spelling is kept.
    ASSERT_EQ(d->lvFaxAttach->topLevelItemCount(), 5);
    EXPECT_EQ(d->lvFaxAttach->topLevelItem(0)->text(0), QStringLiteral("Offerta.pdf"));

    // The selection has gaps on purpose. The entries are Offerta.pdf, b.txt, c.tif, d.ps and
    // e.odt; removing 0, 2 and 3 by their old positions while the list shrinks would take the
    // wrong ones, and b.txt and e.odt must remain.
    for (int i : {0, 2, 3})
        d->lvFaxAttach->topLevelItem(i)->setSelected(true);
    boxes.answer(MsgBoxAnswer::IDYES);
    d->btRemoveFaxAttachClick();
    ASSERT_EQ(boxes.textsUtf8().at(0), "Confermare rimozione degli allegati selezionati?");
    // The list of files and the list on screen are separate, so both are checked for the same
    // order.
    ASSERT_EQ(d->FaxAttach.size(), 2u);
    EXPECT_EQ(d->FaxAttach[0].FileName, "/tmp/b.txt");
    EXPECT_EQ(d->FaxAttach[1].FileName, "/tmp/e.odt");
    EXPECT_EQ(d->lvFaxAttach->topLevelItem(1)->text(0), QStringLiteral("e.odt"));
}

TEST_F(SendFaxDialog, NothingToSendIsAnEmptyFax)
{
    auto d = open();
    // With a number present the check on destinations passes, and the confirmation goes on to find
    // neither document, attachment nor cover.
    typeNumber(*d, QStringLiteral("06 5551"));
    d->accept();
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.textsUtf8().at(0), "Fax vuoto.");
}

TEST_F(SendFaxDialog, FailedConversionKeepsTheDialogOnTheDestinationsAndCancelRemovesItsRows)
{
    const std::string letter = (home.root() / "lettera.ps").string();
    SaveStringToFile("%!PS-Adobe-3.0 lettera", letter);
    orv::sim::SimScript refused;
    refused.answer.kind = orv::sim::SimAnswer::Kind::Error;
    refused.answer.text = AnsiString("Conversione non riuscita");
    // Both conversion commands are refused, so the outcome does not depend on which one the dialog
    // uses for the letter.
    sim.script("CONVBLOB2TIFF", refused);
    sim.script("CONV2TIFF", refused);

    TFrmDlInviaFileFax::TArgs args;
    args.FileName = letter;
    auto d = open(args);
    typeNumber(*d, QStringLiteral("06 5551"));
    d->tbpFax->setCurrentWidget(d->tabJobTTS);
    d->accept();
    EXPECT_TRUE(d->isVisible());
    ASSERT_GE(boxes.count(), 1u);
    EXPECT_NE(boxes.textsUtf8().back().find("Conversione non riuscita"), std::string::npos);
    EXPECT_EQ(d->tbpFax->currentWidget(), d->tabFaxDest);
    // The failed attempt has already stored rows, as the count below shows, and the document can
    // no longer be exchanged by browsing.
    EXPECT_FALSE(d->btSfoglia->isEnabled());
    EXPECT_GT(faxRows(), 0);

    // Answering No to the question keeps the dialog open, and with it the stored rows.
    boxes.answer(MsgBoxAnswer::IDNO);
    d->reject();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(boxes.textsUtf8().back(), "Annullare l'operazione?");
    // Destroying the dialog is what removes the rows, since the cancel just above was turned down.
    d.reset();
    EXPECT_EQ(faxRows(), 0);
}

TEST_F(SendFaxDialog, CoverSenderFieldsFromTheLoginOrTheSignatureUser)
{
    auto d = open();
    // Setting the index from code is followed by an explicit call of the change handler, so the
    // dialog has taken over the cover before its fields are filled.
    d->edFaxCoverName->setCurrentIndex(1);
    d->edFaxCoverNameChange();
    d->edOggetto->setPlainText(QStringLiteral("  Offerta  "));
    d->edFirma->setEditText(QStringLiteral("Firma a mano"));
    // The return value is the ID of the chosen cover, 3 from SetUp. The subject comes out trimmed,
    // the department comes from the row of user 5, and the signature typed by hand is taken as it
    // is.
    EXPECT_EQ(d->FillCoverParam(), 3);
    EXPECT_EQ(CoverParam.Oggetto, "Offerta");
    EXPECT_EQ(CoverParam.Reparto, "Vendite");
    EXPECT_EQ(CoverParam.FirmaTesto, "Firma a mano");

    ASSERT_EQ(d->edFirma->count(), 1);  // another user than the administrator signs as himself
    // The list of signatures is built for the user logged in when the dialog opens, hence a second
    // dialog after the change.
    SetCurrentUser(SharedMySQLClient(), 0, "Amministratore");
    auto admin = open();
    ASSERT_EQ(admin->edFirma->count(), 3);
    admin->edFirma->setCurrentIndex(admin->edFirma->findText(QStringLiteral("Giulia Bianchi")));
    // No cover was chosen in this dialog, so the result is -1, yet the global fields are filled:
    // signature and fax number now come from the row of user 4.
    EXPECT_EQ(admin->FillCoverParam(), -1);
    EXPECT_EQ(CoverParam.FirmaTesto, "G. Bianchi");
    EXPECT_EQ(CoverParam.RepartoFax, "06 10");
}

// What the correspondent reads on the cover stored for a destination whose recipient was picked
// from a book, shown in the dialog and confirmed: the address lines squeezed into the one-line box
// apart from each other, exactly as the same text typed on one line. The stored PostScript names
// its glyphs by number only, so no tool reads its text back: Ghostscript renders both stored
// covers, as a fax machine would, and the pages must be the same.
TEST_F(SendFaxDialog, StoredCoverKeepsTheRecipientLinesApart)
{
    if (!orv::test::onPath("pdftops"))
        ORV_SKIP_WITHOUT_TOOL("pdftops (poppler-utils)");
    if (!orv::test::onPath("gs"))
        ORV_SKIP_WITHOUT_TOOL("gs (ghostscript)");
    orv::test::ScopedFakePrinting printing;
    TCampoMF recipient = orv::test::textElement(100, "Destinatario: @@<DESTINATARIO>@@");
    recipient.Width = 1800;
    SaveCoverLayout(SharedMySQLClient(), 3, {TPageMF{recipient}});

    auto d = open();
    picker.answer = {TNodoEle{}};
    picker.answer[0].Tipo = 4;
    // Three lines separated by CR LF; the edit box returns them with plain LF, as checked below.
    picker.answer[0].Figli = {recipientNode("Edilnord S.p.A.", "0212345678", "Spett.le\r\nEdilnord S.p.A.\r\nVia Roma 14")};
    d->btRubricaSearchClick();
    ASSERT_EQ(d->ListBoxDestinatari->count(), 1);
    d->ListBoxDestinatari->setCurrentRow(0);
    d->ListBoxDestinatariClick();
    EXPECT_EQ(d->edDestinatario->toPlainText(), QStringLiteral("Spett.le\nEdilnord S.p.A.\nVia Roma 14"));
    d->edFaxCoverName->setCurrentIndex(1);
    d->edFaxCoverNameChange();
    d->accept();
    ASSERT_FALSE(d->isVisible()) << (boxes.count() ? boxes.textsUtf8().back() : std::string());

    // A copy of the confirmed destinations, so the one-line counterpart can be added without
    // changing the dialog.
    TArFaxDest dests = d->Destinatari.dests();
    ASSERT_EQ(dests.size(), 1u);
    dests.push_back({"0299", "", "Spett.le, Edilnord S.p.A., Via Roma 14", ""});   // the same on one line
    TSrvConnection connection;
    ASSERT_TRUE(connectPersistent(connection, sim));
    std::vector<AnsiString> errors;
    // Confirming has just gathered the data; the sending is done here with the document, cover and
    // time window the dialog holds.
    const bool sent = InviaFaxFileToServer(connection, 0, d->MainDoc, d->FaxAttach, -1, d->PrefissoCentr, dests,
                                           d->ChosenCover, false, false, d->Window, {}, nullptr, errors, nullptr);
    SrvDisconnectMain(connection);
    ASSERT_TRUE(sent) << (errors.empty() ? "" : errors[0]);
    const auto jobs = sim.requests("FAXJOB_NEW");
    // One job per destination: the picked recipient and the one typed on a single line.
    ASSERT_EQ(jobs.size(), 2u);
    std::vector<QImage> pages;
    for (const auto& job : jobs) {
        // The job's parameter 2 is the ID of the Fax row whose PostScript holds the cover sent.
        const AnsiString ps =
            LookupBytes(SharedMySQLClient(), "SELECT FaxPS FROM Fax WHERE ID = " + sqlInt(job.param(2)), "FaxPS");
        pages.push_back(orv::test::postScriptPageImage(ps, 100));
        ASSERT_FALSE(pages.back().isNull());
    }
    // Something is written on the page, and it reads the same.
    bool ink = false;
    // Stops at the first dark pixel. Without this check two blank pages would compare as equal and
    // the test would pass.
    for (int y = 0; y < pages[0].height() && !ink; ++y)
        for (int x = 0; x < pages[0].width() && !ink; ++x)
            ink = qGray(pages[0].pixel(x, y)) < 128;
    EXPECT_TRUE(ink);
    // QImage compares size and pixels, not the object, so a single differing pixel makes the test
    // fail.
    EXPECT_TRUE(pages[0] == pages[1]) << "the picked recipient's cover differs from the one typed on one line";
}

// The program's send dialogs open the dialog with the line's check boxes, the proposed number and
// the caption asked for, and hand back what the user confirmed; a cancelled dialog hands back
// nothing.
TEST_F(SendFaxDialog, TheSendDialogsServiceOpensOnTheRequestAndHandsBackTheConfirmedFax)
{
    TSendDialogsService service;
    TFaxSendRequest request;
    request.Args.LineAddress = "0612345";
    request.Args.LineOrganization = "Studio Martini";
    request.RapportoInvioFax = true;
    request.Number = AnsiString("0699");
    // Receives the caption the dialog made for itself and extends it, which is why the title is
    // checked for the line's organization and for this ending.
    request.Caption = [](std::string_view caption) { return AnsiString(caption) + " (2 fax selezionati)"; };
    int shown = 0;
    // Takes the place of the modal run: the callback checks the opened dialog, sets what a user
    // would have entered and returns whether it was confirmed.
    TSendDialogsService::RunFaxDialog = [&shown](TFrmDlInviaFileFax& d) {
        ++shown;
        EXPECT_TRUE(d.edRapportoInvioFax->isChecked());
        EXPECT_FALSE(d.edStampaFaxInviato->isChecked());
        EXPECT_EQ(d.edFaxNumber->text(), QStringLiteral("0699"));
        EXPECT_TRUE(d.windowTitle().contains(QStringLiteral("Studio Martini"))) << d.windowTitle().toStdString();
        EXPECT_TRUE(d.windowTitle().endsWith(QStringLiteral(" (2 fax selezionati)"))) << d.windowTitle().toStdString();
        // What the dialog holds once the user confirmed.
        d.Destinatari.assign({{"0699", "Prova", "", ""}}, TDestListStyle::LabelDashNumber);
        // The box was off when the dialog opened, so finding it on in the result proves that the
        // value is read from the dialog and not from the request.
        d.edStampaFaxInviato->setChecked(true);
        d.ChosenCover = 3;
        d.PrefissoCentr = "0";
        d.MainDoc.IDFax = 7;
        d.Window.TipoJobTTS = 1;
        d.Window.JobTTS1 = 740000;
        // True on the first call and false on the second: the same entries are confirmed once and
        // cancelled once.
        return shown == 1;
    };
    const auto confirmed = service.AskFax(request, nullptr);
    const auto cancelled = service.AskFax(request, nullptr);
    // The hook is static and its lambda refers to a local variable, so it must not outlive this
    // test.
    TSendDialogsService::RunFaxDialog = nullptr;
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(cancelled.has_value());
    ASSERT_TRUE(confirmed.has_value());
    ASSERT_EQ(confirmed->Destinations.size(), 1u);
    EXPECT_EQ(confirmed->Destinations[0].Number, "0699");
    EXPECT_EQ(confirmed->Destinations[0].Label, "Prova");
    EXPECT_TRUE(confirmed->RapportoInvioFax);
    EXPECT_TRUE(confirmed->StampaFaxInviato);
    EXPECT_EQ(confirmed->Cover, 3);
    EXPECT_EQ(confirmed->PrefissoCentr, "0");
    EXPECT_EQ(confirmed->MainDoc.IDFax, 7);
    EXPECT_EQ(confirmed->Window.TipoJobTTS, 1);
    EXPECT_EQ(confirmed->Window.JobTTS1, 740000);
    EXPECT_EQ(boxes.count(), 0u);
}

} // namespace
