#include "MySqlLayer.h"
#include "MySqlBoundBlobs.h"

#include "IniFile.h"
#include "MachineSettings.h"
#include "TextChars.h"

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>

bool SkipConnectionCheck = false;

namespace {

// Session settings sent at connect and again by every reconnect of the client library: stored
// bytes are Windows-1252 (latin1 keeps them as they are), and escaped literals rely on backslash
// escapes while the statements of the program rely on lenient grouping and zero dates. The waits
// for other connections are the program's own (LockWaitBounds).
constexpr const char* sessionCharset = "latin1";

std::string sessionInit(TLockWaits waits)
{
    const TLockWaitBounds& bounds = LockWaitBounds();
    const auto seconds = [](std::chrono::seconds s) { return std::to_string(std::max<std::int64_t>(s.count(), 1)); };
    const std::string tables = seconds(bounds.interactive);
    const std::string rows = seconds(waits == TLockWaits::Background ? bounds.backgroundRows : bounds.interactive);
    return "SET SESSION sql_mode = 'NO_ENGINE_SUBSTITUTION', lock_wait_timeout = " + tables +
           ", innodb_lock_wait_timeout = " + rows;
}

constexpr std::string_view flushAfter[] = {"INSERT INTO", "UPDATE", "DELETE FROM"};

struct ResultFree {
    void operator()(MYSQL_RES* r) const noexcept { mysql_free_result(r); }
};
using DbResult = std::unique_ptr<MYSQL_RES, ResultFree>;

using orv::chars::isBlank;
using orv::chars::lowerAscii;
using orv::chars::trimBlanks;

// The words of a statement, for recognising the ones that change the connection's state:
// backquoted names are one word without their quotes; a comma is a word of its own.
std::vector<std::string> statementWords(std::string_view sql)
{
    std::vector<std::string> words;
    std::string cur;
    bool quoted = false;
    auto flush = [&] {
        if (!cur.empty())
            words.push_back(std::move(cur));
        cur.clear();
    };
    for (char c : sql) {
        if (quoted) {
            if (c == '`')
                quoted = false;
            else
                cur += c;
        } else if (c == '`') {
            quoted = true;
        } else if (c == ',' || c == ';') {
            flush();
            if (c == ',')
                words.emplace_back(",");
        } else if (isBlank(c)) {
            flush();
        } else {
            cur += c;
        }
    }
    flush();
    return words;
}

bool wordIs(const std::vector<std::string>& w, std::size_t i, std::string_view word)
{
    return i < w.size() && orv::chars::sameText1252(w[i], word);
}

std::string withoutDatabase(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

} // namespace

// --- Result sets ---------------------------------------------------------------------------------

struct TMySQLResult::Impl {
    DbResult res;
    MYSQL_FIELD* fields = nullptr;
    unsigned fieldCount = 0;
    std::uint64_t rows = 0;
    std::uint64_t current = 0;
    MYSQL_ROW row = nullptr;
    unsigned long* lengths = nullptr;

