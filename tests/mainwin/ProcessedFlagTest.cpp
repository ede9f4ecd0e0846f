/*
 * Checks what a click on a message's processed flag does, from the rule up to the stored result.
 * One table feeds plain facts to DecideReceipt, a second feeds mail sources to ReadReceiptSource,
 * which supplies part of those facts, and the fixture then runs ToggleMsgProcessed against a
 * database and a simulated server. The database tests insert message rows, queue the answers to
 * dialogs, click, and read back the rows, the boxes shown and the requests sent. An answer must be
 * queued before the click that asks for it, because a question without one gets No.
 */
#include "ProcessedFlag.h"

#include "CurrentUser.h"
#include "IdMessage.h"
#include "IdMessageClient.h"
#include "MailText.h"
#include "MessageBoxRecorder.h"
#include "MessageStore.h"
#include "MsgDelete.h"
#include "MySqlLayer.h"
#include "ServerFixture.h"
#include "SqlLiterals.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace orv::mainwin;

namespace {

// --- The receipt decision as a table ---------------------------------------------------------------

// A received, decoded e-mail in an inbox that asks for a receipt, just marked read.
TReceiptFacts askingMail()
{
    // These facts alone lead to AskAndSend. A case that changes one of them and expects None
    // therefore proves that this one fact is required.
    TReceiptFacts f;
    f.MsgTipo = 'P';
    f.FolderKind = 'I';
    f.RecvdSent = 'R';
    f.JustRead = true;
    f.Decoded = true;
    f.ReceiptAddress = true;
    f.MessageID = true;
    return f;
}

// A case edits the starting facts through its function and states what must come out. The defaults
// suit the many cases that drop nothing and send nothing again.
struct DecisionCase {
    const char* name;
    std::function<void(TReceiptFacts&)> change;
    TReceiptAction action;
    bool dropPrepared = false;
    TResendAction resend = TResendAction::Impossible;
};

class ReceiptDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(ReceiptDecision, FollowsTheState)
{
    const DecisionCase& c = GetParam();
    TReceiptFacts f = askingMail();
    c.change(f);
    const TReceiptDecision d = DecideReceipt(f);
    EXPECT_EQ(d.Action, c.action);
    EXPECT_EQ(d.DropPrepared, c.dropPrepared);
    // Resend has a meaning only after the question whether to send again, so for other actions the
    // case's value is not compared.
    if (c.action == TReceiptAction::AskSendAgain) {
        EXPECT_EQ(d.Resend, c.resend);
    }
}

using A = TReceiptAction;
INSTANTIATE_TEST_SUITE_P(
    Branches, ReceiptDecision,
    ::testing::Values(
        DecisionCase{"asks_when_read", [](TReceiptFacts&) {}, A::AskAndSend},
        DecisionCase{"nothing_when_unread", [](TReceiptFacts& f) { f.JustRead = false; }, A::None},
        DecisionCase{"fax_takes_no_part", [](TReceiptFacts& f) { f.MsgTipo = 'F'; }, A::None},
        DecisionCase{"draft_takes_no_part", [](TReceiptFacts& f) { f.MsgTipo = 'B'; }, A::None},
        DecisionCase{"outbox_takes_no_part", [](TReceiptFacts& f) { f.FolderKind = 'O'; }, A::None},
        DecisionCase{"sent_mail_not_asked", [](TReceiptFacts& f) { f.RecvdSent = 'S'; }, A::None},
        DecisionCase{"no_receipt_address", [](TReceiptFacts& f) { f.ReceiptAddress = false; }, A::None},
        DecisionCase{"no_message_id", [](TReceiptFacts& f) { f.MessageID = false; }, A::None},
        DecisionCase{"source_not_decoded",
                     [](TReceiptFacts& f) { f = TReceiptFacts{'P', 'I', 'R', ' ', true}; }, A::None},
        DecisionCase{"hard_notification", [](TReceiptFacts& f) { f.HardNotification = true; }, A::HardNotification},
        DecisionCase{"hard_notification_without_address",
                     [](TReceiptFacts& f) {
                         // The hard form replaces the plain question by its own action, but it
                         // needs an address to answer to just like the plain one.
                         f.HardNotification = true;
                         f.ReceiptAddress = false;
                     },
                     A::None},
        DecisionCase{"notification_read",
                     [](TReceiptFacts& f) {
                         // A read notification wins over the receipt request that the starting
                         // facts still contain: the click confirms the original message and asks
                         // nothing. Without a usable original identifier nothing is done.
                         f.ReadNotification = true;
                         f.OriginalIDUsable = true;
                     },
                     A::ConfirmSent},
        DecisionCase{"notification_unread",
                     [](TReceiptFacts& f) {
                         // Marking the notification unread takes the confirmation back, so this
                         // branch acts on both directions of the click.
                         f.ReadNotification = f.OriginalIDUsable = true;
                         f.JustRead = false;
                     },
                     A::UnconfirmSent},
        DecisionCase{"notification_without_usable_original",
                     [](TReceiptFacts& f) { f.ReadNotification = true; }, A::None},
        DecisionCase{"prepared_still_waiting",
                     [](TReceiptFacts& f) {
                         // While the prepared receipt is still waiting, reading the message again
                         // neither asks a second time nor drops the prepared state.
                         f.ConfermaLettura = 'P';
                         f.PreparedReceiptWaiting = true;
                     },
                     A::None},
        DecisionCase{"prepared_left_asks_again", [](TReceiptFacts& f) { f.ConfermaLettura = 'P'; }, A::AskAndSend,
                     true},
        DecisionCase{"prepared_left_unread",
                     [](TReceiptFacts& f) {
                         // The stale prepared state is dropped even when the message is being
                         // marked unread. The drop depends on the receipt no longer waiting, and
                         // only the question depends on the message being read.
                         f.ConfermaLettura = 'P';
                         f.JustRead = false;
                     },
                     A::None, true},
        DecisionCase{"sent_asks_for_another", [](TReceiptFacts& f) { f.ConfermaLettura = 'I'; }, A::AskSendAgain,
                     false, TResendAction::Send},
        DecisionCase{"sent_hard_asks_the_name",
                     [](TReceiptFacts& f) {
                         // For a receipt already sent, the hard form still asks whether to send
                         // another and then needs the reader's name.
                         f.ConfermaLettura = 'I';
                         f.HardNotification = true;
                     },
                     A::AskSendAgain, false, TResendAction::ReaderName},
        DecisionCase{"sent_without_address_cannot_resend",
                     [](TReceiptFacts& f) {
                         // The question comes even without an address. That nothing can be sent is
                         // told through Resend, after the user has agreed.
                         f.ConfermaLettura = 'I';
                         f.ReceiptAddress = false;
                     },
                     A::AskSendAgain, false, TResendAction::Impossible},
        DecisionCase{"sent_and_unread",
                     [](TReceiptFacts& f) {
                         // Marking as unread asks nothing, whatever was sent before.
                         f.ConfermaLettura = 'I';
                         f.JustRead = false;
                     },
                     A::None},
        DecisionCase{"awaited_receipt_of_sent_mail", [](TReceiptFacts& f) { f.ConfermaLettura = 'C'; }, A::None},
        DecisionCase{"receipt_itself", [](TReceiptFacts& f) { f.ConfermaLettura = 'R'; }, A::None}),
    [](const auto& info) { return std::string(info.param.name); });

// --- What a source tells ---------------------------------------------------------------------------

std::string askingSource(const std::vector<std::string>& extra, const std::string& body = "Testo")
{
    // The extra lines must be header lines, since the blank line after them ends the header. The
    // mail asks for a receipt only if they include such a request, and it has no Message-ID unless
    // they bring one.
    std::vector<std::string> lines{"From: Bruno <bruno@fuori.it>", "To: esterno@studio.it", "Subject: Preventivo",
                                   "Date: Tue, 5 Mar 2024 10:11:12 +0100"};
    lines.insert(lines.end(), extra.begin(), extra.end());
    lines.push_back("");
    lines.push_back(body);
    std::string out;
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

std::string reportSource(const std::vector<std::string>& reportLines)
{
    std::string s = orv::test::mail({"From: esterno@studio.it", "To: bruno@fuori.it", "Subject: Letto: Preventivo",
                                     "Message-ID: <r1@studio.it>", "References: <altro@studio.it>",
                                     "MIME-Version: 1.0",
                                     "Content-Type: multipart/report; report-type=disposition-notification;",
                                     "\tboundary=\"XX\"", "", "--XX", "Content-Type: text/plain", "", "Letto", "--XX",
                                     "Content-Type: message/disposition-notification", ""});
    // These lines form the body of the second part, and the closing boundary after them ends the
    // whole message.
    for (const std::string& l : reportLines)
        s += l + "\r\n";
    return s + "--XX--\r\n";
}

// The expected facts are given by position in the table: address, message identifier,
// notification, usable original, hard.
struct SourceCase {
    const char* name;
    std::string source;
    bool address;
    bool messageID;
    bool notification;
    bool originalUsable;
    bool hard;
};

class ReceiptSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(ReceiptSource, NeedsOneUsableValue)
{
    const SourceCase& c = GetParam();
    TIdMessage msg;
    ASSERT_TRUE(IdMessageFromText(msg, c.source));
    const TReceiptSource s = ReadReceiptSource(msg);
    EXPECT_EQ(s.ReceiptAddress, c.address);
    EXPECT_EQ(s.MessageID, c.messageID);
    EXPECT_EQ(s.ReadNotification, c.notification);
    EXPECT_EQ(s.OriginalIDUsable, c.originalUsable);
    EXPECT_EQ(s.HardNotification, c.hard);
    // The text is compared only where a usable value is expected. Cases that expect one must
    // therefore all use this same address, and the same original identifier below.
    if (c.address) {
        EXPECT_EQ(s.Address, "Bruno <bruno@fuori.it>");
    }
    if (c.originalUsable) {
        EXPECT_EQ(s.OriginalID, "<m1@studio.it>");
    }
}

// Used as single values and also repeated inside one source, to make a header that occurs twice.
const std::string dnt = "Disposition-Notification-To: Bruno <bruno@fuori.it>";
const std::string mid = "Message-ID: <m1@fuori.it>";

// A value counts only when it occurs exactly once and is well formed. Two request headers, two
// addresses in one header, a control character or excessive length all make it unusable, as if it
// were absent. The overlong address has 990 + 9 = 999 characters, the overlong identifier 1000 + 2
// = 1002. Address and identifier are judged separately, so one can fail while the other holds.
INSTANTIATE_TEST_SUITE_P(
    Sources, ReceiptSource,
    ::testing::Values(
        SourceCase{"asks", askingSource({mid, dnt}), true, true, false, false, false},
        SourceCase{"return_receipt_to", askingSource({mid, "Return-Receipt-To: Bruno <bruno@fuori.it>"}), true, true,
                   false, false, false},
        SourceCase{"hard", askingSource({mid, dnt, "X-OV-HardNotification: s"}), true, true, false, false, true},
        SourceCase{"no_request", askingSource({mid}), false, true, false, false, false},
        SourceCase{"empty_request", askingSource({mid, "Disposition-Notification-To: "}), false, true, false,
                   false, false},
        SourceCase{"two_requests", askingSource({mid, dnt, dnt}), false, true, false, false, false},
        SourceCase{"two_addresses", askingSource({mid, dnt + ", anna@fuori.it"}), false, true, false, false, false},
        SourceCase{"control_character", askingSource({mid, "Disposition-Notification-To: bru\x01no@fuori.it"}),
                   false, true, false, false, false},
        SourceCase{"overlong_address",
                   askingSource({mid, "Disposition-Notification-To: " + std::string(990, 'b') + "@fuori.it"}), false,
                   true, false, false, false},
        SourceCase{"no_message_id", askingSource({dnt}), true, false, false, false, false},
        SourceCase{"two_message_ids", askingSource({mid, mid, dnt}), true, false, false, false, false},
        SourceCase{"overlong_message_id", askingSource({"Message-ID: <" + std::string(1000, 'm') + ">", dnt}), true,
                   false, false, false, false},
        // A reply names the message it answers, but is no read notification.
        SourceCase{"reply_is_no_notification", askingSource({mid, "References: <m1@studio.it>"}), false, true, false,
                   false, false},
        SourceCase{"notification", reportSource({"Original-Message-ID: <m1@studio.it>"}), false, true, true, true,
                   false},
        SourceCase{"notification_two_originals",
                   reportSource({"Original-Message-ID: <m1@studio.it>", "Original-Message-ID: <m2@studio.it>"}),
                   false, true, true, false, false},
        SourceCase{"notification_without_original", reportSource({"Disposition: manual-action; displayed"}), false,
                   true, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- On the database ---------------------------------------------------------------------------------
//
//   Studio (10): In entrata 11, In uscita 12, Inviati 13; esterno@studio.it (2, external, "Studio")
//   Senza uscita (20): In entrata 21; vuoto@studio.it (3)
//   user 7: reads and creates in outbox 12, may not modify

constexpr int inbox = 11;
// These numbers must match the folder rows that the fixture's constructor inserts.
constexpr int outbox = 12;
constexpr int sent = 13;

// Joins a database, a client connection and a server connection to the simulator. The constructor
// inserts folders, accounts and rights and points the send hooks at srv, and SetUp then connects
// srv, so a hook has a live connection by the time a test clicks.
class ProcessedFlag : public ServerFixture {
protected:
    ProcessedFlag()
    {
        // Account 2 belongs to folder 10, whose child 12 is the outbox where receipts land.
        // Account 3 belongs to folder 20, which has an inbox but no child of type O. User 7's
        // folder row 300 and the account row tied to it both leave Modifica blank.
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES"
                " (10, 'Studio', 0, 'C', '1'), (11, 'In entrata', 10, 'I', '1'), (12, 'In uscita', 10, 'O', '2'),"
                " (13, 'Inviati', 10, 'S', '3'), (20, 'Senza uscita', 0, 'C', '2'), (21, 'In entrata', 20, 'I', '1');"
                "INSERT INTO IndirizziEMail (ID, IDCartella, NomeMittente, Indirizzo, Interno, IDAccountMaster,"
                " DisableSendFetch, Predefinito) VALUES (2, 10, 'Studio', 'esterno@studio.it', ' ', 0, ' ', 'S'),"
                " (3, 20, 'Vuoto', 'vuoto@studio.it', ' ', 0, ' ', ' ');"
                "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica, Eliminazione)"
                " VALUES (300, 7, 12, 'S', 'S', ' ', ' ');"
                "INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura,"
                " Creazione, Modifica, Eliminazione) VALUES (300, 'P', 2, ' ', 'S', 'S', ' ', ' ')");
        conn = orv::test::connectClient(db);
        // Reads readerName at the moment of the call, so a test can cancel the first request and
        // give a name for the second. An empty value stands for cancelling.
        ui.AskReaderName = [this] {
            ++namesAsked;
            return readerName;
        };
        // The requests go out over srv to the simulator, where the tests look them up by command
        // name.
        ui.SendHooks.Request = [this](std::int32_t id, int mode) { SendFetchRequest(srv, id, mode); };
        ui.SendHooks.Broadcast = [this](std::int32_t id) { BroadcastMsg(srv, id); };
    }
    // The check sits here and not in the constructor because a fatal assertion returns from its
    // function, which a constructor does not allow. A failure here also keeps the test body from
    // running.
    void SetUp() override { ASSERT_TRUE(connectPersistent(srv, sim)); }
    // One test switches to a limited user, which must not reach the tests after it.
    void TearDown() override { SetCurrentUser(conn.get(), 0, "Amministratore"); }

    // A message row; an e-mail with a source gets its stored text.
    void addMsg(int id, int folder, const char* kind, const char* recvdSent, char inElab, const char* conferma,
                const std::string& source = "", const std::string& from = "Bruno <bruno@fuori.it>",
                const std::string& to = "esterno@studio.it", int account = 2)
    {
        // The stored text gets the message's ID plus 1000, so message 100 has blob 1100. An empty
        // source means blob 0 and no stored text, which makes a message whose source cannot be
        // decoded.
        const int blob = source.empty() ? 0 : id + 1000;
        if (blob)
            db.exec("INSERT INTO MsgBlob (ID, Msg, MsgRawBody) VALUES (" + std::to_string(blob) + ", '" +
                    EscapeSqlText(source) + "', '')");
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgTo, MsgSubject, DTCreato, DTRxTx,"
                " IDMsgBlob, InElaborazione, IDAccount, RecvdSent, ConfermaLettura, MessageID) VALUES (" +
                std::to_string(id) + ", " + std::to_string(folder) + ", '" + kind + "', '" + EscapeSqlText(from) +
                "', '" + EscapeSqlText(to) + "', 'Preventivo', '2024-03-05 10:11:12', '2024-03-05 10:11:12', " +
                std::to_string(blob) + ", '" + std::string(1, inElab) + "', " + std::to_string(account) + ", '" +
                recvdSent + "', '" + conferma + "', '<m" + std::to_string(id) + "@fuori.it>')");
    }

    // Clicks the flag of message `id` as the only row of a list.
    bool toggle(int id, TBFSMsg* current = nullptr)
    {
        TArIDMsg list(1);
        InitIDMsgEle(list[0], id);
        // In these tests a false result goes with an unchanged row. When `current` is given, the
        // click also brings that copy in memory up to date with the row.
        return ToggleMsgProcessed(conn.get(), list, 1, ui, current);
    }

    // Gives the flag and ConfermaLettura as one text: "S|-" is unprocessed with no receipt state,
    // "-|P" processed with a receipt prepared. A blank value shows as a dash like an empty one.
    std::string state(int id)
    {
        return db.scalar("SELECT CONCAT(IF(InElaborazione = 'S', 'S', '-'), '|', IF(ConfermaLettura = '', '-',"
                         " ConfermaLettura)) FROM Messaggi WHERE ID = " +
                         std::to_string(id));
    }
    // Counts receipts in whatever folder they are, so one that has left the outbox still counts.
    std::string receipts() { return db.scalar("SELECT COUNT(*) FROM Messaggi WHERE ConfermaLettura = 'R'"); }

    std::unique_ptr<TMySQLClient> conn;
    TSrvConnection srv;
    orv::test::MessageBoxRecorder boxes;
    TProcessedFlagUi ui;
    // Left empty, it makes the request for the reader's name end as cancelled.
    std::optional<AnsiString> readerName;
    int namesAsked = 0;
};

const char* const askText = "Il mittente di questo messaggio ha richiesto una risposta per confermare la lettura "
                            "del messaggio stesso. Inviare la conferma?";

TEST_F(ProcessedFlag, OutboxEMailIsReleasedOnlyWithSenderAndRecipient)
{
    // Only 101 can be released: 100 has no recipient, and the fax and the SMS are kinds this click
    // leaves alone in an outbox. None of them has a stored source, so the release does not depend
    // on one.
    addMsg(100, outbox, "P", " ", 'S', " ", "", "esterno@studio.it", "");
    addMsg(101, outbox, "P", " ", 'S', " ", "", "esterno@studio.it", "bruno@fuori.it");
    addMsg(102, outbox, "F", " ", 'S', " ");
    addMsg(103, outbox, "S", " ", 'S', " ");

    EXPECT_FALSE(toggle(100));
    EXPECT_EQ(state(100), "S|-");
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Campi mittente o destinatario non compilati: impossibile trasformare come già "
                                "elaborato.");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);

    // Starts out equal to the row, so the checks after each click show that the copy follows the
    // database.
    TBFSMsg current;
    current.ID = 101;
    current.InElaborazione = true;
    EXPECT_TRUE(toggle(101, &current));
    EXPECT_EQ(state(101), "-|-");
    EXPECT_FALSE(current.InElaborazione);
    ASSERT_EQ(boxes.count(), 2u);
    // The release itself brings up a warning, the second box so far. Holding the message again
    // adds none, which is why the count stays at 2 from here on.
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Warning);
    // Held again without a question.
    EXPECT_TRUE(toggle(101, &current));
    EXPECT_EQ(state(101), "S|-");
    EXPECT_TRUE(current.InElaborazione);
    EXPECT_EQ(boxes.count(), 2u);

