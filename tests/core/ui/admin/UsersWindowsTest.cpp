/*
 * Runs the user list, the user editor and the folder and address book rights windows against a
 * test database, then checks the result in the tables as well as on screen. The fixture fills the
 * office, adds users and logs the administrator in; each test then opens a window on that
 * connection. Windows opened from another one are handled by whenModal callbacks, which must be
 * set before the click that opens them, and answers to questions are queued in the recorder
 * beforehand. The global current user decides what the folder tree shows, so the fixture sets it
 * before a test and clears it afterwards.
 */
#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "FolderOffice.h"
#include "FolderTreeView.h"
#include "FormDlPermessiCartelle.h"
#include "FormEdPermesso.h"
#include "FormEdUtenti.h"
#include "FormUtenti.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "TextChars.h"
#include "TextQt.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using orv::test::MessageBoxRecorder;
using orv::test::fill;
using orv::test::whenModal;


// Searches all levels, parents before children, and returns the first item whose data carries the
// id. Items without data are passed over, and nullptr means the folder is not in the tree.
QTreeWidgetItem* node(QTreeWidget* tree, int id)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (const TDataNode* d = NodeData(*it); d && d->ID == id)
            return *it;
    return nullptr;
}

// The texts shown, as the program passed them (Windows-1252, like the literals here).
std::vector<std::string> texts(const MessageBoxRecorder& boxes)
{
    std::vector<std::string> out;
    for (const auto& shown : boxes.shown())
        out.push_back(shown.text);
    return out;
}

// The folder office with its users, on a fresh database per test, the administrator logged in.
class UsersWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        orv::test::fillFolderOffice(db);
        // User 0, the administrator, is already in the table, so the list has four users. The
        // counters are set to match: with LastID_Utenti at 4, the next user created gets 5. Carla
        // (1) has a row on book 2, Dario (3) one on book 3, and Ugo (4) none, which the address
        // book icons depend on.
        db.exec("INSERT INTO Utenti (ID, Nome, Password) VALUES (1, 'Carla', ''), (3, 'Dario', ''), (4, 'Ugo', '');"
                "UPDATE Sistema SET LastID_Utenti = 4, LastID_PermessiCartelle = 300;"
                "INSERT INTO Rubriche (ID, Nome) VALUES (1, 'Clienti'), (2, 'Fornitori'), (3, 'Amici');"
                "INSERT INTO PermessiRubriche (IDUtente, IDRubrica) VALUES (1, 2), (3, 3);");
        conn = orv::test::connectClient(db);
        // The windows act on behalf of the current user, and user 0 is the administrator.
        SetCurrentUser(conn.get(), 0, "Amministratore");
    }
    void TearDown() override
    {
        // These are globals that outlive the fixture; left set, they would carry this login into
        // the next test.
        CurrUserID.clear();
        CurrUserIsAdmin = CurrUserHasPermRows = false;
    }

    // One string per folder row of the user, in order of folder id: "12:L-" means reading without
    // creation, "10:--" a row with neither of the two.
    [[nodiscard]] std::vector<std::string> folderRows(int user)
    {
        std::vector<std::string> out;
        for (const auto& v : db.column("SELECT CONCAT(IDCartella, ':', IF(Lettura = 'S', 'L', '-'),"
                                       " IF(Creazione = 'S', 'C', '-')) FROM PermessiCartelle WHERE IDUtente = " +
                                       std::to_string(user) + " ORDER BY IDCartella"))
            out.push_back(v.value_or("NULL"));
        return out;
    }

    // Declared before the connection, so that the connection is destroyed first and the database
    // after it.
    orv::test::TestDatabase db;
    std::unique_ptr<TMySQLClient> conn;
    MessageBoxRecorder boxes;
};

