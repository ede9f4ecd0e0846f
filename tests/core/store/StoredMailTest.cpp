/*
 * Stores, rewrites and reloads mail messages on a test database while a simulated server takes the
 * text uploads. Most tests build a TBFSMsg with outgoing(), hand it to one of the append or update
 * calls and read the rows back through column(), usually several columns joined into one string. A
 * message is split over two tables: the row in Messaggi points through IDMsgBlob to its long text
 * in MsgBlob, so a failure has to leave neither half behind. The requests counted by the simulator
 * tell whether a text was sent at all. The MIME tests work on TIdMessage alone and touch the
 * database only to load a message back.
 */
#include "MessageStore.h"

#include "IdMessage.h"
#include "IdMessageClient.h"
#include "MailText.h"
#include "MySqlLayer.h"
#include "ServerFixture.h"
#include "TempHome.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using orv::test::mail;

namespace {

// Plain and HTML text, the image the HTML shows, and two attachments.
const std::string withAttachments = orv::test::mailSample("offerta.eml");

// The smallest message in use: one text and no MIME headers. Tests compare it whole with the
// stored Msg, so a store that rewrote the text on its way would fail them.
const std::string plainMail = mail({
    "From: anna@example.it",
    "To: mario@example.it",
    "Subject: Saluti",
    "",
    "Ciao",
});

// The message store on a fresh database with one folder, the stand-in as messaging server, and
// private temporary folders for the parts the MIME reader keeps in files.
class StoredMail : public ServerFixture {
public:
    // Public because the check functions in the AppendCase table are plain lambdas that get a
    // StoredMail& and could not call a protected member. Callers that join columns with CONCAT_WS
    // should know that it skips NULL values, which shortens the result, but keeps empty strings as
    // empty fields.
    [[nodiscard]] std::string column(const std::string& sql) { return db.scalar(sql); }

protected:
    // Folder 1 must exist before a message can be appended, since an append into an unknown folder
    // raises an error. The tests use 77 for that case.
    void SetUp() override
    {
        conn = orv::test::connectClient(db);
        db.exec("INSERT INTO Cartelle (ID, Nome) VALUES (1, 'Posta')");
    }

