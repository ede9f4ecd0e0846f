// The main window's e-mail composing: the "&Nuovo" items and tool buttons, whose accounts are
// rebuilt each time a menu opens, the drafts, the replies and forwards of the current e-mail, the
// forwards of a fax or an SMS by e-mail, and what follows when an editor closes.

#include "FormMain.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "Accounts.h"
#include "AppServices.h"
#include "ICaseFileLink.h"
#include "IMsgEditor.h"
#include "ISmsDraftEditor.h"
#include "BXVLStringGrid.h"
#include "CommandAction.h"
#include "ComposeCommands.h"
#include "CurrentUser.h"
#include "EMailSentAddresses.h"
#include "FolderTree.h"
#include "FolderTreeView.h"
#include "Folders.h"
#include "HourglassCursor.h"
#include "MessageRow.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "Paths.h"
#include "TextQt.h"

#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>
#include <QVariant>

using namespace orv::mainwin;
using orv::services::appServices;

namespace {

QString entryCaption(const AnsiString& caption)
{
    // Addresses and folder names are shown as they are: no letter of theirs becomes an accelerator.
    return orv::text::fromWin1252(caption).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

AnsiString nodeText(const QTreeWidgetItem* item)
{
    return item ? orv::text::toWin1252(item->text(0)) : AnsiString();
}

// The twin of a main item in the list's pop-up menu ("mnvcMsg..." → "popmnListMsg...").
QAction* twinOf(QMenu* popup, const QAction* main)
{
    const QString name = main->objectName();
    if (!name.startsWith(QStringLiteral("mnvcMsg")))
        return nullptr;
    const QString twin = QStringLiteral("popmnListMsg") + name.mid(7);
    for (QAction* a : popup->actions())
        if (a->objectName() == twin)
            return a;
    return nullptr;
}

} // namespace

void TFrmMain::buildComposeCommands()
{
    const auto newItem = [this](QMenu* menu, const char* name, const QString& text) {
        auto* a = new TCommandAction(text, menu);
        a->setObjectName(QString::fromLatin1(name));
        menu->addAction(a);
        a->Placed();
        return a;
    };
    mnvcMsgNuovoMenu = new QMenu(QStringLiteral("&Nuovo"), mnMsg);
    mnvcMsgNuovo = mnvcMsgNuovoMenu->menuAction();
    mnvcMsgNuovo->setObjectName(QStringLiteral("mnvcMsgNuovo"));
    QAction* first = mnMsg->actions().isEmpty() ? nullptr : mnMsg->actions().front();
    mnMsg->insertMenu(first, mnvcMsgNuovoMenu);
    mnMsg->insertSeparator(first);
    mnvcMsgNuovoEmail = newItem(mnvcMsgNuovoMenu, "mnvcMsgNuovoEmail", QStringLiteral("&E-mail"));
    mnvcMsgNuovoFax = newItem(mnvcMsgNuovoMenu, "mnvcMsgNuovoFax", QStringLiteral("&Fax"));
    mnvcMsgNuovoSMS = newItem(mnvcMsgNuovoMenu, "mnvcMsgNuovoSMS", QStringLiteral("&SMS"));
    mnvcMsgNuovoMenu->addSeparator();
    mnvcMsgNewBozzaEMail = newItem(mnvcMsgNuovoMenu, "mnvcMsgNewBozzaEMail", QStringLiteral("Nuova bozza e-mail"));
    mnvcMsgNewBozzaSMS = newItem(mnvcMsgNuovoMenu, "mnvcMsgNewBozzaSMS", QStringLiteral("Nuova bozza SMS"));

    // The tool buttons come first in the bar.
    const auto button = [this](const char* name, const QString& hint) {
        auto* a = new TCommandAction(hint, ToolBar1);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        return a;
    };
    btMsgNuovoEmail = button("btMsgNuovoEmail", QStringLiteral("Nuovo messaggio e-mail"));
    btMsgNuovoFax = button("btMsgNuovoFax", QStringLiteral("Nuovo messaggio fax"));
    btMsgNuovoSMS = button("btMsgNuovoSMS", QStringLiteral("Nuovo messaggio SMS"));
    QAction* firstButton = ToolBar1->actions().isEmpty() ? nullptr : ToolBar1->actions().front();
    ToolBar1->insertActions(firstButton, {btMsgNuovoEmail, btMsgNuovoFax, btMsgNuovoSMS});
    ToolBar1->insertSeparator(firstButton);
    for (QAction* b : {btMsgNuovoEmail, btMsgNuovoFax, btMsgNuovoSMS}) {
        static_cast<TCommandAction*>(b)->Placed();
        if (QWidget* w = ToolBar1->widgetForAction(b))
            w->setFocusPolicy(Qt::NoFocus);
    }
    connect(btMsgNuovoEmail, &QAction::triggered, this, orv::ui::guarded([this] { btMsgNuovoEmailClick(); }));
    PopupMenuNuovoMsg = new QMenu(this);
    PopupMenuNuovoMsg->setObjectName(QStringLiteral("PopupMenuNuovoMsg"));

    // The draft items in the list's pop-up menu, before "Seleziona tutto".
    QAction* before = nullptr;
    const QList<QAction*> popupActions = List->PopupMenuListMsg->actions();
    for (qsizetype i = 0; i < popupActions.size(); ++i)
        if (popupActions[i] == List->popmnListMsgSelectAll)
            before = i > 0 && popupActions[i - 1]->isSeparator() ? popupActions[i - 1] : popupActions[i];
    for (QAction* main : {mnvcMsgNewBozzaEMail, mnvcMsgNewBozzaSMS}) {
        auto* twin = new TCommandAction(main->text(), List->PopupMenuListMsg, main);
        twin->setObjectName(QStringLiteral("popmnListMsg") + main->objectName().mid(7));
        List->PopupMenuListMsg->insertAction(before, twin);
        twin->Placed();
    }

    // The commands of the items whose account is chosen; the fax and SMS ones are connected by
    // their own part, and stay disabled until then.
    const auto reply = [this](int kind) { return [this, kind](int tag) { ReplyOrForwardEMail(tag, kind); }; };
    const std::pair<const char*, std::function<void(int)>> commands[] = {
        {"mnvcMsgNuovoEmail", [this](int tag) { mnvcMsgNuovoEmailClick(tag); }},
        {"mnvcMsgNewBozzaEMail", [this](int) { mnvcMsgNewBozzaEMailClick(); }},
        {"mnvcMsgNewBozzaSMS", [this](int) { mnvcMsgNewBozzaSMSClick(); }},
        {"mnvcMsgNewEMailFromBozza", [this](int tag) { mnvcMsgNewEMailFromBozzaClick(tag); }},
        {"mnvcMsgInoltraEMailAsAttach", [this](int tag) { mnvcMsgInoltraEMailAsAttachClick(tag); }},
        {"mnvcMsgInoltraFaxByEMail", [this](int tag) { mnvcMsgInoltraFaxByEMailClick(tag); }},
        {"mnvcMsgInoltraSMSByEMail", [this](int tag) { mnvcMsgInoltraSMSByEMailClick(tag); }},
        {"mnvcMsgRispondi", reply(2)},
        {"mnvcMsgRispondiATutti", reply(3)},
        {"mnvcMsgInoltra", reply(4)},
    };
    for (const auto& [name, run] : commands) {
        QAction* a = findChild<QAction*>(QString::fromLatin1(name));
        if (!a)
            continue;
        m_accountItems.emplace_back(a, run);
        connect(a, &QAction::triggered, this, orv::ui::guarded([a, run] {
                    if (a->data().isValid())
                        run(a->data().toInt());
                }));
    }
}

void TFrmMain::applyAccountEntry(QAction* item, const TAccountMenuEntry& entry, const std::function<void(int)>& run,
                                 bool provided)
{
    if (QMenu* old = item->menu<QMenu*>()) {
        item->setMenu<QMenu*>(nullptr);
        old->deleteLater();
    }
    item->setCheckable(entry.Checked);
    item->setChecked(entry.Checked);
    if (!provided) {
        item->setData({});
        item->setEnabled(false);
        return;
    }
    item->setData(entry.Runs && entry.Items.empty() ? QVariant(entry.Tag) : QVariant());
    if (entry.Enabled)
        SetCommandEnabled(item, *entry.Enabled);
    if (entry.Items.empty())
        return;
    auto* sub = new QMenu(this);
    for (const TAccountMenuEntry& child : entry.Items) {
        auto* c = sub->addAction(entryCaption(child.Caption));
        c->setData(child.Tag);
        c->setEnabled(!child.Enabled || *child.Enabled);
        c->setCheckable(child.Checked);
        c->setChecked(child.Checked);
        const int tag = child.Tag;
        connect(c, &QAction::triggered, this, orv::ui::guarded([run, tag] { run(tag); }));
    }
    item->setMenu(sub);
    item->setEnabled(true);
}

void TFrmMain::mnvcMsgNuovoClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!m_loggedIn || !conn)
        return;
    const int accountFolder = GetSelectedAccountFolder(treeCartelle);
    TComposeRights rights;
    rights.InForce = CurrUserHasPermRows && !CurrUserIsAdmin;
    TArPermessiCartelleEle outbox;
    if (rights.InForce && accountFolder > 0 && LeggiPermessiInUscita(conn, treeCartelle, outbox))
        rights.Outbox = &outbox;
    char kind = '\0';
    std::int32_t account = 0;
    const int row = List->grListMsg->Row();
    if (!List->BuildingList() && row >= 1 && static_cast<std::size_t>(row) <= List->MsgList().size()) {
        const TArIDMsgEle& ele = List->MsgList()[static_cast<std::size_t>(row - 1)];
        if (ele.Loaded && !ele.ReadDenied) {
            kind = ele.MsgTipo;
            account = ele.IDAccount;
        }
    }
    const TAccountMenus menus =
        BuildAccountMenus(ReadAccountMenuInput(conn, accountFolder, rights, kind, account));
    const std::pair<const char*, const TAccountMenuEntry*> entries[] = {
        {"mnvcMsgNuovoEmail", &menus.NuovoEmail},
        {"mnvcMsgNewBozzaEMail", &menus.NewBozzaEMail},
        {"mnvcMsgNewBozzaSMS", &menus.NewBozzaSMS},
        {"mnvcMsgNewEMailFromBozza", &menus.NewEMailFromBozza},
        {"mnvcMsgInoltraEMailAsAttach", &menus.InoltraEMailAsAttach},
        {"mnvcMsgInoltraFaxByEMail", &menus.InoltraFaxByEMail},
        {"mnvcMsgInoltraSMSByEMail", &menus.InoltraSMSByEMail},
        {"mnvcMsgRispondi", &menus.Rispondi},
        {"mnvcMsgRispondiATutti", &menus.RispondiATutti},
        {"mnvcMsgInoltra", &menus.Inoltra},
        {"mnvcMsgNuovoFax", &menus.NuovoFax},
        {"mnvcMsgNuovoSMS", &menus.NuovoSMS},
        {"mnvcMsgNewSMSFromBozza", &menus.NewSMSFromBozza},
    };
    for (const auto& [item, run] : m_accountItems) {
        const auto found = std::find_if(std::begin(entries), std::end(entries), [&](const auto& e) {
            return item->objectName() == QString::fromLatin1(e.first);
        });
        if (found == std::end(entries))
            continue;
        // The fax and SMS composers are the main window's own.
        const bool ownComposer = item == mnvcMsgNuovoFax || item == mnvcMsgNuovoSMS
                                 || item->objectName() == QStringLiteral("mnvcMsgNewSMSFromBozza");
        const bool provided = ownComposer || (item == mnvcMsgNewBozzaSMS ? appServices().SmsDraftEditor != nullptr
                                                                          : appServices().Editor != nullptr);
        applyAccountEntry(item, *found->second, run, provided);
        if (QAction* twin = twinOf(List->PopupMenuListMsg, item))
            applyAccountEntry(twin, *found->second, run, provided);
    }
}

