#include "MoveCopyMsgs.h"

#include "CurrentUser.h"
#include "FolderTree.h"
#include "Folders.h"
#include "MessageRow.h"
#include "MoveCopy.h"
#include "MsgDelete.h"
#include "MySqlLayer.h"
#include "PrintQueueRows.h"
#include "RoutingRules.h"

#include <algorithm>
#include <optional>

namespace orv::mainwin {

namespace {

bool isMove(TMoveMode mode) noexcept { return mode == TMoveMode::Move || mode == TMoveMode::RouteMove; }
bool isRoute(TMoveMode mode) noexcept { return mode == TMoveMode::RouteMove || mode == TMoveMode::RouteCopy; }

// The kind of a folder, a blank when it is gone (quietly: the tables may be locked).
char folderKind(TMySQLClient* conn, std::int32_t folderID)
{
    if (folderID <= 0)
        return ' ';
    const auto row = readFolderRow(conn, folderID);
    return row ? row->Tipo : ' ';
}

} // namespace

std::string MoveCopyProblemText(const TMoveCopyProblems& problems, TMoveMode mode)
{
    const bool copying = mode == TMoveMode::Copy || mode == TMoveMode::RouteCopy;
    const std::string done = copying ? "copiati" : "spostati";
    if (problems.SourceRights)
        return "Uno o più messaggi non sono stati " + done + " per mancanza di permessi nella cartella origine.";
    if (problems.DestinationRights)
        return "Uno o più messaggi non sono stati " + done +
               " per la mancanza del permesso di lettura o creazione nella cartella destinazione.";
    return {};
}

std::string MoveCopyStatusText(TMoveMode mode)
{
    switch (mode) {
    case TMoveMode::Move: return "Spostamento messaggi in corso...";
    case TMoveMode::Copy: return "Copia messaggi in corso...";
    case TMoveMode::RouteMove:
    case TMoveMode::RouteCopy: break;
    }
    return "Instradamento messaggi in corso...";
}

TMoveMode DestinationMode(TMoveMode mode, std::size_t index, std::size_t count) noexcept
{
    if (mode == TMoveMode::RouteMove && index + 1 < count)
        return TMoveMode::RouteCopy;
    return mode;
}

bool HasPendingOutboxMsgs(TMySQLClient* conn, const std::vector<std::int32_t>& destinations, std::int32_t source,
                          const TVLArrayInteger& ids)
{
    for (const std::int32_t dest : destinations) {
        if (folderKind(conn, dest) == FolderKindOutbox)
            continue;
        if (source > 0 && folderKind(conn, source) != FolderKindOutbox)
            continue;
        for (const std::int32_t id : ids) {
            const auto state = orv::store::messagePlace(conn, id);
            if (!state || !state->InElaborazione)
                continue;
            if (source > 0 || folderKind(conn, state->IDCartella) == FolderKindOutbox)
                return true;
        }
    }
    return false;
}

bool MoveCopyMsgs(TMySQLClient* conn, std::int32_t dest, TMoveMode mode, std::int32_t source, const TArIDMsg& list,
                  const TVLArrayInteger& rows, TMoveCopyProblems& problems, std::int32_t& selectID,
                  const TMoveServerHooks& hooks)
{
    // A copy of an editable e-mail gets a text of its own, which the server writes: it is made
    // before the locks (the server would wait on them) and dropped afterwards when unused.
    std::vector<TCopyBlob> blobs;
    const auto dropBlobs = [&] {
        for (TCopyBlob& b : blobs)
            discardCopyBlob(conn, b);
    };
    if (!isMove(mode)) {
        for (const std::int32_t row : rows) {
            if (row >= 1 && static_cast<std::size_t>(row) <= list.size())
                blobs.push_back(prepareCopyBlob(conn, list[static_cast<std::size_t>(row - 1)].ID));
        }
    }
    const auto blobOf = [&](std::int32_t msgID) -> TCopyBlob* {
        const auto it = std::find_if(blobs.begin(), blobs.end(), [&](const TCopyBlob& b) { return b.MsgID == msgID; });
        return it == blobs.end() ? nullptr : &*it;
    };

    struct TDeferredMove {
        std::int32_t MsgID;
        bool ClearPending;  // InElaborazione 'S' becomes blank once the server has moved it
    };
    std::vector<TDeferredMove> deferred;  // moves out of an outbox, for the server
    std::vector<std::int32_t> routed;    // messages filed in dest to route by its rules
    try {
        // Sistema is locked too: a copy draws its ID under the same locks. The moves and copies are
        // written together or not at all: a session the server drops halfway leaves nothing moved.
        TMySQLTableLocks locks(conn,
                               "LOCK TABLES Cartelle READ, PermessiCartelle READ, PermessiAccount READ, "
                               "Instradamenti READ, Messaggi WRITE, MsgBlob WRITE, Sistema WRITE",
                               TLockedWrites::AllOrNothing);
        if (CountRows(conn, "SELECT ID FROM Cartelle WHERE ID = " + sqlInt(dest)) != 1) {
            locks.release();
            dropBlobs();
            return false;
        }
        const char destKind = folderKind(conn, dest);
        const char givenSourceKind = folderKind(conn, source);
        for (const std::int32_t row : rows) {
            if (row < 1 || static_cast<std::size_t>(row) > list.size())
                continue;
            TArIDMsgEle ele = list[static_cast<std::size_t>(row - 1)];
            const auto state = orv::store::messagePlace(conn, ele.ID);
            if (!state)
                continue;  // deleted by another user meanwhile
            const std::int32_t from = source > 0 ? source : state->IDCartella;
            const char sourceKind = source > 0 ? givenSourceKind : folderKind(conn, from);
            if (from == dest || ele.IDCartellaMsg > 0)
                continue;
            if (destKind == FolderKindOutbox && state->MsgTipo != 'F' && state->MsgTipo != 'P' &&
                state->MsgTipo != 'S')
                continue;
            if (CurrUserHasPermRows) {
                if (ele.MsgTipo == '\0')
                    ele.MsgTipo = state->MsgTipo;
                LoadIDMsgPermissions(conn, ele);
                if (isMove(mode) ? ele.ModifyDenied : ele.ReadDenied) {
                    problems.SourceRights = true;
                    selectID = ele.ID;
                    continue;
                }
                const TArPermessiAccountEle rights =
                    RuleFolderRights(conn, state->MsgTipo, state->IDAccount, dest);
                if ((mode == TMoveMode::Move || mode == TMoveMode::Copy) && !rights.Creazione) {
                    problems.DestinationRights = true;
                    selectID = ele.ID;
                    continue;
                }
                // A move takes the message out of its folder: it needs the delete right there
                // whenever the destination grants deleting.
                if (isMove(mode) && rights.Eliminazione && ele.DeleteDenied) {
                    problems.SourceRights = true;
                    problems.DestinationRights = true;
                    selectID = ele.ID;
                    continue;
                }
            }
            // The original in an outbox keeps its pending mark: a blank mark there releases it for
            // sending. A move clears it once the server has moved the message (it may refuse); a
            // copy routed elsewhere is filed as processed, the original left as it was.
            const bool serverMove = isMove(mode) && sourceKind == FolderKindOutbox && destKind != FolderKindOutbox;
            if (destKind == FolderKindOutbox && state->MsgTipo == 'P' && !state->InElaborazione)
                orv::store::storeMessageInProcessing(conn, ele.ID, true);
            if (isMove(mode) && sourceKind == FolderKindOutbox) {
                deferred.push_back({ele.ID, serverMove && state->InElaborazione});
                continue;
            }
            const std::int32_t filed = MoveOrCopyMail(conn, isMove(mode) ? TMoveCopyMode::Move : TMoveCopyMode::Copy,
                                                      dest, ele.ID, blobOf(ele.ID));
            if (mode == TMoveMode::RouteCopy && sourceKind == FolderKindOutbox && destKind != FolderKindOutbox &&
                state->InElaborazione && filed > 0)
                orv::store::storeMessageInProcessing(conn, filed, false);
            if (isRoute(mode) && filed > 0)
                routed.push_back(filed);
        }
        locks.release();
    } catch (const EOrvanto&) {
        try {
            dropBlobs();
        } catch (const EOrvanto&) {
            // The failure that stopped the moves is the one to report.
        }
        throw;
    }
    dropBlobs();

    // Routing reads rules and files copies through the server: only now that the locks are gone.
    for (const std::int32_t id : routed)
        RouteMovedMsg(conn, id, dest, hooks);

    if (!deferred.empty()) {
        const TMsgOperationGuard operation;
        if (!operation.taken()) {
            problems.Notices.push_back({"Prima di proseguire è necessario completare l'operazione di "
                                        "spostamento, copia o cancellazione ancora in corso.",
                                        MsgBoxFlags::Error});
        } else {
            for (const TDeferredMove& move : deferred) {
                const bool moved = hooks.MoveOutOfOutbox && hooks.MoveOutOfOutbox(move.MsgID, dest);
                if (!moved)
                    continue;
                if (move.ClearPending)
                    orv::store::storeMessageInProcessing(conn, move.MsgID, false);
                if (mode == TMoveMode::RouteMove)
                    RouteMovedMsg(conn, move.MsgID, dest, hooks);
            }
        }
    }
    return true;
}

void RouteMovedMsg(TMySQLClient* conn, std::int32_t msgID, std::int32_t folderID, const TMoveServerHooks& hooks)
{
    // The server hears of the message however the routing went.
    struct Announce {
        const TMoveServerHooks& hooks;
        std::int32_t id;
        ~Announce()
        {
            if (hooks.Broadcast)
                hooks.Broadcast(id);
        }
    } announce{hooks, msgID};

    const auto routed = orv::store::readRoutedMessage(conn, msgID);
    if (!routed)
        return;
    const char kind = routed->MsgTipo;
    const AnsiString& sender = routed->MsgFrom;
    const AnsiString& subject = routed->MsgSubject;

    TArInstradamenti rules;
    LeggiInstradamenti(conn, kind, 0, rules, WithDetails::No, folderID);
    TCopyFolders copies{};
    TRoutingPrint print;
    const std::int32_t destination =
        ApplicaInstradamenti(conn, kind, sender, subject, rules, folderID, FollowFolderRules::No, copies, print);
    const std::int32_t finalFolder = destination > 0 ? destination : folderID;
    if (finalFolder != folderID)
        (void)MoveOrCopyMail(conn, TMoveCopyMode::Move, finalFolder, msgID);
    CopiaMsgInCartelle(conn, msgID, finalFolder, copies);
    if (print.Stampa && kind == 'F')
        AppendCodaFax(conn, msgID, "R", "F", print.CodTerminale, print.ParamsStampante, 0);
}

} // namespace orv::mainwin
