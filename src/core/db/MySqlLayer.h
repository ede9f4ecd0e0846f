#pragma once

// The thin layer through which every SQL statement of the programs goes: one connection per
// process, statements composed as text by the callers, columns read by name, ids drawn from the
// counters of table Sistema, text escaped for SQL literals, dates converted between the program
// and the server, program users' passwords encoded. Texts are Windows-1252 bytes (AnsiString); the
// connection talks latin1, which the server stores byte for byte.

#include "DateTime.h"
#include "Errors.h"
#include "SqlLiterals.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// A failure of the database: a refused statement, a missing connection, result set or column.
class EMySqlError : public EOrvanto {
public:
    explicit EMySqlError(const AnsiString& message, unsigned errorNumber = 0)
        : EOrvanto(message), m_errorNumber(errorNumber) {}
    // The server's or client library's error number; 0 when the layer itself refused.
    [[nodiscard]] unsigned errorNumber() const noexcept { return m_errorNumber; }

private:
    unsigned m_errorNumber;
};

// One stored result set: every row is on the client, positioned on the first row when it arrives.
// Iterate with `for (; !res->eof(); res->next())`.
class TMySQLResult {
public:
    ~TMySQLResult();
    TMySQLResult(const TMySQLResult&) = delete;
    TMySQLResult& operator=(const TMySQLResult&) = delete;

    [[nodiscard]] std::uint64_t rowCount() const noexcept;
    // True once the current row has moved past the last one (at once for an empty result).
    [[nodiscard]] bool eof() const noexcept;
    void next();
    // Moves to row `row` (0-based); past the end gives eof().
    void seek(std::uint64_t row);

