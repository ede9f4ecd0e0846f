#pragma once

// Deleting messages: the messaging server deletes a message, or moves it into a trash or out of an
// outbox, because it may be working on it ("MSGDELETE"); a message deleted here without the server
// (a resend replacing its original); the notice that tells the other workstations of a changed
// message ("BROADCAST"); the question a deletion asks; and the process-wide mark of an operation
// that waits for the server, whose waits pump events so that a second one could start meanwhile.

#include "Errors.h"
#include "UserPrompts.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TMySQLClient;
class TSrvConnection;

namespace orv::mainwin {

// How long "MSGDELETE" waits for the server's answer.
inline constexpr int MsgDeleteTimeoutMs = 90000;

// Holds the mark of a deletion or a move through the server for its scope, when no other holds it.
// The mark is cleared on every way out, exceptions included.
class TMsgOperationGuard {
public:
    TMsgOperationGuard() noexcept;
    ~TMsgOperationGuard();
    TMsgOperationGuard(const TMsgOperationGuard&) = delete;
    TMsgOperationGuard& operator=(const TMsgOperationGuard&) = delete;

    // False when another operation held the mark already: this one must not start.
    [[nodiscard]] bool taken() const noexcept { return m_taken; }
    // Whether some operation holds the mark now.
    [[nodiscard]] static bool running() noexcept;

private:
    bool m_taken = false;
};

// What the user is told when a deletion finds another operation holding the mark.
inline constexpr const char* MsgOperationBusyText =
    "Prima di proseguire è necessario completare l'operazione di cancellazione ancora in corso.";

// The case-file archives of this computer, whose register loses a document when the last message
// linked to it goes; empty when nothing is to be unlinked.
struct TLumaqArchives {
    std::vector<AnsiString> IDs;
    std::vector<AnsiString> Paths;
    [[nodiscard]] bool empty() const noexcept { return IDs.empty(); }
};
// The archives as the registered case-file link reads them; none without that service.
[[nodiscard]] TLumaqArchives ReadLumaqArchives();

// Has the server delete message `msgID`, which leaves a folder of kind `folderKind`: into
// `receivingFolder` (the account's trash, or the destination of a move out of an outbox) or, with
// 0, for good; `definitive` says the user asked for that. Waits up to `timeoutMs` for the answer,
// raising "Errore di timeout: il server non risponde." after it and "Connessione con il server
// interrotta." when the connection drops. Done when deleted. A refusal comes back as the server's
// text to show (ModificaNonFatta when another workstation's hold turned the server's statement
// away); a program ending after a fatal error gives no notice. A message removed for good takes
// its case document out of `archives`' register when no other message keeps the link (a failure
// there comes back to show; the deletion stands).
[[nodiscard]] TToldResult DeleteMsgViaServer(TMySQLClient* conn, TSrvConnection& srv, std::int32_t msgID,
                                             char folderKind, const TLumaqArchives& archives, bool definitive,
                                             std::int32_t receivingFolder, const AnsiString& parentHwnd,
                                             int timeoutMs = MsgDeleteTimeoutMs);

// Deletes message `msgID` here, without the server; with `readLink`, its case document goes from
// the register when no other message keeps the link. Gives what to tell of a failure there.
[[nodiscard]] TUserNotices DeleteMsgLocally(TMySQLClient* conn, std::int32_t msgID, bool readLink,
                                            const AnsiString& parentHwnd);

// Tells the server that message `msgID` changed, for the other workstations; no answer is awaited.
void BroadcastMsg(TSrvConnection& srv, std::int32_t msgID);

// The question before deleting `count` messages listed in a folder of kind `folderKind` ('V' for a
// virtual folder, whose rows lose only their references): `definitive` when the user asked for it,
// `noTrash` for a plain folder outside every account, `trashID` 0 when the messages go for good.
[[nodiscard]] AnsiString DeleteQuestionText(char folderKind, std::size_t count, bool definitive, bool noTrash,
                                            std::int32_t trashID);

} // namespace orv::mainwin
