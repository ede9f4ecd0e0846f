/*
 * Runs an address book's query in two stages: QueryDBF lists the main table's record numbers in
 * tag order, then RunQuery drops those that fail the search text or a filter over joined rows.
 * What remains sits in m_found, and GotoRecord moves the main table to one of its entries.
 * SyncRelations then collects the related record numbers for that row, and FirstSlaveRow and
 * NextSlaveRow step through their combinations. FieldValue and EvalCond read whatever rows the
 * shared table handles stand on, so this order of calls matters: connect, query, go to a record,
 * sync, step, read.
 */
#include "LumaqBookConnector.h"

#include "BXLib.h"
#include "BXQuery.h"
#include "KTCdx.h"
#include "KTExpr.h"
#include "KTTable.h"
#include "TextChars.h"

#include <algorithm>
#include <optional>
#include <span>

using orv::chars::Blanks;

namespace {

// Archive fields are padded with spaces: any other byte is data.
constexpr auto joinKeyBlanks = orv::chars::Blanks::Spaces;

constexpr const char* recordOutOfRange = "Record fuori intervallo.";
// Filters and search expressions of a book are typed by people: room for more than a tag key.
constexpr std::size_t exprCodeSize = 1024;


bool startsWithParen(std::string_view s)
{
    // front() on an empty view is undefined behaviour, so emptiness is tested first.
    return !s.empty() && s.front() == '(';
}

// "(FIELD)" -> "FIELD": the join condition of a field table names one field of its master.
AnsiString joinField(std::string_view condJoin)
{
    // Blanks are cut both outside and inside the parentheses: " ( FIELD ) " becomes "( FIELD )",
    // then " FIELD ", then "FIELD". A name without parentheses only loses its outer blanks, and a
    // missing closing parenthesis is tolerated.
    std::string_view k = orv::chars::trimBlanks(condJoin, Blanks::Spaces);
    if (startsWithParen(k)) {
        k.remove_prefix(1);
        if (!k.empty() && k.back() == ')')
            k.remove_suffix(1);
    }
    return AnsiString(orv::chars::trimBlanks(k, Blanks::Spaces));
}

// Whether `table` can answer a search field: a plain name is one of its fields; an expression
// between parentheses mentions one of its field names.
bool knowsSearchField(const TKTTable* table, const AnsiString& field)
{
    // A null table knows no field, so callers may pass a table that was not opened.
    if (!table)
        return false;
    if (!startsWithParen(field))
        return KTFieldNumber(table, field) > 0;
    // The expression is upper-cased before the field names are looked up in it, so its own case
    // does not matter. This is a plain substring test, not a parse: one field name found anywhere
    // in the text is enough.
    const AnsiString text = KTUpperCP(ktexpr::codePageWindows1252, field);
    for (int n = 1; n <= KTFieldCount(table); ++n)
        if (text.find(KTFieldName(table, n)) != AnsiString::npos)
            return true;
    return false;
}

// The buffer is larger than the code compiled into it, so bytes() exposes just the first length
// bytes; evaluating the whole buffer would read past the end of the expression.
struct CompiledExpr {
    std::vector<unsigned char> code = std::vector<unsigned char>(exprCodeSize);
    int length = 0;
    [[nodiscard]] std::span<const unsigned char> bytes() const
    {
        return {code.data(), static_cast<std::size_t>(length)};
    }
};

// Evaluates against the record now loaded in the table's buffer, so the caller must have
// positioned the table first. A condition that holds comes back as the text "S", which is what
// EvalCond compares with.
AnsiString evalOn(const TKTTable* table, const CompiledExpr& expr)
{
    AnsiString result;
    KTEvalExpr(ktexpr::codePageWindows1252, std::span<const unsigned char>(table->RecBuf), expr.bytes(), result);
    return result;
}

} // namespace

// Relations must be complete before buildSlaves runs: it builds its list once per connection, and
// a relation appended later would have no counterpart in m_slaves.
void AddTabRel(TArRubTilvaroTabRel& Relations, const AnsiString& NomeTabella, const AnsiString& TagJoin,
               const AnsiString& TipoJoin, const AnsiString& CondJoin)
{
    if (NomeTabella.empty())
        return;
    TRubTilvaroTabRel rel;
    rel.NomeTabella = NomeTabella;
    rel.TagJoin = TagJoin;
    rel.CondJoin = CondJoin;
    if (orv::chars::sameTextAscii(TipoJoin, "trMatch"))
        rel.TipoJoin = trMatch;
    else if (orv::chars::sameTextAscii(TipoJoin, "trMatchExceptBlank"))
        rel.TipoJoin = trMatchExceptBlank;
    else
        rel.TipoJoin = trMatchOptional;
    Relations.push_back(std::move(rel));
}

