#pragma once

// Several workstations at once: a test starts processes of its own program, each a terminal (or a
// spooler) running one registered routine against the test database, and checks the rows when all
// have ended. The processes start together and can meet at numbered steps, so that their work
// overlaps however loaded the machine is; nothing waits for a time.
//
//   ORV_TERMINAL_ROUTINE(CopyOriginals)
//   {
//       auto conn = orv::test::connectTerminal(terminal);   // TestClient.h
//       for (int i = 0; i < 100; ++i) {
//           terminal.step();                 // every process of the run reaches step i first
//           ...
//       }
//   }
//   ...
//   orv::test::expectTerminalsClean(orv::test::runTerminals(db, {"CopyOriginals", "DeleteOriginals"}));

#include <optional>
#include <string>
#include <vector>

namespace orv::test {

class TestDatabase;

// What one terminal process is given.
class TerminalContext {
public:
    TerminalContext(std::string database, int index, int count) : m_database(std::move(database)), m_index(index), m_count(count) {}

    // The test database's name.
    [[nodiscard]] const std::string& database() const noexcept { return m_database; }
    // Which process of the run this is (from 0), and how many the run started.
    [[nodiscard]] int index() const noexcept { return m_index; }
    [[nodiscard]] int count() const noexcept { return m_count; }

    // Returns once every process of the run that is still running has called step() as often as
    // this one: the processes then go on together. A process that ended no longer holds the
    // others back.
    void step();

private:
    std::string m_database;
    int m_index;
    int m_count;
};

using TerminalRoutine = void (*)(TerminalContext&);

// Makes `routine` runnable by runTerminals under `name`. A routine reports a failure by throwing.
bool registerTerminalRoutine(const char* name, TerminalRoutine routine);

#define ORV_TERMINAL_ROUTINE(name)                                                                              \
    static void name(::orv::test::TerminalContext& terminal);                                                    \
    [[maybe_unused]] static const bool name##Registered = ::orv::test::registerTerminalRoutine(#name, &name);    \
    static void name([[maybe_unused]] ::orv::test::TerminalContext& terminal)

// In a process that runTerminals started: runs its routine and gives the exit code (0 when it
// ended without an exception). Nothing in any other process. The test main calls it first.
[[nodiscard]] std::optional<int> runTerminalRoutineIfAsked();

struct TerminalOutcome {
    std::string routine;
    int exitCode = -1;      // -1 when the process crashed or did not end in time
    std::string errors;     // what it wrote to standard error
};

// Starts one process of this program per entry of `routines` (the names of registered routines)
// against `db`, lets them begin together and waits for every one to end.
[[nodiscard]] std::vector<TerminalOutcome> runTerminals(const TestDatabase& db, const std::vector<std::string>& routines);

// A gtest failure naming every process that did not end cleanly, with what it wrote.
void expectTerminalsClean(const std::vector<TerminalOutcome>& outcomes);

} // namespace orv::test