    void fetch()
    {
        row = current < rows ? mysql_fetch_row(res.get()) : nullptr;
        lengths = row ? mysql_fetch_lengths(res.get()) : nullptr;
        if (!row)
            current = rows;
    }
};

TMySQLResult::TMySQLResult(std::unique_ptr<Impl> impl) : d(std::move(impl))
{
    d->fields = mysql_fetch_fields(d->res.get());
    d->fieldCount = mysql_num_fields(d->res.get());
    d->rows = mysql_num_rows(d->res.get());
    d->fetch();
}

TMySQLResult::~TMySQLResult() = default;

std::uint64_t TMySQLResult::rowCount() const noexcept { return d->rows; }
bool TMySQLResult::eof() const noexcept { return d->current >= d->rows; }

void TMySQLResult::next()
{
    if (eof())
        return;
    ++d->current;
    d->fetch();
}

void TMySQLResult::seek(std::uint64_t row)
{
    // The client library finds a row by walking from the first: the row after the current one,
    // or the current one itself, needs no walk (a page reads its rows in order).
    if (row < d->rows && row == d->current + 1) {
        next();
        return;
    }
    if (row < d->rows && row == d->current)
        return;
    d->current = std::min(row, d->rows);
    if (d->current < d->rows)
        mysql_data_seek(d->res.get(), d->current);
    d->fetch();
}

unsigned TMySQLResult::fieldCount() const noexcept { return d->fieldCount; }

std::string_view TMySQLResult::fieldName(unsigned index) const
{
    assert(index < d->fieldCount);
    return {d->fields[index].name, d->fields[index].name_length};
}

std::string_view TMySQLResult::fieldTable(unsigned index) const
{
    assert(index < d->fieldCount);
    return {d->fields[index].table, d->fields[index].table_length};
}

bool TMySQLResult::isNull(unsigned index) const noexcept
{
    return !d->row || index >= d->fieldCount || !d->row[index];
}

std::string_view TMySQLResult::value(unsigned index) const noexcept
{
    if (isNull(index))
        return {};
    return {d->row[index], d->lengths[index]};
}

// --- Connection ------------------------------------------------------------------------------------

struct TMySQLClient::Impl {
    MYSQL* mysql = nullptr;
    bool connected = false;
    std::string database;
    std::vector<TableLock> locks;
    bool transaction = false;
    std::uint64_t transactionSerial = 0;   // counts the transactions begun, so a guard knows its own
    bool flushPending = false;
    std::set<std::string> temporaryTables;   // lower-case names
    bool autocommitOff = false;   // SET autocommit = 0: the writes wait for COMMIT or ROLLBACK
    // A statement went out and its answer has not been read whole: the protocol allows no other.
    bool answerPending = false;
    // The server dropped the session: the next statement connects again.
    bool lost = false;
    StatementTrace trace;
};

// The layer's access to a connection's private state.
struct MySqlAccess {
    using Client = TMySQLClient::Impl;
    static Client& of(TMySQLClient* c) { return *c->d; }
    static std::unique_ptr<TMySQLResult> wrap(DbResult res)
    {
        auto impl = std::make_unique<TMySQLResult::Impl>();
        impl->res = std::move(res);
        return std::unique_ptr<TMySQLResult>(new TMySQLResult(std::move(impl)));
    }
};

TMySQLClient::TMySQLClient() : d(std::make_unique<Impl>())
{
    // The library's global set-up is not thread-safe; connections may be opened on any thread.
    static std::once_flag libraryReady;
    std::call_once(libraryReady, [] { mysql_library_init(0, nullptr, nullptr); });
    d->mysql = mysql_init(nullptr);
    if (!d->mysql)
        throw EMySqlError("Memoria insufficiente per creare la connessione al database.");
}

TMySQLClient::~TMySQLClient()
{
    if (d->mysql)
        mysql_close(d->mysql);
}

bool TMySQLClient::isConnected() const noexcept { return d->connected; }
const std::string& TMySQLClient::databaseName() const noexcept { return d->database; }
unsigned TMySQLClient::lastErrorNumber() const noexcept { return mysql_errno(d->mysql); }
std::string TMySQLClient::lastErrorMessage() const { return mysql_error(d->mysql); }

unsigned TMySQLClient::connectTimeoutSeconds() const
{
    unsigned seconds = 0;
    mysql_get_optionv(d->mysql, MYSQL_OPT_CONNECT_TIMEOUT, &seconds);
    return seconds;
}

const std::vector<TMySQLClient::TableLock>& TMySQLClient::lockedTables() const noexcept { return d->locks; }

bool TMySQLClient::holdsWriteLock(std::string_view table) const noexcept
{
    return std::any_of(d->locks.begin(), d->locks.end(), [&](const TableLock& l) {
        return l.write && l.alias.empty() && orv::chars::sameText1252(l.table, table);
    });
}

bool TMySQLClient::inTransaction() const noexcept { return d->transaction; }

void TMySQLClient::setStatementTrace(StatementTrace trace) { d->trace = std::move(trace); }

TMySQLClient* SharedMySQLClient() noexcept
{
    return SharedMySQLClientSlot().get();
}

std::unique_ptr<TMySQLClient>& SharedMySQLClientSlot() noexcept
{
    static std::unique_ptr<TMySQLClient> shared;
    return shared;
}

// --- Statements --------------------------------------------------------------------------------

namespace {

// "LOCK TABLE[S] t [[AS] alias] READ [LOCAL] | [LOW_PRIORITY] WRITE [CONCURRENT], ..."
std::vector<TMySQLClient::TableLock> parseLockList(const std::vector<std::string>& w, std::size_t i)
{
    std::vector<TMySQLClient::TableLock> locks;
    while (i < w.size()) {
        TMySQLClient::TableLock lock;
        lock.table = withoutDatabase(w[i++]);
        for (; i < w.size() && w[i] != ","; ++i) {
            if (wordIs(w, i, "WRITE"))
                lock.write = true;
            else if (!wordIs(w, i, "AS") && !wordIs(w, i, "READ") && !wordIs(w, i, "LOCAL") &&
                     !wordIs(w, i, "LOW_PRIORITY") && !wordIs(w, i, "CONCURRENT") && lock.alias.empty())
                lock.alias = w[i];
        }
        locks.push_back(std::move(lock));
        if (i < w.size())
            ++i;   // the comma
    }
    return locks;
}

// Keeps the connection's record of locks, transaction and temporary tables in step with a statement
// that succeeded.
void recordState(MySqlAccess::Client& c, std::string_view sql)
{
    const std::string_view head = trimBlanks(sql);
    if (!orv::chars::startsWithText1252(head, "LOCK") && !orv::chars::startsWithText1252(head, "UNLOCK") && !orv::chars::startsWithText1252(head, "START") &&
        !orv::chars::startsWithText1252(head, "BEGIN") && !orv::chars::startsWithText1252(head, "COMMIT") && !orv::chars::startsWithText1252(head, "ROLLBACK") &&
        !orv::chars::startsWithText1252(head, "CREATE") && !orv::chars::startsWithText1252(head, "DROP") &&
        !orv::chars::startsWithText1252(head, "SET"))
        return;
    if (orv::chars::startsWithText1252(head, "SET")) {
        // "SET autocommit = 0 | 1"
        std::string_view rest = trimBlanks(head.substr(3));
        if (!orv::chars::startsWithText1252(rest, "autocommit"))
            return;
        rest = trimBlanks(rest.substr(10));
        if (rest.empty() || rest.front() != '=')
            return;
        rest = trimBlanks(rest.substr(1));
        if (rest == "0")
            c.autocommitOff = true;
        else if (rest == "1")
            c.autocommitOff = false;
        return;
    }
    const std::vector<std::string> w = statementWords(head);
    if (wordIs(w, 0, "LOCK") && (wordIs(w, 1, "TABLES") || wordIs(w, 1, "TABLE"))) {
        // The server commits an open transaction before it locks.
        c.locks = parseLockList(w, 2);
        c.transaction = false;
    } else if (wordIs(w, 0, "UNLOCK") && (wordIs(w, 1, "TABLES") || wordIs(w, 1, "TABLE"))) {
        c.locks.clear();
    } else if ((wordIs(w, 0, "START") && wordIs(w, 1, "TRANSACTION")) || (wordIs(w, 0, "BEGIN") && w.size() <= 2)) {
        // The server releases table locks when a transaction starts.
        c.locks.clear();
        c.transaction = true;
        ++c.transactionSerial;
    } else if (wordIs(w, 0, "COMMIT")) {
        c.transaction = false;
    } else if (wordIs(w, 0, "ROLLBACK") && !wordIs(w, 1, "TO")) {
        c.transaction = false;
        c.flushPending = false;
    } else if (wordIs(w, 0, "CREATE") && wordIs(w, 1, "TEMPORARY") && wordIs(w, 2, "TABLE")) {
        std::size_t i = 3;
        if (wordIs(w, i, "IF") && wordIs(w, i + 1, "NOT") && wordIs(w, i + 2, "EXISTS"))
            i += 3;
        if (i < w.size())
            c.temporaryTables.insert(lowerAscii(withoutDatabase(w[i].substr(0, w[i].find('(')))));
    } else if (wordIs(w, 0, "DROP") && (wordIs(w, 1, "TABLE") || (wordIs(w, 1, "TEMPORARY") && wordIs(w, 2, "TABLE")))) {
        std::size_t i = wordIs(w, 1, "TABLE") ? 2 : 3;
        if (wordIs(w, i, "IF") && wordIs(w, i + 1, "EXISTS"))
            i += 2;
        for (; i < w.size(); ++i)
            if (w[i] != ",")
                c.temporaryTables.erase(lowerAscii(withoutDatabase(w[i])));
    }
}

bool triggersFlush(std::string_view sql)
{
    return std::any_of(std::begin(flushAfter), std::end(flushAfter),
                       [&](std::string_view p) { return orv::chars::startsWithText1252(sql, p); });
}

// Whether the server may have dropped the connection. Between statements nothing is owed on the
// socket, so anything waiting there (the end of the stream, a reset, a packet nobody asked for)
// means the server closed it or is about to: a look that costs one system call, where the
// library's ping costs a round trip to the server before every statement.
bool connectionMayBeGone(MYSQL* mysql)
{
    const int fd = mysql_get_socket(mysql);
    if (fd < 0)
        return true;
    char byte = 0;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

// Connects the session again with the library's reconnect (which sends the session settings
// again); the library refuses the first try after a session that it knew inside a transaction.
void reconnect(MySqlAccess::Client& c)
{
    my_bool on = 1;
    my_bool off = 0;
    mysql_optionsv(c.mysql, MYSQL_OPT_RECONNECT, &on);
    bool alive = mysql_ping(c.mysql) == 0 || mysql_ping(c.mysql) == 0;
    mysql_optionsv(c.mysql, MYSQL_OPT_RECONNECT, &off);
    if (alive)
        c.lost = false;
}

// The check that the connection is alive, with the library's reconnect. Never while the session
// holds something a reconnect would silently drop: table locks, a transaction, temporary tables.
// A connection lost then makes the statement fail instead, which forgets what the session held
// (forgetLostSession); a session known to be lost is connected again whatever the setting.
void checkConnection(MySqlAccess::Client& c)
{
    if (c.lost) {
        reconnect(c);
        return;
    }
    if (SkipConnectionCheck || !c.locks.empty() || c.transaction || !c.temporaryTables.empty() || c.autocommitOff)
        return;
    if (!connectionMayBeGone(c.mysql))
        return;
    reconnect(c);
}

// The flush rule after a change: FLUSH TABLES unless a table of this database is in use. Under
// locks of our own the flush is skipped: the locked tables are in use, and the server refuses it
// while READ locks are held.
void flushAfterChange(TMySQLClient* conn)
{
    auto& c = MySqlAccess::of(conn);
    if (c.transaction) {
        // FLUSH TABLES would commit the transaction: it waits for the commit.
        c.flushPending = true;
        return;
    }
    c.flushPending = false;
    if (!c.locks.empty())
        return;
    if (!AnyTableInUse(conn))
        FlushTables(conn);
}

// What every statement does before it goes out: the connection checked, the statement traced.
MySqlAccess::Client& beginStatement(TMySQLClient* conn, std::string_view sql, std::string_view routine)
{
    if (!conn)
        throw EMySqlError("KMysql non assegnato in " + std::string(routine) + ": \r\n" + std::string(sql));
    auto& c = MySqlAccess::of(conn);
    // A statement sent now would be read as the answer of the one still waiting (a window that
    // painted, or a notice that ran, while a read waited): a fault of the program, never sent.
    if (c.answerPending)
        throw EMySqlError("Errore interno: un'istruzione per il database è partita mentre un'altra ne attendeva "
                          "ancora la risposta. \r\n" + std::string(sql));
    checkConnection(c);
    if (c.trace)
        c.trace(sql);
    return c;
}

// From a statement's sending until its whole answer has been read.
class AnswerPending {
public:
    explicit AnswerPending(MySqlAccess::Client& c) : m_c(c) { m_c.answerPending = true; }
    ~AnswerPending() { m_c.answerPending = false; }
    AnswerPending(const AnswerPending&) = delete;
    AnswerPending& operator=(const AnswerPending&) = delete;

private:
    MySqlAccess::Client& m_c;
};

// The client library's numbers for a session the server dropped or that can no longer be reached
// (2006 gone, 2013 lost during the statement) and the server's own word when it ends a session by
// KILL CONNECTION (1927).
bool sessionGone(unsigned number) noexcept
{
    return number == CR_SERVER_GONE_ERROR || number == CR_SERVER_LOST || number == 1927;
}

// A failed statement's error. When the session is gone, the server has undone what it held open
// and released its locks: the connection forgets them (locks, transaction, temporary tables) and
// connects again at its next statement, and the failure is told as a change not made
// (EMySqlConnectionLost) rather than as a fault of the program.
[[noreturn]] void raiseFailure(TMySQLClient* conn, unsigned number, const AnsiString& text)
{
    auto& c = MySqlAccess::of(conn);
    if (sessionGone(number)) {
        // Only writes of an open transaction are sure to be undone; each of a step that wrote as it
        // went stayed written.
        const bool undone = c.transaction || c.autocommitOff;
        c.locks.clear();
        c.transaction = false;
        c.autocommitOff = false;
        c.flushPending = false;
        c.temporaryTables.clear();
        c.lost = true;
        throw EMySqlConnectionLost(undone ? ConnessioneInterrottaNonFatta : ConnessioneInterrotta, number);
    }
    throw EMySqlError(text, number);
}

[[noreturn]] void raiseStatementFailure(TMySQLClient* conn)
{
    raiseFailure(conn, conn->lastErrorNumber(), FormatMySqlError(conn));
}

} // namespace

namespace {

// Whether the server's answer has begun to come within `within`: the socket has something to read.
bool answerWithin(MYSQL* mysql, std::chrono::milliseconds within)
{
    pollfd watched{mysql_get_socket(mysql), POLLIN, 0};
    if (watched.fd < 0)
        return true;
    for (;;) {
        const int n = ::poll(&watched, 1, static_cast<int>(within.count()));
        if (n >= 0 || errno != EINTR)
            return n != 0;
    }
}

// Tells ReadWaitNotice that a read waits, and that it no longer does when it goes.
class ReadWaitShown {
public:
    ReadWaitShown() : m_notice(ReadWaitNotice())
    {
        if (m_notice)
            m_notice(true);
    }
    ~ReadWaitShown()
    {
        if (m_notice)
            m_notice(false);
    }
    ReadWaitShown(const ReadWaitShown&) = delete;
    ReadWaitShown& operator=(const ReadWaitShown&) = delete;

private:
    TReadWaitNotice m_notice;
};

// Whether a statement tells ReadWaitNotice when its answer is slow to come.
enum class WaitShown { No, Yes };

// One statement; `matched` (when given) receives the rows a change matched, read before the flush
// that may follow it runs a statement of its own.
std::unique_ptr<TMySQLResult> runStatement(TMySQLClient* conn, std::string_view sql, KeepResult keep,
                                           std::string_view routine, std::uint64_t* matched,
                                           WaitShown shown = WaitShown::No)
{
    auto& c = beginStatement(conn, sql, routine);
    // Told once the answer has been read whole (or the failure came): whatever the notice runs
    // meanwhile may use the connection again.
    std::optional<ReadWaitShown> waiting;
    DbResult res;
    {
        const AnswerPending pending(c);
        if (shown == WaitShown::No) {
            if (mysql_real_query(c.mysql, sql.data(), sql.size()) != 0)
                raiseStatementFailure(conn);
        } else {
            // Sent first, and the answer waited for apart: a read that waits for another workstation
            // is shown as waiting, one that answers at once shows nothing.
            if (mysql_send_query(c.mysql, sql.data(), static_cast<unsigned long>(sql.size())) != 0)
                raiseStatementFailure(conn);
            if (!answerWithin(c.mysql, readWaitNoticeAfter))
                waiting.emplace();
            if (mysql_read_query_result(c.mysql) != 0)
                raiseStatementFailure(conn);
        }
        res.reset(mysql_store_result(c.mysql));
        if (!res && mysql_field_count(c.mysql) != 0)   // a result set that could not be read
            raiseStatementFailure(conn);
    }
    waiting.reset();
    if (res) {
        if (keep == KeepResult::No)
            return nullptr;
        return MySqlAccess::wrap(std::move(res));
    }
    if (matched) {
        const my_ulonglong rows = mysql_affected_rows(c.mysql);
        *matched = rows == static_cast<my_ulonglong>(-1) ? 0 : static_cast<std::uint64_t>(rows);
    }

    const bool wasInTransaction = c.transaction;
    recordState(c, sql);
    if (triggersFlush(sql))
        flushAfterChange(conn);
    else if (wasInTransaction && !c.transaction && c.flushPending)
        flushAfterChange(conn);   // the commit that the flush waited for
    return nullptr;
}

} // namespace

std::unique_ptr<TMySQLResult> BXMySQLQuery(TMySQLClient* conn, std::string_view sql, KeepResult keep)
{
    return runStatement(conn, sql, keep, "BXMySQLQuery", nullptr);
}

std::unique_ptr<TMySQLResult> BXMySQLRead(TMySQLClient* conn, std::string_view select, std::string_view refusedText)
{
    // The read's own waits for this statement alone: the session keeps the bound of its changes.
    const std::string bound = std::to_string(std::max<std::int64_t>(LockWaitBounds().reads.count(), 1));
    thread_local std::string sql;
    sql.assign("SET STATEMENT lock_wait_timeout = ");
    sql += bound;
    sql += ", innodb_lock_wait_timeout = ";
    sql += bound;
    sql += " FOR ";
    sql += select;
    try {
        return runStatement(conn, sql, KeepResult::Yes, "BXMySQLRead", nullptr, WaitShown::Yes);
    } catch (const EMySqlError& e) {
        if (!IsRefusedChange(e))
            throw;
        throw EMySqlReadRefused(AnsiString(refusedText), e.errorNumber());
    }
}

std::uint64_t BXMySQLExecute(TMySQLClient* conn, std::string_view sql)
{
    std::uint64_t matched = 0;
    (void)runStatement(conn, sql, KeepResult::No, "BXMySQLExecute", &matched);
    return matched;
}

namespace {

struct StatementClose {
    void operator()(MYSQL_STMT* stmt) const noexcept { (void)mysql_stmt_close(stmt); }
};

[[noreturn]] void raiseStatementError(TMySQLClient* conn, MYSQL_STMT* stmt)
{
    const unsigned number = mysql_stmt_errno(stmt);
    raiseFailure(conn, number, FormatMySqlError(conn, std::to_string(number) + " - " + mysql_stmt_error(stmt)));
}

} // namespace

void BXMySQLExecuteWithBlobs(TMySQLClient* conn, std::string_view sql, const std::vector<std::string_view>& blobs)
{
    auto& c = beginStatement(conn, sql, "BXMySQLExecuteWithBlobs");
    {
        // The statement is closed before its answer counts as read.
        const AnswerPending pending(c);
        const std::unique_ptr<MYSQL_STMT, StatementClose> stmt(mysql_stmt_init(c.mysql));
        if (!stmt)
            raiseStatementFailure(conn);
        if (mysql_stmt_prepare(stmt.get(), sql.data(), static_cast<unsigned long>(sql.size())) != 0)
            raiseStatementError(conn, stmt.get());
        if (mysql_stmt_param_count(stmt.get()) != blobs.size())
            RaiseMySqlError(conn, "Numero di parametri errato in BXMySQLExecuteWithBlobs: \r\n" + std::string(sql));
        std::vector<MYSQL_BIND> binds(blobs.size());
        std::vector<unsigned long> lengths(blobs.size());
        for (std::size_t i = 0; i < blobs.size(); ++i) {
            lengths[i] = static_cast<unsigned long>(blobs[i].size());
            binds[i].buffer_type = MYSQL_TYPE_LONG_BLOB;
            // Only read. The library takes a missing buffer for NULL: an empty value still points somewhere.
            binds[i].buffer = const_cast<char*>(blobs[i].empty() ? "" : blobs[i].data());
            binds[i].buffer_length = lengths[i];
            binds[i].length = &lengths[i];
        }
        if (mysql_stmt_bind_param(stmt.get(), binds.data()) != 0 || mysql_stmt_execute(stmt.get()) != 0)
            raiseStatementError(conn, stmt.get());
    }
    recordState(c, sql);
    if (triggersFlush(sql))
        flushAfterChange(conn);
}

bool AnyTableInUse(TMySQLClient* conn)
{
    const auto res = BXMySQLQuery(conn, "SHOW OPEN TABLES", KeepResult::Yes);
    if (!res)
        return false;
    const std::string& own = MySqlAccess::of(conn).database;
    for (; !res->eof(); res->next()) {
        if (orv::chars::sameText1252(FieldAsString(res, "Database"), own) && FieldAsInteger(res, "In_use") > 0)
            return true;
    }
    return false;
}

namespace {

constexpr unsigned erLockDeadlock = 1213;

// Runs a statement that takes table locks, or waits for other connections' tables, all at once:
// the server may refuse it to end a wait between connections (one holding a table another
// waits for), and then it did nothing and is sent again, after a pause that lets the other
// connection finish.
void runTableWide(TMySQLClient* conn, std::string_view sql)
{
    constexpr int attempts = 10;
    for (int attempt = 1;; ++attempt) {
        try {
            BXMySQLQuery(conn, sql);
            return;
        } catch (const EMySqlError& e) {
            if (e.errorNumber() != erLockDeadlock || attempt == attempts)
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * attempt));
    }
}

// Runs `step`; a refusal of the server that ends a wait between connections leaves it as
// EMySqlRefused, the change told as not made.
void tellingRefusals(const std::function<void()>& step)
{
    try {
        step();
    } catch (const EMySqlRefused&) {
        throw;
    } catch (const EMySqlError& e) {
        if (!IsRefusedChange(e))
            throw;
        throw EMySqlRefused(ModificaNonFatta, e.errorNumber());
    }
}

// runTableWide for a LOCK TABLES: a lock that the other connections keep from it (past the wait
// bound, or in deadlocks that last) is a change turned away, with nothing locked.
void lockTables(TMySQLClient* conn, std::string_view statement)
{
    tellingRefusals([&] { runTableWide(conn, statement); });
}

} // namespace

void FlushTables(TMySQLClient* conn)
{
    runTableWide(conn, "FLUSH TABLES");
}

// --- Columns -----------------------------------------------------------------------------------

int GetFieldIndex(const TMySQLResult* res, std::string_view column)
{
    if (!res)
        throw EMySqlError("ResultSet non assegnato in GetFieldIndex per \"" + std::string(column) + "\"");
    std::string_view table;
    std::string_view name = column;
    if (const auto dot = column.find('.'); dot != std::string_view::npos) {
        table = column.substr(0, dot);
        name = column.substr(dot + 1);
    }
    for (unsigned i = 0; i < res->fieldCount(); ++i) {
        // Lengths first: a list page looks up a dozen columns by name for every row it shows.
        const std::string_view field = res->fieldName(i);
        if (field.size() == name.size() && orv::chars::sameText1252(field, name) &&
            (table.empty() || orv::chars::sameText1252(res->fieldTable(i), table)))
            return static_cast<int>(i);
    }
    throw EMySqlError("Campo \"" + std::string(column) + "\" non trovato");
}

std::string_view FieldTextAt(const TMySQLResult* res, int index) noexcept
{
    return trimBlanks(res->value(static_cast<unsigned>(index)));
}

AnsiString FieldStringAt(const TMySQLResult* res, int index)
{
    return AnsiString(FieldTextAt(res, index));
}

char FieldCharAt(const TMySQLResult* res, int index)
{
    const std::string_view v = res->value(static_cast<unsigned>(index));
    return v.empty() ? ' ' : v.front();
}

AnsiString FieldBytesAt(const TMySQLResult* res, int index)
{
    return AnsiString(res->value(static_cast<unsigned>(index)));
}

int FieldIntegerAt(const TMySQLResult* res, int index)
{
    const std::string_view text = trimBlanks(res->value(static_cast<unsigned>(index)));
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
        (digits.front() == '-' && digits.size() == 1))
        throw EOrvanto("'" + std::string(text) + "' non è un valore intero valido");
    return value;
}

