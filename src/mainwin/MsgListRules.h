#pragma once

// The rules of the main window's message list that need no widgets: which IDs a tree node lists
// (the ID query with the user's rights), the status text under the list, which commands an empty
// or filled list offers, who opens a message of each kind, and what a mouse press on the list
// starts.

#include "AppServices.h"
#include "Errors.h"
#include "Permissions.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orv::mainwin {

// The user's rights as the list query sees them.
struct TListRights {
    // Folder permissions are in force for the current user (CurrUserHasPermRows).
    bool InForce = false;
    // The user's record of the tree node that shows the folder; null when no node shows it.
    const TArPermessiCartelleEle* Record = nullptr;
};

// One account a user limited by account may read in a folder: its kind letter (TipoAccount) and ID.
struct TListAccount {
    char Kind = ' ';
    std::int32_t ID = 0;
    bool operator==(const TListAccount&) const = default;
};

// What a node lists: its kind (a Cartelle.Tipo letter, 'V' virtual, 'P' case node) and folder,
// the archive and case of a case node, and, for a user whose rights in the folder go by account,
// the accounts whose messages the user may read (never empty).
struct TListSelection {
    char Kind = ' ';
    std::int32_t Folder = 0;
    AnsiString CaseArchive;
    AnsiString CaseID;
    std::optional<std::vector<TListAccount>> Accounts;
};

// What a node of kind `kind` lists for folder `folderID`. A case node lists the messages linked to
// case `caseID` of archive `caseArchive`, whatever their folder; rights do not narrow it (they are
// decided row by row). Elsewhere, with rights in force, only the messages of the accounts the
// user may read; nothing when the user may read none of them or no node shows the folder.
[[nodiscard]] std::optional<TListSelection> MsgListSelection(char kind, std::int32_t folderID,
                                                             const AnsiString& caseArchive, const AnsiString& caseID,
                                                             const TListRights& rights);
// The query of the IDs a selection lists, without its ORDER BY.
[[nodiscard]] AnsiString MsgListIDQuery(const TListSelection& selection);
// The same for a node, as MsgListSelection decides it; no query when it lists nothing.
[[nodiscard]] std::optional<AnsiString> MsgListIDQuery(char kind, std::int32_t folderID,
                                                       const AnsiString& caseArchive, const AnsiString& caseID,
                                                       const TListRights& rights);

// Whether a list is read in chunks: a plain folder in the default order, whose first screen can be
// shown before the rest of a long list has come. Other orders and the nodes that join folders are
// read at once.
[[nodiscard]] bool MsgListReadsInChunks(char kind, std::string_view order) noexcept;
// The number of messages a plain folder's selection lists.
[[nodiscard]] AnsiString MsgListCountQuery(const TListSelection& selection);
// The key of the last row read: its stored DTRxTx text and its ID.
struct TListKey {
    AnsiString DTRxTx;
    std::int32_t ID = 0;
};
// The next `limit` IDs (with their DTRxTx) a plain folder's selection lists in the default order,
// after `after` (from the start without one).
[[nodiscard]] AnsiString MsgListChunkQuery(const TListSelection& selection, const std::optional<TListKey>& after,
                                           std::int64_t limit);

// The statement counting the folder's messages still to be read (or, in an outbox, to be sent).
[[nodiscard]] AnsiString MsgListPendingQuery(std::int32_t folderID);

// The status text of a list of `count` messages of which `pending` are unread (or still to be sent
// in an outbox); empty for an account folder.
[[nodiscard]] AnsiString MsgListStatusText(char kind, int count, int pending);

// What becomes of one command item when the list is rebuilt: each optional left empty stays as it
// is.
struct TItemState {
    const char* Item;
    std::optional<bool> Visible;
    std::optional<bool> Enabled;
};

// The states of the message commands after the list was rebuilt empty or with rows. Items of the
// case-file link appear only while `lumaqActive`.
[[nodiscard]] std::vector<TItemState> MsgListCommandStates(bool empty, bool lumaqActive);

// The states a row sets when it becomes current, before and after the preview fills the rest:
// opening and printing allowed, or, for a row the user may not read, the commands of an empty
// list. `rowKindService`: whether the opener of the row's kind is installed.
[[nodiscard]] std::vector<TItemState> MsgRowCommandStates(bool readDenied, bool openerInstalled, bool lumaqActive);
// The states a node that mixes folders sets (a virtual folder or a case node): the way to the
// message's own folder, and no commands that would act on the wrong folder. Elsewhere that way
// is hidden.
[[nodiscard]] std::vector<TItemState> MsgNodeCommandStates(char nodeKind);

// Every message command the list's pop-up menu mirrors: the main item's object name; the twin is
// the same name with "popmnListMsg" in place of "mnvcMsg" (or of "mnvcFile" for open and print).
struct TTwinItem {
    const char* Main;
    const char* Twin;
    bool CopyVisible;   // the twin also takes the main item's visibility
    bool CopyEnabled;
};
[[nodiscard]] std::span<const TTwinItem> MsgListTwinItems() noexcept;

// Who opens a message of kind `msgTipo`: the editor for e-mail, drafts and SMS, the fax viewer for
// faxes, the SMS draft editor for SMS drafts; None for an unknown kind.
[[nodiscard]] orv::services::TService MsgOpenService(char msgTipo) noexcept;

// A mouse press on the list.
struct TListPress {
    bool Empty = false;            // the list has no records
    bool Ctrl = false;
    bool LeftButton = true;
    int Row = 0;                   // grid row under the mouse (0 the title row, -1 outside)
    int Col = 0;                   // grid column position under the mouse (-1 outside)
    int ColID = 0;                 // the identifier of that column
    bool Visible = true;           // the row lies within the rows shown
    int RecordCount = 0;
    bool ReadDenied = false;       // the row's message may not be read
    bool RowJustSelected = false;  // a row was just opened by this press's double click
    char NodeKind = ' ';           // the selected node's kind
};
struct TListPressAction {
    bool StartDrag = false;        // arm a drag, started once the mouse moves far enough
    bool ToggleProcessed = false;  // the press hit the processing column of a data row
};
[[nodiscard]] TListPressAction MsgListPress(const TListPress& press) noexcept;

// Dragged messages: their IDs as decimal text separated by commas under this MIME type.
inline constexpr const char* MsgIDsMimeType = "application/x-orvanto-msgids";
[[nodiscard]] AnsiString EncodeDragIDs(const std::vector<std::int32_t>& ids);
// The IDs of a drop; empty when the text is not a list of at most MaxDragIDs positive IDs.
inline constexpr std::size_t MaxDragIDs = 2'000'000;
[[nodiscard]] std::vector<std::int32_t> DecodeDragIDs(std::string_view text);

} // namespace orv::mainwin
