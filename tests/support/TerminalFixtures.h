#pragma once

#include "MySqlLayer.h"
#include "TerminalList.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A terminal list from (code, description) pairs.
inline TArTerminali makeTerminalList(std::initializer_list<std::pair<const char*, const char*>> rows)
{
    TArTerminali list;
    for (const auto& [code, descr] : rows) {
        list.emplace_back();
        list.back().setCodice(code);
        list.back().setDescrizione(descr);
    }
    return list;
}

using SpoolerRows = std::vector<std::optional<std::string>>;

// A fresh database with a data-layer connection, and the rows of CodTermSpooler as "code=computer".
class SpoolerTable : public ::testing::Test {
protected:
    SpoolerRows spoolerRows()
    {
        return db.column("SELECT CONCAT(CodTerminale, '=', ComputerSpooler) FROM CodTermSpooler ORDER BY CodTerminale");
    }

    orv::test::TestDatabase db;
    std::unique_ptr<TMySQLClient> conn = orv::test::connectClient(db);
};