void TFrmMain::btMsgNuovoEmailClick()
{
    nuovoButtonClick(btMsgNuovoEmail, mnvcMsgNuovoEmail, [this](int tag) { mnvcMsgNuovoEmailClick(tag); });
}

// --- New e-mail, replies and forwards -------------------------------------------------------------

namespace {

// A new record going out from `account`.
TBFSMsg newRecord(std::int32_t account)
{
    TBFSMsg msg;
    ClearBFSMsg(msg);
    msg.ID = -1;
    msg.IDAccount = account;
    return msg;
}

} // namespace

void TFrmMain::OpenMsgEditor(bool Reading, int FolderID, int EditKind, int MsgID, bool RecordOnly, const TBFSMsg& Msg,
                             const TBFSMsg* Source)
{
    auto* editor = appServices().Editor;
    if (!editor)
        return;
    orv::services::TMsgEditorRequest request;
    request.Opened = Reading;
    request.FolderID = FolderID;
    request.EditKind = EditKind;
    request.MsgID = MsgID;
    request.RecordOnly = RecordOnly ? 1 : 0;
    request.Msg = Msg;
    if (Source)
        request.Source = *Source;
    editor->OpenModeless(request, this);
}

void TFrmMain::mnvcMsgNuovoEmailClick(int Tag)
{
    TMySQLClient* conn = SharedMySQLClient();
    const int accountFolder = GetSelectedAccountFolder(treeCartelle);
    if (!conn || accountFolder <= 0 || Tag <= 0) {
        WarnChooseAccountFolder('P');
        return;
    }
    OpenMsgEditor(false, GetSubFolderOfKind(conn, accountFolder, FolderKindOutbox), 1, 0, false, newRecord(Tag));
}