TRubTilvaroConn::TRubTilvaroConn() = default;

TRubTilvaroConn::~TRubTilvaroConn() = default;

void TRubTilvaroConn::Connect(const AnsiString& Folder)
{
    m_folder = LumaqWithDelimiter(Folder);
    AnsiString error;
    // The new database is held in a local until it is known to be open, so a failure throws with
    // the text left in error and does not replace m_database.
    TLQDatabase database = OpenLQDatabase(m_folder, error);
    if (!database)
        throw EOrvanto(error);
    m_database = std::move(database);
    m_found.clear();
    m_slaves.clear();
    m_slavesBuilt = false;
    m_slaveEof = true;
}

void TRubTilvaroConn::requireConnected() const
{
    if (!m_database)
        throw EOrvanto("La rubrica non è collegata a una cartella archivi di Lumaq.");
}

TKTTable* TRubTilvaroConn::openTable(const AnsiString& NomeTabella)
{
    requireConnected();
    const AnsiString path = m_folder + NomeTabella;
    // The name comes from a descriptor file: only a table of the book's own folder is opened.
    const bool plainName = std::none_of(NomeTabella.begin(), NomeTabella.end(), IsLumaqPathSeparator)
        && NomeTabella.find("..") == AnsiString::npos;
    // Any path separator, or two dots in a row even in the middle as in "A..B", stops the name
    // before OpenLQTable sees it.
    if (!plainName)
        throw EOrvanto("Errore di apertura del file \"" + path + ".DBF\".");
    AnsiString error;
    TKTTable* table = OpenLQTable(m_database.get(), path, error);
    if (!table)
        throw EOrvanto(error);
    return table;
}

void TRubTilvaroConn::OpenTab(TRubTilvaroTab& Tab)
{
    if (!Tab.pExtRubQuery)
        throw EOrvanto("OpenTab: pExtRubQuery non assegnato");
    // An open tab keeps its handle and its current row, which lets RunQuery and GotoRecord call
    // this each time.
    if (Tab.Table)
        return;
    Tab.Table = openTable(Tab.pExtRubQuery->NomeTabella);
}

// Opens each relation's table and compiles its join expression against the main table, whose
// record supplies the key. The result keeps the order of Relations, because RunQuery pairs
// m_slaves[i] with Relations[i] by index.
void TRubTilvaroConn::buildSlaves(TRubTilvaroTab& Tab)
{
    std::vector<TSlaveRelEx> slaves;
    for (TRubTilvaroTabRel& rel : Relations) {
        if (!rel.Table)
            rel.Table = openTable(rel.NomeTabella);
        TSlaveRelEx slave;
        slave.Table = rel.Table;
        slave.CondJoin = rel.CondJoin;
        slave.TagJoin = rel.TagJoin;
        slave.TipoJoin = rel.TipoJoin;
        KTCompileExpr(Tab.Table, rel.CondJoin, slave.Code, slave.CodeLength);
        // Selecting the tag already here makes a tag that does not exist fail before any record is
        // examined.
        SelectTag(rel.Table, rel.TagJoin);
        slaves.push_back(std::move(slave));
    }
    // The list is installed only when every relation succeeded. After an exception m_slavesBuilt
    // is still false, so the next RunQuery tries again and reuses the tables already opened.
    m_slaves = std::move(slaves);
    m_slavesBuilt = true;
}

