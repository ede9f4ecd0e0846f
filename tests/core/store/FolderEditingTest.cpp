/*
 * Exercises creating, renaming, converting and describing mail folders against a real database,
 * checking the rows left behind as well as the returned values. The fixture seeds folders, rights
 * rows and account rows with low IDs and sets the ID counters above them, so what a test created
 * can be told apart by its ID. Small helpers flatten rows into strings such as "1|SS__" that one
 * comparison can cover. The parameterized suites vary the creator's rights, the step that fails,
 * the typed name, and the folder being converted or shown.
 */
#include "CaseName.h"
#include "FolderEditing.h"

#include "CurrentUser.h"
#include "DataLayerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orv::test::caseName;

// A fresh database with a parent folder whose rights rows belong to two users: user 1 with two
// account rows, user 3 with none. Folder 30 holds a message.
class FolderEditing : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        // The counters start at 100 for folders and 500 for rights rows, so the first new ones are
        // 101 and 501. Folder 10 has two rights rows, folder 11 one, and folder 30 none; the
        // account rows hang on rights rows 40 and 42. Tests that count rows rely on these totals:
        // three rights rows and three account rows.
        db.exec("UPDATE Sistema SET LastID_Cartelle = 100, LastID_PermessiCartelle = 500;"
                "INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES"
                " (10, 'Studio', 0, ' ', '9'), (11, 'Altro', 0, ' ', '9'), (20, 'Rossi', 0, 'C', '9'),"
                " (21, 'In entrata', 20, 'I', '1'), (25, 'Ricerche', 0, 'V', 'V'), (30, 'Pieno', 0, ' ', '9');"
                "INSERT INTO Messaggi (ID, IDCartella, MsgTipo) VALUES (1, 30, 'P');"
                "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica, Eliminazione)"
                " VALUES (40, 1, 10, 'S', 'S', ' ', ' '), (41, 3, 10, 'S', ' ', ' ', 'S'),"
                " (42, 1, 11, 'S', 'S', 'S', 'S');"
                "INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura,"
                " Creazione, Modifica, Eliminazione) VALUES (40, 'P', 2, ' ', 'S', ' ', ' ', ' '),"
                " (40, 'F', 5, 'S', ' ', ' ', ' ', 'S'), (42, 'S', 9, ' ', 'S', 'S', 'S', 'S');");
    }

    [[nodiscard]] std::vector<std::string> rows(const std::string& sql)
    {
        std::vector<std::string> out;
        // A NULL value becomes the text "NULL", so it cannot be mistaken for an empty string.
        for (const auto& v : db.column(sql))
            out.push_back(v.value_or("NULL"));
        return out;
    }

    // "ID|Nome|IDParent|Tipo|Ordine" of every folder created after the fixture's.
    [[nodiscard]] std::vector<std::string> newFolders()
    {
        // Sorting by ID lists the folders in the order their IDs were handed out.
        return rows("SELECT CONCAT_WS('|', ID, Nome, IDParent, RPAD(Tipo, 1, '_'), Ordine) FROM Cartelle WHERE ID > 100 ORDER BY ID");
    }

    // Flag columns side by side, a blank shown as '_' (CHAR columns lose trailing blanks).
    [[nodiscard]] static std::string letters(const std::string& prefix, std::initializer_list<const char*> columns)
    {
        // Produces a list of SQL arguments: the prefix "pa." with Lettura and Creazione gives
        // "RPAD(pa.Lettura, 1, '_'), RPAD(pa.Creazione, 1, '_')", ready to stand inside CONCAT.
        std::string out;
        for (const char* c : columns)
            out += (out.empty() ? "" : ", ") + ("RPAD(" + prefix + c + ", 1, '_')");
        return out;
    }

    // "user|rights" of the folder's rows, and their account rows as "user|kind|account|flags".
    [[nodiscard]] std::vector<std::string> folderRows(int folderId)
    {
        // The four flags run together in the order read, create, modify, delete, so a user who may
        // only read and create shows as "1|SS__".
        return rows("SELECT CONCAT(IDUtente, '|', " + letters("", {"Lettura", "Creazione", "Modifica", "Eliminazione"}) +
                    ") FROM PermessiCartelle"
                    " WHERE IDCartella = " + std::to_string(folderId) + " ORDER BY IDUtente");
    }
    // The flags begin with EreditaPermessi, ahead of the four rights, so "1|F|5|S___S" means
    // inheritance is on and only deletion is set besides. Within a user the rows sort by account
    // kind, F before P, whatever order they were inserted in.
    [[nodiscard]] std::vector<std::string> accountRows(int folderId)
    {
        return rows("SELECT CONCAT(pc.IDUtente, '|', pa.TipoAccount, '|', pa.IDAccount, '|', " +
                    letters("pa.", {"EreditaPermessi", "Lettura", "Creazione", "Modifica", "Eliminazione"}) +
                    ") FROM PermessiAccount pa"
                    " JOIN PermessiCartelle pc ON pc.ID = pa.IDPermessiCartelle WHERE pc.IDCartella = " +
                    std::to_string(folderId) + " ORDER BY pc.IDUtente, pa.TipoAccount");
    }

    // The default creator is user "0" without restriction, for whom no rights row of their own is
    // added; tests about rights pass another one.
    int create(const char* name, int parent, TFolderKindOption kind, bool inherit, TFolderViewer creator = {"0", false})
    {
        return CreateFolder(conn.get(), {name, parent, kind, inherit}, creator);
    }
};

