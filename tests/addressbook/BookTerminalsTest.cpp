// Two users on one address book at the same moment, each a process of its own: one edits while the
// other deletes what the first one's window still shows. No row may be left pointing at nothing.
#include "ContattoEdit.h"
#include "RubricaEditing.h"
#include "RubricaModifiche.h"

#include "AddressBookOffice.h"
#include "MySqlLayer.h"
#include "TestClient.h"
#include "Terminals.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace orv::test;

// Each round has its list (100 + round), its group (500 + round) with contact 1000 + round, and
// contact 2000 + round outside every group; list 99 stays throughout.
constexpr int bookRounds = 30;
constexpr std::int32_t lastingList = 99;

std::int32_t roundList(int round) { return 100 + round; }
std::int32_t roundGroup(int round) { return 500 + round; }
std::int32_t groupContact(int round) { return 1000 + round; }
std::int32_t looseContact(int round) { return 2000 + round; }

void fillSharedBook(TestDatabase& db)
{
    addBook(db, 1, "Clienti");
    db.exec("INSERT INTO ListeDistr (ID, IDRubrica, Nome) VALUES (99, 1, 'Sempre');"
            "UPDATE Sistema SET LastID_Contatti = 10000");
    for (int round = 1; round <= bookRounds; ++round) {
        const std::string n = std::to_string(round);
        db.exec("INSERT INTO ListeDistr (ID, IDRubrica, Nome) VALUES (" + std::to_string(roundList(round)) +
                ", 1, 'Lista " + n + "')");
        addGroup(db, roundGroup(round), 1, "Gruppo " + n);
        addContact(db, {.id = groupContact(round), .group = roundGroup(round), .nome = "Rossi " + n, .ragSoc = "Rossi"});
        addContact(db, {.id = looseContact(round), .nome = "Bianchi " + n, .ragSoc = "Bianchi"});
    }
}

// Runs one change of the editing user: a row deleted meanwhile is what the other user may cause,
// and the user is told so.
template <typename F>
void editUnlessGone(int& refused, F change)
{
    try {
        change();
    } catch (const EOrvanto& e) {
        if (std::string(e.what()).find(" da un altro utente.") == std::string::npos)
            throw;
        ++refused;
    }
}

ORV_TERMINAL_ROUTINE(EditSharedBook)
{
    const auto conn = connectTerminal(terminal);
    int refused = 0;
    for (int round = 1; round <= bookRounds; ++round) {
        terminal.step();
        editUnlessGone(refused, [&] { AddElementiToLista(conn.get(), roundList(round), EleContatto, {looseContact(round)}); });

        terminal.step();
        editUnlessGone(refused, [&] {
            TContattoSalvataggio save;
            save.Modifica = true;
            save.ID = groupContact(round);
            save.Dati.Nome = "Rossi Mario";
            save.NomeCaricato = save.Dati.Nome;
            save.RecapitiCambiati = true;
            save.Liste[ListaRecapiti::EMails] = {{TipoRecapito::EMail, "mario@rossi.it", "", true, false}};
            (void)SalvaContatto(conn.get(), save);
        });

        terminal.step();
        editUnlessGone(refused, [&] {
            TContattoSalvataggio save;
            save.IDRubrica = 1;
            save.IDGruppo = roundGroup(round);
            save.Dati.Nome = "Verdi " + std::to_string(round);
            save.NomeCaricato = save.Dati.Nome;
            (void)SalvaContatto(conn.get(), save);
        });

        terminal.step();
        editUnlessGone(refused, [&] { AddElementiToLista(conn.get(), lastingList, EleContatto, {groupContact(round)}); });
        editUnlessGone(refused, [&] { AddElementiToLista(conn.get(), lastingList, EleGruppo, {roundGroup(round)}); });
    }
    (void)refused;
}

ORV_TERMINAL_ROUTINE(DeleteFromSharedBook)
{
    const auto conn = connectTerminal(terminal);
    for (int round = 1; round <= bookRounds; ++round) {
        terminal.step();
        (void)EliminaLista(conn.get(), roundList(round));

        terminal.step();
        EliminaContatti(conn.get(), {groupContact(round)});

        terminal.step();
        (void)EliminaGruppo(conn.get(), roundGroup(round));

        terminal.step();
        EliminaContatti(conn.get(), {groupContact(round)});
        (void)EliminaGruppo(conn.get(), roundGroup(round));
    }
}

TEST(BookTerminals, EditsRacingDeletionsLeaveNoRowPointingAtNothing)
{
    TestDatabase db;
    fillSharedBook(db);

    expectTerminalsClean(runTerminals(db, {"EditSharedBook", "DeleteFromSharedBook"}));

    struct Orphans {
        const char* what;
        const char* select;
    };
    const Orphans orphans[] = {
        {"members of deleted lists", "SELECT e.IDLista FROM ListeDistrEle e LEFT JOIN ListeDistr l ON l.ID = e.IDLista "
                                     "WHERE l.ID IS NULL"},
        {"members that are deleted contacts", "SELECT e.IDEle FROM ListeDistrEle e LEFT JOIN Contatti c ON "
                                              "c.ID = e.IDEle WHERE e.TipoEle = 'C' AND c.ID IS NULL"},
        {"members that are deleted groups", "SELECT e.IDEle FROM ListeDistrEle e LEFT JOIN Gruppi g ON "
                                            "g.ID = e.IDEle WHERE e.TipoEle = 'G' AND g.ID IS NULL"},
        {"addresses of deleted contacts", "SELECT r.IDContatto FROM Recapiti r LEFT JOIN Contatti c ON "
                                          "c.ID = r.IDContatto WHERE c.ID IS NULL"},
        {"contacts in deleted groups", "SELECT c.ID FROM Contatti c LEFT JOIN Gruppi g ON g.ID = c.IDGruppo "
                                       "WHERE c.IDGruppo > 0 AND g.ID IS NULL"},
    };
    for (const Orphans& o : orphans)
        EXPECT_EQ(db.scalar(std::string("SELECT COUNT(*) FROM (") + o.select + ") AS Found"), "0") << o.what;
}

