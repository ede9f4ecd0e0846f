#pragma once

// Another installation (its database and its messaging server, the source) beside the fixture's
// own database and configured server (the destination), with a data-layer connection to each.

#include "ServerFixture.h"

#include <memory>

class TwoInstallations : public ServerFixture {
protected:
    TwoInstallations()
    {
        src = orv::test::connectClient(srcDb);
        dst = orv::test::connectClient(db);
        SetSocketTarget(srcServer, "127.0.0.1", "", srcSim.port());
        SetSocketTarget(dstServer, "", "localhost", sim.port());
    }

    orv::test::TestDatabase srcDb;
    orv::sim::OrvSrvSim srcSim{simDatabase(srcDb)};
    std::unique_ptr<TMySQLClient> src;
    std::unique_ptr<TMySQLClient> dst;
    TSocketTarget srcServer;
    TSocketTarget dstServer;
};
