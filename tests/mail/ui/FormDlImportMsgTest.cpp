/*
 * Drives the message import dialog from the choice of a target folder to the rows it writes in a
 * test database. The import tests open the dialog for one folder, pick a source by its button
 * index and press btContinua; the second step then lists files or store folders, and btConferma
 * runs the import. Message boxes go to a recorder, so answers are queued before the click that
 * raises them and the texts are compared afterwards. The Outlook Express and Outlook stores are
 * written by the tests themselves. The dialog that asks for the Outlook Express path is also
 * tested alone.
 */
#include "FormDlImportMsg.h"
#include "FormDlPathOExpress.h"

#include "BXRadioGroup.h"
#include "DbxWriter.h"
#include "DialogChecks.h"
#include "LocalSettings.h"
#include "OutlookPst.h"
#include "PstWriter.h"
#include "MessageBoxRecorder.h"
#include "ServerFixture.h"
#include "TempHome.h"
#include "WindowCheck.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace orv::test::maildialogs;
using orv::test::MessageBoxRecorder;
using orv::test::waitUntil;
namespace fs = std::filesystem;

namespace {

// Folders of every kind the dialog tells apart.
class ImportDialog : public ServerFixture {
protected:
    void SetUp() override
    {
        conn = orv::test::connectClient(db);
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (1, 'Posta', 0, ' ', '9'),"
                " (2, 'In entrata', 0, 'I', '1'), (3, 'In uscita', 0, 'O', '2'), (4, 'Inviati', 0, 'S', '3');"
                "UPDATE Sistema SET LastID_Cartelle = 10");
        // The dialog is offered this one account, and the mbox test expects its ID 3 on the
        // imported rows.
        accounts.resize(1);
        accounts[0].ID = 3;
        accounts[0].Indirizzo = "rossi@studio.it";
    }

    // The caller owns the dialog, which is given the raw connection pointer of the fixture and so
    // must be destroyed before it; a local in the test body is. The path text is the same whatever
    // the folder ID, which is why summaries for folder 2 also name "Studio\Posta".
    std::unique_ptr<TFrmDlImportMsg> open(int folder)
    {
        auto dialog = std::make_unique<TFrmDlImportMsg>(folder, nullptr, accounts, "Studio\\Posta", conn.get());
        dialog->SetStartDirectory(QString::fromStdString(home.root().string()));
        return dialog;
    }

    // The kind is a button index: the tests use 0 for eml files, 1 for an Outlook Express store, 2
    // for an Outlook data file and 3 for mbox files. It works once per dialog, because the second
    // step disables the choice and hides btContinua.
    void continueWith(TFrmDlImportMsg& dialog, int kind)
    {
        dialog.edTipoImporta->Button(kind)->click();
        dialog.btContinua->click();
    }

    orv::test::TempHome home;
    std::unique_ptr<TMySQLClient> conn;
    TArAccount accounts;
    // Exists before any dialog does, so its count and positions run over the whole test, starting
    // with the first question asked.
    MessageBoxRecorder boxes;
};

TEST_F(ImportDialog, PassesTheWindowCheckAtBothSteps)
{
    auto dialog = open(1);
    showActive(*dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Importazione messaggi"));
    EXPECT_TRUE(orv::test::passesWindowCheck(*dialog, {.defaultButton = QStringLiteral("btContinua")}));
    continueWith(*dialog, 0);
    // btContinua is hidden by now, so it is no longer named as the expected default button.
    EXPECT_TRUE(orv::test::passesWindowCheck(*dialog));
}

// One target folder with the presets expected for it. The name becomes the suffix of the test, so
// it must be unique and hold only characters that GoogleTest accepts there.
struct KindCase {
    const char* name;
    int folder;
    int recvdSentIndex;   // -1: the outbox choice is shown instead
    bool subFolders;
};

class ImportDialogTargets : public ImportDialog, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ImportDialogTargets, DefaultsFollowTheTargetKind)
{
    const KindCase& c = GetParam();
    auto dialog = open(c.folder);
    // Qt reports isVisible() as true only when the ancestors are shown too, so the window has to
    // be up before the checks below.
    showActive(*dialog);
    continueWith(*dialog, 0);
    // Exactly one of the two groups is expected. Folder 3 has -1, so edRecvdSent must be hidden
    // and edInElaborazione shown at 0; folder 1 has 2, so edRecvdSent must be shown at 2 and the
    // other hidden.
    EXPECT_EQ(dialog->edRecvdSent->isVisible(), c.recvdSentIndex >= 0);
    EXPECT_EQ(dialog->edInElaborazione->isVisible(), c.recvdSentIndex < 0);
    if (c.recvdSentIndex >= 0)
        EXPECT_EQ(dialog->edRecvdSent->ItemIndex(), c.recvdSentIndex);
    else
        EXPECT_EQ(dialog->edInElaborazione->ItemIndex(), 0);
    EXPECT_EQ(dialog->edIncludiSubDir->isVisible(), c.subFolders);
    EXPECT_FALSE(dialog->edTipoImporta->isEnabled());
    EXPECT_TRUE(dialog->btConferma->isVisible());
    EXPECT_FALSE(dialog->btContinua->isVisible());
}