AnsiString FieldAsString(const TMySQLResult* res, std::string_view column)
{
    return FieldStringAt(res, GetFieldIndex(res, column));
}

char FieldAsChar(const TMySQLResult* res, std::string_view column)
{
    return FieldCharAt(res, GetFieldIndex(res, column));
}

AnsiString FieldAsBytes(const TMySQLResult* res, std::string_view column)
{
    return FieldBytesAt(res, GetFieldIndex(res, column));
}

int FieldAsInteger(const TMySQLResult* res, std::string_view column)
{
    return FieldIntegerAt(res, GetFieldIndex(res, column));
}

// --- Single values -------------------------------------------------------------------------------

std::int64_t CountRows(TMySQLClient* conn, std::string_view sql)
{
    const auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
    return res ? static_cast<std::int64_t>(res->rowCount()) : 0;
}

namespace {
// The only row of a SELECT, or null when it returns none or several.
std::unique_ptr<TMySQLResult> singleRow(TMySQLClient* conn, std::string_view sql)
{
    auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return nullptr;
    return res;
}
} // namespace

AnsiString LookupString(TMySQLClient* conn, std::string_view sql, std::string_view column)
{
    const auto res = singleRow(conn, sql);
    return res ? FieldAsString(res, column) : AnsiString();
}

