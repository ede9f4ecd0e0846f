#pragma once

// Another workstation holding rows while this one works: a terminal process (Terminals.h) locks the
// rows and keeps them until the test has done what it does meanwhile (saving a window, say).
//
//   ORV_TERMINAL_ROUTINE(HoldReplyTemplates)
//   {
//       orv::test::holdRowsUntilReleased(terminal, "EMailTemplates", "ID_AUTO", "Tipo = 'R'");
//   }
//   ...
//   orv::test::whileRowsHeld(db, "HoldReplyTemplates", [&] { QTest::mouseClick(dialog.btOK, Qt::LeftButton); });
//
// The two sides meet through named locks of the server: the terminal takes one when it holds the
// rows, the test takes another when it is done. Only the rows themselves are locked (by their
// primary key), no range of an index, so that a statement on the rows beside them does not wait.

#include "MySqlLayer.h"
#include "SqlLiterals.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "Terminals.h"
#include "Waits.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace orv::test {

namespace heldrows {
inline AnsiString lockName(const std::string& database, int which)
{
    return ServerLockName("test.heldrows", database, which);
}
inline bool lockInUse(TMySQLClient* conn, const AnsiString& name)
{
    return LookupInteger(conn, "SELECT IS_USED_LOCK(" + sqlText(name) + ") IS NOT NULL AS InUso", "InUso") == 1;
}
} // namespace heldrows

// In a terminal: locks the rows of `table` that meet `condition` (by `key`, their primary key) in a
// transaction, and keeps them until the test that started the terminal has done its work.
inline void holdRowsUntilReleased(TerminalContext& terminal, const std::string& table, const std::string& key,
                                  const std::string& condition)
{
    const auto holder = connectTerminal(terminal);
    const auto signal = connectTerminal(terminal);
    TMySQLTransaction held(holder.get());
    std::string keys;
    const auto res = BXMySQLQuery(holder.get(), "SELECT " + key + " FROM " + table + " WHERE " + condition,
                                  KeepResult::Yes);
    for (; res && !res->eof(); res->next())
        keys += (keys.empty() ? "" : ", ") + std::to_string(FieldAsInteger(res, key));
    if (keys.empty())
        throw std::runtime_error("no row of " + table + " to hold");
    (void)CountRows(holder.get(), "SELECT " + key + " FROM " + table + " WHERE " + key + " IN (" + keys +
                                      ") FOR UPDATE");
    const TMySQLNamedLock holding(signal.get(), heldrows::lockName(terminal.database(), 1));
    if (!holding.taken())
        throw std::runtime_error("the lock that says the rows are held is taken");
    if (!waitUntil([&] { return heldrows::lockInUse(signal.get(), heldrows::lockName(terminal.database(), 2)); }))
        throw std::runtime_error("the test did not say it was done");
}

// In a terminal: takes the table locks of `lockTables` (a LOCK TABLES statement), as a step of the
// program does, and keeps them until the test that started the terminal has done its work, or,
// with `letGoAfter`, until another connection has waited that long for one of the tables (a step
// that ends while the other workstation still waits).
inline void holdTablesUntilReleased(TerminalContext& terminal, const std::string& lockTables,
                                    std::optional<std::chrono::milliseconds> letGoAfter = std::nullopt)
{
    const auto holder = connectTerminal(terminal);
    const auto signal = connectTerminal(terminal);
    BXMySQLQuery(holder.get(), lockTables);
    const TMySQLNamedLock holding(signal.get(), heldrows::lockName(terminal.database(), 1));
    if (!holding.taken())
        throw std::runtime_error("the lock that says the tables are held is taken");
    // Only a connection to this test's database counts: other tests share the server, and theirs
    // would let the tables go before this test's workstation has waited.
    const auto waitedLongEnough = [&] {
        return letGoAfter && CountRows(signal.get(), "SELECT ID FROM information_schema.PROCESSLIST WHERE STATE = "
                                                     "'Waiting for table metadata lock' AND DB = " +
                                                         sqlText(terminal.database()) + " AND TIME_MS >= " +
                                                         std::to_string(letGoAfter->count())) > 0;
    };
    if (!waitUntil([&] {
            return waitedLongEnough() || heldrows::lockInUse(signal.get(), heldrows::lockName(terminal.database(), 2));
        }))
        throw std::runtime_error("the test did not say it was done");
    BXMySQLQuery(holder.get(), "UNLOCK TABLES");
}

// Starts terminal routine `routine` (one that calls holdRowsUntilReleased or holdTablesUntilReleased), runs `act` while the
// terminal holds its rows, then lets the terminal go and waits for it to end.
inline void whileRowsHeld(const TestDatabase& db, const std::string& routine, const std::function<void()>& act)
{
    const auto watcher = connectClient(db);
    bool acted = false;
    std::optional<TMySQLNamedLock> done;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (acted || !heldrows::lockInUse(watcher.get(), heldrows::lockName(db.name(), 1)))
            return;
        acted = true;
        poll.stop();
        act();
        done.emplace(watcher.get(), heldrows::lockName(db.name(), 2));
    });
    poll.start();
    expectTerminalsClean(runTerminals(db, {routine}));
    EXPECT_TRUE(acted) << "the rows were never held";
}

} // namespace orv::test