// Only the ordinary folder offers the subfolder option. The preset 1 of the inbox is what the mbox
// test later finds stored as RecvdSent 'R'.
INSTANTIATE_TEST_SUITE_P(Kinds, ImportDialogTargets, ::testing::Values(
    KindCase{"ordinary", 1, 2, true},
    KindCase{"inbox", 2, 1, false},
    KindCase{"outbox", 3, -1, false},
    KindCase{"sent", 4, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Going to the second step, whatever the source, the dialog keeps its size and place; its file
// list shows only what the chosen kind imports.
TEST_F(ImportDialog, TheSecondStepKeepsTheSizeAndListsTheKindsFiles)
{
    // The upper-case DUE.EML must be listed as well, so the extension is matched without regard to
    // case. Inbox has no extension and still counts as an mbox file, while Inbox.msf and note.txt
    // must appear in neither list.
    orv::test::writeFile(home.root() / "uno.eml", "Subject: uno\n\nx\n");
    orv::test::writeFile(home.root() / "DUE.EML", "Subject: due\n\ny\n");
    orv::test::writeFile(home.root() / "Inbox", "From a@b.it Thu Jan  1 00:00:00 2026\nSubject: tre\n\nz\n");
    orv::test::writeFile(home.root() / "Inbox.msf", "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
    orv::test::writeFile(home.root() / "note.txt", "appunti\n");
    struct Case {
        int kind;
        QStringList files;
    };
    for (const Case& c : {Case{0, {QStringLiteral("DUE.EML"), QStringLiteral("uno.eml")}},
                          Case{3, {QStringLiteral("Inbox")}}}) {
        // A new dialog for each kind, since the source cannot be changed after the first step.
        auto dialog = open(1);
        showActive(*dialog);
        const QRect before = dialog->geometry();
        continueWith(*dialog, c.kind);
        ASSERT_TRUE(dialog->FileListBox1->isVisible());
        EXPECT_EQ(dialog->geometry(), before) << c.kind;
        QStringList listed;
        for (int i = 0; i < dialog->FileListBox1->count(); ++i)
            listed.append(dialog->FileListBox1->item(i)->text());
        EXPECT_EQ(listed, c.files) << c.kind;
        EXPECT_TRUE(orv::test::passesWindowCheck(*dialog)) << c.kind;
    }
}

TEST_F(ImportDialog, MboxWithoutChosenFileKeepsTheDialogOpen)
{
    auto dialog = open(1);
    showActive(*dialog);
    continueWith(*dialog, 3);
    // No list entry has been selected, so the click must end in the error box and leave the dialog
    // open for another try.
    dialog->btConferma->click();
    EXPECT_EQ(boxes.lastText(), "Nessun file da importare selezionato.");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(ImportDialog, OutboxReadyToSendAsksOnceMore)
{
    orv::test::writeFile(home.root() / "a.eml", "Subject: uno\n\nx\n");
    auto dialog = open(3);
    showActive(*dialog);
    continueWith(*dialog, 0);
    // The outbox starts on button 0; moving to button 1 is what adds the second question.
    dialog->edInElaborazione->Button(1)->click();
    // Answers are used in order: yes to the usual confirmation, no to the extra one. The refusal
    // must stop the run before a row is written, hence the count of 0 below.
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDNO});
    dialog->btConferma->click();
    ASSERT_EQ(boxes.count(), 2u);
    // rfind() with position 0 can match only at the start, so this compares the beginning of the
    // text and leaves out the path that follows.
    EXPECT_EQ(boxes.shown()[0].text.rfind("Confermare importazione messaggi da \"", 0), 0u);
    EXPECT_EQ(boxes.shown()[1].text.rfind("Importando i messaggi come già elaborati", 0), 0u);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), "0");
}

TEST_F(ImportDialog, MboxRunEndsWithWarningAndSummary)
{
    orv::test::writeFile(home.root() / "posta.mbox",
                         "From a@b.it Thu Jan  1 00:00:00 2026\nSubject: uno\nDate: Tue, 5 Mar 2024 14:03:09 +0100\n\nx\n\n"
                         "From a@b.it Thu Jan  1 00:00:00 2026\nSubject: due\n\ny\n\n"
                         "From a@b.it\nSubject: tre\n\nz\n");
    auto dialog = open(2);
    showActive(*dialog);
    continueWith(*dialog, 3);
    const QList<QListWidgetItem*> files = dialog->FileListBox1->findItems(QStringLiteral("posta.mbox"), Qt::MatchExactly);
    ASSERT_EQ(files.size(), 1);
    dialog->FileListBox1->setCurrentItem(files.front());
    boxes.answer(MsgBoxAnswer::IDYES);
    dialog->btConferma->click();
    // The question, the date warning and the summary. Two messages lack a date, yet the warning
    // comes once for the whole run.
    ASSERT_EQ(boxes.count(), 3u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(boxes.shown()[1].text,
              "Trovati uno o più messaggi con data nulla: sono stati impostati con la data e ora corrente.");
    EXPECT_EQ(boxes.shown()[2].text, "Importati 3 messaggi nella cartella \"Studio\\Posta\".");
    EXPECT_EQ(boxes.shown()[2].flags, MsgBoxFlags::Information);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi WHERE IDCartella = 2 AND RecvdSent = 'R' AND IDAccount = 3"), "3");
}

TEST_F(ImportDialog, EmlTreeSummaryNamesTheSubFolders)
{
    orv::test::writeFile(home.root() / "eml" / "a.eml", "Subject: uno\nDate: Tue, 5 Mar 2024 14:03:09 +0100\n\nx\n");
    orv::test::writeFile(home.root() / "eml" / "vuoto.eml", "");
    orv::test::writeFile(home.root() / "eml" / "Clienti" / "b.EML", "Subject: due\nDate: Tue, 5 Mar 2024 14:03:09 +0100\n\ny\n");
    auto dialog = open(1);
    // Replaces the directory set by open(), so that the import starts in eml and Clienti is its
    // direct subfolder.
    dialog->SetStartDirectory(QString::fromStdString((home.root() / "eml").string()));
    showActive(*dialog);
    continueWith(*dialog, 0);
    // a.eml and vuoto.eml; b.EML lies one level down and is not listed, though the run reaches it
    // once subfolders are included.
    EXPECT_EQ(dialog->FileListBox1->count(), 2);
    dialog->edIncludiSubDir->setChecked(true);
    boxes.answer(MsgBoxAnswer::IDYES);
    dialog->btConferma->click();
    ASSERT_EQ(boxes.count(), 2u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_NE(boxes.shown()[0].text.find("(ATTENZIONE: saranno ricostruite anche le eventuali sottocartelle di"),
              std::string::npos);
    // Three files are read: the zero-byte vuoto.eml is counted as empty, which leaves 2 imported.
    // The singular count still uses the plural wording here.
    EXPECT_EQ(boxes.shown()[1].text, "Trovati 1 messaggi vuoti.\r\n\r\nImportati 2 messaggi nella cartella "
                                     "\"Studio\\Posta\" e nelle sue sottocartelle.");
    // Clienti was not among the folders inserted by SetUp(), so the import must have created it
    // under folder 1 and put b.EML there.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi m JOIN Cartelle c ON c.ID = m.IDCartella"
                        " WHERE c.Nome = 'Clienti' AND c.IDParent = 1"),
              "1");
}

TEST_F(ImportDialog, OutlookExpressFolderChosenFromTheStore)
{
    using dbxtest::DbxAttr;
    using dbxtest::DbxKind;
    using dbxtest::DbxWriter;
    const fs::path store = home.root() / "oe";
    DbxWriter folders(DbxKind::Folders);
    // The second text names the file that holds the messages of this folder and must match the one
    // written to the store below. The order of calls is fixed: addNode() takes what addRecord()
    // returns, and setRoot() takes what addNode() returns.
    const std::uint32_t inbox = folders.addRecord({DbxAttr::direct(0x80, 2), DbxAttr::direct(0x81, 1),
                                                   DbxAttr::text(0x02, "Posta in arrivo"),
                                                   DbxAttr::text(0x03, "Posta in arrivo.dbx"), DbxAttr::direct(0x87, 1)});
    folders.setRoot(folders.addNode(0, 0, {{inbox}}));
    folders.setItemCount(1);
    orv::test::writeFile(store / "Folders.dbx", folders.bytes());
    const std::string text = "Subject: da Outlook Express\r\nDate: Tue, 5 Mar 2024 14:03:09 +0100\r\n\r\ncorpo\r\n";
    DbxWriter messages(DbxKind::Messages);
    // The text goes in before its record, because the record stores the value returned here along
    // with the text length. The single size given equals the whole length, so the message is one
    // block.
    const std::uint32_t first = messages.addBlocks(text, {static_cast<std::uint32_t>(text.size())});
    const std::uint32_t record = messages.addRecord({DbxAttr::direct(0x80, 1), DbxAttr::direct(0x81, 1),
                                                     DbxAttr::u32(0x04, first),
                                                     DbxAttr::direct(0x91, static_cast<std::uint32_t>(text.size())),
                                                     DbxAttr::fileTime(0x12, 0x1F5BC000u, 0x01DAD5CBu)});
    messages.setRoot(messages.addNode(0, 0, {{record}}));
    messages.setItemCount(1);
    orv::test::writeFile(store / "Posta in arrivo.dbx", messages.bytes());

    auto dialog = open(1);
    // Stands in for the folder picker behind btSfoglia, so no system dialog opens.
    dialog->SetFolderChooser([&](QWidget*, const QString&) { return QString::fromStdString(store.string()); });
    showActive(*dialog);
    // The store dialog is modal: it is answered once it shows.
    QTimer answer;
    answer.setInterval(20);
    // continueWith() does not return while the store dialog runs its own event loop, so the timer
    // has to be started before it. A tick that finds no such dialog leaves the timer running and
    // the next one, 20 ms later, looks again.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* paths = qobject_cast<TFrmDlPathOExpress*>(QApplication::activeModalWidget());
        if (!paths)
            return;
        // Stopped before the clicks, so that no later tick can press the buttons a second time.
        answer.stop();
        paths->btSfoglia->click();
        paths->btConferma->click();
    });
    answer.start();
    continueWith(*dialog, 1);
    ASSERT_EQ(dialog->ListBoxFolders->count(), 1);
    EXPECT_EQ(dialog->ListBoxFolders->item(0)->text(), QStringLiteral("Posta in arrivo - 1 msg. presenti"));
    // With a single folder the import can be confirmed without selecting a row, whereas the
    // Outlook test selects one of two.
    EXPECT_TRUE(dialog->btConferma->isEnabled());
    boxes.answer(MsgBoxAnswer::IDYES);
    dialog->btConferma->click();
    ASSERT_EQ(boxes.count(), 2u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(boxes.shown()[0].text,
              "Confermare importazione messaggi da \"Posta in arrivo\" nella cartella \"Studio\\Posta\"?");
    EXPECT_EQ(boxes.shown()[1].text, "Importato 1 messaggio nella cartella \"Studio\\Posta\".");
    EXPECT_EQ(db.scalar("SELECT MsgSubject FROM Messaggi WHERE IDCartella = 1"), "da Outlook Express");
}

