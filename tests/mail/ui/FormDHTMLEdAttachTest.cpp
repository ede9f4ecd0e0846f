/*
 * Tests the attachments and the address fields of the mail editor, with a fake HTML control in
 * place of the real page. The fixture connects the editor to a fresh database and a temporary
 * home, and each test then works through the window's own actions, keys and lists. Attachment
 * tests compare the visible list with EditMsg.AttachList, or read back the files written to disk.
 * Completion tests build on the same fixture and add address book rows and sent addresses before
 * the editor opens. Several hooks are static or global, so they are set before an editor is built
 * and put back afterwards.
 */
#include "FormDHTMLEd.h"

#include "AddressBookOffice.h"
#include "AppServices.h"
#include "IRecipientPicker.h"
#include "AttachList.h"
#include "BXDialogs.h"
#include "BXOVEdit.h"
#include "CurrentUser.h"
#include "DialogChecks.h"
#include "EditorServices.h"
#include "FakeHtmlEditControl.h"
#include "FormViewRawEMail.h"
#include "LocalSettings.h"
#include "MailText.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "QtItalian.h"
#include "SharedHelpers.h"
#include "SqlLiterals.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TextQt.h"
#include "Waits.h"
#include "WindowDriving.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTranslator>
#include <QTreeView>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace orv::test::maildialogs;
using orv::test::FakeHtmlEditControl;
using orv::test::waitUntil;

namespace {

// Returns the visible texts in row order, so a comparison checks the order as well as the content.
// It serves both the attachment list and the address candidates.
QStringList attachCaptions(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// A picker that records what it was asked and fills the To list.
class RecordingPicker : public orv::services::IRecipientPicker {
public:
    bool PickRecipients(const orv::services::TRecipientPickerRequest& request, QWidget*) override
    {
        last = request;
        // The request carries pointers to the caller's lists, so writing through this reference
        // hands the result back to the editor. Only the To list is filled, whatever tab was asked
        // for.
        TArResultList& to = *request.Lists[static_cast<std::size_t>(TResultListTab::To)];
        to.Elementi.push_back(TNodoEle{});
        to.Testo = "\"Mario Rossi\" <mario@rossi.it>";
        return true;
    }
    orv::services::TRecipientPickerRequest last;
};

// A new message in an editor on a fresh database, its files in a temporary home.
class EditorAttachments : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory is static and is used while an editor is being built, so it must be in place
        // before compose() or any direct construction.
        TFrmDHTMLEd::MakeHtmlControl = [](QWidget* parent) { return new FakeHtmlEditControl(parent); };
        InitIniFileName();
        SetEditorStartMode(TEditorStart::Normal);
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        // The same user number is written by sent() in the completion tests; if the two differ,
        // the sent addresses belong to another user.
        CurrUserID = "7";
    }
    void TearDown() override
    {
        // These hooks outlive the fixture, so anything left here would reach the next test. The
        // shared client is released here, while the db member it was connected to still exists.
        TFrmDHTMLEd::MakeHtmlControl = nullptr;
        TEditorAttachPanel::ChooseAttachFiles = m_chooseFiles;
        SharedMySQLClientSlot().reset();
        CurrUserID.clear();
    }

    // An ID of -1 stands for a message not stored yet. The caller owns the window, and as a local
    // of the test body it is destroyed before TearDown takes the hooks away.
    std::unique_ptr<TFrmDHTMLEd> compose()
    {
        TBFSMsg msg;
        msg.ID = -1;
        auto w = std::make_unique<TFrmDHTMLEd>(0, 13, msg, 0, 0, nullptr, 1, true, nullptr);
        showActive(*w);
        return w;
    }

    std::filesystem::path file(const std::string& name, std::size_t bytes)
    {
        const std::filesystem::path p = home.root() / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file has its full size when the path is returned.
        std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
        return p;
    }

