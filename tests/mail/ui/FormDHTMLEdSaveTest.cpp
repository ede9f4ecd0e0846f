/*
 * Drives the message editor window through its menu actions against a test database and checks
 * what ends up in Messaggi and MsgBlob, which boxes appear and whether the window stays open. The
 * fixture fills the database, connects the shared client and swaps in a fake HTML control before a
 * window is built. A test then composes a message, fills in fields, queues answers for coming
 * boxes, triggers an action and reads the table back. Refusals are checked from both sides: the
 * text shown, and a table left as it was. The last tests cover saving to file, printing and the
 * service that opens modeless editors.
 */
#include "FormDHTMLEd.h"

#include "BXOVEdit.h"
#include "BXTntEdit.h"
#include "DialogChecks.h"
#include "EditorSave.h"
#include "EditorServices.h"
#include "FakeHtmlEditControl.h"
#include "FakePrintQueues.h"
#include "FolderOffice.h"
#include "IMsgEditor.h"
#include "LocalSettings.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "ScriptedPrintDialog.h"
#include "ServerFixture.h"
#include "TempHome.h"
#include "TextQt.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace orv::test::maildialogs;
using orv::test::FakeHtmlEditControl;
using orv::test::waitUntil;

namespace {

// The editor on the office of FolderOffice with the stand-in as messaging server: what it stores
// lands in the test database. Account 1 (rossi@studio.it) writes from outbox 13; account 4
// (anna@orvanto) is internal, with outbox 22.
class EditorStore : public ServerFixture {
protected:
    // The order matters: the client connects to a database already filled, and the HTML control
    // factory is in place before compose() builds a window. The home member already exists when
    // SetUp runs, so InitIniFileName() is called with the temporary home set up.
    void SetUp() override
    {
        orv::test::fillFolderOffice(db);
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        TFrmDHTMLEd::MakeHtmlControl = [](QWidget* parent) { return new FakeHtmlEditControl(parent); };
        InitIniFileName();
        SetEditorStartMode(TEditorStart::Normal);
    }
    // The factory and the client slot outlive a single test, so both are cleared here. Windows
    // held by a test body's local pointers are already destroyed by then, so they never outlive
    // the connection.
    void TearDown() override
    {
        TFrmDHTMLEd::MakeHtmlControl = nullptr;
        SharedMySQLClientSlot().reset();
    }

    // A new message from `account` into `outbox`, shown and ready for the keyboard.
    std::unique_ptr<TFrmDHTMLEd> compose(std::int32_t account, std::int32_t outbox, int editKind = 1)
    {
        // ID -1 marks a message with no row yet; after a save, EditMsg.ID holds the positive ID of
        // the stored row. Kind 5 is the draft case and starts from a given HTML body.
        TBFSMsg msg;
        msg.ID = -1;
        msg.IDAccount = account;
        if (editKind == 5)
            msg.HtmlBody = "<HTML><BODY><DIV></BODY></HTML>";
        auto w = std::make_unique<TFrmDHTMLEd>(0, outbox, msg, 0, 0, nullptr, editKind, true, nullptr);
        // The tests compare QApplication::focusWidget() with the window's fields, which works only
        // if the window is shown and active.
        showActive(*w);
        return w;
    }

