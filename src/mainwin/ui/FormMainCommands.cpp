// The main window's commands that file messages elsewhere: the imports into the selected folder
// ("Importa e-mail", "Importa fax", "Importa archivi"), the move, copy and routing of the list's
// messages through the move dialog, and their deletion.

#include "FormMain.h"

#include "AppMessageBox.h"
#include "AppServices.h"
#include "IImportWindows.h"
#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "FolderTreeView.h"
#include "Folders.h"
#include "FormDlSpostaMsg.h"
#include "HourglassCursor.h"
#include "ListViewItems.h"
#include "MainCommands.h"
#include "MessageStore.h"
#include "MoveCopyMsgs.h"
#include "MsgDelete.h"
#include "MySqlLayer.h"
#include "PromptBoxes.h"
#include "ServerConnection.h"
#include "TextQt.h"
#include "VirtualFolders.h"

#include <QGuiApplication>
#include <QMenu>
#include <QTreeWidget>

using orv::routing::TMoveMode;
using orv::services::appServices;

namespace {

// The destination of the last move or copy that went to one folder, offered by the next one.
std::int32_t lastDestination = 0;

// The message of grid row `row` (from 1) of `list`; -1 when the row lies outside it.
std::int32_t msgIDAt(const TArIDMsg& list, int row)
{
    // Grid rows count from 1 and the list from 0: with three messages, row 3 gives list[2], while
    // rows 0 and 4 give -1. The lower bound is tested first, so a negative row never reaches the
    // unsigned cast.
    return row >= 1 && static_cast<std::size_t>(row) <= list.size() ? list[static_cast<std::size_t>(row - 1)].ID : -1;
}

} // namespace

// --- Move, copy and route -------------------------------------------------------------------------

void TFrmMain::mnvcMsgSpostaInClick() { moveCommand(TMoveMode::Move); }
void TFrmMain::mnvcMsgCopiaInClick() { moveCommand(TMoveMode::Copy); }
void TFrmMain::mnvcMsgInstradaSpostaClick() { moveCommand(TMoveMode::RouteMove); }
void TFrmMain::mnvcMsgInstradaCopiaClick() { moveCommand(TMoveMode::RouteCopy); }

// Common path of the four move and copy commands. The list is reloaded only when at least one
// destination reported a change, so a cancelled dialog leaves it as it was.
void TFrmMain::moveCommand(TMoveMode mode, std::int32_t initialDest)
{
    int folder = 0;
    int msg = 0;
    if (!List->GetCurrentMsg(folder, msg))
        return;
    // Starts as the current message; MoveCopyMsgsDlg replaces it with the one to select after the
    // reload.
    std::int32_t selectID = msg;
    if (MoveCopyMsgsDlg(mode, folder, initialDest, this, selectID, *List->grListMsg, List->MsgList()))
        List->LoadMsgList(folder, selectID);
}

// The selected rows, or the current row when none is selected. The result is empty when there is
// no current row either, so callers must handle that.
TVLArrayInteger CommandRows(const TBXVLStringGrid& grid)
{
    TVLArrayInteger rows = grid.GetSelectedRows();
    if (rows.empty() && grid.Row() >= 1)
        rows.push_back(grid.Row());
    return rows;
}

// Works on the grid and list it is given, which need not be the main window's. Returns true when
// at least one destination took the messages, false when the user cancelled or nothing was done;
// `selectID` may have changed even then.
bool TFrmMain::MoveCopyMsgsDlg(TMoveMode mode, std::int32_t source, std::int32_t initialDest, QWidget* owner,
                               std::int32_t& selectID, TBXVLStringGrid& grid, const TArIDMsg& list)
{
    using namespace orv::mainwin;
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return false;
    // Done before rows and IDs are read, since both must describe the same list. A grid other than
    // the main one has no such step.
    if (&grid == List->grListMsg)
        List->completeRead();
    const TVLArrayInteger rows = CommandRows(grid);
    const bool copying = mode == TMoveMode::Copy || mode == TMoveMode::RouteCopy;
    // Copied messages stay in their rows, so the current one remains selected. Moved ones leave,
    // so the row to keep is worked out now, while row numbers still match the list.
    if (copying) {
        if (const std::int32_t current = msgIDAt(list, grid.Row()); current > 0)
            selectID = current;
    } else {
        selectID = msgIDAt(list, grid.RowToKeepAfterRemove(rows));
    }
    const TVLArrayInteger ids = RowsToMsgIDs(list, rows);
    if (ids.empty())
        return false;

    // Zero or less means the caller proposes no folder.
    if (initialDest <= 0)
        initialDest = lastDestination;
    std::vector<std::int32_t> destinations;
    {
        TFrmDlSpostaMsg dialog(mode, owner, initialDest, source, conn);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        destinations = dialog.ChosenFolders;
    }
    if (destinations.empty())
        return false;
    // Tested after the dialog, which may have been open for a long time, and before anything is
    // changed.
    if (IsBackupRunning(conn)) {
        AppMessageBox("Backup in esecuzione: e' necessario attendere il completamento dell'operazione",
                      MsgBoxFlags::Error, owner);
        return false;
    }
    bool pending = false;
    {
        HourglassCursor hourglass;
        pending = HasPendingOutboxMsgs(conn, destinations, source, ids);
    }
    // Only a plain copy goes on without asking; a routed copy asks just as the two moves do.
    if (pending && mode != TMoveMode::Copy &&
        AppMessageBox("Uno o più messaggi risultano ancora da elaborare: dopo lo spostamento saranno marcati come "
                      "già elaborati.\r\nProseguire comunque?",
                      MsgBoxFlags::YesNo, owner) != MsgBoxAnswer::IDYES)
        return false;

    TMoveCopyProblems problems;
    bool done = false;
    {
        HourglassCursor hourglass;
        // Remembered before the work, so the folder is offered again even when the move fails.
        // Several destinations leave the earlier one in place.
        if (destinations.size() == 1)
            lastDestination = destinations.front();
        TMoveServerHooks hooks;
        // A message leaving an outbox goes through the server's delete request, with the
        // destination passed where a deletion passes its trash folder.
        hooks.MoveOutOfOutbox = [this, conn](std::int32_t msgID, std::int32_t dest) {
            return ShowNotices(DeleteMsgViaServer(conn, *m_srv, msgID, FolderKindOutbox, {}, false, dest,
                                                  m_start.parenthwnd, MsgDeleteTimeoutMs),
                               this);
        };
        hooks.Broadcast = [this](std::int32_t msgID) { BroadcastMsg(*m_srv, msgID); };
        // One failing destination does not stop the others: if the second of three fails, the
        // third is still tried and the result is true. Problems gather across all of them and are
        // shown together after the loop.
        for (std::size_t i = 0; i < destinations.size(); ++i) {
            if (MoveCopyMsgs(conn, destinations[i], DestinationMode(mode, i, destinations.size()), source, list,
                             rows, problems, selectID, hooks))
                done = true;
        }
    }
    orv::mainwin::ShowNotices(problems.Notices, owner);
    if (const std::string refused = MoveCopyProblemText(problems, mode); !refused.empty())
        AppMessageBox(refused, MsgBoxFlags::Warning, owner);
    return done;
}