TEST_F(FolderEditing, NewAccountFolderComesWithItsFourSubFoldersInOrder)
{
    EXPECT_EQ(create("Bianchi", 0, TFolderKindOption::Account, false), 101);
    EXPECT_EQ(newFolders(), (std::vector<std::string>{"101|Bianchi|0|C|9", "102|In entrata|101|I|1",
                                                      "103|In uscita|101|O|2", "104|Inviati|101|S|3",
                                                      "105|Cestino|101|T|4"}));
    // One account folder uses up five IDs, its own and four for the sub-folders, and the stored
    // counter must have moved past them.
    EXPECT_EQ(db.scalar("SELECT LastID_Cartelle FROM Sistema"), "105");
}

TEST_F(FolderEditing, NewFoldersOfEachKindSortStandardOrdinaryThenVirtual)
{
    const int virt = create("Aaa virtuale", 20, TFolderKindOption::Virtual, false);
    const int user = create("Zeta", 20, TFolderKindOption::User, false);
    EXPECT_EQ(newFolders(), (std::vector<std::string>{"101|Aaa virtuale|20|V|V", "102|Zeta|20|_|9"}));
    // Ordine is compared as text, where '1' comes before '9' and '9' before 'V'. That is why the
    // inbox leads and "Aaa virtuale" ends up last although its name sorts first.
    EXPECT_EQ(rows("SELECT ID FROM Cartelle WHERE IDParent = 20 ORDER BY Ordine, Nome"),
              (std::vector<std::string>{"21", std::to_string(user), std::to_string(virt)}));
}

TEST_F(FolderEditing, InheritanceCopiesEveryRowOfTheParentWithItsAccountRows)
{
    const int id = create("Pratiche", 10, TFolderKindOption::User, true, {"1", true});
    // The creator is a restricted user, yet gets no extra row: with inheritance the parent's rows
    // are the whole result.
    EXPECT_EQ(folderRows(id), (std::vector<std::string>{"1|SS__", "3|S__S"}));
    EXPECT_EQ(accountRows(id), (std::vector<std::string>{"1|F|5|S___S", "1|P|2|_S___"}));
    // IDs of the new rows come from the counter; the parent keeps its own rows.
    EXPECT_EQ(rows("SELECT ID FROM PermessiCartelle WHERE IDCartella = " + std::to_string(id) + " ORDER BY ID"),
              (std::vector<std::string>{"501", "502"}));
    EXPECT_EQ(folderRows(10), (std::vector<std::string>{"1|SS__", "3|S__S"}));
    // Three account rows from the fixture plus the two copied ones; the row of folder 11 must not
    // be copied along.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PermessiAccount"), "5");
}

