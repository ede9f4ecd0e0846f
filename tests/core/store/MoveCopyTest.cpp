/*
 * Checks moving and copying a message between folders, above all who owns its text in MsgBlob. A
 * read-only message shares the blob with its copy, while an editable one gets a blob of its own,
 * stored through the server. Under table locks that cannot be done, so the order is fixed:
 * prepareCopyBlob before locking, MoveOrCopyMail with the prepared blob under the locks,
 * discardCopyBlob after unlocking. Tests prepare and inspect rows through db and call the code
 * under test through conn.
 */
#include "MoveCopy.h"

#include "MySqlLayer.h"
#include "ServerFixture.h"
#include "TestClient.h"

#include <gtest/gtest.h>

namespace {

// The locks that moving and copying messages between folders run under.
const char* const copyLocks = "LOCK TABLES Cartelle READ, PermessiCartelle READ, PermessiAccount READ, "
                              "Instradamenti READ, Messaggi WRITE, MsgBlob WRITE, Sistema WRITE";

// Two document blocks as a fax keeps them: binary, zero bytes inside and at the end.
std::string faxBlocks()
{
    // Two blocks of 272 bytes each; whatever is not written below stays zero.
    std::string blocks(544, '\0');
    // The first byte is a length, 10, followed by ten characters: the number 17 padded with blanks
    // on the left. The name follows the same way at offset 11, with length 9.
    blocks.replace(0, 11, std::string("\x0A        17", 11));
    blocks.replace(11, 10, std::string("\x09" "pagina.ps", 10));
    blocks.replace(272, 11, std::string("\x0A        18", 11));
    blocks[283] = '\x01';
    // A one-character name in the second block, at 272 + 11. Byte E9 alone is not valid UTF-8, so
    // treating the block as text on the way could damage it.
    blocks[284] = '\xE9';
    return blocks;
}

class MoveCopy : public ServerFixture {
protected:
    void SetUp() override
    {
        conn = orv::test::connectClient(db);
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo) VALUES (1, 'Ufficio', 0, 'C'), (2, 'Clienti', 1, ' ')");
        // Message and blob IDs both continue from 100, so the first new one of either kind is 101.
        db.exec("UPDATE Sistema SET LastID_Msg = 100, LastID_MsgBlob = 100");
    }

    // A Messaggi row in folder 1 with its MsgBlob row (when `blob` > 0).
    void addMail(int id, const char* kind, bool readOnly, int blob, const std::string& attachments = {})
    {
        // The doubled backslashes leave \r\n for SQL to turn into real line breaks.
        if (blob > 0)
            db.exec("INSERT INTO MsgBlob (ID, Msg, MsgRawBody) VALUES (" + std::to_string(blob) +
                    ", 'Subject: prova\\r\\n\\r\\ntesto', 'Subject: prova\\r\\n')");
        // The padded subject, the sent folder 1 and the link LQ1 are there to be trimmed or
        // dropped by a copy; a move must leave them alone.
        db.exec(std::string("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgSubject, ReadOnly, IDMsgBlob, "
                            "Attachments, DTCreato, IDCartellaSent, LumaqIDLQ, RecvdSent) VALUES (") +
                std::to_string(id) + ", 1, '" + kind + "', 'a@b.it', '  Oggetto  ', '" + (readOnly ? "S" : " ") +
                "', " + std::to_string(blob) + ", '" + EscapeSqlText(attachments) +
                "', '2025-02-03 10:04:05', 1, 'LQ1', 'R')");
    }

    // The text is placed in a SELECT unchanged, so an expression such as HEX(Attachments) works as
    // well as a column name.
    [[nodiscard]] std::string value(const std::string& column, int id)
    {
        return db.scalar("SELECT " + column + " FROM Messaggi WHERE ID = " + std::to_string(id));
    }

    std::unique_ptr<TMySQLClient> conn;
};

TEST_F(MoveCopy, MoveChangesOnlyTheFolder)
{
    addMail(5, "P", true, 7);
    // A move returns the ID it was given, since no new row is made.
    EXPECT_EQ(MoveOrCopyMail(conn.get(), TMoveCopyMode::Move, 2, 5), 5);
    EXPECT_EQ(value("IDCartella", 5), "2");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), "1");
}

