#pragma once

// The row model behind every list of messages (main list, search results, virtual folders, virus
// scan): per row the message ID and a few light attributes read late, when the row is first
// needed; the query that fills a page of rows; the sort order from a clicked column; the reader of
// one whole message; and the row utilities the commands use on selected rows.

#include "IMsgEditor.h"
#include "BFSMsg.h"
#include "Errors.h"
#include "MessageRow.h"
#include "MsgListRules.h"
#include "Permissions.h"
#include "VLArrays.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

class TMySQLClient;
class TMySQLResult;

// One row of a message list. Kept small and trivially copyable: a list of a million messages
// costs about 20 MB and is rebuilt in a few milliseconds. One-letter texts are a char, '\0' while
// empty.
struct TArIDMsgEle {
    std::int32_t ID = 0;
    std::int32_t IDAccount = 0;
    // The virtual folder through which a search found the row; 0 for the message's own folder.
    // When positive, rights are decided on it.
    std::int32_t IDCartellaMsg = 0;
    char MsgTipo = '\0';    // 'P' e-mail, 'B' e-mail draft, 'F' fax, 'S' SMS, 'U' SMS draft
    char Priority = '\0';   // as read: e-mail 'A' high, 'B' low, ' ' normal; SMS 'S' flash
    char JobStatus = '\0';  // faxes only
    bool Loaded : 1 = false;
    bool HasAttachments : 1 = false;
    bool Unread : 1 = false;         // InElaborazione 'S': unread, or in an outbox in processing
    bool ReceiptAwaited : 1 = false; // ConfermaLettura 'C'
    bool Failed : 1 = false;         // RecvdSent 'F'
    bool InTrash : 1 = false;        // computed only for lists that mix folders
    bool RightsKnown : 1 = false;
    bool ReadDenied : 1 = false;
    bool ModifyDenied : 1 = false;
    bool DeleteDenied : 1 = false;
};
static_assert(std::is_trivially_copyable_v<TArIDMsgEle>);
static_assert(sizeof(TArIDMsgEle) <= 20);

// Grid row n (from 1) is element n - 1.
using TArIDMsg = std::vector<TArIDMsgEle>;

// Column identifiers of a message list.
namespace MsgListCol {
inline constexpr int State = 0;       // processing / read-receipt icon, the fixed column
inline constexpr int Kind = 1;        // kind and job-state icon
inline constexpr int Attachment = 2;
inline constexpr int DTRxTx = 3;      // "Ricezione/Invio"
inline constexpr int From = 4;        // "Da"
inline constexpr int To = 5;          // "A"
inline constexpr int Subject = 6;     // "Oggetto"
inline constexpr int DTCreato = 7;    // "Creazione"
inline constexpr int Count = 8;
} // namespace MsgListCol

// The order of a list before any title click.
inline constexpr const char* DefaultMsgListOrder = "Messaggi.DTRxTx DESC, Messaggi.ID DESC";

// The list query's columns, followed by the caller's condition.
inline constexpr const char* MsgListQuery =
    "SELECT ID, IDCartella, IDAccount, MsgTipo, JobStatus, Attachments, InElaborazione, Priority,"
    " ConfermaLettura, RecvdSent, MsgFrom, MsgFromEx, MsgTo, MsgBCc, MsgSubject,"
    " DATE_FORMAT(DTRxTx, \"%d-%m-%Y %H:%i:%s\") AS FDTRxTx,"
    " DATE_FORMAT(DTCreato, \"%d-%m-%Y %H:%i:%s\") AS FDTCreato FROM Messaggi WHERE ";

// What the user is told when a list or a page of it could not be read because another workstation
// held the messages for longer than the read waits (LockWaitBounds().reads): every read of this
// model raises EMySqlReadRefused with it.
inline constexpr const char* MsgListReadRefused =
    "Impossibile leggere i messaggi perché un'altra postazione sta usando gli stessi dati. Riprovare più tardi.";

