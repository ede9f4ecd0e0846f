#include "MessageStore.h"

#include "MySqlLayer.h"
#include "ServerFixture.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

// The message store on a fresh database, with the stand-in server as the configured messaging
// server and every statement of the store's connection recorded.
class MessageStore : public ServerFixture {
protected:
    void SetUp() override
    {
        // The trace is set once the client is connected and covers this connection alone, so rows
        // prepared through db do not appear in sent.
        conn = orv::test::connectClient(db);
        conn->setStatementTrace([this](std::string_view sql) { sent.emplace_back(sql); });
    }

    // A Messaggi row; `columns` and `values` add to the ID.
    void addMessage(int id, const std::string& columns = {}, const std::string& values = {})
    {
        // Both arguments are pasted into the statement as they stand, so they must be given
        // together and text values must bring their own quotes. With "IDMsgBlob" and "7", message
        // 20 gives INSERT INTO Messaggi (ID, IDMsgBlob) VALUES (20, 7).
        db.exec("INSERT INTO Messaggi (ID" + (columns.empty() ? "" : ", " + columns) + ") VALUES (" +
                std::to_string(id) + (values.empty() ? "" : ", " + values) + ")");
    }

    void addBlob(int id, const std::string& msg, const std::string& raw = {})
    {
        // Both texts are escaped here, so callers pass raw bytes, unlike the values given to
        // addMessage.
        db.exec("INSERT INTO MsgBlob (ID, Msg, MsgRawBody) VALUES (" + std::to_string(id) + ", '" + EscapeSqlText(msg) +
                "', '" + EscapeSqlText(raw) + "')");
    }

    // IDs come back as text in ascending order, so a whole table can be compared with a literal
    // list. A NULL would show as "NULL" instead of being dropped.
    [[nodiscard]] std::vector<std::string> ids(const std::string& table)
    {
        std::vector<std::string> out;
        for (const auto& v : db.column("SELECT ID FROM " + table + " ORDER BY ID"))
            out.push_back(v.value_or("NULL"));
        return out;
    }

    // Compares whole statements, so the expected text must match what the store sends character by
    // character.
    [[nodiscard]] std::size_t timesSent(const std::string& sql) const
    {
        return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), sql));
    }

    std::unique_ptr<TMySQLClient> conn;
    // Grows through the whole test. A test that counts statements clears it just before the call
    // it measures.
    std::vector<std::string> sent;
};

using Strings = std::vector<std::string>;

// --- Blob size rule --------------------------------------------------------------------------------

// The stored bytes of a blob of `size` bytes made by SQL, with NULs and high bytes in it.
std::string patternOf(std::size_t size)
{
    // The literal is split because \xFFc would be read as one hex escape; the pieces join to five
    // bytes. The length keeps the zero byte from ending the string.
    const std::string unit("ab\0\xFF" "c", 5);
    std::string out;
    out.reserve(size + unit.size());
    while (out.size() < size)
        out += unit;
    // The loop can overshoot by up to four bytes, which are cut here: size 7 is built as ten bytes
    // and ends as the unit plus "ab".
    out.resize(size);
    return out;
}

void addPatternBlob(orv::test::TestDatabase& db, int id, const char* column, std::size_t size)
{
    db.exec(std::string("INSERT INTO MsgBlob (ID, Msg, MsgRawBody) VALUES (") + std::to_string(id) + ", '', '')");
    // The database builds the value itself, so a blob of the limit size need not travel inside a
    // statement. One repeat more than size / 5 covers the remainder: size 12 gives three repeats,
    // 15 bytes, and LEFT cuts them to 12. CHAR yields a binary string, so LEFT counts bytes.
    db.exec(std::string("UPDATE MsgBlob SET ") + column + " = LEFT(REPEAT(CONCAT('ab', CHAR(0), CHAR(255), 'c'), " +
            std::to_string(size / 5 + 1) + "), " + std::to_string(size) + ") WHERE ID = " + std::to_string(id));
}