    // A received mail, stored as the main window stores it and read-only as the viewer opens it:
    // two attachments called the same and one whose name climbs out of its folder.
    TBFSMsg storeReceivedMail()
    {
        const std::string mime = orv::test::mailSample("note-uguali.eml");
        // The mail source is escaped because it goes into a quoted SQL literal, where a quote of
        // its own would end the text early.
        db.exec("INSERT INTO MsgBlob (ID, Msg) VALUES (40, '" + EscapeSqlText(mime) + "')");
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDMsgBlob) VALUES (40, 13, 'P', 40)");
        TBFSMsg msg;
        msg.ID = 40;
        msg.MsgTipo = "P";
        msg.Msg = mime;
        msg.MsgFrom = "anna@example.it";
        msg.MsgSubject = "Documenti";
        msg.ReadOnly = true;
        // The sizes are the byte lengths of the texts the save test reads back: "prima nota" has
        // 10, "seconda nota" 12 and "non esce" 8. The indexes 0, 1 and 2 tell the two files called
        // "nota.txt" apart.
        msg.AttachList = {{"", "nota.txt", 10, 0, false}, {"", "nota.txt", 12, 1, false},
                          {"", "../fuori.txt", 8, 2, false}};
        msg.Attachments = AttachListToText(msg.AttachList);
        return msg;
    }

    orv::test::TestDatabase db;
    orv::test::TempHome home;
    orv::test::MessageBoxRecorder boxes;

private:
    // Initialised when the fixture is constructed, before a test body can replace the chooser, so
    // TearDown restores the real one.
    decltype(TEditorAttachPanel::ChooseAttachFiles) m_chooseFiles = TEditorAttachPanel::ChooseAttachFiles;
};

// A folder and a path that does not exist are listed too, both with size 0, so the list can hold
// entries that have no content to read.
TEST_F(EditorAttachments, InsertedFilesShowNameAndSizeAndTheLastIsSelected)
{
    auto w = compose();
    const auto a = file("offerta.pdf", 1500);
    std::filesystem::create_directory(home.root() / "cartella");
    // Replacing the chooser returns the paths directly, with no file dialog to drive.
    TEditorAttachPanel::ChooseAttachFiles = [&](QWidget*) {
        return QStringList{QString::fromStdString(a.string()), QString::fromStdString((home.root() / "cartella").string()),
                           QString::fromStdString((home.root() / "sparito.txt").string())};
    };
    w->mnvcInsertAttachment->trigger();
    EXPECT_TRUE(w->pnAttachment->isVisible());
    EXPECT_EQ(attachCaptions(w->pnAttachment->lvAttach),
              (QStringList{orv::text::fromWin1252("offerta.pdf (" + FormatByteSize(1500) + ")"),
                           orv::text::fromWin1252("cartella (" + FormatByteSize(0) + ")"),
                           orv::text::fromWin1252("sparito.txt (" + FormatByteSize(0) + ")")}));
    ASSERT_EQ(w->EditMsg.AttachList.size(), 3U);
    // A file added from disk has no part in a received mail, hence -1 and not an index from 0 up.
    EXPECT_EQ(w->EditMsg.AttachList[0].PartIndex, -1);
    EXPECT_TRUE(w->Modified);
    EXPECT_TRUE(w->pnAttachment->lvAttach->item(2)->isSelected());
    EXPECT_EQ(QApplication::focusWidget(), w->pnAttachment->lvAttach);
}