// Starts from an empty m_found, so an exception never leaves the previous query's records behind.
// Each candidate is positioned, joined, searched and filtered in turn, and the survivors keep the
// order that QueryDBF gave them.
void TRubTilvaroConn::RunQuery(TRubTilvaroTab& Tab, const AnsiString& Filter, const AnsiString& SearchText,
                               const TStringList& SearchFields)
{
    m_found.clear();
    OpenTab(Tab);
    if (!Relations.empty() && !m_slavesBuilt)
        buildSlaves(Tab);
    std::vector<std::int32_t> found;
    // With relations the filter may name fields of other tables, which QueryDBF cannot see here,
    // so it gets an empty filter and the condition is tested below once the rows are joined.
    QueryDBF(Tab.Table, Tab.NomeTag, {}, found, Relations.empty() ? std::string_view(Filter) : std::string_view{},
             0);

    // The search runs on the first table that knows the first search field.
    TKTTable* searchTable = nullptr;
    // Stays null when the search runs on the main table, whose row is already loaded; otherwise it
    // gives the related rows to try.
    TSlaveRelEx* searchSlave = nullptr;
    if (!SearchText.empty() && !SearchFields.empty()) {
        // Just the first search field chooses the table, with the main table preferred over the
        // relations; all the search fields are then read from that one table.
        if (knowsSearchField(Tab.Table, SearchFields.front())) {
            searchTable = Tab.Table;
        } else {
            for (TSlaveRelEx& slave : m_slaves)
                if (knowsSearchField(slave.Table, SearchFields.front())) {
                    searchTable = slave.Table;
                    searchSlave = &slave;
                    break;
                }
        }
    }
    // With nothing more to test, the list from QueryDBF is the answer. SyncRelations is not run on
    // this path, so a strict relation without rows is not reported until the caller syncs that
    // record.
    if (!searchTable && Filter.empty()) {
        m_found = std::move(found);
        return;
    }

    CompiledExpr filter;
    if (!Filter.empty()) {
        // The filter may name the tables: "TABELLA->CAMPO" reads the relation table so named.
        TArDATA4 related;
        // The main table's name comes first and the relation names follow in the order of
        // m_slaves; filterHolds supplies its record buffers in the same order.
        std::vector<AnsiString> names{Tab.pExtRubQuery ? Tab.pExtRubQuery->NomeTabella : AnsiString()};
        for (std::size_t i = 0; i < m_slaves.size(); ++i) {
            related.push_back(m_slaves[i].Table);
            names.push_back(Relations[i].NomeTabella);
        }
        KTCompileExpr(Tab.Table, related, names, Filter, filter.code, filter.length);
    }
    // One element per search field, kept at the same index: an empty optional marks a plain field
    // name, a filled one holds the expression compiled once for the whole loop.
    std::vector<std::optional<CompiledExpr>> searchExprs;
    if (searchTable)
        for (const AnsiString& field : SearchFields) {
            if (!startsWithParen(field)) {
                searchExprs.emplace_back();
                continue;
            }
            CompiledExpr expr;
            KTCompileExpr(searchTable, field, expr.code, expr.length);
            searchExprs.emplace_back(std::move(expr));
        }

    // One field containing the text is enough. Only the field's text is upper-cased: "Rossi Mario"
    // becomes "ROSSI MARIO", which contains "ROSSI" but not "Rossi".
    const auto searchMatches = [&] {
        for (std::size_t i = 0; i < SearchFields.size(); ++i) {
            const AnsiString text = searchExprs[i] ? KTTrimBoth(evalOn(searchTable, *searchExprs[i]))
                                                   : KTFieldStrTrim(searchTable, SearchFields[i]);
            if (KTUpperCP(ktexpr::codePageWindows1252, text).find(SearchText) != AnsiString::npos)
                return true;
        }
        return false;
    };
    const auto filterHolds = [&] {
        // The buffer list is rebuilt on each call, the main record first and then one entry per
        // relation, so it reflects the rows loaded last.
        TArBuf buffers{std::span<const unsigned char>(Tab.Table->RecBuf)};
        for (const TSlaveRelEx& slave : m_slaves)
            buffers.emplace_back(slave.Table->RecBuf);
        AnsiString result;
        KTEvalExpr(ktexpr::codePageWindows1252, buffers, filter.bytes(), result);
        return result == "S";
    };

    for (const std::int32_t recNo : found) {
        // The main record must be loaded before SyncRelations, which computes the relation keys
        // from its buffer. A strict relation without rows throws there and ends the whole query.
        KTGo(Tab.Table, recNo);
        SyncRelations(Tab);
        if (searchTable) {
            bool match = false;
            if (!searchSlave) {
                match = searchMatches();
            } else {
                // One matching related row keeps the main record. A relation without rows leaves
                // match false, so the record is dropped.
                for (const std::int32_t related : searchSlave->RecNos) {
                    KTGo(searchSlave->Table, related);
                    if ((match = searchMatches()))
                        break;
                }
            }
            if (!match)
                continue;
        }
        if (!Filter.empty()) {
            bool holds = false;
            const bool anyRelated = std::any_of(m_slaves.begin(), m_slaves.end(),
                                                [](const TSlaveRelEx& s) { return !s.RecNos.empty(); });
            if (!anyRelated) {
                // No relation has rows for this person: the filter still speaks about the person
                // (its relation fields read blank), as the rows of the book show it.
                for (const TSlaveRelEx& slave : m_slaves)
                    KTBlank(slave.Table);
                holds = filterHolds();
            } else {
                // The filter is tried as each related row is loaded, and the first row on which it
                // holds keeps the main record; the flag is checked again to leave the outer loop
                // too.
                for (TSlaveRelEx& slave : m_slaves) {
                    for (const std::int32_t related : slave.RecNos) {
                        KTGo(slave.Table, related);
                        if ((holds = filterHolds()))
                            break;
                    }
                    if (holds)
                        break;
                }
            }
            if (!holds)
                continue;
        }
        m_found.push_back(recNo);
    }
}

