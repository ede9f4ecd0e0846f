// Three administrators saving users' rights at the same moment, each a process of its own: the
// server turns some of the saves away to end their waits on each other, and none of that may reach
// the user, nor leave a user with part of his rights.
#include "UserPermissions.h"

#include "MySqlLayer.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "Terminals.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace orv::test;

constexpr int rightsTerminals = 3;
constexpr int savesPerTerminal = 600;
const std::vector<int> savedUsers = {5, 6, 7};

//   Studio (10) > Rossi (11) > In entrata (12), In uscita (13);  Bianchi (20) > Archivio (21).
//   Books 1 Clienti, 2 Fornitori. Each user starts with a row of his own on Bianchi.
void fillRightsOffice(TestDatabase& db)
{
    db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (10, 'Studio', 0, ' ', '9'),"
            " (11, 'Rossi', 10, 'C', '9'), (12, 'In entrata', 11, 'I', '1'), (13, 'In uscita', 11, 'O', '2'),"
            " (20, 'Bianchi', 0, 'C', '9'), (21, 'Archivio', 20, ' ', '9');"
            "INSERT INTO Utenti (ID, Nome) VALUES (5, 'Anna'), (6, 'Bruno'), (7, 'Carla');"
            "UPDATE Sistema SET LastID_PermessiCartelle = 300;"
            "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura) VALUES (105, 5, 20, 'S'),"
            " (106, 6, 20, 'S'), (107, 7, 20, 'S');"
            "INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount) VALUES (105, 'F', 2),"
            " (106, 'F', 2), (107, 'F', 2);"
            "INSERT INTO Rubriche (ID, Nome) VALUES (1, 'Clienti'), (2, 'Fornitori')");
}

TArPermessiAccountEle accountRow(char kind, int id, bool lettura)
{
    TArPermessiAccountEle a;
    a.TipoAccount = kind;
    a.IDAccount = id;
    a.Lettura = lettura;
    return a;
}

// The two sets of rights the administrators give in turn; a user left with rows of both, or with
// folder rows but not their account rows, got half a save.
struct RightsVariant {
    std::vector<TPermFolder> folders;
    std::vector<TRubricaPermesso> books;
    std::vector<std::string> folderRows;     // as storedFolderRows reads them back
    std::vector<std::string> accountRows;    // as storedAccountRows reads them back
    std::vector<std::string> bookRows;
};

RightsVariant rightsVariant(int which)
{
    TPermessiCartelleModel model;
    const int studio = model.AddFolder(10, -1, {});
    const int rossi = model.AddFolder(11, studio, {});
    const int inbox = model.AddFolder(12, rossi, {});
    const int outbox = model.AddFolder(13, rossi, {});
    const int bianchi = model.AddFolder(20, -1, {});
    const int archivio = model.AddFolder(21, bianchi, {});
    AnsiString error;
    RightsVariant v;
    v.books = {{.ID = 1, .Nome = "Clienti", .Stato = " "}, {.ID = 2, .Nome = "Fornitori", .Stato = " "}};
    if (which == 0) {
        model.SetRights(inbox, {.Lettura = true, .Creazione = true}, false);
        if (!model.StoreAccountRow(inbox, -1, accountRow('P', 1, true), false, error) ||
            !model.StoreAccountRow(inbox, -1, accountRow('F', 2, false), false, error))
            throw std::runtime_error("account rows refused");
        model.SetRights(bianchi, {.Lettura = true}, false);
        v.books[0].Stato = "S";
        v.folderRows = {"10:----", "11:----", "12:LC--", "20:L---"};
        v.accountRows = {"12:F2-", "12:P1L"};
        v.bookRows = {"1"};
    } else {
        model.SetRights(outbox, {.Modifica = true}, false);
        if (!model.StoreAccountRow(outbox, -1, accountRow('P', 1, false), false, error) ||
            !model.StoreAccountRow(archivio, -1, accountRow('F', 2, true), false, error))
            throw std::runtime_error("account rows refused");
        model.SetRights(archivio, {.Eliminazione = true}, false);
        v.books[1].Stato = "S";
        v.folderRows = {"10:----", "11:----", "13:--M-", "20:----", "21:---E"};
        v.accountRows = {"13:P1-", "21:F2L"};
        v.bookRows = {"2"};
    }
    v.folders = model.Folders();
    return v;
}