    orv::test::TempHome home;
    // Declared after home, so the connection is closed before the temporary folders go away.
    std::unique_ptr<TMySQLClient> conn;
};

// The values are chosen to show what the store does with them. The blanks around MsgTo must be
// trimmed, the quote in the subject must survive the SQL, and "stale" in Attachments and
// MsgRawBody must give way to values worked out while storing. InElaborazione is true, so rows
// come out with 'S' unless a test clears it.
TBFSMsg outgoing(const std::string& text, bool withList)
{
    TBFSMsg m;
    m.Msg = text;
    m.MsgFrom = "anna@example.it";
    m.MsgTo = "  mario@example.it  ";
    m.MsgSubject = "L'offerta";
    m.Attachments = "stale";
    m.MsgRawBody = "stale";
    m.InElaborazione = true;
    m.IDAccount = 4;
    m.MessageID = "<abc@example.it>";
    // The 15 of this entry returns in the Attachments column as "        15offerta.pdf" and a line
    // break: eight blanks and two digits make a field of ten characters, and the name follows
    // directly.
    if (withList)
        m.AttachList = {{"/tmp/offerta.pdf", "offerta.pdf", 15, -1, false}};
    return m;
}

// --- Appending -------------------------------------------------------------------------------------

struct AppendCase {
    const char* name;
    std::string text;
    bool attachList;
    // Goes into DTRxTx as it stands. Blanks make the store take the current time, while a full
    // date and time is kept to the second.
    std::string dtRxTx;
    // Runs last in the test and looks only at what differs from case to case. The cases ignore the
    // id and query ID = 1 directly, which the assertion on the returned ID has already secured.
    std::function<void(StoredMail&, int id)> check;
};

class AppendMailRows : public StoredMail, public ::testing::WithParamInterface<AppendCase> {};

// One append must give one upload, one text row and one message row that points to it. What holds
// for every case is checked here, the rest in the case's own function.
TEST_P(AppendMailRows, StoresTextRawBodyAndRow)
{
    const AppendCase& c = GetParam();
    TBFSMsg m = outgoing(c.text, c.attachList);
    m.DTRxTx = c.dtRxTx;
    TIdMessage idMsg;
    // DTCreato is taken from this date and not from the moment of the test, so the expected row
    // can name it exactly.
    idMsg.Date = 45357.5;  // 6 March 2024, noon
    // The kind is passed with blanks around it and has to arrive in MsgTipo as a bare "P".
    const std::int32_t id = AppendMail(conn.get(), 1, " P ", m, idMsg);
    // Stops the test on another ID, because every query below reads row 1.
    ASSERT_EQ(id, 1);
    ASSERT_EQ(sim.requests("UPLOAD_FILE").size(), 1u);
    EXPECT_EQ(column("SELECT Msg FROM MsgBlob WHERE ID = 1"), c.text);
    EXPECT_EQ(column("SELECT CONCAT_WS('|', IDCartella, MsgTipo, IDMsgBlob, MsgTo, MsgSubject, InElaborazione, "
                     "IDAccount, MessageID, DTCreato) FROM Messaggi WHERE ID = 1"),
              "1|P|1|mario@example.it|L'offerta|S|4|<abc@example.it>|2024-03-06 12:00:00");
    c.check(*this, id);
}

// The cases cover the two columns derived from the attachments and the two ways of giving the
// date. The text with attachments also checks that an image shown by the HTML is not taken for an
// attachment.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppendMailRows,
    ::testing::Values(
        AppendCase{"no_attachments", plainMail, false, "",
                   [](StoredMail& t, int) {
                       // The brackets tell an empty text from NULL: CONCAT gives "[]" for the
                       // first and NULL for the second.
                       EXPECT_EQ(t.column("SELECT CONCAT('[', MsgRawBody, ']') FROM MsgBlob WHERE ID = 1"), "[]");
                       EXPECT_EQ(t.column("SELECT CONCAT('[', Attachments, ']') FROM Messaggi WHERE ID = 1"), "[]");
                   }},
        AppendCase{"attachment_and_cid_image", withAttachments, true, "",
                   [](StoredMail& t, int) {
                       // The raw body is the message without its real attachments: the plain text,
                       // the HTML with its cid link and the image behind that link stay, or the
                       // stored message could no longer be shown complete.
                       const std::string raw = t.column("SELECT MsgRawBody FROM MsgBlob WHERE ID = 1");
                       EXPECT_NE(raw.find("Testo semplice"), std::string::npos);
                       EXPECT_NE(raw.find("cid:logo01"), std::string::npos);
                       EXPECT_NE(raw.find("<logo01>"), std::string::npos);  // the image part stays
                       // The file name and a piece of encoded content are looked for separately,
                       // so that removing only one of them does not pass.
                       EXPECT_EQ(raw.find("offerta.pdf"), std::string::npos);
                       EXPECT_EQ(raw.find("JVBERi0"), std::string::npos);
                       // A line with a lone dot ends a message in SMTP. It belongs to the transfer
                       // and must not end up in the stored text.
                       EXPECT_FALSE(raw.ends_with("\r\n.\r\n"));
                       EXPECT_EQ(t.column("SELECT Attachments FROM Messaggi WHERE ID = 1"), "        15offerta.pdf\r\n");
                   }},
        AppendCase{"blank_date_is_now", plainMail, false, "   ",
                   [](StoredMail& t, int) {
                       // The comparison runs inside the database, so only its clock counts, and a
                       // minute leaves room for a slow run.
                       EXPECT_EQ(t.column("SELECT DTRxTx > NOW() - INTERVAL 1 MINUTE FROM Messaggi WHERE ID = 1"), "1");
                   }},
        AppendCase{"given_date", plainMail, false, "2023-12-31 23:59:58", [](StoredMail& t, int) {
                       // Two seconds before the new year: a shift of hours by a time zone would
                       // change the day and the year as well.
                       EXPECT_EQ(t.column("SELECT DTRxTx FROM Messaggi WHERE ID = 1"), "2023-12-31 23:59:58");
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// The sender's address is looked up among the contacts. It belongs to contact 3 here, so the row
// gets that contact's name and ID, and the MsgFromEx given by the caller is replaced. ReadOnly and
// RecvdSent are stored as given, which an update does not do.
TEST_F(StoredMail, AppendFillsTheSenderOfAReceivedMessage)
{
    db.exec("INSERT INTO Contatti (ID, Nome) VALUES (3, 'Anna Neri')");
    db.exec("INSERT INTO Recapiti (IDContatto, TipoContatto, Tipo, Recapito) VALUES (3, ' ', 5, 'anna@example.it')");
    TBFSMsg m = outgoing(plainMail, false);
    m.ReadOnly = true;
    m.RecvdSent = "R";
    m.MsgFromEx = "ignored";
    TIdMessage idMsg;
    ASSERT_EQ(AppendMail(conn.get(), 1, "P", m, idMsg), 1);
    EXPECT_EQ(column("SELECT CONCAT_WS('|', MsgFromEx, IdContattoFrom, ReadOnly, RecvdSent) FROM Messaggi"),
              "Anna Neri|3|S|R");
}

// Storing in a batch takes two steps: PrepareMail for each message, then a single AppendMailBatch
// for all of them. The returned IDs stand in the order of the batch.
TEST_F(StoredMail, BatchStoresEveryMessageWithOneTransaction)
{
    std::vector<TPreparedMail> batch;
    // Comparing the text with withAttachments gives the attachment list to the second message
    // only, so a mix-up of the two would show in the Attachments column.
    for (const std::string& text : {plainMail, withAttachments}) {
        TIdMessage idMsg;
        idMsg.Date = 45357.5;
        batch.push_back(PrepareMail(conn.get(), "P", outgoing(text, text == withAttachments), idMsg));
    }
    std::vector<std::string> sent;
    // Set after the preparation, so only statements of the batch itself are collected. Each one is
    // copied, because a string_view does not own its text.
    conn->setStatementTrace([&](std::string_view sql) { sent.emplace_back(sql); });
    const std::vector<std::int32_t> ids = AppendMailBatch(conn.get(), 1, "P", batch);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(sim.requests("UPLOAD_FILE").size(), 2u);
    // "1:0" reads as message 1, text not empty. The inner join leaves out a message whose
    // IDMsgBlob leads nowhere, so a lost text shows as a missing entry.
    EXPECT_EQ(column("SELECT GROUP_CONCAT(CONCAT(m.ID, ':', b.Msg = '') ORDER BY m.ID) FROM Messaggi m"
                     " JOIN MsgBlob b ON b.ID = m.IDMsgBlob"),
              "1:0,2:0");
    EXPECT_EQ(column("SELECT Attachments FROM Messaggi WHERE ID = 2"), "        15offerta.pdf\r\n");
    // The ID ranges flush once each and the rows once at their commit, not once per row.
    EXPECT_LE(std::count(sent.begin(), sent.end(), std::string("FLUSH TABLES")), 3);
}

TEST_F(StoredMail, BatchLargerThanTheUploadsSideBySideKeepsEachTextWithItsRow)
{
    // The texts go up on several connections at once: each row must still point at its own text.
    std::vector<TPreparedMail> batch;
    // Ten messages numbered 0 to 9 keep every subject at the same length. No subject is then the
    // beginning of another, as "Soggetto 1" would be of "Soggetto 10", and the prefix comparison
    // below stays exact.
    for (int i = 0; i < 10; ++i) {
        TBFSMsg m = outgoing(plainMail, false);
        m.MsgSubject = "Soggetto " + std::to_string(i);
        // The filler grows from 1 to 9001 characters, so the uploads need not end in the order in
        // which they began.
        m.Msg = "Subject: Soggetto " + std::to_string(i) + "\r\n\r\n" + std::string(static_cast<std::size_t>(1000 * i + 1), 'x');
        TIdMessage idMsg;
        batch.push_back(PrepareMail(conn.get(), "P", m, idMsg));
    }
    const std::vector<std::int32_t> ids = AppendMailBatch(conn.get(), 1, "P", batch);
    ASSERT_EQ(ids.size(), batch.size());
    EXPECT_EQ(sim.requests("UPLOAD_FILE").size(), batch.size());
    // The 9 is the length of "Subject: ". For "Soggetto 3" the query compares the first 10 + 9 =
    // 19 characters of the text with "Subject: Soggetto 3". A row tied to another message's text
    // is not counted, and the total falls below 10.
    EXPECT_EQ(column("SELECT COUNT(*) FROM Messaggi m JOIN MsgBlob b ON b.ID = m.IDMsgBlob"
                     " WHERE LEFT(b.Msg, LENGTH(m.MsgSubject) + 9) = CONCAT('Subject: ', m.MsgSubject)"),
              "10");
}

// A batch that fails, or is dropped unfinished, leaves none of its texts and none of its rows.
class BatchFailures;

struct BatchFailureCase {
    const char* name;
    std::int32_t folder;
    // Called before the existing rows are counted and before the mails are prepared, so a row it
    // adds is part of the count that must be found again.
    std::function<void(BatchFailures&)> arrange;
    bool finished;        // false: the batch is dropped without Finish()
    const char* error;    // what Finish() raises exactly; null = any EOrvanto
};

// Opens the simulator and the database to the arrange functions, which are lambdas outside the
// class and cannot reach protected members.
class BatchFailures : public StoredMail, public ::testing::WithParamInterface<BatchFailureCase> {
public:
    orv::sim::OrvSrvSim& server() { return sim; }
    orv::test::TestDatabase& database() { return db; }
};

// Whatever goes wrong, the end state is the same: no text at all and as many messages as before
// the batch.
TEST_P(BatchFailures, LeaveNeitherTextsNorRows)
{
    const BatchFailureCase& c = GetParam();
    c.arrange(*this);
    // One in the case that puts a row in the way, zero in the others. A fixed zero would therefore
    // not do.
    const std::string rowsBefore = column("SELECT COUNT(*) FROM Messaggi");
    // More messages than go up side by side, so that some uploads are not begun at the failure.
    std::vector<TPreparedMail> mails;
    for (int i = 0; i < 20; ++i) {
        TIdMessage idMsg;
        mails.push_back(PrepareMail(conn.get(), "P", outgoing(plainMail + std::string(20000, 'x'), false), idMsg));
    }
    {
        // Lives in its own block so that its destructor has run before the tables are counted.
        // That matters most when Finish() is never called, as dropping the object is then the only
        // chance to clean up. The mails are moved in and must not be used afterwards.
        TMailBatchWrite batch(conn.get(), c.folder, "P", std::move(mails));
        // Three outcomes: an exact message, some EOrvanto when the case gives no text, or no call
        // of Finish() at all.
        if (c.finished && c.error) {
            expectRaises([&] { (void)batch.Finish(); }, c.error);
        } else if (c.finished) {
            EXPECT_THROW((void)batch.Finish(), EOrvanto);
        }
    }
    EXPECT_EQ(column("SELECT COUNT(*) FROM MsgBlob"), "0");
    EXPECT_EQ(column("SELECT COUNT(*) FROM Messaggi"), rowsBefore);
}

// Each case breaks the batch at another point: the folder is missing, an upload is refused, a row
// is refused, or nobody finishes. In the third case the rows would get IDs from 1 upwards, so the
// existing row 5 lets four go in first, and these have to be rolled back.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchFailures,
    ::testing::Values(
        BatchFailureCase{"vanished_folder", 77, [](BatchFailures&) {}, true,
                         "Cartella con ID = 77 non valida: impossibile inserire il messaggio."},
        BatchFailureCase{"upload_refused", 1,
                         [](BatchFailures& t) {
                             // The text of the server's answer heads the exception raised by
                             // Finish(), so "Disco pieno" becomes "Disco pieno -
                             // (BXMySQL_WriteLargeBlob) - 2".
                             orv::sim::SimScript s;
                             s.final.kind = orv::sim::SimAnswer::Kind::Error;
                             s.final.text = "Disco pieno";
                             t.server().scriptOnce("UPLOAD_FILE", s);
                         },
                         true, "Disco pieno - (BXMySQL_WriteLargeBlob) - 2"},
        BatchFailureCase{"row_refused", 1,
                         [](BatchFailures& t) {
                             // The fifth row's ID is taken: the rows' transaction fails half-way.
                             t.database().exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo) VALUES (5, 1, 'P')");
                         },
                         true, nullptr},
        BatchFailureCase{"dropped_unfinished", 1, [](BatchFailures&) {}, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The text goes up before the folder is found missing, as the one upload request shows. The append
// must therefore remove the text it has just stored before it raises the error.
TEST_F(StoredMail, AppendIntoAVanishedFolderLeavesNoText)
{
    TIdMessage idMsg;
    try {
        (void)AppendMail(conn.get(), 77, "P", outgoing(plainMail, false), idMsg);
        FAIL() << "no exception";
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), "Cartella con ID = 77 non valida: impossibile inserire il messaggio.");
    }
    EXPECT_EQ(sim.requests("UPLOAD_FILE").size(), 1u);
    EXPECT_EQ(column("SELECT COUNT(*) FROM MsgBlob"), "0");
    EXPECT_EQ(column("SELECT COUNT(*) FROM Messaggi"), "0");
}

TEST_F(StoredMail, UploadAnsweredButNotStoredGivesMinusOne)
{
    // A server that stores into another database answers OK, and the row is not in ours.
    orv::test::TestDatabase elsewhere;
    orv::sim::OrvSrvSim other{simDatabase(elsewhere)};
    // Uploads take their port from this global setting, while conn keeps talking to the test's own
    // database. Changing the port alone thus separates the two.
    ParametriLocali.ServerSocketPort = other.port();
    TIdMessage idMsg;
    // A text that cannot be found again gives -1 and no exception, and no message row is written
    // for it. Callers have to check the returned ID.
    EXPECT_EQ(AppendMail(conn.get(), 1, "P", outgoing(plainMail, false), idMsg), -1);
    EXPECT_EQ(other.requests("UPLOAD_FILE").size(), 1u);
    EXPECT_EQ(column("SELECT COUNT(*) FROM Messaggi"), "0");
    EXPECT_EQ(column("SELECT COUNT(*) FROM MsgBlob"), "0");
}

// A kind of blanks only counts as empty, for appending as well as for updating.
TEST_F(StoredMail, EmptyKindOrTextIsRefused)
{
    TIdMessage idMsg;
    EXPECT_THROW((void)AppendMail(conn.get(), 1, " ", outgoing(plainMail, false), idMsg), EOrvanto);
    EXPECT_THROW(UpdateMail(conn.get(), 1, "", outgoing(plainMail, false), idMsg), EOrvanto);
    // An empty text passes the check of the kind and is turned down later, by the upload routine
    // named in the message. The message row would only come after that, so none is left.
    try {
        (void)AppendMail(conn.get(), 1, "P", outgoing("", false), idMsg);
        FAIL() << "no exception";
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), "BlobLen1 = 0 in BXMySQL_WriteLargeBlob");
    }
    EXPECT_EQ(column("SELECT COUNT(*) FROM Messaggi"), "0");
}

// --- Updating -----------------------------------------------------------------------------------------

TEST_F(StoredMail, UpdateRewritesTextAndEditableColumnsOnly)
{
    // Message 9 and text 5 have different IDs on purpose: an update that used one for the other
    // would hit nothing.
    db.exec("INSERT INTO MsgBlob (ID, Msg) VALUES (5, 'old')");
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDMsgBlob, MsgFromEx, ReadOnly, IDAccount, RecvdSent, "
            "EMailMsgTooBig, IDCartellaSent, DTCreato) VALUES (9, 1, 'B', 5, 'Nome', 'S', 3, 'F', 'S', 12, '2001-01-01')");
    // The six columns an update must not touch. The message below carries a different value for
    // each of them, so a column written by mistake changes the joined string.
    const std::string untouched =
        "SELECT CONCAT_WS('|', MsgFromEx, ReadOnly, IDAccount, RecvdSent, EMailMsgTooBig, IDCartellaSent) FROM Messaggi";
    const std::string before = column(untouched);