int TRubTilvaroConn::RecordCount() const
{
    return static_cast<int>(m_found.size());
}

// Moves the main table alone: related rows still belong to the earlier record until SyncRelations
// is called. N is 1-based, so N = 3 reads m_found[2], and zero or less is refused before the cast
// to an unsigned type.
void TRubTilvaroConn::GotoRecord(TRubTilvaroTab& Tab, int N)
{
    if (N < 1 || static_cast<std::size_t>(N) > m_found.size())
        throw EOrvanto(recordOutOfRange);
    OpenTab(Tab);
    KTGo(Tab.Table, m_found[static_cast<std::size_t>(N) - 1]);
}

// Needs Tab's table open and on a record, since each join expression is evaluated on its buffer.
// It leaves every Pos at 0, so FirstSlaveRow must follow before the combinations are read.
void TRubTilvaroConn::SyncRelations(TRubTilvaroTab& Tab)
{
    for (TSlaveRelEx& slave : m_slaves) {
        AnsiString key;
        KTEvalExpr(ktexpr::codePageWindows1252, std::span<const unsigned char>(Tab.Table->RecBuf),
                   std::span<const unsigned char>(slave.Code.data(), static_cast<std::size_t>(slave.CodeLength)),
                   key);
        if (key.size() > lumaqRelationKeyLimit)
            key.resize(lumaqRelationKeyLimit);
        slave.RecNos.clear();
        slave.Pos = 0;
        // In this mode a blank key means that no related row is expected, so the seek is skipped
        // and the relation reads as blank fields instead of raising the error below.
        if (slave.TipoJoin == trMatchExceptBlank && orv::chars::isBlankText(key, joinKeyBlanks)) {
            KTBlank(slave.Table);
            continue;
        }
        // A field value of a joined table may have sought another tag on the same handle.
        SelectTag(slave.Table, slave.TagJoin);
        // The key's own length is passed along with it, so tag keys that merely begin with it also
        // match, and their record numbers go into RecNos.
        KTSeekRange(slave.Table, key, nullptr, static_cast<int>(key.size()), nullptr, 0, slave.RecNos);
        // Both strict modes throw here, trMatchExceptBlank because its key is known not to be
        // blank. An optional relation is blanked, so that the previous person's row does not show
        // through.
        if (slave.RecNos.empty()) {
            if (slave.TipoJoin != trMatchOptional)
                throw EOrvanto("Record non trovato nella relazione esatta: \"" + slave.CondJoin + "\" (" + key + ").");
            KTBlank(slave.Table);
        }
    }
}

void TRubTilvaroConn::FirstSlaveRow()
{
    // Only a book without relations starts at the end. If relations exist but none has rows, there
    // is still one combination to show.
    m_slaveEof = Relations.empty();
    for (TSlaveRelEx& slave : m_slaves) {
        slave.Pos = 1;
        if (!slave.RecNos.empty())
            KTGo(slave.Table, slave.RecNos.front());
    }
}

