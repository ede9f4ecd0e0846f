/*
 * Reads and changes rows of the Covers table and keeps each cover's layout rows in CoverDati in
 * step with them. The functions that write open a transaction, make their changes and end with
 * Commit; layouts go through LoadCoverLayout and SaveCoverLayout.
 */
#include "CoverList.h"

#include "FileHelpers.h"
#include "MySqlLayer.h"

namespace orv::fax {

namespace {

// Opens no transaction itself; the caller's must already be open.
void insertCoverRow(TMySQLClient* conn, int id, const AnsiString& name)
{
    BXMySQLQuery(conn, "INSERT INTO Covers (ID, Nome) VALUES(" + sqlInt(id) + ", " + sqlText(name) + ")");
}

} // namespace

std::optional<AnsiString> ReadCoverName(TMySQLClient* conn, int IDCover)
{
    const auto res = BXMySQLQuery(conn, "SELECT * FROM Covers WHERE ID = " + sqlInt(IDCover), KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return std::nullopt;
    return FieldAsString(res, "Nome");
}

bool CoverNameTaken(TMySQLClient* conn, const AnsiString& name, int exceptID)
{
    const auto res = BXMySQLQuery(conn,
                                  "SELECT ID FROM Covers WHERE Nome = " + sqlText(name) + " AND ID <> " +
                                      sqlInt(exceptID),
                                  KeepResult::Yes);
    return res && !res->eof();
}

int InsertCover(TMySQLClient* conn, const AnsiString& name, const TRprMetaFile& layout)
{
    const int id = NextCounter(conn, "LastID_Covers");
    TMySQLTransaction transaction(conn);
    // The row must exist before the layout is saved, because SaveCoverLayout locks this cover's
    // row to make concurrent saves wait.
    insertCoverRow(conn, id, name);
    if (!layout.empty())
        SaveCoverLayout(conn, id, layout);
    transaction.Commit();
    return id;
}

int DuplicateCover(TMySQLClient* conn, int sourceID, const AnsiString& name)
{
    const int id = NextCounter(conn, "LastID_Covers");
    TMySQLTransaction transaction(conn);
    // A source without layout rows leaves this empty, and just the name is stored. A row with a
    // page index out of range throws here, before anything is inserted.
    TRprMetaFile layout;
    (void)LoadCoverLayout(conn, sourceID, layout);
    insertCoverRow(conn, id, name);
    if (!layout.empty())
        SaveCoverLayout(conn, id, layout);
    transaction.Commit();
    return id;
}

void UpdateCover(TMySQLClient* conn, int IDCover, const AnsiString& name, const TRprMetaFile* layout)
{
    TMySQLTransaction transaction(conn);
    BXMySQLQuery(conn, "UPDATE Covers SET Nome = " + sqlText(name) + " WHERE ID = " + sqlInt(IDCover));
    // Null leaves the stored layout alone, whereas an empty layout deletes its rows, since
    // SaveCoverLayout clears them before inserting.
    if (layout)
        SaveCoverLayout(conn, IDCover, *layout);
    transaction.Commit();
}

void DeleteCover(TMySQLClient* conn, int IDCover)
{
    const AnsiString id = sqlInt(IDCover);
    TMySQLTransaction transaction(conn);
    // Layout rows go first, so at no step do they refer to a missing cover.
    BXMySQLQuery(conn, "DELETE FROM CoverDati WHERE IDCover = " + id);
    BXMySQLQuery(conn, "DELETE FROM Covers Where ID =" + id);
    transaction.Commit();
}

AnsiString CoverExportFileName(const AnsiString& name)
{
    return MakeSafeFileName(name) + ".fcv";
}

} // namespace orv::fax