void TFrmMain::ReplyOrForwardEMail(int Tag, int EditKind)
{
    if (Tag <= 0) {
        WarnNoAccountInFolder('P');
        return;
    }
    TMySQLClient* conn = SharedMySQLClient();
    int folder = 0;
    int msgID = 0;
    if (!conn || !List->GetCurrentMsg(folder, msgID))
        return;
    Preview->LoadCurrentMsg(msgID);
    if (Preview->CurrentMsg().MsgTipo != "P")
        return;
    const int accountFolder = GetEMailAccountFolder(conn, Tag);
    if (accountFolder <= 0) {
        AppMessageBox("Account messaggio non ritrovato: probabilmente eliminato da un altro utente.",
                      MsgBoxFlags::Warning, this);
        return;
    }
    OpenMsgEditor(false, GetSubFolderOfKind(conn, accountFolder, FolderKindOutbox), EditKind, msgID, false,
                  newRecord(Tag), &Preview->CurrentMsg());
}

bool TFrmMain::forwardByEMailSource(int Tag, int& accountFolder, std::int32_t& msgID, TBFSMsg& source)
{
    TMySQLClient* conn = SharedMySQLClient();
    accountFolder = GetSelectedAccountFolder(treeCartelle);
    if (!conn || accountFolder <= 0 || Tag <= 0) {
        WarnChooseAccountFolder('P');
        return false;
    }
    int folder = 0;
    int current = 0;
    if (!List->GetCurrentMsg(folder, current))
        return false;
    const HourglassCursor hourglass;
    msgID = current;
    std::int32_t sourceFolder = folder;
    LeggiBFSMsg(conn, msgID, source, sourceFolder);
    return true;
}