    // There is no WHERE, so the result is meaningful only while Messaggi holds a single row.
    // CONCAT_WS skips NULL but keeps empty strings: a trailing bar, as in "B|", shows that the
    // last column is empty and not NULL.
    std::string row(const std::string& columns) { return db.scalar("SELECT CONCAT_WS('|', " + columns + ") FROM Messaggi"); }

    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;
};

TEST_F(EditorStore, SendLaterStoresAMessageWithoutRecipientsInProgress)
{
    auto w = compose(1, 13);
    w->mnvcFileSendLater->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(boxes.textsUtf8().empty());
    EXPECT_EQ(w->ModalResult, TFrmDHTMLEd::mrOk);
    EXPECT_TRUE(w->Saved);
    // The final bar stands for an empty MsgTo, so sending later needs no recipient. The S in
    // InElaborazione is what separates this row from one that is ready to go.
    EXPECT_EQ(row("ID, IDCartella, MsgTipo, InElaborazione, IDAccount, MsgTo"), std::to_string(w->EditMsg.ID) + "|13|P|S|1|");
}

// Three attempts on one window: the first stops at the recipient, the second at the subject, and
// the third stores the message. The window stays open after each stop, so the fields keep their
// contents for the next attempt.
TEST_F(EditorStore, SendNowAsksForARecipientThenForTheSubjectAndStoresTheMessageReady)
{
    auto w = compose(1, 13);
    w->mnvcFileSend->trigger();
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Il campo \"A\" è necessario.");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w->edTo);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), "0");

    w->edTo->SetText(QStringLiteral("Mario Verdi <mario@esterno.it>"));
    // The answer has to be queued before the trigger, because the box is answered while the action
    // runs. No abandons the send and moves the focus to the subject.
    boxes.answer(MsgBoxAnswer::IDNO);
    w->mnvcFileSend->trigger();
    EXPECT_EQ(boxes.lastText(), "Il campo \"Oggetto\" non risulta compilato: proseguire comunque?");
    EXPECT_EQ(QApplication::focusWidget(), w->edSubject);
    EXPECT_TRUE(w->isVisible());

    w->edSubject->setText(QStringLiteral("Preventivo"));
    w->mnvcFileSend->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(row("MsgTo, MsgSubject, InElaborazione"), "Mario Verdi <mario@esterno.it>|Preventivo|");
    // LOCATE gives a position counted from 1, and 0 when the text is absent, so anything but "0"
    // means that the stored source carries the subject header.
    EXPECT_NE(db.scalar("SELECT LOCATE('Subject: Preventivo', Msg) FROM MsgBlob"), "0");
}

TEST_F(EditorStore, AnInternalAccountCannotSendOutside)
{
    auto w = compose(4, 22);
    w->edTo->SetText(QStringLiteral("mario@esterno.it"));
    w->edSubject->setText(QStringLiteral("Prova"));
    w->mnvcFileSend->trigger();
    EXPECT_EQ(boxes.lastText(), "Campo \"A\" non corretto.\r\nImpossibile inviare all'esterno da un account interno."
                                "\r\nErrore nell'indirizzo mario@esterno.it");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), "0");
}

TEST_F(EditorStore, YesOnClosingStoresInProgressAndADraftStaysADraft)
{
    auto mail = compose(1, 13);
    mail->edSubject->setText(QStringLiteral("Appunti"));
    boxes.answer(MsgBoxAnswer::IDYES);
    mail->mnvcFileExit->trigger();
    // Closing by the user offers Cancel as well; compare the YesNo box shown when CloseWith() ends
    // the window with mrAbort.
    EXPECT_EQ(boxes.shown().front().flags, MsgBoxFlags::YesNoCancel);
    EXPECT_FALSE(mail->isVisible());
    EXPECT_EQ(mail->ModalResult, TFrmDHTMLEd::mrOk);
    EXPECT_EQ(row("MsgSubject, MsgTipo, InElaborazione"), "Appunti|P|S");

    // row() reads the table without a filter, so the first message must go before the draft is
    // stored.
    db.exec("DELETE FROM Messaggi");
    auto draft = compose(0, 12, 5);
    draft->edSubject->setText(QStringLiteral("Bozza"));
    boxes.answer(MsgBoxAnswer::IDYES);
    draft->mnvcFileExit->trigger();
    EXPECT_FALSE(draft->isVisible());
    // The draft keeps type B and an empty InElaborazione, where the ordinary message closed the
    // same way got P and S.
    EXPECT_EQ(row("IDCartella, MsgSubject, MsgTipo, InElaborazione"), "12|Bozza|B|");
}

// Saving closes a draft, whereas the same action on an ordinary message leaves its window open, as
// the next test asserts.
TEST_F(EditorStore, SalvaOnADraftStoresItAndCloses)
{
    auto draft = compose(0, 12, 5);
    draft->edSubject->setText(QStringLiteral("Bozza"));
    draft->mnvcFileSave->trigger();
    EXPECT_FALSE(draft->isVisible());
    EXPECT_GT(draft->EditMsg.ID, 0);
    EXPECT_EQ(row("MsgTipo, InElaborazione"), "B|");
}

