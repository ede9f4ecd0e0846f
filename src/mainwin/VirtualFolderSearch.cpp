/*
 * Turns a name filter or a set of chosen virtual folders into SQL and runs it. VirtualFolderIDs
 * reads the list the user picks from, VirtualFolderSearchStatements builds the part of the search
 * from FROM onwards without touching the database, and SearchVirtualFolders hands that text to the
 * shared result reader. An empty folder set yields an empty result at both later steps.
 */
#include "VirtualFolderSearch.h"

#include "MySqlLayer.h"
#include "SqlLiterals.h"
#include "TextChars.h"

namespace orv::mainwin {

TVLArrayInteger VirtualFolderIDs(TMySQLClient* conn, std::string_view nameFilter)
{
    AnsiString sql = "SELECT ID FROM Cartelle WHERE (Tipo = 'V')";
    const AnsiString name = orv::chars::trim(nameFilter);
    if (!name.empty())
        sql += " AND (Nome LIKE '" + EscapeSqlLikeText(name) + "%')";
    sql += " ORDER BY Ordine, Nome";
    TVLArrayInteger ids;
    const auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
    for (; !res->eof(); res->next())
        ids.push_back(FieldIntegerAt(res.get(), 0));
    return ids;
}

TSearchStatements VirtualFolderSearchStatements(const TVLArrayInteger& folders, TVirtualSearchMode mode,
                                                bool excludeTrash, std::string_view orderText)
{
    TSearchStatements out;
    if (folders.empty())
        return out;
    // For folders 4 and 9 this becomes "MsgVirtualFolders.IDCartella = 4 OR
    // MsgVirtualFolders.IDCartella = 9". Both modes put it in parentheses, or the AND conditions
    // added later would bind to the last folder alone.
    AnsiString chosen;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i > 0)
            chosen += " OR ";
        chosen += "MsgVirtualFolders.IDCartella = ";
        appendSqlInt(chosen, folders[i]);
    }
    AnsiString tail = " FROM Messaggi INNER JOIN MsgVirtualFolders ON MsgVirtualFolders.IDMsg = Messaggi.ID";
    if (excludeTrash)
        tail += " INNER JOIN Cartelle ON Cartelle.ID = Messaggi.IDCartella";
    if (mode == TVirtualSearchMode::InAll) {
        // One row per message, labelled with the first chosen folder. Distinct folders are counted:
        // an assignment stored twice must not stand for a folder the message is not in.
        tail += " WHERE (MsgVirtualFolders.IDCartella = ";
        appendSqlInt(tail, folders.front());
        tail += ") AND (Messaggi.ID IN (SELECT MsgVirtualFolders.IDMsg FROM MsgVirtualFolders WHERE (" + chosen +
                ") GROUP BY MsgVirtualFolders.IDMsg HAVING COUNT(DISTINCT MsgVirtualFolders.IDCartella) = ";
        // The count is the list's size, so the IDs must be distinct: folders 4 and 9 require 2
        // distinct matches per message.
        appendSqlInt(tail, static_cast<std::int64_t>(folders.size()));
        tail += "))";
    } else {
        tail += " WHERE (" + chosen + ")";
    }
    if (excludeTrash)
        tail += " AND (Cartelle.Tipo <> 'T')";
    if (mode == TVirtualSearchMode::InAll)
        tail += " GROUP BY Messaggi.ID";
    // orderText is taken as ready SQL and must not be empty, since ORDER BY is already written.
    tail += " ORDER BY ";
    tail += orderText;
    out.VirtualTail = std::move(tail);
    return out;
}

TSearchResult SearchVirtualFolders(TMySQLClient* conn, const TVLArrayInteger& folders, TVirtualSearchMode mode,
                                   bool excludeTrash, std::string_view orderText, std::int32_t msgToSelect)
{
    if (folders.empty())
        return {};
    return ReadSearchResult(conn, VirtualFolderSearchStatements(folders, mode, excludeTrash, orderText),
                            TSearchVirtual::Only, msgToSelect);
}

} // namespace orv::mainwin
