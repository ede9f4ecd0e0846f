/*
 * Operates the folder editor and the folder picker with simulated clicks and keys, then reads the
 * outcome from the dialog, the recorded message boxes and the database. The editor takes the
 * folder ID by reference: it names the folder to edit, and after an insertion it holds the new ID.
 * The boxes are recorded and not shown, so a test has to give its answer before the click that
 * raises the question. Who is logged in decides which options are enabled, and most tests run as
 * user 0, the administrator.
 */
#include "CaseName.h"
#include "CurrentUser.h"
#include "FormDlScegliCartellaOV.h"
#include "FormEdCartelle.h"
#include "MessageBoxRecorder.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "TextQt.h"
#include "WindowDriving.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using orv::test::MessageBoxRecorder;
using orv::test::TestDatabase;

using orv::test::caseName;

using orv::test::child;

// Clicks an option on its round mark (the option takes clicks on its mark and caption only).
void pick(QRadioButton* option)
{
    // Half the height keeps the click on the middle line of the option, whatever size the font
    // gives it.
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
}

// A fresh database per test:
//   10 Studio (user folder)            11 Vuota (empty user folder)    12 Piena (holds message 1)
//   20 Rossi (account folder) with 21 In entrata
// User 1 is restricted (one row on Studio), user 2 is not.
class FolderEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counters stand above the IDs in use, so the next folder is sure to be 101. The one
        // row in PermessiCartelle is what makes user 1 restricted.
        db.exec("UPDATE Sistema SET LastID_Cartelle = 100, LastID_PermessiCartelle = 500;"
                "INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES"
                " (10, 'Studio', 0, ' ', '9'), (11, 'Vuota', 10, ' ', '9'), (12, 'Piena', 10, ' ', '9'),"
                " (20, 'Rossi', 0, 'C', '9'), (21, 'In entrata', 20, 'I', '1');"
                "INSERT INTO Messaggi (ID, IDCartella, MsgTipo) VALUES (1, 12, 'P');"
                "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica, Eliminazione)"
                " VALUES (40, 1, 10, 'S', 'S', 'S', ' ');");
        loginAs(0);
    }
    void TearDown() override
    {
        // The current user is global and would otherwise carry over into the next test.
        CurrUserID.clear();
        CurrUserIsAdmin = CurrUserHasPermRows = false;
    }

    void loginAs(int user) { SetCurrentUser(conn.get(), user, "Utente"); }

    [[nodiscard]] std::string scalar(const std::string& sql) { return db.scalar(sql); }

    TestDatabase db;
    // Initialised from db, so it has to stay declared after it. This order also closes the
    // connection before the database goes.
    std::unique_ptr<TMySQLClient> conn = orv::test::connectClient(db);
    MessageBoxRecorder boxes;
};

// At the top level there is no parent to name and nothing to inherit from, so the label and the
// check box stay hidden.
TEST_F(FolderEditor, NewAccountFolderAtTopLevelByTheAdministrator)
{
    int id = 0;
    TFrmEdCartelle editor(nullptr, TFolderEditMode::New, 0, id, conn.get());
    editor.show();
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Cartelle: inserimento"));
    EXPECT_FALSE(editor.lbCartellaParent->isVisible());
    EXPECT_FALSE(editor.edEreditaPermessi->isVisible());
    EXPECT_EQ(editor.rgTipo->title(), QStringLiteral(" Tipo "));
    EXPECT_EQ(editor.rgTipoItemIndex(), 0);
    // Blanks at both ends must be trimmed. The accented letter shows that the name reaches the
    // database in Windows-1252, which is why the expected value is converted the same way.
    editor.edNome->setText(QStringLiteral("  Bianchi è "));
    pick(child<QRadioButton>(editor, "rgTipoAccount"));
    QTest::mouseClick(editor.btOK, Qt::LeftButton);

    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(id, 101);
    EXPECT_EQ(scalar("SELECT CONCAT(Nome, '|', Tipo, '|', Ordine) FROM Cartelle WHERE ID = 101"),
              orv::text::toWin1252(QStringLiteral("Bianchi è|C|9")));
    // An account folder brings its four sub-folders with it.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Cartelle WHERE IDParent = 101"), "4");
    // Still the single row from the set-up: a folder made by the administrator gets no row of
    // rights.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM PermessiCartelle"), "1");
}