    // A fax and an SMS in an outbox stay as they are.
    EXPECT_FALSE(toggle(102));
    EXPECT_FALSE(toggle(103));
    EXPECT_EQ(state(102) + state(103), "S|-S|-");
    EXPECT_EQ(boxes.count(), 2u);
}

TEST_F(ProcessedFlag, ReleasingNeedsTheModifyRight)
{
    addMsg(101, outbox, "P", " ", 'S', " ", "", "esterno@studio.it", "bruno@fuori.it");
    SetCurrentUser(conn.get(), 7, "Limitato");
    // Makes sure that rights were loaded for this user, so that the refusal below is really
    // decided by them.
    ASSERT_TRUE(CurrUserHasPermRows);
    // The same row is released for the administrator in the test before, so the missing right is
    // the only difference.
    EXPECT_FALSE(toggle(101));
    EXPECT_EQ(state(101), "S|-");
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{
                                     "Non si dispone del diritto di modifica per rendere il messaggio pronto per "
                                     "l'invio."});
}

TEST_F(ProcessedFlag, RowsOfOtherWorkstationsAndBackup)
{
    // Gone: nothing written, nothing shown.
    EXPECT_FALSE(toggle(555));
    EXPECT_EQ(boxes.count(), 0u);
    // Its folder gone.
    addMsg(100, 99, "P", "R", 'S', " ");
    EXPECT_FALSE(toggle(100));
    EXPECT_EQ(boxes.lastText(), "Cartella eliminata da un altro utente.");
    EXPECT_EQ(state(100), "S|-");

    // A fax in the inbox is a plain flip without a receipt question, which leaves the backup as
    // the only thing that can stop the click.
    addMsg(101, inbox, "F", "R", 'S', " ");
    db.exec("UPDATE Sistema SET BackupInCorso = 'S'");
    EXPECT_FALSE(toggle(101));
    EXPECT_EQ(boxes.lastText(), "Backup in esecuzione: e' necessario attendere il completamento dell'operazione");
    // The same click works once the backup has ended: the refusal left the row as it was.
    db.exec("UPDATE Sistema SET BackupInCorso = ' '");
    EXPECT_TRUE(toggle(101));
    EXPECT_EQ(state(101), "-|-");
    EXPECT_TRUE(toggle(101));
    EXPECT_EQ(state(101), "S|-");
}