    TBFSMsg m = outgoing(withAttachments, true);
    m.MsgFromEx = "Altro";
    m.ReadOnly = false;
    m.IDAccount = 8;
    m.RecvdSent = "S";
    m.EMailMsgTooBig = false;
    m.IDCartellaSent = 99;
    m.MsgCc = " cc@example.it ";
    m.Priority = "A";
    m.LumaqIDLQ = "LQ1";
    TIdMessage idMsg;
    // The row is marked ReadOnly and is written all the same. Only UpdateMailGuarded respects that
    // mark, so a caller of UpdateMail has to check it beforehand.
    UpdateMail(conn.get(), 9, "B", m, idMsg);

    EXPECT_EQ(column(untouched), before);
    EXPECT_EQ(column("SELECT CONCAT_WS('|', MsgTo, MsgCc, MsgSubject, Priority, LumaqIDLQ, InElaborazione, Attachments) "
                     "FROM Messaggi"),
              "mario@example.it|cc@example.it|L'offerta|A|LQ1|S|        15offerta.pdf\r\n");
    // Unlike the columns above, DTCreato is renewed by an update and moves on from 2001.
    EXPECT_EQ(column("SELECT DTCreato > '2001-01-01' FROM Messaggi"), "1");
    EXPECT_EQ(column("SELECT Msg FROM MsgBlob WHERE ID = 5"), withAttachments);
    // LOCATE gives 0 when the name does not occur but NULL when the raw body itself is NULL, so
    // "0" also proves that a raw body was written.
    EXPECT_EQ(column("SELECT LOCATE('offerta.pdf', MsgRawBody) FROM MsgBlob WHERE ID = 5"), "0");
    const auto uploads = sim.requests("UPLOAD_FILE");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].param(2), 1);  // an existing row
}