TEST_F(FolderEditor, SubFolderOfARestrictedUserInheritsOrGetsHisOwnRow)
{
    loginAs(1);
    // Used by both dialogs. Each one overwrites it with the ID of its new folder, which the
    // queries then look for.
    int id = 0;
    {
        TFrmEdCartelle editor(nullptr, TFolderEditMode::New, 10, id, conn.get());
        editor.show();
        EXPECT_EQ(editor.lbCartellaParent->text(), QStringLiteral("Nuova sottocartella di \"Studio\""));
        EXPECT_TRUE(editor.edEreditaPermessi->isVisible());
        EXPECT_TRUE(editor.edEreditaPermessi->isChecked());
        // Only the administrator creates account folders.
        EXPECT_TRUE(editor.rgTipo->isEnabled());
        EXPECT_FALSE(child<QRadioButton>(editor, "rgTipoAccount")->isEnabled());
        QTest::keyClicks(editor.edNome, QStringLiteral("Pratiche"));
        QTest::mouseClick(editor.btOK, Qt::LeftButton);
        EXPECT_EQ(editor.result(), QDialog::Accepted);
    }
    // With inheritance left on, the new folder gets a copy of the user's row on Studio, which
    // grants reading, creating and modifying.
    EXPECT_EQ(scalar("SELECT CONCAT(IDUtente, Lettura, Creazione, Modifica) FROM PermessiCartelle WHERE IDCartella = " +
                     std::to_string(id)),
              "1SSS");

    TFrmEdCartelle editor(nullptr, TFolderEditMode::New, 10, id, conn.get());
    editor.show();
    QTest::keyClicks(editor.edNome, QStringLiteral("Mie"));
    pick(child<QRadioButton>(editor, "rgTipoVirtuale"));
    // The box starts checked, so this click turns inheritance off. The user then gets a row of his
    // own with every right, including the deletion that he lacks on Studio.
    QTest::mouseClick(editor.edEreditaPermessi, Qt::LeftButton);
    EXPECT_EQ(editor.rgTipoItemIndex(), 2);
    QTest::mouseClick(editor.btOK, Qt::LeftButton);
    EXPECT_EQ(scalar("SELECT CONCAT(Tipo, Ordine) FROM Cartelle WHERE ID = " + std::to_string(id)), "VV");
    EXPECT_EQ(scalar("SELECT CONCAT(IDUtente, Lettura, Creazione, Modifica, Eliminazione) FROM PermessiCartelle"
                     " WHERE IDCartella = " + std::to_string(id)),
              "1SSSS");
}

// A name the editor must refuse. The rules are the same for a new folder and for an existing one,
// so each is tried in both modes.
struct RefusedName {
    const char* name;
    TFolderEditMode mode;
    QString typed;
    const char* message;
};
class NameRefused : public FolderEditor, public ::testing::WithParamInterface<RefusedName> {};

TEST_P(NameRefused, KeepsTheDialogOpenAndWritesNothing)
{
    const RefusedName& c = GetParam();
    // In Edit mode this is the folder being changed. In New mode it is only a value that must come
    // back untouched, as no folder was created.
    int id = 11;
    TFrmEdCartelle editor(nullptr, c.mode, 10, id, conn.get());
    editor.show();
    // Needed in Edit mode, where the field starts with the present name and the typed text would
    // be added to it.
    editor.edNome->clear();
    QTest::keyClicks(editor.edNome, c.typed);
    QTest::mouseClick(editor.btOK, Qt::LeftButton);

    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), c.message);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_NE(editor.result(), QDialog::Accepted);
    // The cursor goes back to the name, so the user can correct it at once.
    EXPECT_EQ(editor.focusWidget(), editor.edNome);
    EXPECT_EQ(id, 11);
    EXPECT_EQ(scalar("SELECT Nome FROM Cartelle WHERE ID = 11"), "Vuota");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Cartelle"), "5");
}

INSTANTIATE_TEST_SUITE_P(Names, NameRefused, ::testing::Values(
    RefusedName{"new_blank", TFolderEditMode::New, QStringLiteral("   "), "Il nome è un campo obbligatorio."},
    RefusedName{"new_backslash", TFolderEditMode::New, QStringLiteral("Clienti\\Rossi"),
                "Il nome della cartella non può contenere il carattere \\."},
    RefusedName{"edit_empty", TFolderEditMode::Edit, QString(), "Il nome è un campo obbligatorio."},
    RefusedName{"edit_backslash", TFolderEditMode::Edit, QStringLiteral("a\\"),
                "Il nome della cartella non può contenere il carattere \\."}),
    caseName);

