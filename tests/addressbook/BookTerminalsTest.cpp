// Two users on one address book at the same moment, each a process of its own: one edits while the
// other deletes what the first one's window still shows. No row may be left pointing at nothing.
#include "ContattoEdit.h"
#include "RubricaEditing.h"
#include "RubricaExchange.h"
#include "RubricaModifiche.h"

#include "AddressBookOffice.h"
#include "HoldingTerminal.h"
#include "MySqlLayer.h"
#include "TestClient.h"
#include "Terminals.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

// No row of the address book points at a row that is gone.
void expectNoOrphans(TestDatabase& db)
{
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
        {"groups of deleted books", "SELECT g.ID FROM Gruppi g LEFT JOIN Rubriche r ON r.ID = g.IDRubrica "
                                    "WHERE r.ID IS NULL"},
        {"lists of deleted books", "SELECT l.ID FROM ListeDistr l LEFT JOIN Rubriche r ON r.ID = l.IDRubrica "
                                   "WHERE r.ID IS NULL"},
        {"contacts of deleted books", "SELECT c.ID FROM Contatti c LEFT JOIN Rubriche r ON r.ID = c.IDRubrica "
                                      "WHERE r.ID IS NULL"},
        {"persons of deleted companies", "SELECT p.ID FROM Contatti p LEFT JOIN Contatti s ON s.ID = p.IDSocieta "
                                         "WHERE p.IDSocieta > 0 AND s.ID IS NULL"},
    };
    for (const Orphans& o : orphans)
        EXPECT_EQ(db.scalar(std::string("SELECT COUNT(*) FROM (") + o.select + ") AS Found"), "0") << o.what;
}

TEST(BookTerminals, EditsRacingDeletionsLeaveNoRowPointingAtNothing)
{
    TestDatabase db;
    fillSharedBook(db);

    expectTerminalsClean(runTerminals(db, {"EditSharedBook", "DeleteFromSharedBook"}));
    expectNoOrphans(db);
}

// --- Deletions at once ------------------------------------------------------------------------------
//
// One workstation adds groups to lists while a second deletes groups and lists of the same book
// and a third deletes books, as the tree's Elimina does, round after round. The server may still
// turn a change away now and then (it is repeated, and told only when the repeats run out); the
// program never ends over it and no row is left pointing at nothing.

constexpr int deletionRounds = 40;

// Book 1 holds, for each round r, list 100 + 2r that groups are added to and empty list 101 + 2r
// that is deleted, group 500 + 2r that is added and group 501 + 2r that is added and deleted;
// books 2 + r are empty and deleted.
std::int32_t fillList(int r) { return 100 + 2 * r; }
std::int32_t goneList(int r) { return 101 + 2 * r; }
std::int32_t keptGroup(int r) { return 500 + 2 * r; }
std::int32_t goneGroup(int r) { return 501 + 2 * r; }
std::int32_t goneBook(int r) { return 2 + r; }

void fillDeletionBook(TestDatabase& db)
{
    addBook(db, 1, "Clienti");
    for (int r = 1; r <= deletionRounds; ++r) {
        const std::string n = std::to_string(r);
        db.exec("INSERT INTO ListeDistr (ID, IDRubrica, Nome) VALUES (" + std::to_string(fillList(r)) +
                ", 1, 'Da riempire " + n + "'), (" + std::to_string(goneList(r)) + ", 1, 'Da eliminare " + n + "')");
        // The group deleted in a round comes first in the book by name, where a check of the book
        // begins: "A 001" before "A 002" before every "Z".
        addGroup(db, keptGroup(r), 1, "Z " + n);
        addGroup(db, goneGroup(r), 1, std::string("A ") + (r < 10 ? "00" : "0") + n);
        addBook(db, goneBook(r), "Vuota " + n);
    }
    addContact(db, {.id = 9000, .nome = "Rossi", .ragSoc = "Rossi"});
}

// Runs one change as a window does: what another workstation deleted meanwhile, or a change the
// server kept turning away, is told to the user and the work goes on; anything else ends the
// terminal (the program would have ended).
template <typename F>
void toldOrDone(int& told, F change)
{
    try {
        change();
    } catch (const ERigaEliminata&) {
        ++told;
    } catch (const EMySqlRefused&) {
        ++told;
    }
}