// --- Delete ---------------------------------------------------------------------------------------

void TFrmMain::mnvcMsgEliminaClick() { DeleteSelectedMsgs(false); }

void TFrmMain::DeleteSelectedMsgs(bool definitive)
{
    using namespace orv::mainwin;
    // Held until the function returns, so it covers the question, the deletions and the reload.
    const TMsgOperationGuard operation;
    if (!MsgOperationStarted(operation, this))
        return;
    TMySQLClient* conn = SharedMySQLClient();
    int folder = 0;
    int msg = 0;
    if (!conn || !List->GetCurrentMsg(folder, msg))
        return;
    const TVLArrayInteger rows = CommandRows(*List->grListMsg);
    // Worked out before anything is deleted, while row numbers still match the list.
    std::int32_t selectID = msgIDAt(List->MsgList(), List->grListMsg->RowToKeepAfterRemove(rows));
    const std::size_t count = RowsToMsgIDs(List->MsgList(), rows).size();
    if (count == 0)
        return;
    TTrashTarget trash;
    if (!GetTrashFolder(conn, folder, trash))
        return;
    if (AppMessageBox(DeleteQuestionText(trash.Kind, count, definitive, trash.DeleteForGood, trash.TrashID),
                      MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;

    bool skipped = false;
    {
        HourglassCursor hourglass;
        // Server pushes arrive while the server works and may rebuild the list meanwhile.
        const TArIDMsg list = List->MsgList();
        // Read only when messages go for good, either by request or because there is no trash
        // folder (TrashID 0).
        const TLumaqArchives archives =
            definitive || trash.TrashID == 0 ? ReadLumaqArchives() : TLumaqArchives{};
        const std::size_t n = rows.size();
        for (std::size_t i = 0; i < n; ++i) {
            const int row = rows[i];
            if (row < 1 || static_cast<std::size_t>(row) > list.size())
                continue;
            // Counts the chosen rows, including those skipped: the second of three shows "2 di 3"
            // even if the first was denied.
            SetStatusText(QStringLiteral("eliminazione messaggio %1 di %2 in corso...").arg(i + 1).arg(n));
            // A copy, so the permissions loaded next do not alter the list being walked.
            TArIDMsgEle ele = list[static_cast<std::size_t>(row - 1)];
            LoadIDMsgPermissions(conn, ele);
            // A denied message does not end the run; the user is told once, after the loop.
            if (ele.DeleteDenied) {
                skipped = true;
                continue;
            }
            bool deleted = false;
            // In a virtual folder the message is only unassigned from that folder, directly in the
            // database; other kinds go through the server.
            if (trash.Kind == FolderKindVirtual) {
                try {
                    orv::vfolders::unassign(conn, ele.ID, folder);
                    deleted = true;
                } catch (const EOrvanto& e) {
                    AppMessageBox(e.what(), MsgBoxFlags::Error, this);
                }
            } else {
                deleted = ShowNotices(DeleteMsgViaServer(conn, *m_srv, ele.ID, trash.Kind, archives, definitive,
                                                         trash.TrashID, m_start.parenthwnd, MsgDeleteTimeoutMs),
                                      this);
            }
            // The first failure ends the run and becomes the selection. With rows 2, 3 and 4 and a
            // failure on 3, row 2 is gone and row 4 is not tried.
            if (!deleted) {
                selectID = ele.ID;
                break;
            }
        }
        // Reloaded after a failure too, since earlier messages may already have been deleted.
        List->LoadMsgList(folder, selectID);
    }
    if (skipped)
        AppMessageBox("Uno o più messaggi non sono stati eliminati per la mancanza del relativo permesso.",
                      MsgBoxFlags::Warning, this);
}
