/*
 * Runs queue passes in a loop on the calling thread, with a wait after each one. The signal
 * handler reaches the service through one file-level pointer and only sets its atomic stop flag.
 * The loop reads that flag before each pass and between the short sleeps of a wait.
 */
#include "OVSpoolerSrv.h"

#include <csignal>
#include <exception>
#include <thread>

namespace {

TOVSpoolerSrv* stoppedBySignal = nullptr;

extern "C" void onStopSignal(int)
{
    if (stoppedBySignal != nullptr)
        stoppedBySignal->Stop();
}

} // namespace

TOVSpoolerSrv::TOVSpoolerSrv(orv::fax::TSpooler& spooler)
    : TOVSpoolerSrv(spooler, [&spooler](int& interval) { return spooler.ElaboraCodaFax(interval); })
{
}

TOVSpoolerSrv::TOVSpoolerSrv(orv::fax::TSpooler& spooler, TPass pass) : m_spooler(spooler), m_pass(std::move(pass)) {}

bool TOVSpoolerSrv::ServiceExecute()
{
    // Kept across passes: one that throws before setting it leaves the previous wait in force.
    int interval = orv::fax::DefaultIntervalloVerifica;
    while (!StopRequested()) {
        bool goOn = true;
        try {
            goOn = m_pass(interval);
        } catch (const std::exception& e) {
            m_spooler.ScriviLogErr(e.what());
        } catch (...) {
            m_spooler.ScriviLogErr("Errore sconosciuto durante l'elaborazione della coda fax.");
        }
        ++m_passes;
        if (!goOn)
            return false;
        const auto noted = std::chrono::steady_clock::now();
        // A negative interval becomes 0, so the next pass follows at once.
        const auto wait = std::chrono::milliseconds(std::clamp(interval, 0, orv::fax::MaxIntervalloVerifica));
        while (!StopRequested() && std::chrono::steady_clock::now() - noted < wait)
            std::this_thread::sleep_for(WaitStep);
    }
    return true;
}

void installStopSignals(TOVSpoolerSrv& service)
{
    // Set before the handlers are installed, so that a signal finds the service.
    stoppedBySignal = &service;
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