// --- The store folder dialog ------------------------------------------------------------------------

TEST(FormDlPathOExpress, Window)
{
    TFrmDlPathOExpress dialog;
    showActive(dialog);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Percorso archivi di Outlook Express"));
    EXPECT_TRUE(orv::test::passesWindowCheck(dialog));
    // The first choice is disabled here, so the group has to start on the second one.
    EXPECT_FALSE(dialog.rgTipoPath->Button(0)->isEnabled());
    EXPECT_EQ(dialog.rgTipoPath->ItemIndex(), 1);
}

TEST(FormDlPathOExpress, RequiresAPathAndEndsItWithASlash)
{
    MessageBoxRecorder boxes;
    TFrmDlPathOExpress dialog(nullptr, [](QWidget*, const QString&) { return QStringLiteral("/srv/posta oe"); });
    showActive(dialog);
    // The path is still empty: the dialog must refuse it, stay open and put the focus on the field
    // to fill in.
    dialog.btConferma->click();
    EXPECT_EQ(boxes.lastText(), "E' necessario specificare un percorso valido.");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), dialog.edOE_Directory);
    dialog.btSfoglia->click();
    dialog.btConferma->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The chooser returned the path without a final slash, and Path() adds it.
    EXPECT_EQ(dialog.Path(), QStringLiteral("/srv/posta oe/"));
}