AnsiString LookupBytes(TMySQLClient* conn, std::string_view sql, std::string_view column)
{
    const auto res = singleRow(conn, sql);
    return res ? FieldAsBytes(res, column) : AnsiString();
}

int LookupInteger(TMySQLClient* conn, std::string_view sql, std::string_view column)
{
    const auto res = singleRow(conn, sql);
    return res ? FieldAsInteger(res, column) : 0;
}

// --- Counters ---------------------------------------------------------------------------------------

namespace {

int drawCounter(TMySQLClient* conn, std::string_view counter, int count)
{
    const auto res = BXMySQLQuery(conn, "SELECT * FROM Sistema", KeepResult::Yes);
    if (!res || res->rowCount() == 0)
        throw EMySqlError("Nessuna record nella tabella Sistema: impossibile continuare.");
    const int last = FieldAsInteger(res, counter);
    if (last > INT_MAX - count)
        throw EMySqlError("Il contatore " + std::string(counter) + " della tabella Sistema è esaurito.");
    BXMySQLQuery(conn, "UPDATE Sistema SET " + std::string(counter) + " = " + sqlInt(last + count));
    return last + 1;
}

} // namespace

int NextCounterRange(TMySQLClient* conn, std::string_view counter, int count)
{
    if (count < 1)
        throw EMySqlError("Numero di ID da assegnare non valido: " + std::to_string(count));
    // The counter name is written into the statement: only a plain column name will do.
    if (counter.empty() || !std::all_of(counter.begin(), counter.end(), [](char ch) {
            return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
        }))
        throw EMySqlError("Nome di contatore non valido: \"" + std::string(counter) + "\"");
    if (!conn)
        return drawCounter(conn, counter, count);   // raises the missing-connection error
    if (conn->inTransaction())
        throw EMySqlError("Impossibile assegnare un nuovo ID all'interno di una transazione.");
    if (conn->holdsLocks()) {
        // Inside the caller's locks: taking or releasing any would drop theirs.
        if (!conn->holdsWriteLock("Sistema"))
            throw EMySqlError("Impossibile assegnare un nuovo ID: la tabella Sistema non è bloccata in scrittura.");
        return drawCounter(conn, counter, count);
    }

    lockTables(conn, "LOCK TABLES Sistema WRITE");
    int id = 0;
    try {
        id = drawCounter(conn, counter, count);
        FlushTables(conn);
    } catch (const EOrvanto&) {
        try {
            BXMySQLQuery(conn, "UNLOCK TABLES");
        } catch (const EOrvanto&) {
            // The first failure is the one to report; a connection that cannot unlock is gone,
            // and the server releases its locks with it.
        }
        throw;
    }
    BXMySQLQuery(conn, "UNLOCK TABLES");
    return id;
}

