/*
 * Builds the SQL text and the small decisions behind the message list, without running a query or
 * touching a widget. A tree node and the user's rights first become a TListSelection, which the
 * query builders turn into the full ID query, a count or one chunk, so that they narrow by the
 * same accounts. Command states are returned as lists of changes for the caller to apply, in which
 * an unset optional leaves that property alone. Mouse presses and dragged IDs are likewise plain
 * values in and out. No function keeps state between calls, so the order of calls matters only
 * where two state lists name the same item.
 */
#include "MsgListRules.h"

#include "FolderTree.h"
#include "MsgListModel.h"
#include "SqlLiterals.h"

#include <array>
#include <charconv>
#include <initializer_list>

namespace orv::mainwin {

using orv::services::TService;

namespace {

// The fax and SMS commands with the two "from draft" items: shown only for a row of their kind.
constexpr std::array kindItems{
    "mnvcMsgReinviaFaxAuto", "mnvcMsgReinviaFax",      "mnvcMsgInoltraFax",      "mnvcMsgInoltraFaxByEMail",
    "mnvcMsgStampaRappFax",  "mnvcMsgSetFaxSender",    "mnvcMsgSetFaxSubject",   "mnvcMsgRispondiSMS",
    "mnvcMsgReinviaSMSAuto", "mnvcMsgReinviaSMS",      "mnvcMsgInoltraSMS",      "mnvcMsgInoltraSMSByEMail",
    "mnvcMsgSetSMSSender",   "mnvcMsgNewEMailFromBozza", "mnvcMsgNewSMSFromBozza",
};

// Hidden only for an empty list. A row that may not be read disables viewButtons but leaves these
// items as they were.
constexpr std::array viewItems{
    "mnvcViewZoom",     "mnvcViewRotate180",    "mnvcViewRotate180All", "mnvcViewRotate90",
    "mnvcViewRotate90All", "mnvcViewRotate270", "mnvcViewRotate270All",
};

constexpr std::array viewButtons{"btViewZoomIn", "btViewZoomOut", "btViewRotate180"};

constexpr std::array fileItems{
    "mnvcFileOpen", "mnvcFileSaveAs", "mnvcFileStampa", "mnvcFileExportEMail", "mnvcFileExportFax", "mnvcFileExportSMS",
};

// Only ever disabled here, for an empty list, a denied row or a case node. A filled list does not
// enable them again.
constexpr std::array replyItems{
    "mnvcMsgRispondi", "mnvcMsgRispondiATutti", "mnvcMsgInoltra", "mnvcMsgInoltraEMailAsAttach",
};

// The commands on the rows of a filled list.
constexpr std::array listItems{
    "mnvcMsgSpostaIn",     "mnvcMsgCopiaIn",       "mnvcMsgInstradaSposta",   "mnvcMsgInstradaCopia",
    "mnvcMsgAddToRubrica", "mnvcMsgAddInstrada",   "mnvcMsgSetVirtualFolders",
};

// Takes braced names written at the call. The template below cannot stand in for it, because N
// cannot be deduced from a braced list.
void add(std::vector<TItemState>& out, std::initializer_list<const char*> items, std::optional<bool> visible,
         std::optional<bool> enabled)
{
    for (const char* item : items)
        out.push_back({item, visible, enabled});
}

template <std::size_t N>
void add(std::vector<TItemState>& out, const std::array<const char*, N>& items, std::optional<bool> visible,
         std::optional<bool> enabled)
{
    for (const char* item : items)
        out.push_back({item, visible, enabled});
}

// What an empty list and a row the user may not read have in common.
void nothingToActOn(std::vector<TItemState>& out, bool lumaqActive)
{
    // Kind items are hidden rather than disabled, unlike the groups that follow. Their twins copy
    // visibility too, so they vanish from the pop-up menu as well.
    add(out, kindItems, false, std::nullopt);
    add(out, viewButtons, std::nullopt, false);
    add(out, fileItems, std::nullopt, false);
    add(out, replyItems, std::nullopt, false);
    add(out, {"mnvcMsgScanVirus"}, std::nullopt, false);
    add(out, listItems, std::nullopt, false);
    // While the link is inactive no entry is produced at all, so the two items keep whatever state
    // they have.
    if (lumaqActive)
        add(out, {"mnvcMsgSetLumaqPra", "btMsgSetLumaqPra"}, std::nullopt, false);
    add(out, {"mnvcMsgElimina", "btMsgElimina", "btStampa"}, std::nullopt, false);
    add(out, {"mnvcMsgGoToRealMsg"}, false, std::nullopt);
}

// The two flags are CopyVisible and CopyEnabled. Items that get hidden carry true in the first;
// mnvcMsgGoToRealMsg mirrors visibility alone. The size must match the number of rows: a larger
// one would still compile and leave entries with null names at the end.
constexpr std::array<TTwinItem, 33> twins{{
    {"mnvcFileOpen", "popmnListMsgApri", false, true},
    {"mnvcFileStampa", "popmnListMsgStampa", false, true},
    {"mnvcMsgRispondi", "popmnListMsgRispondi", false, true},
    {"mnvcMsgRispondiATutti", "popmnListMsgRispondiATutti", false, true},
    {"mnvcMsgInoltra", "popmnListMsgInoltra", false, true},
    {"mnvcMsgInoltraEMailAsAttach", "popmnListMsgInoltraEMailAsAttach", false, true},
    {"mnvcMsgNewEMailFromBozza", "popmnListMsgNewEMailFromBozza", true, true},
    {"mnvcMsgNewSMSFromBozza", "popmnListMsgNewSMSFromBozza", true, true},
    {"mnvcMsgReinviaFaxAuto", "popmnListMsgReinviaFaxAuto", true, true},
    {"mnvcMsgReinviaFaxAutoByTTS", "popmnListMsgReinviaFaxAutoByTTS", true, true},
    {"mnvcMsgReinviaFax", "popmnListMsgReinviaFax", true, true},
    {"mnvcMsgInoltraFax", "popmnListMsgInoltraFax", true, true},
    {"mnvcMsgInoltraFaxByEMail", "popmnListMsgInoltraFaxByEMail", true, true},
    {"mnvcMsgStampaRappFax", "popmnListMsgStampaRappFax", true, true},
    {"mnvcMsgSetFaxSender", "popmnListMsgSetFaxSender", true, true},
    {"mnvcMsgSetFaxSubject", "popmnListMsgSetFaxSubject", true, true},
    {"mnvcMsgRispondiSMS", "popmnListMsgRispondiSMS", true, true},
    {"mnvcMsgReinviaSMSAuto", "popmnListMsgReinviaSMSAuto", true, true},
    {"mnvcMsgReinviaSMS", "popmnListMsgReinviaSMS", true, true},
    {"mnvcMsgInoltraSMS", "popmnListMsgInoltraSMS", true, true},
    {"mnvcMsgInoltraSMSByEMail", "popmnListMsgInoltraSMSByEMail", true, true},
    {"mnvcMsgSetSMSSender", "popmnListMsgSetSMSSender", true, true},
    {"mnvcMsgSetLumaqPra", "popmnListMsgSetLumaqPra", true, true},
    {"mnvcMsgScanVirus", "popmnListMsgScanVirus", false, true},
    {"mnvcMsgSpostaIn", "popmnListMsgSpostaIn", false, true},
    {"mnvcMsgCopiaIn", "popmnListMsgCopiaIn", false, true},
    {"mnvcMsgInstradaSposta", "popmnListMsgInstradaSposta", false, true},
    {"mnvcMsgInstradaCopia", "popmnListMsgInstradaCopia", false, true},
    {"mnvcMsgAddToRubrica", "popmnListMsgAddToRubrica", false, true},
    {"mnvcMsgAddInstrada", "popmnListMsgAddInstrada", false, true},
    {"mnvcMsgSetVirtualFolders", "popmnListMsgSetVirtualFolders", false, true},
    {"mnvcMsgGoToRealMsg", "popmnListMsgGoToRealMsg", true, false},
    {"mnvcMsgElimina", "popmnListMsgElimina", false, true},
}};

} // namespace

// Two kinds of "no accounts" must stay apart: an unset Accounts means the folder is listed without
// narrowing, while no selection at all means nothing may be listed. Callers have to test the
// result before building a query from it.
std::optional<TListSelection> MsgListSelection(char kind, std::int32_t folderID, const AnsiString& caseArchive,
                                               const AnsiString& caseID, const TListRights& rights)
{
    TListSelection selection{kind, folderID, caseArchive, caseID, std::nullopt};
    if (kind == NodeKindCase || !rights.InForce)
        return selection;
    // A folder no node shows is one the user was not given: nothing of it is listed.
    if (!rights.Record)
        return std::nullopt;
    const TArPermessiCartelleEle& folder = *rights.Record;
    // Without account records the folder's own Lettura decides for the whole folder.
    if (folder.Accounts.empty()) {
        if (!folder.Lettura)
            return std::nullopt;
        return selection;
    }
    // An account counts when it grants reading itself or inherits it from a folder that does. With
    // folder Lettura false, an account with Lettura true is kept, and one that only has
    // EreditaPermessi is dropped.
    std::vector<TListAccount> accounts;
    for (const TArPermessiAccountEle& a : folder.Accounts)
        if (a.Lettura || (a.EreditaPermessi && folder.Lettura))
            accounts.push_back({a.TipoAccount, a.IDAccount});
    // An empty vector must not get through: accountsCondition would produce " AND ()", which is
    // not valid SQL.
    if (accounts.empty())
        return std::nullopt;
    selection.Accounts = std::move(accounts);
    return selection;
}

namespace {

// Kind and ID are tested together, since the pair identifies the account: 'P' with 3 and 'F' with
// 3 are different ones. The column names are unqualified, also inside the virtual folder's join,
// so no other table joined there may have columns of these names.
AnsiString accountCondition(const TListAccount& a)
{
    return "(MsgTipo = " + sqlLetter(a.Kind) + ") AND (IDAccount = " + sqlInt(a.ID) + ")";
}

// " AND (...)" keeping the rows of the selection's accounts; nothing when it has none.
AnsiString accountsCondition(const TListSelection& selection)
{
    if (!selection.Accounts)
        return {};
    AnsiString accounts;
    for (const TListAccount& a : *selection.Accounts) {
        if (!accounts.empty())
            accounts += " OR ";
        accounts += "(" + accountCondition(a) + ")";
    }
    // The outer parentheses are required because AND binds tighter than OR. Without them the
    // second account's rows would match from any folder.
    return " AND (" + accounts + ")";
}

// The selection's condition on a plain folder's Messaggi rows.
AnsiString folderCondition(const TListSelection& selection)
{
    return "IDCartella = " + sqlInt(selection.Folder) + accountsCondition(selection);
}

} // namespace

// Three shapes: a case node matches archive and case and ignores Folder and Accounts; a plain
// folder reads Messaggi alone; a virtual folder goes through MsgVirtualFolders and leaves out
// messages whose own folder has Tipo 'T'. The archive and case texts are escaped because they
// stand inside quoted literals.
AnsiString MsgListIDQuery(const TListSelection& selection)
{
    if (selection.Kind == NodeKindCase)
        return AnsiString("SELECT Messaggi.ID FROM (Cartelle INNER JOIN Messaggi ON Cartelle.ID = Messaggi.IDCartella)"
                          " WHERE (Messaggi.LumaqIDDB = '") +
               EscapeSqlText(selection.CaseArchive) + "') AND (Messaggi.LumaqIDPra = '" +
               EscapeSqlText(selection.CaseID) + "')";
    if (selection.Kind != FolderKindVirtual)
        return "SELECT ID FROM Messaggi WHERE " + folderCondition(selection);
    return "SELECT Messaggi.ID FROM (Cartelle INNER JOIN (Messaggi INNER JOIN MsgVirtualFolders ON Messaggi.ID = "
           "MsgVirtualFolders.IDMsg) ON Cartelle.ID = Messaggi.IDCartella) WHERE (MsgVirtualFolders.IDCartella = " +
           sqlInt(selection.Folder) + ") AND (Cartelle.Tipo <> 'T')" + accountsCondition(selection);
}

std::optional<AnsiString> MsgListIDQuery(char kind, std::int32_t folderID, const AnsiString& caseArchive,
                                         const AnsiString& caseID, const TListRights& rights)
{
    const auto selection = MsgListSelection(kind, folderID, caseArchive, caseID, rights);
    if (!selection)
        return std::nullopt;
    return MsgListIDQuery(*selection);
}

// The order is compared as text, so an empty order or an equivalent one spelled differently is
// read at once. Virtual and case nodes are excluded because the chunk query selects on
// Messaggi.IDCartella alone.
bool MsgListReadsInChunks(char kind, std::string_view order) noexcept
{
    return kind != FolderKindVirtual && kind != NodeKindCase && order == DefaultMsgListOrder;
}

// Shares folderCondition with the plain branch of MsgListIDQuery, so both select the same rows. It
// is not meant for virtual or case nodes, whose rows are not found by IDCartella.
AnsiString MsgListCountQuery(const TListSelection& selection)
{
    return "SELECT COUNT(*) AS N FROM Messaggi WHERE " + folderCondition(selection);
}

// Continues from the last key instead of an offset, so rows already read are not walked again.
// After a last row with time T and ID 120, a row at T with ID 119 qualifies, one at T with ID 121
// does not, and an earlier row qualifies whatever its ID. The ID breaks ties, so messages sharing
// a time are neither repeated nor skipped between chunks.
AnsiString MsgListChunkQuery(const TListSelection& selection, const std::optional<TListKey>& after, std::int64_t limit)
{
    AnsiString rest;
    if (after) {
        // With the folder (and account) equalities this is a range of an ordered key.
        const AnsiString dt = "'" + EscapeSqlText(after->DTRxTx) + "'";
        // The first comparison adds nothing to the logic, but gives the index a plain upper bound
        // that the OR alone would not offer.
        rest += " AND (DTRxTx <= " + dt + ") AND ((DTRxTx < " + dt + ") OR (ID < " + sqlInt(after->ID) + "))";
    }
    rest += " ORDER BY " + AnsiString(DefaultMsgListOrder) + " LIMIT " + sqlInt(limit);
    const AnsiString folder = "SELECT ID, DTRxTx FROM Messaggi WHERE IDCartella = " + sqlInt(selection.Folder);
    if (!selection.Accounts)
        return folder + rest;   // the folder's (IDCartella, DTRxTx) key in order
    // Rows of a few accounts scattered through a long folder: one ordered range of the folder's
    // (IDCartella, MsgTipo, IDAccount, DTRxTx) key per account, merged, rather than a walk through
    // every row of the folder that tests each one.
    const auto& accounts = *selection.Accounts;
    if (accounts.size() == 1)
        return folder + " AND " + accountCondition(accounts.front()) + rest;
    AnsiString parts;
    for (const TListAccount& a : accounts) {
        if (!parts.empty())
            parts += " UNION ALL ";
        // Each branch needs its parentheses so that ORDER BY and LIMIT apply to it alone. The full
        // limit per branch is enough, as the merged chunk cannot take more from one account: with
        // limit 100 and three accounts at most 300 rows are merged. UNION ALL keeps duplicates, so
        // an account must appear only once in the selection.
        parts += "(" + folder + " AND " + accountCondition(a) + rest + ")";
    }
    // The outer order repeats DefaultMsgListOrder without the table prefix, because only the alias
    // Parti is visible here. The two must change together, or the last key would no longer mark
    // where the next chunk starts.
    return "SELECT ID, DTRxTx FROM (" + parts + ") AS Parti ORDER BY DTRxTx DESC, ID DESC LIMIT " + sqlInt(limit);
}

AnsiString MsgListPendingQuery(std::int32_t folderID)
{
    return "SELECT COUNT(*) AS N FROM Messaggi WHERE IDCartella = " + sqlInt(folderID) + " AND InElaborazione = 'S'";
}

// For an outbox with 5 messages and 2 pending: "5 messaggi presenti (di cui 2 in elaborazione)".
// Any other listed kind says "da leggere". The part in brackets is dropped when either number is
// zero, and an empty list reads "0 messaggi presenti".
AnsiString MsgListStatusText(char kind, int count, int pending)
{
    if (kind == FolderKindAccount)
        return {};
    AnsiString text = count == 1 ? AnsiString("1 messaggio presente") : std::to_string(count) + " messaggi presenti";
    if (count > 0 && pending > 0)
        text += (kind == FolderKindOutbox ? " (di cui " + std::to_string(pending) + " in elaborazione)"
                                          : " (di cui " + std::to_string(pending) + " da leggere)");
    return text;
}

std::vector<TItemState> MsgListCommandStates(bool empty, bool lumaqActive)
{
    std::vector<TItemState> out;
    if (empty) {
        add(out, viewItems, false, std::nullopt);
        nothingToActOn(out, lumaqActive);
        return out;
    }
    add(out, fileItems, std::nullopt, true);
    add(out, listItems, std::nullopt, true);
    if (lumaqActive)
        add(out, {"mnvcMsgSetLumaqPra", "btMsgSetLumaqPra"}, std::nullopt, true);
    add(out, {"mnvcMsgElimina", "btMsgElimina", "btStampa"}, std::nullopt, true);
    return out;
}

// The opener matters only for mnvcFileOpen; printing does not depend on it. Printing is enabled
// explicitly because a denied row visited before will have turned it off.
std::vector<TItemState> MsgRowCommandStates(bool readDenied, bool openerInstalled, bool lumaqActive)
{
    std::vector<TItemState> out;
    if (readDenied) {
        nothingToActOn(out, lumaqActive);
        return out;
    }
    add(out, {"mnvcFileOpen"}, std::nullopt, openerInstalled);
    add(out, {"mnvcFileStampa", "btStampa"}, std::nullopt, true);
    if (lumaqActive)
        add(out, {"mnvcMsgSetLumaqPra", "btMsgSetLumaqPra"}, std::nullopt, true);
    return out;
}

// Overlaps with MsgListCommandStates: for a filled list that one enables mnvcMsgSpostaIn, while
// this one disables it for a virtual folder, so whichever the caller applies last wins. A virtual
// folder keeps reply, copy and delete as they are; a case node disables these too.
std::vector<TItemState> MsgNodeCommandStates(char nodeKind)
{
    std::vector<TItemState> out;
    if (nodeKind != FolderKindVirtual && nodeKind != NodeKindCase) {
        add(out, {"mnvcMsgGoToRealMsg"}, false, std::nullopt);
        return out;
    }
    add(out, {"mnvcMsgGoToRealMsg"}, true, true);
    add(out, {"mnvcMsgScanVirus", "mnvcMsgSpostaIn", "mnvcMsgInstradaSposta", "mnvcMsgAddInstrada"}, std::nullopt,
        false);
    if (nodeKind == NodeKindCase) {
        add(out, kindItems, false, std::nullopt);
        add(out, replyItems, std::nullopt, false);
        add(out, {"mnvcMsgCopiaIn", "mnvcMsgInstradaCopia", "mnvcMsgAddToRubrica", "mnvcMsgSetVirtualFolders",
                  "mnvcMsgElimina", "btMsgElimina"},
            std::nullopt, false);
    }
    return out;
}

// The table has static storage, so the span stays valid for the whole run.
std::span<const TTwinItem> MsgListTwinItems() noexcept { return twins; }

TService MsgOpenService(char msgTipo) noexcept
{
    switch (msgTipo) {
    case 'B':
    case 'P':
    case 'S': return TService::Editor;
    case 'F': return TService::FaxViewer;
    case 'U': return TService::SmsDraftEditor;
    // Also reached by a row not loaded yet, whose MsgTipo is '\0'.
    default: return TService::None;
    }
}

TListPressAction MsgListPress(const TListPress& p) noexcept
{
    TListPressAction a;
    if (p.Empty || p.Ctrl)
        return a;
    // Row 0 is the title and -1 lies outside the grid, so neither counts as data.
    const bool dataRow = p.Row >= 1 && p.Row <= p.RecordCount && p.Col >= 0;
    if (dataRow && p.ReadDenied)
        return a;
    // A drag needs column 1 or beyond and the toggle below needs column 0, so one press never
    // starts both. Nodes that mix folders allow no drag, yet the toggle still works there.
    a.StartDrag = !p.RowJustSelected && p.LeftButton && dataRow && p.Col >= 1 && p.Visible &&
                  p.NodeKind != NodeKindCase && p.NodeKind != FolderKindVirtual;
    a.ToggleProcessed = dataRow && p.Col == 0 && p.LeftButton;
    return a;
}

AnsiString EncodeDragIDs(const std::vector<std::int32_t>& ids)
{
    AnsiString text;
    for (const std::int32_t id : ids) {
        if (!text.empty())
            text += ',';
        text += std::to_string(id);
    }
    return text;
}

// All or nothing: one bad item gives an empty result, never a partial list. "12,7" gives 12 and 7,
// while "12,,7" and "12,x" give nothing. Empty text gives the same empty result, so a caller
// cannot tell the two apart.
std::vector<std::int32_t> DecodeDragIDs(std::string_view text)
{
    std::vector<std::int32_t> ids;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        // When no comma is left, the count is npos and substr takes the whole remainder as the
        // last item.
        const std::string_view item = text.substr(0, comma);
        std::int32_t id = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), id);
        // The end check refuses digits followed by anything else, such as "12x" or "12 ", which
        // from_chars would accept up to the digits. A number too large for 32 bits is reported
        // through ec. The size is tested before adding, so exactly MaxDragIDs items pass and one
        // more rejects the text.
        if (ec != std::errc() || end != item.data() + item.size() || id <= 0 || ids.size() >= MaxDragIDs)
            return {};
        ids.push_back(id);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
        if (text.empty())
            return {};   // a trailing comma: not a list we wrote
    }
    return ids;
}

} // namespace orv::mainwin