// Inserisci > Allegato opens in the user's documents (or home) folder, never in the program's working
// folder, and the next time where the last files came from; its list writes the dates with
// Italian month names, none of them cut.
TEST_F(EditorAttachments, TheChooserStartsAtTheUsersFolderThenWhereTheLastFilesCameFrom)
{
    // Kept for the whole test, since destroying a QTranslator removes its texts from the
    // application and the dates could lose their Italian months.
    const std::unique_ptr<QTranslator> italian(orv::ui::loadQtItalianTexts());
    auto w = compose();
    const std::filesystem::path folder = home.root() / "preventivi";
    std::filesystem::create_directories(folder);
    const auto offer = folder / "offerta.pdf";
    std::ofstream(offer, std::ios::binary) << "%PDF-1.4";
    {
        QFile dated(QString::fromStdString(offer.string()));
        ASSERT_TRUE(dated.open(QIODevice::ReadWrite));
        // December is a month whose short names differ, "dic" in Italian and "Dec" in English, so
        // the checks below can tell the languages apart. The enclosing block closes the file
        // before a dialog lists it.
        ASSERT_TRUE(dated.setFileTime(QDateTime(QDate(2026, 12, 17), QTime(10, 30)), QFileDevice::FileModificationTime));
    }
    QStringList opened;
    // The date column of the folder's listing, once the dialog has listed the file.
    const auto lookAtTheDate = [](QFileDialog& d) {
        auto* view = d.findChild<QTreeView*>(QStringLiteral("treeView"));
        // A failed ASSERT returns from this lambda only, so the caller still goes on to close the
        // dialog.
        ASSERT_NE(view, nullptr);
        QModelIndex row;
        // The dialog fills its listing in the background, so the rows are searched again on each
        // turn until the file appears.
        ASSERT_TRUE(waitUntil([&] {
            const QModelIndex root = view->rootIndex();
            for (int i = 0; i < view->model()->rowCount(root); ++i)
                if (view->model()->index(i, 0, root).data().toString() == QStringLiteral("offerta.pdf"))
                    row = view->model()->index(i, 0, root);
            return row.isValid();
        }));
        // Column 3 of Qt's file system model is the modification date.
        const QString date = row.siblingAtColumn(3).data().toString();
        EXPECT_TRUE(date.contains(QStringLiteral("dic"))) << date.toStdString();
        EXPECT_FALSE(date.contains(QStringLiteral("Dec"))) << date.toStdString();
        const int need = view->fontMetrics().horizontalAdvance(date);
        // The column must be strictly wider than the drawn text, because a cell also needs room
        // for its margins.
        EXPECT_GT(view->header()->sectionSize(3), need) << date.toStdString();
    };
    const auto choose = [&](const std::filesystem::path& file, bool look) {
        orv::test::whenModal<QFileDialog>([&, file, look](QFileDialog& d) {
            // The folder is noted before a file is accepted, since accepting one may change the
            // dialog's directory.
            opened << QDir(d.directory()).absolutePath();
            if (look)
                lookAtTheDate(d);
            // Whatever the look found, the dialog closes: nothing else would close it.
            orv::test::acceptFile(d, QString::fromStdString(file.string()));
        });
        w->mnvcInsertAttachment->trigger();
    };
    // The dates are not looked at in the first round: that dialog opens in the documents folder,
    // where "offerta.pdf" is not listed. The second opens in "preventivi", where it is.
    choose(offer, false);
    choose(offer, true);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QDir(DocumentsFolder()).absolutePath());
    EXPECT_NE(opened[0], QDir::currentPath());
    EXPECT_EQ(opened[1], QDir(QString::fromStdString(folder.string())).absolutePath());
    // The same file chosen twice gives two entries; duplicates are not merged.
    EXPECT_EQ(w->EditMsg.AttachList.size(), 2U);
}

// The two Chinese characters in the name do not exist in Windows-1252. The file is really created,
// so the refusal comes from its name and not from a missing file, and the message stays
// unmodified.
TEST_F(EditorAttachments, ANameTheRecordCannotHoldIsRefused)
{
    auto w = compose();
    const QString name = QString::fromStdString(home.root().string()) + QStringLiteral(u"/\u6587\u4EF6.txt");
    std::ofstream(QFile::encodeName(name).toStdString()) << "x";
    TEditorAttachPanel::ChooseAttachFiles = [&](QWidget*) { return QStringList{name}; };
    w->mnvcInsertAttachment->trigger();
    ASSERT_EQ(boxes.count(), 1U);
    EXPECT_NE(boxes.lastText().find("caratteri non supportati"), AnsiString::npos);
    EXPECT_TRUE(w->EditMsg.AttachList.empty());
    EXPECT_FALSE(w->Modified);
}

// The rows removed are neighbours, which exposes a removal that ignores shifting indexes: taking
// out row 1 moves "tre" to row 1 and "quattro" to row 2, so removing row 2 next would leave "uno"
// and "tre".
TEST_F(EditorAttachments, RemovingTheSecondAndThirdOfFourLeavesTheFirstAndFourth)
{
    auto w = compose();
    for (const char* n : {"uno.txt", "due.txt", "tre.txt", "quattro.txt"})
        w->pnAttachment->AddAttachmentFile(file(n, 3));
    w->pnAttachment->lvAttach->item(1)->setSelected(true);
    w->pnAttachment->lvAttach->item(2)->setSelected(true);
    // Called directly to update the menu's entries for the current selection without opening a
    // menu that would wait for the user.
    w->pnAttachment->PopupMenuAttachPopup();
    EXPECT_FALSE(w->pnAttachment->popmnAttachSave->isVisible());
    EXPECT_TRUE(w->pnAttachment->popmnAttachElimina->isEnabled());

    // The answer is queued first because the question is asked and answered inside the click
    // handler. After a No all four entries must still be there.
    boxes.answer(MsgBoxAnswer::IDNO);
    w->pnAttachment->popmnAttachEliminaClick();
    EXPECT_EQ(boxes.lastText(), "Confermare rimozione degli allegati selezionati?");
    EXPECT_EQ(w->EditMsg.AttachList.size(), 4U);

    boxes.answer(MsgBoxAnswer::IDYES);
    w->pnAttachment->popmnAttachEliminaClick();
    ASSERT_EQ(w->EditMsg.AttachList.size(), 2U);
    EXPECT_EQ(w->EditMsg.AttachList[0].FileName, "uno.txt");
    EXPECT_EQ(w->EditMsg.AttachList[1].FileName, "quattro.txt");
    EXPECT_EQ(w->pnAttachment->lvAttach->count(), 2);

    // The last ones go with Delete; the panel hides with them.
    w->pnAttachment->lvAttach->selectAll();
    w->pnAttachment->lvAttach->setFocus();
    boxes.answer(MsgBoxAnswer::IDYES);
    QTest::keyClick(w->pnAttachment->lvAttach, Qt::Key_Delete);
    EXPECT_TRUE(w->EditMsg.AttachList.empty());
    EXPECT_FALSE(w->pnAttachment->isVisible());
}