TEST_F(EditorStore, ARowMadeReadOnlyElsewhereIsNotOverwritten)
{
    auto w = compose(1, 13);
    w->edSubject->setText(QStringLiteral("Prima"));
    w->mnvcFileSave->trigger();
    ASSERT_TRUE(w->isVisible());
    ASSERT_GT(w->EditMsg.ID, 0);
    // Another workstation sends it meanwhile.
    auto other = orv::test::connectClient(db);
    BXMySQLQuery(other.get(), "UPDATE Messaggi SET ReadOnly = 'S'");
    // Taken after the other connection's update, so the later comparison covers the ReadOnly mark
    // as well as the subject.
    const std::string before = row("MsgSubject, InElaborazione, ReadOnly");
    const std::string text = db.scalar("SELECT Msg FROM MsgBlob");
    // Cleared by hand so that the check on Saved further down proves the refused save set it
    // again, and not the first, successful one.
    w->Saved = false;

    w->edSubject->setText(QStringLiteral("Dopo"));
    w->mnvcFileSave->trigger();
    EXPECT_EQ(boxes.lastText(), ReadOnlySaveText);
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    EXPECT_EQ(row("MsgSubject, InElaborazione, ReadOnly"), before);
    EXPECT_EQ(db.scalar("SELECT Msg FROM MsgBlob"), text);
    EXPECT_TRUE(w->Saved);
    // After the refusal the window stays open, but sending and saving are disabled in both the
    // menu and the toolbar, so the same row can't be tried again from here.
    for (QAction* a : {w->mnvcFileSend, w->mnvcFileSendLater, w->mnvcFileSave, w->btTBSend, w->btTBSendLater})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(w->isVisible());
}

// The second save has an ID whose row is gone. It must report this and not insert the message
// anew, hence the count of 0.
TEST_F(EditorStore, ADeletedRowIsSaidSo)
{
    auto w = compose(1, 13);
    w->edSubject->setText(QStringLiteral("Prima"));
    w->mnvcFileSave->trigger();
    db.exec("DELETE FROM Messaggi");
    w->edSubject->setText(QStringLiteral("Dopo"));
    w->mnvcFileSave->trigger();
    EXPECT_EQ(boxes.lastText(), VanishedSaveText);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), "0");
}

TEST_F(EditorStore, WhenTheMainWindowEndsTheRefusalShowsBeforeTheWindowCloses)
{
    auto w = compose(1, 13);
    w->edSubject->setText(QStringLiteral("Prima"));
    w->mnvcFileSave->trigger();
    db.exec("UPDATE Messaggi SET ReadOnly = 'S'");
    w->edSubject->setText(QStringLiteral("Dopo"));
    boxes.answer(MsgBoxAnswer::IDYES);
    // Ending with mrAbort asks without a Cancel choice. Yes leads to a save that the read-only row
    // refuses, so a second box follows, and the window closes even though the new subject was not
    // stored.
    w->CloseWith(TFrmDHTMLEd::mrAbort);
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::YesNo);
    EXPECT_EQ(boxes.shown()[1].text, ReadOnlySaveText);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(row("MsgSubject"), "Prima");
}

TEST_F(EditorStore, ARunningBackupBlocksSending)
{
    db.exec("UPDATE Sistema SET BackupInCorso = 'S'");
    auto w = compose(1, 13);
    w->edTo->SetText(QStringLiteral("mario@esterno.it"));
    w->mnvcFileSendLater->trigger();
    EXPECT_EQ(boxes.lastText(), "Backup in esecuzione: e' necessario attendere il completamento dell'operazione");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), "0");
}

TEST_F(EditorStore, ADocumentThatDidNotLoadIsNotSent)
{
    auto w = compose(1, 13);
    // Set by hand to imitate a text that has not arrived. Even sending later, which accepts a
    // message without recipients, must then store nothing.
    w->DocumentLoaded = false;
    w->mnvcFileSendLater->trigger();
    EXPECT_EQ(boxes.lastText(), "Il testo del messaggio non è stato caricato in tempo: impossibile chiudere.");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), "0");
}

TEST_F(EditorStore, SaveAsWritesTheChosenPartOrSaysThereIsNothing)
{
    auto w = compose(1, 13);
    const std::filesystem::path empty = home.root() / "vuoto.txt";
    // With nothing to write for the chosen part, no file may be left behind, not even an empty
    // one.
    w->Store->SaveMessageAs(empty, 4);
    EXPECT_FALSE(std::filesystem::exists(empty));
    EXPECT_EQ(boxes.lastText(), NothingToSaveText);

    const std::filesystem::path eml = home.root() / "messaggio.eml";
    w->edTo->SetText(QStringLiteral("mario@esterno.it"));
    w->Store->SaveMessageAs(eml, 1);
    ASSERT_TRUE(std::filesystem::exists(eml));
    EXPECT_NE(orv::test::readFile(eml).find("To: mario@esterno.it"), std::string::npos);
    // Saving to a file takes the recipient from the window as it stands and does not create a row.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), "0");
}

