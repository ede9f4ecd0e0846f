/*
 * Runs the dialog that links an e-mail message to a document in a Lumaq archive, and checks its
 * fields, its message boxes and the records it hands back. A test may first change the two sample
 * archives; install() then writes them and the start INI to a temporary home, and the dialog built
 * afterwards reads them from there. Answers to questions are queued in the MessageBoxRecorder
 * before the call that asks them, and callbacks stand in for the folder and case pickers, so
 * nothing waits for a user. Closing is tested by calling FormCloseQuery directly with the result a
 * button would give, except in the EditDocDialog test, which goes through the modal dialog.
 */
#include "FormDlLumaqEditDoc.h"

#include "CaseText.h"
#include "DocLinkID.h"
#include "LumaqLib.h"
#include "LumaqArchive.h"
#include "MessageBoxRecorder.h"
#include "BXLibFolders.h"
#include "TempHome.h"
#include "Waits.h"
#include "WindowCheck.h"
#include "WindowDriving.h"
#include "XbaseKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using orv::test::fill;
using orv::test::LumaqArchive;
using orv::test::LumaqCode;
using orv::test::lumaqId;
using orv::test::MessageBoxRecorder;
using orv::test::readFile;
using orv::test::TempHome;
using orv::test::waitUntil;
using orv::test::writeFile;

namespace {

// Expected as the beginning of the box text: LimitedCase compares with rfind(message, 0), so
// whatever the dialog adds after the line break is not checked.
const std::string firstLongMessage =
    "Il messaggio selezionato risulta collegato con degli archivi non validi o non disponibili oppure il "
    "collegamento a questo messaggio è stato eliminato dall'interno di Lumaq: \r\n";
// Expected for a link without a document ID; it lacks the clause about a link deleted from within
// Lumaq.
const std::string secondLongMessage =
    "Il messaggio selezionato risulta collegato con degli archivi non validi o non disponibili:\r\n";

// Holds two archives with the same tables, so that tests about choosing an archive differ by path
// and archive ID alone.
class EditDoc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Maps the Windows path C:\Lumaq to a folder of the temporary home. Through it the INI
        // entry C:\Lumaq\Studio reaches the files that `studio` writes under lumaq/Studio.
        writeFile(home.etc() / "machine.ini", "[PathMap]\r\nC:\\Lumaq=" + (home.root() / "lumaq").string() + "\r\n");
        for (LumaqArchive* a : {&studio, &altro}) {
            a->cases = {{"P1", "12", "", "2024", "Rossi contro Bianchi", "001"}};
            a->studi = {{"001", "Studio Roma", ""}};
            a->operatori = {{"AB", "Anna Bianchi", ""}, {"CD", "Carlo Dini", ""}};
            // The second motive has type X, and the dialog is expected to leave it out of its
            // list.
            a->motivi = {{"RIC", "Ricorso", "R"}, {"XXX", "Interno", "X"}};
        }
        // Document 42 exists in `studio` alone. link42() points to it, and a link to number 99
        // finds nothing.
        studio.documents = {{lumaqId(42), "\\Rossi", "Ricorso.tif", "Ricorso", "P1", "20240105"}};
        studio.counters = {{"ADCM", 42}};
        // The folder tests create their sub-folders below this one and expect the picker to be
        // given it as its root.
        fs::create_directories(studio.docFolder());
        // This source is set for the whole program, not for the fixture, so TearDown has to take
        // it out again.
        SetCaseTextSource(&lumaqCaseTextSource());
    }
    // Runs before the members are destroyed, so the temporary home still exists here. Without
    // these two calls the case text source and the archive list would carry over into the next
    // test.
    void TearDown() override
    {
        SetCaseTextSource(nullptr);
        RefreshArchiviList();
    }

    // The dialog stores its preferences here too, so tests read them back through the same path.
    [[nodiscard]] fs::path ini() const { return GetUserDataFolder() / "LQStart.INI"; }
    // Writes the archives and the start INI: the studio (and the second archive when asked), then
    // `prefs` as lines of [ParametriGenerali].
    void install(bool two = false, const std::string& prefs = {})
    {
        // Both archives go to disk each time; `two` decides only whether the INI lists the second.
        // Changes to `studio` or `altro` must be made before this call, or they stay in memory and
        // the dialog does not see them.
        studio.write();
        altro.write();
        std::string text = "[DBPaths]\r\nStudio=C:\\Lumaq\\Studio\r\n";
        if (two)
            text += "Altro=C:\\Lumaq\\Altro\r\n";
        if (!prefs.empty())
            text += "[ParametriGenerali]\r\n" + prefs;
        writeFile(ini(), text);
        // Comes last, because the list has to be rebuilt from the INI just written.
        RefreshArchiviList();
    }
    // AB12CD34 is the ID `studio` has when built without one, as opposed to the EF56GH78 given to
    // `altro`.
    [[nodiscard]] static std::string link42() { return JoinDocLinkID("AB12CD34", lumaqId(42)); }

    // Must be declared before the archives: members are built in the order of declaration, and
    // both archive paths start from home.root().
    TempHome home;
    LumaqArchive studio{home.root() / "lumaq" / "Studio"};
    LumaqArchive altro{home.root() / "lumaq" / "Altro", "EF56GH78"};
    // Takes the message boxes for as long as the fixture lives, including those raised while a
    // dialog is being built.
    MessageBoxRecorder boxes;
};

