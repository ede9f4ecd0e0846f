#pragma once

#include "LocalSettings.h"
#include "OrvSrvSim.h"
#include "ServerRequests.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

// The stand-in server on a fresh test database, the configured messaging server pointing at it,
// and waits short enough for tests (each test shortens further what it waits for on purpose).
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

    static orv::srv::Timeouts shortWaits()
    {
        orv::srv::Timeouts t;
        t.connect = 2000;
        t.blockMode = 5000;
        t.answer = 5000;
        t.uploadFinal = 20000;
        t.scan = 5000;
        t.popAnswer = 5000;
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

    // Processes events until `done` or about `ms` milliseconds.
    static bool processUntil(const std::function<bool()>& done, int ms = 3000)
    {
        for (int waited = 0; waited < ms; waited += 2) {
            QCoreApplication::processEvents();
            if (done())
                return true;
            QThread::msleep(2);
        }
        return done();
    }

    orv::test::TestDatabase db;
    orv::sim::OrvSrvSim sim{simDatabase(db)};
    orv::srv::ScopedTimeouts waits{shortWaits()};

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

// A port on which nothing listens.
inline int closedPort()
{
    orv::sim::OrvSrvSim gone;
    return gone.port();
}