// Message 9 has no text row to point to. The update then writes the columns only and sends the
// server no request of any kind.
TEST_F(StoredMail, UpdateOfAMessageWithoutTextWritesNoText)
{
    db.exec("INSERT INTO Messaggi (ID, MsgTipo) VALUES (9, 'F')");
    TIdMessage idMsg;
    UpdateMail(conn.get(), 9, "F", outgoing(plainMail, false), idMsg);
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(column("SELECT MsgSubject FROM Messaggi"), "L'offerta");
}

// --- The MIME model ----------------------------------------------------------------------------------

std::string partNames(const TIdMessage& msg)
{
    // Gives the parts in order as one string: "text" for a text part, otherwise content ID, slash
    // and file name. "shown/" is a part with an ID and no name, "/bare.bin" one with a name and no
    // ID.
    std::string out;
    for (std::size_t i = 0; i < msg.Parts.Count(); ++i) {
        if (!out.empty())
            out += ',';
        // The casts in the other branch rely on every part that is not text being a TIdAttachment.
        // A further kind of part would need a branch of its own.
        if (msg.Parts[i].PartKind() == TIdMessagePart::Kind::Text)
            out += "text";
        else
            out += static_cast<const TIdAttachment&>(msg.Parts[i]).ContentID + "/" +
                   static_cast<const TIdAttachment&>(msg.Parts[i]).FileName;
    }
    return out;
}