// --- The order of row locks ------------------------------------------------------------------------
//
// Every editing routine takes books, groups, lists and contacts in that order. Seen from outside:
// while a routine waits for a row another workstation holds, it holds no row of a kind that comes
// later. One terminal holds the row and waits until the routine runs its statement on that table
// (which cannot end while the row is held, so every earlier statement of the routine is done and
// no later one has begun); it then tries, on a second connection and without waiting, to lock the
// later row. The routine runs in the other terminal.

// Book 1 with group 501 (contact 1001 in it), list 99 and contact 2001 outside every group; book 2
// with group 601 and list 199.
void fillOrderBook(TestDatabase& db)
{
    addBook(db, 1, "Clienti");
    addBook(db, 2, "Fornitori");
    addGroup(db, 501, 1, "Gruppo");
    addGroup(db, 601, 2, "Gruppo fornitori");
    db.exec("INSERT INTO ListeDistr (ID, IDRubrica, Nome) VALUES (99, 1, 'Lista'), (199, 2, 'Lista fornitori')");
    addContact(db, {.id = 1001, .group = 501, .nome = "Rossi", .ragSoc = "Rossi"});
    addContact(db, {.id = 2001, .nome = "Bianchi", .ragSoc = "Bianchi"});
}

// Holds row `id` of `table` until a statement of another connection reads that table, then locks
// the row `later` selects on a connection of its own without waiting: a failure names the row that
// the routine held out of order.
void holdAndProbe(TerminalContext& terminal, const std::string& table, int id, const std::string& later)
{
    const auto holder = connectTerminal(terminal);
    const auto prober = connectTerminal(terminal);
    TMySQLTransaction held(holder.get());
    if (CountRows(holder.get(), "SELECT ID FROM " + table + " WHERE ID = " + std::to_string(id) + " FOR UPDATE") != 1)
        throw std::runtime_error("nothing to hold in " + table);
    terminal.step();
    // The account's own connections are listed without further rights.
    const bool waiting = waitUntil([&] {
        return CountRows(holder.get(), "SELECT ID FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND ID <> "
                                       "CONNECTION_ID() AND INFO LIKE '%FROM " + table + " %'") > 0;
    });
    if (!waiting)
        throw std::runtime_error("the routine never read " + table);
    TMySQLTransaction probe(prober.get());
    try {
        (void)CountRows(prober.get(), later + " FOR UPDATE NOWAIT");
    } catch (const EMySqlError& e) {
        throw std::runtime_error("while waiting for " + table + " the routine held " + later + ": " + e.what());
    }
}

ORV_TERMINAL_ROUTINE(HoldGroupProbeList)
{
    holdAndProbe(terminal, "Gruppi", 501, "SELECT ID FROM ListeDistr WHERE ID = 99");
}

ORV_TERMINAL_ROUTINE(HoldListProbeContact)
{
    holdAndProbe(terminal, "ListeDistr", 99, "SELECT ID FROM Contatti WHERE ID = 2001");
}

ORV_TERMINAL_ROUTINE(HoldGroupProbeContact)
{
    holdAndProbe(terminal, "Gruppi", 501, "SELECT ID FROM Contatti WHERE ID = 2001");
}

ORV_TERMINAL_ROUTINE(HoldBookGroupProbeBookList)
{
    holdAndProbe(terminal, "Gruppi", 601, "SELECT ID FROM ListeDistr WHERE ID = 199");
}

ORV_TERMINAL_ROUTINE(AddGroupToList)
{
    const auto conn = connectTerminal(terminal);
    terminal.step();
    AddElementiToLista(conn.get(), 99, EleGruppo, {501});
}

ORV_TERMINAL_ROUTINE(AddContactToList)
{
    const auto conn = connectTerminal(terminal);
    terminal.step();
    AddElementiToLista(conn.get(), 99, EleContatto, {2001});
}

ORV_TERMINAL_ROUTINE(MoveContactIntoGroup)
{
    const auto conn = connectTerminal(terminal);
    terminal.step();
    if (!SpostaContattiInRubrica(conn.get(), {2001}, 1, 501, false))
        throw std::runtime_error("the group was not found");
}

ORV_TERMINAL_ROUTINE(DeleteBookWithAGroup)
{
    const auto conn = connectTerminal(terminal);
    terminal.step();
    if (EliminaRubrica(conn.get(), 2))
        throw std::runtime_error("a book holding a group and a list was deleted");
}

struct OrderCase {
    const char* name;
    const char* routine;
    const char* holder;
};

class LockOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(LockOrder, AWaitingRoutineHoldsNoRowOfALaterKind)
{
    TestDatabase db;
    fillOrderBook(db);
    expectTerminalsClean(runTerminals(db, {GetParam().holder, GetParam().routine}));
}

INSTANTIATE_TEST_SUITE_P(
    Routines, LockOrder,
    ::testing::Values(OrderCase{"group_added_to_list", "AddGroupToList", "HoldGroupProbeList"},
                      OrderCase{"contact_added_to_list", "AddContactToList", "HoldListProbeContact"},
                      OrderCase{"contact_moved_into_group", "MoveContactIntoGroup", "HoldGroupProbeContact"},
                      OrderCase{"book_deleted", "DeleteBookWithAGroup", "HoldBookGroupProbeBookList"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
