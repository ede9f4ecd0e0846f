/*
 * Works out what a virus scan of stored mail reads and what its list of infected messages shows.
 * Folder list and per-folder query both go through scanSelection, so a folder left out of the list
 * is one whose query would also yield nothing. That helper runs anew on each call and nothing is
 * cached, so rights changed between listing the folders and reading one take effect on the read.
 * The remaining functions build the display texts, look up where a message is filed now, and turn
 * a row's denied rights into command states.
 */
#include "ScanRules.h"

#include "Accounts.h"
#include "CurrentUser.h"
#include "FolderTree.h"
#include "Folders.h"
#include "MessageRow.h"
#include "MySqlLayer.h"
#include "Permissions.h"
#include "SqlLiterals.h"

#include <string>

namespace orv::mainwin {

namespace {

// What the current user may list of the folder; nothing when he may read none of its messages.
std::optional<TListSelection> scanSelection(TMySQLClient* conn, std::int32_t folderID)
{
    TListRights rights;
    rights.InForce = CurrUserHasPermRows;
    // Declared outside the if because rights.Record points to it while MsgListSelection runs.
    TArPermessiCartelleEle record;
    if (rights.InForce) {
        if (folderID <= 0 || !LeggiPermessiCartella(conn, CurrUserID, folderID, WithDescriptions::No, record))
            return std::nullopt;
        rights.Record = &record;
    }
    auto selection = MsgListSelection(' ', folderID, {}, {}, rights);
    if (selection && selection->Accounts) {
        // The account clause names each account by its kind; the scan reads e-mail and drafts.
        std::vector<TListAccount> mail;
        // Accounts of other kinds drop out, and each 'P' entry gains a 'B' twin with the same ID:
        // {F,3}, {P,5} becomes {P,5}, {B,5}. If nothing remains, the folder counts as unreadable.
        for (const TListAccount& a : *selection->Accounts) {
            if (a.Kind != 'P')
                continue;
            mail.push_back(a);
            mail.push_back({'B', a.ID});
        }
        if (mail.empty())
            return std::nullopt;
        selection->Accounts = std::move(mail);
    }
    return selection;
}

} // namespace

std::vector<std::int32_t> ScanFolderIDs(TMySQLClient* conn, bool allFolders, std::int32_t folderID,
                                        bool includeSubFolders)
{
    TVLArrayInteger ids;
    if (allFolders) {
        GetSubFolderIDs(conn, 0, ids);
        ids.push_back(0);
    } else if (folderID > 0) {
        if (includeSubFolders)
            GetSubFolderIDs(conn, folderID, ids);
        ids.push_back(folderID);
    }
    std::vector<std::int32_t> out;
    out.reserve(ids.size());
    // Without permission rows the test short-circuits and every folder stays, at no cost in
    // queries. With them, folder 0 always drops out, since scanSelection refuses IDs that are not
    // positive.
    for (const std::int32_t id : ids)
        if (!CurrUserHasPermRows || scanSelection(conn, id))
            out.push_back(id);
    return out;
}

std::optional<AnsiString> ScanFolderQuery(TMySQLClient* conn, std::int32_t folderID)
{
    const auto selection = scanSelection(conn, folderID);
    if (!selection)
        return std::nullopt;
    // The parentheses matter: AND binds tighter than OR, so without them drafts would escape the
    // folder and account conditions.
    return MsgListIDQuery(*selection) + " AND (MsgTipo = 'P' OR MsgTipo = 'B') ORDER BY " + DefaultMsgListOrder;
}

std::vector<int> ScanFolderMsgIDs(TMySQLClient* conn, std::int32_t folderID)
{
    std::vector<int> ids;
    const auto query = ScanFolderQuery(conn, folderID);
    if (!query)
        return ids;
    const auto result = BXMySQLQuery(conn, *query, KeepResult::Yes);
    ids.reserve(static_cast<std::size_t>(result->rowCount()));
    for (; !result->eof(); result->next())
        ids.push_back(FieldIntegerAt(result.get(), 0));
    return ids;
}

std::int32_t ScanStartFolder(TMySQLClient* conn, std::int32_t folderID)
{
    if (folderID <= 0)
        return 0;
    const auto row = readFolderRow(conn, folderID);
    if (!row)
        return 0;
    if (row->Tipo != FolderKindVirtual)
        return folderID;
    const auto result =
        BXMySQLQuery(conn, "SELECT ID FROM Cartelle WHERE Tipo <> 'V' ORDER BY IDParent, Ordine, Nome LIMIT 1", KeepResult::Yes);
    return result->eof() ? 0 : FieldIntegerAt(result.get(), 0);
}

AnsiString ScanRunningText(int scanned)
{
    return std::to_string(scanned) + " msg. scanditi: scansione in corso...";
}

AnsiString ScanDoneText(int scanned, bool virusFound)
{
    AnsiString text = std::to_string(scanned) + " msg. scandito/i";
    if (!virusFound)
        text += ": nessun virus trovato";
    return text;
}

AnsiString ScanRowFolderText(const AnsiString& folderPath, const AnsiString& virus)
{
    return folderPath + " - e-mail con il virus " + virus;
}

std::int32_t ScanMsgFolder(TMySQLClient* conn, std::int32_t msgID)
{
    // -1 rather than 0 for a missing message, because 0 stands for mail filed in no folder;
    // ScanMsgFolderText relies on the difference.
    const auto place = orv::store::messagePlace(conn, msgID);
    return place ? place->IDCartella : -1;
}

AnsiString ScanMsgFolderText(TMySQLClient* conn, std::int32_t msgID, const AnsiString& virus)
{
    const std::int32_t folder = ScanMsgFolder(conn, msgID);
    if (folder < 0)
        return {};
    return ScanRowFolderText(GetFolderPath(conn, folder), virus);
}

TScanRowStates ScanRowStates(const TArIDMsgEle& row, bool rightsInForce) noexcept
{
    TScanRowStates states;
    // The denied flags are not consulted here, so every command keeps its default of true.
    if (!rightsInForce)
        return states;
    // Moving hangs on the modify right, not on the delete right: a row with just ModifyDenied
    // loses Move and keeps the rest.
    states.Move = !row.ModifyDenied;
    states.Copy = !row.ReadDenied;
    states.Open = !row.ReadDenied;
    states.ShowFolder = !row.ReadDenied;
    states.Delete = !row.DeleteDenied;
    return states;
}

TArIDMsgVirus ScanDropDeleted(TMySQLClient* conn, const TArIDMsgVirus& infected)
{
    TArIDMsgVirus kept;
    // One lookup per entry; the survivors keep their order.
    for (const TArIDMsgVirusEle& e : infected)
        if (orv::store::messageExists(conn, e.IDMsg))
            kept.push_back(e);
    return kept;
}

} // namespace orv::mainwin
