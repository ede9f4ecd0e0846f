#include "MessageRow.h"

#include "DataLayerFixture.h"
#include "MySqlLayer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// A fax of folder 12 with every column the readers take filled, its document blocks binary.
class MessageRow : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgFrom, MsgFromEx, IdContattoFrom, MsgTo, MsgCc,"
                " MsgBCc, MsgSubject, DTCreato, DTRxTx, IDMsgBlob, Attachments, InElaborazione, ReadOnly, SplitMsg,"
                " IDAccount, RecvdSent, Priority, MessageID, ConfermaLettura, EMailMsgTooBig, IDFax, IDFaxCover,"
                " JobID, JobStatus, JobTotDials, TipoJobTTS, JobTTS1, JobTTS2, JobTTS3, JobTTS4, JobErrMsg,"
                " DurataInvio, LumaqIDDB, LumaqIDPra, LumaqIDLQ) VALUES"
                " (7, 12, 'F', '0612345', 'Studio Rossi', 4, '0698765', 'cc', 'Bianchi', ' Contratto ',"
                " '2026-01-04 09:00:00', '2026-01-05 10:30:15', 0, '" +
                EscapeSqlText(std::string("\n0000000077doc\0\0", 17)) +
                "', 'S', 'S', ' ', 3, 'S', ' ', '<id@x>', 'C', 'S', 77, 5, 901, 'R', 2, 1, 10, 20, 30, 40,"
                " 'Occupato', '00:01:10', 'DB1', 'PRA1', 'LQ1')");
    }
};

TEST_F(MessageRow, CopyAndWindowReadTheSameColumns)
{
    const auto row = orv::store::readMessageRow(conn.get(), 7);
    ASSERT_TRUE(row);
    TBFSMsg shown;
    std::int32_t folder = 0;
    LeggiBFSMsg(conn.get(), 7, shown, folder);

    const TBFSMsg& copy = row->Msg;
    EXPECT_EQ(copy.ID, 7);
    EXPECT_EQ(shown.ID, 7);
    EXPECT_EQ(row->IDCartella, 12);
    EXPECT_EQ(folder, 12);
    // The dates: stored text for a copy, the list's form for a window.
    EXPECT_EQ(copy.DTCreato, "2026-01-04 09:00:00");
    EXPECT_EQ(copy.DTRxTx, "2026-01-05 10:30:15");
    EXPECT_EQ(shown.DTCreato, "04-01-2026 09:00:00");
    EXPECT_EQ(shown.DTRxTx, "05-01-2026 10:30:15");
    // A fax sender shows as stored; a copy keeps MsgFromEx as stored.
    EXPECT_EQ(copy.MsgFromEx, "Studio Rossi");
    for (const TBFSMsg* m : std::initializer_list<const TBFSMsg*>{&copy, &shown}) {
        EXPECT_EQ(m->MsgTipo, "F");
        EXPECT_EQ(m->MsgFrom, "0612345");
        EXPECT_EQ(m->MsgTo, "0698765");
        EXPECT_EQ(m->MsgCc, "cc");
        EXPECT_EQ(m->MsgBCc, "Bianchi");
        EXPECT_EQ(m->MsgSubject, "Contratto");
        EXPECT_EQ(m->Attachments, std::string("\n0000000077doc\0\0", 17));
        EXPECT_TRUE(m->InElaborazione);
        EXPECT_TRUE(m->ReadOnly);
        EXPECT_FALSE(m->SplitMsg);
        EXPECT_EQ(m->IDAccount, 3);
        EXPECT_EQ(m->IDFax, 77);
        EXPECT_EQ(m->IDFaxCover, 5);
        EXPECT_EQ(m->JobStatus, "R");
        EXPECT_EQ(m->JobTotDials, 2);
        EXPECT_EQ(m->TipoJobTTS, 1);
        EXPECT_EQ(m->JobTTS1, 10);
        EXPECT_EQ(m->JobTTS4, 40);
        EXPECT_EQ(m->JobErrMsg, "Occupato");
        EXPECT_EQ(m->DurataInvio, "00:01:10");
        EXPECT_EQ(m->RecvdSent, "S");
        EXPECT_EQ(m->Priority, " ");
        EXPECT_EQ(m->ConfermaLettura, "C");
        EXPECT_EQ(m->MessageID, "<id@x>");
        EXPECT_EQ(m->LumaqIDLQ, "LQ1");
    }
    EXPECT_TRUE(copy.EMailMsgTooBig);
    EXPECT_EQ(row->IdContattoFrom, 4);
    EXPECT_EQ(row->JobID, 901);
}