TEST_F(ImportDialog, OutlookMailFolderChosenFromTheDataFile)
{
    using namespace psttest;
    InitIniFileName();
    PstWriter w;
    const std::uint32_t inbox = w.addFolder(w.ipmSubtree(), "Posta in arrivo", "IPF.Note");
    // A contacts folder, which must stay out of the list: the count of 2 further down covers only
    // the top folder and the mail folder.
    w.addFolder(w.ipmSubtree(), "Contatti", "IPF.Contact");
    PstMessage m;
    // The text under 0x0037 is found again as MsgSubject. For the recipient below, the display
    // name and not the address ends up in MsgTo.
    m.props = {text(0x0037, "da Outlook"), text(0x1000, "corpo"), text(0x0042, "Anna"), text(0x0065, "anna@esempio.it"),
               fileTime(0x0E06, fileTimeOf(2024, 3, 5, 13, 3, 9))};
    m.recipients = {{"Mario Rossi", "rossi@studio.it", 1}};
    w.addMessage(inbox, m);
    const fs::path file = home.root() / "Outlook.pst";
    w.write(file);

    {
        // With no source registered the third choice must be hidden. This dialog is gone before
        // the source is set, and the next one is opened afterwards to show the choice.
        auto hidden = open(1);
        EXPECT_TRUE(hidden->edTipoImporta->Button(2)->isHidden()) << "no source of the mail program";
    }
    int asked = 0;
    // Takes the place of the file prompt and counts its calls. The callback holds references to
    // asked and file, so both must outlive the source.
    orv::mail::TPstOutlookSource source([&](QWidget*, const AnsiString&) {
        ++asked;
        return AnsiString(file.string());
    });
    SetOutlookSource(&source);
    auto dialog = open(1);
    showActive(*dialog);
    EXPECT_FALSE(dialog->edTipoImporta->Button(2)->isHidden());
    continueWith(*dialog, 2);
    EXPECT_EQ(asked, 1) << "no file set yet";
    ASSERT_EQ(dialog->ListBoxFolders->count(), 2) << "the top of the personal folders, then the mail folder";
    EXPECT_EQ(dialog->ListBoxFolders->item(1)->text(), QStringLiteral("Posta in arrivo - 1 msg. presenti"));
    EXPECT_TRUE(orv::test::passesWindowCheck(*dialog));
    // Row 0 is the top of the personal folders; the message was added to the folder in row 1.
    dialog->ListBoxFolders->setCurrentRow(1);
    boxes.answer(MsgBoxAnswer::IDYES);
    dialog->btConferma->click();
    // The source is a local object, so its pointer is withdrawn once the run is over and before
    // the next ASSERT_EQ, which leaves the test when it fails.
    SetOutlookSource(nullptr);
    ASSERT_EQ(boxes.count(), 2u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(boxes.shown()[0].text,
              "Confermare importazione messaggi da \"Posta in arrivo\" nella cartella \"Studio\\Posta\"?\r\n\r\n"
              "ATTENZIONE: se sono presenti in Outlook e-mail collegate a Lumaq si consiglia vivamente, prima di "
              "procedere, di fare una copia completa, inclusi i documenti, degli archivi di Lumaq");
    EXPECT_EQ(boxes.shown()[1].text, "Importato 1 messaggio nella cartella \"Studio\\Posta\".\r\n\r\nATTENZIONE: se "
                                     "presente, ricordarsi di disinstallare da Outlook il plugin per collegare le e-mail a Lumaq");
    EXPECT_EQ(db.scalar("SELECT MsgSubject FROM Messaggi WHERE IDCartella = 1"), "da Outlook");
    EXPECT_EQ(db.scalar("SELECT MsgTo FROM Messaggi WHERE IDCartella = 1"), "Mario Rossi");
    EXPECT_FALSE(source.IsLoggedOn()) << "the file is closed after the run";
}

} // namespace
