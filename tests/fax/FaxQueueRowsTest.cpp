/*
 * Checks how fax queue jobs become list rows: the text of their ten columns, the commands a row
 * allows, and which rows a user gets from the database. The first half builds rows in memory and
 * needs no connection. The second half shares one test database for the suite but refills the
 * CodaFax table before each test, so a test may delete jobs without disturbing the next. There,
 * rows are read for a user first, and deletion takes indexes into that same list.
 */
#include "FaxQueueRows.h"

#include "Accounts.h"
#include "MySqlLayer.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv::fax;

// --- Column texts ---------------------------------------------------------------------------------

TCodaFaxRow queueRow(char tipo, char stato, bool printed, bool msgExists, const char* error = "")
{
    // The expected cells below rest on these defaults: four pages appear as "   4", and the
    // printer name Sala is picked out of the CRLF-separated parameter text.
    TCodaFaxRow r;
    r.Job.DTCreato = "01-12-2026 10:15:00";
    r.Job.Tipo = tipo;
    r.Job.Stato = stato;
    r.Job.Stampato = printed;
    r.Job.NumPages = 4;
    r.Job.JobErrMsg = error;
    r.Job.ParamsStampante = "NomeStampante=Sala\r\nNumCopie=2\r\n";
    r.MsgExists = msgExists;
    r.MsgFrom = "0612345";
    r.MsgTo = "Studio Bianchi";
    r.ComputerSpooler = "PC-SEGRETERIA";
    return r;
}

struct CellCase {
    // Becomes the suffix of the test name, so GoogleTest needs it unique within the suite and made
    // of letters, digits and underscores.
    const char* name;
    TCodaFaxRow row;
    std::vector<AnsiString> cells;   // columns 1..10
};

class CodaFaxCells : public ::testing::TestWithParam<CellCase> {};

TEST_P(CodaFaxCells, ShowTheJobByteForByte)
{
    std::vector<AnsiString> shown;
    for (int c = 1; c <= CodaFaxColumns; ++c)
        shown.push_back(CodaFaxCellText(GetParam().row, c));
    EXPECT_EQ(shown, GetParam().cells);
}

// Column 4 follows Stampato, not Stato: a job in state 'S' that has not been printed still shows
// No. The twelve leading spaces count, because the comparison is exact.
const AnsiString sent = "            Sì";
const AnsiString notSent = "            No";

TCodaFaxRow withoutPrinter(TCodaFaxRow r, AnsiString params)
{
    r.Job.ParamsStampante = std::move(params);
    return r;
}