TEST_F(ProcessedFlag, YesQueuesAReceiptAndSendsItAtOnce)
{
    addMsg(100, inbox, "P", "R", 'S', " ", askingSource({"Message-ID: <m100@fuori.it>", dnt}));
    // The server has not sent it yet: the receipt waits in the outbox.
    orv::sim::SimScript holding;
    // With no answer from the server the receipt stays unsent in the outbox. The script must be in
    // place before the click, because the click already sends the request.
    holding.answer.kind = orv::sim::SimAnswer::Kind::Silence;
    sim.script("SENDFETCH", holding);
    boxes.answer(MsgBoxAnswer::IDYES);
    TBFSMsg current;
    current.ID = 100;
    EXPECT_TRUE(toggle(100, &current));
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{askText});
    // The message is read, and P records that its receipt is prepared and not yet sent.
    EXPECT_EQ(state(100), "-|P");
    EXPECT_EQ(current.ConfermaLettura, "P");

    // The receipt's ID is not known beforehand, so it is cut from the front of the result and put
    // back into the expected text. The rest says: outbox 12, e-mail, addressed to the requester,
    // read-only, JobID 100 for the message it confirms, account 2. The empty end is the blank
    // flag, so the receipt is not held back.
    const std::string receipt = db.scalar("SELECT CONCAT_WS('|', ID, IDCartella, MsgTipo, MsgTo, MsgSubject, ReadOnly,"
                                          " JobID, IDAccount, InElaborazione) FROM Messaggi WHERE ConfermaLettura = 'R'");
    const std::string receiptID = receipt.substr(0, receipt.find('|'));
    EXPECT_EQ(receipt, receiptID + "|12|P|Bruno <bruno@fuori.it>|Letto: Preventivo|S|100|2|");
    // The request reaches the simulator on its own time, so the test has to wait before it reads
    // the parameters.
    ASSERT_TRUE(orv::test::waitUntil([&] { return !sim.requests("SENDFETCH").empty(); }));
    EXPECT_EQ(sim.requests("SENDFETCH")[0].param(1), 2);
    EXPECT_EQ(sim.requests("SENDFETCH")[0].param(2), SendFetchSend);

    // The receipt read back as another mail program gets it.
    TIdMessage mdn;
    ASSERT_TRUE(IdMessageFromMail(conn.get(), std::stoi(receiptID), mdn));
    EXPECT_NE(mdn.ContentType.find("multipart/report"), std::string::npos) << mdn.ContentType;
    EXPECT_NE(mdn.ContentType.find("report-type=disposition-notification"), std::string::npos);
    EXPECT_EQ(mdn.RawHeaders.Values("References"), "<m100@fuori.it>");
    EXPECT_EQ(mdn.From.Text(), "Studio <esterno@studio.it>");
    // Part 0 is the text for people and part 1 the report for programs. The count is checked
    // fatally because both are accessed by index below.
    ASSERT_EQ(mdn.Parts.Count(), 2u);
    const auto& text = static_cast<const TIdText&>(mdn.Parts[0]);
    EXPECT_EQ(text.Lines.front(), "Conferma del messaggio inviato a");
    // The row's 2024-03-05 10:11:12 appears in day-month-year order, together with the account's
    // own name and address.
    EXPECT_EQ(text.Lines.at(1), "\"Studio\" <esterno@studio.it> alle 05-03-2024 10:11:12");
    EXPECT_EQ(text.Lines.at(3), "Il messaggio è stato visualizzato nel computer del destinatario");
    ASSERT_EQ(mdn.Parts[1].PartKind(), TIdMessagePart::Kind::Text);
    const auto& report = static_cast<const TIdText&>(mdn.Parts[1]);
    EXPECT_EQ(report.ContentTransfer(), "7bit");
    EXPECT_EQ(report.Lines.at(0), "Final-Recipient: rfc822;esterno@studio.it");
    EXPECT_EQ(report.Lines.at(1), "Original-Message-ID: <m100@fuori.it>");
    EXPECT_EQ(mdn.ReferencedMsgId, "<m100@fuori.it>");
    // What it tells our own reader when it comes back: a notification of that message.
    const TReceiptSource back = ReadReceiptSource(mdn);
    // Closes the circle: the notification written here satisfies the same reader that recognises
    // incoming ones.
    EXPECT_TRUE(back.ReadNotification && back.OriginalIDUsable);

    // Unread and read again while the receipt waits: no second question.
    EXPECT_TRUE(toggle(100));
    EXPECT_TRUE(toggle(100));
    EXPECT_EQ(boxes.count(), 1u);
    // Once it left the outbox unsent, the question comes again.
    db.exec("UPDATE Messaggi SET IDCartella = " + std::to_string(sent) + " WHERE ConfermaLettura = 'R'");
    // Marking unread finds the receipt gone from the outbox and drops P. The next click asks
    // afresh; the one queued Yes is used up, so the answer is No and the state ends as "-|-".
    EXPECT_TRUE(toggle(100));
    EXPECT_TRUE(toggle(100));
    EXPECT_EQ(boxes.count(), 2u);
    EXPECT_EQ(state(100), "-|-");
}

