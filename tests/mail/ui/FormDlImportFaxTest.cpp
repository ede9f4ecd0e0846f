/*
 * Drives the dialog that imports fax TIFF files into a mail folder, either from a directory or
 * from a single file. The fixture creates four folders of different kinds, and each test opens the
 * dialog on one of them by ID. Layout tests switch between the two sources and compare what is
 * visible and how large the window is. Import tests write files under a temporary home, queue
 * replies for the message boxes, click the continue button, and then check the boxes and the rows
 * stored.
 */
#include "FormDlImportFax.h"

#include "BXRadioGroup.h"
#include "DialogChecks.h"
#include "FatalErrorRecorder.h"
#include "MessageBoxRecorder.h"
#include "ServerFixture.h"
#include "TempHome.h"
#include "TiffFixtures.h"
#include "WindowCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace orv::test::maildialogs;
using orv::test::MessageBoxRecorder;
namespace fs = std::filesystem;

namespace {

// Returns the bytes of a one-page TIFF, ready to be written to disk as a valid fax.
std::string smallTiff()
{
    return orv::test::makeTiff({orv::test::normalPage(1)});
}

class FaxImportDialog : public ServerFixture {
protected:
    void SetUp() override
    {
        conn = orv::test::connectClient(db);
        // The folders differ in Tipo, and their IDs 1 to 4 are what the tests pass to open().
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (1, 'Fax', 0, ' ', '9'),"
                " (2, 'In entrata', 0, 'I', '1'), (3, 'In uscita', 0, 'O', '2'), (4, 'Inviati', 0, 'S', '3');"
                "UPDATE Sistema SET LastID_Cartelle = 10");
    }

    // The caller owns the dialog, and as a local of the test it is destroyed before the fixture's
    // client that it uses. The path text is the same for every ID, so messages name "Studio\Fax"
    // even when folder 4 is the target.
    std::unique_ptr<TFrmDlImportFax> open(int folder)
    {
        auto dialog = std::make_unique<TFrmDlImportFax>(folder, nullptr, TArAccount{}, "Studio\\Fax", conn.get());
        // Starting in the temporary home keeps the lists independent of the machine's own files. A
        // test may set another directory before showing the dialog.
        dialog->SetStartDirectory(QString::fromStdString(home.root().string()));
        return dialog;
    }

    orv::test::TempHome home;
    std::unique_ptr<TMySQLClient> conn;
    MessageBoxRecorder boxes;
};

