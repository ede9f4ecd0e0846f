/*
 * Checks how folder, account and address-book rights are edited in memory and then written for one
 * user. The model tests build a folder tree, change rights or account rows and compare what the
 * folders hold afterwards. The saving tests seed a database, hand the model's folders and a list
 * of books to SalvaPermessiUtente and read the tables back with plain SQL. For an ordinary user a
 * save replaces the stored rights with what it is handed, so both must be complete before that
 * call.
 */
#include "CaseName.h"
#include "UserPermissions.h"

#include "MySqlLayer.h"

#include "TestClient.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using orv::test::caseName;

TArPermessiAccountEle account(char kind, int id, bool lettura = false, bool creazione = false)
{
    TArPermessiAccountEle a;
    a.TipoAccount = kind;
    a.IDAccount = id;
    a.Lettura = lettura;
    a.Creazione = creazione;
    return a;
}

// The kinds, IDs and Lettura of rows, as "P1L P2" for readable failures.
std::string describe(const TArPermessiAccount& rows)
{
    // Creazione is left out of the text, so a test that cares about it has to look at the row
    // itself. Rows keep their order.
    std::string out;
    for (const auto& r : rows)
        out += (out.empty() ? "" : " ") + std::string(1, r.TipoAccount) + std::to_string(r.IDAccount) +
               (r.Lettura ? "L" : "");
    return out;
}

// --- Merging the account rows of a multiple selection ---------------------------------------------

struct MergeCase {
    const char* name;
    TArPermessiAccount first;
    TArPermessiAccount second;
    const char* expected;
};

class AccountRowMerge : public ::testing::TestWithParam<MergeCase> {};

// The two lists go on unrelated top-level folders and both are selected, so CommonRows has to
// intersect them: an account stays if both folders list it, a flag if both rows grant it.
TEST_P(AccountRowMerge, KeepsCommonAccountsWithCommonFlags)
{
    const MergeCase& c = GetParam();
    TPermessiCartelleModel model;
    TArPermessiCartelleEle a, b;
    a.Accounts = c.first;
    b.Accounts = c.second;
    // The value AddFolder returns, not the folder ID 1 or 2, is what the selection and the other
    // model calls take; -1 as parent makes a top-level folder.
    const int one = model.AddFolder(1, -1, a);
    const int two = model.AddFolder(2, -1, b);
    model.AddToSelection(one);
    model.AddToSelection(two);
    model.AddToSelection(one);      // already there: nothing changes
    EXPECT_EQ(describe(model.CommonRows()), c.expected);
    EXPECT_EQ(model.Selection(), (std::vector<int>{one, two}));
}

// Kind and ID together name an account, so P1 and F1 have nothing in common. In the first case P1
// is readable in one folder but not the other and survives without its L, while P2 is missing from
// the second folder and drops out.
INSTANTIATE_TEST_SUITE_P(
    Rows, AccountRowMerge,
    ::testing::Values(
        MergeCase{"read_refused_in_one", {account('P', 1, true), account('P', 2)}, {account('P', 1)}, "P1"},
        MergeCase{"read_granted_in_both", {account('P', 1, true)}, {account('F', 2), account('P', 1, true)}, "P1L"},
        MergeCase{"same_id_other_kind", {account('P', 1, true)}, {account('F', 1, true)}, ""},
        MergeCase{"second_without_rows", {account('P', 1, true)}, {}, ""},
        MergeCase{"both_without_rows", {}, {}, ""}),
    caseName);

// --- Editing the in-memory rights -------------------------------------------------------------------

// Studio (0) > Rossi (1) > In entrata (2), Rossi > In uscita (3); Bianchi (4).
class RightsModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        studio = model.AddFolder(10, -1, {});
        rossi = model.AddFolder(11, studio, {});
        inbox = model.AddFolder(12, rossi, {});
        outbox = model.AddFolder(13, rossi, {});
        bianchi = model.AddFolder(20, -1, {});
    }
    TPermessiCartelleModel model;
    int studio = 0, rossi = 0, inbox = 0, outbox = 0, bianchi = 0;
};

