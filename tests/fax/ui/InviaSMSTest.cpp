/*
 * Drives the SMS dialog through its own widgets with real clicks and keys, then checks the
 * widgets, the dialog's result fields, the recorded message boxes and the database rows. A test
 * either opens the dialog itself with open() or calls a function that runs it modally, such as
 * AskSms or EditSMSDraft. In the modal case the whenModal callback must be registered first,
 * because the call returns after the dialog has closed. The fixture supplies the database, the
 * current user and the message box recorder, and an answer must be given to the recorder before
 * the click that raises the question.
 */
#include "FormDlInviaSMS.h"

#include "AppServices.h"
#include "IRecipientPicker.h"
#include "CurrentUser.h"
#include "DataLayerFixture.h"
#include "MessageBoxRecorder.h"
#include "MessageStore.h"
#include "SendDialogsService.h"
#include "Waits.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using orv::test::MessageBoxRecorder;
using orv::test::whenModal;

namespace {

// The address book as the dialog meets it: it hands back one recipient of an external book (its
// numbers are taken as they are) and records how it was asked.
struct SmsPickerDouble : orv::services::IRecipientPicker {
    // Fills the caller's first list in place of the user and returns true, as a confirmed choice.
    // The request is recorded before the null check, so a call without a list still counts.
    bool PickRecipients(const orv::services::TRecipientPickerRequest& request, QWidget*) override
    {
        ++calls;
        modo = request.Modo;
        TArResultList* list = request.Lists[0];
        if (!list)
            return false;
        TNodoEle recipient;
        recipient.Tipo = 3;
        // The name is quoted and followed by the number. The tests expect the dialog to split the
        // two: label "Anna Neri", row "Anna Neri <3331112222>".
        recipient.Descrizione = "\"Anna Neri\" 3331112222";
        recipient.Recapito = "3331112222";
        TNodoEle book;
        book.Tipo = 4;
        book.Descrizione = "Rubrica esterna";
        // The recipient sits one level down, inside the book, so the dialog has to look through
        // Figli to find it.
        book.Figli.push_back(recipient);
        // Replaces whatever the list held, so a second pick returns the same single recipient and
        // not two.
        list->Elementi = {book};
        return true;
    }
    int calls = 0;
    int modo = 0;
};

class InviaSMS : public DataLayer {
protected:
    // The base set-up runs first because db and conn, used right below, come from it. The user
    // rows must exist before SetCurrentUser names one of them.
    void SetUp() override
    {
        DataLayer::SetUp();
        // Neither the dialog nor EditSMSDraft is handed a connection by the tests, so the shared
        // slot has to be connected to the test database before they run.
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        // The two users differ in CannotTypeSMSNumber: with 'S' the dialog disables the number
        // field, with a blank it stays usable. User 4 is the default, and a test that needs user 5
        // switches before it opens the dialog.
        db.exec("INSERT INTO Utenti (ID, Nome, CannotTypeSMSNumber) VALUES (4, 'Libero', ' '), (5, 'Vincolato', 'S')");
        SetCurrentUser(conn.get(), 4, "Libero");
    }
    // Closes the connection that SetUp put in the shared slot, so it does not carry over into the
    // next test.
    void TearDown() override { DisconnectDatabase(SharedMySQLClientSlot()); }

    // The dialog shown and active, as the user meets it.
    std::unique_ptr<TFrmDlInviaSMS> open(TFrmDlInviaSMS::Mode mode = TFrmDlInviaSMS::Mode::Send, std::int32_t msgID = 0,
                                         bool forward = false, const AnsiString& line = {},
                                         const AnsiString& organisation = {})
    {
        // The first argument is true just for an existing draft: Draft with msgID 12 gives true,
        // Draft with 0 (a new one) and a forward in Send mode with msgID 12 give false.
        auto dialog = std::make_unique<TFrmDlInviaSMS>(mode == TFrmDlInviaSMS::Mode::Draft && msgID > 0, nullptr,
                                                       orv::fax::TArFaxDest{}, forward, line, organisation, msgID,
                                                       mode);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        // Widgets report hasFocus() only in the active window, so the focus checks depend on this
        // wait. It is an EXPECT because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(orv::test::waitUntil([&] { return dialog->isActiveWindow(); }));
        // The test owns the dialog, so result(), SMSText and Destinations can still be read after
        // it has closed.
        return dialog;
    }