// The second "nota.txt" becomes "nota(2).txt" and the first keeps its name. "../fuori.txt" loses
// its folder part and lands in "salvati" as "fuori.txt"; followed literally it would end up in the
// home root, which is why that path is checked to be absent.
TEST_F(EditorAttachments, SavingAllOfAViewedMailNumbersTheRepeatedNameAndKeepsInsideTheFolder)
{
    TBFSMsg msg = storeReceivedMail();
    TFrmDHTMLEd w(1, 13, msg, 0, msg.ID, &msg, 0, true, nullptr);
    showActive(w);
    ASSERT_EQ(w.pnAttachment->lvAttach->count(), 3);

    w.pnAttachment->PopupMenuAttachPopup();
    EXPECT_TRUE(w.pnAttachment->popmnAttachSaveAll->isVisible());
    ASSERT_TRUE(w.pnAttachment->popmnAttachSaveAll->isEnabled());
    // Removal is offered while composing but hidden for a mail opened read-only.
    EXPECT_FALSE(w.pnAttachment->popmnAttachElimina->isVisible());

    const std::filesystem::path folder = home.root() / "salvati";
    std::filesystem::create_directories(folder);
    bool asked = false;
    orv::test::whenModal<QFileDialog>([&](QFileDialog& d) {
        asked = true;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Selezionare una cartella"));
        // The folder opened and nothing typed: a typed name can be cleared by the dialog's own
        // loading of the folder's parent, which finishes whenever the machine gets to it.
        d.setDirectory(QString::fromStdString(folder.string()));
        // accept() is a protected slot of QFileDialog, so it is invoked by name through the
        // meta-object.
        QMetaObject::invokeMethod(&d, "accept");
    });
    w.pnAttachment->popmnAttachSaveAll->trigger();
    // Without this flag, a dialog that never opened would skip the checks inside the handler
    // unnoticed.
    EXPECT_TRUE(asked);
    EXPECT_EQ(orv::test::readFile(folder / "nota.txt"), "prima nota");
    EXPECT_EQ(orv::test::readFile(folder / "nota(2).txt"), "seconda nota");
    EXPECT_EQ(orv::test::readFile(folder / "fuori.txt"), "non esce");
    EXPECT_FALSE(std::filesystem::exists(home.root() / "fuori.txt"));
    // One warning covers the whole save, however many names were changed.
    ASSERT_EQ(boxes.count(), 1u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(boxes.lastText(), "I nomi dei file di alcuni allegati sono coincidenti e quindi è stato necessario "
                                "modificarli leggermente.");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Warning);
}