TEST_F(EditDoc, OneArchiveIsPreselectedWithItsTables)
{
    install();
    TFrmDlLumaqEditDoc dialog("", "", "", "20250407", true);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Collega a Lumaq"));
    EXPECT_EQ(dialog.edDBPath->currentIndex(), 0);
    // The lists carry one extra entry at the top: one studio gives 2, two people give 3. The
    // single studio is selected at once, while the list of people stays on its first entry.
    EXPECT_EQ(dialog.edDCMStudio->count(), 2);
    EXPECT_EQ(dialog.edDCMStudio->currentText(), QStringLiteral("Studio Roma"));
    EXPECT_EQ(dialog.edDCMResp->count(), 3);
    EXPECT_EQ(dialog.edDCMResp->currentIndex(), 0);
    ASSERT_EQ(dialog.edDCMMot->count(), 2);
    EXPECT_EQ(dialog.edDCMMot->itemText(1), QStringLiteral("Ricorso"));
    // The last constructor argument decides the origin: true checks "inviato", false checks
    // "ricevuto".
    EXPECT_TRUE(dialog.rbInviato->isChecked());
    // The texts in angle brackets are working values and not just hints. If left alone they pass
    // the checks on closing and arrive unchanged in NewRec.
    EXPECT_EQ(dialog.edDCMFolder->text(), QStringLiteral("<cartella predefinita>"));
    EXPECT_EQ(dialog.edDCMDescr->currentText(), QStringLiteral("<come da oggetto>"));
    EXPECT_EQ(dialog.edDCMNome->currentText(), QStringLiteral("<calcolato automaticamente>"));
    EXPECT_FALSE(dialog.edDCMNome->isEnabled());
    EXPECT_TRUE(dialog.btConferma->isEnabled());
    EXPECT_EQ(dialog.btConferma->text(), QStringLiteral("&Collega"));
    EXPECT_FALSE(dialog.btSvuota->isEnabled());
    EXPECT_EQ(dialog.btAnnulla->text(), QStringLiteral("&Non collegare"));
    EXPECT_FALSE(dialog.Limited());
    EXPECT_EQ(boxes.count(), 0u);
}

// `prefs` holds lines for [ParametriGenerali]. `selected` is the expected index in edDBPath: 0 for
// Studio, 1 for Altro, -1 for no choice.
struct RememberCase {
    const char* name;
    std::string prefs;
    int selected;
};

class EditDocRemembered : public EditDoc, public ::testing::WithParamInterface<RememberCase> {};

