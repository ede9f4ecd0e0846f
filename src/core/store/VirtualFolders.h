#pragma once

// Virtual folders (Cartelle.Tipo 'V') hold references to messages that live in ordinary folders:
// one MsgVirtualFolders row (IDMsg, IDCartella) per assignment, at most one per message and folder.

#include "Errors.h"
#include "Permissions.h"
#include "VLArrays.h"

#include <string_view>

class TMySQLClient;

// The current user's rights on message `msgId` inside virtual folder `virtualFolderId`: his record
// for the folder, decided for the message's kind and account (a message without account takes
// the folder's own rights). False with `error` "Messaggio non valido" when the message is gone.
// Callers consult it only while folder permissions restrict the current user.
bool VirtualFolderRights(TMySQLClient* conn, int virtualFolderId, int msgId, TArPermessiAccountEle& rights,
                         AnsiString& error);

namespace orv::vfolders {

// The virtual folders the message is assigned to, by the folders' Ordine, then Nome.
[[nodiscard]] TVLArrayInteger readMessageFolders(TMySQLClient* conn, int msgId);

// Every virtual folder by Ordine, then Nome; with a search text (trimmed; blank means all) only
// those whose name begins with it. The text matches literally: "%", "_" and "\" are no wildcards.
[[nodiscard]] TVLArrayInteger readVirtualFolders(TMySQLClient* conn, std::string_view search);

[[nodiscard]] bool isAssigned(TMySQLClient* conn, int msgId, int folderId);
void assign(TMySQLClient* conn, int msgId, int folderId);
void unassign(TMySQLClient* conn, int msgId, int folderId);

struct TAssignResult {
    int Inserted = 0;   // rows written
    int Skipped = 0;    // messages refused for lack of the right to create (or gone)
};

// Assigns the folder to every message that does not have it yet. While folder permissions restrict
// the current user, a message he may not create in the folder is skipped.
[[nodiscard]] TAssignResult assignToMessages(TMySQLClient* conn, const TVLArrayInteger& msgIds, int folderId);

} // namespace orv::vfolders
