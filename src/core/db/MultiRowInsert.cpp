/*
 * Gathers rows into one growing INSERT, sent when the next row would pass the limit or on flush.
 */
#include "MultiRowInsert.h"

TMultiRowInsert::TMultiRowInsert(TMySQLClient* conn, std::string_view head, std::size_t statementBytes)
    : m_conn(conn), m_head(head), m_limit(statementBytes)
{
    m_head += " VALUES ";
}

void TMultiRowInsert::add(std::string_view row)
{
    if (m_rows > 0 && m_sql.size() + 2 + row.size() > m_limit)
        flush();
    if (m_rows == 0)
        m_sql = m_head;
    else
        m_sql += ", ";
    m_sql += row;
    ++m_rows;
}

void TMultiRowInsert::flush()
{
    if (m_rows == 0)
        return;
    BXMySQLQuery(m_conn, m_sql);
    // Reached only on success: after an exception the rows stay gathered.
    m_sql.clear();
    m_rows = 0;
}