TEST_F(ProcessedFlag, NoFlipsOnlyTheFlagAndAsksAgain)
{
    // No answer is queued in this test, so each question ends with No.
    addMsg(100, inbox, "P", "R", 'S', " ", askingSource({"Message-ID: <m100@fuori.it>", dnt}));
    EXPECT_TRUE(toggle(100));   // No: the recorder's default
    EXPECT_EQ(state(100), "-|-");
    EXPECT_TRUE(toggle(100));   // unread: no question
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(toggle(100));
    EXPECT_EQ(boxes.count(), 2u);
    // Refusing leaves nothing behind: no receipt row and no request to the server.
    EXPECT_EQ(receipts(), "0");
    EXPECT_TRUE(sim.requests("SENDFETCH").empty());

    // A source that does not decode flips the flag only.
    addMsg(101, inbox, "P", "R", 'S', " ", "");
    // The row has no stored text, hence no address or identifier to answer with, and the box count
    // does not move.
    EXPECT_TRUE(toggle(101));
    EXPECT_EQ(state(101), "-|-");
    EXPECT_EQ(boxes.count(), 2u);
}

TEST_F(ProcessedFlag, AnAccountWithoutOutboxIsToldAndTheFlagStays)
{
    // Folder 21 and account 3 belong to the branch that has no outbox.
    addMsg(100, 21, "P", "R", 'S', " ", askingSource({"Message-ID: <m100@fuori.it>", dnt}), "bruno@fuori.it",
           "vuoto@studio.it", 3);
    boxes.answer(MsgBoxAnswer::IDYES);
    EXPECT_TRUE(toggle(100));
    // The message went from "S|-" to "-|-": it is marked read although the receipt could not be
    // prepared, and no P is written for a receipt that does not exist. The two boxes are the
    // question and this warning.
    EXPECT_EQ(state(100), "-|-");
    EXPECT_EQ(receipts(), "0");
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.lastText(), "Impossibile preparare la conferma di lettura: l'account del messaggio non ha una "
                                "cartella di posta in uscita.");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Warning);
}