// With two archives listed neither is preselected for being the only one, so the remembered path
// alone can select. Without a selection the confirm button stays disabled.
TEST_P(EditDocRemembered, ArchiveIsMatchedCaseBlind)
{
    install(true, GetParam().prefs);
    TFrmDlLumaqEditDoc dialog("", "", "", "", false);
    EXPECT_EQ(dialog.edDBPath->currentIndex(), GetParam().selected);
    EXPECT_EQ(dialog.btConferma->isEnabled(), GetParam().selected >= 0);
}

// The first case differs from the listed path in letter case and has a blank at the end, yet
// selects Altro. The second has a listed path but lacks LQMailDBPathSave=S, so the path is
// ignored. The third remembers a path the INI does not list.
INSTANTIATE_TEST_SUITE_P(Prefs, EditDocRemembered, ::testing::Values(
    RememberCase{"case_blind", "LQMailDBPath=c:\\lumaq\\ALTRO \r\nLQMailDBPathSave=S\r\n", 1},
    RememberCase{"not_ticked", "LQMailDBPath=C:\\Lumaq\\Altro\r\n", -1},
    RememberCase{"not_listed", "LQMailDBPath=C:\\Lumaq\\Terzo\r\nLQMailDBPathSave=S\r\n", -1},
    RememberCase{"none", "", -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditDoc, TypedCodeSelectsThePaddedPerson)
{
    install();
    TFrmDlLumaqEditDoc dialog("", "", "", "", true);
    // Typed "ab" turns into "AB" and must still find the person, although the record holds the
    // code with a trailing blank, as "AB " in NewRec.DCMRESP shows.
    fill(dialog.edDCMRespCod, QStringLiteral("ab"));
    EXPECT_EQ(dialog.edDCMRespCod->text(), QStringLiteral("AB"));
    EXPECT_EQ(dialog.edDCMResp->currentText(), QStringLiteral("Anna Bianchi"));
    // A code nobody has puts the list back on its first entry instead of keeping Anna Bianchi.
    fill(dialog.edDCMRespCod, QStringLiteral("zz"));
    EXPECT_EQ(dialog.edDCMResp->currentIndex(), 0);
    // The link between the two fields works the other way as well: entry 2 writes its code without
    // padding, and entry 0 clears the code field.
    dialog.edDCMResp->setCurrentIndex(2);
    EXPECT_EQ(dialog.edDCMRespCod->text(), QStringLiteral("CD"));
    dialog.edDCMResp->setCurrentIndex(0);
    EXPECT_EQ(dialog.edDCMRespCod->text(), QString());
}

// iddb, idpra and idlq are the first three constructor arguments: archive ID, case ID and link ID.
// `message` is the beginning of the expected box.
struct LimitedCase {
    const char* name;
    std::string iddb, idpra, idlq;
    std::string message;
};

class EditDocLimited : public EditDoc, public ::testing::WithParamInterface<LimitedCase> {};

// A link that cannot be resolved opens the dialog in a limited state, where the archive is locked
// and confirming is disabled, leaving a choice between removing the link and cancelling.
TEST_P(EditDocLimited, OnlyRemovesTheLink)
{
    const LimitedCase& c = GetParam();
    install();
    TFrmDlLumaqEditDoc dialog(c.iddb, c.idpra, c.idlq, "", true);
    // The box comes from the constructor, before the dialog is shown.
    ASSERT_EQ(boxes.count(), 1u) << boxes.textsUtf8().front();
    // rfind with position 0 can match only at the very start, so this tests how the text begins.
    EXPECT_EQ(boxes.lastText().rfind(c.message, 0), 0u) << boxes.textsUtf8().front();
    EXPECT_TRUE(dialog.Limited());
    EXPECT_FALSE(dialog.edDBPath->isEnabled());
    EXPECT_FALSE(dialog.btConferma->isEnabled());
    EXPECT_TRUE(dialog.btSvuota->isEnabled());
    EXPECT_EQ(dialog.btAnnulla->text(), QStringLiteral("&Annulla"));
    // Removing asks once, then closes.
    boxes.answer(MsgBoxAnswer::IDYES);
    // One Yes is queued. A second yes/no question would get the recorder's default answer, No, and
    // the result would be false.
    EXPECT_TRUE(dialog.FormCloseQuery(TFrmDlLumaqEditDoc::RemoveLink));
}

// In the first case the archive is found but has no document 99. In the others ZZ99ZZ99 belongs to
// no listed archive; the last one passes no link ID and therefore expects the shorter message.
INSTANTIATE_TEST_SUITE_P(Links, EditDocLimited, ::testing::Values(
    LimitedCase{"vanished_document", "AB12CD34", "P1", JoinDocLinkID("AB12CD34", lumaqId(99)), firstLongMessage},
    LimitedCase{"unlisted_archive_of_a_link_id", "ZZ99ZZ99", "", JoinDocLinkID("ZZ99ZZ99", lumaqId(42)),
                firstLongMessage},
    LimitedCase{"old_style_link_to_an_unlisted_archive", "ZZ99ZZ99", "P1", "", secondLongMessage}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditDoc, AnOldStyleLinkKeepsItsCase)
{
    install(true);
    // An old-style link names the archive and the case but no document. The archive ID selects
    // entry 0 even though two are listed, and both archive and case are then locked. The button
    // still says "Collega" because there is no document to edit yet.
    TFrmDlLumaqEditDoc dialog("AB12CD34", "P1", "", "", true);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(dialog.edDBPath->currentIndex(), 0);
    EXPECT_FALSE(dialog.edDBPath->isEnabled());
    EXPECT_FALSE(dialog.Limited());
    EXPECT_EQ(dialog.edDCMIDPra->text(), QStringLiteral("12/2024 - Rossi contro Bianchi"));
    EXPECT_FALSE(dialog.btCercaPratica->isEnabled());
    EXPECT_EQ(dialog.NewRec.DCMIDPRA, "P1");
    EXPECT_EQ(dialog.btConferma->text(), QStringLiteral("&Collega"));
}

TEST_F(EditDoc, ALinkedDocumentOpensForEditing)
{
    install();
    TFrmDlLumaqEditDoc dialog("AB12CD34", "P1", link42(), "", true);
    EXPECT_EQ(boxes.count(), 0u);
    // OrigRec holds the record as read from the archive; it stays empty when no document is
    // linked.
    EXPECT_EQ(dialog.OrigRec.DCMID, lumaqId(42));
    EXPECT_EQ(dialog.btConferma->text(), QStringLiteral("&Salva"));
    EXPECT_TRUE(dialog.btSvuota->isEnabled());
    EXPECT_EQ(dialog.btAnnulla->text(), QStringLiteral("&Annulla"));
    // The name is shown without its extension: the record has Ricorso.tif.
    EXPECT_EQ(dialog.edDCMNome->currentText(), QStringLiteral("Ricorso"));
    EXPECT_EQ(dialog.edDCMFolder->text(), QStringLiteral("\\Rossi"));
    EXPECT_EQ(dialog.edDCMDescr->currentText(), QStringLiteral("Ricorso"));
    EXPECT_FALSE(dialog.btCercaPratica->isEnabled());
    // For a document already linked, neither the case nor the folder can be chosen again.
    EXPECT_FALSE(dialog.btDCMFolder->isEnabled());
    // The Part's own captions share letters while editing; those pairs alone are allowed.
    dialog.show();
    EXPECT_TRUE(orv::test::passesWindowCheck(
        dialog, {.allowedClashes = {{QStringLiteral("&Salva"), QStringLiteral("riproponi lo &studio")},
                                    {QStringLiteral("&Annulla"), QStringLiteral("riproponi la cartella &archivi")}},
                 .firstFocus = QStringLiteral("edDCMRespCod")}));
}

TEST_F(EditDoc, RemovingChargedServicesAsksTwice)
{
    // A service points to its document by "D" followed by the document ID. It must be set before
    // install() to reach the disk.
    studio.services = {"D" + lumaqId(42)};
    install();
    TFrmDlLumaqEditDoc dialog("AB12CD34", "", link42(), "", true);
    // Yes to the removal, then No to the warning about charged services: the second answer alone
    // must keep the dialog open.
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDNO});
    EXPECT_FALSE(dialog.FormCloseQuery(TFrmDlLumaqEditDoc::RemoveLink));
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, "Rimuovere il collegamento ed il file della e-mail da Lumaq?");
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::YesNo);
    EXPECT_EQ(boxes.shown()[1].text, "Per questa e-mail risultano presenti prestazioni addebitate che NON saranno "
                                     "eliminate.\r\nProseguire comunque?");
    // Emptying the recorder makes the next count start from zero.
    boxes.clear();
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    EXPECT_TRUE(dialog.FormCloseQuery(TFrmDlLumaqEditDoc::RemoveLink));
    boxes.clear();
    // No to the first question ends the matter, so the warning must not appear and the count stays
    // at one.
    boxes.answer(MsgBoxAnswer::IDNO);
    EXPECT_FALSE(dialog.FormCloseQuery(TFrmDlLumaqEditDoc::RemoveLink));
    EXPECT_EQ(boxes.count(), 1u);
}