// What the status bar says when a notice of the server (a new or changed message, the end of a
// transfer) could not be taken because another workstation held what it reads: nothing is lost,
// the notice is taken again once the database answers.
inline constexpr const char* MsgListUpdatePostponed =
    "Aggiornamento dei messaggi rimandato: un'altra postazione sta usando gli stessi dati. Verrà fatto appena possibile.";

// What one page load learns about folders, so that rows of the same folder ask the database once.
struct TMsgFolderCache {
    std::map<std::int32_t, char> Kinds;
    std::map<std::int32_t, TArPermessiCartelleEle> Rights;
};

// --- Row model ---------------------------------------------------------------------------------

// A row not loaded yet: the ID, everything else cleared.
void InitIDMsgEle(TArIDMsgEle& Ele, std::int32_t ID);

// Fills element Row - 1 from the current row of `Result`, which holds at least MsgTipo, IDAccount,
// Attachments, JobStatus, InElaborazione, Priority, ConfermaLettura, RecvdSent and IDCartella.
// With ComputeTrash the folder's kind decides InTrash; with ComputeRights (when folder permissions
// are in force) the current user's rights are decided. A row outside the list: nothing.
void LoadIDMsgRow(TMySQLClient* conn, const TMySQLResult* Result, int Row, TArIDMsg& List, bool ComputeTrash,
                  bool ComputeRights, TMsgFolderCache* cache = nullptr);

// Reads row Row's attributes by its ID. A message that no longer exists leaves the row unloaded.
void LoadIDMsgEle(TMySQLClient* conn, int Row, TArIDMsg& List, bool ComputeRights, bool ComputeTrash);

// Decides the current user's read, modify and delete rights on a message of the element's kind and
// account `AccountID` in folder `FolderID`; RightsKnown becomes true.
void SetIDMsgPermissions(TMySQLClient* conn, std::int32_t FolderID, std::int32_t AccountID, TArIDMsgEle& Ele,
                         TMsgFolderCache* cache = nullptr);

// Decides the rights of a row whose rights were never computed (before deleting or moving it),
// when folder permissions are in force for the current user.
void LoadIDMsgPermissions(TMySQLClient* conn, TArIDMsgEle& Ele);

// Row Row (from 1) of `List` with its attributes read (trash computed) and, when folder permissions
// are in force, its rights decided: what the commands of a current row look at. Null for a row
// outside the list.
[[nodiscard]] TArIDMsgEle* LoadedMsgListRow(TMySQLClient* conn, int Row, TArIDMsg& List);

// --- Texts of the rows ---------------------------------------------------------------------------

// The texts of one grid row by column identifier (3 to 7 are used).
struct TMsgListCells {
    enum class TState { Filled, Denied, Deleted };
    TState State = TState::Filled;
    std::array<AnsiString, MsgListCol::Count> Text;
};

// The texts of one row as views, for a caller that copies them straight where they go: they point
// into the result or into the loader's buffers and hold only during the call that hands them over.
struct TMsgListRowTexts {
    TMsgListCells::TState State = TMsgListCells::TState::Filled;
    char RecvdSent = '\0';   // 'S' sent, 'F' failed, 'R' received (the printed list's state)
    std::array<std::string_view, MsgListCol::Count> Text;
};
using TMsgListRowSink = std::function<void(int Row, const TMsgListRowTexts& Texts)>;

// Loads the row's attributes from the current row of a result of the list query and gives its
// texts: "<ACCESSO NEGATO>" in the sender's column alone for a message the user may not read.
[[nodiscard]] TMsgListCells MsgListRowCells(TMySQLClient* conn, const TMySQLResult* Result, int Row, TArIDMsg& List,
                                            bool ComputeTrash, bool ComputeRights, TMsgFolderCache* cache = nullptr);

// The texts of a row whose message is gone: "<ELIMINATO>" in columns 3 to 6.
[[nodiscard]] TMsgListCells DeletedMsgListCells();