// SetRights copies flags and account rows together to the folders below, so the row has to be on
// rossi before that call.
TEST_F(RightsModel, RightsWithSubFolderOptionCopyTheWholeRecordDown)
{
    AnsiString error;
    ASSERT_TRUE(model.StoreAccountRow(rossi, -1, account('P', 1, true), false, error));
    model.SetRights(rossi, {.Lettura = true, .Modifica = true}, true);
    EXPECT_EQ(model.Descendants(studio), (std::vector<int>{rossi, inbox, outbox}));
    for (const int below : {inbox, outbox}) {
        const auto& r = model.Folder(below).Permessi;
        EXPECT_TRUE(r.Lettura && r.Modifica && !r.Creazione);
        EXPECT_EQ(describe(r.Accounts), "P1L");
    }
    EXPECT_FALSE(GrantsAnything(model.Folder(studio).Permessi));
    EXPECT_FALSE(GrantsAnything(model.Folder(bianchi).Permessi));
}

// With two folders selected, storing a row through one of them reaches both. The inbox already
// lists P1, so that row is overwritten; bianchi does not, so it gains one.
TEST_F(RightsModel, RowOfAMultipleSelectionReplacesEachFoldersRowForThatAccount)
{
    AnsiString error;
    ASSERT_TRUE(model.StoreAccountRow(inbox, -1, account('P', 1, true), false, error));
    ASSERT_TRUE(model.StoreAccountRow(inbox, -1, account('F', 2), false, error));
    model.AddToSelection(inbox);
    model.AddToSelection(bianchi);
    EXPECT_EQ(describe(model.CommonRows()), "");
    ASSERT_TRUE(model.StoreAccountRow(inbox, -1, account('P', 1, false, true), false, error));
    // P1 keeps its place but loses the L, because the new row grants Creazione and not Lettura:
    // rows are replaced whole, not merged.
    EXPECT_EQ(describe(model.Folder(inbox).Permessi.Accounts), "P1 F2");
    EXPECT_TRUE(model.Folder(inbox).Permessi.Accounts[0].Creazione);
    EXPECT_EQ(describe(model.Folder(bianchi).Permessi.Accounts), "P1");
    EXPECT_EQ(describe(model.CommonRows()), "P1");

    // Deleting it removes it from every selected folder; the other rows stay.
    model.DeleteAccountRows(inbox, {0});
    EXPECT_EQ(describe(model.Folder(inbox).Permessi.Accounts), "F2");
    EXPECT_EQ(describe(model.Folder(bianchi).Permessi.Accounts), "");
    EXPECT_EQ(describe(model.CommonRows()), "");
}

// The second argument of StoreAccountRow picks the mode: -1 adds a row, 0 or more edits the row at
// that position. A refusal returns false, fills error and leaves the rows as they were.
TEST_F(RightsModel, AnAccountListedTwiceIsRefused)
{
    AnsiString error;
    auto row = account('P', 1);
    row.Descrizione = "rossi@studio.it";
    ASSERT_TRUE(model.StoreAccountRow(rossi, -1, row, false, error));
    ASSERT_TRUE(model.StoreAccountRow(rossi, -1, account('P', 2), false, error));
    EXPECT_FALSE(model.StoreAccountRow(rossi, -1, row, false, error));
    EXPECT_EQ(error, "Account \"rossi@studio.it\" già presente.");
    // Editing a row into another listed account would list it twice as well.
    EXPECT_FALSE(model.StoreAccountRow(rossi, 1, row, false, error));
    // Editing a row on its own account is fine.
    EXPECT_TRUE(model.StoreAccountRow(rossi, 0, account('P', 1, true), false, error));
    EXPECT_EQ(describe(model.Folder(rossi).Permessi.Accounts), "P1L P2");
}

TEST(FolderRowPlan, AncestorsFollowTheGrantedFolderOnce)
{
    TPermessiCartelleModel model;
    TArPermessiCartelleEle granted;
    granted.Lettura = true;
    const int a = model.AddFolder(1, -1, {});
    const int b = model.AddFolder(2, a, {});
    const int c = model.AddFolder(3, b, granted);
    const int d = model.AddFolder(4, b, granted);
    const int e = model.AddFolder(5, -1, granted);
    // c brings its ancestors b and a, nearest first; d has the same parent, already planned, so it
    // adds just itself; e is top-level and has none.
    EXPECT_EQ(PlanFolderRows(model.Folders()), (std::vector<int>{c, b, a, d, e}));
}

// --- Address books --------------------------------------------------------------------------------------

