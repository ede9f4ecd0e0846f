/*
 * Reads the folder tree from Cartelle, one level or one parent link per query, for the windows
 * that show or search it. LoadFolderLevel fills a level with what the viewer may see,
 * FolderAncestors climbs to the top, and the two sub-folder functions walk down recursively. The
 * walks remember the folders already met, so a loop in the parent links ends them instead of
 * running forever.
 */
#include "FolderTree.h"

#include "CurrentUser.h"
#include "Folders.h"
#include "MySqlLayer.h"

#include <algorithm>
#include <set>
#include <string>

namespace {

constexpr std::size_t shortPathLength = 40;

// Every read of this file is a window's read of the folders it shows (a tree, a picker, the
// folders a search or a scan covers): it waits for another workstation's step as long as a read
// may, and a refusal is told as a read of the folders.
std::unique_ptr<TMySQLResult> readFolders(TMySQLClient* conn, std::string_view select)
{
    return BXMySQLRead(conn, select, FolderReadRefused);
}

// Whether the node of `folderId` has a child to show, in one query: a restricted viewer sees only
// the folders of their own rights, and an expander over nothing to show only misleads.
bool hasShownSubFolder(TMySQLClient* conn, int folderId, const TFolderViewer& viewer, bool showVirtual)
{
    std::string sql = "SELECT c.ID FROM Cartelle c";
    // The join keeps only children for which this user has a permission row; an unrestricted
    // viewer needs no such row.
    if (viewer.Restricted)
        sql += " JOIN PermessiCartelle p ON p.IDCartella = c.ID AND p.IDUtente = " +
               sqlInt(UserIDFromText(viewer.UserID));
    sql += " WHERE c.IDParent = " + sqlInt(folderId);
    if (!showVirtual)
        sql += " AND c.Tipo <> " + sqlLetter(FolderKindVirtual);
    // One row is enough to answer the question, however many children there are.
    const auto res = readFolders(conn, sql + " LIMIT 1");
    return res && res->rowCount() > 0;
}

// `order` goes into the statement as it is, so pass only fixed column lists.
TVLArrayInteger childrenOf(TMySQLClient* conn, int folderId, const char* order)
{
    TVLArrayInteger ids;
    auto res = readFolders(conn, "SELECT ID FROM Cartelle WHERE IDParent = " + sqlInt(folderId) + " ORDER BY " + order);
    for (; res && !res->eof(); res->next())
        ids.push_back(FieldAsInteger(res, "ID"));
    return ids;
}

// Adds all children of a folder before going down into each. If 1 holds 2 and 3, 2 holds 4, 4
// holds 6 and 3 holds 5, the result is 2, 3, 4, 6, 5: siblings stay together, but the list is not
// strictly sorted by depth.
void appendByLevel(TMySQLClient* conn, int folderId, TVLArrayInteger& ids, std::set<int>& met)
{
    TVLArrayInteger children = childrenOf(conn, folderId, "ID");
    // Drops children met before and marks the others, so each ID is listed and descended into
    // once.
    std::erase_if(children, [&](int id) { return !met.insert(id).second; });
    ids.insert(ids.end(), children.begin(), children.end());
    for (const int child : children)
        appendByLevel(conn, child, ids, met);
}

// Puts each folder directly before its own sub-folders, as an expanded tree lists them. With the
// folders of the example above and 2 sorting before 3, the result is 2, 4, 6, 3, 5.
void appendInOrder(TMySQLClient* conn, int folderId, TVLArrayInteger& ids, std::set<int>& met)
{
    for (const int child : childrenOf(conn, folderId, "Ordine, Nome")) {
        if (!met.insert(child).second)
            continue;
        ids.push_back(child);
        appendInOrder(conn, child, ids, met);
    }
}

} // namespace

TNodeImages FolderImages(char kind)
{
    switch (kind) {
    case FolderKindInbox: return {2, 3};
    case FolderKindOutbox: return {4, 5};
    case FolderKindSent: return {6, 7};
    case FolderKindTrash: return {8, 9};
    case FolderKindVirtual:
    case NodeKindCase: return {10, 11};
    // User and account folders share this pair, as does any unknown kind.
    default: return {0, 1};
    }
}