// Rows FirstRow..LastRow with one query in `OrderText` (DefaultMsgListOrder when empty), one entry
// per row in row order. Rows whose message is gone are TState::Deleted and stay unloaded. Empty
// when the range is empty or does not lie in the list.
[[nodiscard]] std::vector<TMsgListCells> LoadMsgListPageCells(TMySQLClient* conn, int FirstRow, int LastRow,
                                                              std::string_view OrderText, bool ComputeTrash,
                                                              bool ComputeRights, TArIDMsg& List);

// The same rows handed one by one, in row order, to `Sink` with their row numbers, without a copy
// of their texts; nothing when the range is empty or does not lie in the list.
void LoadMsgListPageRows(TMySQLClient* conn, int FirstRow, int LastRow, std::string_view OrderText,
                         bool ComputeTrash, bool ComputeRights, TArIDMsg& List, const TMsgListRowSink& Sink);

// One row with its own query; TState::Deleted unless exactly one row comes back. Nothing (a
// Filled entry without texts) for a row outside the list.
[[nodiscard]] TMsgListCells LoadMsgListRowCells(TMySQLClient* conn, int Row, TArIDMsg& List, bool ComputeTrash,
                                                bool ComputeRights);

// --- The IDs of a list ---------------------------------------------------------------------------

namespace orv::mainwin {

// Every row ID query `idQuery` lists in `order` (an ORDER BY list), each a row not loaded yet.
[[nodiscard]] TArIDMsg readMsgListIDs(TMySQLClient* conn, const AnsiString& idQuery, std::string_view order);

// The next `limit` rows a plain folder's selection lists in the default order, after `last` (from
// the start without one): each goes to list[count] (the list grows where it is shorter), count and
// last move on. How many came: fewer than `limit` once the list is complete.
std::int64_t readMsgListChunk(TMySQLClient* conn, const TListSelection& selection, std::optional<TListKey>& last,
                              std::int64_t limit, TArIDMsg& list, std::size_t& count);

// The number of messages a plain folder's selection lists.
[[nodiscard]] int countMsgList(TMySQLClient* conn, const TListSelection& selection);
// The messages of folder `folderID` still to be read (or, in an outbox, to be sent).
[[nodiscard]] int countMsgListPending(TMySQLClient* conn, std::int32_t folderID);

} // namespace orv::mainwin

// --- Order ---------------------------------------------------------------------------------------

// A click on the title of column identifier `ColID`: the same column again reverses the direction,
// another sorts ascending on it. False, with nothing changed, for a column that cannot be sorted.
[[nodiscard]] bool SetMsgListOrder(int ColID, AnsiString& OrderText, int& SortCode);

// --- Whole messages --------------------------------------------------------------------------------

// LeggiBFSMsg (MessageRow.h) reads one whole message.

// An SMS keeps its text in Attachments; the windows show it as the plain-text body.
void SMSTextToBody(TBFSMsg& Msg);

// What the e-mail editor opens a stored e-mail, draft or SMS `msg` (read from folder `folderID`)
// on: the message as it is stored, an SMS or SMS draft with its text as the body.
[[nodiscard]] orv::services::TMsgEditorRequest StoredMsgEditorRequest(TBFSMsg msg, std::int32_t msgID,
                                                                      std::int32_t folderID);

// --- Rows of a selection ---------------------------------------------------------------------------

// Row Row (from 1) of `List` as it is; null outside the list.
[[nodiscard]] inline const TArIDMsgEle* MsgListRowAt(const TArIDMsg& List, int Row) noexcept
{
    return Row >= 1 && static_cast<std::size_t>(Row) <= List.size() ? &List[static_cast<std::size_t>(Row - 1)] : nullptr;
}
// The ID at row Row (from 1); -1 outside the list.
[[nodiscard]] inline std::int32_t MsgIDAtRow(const TArIDMsg& List, int Row) noexcept
{
    const TArIDMsgEle* e = MsgListRowAt(List, Row);
    return e ? e->ID : -1;
}

// The IDs at the 1-based rows `Rows`, in their order; rows outside the list are skipped.
[[nodiscard]] TVLArrayInteger RowsToMsgIDs(const TArIDMsg& List, const TVLArrayInteger& Rows);