// Parts of every kind the reader tells apart.
const std::string manyParts = mail({
    "Subject: parti",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed; boundary=\"b\"",
    "",
    "--b",
    "Content-Type: text/html",
    "",
    "<img src=\"cid:shown\">",
    "--b",
    "Content-Type: image/gif; name=\"shown.gif\"",
    "Content-ID: <shown>",
    "Content-Disposition: inline",
    "",
    "GIF",
    "--b",
    "Content-Type: image/gif; name=\"unshown.gif\"",
    "Content-ID: <unshown>",
    "Content-Disposition: inline",
    "",
    "GIF",
    "--b",
    "Content-Type: image/gif; name=\"located.gif\"",
    "Content-Location: http://example.it/located.gif",
    "Content-Disposition: inline",
    "",
    "GIF",
    "--b",
    "Content-Type: application/pdf; name=\"attached.pdf\"",
    "Content-ID: <attached>",
    "Content-Disposition: ATTACHMENT; filename=\"attached.pdf\"",
    "",
    "PDF",
    "--b",
    "Content-Type: application/octet-stream; name=\"bare.bin\"",
    "",
    "BIN",
    "--b--",
});

TEST_F(StoredMail, RealAttachmentsAreKeptOrDroppedByDispositionAndReferences)
{
    TIdMessage idMsg;
    ASSERT_TRUE(IdMessageFromText(idMsg, manyParts));
    // The two inline images with a content ID come out without a file name although their headers
    // give one, while located.gif, which has no ID, keeps its name.
    ASSERT_EQ(partNames(idMsg), "text,shown/,unshown/,/located.gif,attached/attached.pdf,/bare.bin");
    // Keeps the part marked as attachment, whose disposition is written in capitals here, and the
    // one with neither disposition nor content ID. The text and all inline images go.
    KeepOnlyAttachments(idMsg);
    EXPECT_EQ(partNames(idMsg), "attached/attached.pdf,/bare.bin");

    // The call above has removed parts, so the message is read anew. Reading replaces what idMsg
    // held and does not add to it.
    ASSERT_TRUE(IdMessageFromText(idMsg, manyParts));
    // Starts at 1 because part 0 is the text and must not be cast. Only the first image is marked
    // as shown by the HTML.
    for (std::size_t i = 1; i < idMsg.Parts.Count(); ++i)
        static_cast<TIdAttachment&>(idMsg.Parts[i]).ReferencedByHtml = i == 1;
    DropAttachmentParts(idMsg);
    // The two filters are not exact opposites: located.gif, inline but without content ID and not
    // referenced, is dropped by both. The unshown image stays here although it is not referenced
    // either.
    EXPECT_EQ(partNames(idMsg), "text,shown/,unshown/");
}