int NextCounter(TMySQLClient* conn, std::string_view counter)
{
    return NextCounterRange(conn, counter, 1);
}

// --- Transactions -------------------------------------------------------------------------------

TMySQLTransaction::TMySQLTransaction(TMySQLClient* conn) : m_conn(conn)
{
    if (conn && conn->inTransaction()) {
        m_joined = true;
        m_serial = MySqlAccess::of(conn).transactionSerial;
        return;
    }
    if (conn && conn->holdsLocks())
        throw EMySqlError("Impossibile aprire una transazione mentre la connessione tiene tabelle bloccate.");
    BXMySQLQuery(conn, "START TRANSACTION");
    m_serial = MySqlAccess::of(conn).transactionSerial;
}

TMySQLTransaction::~TMySQLTransaction()
{
    if (!m_open)
        return;
    try {
        Rollback();
    } catch (const EOrvanto&) {
        // Destructors never throw; the server rolls back what a lost connection left open.
    }
}

void TMySQLTransaction::Commit()
{
    assert(m_open);
    m_open = false;
    const auto& c = MySqlAccess::of(m_conn);
    if (!c.transaction || c.transactionSerial != m_serial)
        throw EMySqlError("Impossibile confermare le modifiche: la transazione non è più aperta.");
    if (m_joined)
        return;   // the outermost guard commits
    BXMySQLQuery(m_conn, "COMMIT");
}