    // Goes through the field and the add button, so trimming, the duplicate check and clearing the
    // field are the dialog's own work.
    static void addNumber(TFrmDlInviaSMS& d, const QString& number)
    {
        d.edSMSNumber->setText(number);
        QTest::mouseClick(d.btAddSMSNumber, Qt::LeftButton);
    }

    static void confirm(TFrmDlInviaSMS& d) { QTest::mouseClick(d.btConferma, Qt::LeftButton); }

    // Stores a draft row without opening a dialog and returns its ID, which the tests use to edit,
    // forward or delete it.
    std::int32_t storeDraft(const AnsiString& description, const AnsiString& text, bool flash)
    {
        TNewSMS sms;
        sms.Description = description;
        sms.SMSText = text;
        sms.Flash = flash;
        sms.Draft = true;
        return AppendSMS(conn.get(), sms);
    }

    // GoogleTest builds a new fixture for each test, so the recorder starts empty and a count of 0
    // means the test raised no box.
    MessageBoxRecorder boxes;
};

TEST_F(InviaSMS, PassesTheWindowCheck)
{
    SmsPickerDouble picker;
    orv::services::AppServices services;
    services.RecipientPicker = &picker;
    // Locals are destroyed in reverse order: the dialogs go first, then this scope, then the
    // picker they may still refer to. Keep the declarations in this order.
    const orv::services::ScopedAppServices scoped(services);
    auto d = open();
    EXPECT_TRUE(orv::test::passesWindowCheck(*d, {.defaultButton = QStringLiteral("btAddSMSNumber")}));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Invia SMS"));
    EXPECT_EQ(d->lbNumCh->text(), QStringLiteral("N° caratteri: 0"));
    // Empty text counts as zero parts, not one.
    EXPECT_EQ(d->lbNumMsg->text(), QStringLiteral("N° messaggi frazionati: 0"));

    auto draft = open(TFrmDlInviaSMS::Mode::Draft);
    // A draft hides the number field and the recipient list, so the first focus falls on the text.
    EXPECT_TRUE(orv::test::passesWindowCheck(*draft, {.firstFocus = QStringLiteral("edTesto")}));
    EXPECT_EQ(draft->windowTitle(), QStringLiteral("Nuova bozza SMS"));
    EXPECT_EQ(draft->btConferma->text(), QStringLiteral("&Salva"));
    EXPECT_FALSE(draft->edSMSNumber->isVisible());
    EXPECT_FALSE(draft->ListBoxDestinatari->isVisible());
}

TEST_F(InviaSMS, RefusesWithoutDestinationAndWithoutText)
{
    auto d = open();
    // The text is filled in so that the missing recipient is the one reason left to refuse.
    d->edTesto->setPlainText(QStringLiteral("Buongiorno"));
    confirm(*d);
    EXPECT_EQ(boxes.lastText(), "Il numero del destinatario è necessario.");
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->edSMSNumber->hasFocus());

    // The spaces around the number must be gone from the list row, and the field is emptied for
    // the next number.
    addNumber(*d, QStringLiteral(" 3331234567 "));
    ASSERT_EQ(d->ListBoxDestinatari->count(), 1);
    EXPECT_EQ(d->ListBoxDestinatari->item(0)->text(), QStringLiteral("3331234567"));
    EXPECT_TRUE(d->edSMSNumber->text().isEmpty());
    addNumber(*d, QStringLiteral("3331234567"));  // already listed: ignored
    EXPECT_EQ(d->ListBoxDestinatari->count(), 1);

    // Spaces and a line break alone count as no text. The recipient added above stays, so this
    // refusal concerns the text.
    d->edTesto->setPlainText(QStringLiteral("   \n  "));
    confirm(*d);
    EXPECT_EQ(boxes.lastText(), "SMS vuoto.");
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->edTesto->hasFocus());
}