TEST_F(StoredMail, MessageTextLosesItsEndMarkerAndLoadsBack)
{
    TIdMessage idMsg;
    ASSERT_TRUE(IdMessageFromText(idMsg, plainMail));
    const std::string text = IdMessageToText(idMsg);
    EXPECT_FALSE(text.ends_with("\r\n.\r\n"));
    EXPECT_NE(text.find("Subject: Saluti"), std::string::npos);

    // The statement is put together as text, so the message has to be escaped or a quote or
    // backslash in it would break or change the SQL.
    db.exec("INSERT INTO MsgBlob (ID, Msg) VALUES (2, '" + EscapeSqlText(text) + "')");
    // Message 1 has a text, message 3 points to none. Loading 3 therefore works only as long as
    // the caller brings the text along.
    db.exec("INSERT INTO Messaggi (ID, IDMsgBlob) VALUES (1, 2), (3, 0)");
    TIdMessage loaded;
    ASSERT_TRUE(IdMessageFromMail(conn.get(), 1, loaded));
    EXPECT_EQ(loaded.Subject, "Saluti");
    EXPECT_TRUE(IdMessageFromMail(conn.get(), 3, loaded, plainMail));  // a given text is not read again
    EXPECT_FALSE(IdMessageFromMail(conn.get(), 3, loaded));
}

} // namespace

