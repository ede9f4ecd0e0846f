/*
 * Tests how the send/receive menus are built from folder and account entries, and what happens to
 * the mail once a choice is carried out. The first half works on hand-made entries and compares
 * menus flattened to text. The second fills a database with a small office, runs the delivery and
 * reads the rows back as text. Numero links the two sides of the menu: an entry carries it into an
 * item's Tag, and the Tag is later turned back into account IDs. In the database tests send()
 * connects the delivery to a simulated server and to recorded message boxes, so rows, requests and
 * notices can be compared afterwards.
 */
#include "SendReceive.h"

#include "MessageBoxRecorder.h"
#include "MsgDelete.h"
#include "MySqlLayer.h"
#include "RoutingRules.h"
#include "ServerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv::mainwin;

namespace {

// --- The menu items, from entries made by hand ---------------------------------------------------

TInviaRicevi sfAccount(std::int32_t id, const char* address, std::int32_t numero, bool external)
{
    // ID is the account's key in the database, Numero its number in the menu. The two are separate
    // so that tests can tell which one the code used.
    TInviaRicevi a;
    a.ID = id;
    a.Caption = address;
    a.Numero = numero;
    a.Esterno = external;
    return a;
}

TInviaRicevi sfFolder(std::int32_t id, const char* name, std::int32_t numero, std::vector<TInviaRicevi> accounts)
{
    TInviaRicevi f;
    f.ID = id;
    f.Caption = name;
    f.Numero = numero;
    f.Children = std::move(accounts);
    return f;
}

// An item as "caption/Tag/h" (h: a click serves it), its sub-items in brackets.
std::string sfShape(const TSendFetchMenuItem& item)
{
    // Recursion puts a whole menu tree into one string, so one comparison covers captions, tags,
    // handlers and nesting. A top item X with Tag 0 and no handler, holding Ufficio with Tag 1 and
    // a handler, gives "X/0 [Ufficio/1/h]".
    std::string s = item.Caption + "/" + std::to_string(item.Tag) + (item.Handler ? "/h" : "");
    if (!item.Items.empty()) {
        s += " [";
        for (std::size_t i = 0; i < item.Items.size(); ++i)
            s += (i ? ", " : "") + sfShape(item.Items[i]);
        s += "]";
    }
    return s;
}

// Fills an item that already has a Tag and a child, then returns its shape. With an empty list the
// expected "X/0" shows that both the 99 and the old child are gone.
std::string sfFilled(const TArInviaRicevi& list, bool externalOnly)
{
    TSendFetchMenuItem item;
    item.Caption = "X";
    item.Tag = 99;   // a stale state is replaced
    item.Items.push_back({});
    FillSendFetchItem(item, list, true, externalOnly);
    return sfShape(item);
}

const TArInviaRicevi sfOneExternal{sfFolder(10, "Ufficio", 0, {sfAccount(2, "esterno@studio.it", 1, true)})};
// Numero runs through folders and accounts in one sequence: 0 Ufficio, 1 and 2 its accounts, 3
// Bruno, 4 his account. In Ufficio the account IDs are 2 and 1 against Numero 1 and 2, so code
// that confuses the two fields fails the tests.
const TArInviaRicevi sfTwoFolders{
    sfFolder(10, "Ufficio", 0, {sfAccount(2, "esterno@studio.it", 1, true), sfAccount(1, "anna@orvanto", 2, false)}),
    sfFolder(20, "Bruno", 3, {sfAccount(3, "bruno@orvanto", 4, false)})};

// The list is held by address, so it must be an object that lives until the tests run, which the
// namespace-scope lists do.
struct SfMenuCase {
    const char* name;
    const TArInviaRicevi* list;
    bool externalOnly;
    const char* shape;
};

class SendFetchItems : public ::testing::TestWithParam<SfMenuCase> {};

TEST_P(SendFetchItems, FollowTheFoldersAndAccounts)
{
    const SfMenuCase& c = GetParam();
    EXPECT_EQ(sfFilled(*c.list, c.externalOnly), c.shape);
}

// No folders at all: the item stays without sub-items and without a handler, so a click on it does
// nothing.
const TArInviaRicevi sfNoFolders;

INSTANTIATE_TEST_SUITE_P(
    Menus, SendFetchItems,
    ::testing::Values(
        // One folder with one account: no sub-menu, the item itself serves the account.
        SfMenuCase{"one_external_account", &sfOneExternal, false, "X/1/h"},
        SfMenuCase{"two_folders_all", &sfTwoFolders, false,
                 "X/0 [Tutte le cartelle/-1/h, Ufficio/0 [Tutti gli account/0/h, esterno@studio.it/1/h, "
                 "anna@orvanto/2/h], Bruno/4/h]"},
        // "Ricevi": the folder of internal accounts only is left out, and with one folder left
        // there is no "Tutte le cartelle"; its one external account serves the sub-item.
        SfMenuCase{"receive_leaves_out_internal_folders", &sfTwoFolders, true, "X/0 [Ufficio/1/h]"},
        SfMenuCase{"no_folders", &sfNoFolders, false, "X/0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendFetchTags, ChooseTheAccounts)
{
    // A folder's number gives its accounts in list order, so 0 gives IDs 2 and 1. An account's
    // number gives that account alone, so 2 gives ID 1 and 4 gives ID 3. Numbers that match no
    // entry, such as 17 and -5, give an empty list rather than an error.
    EXPECT_EQ(SendFetchAccounts(sfTwoFolders, SendFetchAllFolders), (TArIDIndirizzi{2, 1, 3}));
    EXPECT_EQ(SendFetchAccounts(sfTwoFolders, 0), (TArIDIndirizzi{2, 1}));
    EXPECT_EQ(SendFetchAccounts(sfTwoFolders, 2), (TArIDIndirizzi{1}));
    EXPECT_EQ(SendFetchAccounts(sfTwoFolders, 4), (TArIDIndirizzi{3}));
    EXPECT_EQ(SendFetchAccounts(sfTwoFolders, 17), TArIDIndirizzi{});
    EXPECT_EQ(SendFetchAccounts(sfTwoFolders, -5), TArIDIndirizzi{});
}

TEST(SendFetchModes, ComeFromTheTopItem)
{
    // The captions run from the clicked item up to the top one, and the last decides the mode.
    // That is why "Invia" followed by "Ufficio" further down means both directions: there "Invia"
    // is just the clicked caption.
    EXPECT_EQ(SendFetchMode({"anna@orvanto", "Ufficio", "Invia"}), SendFetchSend);
    EXPECT_EQ(SendFetchMode({"Tutte le cartelle", "Ricevi"}), SendFetchReceive);
    EXPECT_EQ(SendFetchMode({"Ricevi"}), SendFetchReceive);
    // The menu's items as they show their Alt letters.
    EXPECT_EQ(SendFetchMode({"Tutte le cartelle", "Invi&a"}), SendFetchSend);
    EXPECT_EQ(SendFetchMode({"Ri&cevi"}), SendFetchReceive);
    // A doubled ampersand stands for a literal one in a menu caption, not for an Alt letter.
    // Dropping it would turn this caption into "Ricevi" and give the wrong mode.
    EXPECT_EQ(SendFetchMode({"R&&icevi"}), SendFetchBoth);
    EXPECT_EQ(SendFetchMode({"esterno@studio.it", "In&via e ricevi"}), SendFetchBoth);
    // The pop-up's top items are folders and accounts; a sender that is no menu item.
    EXPECT_EQ(SendFetchMode({"Invia", "Ufficio"}), SendFetchBoth);
    EXPECT_EQ(SendFetchMode({}), SendFetchBoth);
}

// --- The office on the database ---------------------------------------------------------------------
//
//   Ufficio (10): In entrata 11, In uscita 12, Inviati 13; anna@orvanto (1, internal, default),
//                 esterno@studio.it (2), spento@studio.it (5, send/receive off)
//   Bruno (20):   21, 22, 23; bruno@orvanto (3, internal)
//   Carla (30):   31, 32, 33; Carla@Orvanto (4, internal)
//   Vuota (40):   no accounts
//   user 7: reads only account 2 in inbox 11; nothing elsewhere

void fillSendOffice(orv::test::TestDatabase& db)
{
    // Some rows exist to catch a particular mistake. User 7 may create but not read with account
    // 1, so a check of the wrong permission column would let that account through. Carla's address
    // has capitals, while the tests write to carla@orvanto. Folder 24 is an ordinary folder, used
    // as the target of a routing rule.
    db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES"
            " (10, 'Ufficio', 0, 'C', '1'), (11, 'In entrata', 10, 'I', '1'), (12, 'In uscita', 10, 'O', '2'),"
            " (13, 'Inviati', 10, 'S', '3'),"
            " (20, 'Bruno', 0, 'C', '2'), (21, 'In entrata', 20, 'I', '1'), (22, 'In uscita', 20, 'O', '2'),"
            " (23, 'Inviati', 20, 'S', '3'), (24, 'Preventivi', 20, ' ', '9'),"
            " (30, 'Carla', 0, 'C', '3'), (31, 'In entrata', 30, 'I', '1'), (32, 'In uscita', 30, 'O', '2'),"
            " (33, 'Inviati', 30, 'S', '3'), (40, 'Vuota', 0, 'C', '4');"
            "INSERT INTO IndirizziEMail (ID, IDCartella, NomeMittente, Indirizzo, Interno, IDAccountMaster,"
            " DisableSendFetch, Predefinito) VALUES"
            " (1, 10, 'Anna', 'anna@orvanto', 'S', 0, ' ', 'S'),"
            " (2, 10, 'Esterno', 'esterno@studio.it', ' ', 0, ' ', ' '),"
            " (5, 10, 'Spento', 'spento@studio.it', ' ', 0, 'S', ' '),"
            " (3, 20, 'Bruno', 'bruno@orvanto', 'S', 0, ' ', ' '),"
            " (4, 30, 'Carla', 'Carla@Orvanto', 'S', 0, ' ', ' ');"
            "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica, Eliminazione)"
            " VALUES (300, 7, 11, 'S', 'S', ' ', ' ');"
            "INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura,"
            " Creazione, Modifica, Eliminazione) VALUES"
            " (300, 'P', 2, ' ', 'S', ' ', ' ', ' '), (300, 'P', 1, ' ', ' ', 'S', ' ', ' ');");
}

std::string sfEntries(const TArInviaRicevi& list)
{
    std::string s;
    for (const TInviaRicevi& f : list) {
        s += (s.empty() ? "" : "; ") + f.Caption + "#" + std::to_string(f.Numero) + ":";
        for (const TInviaRicevi& a : f.Children)
            s += " " + a.Caption + "#" + std::to_string(a.Numero) + (a.Esterno ? "e" : "i");
    }
    return s;
}

// Each test gets a freshly filled office and its own client connection. The internal mail routing
// is a process-wide setting, so the fixture installs its own and puts the previous one back.
class SendFetchOffice : public ServerFixture {
protected:
    SendFetchOffice()
    {
        // The office is filled before the client connects and the routing is installed last, once
        // everything that could throw has been done.
        fillSendOffice(db);
        conn = orv::test::connectClient(db);
        previousRouting = orv::setInternalMailRouting(&routing);
    }
    // The server connection is made here and not in the constructor because a fatal assertion
    // returns from its function, which a constructor does not allow.
    void SetUp() override { ASSERT_TRUE(connectPersistent(srv, sim)); }
    // The destructor's body runs before the members are destroyed, so the global setting never
    // points at a dead routing object.
    ~SendFetchOffice() override { orv::setInternalMailRouting(previousRouting); }

    // An outgoing e-mail of account `account` in outbox `outbox`, ready to be sent.
    void addOutgoing(int id, int outbox, int account, const std::string& to, const std::string& cc,
                     const std::string& bcc, const std::string& extra = "")
    {
        // The blob number is the row's ID plus 1000, which lets a test recognise the copies of a
        // message: those of row 100 carry 1100. `extra` replaces the last two values,
        // ConfermaLettura and JobID, as SQL text. The addresses are put into the statement
        // unescaped, so they must not contain a quote.
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgTo, MsgCc, MsgBCc, MsgSubject, DTCreato,"
                " DTRxTx, IDMsgBlob, InElaborazione, IDAccount, Priority, ConfermaLettura, JobID) VALUES (" +
                std::to_string(id) + ", " + std::to_string(outbox) + ", 'P', 'Anna <anna@orvanto>', '" + to +
                "', '" + cc + "', '" + bcc + "', 'Offerta " + std::to_string(id) +
                "', '2024-03-05 10:11:12', '2024-03-05 10:11:12', " + std::to_string(id + 1000) + ", ' ', " +
                std::to_string(account) + ", '', " + (extra.empty() ? "' ', 0" : extra) + ")");
    }

    void send(const TArIDIndirizzi& ids, int mode)
    {
        // Broadcast notes the ID before sending it, so a test can check the order at once without
        // waiting for the server. The hooks capture this fixture and last no longer than the call.
        TSendFetchHooks hooks;
        hooks.Request = [this](std::int32_t id, int m) { SendFetchRequest(srv, id, m); };
        hooks.Broadcast = [this](std::int32_t id) {
            broadcasts.push_back(id);
            BroadcastMsg(srv, id);
        };
        // SendFetch returns its notices instead of showing them, so the run is over before the
        // first box appears. `boxes` records what is shown here.
        for (const TUserPrompt& notice : SendFetch(conn.get(), ids, mode, hooks))
            (void)AppMessageBox(notice.Text, notice.Flags);
    }

    std::string rows(const std::string& where)
    {
        // CONCAT_WS keeps empty strings but skips NULLs. In "100:12:1100:bruno@orvanto:::1" the
        // adjacent colons therefore mean that ReadOnly and RecvdSent are empty; a NULL there would
        // leave a colon out.
        std::string s;
        for (const auto& v : db.column("SELECT CONCAT_WS(':', ID, IDCartella, IDMsgBlob, MsgTo, ReadOnly, RecvdSent, "
                                       "IDAccount) FROM Messaggi WHERE " + where + " ORDER BY ID"))
            s += (s.empty() ? "" : " | ") + v.value_or("NULL");
        return s;
    }

    std::unique_ptr<TMySQLClient> conn;
    TSrvConnection srv;
    orv::test::MessageBoxRecorder boxes;
    TInternalMailRouting routing;
    IInternalMailRouting* previousRouting = nullptr;
    // Grows over all the sends of a test; clear it between two sends to look at the second alone.
    std::vector<std::int32_t> broadcasts;
};

TEST_F(SendFetchOffice, MenuListsFoldersWithAccountsInOrder)
{
    TArInviaRicevi list;
    BuildSendFetchMenu(conn.get(), 'P', list, TSendFetchUser{"0", false});
    EXPECT_EQ(sfEntries(list), "Ufficio#0: anna@orvanto#1i esterno@studio.it#2e; Bruno#3: bruno@orvanto#4i; "
                               "Carla#5: Carla@Orvanto#6i");
    // The list still holds the previous result here, so an empty one shows that the call clears it
    // even when the type matches nothing.
    BuildSendFetchMenu(conn.get(), 'X', list, TSendFetchUser{"0", false});
    EXPECT_TRUE(list.empty());
}

TEST_F(SendFetchOffice, RestrictedUserKeepsOnlyAccountsReadableInTheInbox)
{
    TArInviaRicevi list;
    BuildSendFetchMenu(conn.get(), 'P', list, TSendFetchUser{"7", true});
    EXPECT_EQ(sfEntries(list), "Ufficio#0: esterno@studio.it#1e");
    // A folder whose inbox is gone is left out quietly.
    db.exec("DELETE FROM Cartelle WHERE ID = 11");
    BuildSendFetchMenu(conn.get(), 'P', list, TSendFetchUser{"7", true});
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(boxes.count(), 0U);
}

TEST_F(SendFetchOffice, ExternalAndVanishedAccountsGoToTheServer)
{
    // Four kinds of ID in one run: 2 is external and goes to the server, 0 is passed over, 99 has
    // no row and is still requested, and 3 is internal and makes no request.
    send({2, 0, 99, 3}, SendFetchBoth);
    send({3}, SendFetchReceive);   // an internal account receives nothing
    // Requests reach the simulated server asynchronously, so the test waits for two before it
    // checks that there are exactly two.
    ASSERT_TRUE(orv::test::waitUntil([&] { return sim.requests("SENDFETCH").size() >= 2; }));
    const auto requests = sim.requests("SENDFETCH");
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].param(1), 2);
    EXPECT_EQ(requests[0].param(2), SendFetchBoth);
    EXPECT_EQ(requests[1].param(1), 99);
    EXPECT_TRUE(requests[0].payload.empty());
}

