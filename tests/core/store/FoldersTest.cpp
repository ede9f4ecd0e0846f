/*
 * Checks folder lookups, the rules that allow or refuse a delete, and the delete cascades. A
 * fixture inserts one small folder tree before each test; the tests call the functions through
 * conn and read the tables back through db. Error boxes are recorded, so a test can tell a silent
 * answer from one that was reported to the user. Trash and delete-check rules run as tables of
 * cases, while the cascade tests add rows of neighbouring accounts and folders to show what must
 * survive.
 */
#include "Folders.h"

#include "DataLayerFixture.h"
#include "MessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Strings = std::vector<std::string>;

// Two accounts with their standard sub-folders, user folders in and outside them, a virtual
// folder, and an account folder that lost its trash:
//   1 "Ufficio" C: 2 I, 3 O, 4 S, 5 T, 6 "Clienti" (user) > 7 "Rossi" (user)
//   8 "Archivio" (user, no account), 9 "Progetti" V
//   10 "Magazzino" C: 11 I (no trash)
const char* const folderTree =
    "INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES "
    "(1, 'Ufficio', 0, 'C', '9'), (2, 'In entrata', 1, 'I', '1'), (3, 'In uscita', 1, 'O', '2'), "
    "(4, 'Inviati', 1, 'S', '3'), (5, 'Cestino', 1, 'T', '4'), (6, 'Clienti', 1, ' ', '9'), "
    "(7, 'Rossi', 6, ' ', '9'), (8, 'Archivio', 0, ' ', '9'), (9, 'Progetti', 0, 'V', 'V'), "
    "(10, 'Magazzino', 0, 'C', '9'), (11, 'In entrata', 10, 'I', '1')";

// The expected IDs throughout these tests come from the tree above, so changing a row there means
// rechecking the cases that walk through it. Rows added by a test use IDs outside 1 to 11.
class FolderTree : public DataLayer {
protected:
    void SetUp() override
    {
        // The base set-up runs first, because the tree is inserted on top of the state it leaves.
        DataLayer::SetUp();
        db.exec(folderTree);
    }

    // Returns one result column as text, with an SQL NULL shown as the word NULL so that it
    // differs from an empty string. Row order is that of the query, so queries expecting several
    // rows need an ORDER BY.
    [[nodiscard]] Strings column(const std::string& sql)
    {
        Strings out;
        for (const auto& v : db.column(sql))
            out.push_back(v.value_or("NULL"));
        return out;
    }

    // GoogleTest builds a new fixture object for each test, so the count of boxes starts again
    // from zero.
    orv::test::MessageBoxRecorder boxes;
};

const AnsiString folderGone = "Cartella eliminata da un altro utente.";

TEST_F(FolderTree, KindParentAndTheMessageForAGoneFolder)
{
    // No folder has parent -5, so the 6 expected below proves that the call writes the output
    // parameter.
    std::int32_t parent = -5;
    EXPECT_EQ(GetFolderKind(conn.get(), 7, parent), ' ');
    EXPECT_EQ(parent, 6);
    EXPECT_EQ(GetFolderKind(conn.get(), 5, parent), 'T');
    EXPECT_EQ(parent, 1);
    // Folder 0 stands for no folder: kind blank, parent reset from 1 to 0, and no box.
    EXPECT_EQ(GetFolderKind(conn.get(), 0, parent), ' ');
    EXPECT_EQ(parent, 0);
    EXPECT_EQ(boxes.count(), 0u);

    // A missing folder gives the same blank kind and parent 0 as folder 0. The recorded box is
    // what tells the two apart.
    EXPECT_EQ(GetFolderKind(conn.get(), 99, parent), ' ');
    EXPECT_EQ(parent, 0);
    // This must be an ASSERT, because the lines below index the first recorded box.
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), folderGone);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_EQ(boxes.shown()[0].owner, nullptr);
}