ORV_TERMINAL_ROUTINE(AddGroupsToLists)
{
    const auto conn = connectTerminal(terminal);
    int told = 0;
    for (int r = 1; r <= deletionRounds; ++r) {
        terminal.step();
        toldOrDone(told, [&] { AddElementiToLista(conn.get(), fillList(r), EleGruppo, {keptGroup(r)}); });
        toldOrDone(told, [&] { AddElementiToLista(conn.get(), fillList(r), EleGruppo, {goneGroup(r)}); });
        toldOrDone(told, [&] { AddElementiToLista(conn.get(), fillList(r), EleContatto, {9000}); });
        if (r > 1)
            toldOrDone(told, [&] { AddElementiToLista(conn.get(), fillList(r - 1), EleGruppo, {keptGroup(r)}); });
    }
}

ORV_TERMINAL_ROUTINE(DeleteGroupsAndLists)
{
    const auto conn = connectTerminal(terminal);
    int told = 0;
    for (int r = 1; r <= deletionRounds; ++r) {
        terminal.step();
        toldOrDone(told, [&] {
            if (GruppoVuoto(conn.get(), goneGroup(r)))
                (void)EliminaGruppo(conn.get(), goneGroup(r));
        });
        toldOrDone(told, [&] {
            if (ListaVuota(conn.get(), goneList(r)))
                (void)EliminaLista(conn.get(), goneList(r));
        });
        if (r > 1)
            toldOrDone(told, [&] { TogliGruppoDaLista(conn.get(), keptGroup(r), fillList(r - 1)); });
    }
}

ORV_TERMINAL_ROUTINE(DeleteBooks)
{
    const auto conn = connectTerminal(terminal);
    int told = 0;
    for (int r = 1; r <= deletionRounds; ++r) {
        terminal.step();
        for (int again = 0; again < 3; ++again)
            toldOrDone(told, [&] {
                if (EliminaRubrica(conn.get(), 1))
                    throw std::runtime_error("a book holding groups and lists was deleted");
            });
        toldOrDone(told, [&] { (void)EliminaRubrica(conn.get(), goneBook(r)); });
    }
}

TEST(BookTerminals, DeletionsAtOnceNeverEndTheProgramNorLeaveOrphans)
{
    TestDatabase db;
    fillDeletionBook(db);

    expectTerminalsClean(runTerminals(db, {"AddGroupsToLists", "DeleteGroupsAndLists", "DeleteBooks"}));
    expectNoOrphans(db);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Rubriche"), "1");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ListeDistr WHERE ID = " + std::to_string(fillList(deletionRounds))), "1");
}

// --- An import into a book deleted meanwhile -------------------------------------------------------
//
// One workstation imports another mail program's book (contacts, a group of contacts, a list) into
// an empty book while a second deletes that book, as the tree's Elimina does. Either the deletion
// finds the book no longer empty, or it goes first and the import stores nothing and says why: no
// contact, group or list is left in a deleted book, and a book that stays holds the whole import.

constexpr int importRounds = 40;
constexpr int importedLoose = 20;
constexpr int importedInGroup = 10;
std::int32_t importBook(int r) { return 10 + r; }

void fillImportBooks(TestDatabase& db)
{
    for (int r = 1; r <= importRounds; ++r)
        addBook(db, importBook(r), "Importata " + std::to_string(r));
}

TArRubrica bookToImport(int r)
{
    const auto contact = [&](const std::string& name) {
        TArContattiEle c;
        c.Nome = name + " " + std::to_string(r);
        c.EMail = {"x" + std::to_string(r) + "@" + name + ".example"};
        return c;
    };
    TArRubrica book;
    for (int i = 0; i < importedLoose; ++i)
        book.Contatti.push_back(contact("rossi" + std::to_string(i)));
    TArGruppiEle group;
    group.Nome = "Fornitori";
    for (int i = 0; i < importedInGroup; ++i)
        group.Contatti.push_back(contact("verdi" + std::to_string(i)));
    book.Gruppi.push_back(group);
    TArListeDistrEle list;
    list.Lista.Nome = "Natale";
    list.Lista.IsLista = true;
    book.Liste.push_back(list);
    return book;
}

ORV_TERMINAL_ROUTINE(ImportIntoBooks)
{
    const auto conn = connectTerminal(terminal);
    for (int r = 1; r <= importRounds; ++r) {
        terminal.step();
        TArRubrica book = bookToImport(r);
        const TImportResult result = ImportRubricaEsterna(conn.get(), book, importBook(r));
        if (!result.Errore.empty() && result.Errore != RigaRubricaInfo(TRigaRubrica::Rubrica).Eliminata)
            throw std::runtime_error("round " + std::to_string(r) + ": " + result.Errore);
    }
}

ORV_TERMINAL_ROUTINE(DeleteImportBooks)
{
    const auto conn = connectTerminal(terminal);
    int told = 0;
    for (int r = 1; r <= importRounds; ++r) {
        terminal.step();
        toldOrDone(told, [&] { (void)EliminaRubrica(conn.get(), importBook(r)); });
    }
}

