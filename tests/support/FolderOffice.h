#pragma once

// A small office with folders, accounts and folder permissions, shared read-only by the tests of
// one suite. Header-only, like TestClient.h.
//
//   Studio (10)
//     Rossi (11, account folder)
//       In entrata (12, inbox)        Pratiche (16)
//       In uscita (13, outbox)
//       Inviati (14), Cestino (15)
//       Archivio (17)                 Vecchi (18)
//   Bianchi (20, account folder): In entrata (21), In uscita (22)
//   Ricerche (30, virtual) with Sotto ricerca (31)
//   Senza uscita (40, account folder without outbox)
//   a loop of parents: Giro A (50) <-> Giro B (51)
//
//   e-mail  1 rossi@studio.it (11, default), 2 altro@studio.it (11), 3 spento@studio.it (20,
//           disabled), 4 anna@orvanto (20, internal), 5 redirected onto 1 "Per Rossi" (20),
//           6 senza@studio.it (40), 7 libero@studio.it (no folder)
//   fax     1 0612345 "Studio Rossi" (11), 2 0698765 "Bianchi" (20, default)
//   SMS     1 3331234567 "Cellulare" (20)
//
//   user 1  rows on 10, 11, 12, 13 (P1 inherits, P2 reads only), 17 (odd letters: only Modifica
//           reads as granted), 22 (create only, no account rows), 30; none on 20
//   user 2  no rows (unrestricted)
//   user 3  rows on 13 (read only) and 22 (read and create, fax 2 inherits)

#include "MySqlLayer.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>

namespace orv::test {

inline void fillFolderOffice(TestDatabase& db)
{
    db.exec(
        "INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES"
        " (10, 'Studio', 0, ' ', '9'), (11, 'Rossi', 10, 'C', '9'),"
        " (12, 'In entrata', 11, 'I', '1'), (13, 'In uscita', 11, 'O', '2'),"
        " (14, 'Inviati', 11, 'S', '3'), (15, 'Cestino', 11, 'T', '4'),"
        " (16, 'Pratiche', 12, ' ', '9'), (17, 'Archivio', 11, ' ', '9'), (18, 'Vecchi', 17, ' ', '9'),"
        " (20, 'Bianchi', 0, 'C', '9'), (21, 'In entrata', 20, 'I', '1'), (22, 'In uscita', 20, 'O', '2'),"
        " (30, 'Ricerche', 0, 'V', '9'), (31, 'Sotto ricerca', 30, ' ', '9'),"
        " (40, 'Senza uscita', 0, 'C', '9'),"
        " (50, 'Giro A', 51, ' ', '9'), (51, 'Giro B', 50, ' ', '9');"
        "INSERT INTO IndirizziEMail (ID, IDCartella, NomeMittente, Indirizzo, Interno, IDAccountMaster,"
        " DisableSendFetch, Predefinito) VALUES"
        " (1, 11, 'Mario Rossi', 'rossi@studio.it', ' ', 0, ' ', 'S'),"
        " (2, 11, 'Altro', 'altro@studio.it', ' ', 0, ' ', ' '),"
        " (3, 20, 'Spento', 'spento@studio.it', ' ', 0, 'S', ' '),"
        " (4, 20, 'Anna', 'anna@orvanto', 'S', 0, ' ', ' '),"
        " (5, 20, 'Per Rossi', '', 'I', 1, ' ', ' '),"
        " (6, 40, 'Senza', 'senza@studio.it', ' ', 0, ' ', ' '),"
        " (7, 0, 'Libero', 'libero@studio.it', ' ', 0, ' ', ' ');"
        "INSERT INTO IndirizziFax (ID, IDCartella, Organization, Fax, Predefinito) VALUES"
        " (1, 11, 'Studio Rossi', '0612345', ' '), (2, 20, 'Bianchi', '0698765', 'S');"
        "INSERT INTO IndirizziSMS (ID, IDCartella, Organization, SMS) VALUES (1, 20, 'Cellulare', '3331234567');"
        "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica, Eliminazione) VALUES"
        " (100, 1, 10, 'S', ' ', ' ', ' '), (101, 1, 11, 'S', 'S', ' ', ' '),"
        " (102, 1, 13, 'S', 'S', 'S', ' '), (103, 1, 22, ' ', 'S', ' ', ' '),"
        " (104, 1, 12, 'S', ' ', ' ', ' '), (105, 1, 30, 'S', ' ', ' ', ' '),"
        " (106, 1, 17, 's', 'X', 'S', 'N'),"
        " (200, 3, 13, 'S', ' ', ' ', ' '), (201, 3, 22, 'S', 'S', ' ', ' ');"
        "INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura,"
        " Creazione, Modifica, Eliminazione) VALUES"
        " (102, 'P', 2, ' ', 'S', ' ', ' ', ' '), (102, 'P', 1, 'S', ' ', ' ', ' ', 'S'),"
        " (201, 'F', 2, 'S', ' ', ' ', ' ', ' ');");
}

// The office in one database per suite, with a fresh connection per test.
class FolderOffice : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<TestDatabase>();
        fillFolderOffice(*s_db);
    }
    static void TearDownTestSuite() { s_db.reset(); }

    void SetUp() override { conn = connectClient(*s_db); }

    static inline std::unique_ptr<TestDatabase> s_db;
    std::unique_ptr<TMySQLClient> conn;
};

} // namespace orv::test