TEST_F(FaxImportDialog, PassesTheWindowCheckForBothKinds)
{
    auto dialog = open(1);
    showActive(*dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Importazione fax"));
    EXPECT_EQ(dialog->lbDestPath->text(), QStringLiteral("Studio\\Fax"));
    EXPECT_TRUE(orv::test::passesWindowCheck(*dialog, {.defaultButton = QStringLiteral("btContinua")}));
    // Button 1 is the single-file choice and button 0 the folder choice.
    dialog->edTipoImporta->Button(1)->click();
    EXPECT_FALSE(dialog->DirectoryListBox1->isVisible());
    EXPECT_FALSE(dialog->edIncludiSubDir->isVisible());
    // Hiding the lists must not take the focus away from the button just pressed.
    EXPECT_EQ(QApplication::focusWidget(), dialog->edTipoImporta->Button(1));
    dialog->edTipoImporta->Button(0)->click();
    EXPECT_TRUE(dialog->DirectoryListBox1->isVisible());
    EXPECT_TRUE(dialog->edIncludiSubDir->isVisible());
}

// The single-file choice hides the folder lists and the dialog closes up around the rest, keeping its
// place; the folder choice gives the lists back at the size they had.
TEST_F(FaxImportDialog, TheSingleFileChoiceLeavesNoEmptyArea)
{
    auto dialog = open(1);
    showActive(*dialog);
    const QRect folders = dialog->geometry();
    dialog->edTipoImporta->Button(1)->click();
    // On a screen too short for the lists the dialog was already smaller than the rest needs.
    ASSERT_TRUE(orv::test::waitUntil([&] { return dialog->height() <= dialog->layout()->sizeHint().height(); }));
    // Equal heights are accepted, because on a short screen there may be nothing left to close up.
    EXPECT_LE(dialog->height(), folders.height());
    EXPECT_EQ(dialog->geometry().topLeft(), folders.topLeft());
    EXPECT_TRUE(orv::test::passesWindowCheck(*dialog, {.defaultButton = QStringLiteral("btContinua")}));
    dialog->edTipoImporta->Button(0)->click();
    ASSERT_TRUE(orv::test::waitUntil([&] { return dialog->size() == folders.size(); }));
}

// A target folder and the defaults expected for it: the selected edRecvdSent entry and whether the
// subfolder option is shown.
struct TargetCase {
    const char* name;
    int folder;
    int recvdSentIndex;
    bool subFolders;
};

class FaxImportDialogTargets : public FaxImportDialog, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(FaxImportDialogTargets, DefaultsFollowTheTargetKind)
{
    const TargetCase& c = GetParam();
    auto dialog = open(c.folder);
    showActive(*dialog);
    EXPECT_EQ(dialog->edRecvdSent->ItemIndex(), c.recvdSentIndex);
    EXPECT_EQ(dialog->edIncludiSubDir->isVisible(), c.subFolders);
    // The file list is there to be looked at, not to choose from, whatever the target.
    EXPECT_FALSE(dialog->FileListBox1->isEnabled());
    EXPECT_FALSE(dialog->btConferma->isVisible());
}

// Only the ordinary folder offers subfolders. The sent folder selects entry 0, which the
// single-file test below sees stored as 'S'.
INSTANTIATE_TEST_SUITE_P(Kinds, FaxImportDialogTargets, ::testing::Values(
    TargetCase{"ordinary", 1, 2, true},
    TargetCase{"inbox", 2, 1, false},
    TargetCase{"outbox", 3, 2, false},
    TargetCase{"sent", 4, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaxImportDialog, FolderRunAsksImportsAndSummarises)
{
    const fs::path dir = home.root() / "fax";
    orv::test::writeFile(dir / "a.tif", smallTiff());
    orv::test::writeFile(dir / "b.TIFF", smallTiff());
    orv::test::writeFile(dir / "c.tif", "non un fax");
    orv::test::writeFile(dir / "nota.txt", "x");
    orv::test::writeFile(dir / "sotto" / "d.tif", smallTiff());
    auto dialog = open(1);
    dialog->SetStartDirectory(QString::fromStdString(dir.string()));
    showActive(*dialog);
    // The three are a.tif, b.TIFF and c.tif: the filter accepts both extensions in either case and
    // does not look at the content. nota.txt is left out, and d.tif lies one level down.
    EXPECT_EQ(dialog->FileListBox1->count(), 3);
    dialog->edIncludiSubDir->setChecked(true);

    // Answering No must write nothing and leave the dialog open, so the same dialog is used again
    // for the second attempt.
    boxes.answer(MsgBoxAnswer::IDNO);
    dialog->btContinua->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), "0");

    // Forgets the refused question, so the count and the indexes below refer to the second click
    // alone.
    boxes.clear();
    boxes.answer(MsgBoxAnswer::IDYES);
    dialog->btContinua->click();
    ASSERT_EQ(boxes.count(), 2u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(boxes.shown()[0].text,
              "Confermare importazione fax da \"" + dir.string() + "\" nella cartella \"Studio\\Fax\"?\r\n"
              "(ATTENZIONE: saranno ricostruite anche le eventuali sottocartelle di \"" + dir.string() +
              "\" con tutti i messaggi in esse inclusi)");
    // Three are imported: a.tif, b.TIFF and, through the subfolder option, sotto/d.tif. The one
    // invalid file is c.tif, whose content is plain text; nota.txt is not counted at all.
    EXPECT_EQ(boxes.shown()[1].text, "Importati 3 fax nella cartella \"Studio\\Fax\" e nelle sue sottocartelle. "
                                     "(1 file non validi ignorati)");
    EXPECT_EQ(boxes.shown()[1].flags, MsgBoxFlags::Information);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(dialog->Imported());
    // IDFax > 0 checks that each imported message is linked to a fax document.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi WHERE MsgTipo = 'F' AND IDFax > 0"), "3");
}

TEST_F(FaxImportDialog, SingleFileCancelledKeepsTheDialogOpen)
{
    const fs::path file = home.root() / "uno.tif";
    orv::test::writeFile(file, smallTiff());
    auto dialog = open(4);
    showActive(*dialog);
    dialog->edTipoImporta->Button(1)->click();
    QString answer;
    // Replaces the file picker. The answer is captured by reference, so assigning it later changes
    // what the second click receives; left unset, it acts as a cancelled choice and no question is
    // asked.
    dialog->SetFileChooser([&](QWidget*) { return answer; });
    dialog->btContinua->click();
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(dialog->isVisible());

    answer = QString::fromStdString(file.string());
    boxes.answer(MsgBoxAnswer::IDYES);
    dialog->btContinua->click();
    EXPECT_EQ(boxes.lastText(), "Importato 1 fax nella cartella \"Studio\\Fax\".");
    // "S4" joins the two columns: 'S' from the default of the sent folder and 4 for its ID.
    EXPECT_EQ(db.scalar("SELECT CONCAT(RecvdSent, IDCartella) FROM Messaggi"), "S4");
}

// The trigger counts the rows already present: the first insert sees 0 and passes, the second sees
// 1 and fails with 'guasto'. Two valid files are therefore enough to get one success followed by
// one failure.
TEST_F(FaxImportDialog, AFailureStopsTheRunInTheDialogAndKeepsWhatWasImported)
{
    // The second message row meets a database error (as a lost connection would).
    db.exec("CREATE TRIGGER guasto BEFORE INSERT ON Messaggi FOR EACH ROW "
            "IF (SELECT COUNT(*) FROM Messaggi) >= 1 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guasto'; END IF");
    const fs::path dir = home.root() / "fax";
    orv::test::writeFile(dir / "a.tif", smallTiff());
    orv::test::writeFile(dir / "b.tif", smallTiff());
    orv::test::FatalErrorRecorder fatal;
    auto dialog = open(1);
    dialog->SetStartDirectory(QString::fromStdString(dir.string()));
    showActive(*dialog);
    boxes.answer(MsgBoxAnswer::IDYES);
    dialog->btContinua->click();
    // The error must be reported by the dialog itself and not reach the fatal error handler.
    EXPECT_FALSE(fatal.reached()) << fatal.textUtf8();
    ASSERT_EQ(boxes.count(), 2u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(boxes.shown()[1].flags, MsgBoxFlags::Error);
    EXPECT_NE(boxes.lastText().find("guasto"), std::string::npos);
    // The summary comes last, after a blank line, so the user learns what was imported before the
    // error.
    EXPECT_TRUE(boxes.lastText().ends_with("\r\n\r\nImportato 1 fax nella cartella \"Studio\\Fax\".")) << boxes.textsUtf8()[1];
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->btContinua->isEnabled());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), "1");
    // The document of the failed message does not stay behind.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Fax"), "1");
}

} // namespace