TEST(BookTerminals, AnImportIntoABookDeletedMeanwhileLeavesNothingInIt)
{
    TestDatabase db;
    fillImportBooks(db);
    expectTerminalsClean(runTerminals(db, {"ImportIntoBooks", "DeleteImportBooks"}));
    expectNoOrphans(db);
    for (int r = 1; r <= importRounds; ++r) {
        const std::string book = std::to_string(importBook(r));
        const bool kept = db.scalar("SELECT COUNT(*) FROM Rubriche WHERE ID = " + book) == "1";
        const std::string whole = std::to_string(importedLoose + importedInGroup) + "/1/1";
        EXPECT_EQ(db.scalar("SELECT CONCAT((SELECT COUNT(*) FROM Contatti WHERE IDRubrica = " + book +
                            "), '/', (SELECT COUNT(*) FROM Gruppi WHERE IDRubrica = " + book +
                            "), '/', (SELECT COUNT(*) FROM ListeDistr WHERE IDRubrica = " + book + "))"),
                  kept ? whole : "0/0/0")
            << "round " << r;
    }
}

// --- An import beside deletions of the book's contacts --------------------------------------------
//
// One workstation imports another mail program's book whose list names every contact it holds,
// while a second deletes the contacts of that book as fast as they appear, until the import is
// done. A list member is never left pointing at a contact that is gone.

constexpr int memberRounds = 30;
constexpr int listedContacts = 40;
std::int32_t memberBook(int r) { return 200 + r; }
constexpr const char* importDone = "Importazione finita";

TArRubrica listedBook(int r)
{
    TArRubrica book;
    TArListeDistrEle list;
    list.Lista.Nome = "Tutti";
    list.Lista.IsLista = true;
    for (int i = 0; i < listedContacts; ++i) {
        TArContattiEle c;
        c.Nome = "Elenco " + std::to_string(r) + "." + std::to_string(i);
        c.EMail = {"e" + std::to_string(i) + "@round" + std::to_string(r) + ".example"};
        book.Contatti.push_back(c);
        TArContattiEle member;
        member.LinkContatto = i + 1;
        list.Membri.push_back(member);
    }
    book.Liste.push_back(list);
    return book;
}

ORV_TERMINAL_ROUTINE(ImportListedBooks)
{
    const auto conn = connectTerminal(terminal);
    int whole = 0;
    for (int r = 1; r <= memberRounds; ++r) {
        terminal.step();
        TArRubrica book = listedBook(r);
        const TImportResult result = ImportRubricaEsterna(conn.get(), book, memberBook(r));
        if (result.Errore.empty())
            ++whole;
        else if (result.Errore != ModificaNonFatta)
            throw std::runtime_error("round " + std::to_string(r) + ": " + result.Errore);
        RinominaRiga(conn.get(), TRigaRubrica::Rubrica, memberBook(r), importDone);
    }
    if (whole == 0)
        throw std::runtime_error("no import ran to its end");
}

ORV_TERMINAL_ROUTINE(DeleteListedContacts)
{
    const auto conn = connectTerminal(terminal);
    int told = 0;
    for (int r = 1; r <= memberRounds; ++r) {
        terminal.step();
        const std::string book = std::to_string(memberBook(r));
        const bool done = waitUntil([&] {
            std::vector<std::int32_t> ids;
            const auto res = BXMySQLQuery(conn.get(), "SELECT ID FROM Contatti WHERE IDRubrica = " + book,
                                          KeepResult::Yes);
            for (; res && !res->eof(); res->next())
                ids.push_back(FieldAsInteger(res, "ID"));
            if (!ids.empty())
                toldOrDone(told, [&] { EliminaContatti(conn.get(), ids); });
            return LeggiNomeRiga(conn.get(), TRigaRubrica::Rubrica, memberBook(r)) == AnsiString(importDone);
        });
        if (!done)
            throw std::runtime_error("round " + std::to_string(r) + ": the import did not end");
    }
}

TEST(BookTerminals, AnImportBesideDeletionsOfItsContactsLeavesNoMemberOfAGoneContact)
{
    TestDatabase db;
    for (int r = 1; r <= memberRounds; ++r)
        addBook(db, memberBook(r), "Elenco " + std::to_string(r));
    expectTerminalsClean(runTerminals(db, {"ImportListedBooks", "DeleteListedContacts"}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ListeDistrEle e LEFT JOIN Contatti c ON c.ID = e.IDEle "
                        "WHERE e.TipoEle = 'C' AND c.ID IS NULL"),
              "0");
    expectNoOrphans(db);
}

