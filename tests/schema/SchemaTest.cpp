/*
 * Loads the schema into a test database and asks the server itself what came of it. A
 * parameterised test looks up each table's engine and collation in information_schema, and the
 * others check the first rows, the counters, the text comparison and the demo data. Each test
 * outside the table list makes its own database.
 */
#include "TestDatabase.h"

#include <gtest/gtest.h>

using orv::test::TestDatabase;

namespace {

class SchemaTable : public ::testing::TestWithParam<const char*> {};

TEST_P(SchemaTable, ExistsAsInnoDbLatin1)
{
    // Static, so the cases run in one process share a single database instead of loading the
    // schema for each table; this holds because they only read.
    static TestDatabase db;
    const std::string table = GetParam();
    const auto rows = db.column(
        "SELECT CONCAT(ENGINE, ' ', TABLE_COLLATION) FROM information_schema.TABLES "
        "WHERE TABLE_SCHEMA = '" + db.name() + "' AND TABLE_NAME = '" + table + "'");
    ASSERT_EQ(rows.size(), 1u) << table;
    // CONCAT gives NULL when either part is NULL, and value_or turns that into a plain mismatch
    // instead of an exception.
    EXPECT_EQ(rows.front().value_or(""), "InnoDB latin1_swedish_ci") << table;
}

INSTANTIATE_TEST_SUITE_P(Tables, SchemaTable, ::testing::Values(
    "Sistema", "Utenti", "PermessiCartelle", "PermessiAccount", "Cartelle", "MsgVirtualFolders",
    "IndirizziEMail", "IndirizziFax", "IndirizziSMS", "EMailTemplates", "EMailUID", "Messaggi",
    "MsgBlob", "Fax", "CodaFax", "CodTermSpooler", "Covers", "CoverDati", "Instradamenti",
    "AutoResponses", "SaldoriaFornitori", "Rubriche", "Gruppi", "ListeDistr", "ListeDistrEle",
    "Contatti", "Recapiti", "PermessiRubriche", "EMailSentAddresses"),
    [](const auto& info) { return std::string(info.param); });

TEST(Schema, SistemaHasOneRowWithVersionsAndCountersAtZero)
{
    TestDatabase db;
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Sistema"), "1");
    EXPECT_EQ(db.scalar("SELECT CONCAT(VersioneDBServer, '/', VersioneDBClient, '/', VersioneDBSpooler) "
                        "FROM Sistema"),
              "1.8.3/1.8.3/1.8.3");
    // The C++ literal sends \_ to the server, where LIKE takes it as a real underscore and not as
    // any one character.
    const auto counters = db.column(
        "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + db.name() +
        "' AND TABLE_NAME = 'Sistema' AND COLUMN_NAME LIKE 'LastID\\_%'");
    ASSERT_GE(counters.size(), 13u);
    for (const auto& c : counters)
        EXPECT_EQ(db.scalar("SELECT " + c.value() + " FROM Sistema"), "0") << *c;
}

TEST(Schema, HasTheAdministrator)
{
    TestDatabase db;
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Utenti WHERE ID = 0"), "1");
}

TEST(Schema, ComparesWithoutRegardToCaseAndTrailingBlanks)
{
    TestDatabase db;
    // The right side differs both in case and by a trailing blank, so a result of 1 needs both to
    // be ignored.
    EXPECT_EQ(db.scalar("SELECT 'Orvanto' = 'ORVANTO ' COLLATE latin1_swedish_ci"), "1");
}

TEST(Schema, DemoOfficeLoads)
{
    TestDatabase db(TestDatabase::Content::SchemaAndDemo);
    EXPECT_GE(std::stoi(db.scalar("SELECT COUNT(*) FROM Utenti")), 3);
    EXPECT_GE(std::stoi(db.scalar("SELECT COUNT(*) FROM Messaggi")), 4);
    EXPECT_GE(std::stoi(db.scalar("SELECT COUNT(*) FROM Contatti")), 3);
    // Every counter is at least the highest id of its table, so new rows cannot collide.
    EXPECT_EQ(db.scalar("SELECT LastID_Msg >= (SELECT MAX(ID) FROM Messaggi) FROM Sistema"), "1");
    EXPECT_EQ(db.scalar("SELECT LastID_Cartelle >= (SELECT MAX(ID) FROM Cartelle) FROM Sistema"), "1");
}

} // namespace
