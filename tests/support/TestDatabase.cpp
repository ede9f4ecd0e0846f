/*
 * Gives a test its own MySQL database over one connection, which every statement and query of the
 * object shares. The settings come from the environment first; the constructor then connects,
 * creates the database, selects it and loads the scripts asked for. Statements go through one
 * routine that reads off all their results, which leaves the connection ready for the next
 * command. Failures surface as exceptions, except while dropping the database in the destructor.
 */
#include "TestDatabase.h"

#include "TempHome.h"
#include "TextChars.h"

#include <atomic>
#include <cstdlib>
#include <mysql.h>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace orv::test {
namespace {

// An unset variable reads as an empty string, so callers treat unset and empty alike.
std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

} // namespace

DbSettings DbSettings::fromEnvironment()
{
    DbSettings s;
    s.user = env("ORV_DB_USER");
    const std::string passwordFile = env("ORV_DB_PASSWORD_FILE");
    if (s.user.empty() || passwordFile.empty())
        throw std::runtime_error("No test database: run the tests through scripts/test.sh, or "
                                 "eval \"$(scripts/db.sh env)\" after scripts/db.sh start");
    // The file's closing line break would otherwise count as part of the password.
    s.password = orv::chars::trimRight(readFile(passwordFile), orv::chars::Blanks::LineBlanks);
    if (!env("ORV_DB_HOST").empty())
        s.host = env("ORV_DB_HOST");
    if (!env("ORV_DB_PORT").empty())
        s.port = static_cast<unsigned>(std::stoul(env("ORV_DB_PORT")));
    s.socket = env("ORV_DB_SOCKET");
    return s;
}

struct TestDatabase::Impl {
    MYSQL* conn = nullptr;

    ~Impl()
    {
        if (conn)
            mysql_close(conn);
    }

    // The message is the connection's latest error, so check the result before making another call
    // on it.
    void check(int rc, const std::string& what)
    {
        if (rc != 0)
            throw std::runtime_error(what + ": " + mysql_error(conn));
    }

    void execAll(const std::string& sql)
    {
        check(mysql_real_query(conn, sql.data(), sql.size()), "query failed");
        for (;;) {
            // No result set is normal for a statement such as INSERT, whose field count is 0; a
            // non-zero count means rows were due but could not be fetched.
            if (MYSQL_RES* r = mysql_store_result(conn))
                mysql_free_result(r);
            else if (mysql_field_count(conn) != 0)
                check(1, "result failed");
            // 0 means another result follows, -1 that none is left, and a positive value that the
            // next statement failed. A script of three statements thus passes here three times.
            const int next = mysql_next_result(conn);
            if (next < 0)
                break;
            check(next, "statement failed");
        }
    }
};

TestDatabase::TestDatabase(Content content) : d(std::make_unique<Impl>()), m_settings(DbSettings::fromEnvironment())
{
    static std::atomic<int> counter{0};
    std::random_device rd;
    // Process 4711's first database might be orvtest_4711_0_52318; the counter separates databases
    // within a process.
    m_name = "orvtest_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
             std::to_string(rd() % 100000);

    d->conn = mysql_init(nullptr);
    mysql_options(d->conn, MYSQL_SET_CHARSET_NAME, "latin1");
    const char* socket = m_settings.socket.empty() ? nullptr : m_settings.socket.c_str();
    // Without the multi-statement flag the server would reject a script sent as one string.
    if (!mysql_real_connect(d->conn, m_settings.host.c_str(), m_settings.user.c_str(),
                            m_settings.password.c_str(), nullptr, m_settings.port, socket,
                            CLIENT_MULTI_STATEMENTS))
        throw std::runtime_error(std::string("cannot connect to the test server: ") + mysql_error(d->conn));
    d->execAll("CREATE DATABASE `" + m_name + "` CHARACTER SET latin1");
    d->check(mysql_select_db(d->conn, m_name.c_str()), "cannot select " + m_name);
    if (content != Content::Empty)
        execFile(sourcePath("sql/schema.sql"));
    if (content == Content::SchemaAndDemo)
        execFile(sourcePath("sql/demo.sql"));
}

TestDatabase::~TestDatabase()
{
    try {
        // The connection is still open here, because members are destroyed only after this body.
        d->execAll("DROP DATABASE IF EXISTS `" + m_name + "`");
    } catch (const std::exception&) {
        // A database left behind is removed with the private server's data folder.
    }
}

void TestDatabase::exec(const std::string& sql)
{
    d->execAll(sql);
}

void TestDatabase::execFile(const std::filesystem::path& script)
{
    const std::string sql = readFile(script);
    if (sql.empty())
        throw std::runtime_error("empty or missing script " + script.string());
    d->execAll(sql);
    // Scripts may switch the connection's character set; tests talk latin1.
    d->execAll("SET NAMES latin1");
}

std::vector<std::optional<std::string>> TestDatabase::column(const std::string& sql)
{
    // Pass a single query: one result set is read, and another left pending would block the next
    // command.
    d->check(mysql_real_query(d->conn, sql.data(), sql.size()), "query failed: " + sql);
    MYSQL_RES* res = mysql_store_result(d->conn);
    if (!res)
        throw std::runtime_error("no result set: " + sql);
    std::vector<std::optional<std::string>> out;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* lengths = mysql_fetch_lengths(res);
        // Using the length keeps zero bytes inside a value, and a null pointer marks SQL NULL,
        // distinct from an empty string.
        out.push_back(row[0] ? std::optional<std::string>(std::string(row[0], lengths[0])) : std::nullopt);
    }
    mysql_free_result(res);
    return out;
}

std::string TestDatabase::scalar(const std::string& sql)
{
    const auto values = column(sql);
    if (values.empty() || !values.front())
        throw std::runtime_error("no value: " + sql);
    return *values.front();
}

} // namespace orv::test
