/*
 * Covers the handling of office terminals in four parts: finding this machine's code, the table
 * that ties terminals to spooler computers, the rules for editing a row, and the exchange of the
 * list with the server. The first part works on temporary files, the second on the database and
 * the third on plain lists. In the last, the entry point fetches the list over a persistent
 * connection, passes it to an editor and sends it back if confirmed; a lambda plays the editor and
 * a recorder takes the message boxes. That part depends on global state, namely the administrator
 * flag, the connect timeout and the fatal-error flag, which has to be set before the entry runs.
 */
#include "ServerFixture.h"

#include "AppInfo.h"
#include "CurrentUser.h"
#include "IniFile.h"
#include "MessageBoxRecorder.h"
#include "ServerConnection.h"
#include "SharedHelpers.h"
#include "TempHome.h"
#include "TerminalFixtures.h"
#include "Terminals.h"

#include <QTimer>

#include <optional>

namespace {

using orv::sim::SimAnswer;
using orv::sim::SimScript;
using Kind = orv::sim::SimAnswer::Kind;
using namespace orv::terminals;

// --- TerminalCode ------------------------------------------------------------------------------------

struct CodeCase {
    const char* name;
    std::optional<std::string> setting;    // [Terminal] Code of machine.ini; unset = no key
    std::optional<std::string> machineId;  // content of the machine-id file; unset = no file
    AnsiString expected;
    std::optional<std::string> settingAfter;  // what machine.ini holds afterwards; unset = no key
};

class TerminalCodeSource : public ::testing::TestWithParam<CodeCase> {};

TEST_P(TerminalCodeSource, SettingWinsElseMachineIdElseNothing)
{
    const CodeCase& c = GetParam();
    // Only the machine-id path is passed to readTerminalCode; it finds machine.ini through the
    // settings folder of this temporary home, which therefore has to exist first.
    orv::test::TempHome home;
    const auto ini = home.etc() / "machine.ini";
    // The [Database] section is there to show that writing the code back leaves other settings
    // alone.
    orv::test::writeFile(ini, "[Database]\r\nUser=OrvantoUser\r\n" +
                                  (c.setting ? "[Terminal]\r\nCode=" + *c.setting + "\r\n" : std::string()));
    const auto idFile = home.root() / "machine-id";
    if (c.machineId)
        orv::test::writeFile(idFile, *c.machineId);

    EXPECT_EQ(readTerminalCode(idFile), c.expected);

    // Opened after the call, so it reads what the file holds now.
    const IniFile after(ini);
    EXPECT_EQ(after.ReadString("Database", "User", ""), "OrvantoUser");
    // ReadString gives its default for a missing key, which looks the same as an empty value, so
    // absence has to be checked with ValueExists.
    if (c.settingAfter)
        EXPECT_EQ(after.ReadString("Terminal", "Code", ""), *c.settingAfter);
    else
        EXPECT_FALSE(after.ValueExists("Terminal", "Code"));
}

// The first eight characters, upper-cased, give the code 3F9A2C7B.
const std::string sampleId = "3f9a2c7be01d4a8f9c5e6b7a8d9e0f12\n";

// A setting counts if it has eight characters once trimmed; it is returned in upper case, but the
// file keeps its spelling. "PC1" is too short, so the code is derived while the setting stays;
// only a missing or empty one is filled in. The ID must start with eight hex digits: "3f9a2c7" is
// one short, and in "3f9a-c7b" the dash spoils it. With no code derived, nothing is written.
INSTANTIATE_TEST_SUITE_P(
    Sources, TerminalCodeSource,
    ::testing::Values(
        CodeCase{"setting_wins", "UFFICIO1", sampleId, "UFFICIO1", "UFFICIO1"},
        CodeCase{"setting_upper_cased", " segret02 ", sampleId, "SEGRET02", "segret02"},
        CodeCase{"derived_and_written_back", std::nullopt, sampleId, "3F9A2C7B", "3F9A2C7B"},
        CodeCase{"empty_setting_counts_as_absent", "", sampleId, "3F9A2C7B", "3F9A2C7B"},
        CodeCase{"wrong_length_setting_not_overwritten", "PC1", sampleId, "3F9A2C7B", "PC1"},
        CodeCase{"neither_present", std::nullopt, std::nullopt, "", std::nullopt},
        CodeCase{"empty_machine_id", std::nullopt, "", "", std::nullopt},
        CodeCase{"short_machine_id", std::nullopt, "3f9a2c7\n", "", std::nullopt},
        CodeCase{"uninitialized_machine_id", std::nullopt, "uninitialized\n", "", std::nullopt},
        CodeCase{"non_hex_inside_first_eight", std::nullopt, "3f9a-c7be01d4a8f\n", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalCode, UnwritableSettingsStillGiveTheDerivedCode)
{
    orv::test::TempHome home;
    // The settings folder does not exist and cannot be written: the code is derived all the same.
    home.setEnv("ORVANTO_ETC", (home.root() / "missing" / "etc").string());
    const auto idFile = home.root() / "machine-id";
    orv::test::writeFile(idFile, sampleId);
    EXPECT_EQ(readTerminalCode(idFile), "3F9A2C7B");
}

// --- CodTermSpooler ------------------------------------------------------------------------------------


TEST_F(SpoolerTable, LookupGivesTheSingleRowOrNothing)
{
    db.exec("INSERT INTO CodTermSpooler (CodTerminale, ComputerSpooler) VALUES ('PC000001', 'PC-SEGRETERIA'), "
            "('PC000002', 'A'), ('PC000002', 'B')");
    const TArTerminali list = makeTerminalList({{"PC000001", "Uno"}, {"PC000002", "Due"}, {"PC000003", "Tre"}});
    // The result lines up with the list by position. PC000002 has two rows and PC000003 has none;
    // both give an empty name, since neither points to a single computer.
    EXPECT_EQ(LeggiComputerSpooler(conn.get(), list), (TArComputerSpooler{"PC-SEGRETERIA", "", ""}));
}

TEST_F(SpoolerTable, ConfirmReplacesRowsAndClearedComputerLosesItsRow)
{
    db.exec("INSERT INTO CodTermSpooler (CodTerminale, ComputerSpooler) VALUES ('PC000001', 'VECCHIO'), "
            "('PC000002', 'STAMPA'), ('ALTRO001', 'ORFANO')");
    const TArTerminali list = makeTerminalList({{"PC000001", "Uno"}, {"PC000002", "Due"}, {"PC000003", "Tre"}});
    // The names are matched to the terminals by position, and the quotes in the last one test that
    // it reaches the table unchanged.
    SalvaComputerSpooler(conn.get(), list, {"NUOVO", "", "L'UFFICIO \"B\""});
    // ALTRO001 is not in the list and its row goes as well: saving replaces the whole table, not
    // just the rows of the listed terminals.
    EXPECT_EQ(spoolerRows(), (SpoolerRows{"PC000001=NUOVO", "PC000003=L'UFFICIO \"B\""}));
}

TEST_F(SpoolerTable, FailureMidwayKeepsTheOldRows)
{
    db.exec("INSERT INTO CodTermSpooler (CodTerminale, ComputerSpooler) VALUES ('PC000001', 'VECCHIO')");
    // The trigger accepts "NUOVO" and makes the insert of "GUASTO" fail, so the save breaks off
    // with part of its work done. The old row can survive only if removal and inserts share one
    // transaction that is rolled back.
    db.exec("CREATE TRIGGER RifiutaGuasto BEFORE INSERT ON CodTermSpooler FOR EACH ROW "
            "BEGIN IF NEW.ComputerSpooler = 'GUASTO' THEN "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'computer rifiutato'; END IF; END");
    const TArTerminali list = makeTerminalList({{"PC000001", "Uno"}, {"PC000002", "Due"}});
    EXPECT_THROW(SalvaComputerSpooler(conn.get(), list, {"NUOVO", "GUASTO"}), EMySqlError);
    EXPECT_EQ(spoolerRows(), (SpoolerRows{"PC000001=VECCHIO"}));
    // If the transaction stayed open, later statements on this connection would become part of it.
    EXPECT_FALSE(conn->inTransaction());
}

// --- Row editor rules ---------------------------------------------------------------------------------

struct RowCase {
    const char* name;
    TEditMode mode;
    // -1 for an insert; for an edit, the row being changed, whose own code does not count as a
    // duplicate.
    int index;
    const char* code;
    const char* descr;
    TTerminalCheck::Field field;  // None: stored
    const char* storedCode;       // the code stored (when None)
};

class TerminalRowRules : public ::testing::TestWithParam<RowCase> {};

TEST_P(TerminalRowRules, CheckThenStore)
{
    const RowCase& c = GetParam();
    TArTerminali list = makeTerminalList({{"PC000001", "Uno"}, {"PC000002", "Due"}});
    // Runs parallel to the list: element n is the computer of row n, so both must keep the same
    // length.
    TArComputerSpooler spoolers{"S1", ""};
    const TTerminalCheck check = CheckTerminalRow(list, c.mode, c.index, c.code, c.descr);
    ASSERT_EQ(check.field, c.field) << check.message;
    // A refused row ends the test here, with a message for the user; storing is tried only after a
    // check that found nothing.
    if (c.field != TTerminalCheck::Field::None) {
        EXPECT_FALSE(check.message.empty());
        return;
    }
    const int at = StoreTerminalRow(list, spoolers, c.mode, c.index, c.code, c.descr, "  PC-STAMPA  ");
    ASSERT_EQ(list.size(), spoolers.size());
    // An insert goes to the end: with two rows present the new one gets index 2. An edit stays
    // where it was.
    EXPECT_EQ(at, c.mode == TEditMode::Insert ? 2 : c.index);
    const auto row = static_cast<std::size_t>(at);
    EXPECT_EQ(list[row].codice(), c.storedCode);
    // The description is only trimmed, while the code is also put in upper case.
    EXPECT_EQ(list[row].descrizione(), orv::chars::trim(c.descr));
    EXPECT_EQ(spoolers[row], "PC-STAMPA");
}

using F = TTerminalCheck::Field;
// Codes are compared trimmed and in upper case, so "pc000001" collides with the first row. Editing
// row 1 may keep PC000002 but may not take PC000001. The length has to be exactly eight, hence the
// cases with seven and nine characters, and a description of blanks counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Rows, TerminalRowRules,
    ::testing::Values(
        RowCase{"lower_case_stored_upper", TEditMode::Insert, -1, "pc00000a", "Nuovo", F::None, "PC00000A"},
        RowCase{"code_trimmed", TEditMode::Insert, -1, "  PC000003 ", " Tre ", F::None, "PC000003"},
        RowCase{"edit_keeps_own_code", TEditMode::Edit, 1, "pc000002", "Due bis", F::None, "PC000002"},
        RowCase{"seven_characters", TEditMode::Insert, -1, "PC00000", "Sette", F::Codice, ""},
        RowCase{"nine_characters", TEditMode::Insert, -1, "PC0000001", "Nove", F::Codice, ""},
        RowCase{"duplicate_other_case", TEditMode::Insert, -1, "pc000001", "Doppio", F::Codice, ""},
        RowCase{"edit_onto_other_row", TEditMode::Edit, 1, "PC000001", "Doppio", F::Codice, ""},
        RowCase{"blank_description", TEditMode::Insert, -1, "PC000003", "   ", F::Descr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalRowRules, DuplicateTextNamesTheAssignButton)
{
    const TArTerminali list = makeTerminalList({{"PC000001", "Uno"}});
    const TTerminalCheck check = CheckTerminalRow(list, TEditMode::Insert, -1, "PC000001", "Uno");
    EXPECT_EQ(check.message,
              "Codice già utilizzato.\r\nE' probabile che si stia modificando la riga relativa ad un altro terminale."
              "\r\nSi consiglia infatti di modificare o inserire SOLTANTO la riga relativa a questo terminale \r\n"
              "utilizzando l'apposito pulsante \"Assegna il codice di questo terminale\".");
}

TEST(TerminalRowRules, DeleteMovesTheFollowingRowsUp)
{
    TArTerminali list = makeTerminalList({{"PC000001", "Uno"}, {"PC000002", "Due"}, {"PC000003", "Tre"}});
    TArComputerSpooler spoolers{"A", "B", "C"};
    // Both lists have to lose the same index; if only the terminals moved up, PC000003 would
    // inherit computer "B".
    DeleteTerminalRow(list, spoolers, 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].codice(), "PC000003");
    EXPECT_EQ(spoolers, (TArComputerSpooler{"A", "C"}));
}

// --- The exchange with the server ---------------------------------------------------------------------

const AnsiString adminOnly = "I terminali sono visualizzabili e modificabili solo con i diritti di Amministratore.";
const AnsiString busyText = "Operazione già in corso, attendere, prego.";
const AnsiString timeoutText = "Errore di timeout: il server non risponde.";
const AnsiString lostText = "Connessione con il server interrotta.";

class TerminalsExchange : public ServerFixture {
protected:
    void SetUp() override
    {
        // The entry refuses anyone else before it sends a request, so each test starts with the
        // rights and takes them away if needed.
        CurrUserIsAdmin = true;
        ParametriLocali.ConnectTimeoutMs = orv::test::patienceMs();
        // A fatal failure in SetUp keeps the test body from running without a connection.
        ASSERT_TRUE(connectPersistent(connection, sim));
    }
    void TearDown() override
    {
        // The two flags are globals that the next test in this process would inherit, so they are
        // put back; the timeout is set anew in SetUp.
        SrvDisconnectMain(connection);
        CurrUserIsAdmin = false;
        FatalErrorShown = false;
    }

    // Runs the entry with an editor that records what it was given and answers `confirm`, after
    // replacing the list with `edited` when set.
    void run(bool confirm = false, std::optional<AnsiString> edited = std::nullopt)
    {
        // The editor changes the list through the reference, and the entry sends it on only when
        // the lambda returns true. Recording comes first, so `shownLists` holds the list as it was
        // fetched.
        runTerminalsEntry(connection, [&, confirm, edited](AnsiString& listText) {
            shownLists.push_back(listText);
            if (edited)
                listText = *edited;
            return confirm;
        });
    }

    // Serves one fetch only.
    void seedServerList(const AnsiString& text)
    {
        SimScript s;
        s.answer.text = text;
        sim.scriptOnce("GET_TERM_LIST", s);
    }

    TSrvConnection connection;
    orv::test::MessageBoxRecorder boxes;
    std::vector<AnsiString> shownLists;
};

TEST_F(TerminalsExchange, ConfirmedListGoesBackWithTheClosingText)
{
    const AnsiString current = PackTerminalList(makeTerminalList({{"PC000001", "Segreteria"}}));
    const AnsiString edited = PackTerminalList(makeTerminalList({{"PC000001", "Segreteria"}, {"PC000002", "Perché"}}));
    seedServerList(current);
    run(true, edited);
    EXPECT_EQ(shownLists, (std::vector<AnsiString>{current}));
    const auto sets = sim.requests("SET_TERM_LIST");
    ASSERT_EQ(sets.size(), 1u);
    // The edited text must reach the server byte for byte, accented letters included.
    EXPECT_EQ(sets[0].payload, edited);
    EXPECT_EQ(sim.terminalList(), edited);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Per rendere effettive le modifiche apportate è necessario uscire e rientrare nel "
                                "programma " + orv::app::applicationTitle() +
                                    " dai terminali interessati dalle modifiche stesse.");
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Information);
}

TEST_F(TerminalsExchange, CancelledWindowSendsNothing)
{
    run(false);
    // An empty list is no error: the editor still opens, with an empty text.
    EXPECT_EQ(shownLists, (std::vector<AnsiString>{AnsiString()}));
    EXPECT_TRUE(sim.requests("SET_TERM_LIST").empty());
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(TerminalsExchange, TheOfficesTerminalsComeFromTheDatabaseUntilAListIsSet)
{
    db.exec("INSERT INTO CodTermSpooler (CodTerminale, ComputerSpooler) VALUES ('SEGRET01', 'PC-SEGRETERIA'),"
            " ('AMMIN002', 'PC-AMMINISTRAZIONE'), ('SEGRET01', 'PC-RISERVA')");
    run(false);
    // The two rows of SEGRET01 give one terminal, and the codes come in ascending order although
    // they were inserted otherwise. The table holds no descriptions, so those are empty.
    const AnsiString fromDatabase = PackTerminalList(makeTerminalList({{"AMMIN002", ""}, {"SEGRET01", ""}}));
    const AnsiString edited = PackTerminalList(makeTerminalList({{"SEGRET01", "Segreteria"}}));
    run(true, edited);
    run(false);
    // The first run cancels, so the second still sees the list built from the table; it confirms
    // the edit, and the third run gets the edited list.
    EXPECT_EQ(shownLists, (std::vector<AnsiString>{fromDatabase, fromDatabase, edited}));
}

TEST_F(TerminalsExchange, RefusedSetShowsTheServersText)
{
    SimScript refuse;
    refuse.answer.kind = Kind::Error;
    refuse.answer.text = "Lista rifiutata dal server.";
    sim.scriptOnce("SET_TERM_LIST", refuse);
    // Confirms the list as fetched. The server's refusal then takes the place of the closing text,
    // so only one box appears.
    run(true);
    EXPECT_EQ(boxes.textsUtf8(), (std::vector<std::string>{"Lista rifiutata dal server."}));
}

TEST_F(TerminalsExchange, NonAdministratorIsRefusedAndNothingIsSent)
{
    CurrUserIsAdmin = false;
    run(true);
    EXPECT_EQ(boxes.lastText(), adminOnly);
    EXPECT_EQ(boxes.shown().at(0).flags, MsgBoxFlags::Error);
    EXPECT_TRUE(shownLists.empty());
    // The connection already stands, so an empty request list shows that the rights are checked
    // before the fetch.
    EXPECT_TRUE(sim.requests().empty());
}

// How a "GET_TERM_LIST" that does not bring the list ends the exchange.
struct FetchFailure {
    const char* name;
    Kind kind;
    AnsiString shown;   // the message box, when it ends with one
    AnsiString raised;  // the error, when it ends with one
};

class FetchFailures : public TerminalsExchange, public ::testing::WithParamInterface<FetchFailure> {};

TEST_P(FetchFailures, EndWithoutTheWindowAndClearTheRunningMark)
{
    const FetchFailure& c = GetParam();
    SimScript s;
    s.answer.kind = c.kind;
    // The scripted text is the one expected in the box, so the server's words must arrive
    // unchanged.
    if (c.kind == Kind::Error)
        s.answer.text = c.shown;
    sim.scriptOnce("GET_TERM_LIST", s);
    if (c.kind == Kind::Silence)
        ParametriLocali.ConnectTimeoutMs = 400;  // only the answer that never comes waits briefly
    // An error answer is shown in a box and the entry returns normally; a timeout or a lost
    // connection leaves it as an exception, with no box.
    if (c.raised.empty())
        run(true);
    else
        expectRaises([&] { run(true); }, c.raised);
    // Without this the next fetch would also have only 400 ms.
    ParametriLocali.ConnectTimeoutMs = orv::test::patienceMs();
    EXPECT_TRUE(shownLists.empty());
    EXPECT_EQ(boxes.lastText(), c.shown);
    EXPECT_TRUE(sim.requests("SET_TERM_LIST").empty());

    // The running mark went with the failed exchange: the next one starts.
    boxes.clear();
    // Only a dropped connection has to be made again; after an error answer or a timeout the same
    // one serves the next exchange.
    if (c.kind == Kind::Drop) {
        AnsiString error;
        ASSERT_TRUE(SrvConnectMain(orv::test::patienceMs(), connection, error)) << error;
    }
    run(false);
    EXPECT_EQ(shownLists.size(), 1u);
    // A mark left behind would have brought up the busy text instead of the list.
    EXPECT_EQ(boxes.count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FetchFailures,
    ::testing::Values(FetchFailure{"error_answer_shows_its_text", Kind::Error, "Server occupato: riprovare.", ""},
                      FetchFailure{"silence_times_out", Kind::Silence, "", timeoutText},
                      FetchFailure{"dropped_connection", Kind::Drop, "", lostText}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalsExchange, SecondStartDuringTheWaitIsRefused)
{
    SimScript slow;
    // The answer takes 200 ms and the timer fires after 50, which puts the second start inside the
    // wait of the first.
    slow.answer.delayMs = 200;
    sim.scriptOnce("GET_TERM_LIST", slow);
    // Set up before the first run, which does not return until its exchange is over. The timer can
    // fire only because that wait goes on handling Qt events, so the second start runs nested
    // inside it.
    QTimer::singleShot(50, [this] { run(true); });
    run(false);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), busyText);
    EXPECT_EQ(shownLists.size(), 1u);
    // The refused start sent no request and opened no editor, and the first exchange still
    // finished normally.
    EXPECT_EQ(sim.requests("GET_TERM_LIST").size(), 1u);
}

TEST_F(TerminalsExchange, FatalErrorEndsTheWaitQuietly)
{
    SimScript s;
    s.answer.kind = Kind::Silence;
    sim.scriptOnce("GET_TERM_LIST", s);
    // The server stays silent and the timeout is the long one, so it is this flag that ends the
    // wait after about 50 ms.
    QTimer::singleShot(50, [] { FatalErrorShown = true; });
    // Unlike a timeout, this end raises nothing: an exception here would fail the test. The
    // confirming editor is not reached.
    run(true);
    EXPECT_TRUE(shownLists.empty());
    EXPECT_EQ(boxes.count(), 0u);
}

} // namespace
