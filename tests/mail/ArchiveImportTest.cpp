/*
 * Runs the archive import from one installation's database and messaging server into another's,
 * then compares the two databases. Most tests follow one path: writeSource fills the source, a
 * TArchiveImport is built with a target folder and two callbacks, Run copies, and Messages() maps
 * each source ID to its new one for the checks. The callbacks also serve to step in during a run,
 * by asking for a stop or deleting a row. Separate tables check what precedes an import: the
 * version of the source, its connection, whether both servers are the same, and the typed fields.
 */
#include "ArchiveImport.h"

#include "ArchiveSource.h"
#include "MySqlLayer.h"
#include "SistemaOptions.h"
#include "StatementSize.h"
#include "TempHome.h"
#include "TwoInstallations.h"

#include <QHostInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace orv::mail;
using Strings = std::vector<std::string>;

// Another installation's archive (database and messaging server) beside the fixture's own.
class ArchiveRun : public TwoInstallations {
protected:
    void SetUp() override
    {
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo) VALUES (50, 'Importati', 0, ' ');"
                "INSERT INTO IndirizziFax (ID, Organization, Fax) VALUES (4, 'Sede', '02 1234');"
                "UPDATE Sistema SET LastID_Cartelle = 100, LastID_Msg = 1000, LastID_MsgBlob = 3000, "
                "LastID_Fax = 4000");
    }

    void writeSource(int count) { orv::test::writeArchiveSource(srcDb, count); }

    Strings messages(orv::test::TestDatabase& base, const std::string& ids)
    {
        return orv::test::archiveMessageRows(base, ids);
    }

    // Lists the new IDs in the order of source IDs 1 to count, separated by commas, ready for
    // messages(). A message that was not copied shows up with its mapped value, 0 or -1.
    std::string newIds(const TArConvID& map, int count)
    {
        std::string out;
        for (int i = 1; i <= count; ++i)
            out += (out.empty() ? "" : ",") + std::to_string(GetConvID(map, i));
        return out;
    }
};

TEST_F(ArchiveRun, CopiesEveryKindAndMapsVirtualFolders)
{
    constexpr int count = 24;
    writeSource(count);
    Strings texts;
    // The first callback receives each progress text, the second is asked whether to stop.
    TArchiveImport run(src.get(), dst.get(), 50, srcServer, dstServer,
                       {[&](const AnsiString& t) { texts.push_back(t); }, [] { return false; }});
    ASSERT_EQ(run.Run(), TArchiveOutcome::Completed);

    std::string all;
    for (int i = 1; i <= count; ++i)
        all += (all.empty() ? "" : ",") + std::to_string(i);
    const std::string mapped = newIds(run.Messages(), count);
    // Both lists follow source order, so the rows are compared pair by pair.
    EXPECT_EQ(messages(db, mapped), messages(srcDb, all));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), std::to_string(count));
    // Shared texts and fax rows are copied once.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM MsgBlob"), srcDb.scalar("SELECT COUNT(*) FROM MsgBlob"));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Fax"), "3");
    // Only the fax line the destination has stays; no contact, no job.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi WHERE IDAccount = 4"),
              srcDb.scalar("SELECT COUNT(*) FROM Messaggi WHERE IDAccount = 4"));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi WHERE IDAccount NOT IN (0, 4) OR IdContattoFrom <> 0 OR "
                        "JobID <> 0"),
              "0");
    // The folder tree under the target.
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(CONCAT(c.Nome, '<', IFNULL(p.Nome, '-')) ORDER BY c.ID) FROM Cartelle c "
                        "LEFT JOIN Cartelle p ON p.ID = c.IDParent WHERE c.ID > 100"),
              "Ufficio<Importati,In entrata<Ufficio,Progetti<Importati,Vecchi<In entrata");
    // Rows whose message or folder was not copied are left out.
    std::string expected;
    // Of the virtual folder rows just these four survive, and they must point at the new message
    // IDs. The progress text still counts all six rows read, as the last check shows.
    for (const int i : {1, 8, 15, 22})
        expected += (expected.empty() ? "" : ",") + std::to_string(GetConvID(run.Messages(), i)) + ">Progetti";
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(CONCAT(v.IDMsg, '>', c.Nome) ORDER BY v.ID_AUTO) FROM MsgVirtualFolders v "
                        "JOIN Cartelle c ON c.ID = v.IDCartella"),
              expected);
    EXPECT_EQ(texts.front(), "Importazione cartelle in corso...");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Importazione messaggio 24 di 24 in corso..."), texts.end());
    EXPECT_EQ(texts.back(), "Importazione messaggio nelle cartelle virtuali 6 di 6 in corso...");
}