TEST(AddressBookState, CheckBoxAndIcons)
{
    // The user's own state decides the icon before AltriUtenti does: 2 when the user holds the
    // book private, 8 when someone else does, 0 when it is public.
    TRubricaPermesso book;
    book.AltriUtenti = true;
    SetRubricaPrivata(book, true, false);
    EXPECT_EQ(RubricaImage(book), 2);
    SetRubricaPrivata(book, false, false);
    EXPECT_EQ(book.Stato, "");
    EXPECT_EQ(RubricaImage(book), 8);
    SetRubricaPrivata(book, false, true);   // the administrator sees it public
    EXPECT_EQ(book.Stato, " ");
    EXPECT_EQ(RubricaImage(book), 0);
    book.AltriUtenti = false;
    SetRubricaPrivata(book, false, false);
    EXPECT_EQ(RubricaImage(book), 0);
}

// --- Saving -------------------------------------------------------------------------------------------------

//   Studio (10) > Rossi (11) > In entrata (12);  Bianchi (20).  Books 1 Clienti, 2 Fornitori, 3 Amici.
//   User 5 has rows on 20 (with an account row) and book 2; user 6 keeps books 2 and 3 private.
class PermissionSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter starts at 300, above the seeded IDs 100 and 200, so rows written by a save
        // can be told from seeded ones. A row in PermessiRubriche means that user holds the book
        // private; IDUtente 0 is the administrator.
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (10, 'Studio', 0, ' ', '9'),"
                " (11, 'Rossi', 10, 'C', '9'), (12, 'In entrata', 11, 'I', '1'), (20, 'Bianchi', 0, 'C', '9');"
                "INSERT INTO Utenti (ID, Nome) VALUES (5, 'Anna'), (6, 'Bruno');"
                "UPDATE Sistema SET LastID_PermessiCartelle = 300;"
                "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura) VALUES (100, 5, 20, 'S'),"
                " (200, 6, 20, 'S');"
                "INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount) VALUES (100, 'F', 2),"
                " (200, 'F', 2);"
                "INSERT INTO Rubriche (ID, Nome) VALUES (1, 'Clienti'), (2, 'Fornitori'), (3, 'Amici');"
                "INSERT INTO PermessiRubriche (IDUtente, IDRubrica) VALUES (5, 2), (6, 2), (6, 3), (0, 1);");
        conn = orv::test::connectClient(db);
        // The model mirrors the stored tree but starts without rights. User 5's grant on folder 20
        // is not loaded, so saving this model drops it.
        studio = model.AddFolder(10, -1, {});
        rossi = model.AddFolder(11, studio, {});
        inbox = model.AddFolder(12, rossi, {});
        bianchi = model.AddFolder(20, -1, {});
    }

    [[nodiscard]] std::vector<std::string> rows(const std::string& sql)
    {
        std::vector<std::string> out;
        for (const auto& v : db.column(sql))
            out.push_back(v.value_or("NULL"));
        return out;
    }
    [[nodiscard]] std::vector<std::string> folderRows(int user)
    {
        // Each row reads folder ID, colon, then L, C, M and E or a dash in that order: reading and
        // creating on folder 12 give "12:LC--".
        return rows("SELECT CONCAT(IDCartella, ':', IF(Lettura = 'S', 'L', '-'), IF(Creazione = 'S', 'C', '-'),"
                    " IF(Modifica = 'S', 'M', '-'), IF(Eliminazione = 'S', 'E', '-')) FROM PermessiCartelle"
                    " WHERE IDUtente = " + std::to_string(user) + " ORDER BY IDCartella");
    }

    orv::test::TestDatabase db;
    std::unique_ptr<TMySQLClient> conn;
    TPermessiCartelleModel model;
    int studio = 0, rossi = 0, inbox = 0, bianchi = 0;
};