TEST_F(EditDoc, LastUsedFolderPolicyFollowsTheOrigin)
{
    // Type U stands at entry 2 of the policy list, the one that proposes the last folder used.
    // Received and sent messages each have a folder of their own.
    install(false, "LQMailFolderIniSaveTipo=U\r\nLQMailFolderIniSaveIn=\\Clienti\r\nLQMailFolderIniSaveOut=\\Inviati\r\n");
    TFrmDlLumaqEditDoc dialog("", "", "", "", false);
    EXPECT_EQ(dialog.edFolderIniSaveTipo->currentIndex(), 2);
    EXPECT_TRUE(dialog.rbRicevuto->isChecked());
    EXPECT_EQ(dialog.edDCMFolder->text(), QStringLiteral("\\Clienti"));
    dialog.rbInviato->click();
    EXPECT_EQ(dialog.edDCMFolder->text(), QStringLiteral("\\Inviati"));
    // Entry 1 proposes an empty folder, which closing with OK would refuse; entry 0 brings back
    // the default text.
    dialog.edFolderIniSaveTipo->setCurrentIndex(1);
    EXPECT_EQ(dialog.edDCMFolder->text(), QString());
    dialog.edFolderIniSaveTipo->setCurrentIndex(0);
    EXPECT_EQ(dialog.edDCMFolder->text(), QStringLiteral("<cartella predefinita>"));

    // A received message linked in a chosen sub-folder is remembered under "In".
    fs::create_directories(studio.docFolder() / "Pratiche" / "Rossi");
    dialog.edFolderIniSaveTipo->setCurrentIndex(2);
    dialog.rbRicevuto->click();
    // The picker returns a full path on disk. The dialog has to cut off the documents folder and
    // turn the slashes, so that .../Pratiche/Rossi becomes \Pratiche\Rossi.
    dialog.RunChooseFolder = [&](const QString&, QString& folder) {
        folder = QString::fromStdString((studio.docFolder() / "Pratiche" / "Rossi").string());
        return true;
    };
    dialog.btDCMFolderClick();
    EXPECT_EQ(dialog.edDCMFolder->text(), QStringLiteral("\\Pratiche\\Rossi"));
    boxes.answer(MsgBoxAnswer::IDYES);
    ASSERT_TRUE(dialog.FormCloseQuery(QDialog::Accepted)) << boxes.textsUtf8().back();
    TLQMailPrefs prefs;
    ASSERT_TRUE(ReadLQMailPrefs(ini(), prefs));
    // The message is a received one, so the new folder replaces \Clienti, while the folder for
    // sent messages keeps its old value.
    EXPECT_EQ(prefs.FolderIn, "\\Pratiche\\Rossi");
    EXPECT_EQ(prefs.FolderOut, "\\Inviati");
}

