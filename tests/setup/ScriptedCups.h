#pragma once

// The printing system's commands and the setup messages as the setup tests see them.

#include "FaxPrinterQueue.h"
#include "SetupLib.h"

#include <string>
#include <vector>

namespace orv::setup {

using Argv = std::vector<std::string>;

// lpstat and lpadmin as a table: what each answers, and every call recorded.
class ScriptedCups final : public CupsCommands {
public:
    bool schedulerRunning = true;
    std::string devices;          // lpstat -v's standard output
    int lpadminExit = 0;
    std::string lpadminErrors;    // lpadmin's standard error when it fails
    std::vector<Argv> calls;

    orv::proc::ProgramResult run(const Argv& argv) override
    {
        calls.push_back(argv);
        orv::proc::ProgramResult r;
        r.started = true;
        if (argv == Argv{"lpstat", "-r"}) {
            r.exitCode = schedulerRunning ? 0 : 1;
            r.output = schedulerRunning ? "scheduler is running\n" : "scheduler is not running\n";
        } else if (argv == Argv{"lpstat", "-v"}) {
            r.exitCode = devices.empty() ? 1 : 0;
            r.output = devices;
            if (devices.empty())
                r.errors = "lpstat: No destinations added.\n";
        } else if (!argv.empty() && argv[0] == "lpadmin") {
            r.exitCode = lpadminExit;
            r.errors = lpadminExit != 0 ? lpadminErrors : "";
        } else {
            r.exitCode = 127;
        }
        return r;
    }
    [[nodiscard]] std::vector<Argv> lpadminCalls() const
    {
        std::vector<Argv> found;
        for (const Argv& call : calls)
            if (call[0] == "lpadmin")
                found.push_back(call);
        return found;
    }
};

// Collects MessaggioSetup's lines.
class SetupMessages {
public:
    std::string text;
    ScopedSetupMessageOutput guard{[this](const std::string& utf8) { text += utf8; }};
};

} // namespace orv::setup