TEST_F(EditorStore, PrintNeedsAPrinterAndPrintsTheMessageAsWritten)
{
    orv::test::ScopedFakePrinting printing;
    // Both the queues and the default are emptied so that the first attempt finds no printer. It
    // must stop before the print control is created, which the null check below confirms.
    printing.state->queues.clear();
    printing.state->defaultQueue.clear();
    auto w = compose(1, 13);
    w->edTo->SetText(QStringLiteral("mario@esterno.it"));
    w->mnvcFilePrint->trigger();
    EXPECT_EQ(boxes.lastText(), "Nessuna stampante definita per questo sistema: impossibile stampare.");
    ASSERT_EQ(w->Store->DHTMLEditPrint, nullptr);

    printing.addQueue("Ufficio", orv::fax::a4Paper());
    const std::filesystem::path pdf = home.root() / "stampa.pdf";
    // Supplies the dialog that the print action asks for, set to print to the PDF path. It has to
    // stay in scope while the action is triggered.
    const orv::test::ScriptedPrinterChoice dialogs([pdf](QWidget*) {
        auto dialog = std::make_unique<orv::test::ScriptedPrintDialog>();
        dialog->printToFile(pdf);
        return dialog;
    });
    w->mnvcFilePrint->trigger();
    ASSERT_NE(w->Store->DHTMLEditPrint, nullptr);
    // The cast relies on the print control coming from the factory set in SetUp, which returns the
    // fake type.
    auto& printed = static_cast<FakeHtmlEditControl&>(*w->Store->DHTMLEditPrint);
    EXPECT_EQ(printed.pdfFiles, QStringList{QString::fromStdString(pdf.string())});
    EXPECT_TRUE(printed.html.contains(QStringLiteral("mario@esterno.it")));
    EXPECT_TRUE(printed.isHidden());
}

TEST_F(EditorStore, TheServiceOpensAStoredDraftEditableAndComposes)
{
    TMsgEditorService service;
    orv::services::TMsgEditorRequest stored;
    stored.Opened = true;
    stored.FolderID = 12;
    stored.MsgID = 70;
    stored.Msg.ID = 70;
    stored.Msg.MsgTipo = "B";
    stored.Msg.Msg = "Subject: Appunti\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nDa finire\r\n";
    stored.Msg.MsgSubject = "Appunti";
    orv::services::TMsgEditorRequest composing;
    composing.FolderID = 13;
    composing.EditKind = 1;
    composing.Msg.ID = -1;
    composing.Msg.IDAccount = 1;
    service.OpenModeless(stored, nullptr);
    service.OpenModeless(composing, nullptr);
    // The service owns no window the test can reach directly, so they are collected from the
    // application. QPointer turns null when its window is destroyed, which makes the final check
    // possible.
    std::vector<QPointer<TFrmDHTMLEd>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* editor = qobject_cast<TFrmDHTMLEd*>(w); editor && editor->isVisible())
            open.emplace_back(editor);
    ASSERT_EQ(open.size(), 2u);
    // topLevelWidgets() promises no order. Sorting puts the stored message first, so index 0 is
    // the draft and index 1 the new message.
    std::sort(open.begin(), open.end(), [](const auto& a, const auto& b) { return a->Opened > b->Opened; });
    // The request set no EditKind for the stored message, only type B, yet the editor opens it as
    // a draft: sending is hidden, while the subject and saving stay available.
    EXPECT_EQ(open[0]->EditKind, 5);
    EXPECT_FALSE(open[0]->mnvcFileSend->isVisible());
    EXPECT_FALSE(open[0]->edSubject->isReadOnly());
    EXPECT_TRUE(open[0]->mnvcFileSave->isEnabled());
    EXPECT_EQ(open[1]->windowTitle(), QStringLiteral("Nuovo messaggio"));
    EXPECT_TRUE(open[1]->mnvcFileSend->isEnabled());
    EXPECT_TRUE(open[1]->edFrom->text().contains(QStringLiteral("rossi@studio.it")));
    service.CloseEditors();
    EXPECT_TRUE(waitUntil([&] { return open[0].isNull() && open[1].isNull(); }));
}

} // namespace
