// The main window's commands that file messages elsewhere: the imports into the selected folder
// ("Importa e-mail", "Importa fax", "Importa archivi") and the move, copy and routing of the
// list's messages through the move dialog.

#include "FormMain.h"

#include "AppMessageBox.h"
#include "AppServices.h"
#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "FolderTreeView.h"
#include "FormDlSpostaMsg.h"
#include "HourglassCursor.h"
#include "MainCommands.h"
#include "MessageStore.h"
#include "MoveCopyMsgs.h"
#include "MySqlLayer.h"
#include "ServerConnection.h"
#include "TextQt.h"

#include <QGuiApplication>
#include <QMenu>
#include <QTreeWidget>

using orv::routing::TMoveMode;
using orv::services::appServices;

namespace {

// The destination of the last move or copy that went to one folder, offered by the next one.
std::int32_t lastDestination = 0;

AnsiString nodeText(const QTreeWidgetItem* item)
{
    return item ? orv::text::toWin1252(item->text(0)) : AnsiString();
}

} // namespace

// --- Imports --------------------------------------------------------------------------------------

void TFrmMain::mnvcFileImportEMailClick() { importIntoFolder(false); }

void TFrmMain::mnvcFileImportFaxClick() { importIntoFolder(true); }

void TFrmMain::importIntoFolder(bool fax)
{
    auto* imports = appServices().Import;
    QTreeWidgetItem* item = treeCartelle->currentItem();
    const TDataNode* node = NodeData(item);
    if (!imports || !node)
        return;
    const auto path =
        orv::mainwin::ImportFolderPathText(static_cast<char>(node->Tipo), nodeText(item), nodeText(item->parent()));
    if (!path)
        return;
    const std::int32_t folder = node->ID;
    const bool imported = fax ? imports->ImportFax(folder, *path, this) : imports->ImportMsg(folder, *path, this);
    if (imported)
        LoadMsgList(folder, -1);
}

void TFrmMain::mnToolsClick()
{
    const Qt::KeyboardModifiers held = KeyboardModifiers ? KeyboardModifiers() : QGuiApplication::queryKeyboardModifiers();
    mnvcToolsImportDB->setVisible(orv::mainwin::ImportDBVisible(m_loggedIn && CurrUserIsAdmin,
                                                                held.testFlag(Qt::ControlModifier),
                                                                held.testFlag(Qt::ShiftModifier)));
}

void TFrmMain::mnvcToolsImportDBClick()
{
    auto* imports = appServices().Import;
    QTreeWidgetItem* item = treeCartelle->currentItem();
    const TDataNode* node = NodeData(item);
    if (!imports)
        return;
    if (!node || node->Tipo != FolderKindUser) {
        AppMessageBox("Cartella destinazione di tipo non valido", MsgBoxFlags::Error, this);
        return;
    }
    const std::int32_t folder = node->ID;
    (void)imports->ImportDB(folder, GetFolderPathFromTree(treeCartelle, folder), this);
    // The imported archive arrives as folders below this one.
    if (TMySQLClient* conn = SharedMySQLClient(); conn && treeCartelle->currentItem() == item)
        FillFolderTree(conn, treeCartelle, item, TFolderTreeFill{});
}

// --- Move, copy and route -------------------------------------------------------------------------

void TFrmMain::mnvcMsgSpostaInClick() { moveCommand(TMoveMode::Move); }
void TFrmMain::mnvcMsgCopiaInClick() { moveCommand(TMoveMode::Copy); }
void TFrmMain::mnvcMsgInstradaSpostaClick() { moveCommand(TMoveMode::RouteMove); }
void TFrmMain::mnvcMsgInstradaCopiaClick() { moveCommand(TMoveMode::RouteCopy); }

void TFrmMain::moveCommand(TMoveMode mode)
{
    int folder = 0;
    int msg = 0;
    if (!GetCurrentMsg(folder, msg))
        return;
    std::int32_t selectID = msg;
    if (MoveCopyMsgsDlg(mode, folder, 0, selectID))
        LoadMsgList(folder, selectID);
}