// The administrator is refused even when the handler is called directly, while Carla goes together
// with her rights.
TEST_F(UsersWindows, AdministratorHeadsTheListAndCannotBeDeleted)
{
    TFrmUtenti form(nullptr, conn.get());
    auto* grid = orv::test::child<TBXVLStringGrid>(form, "grUtenti");
    auto* elimina = orv::test::child<QPushButton>(form, "btElimina");
    ASSERT_EQ(grid->RecordCount(), 4);
    // Cells takes the column first; row 0 is the heading and users start at row 1.
    EXPECT_EQ(grid->Cells(0 + 1, 0), QStringLiteral("Nome"));
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_FALSE(elimina->isEnabled());
    // Called directly because a disabled button ignores clicks; the handler must refuse by itself.
    form.btEliminaClick();
    EXPECT_EQ(boxes.lastText(), "Impossibile eliminare l'utente Amministratore.");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Utenti WHERE ID = 0"), "1");

    grid->GoToRow(2, -1);
    EXPECT_TRUE(elimina->isEnabled());
    // Users() counts from 0 and the grid from 1, so grid row 2 is entry 1.
    EXPECT_EQ(form.Users()[1].Nome, "Carla");
    boxes.answer(MsgBoxAnswer::IDYES);
    elimina->click();
    EXPECT_EQ(boxes.lastText(), "Confermare eliminazione dell'utente \"Carla\"?");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Utenti WHERE ID = 1"), "0");
    // Rows left behind in the two rights tables would belong to a user who no longer exists.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PermessiCartelle WHERE IDUtente = 1"), "0");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PermessiRubriche WHERE IDUtente = 1"), "0");
    EXPECT_EQ(grid->RecordCount(), 3);
}

// Creates a user, grants reading on one folder and then logs in as that user, to see that the
// stored rows open the path to the folder and nothing else.
TEST_F(UsersWindows, NewUserRestrictedToOneFolderSeesOnlyThePathToIt)
{
    TFrmUtenti form(nullptr, conn.get());
    whenModal<TFrmEdUtenti>([](TFrmEdUtenti& editor) {
        fill(editor.edNome, QStringLiteral("Elena"));
        // The accent and the final space belong to the password: the stored value is compared with
        // the encoding of the full text, so trimming would fail.
        fill(editor.edPassword, QStringLiteral("pàss "));
        fill(editor.edConfermaPassword, QStringLiteral("pàss "));
        editor.btOK->click();
    });
    form.btNuovo->click();
    EXPECT_EQ(texts(boxes), (std::vector<std::string>{
                                "ATTENZIONE: se non vengono specificati permessi sulle cartelle e rubriche all'utente "
                                "ora creato questi avrà completo accesso a tutte le cartelle e rubriche."}));
    // One more than the LastID_Utenti written in SetUp.
    const int id = 5;
    EXPECT_EQ(form.Users()[static_cast<std::size_t>(form.grUtenti->Row() - 1)].ID, id);
    EXPECT_EQ(db.scalar("SELECT Password FROM Utenti WHERE ID = 5"), EncodeUserPassword("pàss "));

    // Grant reading on the inbox of Rossi only (Studio > Rossi > In entrata).
    whenModal<TFrmDlPermessiCartelle>([](TFrmDlPermessiCartelle& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Permessi di \"Elena\""));
        dialog.treeCartelle->setCurrentItem(node(dialog.treeCartelle, 12));
        whenModal<TFrmEdPermesso>([](TFrmEdPermesso& editor) {
            EXPECT_EQ(editor.windowTitle(), QStringLiteral("Permessi di \"Rossi\\In entrata\""));
            EXPECT_TRUE(editor.cbSottocartelle->isChecked());
            // The box starts checked; cleared, the grant stays on folder 12 and is not passed on
            // to folders below it.
            editor.cbSottocartelle->setChecked(false);
            editor.cbLettura->click();
            editor.btOK->click();
        });
        dialog.btVaria->click();
        // 0 is the picture for a folder the user may open, 8 for one that is refused.
        EXPECT_EQ(NodeImages(node(dialog.treeCartelle, 12)).image, 0);
        EXPECT_EQ(NodeImages(node(dialog.treeCartelle, 16)).image, 8);
        dialog.btOK->click();
    });
    // Drops the warning given at creation, so the next check sees only what the rights dialog
    // shows.
    boxes.clear();
    form.btPermessi->click();
    // front() on an empty list is never reached: gtest evaluates the streamed text only when the
    // check fails.
    EXPECT_TRUE(boxes.shown().empty()) << texts(boxes).front();
    // Folders 10 and 11 get rows without rights, because they are the way down to 12.
    EXPECT_EQ(folderRows(id), (std::vector<std::string>{"10:--", "11:--", "12:L-"}));

    // The tree is filled for the current user, so the login has to change before FillFolderTree is
    // called.
    SetCurrentUser(conn.get(), id, "Elena");
    QTreeWidget tree;
    FillFolderTree(conn.get(), &tree, nullptr, {.ShowVirtual = true, .WholeTree = true});
    std::vector<int> ids;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        ids.push_back(NodeData(*it)->ID);
    EXPECT_EQ(ids, (std::vector<int>{10, 11, 12}));
}