void TMySQLTransaction::Rollback()
{
    assert(m_open);
    m_open = false;
    auto& c = MySqlAccess::of(m_conn);
    if (!c.transaction || c.transactionSerial != m_serial)
        return;   // already gone: rolled back by a joined guard, or ended by the server
    try {
        BXMySQLQuery(m_conn, "ROLLBACK");
    } catch (const EOrvanto&) {
        // The connection must not stay marked as inside a transaction that is gone with it, or
        // every later counter draw on it would be refused.
        c.transaction = false;
        c.flushPending = false;
        throw;
    }
}

// --- Changes the server turns away ----------------------------------------------------------------

namespace {
constexpr unsigned erLockWaitTimeout = 1205;
constexpr unsigned erAutoincReadFailed = 1467;
} // namespace

bool IsRefusedChange(const EMySqlError& e) noexcept
{
    const unsigned n = e.errorNumber();
    return n == erLockDeadlock || n == erLockWaitTimeout || n == erAutoincReadFailed;
}

bool IsRefusedChange(const std::exception& e) noexcept
{
    const auto* db = dynamic_cast<const EMySqlError*>(&e);
    return db && IsRefusedChange(*db);
}

bool IsRefusedChangeText(std::string_view text) noexcept
{
    constexpr std::string_view heading = "MySQL Fatal Error\r\n===========\r\n";
    const auto at = text.find(heading);
    if (at == std::string_view::npos)
        return false;
    text.remove_prefix(at + heading.size());
    // The error number: a few digits, then " - " and the server's message.
    unsigned n = 0;
    std::size_t digits = 0;
    while (digits < text.size() && digits < 5 && text[digits] >= '0' && text[digits] <= '9')
        n = n * 10 + static_cast<unsigned>(text[digits++] - '0');
    if (digits == 0 || text.substr(digits, 3) != " - ")
        return false;
    return n == erLockDeadlock || n == erLockWaitTimeout || n == erAutoincReadFailed;
}

AnsiString ShownErrorText(const std::exception& e)
{
    if (dynamic_cast<const EMySqlReadRefused*>(&e))
        return AnsiString(e.what());
    return IsRefusedChange(e) ? AnsiString(ModificaNonFatta) : AnsiString(e.what());
}

TRefusedChangeRepeats& RefusedChangeRepeats() noexcept
{
    static TRefusedChangeRepeats repeats;
    return repeats;
}

TLockWaitBounds& LockWaitBounds() noexcept
{
    static TLockWaitBounds bounds;
    return bounds;
}

TReadWaitNotice& ReadWaitNotice() noexcept
{
    static TReadWaitNotice notice;
    return notice;
}

void RunRefusableChange(TMySQLClient* conn, const std::function<void()>& change, TRepeatOnLockWait onLockWait)
{
    // Inside the caller's transaction a refusal has undone the caller's work as well (or the
    // caller's guard will): only the caller can run it all again.
    if (conn && conn->inTransaction()) {
        tellingRefusals(change);
        return;
    }
    const TRefusedChangeRepeats& repeats = RefusedChangeRepeats();
    int deadlocks = 0;
    int lockWaits = 0;
    for (int attempt = 1;; ++attempt) {
        try {
            change();
            return;
        } catch (const EMySqlError& e) {
            if (!IsRefusedChange(e))
                throw;
            const bool lockWait = e.errorNumber() == erLockWaitTimeout;
            const bool again = lockWait ? onLockWait == TRepeatOnLockWait::Yes && ++lockWaits < repeats.lockWaitTries
                                        : ++deadlocks < repeats.deadlockTries;
            if (!again)
                throw EMySqlRefused(ModificaNonFatta, e.errorNumber());
        }
        // The other transaction keeps its locks until it ends: coming back at once would only meet
        // them again.
        std::this_thread::sleep_for(repeats.pause * attempt);
    }
}

// --- Table locks ----------------------------------------------------------------------------------

TMySQLTableLocks::TMySQLTableLocks(TMySQLClient* conn, std::string_view statement, TLockedWrites writes)
    : m_conn(conn)
{
    if (conn && conn->holdsLocks()) {
        const std::vector<std::string> w = statementWords(trimBlanks(statement));
        for (const TMySQLClient::TableLock& wanted : parseLockList(w, 2)) {
            const bool held = std::any_of(conn->lockedTables().begin(), conn->lockedTables().end(),
                                          [&](const TMySQLClient::TableLock& l) {
                                              return orv::chars::sameText1252(l.table, wanted.table) &&
                                                     orv::chars::sameText1252(l.alias, wanted.alias) &&
                                                     (l.write || !wanted.write);
                                          });
            if (!held)
                throw EMySqlError("Impossibile proseguire: la tabella " + wanted.table +
                                  " non è bloccata come l'operazione richiede.");
        }
        m_joined = true;
        return;
    }
    if (conn && conn->inTransaction())
        throw EMySqlError("Impossibile bloccare le tabelle all'interno di una transazione.");
    if (writes == TLockedWrites::AllOrNothing) {
        BXMySQLQuery(conn, "SET autocommit = 0");
        m_undoable = true;
    }
    try {
        lockTables(conn, statement);
    } catch (const EOrvanto&) {
        if (m_undoable)
            BXMySQLQuery(conn, "SET autocommit = 1");
        throw;
    }
    m_locked = true;
}

TMySQLTableLocks::~TMySQLTableLocks()
{
    // A session the server dropped took its locks and its open writes with it.
    if (!m_locked || !m_conn->holdsLocks())
        return;
    try {
        if (m_undoable)
            BXMySQLQuery(m_conn, "ROLLBACK");
        BXMySQLQuery(m_conn, "UNLOCK TABLES");
        if (m_undoable)
            BXMySQLQuery(m_conn, "SET autocommit = 1");
    } catch (const EOrvanto&) {
        // The first failure is the one reported; a connection that cannot unlock is gone and the
        // server releases its locks (and undoes its writes) with it.
    }
}