TEST_F(MessageStore, BlobsBelowTheLimitComeBySqlFromItThroughTheServer)
{
    // The two sizes sit on either side of the boundary: one byte below the limit is read by SQL,
    // the limit itself already goes through the server.
    addPatternBlob(db, 1, "Msg", BlobSqlLimit - 1);
    addPatternBlob(db, 2, "Msg", BlobSqlLimit);

    EXPECT_EQ(ReadBlobMsg(conn.get(), 1), patternOf(BlobSqlLimit - 1));
    EXPECT_TRUE(sim.requests("DOWNLOAD_FILE").empty());

    EXPECT_EQ(ReadBlobMsg(conn.get(), 2), patternOf(BlobSqlLimit));
    const auto downloads = sim.requests("DOWNLOAD_FILE");
    ASSERT_EQ(downloads.size(), 1u);
    // Parameter 1 carries the blob ID and parameter 3 the column wanted.
    EXPECT_EQ(downloads[0].param(1), 2);
    EXPECT_EQ(downloads[0].param(3), 0);  // column Msg
}

TEST_F(MessageStore, RawBodyFallsBackToMsgOnlyWhenReadBySql)
{
    // Blob 1 has an empty MsgRawBody, so its Msg is returned instead. Blob 2 has both texts and
    // gives the raw one. Blob 3 is large enough to be fetched from the server, which the single
    // request below confirms.
    addBlob(1, "Subject: senza allegati\r\n\r\ntesto\r\n");
    addBlob(2, "Subject: con allegati\r\n", "Subject: corpo\r\n");
    addPatternBlob(db, 3, "MsgRawBody", BlobSqlLimit);

    EXPECT_EQ(ReadBlobRawBody(conn.get(), 1), "Subject: senza allegati\r\n\r\ntesto\r\n");
    EXPECT_EQ(ReadBlobRawBody(conn.get(), 2), "Subject: corpo\r\n");
    EXPECT_EQ(ReadBlobRawBody(conn.get(), 3), patternOf(BlobSqlLimit));
    const auto downloads = sim.requests("DOWNLOAD_FILE");
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].param(3), 1);  // column MsgRawBody
}

