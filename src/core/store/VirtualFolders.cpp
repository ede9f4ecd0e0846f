/*
 * Keeps the assignments of messages to virtual folders and works out what the current user may do
 * with them. The reading functions return folder IDs in display order, all through collectIDs.
 * assignToMessages joins the other parts: it asks isAssigned, then VirtualFolderRights if the user
 * has permission rows, and only then calls assign. Nothing is cached here, so each call sees the
 * database as it is.
 */
#include "VirtualFolders.h"

#include "CurrentUser.h"
#include "MessageRow.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"

namespace {

TVLArrayInteger collectIDs(TMySQLClient* conn, const AnsiString& sql)
{
    TVLArrayInteger ids;
    const auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
    for (; res && !res->eof(); res->next())
        ids.push_back(FieldAsInteger(res, "ID"));
    return ids;
}

AnsiString assignmentWhere(int msgId, int folderId)
{
    return " WHERE IDMsg = " + sqlInt(msgId) + " AND IDCartella = " + sqlInt(folderId);
}

} // namespace

bool VirtualFolderRights(TMySQLClient* conn, int virtualFolderId, int msgId, TArPermessiAccountEle& rights,
                         AnsiString& error)
{
    TArPermessiCartelleEle record;
    (void)LeggiPermessiCartella(conn, CurrUserID, virtualFolderId, WithDescriptions::No, record);
    const auto place = orv::store::messagePlace(conn, msgId);
    if (!place) {
        error = "Messaggio non valido";
        return false;
    }
    const char kind = place->MsgTipo;
    const int accountId = place->IDAccount;
    // Without an account, the account records must not take part in the decision, so they are
    // removed from this local copy.
    if (accountId <= 0)
        record.Accounts.clear();
    // `kind` is a single char without a closing zero, so the view is given its length of 1.
    CalcolaPermessiAccount(&record, std::string_view(&kind, 1), accountId, rights);
    return true;
}

namespace orv::vfolders {

TVLArrayInteger readMessageFolders(TMySQLClient* conn, int msgId)
{
    return collectIDs(conn, "SELECT Cartelle.ID FROM MsgVirtualFolders INNER JOIN Cartelle ON Cartelle.ID = "
                            "MsgVirtualFolders.IDCartella WHERE MsgVirtualFolders.IDMsg = " +
                                sqlInt(msgId) + " ORDER BY Cartelle.Ordine, Cartelle.Nome");
}

TVLArrayInteger readVirtualFolders(TMySQLClient* conn, std::string_view search)
{
    const AnsiString prefix = orv::chars::trim(search);
    AnsiString sql = "SELECT ID FROM Cartelle WHERE Tipo = 'V'";
    // Only the "%" added after the escaped text acts as a wildcard.
    if (!prefix.empty())
        sql += " AND Nome LIKE '" + EscapeSqlLikeText(prefix) + "%'";
    return collectIDs(conn, sql + " ORDER BY Ordine, Nome");
}

bool isAssigned(TMySQLClient* conn, int msgId, int folderId)
{
    return CountRows(conn, "SELECT IDMsg FROM MsgVirtualFolders" + assignmentWhere(msgId, folderId)) > 0;
}

void assign(TMySQLClient* conn, int msgId, int folderId)
{
    BXMySQLQuery(conn, "INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (" + sqlInt(msgId) + ", " +
                           sqlInt(folderId) + ")");
}

void unassign(TMySQLClient* conn, int msgId, int folderId)
{
    BXMySQLQuery(conn, "DELETE FROM MsgVirtualFolders" + assignmentWhere(msgId, folderId));
}

TAssignResult assignToMessages(TMySQLClient* conn, const TVLArrayInteger& msgIds, int folderId)
{
    TAssignResult result;
    // A message already in the folder counts neither as inserted nor as skipped. The test also
    // covers an ID that occurs twice in the list: the second time its row is found.
    for (const int msgId : msgIds) {
        if (isAssigned(conn, msgId, folderId))
            continue;
        if (CurrUserHasPermRows) {
            TArPermessiAccountEle rights;
            AnsiString error;
            // `rights` is looked at only after the call succeeded.
            if (!VirtualFolderRights(conn, folderId, msgId, rights, error) || !rights.Creazione) {
                ++result.Skipped;
                continue;
            }
        }
        assign(conn, msgId, folderId);
        ++result.Inserted;
    }
    return result;
}

} // namespace orv::vfolders