// Takes away Dario's rights on both folders and the account row, so that no row is left; that
// means full access, and the window must say so.
TEST_F(UsersWindows, RemovingEveryRightWarnsOfFullAccess)
{
    TFrmUtenti form(nullptr, conn.get());
    form.grUtenti->GoToRow(3, -1);   // Dario: rows on 13 (read) and 22 (with a fax row)
    whenModal<TFrmDlPermessiCartelle>([](TFrmDlPermessiCartelle& dialog) {
        for (const int id : {13, 22}) {
            dialog.treeCartelle->setCurrentItem(node(dialog.treeCartelle, id));
            // Set anew in each round, as btVaria opens a separate editor for each folder.
            whenModal<TFrmEdPermesso>([](TFrmEdPermesso& editor) {
                for (QCheckBox* box : {editor.cbLettura, editor.cbCreazione, editor.cbModifica, editor.cbEliminazione})
                    box->setChecked(false);
                editor.btOK->click();
            });
            dialog.btVaria->click();
        }
        // Clearing the folder rights leaves the account row of 22 in place; it has to be deleted
        // separately.
        EXPECT_EQ(dialog.grAccount->RecordCount(), 1);
        EXPECT_FALSE(dialog.rgAccount->isEnabled());
        dialog.btEliminaAccount->click();   // Yes to the deletion, No to the sub-folders
        EXPECT_EQ(dialog.grAccount->RecordCount(), 0);
        // With no account rows left, the choice falls back to all accounts.
        EXPECT_TRUE(dialog.rbTuttiAccount->isChecked());
        EXPECT_EQ(NodeImages(node(dialog.treeCartelle, 22)).image, 8);
        dialog.btOK->click();
    });
    // Both are used up by btEliminaAccount inside the callback, in this order, so they must be
    // queued before the click below. The closing warning needs no answer.
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDNO});
    form.btPermessi->click();
    EXPECT_EQ(texts(boxes), (std::vector<std::string>{
                                "Confermare eliminazione della riga selezionata?",
                                "Assegnare gli stessi permessi anche alle eventuali sottocartelle di "
                                "\"Bianchi\\In uscita\"?",
                                "ATTENZIONE: non essendo stato specificato alcun permesso sulle cartelle all'utente "
                                "\"Dario\" questi avrà completo accesso a tutte le cartelle."}));
    EXPECT_TRUE(folderRows(3).empty());
    // The account rows hang on a folder row and must go with it.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PermessiAccount WHERE IDPermessiCartelle = 201"), "0");
}

