#pragma once

#include "AdminWindowsFixture.h"
#include "CurrentUser.h"
#include "FolderOffice.h"

// The office of FolderOffice.h with its users, on a fresh database per test, the administrator
// logged in. Users: 0 Amministratore (routing folder Archivio 17), 1 Rossi and 2 Bianchi (both
// Vecchi 18), 3 Verdi (none), 4 Neri (folder 99, deleted long ago). User 1 is restricted (see
// FolderOffice.h) with two more rows: Pratiche 16 read, create and delete; Vecchi 18 read and
// create.
class RoutingOffice : public AdminWindows {
protected:
    RoutingOffice() : m_hasRows(CurrUserHasPermRows)
    {
        orv::test::fillFolderOffice(db);
        db.exec("UPDATE Utenti SET Nome = 'Amministratore', Password = 'SEGRETO0', IDCartellaRecvd = 17 WHERE ID = 0;"
                "INSERT INTO Utenti (ID, Nome, Password, IDCartellaRecvd) VALUES"
                " (1, 'Rossi', 'SEGRETO1', 18), (2, 'Bianchi', 'SEGRETO2', 18),"
                " (3, 'Verdi', '', 0), (4, 'Neri', '', 99);"
                "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica, Eliminazione)"
                " VALUES (107, 1, 16, 'S', 'S', ' ', 'S'), (108, 1, 18, 'S', 'S', ' ', ' ');");
        loginAs(0);
    }
    ~RoutingOffice() override { CurrUserHasPermRows = m_hasRows; }

    void loginAs(int user)
    {
        SetCurrentUser(conn.get(), user, user == 0 ? "Amministratore" : "Utente");
    }

private:
    bool m_hasRows;
};