TEST_F(EditorAttachments, TheRawViewOfAStoredMailShowsTheStoredSource)
{
    TBFSMsg msg = storeReceivedMail();
    TFrmDHTMLEd w(1, 13, msg, 0, msg.ID, &msg, 0, true, nullptr);
    // What the window holds is not what it shows: the source is read from the store.
    w.EditMsg.Msg.clear();
    showActive(w);
    QString shown;
    orv::test::whenModal<TFrmViewRawEMail>([&](TFrmViewRawEMail& raw) {
        // The text is copied before the click, because the raw view closes and may be gone once
        // the action returns.
        shown = raw.edMsg->toPlainText();
        raw.btEsci->click();
    });
    w.mnvcViewRawEMail->trigger();
    ASSERT_TRUE(orv::test::waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_TRUE(shown.contains(QStringLiteral("Subject: Documenti"))) << shown.toStdString();
    // The raw view shows the attachment name exactly as the mail has it, path included; only
    // saving to disk reduces it to a plain file name.
    EXPECT_TRUE(shown.contains(QStringLiteral("filename=\"../fuori.txt\""))) << shown.toStdString();
}

class EditorCompletion : public EditorAttachments {
protected:
    void sent(const std::string& address)
    {
        // User 7 is the current user set in SetUp. The completion is expected to offer these
        // addresses alongside the address book's.
        db.exec("INSERT INTO EMailSentAddresses (IDUtente, Indirizzo) VALUES (7, " + orv::test::bookLiteral(address) + ")");
    }
};

// Two letters, "ro", show nothing; the third makes "ros", which starts both "Rossi" and "rossana".
// The address book's contact comes before the sent address.
TEST_F(EditorCompletion, ThirdLetterSearchesAndEnterKeepsTheAddressBefore)
{
    orv::test::addBook(db, 1, "Clienti");
    orv::test::ContactRow c;
    c.id = 1;
    c.nome = "Mario Rossi";
    orv::test::addContact(db, c);
    orv::test::addRecapito(db, 1, ' ', 5, "mario@rossi.it");
    sent("rossana@x.it");
    auto w = compose();
    ASSERT_TRUE(w->AddressHelp->AutoComplete);
    w->edTo->setFocus();
    w->edTo->SetText(QStringLiteral("a@b.it; "));
    w->edTo->moveCursor(QTextCursor::End);
    QTest::keyClicks(w->edTo, QStringLiteral("ro"));
    EXPECT_FALSE(w->AddressHelp->cbTo->isVisible());
    QTest::keyClick(w->edTo, Qt::Key_S);
    ASSERT_TRUE(w->AddressHelp->cbTo->isVisible());
    EXPECT_EQ(attachCaptions(w->AddressHelp->cbTo), (QStringList{QStringLiteral("\"Mario Rossi\" <mario@rossi.it>"),
                                                    QStringLiteral("rossana@x.it")}));
    QTest::keyClick(w->edTo, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), w->AddressHelp->cbTo);
    QTest::keyClick(w->AddressHelp->cbTo, Qt::Key_Return);
    // Only the fragment "ros" is replaced by the chosen candidate; the address before it and its
    // separator remain.
    EXPECT_EQ(w->edTo->toPlainText(), QStringLiteral("a@b.it; \"Mario Rossi\" <mario@rossi.it>"));
    // The inserted address is left selected, and the focus is back in the field.
    EXPECT_EQ(w->edTo->textCursor().selectedText(), QStringLiteral("\"Mario Rossi\" <mario@rossi.it>"));
    EXPECT_FALSE(w->AddressHelp->cbTo->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w->edTo);
}

// Escape leaves "ver" as typed instead of inserting the candidate. The next key makes "verz",
// which matches no address, so the list disappears rather than staying open empty.
TEST_F(EditorCompletion, EscapeGoesBackToTheFieldAndNoCandidateShowsNoList)
{
    sent("verdi@x.it");
    auto w = compose();
    w->edCc->setFocus();
    QTest::keyClicks(w->edCc, QStringLiteral("ver"));
    ASSERT_TRUE(w->AddressHelp->cbCc->isVisible());
    QTest::keyClick(w->edCc, Qt::Key_Down);
    QTest::keyClick(w->AddressHelp->cbCc, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), w->edCc);
    EXPECT_EQ(w->edCc->toPlainText(), QStringLiteral("ver"));
    QTest::keyClick(w->edCc, Qt::Key_Z);
    EXPECT_FALSE(w->AddressHelp->cbCc->isVisible());
}

TEST_F(EditorCompletion, CtrlRInAFieldOpensThePickerOnItsTab)
{
    RecordingPicker picker;
    orv::services::AppServices services;
    services.RecipientPicker = &picker;
    // Declared before the window so that it is destroyed after it: the editor never outlives the
    // services it may call, nor the picker they point to.
    orv::services::ScopedAppServices scope(services);
    auto w = compose();
    w->edCc->setFocus();
    QTest::keyClick(w->edCc, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(picker.last.Modo, 1);
    EXPECT_EQ(picker.last.ActiveTab, TResultListTab::Cc);
    // The request came from the Cc field, but the picker filled the To list, so the address goes
    // to edTo: the lists returned decide the field, not the tab that was asked for.
    EXPECT_EQ(w->edTo->toPlainText(), QStringLiteral("\"Mario Rossi\" <mario@rossi.it>"));
}

} // namespace
