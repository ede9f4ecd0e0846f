#pragma once

#include "MySqlLayer.h"

#include "TestClient.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>

// A small office of folders and accounts for tests that need real accounts (descriptions,
// internal delivery, account lists):
//   folders  Studio (10) \ Rossi (11, account folder) with inbox 12 and sent 13;
//            Bianchi (20, account folder) with inbox 21; Anna (30) with inbox 31;
//            a loop 40 <-> 41 and an orphan 50 whose parent is gone.
//   e-mail   1 rossi@studio.it (external, folder 11), 2 redirected onto 1 (folder 20),
//            3 redirected onto a missing master, 4 Anna@Orvanto (internal, folder 30),
//            5 redirected onto 4 (folder 20), 6 esterno@studio.it without folder,
//            7 bruno@orvanto (internal, folder 60, whose inbox is gone).
//   fax      1 0612345 (external), 2 redirected with alias, 3 redirected without alias,
//            4 redirected onto a missing master.
//   SMS      1 3331234567 (external), 2 redirected onto 1.
inline void seedAccountOffice(orv::test::TestDatabase& db)
{
    db.exec(
        "INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES"
        " (10, 'Studio', 0, ' ', '9'), (11, 'Rossi', 10, 'C', '9'),"
        " (12, 'Posta in arrivo', 11, 'I', '1'), (13, 'Posta inviata', 11, 'S', '3'),"
        " (20, 'Bianchi', 0, 'C', '9'), (21, 'Posta in arrivo', 20, 'I', '1'),"
        " (30, 'Anna', 0, 'C', '9'), (31, 'Posta in arrivo', 30, 'I', '1'),"
        " (32, 'Archivio', 30, ' ', '9'), (60, 'Bruno', 0, 'C', '9'),"
        " (40, 'Giro A', 41, ' ', '9'), (41, 'Giro B', 40, ' ', '9'),"
        " (50, 'Orfana', 999, ' ', '9');"
        "INSERT INTO IndirizziEMail (ID, IDCartella, NomeMittente, Indirizzo, Interno, IDAccountMaster) VALUES"
        " (1, 11, 'Mario Rossi', 'rossi@studio.it', ' ', 0),"
        " (2, 20, ' Luca Bianchi ', '', 'I', 1),"
        " (3, 20, 'Verdi', '', 'I', 99),"
        " (4, 30, 'Anna', 'Anna@Orvanto', 'S', 0),"
        " (5, 20, 'Per Anna', '', 'I', 4),"
        " (6, 0, 'Esterno', 'esterno@studio.it', ' ', 0),"
        " (7, 60, 'Bruno', 'bruno@orvanto', 'S', 0);"
        "UPDATE Sistema SET LastID_Cartelle = 60, LastID_IndEMail = 7, LastID_IndFax = 4,"
        " LastID_IndSMS = 2, LastID_Msg = 100;"
        "INSERT INTO IndirizziFax (ID, IDCartella, Organization, Fax, AlterFax, Interno, IDAccountMaster) VALUES"
        " (1, 11, 'Studio Rossi', '0612345', '', ' ', 0),"
        " (2, 20, 'Bianchi', '', '0699999', 'I', 1),"
        " (3, 20, '  ', '', '', 'I', 1),"
        " (4, 20, 'Neri', '', '', 'I', 77);"
        "INSERT INTO IndirizziSMS (ID, IDCartella, Organization, SMS, Interno, IDAccountMaster) VALUES"
        " (1, 11, 'Cellulare', '3331234567', ' ', 0),"
        " (2, 20, '', '', 'I', 1);");
}

// The office shared read-only by every test of a suite.
class AccountOffice : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<orv::test::TestDatabase>();
        seedAccountOffice(*s_db);
    }
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override { conn = orv::test::connectClient(*s_db); }

    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    std::unique_ptr<TMySQLClient> conn;
};