// Works like an odometer: the last relation advances first, and one that is exhausted returns to 1
// and carries to the one before it. With 2 and 3 rows the positions run (1,1), (1,2), (1,3),
// (2,1), (2,2), (2,3), then the end. A relation without rows stays at 1 and always carries.
void TRubTilvaroConn::NextSlaveRow()
{
    if (m_slaveEof)
        return;
    bool advanced = false;
    for (std::size_t i = m_slaves.size(); i-- > 0;) {
        TSlaveRelEx& slave = m_slaves[i];
        if (slave.Pos < slave.RecNos.size()) {
            ++slave.Pos;
            advanced = true;
            break;
        }
        slave.Pos = 1;
    }
    if (!advanced)
        m_slaveEof = true;
    for (TSlaveRelEx& slave : m_slaves) {
        // Skips relations that have no record at their position: those not started and those
        // without rows.
        if (slave.Pos == 0 || slave.RecNos.size() < slave.Pos)
            continue;
        const std::int32_t recNo = slave.RecNos[slave.Pos - 1];
        // The handle's actual record is compared because FieldValue may have moved a shared table
        // by a seek; a table already on the right row is not read again.
        if (slave.Table->RecNo != recNo)
            KTGo(slave.Table, recNo);
    }
}

bool TRubTilvaroConn::SlaveEof() const
{
    return m_slaveEof;
}

// The result can be null even for a name listed in Relations, as those handles are set when
// buildSlaves runs.
TKTTable* TRubTilvaroConn::FindTable(const AnsiString& Name) const
{
    if (MainTab && MainTab->pExtRubQuery && orv::chars::sameText1252(MainTab->pExtRubQuery->NomeTabella, Name))
        return MainTab->Table;
    for (const TRubTilvaroTabRel& rel : Relations)
        if (orv::chars::sameText1252(rel.NomeTabella, Name))
            return rel.Table;
    return nullptr;
}

void TRubTilvaroConn::ensureOpen(TRubTilvaroTab& Tab)
{
    if (Tab.Table)
        return;
    if (!Tab.pExtRubQuery)
        throw EOrvanto("OpenTab: pExtRubQuery non assegnato");
    // A table already open as the main table or as a relation is shared, so that Tab reads the row
    // which GotoRecord or NextSlaveRow selected. Only a table found in neither place gets opened
    // separately.
    Tab.Table = FindTable(Tab.pExtRubQuery->NomeTabella);
    if (!Tab.Table)
        OpenTab(Tab);
}

void TRubTilvaroConn::FieldValue(TRubTilvaroTab& Tab, const AnsiString& FieldSpec, AnsiString& Text)
{
    Text.clear();
    ensureOpen(Tab);
    const TRubTilvaroQuery& query = *Tab.pExtRubQuery;
    // A join condition turns the call into a lookup: the master's field gives the key, TagJoin
    // finds the row, and the first mapped field is returned, whatever FieldSpec says.
    if (!query.CondJoin.empty()) {
        if (Tab.TagJoin.empty() || query.Fields.empty())
            return;
        // Only the main table and the relations can be masters, because FindTable looks nowhere
        // else; any other name gives an empty text.
        TKTTable* master = query.NomeTabellaMaster.empty() ? nullptr : FindTable(query.NomeTabellaMaster);
        if (!master || master->RecNo <= 0)
            return;
        const AnsiString key = KTFieldStr(master, joinField(query.CondJoin));
        // The key is passed untrimmed, as stored in the master, and a blank one is not sought. The
        // seek moves Tab's table, which may be a relation's handle as well.
        if (!orv::chars::isBlankText(key, joinKeyBlanks) && SeekTag(Tab.Table, Tab.TagJoin, key))
            Text = KTFieldStrTrim(Tab.Table, query.Fields.front());
        return;
    }
    if (Tab.Table->RecNo <= 0)
        return;
    if (startsWithParen(FieldSpec)) {
        CompiledExpr expr;
        KTCompileExpr(Tab.Table, FieldSpec, expr.code, expr.length);
        Text = KTTrimBoth(evalOn(Tab.Table, expr));
    } else {
        Text = KTFieldStrTrim(Tab.Table, FieldSpec);
    }
}

bool TRubTilvaroConn::EvalCond(TRubTilvaroTab& Tab, const AnsiString& Cond)
{
    if (Cond.empty())
        return false;
    ensureOpen(Tab);
    const TRubTilvaroQuery& query = *Tab.pExtRubQuery;
    // A named master replaces Tab's own table for the condition; if it is not open or has no
    // current record, the answer is false rather than an error.
    TKTTable* table = query.NomeTabellaMaster.empty() ? Tab.Table : FindTable(query.NomeTabellaMaster);
    if (!table || table->RecNo <= 0)
        return false;
    CompiledExpr expr;
    KTCompileExpr(table, Cond, expr.code, expr.length);
    return evalOn(table, expr) == "S";
}
