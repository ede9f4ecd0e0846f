// Two users on one address book at the same moment, each a process of its own: one edits while the
// other deletes what the first one's window still shows. No row may be left pointing at nothing.
#include "ContattoEdit.h"
#include "RubricaEditing.h"
#include "RubricaModifiche.h"

#include "AddressBookOffice.h"
#include "MySqlLayer.h"
#include "TestClient.h"
#include "Terminals.h"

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

} // namespace
