#pragma once

// A large address book written straight into the benchmark database, and the command line the
// address-book benchmarks share.

#include "BenchTiming.h"
#include "TestDatabase.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace orv::bench {

// The command line of the address-book benchmarks: [contacts] [runs]; 100,000 contacts and five
// runs by default (or `defaultRuns`). Windows are drawn offscreen unless the environment says
// otherwise.
struct ContactBenchArgs {
    int contacts = 100'000;
    int runs = 5;
};

inline ContactBenchArgs contactBenchArgs(int argc, char** argv, int defaultRuns = 5)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ContactBenchArgs args;
    args.runs = defaultRuns;
    if (argc > 1)
        args.contacts = std::max(10, std::atoi(argv[1]));
    if (argc > 2)
        args.runs = std::max(1, std::atoi(argv[2]));
    return args;
}

// Book 1 "Grande" with `contacts` ungrouped contacts, three delivery addresses each (phone, fax,
// e-mail). With `companies` a fifth are companies and two fifths persons linked to them; else all
// are persons on their own. Rows come from the server's number sequence, so the fill costs
// seconds, not minutes.
inline void fillContactBook(orv::test::TestDatabase& db, int contacts, bool companies)
{
    const std::string seq = "seq_1_to_" + std::to_string(contacts);
    const std::string surname = "ELT(1 + seq % 7, 'Rossi', 'Bianchi', 'Verdi', 'Neri', 'Russo', 'Gallo', 'Conti')";
    db.exec("INSERT INTO Rubriche (ID, Nome) VALUES (1, 'Grande')");
    db.exec("INSERT INTO Contatti (ID, IDRubrica, IDGruppo, TipoContatto, Nome, RagSoc, IDSocieta, Via, CAP, "
            "Localita, Provincia) SELECT seq, 1, 0, " +
            std::string(companies ? "IF(seq % 5 = 0, 'X', ' ')" : "' '") + ", CONCAT(" + surname + ", ' ', seq), " +
            "CONCAT(" + surname + ", ' ', seq), " +
            std::string(companies ? "IF(seq % 5 IN (1, 2) AND seq > 5, seq - seq % 5, 0)" : "0") +
            ", CONCAT('Via Roma ', seq), '00100', 'Roma', 'RM' FROM " + seq);
    db.exec("INSERT INTO Recapiti (IDContatto, TipoContatto, Tipo, Recapito, Predefinito) "
            "SELECT seq, ' ', 0, CONCAT('06 ', seq), '1' FROM " + seq +
            " UNION ALL SELECT seq, ' ', 1, CONCAT('06 9', seq), '1' FROM " + seq +
            " UNION ALL SELECT seq, ' ', 5, CONCAT('c', seq, '@esempio.it'), '1' FROM " + seq);
    db.exec("ANALYZE TABLE Contatti, Recapiti");
}

} // namespace orv::bench
