// The stand-in does in the database what the messaging server does with the jobs a client hands
// it, so that a local run behaves like an office: sent e-mail is filed as sent, a fax job appears in
// the line's outbox, a definitive deletion deletes.

#include "FolderOffice.h"
#include "MySqlLayer.h"
#include "ServerConnection.h"
#include "ServerFixture.h"
#include "ServerRecords.h"

#include <gtest/gtest.h>

#include <string>

using orv::test::waitUntil;

namespace {

// The office of FolderOffice: account 1 (rossi@studio.it) of folder 11 with outbox 13 and sent 14,
// fax line 1 of the same folder; the stand-in connected as the program's persistent connection.
class OfficeJobs : public ServerFixture {
protected:
    void SetUp() override
    {
        orv::test::fillFolderOffice(db);
        ASSERT_TRUE(connectPersistent(connection, sim));
    }

    std::string column(const std::string& expression, std::int32_t id)
    {
        return db.scalar("SELECT " + expression + " FROM Messaggi WHERE ID = " + std::to_string(id));
    }

    void addMail(std::int32_t id, std::int32_t folder, std::int32_t account, const char* inProgress)
    {
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgTo, IDAccount, InElaborazione) VALUES (" +
                std::to_string(id) + ", " + std::to_string(folder) + ", 'P', 'mario@esterno.it', " +
                std::to_string(account) + ", '" + inProgress + "')");
    }

    TSrvConnection connection;
};

TEST_F(OfficeJobs, SendingFilesTheReadyMailOfTheAccountAsSent)
{
    addMail(1, 13, 1, " ");   // ready
    addMail(2, 13, 1, "S");   // still being written
    addMail(3, 13, 2, " ");   // another account's
    TSrvRequest send("SENDFETCH");
    send.setParam(1, 1);
    send.setParam(2, 2);
    connection.InviaRichiesta(send);
    ASSERT_TRUE(waitUntil([&] { return column("IDCartella", 1) == "14"; }));
    EXPECT_EQ(column("CONCAT_WS('|', ReadOnly, RecvdSent, DTRxTx > '2000-01-01')", 1), "S|S|1");
    EXPECT_EQ(column("IDCartella", 2), "13");
    EXPECT_EQ(column("IDCartella", 3), "13");

    // Receiving only sends nothing.
    db.exec("UPDATE Messaggi SET InElaborazione = ' ' WHERE ID = 2");
    TSrvRequest fetch("SENDFETCH");
    fetch.setParam(1, 1);
    fetch.setParam(2, 0);
    connection.InviaRichiesta(fetch);
    ASSERT_TRUE(waitUntil([&] { return sim.requests("SENDFETCH").size() == 2; }));
    EXPECT_EQ(column("IDCartella", 2), "13");
}

TEST_F(OfficeJobs, AFaxJobAppearsInTheLineOutboxWithItsDocuments)
{
    db.exec("UPDATE Sistema SET LastID_Msg = 40");
    const std::string blocks(272, '\0');
    TSrvRequest job("FAXJOB_NEW");
    job.setParam(1, 71);      // the document's Fax row
    job.setParam(2, 72);      // the cover's
    job.setParam(5, 1);       // fax line
    job.setParam(9, static_cast<std::int32_t>(blocks.size()));
    job.setParam(15, 36);
    const std::string link = "XXXXXX12XXXXXXX345XXXXXXXXXXXXXX6789";
    const auto result = connection.SendAndWait(1, job, "Verdi#13#10+39061234" + blocks + link, orv::test::patienceMs(),
                                               "nessuna risposta");
    ASSERT_EQ(result, TSrvConnection::WaitResult::Ok);
    EXPECT_EQ(db.scalar("SELECT CONCAT_WS('|', ID, IDCartella, MsgTipo, MsgTo, MsgBCc, IDAccount, IDFax, IDFaxCover,"
                        " JobStatus, LENGTH(Attachments), LumaqIDDB, LumaqIDPra, LumaqIDLQ) FROM Messaggi"),
              "41|13|F|+39061234|Verdi|1|71|72|W|272|12|345|6789");
}

// A resend or forward hands the server documents that a fax already sent: the new row keeps the
// description that fax carries, the newest one given; a fax of new documents has none.
TEST_F(OfficeJobs, AFaxJobOfStoredDocumentsKeepsTheirDescription)
{
    db.exec("UPDATE Sistema SET LastID_Msg = 40");
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, MsgTo, MsgSubject, IDAccount, IDFax, IDFaxCover) VALUES "
            "(30, 13, 'F', '061111', 'Conferma d''ordine 118', 1, 71, 72), "
            "(31, 13, 'F', '062222', 'Offerta rivista', 1, 71, 80), "
            "(32, 13, 'F', '063333', '', 1, 71, 81), "
            "(33, 13, 'P', 'a@b.it', 'Una e-mail', 1, 90, 0), "
            "(34, 13, 'F', '064444', 'Solo copertina', 1, 0, 75)");
    struct Job {
        std::int32_t IDFax;
        std::int32_t IDFaxCover;
        const char* subject;
    };
    const Job cases[] = {
        {71, 72, "Offerta rivista"},   // the newest fax of the document that has a description
        {90, 91, ""},                  // new documents: only an e-mail shares the number
        {0, 75, "Solo copertina"},     // a cover alone sent again
        {0, 0, ""},
    };
    std::int32_t id = 40;
    for (const Job& c : cases) {
        TSrvRequest job("FAXJOB_NEW");
        job.setParam(1, c.IDFax);
        job.setParam(2, c.IDFaxCover);
        job.setParam(5, 1);
        ASSERT_EQ(connection.SendAndWait(1, job, "0612345", orv::test::patienceMs(), "nessuna risposta"),
                  TSrvConnection::WaitResult::Ok);
        ++id;
        EXPECT_EQ(column("MsgSubject", id), c.subject) << "IDFax " << c.IDFax << ", IDFaxCover " << c.IDFaxCover;
    }
}

TEST_F(OfficeJobs, ADefinitiveDeletionDeletesEvenWithATrashNamed)
{
    addMail(5, 13, 1, " ");
    addMail(6, 13, 1, " ");
    for (const auto& [id, definitive] : {std::pair{5, 1}, std::pair{6, 0}}) {
        TSrvRequest del("MSGDELETE");
        del.setParam(1, id);
        del.setParam(2, 'O');
        del.setParam(3, 15);
        del.setParam(4, definitive);
        ASSERT_EQ(connection.SendAndWait(2, del, {}, orv::test::patienceMs(), "nessuna risposta"),
                  TSrvConnection::WaitResult::Ok);
    }
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(CONCAT(ID, ':', IDCartella) ORDER BY ID) FROM Messaggi"), "6:15");
}

} // namespace
