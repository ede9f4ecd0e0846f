#pragma once

// The e-mail composing commands of the main window: the "&Nuovo" items and tool buttons, whose
// accounts are rebuilt each time a menu opens, the drafts, the replies and forwards of the current
// e-mail, the forwards of a fax or an SMS by e-mail, and what follows when an editor closes. It
// owns those items and the list of items that carry an account; the fax and SMS composer adds its
// own items to that list. It reaches the window through its public controls and IMainCommandHost.

#include "BFSMsg.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

class IMainCommandHost;
class QAction;
class QMenu;
class TFrmMain;
namespace orv::mainwin {
struct TAccountMenuEntry;
}
namespace orv::services {
struct TEditorCloseReport;
}

class TMainCompose : public QObject {
    Q_OBJECT
public:
    // Builds the items into the window's "&Messaggi" menu, tool bar and list pop-up.
    TMainCompose(TFrmMain& form, IMainCommandHost& host);

    // Controls (object names as given). Items whose accounts are chosen carry the account in their
    // data, or one sub-item per account.
    QAction* mnvcMsgNuovo = nullptr;              // "&Nuovo", with the submenu below
    QMenu* mnvcMsgNuovoMenu = nullptr;
    QAction* mnvcMsgNuovoEmail = nullptr;
    QAction* mnvcMsgNuovoFax = nullptr;
    QAction* mnvcMsgNuovoSMS = nullptr;
    QAction* mnvcMsgNewBozzaEMail = nullptr;
    QAction* mnvcMsgNewBozzaSMS = nullptr;
    QAction* btMsgNuovoEmail = nullptr;
    QAction* btMsgNuovoFax = nullptr;
    QAction* btMsgNuovoSMS = nullptr;
    QMenu* PopupMenuNuovoMsg = nullptr;
    // Where the forwards write the files they attach; empty: the private temporary folder.
    std::filesystem::path ForwardFolder;

    // Makes `item` one whose account is chosen: `run` is its command, run with the account.
    void AddAccountItem(QAction* item, std::function<void(int)> run);
    // Rebuilds every account menu (before "&Messaggi", the list's pop-up or a tool button acts).
    void mnvcMsgNuovoClick();
    // Shows `button`'s "Nuovo" item: runs it, or its accounts in PopupMenuNuovoMsg under the button.
    void nuovoButtonClick(QAction* button, QAction* item, const std::function<void(int)>& run);
    void btMsgNuovoEmailClick();
    void mnvcMsgNuovoEmailClick(int Tag);
    // A reply (2), a reply to all (3) or a forward (4) of the current e-mail from account `Tag`.
    void ReplyOrForwardEMail(int Tag, int EditKind);
    void mnvcMsgInoltraEMailAsAttachClick(int Tag);
    void mnvcMsgInoltraFaxByEMailClick(int Tag);
    void mnvcMsgInoltraSMSByEMailClick(int Tag);
    void mnvcMsgNewBozzaEMailClick();
    void mnvcMsgNewBozzaSMSClick();
    void mnvcMsgNewEMailFromBozzaClick(int Tag);
    // Opens the e-mail editor modeless; its close report comes back as EvEditorClosed.
    // `Source`: when composing, the message answered, forwarded or taken as the draft's text.
    void OpenMsgEditor(bool Reading, int FolderID, int EditKind, int MsgID, bool RecordOnly, const TBFSMsg& Msg,
                       const TBFSMsg* Source = nullptr);
    // What follows an editor's closing: the notice of a modeless one, the result of a modal one.
    void EditorClosed(const orv::services::TEditorCloseReport& report);
    // The warnings of the composing commands when the folder offers no account of kind `Kind`
    // ('F', 'P', 'S'; any other letter shows nothing).
    void WarnChooseAccountFolder(char Kind);
    void WarnNoAccountInFolder(char Kind);

private:
    // What a forward by e-mail from account `Tag` starts from: the selected account folder and the
    // current message, read. False when there is none (a missing account folder is said).
    bool forwardByEMailSource(int Tag, int& accountFolder, std::int32_t& msgID, TBFSMsg& source);
    // Opens the editor on `record` (a new e-mail of the account) with the case links of `source`.
    void openForwardByEMail(int accountFolder, TBFSMsg record, const TBFSMsg& source, const AnsiString& subject);
    // Makes `item` carry `entry`; `run` is its command, run with the account chosen.
    void applyAccountEntry(QAction* item, const orv::mainwin::TAccountMenuEntry& entry,
                           const std::function<void(int)>& run, bool provided);

    TFrmMain& m_form;
    IMainCommandHost& m_host;
    std::vector<std::pair<QAction*, std::function<void(int)>>> m_accountItems;
};