TEST_F(FolderEditing, AccountFolderInheritsButItsSubFoldersGetNoRows)
{
    const int id = create("Conto", 11, TFolderKindOption::Account, true);
    EXPECT_EQ(folderRows(id), (std::vector<std::string>{"1|SSSS"}));
    EXPECT_EQ(accountRows(id), (std::vector<std::string>{"1|S|9|_SSSS"}));
    // Folder IDs come first, the permission row's after them.
    EXPECT_EQ(db.scalar("SELECT ID FROM PermessiCartelle WHERE IDCartella = " + std::to_string(id)), "501");
    // The sub-folders took higher IDs than the account folder, so this condition covers them.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PermessiCartelle WHERE IDCartella > " + std::to_string(id)), "0");
}

struct CreatorCase {
    const char* name;
    int parent;
    bool inherit;
    TFolderViewer creator;
    // The result expected from folderRows(), in its "user|rights" form.
    std::vector<std::string> rows;
};
// FolderEditing already brings the gtest base class, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second one.
class CreatorRights : public FolderEditing, public ::testing::WithParamInterface<CreatorCase> {};

TEST_P(CreatorRights, DecideTheNewFolderRows)
{
    const CreatorCase& c = GetParam();
    const int id = create("Nuova", c.parent, TFolderKindOption::User, c.inherit, c.creator);
    EXPECT_EQ(folderRows(id), c.rows);
    // Account rows can only come from a parent, so without inheritance there must be none.
    EXPECT_TRUE(accountRows(id).empty() || c.inherit);
}

// A restricted creator gets a row with full rights when nothing is inherited, including when
// inheritance is requested at top level, where there is no parent to copy from. Folder 30 is a
// real parent without rows: inheritance holds there, and the new folder ends up with none, even
// for a restricted creator.
INSTANTIATE_TEST_SUITE_P(Cases, CreatorRights, ::testing::Values(
    CreatorCase{"admin_top_level", 0, false, {"0", false}, {}},
    CreatorCase{"unrestricted_user_top_level", 0, false, {"2", false}, {}},
    CreatorCase{"restricted_user_top_level", 0, false, {"3", true}, {"3|SSSS"}},
    CreatorCase{"restricted_user_without_inheritance", 10, false, {"3", true}, {"3|SSSS"}},
    CreatorCase{"inheritance_without_parent_ignored", 0, true, {"3", true}, {"3|SSSS"}},
    CreatorCase{"inheriting_from_parent_without_rows", 30, true, {"3", true}, {}}),
    caseName);

TEST_F(FolderEditing, ParentDeletedMeanwhileWritesNothing)
{
    try {
        (void)create("Orfana", 77, TFolderKindOption::Account, false, {"3", true});
        // FAIL() returns from the test instead of throwing, so the handler below does not catch
        // it.
        FAIL() << "no error";
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), "Cartella eliminata da un altro utente.");
    }
    EXPECT_TRUE(newFolders().empty());
    // Still the fixture's three, so the restricted creator's own row was not written either.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PermessiCartelle"), "3");
}

struct FailureCase {
    const char* name;
    const char* trigger;    // body of a BEFORE INSERT trigger
    const char* table;
};
class FailingStep : public FolderEditing, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailingStep, LeavesNoRowsBehind)
{
    const FailureCase& c = GetParam();
    // The trigger makes the server itself reject one chosen insert, so the failure comes up
    // through the normal query path in the middle of the creation.
    db.exec(std::string("CREATE TRIGGER failing BEFORE INSERT ON ") + c.table + " FOR EACH ROW " + c.trigger);
    // An account folder that inherits from folder 10 writes to all three tables, so each trigger
    // in the list below has an insert to stop, and the rows written before it must be undone.
    EXPECT_THROW((void)create("Bianchi", 10, TFolderKindOption::Account, true), EMySqlError);
    EXPECT_TRUE(newFolders().empty());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PermessiCartelle"), "3");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PermessiAccount"), "3");
    // A transaction left open would swallow whatever the connection does next.
    EXPECT_FALSE(conn->inTransaction());
}

