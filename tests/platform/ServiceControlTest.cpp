/*
 * Checks Windows-style service calls carried out through systemctl, with a FakeSystemctl in its
 * place. A test sets up the fake's units, including the states they pass through after a start or
 * stop, then calls ServiceControl and checks its answer and what became of the unit. The fake is
 * declared before the ServiceControl that uses it and so outlives it.
 */
#include "FakeSystemctl.h"
#include "ServiceControl.h"

#include <gtest/gtest.h>

using orv::svc::ServiceControl;
using orv::test::FakeSystemctl;

namespace {

// Short times, so that the tests in which a service hangs while starting or stopping end in a
// moment.
constexpr orv::svc::WaitTiming fast{std::chrono::milliseconds(1), std::chrono::milliseconds(60)};
// The fake knows units by their full name, while the calls pass "OVSpoolerSrv", so the suffix must
// be added on the way.
const std::string unit = "OVSpoolerSrv.service";

struct StateCase {
    const char* name;
    const char* load;
    const char* file;
    const char* active;
    int expected;
};
class ServiceState : public ::testing::TestWithParam<StateCase> {};

TEST_P(ServiceState, MapsSystemdStates)
{
    const StateCase& c = GetParam();
    FakeSystemctl fake;
    FakeSystemctl::Unit u;
    u.loadState = c.load;
    u.fileState = c.file;
    u.activeState = c.active;
    fake.units[unit] = u;
    ServiceControl sc(fake, fast);
    EXPECT_EQ(sc.QueryServiceState("", "OVSpoolerSrv"), c.expected);
}

// The numbers are those of Windows: 1 stopped, 2 starting, 3 stopping, 4 running and 1060 for a
// service that does not exist. A unit that is present but disabled counts as not installed, and -1
// means the state could not be told.
INSTANTIATE_TEST_SUITE_P(Cases, ServiceState, ::testing::Values(
    StateCase{"running", "loaded", "enabled", "active", 4},
    StateCase{"starting", "loaded", "enabled", "activating", 2},
    StateCase{"stopping", "loaded", "enabled", "deactivating", 3},
    StateCase{"stopped", "loaded", "enabled", "inactive", 1},
    StateCase{"failed", "loaded", "enabled", "failed", 1},
    StateCase{"present_not_enabled", "loaded", "disabled", "inactive", 1060},
    StateCase{"unit_missing", "not-found", "", "inactive", 1060},
    StateCase{"unexpected_state", "loaded", "enabled", "maintenance", -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceControl, UnknownUnitOtherComputerBadNameAndMissingSystemctl)
{
    FakeSystemctl fake;
    ServiceControl sc(fake, fast);
    EXPECT_EQ(sc.QueryServiceState("", "OVSpoolerSrv"), 1060);
    EXPECT_EQ(sc.QueryServiceState("ALTRO-PC-INESISTENTE", "OVSpoolerSrv"), -1);
    EXPECT_EQ(sc.QueryServiceState("", "OV;rm -rf"), -1);
    // systemctl would take a leading dash for an option. The answer is -1 and not the 1060 of an
    // unknown unit, so the name was refused and not looked up.
    EXPECT_EQ(sc.QueryServiceState("", "--global"), -1);
    fake.missing = true;
    EXPECT_EQ(sc.QueryServiceState("", "OVSpoolerSrv"), -1);
    EXPECT_FALSE(sc.StartServiceWait("OVSpoolerSrv"));
}

TEST(ServiceControl, StartWaitsUntilRunning)
{
    FakeSystemctl fake;
    // The unit reports these states one after another; the last one stays.
    fake.units[unit].afterStart = {"activating", "activating", "active"};
    ServiceControl sc(fake, fast);
    EXPECT_TRUE(sc.StartServiceWait("OVSpoolerSrv"));
    // Waiting only asks for the state again and does not repeat the start.
    EXPECT_EQ(fake.count("start"), 1);
}

TEST(ServiceControl, StartReportsWhatReallyHappened)
{
    FakeSystemctl fake;
    ServiceControl sc(fake, fast);

    fake.units[unit].activeState = "active";
    EXPECT_FALSE(sc.StartServiceWait("OVSpoolerSrv"));   // already running: nothing to start
    EXPECT_EQ(fake.count("start"), 0);

    // A fresh unit, loaded, enabled and inactive, clears what the previous step left.
    fake.units[unit] = {};
    fake.units[unit].afterStart = {"activating", "failed"};
    EXPECT_FALSE(sc.StartServiceWait("OVSpoolerSrv"));

    fake.units[unit] = {};
    fake.units[unit].afterStart = {"activating"};   // still starting when the limit runs out
    EXPECT_FALSE(sc.StartServiceWait("OVSpoolerSrv"));

    fake.units[unit] = {};
    fake.units[unit].refuseStart = true;
    EXPECT_FALSE(sc.StartServiceWait("OVSpoolerSrv"));
}

TEST(ServiceControl, RemoveStopsThenDisables)
{
    FakeSystemctl fake;
    fake.units[unit].activeState = "active";
    fake.units[unit].afterStop = {"deactivating", "inactive"};
    ServiceControl sc(fake, fast);
    EXPECT_TRUE(sc.RemoveService("OVSpoolerSrv"));
    EXPECT_EQ(fake.units[unit].fileState, "disabled");
    EXPECT_EQ(sc.QueryServiceState("", "OVSpoolerSrv"), 1060);
    // Removing something absent succeeds, because the wanted result is already there.
    EXPECT_TRUE(sc.RemoveService("OVSpoolerSrv"));   // not installed any more
    EXPECT_TRUE(sc.RemoveService("Inesistente"));
}

TEST(ServiceControl, RemoveFailsWhenTheServiceWillNotStop)
{
    FakeSystemctl fake;
    fake.units[unit].activeState = "active";
    fake.units[unit].afterStop = {"deactivating"};
    ServiceControl sc(fake, fast);
    EXPECT_FALSE(sc.RemoveService("OVSpoolerSrv"));
    // Disabling comes only after a successful stop, so a service that hangs stays installed.
    EXPECT_EQ(fake.units[unit].fileState, "enabled");
}

TEST(ServiceControl, InstallEnablesTheShippedUnitOnly)
{
    FakeSystemctl fake;
    ServiceControl sc(fake, fast);
    // The display name and program path do not create a unit; the same call succeeds below once
    // the unit exists.
    EXPECT_FALSE(sc.InstallService("OVSpoolerSrv", "SpoolerOV", "/usr/lib/orvanto/OVSpooler"));
    fake.units[unit].fileState = "disabled";
    EXPECT_TRUE(sc.InstallService("OVSpoolerSrv", "SpoolerOV", "/usr/lib/orvanto/OVSpooler"));
    // Enabled but not started: installing leaves the service stopped.
    EXPECT_EQ(sc.QueryServiceState("", "OVSpoolerSrv"), 1);
}

} // namespace
