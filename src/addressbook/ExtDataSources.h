#pragma once

// The data sources of external address books described by descriptor files: one interface for a
// connected book, whatever reads it. A book of any SQL database reachable through unixODBC (a DSN
// or a "Driver=" string), a CSV book (its files loaded into a private in-memory SQLite database),
// or a book of xBase tables read through the case-file product's connector, which the case-file
// library supplies (SetExtRubXBaseFactory) since it is built after the address books.
//
// Statements come from the descriptor, which is trusted configuration of the user's own; every text
// that a user types reaches a source as a bound value ('?' in the statement). Failures raise
// EOrvanto with the source's own text (never the connection string, which may hold a password).

#include "AnsiString.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The rows of one select, fetched forward once and kept, so that a row can be reached again in
// any order (ODBC drivers offer no reliable scrollable cursor).
class ExtRubRows {
public:
    virtual ~ExtRubRows() = default;
    [[nodiscard]] virtual int RecordCount() const = 0;
    // Makes row `n` (1-based) current; "Record fuori intervallo." outside 1..RecordCount().
    virtual void GotoRow(int n) = 0;
    // The text of the column named `alias` (any case) in the current row, as the source gives it
    // (empty for NULL), valid while the rows live; raises when there is no such column or no
    // current row.
    [[nodiscard]] virtual std::string_view Value(std::string_view alias) const = 0;
    // Whether the result has a column named `alias` (any case).
    [[nodiscard]] virtual bool HasColumn(std::string_view alias) const = 0;
};

class ExtRubXBaseConn;

// One connected book.
class ExtRubDataSource {
public:
    virtual ~ExtRubDataSource() = default;
    // Runs `sql` with `values` bound to its '?' marks in order and keeps its rows. Raises for a
    // source read through the xBase connector, which runs no SQL.
    [[nodiscard]] virtual std::unique_ptr<ExtRubRows> Select(const AnsiString& sql,
                                                             const std::vector<AnsiString>& values) = 0;
    // The connector of a book of xBase tables; null for SQL sources.
    [[nodiscard]] virtual ExtRubXBaseConn* XBase() noexcept { return nullptr; }
    // Closes the connection; further selects raise. Also done by the destructor.
    virtual void Close() noexcept = 0;
};

// --- unixODBC ---------------------------------------------------------------------------------------

// A book of an ODBC data source: `connection` is a full ODBC connection string ("Driver=...;..."
// or "DSN=...;...") or a bare data-source name. Raises the driver's message when it cannot connect
// within the login time-out.
[[nodiscard]] std::unique_ptr<ExtRubDataSource> OpenOdbcExtRub(const AnsiString& connection);
// The login time-out of ODBC connections (15 s; tests shorten it).
void SetOdbcLoginTimeout(std::chrono::seconds timeout) noexcept;

// --- CSV files ---------------------------------------------------------------------------------------

// What a CSV book needs: the folder of its files (a Windows path through the machine's path map, or
// a local one), the descriptor's extended properties (HDR=No: no header line, columns F1, F2...;
// FMT=Delimited(x): the separator x, else ","; CharacterSet=65001: UTF-8, else Windows-1252 unless
// the file begins with the UTF-8 mark) and the tables its statements name, each a file of the
// folder ("contatti.csv" or "contatti#csv", "#" before the extension read as "."; the case of the
// name does not matter). Each table keeps its descriptor name and is written bracketed in
// statements ("[contatti.csv]"); its columns are texts. UCASE and LCASE are the upper and lower
// case of the whole text.
struct ExtRubCsvBook {
    AnsiString Folder;
    AnsiString ExProps;
    std::vector<AnsiString> Tables;
};
[[nodiscard]] std::unique_ptr<ExtRubDataSource> OpenCsvExtRub(const ExtRubCsvBook& book);

// The table name of a CSV book written for a statement: "[name]" unless already bracketed.
[[nodiscard]] AnsiString CsvTableRef(std::string_view nomeTabella);

// Ceilings of what a book may bring into memory.
inline constexpr std::uintmax_t maxExtRubCsvBytes = 256u << 20;
inline constexpr int maxExtRubRows = 1'000'000;
inline constexpr int maxExtRubColumns = 1000;

// --- xBase tables through the case-file product's connector ----------------------------------------

// One table of the book as the connector sees it: the fields it maps (the first is the value of a
// joined table), its name, the master table it joins, the join condition and its index tags.
struct ExtRubXBaseTable {
    std::vector<AnsiString> Fields;
    AnsiString NomeTabella;
    AnsiString NomeTabellaMaster;
    AnsiString CondJoin;
    AnsiString NomeTag;
    AnsiString TagJoin;
};
// One relation of the main table (its TipoJoin as the descriptor writes it).
struct ExtRubXBaseRelation {
    AnsiString NomeTabella;
    AnsiString TagJoin;
    AnsiString TipoJoin;
    AnsiString CondJoin;
};
struct ExtRubXBaseBook {
    AnsiString Folder;                           // the data folder (Windows path or local)
    std::vector<ExtRubXBaseTable> Tables;        // 0 the main table, then the field tables in order
    std::vector<ExtRubXBaseRelation> Relations;  // in section order
};

// The connector's operations on a connected book; tables are addressed by their index in
// ExtRubXBaseBook::Tables. Failures raise EOrvanto with the connector's text.
class ExtRubXBaseConn {
public:
    virtual ~ExtRubXBaseConn() = default;
    // Keeps the main-table records that pass `filter` (an xBase condition, may be empty) and, with
    // a search, whose search field contains `searchText` (upper case).
    virtual void RunQuery(const AnsiString& filter, const AnsiString& searchText,
                          const std::vector<AnsiString>& searchFields) = 0;
    [[nodiscard]] virtual int RecordCount() const = 0;
    virtual void GotoRecord(int n) = 0;
    [[nodiscard]] virtual bool HasRelations() const = 0;
    virtual void SyncRelations() = 0;
    virtual void FirstSlaveRow() = 0;
    virtual void NextSlaveRow() = 0;
    [[nodiscard]] virtual bool SlaveEof() const = 0;
    [[nodiscard]] virtual AnsiString FieldValue(int table, const AnsiString& fieldSpec) = 0;
    [[nodiscard]] virtual bool EvalCond(int table, const AnsiString& cond) = 0;
};

// Connects a book of xBase tables (raises the connector's message); null when none is registered.
using ExtRubXBaseFactory = std::unique_ptr<ExtRubXBaseConn> (*)(const ExtRubXBaseBook& book);
void SetExtRubXBaseFactory(ExtRubXBaseFactory factory) noexcept;
// A data source over the registered connector; raises when none is registered or it cannot connect.
[[nodiscard]] std::unique_ptr<ExtRubDataSource> OpenXBaseExtRub(const ExtRubXBaseBook& book);

inline constexpr const char* ExtRubXBaseNonDisponibile =
    "Le rubriche sugli archivi Lumaq non sono disponibili in questo programma.";