// A sub-folder is returned when exactly one of that kind exists under the parent. Both none and
// two give -1 with a box, so a caller must test for -1 before using the result as a folder ID.
TEST_F(FolderTree, SubFolderOfKindNeedsExactlyOne)
{
    EXPECT_EQ(GetSubFolderOfKind(conn.get(), 1, 'T'), 5);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(GetSubFolderOfKind(conn.get(), 10, 'T'), -1);
    // Account 1 now has trash folders 5 and 12, and the lookup refuses to pick one of them.
    db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo) VALUES (12, 'Cestino 2', 1, 'T')");
    EXPECT_EQ(GetSubFolderOfKind(conn.get(), 1, 'T'), -1);
    // One box came from the account without a trash and one from the account with two.
    EXPECT_EQ(boxes.textsUtf8().size(), 2u);
    EXPECT_EQ(boxes.lastText(), folderGone);
}

// The search starts at the folder itself and climbs through the parents until it meets kind C: 7
// goes to 6 and then to 1, while 1 answers with itself. Folder 8 reaches the top without meeting
// an account, which gives 0, the same answer as for folder 0.
TEST_F(FolderTree, AccountFolderAtOrAbove)
{
    EXPECT_EQ(GetAccountFolder(conn.get(), 7), 1);
    EXPECT_EQ(GetAccountFolder(conn.get(), 1), 1);
    EXPECT_EQ(GetAccountFolder(conn.get(), 11), 10);
    EXPECT_EQ(GetAccountFolder(conn.get(), 8), 0);
    EXPECT_EQ(GetAccountFolder(conn.get(), 0), 0);
}

// Folders 20 and 21 are each other's parent, so an unguarded climb or descent would never end. The
// three functions must throw instead, and the message names folder 20, where each walk began.
TEST_F(FolderTree, WalksStopAtACycleNamingTheFolder)
{
    db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo) VALUES (20, 'Giro', 21, ' '), (21, 'Tondo', 20, ' ')");
    const AnsiString text = "La struttura delle cartelle è danneggiata: la cartella \"Giro\" (ID = 20) risulta contenuta in "
                            "se stessa. Correggere la cartella superiore prima di proseguire.";
    // Each lambda has its own type, so they are wrapped in std::function to fit in one list.
    for (const auto& walk : {std::function<void()>([&] { (void)GetAccountFolder(conn.get(), 20); }),
                             std::function<void()>([&] {
                                 TTrashTarget t;
                                 (void)GetTrashFolder(conn.get(), 20, t);
                             }),
                             std::function<void()>([&] { DeleteSubFolders(conn.get(), 20); })}) {
        try {
            walk();
            // Reached when a walk returns normally, which counts as a failure here.
            ADD_FAILURE() << "no exception";
        } catch (const EOrvanto& e) {
            EXPECT_EQ(AnsiString(e.what()), text);
        }
    }
    // DeleteSubFolders is among the walks, so this also shows that it threw before removing either
    // folder of the cycle.
    EXPECT_EQ(column("SELECT ID FROM Cartelle WHERE ID IN (20, 21) ORDER BY ID"), (Strings{"20", "21"}));
}

// --- GetTrashFolder --------------------------------------------------------------------------------

struct TrashCase {
    // Becomes the suffix of the test name, so it must be unique within the table and use letters,
    // digits and underscores.
    const char* name;
    std::int32_t folder;
    bool result;
    // Expected kind in the answer. It can differ from the folder's own type: folder 8 is a plain
    // user folder, yet the answer is T because it lies outside the accounts.
    char kind;
    // The trash to move the message to, 0 when no move to a trash applies, or -1 when the
    // account's trash could not be found.
    std::int32_t trashID;
    // True when the message is to be erased at once, as for a folder with no account above it and
    // so no trash to use.
    bool forGood;
    bool boxShown;
};

class TrashFolder : public FolderTree, public ::testing::WithParamInterface<TrashCase> {};