// The conversion cannot be undone, so it takes an explicit Yes.
TEST_F(FolderEditor, ConvertingAsksWithNoAsDefaultThenAddsTheSubFolders)
{
    int id = 11;
    TFrmEdCartelle editor(nullptr, TFolderEditMode::Edit, 0, id, conn.get());
    editor.show();
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Cartelle: modifica"));
    EXPECT_EQ(editor.edNome->text(), QStringLiteral("Vuota"));
    EXPECT_TRUE(editor.rgTipo->isEnabled());
    // An existing folder can become an account folder but not a virtual one.
    EXPECT_FALSE(child<QRadioButton>(editor, "rgTipoVirtuale")->isEnabled());
    EXPECT_EQ(editor.rgTipoItemIndex(), 0);
    pick(child<QRadioButton>(editor, "rgTipoAccount"));

    // Unanswered, the question takes its default: No, and the dialog stays open.
    QTest::mouseClick(editor.btOK, Qt::LeftButton);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "ATTENZIONE: il tipo di cartella verrà ora modificato in gestione messaggi e non "
                                "potrà essere più cambiato. Proseguire comunque?");
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::YesNo);
    EXPECT_TRUE(editor.isVisible());
    // The ordinary kind is stored as a blank and reads back empty.
    EXPECT_EQ(scalar("SELECT Tipo FROM Cartelle WHERE ID = 11"), "");

    boxes.answer(MsgBoxAnswer::IDYES);
    // The first No left the dialog as it was, option included, so a second click on OK is enough
    // to be asked again.
    QTest::mouseClick(editor.btOK, Qt::LeftButton);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(scalar("SELECT Tipo FROM Cartelle WHERE ID = 11"), "C");
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(CONCAT(Nome, Tipo, Ordine) ORDER BY ID) FROM Cartelle WHERE IDParent = 11"),
              "In entrataI1,In uscitaO2,InviatiS3,CestinoT4");
}

struct KindGroupCase {
    const char* name;
    int user;
    int folder;
    bool visible;
    bool enabled;
    // 0 is an ordinary folder and 1 an account folder. Only compared when the group is visible.
    int index;
    const char* kind;   // as stored, trailing blank dropped
};
class KindGroup : public FolderEditor, public ::testing::WithParamInterface<KindGroupCase> {};

// Opens an existing folder in Edit mode as the given user and checks whether its kind can be
// changed. The renaming that follows must leave the kind as it was.
TEST_P(KindGroup, InEditMode)
{
    const KindGroupCase& c = GetParam();
    loginAs(c.user);
    int id = c.folder;
    TFrmEdCartelle editor(nullptr, TFolderEditMode::Edit, 0, id, conn.get());
    editor.show();
    EXPECT_EQ(editor.rgTipo->isVisible(), c.visible);
    EXPECT_EQ(editor.rgTipo->isEnabled(), c.enabled);
    if (c.visible) {
        EXPECT_EQ(editor.rgTipoItemIndex(), c.index);
    }
    // Renaming is always possible.
    editor.edNome->setText(QStringLiteral("Nuovo"));
    QTest::mouseClick(editor.btOK, Qt::LeftButton);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(scalar("SELECT CONCAT(Nome, '|', Tipo) FROM Cartelle WHERE ID = " + std::to_string(c.folder)),
              std::string("Nuovo|") + c.kind);
    // Folder 20 keeps its one sub-folder and the others still have none, so a plain renaming does
    // not add the sub-folders of an account folder.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Cartelle WHERE IDParent = " + std::to_string(c.folder)),
              c.folder == 20 ? "1" : "0");
}

// A folder is fixed for different reasons: 12 holds a message, 11 is empty but neither user is the
// administrator, and 20 has been converted already. User 2 has no restrictions and is refused all
// the same, so full rights are not enough. In 21, a sub-folder of an account, the whole group
// disappears.
INSTANTIATE_TEST_SUITE_P(Folders, KindGroup, ::testing::Values(
    KindGroupCase{"folder_with_message_fixed", 0, 12, true, false, 0, ""},
    KindGroupCase{"only_the_administrator_converts", 2, 11, true, false, 0, ""},
    KindGroupCase{"restricted_user_never_converts", 1, 11, true, false, 0, ""},
    KindGroupCase{"account_folder_shown_fixed", 0, 20, true, false, 1, "C"},
    KindGroupCase{"inbox_hides_the_group", 0, 21, false, false, 0, "I"}),
    caseName);

// The constructor itself finds the folder gone, reports it and sets the ID to -1. exec() then has
// to return at once, or the test would wait for a user who never comes.
TEST_F(FolderEditor, FolderDeletedMeanwhileEndsAtOnce)
{
    int id = 77;
    TFrmEdCartelle editor(nullptr, TFolderEditMode::Edit, 0, id, conn.get());
    EXPECT_EQ(boxes.lastText(), "Cartella eliminata da un altro utente.");
    EXPECT_EQ(id, -1);
    EXPECT_EQ(editor.exec(), QDialog::Rejected);
}