void TMySQLTableLocks::release()
{
    if (!m_locked)
        return;
    m_locked = false;
    if (m_undoable)
        BXMySQLQuery(m_conn, "COMMIT");
    BXMySQLQuery(m_conn, "UNLOCK TABLES");
    if (m_undoable)
        BXMySQLQuery(m_conn, "SET autocommit = 1");
    FlushTables(m_conn);
}

// --- Row locks ------------------------------------------------------------------------------------

std::vector<std::int32_t> LockFoundRowsByID(TMySQLClient* conn, std::string_view table,
                                           std::span<const std::int32_t> ids, TRowLock lock,
                                           std::string_view condition)
{
    std::vector<std::int32_t> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const std::string_view clause = lock == TRowLock::Exclusive ? " FOR UPDATE" : " LOCK IN SHARE MODE";
    std::vector<std::int32_t> found;
    forEachSqlIdList(sorted, [&](const AnsiString& in) {
        AnsiString sql = "SELECT ID FROM ";
        sql.append(table).append(" WHERE ID IN ").append(in);
        if (!condition.empty())
            sql.append(" AND ").append(condition);
        sql.append(" ORDER BY ID").append(clause);
        const auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
        for (; res && !res->eof(); res->next())
            found.push_back(FieldAsInteger(res, "ID"));
    });
    return found;
}

bool LockRowsByID(TMySQLClient* conn, std::string_view table, std::span<const std::int32_t> ids, TRowLock lock,
                  std::string_view condition)
{
    std::vector<std::int32_t> wanted(ids.begin(), ids.end());
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    return LockFoundRowsByID(conn, table, wanted, lock, condition).size() == wanted.size();
}

// --- Named locks ----------------------------------------------------------------------------------

TMySQLNamedLock::TMySQLNamedLock(TMySQLClient* conn, std::string_view name) : m_conn(conn), m_name(sqlText(name))
{
    m_taken = LookupInteger(conn, "SELECT GET_LOCK(" + m_name + ", 0) AS Preso", "Preso") == 1;
}

TMySQLNamedLock::~TMySQLNamedLock()
{
    if (!m_taken)
        return;
    try {
        (void)BXMySQLQuery(m_conn, "SELECT RELEASE_LOCK(" + m_name + ")", KeepResult::Yes);
    } catch (const EOrvanto&) {
        // A connection that is gone has released its locks with it; an error already on its way
        // matters more.
    }
}

// --- Dates ----------------------------------------------------------------------------------------

namespace {

// The decimal number at 1-based position `pos` of `len` digits; false unless every one is a digit.
bool fieldAt(std::string_view text, std::size_t pos, std::size_t len, int& out)
{
    if (pos - 1 + len > text.size())
        return false;
    const std::optional<int> v = orv::chars::digitsValue(text.substr(pos - 1, len));
    if (!v)
        return false;
    out = *v;
    return true;
}

struct Layout { std::size_t day, month, year, hour, min, sec; };

bool parseAt(std::string_view text, const Layout& at, bool withTime, TDateTime& out) noexcept
{
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0;
    if (!fieldAt(text, at.year, 4, y) || !fieldAt(text, at.month, 2, m) || !fieldAt(text, at.day, 2, d))
        return false;
    if (withTime && (!fieldAt(text, at.hour, 2, h) || !fieldAt(text, at.min, 2, n) || !fieldAt(text, at.sec, 2, s)))
        return false;
    return orv::dt::TryEncodeDateTime(y, m, d, h, n, s, 0, out);
}

} // namespace

bool ParseItalianDateTime(std::string_view text, TDateTime& out) noexcept
{
    return parseAt(text, {1, 4, 7, 12, 15, 18}, true, out);
}

bool ParseSqlDate(std::string_view text, TDateTime& out) noexcept
{
    return parseAt(text, {9, 6, 1, 0, 0, 0}, false, out);
}

bool ParseSqlDateTime(std::string_view text, TDateTime& out) noexcept
{
    return parseAt(text, {9, 6, 1, 12, 15, 18}, true, out);
}

AnsiString FormatSqlDate(TDateTime value)
{
    const auto d = orv::dt::DecodeDate(value);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

AnsiString FormatSqlDateTime(TDateTime value)
{
    const auto d = orv::dt::DecodeDate(value);
    const auto t = orv::dt::DecodeTime(value);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, t.hour, t.min, t.sec);
    return buf;
}

// --- Passwords -------------------------------------------------------------------------------------

namespace {

// The pre-4.1 password hash of the server protocol: two 31-bit words; blanks and tabs do not count.
// Only additions, XORs, products and left shifts: the low 31 bits do not depend on the word size.
void hashPassword323(std::string_view text, std::uint32_t out[2])
{
    std::uint32_t nr = 1345345333u, add = 7, nr2 = 0x12345671u;
    for (char ch : text) {
        if (ch == ' ' || ch == '\t')
            continue;
        const std::uint32_t tmp = static_cast<unsigned char>(ch);
        nr ^= (((nr & 63) + add) * tmp) + (nr << 8);
        nr2 += (nr2 << 8) ^ nr;
        add += tmp;
    }
    out[0] = nr & 0x7FFFFFFFu;
    out[1] = nr2 & 0x7FFFFFFFu;
}

class Rand323 {
public:
    Rand323(std::uint64_t seed1, std::uint64_t seed2) : m_seed1(seed1 % maxValue), m_seed2(seed2 % maxValue) {}
    double next()
    {
        m_seed1 = (m_seed1 * 3 + m_seed2) % maxValue;
        m_seed2 = (m_seed1 + m_seed2 + 33) % maxValue;
        return static_cast<double>(m_seed1) / static_cast<double>(maxValue);
    }

private:
    static constexpr std::uint64_t maxValue = 0x3FFFFFFFu;
    std::uint64_t m_seed1, m_seed2;
};

// The 3.23 scramble of `message` by `password`: one character per message byte in 64..94, each
// XORed at the end with one more random value.
AnsiString scramble323(std::string_view message, std::string_view password)
{
    std::uint32_t hp[2], hm[2];
    hashPassword323(password, hp);
    hashPassword323(message, hm);
    Rand323 rnd(hp[0] ^ hm[0], hp[1] ^ hm[1]);
    AnsiString out;
    for (std::size_t i = 0; i < message.size(); ++i)
        out += static_cast<char>(static_cast<int>(std::floor(rnd.next() * 31)) + 64);
    const char extra = static_cast<char>(std::floor(rnd.next() * 31));
    for (char& ch : out)
        ch = static_cast<char>(ch ^ extra);
    return out;
}

} // namespace