TEST_F(MessageRow, ACopyWritesTheRowItRead)
{
    const auto row = orv::store::readMessageRow(conn.get(), 7);
    ASSERT_TRUE(row);
    orv::store::insertMessageRow(conn.get(), 8, 30, *row);
    const std::string columns = "CONCAT_WS('|', MsgTipo, MsgFromEx, DTCreato, DTRxTx, HEX(Attachments),"
                                " InElaborazione, RecvdSent, Priority, ConfermaLettura, EMailMsgTooBig, JobID)";
    EXPECT_EQ(db.scalar("SELECT " + columns + " FROM Messaggi WHERE ID = 8"),
              db.scalar("SELECT " + columns + " FROM Messaggi WHERE ID = 7"));
    EXPECT_EQ(db.scalar("SELECT IDCartella FROM Messaggi WHERE ID = 8"), "30");
    // Texts are read trimmed, so the copy's subject is too.
    EXPECT_EQ(db.scalar("SELECT MsgSubject FROM Messaggi WHERE ID = 8"), "Contratto");
}

TEST_F(MessageRow, PlaceAndFolderOfAMessage)
{
    EXPECT_EQ(orv::store::messageFolder(conn.get(), 7), 12);
    EXPECT_EQ(orv::store::messageFolder(conn.get(), 99), 0);

    const auto place = orv::store::messagePlace(conn.get(), 7);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->IDCartella, 12);
    EXPECT_EQ(place->MsgTipo, 'F');
    EXPECT_EQ(place->IDAccount, 3);
    EXPECT_TRUE(place->InElaborazione);
    EXPECT_FALSE(orv::store::messagePlace(conn.get(), 99));
}

TEST_F(MessageRow, SubjectAndCaseLinkOfAMessage)
{
    db.exec("UPDATE Messaggi SET MsgSubject = 'Preventivo d''acconto' WHERE ID = 7");
    EXPECT_EQ(orv::store::messageSubject(conn.get(), 7), "Preventivo d'acconto");
    EXPECT_EQ(orv::store::messageCaseLink(conn.get(), 7), "LQ1");
    EXPECT_EQ(orv::store::messageSubject(conn.get(), 99), "");
    EXPECT_EQ(orv::store::messageCaseLink(conn.get(), 99), "");
}

TEST_F(MessageRow, AttachmentListIsStoredByteForByte)
{
    // A fax's document blocks end in zero bytes and may hold a quote.
    const AnsiString list("\n0000000001a'b\0\0", 16);
    orv::store::storeMessageAttachments(conn.get(), 7, list);
    const auto stored = orv::store::readMessageRow(conn.get(), 7);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Msg.Attachments, list);
    orv::store::storeMessageAttachments(conn.get(), 99, "x");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi WHERE Attachments = 'x'"), "0");
}

TEST_F(MessageRow, PriorityIsStoredEscaped)
{
    orv::store::storeMessagePriority(conn.get(), 7, "A");
    EXPECT_EQ(db.scalar("SELECT Priority FROM Messaggi WHERE ID = 7"), "A");
    // A quote from a decoded header stays a quote.
    orv::store::storeMessagePriority(conn.get(), 7, "'");
    EXPECT_EQ(db.scalar("SELECT Priority FROM Messaggi WHERE ID = 7"), "'");
    // Other messages keep theirs.
    orv::store::storeMessagePriority(conn.get(), 99, "B");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi WHERE Priority = 'B'"), "0");
}

TEST_F(MessageRow, ReceiptStatesChangeOnlyTheRowsNamed)
{
    // Two copies of one sent e-mail awaiting a receipt, one already confirmed, and another e-mail.
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MessageID, ConfermaLettura) VALUES"
            " (8, 12, 'P', '<id@x>', 'C'), (9, 12, 'P', '<id@x>', 'L'), (10, 12, 'P', '<altro@x>', 'C')");
    const auto states = [&] {
        return db.scalar("SELECT GROUP_CONCAT(ConfermaLettura ORDER BY ID SEPARATOR '') FROM Messaggi");
    };
    orv::store::switchReceiptStates(conn.get(), "<id@x>", 'C', 'L');
    EXPECT_EQ(states(), "LLLC");
    orv::store::switchReceiptStates(conn.get(), "<id@x>", 'L', 'C');
    EXPECT_EQ(states(), "CCCC");
    // A quote in an identifier read from a received notification stays text.
    orv::store::switchReceiptStates(conn.get(), "x' OR '1'='1", 'C', 'L');
    EXPECT_EQ(states(), "CCCC");

    orv::store::storeReceiptState(conn.get(), 9, 'I');
    orv::store::storeReceiptState(conn.get(), 10, ' ');
    EXPECT_EQ(db.scalar("SELECT CONCAT('[', GROUP_CONCAT(ConfermaLettura ORDER BY ID SEPARATOR ''), ']')"
                        " FROM Messaggi WHERE ID IN (9, 10)"),
              "[I]");   // a blank state reads back empty: CHAR drops trailing blanks
    orv::store::storeMessageJobID(conn.get(), 10, 7);
    EXPECT_EQ(orv::store::messageJobID(conn.get(), 10), 7);
    EXPECT_EQ(orv::store::messageJobID(conn.get(), 99), 0);

    // A receipt confirming message 9 waits only while it lies in an outbox.
    db.exec("INSERT INTO Cartelle (ID, Nome, Tipo) VALUES (40, 'Posta in uscita', 'O'), (41, 'Inviati', 'S')");
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, ConfermaLettura, JobID) VALUES (11, 41, 'P', 'R', 9)");
    EXPECT_FALSE(orv::store::receiptWaitsInOutbox(conn.get(), 9));
    db.exec("UPDATE Messaggi SET IDCartella = 40 WHERE ID = 11");
    EXPECT_TRUE(orv::store::receiptWaitsInOutbox(conn.get(), 9));
    EXPECT_FALSE(orv::store::receiptWaitsInOutbox(conn.get(), 10));
}