TEST_F(ProcessedFlag, HardNotificationNeedsTheReadersName)
{
    // The header value is a capital S here and a small one in the source table: both are accepted.
    addMsg(100, inbox, "P", "R", 'S', " ",
           askingSource({"Message-ID: <m100@fuori.it>", dnt, "X-OV-HardNotification: S"}));
    // Cancelled: back to unread.
    TBFSMsg current;
    current.ID = 100;
    EXPECT_TRUE(toggle(100, &current));
    EXPECT_EQ(namesAsked, 1);
    // Cancelling returns the flag to S but leaves P in place. With no receipt waiting, that P
    // counts as stale, so the next click asks for the name again.
    EXPECT_EQ(state(100), "S|P");
    EXPECT_TRUE(current.InElaborazione);
    EXPECT_EQ(receipts(), "0");
    // The request for the name takes the place of the yes-or-no question, so no message box
    // appears at all.
    EXPECT_EQ(boxes.count(), 0u);

    // Named: the receipt says who read it.
    readerName = "Niccolò Rossi";
    EXPECT_TRUE(toggle(100, &current));
    EXPECT_EQ(namesAsked, 2);
    EXPECT_EQ(state(100), "-|P");
    EXPECT_FALSE(current.InElaborazione);
    // Fatal because the query below needs exactly this receipt's ID.
    ASSERT_EQ(receipts(), "1");
    TIdMessage mdn;
    ASSERT_TRUE(IdMessageFromMail(
        conn.get(), std::stoi(db.scalar("SELECT ID FROM Messaggi WHERE ConfermaLettura = 'R'")), mdn));
    // The given name closes the readable part of the receipt.
    EXPECT_EQ(static_cast<const TIdText&>(mdn.Parts[0]).Lines.back(), "da Niccolò Rossi");
}

