#pragma once

// Data-layer connections to the test databases, for test programs that link orv_core_db. Header-only
// so that the support library itself needs no core.

#include "MySqlLayer.h"
#include "TempHome.h"
#include "TestDatabase.h"
#include "Terminals.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace orv::test {

// Connections made while it lives wait `bound` for rows and tables that other connections hold
// (LockWaitBounds), so that a test of that bound is told within a second rather than the program's
// few; the reads of BXMySQLRead made meanwhile wait `reads`.
class ShortLockWaits {
public:
    explicit ShortLockWaits(std::chrono::seconds bound = std::chrono::seconds(1),
                            std::chrono::seconds reads = interactiveReadWait)
        : m_saved(LockWaitBounds())
    {
        LockWaitBounds().interactive = bound;
        LockWaitBounds().reads = reads;
    }
    ~ShortLockWaits() { LockWaitBounds() = m_saved; }
    ShortLockWaits(const ShortLockWaits&) = delete;
    ShortLockWaits& operator=(const ShortLockWaits&) = delete;

private:
    TLockWaitBounds m_saved;
};

// Puts `notice` in place of ReadWaitNotice while it lives, and the one it replaced back after.
class ScopedReadWaitNotice {
public:
    explicit ScopedReadWaitNotice(TReadWaitNotice notice) : m_saved(std::exchange(ReadWaitNotice(), std::move(notice))) {}
    ~ScopedReadWaitNotice() { ReadWaitNotice() = m_saved; }
    ScopedReadWaitNotice(const ScopedReadWaitNotice&) = delete;
    ScopedReadWaitNotice& operator=(const ScopedReadWaitNotice&) = delete;

private:
    TReadWaitNotice m_saved;
};

// The private test server's account as the data layer takes it.
inline DatabaseAccount testAccount(const DbSettings& s)
{
    DatabaseAccount a;
    a.user = s.user;
    a.password = s.password;
    a.port = s.port;
    a.socket = s.socket;
    return a;
}

// A connection of the data layer to `db`; raises when the server refuses it.
inline std::unique_ptr<TMySQLClient> connectClient(const TestDatabase& db, int timeoutMs = 5000)
{
    std::unique_ptr<TMySQLClient> conn;
    AnsiString error;
    if (!ConnectDatabase(conn, timeoutMs, db.settings().host, testAccount(db.settings()), db.name(), error))
        throw std::runtime_error("cannot connect to " + db.name() + ": " + error);
    return conn;
}

// A terminal's own connection of the data layer to the database of its run.
inline std::unique_ptr<TMySQLClient> connectTerminal(const TerminalContext& terminal, int timeoutMs = 5000)
{
    const DbSettings settings = DbSettings::fromEnvironment();
    std::unique_ptr<TMySQLClient> conn;
    AnsiString error;
    if (!ConnectDatabase(conn, timeoutMs, settings.host, testAccount(settings), terminal.database(), error))
        throw std::runtime_error("cannot connect to " + terminal.database() + ": " + error);
    return conn;
}

// Writes <etc>/machine.ini of `home` with the test server's account, so that
// ConnectDefaultDatabase reaches the test server.
inline void writeMachineAccount(const TempHome& home, const DbSettings& s)
{
    writeFile(home.etc() / "machine.ini",
              "[Database]\r\nUser=" + s.user + "\r\nPassword=" + s.password + "\r\nPort=" +
                  std::to_string(s.port) + "\r\nSocket=" + s.socket + "\r\n");
}

} // namespace orv::test