TEST_F(MoveCopy, ReceivedEMailSharesItsText)
{
    addMail(5, "P", true, 7, "        10offerta.pdf\r\n");
    const std::int32_t copy = MoveOrCopyMail(conn.get(), TMoveCopyMode::Copy, 2, 5);
    EXPECT_EQ(copy, 101);
    EXPECT_EQ(value("IDMsgBlob", copy), "7");
    EXPECT_EQ(value("IDCartella", copy), "2");
    EXPECT_EQ(value("MsgSubject", copy), "Oggetto");
    EXPECT_EQ(value("DTCreato", copy), "2025-02-03 10:04:05");
    // The copy loses the sent folder, now 0, and the link LQ1, now empty, but keeps its direction
    // R.
    EXPECT_EQ(value("CONCAT(IDCartellaSent, '/', LumaqIDLQ, '/', RecvdSent)", copy), "0//R");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM MsgBlob"), "1");
    // Sharing a blob needs no file transfer.
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(MoveCopy, DraftGetsATextOfItsOwn)
{
    // Kind B and not read-only: the draft can still be edited, and with a shared blob an edit
    // would change the original too.
    addMail(5, "B", false, 7, "        10offerta.pdf\r\n");
    const std::int32_t copy = MoveOrCopyMail(conn.get(), TMoveCopyMode::Copy, 2, 5);
    ASSERT_GT(copy, 0);
    const std::string blob = value("IDMsgBlob", copy);
    EXPECT_EQ(blob, "101");
    EXPECT_EQ(db.scalar("SELECT CONCAT(Msg, '|', MsgRawBody) FROM MsgBlob WHERE ID = 101"),
              "Subject: prova\r\n\r\ntesto|Subject: prova\r\n");
    EXPECT_EQ(sim.requests("UPLOAD_FILE").size(), 1u);
}

TEST_F(MoveCopy, FaxBeingSentIsCopiedWithoutItsJobAndWithItsBlocksIntact)
{
    const std::string blocks = faxBlocks();
    addMail(5, "F", true, 0, blocks);
    // JobStatus R means the original still has a job under way.
    db.exec("UPDATE Messaggi SET IDFax = 17, IDFaxCover = 19, JobID = 44, JobStatus = 'R', JobTotDials = 2, "
            "JobErrMsg = ' occupato ' WHERE ID = 5");
    const std::int32_t copy = MoveOrCopyMail(conn.get(), TMoveCopyMode::Copy, 2, 5);
    ASSERT_GT(copy, 0);
    // JobStatus is the one emptied, which leaves nothing between two slashes. The fax IDs, JobID
    // 44 and the two dials are carried over, and the error text is trimmed.
    EXPECT_EQ(value("CONCAT(IDFax, '/', IDFaxCover, '/', JobID, '/', JobStatus, '/', JobTotDials, '/', JobErrMsg)", copy),
              "17/19/44//2/occupato");
    EXPECT_EQ(value("HEX(Attachments)", copy), value("HEX(Attachments)", 5));
    EXPECT_EQ(value("LENGTH(Attachments)", copy), "544");
}

TEST_F(MoveCopy, VanishedOriginalGivesZero)
{
    EXPECT_EQ(MoveOrCopyMail(conn.get(), TMoveCopyMode::Copy, 2, 5), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), "0");
}

TEST_F(MoveCopy, UnderTheLocksAPreparedTextIsTakenAndTheServerIsLeftAlone)
{
    addMail(5, "B", false, 7);
    addMail(6, "B", false, 8);
    TCopyBlob blob = prepareCopyBlob(conn.get(), 5);
    EXPECT_EQ(blob.BlobID, 101);
    // Forgets the requests made while preparing, so the check at the end covers the locked part.
    sim.clearRequests();

    (void)BXMySQLQuery(conn.get(), copyLocks);
    // Copying takes the prepared blob 101, so it now belongs to the new message and is no longer
    // available for another.
    const std::int32_t copy = MoveOrCopyMail(conn.get(), TMoveCopyMode::Copy, 2, 5, &blob);
    expectRaises([&] { (void)MoveOrCopyMail(conn.get(), TMoveCopyMode::Copy, 2, 6, &blob); },
                 "Impossibile copiare il messaggio 6: il testo della copia non è stato preparato prima di bloccare "
                 "le tabelle.");
    // Preparing while the tables are locked is refused. The write lock on MsgBlob shuts out other
    // connections, so a text stored over one of them would have to wait for it.
    EXPECT_THROW((void)prepareCopyBlob(conn.get(), 6), EOrvanto);
    (void)BXMySQLQuery(conn.get(), "UNLOCK TABLES");
    // Blob 101 has been taken, so discarding must leave it in place; the list of blobs below still
    // contains it.
    discardCopyBlob(conn.get(), blob);

    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(copy, 101);
    EXPECT_EQ(value("IDMsgBlob", copy), "101");
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(ID ORDER BY ID) FROM MsgBlob"), "7,8,101");
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(ID ORDER BY ID) FROM Messaggi"), "5,6,101");
}

TEST_F(MoveCopy, UnusedPreparedTextIsDeletedAfterTheLocks)
{
    addMail(5, "P", false, 7);
    addMail(6, "P", true, 8);
    TCopyBlob blob = prepareCopyBlob(conn.get(), 5);
    TCopyBlob shared = prepareCopyBlob(conn.get(), 6);
    // Message 6 is read-only and will share blob 8, so nothing is prepared and BlobID stays 0.
    EXPECT_EQ(shared.BlobID, 0);
    // Makes the original vanish between preparing and copying. It has to happen before the locks,
    // because a DELETE from another connection would then wait for conn to unlock.
    db.exec("DELETE FROM Messaggi WHERE ID = 5");

    (void)BXMySQLQuery(conn.get(), copyLocks);
    EXPECT_EQ(MoveOrCopyMail(conn.get(), TMoveCopyMode::Copy, 2, 5, &blob), 0);
    const std::int32_t copy = MoveOrCopyMail(conn.get(), TMoveCopyMode::Copy, 2, 6, &shared);
    (void)BXMySQLQuery(conn.get(), "UNLOCK TABLES");
    // Nobody took blob 101, so it is deleted here and only 7 and 8 remain. For shared, with BlobID
    // 0, there is nothing to delete.
    discardCopyBlob(conn.get(), blob);
    discardCopyBlob(conn.get(), shared);

    EXPECT_EQ(value("IDMsgBlob", copy), "8");
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(ID ORDER BY ID) FROM MsgBlob"), "7,8");
}

} // namespace