// The stop is requested while message 15 is announced but is noticed only when the callback is
// next asked, before message 20 is copied. That leaves 19 messages and two questions in all, the
// first of which was answered with no.
TEST_F(ArchiveRun, StopAskedDuringMessage15TakesEffectAt20)
{
    writeSource(30);
    bool stop = false;
    int turns = 0;
    TArchiveImport run(src.get(), dst.get(), 50, srcServer, dstServer,
                       {[&](const AnsiString& t) {
                            if (t == "Importazione messaggio 15 di 30 in corso...")
                                stop = true;
                        },
                        [&] {
                            ++turns;
                            return stop;
                        }});
    EXPECT_EQ(run.Run(), TArchiveOutcome::Stopped);
    EXPECT_EQ(turns, 2);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), "19");
    // Virtual folders are filled after the messages, so a run stopped among the messages writes
    // none.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM MsgVirtualFolders"), "0");
}

TEST_F(ArchiveRun, VanishedSourceMessageIsMappedToZero)
{
    writeSource(6);
    // Gone between the reading of the IDs and its turn.
    TArchiveImport run(src.get(), dst.get(), 50, srcServer, dstServer,
                       {[&](const AnsiString& t) {
                            // The deletion happens while message 1 is being announced, when the
                            // list of IDs has been read but message 2 has not been fetched.
                            if (t == "Importazione messaggio 1 di 6 in corso...")
                                srcDb.exec("DELETE FROM Messaggi WHERE ID = 2");
                        },
                        {}});
    EXPECT_EQ(run.Run(), TArchiveOutcome::Completed);
    EXPECT_EQ(GetConvID(run.Messages(), 2), 0);
    // The message must have an entry in the map, with 0 as its new ID, and not simply be absent.
    EXPECT_GE(FindConvID(run.Messages(), 2), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), "5");
    // Of messages 1 to 6 only the first has a row in a copied virtual folder.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM MsgVirtualFolders"), "1");
}

TEST_F(ArchiveRun, AMessageWhoseTextTheServerLeftOutIsMappedToMinusOneAndNotWritten)
{
    writeSource(24);
    // The destination's server answers for the second text but stores it under another ID.
    db.exec("CREATE TRIGGER spostato BEFORE INSERT ON MsgBlob FOR EACH ROW "
            "IF NEW.ID = 3002 THEN SET NEW.ID = 9002; END IF");
    TArchiveImport run(src.get(), dst.get(), 50, srcServer, dstServer, {{}, {}});
    EXPECT_EQ(run.Run(), TArchiveOutcome::Completed);
    int lost = 0;
    int copied = 0;
    for (int i = 1; i <= 24; ++i) {
        // -1 marks a message whose text did not arrive, and a positive value one that was written.
        // Several messages may share a text, so more than one can be lost here, and the row count
        // must equal the positive entries.
        lost += GetConvID(run.Messages(), i) == -1 ? 1 : 0;
        copied += GetConvID(run.Messages(), i) > 0 ? 1 : 0;
    }
    EXPECT_GE(lost, 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), std::to_string(copied));
    // No written message may refer to a text that is missing.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi m LEFT JOIN MsgBlob b ON b.ID = m.IDMsgBlob "
                        "WHERE m.IDMsgBlob > 0 AND b.ID IS NULL"),
              "0");
}

// A fax document row too large for one statement of this database would end the program: it is
// left out, the message keeps no link to it, the run goes on and the end names it.
TEST_F(ArchiveRun, FaxDocumentTooLargeForTheDestinationIsLeftOutAndNamed)
{
    writeSource(6);
    // The document alone is twice the limit of 100000 set on the next line, so its row cannot fit
    // in one statement.
    srcDb.exec("UPDATE Fax SET FaxPS = REPEAT('x', 200000) WHERE ID = 1");
    SetStatementLimitForTests(100000);
    // The limit is shared by the whole program. Restoring it in a destructor also covers an early
    // return from ASSERT, so later tests do not run with the small limit.
    struct Reset {
        ~Reset() { SetStatementLimitForTests(std::nullopt); }
    } reset;
    TArchiveImport run(src.get(), dst.get(), 50, srcServer, dstServer, {{}, {}});
    ASSERT_EQ(run.Run(), TArchiveOutcome::Completed);

    // The fax is named by its ID in the source, where the user can still find it.
    EXPECT_EQ(run.TooLargeFaxes(), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Messaggi"), "6");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Fax"), "2");
    // Message 3 used the large fax as its document and another one as its cover. The document link
    // becomes 0, while the cover follows its row to the new ID.
    EXPECT_EQ(db.scalar("SELECT CONCAT(IDFax, '|', IDFaxCover) FROM Messaggi WHERE ID = " +
                        std::to_string(GetConvID(run.Messages(), 3))),
              "0|" + db.scalar("SELECT MIN(ID) FROM Fax"));
    EXPECT_EQ(ArchiveCompletedText(run.TooLargeFaxes()),
              "Importazione archivi completata con successo.\r\n\r\nDocumenti fax troppo grandi per il database, "
              "non importati (ID nell'archivio di origine): 1.");
    EXPECT_EQ(ArchiveCompletedText({}), "Importazione archivi completata con successo");
}

