#pragma once

#include "LocalSettings.h"
#include "OrvSrvSim.h"
#include "ServerConnection.h"
#include "ServerRequests.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "Waits.h"

#include <gtest/gtest.h>


// The stand-in server on a fresh test database and the configured messaging server pointing at it.
// Every wait for the server is the tests' patience, long enough for a slow, loaded machine; a test
// about a time-out shortens the one it expects to expire.
class ServerFixture : public ::testing::Test {
protected:
    static orv::sim::SimDatabase simDatabase(const orv::test::TestDatabase& db)
    {
        orv::sim::SimDatabase s;
        s.host = db.settings().host;
        s.account = orv::test::testAccount(db.settings());
        s.name = db.name();
        return s;
    }

    static orv::srv::Timeouts patientWaits()
    {
        const int patience = orv::test::patienceMs();
        orv::srv::Timeouts t;
        t.connect = patience;
        t.blockMode = patience;
        t.answer = patience;
        t.uploadFinal = patience;
        t.scan = patience;
        t.popAnswer = patience;
        t.convert = patience;
        t.settle = 0;
        return t;
    }

    ServerFixture() : m_saved(ParametriLocali)
    {
        ParametriLocali.MsgServerAddr = "127.0.0.1";
        ParametriLocali.MsgServerURL.clear();
        ParametriLocali.ServerSocketPort = sim.port();
    }
    ~ServerFixture() override { ParametriLocali = m_saved; }

    orv::test::TestDatabase db;
    orv::sim::OrvSrvSim sim{simDatabase(db)};
    orv::srv::ScopedTimeouts waits{patientWaits()};

private:
    TParametriLocali m_saved;
};

// `action` raises EOrvanto with exactly `text`.
template <typename F>
void expectRaises(F&& action, const AnsiString& text)
{
    try {
        action();
        ADD_FAILURE() << "no exception; expected: " << text;
    } catch (const EOrvanto& e) {
        EXPECT_EQ(AnsiString(e.what()), text);
    }
}

// Opens `connection` to the stand-in as the program's persistent connection and waits until the
// stand-in has taken it, so that what it pushes next reaches the connection.
inline ::testing::AssertionResult connectPersistent(TSrvConnection& connection, const orv::sim::OrvSrvSim& sim)
{
    AnsiString error;
    if (!SrvConnectMain(orv::test::patienceMs(), connection, error))
        return ::testing::AssertionFailure() << error;
    if (!sim.waitForPersistentClients(1, orv::test::patienceMs()))
        return ::testing::AssertionFailure() << "the stand-in did not take the connection";
    return ::testing::AssertionSuccess();
}

// A port on which nothing listens.
inline int closedPort()
{
    orv::sim::OrvSrvSim gone;
    return gone.port();
}