// The conditions let some inserts through first: the trash is the last of the four sub-folders,
// and user 3 has the second of the parent's two rights rows.
INSTANTIATE_TEST_SUITE_P(Steps, FailingStep, ::testing::Values(
    FailureCase{"trash_sub_folder",
                "IF NEW.Tipo = 'T' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no'; END IF", "Cartelle"},
    FailureCase{"second_permission_row",
                "IF NEW.IDUtente = 3 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no'; END IF",
                "PermessiCartelle"},
    FailureCase{"last_account_row",
                "IF NEW.TipoAccount = 'P' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'no'; END IF",
                "PermessiAccount"}),
    caseName);

struct NameCase {
    const char* name;
    std::string typed;
    std::string stored;     // empty: refused
    const char* message;
};
class FolderName : public ::testing::TestWithParam<NameCase> {};

TEST_P(FolderName, IsTrimmedAndChecked)
{
    const NameCase& c = GetParam();
    // The starting value shows that a refused name leaves the output parameter untouched.
    AnsiString name = "prima";
    const AnsiString error = CheckFolderName(c.typed, name);
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(name, c.stored.empty() ? "prima" : c.stored);
}

// The limit of 200 applies after trimming: 200 characters with blanks around them pass, while 201
// are refused. Blanks alone count as no name at all.
INSTANTIATE_TEST_SUITE_P(Names, FolderName, ::testing::Values(
    NameCase{"ordinary", "Pratiche 2024", "Pratiche 2024", ""},
    NameCase{"trimmed", "  Clienti\t ", "Clienti", ""},
    NameCase{"slash_allowed", "Entrate/Uscite", "Entrate/Uscite", ""},
    NameCase{"quote_kept", "L'archivio", "L'archivio", ""},
    NameCase{"exactly_200", std::string(200, 'x'), std::string(200, 'x'), ""},
    NameCase{"blanks_around_200", "  " + std::string(200, 'x') + " ", std::string(200, 'x'), ""},
    NameCase{"empty", "", "", "Il nome è un campo obbligatorio."},
    NameCase{"only_blanks", "   ", "", "Il nome è un campo obbligatorio."},
    NameCase{"201", std::string(201, 'x'), "", "Il nome della cartella non può superare i 200 caratteri."},
    NameCase{"backslash", "Clienti\\Rossi", "", "Il nome della cartella non può contenere il carattere \\."}),
    caseName);

TEST_F(FolderEditing, NameWithQuotesAndBackslashRefusedBeforeAnyRow)
{
    EXPECT_EQ(db.scalar("SELECT Nome FROM Cartelle WHERE ID = " +
                        std::to_string(create("  L'ufficio \"nuovo\" ", 0, TFolderKindOption::User, false))),
              "L'ufficio \"nuovo\"");
    EXPECT_THROW((void)create("a\\b", 0, TFolderKindOption::User, false), EOrvanto);
    EXPECT_THROW(RenameFolder(conn.get(), 10, "a\\b"), EOrvanto);
    // One folder was created here, taking 101; the refused name must be turned down before an ID
    // is drawn.
    EXPECT_EQ(db.scalar("SELECT LastID_Cartelle FROM Sistema"), "101");
    RenameFolder(conn.get(), 10, " Studio legale ");
    EXPECT_EQ(db.scalar("SELECT Nome FROM Cartelle WHERE ID = 10"), "Studio legale");
}

TEST_F(FolderEditing, ConvertingAUserFolderAddsTheSubFolders)
{
    // Conversion stores the new name along with the new type, and the folder keeps its ID, so the
    // sub-folders hang under 11.
    ConvertToAccountFolder(conn.get(), 11, "Conto nuovo");
    EXPECT_EQ(db.scalar("SELECT CONCAT(Nome, '|', Tipo) FROM Cartelle WHERE ID = 11"), "Conto nuovo|C");
    EXPECT_EQ(newFolders(), (std::vector<std::string>{"101|In entrata|11|I|1", "102|In uscita|11|O|2",
                                                      "103|Inviati|11|S|3", "104|Cestino|11|T|4"}));
    // Once an account folder, never again.
    EXPECT_FALSE(DescribeFolderEdit(conn.get(), 11, true).KindEnabled);
}