TEST_F(EditDoc, OkChecksInOrderAndWritesPreferencesOnlyWhenConfirmed)
{
    // Makes the responsible person mandatory, which gives the series of refusals below its first
    // step.
    studio.respRequired = "S";
    install(false, "LQMailStudioSave=S\r\n");
    TFrmDlLumaqEditDoc dialog("", "", "", "", true);
    dialog.show();
    // Expects exactly one error box and the focus on the field at fault. Focus may arrive late,
    // hence the wait, and it is not demanded when the dialog is not the active window.
    const auto refusedWith = [&](const char* text, QWidget* field) {
        boxes.clear();
        EXPECT_FALSE(dialog.FormCloseQuery(QDialog::Accepted));
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.lastText(), text);
        EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field || !dialog.isActiveWindow(); }));
    };
    refusedWith("Il responsabile è un campo obbligatorio", dialog.edDCMResp);
    dialog.edDCMResp->setCurrentIndex(1);
    // Qt does not let the checked button of an exclusive group be unchecked. Exclusivity is
    // switched off for a moment to reach the state with no origin chosen.
    dialog.rbInviato->setAutoExclusive(false);
    dialog.rbInviato->setChecked(false);
    dialog.rbInviato->setAutoExclusive(true);
    refusedWith("L'origine è un campo obbligatorio", dialog.rbInviato);
    dialog.rbRicevuto->click();
    // Entry 1 empties the folder, which provokes the next refusal; entry 0 then restores an
    // accepted value.
    dialog.edFolderIniSaveTipo->setCurrentIndex(1);
    refusedWith("La cartella è un campo obbligatorio", dialog.edDCMFolder);
    dialog.edFolderIniSaveTipo->setCurrentIndex(0);
    // Blanks alone count as an empty description.
    dialog.edDCMDescr->setEditText(QStringLiteral("  "));
    refusedWith("La descrizione è un campo obbligatorio", dialog.edDCMDescr);
    // Characters such as ":", "/" and "?" are allowed in a description and must reach NewRec
    // unchanged.
    dialog.edDCMDescr->setEditText(QStringLiteral("Offerta: 3/4?"));
    dialog.edDCMNome->setEditText(QString());
    refusedWith("Il nome è un campo obbligatorio", dialog.edDCMNome);
    dialog.edDCMNome->setEditText(QStringLiteral("<calcolato automaticamente>"));

    // The INI is compared before and after a No, since preferences may be written only once the
    // question is confirmed.
    const std::string before = readFile(ini());
    boxes.clear();
    boxes.answer(MsgBoxAnswer::IDNO);
    EXPECT_FALSE(dialog.FormCloseQuery(QDialog::Accepted));
    EXPECT_EQ(boxes.lastText(), "Collegare a Lumaq il messaggio selezionato?");
    EXPECT_EQ(readFile(ini()), before);

    boxes.answer(MsgBoxAnswer::IDYES);
    ASSERT_TRUE(dialog.FormCloseQuery(QDialog::Accepted));
    // Paths are handed back in the Windows form of the INI, not as the mapped folder on disk.
    EXPECT_EQ(dialog.ArchivePath, "C:\\Lumaq\\Studio");
    EXPECT_EQ(dialog.DocFolder, "C:\\Lumaq\\Studio\\Documenti");
    EXPECT_EQ(dialog.NewRec.IDDB, "AB12CD34");
    EXPECT_EQ(dialog.NewRec.DCMRESP, "AB ");
    EXPECT_EQ(dialog.NewRec.DCMSTUDIO, "001");
    // "E" is the origin of a received message, chosen above with rbRicevuto.
    EXPECT_EQ(dialog.NewRec.DCMORIGINE, "E");
    EXPECT_EQ(dialog.NewRec.DCMFOLDER, "<cartella predefinita>");
    EXPECT_EQ(dialog.NewRec.DCMDESCR, "Offerta: 3/4?");
    TLQMailPrefs prefs;
    ASSERT_TRUE(ReadLQMailPrefs(ini(), prefs));
    EXPECT_EQ(prefs.DBPath, "C:\\Lumaq\\Studio");
    // The path is stored even though its save flag is off; by the rule tested in EditDocRemembered
    // it will not be proposed next time when several archives are listed.
    EXPECT_FALSE(prefs.DBPathSave);
    EXPECT_EQ(prefs.Studio, "001");
    EXPECT_TRUE(prefs.StudioSave);
    EXPECT_EQ(prefs.Operatore, "AB ");
    EXPECT_EQ(prefs.FolderSaveTipo, "");
}