// Shift with an arrow key builds a multiple selection, and a plain arrow key ends it. The pictures
// tell selected folders apart.
TEST_F(UsersWindows, ShiftAddsFoldersToTheMultipleSelection)
{
    TFrmDlPermessiCartelle dialog(nullptr, 1, conn.get());
    dialog.show();
    dialog.treeCartelle->setCurrentItem(node(dialog.treeCartelle, 13));
    EXPECT_EQ(dialog.grAccount->RecordCount(), 2);
    EXPECT_FALSE(dialog.grAccount->Cells(1, 1).trimmed().isEmpty());
    // Folder 14 is directly below 13, so one Shift+Up ends on 13 and selects both.
    dialog.treeCartelle->setCurrentItem(node(dialog.treeCartelle, 14));
    QTest::keyClick(dialog.treeCartelle, Qt::Key_Up, Qt::ShiftModifier);
    ASSERT_EQ(NodeData(dialog.treeCartelle->currentItem())->ID, 13);
    EXPECT_EQ(dialog.Model().Selection().size(), 2U);
    EXPECT_EQ(dialog.grAccount->RecordCount(), 0);   // the sent folder has no account rows
    // A selected folder shows the next picture up: 13 goes from 0 to 1 here and back to 0 once the
    // selection is dropped.
    EXPECT_EQ(NodeImages(node(dialog.treeCartelle, 13)).image, 1);
    EXPECT_EQ(NodeImages(node(dialog.treeCartelle, 14)).image, 9);

    QTest::keyClick(dialog.treeCartelle, Qt::Key_Down);
    EXPECT_FALSE(dialog.Model().HasSelection());
    EXPECT_EQ(NodeImages(node(dialog.treeCartelle, 13)).image, 0);
    dialog.treeCartelle->setCurrentItem(node(dialog.treeCartelle, 13));
    // Selecting 13 alone brings back the two account rows that the multiple selection had hidden.
    EXPECT_EQ(dialog.grAccount->RecordCount(), 2);
}

// Checks how one user's view of the address books depends on everyone's rows, how a book is made
// private, and what is left for the administrator.
TEST_F(UsersWindows, AddressBookIconsAndTheAdministratorsPage)
{
    {
        TFrmDlPermessiCartelle dialog(nullptr, 1, conn.get());
        EXPECT_EQ(dialog.pcPermessi->count(), 2);
        auto* tree = dialog.treeRubriche;
        ASSERT_EQ(tree->topLevelItemCount(), 3);   // Amici, Clienti, Fornitori
        std::vector<int> icons;
        for (int i = 0; i < 3; ++i)
            icons.push_back(NodeImages(tree->topLevelItem(i)).image);
        // Books are listed by name. Amici has a row only for another user and shows 8, Clienti has
        // no row at all and shows 0, and Fornitori is Carla's own and shows 2.
        EXPECT_EQ(icons, (std::vector<int>{8, 0, 2}));

        tree->setCurrentItem(tree->topLevelItem(1));
        // Makes Clienti private to Carla, which on OK adds a row for book 1 next to the one she
        // had on 2.
        dialog.cbRubricaPrivata->click();
        EXPECT_EQ(NodeImages(tree->topLevelItem(1)).image, 2);
        dialog.btOK->click();
    }
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(IDRubrica ORDER BY IDRubrica) FROM PermessiRubriche WHERE IDUtente = 1"),
              "1,2");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PermessiCartelle WHERE IDUtente = 1"), "8");   // 22's parent 20 joins as a way through

    TFrmDlPermessiCartelle admin(nullptr, AdministratorID, conn.get());
    // The administrator gets only the address book page, with no page for folders.
    EXPECT_EQ(admin.pcPermessi->count(), 1);
    EXPECT_EQ(admin.pcPermessi->tabText(0), QStringLiteral("Permessi r&ubriche"));
    EXPECT_EQ(NodeImages(admin.treeRubriche->topLevelItem(0)).image, 0);   // others' private book: public
}

