#pragma once

// Moving, copying and routing by hand the messages of a list into other folders: the database part
// runs under table locks so that two workstations never file one message twice; what needs the
// messaging server (a move out of an outbox, which the server may be sending, and the notice of a
// routed message) runs after the locks are released, through the caller's hooks.

#include "MsgListModel.h"
#include "RoutingEditors.h"
#include "UserPrompts.h"
#include "VLArrays.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TMySQLClient;

namespace orv::mainwin {

using orv::routing::TMoveMode;

// What the server does for the moves: a move out of an outbox goes through it (true when it moved
// the message into the destination), and a routed message is announced to it.
struct TMoveServerHooks {
    std::function<bool(std::int32_t msgID, std::int32_t destFolder)> MoveOutOfOutbox;
    std::function<void(std::int32_t msgID)> Broadcast;
};

// Why some messages stayed where they were.
struct TMoveCopyProblems {
    bool SourceRights = false;       // a read (copy) or modify (move) right missing where they are
    bool DestinationRights = false;  // the read or create right missing in the destination
    TUserNotices Notices{};          // to show as the run ends, before the warning about rights
};

// The warning for messages that stayed for lack of rights, worded for what the user asked (moved or
// copied); empty when every message went.
[[nodiscard]] std::string MoveCopyProblemText(const TMoveCopyProblems& problems, TMoveMode mode);

// The status text while messages go in mode `mode`: what the window shows while it may wait for
// another workstation's tables.
[[nodiscard]] std::string MoveCopyStatusText(TMoveMode mode);

// The mode destination `index` of `count` gets: routing to several users moves the message to the
// last of them and copies it to the others.
[[nodiscard]] TMoveMode DestinationMode(TMoveMode mode, std::size_t index, std::size_t count) noexcept;

// Whether moving `ids` to any of `destinations` takes out of an outbox a message the server has
// not handled yet (InElaborazione 'S'). `source` 0: each message's own folder counts.
[[nodiscard]] bool HasPendingOutboxMsgs(TMySQLClient* conn, const std::vector<std::int32_t>& destinations,
                                        std::int32_t source, const TVLArrayInteger& ids);

// One destination: files the messages of `rows` (grid rows of `list`) in `dest` by `mode`. `source`
// is the folder they are listed in, 0 to look up each message's own. A message that stays (already
// there, a virtual-folder reference, a draft for an outbox, a right missing) is passed over; a right
// missing is noted in `problems` and makes that message the one to select afterwards. False when
// the destination no longer exists. Moves out of an outbox go through `hooks` after the locks, each
// keeping its pending mark until the server has moved it; while another such operation runs
// (TMsgOperationGuard) none is moved and a notice in `problems` says so.
bool MoveCopyMsgs(TMySQLClient* conn, std::int32_t dest, TMoveMode mode, std::int32_t source, const TArIDMsg& list,
                  const TVLArrayInteger& rows, TMoveCopyProblems& problems, std::int32_t& selectID,
                  const TMoveServerHooks& hooks);

// Routes message `msgID`, just filed in `folderID`, by that folder's rules (without following the
// rules of the folder it ends in): moves it, files the copies and queues the print a fax rule asks
// for. The server is told of the message in every case.
void RouteMovedMsg(TMySQLClient* conn, std::int32_t msgID, std::int32_t folderID, const TMoveServerHooks& hooks);

} // namespace orv::mainwin