TEST_F(InviaSMS, AsksBeforeALongSmsAndKeepsTheDialogOnNo)
{
    auto d = open();
    addNumber(*d, QStringLiteral("3331234567"));
    // 150 + 1 + 10 = 161 characters, one more than a single SMS holds. The break falls at the
    // space, so the second part is the ten b's, and the character label shows the length of that
    // last part.
    const QString text = QString(150, u'a') + u' ' + QString(10, u'b');
    d->edTesto->setPlainText(text);
    EXPECT_EQ(d->lbNumCh->text(), QStringLiteral("N° caratteri: 10"));
    EXPECT_EQ(d->lbNumMsg->text(), QStringLiteral("N° messaggi frazionati: 2"));

    // No must leave the dialog open with its contents, since the same dialog is confirmed again
    // below with Yes.
    boxes.answer(MsgBoxAnswer::IDNO);
    confirm(*d);
    EXPECT_EQ(boxes.lastText(), "ATTENZIONE: data la lunghezza del testo del messaggio questo sarà suddiviso in più SMS. "
                                "Proseguire comunque?");
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->edTesto->hasFocus());

    boxes.answer(MsgBoxAnswer::IDYES);
    confirm(*d);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // Padded so that the second part starts at character 161.
    EXPECT_EQ(d->SMSText, std::string(150, 'a') + std::string(10, ' ') + std::string(10, 'b'));
    ASSERT_EQ(d->Destinations.dests().size(), 1u);
    EXPECT_EQ(d->Destinations.dests()[0].Number, "3331234567");
}

TEST_F(InviaSMS, AFlashSmsOfTwoPartsIsCutOnYes)
{
    auto d = open();
    addNumber(*d, QStringLiteral("3331234567"));
    // 200 characters would need two parts. A flash message cannot be split, so after Yes the first
    // 160 are kept and the last 40 dropped.
    d->edTesto->setPlainText(QString(200, u'x'));
    d->edFlashSMS->setChecked(true);
    boxes.answer(MsgBoxAnswer::IDYES);
    confirm(*d);
    EXPECT_EQ(boxes.lastText(), "ATTENZIONE: un messaggio di tipo \"flash\" non può essere diviso in più messaggi e sarà "
                                "quindi troncato ai primi 160 caratteri. Proseguire comunque?");
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->SMSText, std::string(160, 'x'));
    EXPECT_TRUE(d->Flash);
}

TEST_F(InviaSMS, RefusesCharactersThatCannotBeStored)
{
    auto d = open();
    addNumber(*d, QStringLiteral("3331234567"));
    // The euro sign is not what is refused here, since the corrected text further down keeps it
    // and passes. The character U+4E2D is.
    d->edTesto->setPlainText(QStringLiteral("Prezzo: 5 € al pezzo \u4E2D"));
    confirm(*d);
    EXPECT_EQ(boxes.lastText(), "Il campo \"Testo\" contiene caratteri non consentiti: usare solo lettere, cifre e "
                                "simboli dell'alfabeto latino.");
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->edTesto->hasFocus());

    d->edTesto->setPlainText(QStringLiteral("Prezzo: 5 € al pezzo, però scontato"));
    // The text is now valid, which leaves the description as the one field to refuse. U+0141 is a
    // Latin letter and is still rejected, so being Latin is not enough.
    d->edDescrizione->setText(QStringLiteral("Offerta \u0141odz"));
    confirm(*d);
    EXPECT_EQ(boxes.lastText(), "Il campo \"Descrizione\" contiene caratteri non consentiti: usare solo lettere, cifre e "
                                "simboli dell'alfabeto latino.");
    EXPECT_TRUE(d->edDescrizione->hasFocus());

    d->edDescrizione->setText(QStringLiteral("Offerta"));
    confirm(*d);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->SMSText, "Prezzo: 5 € al pezzo, però scontato");
}

