/*
 * Presents a Lumaq address book through the ExtRubXBaseConn interface by wrapping one
 * TRubTilvaroConn. The constructor copies the book's description, links tables to descriptions,
 * adds the relations and connects; after that the methods forward to the connector. Queries and
 * row movement use the first table, while FieldValue and EvalCond take a table number. The address
 * books get such objects through the factory set by RegisterLumaqExtRub.
 */
#include "LumaqBookSource.h"

#include "Errors.h"
#include "LumaqBookConnector.h"

#include <vector>

namespace {

// Holds pointers into itself: m_tabs points into m_queries, and m_conn.MainTab into m_tabs. The
// connector cannot be copied, so neither can this object, which keeps those pointers valid.
class LumaqExtRub final : public ExtRubXBaseConn {
public:
    explicit LumaqExtRub(const ExtRubXBaseBook& book)
        : m_queries(book.Tables.size()), m_tabs(book.Tables.size())
    {
        // Refused before front() is used below, which needs at least one table.
        if (book.Tables.empty())
            throw EOrvanto("La rubrica non indica la tabella principale.");
        // The tables point at their descriptions: both vectors keep their size from here on.
        for (std::size_t i = 0; i < book.Tables.size(); ++i) {
            const ExtRubXBaseTable& t = book.Tables[i];
            // The texts are copied, so the connection does not depend on the caller's book after
            // construction.
            m_queries[i].Fields = t.Fields;
            m_queries[i].NomeTabella = t.NomeTabella;
            m_queries[i].NomeTabellaMaster = t.NomeTabellaMaster;
            m_queries[i].CondJoin = t.CondJoin;
            m_tabs[i].pExtRubQuery = &m_queries[i];
            m_tabs[i].NomeTag = t.NomeTag;
            m_tabs[i].TagJoin = t.TagJoin;
        }
        m_conn.MainTab = &m_tabs.front();
        for (const ExtRubXBaseRelation& r : book.Relations)
            AddTabRel(m_conn.Relations, r.NomeTabella, r.TagJoin, r.TipoJoin, r.CondJoin);
        m_conn.Connect(book.Folder);
    }

    void RunQuery(const AnsiString& filter, const AnsiString& searchText,
                  const std::vector<AnsiString>& searchFields) override
    {
        m_conn.RunQuery(m_tabs.front(), filter, searchText, searchFields);
    }
    int RecordCount() const override { return m_conn.RecordCount(); }
    void GotoRecord(int n) override { m_conn.GotoRecord(m_tabs.front(), n); }
    bool HasRelations() const override { return !m_conn.Relations.empty(); }
    void SyncRelations() override { m_conn.SyncRelations(m_tabs.front()); }
    void FirstSlaveRow() override { m_conn.FirstSlaveRow(); }
    void NextSlaveRow() override { m_conn.NextSlaveRow(); }
    bool SlaveEof() const override { return m_conn.SlaveEof(); }

    AnsiString FieldValue(int table, const AnsiString& fieldSpec) override
    {
        AnsiString text;
        m_conn.FieldValue(tab(table), fieldSpec, text);
        return text;
    }
    bool EvalCond(int table, const AnsiString& cond) override { return m_conn.EvalCond(tab(table), cond); }

private:
    // Table numbers are 0-based: with three tables 0 to 2 are accepted and 3 throws. The sign is
    // tested before the cast, which would turn -1 into a huge index.
    TRubTilvaroTab& tab(int table)
    {
        if (table < 0 || static_cast<std::size_t>(table) >= m_tabs.size())
            throw EOrvanto("Tabella " + std::to_string(table) + " non presente nella rubrica.");
        return m_tabs[static_cast<std::size_t>(table)];
    }

    std::vector<TRubTilvaroQuery> m_queries;
    std::vector<TRubTilvaroTab> m_tabs;
    // Declared last and therefore destroyed first, while the tabs that MainTab points to still
    // exist.
    TRubTilvaroConn m_conn;
};

} // namespace

std::unique_ptr<ExtRubXBaseConn> ConnectLumaqExtRub(const ExtRubXBaseBook& book)
{
    // Connecting happens in the constructor, so the caller receives a connected book or an
    // exception.
    return std::make_unique<LumaqExtRub>(book);
}

void RegisterLumaqExtRub() noexcept
{
    SetExtRubXBaseFactory(ConnectLumaqExtRub);
}
