#pragma once

#include "ServiceControl.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace orv::test {

// A scripted systemctl: units with their load, file and active states, state changes queued for
// "start" and "stop", and a record of every call.
class FakeSystemctl final : public orv::svc::SystemctlRunner {
public:
    struct Unit {
        std::string loadState = "loaded";
        std::string fileState = "enabled";
        std::string activeState = "inactive";
        // States shown one per query after "start" / "stop"; the last one stays.
        std::vector<std::string> afterStart{"active"};
        std::vector<std::string> afterStop{"inactive"};
        bool refuseStart = false;
        std::deque<std::string> pending;
    };

    std::map<std::string, Unit> units;   // by unit name, e.g. "OVSpoolerSrv.service"
    std::vector<std::vector<std::string>> calls;
    bool missing = false;                // systemctl is not installed

    orv::proc::ProgramResult run(const std::vector<std::string>& args) override
    {
        calls.push_back(args);
        orv::proc::ProgramResult r;
        if (missing)
            return r;
        r.started = true;
        r.exitCode = 0;
        const std::string& verb = args.front();
        const std::string& name = args.back();
        const auto it = units.find(name);
        if (verb == "show") {
            if (it == units.end()) {
                r.output = "LoadState=not-found\nActiveState=inactive\nUnitFileState=\n";
                return r;
            }
            Unit& u = it->second;
            if (!u.pending.empty()) {
                u.activeState = u.pending.front();
                if (u.pending.size() > 1)
                    u.pending.pop_front();
                else
                    u.pending.clear();
            }
            r.output = "LoadState=" + u.loadState + "\nActiveState=" + u.activeState +
                       "\nUnitFileState=" + u.fileState + "\n";
            return r;
        }
        if (it == units.end()) {
            r.exitCode = 5;
            return r;
        }
        Unit& u = it->second;
        if (verb == "start") {
            if (u.refuseStart) {
                r.exitCode = 1;
                return r;
            }
            u.pending.assign(u.afterStart.begin(), u.afterStart.end());
        } else if (verb == "stop") {
            // A stop already under way goes on; asking again does not restart it.
            if (u.pending.empty() && u.activeState != "inactive" && u.activeState != "failed")
                u.pending.assign(u.afterStop.begin(), u.afterStop.end());
        } else if (verb == "enable") {
            u.fileState = "enabled";
        } else if (verb == "disable") {
            u.fileState = "disabled";
        }
        return r;
    }

    [[nodiscard]] int count(const std::string& verb) const
    {
        int n = 0;
        for (const auto& c : calls)
            n += !c.empty() && c.front() == verb;
        return n;
    }
};

} // namespace orv::test