TEST_F(MessageStore, MissingTextsAreEmptyWithoutAQuestion)
{
    // Covers each way a text can be absent: a message with blob 0, a message whose blob 99 has no
    // row, and message 12, which has no row itself. Blob IDs of zero or below are also accepted
    // and give an empty text.
    addMessage(10, "IDMsgBlob", "0");
    addMessage(11, "IDMsgBlob", "99");
    EXPECT_EQ(ReadBlobMsg(conn.get(), 0), "");
    EXPECT_EQ(ReadBlobRawBody(conn.get(), -3), "");
    EXPECT_EQ(ReadMailText(conn.get(), 10), "");
    EXPECT_EQ(ReadMailText(conn.get(), 11), "");
    EXPECT_EQ(ReadMailText(conn.get(), 12), "");
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(MessageStore, ViaReadersUseTheGivenServerNotTheConfiguredOne)
{
    addPatternBlob(db, 4, "Msg", BlobSqlLimit);
    addBlob(5, "piccolo", "");
    // Points the configured server at a closed port, so a reader that ignored its server argument
    // would fail. The last check proves this by reading the same large blob without the argument,
    // which throws.
    ParametriLocali.ServerSocketPort = closedPort();
    TSocketTarget server;
    SetSocketTarget(server, "", "localhost", sim.port());

    EXPECT_EQ(ReadBlobMsgVia(conn.get(), 4, server), patternOf(BlobSqlLimit));
    // Blob 5 is small and has no raw body, so the fallback to Msg applies here too and no second
    // download is made.
    EXPECT_EQ(ReadBlobRawBodyVia(conn.get(), 5, server), "piccolo");
    EXPECT_EQ(sim.requests("DOWNLOAD_FILE").size(), 1u);
    EXPECT_THROW((void)ReadBlobMsg(conn.get(), 4), EOrvanto);
}

TEST_F(MessageStore, ReadMailTextFollowsTheMessage)
{
    // The blank lines at the end matter: message texts are returned untrimmed, unlike a subject.
    addBlob(7, "Subject: ciao\r\n\r\n\r\n");
    addMessage(20, "IDMsgBlob", "7");
    EXPECT_EQ(ReadMailText(conn.get(), 20), "Subject: ciao\r\n\r\n\r\n");
}

// --- SMS ---------------------------------------------------------------------------------------------

struct SmsCase {
    const char* name;
    const char* recvdSent;
    // A draft has no direction, so its row in the table leaves recvdSent empty.
    bool draft;
    // Expected kind: S for an SMS received or sent, U for a draft.
    const char* msgTipo;
    const char* inElaborazione;  // as read back: a blank reads as ""
    const char* storedRecvdSent;
};

class SmsRows : public MessageStore, public ::testing::WithParamInterface<SmsCase> {};

TEST_P(SmsRows, ReceivedIsUnreadSentAndDraftAreNot)
{
    const SmsCase& c = GetParam();
    TNewSMS sms;
    sms.FolderID = 3;
    sms.AccountID = 2;
    sms.MsgFrom = "3331234567";
    sms.MsgTo = "3479876543";
    sms.MsgBCc = "Mario";
    sms.Description = "Promemoria";
    sms.SMSText = "Ci vediamo alle 9";
    sms.RecvdSent = c.recvdSent;
    sms.Draft = c.draft;
    const std::int32_t id = AppendSMS(conn.get(), sms);
    // The database is fresh, so the first message gets ID 1.
    EXPECT_EQ(id, 1);
    const std::string where = " FROM Messaggi WHERE ID = " + std::to_string(id);
    EXPECT_EQ(db.scalar("SELECT MsgTipo" + where), c.msgTipo);
    // S marks a message as unread. Received messages get it, sent ones and drafts keep a blank.
    EXPECT_EQ(db.scalar("SELECT InElaborazione" + where), c.inElaborazione);
    EXPECT_EQ(db.scalar("SELECT RecvdSent" + where), c.storedRecvdSent);
    // These columns do not depend on the case: even a draft is stored with ReadOnly S. The SMS
    // text goes to Attachments and the description to MsgSubject.
    EXPECT_EQ(db.scalar("SELECT CONCAT_WS('|', IDCartella, IDAccount, ReadOnly, MsgSubject, Attachments, MsgBCc)" + where),
              "3|2|S|Promemoria|Ci vediamo alle 9|Mario");
    // Both dates must be equal and lie within the last minute by the database clock, so an empty
    // or fixed date fails. The comparison runs in SQL, which avoids a difference between two
    // clocks.
    EXPECT_EQ(db.scalar("SELECT DTCreato = DTRxTx AND DTRxTx > NOW() - INTERVAL 1 MINUTE" + where), "1");
}

INSTANTIATE_TEST_SUITE_P(Kinds, SmsRows,
                         ::testing::Values(SmsCase{"received", "R", false, "S", "S", "R"},
                                           SmsCase{"sent", "S", false, "S", "", "S"},
                                           SmsCase{"draft", "", true, "U", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageStore, SmsDraftRoundTripKeepsFlashAndTextByteForByte)
{
    TNewSMS sms;
    // Holds what a careless round trip would alter: blank lines and spaces at both ends, quotes, a
    // backslash and a non-ASCII letter.
    sms.SMSText = "\r\n\r\n  Testo con righe vuote e 'apici' \\ è  \r\n\r\n";
    sms.Flash = true;
    sms.Draft = true;
    sms.Description = "Bozza";
    const std::int32_t id = AppendSMS(conn.get(), sms);

    TSMSDraft draft = ReadSMSDraft(conn.get(), id);
    EXPECT_TRUE(draft.Flash);
    EXPECT_EQ(draft.SMSText, sms.SMSText);
    EXPECT_EQ(draft.Description, "Bozza");

    // The update goes the other way, clearing the flash flag, so a flag that could be set but not
    // reset would be noticed.
    draft.Flash = false;
    draft.SMSText = "\n  altro  \n";
    EXPECT_TRUE(UpdateSMSDraft(conn.get(), id, draft));
    const TSMSDraft again = ReadSMSDraft(conn.get(), id);
    EXPECT_FALSE(again.Flash);
    EXPECT_EQ(again.SMSText, "\n  altro  \n");

    // ReadSMSDraft answers a missing ID with an empty draft, which looks the same as a stored
    // empty one. FindSMSDraft returns no value and lets a caller tell the two apart.
    const TSMSDraft missing = ReadSMSDraft(conn.get(), id + 1);
    EXPECT_EQ(missing.Description, "");
    EXPECT_EQ(missing.SMSText, "");
    EXPECT_FALSE(missing.Flash);
    EXPECT_FALSE(FindSMSDraft(conn.get(), id + 1).has_value());
}

TEST_F(MessageStore, SmsDraftDeletedMeanwhileIsNotReportedAsSaved)
{
    TNewSMS sms;
    sms.SMSText = "prima";
    sms.Draft = true;
    const std::int32_t id = AppendSMS(conn.get(), sms);
    DeleteMail(conn.get(), id);

    // The result false is how the caller learns that the row is gone. The update must not bring it
    // back either, as the row count after it checks.
    EXPECT_FALSE(UpdateSMSDraft(conn.get(), id, TSMSDraft{"Bozza", false, "dopo"}));
    EXPECT_EQ(CountRows(conn.get(), "SELECT ID FROM Messaggi WHERE ID = " + std::to_string(id)), 0);
}

// --- Deleting ------------------------------------------------------------------------------------------

TEST_F(MessageStore, SharedBlobGoesWithTheLastMessageThatUsesIt)
{
    // Messages 1 and 2 share blob 5, while message 3 has blob 6 for itself and must come through
    // both deletions untouched.
    addBlob(5, "Subject: condiviso\r\n");
    addBlob(6, "Subject: altro\r\n");
    addMessage(1, "IDMsgBlob", "5");
    addMessage(2, "IDMsgBlob", "5");
    addMessage(3, "IDMsgBlob", "6");
    db.exec("INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (1, 40), (2, 40)");
    db.exec("INSERT INTO CodaFax (ID, IDMsg) VALUES (1, 1), (2, 2)");

    DeleteMail(conn.get(), 1);
    // Blob 5 stays because message 2 still refers to it. The folder link and the queue row belong
    // to one message and go at once.
    EXPECT_EQ(ids("MsgBlob"), (Strings{"5", "6"}));
    EXPECT_EQ(ids("Messaggi"), (Strings{"2", "3"}));
    EXPECT_EQ(db.column("SELECT IDMsg FROM MsgVirtualFolders").size(), 1u);
    EXPECT_EQ(ids("CodaFax"), (Strings{"2"}));

    DeleteMail(conn.get(), 2);
    EXPECT_EQ(ids("MsgBlob"), (Strings{"6"}));
    EXPECT_EQ(ids("Messaggi"), (Strings{"3"}));
    EXPECT_TRUE(db.column("SELECT IDMsg FROM MsgVirtualFolders").empty());
    EXPECT_TRUE(ids("CodaFax").empty());

    sent.clear();
    DeleteMail(conn.get(), 2);  // gone already: nothing more is sent
    // The one statement sent finds no message, and the deletion ends there without touching blobs,
    // links or queue rows.
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(MessageStore, FaxDocumentsGoWithTheLastCopyExactlyOnce)
{
    db.exec("INSERT INTO Fax (ID, FaxTIFF) VALUES (1, 'main'), (2, 'cover'), (3, 'doc1'), (4, 'doc2'), (5, 'other')");
    TArFaxAttach documents(2);
    documents[0] = {"a.pdf", "", 3, 2, "", "", "", 3};
    // Fax rows 3 and 4 are the documents of this fax. Rows 1 and 2 will be its main fax and cover,
    // and row 5 belongs to no message.
    documents[1] = {"b.doc", "", 4, 1, "", "", "", 4};
    const std::string blocks = FaxAttachToText(documents);
    // Makes sure the blocks really contain a line feed and zero bytes, since the deletion below
    // has to find the document IDs in spite of them. The name starts at offset 12, so its five
    // characters end at 16 and offset 17 is the first padding byte.
    ASSERT_EQ(blocks[0], '\n');
    ASSERT_EQ(blocks[12 + 5], '\0');  // zero padding after "a.pdf"
    for (int id : {1, 2})
        addMessage(id, "MsgTipo, IDFax, IDFaxCover, Attachments",
                   "'F', 1, 2, '" + EscapeSqlText(blocks) + "'");

    DeleteMail(conn.get(), 1);
    // Message 2 still uses fax 1 and cover 2, so neither they nor the documents may go yet.
    EXPECT_EQ(ids("Fax"), (Strings{"1", "2", "3", "4", "5"}));

    sent.clear();
    DeleteMail(conn.get(), 2);
    EXPECT_EQ(ids("Fax"), (Strings{"5"}));
    // The final table would look the same if a row were deleted twice, so the recorded statements
    // are counted as well.
    for (int id : {1, 2, 3, 4})
        EXPECT_EQ(timesSent("DELETE FROM Fax WHERE ID = " + std::to_string(id)), 1u) << id;
    EXPECT_TRUE(ids("Messaggi").empty());
}

struct UnusedFaxCase {
    const char* name;
    int faxID;
    int coverID;
    // The column name is used directly in the INSERT for message 9.
    const char* usedColumn;  // a message still refers to it through this column; "" none
    int usedID;
    // Fax IDs expected to remain out of 1 to 4, in ascending order.
    Strings left;
};

class UnusedFax : public MessageStore, public ::testing::WithParamInterface<UnusedFaxCase> {};

TEST_P(UnusedFax, DocumentsGoOnlyWhenMainAndCoverAreGone)
{
    const UnusedFaxCase& c = GetParam();
    db.exec("INSERT INTO Fax (ID) VALUES (1), (2), (3), (4)");
    // Tests for the empty string by its first character; without a column no message is stored and
    // nothing refers to any fax.
    if (*c.usedColumn)
        addMessage(9, c.usedColumn, std::to_string(c.usedID));
    TArFaxAttach documents(2);
    // Fax 3 is the only stored document passed in. Fax 4 is never mentioned to the function, so it
    // has to remain in each case.
    documents[0].IDFax = 3;
    documents[1].IDFax = 0;  // not stored
    DeleteUnusedFax(conn.get(), c.faxID, c.coverID, documents);
    EXPECT_EQ(ids("Fax"), c.left);
}

// Document 3 goes when neither ID is still in use. In "nothing_stored" both are 0 and it goes,
// leaving 1, 2 and 4. In "fax_still_used" message 9 refers to fax 1, so cover 2 is deleted but 1
// and document 3 stay. In "cover_still_used" it is the other way round: fax 1 goes, 2 and 3 stay.
INSTANTIATE_TEST_SUITE_P(
    Rows, UnusedFax,
    ::testing::Values(UnusedFaxCase{"all_unused", 1, 2, "", 0, {"4"}},
                      UnusedFaxCase{"no_cover", 1, 0, "", 0, {"2", "4"}},
                      UnusedFaxCase{"nothing_stored", 0, 0, "", 0, {"1", "2", "4"}},
                      UnusedFaxCase{"fax_still_used", 1, 2, "IDFax", 1, {"1", "3", "4"}},
                      UnusedFaxCase{"cover_still_used", 1, 2, "IDFaxCover", 2, {"2", "3", "4"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageStore, AppendFaxTiffStoresTheExactBytes)
{
    // Empty data stores nothing, and the ID 0 tells the caller so.
    EXPECT_EQ(AppendFaxTIFF(conn.get(), ""), 0);
    EXPECT_TRUE(ids("Fax").empty());
    // New fax IDs continue from this counter, so 41 must lead to 42.
    db.exec("UPDATE Sistema SET LastID_Fax = 41");
    // Eleven bytes with zero bytes, a high byte, a quote and a backslash. The last two would be
    // altered or end the literal if they reached SQL unescaped, and HEX below shows all eleven.
    const std::string tiff("II*\0\x08\0\0\0\xFF'\\", 11);
    EXPECT_EQ(AppendFaxTIFF(conn.get(), tiff), 42);
    EXPECT_EQ(db.scalar("SELECT HEX(FaxTIFF) FROM Fax WHERE ID = 42"), "49492A0008000000FF275C");
}

TEST_F(MessageStore, BackupFlagIsTheLetterS)
{
    EXPECT_FALSE(IsBackupRunning(conn.get()));
    db.exec("UPDATE Sistema SET BackupInCorso = 'S'");
    EXPECT_TRUE(IsBackupRunning(conn.get()));
}

// --- Senders ---------------------------------------------------------------------------------------------

struct RecipientCase {
    const char* name;
    const char* kind;
    const char* address;
    const char* person;
    const char* expected;
};

// FormatRecipient works on its arguments alone, so these cases need no database fixture.
class Recipient : public ::testing::TestWithParam<RecipientCase> {};

TEST_P(Recipient, NameBeforeTheAddressForMessageKindsWithOne)
{
    const RecipientCase& c = GetParam();
    EXPECT_EQ(FormatRecipient(c.kind, c.address, c.person), c.expected);
}

// A name made of blanks counts as none, so the address is given without angle brackets. Kind B
// gives the bare address even though a name is passed.
INSTANTIATE_TEST_SUITE_P(Kinds, Recipient,
                         ::testing::Values(RecipientCase{"fax", "F", "0212345", "Rossi", "Rossi <0212345>"},
                                           RecipientCase{"email", "P", "a@b.it", "Anna", "Anna <a@b.it>"},
                                           RecipientCase{"sms", "S", "333", "Bo", "Bo <333>"},
                                           RecipientCase{"blank_name", "F", "0212345", "  ", "0212345"},
                                           RecipientCase{"draft_kind", "B", "a@b.it", "Anna", "a@b.it"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An address book with one contact of each delivery kind, stored as people type them.
class Senders : public MessageStore {
protected:
    void SetUp() override
    {
        MessageStore::SetUp();
        db.exec("INSERT INTO Contatti (ID, TipoContatto, Nome) VALUES (7, ' ', 'Mario Rossi'), (8, ' ', 'Studio Bianchi'), "
                "(9, 'G', 'Gruppo')");
        // Numbers are stored with separators on purpose. The four backslashes become two in SQL
        // and one in the table: 333/123\4567. Without separators, contacts 7 and 8 have the same
        // number 021234567.
        db.exec("INSERT INTO Recapiti (IDContatto, TipoContatto, Tipo, Recapito) VALUES "
                "(7, ' ', 1, '02.123-45 67'), (7, ' ', 2, '333/123\\\\4567'), (7, ' ', 5, 'mario@example.it'), "
                "(8, ' ', 1, '021234567'), (9, 'G', 5, 'gruppo@example.it')");
    }
};

struct LookupCase {
    const char* name;
    const char* msgFrom;
    const char* msgTipo;
    bool readOnly;
    const char* recvdSent;
    // 0 when no contact is expected, together with an empty name.
    int contactID;
    const char* contactName;
};

class SenderLookup : public Senders, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(SenderLookup, FindsTheContactOfReceivedMessages)
{
    const LookupCase& c = GetParam();
    // The call takes the message's fields instead of its ID, so no Messaggi row is needed.
    const TSenderContact found = SenderDisplayName(conn.get(), c.msgFrom, c.msgTipo, c.readOnly, c.recvdSent);
    EXPECT_EQ(found.ContactID, c.contactID);
    EXPECT_EQ(found.Name, c.contactName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SenderLookup,
    ::testing::Values(
        // The lowest contact ID wins when two share a number.
        LookupCase{"fax_stored_with_separators", "021234567", "F", true, "R", 7, "Mario Rossi"},
        LookupCase{"mobile_with_slash_and_backslash", "3331234567", "S", true, "", 7, "Mario Rossi"},
        LookupCase{"email", "mario@example.it", "P", true, "R", 7, "Mario Rossi"},
        LookupCase{"email_with_name", "Mario <mario@example.it>", "P", true, "R", 0, ""},
        LookupCase{"not_read_only", "021234567", "F", false, "R", 0, ""},
        LookupCase{"sent", "021234567", "F", true, "S", 0, ""},
        LookupCase{"draft_kind", "mario@example.it", "B", true, "R", 0, ""},
        LookupCase{"no_digits", "sconosciuto", "F", true, "R", 0, ""},
        LookupCase{"not_a_plain_contact", "gruppo@example.it", "P", true, "R", 0, ""},
        LookupCase{"quote_in_address", "o'hara@example.it", "P", true, "R", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Senders, UpdateMsgFromExByDeliveryAddressAndByContact)
{
    // Message 1 alone meets every condition. Message 2 is not read-only, 3 was sent, 4 is an SMS
    // while the change concerns a number of type 1, and 5 has another sender but is already linked
    // to contact 8.
    addMessage(1, "MsgTipo, MsgFrom, ReadOnly, RecvdSent", "'F', '021234567', 'S', 'R'");
    addMessage(2, "MsgTipo, MsgFrom, ReadOnly, RecvdSent", "'F', '021234567', ' ', 'R'");
    addMessage(3, "MsgTipo, MsgFrom, ReadOnly, RecvdSent", "'F', '021234567', 'S', 'S'");
    addMessage(4, "MsgTipo, MsgFrom, ReadOnly, RecvdSent", "'S', '021234567', 'S', ' '");
    addMessage(5, "MsgTipo, MsgFrom, ReadOnly, RecvdSent, IdContattoFrom, MsgFromEx",
               "'P', 'x@y.it', 'S', 'R', 8, 'Vecchio'");

    // The number is given as typed and still finds 021234567. The quote in the name has to be
    // escaped on its way into the update.
    UpdateMsgFromEx(conn.get(), TMsgFromExChange::Recapito, "L'ufficio", "02.123-45 67", 1, 8);
    EXPECT_EQ(db.column("SELECT CONCAT(ID, ':', IdContattoFrom, ':', MsgFromEx) FROM Messaggi ORDER BY ID"),
              (std::vector<std::optional<std::string>>{"1:8:L'ufficio", "2:0:", "3:0:", "4:0:", "5:8:Vecchio"}));

    UpdateMsgFromEx(conn.get(), TMsgFromExChange::Recapito, "Nessuno", "021234567", 3, 9);  // home phone: nothing
    // A change of name goes by the contact link instead of the address, so messages 1 and 5 both
    // change. Had the call before it reassigned message 1 to contact 9, it would be missing from
    // this list.
    UpdateMsgFromEx(conn.get(), TMsgFromExChange::ContactName, "Studio Bianchi & C.", "", 0, 8);
    EXPECT_EQ(db.column("SELECT CONCAT(ID, ':', MsgFromEx) FROM Messaggi WHERE IdContattoFrom = 8 ORDER BY ID"),
              (std::vector<std::optional<std::string>>{"1:Studio Bianchi & C.", "5:Studio Bianchi & C."}));
}

TEST_F(Senders, RecalcMsgFromExLooksUpReceivedMessagesAndReportsOnTheConsole)
{
    // 22 messages without a match, plus 23 and 24, make the 24 reported. Message 25 was sent and
    // is not counted. The console then shows 12 stars, one for two messages.
    for (int id = 1; id <= 22; ++id)
        addMessage(id, "MsgTipo, MsgFrom, ReadOnly, RecvdSent, MsgFromEx", "'P', 'nessuno@example.it', 'S', 'R', 'Tenuto'");
    addMessage(23, "MsgTipo, MsgFrom, ReadOnly, RecvdSent", "'F', '02 1234567', 'S', 'R'");
    addMessage(24, "MsgTipo, MsgFrom, ReadOnly, RecvdSent", "'P', 'mario@example.it', 'S', ''");
    addMessage(25, "MsgTipo, MsgFrom, ReadOnly, RecvdSent", "'P', 'mario@example.it', 'S', 'S'");

    std::ostringstream console;
    RecalcMsgFromEx(conn.get(), &console);
    EXPECT_EQ(console.str(), "Calcolo di MsgFromEx per 24 messaggi...\n************\nCalcolo di MsgFromEx completato.\n");
    // A sender not found in the address book leaves the old name in place instead of clearing it.
    EXPECT_EQ(db.scalar("SELECT MsgFromEx FROM Messaggi WHERE ID = 1"), "Tenuto");
    EXPECT_EQ(db.scalar("SELECT MsgFromEx FROM Messaggi WHERE ID = 23"), "");  // stored with a blank: not as in the book
    // Contact ID and name are joined without a separator, so 7 and "Mario Rossi" read as one text.
    EXPECT_EQ(db.scalar("SELECT CONCAT(IdContattoFrom, MsgFromEx) FROM Messaggi WHERE ID = 24"), "7Mario Rossi");
    EXPECT_EQ(db.scalar("SELECT MsgFromEx FROM Messaggi WHERE ID = 25"), "");

    RecalcMsgFromEx(conn.get());  // without a console nothing is written anywhere
}

} // namespace