void TFrmMain::openForwardByEMail(int accountFolder, TBFSMsg record, const TBFSMsg& source, const AnsiString& subject)
{
    record.LumaqIDDB = source.LumaqIDDB;
    record.LumaqIDPra = source.LumaqIDPra;
    record.LumaqIDLQ = source.LumaqIDLQ;
    record.MsgSubject = subject;
    OpenMsgEditor(false, GetSubFolderOfKind(SharedMySQLClient(), accountFolder, FolderKindOutbox), 1, 0, false,
                  record);
}

void TFrmMain::mnvcMsgInoltraEMailAsAttachClick(int Tag)
{
    int accountFolder = 0;
    std::int32_t msgID = 0;
    TBFSMsg source;
    if (!forwardByEMailSource(Tag, accountFolder, msgID, source))
        return;
    TMySQLClient* conn = SharedMySQLClient();
    TBFSMsg record = newRecord(Tag);
    {
        HourglassCursor hourglass;
        const AnsiString text = ReadMailText(conn, msgID);
        if (text.empty()) {
            AppMessageBox("e-mail vuota!", MsgBoxFlags::Error, this);
            return;
        }
        const std::filesystem::path dir = ForwardFolder.empty() ? orv::paths::privateTempFolder() : ForwardFolder;
        const auto file = WriteForwardFile(dir, EMailForwardStem(source.MsgSubject), ".eml", text);
        record.AttachList.push_back(ForwardAttachment(file, text.size()));
    }
    openForwardByEMail(accountFolder, std::move(record), source, source.MsgSubject);
}