TEST_F(SendFetchOffice, InternalSendDeliversCopiesAndFilesTheRowAsSent)
{
    // The To list names Bruno twice in different case with an empty entry between, and must give
    // one copy. The Bcc list holds an outside address and a word that is no address; both end up
    // in the warning without stopping the delivery to the others.
    addOutgoing(100, 12, 1, "Bruno <bruno@orvanto>, , bruno@ORVANTO", "carla@orvanto", "Ext <ext@fuori.it>, rotto");
    send({1}, SendFetchSend);

    EXPECT_EQ(rows("ID = 100"), "100:13:1100:Bruno <bruno@orvanto>, , bruno@ORVANTO:S:S:1");
    // The copies share the sender's blob 1100, and each shows its own recipient in MsgTo. They get
    // IDs from 1 up although row 100 exists, which is why other tests pick out copies with "ID <
    // 100".
    EXPECT_EQ(rows("ID <> 100"), "1:21:1100:bruno@orvanto:S:R:3 | 2:31:1100:carla@orvanto:S:R:4");
    EXPECT_EQ(broadcasts, (std::vector<std::int32_t>{1, 2}));
    ASSERT_TRUE(orv::test::waitUntil([&] { return sim.requests("BROADCAST").size() >= 2; }));
    EXPECT_EQ(sim.requests("BROADCAST")[1].param(1), 2);
    ASSERT_EQ(boxes.count(), 1U);
    EXPECT_EQ(boxes.lastText(), "Destinatari non raggiungibili da un account interno: ext@fuori.it, rotto");
    EXPECT_EQ(boxes.shown().front().flags, MsgBoxFlags::Warning);
}

