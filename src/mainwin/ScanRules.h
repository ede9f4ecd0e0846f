#pragma once

// The rules of the virus scan of stored e-mail that need no widgets: which folders a scan visits
// and in what order, which of a folder's messages it sends (only those the user may read), the
// folder it offers in place of a virtual one, the counter texts, and which list commands a row of
// the infected list allows.

#include "Errors.h"
#include "MsgListModel.h"
#include "ServerRequests.h"

#include <cstdint>
#include <optional>
#include <vector>

class TMySQLClient;

namespace orv::mainwin {

// The folders a scan visits. All folders: every folder below the root, then 0 (the messages filed
// in no folder); the sub-folder choice does not count. One folder: its sub-folders (children before
// grandchildren) then the folder itself, or the folder alone. A user restricted by folder
// permissions keeps only the folders he may read messages of; folder 0 is nobody's to him.
[[nodiscard]] std::vector<std::int32_t> ScanFolderIDs(TMySQLClient* conn, bool allFolders, std::int32_t folderID,
                                                      bool includeSubFolders);

// The statement listing the e-mails and drafts of `folderID` that the current user may read, newest
// first; nothing when he may read none of them.
[[nodiscard]] std::optional<AnsiString> ScanFolderQuery(TMySQLClient* conn, std::int32_t folderID);
// The IDs that statement lists (none for a folder deleted meanwhile).
[[nodiscard]] std::vector<int> ScanFolderMsgIDs(TMySQLClient* conn, std::int32_t folderID);

// The folder a scan is offered: a virtual folder gives way to the first folder that is not
// virtual; 0 when there is none (or no folder was given).
[[nodiscard]] std::int32_t ScanStartFolder(TMySQLClient* conn, std::int32_t folderID);

// "n msg. scanditi: scansione in corso..." while scanning, and the closing count.
[[nodiscard]] AnsiString ScanRunningText(int scanned);
[[nodiscard]] AnsiString ScanDoneText(int scanned, bool virusFound);
// The label of the current row: its folder's path and the virus.
[[nodiscard]] AnsiString ScanRowFolderText(const AnsiString& folderPath, const AnsiString& virus);
// The same for message `msgID` as it is filed now; empty when the message is gone.
[[nodiscard]] AnsiString ScanMsgFolderText(TMySQLClient* conn, std::int32_t msgID, const AnsiString& virus);
// The folder message `msgID` is filed in now; -1 when the message is gone.
[[nodiscard]] std::int32_t ScanMsgFolder(TMySQLClient* conn, std::int32_t msgID);

// What a row of the infected list allows once its rights are known.
struct TScanRowStates {
    bool Open = true;
    bool Move = true;
    bool Copy = true;
    bool Delete = true;
    bool ShowFolder = true;   // the folder label is filled (not for a message the user may not read)
    bool operator==(const TScanRowStates&) const = default;
};
[[nodiscard]] TScanRowStates ScanRowStates(const TArIDMsgEle& row, bool rightsInForce) noexcept;

// The infected entries whose message still exists.
[[nodiscard]] TArIDMsgVirus ScanDropDeleted(TMySQLClient* conn, const TArIDMsgVirus& infected);

} // namespace orv::mainwin