TEST_F(FolderEditor, DatabaseFailureIsShownAndLeavesNoRows)
{
    // Refuses only the trash, the last of the four sub-folders. The account folder and the other
    // three have been inserted by then, so the unchanged counts below prove that everything was
    // rolled back.
    db.exec("CREATE TRIGGER failing BEFORE INSERT ON Cartelle FOR EACH ROW "
            "IF NEW.Tipo = 'T' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'cestino rifiutato'; END IF");
    int id = 0;
    TFrmEdCartelle editor(nullptr, TFolderEditMode::New, 10, id, conn.get());
    editor.show();
    QTest::keyClicks(editor.edNome, QStringLiteral("Conto"));
    pick(child<QRadioButton>(editor, "rgTipoAccount"));
    QTest::mouseClick(editor.btOK, Qt::LeftButton);

    ASSERT_EQ(boxes.count(), 1u);
    // Only a part is looked for, so the dialog may put words of its own around the database's
    // message.
    EXPECT_NE(boxes.shown()[0].text.find("cestino rifiutato"), AnsiString::npos);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    // Unlike a wrong name, which keeps the dialog open, a database failure closes it as rejected
    // and leaves the ID unset.
    EXPECT_EQ(editor.result(), QDialog::Rejected);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(id, 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Cartelle"), "5");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM PermessiCartelle"), "1");
}

// Typing adds to the present name, which makes the dialog count as changed. No returns to it with
// the edit intact, Yes closes it without writing.
TEST_F(FolderEditor, CancellingAfterChangesAsks)
{
    int id = 11;
    TFrmEdCartelle editor(nullptr, TFolderEditMode::Edit, 0, id, conn.get());
    editor.show();
    QTest::keyClicks(editor.edNome, QStringLiteral(" bis"));
    boxes.answer(MsgBoxAnswer::IDNO);
    QTest::mouseClick(editor.btAnnulla, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Annullare le modifiche?");
    EXPECT_TRUE(editor.isVisible());
    boxes.answer(MsgBoxAnswer::IDYES);
    QTest::mouseClick(editor.btAnnulla, Qt::LeftButton);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(scalar("SELECT Nome FROM Cartelle WHERE ID = 11"), "Vuota");
}

// --- Folder picker ---------------------------------------------------------------------------------------

TEST_F(FolderEditor, PickerPreselectsAndFillsOnExpanding)
{
    // Folder 13 lies two levels down, below Studio and Vuota, so to preselect it the picker has to
    // open that branch itself.
    db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (13, 'Sotto', 11, ' ', '9'),"
            " (30, 'Ricerche', 0, 'V', 'V')");
    TFrmDlScegliCartellaOV picker(nullptr, 13, false, conn.get());
    picker.show();
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Scegli cartella"));
    EXPECT_EQ(picker.SelectedID(), 13);
    EXPECT_EQ(picker.treeCartelle->topLevelItemCount(), 2);   // no virtual folder

    // Rossi's level is read only when it is opened.
    QTreeWidgetItem* rossi = picker.treeCartelle->topLevelItem(0);
    // Checked first, because the steps below go on with this item. The tree shows names with a
    // blank on each side, which the comparison must include.
    ASSERT_EQ(rossi->text(0), QStringLiteral(" Rossi "));
    EXPECT_EQ(rossi->childCount(), 0);
    rossi->setExpanded(true);
    ASSERT_EQ(rossi->childCount(), 1);
    // Choosing a child that was loaded only now shows that items added on opening carry their
    // folder ID as well.
    picker.treeCartelle->setCurrentItem(rossi->child(0));
    QTest::mouseClick(picker.btOK, Qt::LeftButton);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.SelectedID(), 21);

    // The same virtual folder that was left out above can be preselected once the third argument
    // admits such folders.
    TFrmDlScegliCartellaOV withVirtual(nullptr, 30, true, conn.get());
    EXPECT_EQ(withVirtual.SelectedID(), 30);
}

// Does not use the fixture, because that one inserts folders and this test needs a tree without
// any. With nothing selected, OK does nothing: no message, no closing, and the ID stays at -1.
TEST(FolderPicker, EmptyTreeCannotBeConfirmed)
{
    MessageBoxRecorder boxes;
    TestDatabase db;
    auto conn = orv::test::connectClient(db);
    TFrmDlScegliCartellaOV picker(nullptr, -1, true, conn.get());
    picker.show();
    QTest::mouseClick(picker.btOK, Qt::LeftButton);
    EXPECT_TRUE(picker.isVisible());
    EXPECT_NE(picker.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(picker.SelectedID(), -1);
}

} // namespace