// Beyond the return value, the fields of the target are checked on failure too, so a caller sees
// defined values in them even when the result is false.
TEST_P(TrashFolder, WhereADeletedMessageGoes)
{
    const TrashCase& c = GetParam();
    TTrashTarget t;
    EXPECT_EQ(GetTrashFolder(conn.get(), c.folder, t), c.result);
    EXPECT_EQ(t.Kind, c.kind);
    EXPECT_EQ(t.TrashID, c.trashID);
    EXPECT_EQ(t.DeleteForGood, c.forGood);
    EXPECT_EQ(boxes.count(), c.boxShown ? 1u : 0u);
    if (c.boxShown) {
        EXPECT_EQ(boxes.lastText(), folderGone);
    }
}

// Folder 7 climbs through 6 to account 1 and gets that account's trash, 5. The inbox and sent
// folder get the same trash but keep their own kind in the answer. Folder 11 belongs to account
// 10, which has no trash: the kind is still I, but the result is false, the trash ID is -1 and one
// box is shown.
INSTANTIATE_TEST_SUITE_P(Folders, TrashFolder, ::testing::Values(
    TrashCase{"trash",                 5,  true,  'T',  0, false, false},
    TrashCase{"virtual",               9,  true,  'V',  0, false, false},
    TrashCase{"user_in_account",       7,  true,  ' ',  5, false, false},
    TrashCase{"user_outside_accounts", 8,  true,  'T',  0, true,  false},
    TrashCase{"inbox",                 2,  true,  'I',  5, false, false},
    TrashCase{"sent",                  4,  true,  'S',  5, false, false},
    TrashCase{"account_without_trash", 11, false, 'I', -1, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- CanDeleteFolder -------------------------------------------------------------------------------

struct CanDeleteCase {
    const char* name;
    const char* setup;  // statements run on the tree first; may be empty
    std::int32_t folder;
    const char* reason; // empty when the folder may go
};

class CanDelete : public FolderTree, public ::testing::WithParamInterface<CanDeleteCase> {};

// Several cases break two rules at once, and the reason they expect fixes which check comes first.
// Reordering the checks in CanDeleteFolder therefore changes what the user reads, even if the yes
// or no stays the same.
TEST_P(CanDelete, ChecksInOrder)
{
    const CanDeleteCase& c = GetParam();
    // An empty setup means that the tree is used as it stands, so no statement is sent.
    if (*c.setup)
        db.exec(c.setup);
    // The placeholder shows that the function overwrites the reason, also with an empty text when
    // the folder may go.
    AnsiString reason = "da sostituire";
    // The expected result is derived from the reason: an empty one means true, anything else means
    // false.
    EXPECT_EQ(CanDeleteFolder(conn.get(), c.folder, reason), *c.reason == '\0');
    EXPECT_EQ(reason, AnsiString(c.reason));
}

// Starts with the same sentence as hasMessages and then goes on, so the comparison has to cover
// the full text to tell the two apart. The line breaks are part of the expected value.
const char* const virtualNote =
    "Questa cartella contiene dei messaggi: impossibile eliminare.\r\n\r\nATTENZIONE:\r\n"
    "essendo una cartella virtuale gli eventuali messaggi cestinati qui presenti NON sono visualizzati,\r\n"
    "per individuarli andare in Cerca messaggi e togliere spunta a \"Escludi messaggi cestinati\"\r\n"
    "e selezionare \"solo in cartelle virtuali\"\r\n"
    "(gli eventuali messaggi cestinati sono barrati da una doppia riga grigia orizzontale).";
const char* const standardFolder = "Questa cartella non può essere eliminata singolarmente.";
const char* const hasMessages = "Questa cartella contiene dei messaggi: impossibile eliminare.";
// Expected for account 1 when its trash holds a message, although an e-mail account sits in the
// same folder: messages below are checked before accounts.
const char* const subFolderMessages =
    "Questa cartella contiene sottocartelle in cui sono presenti dei messaggi: impossibile eliminare.";
// Standard sub-folders don't trigger this reason. Account 1 gets it while user folder 6 exists,
// and may go once 6 and 7 are deleted, although 2 to 5 remain.
const char* const userSubFolders = "Questa cartella contiene sottocartelle create da utente: impossibile eliminare.";

// A virtual folder counts the messages linked through MsgVirtualFolders: a message row naming
// folder 9 directly doesn't block the delete, nor does a link to the absent message 77. Folder 6
// holds both a message and sub-folder 7 in one case, and the message wins. In folder 10 the
// account checks run e-mail, fax, SMS; the first two cases add a row of the next kind to prove it.
INSTANTIATE_TEST_SUITE_P(Folders, CanDelete, ::testing::Values(
    CanDeleteCase{"inbox", "", 2, standardFolder},
    CanDeleteCase{"empty_trash", "", 5, standardFolder},
    CanDeleteCase{"empty_user_folder", "", 7, ""},
    CanDeleteCase{"empty_virtual_folder", "INSERT INTO Messaggi (ID, IDCartella) VALUES (1, 9)", 9, ""},
    CanDeleteCase{"user_folder_with_a_message", "INSERT INTO Messaggi (ID, IDCartella) VALUES (1, 8)", 8, hasMessages},
    CanDeleteCase{"virtual_folder_with_a_message",
                  "INSERT INTO Messaggi (ID, IDCartella) VALUES (1, 2); "
                  "INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (1, 9)", 9, virtualNote},
    CanDeleteCase{"virtual_reference_to_a_gone_message",
                  "INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (77, 9)", 9, ""},
    CanDeleteCase{"messages_before_sub_folders",
                  "INSERT INTO Messaggi (ID, IDCartella) VALUES (1, 6)", 6, hasMessages},
    CanDeleteCase{"user_folder_with_a_sub_folder", "", 6, userSubFolders},
    CanDeleteCase{"account_folder_with_a_user_folder", "", 1, userSubFolders},
    CanDeleteCase{"account_whose_trash_holds_a_message",
                  "DELETE FROM Cartelle WHERE ID IN (6, 7); INSERT INTO Messaggi (ID, IDCartella) VALUES (1, 5); "
                  "INSERT INTO IndirizziEMail (ID, IDCartella) VALUES (1, 1)", 1, subFolderMessages},
    CanDeleteCase{"account_with_empty_standard_folders", "DELETE FROM Cartelle WHERE ID IN (6, 7)", 1, ""},
    CanDeleteCase{"account_folder_with_an_email_account",
                  "INSERT INTO IndirizziEMail (ID, IDCartella) VALUES (1, 10); "
                  "INSERT INTO IndirizziFax (ID, IDCartella) VALUES (1, 10)", 10,
                  "Sono presenti degli account e-mail in questa cartella: eliminare prima tali account."},
    CanDeleteCase{"account_folder_with_a_fax_line",
                  "INSERT INTO IndirizziFax (ID, IDCartella) VALUES (1, 10); "
                  "INSERT INTO IndirizziSMS (ID, IDCartella) VALUES (1, 10)", 10,
                  "Sono presenti degli account fax in questa cartella: eliminare prima tali account."},
    CanDeleteCase{"account_folder_with_an_sms_line",
                  "INSERT INTO IndirizziSMS (ID, IDCartella) VALUES (1, 10)", 10,
                  "Sono presenti degli account SMS in questa cartella: eliminare prima tali account."}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Cascades ----------------------------------------------------------------------------------------

// Rows that refer to accounts 3 (e-mail) and 3 (fax) and to folders 6 and 8, and rows of others.
const char* const references =
    "INSERT INTO Utenti (ID, Nome, IDCartellaRecvd, IDAccountEMailDef) VALUES (1, 'anna', 6, 3), (2, 'bruno', 8, 4); "
    "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella) VALUES (100, 1, 1), (101, 1, 6), (102, 2, 8), (103, 2, 6); "
    "INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount) VALUES "
    "(100, 'P', 3), (101, 'F', 3), (102, 'P', 4), (103, 'S', 9); "
    "INSERT INTO Instradamenti (TipoAccount, IDAccount, IDCartellaOrig, IDCartella, MsgFrom) VALUES "
    "('P', 3, 0, 2, 'a'), ('F', 3, 0, 2, 'b'), ('P', 4, 0, 6, 'c'), (' ', 0, 6, 2, 'd'), ('P', 4, 0, 8, 'e'); "
    "INSERT INTO AutoResponses (TipoAccount, IDAccount, IDCartellaSent, MsgSubject) VALUES "
    "('P', 3, 0, 'a'), ('F', 3, 0, 'b'), ('P', 4, 6, 'c'), ('P', 4, 8, 'd'); "
    "INSERT INTO EMailUID (IDAccount, UIDL) VALUES (3, 'u3'), (4, 'u4'); "
    "INSERT INTO EMailTemplates (IDAccount, Nome) VALUES (3, 't3'), (4, 't4'); "
    "INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (1, 6), (1, 9)";

TEST_F(FolderTree, AccountRefsOfAFaxLineLeaveTheEMailDefault)
{
    db.exec(references);
    DeleteAccountRefs(conn.get(), 'F', 3);
    EXPECT_EQ(column("SELECT IDAccountEMailDef FROM Utenti WHERE ID > 0 ORDER BY ID"), (Strings{"3", "4"}));
    // Folder right 101 goes as well, because the deleted account right F 3 was attached to it.
    EXPECT_EQ(column("SELECT ID FROM PermessiCartelle ORDER BY ID"), (Strings{"100", "102", "103"}));
    EXPECT_EQ(column("SELECT CONCAT(TipoAccount, IDAccount) FROM PermessiAccount ORDER BY ID_AUTO"),
              (Strings{"P3", "P4", "S9"}));
    EXPECT_EQ(column("SELECT MsgFrom FROM Instradamenti ORDER BY ID_AUTO"), (Strings{"a", "c", "d", "e"}));
    EXPECT_EQ(column("SELECT MsgSubject FROM AutoResponses ORDER BY ID_AUTO"), (Strings{"a", "c", "d"}));
    // These rows carry an account number but no type. They belong to e-mail accounts, so a fax
    // line with the same number must not remove them.
    EXPECT_EQ(column("SELECT UIDL FROM EMailUID ORDER BY ID_AUTO"), (Strings{"u3", "u4"}));
}

TEST_F(FolderTree, AccountRefsOfAnEMailAccount)
{
    db.exec(references);
    DeleteAccountRefs(conn.get(), 'P', 3);
    EXPECT_EQ(column("SELECT IDAccountEMailDef FROM Utenti WHERE ID > 0 ORDER BY ID"), (Strings{"0", "4"}));
    EXPECT_EQ(column("SELECT ID FROM PermessiCartelle ORDER BY ID"), (Strings{"101", "102", "103"}));
    EXPECT_EQ(column("SELECT CONCAT(TipoAccount, IDAccount) FROM PermessiAccount ORDER BY ID_AUTO"),
              (Strings{"F3", "P4", "S9"}));
    EXPECT_EQ(column("SELECT MsgFrom FROM Instradamenti ORDER BY ID_AUTO"), (Strings{"b", "c", "d", "e"}));
    EXPECT_EQ(column("SELECT MsgSubject FROM AutoResponses ORDER BY ID_AUTO"), (Strings{"b", "c", "d"}));
    EXPECT_EQ(column("SELECT UIDL FROM EMailUID"), (Strings{"u4"}));
    EXPECT_EQ(column("SELECT Nome FROM EMailTemplates"), (Strings{"t4"}));
}

TEST_F(FolderTree, DeleteFolderTakesItsAccountsAndReferencesButNotItsMessages)
{
    db.exec(references);
    db.exec("INSERT INTO IndirizziEMail (ID, IDCartella) VALUES (3, 6), (4, 10); "
            "INSERT INTO IndirizziFax (ID, IDCartella) VALUES (3, 6); "
            "INSERT INTO Messaggi (ID, IDCartella) VALUES (1, 6)");
    DeleteFolder(conn.get(), 6);

    // Folder 7 survives although its parent row is gone, so a caller that wants the whole branch
    // removed must deal with the children itself.
    EXPECT_EQ(column("SELECT ID FROM Cartelle WHERE ID IN (1, 6, 7) ORDER BY ID"), (Strings{"1", "7"}));
    EXPECT_EQ(column("SELECT ID FROM IndirizziEMail"), (Strings{"4"}));
    EXPECT_EQ(column("SELECT COUNT(*) FROM IndirizziFax"), (Strings{"0"}));
    // User 1 received mail in folder 6 and had account 3 as default; both become 0. User 2 is
    // untouched.
    EXPECT_EQ(column("SELECT CONCAT(IDCartellaRecvd, '/', IDAccountEMailDef) FROM Utenti WHERE ID > 0 ORDER BY ID"),
              (Strings{"0/0", "8/4"}));
    // 100 went with the e-mail account's rights, 101 and 103 with the folder's.
    EXPECT_EQ(column("SELECT ID FROM PermessiCartelle ORDER BY ID"), (Strings{"102"}));
    // P 3 and F 3 go with their accounts, and S 9 goes because it was attached to right 103 on
    // folder 6.
    EXPECT_EQ(column("SELECT CONCAT(TipoAccount, IDAccount) FROM PermessiAccount ORDER BY ID_AUTO"), (Strings{"P4"}));
    // Routes a and b go with their accounts, c because it files into folder 6 and d because it
    // starts there. Route e uses neither.
    EXPECT_EQ(column("SELECT MsgFrom FROM Instradamenti ORDER BY ID_AUTO"), (Strings{"e"}));
    // An automatic reply outlives its sent folder: c belongs to account 4, so it stays with the
    // folder reset to 0.
    EXPECT_EQ(column("SELECT CONCAT(MsgSubject, IDCartellaSent) FROM AutoResponses ORDER BY ID_AUTO"),
              (Strings{"c0", "d8"}));
    EXPECT_EQ(column("SELECT IDCartella FROM MsgVirtualFolders"), (Strings{"9"}));
    EXPECT_EQ(column("SELECT IDCartella FROM Messaggi"), (Strings{"6"}));
    EXPECT_EQ(column("SELECT COUNT(*) FROM EMailUID"), (Strings{"1"}));
}

// Unlike DeleteFolder, this removes the messages with the folders. Messages 1 to 3 lie at
// different depths below account 1, and message 4 lies outside it in folder 8.
TEST_F(FolderTree, DeleteSubFoldersGoesDeepestFirstWithTheMessages)
{
    db.exec("INSERT INTO MsgBlob (ID, Msg) VALUES (1, 'a'), (2, 'b'); "
            "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDMsgBlob) VALUES "
            "(1, 6, 'P', 1), (2, 7, 'P', 2), (3, 2, 'P', 0), (4, 8, 'S', 0); "
            "INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (2, 9); "
            "INSERT INTO Instradamenti (IDCartellaOrig, IDCartella, MsgFrom) VALUES (7, 2, 'x'), (2, 8, 'y')");
    DeleteSubFolders(conn.get(), 1);
    // Folder 1 itself stays: what goes is the branch below it, here 2 to 7.
    EXPECT_EQ(column("SELECT ID FROM Cartelle ORDER BY ID"), (Strings{"1", "8", "9", "10", "11"}));
    EXPECT_EQ(column("SELECT ID FROM Messaggi ORDER BY ID"), (Strings{"4"}));
    // Texts 1 and 2 belonged to deleted messages, so they must not be left behind without an
    // owner.
    EXPECT_EQ(column("SELECT COUNT(*) FROM MsgBlob"), (Strings{"0"}));
    EXPECT_EQ(column("SELECT COUNT(*) FROM MsgVirtualFolders"), (Strings{"0"}));
    // Route y files into folder 8, which survives, but it started at the deleted folder 2.
    EXPECT_EQ(column("SELECT COUNT(*) FROM Instradamenti"), (Strings{"0"}));
    // The children of "no folder" are the whole tree: never walked.
    DeleteSubFolders(conn.get(), 0);
    // Folder 0 must be a harmless call here too, so the five folders listed above are still there.
    DeleteFolder(conn.get(), 0);
    EXPECT_EQ(column("SELECT COUNT(*) FROM Cartelle"), (Strings{"5"}));
}

} // namespace
