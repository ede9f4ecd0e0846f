#pragma once

// A workstation stopped inside a transaction of its own (a network that dropped, a program that
// hangs) while the others of a run (Terminals.h) work beside it: it holds its rows until every
// other terminal has said that it is done, and tells a failure when that does not come within the
// tests' patience, far longer than any wait the program allows itself. So a terminal that is
// told of a refusal only once the holder lets go fails, and nothing waits for a time.
//
//   db.exec(orv::test::toldTableStatement);                         // before runTerminals
//   ORV_TERMINAL_ROUTINE(Holder) { orv::test::holdUntilTold(terminal, "SELECT ... FOR UPDATE", 1); }
//   ORV_TERMINAL_ROUTINE(Other) { ...; terminal.step(); ...; orv::test::tellHolder(conn.get(), terminal); }

#include "MySqlLayer.h"
#include "TestClient.h"
#include "Terminals.h"
#include "Waits.h"

#include <stdexcept>
#include <string>

namespace orv::test {

// The table through which the other terminals say that they are done (not in the schema).
inline constexpr const char* toldTableStatement = "CREATE TABLE TerminaliAvvisati (Terminale INT NOT NULL) ENGINE=InnoDB";

// Says to the holder that this terminal is done.
inline void tellHolder(TMySQLClient* conn, const TerminalContext& terminal)
{
    BXMySQLQuery(conn, "INSERT INTO TerminaliAvvisati (Terminale) VALUES (" + std::to_string(terminal.index()) + ")");
}

// Holds the rows `holdRows` locks (a SELECT ... FOR UPDATE that must find some) in a transaction,
// reaches one step once they are held, and lets them go when `others` terminals have told it.
inline void holdUntilTold(TerminalContext& terminal, const std::string& holdRows, int others)
{
    const auto holder = connectTerminal(terminal);
    const auto watcher = connectTerminal(terminal);
    bool told = false;
    {
        TMySQLTransaction held(holder.get());
        if (CountRows(holder.get(), holdRows) == 0)
            throw std::runtime_error("nothing to hold: " + holdRows);
        terminal.step();   // held
        told = waitUntil([&] {
            return CountRows(watcher.get(), "SELECT Terminale FROM TerminaliAvvisati") >= others;
        });
    }
    if (!told)
        throw std::runtime_error("the other terminals were not done while this one held its rows");
}

} // namespace orv::test