TFolderViewer TFolderViewer::current()
{
    // A user without permission rows counts as unrestricted and sees every folder.
    return {CurrUserID, CurrUserHasPermRows};
}

std::vector<TFolderLevelEntry> LoadFolderLevel(TMySQLClient* conn, int parentId, const TFolderViewer& viewer,
                                               bool showVirtual, bool wholeTree)
{
    std::vector<TFolderLevelEntry> level;
    auto res = readFolders(conn, "SELECT ID, Nome, Tipo FROM Cartelle WHERE IDParent = " + sqlInt(parentId) +
                                     " ORDER BY Ordine, Nome");
    for (; res && !res->eof(); res->next()) {
        TFolderLevelEntry e;
        const char kind = FieldAsChar(res, "Tipo");
        e.Data.Tipo = static_cast<unsigned char>(kind);
        e.Data.ID = FieldAsInteger(res, "ID");
        e.Data.IDParent = parentId;
        // Skipped before the rights are read, which saves a query for a folder that will not be
        // shown.
        if (kind == FolderKindVirtual && !showVirtual)
            continue;
        if (viewer.Restricted) {
            TArPermessiCartelleEle record;
            // A folder whose rights cannot be read for this viewer is left out of the level. For
            // an unrestricted viewer Permessi keeps its default, so it says nothing about missing
            // rights.
            if (!LeggiPermessiCartella(conn, viewer.UserID, e.Data.ID, WithDescriptions::No, record))
                continue;
            e.Data.Permessi = std::move(record);
        }
        e.Text = " " + FieldAsString(res, "Nome") + " ";
        e.Images = FolderImages(kind);
        // With `wholeTree` the button is set without asking, which spares one query per folder; a
        // virtual folder never gets one here.
        if (kind != FolderKindVirtual)
            e.HasExpandButton = wholeTree || hasShownSubFolder(conn, e.Data.ID, viewer, showVirtual);
        level.push_back(std::move(e));
    }
    return level;
}

TVLArrayInteger FolderAncestors(TMySQLClient* conn, int folderId)
{
    // Collected from the nearest parent upwards and reversed at the end: for folder 5 under 3
    // under 1 it gathers 3, 1 and returns 1, 3. The folder itself is not included.
    TVLArrayInteger chain;
    std::set<int> met{folderId};
    int id = folderId;
    while (id > 0) {
        auto res = readFolders(conn, "SELECT IDParent FROM Cartelle WHERE ID = " + sqlInt(id));
        // A missing row ends the climb; the ancestors found so far are still returned.
        if (!res || res->rowCount() != 1)
            break;
        id = FieldAsInteger(res, "IDParent");
        if (id <= 0 || !met.insert(id).second)
            break;
        chain.push_back(id);
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

void GetSubFolderIDs(TMySQLClient* conn, int folderId, TVLArrayInteger& ids)
{
    // Starting with the folder itself marked keeps it out of the result even if a loop leads back
    // to it. `ids` is appended to, not emptied.
    std::set<int> met{folderId};
    appendByLevel(conn, folderId, ids, met);
}

void GetSubFolderIDsInOrder(TMySQLClient* conn, int folderId, TVLArrayInteger& ids)
{
    std::set<int> met{folderId};
    appendInOrder(conn, folderId, ids, met);
}

// A long path of three or more parts keeps its first and last: "A\B\C" becomes "A\...\C", and two
// parts become "...\C". The parts themselves are not cut, so the result can still exceed the
// limit.
AnsiString ShortenPath(std::string_view path)
{
    if (path.size() <= shortPathLength)
        return AnsiString(path);
    const auto first = path.find('\\');
    const auto last = path.rfind('\\');
    const std::string_view lastPart = last == std::string_view::npos ? path : path.substr(last + 1);
    // More than two parts: at least two separators.
    if (first != std::string_view::npos && first != last)
        return AnsiString(path.substr(0, first)) + "\\...\\" + AnsiString(lastPart);
    return "...\\" + AnsiString(lastPart);
}
