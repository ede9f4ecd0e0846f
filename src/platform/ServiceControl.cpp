/*
 * Drives a systemd unit through systemctl and translates its properties into the Windows state
 * numbers. Each public method checks the name first, turns it into a unit name and reads the state
 * with readState() before it changes anything. Starting and stopping are only requested from
 * systemd; the methods then read the state again, at intervals, until it is the wanted one or the
 * limit is over. The global functions at the end pass their arguments to one shared instance.
 */
#include "ServiceControl.h"

#include "IniFile.h"
#include "TextChars.h"

#include <climits>
#include <thread>
#include <unistd.h>

namespace orv::svc {
namespace {

// A name with a dot anywhere counts as complete: "spool" becomes "spool.service", "spool.timer"
// stays.
std::string unitName(const std::string& service)
{
    return service.find('.') == std::string::npos ? service + ".service" : service;
}

bool isThisComputer(const std::string& computer)
{
    if (computer.empty() || computer == "." || orv::chars::sameText1252(computer, "localhost"))
        return true;
    // gethostname need not end a shortened name with a zero; the zeroed array, one byte longer
    // than the size passed, does.
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return false;
    std::string name = computer;
    // "\\NAME" is how a computer was named on Windows.
    while (!name.empty() && name.front() == '\\')
        name.erase(0, 1);
    const std::string self = host;
    // The full host name and its first label both match: on "host1.lan", "HOST1" and "\\host1" are
    // this computer. Without a dot, find gives npos and substr the whole name.
    return orv::chars::sameText1252(name, self) ||
           orv::chars::sameText1252(name, self.substr(0, self.find('.')));
}

} // namespace

orv::proc::ProgramResult RealSystemctl::run(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"systemctl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return orv::proc::runProgram(argv, std::chrono::seconds(30));
}

bool isValidServiceName(const std::string& name)
{
    // A leading '-' would look like an option to systemctl; the "--" before the unit in each call
    // guards against the same.
    if (name.empty() || name.size() > 250 || name.front() == '-' || name.front() == '.')
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == ':' || c == '_' || c == '.' || c == '-' || c == '@';
        if (!ok)
            return false;
    }
    return true;
}

ServiceControl::ServiceControl(SystemctlRunner& runner, WaitTiming timing) : m_runner(runner), m_timing(timing) {}

ServiceControl::UnitState ServiceControl::readState(const std::string& unit)
{
    UnitState s;
    // systemctl show answers for an absent unit too, with LoadState "not-found", so a failure here
    // means that the state is unknown, not that the unit is missing.
    const auto r = m_runner.run({"show", "--property=LoadState,ActiveState,UnitFileState", "--", unit});
    if (!r.started || r.timedOut || r.exitCode != 0)
        return s;
    std::string loadState;
    std::string fileState;
    std::size_t pos = 0;
    while (pos < r.output.size()) {
        // The last line may lack its newline; `end` is then the end of the text, and `pos` one
        // past it ends the loop.
        auto end = r.output.find('\n', pos);
        if (end == std::string::npos)
            end = r.output.size();
        const std::string line = r.output.substr(pos, end - pos);
        pos = end + 1;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "LoadState")
            loadState = value;
        else if (key == "ActiveState")
            s.activeState = value;
        else if (key == "UnitFileState")
            fileState = value;
    }
    // Without a LoadState the answer is of no use, and `known` stays false.
    if (loadState.empty())
        return s;
    s.known = true;
    s.exists = loadState != "not-found";
    s.enabled = fileState == "enabled" || fileState == "enabled-runtime";
    return s;
}

int ServiceControl::stateNumber(const UnitState& s)
{
    if (!s.known)
        return -1;
    // This comes before the activity, so a unit that runs without being enabled also gives 1060.
    if (!s.exists || !s.enabled)
        return StateNotInstalled;
    if (s.activeState == "active" || s.activeState == "reloading")
        return StateRunning;
    if (s.activeState == "activating")
        return StateStartPending;
    if (s.activeState == "deactivating")
        return StateStopPending;
    if (s.activeState == "inactive" || s.activeState == "failed")
        return StateStopped;
    return -1;
}

bool ServiceControl::runOk(const std::vector<std::string>& args)
{
    const auto r = m_runner.run(args);
    return r.started && !r.timedOut && r.exitCode == 0;
}

int ServiceControl::QueryServiceState(const std::string& computer, const std::string& service)
{
    if (!isThisComputer(computer) || !isValidServiceName(service))
        return -1;
    return stateNumber(readState(unitName(service)));
}

bool ServiceControl::InstallService(const std::string& service, const std::string& /*displayName*/,
                                    const std::string& /*programPath*/)
{
    if (!isValidServiceName(service))
        return false;
    const std::string unit = unitName(service);
    // The record is read here rather than the state number, because 1060 would not tell an absent
    // unit from one that only needs enabling. Enabling does not start it.
    const UnitState s = readState(unit);
    if (!s.known || !s.exists)
        return false;
    return runOk({"enable", "--", unit});
}

bool ServiceControl::StartServiceWait(const std::string& service)
{
    if (!isValidServiceName(service))
        return false;
    const std::string unit = unitName(service);
    // A failed unit counts as stopped too, so it can be started again.
    if (stateNumber(readState(unit)) != StateStopped)
        return false;
    // With --no-block systemctl returns once the job is queued, and the wait is governed by
    // m_timing and not by the time limit of the call.
    if (!runOk({"start", "--no-block", "--", unit}))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + m_timing.limit;
    for (;;) {
        const int state = stateNumber(readState(unit));
        if (state == StateRunning)
            return true;
        // The deadline is tested after the state, so the state is read at least once even with a
        // limit of zero. An unknown state (-1) does not end the wait.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(m_timing.step);
    }
}

bool ServiceControl::RemoveService(const std::string& service)
{
    if (!isValidServiceName(service))
        return false;
    const std::string unit = unitName(service);
    int state = stateNumber(readState(unit));
    if (state == StateNotInstalled)
        return true;
    if (state < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + m_timing.limit;
    // The stop is requested again in each round and its result ignored: only the state read
    // afterwards decides. A unit still starting is stopped in the same way.
    while (state != StateStopped && std::chrono::steady_clock::now() < deadline) {
        (void)runOk({"stop", "--no-block", "--", unit});
        std::this_thread::sleep_for(m_timing.step);
        state = stateNumber(readState(unit));
    }
    if (state != StateStopped)
        return false;
    // Reached only with the service stopped, so a service that would not stop stays enabled.
    return runOk({"disable", "--", unit});
}

ServiceControl& systemServices()
{
    // `control` keeps a reference to `runner`, which must therefore be declared first: statics are
    // destroyed in reverse order.
    static RealSystemctl runner;
    static ServiceControl control(runner);
    return control;
}

} // namespace orv::svc

int QueryServiceState(const std::string& computer, const std::string& service)
{
    return orv::svc::systemServices().QueryServiceState(computer, service);
}

bool InstallService(const std::string& service, const std::string& displayName, const std::string& programPath)
{
    return orv::svc::systemServices().InstallService(service, displayName, programPath);
}

bool StartServiceWait(const std::string& service)
{
    return orv::svc::systemServices().StartServiceWait(service);
}

bool RemoveService(const std::string& service)
{
    return orv::svc::systemServices().RemoveService(service);
}
