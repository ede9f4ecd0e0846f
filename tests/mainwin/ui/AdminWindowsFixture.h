#pragma once

#include "AppInfo.h"
#include "CurrentUser.h"
#include "LocalSettings.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "TempHome.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The options and administration windows on a fresh database, in a temporary home, with the
// administrator logged in, the statements recorded and the message boxes answered from a script.
// The process-wide settings the windows change are put back afterwards.
class AdminWindows : public ::testing::Test {
protected:
    AdminWindows()
        : m_settings(ParametriLocali), m_admin(CurrUserIsAdmin), m_userID(CurrUserID), m_saldoria(SaldoriaMode)
    {
        InitIniFileName();
        CurrUserIsAdmin = true;
        CurrUserID = "0";
        conn = orv::test::connectClient(db);
        conn->setStatementTrace([this](std::string_view sql) { sent.emplace_back(sql); });
    }
    ~AdminWindows() override
    {
        ParametriLocali = m_settings;
        CurrUserIsAdmin = m_admin;
        CurrUserID = m_userID;
        SaldoriaMode = m_saldoria;
    }

    [[nodiscard]] bool sentStartingWith(std::string_view prefix) const
    {
        for (const std::string& s : sent)
            if (s.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    orv::test::TempHome home;
    orv::test::TestDatabase db;
    std::unique_ptr<TMySQLClient> conn;
    std::vector<std::string> sent;
    orv::test::MessageBoxRecorder boxes;

private:
    TParametriLocali m_settings;
    bool m_admin;
    AnsiString m_userID;
    bool m_saldoria;
};