// --- A company deleted while its persons are edited -----------------------------------------------
//
// The editors of persons were opened while their companies existed; the companies are deleted
// while the editors save. A person saved after its company went keeps the company's name and no
// link, and the user is told.

constexpr int companyRounds = 40;
std::int32_t company(int r) { return 3000 + r; }
std::int32_t person(int r) { return 4000 + r; }
std::string companyName(int r) { return "Societa " + std::to_string(r); }

void fillCompanies(TestDatabase& db)
{
    addBook(db, 1, "Clienti");
    for (int r = 1; r <= companyRounds; ++r) {
        addContact(db, {.id = company(r), .kind = 'X', .nome = companyName(r), .ragSoc = companyName(r)});
        addContact(db, {.id = person(r), .nome = "Persona " + std::to_string(r), .ragSoc = "Persona", .societa = company(r)});
    }
}

ORV_TERMINAL_ROUTINE(SavePersonsOfCompanies)
{
    const auto conn = connectTerminal(terminal);
    std::vector<TContattoDati> opened;
    for (int r = 1; r <= companyRounds; ++r) {
        const std::optional<TContattoDati> d = LoadContattoDati(conn.get(), person(r));
        if (!d || d->IDSocieta != company(r))
            throw std::runtime_error("person " + std::to_string(r) + " not linked at opening");
        opened.push_back(*d);
    }
    for (int r = 1; r <= companyRounds; ++r) {
        terminal.step();
        TContattoSalvataggio save;
        save.Modifica = true;
        save.ID = person(r);
        save.Dati = opened[static_cast<std::size_t>(r - 1)];
        save.NomeCaricato = save.Dati.Nome;
        save.Dati.Ufficio = "Acquisti";
        // Told only when the company was gone: a save that went first is unlinked by the deletion.
        const TContattoSalvato saved = SalvaContatto(conn.get(), save);
        if (!saved.Avviso.empty() && saved.Avviso != AvvisoSocietaEliminata(companyName(r)))
            throw std::runtime_error("round " + std::to_string(r) + ": notice " + saved.Avviso);
    }
}

ORV_TERMINAL_ROUTINE(DeleteCompanies)
{
    const auto conn = connectTerminal(terminal);
    for (int r = 1; r <= companyRounds; ++r) {
        terminal.step();
        EliminaContatti(conn.get(), {company(r)});
    }
}

TEST(BookTerminals, APersonSavedAfterItsCompanyWentKeepsTheNameAndNoLink)
{
    TestDatabase db;
    fillCompanies(db);
    expectTerminalsClean(runTerminals(db, {"SavePersonsOfCompanies", "DeleteCompanies"}));
    expectNoOrphans(db);
    for (int r = 1; r <= companyRounds; ++r)
        EXPECT_EQ(db.scalar("SELECT CONCAT(IDSocieta, '/', NomeSocieta, '/', Ufficio) FROM Contatti WHERE ID = " +
                            std::to_string(person(r))),
                  "0/" + companyName(r) + "/Acquisti")
            << r;
}

// --- The order of row locks ------------------------------------------------------------------------
//
// Every editing routine takes books, groups, lists and contacts in that order, and every deletion
// under a book takes the book first. Seen from outside:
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

ORV_TERMINAL_ROUTINE(HoldBookProbeGroup)
{
    holdAndProbe(terminal, "Rubriche", 1, "SELECT ID FROM Gruppi WHERE ID = 501");
}

ORV_TERMINAL_ROUTINE(HoldBookProbeList)
{
    holdAndProbe(terminal, "Rubriche", 1, "SELECT ID FROM ListeDistr WHERE ID = 99");
}

ORV_TERMINAL_ROUTINE(HoldBookProbeContact)
{
    holdAndProbe(terminal, "Rubriche", 1, "SELECT ID FROM Contatti WHERE ID = 2001");
}