// --- Guarded updates -----------------------------------------------------------------------------------

class GuardedUpdate : public StoredMail {
protected:
    void SetUp() override
    {
        // Must come first, as it opens the connection and adds folder 1. Row 9 then starts
        // writable and in progress, with an old subject and text that show whether an update
        // reached it.
        StoredMail::SetUp();
        db.exec("INSERT INTO MsgBlob (ID, Msg) VALUES (5, 'old')");
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDMsgBlob, MsgSubject, InElaborazione, ReadOnly) "
                "VALUES (9, 1, 'P', 5, 'Vecchio', 'S', ' ')");
    }
    // The three columns a guarded update may change or must respect. A flag stored as a blank
    // reads back empty, so a released, writable row ends in "||".
    const std::string row = "SELECT CONCAT_WS('|', MsgSubject, InElaborazione, ReadOnly) FROM Messaggi WHERE ID = 9";
};

// The order protects the text: the row is claimed, the text is written, and only then is the row
// released. Released earlier, it could be taken up by others while it still held the old text.
TEST_F(GuardedUpdate, AWritableRowGetsColumnsAndTextAndIsReleasedLast)
{
    TBFSMsg m = outgoing(plainMail, false);
    m.InElaborazione = false;
    std::vector<std::string> statements;
    conn->setStatementTrace([&](std::string_view sql) { statements.emplace_back(sql); });
    TIdMessage idMsg;
    EXPECT_EQ(UpdateMailGuarded(conn.get(), 9, "P", m, idMsg), TMailRow::Writable);
    EXPECT_EQ(column(row), "L'offerta||");
    EXPECT_EQ(column("SELECT Msg FROM MsgBlob WHERE ID = 5"), plainMail);
    // Claimed in progress before the text, released after it.
    const auto claim = std::find_if(statements.begin(), statements.end(), [](const std::string& s) {
        // The claim is the tail of a longer UPDATE, hence the search for a part of the statement.
        // With ReadOnly in its WHERE clause, checking and claiming happen in one statement, and no
        // other connection can lock the message in between.
        return s.find("InElaborazione = 'S' WHERE ID = 9 AND ReadOnly <> 'S'") != std::string::npos;
    });
    const auto release = std::find(statements.begin(), statements.end(),
                                   "UPDATE Messaggi SET InElaborazione = ' ' WHERE ID = 9 AND ReadOnly <> 'S'");
    // Both must be found before their order means anything, since a missing one would be compared
    // as end().
    ASSERT_NE(claim, statements.end());
    ASSERT_NE(release, statements.end());
    EXPECT_LT(claim, release);
}