// A message text longer than one statement may carry goes through both messaging servers, whole.
TEST_F(ArchiveRun, AMessageTextOverTheStatementLimitArrivesWhole)
{
    writeSource(2);
    // The text is 19 characters of header and blank line plus 16711680 times x, 16711699 in all.
    // The doubled backslashes reach the server as escapes, which it turns into line breaks.
    srcDb.exec("UPDATE MsgBlob b JOIN Messaggi m ON m.IDMsgBlob = b.ID SET b.Msg = CONCAT('Subject: grande\\r\\n\\r\\n', "
               "REPEAT('x', 16711680)) WHERE m.ID = 1");
    // Length and MD5 stand for the text, so the comparison does not have to fetch it twice.
    const std::string source = srcDb.scalar("SELECT CONCAT(LENGTH(b.Msg), '|', MD5(b.Msg)) FROM MsgBlob b JOIN "
                                            "Messaggi m ON m.IDMsgBlob = b.ID WHERE m.ID = 1");
    // REPEAT gives NULL when its result exceeds max_allowed_packet; stopping here keeps the test
    // from comparing two messages without the large text.
    ASSERT_EQ(source.substr(0, source.find('|')), "16711699");
    TArchiveImport run(src.get(), dst.get(), 50, srcServer, dstServer, {{}, {}});
    ASSERT_EQ(run.Run(), TArchiveOutcome::Completed);
    EXPECT_EQ(db.scalar("SELECT CONCAT(LENGTH(b.Msg), '|', MD5(b.Msg)) FROM MsgBlob b JOIN Messaggi m ON "
                        "m.IDMsgBlob = b.ID WHERE m.ID = " + std::to_string(GetConvID(run.Messages(), 1))),
              source);
}

// setup is SQL run on the source before the check, and expected is the message that results, empty
// when the version is accepted.
struct VersionCase {
    const char* name;
    const char* setup;
    const char* expected;
};

class ArchiveVersion : public ArchiveRun, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ArchiveVersion, IsCheckedBeforeAnythingIsWritten)
{
    srcDb.exec(GetParam().setup);
    EXPECT_EQ(DatabaseVersionError(src.get()), GetParam().expected);
}

// "DO 0" changes nothing, so the source keeps the expected version. Without a row or without the
// table, the version reads as empty and the server side is the one reported, since both sides are
// missing and only one message is given.
INSTANTIATE_TEST_SUITE_P(Sources, ArchiveVersion, ::testing::Values(
    VersionCase{"current", "DO 0", ""},
    VersionCase{"server_side", "UPDATE Sistema SET VersioneDBServer = '1.7.0'",
                "Versione del database lato server (1.7.0) differente da quella prevista (1.8.3): impossibile "
                "continuare."},
    VersionCase{"client_side", "UPDATE Sistema SET VersioneDBClient = '1.8.4'",
                "Versione del database lato client (1.8.4) differente da quella prevista (1.8.3): impossibile "
                "continuare."},
    VersionCase{"no_row", "DELETE FROM Sistema",
                "Versione del database lato server () differente da quella prevista (1.8.3): impossibile "
                "continuare."},
    VersionCase{"no_table", "DROP TABLE Sistema",
                "Versione del database lato server () differente da quella prevista (1.8.3): impossibile "
                "continuare."}),
    [](const auto& info) { return std::string(info.param.name); });

// The second connection reaches the source with the installation's account.
TEST_F(ArchiveRun, SecondConnectionUsesTheInstallationAccount)
{
    orv::test::TempHome home;
    // The connect call takes no user or password. The account is therefore written to the
    // temporary home first, with the settings of the source database.
    orv::test::writeMachineAccount(home, srcDb.settings());
    std::unique_ptr<TMySQLClient> conn;
    AnsiString error;
    ASSERT_TRUE(ConnectArchiveDatabase(conn, 5000, "127.0.0.1", srcDb.name(), error)) << error;
    EXPECT_EQ(DatabaseVersionError(conn.get()), "");
    // Reuses the pointer that holds the good connection: an unknown database must give false and
    // fill the error text.
    EXPECT_FALSE(ConnectArchiveDatabase(conn, 5000, "127.0.0.1", "orvtest_non_esiste", error));
    EXPECT_NE(error.find("MySQL Fatal Error"), std::string::npos);
}