void TFrmMain::mnvcMsgInoltraFaxByEMailClick(int Tag)
{
    int accountFolder = 0;
    std::int32_t msgID = 0;
    TBFSMsg fax;
    if (!forwardByEMailSource(Tag, accountFolder, msgID, fax) || fax.MsgTipo != "F")
        return;
    TMySQLClient* conn = SharedMySQLClient();
    TBFSMsg record = newRecord(Tag);
    {
        HourglassCursor hourglass;
        std::string bytes;
        AnsiString error;
        if (!FaxForwardTIFF(conn, fax, bytes, error)) {
            AppMessageBox(error, MsgBoxFlags::Error, this);
            return;
        }
        const std::filesystem::path dir = ForwardFolder.empty() ? orv::paths::privateTempFolder() : ForwardFolder;
        const auto file = WriteForwardFile(dir, FaxForwardStem(fax), ".tiff", bytes);
        record.AttachList.push_back(ForwardAttachment(file, bytes.size()));
    }
    openForwardByEMail(accountFolder, std::move(record), fax, FaxByEMailSubject(fax));
}

void TFrmMain::mnvcMsgInoltraSMSByEMailClick(int Tag)
{
    int accountFolder = 0;
    std::int32_t msgID = 0;
    TBFSMsg sms;
    if (!forwardByEMailSource(Tag, accountFolder, msgID, sms) || (sms.MsgTipo != "S" && sms.MsgTipo != "U"))
        return;
    TBFSMsg record = newRecord(Tag);
    record.TextBody = SmsByEMailBody(ReadSMSDraft(SharedMySQLClient(), msgID).SMSText);
    openForwardByEMail(accountFolder, std::move(record), sms, SmsByEMailSubject(sms));
}

// --- Drafts ------------------------------------------------------------------------------------------

namespace {

bool currentUserMayCreate(TMySQLClient* conn, std::int32_t folderID)
{
    if (CurrUserIsAdmin || !CurrUserHasPermRows)
        return true;
    TArPermessiCartelleEle rights;
    return LeggiPermessiCartella(conn, CurrUserID, folderID, WithDescriptions::No, rights) && rights.Creazione;
}

} // namespace

void TFrmMain::mnvcMsgNewBozzaEMailClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    QTreeWidgetItem* item = treeCartelle->currentItem();
    const TDataNode* node = NodeData(item);
    if (!conn || !node)
        return;
    const std::int32_t folder = node->ID;
    if (const auto refusal = NewDraftRefusal(static_cast<char>(node->Tipo), nodeText(item),
                                             currentUserMayCreate(conn, folder))) {
        AppMessageBox(*refusal, MsgBoxFlags::Error, this);
        treeCartelle->setFocus();
        return;
    }
    TBFSMsg record = newRecord(0);
    record.HtmlBody = "<HTML><BODY><DIV></BODY></HTML>";
    OpenMsgEditor(false, folder, 5, 0, false, record);
}

