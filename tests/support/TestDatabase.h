#pragma once

#include "SourcePath.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::test {

// Where the private test server listens, as scripts/db.sh env exports it (ORV_DB_HOST, ORV_DB_PORT,
// ORV_DB_SOCKET, ORV_DB_USER, ORV_DB_PASSWORD_FILE).
struct DbSettings {
    std::string host = "127.0.0.1";
    unsigned port = 3306;
    std::string socket;
    std::string user;
    std::string password;

    // Raises std::runtime_error naming scripts/db.sh when the variables are missing.
    [[nodiscard]] static DbSettings fromEnvironment();
};

// A fresh database on the private server, made from sql/schema.sql (and optionally sql/demo.sql),
// dropped again when the object goes. Names are unique per process, so test programs run in parallel.
class TestDatabase {
public:
    enum class Content { Schema, SchemaAndDemo, Empty };
    explicit TestDatabase(Content content = Content::Schema);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    [[nodiscard]] const std::string& name() const { return m_name; }
    [[nodiscard]] const DbSettings& settings() const { return m_settings; }

    // Runs one or more statements (results are discarded); raises std::runtime_error on failure.
    void exec(const std::string& sql);
    void execFile(const std::filesystem::path& script);
    // The first column of every row of a query; NULL reads as std::nullopt.
    [[nodiscard]] std::vector<std::optional<std::string>> column(const std::string& sql);
    // The first column of the first row; throws when there is no row or it is NULL.
    [[nodiscard]] std::string scalar(const std::string& sql);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    DbSettings m_settings;
    std::string m_name;
};

} // namespace orv::test