// Calls FormCloseQuery directly to try the checks one by one: false keeps the editor open and
// writes nothing.
TEST_F(UsersWindows, EditorKeepsTheAdministratorsNameAndRefusesBadPasswords)
{
    // A variable is needed because the editor can write to it, as it does with -1 for a user that
    // is gone.
    int id = AdministratorID;
    TFrmEdUtenti editor(nullptr, orv::users::TEditMode::Edit, id, conn.get());
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Utenti: modifica"));
    EXPECT_FALSE(editor.edNome->isEnabled());
    // isHidden() and not isVisible(), which would be false for any widget while the editor is not
    // yet shown.
    EXPECT_TRUE(editor.cbCannotTypeSMSNumber->isHidden());

    fill(editor.edPassword, QStringLiteral("nuova"));
    fill(editor.edConfermaPassword, QStringLiteral("nuovo"));
    EXPECT_FALSE(editor.FormCloseQuery());
    EXPECT_EQ(boxes.lastText(), "Password di conferma non corretta.");

    // The same text in both fields, so the confirmation matches and the refusal comes from the
    // letters, which are outside Windows-1252.
    fill(editor.edPassword, QStringLiteral("пароль"));
    fill(editor.edConfermaPassword, QStringLiteral("пароль"));
    EXPECT_FALSE(editor.FormCloseQuery());
    EXPECT_EQ(boxes.lastText(),
              "La password contiene caratteri non consentiti: usare solo lettere, cifre e simboli dell'alfabeto latino.");
    EXPECT_EQ(db.scalar("SELECT Password FROM Utenti WHERE ID = 0"), "");

    // Must be on screen for the visibility checks after each reject().
    editor.show();
    boxes.answer(MsgBoxAnswer::IDNO);
    // The typed passwords count as changes, so closing asks first: No keeps the editor open, Yes
    // closes it.
    editor.reject();
    EXPECT_EQ(boxes.lastText(), "Annullare le modifiche?");
    EXPECT_TRUE(editor.isVisible());
    boxes.answer(MsgBoxAnswer::IDYES);
    editor.reject();
    EXPECT_FALSE(editor.isVisible());
}

// Changes the picture, the signature and the folder but not the password, then saves and checks
// each column.
TEST_F(UsersWindows, EditorKeepsAnUntouchedPasswordAndStoresTheFolderPictureAndSignatureLines)
{
    // Written straight to the table, so the value read back in hex shows whether saving altered a
    // single byte: 78 31 20 is "x1 " and so on.
    db.exec("UPDATE Utenti SET Password = 'x1 y2 z3' WHERE ID = 4");
    QTemporaryDir dir;
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString jpeg = dir.filePath(QStringLiteral("firma.jpg"));
    ASSERT_TRUE(picture.save(jpeg, "JPEG"));

    int id = 4;
    TFrmEdUtenti editor(nullptr, orv::users::TEditMode::Edit, id, conn.get());
    editor.LoadPicture(jpeg);
    editor.edFirmaTesto->setPlainText(QStringLiteral("Mario Rossi\nAmministrazione"));
    editor.treeCartelle->setCurrentItem(node(editor.treeCartelle, 20));
    editor.btAssegnaCartellaClick();
    // Folder 20 is refused and stays unmarked, as its picture shows once 10 has been assigned.
    EXPECT_EQ(boxes.lastText(), "Selezionare una sottocartella di \"Bianchi\".");
    editor.treeCartelle->setCurrentItem(node(editor.treeCartelle, 10));
    editor.btAssegnaCartellaClick();
    EXPECT_EQ(NodeImages(node(editor.treeCartelle, 10)).image, 0);
    EXPECT_EQ(NodeImages(node(editor.treeCartelle, 20)).image, 8);
    // Returning true includes saving: the queries below find the new values although the editor
    // was never run with exec().
    EXPECT_TRUE(editor.FormCloseQuery());
    EXPECT_EQ(editor.result(), QDialog::Accepted);

    EXPECT_EQ(db.scalar("SELECT HEX(Password) FROM Utenti WHERE ID = 4"), "7831207932207A33");
    EXPECT_EQ(db.scalar("SELECT IDCartellaRecvd FROM Utenti WHERE ID = 4"), "10");
    // The JPEG is converted on the way in: "BM" are the first two bytes of a BMP file.
    EXPECT_EQ(db.scalar("SELECT LEFT(FirmaBitmap, 2) FROM Utenti WHERE ID = 4"), "BM");
    // The signature's two lines as the covers lay them out: CR LF between them.
    EXPECT_EQ(db.scalar("SELECT HEX(FirmaTesto) FROM Utenti WHERE ID = 4"),
              orv::chars::hexUpperOfBytes("Mario Rossi\r\nAmministrazione"));
}