ORV_TERMINAL_ROUTINE(HoldOtherBookProbeItsGroup)
{
    holdAndProbe(terminal, "Rubriche", 2, "SELECT ID FROM Gruppi WHERE ID = 601");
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

ORV_TERMINAL_ROUTINE(DeleteGroupWithAContact)
{
    const auto conn = connectTerminal(terminal);
    terminal.step();
    if (EliminaGruppo(conn.get(), 501))
        throw std::runtime_error("a group holding a contact was deleted");
}

ORV_TERMINAL_ROUTINE(DeleteEmptyList)
{
    const auto conn = connectTerminal(terminal);
    terminal.step();
    if (!EliminaLista(conn.get(), 99))
        throw std::runtime_error("an empty list was refused");
}

ORV_TERMINAL_ROUTINE(DeleteLooseContact)
{
    const auto conn = connectTerminal(terminal);
    terminal.step();
    EliminaContatti(conn.get(), {2001});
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
                      OrderCase{"book_deleted", "DeleteBookWithAGroup", "HoldOtherBookProbeItsGroup"},
                      OrderCase{"group_deleted", "DeleteGroupWithAContact", "HoldBookProbeGroup"},
                      OrderCase{"list_deleted", "DeleteEmptyList", "HoldBookProbeList"},
                      OrderCase{"contact_deleted", "DeleteLooseContact", "HoldBookProbeContact"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A lock wait that runs out -----------------------------------------------------------------------
//
// One workstation holds a list (stopped inside a change of its own) while another deletes it on a
// connection that waits one second: the deletion is told as not made, the list stays, and once the
// row is free the same deletion goes through.

ORV_TERMINAL_ROUTINE(HoldListUntilTold)
{
    const auto holder = connectTerminal(terminal);
    {
        TMySQLTransaction held(holder.get());
        if (CountRows(holder.get(), "SELECT ID FROM ListeDistr WHERE ID = 99 FOR UPDATE") != 1)
            throw std::runtime_error("no list to hold");
        terminal.step();   // held
        terminal.step();   // the other workstation was told
    }
    terminal.step();   // let go
}

ORV_TERMINAL_ROUTINE(DeleteHeldList)
{
    const auto conn = connectTerminal(terminal);
    BXMySQLQuery(conn.get(), "SET SESSION innodb_lock_wait_timeout = 1");
    terminal.step();
    try {
        (void)EliminaLista(conn.get(), 99);
        throw std::runtime_error("a held list was deleted");
    } catch (const EMySqlRefused& e) {
        if (std::string(e.what()) != ModificaNonFatta)
            throw std::runtime_error(std::string("told otherwise: ") + e.what());
    }
    if (CountRows(conn.get(), "SELECT ID FROM ListeDistr WHERE ID = 99") != 1)
        throw std::runtime_error("the list went although the deletion was told as not made");
    terminal.step();
    terminal.step();
    BXMySQLQuery(conn.get(), "SET SESSION innodb_lock_wait_timeout = DEFAULT");
    if (!EliminaLista(conn.get(), 99))
        throw std::runtime_error("the empty list was refused");
}

TEST(BookTerminals, ALockWaitThatRunsOutIsToldAndTheWorkGoesOn)
{
    TestDatabase db;
    fillOrderBook(db);
    expectTerminalsClean(runTerminals(db, {"HoldListUntilTold", "DeleteHeldList"}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ListeDistr WHERE ID = 99"), "0");
}

// --- A deletion behind a workstation that holds the contact -------------------------------------------
//
// One workstation stops inside a change that holds a contact; another deletes that contact. The
// deletion waits no longer than its bound (with its one repeat): it is told as not made while the
// holder still holds, and the contact keeps its addresses and its place in the list.

ORV_TERMINAL_ROUTINE(HoldTheContact)
{
    holdUntilTold(terminal, "SELECT ID FROM Contatti WHERE ID = 2001 FOR UPDATE", 1);
}

ORV_TERMINAL_ROUTINE(DeleteTheHeldContact)
{
    LockWaitBounds().interactive = std::chrono::seconds(1);
    const auto conn = connectTerminal(terminal);
    terminal.step();
    try {
        EliminaContatti(conn.get(), {2001});
        throw std::runtime_error("a held contact was deleted");
    } catch (const EMySqlRefused& e) {
        if (std::string(e.what()) != ModificaNonFatta)
            throw std::runtime_error(std::string("told otherwise: ") + e.what());
    }
    if (conn->inTransaction())
        throw std::runtime_error("the refused deletion left its transaction open");
    tellHolder(conn.get(), terminal);
}

TEST(BookTerminals, ADeletionBehindAHeldContactIsToldWithinItsWaitAndLeavesItWhole)
{
    TestDatabase db;
    fillOrderBook(db);
    addRecapito(db, 2001, ' ', 5, "bianchi@esempio.it");
    db.exec("INSERT INTO ListeDistrEle (IDLista, IDEle, TipoEle) VALUES (99, 2001, 'C')");
    db.exec(toldTableStatement);

    expectTerminalsClean(runTerminals(db, {"HoldTheContact", "DeleteTheHeldContact"}));

    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Contatti WHERE ID = 2001"), "1");
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(Recapito) FROM Recapiti WHERE IDContatto = 2001"), "bianchi@esempio.it");
    EXPECT_EQ(listMembers(db, 99), "C2001");
}

} // namespace
