/*
 * Runs routines as separate processes that advance in lockstep, for tests of several terminals on
 * one database. runTerminals starts the running program again once per routine and passes the
 * routine, database, index and count in environment variables. In the new process
 * runTerminalRoutineIfAsked reads them and runs the registered routine, so it has to be called
 * before that program would run its tests. TerminalContext::step prints a marker line and blocks
 * until the parent, having heard it from every process still running, answers on standard input.
 */
#include "Terminals.h"

#include "TestDatabase.h"
#include "Waits.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>

namespace orv::test {

namespace {

constexpr const char* terminalRoutineVar = "ORV_TERMINAL_ROUTINE";
constexpr const char* terminalDatabaseVar = "ORV_TERMINAL_DATABASE";
constexpr const char* terminalIndexVar = "ORV_TERMINAL_INDEX";
constexpr const char* terminalCountVar = "ORV_TERMINAL_COUNT";
// The lines of the steps on the processes' standard output and input: marked, so that anything
// else the code under test prints there is passed over.
constexpr const char* terminalStepLine = "@@orv-terminal-step";
constexpr const char* terminalGoLine = "@@orv-terminal-go";

std::map<std::string, TerminalRoutine>& terminalRoutines()
{
    // Made on first use, so that routines can be registered from the initialisers of other units
    // in whatever order these run.
    static std::map<std::string, TerminalRoutine> routines;
    return routines;
}

int terminalNumber(const char* var)
{
    const char* text = std::getenv(var);
    return text ? std::atoi(text) : 0;
}

} // namespace

bool registerTerminalRoutine(const char* name, TerminalRoutine routine)
{
    terminalRoutines()[name] = routine;
    return true;
}

void TerminalContext::step()
{
    std::fprintf(stdout, "%s\n", terminalStepLine);
    // Standard output is a pipe here and could hold the line in its buffer while this process
    // waits for the answer.
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line))
        if (line == terminalGoLine)
            return;
    // Standard input ended without the go line; runTerminalRoutineIfAsked turns this into exit
    // code 1.
    throw std::runtime_error("the test that started this terminal is gone");
}

std::optional<int> runTerminalRoutineIfAsked()
{
    const char* name = std::getenv(terminalRoutineVar);
    // Nothing means an ordinary start of the program; otherwise the result is an exit code: 0
    // done, 1 the routine threw, 2 unknown name.
    if (!name || !*name)
        return std::nullopt;
    const auto it = terminalRoutines().find(name);
    if (it == terminalRoutines().end()) {
        std::fprintf(stderr, "no terminal routine named %s in this program\n", name);
        return 2;
    }
    const char* database = std::getenv(terminalDatabaseVar);
    TerminalContext context(database ? database : "", terminalNumber(terminalIndexVar), terminalNumber(terminalCountVar));
    try {
        it->second(context);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s (terminal %d): %s\n", name, context.index(), e.what());
        return 1;
    }
    return 0;
}

std::vector<TerminalOutcome> runTerminals(const TestDatabase& db, const std::vector<std::string>& routines)
{
    struct Running {
        std::unique_ptr<QProcess> process;
        QByteArray output;   // what came on standard output after the last whole line
        int steps = 0;       // steps reported
        bool ended = false;
        TerminalOutcome outcome;
    };
    // Sized once and never grown, since the handlers below keep references to its elements.
    std::vector<Running> running(routines.size());
    int released = 0;

    // Every process still running has reported the next step: all go on.
    const auto releaseStep = [&] {
        for (;;) {
            bool anyRunning = false;
            for (const Running& r : running)
                if (!r.ended) {
                    anyRunning = true;
                    // With two processes and `released` at 0, the first report makes their steps 1
                    // and 0, and the 0 holds both back; the second makes them 1 and 1, so
                    // `released` becomes 1 and both go on.
                    if (r.steps <= released)
                        return;
                }
            if (!anyRunning)
                return;
            ++released;
            for (Running& r : running)
                if (!r.ended)
                    r.process->write(QByteArray(terminalGoLine) + '\n');
        }
    };

    const QString program = QCoreApplication::applicationFilePath();
    for (std::size_t i = 0; i < routines.size(); ++i) {
        Running& r = running[i];
        r.outcome.routine = routines[i];
        r.process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(terminalRoutineVar), QString::fromStdString(routines[i]));
        env.insert(QString::fromLatin1(terminalDatabaseVar), QString::fromStdString(db.name()));
        env.insert(QString::fromLatin1(terminalIndexVar), QString::number(i));
        env.insert(QString::fromLatin1(terminalCountVar), QString::number(routines.size()));
        r.process->setProcessEnvironment(env);
        QObject::connect(r.process.get(), &QProcess::readyReadStandardOutput, [&r, &releaseStep] {
            r.output += r.process->readAllStandardOutput();
            // Output arrives in pieces of any length: only whole lines are taken, and a cut-off
            // marker waits in `output` for its rest.
            for (qsizetype end = r.output.indexOf('\n'); end >= 0; end = r.output.indexOf('\n')) {
                if (r.output.left(end) == terminalStepLine)
                    ++r.steps;
                r.output.remove(0, end + 1);
            }
            releaseStep();
        });
        QObject::connect(r.process.get(), &QProcess::finished, [&r, &releaseStep](int code, QProcess::ExitStatus status) {
            r.ended = true;
            r.outcome.exitCode = status == QProcess::NormalExit ? code : -1;
            // The others may have been waiting for this process alone.
            releaseStep();
        });
    }
    // Started only once every process is wired, so that no step goes unheard.
    for (Running& r : running)
        r.process->start(program, {});

    const auto allEnded = [&] {
        for (const Running& r : running)
            if (!r.ended)
                return false;
        return true;
    };
    const bool ended = waitUntil(allEnded, patience() * 3);
    std::vector<TerminalOutcome> outcomes;
    for (Running& r : running) {
        // A process that ended by itself keeps its exit code even when the wait ran out.
        if (!ended && !r.ended) {
            r.process->kill();
            (void)r.process->waitForFinished(patienceMs());
            r.outcome.exitCode = -1;
            r.outcome.errors = "did not end in time\n";
        }
        // The handlers use `releaseStep`, which is destroyed before `running` and its processes,
        // so none may be called from here on.
        QObject::disconnect(r.process.get(), nullptr, nullptr, nullptr);
        r.outcome.errors += r.process->readAllStandardError().toStdString();
        outcomes.push_back(std::move(r.outcome));
    }
    return outcomes;
}

void expectTerminalsClean(const std::vector<TerminalOutcome>& outcomes)
{
    for (const TerminalOutcome& o : outcomes)
        if (o.exitCode != 0)
            ADD_FAILURE() << "terminal " << o.routine << " ended with " << o.exitCode << ":\n" << o.errors;
}

} // namespace orv::test