struct RefusedConversion {
    const char* name;
    int folder;
    const char* message;
};
class ConversionRefused : public FolderEditing, public ::testing::WithParamInterface<RefusedConversion> {};

TEST_P(ConversionRefused, ChangesNothing)
{
    const RefusedConversion& c = GetParam();
    try {
        ConvertToAccountFolder(conn.get(), c.folder, "Nuovo nome");
        FAIL() << "converted";
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_TRUE(newFolders().empty());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Cartelle WHERE Nome = 'Nuovo nome'"), "0");
}

// Folder 99 does not exist, which stands for a deletion by someone else. Account and virtual
// folders are refused with one and the same message, since for the caller the type is no longer
// the one the conversion started from.
INSTANTIATE_TEST_SUITE_P(Cases, ConversionRefused, ::testing::Values(
    RefusedConversion{"deleted_meanwhile", 99, "Cartella eliminata da un altro utente."},
    RefusedConversion{"already_account_folder", 20,
                      "Il tipo della cartella è stato modificato da un altro utente: la cartella non è stata convertita."},
    RefusedConversion{"virtual_folder", 25,
                      "Il tipo della cartella è stato modificato da un altro utente: la cartella non è stata convertita."}),
    caseName);

struct EditViewCase {
    const char* name;
    int folder;
    bool admin;
    int kindIndex;
    bool kindVisible;
    bool kindEnabled;
    bool virtualEnabled;
};
class EditView : public FolderEditing, public ::testing::WithParamInterface<EditViewCase> {};

TEST_P(EditView, ShowsKindAndWhetherItMayChange)
{
    const EditViewCase& c = GetParam();
    const TFolderEditorView v = DescribeFolderEdit(conn.get(), c.folder, c.admin);
    EXPECT_TRUE(v.Found);
    EXPECT_EQ(v.KindVisible, c.kindVisible);
    // For a folder whose kind is hidden, such as the inbox, the index has no meaning and is not
    // compared.
    if (c.kindVisible) {
        EXPECT_EQ(v.KindIndex, c.kindIndex);
    }
    EXPECT_EQ(v.KindEnabled, c.kindEnabled);
    EXPECT_EQ(v.VirtualOptionEnabled, c.virtualEnabled);
    EXPECT_TRUE(v.ParentText.empty());
}

// Index 0 is an ordinary folder, 1 an account folder, 2 a virtual one. The kind can be changed in
// the first case alone: an administrator, an ordinary folder, and no message in it. There the
// virtual option is disabled, so the choice left is between ordinary and account.
INSTANTIATE_TEST_SUITE_P(Folders, EditView, ::testing::Values(
    EditViewCase{"empty_user_folder_admin", 11, true, 0, true, true, false},
    EditViewCase{"empty_user_folder_other_user", 11, false, 0, true, false, true},
    EditViewCase{"user_folder_with_message", 30, true, 0, true, false, true},
    EditViewCase{"account_folder", 20, true, 1, true, false, true},
    EditViewCase{"virtual_folder", 25, true, 2, true, false, true},
    EditViewCase{"inbox", 21, true, 0, false, false, true}),
    caseName);

TEST_F(FolderEditing, EditViewOfDeletedFolderAndNewViews)
{
    EXPECT_FALSE(DescribeFolderEdit(conn.get(), 99, true).Found);

    // The last argument tells whether the user is an administrator; without that the account kind
    // is not offered.
    const TFolderEditorView sub = DescribeNewFolder(conn.get(), 10, false);
    EXPECT_EQ(sub.ParentText, "Nuova sottocartella di \"Studio\"");
    EXPECT_TRUE(sub.InheritVisible);
    EXPECT_FALSE(sub.AccountOptionEnabled);
    EXPECT_EQ(sub.KindIndex, 0);

    // Parent 0 means top level: there is no parent to name and nothing to inherit from.
    const TFolderEditorView top = DescribeNewFolder(conn.get(), 0, true);
    EXPECT_TRUE(top.ParentText.empty());
    EXPECT_FALSE(top.InheritVisible);
    EXPECT_TRUE(top.AccountOptionEnabled);
}

} // namespace