// outgoing() leaves InElaborazione true, so the closing release must not happen and the 'S' of the
// claim remains.
TEST_F(GuardedUpdate, AMessageKeptInProgressStaysInProgress)
{
    TIdMessage idMsg;
    EXPECT_EQ(UpdateMailGuarded(conn.get(), 9, "P", outgoing(plainMail, false), idMsg), TMailRow::Writable);
    EXPECT_EQ(column(row), "L'offerta|S|");
}

// The result tells the caller why nothing was written. For both states the guard stops before the
// upload, so neither the columns nor the text change.
TEST_F(GuardedUpdate, AReadOnlyOrDeletedRowIsLeftAlone)
{
    TIdMessage idMsg;
    db.exec("UPDATE Messaggi SET ReadOnly = 'S' WHERE ID = 9");
    EXPECT_EQ(MailRowState(conn.get(), 9), TMailRow::ReadOnly);
    EXPECT_EQ(UpdateMailGuarded(conn.get(), 9, "P", outgoing(plainMail, false), idMsg), TMailRow::ReadOnly);
    EXPECT_EQ(column(row), "Vecchio|S|S");
    EXPECT_EQ(column("SELECT Msg FROM MsgBlob WHERE ID = 5"), "old");

    db.exec("DELETE FROM Messaggi WHERE ID = 9");
    EXPECT_EQ(MailRowState(conn.get(), 9), TMailRow::Vanished);
    EXPECT_EQ(UpdateMailGuarded(conn.get(), 9, "P", outgoing(plainMail, false), idMsg), TMailRow::Vanished);
    // Covers both attempts above, the read-only one and the deleted one.
    EXPECT_TRUE(sim.requests("UPLOAD_FILE").empty());
}