TEST_F(EditDoc, AFolderOutsideTheDocumentsFolderIsRefused)
{
    install();
    fs::create_directories(home.root() / "fuori");
    fs::create_directories(studio.docFolder() / "Clienti");
    // The link lies inside the documents folder but leads out of it, so comparing the start of the
    // path is not enough: it must be resolved first.
    fs::create_directory_symlink(home.root() / "fuori", studio.docFolder() / "Clienti" / "Link");
    TFrmDlLumaqEditDoc dialog("", "", "", "", true);
    // Kept to show that a refused choice leaves the field as it was.
    const QString start = dialog.edDCMFolder->text();
    for (const fs::path& chosen : {home.root() / "fuori", studio.docFolder() / "Clienti" / "Link"}) {
        boxes.clear();
        dialog.RunChooseFolder = [&](const QString& root, QString& folder) {
            EXPECT_EQ(root.toStdString(), studio.docFolder().string());
            folder = QString::fromStdString(chosen.string());
            return true;
        };
        dialog.btDCMFolderClick();
        EXPECT_EQ(boxes.lastText(), "La cartella scelta non si trova nella cartella documenti dell'archivio: "
                                    "C:\\Lumaq\\Studio\\Documenti.") << chosen;
        EXPECT_EQ(dialog.edDCMFolder->text(), start);
    }
    // Names on disk are UTF-8 (the literals of this file are Windows-1252).
    const fs::path citta = studio.docFolder() / "Clienti" / "Citt\xC3\xA0";
    fs::create_directories(citta);
    boxes.clear();
    dialog.RunChooseFolder = [&](const QString&, QString& folder) {
        folder = QString::fromStdString(citta.string());
        return true;
    };
    dialog.btDCMFolderClick();
    // The text after << is read only when the check fails, and then at least one box exists.
    EXPECT_EQ(boxes.count(), 0u) << boxes.textsUtf8().front();
    EXPECT_EQ(dialog.edDCMFolder->text(), QStringLiteral("\\Clienti\\Città"));

    // A name the archive's code page cannot hold is refused, the folder unchanged.
    const fs::path foreign = studio.docFolder() / "Clienti" / "\xE6\x97\xA5";
    fs::create_directories(foreign);
    dialog.RunChooseFolder = [&](const QString&, QString& folder) {
        folder = QString::fromStdString(foreign.string());
        return true;
    };
    dialog.btDCMFolderClick();
    EXPECT_EQ(boxes.lastText(), "Il nome della cartella \"?\" contiene caratteri che gli archivi di Lumaq non possono "
                                "contenere.");
    EXPECT_EQ(dialog.edDCMFolder->text(), QStringLiteral("\\Clienti\\Città"));
}