// address and port are the source server as typed, while ours is the address set for this
// installation.
struct SameServerCase {
    const char* name;
    const char* address;
    int port;
    const char* ours;
    bool same;
};

class SameServer : public ::testing::TestWithParam<SameServerCase> {};

TEST_P(SameServer, ComparesMachinesAndPort)
{
    const SameServerCase& c = GetParam();
    // The machine's name is known only at run time, so the table carries a marker that is replaced
    // here.
    const AnsiString address = std::string(c.address) == "<host name>" ? QHostInfo::localHostName().toStdString()
                                                                        : std::string(c.address);
    EXPECT_EQ(IsSameServer(address, c.port, c.ours, 47110), c.same);
}

INSTANTIATE_TEST_SUITE_P(Addresses, SameServer, ::testing::Values(
    SameServerCase{"localhost_and_loopback", "localhost", 47110, "127.0.0.1", true},
    SameServerCase{"loopback_and_localhost", "127.0.0.1", 47110, "localhost", true},
    SameServerCase{"other_loopback", "127.0.0.2", 47110, "127.0.0.1", true},
    SameServerCase{"ipv6_loopback", "::1", 47110, "localhost", true},
    SameServerCase{"host_name", "<host name>", 47110, "127.0.0.1", true},
    SameServerCase{"this_machine_empty_setting", "localhost", 47110, "", true},
    SameServerCase{"other_port", "127.0.0.1", 47111, "127.0.0.1", false},
    SameServerCase{"other_machine", "192.0.2.10", 47110, "127.0.0.1", false},
    SameServerCase{"same_other_machine", "192.0.2.10", 47110, "192.0.2.10", true}),
    [](const auto& info) { return std::string(info.param.name); });

// field names the input at fault, with None for accepted input and an empty error.
struct FieldCase {
    const char* name;
    std::string address;
    const char* port;
    std::string dbName;
    TArchiveField field;
    const char* error;
};

class ArchiveFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ArchiveFields, AreCheckedInOrder)
{
    const FieldCase& c = GetParam();
    const TArchiveSourceCheck r = CheckArchiveSource(c.address, c.port, c.dbName);
    EXPECT_EQ(r.Field, c.field);
    EXPECT_EQ(r.Error, c.error);
    // The port is converted only for accepted input, because std::stoi would throw on the empty
    // port of one of the cases.
    if (c.field == TArchiveField::None) {
        EXPECT_EQ(r.Port, std::stoi(c.port));
    }
}

// The cases stand on both sides of the limits: 64 characters for the database name pass and 65
// fail, port 65535 passes while 0 and 65536 fail, and an address of 256 characters is one too
// many. Blanks around an address are accepted, but an address of blanks alone counts as missing.
INSTANTIATE_TEST_SUITE_P(Typed, ArchiveFields, ::testing::Values(
    FieldCase{"valid", " srv.studio.it ", "47110", "Orvanto", TArchiveField::None, ""},
    FieldCase{"ipv6_and_limits", "fe80::1", "65535", std::string(64, 'd'), TArchiveField::None, ""},
    FieldCase{"no_address", "  ", "47110", "Orvanto", TArchiveField::Address, "Specificare l'indirizzo IP del server"},
    FieldCase{"long_address", std::string(256, 'a'), "47110", "Orvanto", TArchiveField::Address,
              "L'indirizzo del server non può superare 255 caratteri"},
    FieldCase{"no_port", "srv", "", "Orvanto", TArchiveField::Port, "Specificare la porta del server"},
    FieldCase{"port_zero", "srv", "0", "Orvanto", TArchiveField::Port,
              "La porta del server deve essere un numero da 1 a 65535"},
    FieldCase{"port_too_big", "srv", "65536", "Orvanto", TArchiveField::Port,
              "La porta del server deve essere un numero da 1 a 65535"},
    FieldCase{"no_database", "srv", "47110", "", TArchiveField::DbName,
              "Specificare il nome del database da cui importare"},
    FieldCase{"long_database", "srv", "47110", std::string(65, 'd'), TArchiveField::DbName,
              "Il nome del database non può superare 64 caratteri"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
