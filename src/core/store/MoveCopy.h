#pragma once

// Moving a message to another folder and copying it there. A copy of a received, sent or
// read-only message shares the stored text and fax documents of the original; a copy of an
// editable e-mail or draft gets a text of its own, which is written through the messaging server.
//
// Callers that move or copy under table locks (Messaggi WRITE, MsgBlob WRITE, Sistema WRITE for
// the new IDs, and what they read) must not talk to the server while they hold them: the server
// writes and reads MsgBlob on its own connection and would wait for our locks until it gives up.
// So the text of such a copy is made before locking (prepareCopyBlob), handed to MoveOrCopyMail,
// and an unused one is removed after unlocking (discardCopyBlob).

#include "Errors.h"

#include <cstdint>

class TMySQLClient;

enum class TMoveCopyMode { Move, Copy };

// The stored text made ahead for the copy of one message.
struct TCopyBlob {
    std::int32_t MsgID = 0;   // the message it was made for
    std::int32_t BlobID = 0;  // its MsgBlob row; 0 when the copy needs none; -1 the upload left no row
    bool Used = false;        // a copy took it
};

// Before the locks: when a copy of `msgID` needs a text of its own, reads the original's text,
// uploads it under a new MsgBlob ID and returns it. Refused while the connection holds locks.
[[nodiscard]] TCopyBlob prepareCopyBlob(TMySQLClient* conn, std::int32_t msgID);
// After the locks: deletes the MsgBlob row of a prepared text that no copy took.
void discardCopyBlob(TMySQLClient* conn, TCopyBlob& blob);

// Move: the message goes to `folderID`; returns `msgID`. Copy: returns the new message's ID, 0
// when the original is gone, -1 when the server answered an upload but left no MsgBlob row. A
// job being sent ("R") is not copied with it; IDCartellaSent and the case-file link stay behind.
// Under the connection's table locks a copy that needs a text of its own takes `blob` and never
// calls the server: without a prepared text it copies nothing and raises EOrvanto. Without them a
// copy makes its text first and then takes those locks itself, so that a deletion of the original
// on another workstation never leaves it sharing rows that are gone.
[[nodiscard]] std::int32_t MoveOrCopyMail(TMySQLClient* conn, TMoveCopyMode mode, std::int32_t folderID,
                                          std::int32_t msgID, TCopyBlob* blob = nullptr);
