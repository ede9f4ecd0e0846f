#pragma once

// Many rows of one table inserted by few statements: "INSERT INTO t (columns) VALUES (...), (...)"
// sent whenever the next row would take the statement past a size, so one batch of an import costs
// a handful of round trips instead of one per row. Part of the data layer: each statement goes
// through BXMySQLQuery with its rules (inside a transaction its flush waits for the commit).

#include "MySqlLayer.h"

#include <cstddef>
#include <string>
#include <string_view>

class TMultiRowInsert {
public:
    // A statement grows to about this many bytes; a single larger row goes alone.
    static constexpr std::size_t defaultStatementBytes = std::size_t{1} << 20;

    // `head` is the statement up to VALUES: "INSERT INTO Recapiti (IDContatto, Tipo)".
    TMultiRowInsert(TMySQLClient* conn, std::string_view head,
                    std::size_t statementBytes = defaultStatementBytes);

    // One row's values, parenthesised and built only from the literals of SqlLiterals.h:
    // "(" + sqlInt(id) + ", " + sqlText(name) + ")".
    void add(std::string_view row);
    // Sends the rows gathered so far, if any. Call it before the transaction commits: rows still
    // gathered when the object goes are dropped, never sent from a destructor.
    void flush();
    [[nodiscard]] std::size_t pending() const noexcept { return m_rows; }

private:
    TMySQLClient* m_conn;
    std::string m_head;
    std::size_t m_limit;
    std::string m_sql;
    std::size_t m_rows = 0;
};