TEST_F(SendFetchOffice, RecipientsRuleFilesItsCopy)
{
    // The rule belongs to account 3 and matches on part of the sender. With Copia blank the
    // message goes to folder 24 instead of inbox 21, so a single row is expected.
    db.exec("INSERT INTO Instradamenti (TipoAccount, IDAccount, IDCartellaOrig, MsgFrom, IDCartella, Copia) VALUES"
            " ('P', 3, 0, 'anna', 24, ' ')");
    addOutgoing(100, 12, 1, "bruno@orvanto", "", "");
    send({1}, SendFetchSend);
    EXPECT_EQ(rows("ID <> 100"), "1:24:1100:bruno@orvanto:S:R:3");
}

TEST_F(SendFetchOffice, RecipientWithoutInboxKeepsTheRowWholeUntilItComesBack)
{
    db.exec("DELETE FROM Cartelle WHERE ID = 31");
    addOutgoing(100, 12, 1, "bruno@orvanto", "carla@orvanto", "");
    addOutgoing(101, 12, 1, "bruno@orvanto", "", "");
    send({1}, SendFetchBoth);
    // The first row stays in the outbox with nothing delivered; the next one goes.
    EXPECT_EQ(rows("ID >= 100"), "100:12:1100:bruno@orvanto:::1 | 101:13:1101:bruno@orvanto:S:S:1");
    // Bruno has an inbox but gets nothing from message 100, since one unreachable recipient holds
    // back the whole row. Had he received it now, the later retry would give him a second copy.
    EXPECT_EQ(rows("ID < 100"), "1:21:1101:bruno@orvanto:S:R:3");
    EXPECT_EQ(broadcasts, (std::vector<std::int32_t>{1}));
    ASSERT_EQ(boxes.count(), 1U);
    EXPECT_EQ(boxes.lastText(), "Impossibile consegnare il messaggio \"Offerta 100\" a carla@orvanto: la cartella di "
                                "arrivo dell'account non esiste più. Il messaggio resta nella cartella in uscita.");
    EXPECT_EQ(boxes.shown().front().flags, MsgBoxFlags::Error);

    // The new inbox has ID 35, not the old 31, so it has to be found by its type under Carla's
    // folder.
    db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (35, 'In entrata', 30, 'I', '1')");
    broadcasts.clear();
    send({1}, SendFetchSend);
    EXPECT_EQ(rows("ID = 100"), "100:13:1100:bruno@orvanto:S:S:1");
    EXPECT_EQ(rows("ID < 100 AND IDMsgBlob = 1100"), "2:21:1100:bruno@orvanto:S:R:3 | 3:35:1100:carla@orvanto:S:R:4");
    EXPECT_EQ(broadcasts, (std::vector<std::int32_t>{2, 3}));
}