TEST_F(EditDoc, CaseSearchAssignsAndRemoves)
{
    install();
    TFrmDlLumaqEditDoc dialog("", "", "", "", true);
    // The callback captures this by reference, so changing it later alters what the next search
    // returns.
    int result = QDialog::Accepted;
    dialog.RunCaseSearch = [&](const AnsiString& path, const AnsiString&, AnsiString& praid, AnsiString& text) {
        EXPECT_EQ(path, "C:\\Lumaq\\Studio");
        praid = "P1";
        text = "12/2024 Rossi contro Bianchi";
        return result;
    };
    dialog.btCercaPraticaClick();
    EXPECT_EQ(dialog.NewRec.DCMIDPRA, "P1");
    EXPECT_EQ(dialog.edDCMIDPra->text(), QStringLiteral("12/2024 Rossi contro Bianchi"));
    // With this result the case is removed, although the callback still fills in P1 and its text:
    // the result decides, not the values.
    result = 6;
    dialog.btCercaPraticaClick();
    EXPECT_EQ(dialog.NewRec.DCMIDPRA, "");
    EXPECT_EQ(dialog.edDCMIDPra->text(), QString());
}

TEST_F(EditDoc, NoArchiveChosenAsksForOne)
{
    // Two archives and no remembered path leave none selected.
    install(true);
    TFrmDlLumaqEditDoc dialog("", "", "", "", true);
    dialog.btDCMFolderClick();
    EXPECT_EQ(boxes.lastText(), "Prima scegliere una cartella archivi di Lumaq");
    dialog.btCercaPraticaClick();
    EXPECT_EQ(boxes.lastText(), "Prima scegliere una cartella archivi di Lumaq");
    boxes.clear();
    // The confirm button is disabled in this state, but the check on closing must hold by itself
    // when called directly.
    EXPECT_FALSE(dialog.FormCloseQuery(QDialog::Accepted));
    EXPECT_EQ(boxes.lastText(), "Specificare una cartella archivi di Lumaq");
}