void TFrmMain::mnvcMsgNewBozzaSMSClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    auto* drafts = appServices().SmsDraftEditor;
    QTreeWidgetItem* item = treeCartelle->currentItem();
    const TDataNode* node = NodeData(item);
    if (!conn || !drafts || !node)
        return;
    const std::int32_t folder = node->ID;
    if (const auto refusal = NewDraftRefusal(static_cast<char>(node->Tipo), nodeText(item),
                                             currentUserMayCreate(conn, folder))) {
        AppMessageBox(*refusal, MsgBoxFlags::Error, this);
        treeCartelle->setFocus();
        return;
    }
    const auto draft = drafts->NewSMSDraft(this);
    if (!draft)
        return;
    TNewSMS sms;
    sms.FolderID = folder;
    sms.Description = draft->Description;
    sms.SMSText = draft->Text;
    sms.Flash = draft->Flash;
    sms.Draft = true;
    std::int32_t id = 0;
    {
        HourglassCursor hourglass;
        id = AppendSMS(conn, sms);
    }
    List->LoadMsgList(folder, id);
}

void TFrmMain::mnvcMsgNewEMailFromBozzaClick(int Tag)
{
    TMySQLClient* conn = SharedMySQLClient();
    int folder = 0;
    int msgID = 0;
    if (!conn || !List->GetCurrentMsg(folder, msgID))
        return;
    Preview->LoadCurrentMsg(msgID);
    if (Preview->CurrentMsg().MsgTipo != "P" && Preview->CurrentMsg().MsgTipo != "B")
        return;
    const std::int32_t outbox = EMailAccountOutbox(conn, Tag);
    if (outbox > 0)
        OpenMsgEditor(false, outbox, 6, msgID, false, newRecord(Tag), &Preview->CurrentMsg());
}

// --- An editor closed ------------------------------------------------------------------------------

void TFrmMain::EditorClosed(const orv::services::TEditorCloseReport& report)
{
    TMySQLClient* conn = SharedMySQLClient();
    TEditorCloseContext context;
    context.StartMode = m_start.StartMode;
    context.LumaqActive = m_lumaqActive;
    context.StartIDDB = m_start.iddb;
    context.StartIDPra = m_start.idpra;
    if (const TDataNode* node = selectedNode(); node && node->Tipo != NodeKindCase)
        context.SelectedFolder = node->ID;
    const TEditorCloseActions actions = EditorCloseActions(report, context);
    TBFSMsg record = report.Msg;
    if (actions.Link && conn) {
        if (auto* link = appServices().CaseFileLink) {
            record.LumaqIDDB = actions.LinkIDDB;
            record.LumaqIDPra = actions.LinkIDPra;
            record.DTRxTx = orv::store::messageDisplayDate(conn, record.ID);
            AnsiString error;
            std::vector<AnsiString> links;
            if (!link->CollegaMsgPratica(record, {}, m_start.parenthwnd, error, links, this) && !error.empty())
                AppMessageBox(error, MsgBoxFlags::Error, this);
        }
    }
    if (actions.Send && conn) {
        HourglassCursor hourglass;
        SetStatusText({});
        SendFetch({actions.SendAccount}, 1);
        for (const AnsiString& addresses : actions.SentAddresses)
            AddEMailSentAddresses(conn, addresses);
    }
    if (actions.ClearStatus)
        SetStatusText({});
    if (actions.DeleteLentFiles) {
        try {
            (void)DeleteTempAttachments(record.AttachList, orv::paths::privateTempFolder());
        } catch (const EOrvanto&) {
            // No private folder: no file of ours to delete either.
        }
    }
    if (actions.LoadList && m_normalWindow)
        List->LoadMsgList(actions.ListFolder, actions.ShowMsgID);
}
