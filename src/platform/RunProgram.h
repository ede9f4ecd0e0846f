#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace orv::proc {

struct ProgramResult {
    bool started = false;     // false: the program could not be run at all
    bool timedOut = false;    // killed after the time limit
    int exitCode = -1;        // the exit status, -1 when it did not exit normally
    std::string output;       // what it wrote on standard output
    std::string errors;       // what it wrote on standard error, when asked for (else discarded)
};

// Runs a program found on PATH with exactly these arguments (argv[0] is the program), never through a
// shell, in a process group of its own, with standard input closed; waits at most `timeout` and
// kills it then with every process of its group. Output beyond
// `maxOutput` bytes is dropped. With `keepErrors`, standard error is kept in `errors` (same limit).
[[nodiscard]] ProgramResult runProgram(const std::vector<std::string>& argv,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(30),
                                       std::size_t maxOutput = 1u << 20, bool keepErrors = false);

} // namespace orv::proc