// A failed load does not bring back the old picture: the field becomes empty, and saving stores it
// that way.
TEST_F(UsersWindows, UnreadablePictureEmptiesItAndShowsWhy)
{
    db.exec("UPDATE Utenti SET FirmaBitmap = 'BMold' WHERE ID = 4");
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("rotta.bmp"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // Closed before loading, so that the bytes are on disk when the editor reads them.
    file.close();

    int id = 4;
    TFrmEdUtenti editor(nullptr, orv::users::TEditMode::Edit, id, conn.get());
    editor.LoadPicture(bad);
    // rfind with position 0 tests only the start of the text, because the reason that follows can
    // vary.
    EXPECT_EQ(boxes.lastText().rfind("Impossibile leggere l'immagine", 0), 0U) << boxes.textsUtf8().back();
    EXPECT_TRUE(editor.FormCloseQuery());
    EXPECT_EQ(db.scalar("SELECT LENGTH(FirmaBitmap) FROM Utenti WHERE ID = 4"), "0");
}

// Users log in by name: a second user of a name already used, whatever its letter case, could not
// be told apart at the login, and would have every right until someone noticed.
TEST_F(UsersWindows, AnotherUsersNameIsRefusedWhenCreatedOrRenamed)
{
    // Puts all the names and the id counter into one string, ending for instance in "4=Ugo;4". A
    // refused creation that had used up an id would show in the last part.
    const auto users = [this] {
        return db.scalar("SELECT GROUP_CONCAT(CONCAT(ID, '=', Nome) ORDER BY ID) FROM Utenti") + ";" +
               db.scalar("SELECT LastID_Utenti FROM Sistema");
    };
    const std::string before = users();
    TFrmUtenti form(nullptr, conn.get());
    whenModal<TFrmEdUtenti>([this](TFrmEdUtenti& editor) {
        // Differs from "Carla" in case and by the spaces around it; the message quotes it trimmed.
        fill(editor.edNome, QStringLiteral(" cARLA "));
        // Leaves the first page, so that the checks after the click prove the editor returned to
        // the page and field with the name.
        editor.pcUtente->setCurrentIndex(2);
        editor.btOK->click();
        EXPECT_TRUE(editor.isVisible());
        EXPECT_EQ(editor.pcUtente->currentIndex(), 0);
        EXPECT_EQ(editor.focusWidget(), editor.edNome);
        // The refusal keeps the editor open, so the callback has to close it, or the click on
        // btNuovo would not return.
        boxes.answer(MsgBoxAnswer::IDYES);
        editor.reject();
    });
    form.btNuovo->click();
    EXPECT_EQ(texts(boxes), (std::vector<std::string>{"L'utente 'cARLA' risulta già presente.", "Annullare le modifiche?"}));
    EXPECT_EQ(boxes.shown().at(0).flags, MsgBoxFlags::Error);
    EXPECT_EQ(form.grUtenti->RecordCount(), 4);
    EXPECT_EQ(users(), before);

    // Otherwise the two boxes from the creation would still be in the list compared below.
    boxes.clear();
    int id = 4;
    TFrmEdUtenti editor(nullptr, orv::users::TEditMode::Edit, id, conn.get());
    fill(editor.edNome, QStringLiteral("DARIO"));
    EXPECT_FALSE(editor.FormCloseQuery());
    EXPECT_EQ(texts(boxes), (std::vector<std::string>{"L'utente 'DARIO' risulta già presente."}));
    EXPECT_EQ(users(), before);

    // The user's own name in other letters is his still.
    fill(editor.edNome, QStringLiteral("UGO"));
    EXPECT_TRUE(editor.FormCloseQuery());
    EXPECT_EQ(db.scalar("SELECT Nome FROM Utenti WHERE ID = 4"), "UGO");
}

// "Assegna gli stessi permessi anche alle" / "eventuali sottocartelle di ..." is one sentence over
// two lines: the second line sits right under the check box's text, whatever room the dialog has.
TEST_F(UsersWindows, TheSubFolderOptionReadsAsOneSentenceOverTwoLines)
{
    // The same two lines appear in both forms of the editor, set up for an account or for a
    // folder, and both are measured.
    for (const bool account : {false, true}) {
        TFrmEdPermesso editor(nullptr, 0);
        if (account)
            editor.SetupAccount("Studio\\Rossi", {}, nullptr, [](const TArPermessiAccountEle&, AnsiString&) { return true; });
        else
            editor.SetupFolder("Studio\\Rossi", TDiritti{true, false, true, false});
        editor.show();
        // Showing the window only queues layout work; delivering it here makes the positions read
        // below final.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCheckBox* box = editor.cbSottocartelle;
        QLabel* line = editor.lbSottocartelle;
        ASSERT_TRUE(box->isVisible() && line->isVisible());
        // Both rectangles are brought into the editor's coordinates, since the two widgets need
        // not have the same parent.
        const QRect boxAt(box->mapTo(&editor, QPoint(0, 0)), box->size());
        const QRect lineAt(line->mapTo(&editor, QPoint(0, 0)), line->size());
        const int textHeight = line->fontMetrics().height();
        // The second line's text begins where the first one's does, one line below it.
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        // The gap between the box's edge and its text depends on the style, so the style is asked
        // instead of assuming a width.
        const int boxTextLeft = boxAt.left() + box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).left();
        // The label reaches the text by its indent, which is therefore added to its left edge; 4
        // pixels of difference are allowed.
        EXPECT_LE(std::abs(lineAt.left() + line->indent() - boxTextLeft), 4) << (account ? "account" : "folder");
        EXPECT_LE(lineAt.top() - boxAt.bottom(), 4) << (account ? "account" : "folder");
        // A label stretched by spare room in the dialog would be taller than its single line.
        EXPECT_LE(lineAt.height(), textHeight + 4) << (account ? "account" : "folder");
        editor.hide();
    }
}