TEST_F(InviaSMS, AUserWhoMayNotTypeNumbersPicksThemFromTheBooks)
{
    // The user has to change before open(), because the new dialog is expected to come up with the
    // number field already disabled.
    SetCurrentUser(conn.get(), 5, "Vincolato");
    SmsPickerDouble picker;
    orv::services::AppServices services;
    services.RecipientPicker = &picker;
    const orv::services::ScopedAppServices scoped(services);
    auto d = open();
    EXPECT_FALSE(d->edSMSNumber->isEnabled());
    EXPECT_TRUE(d->edTesto->hasFocus());

    // The shortcut is sent to the text box, where the focus is, and must start the search from
    // there.
    QTest::keyClick(d->edTesto, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(picker.calls, 1);
    EXPECT_EQ(picker.modo, 3);
    ASSERT_EQ(d->ListBoxDestinatari->count(), 1);
    EXPECT_EQ(d->ListBoxDestinatari->item(0)->text(), QStringLiteral("Anna Neri <3331112222>"));
    // The picked row becomes the current one, which gives the remove button used below something
    // to act on.
    EXPECT_EQ(d->ListBoxDestinatari->currentRow(), 0);

    // Picked again: the listed number is replaced, not doubled.
    QTest::mouseClick(d->btRubricaSearch, Qt::LeftButton);
    EXPECT_EQ(picker.calls, 2);
    EXPECT_EQ(d->ListBoxDestinatari->count(), 1);
    // The list widget and Destinations have to stay in step: one entry in both after the second
    // pick, none in either after the removal.
    ASSERT_EQ(d->Destinations.dests().size(), 1u);
    EXPECT_EQ(d->Destinations.dests()[0].Label, "Anna Neri");

    QTest::mouseClick(d->btRemoveSMSNumber, Qt::LeftButton);
    EXPECT_EQ(d->ListBoxDestinatari->count(), 0);
    EXPECT_TRUE(d->Destinations.dests().empty());
}

TEST_F(InviaSMS, WithoutAPickerTheSearchIsOff)
{
    // A default AppServices has no picker set. It must be in place before the dialog opens.
    const orv::services::ScopedAppServices none{orv::services::AppServices{}};
    auto d = open();
    EXPECT_FALSE(d->btRubricaSearch->isEnabled());
    // The action is checked as well as the button, because the search can also be started from the
    // keyboard.
    EXPECT_FALSE(d->actCercaInRubriche->isEnabled());
}

TEST_F(InviaSMS, AForwardLoadsTheMessageAndTheLinePrefixShortensTheFirstPart)
{
    db.exec("UPDATE Sistema SET PrefixSMSText = 'O'");
    // The row is stored as a draft but opened in Send mode as a forward. Its text, flash flag and
    // description must all reach the dialog.
    const std::int32_t id = storeDraft("Avviso", "Riga uno\r\nRiga due", true);
    auto d = open(TFrmDlInviaSMS::Mode::Send, id, true, "3339990000", std::string(30, 'O'));
    EXPECT_EQ(d->windowTitle(),
              QStringLiteral("Inoltra SMS - Linea SMS: ") + QString(30, u'O') + QStringLiteral(" - 3339990000"));
    EXPECT_EQ(d->edDescrizione->text(), QStringLiteral("Avviso"));
    EXPECT_EQ(d->edTesto->toPlainText(), QStringLiteral("Riga uno\nRiga due"));
    EXPECT_TRUE(d->edFlashSMS->isChecked());
    // The 30 characters of the organisation are taken from the first part: 160 - 30 = 130.
    EXPECT_EQ(d->FirstSMSPartLength, 130);
    // The stored line break counts as its two characters.
    EXPECT_EQ(d->lbNumCh->text(), QStringLiteral("N° caratteri: 18"));

    // Nothing changed: cancelling asks nothing.
    QTest::mouseClick(d->btAnnulla, Qt::LeftButton);
    // Filling the fields from the stored message must not count as a change, even though the
    // editor holds \n where the row holds \r\n.
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_FALSE(d->isVisible());
}

// The program's send dialogs open the dialog on what the main window asks and hand back what the
// user confirmed; a cancelled dialog hands back nothing.
TEST_F(InviaSMS, TheSendDialogsServiceOpensOnTheRequestAndHandsBackTheConfirmedSms)
{
    TSendDialogsService service;
    orv::fax::TSmsSendRequest request;
    request.Destinations = {{"3471112222", "Rossi", "", ""}};
    request.Description = "Udienza";
    request.Number = "3339990000";
    // The checks inside the callback count for nothing if it does not run, so this flag proves
    // that the dialog appeared.
    bool shown = false;
    whenModal<TFrmDlInviaSMS>([&](TFrmDlInviaSMS& d) {
        shown = true;
        EXPECT_EQ(d.edDescrizione->text(), QStringLiteral("Udienza"));
        EXPECT_EQ(d.edSMSNumber->text(), QStringLiteral("3339990000"));
        // The request's number is placed in the entry field, not in the list. Clearing it leaves
        // 3471112222 as the one destination expected below.
        d.edSMSNumber->clear();
        d.edTesto->setPlainText(QStringLiteral("Udienza rinviata a lunedì"));
        d.edFlashSMS->setChecked(true);
        confirm(d);
    });
    const auto confirmed = service.AskSms(request, nullptr);
    EXPECT_TRUE(shown);
    // Fatal on purpose: the lines below dereference the optional.
    ASSERT_TRUE(confirmed.has_value());
    EXPECT_EQ(confirmed->Description, "Udienza");
    EXPECT_EQ(confirmed->SMSText, "Udienza rinviata a lunedì");
    EXPECT_TRUE(confirmed->Flash);
    ASSERT_EQ(confirmed->Destinations.size(), 1u);
    EXPECT_EQ(confirmed->Destinations[0].Number, "3471112222");

    request.Description.clear();
    whenModal<TFrmDlInviaSMS>([&](TFrmDlInviaSMS& d) {
        EXPECT_TRUE(d.edDescrizione->text().isEmpty());
        // Yes is set in case cancelling asks. The test checks that nothing is handed back, not
        // whether a question appeared.
        boxes.answer(MsgBoxAnswer::IDYES);
        QTest::mouseClick(d.btAnnulla, Qt::LeftButton);
    });
    EXPECT_FALSE(service.AskSms(request, nullptr).has_value());
}

TEST_F(InviaSMS, CancellingChangesAsksFirst)
{
    auto d = open();
    d->edDescrizione->setText(QStringLiteral("Nuovo"));
    boxes.answer(MsgBoxAnswer::IDNO);
    // Escape must ask the same way as the cancel button. The wording depends on the mode:
    // "operazione" when sending, "modifiche" for a draft.
    QTest::keyClick(d.get(), Qt::Key_Escape);
    EXPECT_EQ(boxes.lastText(), "Annullare l'operazione?");
    EXPECT_TRUE(d->isVisible());

    auto draft = open(TFrmDlInviaSMS::Mode::Draft);
    // A click on the box itself (the middle of a stretched check box can lie past its text).
    draft->edFlashSMS->click();
    boxes.answer(MsgBoxAnswer::IDYES);
    QTest::mouseClick(draft->btAnnulla, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Annullare le modifiche?");
    EXPECT_FALSE(draft->isVisible());
}

TEST_F(InviaSMS, EditSMSDraftSavesDescriptionTextAndFlash)
{
    const std::int32_t id = storeDraft("Bozza", "Testo vecchio", false);
    // Registered before EditSMSDraft, which blocks until the callback has confirmed the dialog.
    whenModal<TFrmDlInviaSMS>([](TFrmDlInviaSMS& d) {
        EXPECT_TRUE(orv::test::passesWindowCheck(d, {.firstFocus = QStringLiteral("edTesto")}));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Modifica bozza SMS"));
        EXPECT_EQ(d.edTesto->toPlainText(), QStringLiteral("Testo vecchio"));
        d.edDescrizione->setText(QStringLiteral("Bozza rivista"));
        d.edTesto->setPlainText(QStringLiteral("Testo nuovo, più lungo"));
        d.edFlashSMS->setChecked(true);
        QTest::mouseClick(d.btConferma, Qt::LeftButton);
    });
    EXPECT_TRUE(EditSMSDraft(id, nullptr));
    // The row is read anew through the fixture's conn, so these checks cover what was stored and
    // not what the dialog still holds.
    const TSMSDraft saved = ReadSMSDraft(conn.get(), id);
    EXPECT_EQ(saved.Description, "Bozza rivista");
    EXPECT_EQ(saved.SMSText, "Testo nuovo, più lungo");
    EXPECT_TRUE(saved.Flash);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(InviaSMS, AVanishedDraftIsReportedNotSaved)
{
    // Gone before it opens.
    EXPECT_FALSE(EditSMSDraft(9999, nullptr));
    EXPECT_EQ(boxes.lastText(), "Record eliminato da un altro utente.");

    // Gone while it is being edited.
    const std::int32_t id = storeDraft("Bozza", "Testo", false);
    whenModal<TFrmDlInviaSMS>([this, id](TFrmDlInviaSMS& d) {
        // Deletes the row after the dialog has loaded it and before the save. The text is then
        // changed so that there is something to store.
        DeleteMail(conn.get(), id);
        d.edTesto->setPlainText(QStringLiteral("Testo cambiato"));
        QTest::mouseClick(d.btConferma, Qt::LeftButton);
    });
    // Both halves expect the same message, so without this the one left from the first half could
    // satisfy the check below.
    boxes.clear();
    EXPECT_FALSE(EditSMSDraft(id, nullptr));
    EXPECT_EQ(boxes.lastText(), "Record eliminato da un altro utente.");
    // A failed save must not bring the deleted row back as a new one.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi WHERE ID = " + std::to_string(id)), "0");
}

} // namespace