AnsiString EncodeUserPassword(std::string_view password, std::string_view seedWord)
{
    if (seedWord.size() != 8 || !std::all_of(seedWord.begin(), seedWord.end(), [](char ch) {
            return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
        }))
        throw EOrvanto("La parola di codifica delle password (PasswordSeed, sezione [Database] di " +
                       DatabaseAccountFile() + ") deve essere formata da 8 lettere.");
    if (password.empty())
        return {};
    return scramble323(seedWord, password);
}

AnsiString EncodeUserPassword(std::string_view password)
{
    return EncodeUserPassword(password, ReadDatabaseAccount().passwordSeed);
}

bool CheckUserPassword(std::string_view typed, std::string_view stored)
{
    return EncodeUserPassword(typed) == stored;
}

// --- Connecting -----------------------------------------------------------------------------------

std::string DatabaseAccountFile()
{
    return orv::machine::settingsFile().string();
}

DatabaseAccount ReadDatabaseAccount()
{
    // Defaults in place of a file this user may not read would only fail at the server, with
    // nothing said of the cause.
    orv::machine::requireReadable();
    const IniFile ini(DatabaseAccountFile());
    DatabaseAccount a;
    a.user = ini.ReadString("Database", "User", DatabaseAccount::defaultUser);
    a.password = ini.ReadString("Database", "Password", "");
    const int port = ini.ReadInteger("Database", "Port", static_cast<int>(DatabaseAccount::defaultPort));
    a.port = port >= 1 && port <= 65535 ? static_cast<unsigned>(port) : DatabaseAccount::defaultPort;
    a.socket = ini.ReadString("Database", "Socket", "");
    a.passwordSeed = ini.ReadString("Database", "PasswordSeed", DatabaseAccount::defaultPasswordSeed);
    return a;
}

namespace {

// Challenge-response methods only: the password itself never crosses the wire, whatever the
// server asks for.
constexpr const char* guardedAuthMethods = "mysql_native_password,client_ed25519";

bool connectOnce(std::unique_ptr<TMySQLClient>& conn, int timeoutMs, const AnsiString& host,
                 const DatabaseAccount& account, const AnsiString& dbName, ServerTrust trust, TLockWaits waits,
                 bool requireTls)
{
    conn = std::make_unique<TMySQLClient>();
    auto& c = MySqlAccess::of(conn.get());
    const unsigned seconds = timeoutMs > 0 ? static_cast<unsigned>(timeoutMs / 1000) : 0;
    mysql_optionsv(c.mysql, MYSQL_OPT_CONNECT_TIMEOUT, &seconds);
    mysql_optionsv(c.mysql, MYSQL_SET_CHARSET_NAME, sessionCharset);
    const std::string init = sessionInit(waits);
    mysql_optionsv(c.mysql, MYSQL_INIT_COMMAND, init.c_str());
    my_bool off = 0;
    mysql_optionsv(c.mysql, MYSQL_OPT_RECONNECT, &off);
    if (trust == ServerTrust::Guarded) {
        mysql_optionsv(c.mysql, MARIADB_OPT_RESTRICTED_AUTH, guardedAuthMethods);
        my_bool on = 1;
        if (requireTls)
            mysql_optionsv(c.mysql, MYSQL_OPT_SSL_ENFORCE, &on);
    }
    const char* socket = account.socket.empty() ? nullptr : account.socket.c_str();
    if (!mysql_real_connect(c.mysql, host.c_str(), account.user.c_str(), account.password.c_str(), dbName.c_str(),
                            account.port, socket, CLIENT_FOUND_ROWS))
        return false;
    c.connected = true;
    c.database = dbName;
    return true;
}

} // namespace

bool ConnectDatabase(std::unique_ptr<TMySQLClient>& conn, int timeoutMs, const AnsiString& host,
                     const DatabaseAccount& account, const AnsiString& dbName, AnsiString& errorText,
                     ServerTrust trust, TLockWaits waits)
{
    errorText.clear();
    try {
        const bool tlsFirst = trust == ServerTrust::Guarded;
        if (connectOnce(conn, timeoutMs, host, account, dbName, trust, waits, tlsFirst))
            return true;
        // A server without TLS refuses the encrypted attempt before any authentication; the
        // plain attempt still keeps the password off the wire.
        if (tlsFirst && conn->lastErrorNumber() == CR_SSL_CONNECTION_ERROR &&
            connectOnce(conn, timeoutMs, host, account, dbName, trust, waits, false))
            return true;
        errorText = FormatMySqlError(conn.get());
        return false;
    } catch (const std::exception& e) {
        errorText = e.what();
        conn.reset();
        return false;
    }
}

bool ConnectDatabase(std::unique_ptr<TMySQLClient>& conn, int timeoutMs, const AnsiString& host,
                     const AnsiString& user, const AnsiString& password, const AnsiString& dbName,
                     AnsiString& errorText)
{
    DatabaseAccount account;
    account.user = user;
    account.password = password;
    return ConnectDatabase(conn, timeoutMs, host, account, dbName, errorText);
}

bool ConnectDefaultDatabase(std::unique_ptr<TMySQLClient>& conn, int timeoutMs, const AnsiString& host,
                            AnsiString& errorText, const AnsiString& dbName, ServerTrust trust, TLockWaits waits)
{
    const AnsiString name = trimBlanks(dbName).empty() ? AnsiString("Orvanto") : dbName;
    DatabaseAccount account;
    try {
        account = ReadDatabaseAccount();
    } catch (const EOrvanto& e) {
        conn.reset();
        errorText = e.what();
        return false;
    }
    return ConnectDatabase(conn, timeoutMs, host, account, name, errorText, trust, waits);
}

void DisconnectDatabase(std::unique_ptr<TMySQLClient>& conn) noexcept
{
    conn.reset();   // the destructor closes a connected one
}

AnsiString FormatMySqlError(const TMySQLClient* conn, std::string_view text)
{
    AnsiString out = "\r\n\r\nMySQL Fatal Error\r\n===========\r\n";
    if (!text.empty())
        return out + std::string(text);
    const unsigned number = conn ? conn->lastErrorNumber() : 0;
    return out + std::to_string(number) + " - " + (conn ? conn->lastErrorMessage() : std::string());
}

void RaiseMySqlError(const TMySQLClient* conn, std::string_view text)
{
    throw EMySqlError(FormatMySqlError(conn, text), text.empty() && conn ? conn->lastErrorNumber() : 0);
}
