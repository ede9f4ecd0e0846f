/*
 * Runs the functions that read, copy and patch a single Messaggi row against a test database.
 * SetUp stores one fax, message 7 in folder 12; the tests call the store through conn and check
 * the outcome in the returned structure or by querying the table through db. Two ways of reading
 * are held against each other: one keeps stored values for copying, the other formats dates for a
 * window. No message 99 is inserted, so that ID shows how each function treats a missing row.
 */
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
        // The base class provides db and conn, so it has to run before the insert.
        DataLayer::SetUp();
        // Some values make changes visible: the subject is padded with blanks to show trimming,
        // SplitMsg holds a blank to show a flag read as false, and Attachments goes through
        // EscapeSqlText because it contains zero bytes.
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
    // Starts at 0, so the 12 checked below must have been written by LeggiBFSMsg through its
    // reference parameter.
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
    // The window form puts the day first: stored 2026-01-04 becomes 04-01-2026, with the time
    // unchanged.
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
        // The 17 bytes are a line feed, ten digits, "doc" and three zero bytes, the last being the
        // literal's own terminator. Without the explicit length the expected string would end at
        // the first zero byte.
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
        // Unlike the subject, a blank Priority is not trimmed away, so one blank is expected here.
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
    // The new ID and folder come from the arguments, not from the row read, so message 7 is
    // written again as message 8 in folder 30.
    orv::store::insertMessageRow(conn.get(), 8, 30, *row);
    // CONCAT_WS leaves out NULL columns, so a value lost to NULL in the copy would shorten the
    // text and break the match. HEX makes the zero bytes in Attachments comparable.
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
    // A missing message gives folder 0, while messagePlace below reports it with an empty result.
    EXPECT_EQ(orv::store::messageFolder(conn.get(), 99), 0);

    const auto place = orv::store::messagePlace(conn.get(), 7);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->IDCartella, 12);
    EXPECT_EQ(place->MsgTipo, 'F');
    EXPECT_EQ(place->IDAccount, 3);
    EXPECT_FALSE(orv::store::messagePlace(conn.get(), 99));
}

TEST_F(MessageRow, SubjectAndCaseLinkOfAMessage)
{
    // The doubled quote is SQL escaping; one quote is stored and one is expected back.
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
    // Storing to an ID without a row must neither insert one nor touch message 7.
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

} // namespace
