#pragma once

// The connector that shows the persons of a Lumaq data folder as an external address book: it runs
// the book's query over an index tag of the main table, joins the related tables (addresses, phones)
// record by record through their join tags and reads the fields of the current row. It only reads:
// no lock is taken and nothing is written. The book's descriptor reader fills the descriptions
// below; nothing here reads descriptor files.
//
// Failures are EOrvanto exceptions with Italian texts that the book shows after its name: the
// folder and table-open messages of the archive access, "Record non trovato nella relazione esatta:
// ...", "Record fuori intervallo.", and the engine's own (a field or tag that does not exist, an
// expression that does not compile, a damaged file).

#include "Errors.h"
#include "KTTypes.h"
#include "LumaqLib.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The description of one table of a book as its descriptor gives it: the field names it maps (the
// first one is the value of a joined table), the table, the master table it joins and the join
// condition (a field of the master, between parentheses).
struct TRubTilvaroQuery {
    TStringList Fields;
    AnsiString NomeTabella;
    AnsiString NomeTabellaMaster;
    AnsiString CondJoin;
};

// One field table of a book as the connector uses it.
struct TRubTilvaroTab {
    const TRubTilvaroQuery* pExtRubQuery = nullptr;   // owned by the book's descriptor
    TKTTable* Table = nullptr;                        // owned by the connector's database
    AnsiString NomeTag;                               // tag that runs and orders the query
    AnsiString TagJoin;                               // tag that finds a joined row
};

// Match modes of a relation.
enum : std::uint8_t {
    trMatch = 0,            // every main record must have related rows
    trMatchExceptBlank = 1, // ... unless its key is blank
    trMatchOptional = 2,    // related rows may be missing
};

// One relation of the main table: the rows of NomeTabella whose TagJoin key begins with the value of
// CondJoin (an expression over the main record).
struct TRubTilvaroTabRel {
    TKTTable* Table = nullptr;    // set by the first RunQuery
    AnsiString NomeTabella;
    AnsiString TagJoin;
    AnsiString CondJoin;
    std::uint8_t TipoJoin = trMatchOptional;
};
using TArRubTilvaroTabRel = std::vector<TRubTilvaroTabRel>;

// Appends a relation; TipoJoin is "trMatch" or "trMatchExceptBlank" in any case, anything else
// makes the related rows optional. A relation without a table is ignored.
void AddTabRel(TArRubTilvaroTabRel& Relations, const AnsiString& NomeTabella, const AnsiString& TagJoin,
               const AnsiString& TipoJoin, const AnsiString& CondJoin);

// The longest key of a relation; longer values of CondJoin are cut.
inline constexpr std::size_t lumaqRelationKeyLimit = 240;

class TRubTilvaroConn {
public:
    TRubTilvaroConn();
    // Closes the database with every table opened through it.
    ~TRubTilvaroConn();
    TRubTilvaroConn(const TRubTilvaroConn&) = delete;
    TRubTilvaroConn& operator=(const TRubTilvaroConn&) = delete;

    // Opens the Lumaq data folder (a Windows path through the path map, or a local one): it must
    // hold SISTEMA.DBF.
    void Connect(const AnsiString& Folder);
    // Opens Tab's table in the folder unless it is open. A table name that is not one plain name
    // of the folder is refused with the table-open message.
    void OpenTab(TRubTilvaroTab& Tab);
    // Keeps the records of Tab's table, in the order of its NomeTag, that pass Filter (an xBase
    // condition over the main table and the relation tables' fields; may be empty) and, when
    // SearchText and SearchFields are given, whose first search field that some table knows
    // contains SearchText (callers pass it upper case).
    void RunQuery(TRubTilvaroTab& Tab, const AnsiString& Filter, const AnsiString& SearchText,
                  const TStringList& SearchFields);
    [[nodiscard]] int RecordCount() const;
    // Moves Tab's table to the N-th kept record (1-based); "Record fuori intervallo." otherwise.
    void GotoRecord(TRubTilvaroTab& Tab, int N);
    // Collects, per relation, the related records of Tab's current record.
    void SyncRelations(TRubTilvaroTab& Tab);
    // The combinations of related records, last relation fastest; a relation without rows counts
    // as one row on no record.
    void FirstSlaveRow();
    void NextSlaveRow();
    [[nodiscard]] bool SlaveEof() const;
    // The main table when its name is Name (any case), else the first relation table of that name;
    // nullptr when none is open.
    [[nodiscard]] TKTTable* FindTable(const AnsiString& Name) const;
    // The trimmed text of a field (or of a parenthesised expression) of Tab's current row; for a
    // joined table, its first field in the row that its join finds. Empty on no row.
    void FieldValue(TRubTilvaroTab& Tab, const AnsiString& FieldSpec, AnsiString& Text);
    // Whether Cond holds on the current row of Tab's table (or of its master); false for an empty
    // Cond or no row.
    [[nodiscard]] bool EvalCond(TRubTilvaroTab& Tab, const AnsiString& Cond);

    [[nodiscard]] const TKTDatabase* Database() const { return m_database.get(); }

    TRubTilvaroTab* MainTab = nullptr;
    TArRubTilvaroTabRel Relations;

private:
    // The records of one relation for the current main record.
    struct TSlaveRelEx {
        TKTTable* Table = nullptr;
        AnsiString CondJoin;
        AnsiString TagJoin;
        std::uint8_t TipoJoin = trMatchOptional;
        std::array<unsigned char, 256> Code = {};
        int CodeLength = 0;
        std::vector<std::int32_t> RecNos;
        std::size_t Pos = 0;      // 1-based; 0 before the first row
    };

    [[nodiscard]] TKTTable* openTable(const AnsiString& NomeTabella);
    void buildSlaves(TRubTilvaroTab& Tab);
    void ensureOpen(TRubTilvaroTab& Tab);
    void requireConnected() const;

    TLQDatabase m_database;
    AnsiString m_folder;
    std::vector<std::int32_t> m_found;
    std::vector<TSlaveRelEx> m_slaves;
    bool m_slavesBuilt = false;
    bool m_slaveEof = true;
};