// An error of "4" goes through FaxErrorText, while wording such as "Linea occupata" is shown
// unchanged. With MsgExists false both address columns show the placeholder although MsgFrom and
// MsgTo are filled in. Unknown letters, and printer text without a usable NomeStampante, give
// empty cells.
INSTANTIATE_TEST_SUITE_P(Rows, CodaFaxCells, ::testing::Values(
    CellCase{"whole_fax_sent_printed", queueRow('F', 'S', true, true),
             {"01-12-2026 10:15:00", "Fax completo", " Inviato", sent, "0612345", "Studio Bianchi", "   4",
              "PC-SEGRETERIA", "Sala", ""}},
    CellCase{"cover_received_waiting", queueRow('C', 'R', false, true),
             {"01-12-2026 10:15:00", "Solo copertina fax", " Ricevuto", notSent, "0612345", "Studio Bianchi", "   4",
              "PC-SEGRETERIA", "Sala", ""}},
    CellCase{"without_cover_failed_with_code", queueRow('N', 'F', false, true, "4"),
             {"01-12-2026 10:15:00", "Fax senza copertina", " FALLITO", notSent, "0612345", "Studio Bianchi", "   4",
              "PC-SEGRETERIA", "Sala", FaxErrorText("4")}},
    CellCase{"report_with_server_text", queueRow('R', 'F', false, true, "Linea occupata"),
             {"01-12-2026 10:15:00", "Rapporto invio", " FALLITO", notSent, "0612345", "Studio Bianchi", "   4",
              "PC-SEGRETERIA", "Sala", "Linea occupata"}},
    CellCase{"vanished_fax", queueRow('F', 'S', false, false),
             {"01-12-2026 10:15:00", "Fax completo", " Inviato", notSent, "<fax eliminato>", "<fax eliminato>", "   4",
              "PC-SEGRETERIA", "Sala", ""}},
    CellCase{"unknown_letters_are_empty", queueRow('X', 'Q', false, true),
             {"01-12-2026 10:15:00", "", "", notSent, "0612345", "Studio Bianchi", "   4", "PC-SEGRETERIA", "Sala", ""}},
    CellCase{"no_printer_parameters", withoutPrinter(queueRow('F', 'S', false, true), ""),
             {"01-12-2026 10:15:00", "Fax completo", " Inviato", notSent, "0612345", "Studio Bianchi", "   4",
              "PC-SEGRETERIA", "", ""}},
    CellCase{"damaged_printer_parameters", withoutPrinter(queueRow('F', 'S', false, true), "\x01garbage\r\n=\r\nNumCopie"),
             {"01-12-2026 10:15:00", "Fax completo", " Inviato", notSent, "0612345", "Studio Bianchi", "   4",
              "PC-SEGRETERIA", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodaFaxCommands, FailedFaxJobsCannotBePrintedTheirReportsCanDeniedRowsCannotBeDeleted)
{
    // State 'F' blocks printing for types 'F' and 'C', but a report, type 'R', stays printable
    // after a failure. Having been printed once does not block printing again.
    EXPECT_FALSE(CodaFaxRowCommands(queueRow('F', 'F', false, true)).Stampa);
    EXPECT_FALSE(CodaFaxRowCommands(queueRow('C', 'F', false, true)).Stampa);
    EXPECT_TRUE(CodaFaxRowCommands(queueRow('R', 'F', false, true)).Stampa);
    EXPECT_TRUE(CodaFaxRowCommands(queueRow('N', 'R', true, true)).Stampa);
    TCodaFaxRow denied = queueRow('F', 'S', false, true);
    EXPECT_TRUE(CodaFaxRowCommands(denied).Elimina);
    denied.Job.DeleteDenied = true;
    EXPECT_FALSE(CodaFaxRowCommands(denied).Elimina);
}

TEST(CodaFaxCommands, OnlyAProgramAdministratorWhoAdministersTheMachineSeesTheSpoolerButtons)
{
    // With both flags true the code decides: 1060 gives Install, 1 and 4 give Uninstall. Clearing
    // either flag gives None even for a code that otherwise offers a button.
    EXPECT_EQ(SpoolerButtonFor(true, true, 1060), TSpoolerButton::Install);
    EXPECT_EQ(SpoolerButtonFor(true, true, 1), TSpoolerButton::Uninstall);
    EXPECT_EQ(SpoolerButtonFor(true, true, 4), TSpoolerButton::Uninstall);
    EXPECT_EQ(SpoolerButtonFor(false, true, 1060), TSpoolerButton::None);
    EXPECT_EQ(SpoolerButtonFor(true, false, 4), TSpoolerButton::None);
}

// --- Rows from the database -----------------------------------------------------------------------

// Folders 11 (fax line 1) and 20 (fax line 2). Faxes 101, 102 in 11 on line 1; 201, 202 in 20 on
// line 2; 999 is gone. User 5 reads and deletes in 11, only reads in 20. User 6 has a row on 11 whose
// fax line 1 may not be read, and reads and deletes in 20. User 7 has no rows.
class CodaFaxRows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Messages, permissions and spooler rows are inserted once for the suite, so a test must
        // not change them: SetUp restores CodaFax alone.
        s_db = std::make_unique<orv::test::TestDatabase>();
        s_db->exec(
            "INSERT INTO Messaggi (ID, IDCartella, IDAccount, MsgTipo, MsgFrom, MsgTo) VALUES"
            " (101, 11, 1, 'F', 'Linea 1', 'Cliente A'), (102, 11, 1, 'F', 'Linea 1', 'Cliente B'),"
            " (201, 20, 2, 'F', 'Linea 2', 'Cliente C'), (202, 20, 2, 'F', 'Linea 2', 'Cliente D');"
            "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica, Eliminazione) VALUES"
            " (1, 5, 11, 'S', ' ', ' ', 'S'), (2, 5, 20, 'S', ' ', ' ', ' '),"
            " (3, 6, 11, 'S', ' ', ' ', 'S'), (4, 6, 20, 'S', ' ', ' ', 'S');"
            "INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura,"
            " Creazione, Modifica, Eliminazione) VALUES (3, 'F', 1, ' ', ' ', ' ', ' ', 'S');"
            "INSERT INTO CodTermSpooler (CodTerminale, ComputerSpooler) VALUES ('AAAA0001', 'PC-SEGRETERIA'),"
            " ('DOPPIO01', 'PC-UNO'), ('DOPPIO01', 'PC-DUE');");
    }
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override
    {
        s_db->exec("DELETE FROM CodaFax");
        // Jobs 1..6 in this order; job 6 has no ready state and is never listed.
        s_db->exec(
            "INSERT INTO CodaFax (ID, IDMsg, DTCreato, Stato, Stampato, CodTerminale, Tipo, NumPages) VALUES"
            " (1, 101, '2026-12-01 10:00:01', 'S', ' ', 'AAAA0001', 'F', 2),"
            " (2, 102, '2026-12-01 10:00:02', 'S', 'S', 'AAAA0001', 'R', 2),"
            " (3, 201, '2026-12-01 10:00:03', 'R', ' ', 'NESSUNO1', 'F', 1),"
            " (4, 202, '2026-12-01 10:00:04', 'F', ' ', 'DOPPIO01', 'R', 1),"
            " (5, 999, '2026-12-01 10:00:05', 'S', ' ', '', 'F', 3),"
            " (6, 101, '2026-12-01 10:00:06', ' ', ' ', '', 'F', 3)");
    }

    static std::vector<std::string> ids(const TCodaFaxRows& rows)
    {
        // Packs three facts into one string: the job ID, an x when deletion is denied, and a ?
        // when the message is gone. Job 3 denied gives "3x", job 5 without its message "5?".
        std::vector<std::string> out;
        for (const TCodaFaxRow& r : rows)
            out.push_back(std::to_string(r.Job.ID) + (r.Job.DeleteDenied ? "x" : "") + (r.MsgExists ? "" : "?"));
        return out;
    }

    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    // Opened anew for each test, since GoogleTest builds a fresh fixture object every time.
    // SetUpTestSuite has filled s_db by then, so it can be dereferenced here.
    std::unique_ptr<TMySQLClient> conn = orv::test::connectClient(*s_db);
};

TEST_F(CodaFaxRows, AUserWithoutPermissionRowsSeesEveryReadyRow)
{
    // Having no permission rows means no restriction rather than no access, and user 0 gets the
    // same list.
    EXPECT_EQ(ids(LeggiRigheCodaFax(conn.get(), 7)), (std::vector<std::string>{"1", "2", "3", "4", "5?"}));
    EXPECT_EQ(ids(LeggiRigheCodaFax(conn.get(), 0)), (std::vector<std::string>{"1", "2", "3", "4", "5?"}));
}

TEST_F(CodaFaxRows, DeleteDeniedRowsAreMarkedAndVanishedFaxesStayDeletable)
{
    // Jobs 3 and 4 belong to folder 20, where user 5 lacks Eliminazione. Job 5 points to message
    // 999, which has no row and so no folder to deny deletion.
    EXPECT_EQ(ids(LeggiRigheCodaFax(conn.get(), 5)), (std::vector<std::string>{"1", "2", "3x", "4x", "5?"}));
}

TEST_F(CodaFaxRows, JobsOfAFaxLineTheUserMayNotReadAreNotListed)
{
    EXPECT_EQ(ids(LeggiRigheCodaFax(conn.get(), 6)), (std::vector<std::string>{"3", "4", "5?"}));
}

TEST_F(CodaFaxRows, MessageAndSpoolerComputerAreFilledIn)
{
    const TCodaFaxRows rows = LeggiRigheCodaFax(conn.get(), 7);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].MsgTo, "Cliente A");
    EXPECT_EQ(rows[0].ComputerSpooler, "PC-SEGRETERIA");
    // Job 2 has the same terminal as job 1, so the blank comes from the printed flag and not from
    // a failed lookup.
    EXPECT_EQ(rows[1].ComputerSpooler, "");   // printed
    EXPECT_EQ(rows[2].ComputerSpooler, "");   // terminal without spooler row
    EXPECT_EQ(rows[3].ComputerSpooler, "");   // terminal with two rows
    EXPECT_EQ(rows[2].MsgFrom, "Linea 2");
}

TEST_F(CodaFaxRows, DeletingSkipsTheDeniedRows)
{
    const TCodaFaxRows rows = LeggiRigheCodaFax(conn.get(), 5);
    ASSERT_EQ(rows.size(), 5u);
    // Jobs 1, 2 and 5 are deleted, 3 and 4 skipped. Indexes 17 and -1 lie outside the five rows
    // and count in neither total.
    const TCodaFaxDeleted done = EliminaRigheCodaFax(conn.get(), rows, {0, 1, 2, 3, 4, 17, -1});
    EXPECT_EQ(done.Deleted, 3);
    EXPECT_EQ(done.Skipped, 2);
    EXPECT_EQ(s_db->column("SELECT ID FROM CodaFax ORDER BY ID"),
              (std::vector<std::optional<std::string>>{"3", "4", "6"}));
}

TEST_F(CodaFaxRows, WaitingRowsAreTheReadyOnesNotPrinted)
{
    // Jobs 1, 3, 4 and 5 count: a failed job and one whose message is gone are still waiting.
    EXPECT_EQ(ContaRigheDaStampare(conn.get()), 4);
}

} // namespace