TEST_F(SendFetchOffice, ReceiptMarksItsMessage)
{
    // Message 77 waits with 'C'. The outgoing row is a receipt, marked 'R', and names 77 in its
    // JobID; sending it turns the 'C' into 'I', while the receipt keeps its 'R' in the sent
    // folder.
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, ConfermaLettura) VALUES (77, 11, 'P', 'C')");
    addOutgoing(100, 12, 1, "bruno@orvanto", "", "", "'R', 77");
    send({1}, SendFetchSend);
    EXPECT_EQ(db.scalar("SELECT ConfermaLettura FROM Messaggi WHERE ID = 77"), "I");
    EXPECT_EQ(db.scalar("SELECT CONCAT(IDCartella, ConfermaLettura) FROM Messaggi WHERE ID = 100"), "13R");
    // The copy is no receipt of its own.
    EXPECT_EQ(db.scalar("SELECT CONCAT('[', ConfermaLettura, ']') FROM Messaggi WHERE ID = 1"), "[]");
}

TEST_F(SendFetchOffice, AnotherWorkstationDeliveringSkipsTheAccount)
{
    addOutgoing(100, 12, 1, "bruno@orvanto", "", "");
    // A server lock belongs to the connection that took it, so a second client has to play the
    // other workstation.
    auto other = orv::test::connectClient(db);
    const AnsiString lock = sqlText(ServerLockName("deliver", other->databaseName(), 1));
    ASSERT_EQ(LookupInteger(other.get(), "SELECT GET_LOCK(" + lock + ", 0) AS L", "L"), 1);
    send({1}, SendFetchSend);
    // The condition takes in the whole table, which shows that the message stayed in the outbox
    // and that no copy was made.
    EXPECT_EQ(rows("1 = 1"), "100:12:1100:bruno@orvanto:::1");
    ASSERT_EQ(boxes.count(), 1U);
    EXPECT_EQ(boxes.lastText(), "Invio della posta dell'account \"anna@orvanto\" in corso da un'altra postazione: "
                                "riprovare più tardi.");
    EXPECT_EQ(boxes.shown().front().flags, MsgBoxFlags::Warning);

    // Released there, taken and released here.
    BXMySQLQuery(other.get(), "SELECT RELEASE_LOCK(" + lock + ")", KeepResult::Yes);
    send({1}, SendFetchSend);
    EXPECT_EQ(rows("ID = 100"), "100:13:1100:bruno@orvanto:S:S:1");
    // Asked from the other connection, this shows that the delivery gave the lock back when it
    // finished.
    EXPECT_EQ(LookupInteger(other.get(), "SELECT IS_FREE_LOCK(" + lock + ") AS L", "L"), 1);
}

// Locks are the server's: another office on the same server delivering its own account 1 is no
// obstacle.
TEST_F(SendFetchOffice, AnotherOfficeOnTheServerDoesNotHoldTheAccount)
{
    addOutgoing(100, 12, 1, "bruno@orvanto", "", "");
    auto other = orv::test::connectClient(db);
    // Same purpose and same account number as the real lock, but another database name. If the
    // name left the database out, this lock would block the send below.
    const AnsiString elsewhere = sqlText(ServerLockName("deliver", "orvtest_altro_ufficio", 1));
    ASSERT_EQ(LookupInteger(other.get(), "SELECT GET_LOCK(" + elsewhere + ", 0) AS L", "L"), 1);
    send({1}, SendFetchSend);
    EXPECT_EQ(rows("ID = 100"), "100:13:1100:bruno@orvanto:S:S:1");
    EXPECT_EQ(boxes.count(), 0U);
    BXMySQLQuery(other.get(), "SELECT RELEASE_LOCK(" + elsewhere + ")", KeepResult::Yes);
}

} // namespace