// At every step each terminal saves another of the three users, so that the three saves meet;
// a user is saved by one terminal at a time, and which set he got last is known.
int userSavedBy(int terminal, int save)
{
    return savedUsers[static_cast<std::size_t>((terminal + save) % rightsTerminals)];
}
int variantSavedBy(int terminal, int save)
{
    return (save / rightsTerminals + terminal) % 2;
}

ORV_TERMINAL_ROUTINE(SaveRightsAtOnce)
{
    const auto conn = connectTerminal(terminal);
    const RightsVariant variants[2] = {rightsVariant(0), rightsVariant(1)};
    int refused = 0;
    unsigned firstRefusal = 0;
    for (int save = 0; save < savesPerTerminal; ++save) {
        terminal.step();
        const RightsVariant& v = variants[variantSavedBy(terminal.index(), save)];
        // What the permissions dialog's OK would show in a box.
        try {
            SalvaPermessiUtente(conn.get(), userSavedBy(terminal.index(), save), v.folders, v.books);
        } catch (const EMySqlError& e) {
            if (!IsRefusedChange(e) && dynamic_cast<const EMySqlRefused*>(&e) == nullptr)
                throw;
            if (refused++ == 0)
                firstRefusal = e.errorNumber();
        }
    }
    if (refused > 0)
        throw std::runtime_error(std::to_string(refused) + " of " + std::to_string(savesPerTerminal) +
                                 " saves were refused, the first with error " + std::to_string(firstRefusal));
}

std::vector<std::string> columnOf(TestDatabase& db, const std::string& sql)
{
    std::vector<std::string> out;
    for (const auto& v : db.column(sql))
        out.push_back(v.value_or("NULL"));
    return out;
}

std::vector<std::string> storedFolderRows(TestDatabase& db, int user)
{
    return columnOf(db, "SELECT CONCAT(IDCartella, ':', IF(Lettura = 'S', 'L', '-'), IF(Creazione = 'S', 'C', '-'),"
                        " IF(Modifica = 'S', 'M', '-'), IF(Eliminazione = 'S', 'E', '-')) FROM PermessiCartelle"
                        " WHERE IDUtente = " + std::to_string(user) + " ORDER BY IDCartella");
}

std::vector<std::string> storedAccountRows(TestDatabase& db, int user)
{
    return columnOf(db, "SELECT CONCAT(C.IDCartella, ':', A.TipoAccount, A.IDAccount, IF(A.Lettura = 'S', 'L', '-'))"
                        " FROM PermessiAccount A JOIN PermessiCartelle C ON A.IDPermessiCartelle = C.ID"
                        " WHERE C.IDUtente = " + std::to_string(user) + " ORDER BY 1");
}

TEST(RightsTerminals, SavesAtOnceAreNeverRefusedAndLeaveEveryUserWhole)
{
    TestDatabase db;
    fillRightsOffice(db);

    std::vector<std::string> routines(rightsTerminals, "SaveRightsAtOnce");
    expectTerminalsClean(runTerminals(db, routines));

    // The last step saved each user once, from the terminal whose turn he was.
    const int last = savesPerTerminal - 1;
    for (int t = 0; t < rightsTerminals; ++t) {
        const int user = userSavedBy(t, last);
        const RightsVariant expected = rightsVariant(variantSavedBy(t, last));
        SCOPED_TRACE("user " + std::to_string(user));
        EXPECT_EQ(storedFolderRows(db, user), expected.folderRows);
        EXPECT_EQ(storedAccountRows(db, user), expected.accountRows);
        EXPECT_EQ(columnOf(db, "SELECT IDRubrica FROM PermessiRubriche WHERE IDUtente = " + std::to_string(user) +
                                   " ORDER BY IDRubrica"),
                  expected.bookRows);
    }
    // No account row is left of a folder row that went.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM PermessiAccount A LEFT JOIN PermessiCartelle C"
                        " ON A.IDPermessiCartelle = C.ID WHERE C.ID IS NULL"),
              "0");
}

} // namespace
