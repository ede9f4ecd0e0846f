#pragma once

#include "Spooler.h"

#include <atomic>
#include <chrono>
#include <functional>

// The spooler daemon: one pass over the fax print queue, then a wait of the pass's interval, until
// it is told to stop (SIGTERM from systemd, SIGINT from a terminal) or a pass says it must.
class TOVSpoolerSrv {
public:
    // One pass: false when the daemon must stop; `interval` gets the milliseconds until the next.
    using TPass = std::function<bool(int& interval)>;

    // How often a wait looks at the stop flag.
    static constexpr std::chrono::milliseconds WaitStep{50};

    // Passes of `spooler`'s ElaboraCodaFax.
    explicit TOVSpoolerSrv(orv::fax::TSpooler& spooler);
    // Passes of `pass`, failures logged through `spooler`.
    TOVSpoolerSrv(orv::fax::TSpooler& spooler, TPass pass);

    // Runs passes until a stop is asked for (true) or a pass says to stop (false). An exception
    // that leaves a pass is logged and the next pass runs. Waits count on the monotonic clock, so a
    // change of the time of day neither shortens nor stretches them.
    bool ServiceExecute();

    // Asks the loop to stop: a wait ends within WaitStep, a running pass is finished first. Safe
    // in a signal handler.
    void Stop() noexcept { m_stop.store(true); }
    [[nodiscard]] bool StopRequested() const noexcept { return m_stop.load(); }
    // The passes run so far.
    [[nodiscard]] int Passes() const noexcept { return m_passes.load(); }

private:
    orv::fax::TSpooler& m_spooler;
    TPass m_pass;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_passes{0};
};

static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

// SIGTERM and SIGINT stop `service` (which must outlive the handlers).
void installStopSignals(TOVSpoolerSrv& service);