// The grant on folder 12 needs rows for 11 and 10, which carry no rights of their own, while the
// old row on 20 must go. The books are read and passed straight back, so book 2 must come out
// unchanged.
TEST_F(PermissionSave, ThirdLevelGrantWritesItsTwoAncestorsWithoutRights)
{
    AnsiString error;
    model.SetRights(inbox, {.Lettura = true, .Creazione = true}, false);
    ASSERT_TRUE(model.StoreAccountRow(inbox, -1, account('P', 1, true), false, error));
    SalvaPermessiUtente(conn.get(), 5, model.Folders(), LeggiPermessiRubriche(conn.get(), 5));

    EXPECT_EQ(folderRows(5), (std::vector<std::string>{"10:----", "11:----", "12:LC--"}));
    EXPECT_EQ(rows("SELECT CONCAT(TipoAccount, IDAccount, IF(A.Lettura = 'S', 'L', '-')) FROM PermessiAccount A JOIN PermessiCartelle C"
                   " ON A.IDPermessiCartelle = C.ID WHERE C.IDUtente = 5"),
              (std::vector<std::string>{"P1L"}));
    // Fresh IDs from the counter; the other user's rows untouched.
    EXPECT_EQ(db.scalar("SELECT MIN(ID) FROM PermessiCartelle WHERE IDUtente = 5"), "301");
    // Three folder rows took 301, 302 and 303, and the counter stays on the last one used.
    EXPECT_EQ(db.scalar("SELECT LastID_PermessiCartelle FROM Sistema"), "303");
    EXPECT_EQ(folderRows(6), (std::vector<std::string>{"20:L---"}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PermessiAccount"), "2");
    EXPECT_EQ(rows("SELECT IDRubrica FROM PermessiRubriche WHERE IDUtente = 5"), (std::vector<std::string>{"2"}));
}

TEST_F(PermissionSave, RemovingEveryRightLeavesNoRows)
{
    SalvaPermessiUtente(conn.get(), 5, model.Folders(), {});
    EXPECT_TRUE(folderRows(5).empty());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PermessiAccount"), "1");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PermessiRubriche WHERE IDUtente = 5"), "0");
}

TEST_F(PermissionSave, FailingInsertKeepsTheOldRights)
{
    // The trigger runs for every inserted account row but signals for account 999 alone, so the
    // save fails while it is writing, not before.
    db.exec("CREATE TRIGGER guasto BEFORE INSERT ON PermessiAccount FOR EACH ROW"
            " IF NEW.IDAccount = 999 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guasto'; END IF");
    AnsiString error;
    model.SetRights(rossi, {.Lettura = true}, false);
    ASSERT_TRUE(model.StoreAccountRow(inbox, -1, account('P', 1), false, error));
    ASSERT_TRUE(model.StoreAccountRow(inbox, -1, account('P', 999), false, error));
    auto books = LeggiPermessiRubriche(conn.get(), 5);
    // Books come sorted by name, so this is Amici, book 3. Making it private gives the failed save
    // a book change to undo as well.
    SetRubricaPrivata(books[0], true, false);
    EXPECT_THROW(SalvaPermessiUtente(conn.get(), 5, model.Folders(), books), EMySqlError);

    EXPECT_EQ(folderRows(5), (std::vector<std::string>{"20:L---"}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PermessiAccount WHERE IDPermessiCartelle = 100"), "1");
    EXPECT_EQ(rows("SELECT IDRubrica FROM PermessiRubriche WHERE IDUtente = 5"), (std::vector<std::string>{"2"}));
    // The failed save must close its transaction, or later statements on this connection would run
    // inside it.
    EXPECT_FALSE(conn->inTransaction());
}

TEST_F(PermissionSave, BooksByNameWithTheirStateAndTheAdministratorsRule)
{
    // Amici: private to Bruno only; Clienti: private to the administrator; Fornitori: Anna and Bruno.
    const auto anna = LeggiPermessiRubriche(conn.get(), 5);
    ASSERT_EQ(anna.size(), 3U);
    EXPECT_EQ(anna[0].Nome, "Amici");
    std::vector<int> icons;
    for (const auto& b : anna)
        icons.push_back(RubricaImage(b));
    // In name order, Bruno holds Amici and the administrator holds Clienti, so Anna sees 8 for
    // both. She and Bruno both hold Fornitori, and her own mark wins with 2.
    EXPECT_EQ(icons, (std::vector<int>{8, 8, 2}));

    const auto admin = LeggiPermessiRubriche(conn.get(), 0);
    icons.clear();
    for (const auto& b : admin)
        icons.push_back(RubricaImage(b));
    // Books that other users hold private look public to the administrator, so Amici and Fornitori
    // give 0 where Anna would get 8 for a book that is not hers.
    EXPECT_EQ(icons, (std::vector<int>{0, 2, 0}));

    // The administrator's save touches only his books, never folder rows.
    SalvaPermessiUtente(conn.get(), 0, model.Folders(), admin);
    EXPECT_EQ(rows("SELECT IDRubrica FROM PermessiRubriche WHERE IDUtente = 0"), (std::vector<std::string>{"1"}));
    // Folder rows 100 and 200 both survive, although the model passed in grants nothing.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PermessiCartelle"), "2");
}

} // namespace