bool TFrmMain::MoveCopyMsgsDlg(TMoveMode mode, std::int32_t source, std::int32_t initialDest, std::int32_t& selectID)
{
    using namespace orv::mainwin;
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return false;
    completeRead();
    TVLArrayInteger rows = grListMsg->GetSelectedRows();
    if (rows.empty() && grListMsg->Row() >= 1)
        rows.push_back(grListMsg->Row());
    const bool copying = mode == TMoveMode::Copy || mode == TMoveMode::RouteCopy;
    if (copying) {
        const int row = grListMsg->Row();
        if (row >= 1 && static_cast<std::size_t>(row) <= m_msgList.size())
            selectID = m_msgList[static_cast<std::size_t>(row - 1)].ID;
    } else {
        const int keep = grListMsg->RowToKeepAfterRemove(rows);
        selectID = keep >= 1 && static_cast<std::size_t>(keep) <= m_msgList.size()
                       ? m_msgList[static_cast<std::size_t>(keep - 1)].ID
                       : -1;
    }
    const TVLArrayInteger ids = RowsToMsgIDs(m_msgList, rows);
    if (ids.empty())
        return false;

    if (initialDest <= 0)
        initialDest = lastDestination;
    std::vector<std::int32_t> destinations;
    {
        TFrmDlSpostaMsg dialog(mode, this, initialDest, source, conn);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        destinations = dialog.ChosenFolders;
    }
    if (destinations.empty())
        return false;
    if (IsBackupRunning(conn)) {
        AppMessageBox("Backup in esecuzione: e' necessario attendere il completamento dell'operazione",
                      MsgBoxFlags::Error, this);
        return false;
    }
    bool pending = false;
    {
        HourglassCursor hourglass;
        pending = HasPendingOutboxMsgs(conn, destinations, source, ids);
    }
    if (pending && mode != TMoveMode::Copy &&
        AppMessageBox("Uno o più messaggi risultano ancora da elaborare: dopo lo spostamento saranno marcati come "
                      "già elaborati.\r\nProseguire comunque?",
                      MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return false;

    TMoveCopyProblems problems;
    bool done = false;
    {
        HourglassCursor hourglass;
        if (destinations.size() == 1)
            lastDestination = destinations.front();
        TMoveServerHooks hooks;
        hooks.MoveOutOfOutbox = [this](std::int32_t msgID, std::int32_t dest) {
            return moveOutOfOutboxViaServer(msgID, dest);
        };
        hooks.Broadcast = [this](std::int32_t msgID) {
            TSrvRequest request("BROADCAST");
            request.setParam(1, msgID);
            // No answer is awaited: the server passes the news on to the other workstations.
            m_srv->InviaRichiesta(request);
        };
        for (std::size_t i = 0; i < destinations.size(); ++i) {
            if (MoveCopyMsgs(conn, destinations[i], DestinationMode(mode, i, destinations.size()), source, m_msgList,
                             rows, problems, selectID, hooks))
                done = true;
        }
    }
    if (problems.SourceRights)
        AppMessageBox("Uno o più messaggi non sono stati spostati per mancanza di permessi nella cartella origine.",
                      MsgBoxFlags::Warning, this);
    else if (problems.DestinationRights)
        AppMessageBox("Uno o più messaggi non sono stati spostati per la mancanza del permesso di lettura o "
                      "creazione nella cartella destinazione.",
                      MsgBoxFlags::Warning, this);
    return done;
}

bool TFrmMain::moveOutOfOutboxViaServer(std::int32_t msgID, std::int32_t destFolder)
{
    TSrvRequest request("MSGDELETE");
    request.setParam(1, msgID);
    request.setParam(2, static_cast<unsigned char>(FolderKindOutbox));
    request.setParam(3, destFolder);
    request.setParam(4, 0);
    const auto result = m_srv->SendAndWait(orv::srv::CodeMsgDelete, request, {}, MsgDeleteTimeoutMs,
                                           "Errore di timeout: il server non risponde.");
    if (result == TSrvConnection::WaitResult::Error) {
        AppMessageBox(m_srv->replyFlags(orv::srv::CodeMsgDelete).errorText, MsgBoxFlags::Error, this);
        return false;
    }
    return result == TSrvConnection::WaitResult::Ok;
}