TEST_F(EditDoc, EditDocDialogReturnsTheButtonAndTheChoice)
{
    install();
    boxes.answer(MsgBoxAnswer::IDYES);
    // Must be set up before EditDocDialog, which does not return until the dialog is closed.
    orv::test::whenModal<TFrmDlLumaqEditDoc>([](TFrmDlLumaqEditDoc& d) { d.btConferma->click(); });
    TEditDocOutput out;
    ASSERT_EQ(EditDocDialog("", "", "", "20250407", false, nullptr, out), TEditDocResult::OK);
    EXPECT_EQ(boxes.lastText(), "Collegare a Lumaq il messaggio selezionato?");
    EXPECT_EQ(out.Paths, TStringList{"C:\\Lumaq\\Studio"});
    EXPECT_EQ(out.IDDBs, TStringList{"AB12CD34"});
    EXPECT_EQ(out.ArchivePath, "C:\\Lumaq\\Studio");
    EXPECT_EQ(out.DocFolder, "C:\\Lumaq\\Studio\\Documenti");
    EXPECT_EQ(out.NewRec.IDDB, "AB12CD34");
    EXPECT_EQ(out.NewRec.DCMORIGINE, "E");
    EXPECT_EQ(out.NewRec.DCMFOLDER, "<cartella predefinita>");
    EXPECT_EQ(out.NewRec.DCMDESCR, "<come da oggetto>");
    EXPECT_EQ(out.OrigRec.DCMID, "");

    orv::test::whenModal<TFrmDlLumaqEditDoc>([](TFrmDlLumaqEditDoc& d) {
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    // `out` still holds the values of the confirmed call, so the empty fields below show that
    // cancelling clears it.
    EXPECT_EQ(EditDocDialog("", "", "", "", true, nullptr, out), TEditDocResult::Cancel);
    EXPECT_TRUE(out.Paths.empty());
    EXPECT_EQ(out.ArchivePath, "");
}

TEST_F(EditDoc, PassesTheWindowCheck)
{
    install();
    TFrmDlLumaqEditDoc dialog("", "", "", "", true);
    dialog.show();
    // No clashes need allowing here: with the captions "Collega" and "Non collegare" the shortcut
    // letters S and A are not taken twice, as they are while editing.
    EXPECT_TRUE(orv::test::passesWindowCheck(
        dialog, {.firstFocus = QStringLiteral("edDCMRespCod"), .defaultButton = QStringLiteral("btConferma")}));
}

} // namespace