    [[nodiscard]] unsigned fieldCount() const noexcept;
    [[nodiscard]] std::string_view fieldName(unsigned index) const;
    // The column's table as the statement names it (its alias when it has one).
    [[nodiscard]] std::string_view fieldTable(unsigned index) const;
    // The current row's value of a column: its exact bytes at the length the server reports; SQL
    // NULL, and any column at eof(), read as null.
    [[nodiscard]] bool isNull(unsigned index) const noexcept;
    [[nodiscard]] std::string_view value(unsigned index) const noexcept;

private:
    friend struct MySqlAccess;
    struct Impl;
    explicit TMySQLResult(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// One connection to the shared database, with what the layer must know of its state: the database
// it was opened with, the tables it holds locked and whether a transaction is open.
class TMySQLClient {
public:
    struct TableLock {
        std::string table;   // as written in LOCK TABLES (without database or quotes)
        std::string alias;   // empty when none
        bool write = false;
    };
    // Called with each statement, before it is sent (tests watch the statements a call sends).
    using StatementTrace = std::function<void(std::string_view sql)>;

    TMySQLClient();
    ~TMySQLClient();
    TMySQLClient(const TMySQLClient&) = delete;
    TMySQLClient& operator=(const TMySQLClient&) = delete;

    [[nodiscard]] bool isConnected() const noexcept;
    [[nodiscard]] const std::string& databaseName() const noexcept;
    [[nodiscard]] unsigned lastErrorNumber() const noexcept;
    [[nodiscard]] std::string lastErrorMessage() const;
    // The connect time-out handed to the client library, in whole seconds (0 = none).
    [[nodiscard]] unsigned connectTimeoutSeconds() const;

    // Tables locked by the last LOCK TABLES that BXMySQLQuery ran; empty after UNLOCK TABLES.
    [[nodiscard]] const std::vector<TableLock>& lockedTables() const noexcept;
    [[nodiscard]] bool holdsLocks() const noexcept { return !lockedTables().empty(); }
    // True when `table` (without alias) is locked for writing.
    [[nodiscard]] bool holdsWriteLock(std::string_view table) const noexcept;
    [[nodiscard]] bool inTransaction() const noexcept;

    void setStatementTrace(StatementTrace trace);

private:
    friend struct MySqlAccess;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The process-wide connection: null until the start sequence connects it.
[[nodiscard]] TMySQLClient* SharedMySQLClient() noexcept;
// Its owning slot, for ConnectDefaultDatabase and DisconnectDatabase at start and end.
[[nodiscard]] std::unique_ptr<TMySQLClient>& SharedMySQLClientSlot() noexcept;

// When true, statements go out without the check that the connection is alive (ping and
// reconnect). Set once at start from the local setting SpeedAccess.
extern bool SkipConnectionCheck;

// --- Statements --------------------------------------------------------------------------------

enum class KeepResult { No, Yes };

// Runs one statement. With KeepResult::Yes returns the stored result set (null for a statement
// without one); otherwise returns null. Raises EMySqlError on failure. After a successful INSERT
// INTO, UPDATE or DELETE FROM (first characters, upper-cased, nothing stripped) it sends FLUSH
// TABLES unless a table of this database is in use; inside a transaction that flush waits for the
// commit. Records the LOCK TABLES / UNLOCK TABLES it runs.
std::unique_ptr<TMySQLResult> BXMySQLQuery(TMySQLClient* conn, std::string_view sql,
                                           KeepResult keep = KeepResult::No);

// Runs one statement without a result set (UPDATE, DELETE, INSERT) as BXMySQLQuery does and
// returns the rows it matched: an UPDATE counts a row it found even when the row already held the
// new values, so a guarded update ("... WHERE ID = n AND ReadOnly <> 'S'") tells by 0 that its
// condition held for no row.
[[nodiscard]] std::uint64_t BXMySQLExecute(TMySQLClient* conn, std::string_view sql);

// True when SHOW OPEN TABLES lists a table of the connection's own database with In_use > 0.
[[nodiscard]] bool AnyTableInUse(TMySQLClient* conn);
void FlushTables(TMySQLClient* conn);

// --- Columns of the current row ---------------------------------------------------------------
// `column` is a column name, or "table.column" to match the table too (both without regard to
// case). A missing column or result set raises EMySqlError.

[[nodiscard]] int GetFieldIndex(const TMySQLResult* res, std::string_view column);
// Bytes 0x00..0x20 trimmed at both ends; NULL gives "".
[[nodiscard]] AnsiString FieldAsString(const TMySQLResult* res, std::string_view column);
// First byte of the untrimmed value; ' ' for an empty or NULL value.
[[nodiscard]] char FieldAsChar(const TMySQLResult* res, std::string_view column);
// Exact bytes (embedded NULs kept); NULL gives "".
[[nodiscard]] AnsiString FieldAsBytes(const TMySQLResult* res, std::string_view column);
// The trimmed value as a decimal integer; empty, NULL, non-numeric or out of range raises EOrvanto
// ("'x' non è un valore intero valido").
[[nodiscard]] int FieldAsInteger(const TMySQLResult* res, std::string_view column);

// The same by column index (from GetFieldIndex), for columns read on every row of one result.
[[nodiscard]] AnsiString FieldStringAt(const TMySQLResult* res, int index);
// FieldStringAt without the copy: a view of the result's own bytes, valid until the result moves
// to another row or is freed.
[[nodiscard]] std::string_view FieldTextAt(const TMySQLResult* res, int index) noexcept;
[[nodiscard]] char FieldCharAt(const TMySQLResult* res, int index);
[[nodiscard]] AnsiString FieldBytesAt(const TMySQLResult* res, int index);
[[nodiscard]] int FieldIntegerAt(const TMySQLResult* res, int index);

inline int GetFieldIndex(const std::unique_ptr<TMySQLResult>& r, std::string_view c) { return GetFieldIndex(r.get(), c); }
inline AnsiString FieldAsString(const std::unique_ptr<TMySQLResult>& r, std::string_view c) { return FieldAsString(r.get(), c); }
inline char FieldAsChar(const std::unique_ptr<TMySQLResult>& r, std::string_view c) { return FieldAsChar(r.get(), c); }
inline AnsiString FieldAsBytes(const std::unique_ptr<TMySQLResult>& r, std::string_view c) { return FieldAsBytes(r.get(), c); }
inline int FieldAsInteger(const std::unique_ptr<TMySQLResult>& r, std::string_view c) { return FieldAsInteger(r.get(), c); }

// --- Single values -------------------------------------------------------------------------------

// Number of rows the SELECT returns.
[[nodiscard]] std::int64_t CountRows(TMySQLClient* conn, std::string_view sql);
// The column of the only row; "" / "" / 0 unless exactly one row comes back.
[[nodiscard]] AnsiString LookupString(TMySQLClient* conn, std::string_view sql, std::string_view column);
[[nodiscard]] AnsiString LookupBytes(TMySQLClient* conn, std::string_view sql, std::string_view column);
[[nodiscard]] int LookupInteger(TMySQLClient* conn, std::string_view sql, std::string_view column);

// --- Counters ---------------------------------------------------------------------------------------

// The next id of a table from Sistema.<counter> ("LastID_..."), stored before it is returned.
// Without locks of the caller it takes and releases "LOCK TABLES Sistema WRITE" itself. Under the
// caller's LOCK TABLES it runs inside them, which must include "Sistema WRITE", and sends no
// FLUSH TABLES. Refused inside a transaction (the lock would commit it).
[[nodiscard]] int NextCounter(TMySQLClient* conn, std::string_view counter);
// The first of `count` consecutive new ids (count >= 1), drawn at once as NextCounter draws one.
[[nodiscard]] int NextCounterRange(TMySQLClient* conn, std::string_view counter, int count);

// --- Transactions -------------------------------------------------------------------------------

// One transaction on a connection: begun by the constructor, rolled back by the destructor unless
// Commit() ran. A flush that statements inside asked for runs once after the commit. Draw counter
// ids before opening it. Raises when the connection holds locks.
//
// Opened while the connection already has a transaction, the guard joins it: a save routine runs
// alone or inside its caller's transaction. A joined guard's Commit() leaves the commit to the
// outermost guard; a joined guard left without Commit() rolls the whole transaction back, and the
// outer guard's Commit() then raises instead of reporting a save that did not happen.
class TMySQLTransaction {
public:
    explicit TMySQLTransaction(TMySQLClient* conn);
    ~TMySQLTransaction();
    TMySQLTransaction(const TMySQLTransaction&) = delete;
    TMySQLTransaction& operator=(const TMySQLTransaction&) = delete;

    void Commit();
    void Rollback();
    [[nodiscard]] bool joined() const noexcept { return m_joined; }

private:
    TMySQLClient* m_conn;
    bool m_open = true;
    bool m_joined = false;
    std::uint64_t m_serial = 0;   // which transaction of the connection this guard belongs to
};

// --- Changes the server turns away ----------------------------------------------------------------

// A change that the server turned away to end a wait between workstations (a deadlock, or a lock
// wait that ran out) and that was still turned away after its repeats: nothing of it was written.
// Windows tell it (the text is ModificaNonFatta) and the program goes on; the global handler does
// the same. `errorNumber()` is the server's last refusal.
class EMySqlRefused : public EMySqlError {
public:
    using EMySqlError::EMySqlError;
};

inline constexpr const char* ModificaNonFatta =
    "La modifica non è stata fatta perché un'altra postazione sta usando gli stessi dati. Riprovare più tardi.";

// A statement that failed because the server dropped the session (its wait_timeout, a network
// reset, a restart, KILL CONNECTION): the server undid what the session held open and released its
// locks, the connection has forgotten them and connects again at its next statement. Told like a
// refusal, with its own text: ConnessioneInterrottaNonFatta when the writes of the step were one
// transaction (nothing of them was written), else ConnessioneInterrotta. `errorNumber()` is the
// client library's (2006, 2013) or the server's (1927).
class EMySqlConnectionLost : public EMySqlRefused {
public:
    using EMySqlRefused::EMySqlRefused;
};

inline constexpr const char* ConnessioneInterrottaNonFatta =
    "La modifica non è stata fatta perché la connessione al database si è interrotta. Riprovare.";
inline constexpr const char* ConnessioneInterrotta =
    "La connessione al database si è interrotta: l'operazione potrebbe non essere stata completata. Riprovare.";

// True for the server's refusals that end a wait between connections and undo the statement:
// 1213 (deadlock: the whole transaction is undone), 1205 (a lock wait that ran out), 1467 (a wait
// on an auto-increment counter).
[[nodiscard]] bool IsRefusedChange(const EMySqlError& e) noexcept;
// The same for any failure: true only for a database error that is such a refusal.
[[nodiscard]] bool IsRefusedChange(const std::exception& e) noexcept;
// The same for the text of a failure as FormatMySqlError writes it, which is how the messaging
// server reports a statement of its own that failed (a deletion it made for this workstation).
[[nodiscard]] bool IsRefusedChangeText(std::string_view text) noexcept;

// A read that the server turned away because another workstation still held its tables when the
// read's own wait (TLockWaitBounds::reads) ran out: nothing was read. Its text says what could not
// be read, not that a change was not made.
class EMySqlReadRefused : public EMySqlError {
public:
    using EMySqlError::EMySqlError;
};

// The text the user is shown for a failure, wherever it is shown: a refused read's own text
// (EMySqlReadRefused); ModificaNonFatta for any other refusal (IsRefusedChange, EMySqlRefused), as
// the global handler tells it; else the failure's own text.
[[nodiscard]] AnsiString ShownErrorText(const std::exception& e);

// How a change turned away is repeated: how many tries in all for a deadlock (which the server
// reports at once) and for a lock wait that ran out (which took a whole wait bound already, see
// TLockWaitBounds), and the pause before the second try, which grows by itself with each further
// try. Two tries after lock waits tell the user within two bounds (about 10 s): one more try lets
// through the change that met a long but finishing piece of work of another workstation (an
// import's batch), and a further one would mostly meet a holder that is stuck. Process-wide; tests
// shorten them.
struct TRefusedChangeRepeats {
    int deadlockTries = 6;
    int lockWaitTries = 2;
    std::chrono::milliseconds pause{20};
};
[[nodiscard]] TRefusedChangeRepeats& RefusedChangeRepeats() noexcept;

// Whether a routine may run again after a lock wait ran out. No for one whose first run has done
// something outside its transaction that a second run would do again.
enum class TRepeatOnLockWait { No, Yes };

// Runs `change`, a whole transaction (it opens its own TMySQLTransaction and may draw counter ids
// before it), and runs it again while the server turns it away (IsRefusedChange; a lock wait only
// with TRepeatOnLockWait::Yes), pausing between tries on the monotonic clock. When the tries run
// out it raises EMySqlRefused. Inside a transaction of the caller nothing is repeated, as the
// refusal has undone or must undo the caller's work too: the refusal leaves as EMySqlRefused at
// once and the caller's own repeat, if any, runs everything again. Other failures pass through.
void RunRefusableChange(TMySQLClient* conn, const std::function<void()>& change,
                        TRepeatOnLockWait onLockWait = TRepeatOnLockWait::Yes);

// The same for a change with a result.
template <typename F>
auto RepeatRefusedChange(TMySQLClient* conn, F&& change, TRepeatOnLockWait onLockWait = TRepeatOnLockWait::Yes)
{
    using Result = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<Result>) {
        RunRefusableChange(conn, [&] { change(); }, onLockWait);
    } else {
        std::optional<Result> result;
        RunRefusableChange(conn, [&] { result.emplace(change()); }, onLockWait);
        return std::move(*result);
    }
}

// --- Waits on other workstations ------------------------------------------------------------------

// How long one statement waits for what another connection holds before the server turns it away
// (1205, told as ModificaNonFatta): a row in another transaction (the session's
// innodb_lock_wait_timeout), a table that another connection holds locked or is using inside its
// transaction (lock_wait_timeout: LOCK TABLES, and every read of that table queued behind a waiting
// LOCK TABLES). The server's own waits are 50 s and a whole day: a workstation whose network drops
// inside a transaction would stop every move, copy and message list of the office.
// The windowed programs wait a few seconds: far longer than another workstation's change or move
// takes, short enough to watch an hourglass for. With the one repeat of a change after a lock wait
// (TRefusedChangeRepeats) the user is told within two such waits.
inline constexpr std::chrono::seconds interactiveLockWait{5};
// The background programs (the spooler) wait longer for rows: nobody watches them, and a refusal
// costs them a pass with a line in their log. Their waits for tables stay interactiveLockWait,
// since a LOCK TABLES that waits holds up every other workstation's reads of those tables.
inline constexpr std::chrono::seconds backgroundRowLockWait{60};
// A read of a message list waits far longer than a change: it has nothing half to leave, and the
// program's own table-locked steps (a copy, a routing or a folder deletion of tens of thousands of
// messages) hold the messages for half a minute. The user watches the hourglass and a status text
// meanwhile (ReadWaitNotice).
inline constexpr std::chrono::seconds interactiveReadWait{30};

enum class TLockWaits { Interactive, Background };

// The waits that connections made from now on set on their sessions (and again at a reconnect);
// `reads` is taken by each read of BXMySQLRead when it goes out. Process-wide; tests shorten them.
// Whole seconds, at least 1.
struct TLockWaitBounds {
    std::chrono::seconds interactive = interactiveLockWait;
    std::chrono::seconds backgroundRows = backgroundRowLockWait;
    std::chrono::seconds reads = interactiveReadWait;
};
[[nodiscard]] TLockWaitBounds& LockWaitBounds() noexcept;

// What a windowed program shows while a read of BXMySQLRead waits for another workstation: called
// with true once the read has gone without an answer for readWaitNoticeAfter, and with false when
// the answer (or the refusal) came. Empty: nothing is shown. Process-wide; the main window sets it.
using TReadWaitNotice = std::function<void(bool waiting)>;
[[nodiscard]] TReadWaitNotice& ReadWaitNotice() noexcept;
inline constexpr std::chrono::milliseconds readWaitNoticeAfter{300};

// Runs `select` (a SELECT without locking clauses) as BXMySQLQuery with KeepResult::Yes does, but
// waiting up to LockWaitBounds().reads for tables and rows that other workstations hold, with
// ReadWaitNotice told while it waits. A read that still waits when the bound runs out (or that the
// server ends in a deadlock) raises EMySqlReadRefused with `refusedText`.
[[nodiscard]] std::unique_ptr<TMySQLResult> BXMySQLRead(TMySQLClient* conn, std::string_view select,
                                                        std::string_view refusedText);

// --- Table locks ----------------------------------------------------------------------------------

// The table locks of one step that other workstations must not enter: "LOCK TABLES ..." when made,
// "UNLOCK TABLES" when released or destroyed; release() then lets the data layer flush what the
// locked statements could not. Made while the connection already holds locks, the guard joins
// them: every table of `statement` must be among them (a write lock where it asks for one), else
// EMySqlError, and the outer guard unlocks. Refused inside a transaction, which the lock would
// commit. A lock that another workstation's tables or transaction keep from it past the wait bound
// (or a deadlock that lasts) is EMySqlRefused: nothing was locked and nothing written.
//
// With TLockedWrites::AllOrNothing the writes under the locks are one transaction as well
// (autocommit off before the lock): release() commits them, the destructor rolls them back. Rows
// locked this way never wait on another connection's table locks one table at a time, so two
// such steps cannot hold each other up the way a transaction and table locks can.
enum class TLockedWrites { EachAtOnce, AllOrNothing };

class TMySQLTableLocks {
public:
    TMySQLTableLocks(TMySQLClient* conn, std::string_view statement, TLockedWrites writes = TLockedWrites::EachAtOnce);
    ~TMySQLTableLocks();
    TMySQLTableLocks(const TMySQLTableLocks&) = delete;
    TMySQLTableLocks& operator=(const TMySQLTableLocks&) = delete;

    void release();
    [[nodiscard]] bool joined() const noexcept { return m_joined; }

private:
    TMySQLClient* m_conn;
    bool m_locked = false;
    bool m_joined = false;
    bool m_undoable = false;
};

// --- Row locks ------------------------------------------------------------------------------------

// How a row read with a lock is held until its transaction ends: shared by a change that only
// writes under it (a member added to a list holds the list's book), exclusive by one that changes
// or deletes it.
enum class TRowLock { Shared, Exclusive };

// Reads the rows of `table` whose ID is among `ids` with `lock`, inside the caller's transaction;
// false when one of them is missing (the rows found are held all the same). The IDs go out sorted, each once, at most
// sqlIdsPerList to a statement, so rows of one table are always taken in key order and two
// callers never hold one row each of what the other wants. `condition`, when given, is a further
// condition the rows must meet ("IDRubrica = 4"), composed by the caller as statements are.
// Callers that lock several tables take them in one order, which their header states.
[[nodiscard]] bool LockRowsByID(TMySQLClient* conn, std::string_view table, std::span<const std::int32_t> ids,
                                TRowLock lock, std::string_view condition = {});
// The same, for a caller that goes on without the rows that are gone: the IDs of the rows found,
// sorted, each once.
[[nodiscard]] std::vector<std::int32_t> LockFoundRowsByID(TMySQLClient* conn, std::string_view table,
                                                          std::span<const std::int32_t> ids, TRowLock lock,
                                                          std::string_view condition = {});

// --- Named locks ----------------------------------------------------------------------------------

// A named lock of the server (GET_LOCK) for work that one workstation at a time may do: tried
// without waiting when the guard is made, released (RELEASE_LOCK) when it goes, on every way out.
// The server's names are shared by every database on it: build them with ServerLockName.
class TMySQLNamedLock {
public:
    TMySQLNamedLock(TMySQLClient* conn, std::string_view name);
    ~TMySQLNamedLock();
    TMySQLNamedLock(const TMySQLNamedLock&) = delete;
    TMySQLNamedLock& operator=(const TMySQLNamedLock&) = delete;

    // False when another connection holds the name: the work is someone else's now.
    [[nodiscard]] bool taken() const noexcept { return m_taken; }

private:
    TMySQLClient* m_conn;
    AnsiString m_name;   // as an SQL literal
    bool m_taken = false;
};

// --- Dates ----------------------------------------------------------------------------------------
// Fields are taken at fixed positions ("dd-mm-yyyy hh:nn:ss", "yyyy-mm-dd", "yyyy-mm-dd
// hh:nn:ss"), separators ignored, text after them ignored. Empty, zero ("0000-00-00"), short,
// non-numeric or impossible values give false and leave `out` unchanged; never an exception.

[[nodiscard]] bool ParseItalianDateTime(std::string_view text, TDateTime& out) noexcept;
[[nodiscard]] bool ParseSqlDate(std::string_view text, TDateTime& out) noexcept;
[[nodiscard]] bool ParseSqlDateTime(std::string_view text, TDateTime& out) noexcept;
[[nodiscard]] AnsiString FormatSqlDate(TDateTime value);
// 24-hour clock, seconds truncated.
[[nodiscard]] AnsiString FormatSqlDateTime(TDateTime value);

// --- Program users' passwords -----------------------------------------------------------------------

// The 8-character encoded form kept in Utenti.Password ("" for an empty password), with the seed
// word of the machine settings.
[[nodiscard]] AnsiString EncodeUserPassword(std::string_view password);
// The same with an explicit seed word (8 ASCII letters, else EOrvanto).
[[nodiscard]] AnsiString EncodeUserPassword(std::string_view password, std::string_view seedWord);
// True when EncodeUserPassword(typed) equals `stored` byte for byte.
[[nodiscard]] bool CheckUserPassword(std::string_view typed, std::string_view stored);

// --- Connecting -----------------------------------------------------------------------------------

// The installation's database account, from the machine settings file <etc>/machine.ini, section
// [Database]: User, Password (never logged or shown), Port, Socket (empty = TCP), PasswordSeed.
struct DatabaseAccount {
    static constexpr const char* defaultUser = "OrvantoUser";
    static constexpr const char* defaultPasswordSeed = "Mercurio";
    static constexpr unsigned defaultPort = 3306;

    AnsiString user = defaultUser;
    AnsiString password;
    unsigned port = defaultPort;
    // A unix socket; the client library uses it when the host is "localhost" or empty.
    AnsiString socket;
    AnsiString passwordSeed = defaultPasswordSeed;
};
// Missing file or keys give the defaults; a Port that is not 1..65535 gives 3306. A file that is
// there but that this user may not read raises EOrvanto naming it and the group to join.
[[nodiscard]] DatabaseAccount ReadDatabaseAccount();
// The machine settings file that ReadDatabaseAccount reads.
[[nodiscard]] std::string DatabaseAccountFile();

// Creates a connection in `conn` and connects to `dbName` on `host` (port 3306); true on success.
// On refusal: false, the error text from FormatMySqlError, the unconnected object left in `conn`.
// The connect time-out is `timeoutMs` / 1000 whole seconds (0 = none).
bool ConnectDatabase(std::unique_ptr<TMySQLClient>& conn, int timeoutMs, const AnsiString& host,
                     const AnsiString& user, const AnsiString& password, const AnsiString& dbName,
                     AnsiString& errorText);
// How far the server at the other end is trusted with the account's password. A server the user
// only typed the name of (another installation's) gets Guarded: only authentication that never
// sends the password in clear, and TLS whenever the server offers it.
enum class ServerTrust { Own, Guarded };
// The same with port and socket of `account`, and the waits of `waits` (LockWaitBounds).
bool ConnectDatabase(std::unique_ptr<TMySQLClient>& conn, int timeoutMs, const AnsiString& host,
                     const DatabaseAccount& account, const AnsiString& dbName, AnsiString& errorText,
                     ServerTrust trust = ServerTrust::Own, TLockWaits waits = TLockWaits::Interactive);
// ConnectDatabase with the installation's account (ReadDatabaseAccount); a blank `dbName` (after
// trimming) becomes "Orvanto", any other is used untrimmed. An account that cannot be read is a
// failure like a refusal: false with ReadDatabaseAccount's text, `conn` empty.
bool ConnectDefaultDatabase(std::unique_ptr<TMySQLClient>& conn, int timeoutMs, const AnsiString& host,
                            AnsiString& errorText, const AnsiString& dbName, ServerTrust trust = ServerTrust::Own,
                            TLockWaits waits = TLockWaits::Interactive);
// Closes and frees the connection and clears `conn`; nothing when it is already empty.
void DisconnectDatabase(std::unique_ptr<TMySQLClient>& conn) noexcept;

// "\r\n\r\nMySQL Fatal Error\r\n===========\r\n" followed by `text`, or when it is empty by the
// connection's "<number> - <message>".
[[nodiscard]] AnsiString FormatMySqlError(const TMySQLClient* conn, std::string_view text = {});
[[noreturn]] void RaiseMySqlError(const TMySQLClient* conn, std::string_view text = {});
