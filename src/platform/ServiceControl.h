#pragma once

#include "RunProgram.h"

#include <chrono>
#include <string>
#include <vector>

// The fax-queue spooler runs as a systemd unit. These calls answer with the state numbers the rest
// of the program knows from the Windows service manager: 1 stopped, 2 start pending, 3 stop pending,
// 4 running; 1060 when the service is not installed; -1 on any other failure. The package ships the
// unit file, so "installed" means "enabled": a unit that is present but not enabled is not installed.
namespace orv::svc {

inline constexpr int StateStopped = 1;
inline constexpr int StateStartPending = 2;
inline constexpr int StateStopPending = 3;
inline constexpr int StateRunning = 4;
inline constexpr int StateNotInstalled = 1060;

// Runs systemctl with a fixed argument list; tests replace it.
class SystemctlRunner {
public:
    virtual ~SystemctlRunner() = default;
    [[nodiscard]] virtual orv::proc::ProgramResult run(const std::vector<std::string>& args) = 0;
};

// The real systemctl, with a time limit per call.
class RealSystemctl final : public SystemctlRunner {
public:
    [[nodiscard]] orv::proc::ProgramResult run(const std::vector<std::string>& args) override;
};

struct WaitTiming {
    std::chrono::milliseconds step{100};
    std::chrono::milliseconds limit{10000};
};

class ServiceControl {
public:
    explicit ServiceControl(SystemctlRunner& runner, WaitTiming timing = {});

    // `computer` empty or this machine's name; another computer gives -1.
    [[nodiscard]] int QueryServiceState(const std::string& computer, const std::string& service);
    // Enables the shipped unit (the display name and program path are the unit's own).
    [[nodiscard]] bool InstallService(const std::string& service, const std::string& displayName,
                                      const std::string& programPath);
    // Starts a stopped service and waits until it runs; false when it does not run within the limit
    // or was in any other state.
    [[nodiscard]] bool StartServiceWait(const std::string& service);
    // Stops the service, then disables it; true also when it is not installed.
    [[nodiscard]] bool RemoveService(const std::string& service);

private:
    struct UnitState {
        bool known = false;          // systemctl answered
        bool exists = false;         // the unit file is there
        bool enabled = false;
        std::string activeState;
    };
    [[nodiscard]] UnitState readState(const std::string& unit);
    [[nodiscard]] static int stateNumber(const UnitState& s);
    [[nodiscard]] bool runOk(const std::vector<std::string>& args);

    SystemctlRunner& m_runner;
    WaitTiming m_timing;
};

// Whether `name` is a service name we pass to systemctl: unit-name characters only.
[[nodiscard]] bool isValidServiceName(const std::string& name);

// The process-wide instance on the real systemctl.
[[nodiscard]] ServiceControl& systemServices();

} // namespace orv::svc

// The calls under the names the rest of the program uses.
[[nodiscard]] int QueryServiceState(const std::string& computer, const std::string& service);
[[nodiscard]] bool InstallService(const std::string& service, const std::string& displayName,
                                  const std::string& programPath);
[[nodiscard]] bool StartServiceWait(const std::string& service);
[[nodiscard]] bool RemoveService(const std::string& service);
