/*
 * Connects a client before each test and gathers its statements in one list that both lookups
 * search.
 */
#pragma once

#include "MySqlLayer.h"

#include "TestClient.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A data-layer connection to a fresh schema database, with every statement it sends recorded.
class DataLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn = orv::test::connectClient(db);
        // Installed after connectClient returns, so nothing sent while connecting is listed.
        conn->setStatementTrace([this](std::string_view sql) { sent.emplace_back(sql); });
    }

    [[nodiscard]] bool sentStatement(std::string_view sql) const
    {
        return std::find(sent.begin(), sent.end(), sql) != sent.end();
    }

    [[nodiscard]] bool sentStartingWith(std::string_view prefix) const
    {
        // rfind from 0 matches only at the start: "SELECT" finds "SELECT 1", not "(SELECT 1)".
        return std::any_of(sent.begin(), sent.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }

    orv::test::TestDatabase db;
    // Declared after db, so it is destroyed before it.
    std::unique_ptr<TMySQLClient> conn;
    std::vector<std::string> sent;
};