TEST_F(ProcessedFlag, ASentReceiptIsSentAgainOnlyWhenAsked)
{
    // Both rows start as read with a receipt already sent, so the first click on each marks it
    // unread. Only 100 has a request address in its source; 101 has nothing to send a receipt to.
    addMsg(100, inbox, "P", "R", ' ', "I", askingSource({"Message-ID: <m100@fuori.it>", dnt}));
    addMsg(101, inbox, "P", "R", ' ', "I", askingSource({"Message-ID: <m101@fuori.it>"}));
    EXPECT_TRUE(toggle(100));   // unread: nothing asked
    EXPECT_EQ(boxes.count(), 0u);
    boxes.answer(MsgBoxAnswer::IDYES);
    EXPECT_TRUE(toggle(100));
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(receipts(), "1");
    // Sending again adds a receipt row but keeps I, whereas the first receipt of a message sets P.
    EXPECT_EQ(state(100), "-|I");

    // Nothing to send with: said so.
    EXPECT_TRUE(toggle(101));
    boxes.answer(MsgBoxAnswer::IDYES);
    // The user says Yes first and learns only then that it cannot be done. The receipt count of 1
    // below is still the one from message 100.
    EXPECT_TRUE(toggle(101));
    EXPECT_EQ(boxes.lastText(), "Impossibile inviare il messaggio di conferma lettura.");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    EXPECT_EQ(receipts(), "1");
}