// No user has id 42, so the constructor itself reports the loss and sets the id to -1. exec() then
// returns at once as rejected, with nobody there to close the window.
TEST_F(UsersWindows, UserDeletedMeanwhileClosesTheEditor)
{
    int id = 42;
    TFrmEdUtenti editor(nullptr, orv::users::TEditMode::Edit, id, conn.get());
    EXPECT_EQ(boxes.lastText(), "Record eliminato da un altro utente.");
    EXPECT_EQ(id, -1);
    EXPECT_EQ(editor.exec(), QDialog::Rejected);
}

TEST_F(UsersWindows, DatabaseErrorClosesTheEditorWithoutTheNewUserWarning)
{
    // Makes each insertion of a user fail with a known text, which must then appear in the error
    // box.
    db.exec("CREATE TRIGGER guasto BEFORE INSERT ON Utenti FOR EACH ROW"
            " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'utenti bloccati'");
    TFrmUtenti form(nullptr, conn.get());
    // The callback does not close the editor after OK; the failed save has to do that, or the
    // click below would not return.
    whenModal<TFrmEdUtenti>([](TFrmEdUtenti& editor) {
        fill(editor.edNome, QStringLiteral("Elena"));
        editor.btOK->click();
    });
    form.btNuovo->click();
    // Exactly one box: the notice about a new user's full access must not follow a user that was
    // not created.
    ASSERT_EQ(boxes.count(), 1U);
    EXPECT_NE(boxes.lastText().find("utenti bloccati"), std::string::npos);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_EQ(form.grUtenti->RecordCount(), 4);
}

} // namespace

