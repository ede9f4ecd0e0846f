/*
 * Checks how the print queue table CodaFax is read and how its rows are marked as printed. SetUp
 * stores five jobs for three messages; reading returns those with a filled state, oldest first,
 * optionally narrowed by an extra SQL condition. Marking works on all jobs of one message that fit
 * a kind and a state, and its cases add more rows so that kinds and states can be told apart.
 */
#include "PrintQueueRows.h"

#include "DataLayerFixture.h"
#include "SqlLiterals.h"

#include <string>
#include <vector>

namespace {

class PrintQueue : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        // ID, message, created, state, printed, terminal, kind, pages, duration, error, parameters
        db.exec("INSERT INTO CodaFax (ID, IDMsg, DTCreato, Stato, Stampato, CodTerminale, Tipo, NumPages, "
                "DurataInvio, JobErrMsg, ParamsStampante) VALUES "
                "(1, 10, '2026-03-02 09:00:00', 'S', ' ', 'TERM01', 'F', 0, '00:45', '', "
                "'NomeStampante=Ufficio\\r\\nNumCopie=2\\r\\n'),"
                "(2, 10, '2026-03-01 08:30:05', 'S', 'S', 'TERM02', 'R', 1, '', '', ''),"
                "(3, 11, '2026-03-03 10:00:00', ' ', ' ', 'TERM01', 'F', 0, '', '', ''),"
                "(4, 12, '2026-03-02 09:00:00', 'F', ' ', 'TERM01', 'N', 0, '', 'E12', ''),"
                "(5, 12, '2026-03-04 11:15:00', '', ' ', 'TERM01', 'R', 0, '', '', '')");
    }

    // Keeps the order of the rows, so a comparison checks sorting as well as selection.
    [[nodiscard]] std::vector<int> ids(const TArCodaFax& rows) const
    {
        std::vector<int> out;
        for (const auto& r : rows)
            out.push_back(r.ID);
        return out;
    }
};

TEST_F(PrintQueue, ReadsReadyRowsOldestFirst)
{
    const TArCodaFax rows = LeggiCodaFax(conn.get());
    // Job 2 is from the day before, then 1 and 4 follow by ID because their times are equal.
    ASSERT_EQ(ids(rows), (std::vector<int>{2, 1, 4}));

    // Index 1 is job 1, since job 2 sorts first.
    const TArCodaFaxEle& job = rows[1];
    EXPECT_EQ(job.IDMsg, 10);
    EXPECT_EQ(job.DTCreato, "02-03-2026 09:00:00");
    EXPECT_EQ(job.Stato, 'S');
    EXPECT_FALSE(job.Stampato);
    EXPECT_EQ(job.CodTerminale, "TERM01");
    EXPECT_EQ(job.Tipo, 'F');
    EXPECT_EQ(job.DurataInvio, "00:45");
    EXPECT_FALSE(job.DeleteDenied);
    EXPECT_EQ(job.ParamsStampante, "NomeStampante=Ufficio\r\nNumCopie=2\r\n");

    EXPECT_TRUE(rows[0].Stampato);
    EXPECT_EQ(rows[0].Tipo, 'R');
    EXPECT_EQ(rows[0].NumPages, 1);
    EXPECT_EQ(rows[2].Stato, 'F');
    EXPECT_EQ(rows[2].JobErrMsg, "E12");
}

// The condition has to be bracketed when it is joined. AND binds tighter than OR, so with "IDMsg =
// 11 OR IDMsg = 12" joined bare after the state test, job 5 would be returned despite its empty
// state.
TEST_F(PrintQueue, ExtraConditionIsJoinedToTheStateTest)
{
    EXPECT_EQ(ids(LeggiCodaFax(conn.get(), "CodTerminale = '" + EscapeSqlText("TERM01") + "'")),
              (std::vector<int>{1, 4}));
    EXPECT_EQ(ids(LeggiCodaFax(conn.get(), "Stampato = ' '")), (std::vector<int>{1, 4}));
    // A condition that would admit the blank states alone still leaves them out.
    EXPECT_EQ(ids(LeggiCodaFax(conn.get(), "IDMsg = 11 OR IDMsg = 12")), (std::vector<int>{4}));
    EXPECT_TRUE(LeggiCodaFax(conn.get(), "IDMsg = 99").empty());
}

struct MarkCase {
    const char* name;
    char kind;
    char state;
    // Lists every job of message 10, so rows that must stay unchanged are checked too.
    std::string printedAfter; // ID:Stampato:NumPages of every row
};

class MarkPrinted : public PrintQueue, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkPrinted, MarksTheRowsOfThatKindAndState)
{
    // Together with jobs 1 and 2, message 10 now has kinds F, R, C and N in state S, and one N in
    // state F.
    db.exec("INSERT INTO CodaFax (ID, IDMsg, DTCreato, Stato, Stampato, Tipo, NumPages) VALUES "
            "(6, 10, '2026-03-02 09:01:00', 'S', ' ', 'C', 0),"
            "(7, 10, '2026-03-02 09:02:00', 'F', ' ', 'N', 0),"
            "(8, 10, '2026-03-02 09:03:00', 'S', ' ', 'N', 0),"
            "(9, 10, '2026-03-02 09:04:00', 'S', ' ', 'R', 0)");
    SetCodaFaxStampato(conn.get(), 10, GetParam().kind, GetParam().state, 7);
    // IF turns any value other than S into a dash, since a blank would be hard to see in the
    // joined text.
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(CONCAT(ID, ':', IF(Stampato = 'S', 'S', '-'), ':', NumPages) "
                        "ORDER BY ID SEPARATOR ' ') FROM CodaFax WHERE IDMsg = 10"),
              GetParam().printedAfter);
}

// Kind F marks everything that is not a report: jobs 1, 6 and 8 in state S, whose kinds are F, C
// and N. Kinds R and N both mark the reports 2 and 9, so N does not reach job 8 of its own kind.
// Job 2 was already printed with one page and is overwritten with 7. In state R nothing matches
// and job 2 keeps its 1.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MarkPrinted,
    ::testing::Values(MarkCase{"fax_job_sent", 'F', 'S', "1:S:7 2:S:1 6:S:7 7:-:0 8:S:7 9:-:0"},
                      MarkCase{"fax_job_failed", 'F', 'F', "1:-:0 2:S:1 6:-:0 7:S:7 8:-:0 9:-:0"},
                      MarkCase{"report", 'R', 'S', "1:-:0 2:S:7 6:-:0 7:-:0 8:-:0 9:S:7"},
                      MarkCase{"other_kind_marks_reports", 'N', 'S', "1:-:0 2:S:7 6:-:0 7:-:0 8:-:0 9:S:7"},
                      MarkCase{"no_row_in_that_state", 'F', 'R', "1:-:0 2:S:1 6:-:0 7:-:0 8:-:0 9:-:0"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