TEST_F(ProcessedFlag, ANotificationMarksTheSentMailItConfirms)
{
    addMsg(200, sent, "P", "S", ' ', "C", "", "esterno@studio.it", "bruno@fuori.it");
    addMsg(201, sent, "P", "S", ' ', "C", "", "esterno@studio.it", "anna@fuori.it");
    db.exec("UPDATE Messaggi SET MessageID = '<m1@studio.it>' WHERE ID = 200");
    addMsg(100, inbox, "P", "R", 'S', " ", reportSource({"Original-Message-ID: <m1@studio.it>"}));
    // Quotes in the identifier reach the statement only as text.
    addMsg(101, inbox, "P", "R", 'S', " ", reportSource({"Original-Message-ID: <x' OR '1'='1>"}));

    // Reading the notification turns message 200 from C to L, and marking it unread turns it back
    // to C. Message 201 also awaits a receipt but has another identifier, so it stays at C
    // throughout.
    EXPECT_TRUE(toggle(100));
    EXPECT_EQ(state(200) + state(201), "-|L-|C");
    EXPECT_TRUE(toggle(100));
    EXPECT_EQ(state(200) + state(201), "-|C-|C");
    // If the quotes became part of the statement, its condition would hold for other rows too, and
    // 200 and 201 would turn to L. As plain text the identifier matches no message.
    EXPECT_TRUE(toggle(101));
    EXPECT_EQ(state(200) + state(201), "-|C-|C");
    // Notifications are handled without any question, including the one that matches nothing.
    EXPECT_EQ(boxes.count(), 0u);
}

} // namespace