namespace {

// Opening the editor and confirming it untouched never changes the stored row: a default account
// the list does not offer (an internal one, one deleted since) is shown as it is and written back.
struct KeptAccountCase {
    const char* name;
    // Account number written to the user's row before the editor opens, and expected there again
    // after saving.
    int stored;
    const char* shown;
};

// Takes over the office fixture and adds the parameter, so each account case starts from its own
// database.
class UsersWindowsKeptAccount : public UsersWindows, public ::testing::WithParamInterface<KeptAccountCase> {};

// Puts an account number on Dario, opens the editor, checks the text in the combo and saves
// without touching anything.
TEST_P(UsersWindowsKeptAccount, OkWithoutChangesKeepsTheStoredDefaultAccount)
{
    const KeptAccountCase& c = GetParam();
    db.exec("UPDATE Utenti SET IDAccountEMailDef = " + std::to_string(c.stored) + " WHERE ID = 3");
    int id = 3;
    TFrmEdUtenti editor(nullptr, orv::users::TEditMode::Edit, id, conn.get());
    EXPECT_EQ(editor.cbAccountEMailDef->currentText().toStdString(), std::string(c.shown));
    EXPECT_TRUE(editor.FormCloseQuery());
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(db.scalar("SELECT IDAccountEMailDef FROM Utenti WHERE ID = 3"), std::to_string(c.stored));
}

// The first case is in the list offered; 4 exists but is not offered, 99 matches no account and is
// shown by its number, and 0 stands for none. In all four the number must come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Accounts, UsersWindowsKeptAccount,
    ::testing::Values(KeptAccountCase{"offered", 1, "rossi@studio.it (Studio\\Rossi)"},
                      KeptAccountCase{"internal_not_offered", 4, "anna@orvanto (Bianchi)"},
                      KeptAccountCase{"deleted_since", 99, "<account 99>"},
                      KeptAccountCase{"none", 0, "<nessuno>"}),
    [](const auto& info) { return std::string(info.param.name); });

// QIcon has no comparison of its own, so icons are drawn at one fixed size and compared as images.
QImage iconImage(const QTreeWidgetItem* item)
{
    return item->icon(0).pixmap(16, 16).toImage();
}

// The rights windows reuse the kind indexes for what a node grants; the pictures say that, not
// "trash" or "inbox".
TEST_F(UsersWindows, RightsPicturesSayAccessNotFolderKinds)
{
    TFrmDlPermessiCartelle dialog(nullptr, 1, conn.get());
    // The pictures the ordinary folder tree uses for the same two indexes, taken for comparison.
    const QImage trash = FolderTreeIcon({8, 8}).pixmap(16, 16).toImage();
    const QImage inbox = FolderTreeIcon({2, 2}).pixmap(16, 16).toImage();
    QTreeWidgetItem* granted = node(dialog.treeCartelle, 10);
    QTreeWidgetItem* refused = node(dialog.treeCartelle, 20);
    ASSERT_TRUE(granted && refused);
    EXPECT_EQ(NodeImages(granted).image, 0);
    EXPECT_EQ(NodeImages(refused).image, 8);
    EXPECT_NE(iconImage(refused), trash);
    EXPECT_NE(iconImage(refused), iconImage(granted));

    // For Carla this is Fornitori, the one book with her row.
    QTreeWidgetItem* privateBook = nullptr;
    for (int i = 0; i < dialog.treeRubriche->topLevelItemCount(); ++i)
        if (NodeImages(dialog.treeRubriche->topLevelItem(i)).image == 2)
            privateBook = dialog.treeRubriche->topLevelItem(i);
    ASSERT_TRUE(privateBook);
    EXPECT_NE(iconImage(privateBook), inbox);
    EXPECT_NE(iconImage(privateBook), iconImage(granted));

    int id = 4;
    // The editor's folder tree uses index 8 too, for folders not assigned to the user, and must
    // not show the trash there either.
    TFrmEdUtenti editor(nullptr, orv::users::TEditMode::Edit, id, conn.get());
    QTreeWidgetItem* other = node(editor.treeCartelle, 10);
    ASSERT_TRUE(other);
    EXPECT_EQ(NodeImages(other).image, 8);
    EXPECT_NE(iconImage(other), trash);
}

} // namespace