TEST_F(MessageRow, ADeliveredMessageIsFiledAsSent)
{
    db.exec("UPDATE Messaggi SET ReadOnly = ' ', RecvdSent = ' ' WHERE ID = 7");
    EXPECT_EQ(orv::store::messageDisplayDate(conn.get(), 7), "05-01-2026 10:30:15");
    orv::store::fileMessageAsSent(conn.get(), 7, 30);
    EXPECT_EQ(db.scalar("SELECT CONCAT_WS('|', IDCartella, ReadOnly, RecvdSent, DTRxTx > '2026-01-05 10:30:15')"
                        " FROM Messaggi WHERE ID = 7"),
              "30|S|S|1");
    EXPECT_EQ(orv::store::messageDisplayDate(conn.get(), 99), "");

    orv::store::storeMessageInProcessing(conn.get(), 7, false);
    EXPECT_FALSE(orv::store::messagePlace(conn.get(), 7)->InElaborazione);
    orv::store::storeMessageInProcessing(conn.get(), 7, true);
    EXPECT_EQ(db.scalar("SELECT InElaborazione FROM Messaggi WHERE ID = 7"), "S");

    EXPECT_TRUE(orv::store::messageExists(conn.get(), 7));
    EXPECT_FALSE(orv::store::messageExists(conn.get(), 99));
    EXPECT_TRUE(orv::store::folderHoldsMessages(conn.get(), 30));
    EXPECT_FALSE(orv::store::folderHoldsMessages(conn.get(), 12));
}

TEST_F(MessageRow, CaseLinksAreStoredAndCounted)
{
    orv::store::storeMessageCaseLink(conn.get(), 7, "D'B", "PRA\\2", "L'Q");
    EXPECT_EQ(db.scalar("SELECT CONCAT_WS('|', LumaqIDDB, LumaqIDPra, LumaqIDLQ) FROM Messaggi WHERE ID = 7"),
              "D'B|PRA\\2|L'Q");
    EXPECT_EQ(orv::store::countCaseLinkedMessages(conn.get(), "L'Q"), 1);
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, LumaqIDLQ) VALUES (8, 12, 'P', 'L''Q')");
    EXPECT_EQ(orv::store::countCaseLinkedMessages(conn.get(), "L'Q"), 2);
    orv::store::storeMessageCaseLink(conn.get(), 7, "", "", "");
    EXPECT_EQ(orv::store::countCaseLinkedMessages(conn.get(), "L'Q"), 1);
    EXPECT_EQ(orv::store::messageCaseLink(conn.get(), 7), "");
}

TEST_F(MessageRow, AnImportedFaxRowReadsBackAsWritten)
{
    orv::store::TNewFaxRow fax;
    fax.FolderID = 30;
    fax.MsgFrom = "Linea 'uno'";
    fax.InElaborazione = true;
    fax.AccountID = 2;
    fax.FaxID = 41;
    fax.RecvdSent = "S";
    orv::store::insertFaxRow(conn.get(), 8, fax);
    const auto row = orv::store::readMessageRow(conn.get(), 8);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->IDCartella, 30);
    EXPECT_EQ(row->Msg.MsgTipo, "F");
    EXPECT_EQ(row->Msg.MsgFrom, "Linea 'uno'");
    EXPECT_EQ(row->Msg.MsgTo, "");
    EXPECT_TRUE(row->Msg.InElaborazione);
    EXPECT_FALSE(row->Msg.ReadOnly);
    EXPECT_EQ(row->Msg.IDAccount, 2);
    EXPECT_EQ(row->Msg.IDFax, 41);
    EXPECT_EQ(row->Msg.IDFaxCover, 0);
    EXPECT_EQ(row->JobID, -1);
    EXPECT_EQ(row->Msg.RecvdSent, "S");
    EXPECT_EQ(db.scalar("SELECT DATE(DTCreato) = CURDATE() AND DATE(DTRxTx) = CURDATE() FROM Messaggi WHERE ID = 8"),
              "1");
}

} // namespace
