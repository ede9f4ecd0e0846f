// The main window's e-mail composing: the "&Nuovo" items and tool buttons, whose accounts are
// rebuilt each time a menu opens, the drafts, the replies and forwards of the current e-mail, the
// forwards of a fax or an SMS by e-mail, and what follows when an editor closes.

#include "FormMainCompose.h"

#include "FormMain.h"
#include "FormMainTreePanel.h"
#include "FormMainSendReceive.h"
#include "MainCommandHost.h"
#include "MainViews.h"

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
#include "SendDialogs.h"
#include "TextQt.h"

#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>
#include <QVariant>

using namespace orv::mainwin;
using orv::services::appServices;

namespace {

// For example, "Rossi & Figli" becomes "Rossi && Figli", which Qt draws with a single "&" again.
// The text is converted before the replace, so the doubling works on Unicode.
QString entryCaption(const AnsiString& caption)
{
    // Addresses and folder names are shown as they are: no letter of theirs becomes an accelerator.
    return orv::text::fromWin1252(caption).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A null item gives an empty text, so the caller can pass the tree's current item as it comes.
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
    // "mnvcMsg" has 7 characters, so mid(7) keeps what follows it: "mnvcMsgRispondi" gives
    // "popmnListMsgRispondi". The constructor names the twins it adds by the same rule; a change
    // to either prefix has to be made in both places. An item with no counterpart in the pop-up
    // gives null, which the caller tests.
    const QString twin = QStringLiteral("popmnListMsg") + name.mid(7);
    for (QAction* a : popup->actions())
        if (a->objectName() == twin)
            return a;
    return nullptr;
}

} // namespace

// The window's "&Messaggi" menu, tool bar and message list must exist before this runs, since
// items are inserted into all three. The lookups by object name at the end also depend on order:
// they find the items just created here and those the window already holds.
TMainCompose::TMainCompose(TFrmMain& form, IMainCommandHost& host) : QObject(&form), m_form(form), m_host(host)
{
    // Placed() comes after addAction, when the item is already in its menu. The tool buttons and
    // the pop-up twins keep the same order: insert first, then Placed().
    const auto newItem = [this](QMenu* menu, const char* name, const QString& text) {
        auto* a = new TCommandAction(text, menu);
        a->setObjectName(QString::fromLatin1(name));
        menu->addAction(a);
        a->Placed();
        return a;
    };
    mnvcMsgNuovoMenu = new QMenu(QStringLiteral("&Nuovo"), m_form.mnMsg);
    mnvcMsgNuovo = mnvcMsgNuovoMenu->menuAction();
    mnvcMsgNuovo->setObjectName(QStringLiteral("mnvcMsgNuovo"));
    // Submenu and separator are both inserted before the old first item, so the order becomes
    // "&Nuovo", separator, old first item. With an empty menu the anchor is null, and Qt then
    // appends instead.
    QAction* first = m_form.mnMsg->actions().isEmpty() ? nullptr : m_form.mnMsg->actions().front();
    m_form.mnMsg->insertMenu(first, mnvcMsgNuovoMenu);
    m_form.mnMsg->insertSeparator(first);
    mnvcMsgNuovoEmail = newItem(mnvcMsgNuovoMenu, "mnvcMsgNuovoEmail", QStringLiteral("&E-mail"));
    mnvcMsgNuovoFax = newItem(mnvcMsgNuovoMenu, "mnvcMsgNuovoFax", QStringLiteral("&Fax"));
    mnvcMsgNuovoSMS = newItem(mnvcMsgNuovoMenu, "mnvcMsgNuovoSMS", QStringLiteral("&SMS"));
    mnvcMsgNuovoMenu->addSeparator();
    mnvcMsgNewBozzaEMail = newItem(mnvcMsgNuovoMenu, "mnvcMsgNewBozzaEMail", QStringLiteral("Nuova bozza e-mail"));
    mnvcMsgNewBozzaSMS = newItem(mnvcMsgNuovoMenu, "mnvcMsgNewBozzaSMS", QStringLiteral("Nuova bozza SMS"));

    // The tool buttons come first in the bar.
    const auto button = [this](const char* name, const QString& hint) {
        // Unlike newItem, this does not call Placed(): the three buttons enter the bar together
        // further on and are marked there.
        auto* a = new TCommandAction(hint, m_form.ToolBar1);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        return a;
    };
    btMsgNuovoEmail = button("btMsgNuovoEmail", QStringLiteral("Nuovo messaggio e-mail"));
    btMsgNuovoFax = button("btMsgNuovoFax", QStringLiteral("Nuovo messaggio fax"));
    btMsgNuovoSMS = button("btMsgNuovoSMS", QStringLiteral("Nuovo messaggio SMS"));
    // The old first button is remembered before anything is inserted, so that the three new
    // buttons and then the separator all land in front of it.
    QAction* firstButton = m_form.ToolBar1->actions().isEmpty() ? nullptr : m_form.ToolBar1->actions().front();
    m_form.ToolBar1->insertActions(firstButton, {btMsgNuovoEmail, btMsgNuovoFax, btMsgNuovoSMS});
    m_form.ToolBar1->insertSeparator(firstButton);
    for (QAction* b : {btMsgNuovoEmail, btMsgNuovoFax, btMsgNuovoSMS}) {
        static_cast<TCommandAction*>(b)->Placed();
        // Without a focus, a click on a button leaves the keyboard focus in the tree or the list,
        // where the user was working.
        if (QWidget* w = m_form.ToolBar1->widgetForAction(b))
            w->setFocusPolicy(Qt::NoFocus);
    }
    // Only the e-mail button is connected here. TMainFaxSms connects the fax and SMS buttons,
    // which this object creates.
    connect(btMsgNuovoEmail, &QAction::triggered, this, orv::ui::guarded([this] { btMsgNuovoEmailClick(); }));
    PopupMenuNuovoMsg = new QMenu(&m_form);
    PopupMenuNuovoMsg->setObjectName(QStringLiteral("PopupMenuNuovoMsg"));

    // The draft items in the list's pop-up menu, before "Seleziona tutto".
    QAction* before = nullptr;
    // The anchor is "Seleziona tutto" or, when a separator stands right before it, that separator,
    // so the drafts join the group above the line. With a separator at index 4 and "Seleziona
    // tutto" at 5, the anchor is index 4. If the item is not found the anchor stays null and the
    // twins go at the end.
    const QList<QAction*> popupActions = m_form.List->PopupMenuListMsg->actions();
    for (qsizetype i = 0; i < popupActions.size(); ++i)
        if (popupActions[i] == m_form.List->popmnListMsgSelectAll)
            before = i > 0 && popupActions[i - 1]->isSeparator() ? popupActions[i - 1] : popupActions[i];
    for (QAction* main : {mnvcMsgNewBozzaEMail, mnvcMsgNewBozzaSMS}) {
        auto* twin = new TCommandAction(main->text(), m_form.List->PopupMenuListMsg, main);
        twin->setObjectName(QStringLiteral("popmnListMsg") + main->objectName().mid(7));
        m_form.List->PopupMenuListMsg->insertAction(before, twin);
        twin->Placed();
    }

    // The commands of the items whose account is chosen; the fax and SMS ones are connected by
    // the fax and SMS part (FormMainFaxSms), and stay disabled without it.
    const auto reply = [this](int kind) { return [this, kind](int tag) { ReplyOrForwardEMail(tag, kind); }; };
    // The key is the object name of the item. The two draft commands drop the tag because a draft
    // goes into the folder selected in the tree, not to an account. The numbers 2, 3 and 4 are the
    // edit kinds handed on to the editor.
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
    // A name that findChild does not find is passed over, so a window without that item still
    // builds; its command is then simply not reachable.
    for (const auto& [name, run] : commands) {
        if (QAction* a = m_form.findChild<QAction*>(QString::fromLatin1(name)))
            AddAccountItem(a, run);
    }
}

// Registering does two things: it connects the click, and it puts the item in the list that
// mnvcMsgNuovoClick walks, so an item left out is not refreshed. The list keeps a bare pointer, so
// the item must live as long as this object.
void TMainCompose::AddAccountItem(QAction* item, std::function<void(int)> run)
{
    m_accountItems.emplace_back(item, run);
    connect(item, &QAction::triggered, this, orv::ui::guarded([item, run] {
                // The account is read at the click and not when connecting, because
                // applyAccountEntry rewrites the data at each rebuild. Invalid data means there is
                // no single account to run with: the accounts are in a submenu, or the item cannot
                // run.
                if (item->data().isValid())
                    run(item->data().toInt());
            }));
}

// The item is rebuilt first, so the button works on the accounts of the folder selected now. One
// account runs at once; several are offered in the pop-up menu under the button.
void TMainCompose::nuovoButtonClick(QAction* button, QAction* item, const std::function<void(int)>& run)
{
    mnvcMsgNuovoClick();
    PopupMenuNuovoMsg->clear();
    QMenu* sub = item->menu<QMenu*>();
    if (!sub) {
        // An item without a submenu that is disabled or carries no account makes the button do
        // nothing, with no message.
        if (item->isEnabled() && item->data().isValid())
            run(item->data().toInt());
        return;
    }
    // The entries are copied rather than the submenu shown itself, because the next rebuild
    // detaches that submenu and deletes it. The copies last until the next clear().
    for (QAction* s : sub->actions()) {
        auto* c = PopupMenuNuovoMsg->addAction(s->text());
        c->setData(s->data());
        c->setEnabled(s->isEnabled());
        // popup() returns before the user chooses, so the handler keeps its own copies of the
        // command and the account; the `run` received here may be a temporary of the caller.
        const int tag = s->data().toInt();
        connect(c, &QAction::triggered, this, orv::ui::guarded([run, tag] { run(tag); }));
    }
    // The menu opens at the button's lower left corner. When the bar has no widget for the button,
    // it opens at the mouse pointer.
    QWidget* at = m_form.ToolBar1->widgetForAction(button);
    PopupMenuNuovoMsg->popup(at ? at->mapToGlobal(QPoint(0, at->height())) : QCursor::pos());
}

void TMainCompose::WarnChooseAccountFolder(char Kind)
{
    if (const auto text = ChooseAccountFolderText(Kind))
        AppMessageBox(*text, MsgBoxFlags::Warning, &m_form);
}

void TMainCompose::WarnNoAccountInFolder(char Kind)
{
    if (const auto text = NoAccountInFolderText(Kind))
        AppMessageBox(*text, MsgBoxFlags::Warning, &m_form);
}

// An item ends in one of three states: disabled and without data when its editor is not provided,
// carrying one account in its data, or carrying a submenu with one account per entry. What the
// previous rebuild left is removed first, so the method can be run on the same item again and
// again.
void TMainCompose::applyAccountEntry(QAction* item, const TAccountMenuEntry& entry, const std::function<void(int)>& run,
                                 bool provided)
{
    // The old submenu is detached before its deletion is queued. It belongs to the window, so
    // without this each opening of a menu would leave one more behind.
    if (QMenu* old = item->menu<QMenu*>()) {
        item->setMenu<QMenu*>(nullptr);
        old->deleteLater();
    }
    // Checkable follows checked, so an entry that is not marked shows no empty check box.
    item->setCheckable(entry.Checked);
    item->setChecked(entry.Checked);
    if (!provided) {
        item->setData({});
        item->setEnabled(false);
        return;
    }
    // The item's own data is valid only when the entry runs by itself. With a Tag of 12 and no
    // sub-entries the data is 12; with sub-entries 12 and 15 the data is invalid and each sub-item
    // carries its own number. A Tag of 0 still counts as valid data, so the command runs and must
    // test the number itself.
    item->setData(entry.Runs && entry.Items.empty() ? QVariant(entry.Tag) : QVariant());
    // An entry that says nothing about enabling leaves the item's state as it is. For the
    // sub-entries the same silence means enabled.
    if (entry.Enabled)
        SetCommandEnabled(item, *entry.Enabled);
    if (entry.Items.empty())
        return;
    auto* sub = new QMenu(&m_form);
    for (const TAccountMenuEntry& child : entry.Items) {
        auto* c = sub->addAction(entryCaption(child.Caption));
        c->setData(child.Tag);
        c->setEnabled(!child.Enabled || *child.Enabled);
        c->setCheckable(child.Checked);
        c->setChecked(child.Checked);
        const int tag = child.Tag;
        connect(c, &QAction::triggered, this, orv::ui::guarded([run, tag] { run(tag); }));
    }
    // The window is the submenu's parent, and the next rebuild disposes of it. An item with a
    // submenu is enabled whatever the entry said, or its accounts could not be reached.
    item->setMenu(sub);
    item->setEnabled(true);
}

// The accounts depend on the selected folder, the user's rights and the current message, so all
// three are read afresh at each call. Without a login or a connection the items stay as they were.
void TMainCompose::mnvcMsgNuovoClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!m_host.LoggedIn() || !conn)
        return;
    const int accountFolder = GetSelectedAccountFolder(m_form.Tree->treeCartelle);
    TComposeRights rights;
    // Rights bind only a user who has permission rows and is not an administrator, the same rule
    // as in currentUserMayCreate.
    rights.InForce = CurrUserHasPermRows && !CurrUserIsAdmin;
    TArPermessiCartelleEle outbox;
    // rights.Outbox points to the local `outbox`, which therefore has to outlive the building of
    // the menus. If no account folder is selected or the read fails, the pointer stays unset while
    // InForce remains true.
    if (rights.InForce && accountFolder > 0 && LeggiPermessiInUscita(conn, m_form.Tree->treeCartelle, outbox))
        rights.Outbox = &outbox;
    char kind = '\0';
    std::int32_t account = 0;
    const int row = m_form.List->grListMsg->Row();
    // Grid rows count from 1 and the list from 0: with three messages, rows 1 to 3 map to elements
    // 0 to 2, and row 0 to none. A list being built, a row not loaded or one the user may not read
    // leaves the kind at '\0' and the account at 0.
    if (!m_form.List->BuildingList() && row >= 1 && static_cast<std::size_t>(row) <= m_form.List->MsgList().size()) {
        const TArIDMsgEle& ele = m_form.List->MsgList()[static_cast<std::size_t>(row - 1)];
        if (ele.Loaded && !ele.ReadDenied) {
            kind = ele.MsgTipo;
            account = ele.IDAccount;
        }
    }
    const TAccountMenus menus =
        BuildAccountMenus(ReadAccountMenuInput(conn, accountFolder, rights, kind, account));
    // The table holds pointers into `menus`, so both must stay alive through the loop. A new
    // account item needs its name here too: a registered item with no match is skipped and keeps
    // its former state.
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
        // The fax and SMS composers are the main window's own, on the send dialogs the program registers.
        const bool ownComposer = item == mnvcMsgNuovoFax || item == mnvcMsgNuovoSMS
                                 || item->objectName() == QStringLiteral("mnvcMsgNewSMSFromBozza");
        // Each item depends on what carries out its command: the send dialogs for a new fax, a new
        // SMS and an SMS from a draft, the SMS draft editor for an SMS draft, and the e-mail
        // editor for the rest.
        const bool provided = ownComposer ? orv::fax::SendDialogs() != nullptr
                                          : (item == mnvcMsgNewBozzaSMS ? appServices().SmsDraftEditor != nullptr
                                                                        : appServices().Editor != nullptr);
        applyAccountEntry(item, *found->second, run, provided);
        if (QAction* twin = twinOf(m_form.List->PopupMenuListMsg, item))
            applyAccountEntry(twin, *found->second, run, provided);
    }
}

void TMainCompose::btMsgNuovoEmailClick()
{
    nuovoButtonClick(btMsgNuovoEmail, mnvcMsgNuovoEmail, [this](int tag) { mnvcMsgNuovoEmailClick(tag); });
}

// --- New e-mail, replies and forwards -------------------------------------------------------------

namespace {

// A new record going out from `account`.
TBFSMsg newRecord(std::int32_t account)
{
    TBFSMsg msg;
    // Clearing comes first, as the ID and the account set next must survive it.
    ClearBFSMsg(msg);
    msg.ID = -1;
    msg.IDAccount = account;
    return msg;
}

} // namespace

void TMainCompose::OpenMsgEditor(bool Reading, int FolderID, int EditKind, int MsgID, bool RecordOnly, const TBFSMsg& Msg,
                             const TBFSMsg* Source)
{
    // With no editor registered the call returns without a message. The edit kinds used in this
    // file are 1 for a new e-mail and for the forwards that attach or quote, 2 to 4 for replies
    // and plain forwards, 5 for a new draft and 6 for an e-mail from a draft.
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
    editor->OpenModeless(request, &m_form);
}

void TMainCompose::mnvcMsgNuovoEmailClick(int Tag)
{
    TMySQLClient* conn = SharedMySQLClient();
    const int accountFolder = GetSelectedAccountFolder(m_form.Tree->treeCartelle);
    // The folder is read from the tree at the click, so it is tested here again even though the
    // menu was built for a selection.
    if (!conn || accountFolder <= 0 || Tag <= 0) {
        WarnChooseAccountFolder('P');
        return;
    }
    OpenMsgEditor(false, GetSubFolderOfKind(conn, accountFolder, FolderKindOutbox), 1, 0, false, newRecord(Tag));
}

void TMainCompose::ReplyOrForwardEMail(int Tag, int EditKind)
{
    if (Tag <= 0) {
        WarnNoAccountInFolder('P');
        return;
    }
    TMySQLClient* conn = SharedMySQLClient();
    int folder = 0;
    int msgID = 0;
    if (!conn || !m_form.List->GetCurrentMsg(folder, msgID))
        return;
    // The preview loads the message first, because its kind and its content are both taken from
    // CurrentMsg(). Anything but an e-mail ends here without a message.
    m_form.Preview->LoadCurrentMsg(msgID);
    if (m_form.Preview->CurrentMsg().MsgTipo != "P")
        return;
    // The folder is found from the account that answers, not from the tree, so a reply works
    // whichever folder is selected. A new e-mail, by contrast, requires an account folder to be
    // selected.
    const int accountFolder = GetEMailAccountFolder(conn, Tag);
    if (accountFolder <= 0) {
        AppMessageBox("Account messaggio non ritrovato: probabilmente eliminato da un altro utente.",
                      MsgBoxFlags::Warning, &m_form);
        return;
    }
    OpenMsgEditor(false, GetSubFolderOfKind(conn, accountFolder, FolderKindOutbox), EditKind, msgID, false,
                  newRecord(Tag), &m_form.Preview->CurrentMsg());
}

// The three forwards by e-mail share this beginning. The output values may be used only after a
// true result: false can come before the message has been read.
bool TMainCompose::forwardByEMailSource(int Tag, int& accountFolder, std::int32_t& msgID, TBFSMsg& source)
{
    TMySQLClient* conn = SharedMySQLClient();
    accountFolder = GetSelectedAccountFolder(m_form.Tree->treeCartelle);
    if (!conn || accountFolder <= 0 || Tag <= 0) {
        WarnChooseAccountFolder('P');
        return false;
    }
    int folder = 0;
    int current = 0;
    // Having no current message ends the command silently; only the missing folder or account is
    // reported.
    if (!m_form.List->GetCurrentMsg(folder, current))
        return false;
    const HourglassCursor hourglass;
    msgID = current;
    std::int32_t sourceFolder = folder;
    LeggiBFSMsg(conn, msgID, source, sourceFolder);
    return true;
}

// The editor gets kind 1 and no source message, because the forwarded content already sits in the
// record as an attachment or as the body. The three link values are carried over so that the new
// e-mail keeps the case of the message it came from.
void TMainCompose::openForwardByEMail(int accountFolder, TBFSMsg record, const TBFSMsg& source, const AnsiString& subject)
{
    record.LumaqIDDB = source.LumaqIDDB;
    record.LumaqIDPra = source.LumaqIDPra;
    record.LumaqIDLQ = source.LumaqIDLQ;
    record.MsgSubject = subject;
    OpenMsgEditor(false, GetSubFolderOfKind(SharedMySQLClient(), accountFolder, FolderKindOutbox), 1, 0, false,
                  record);
}

void TMainCompose::mnvcMsgInoltraEMailAsAttachClick(int Tag)
{
    int accountFolder = 0;
    std::int32_t msgID = 0;
    TBFSMsg source;
    if (!forwardByEMailSource(Tag, accountFolder, msgID, source))
        return;
    TMySQLClient* conn = SharedMySQLClient();
    TBFSMsg record = newRecord(Tag);
    {
        // The block ends the hourglass before the editor opens.
        HourglassCursor hourglass;
        const AnsiString text = ReadMailText(conn, msgID);
        // An e-mail without text stops here, before a file is written or an editor opened.
        if (text.empty()) {
            AppMessageBox("e-mail vuota!", MsgBoxFlags::Error, &m_form);
            return;
        }
        const std::filesystem::path dir = ForwardFolder.empty() ? orv::paths::privateTempFolder() : ForwardFolder;
        const auto file = WriteForwardFile(dir, EMailForwardStem(source.MsgSubject), ".eml", text);
        // The size given is that of the very text just written to the file, so it needs no look at
        // the disk.
        record.AttachList.push_back(ForwardAttachment(file, text.size()));
    }
    openForwardByEMail(accountFolder, std::move(record), source, source.MsgSubject);
}

void TMainCompose::mnvcMsgInoltraFaxByEMailClick(int Tag)
{
    int accountFolder = 0;
    std::int32_t msgID = 0;
    TBFSMsg fax;
    // The kind is known only once the record has been read, so it is tested after the common part.
    if (!forwardByEMailSource(Tag, accountFolder, msgID, fax) || fax.MsgTipo != "F")
        return;
    TMySQLClient* conn = SharedMySQLClient();
    TBFSMsg record = newRecord(Tag);
    {
        HourglassCursor hourglass;
        std::string bytes;
        AnsiString error;
        // On failure `error` holds the text for the user, and neither file nor editor follows.
        if (!FaxForwardTIFF(conn, fax, bytes, error)) {
            AppMessageBox(error, MsgBoxFlags::Error, &m_form);
            return;
        }
        const std::filesystem::path dir = ForwardFolder.empty() ? orv::paths::privateTempFolder() : ForwardFolder;
        const auto file = WriteForwardFile(dir, FaxForwardStem(fax), ".tiff", bytes);
        record.AttachList.push_back(ForwardAttachment(file, bytes.size()));
    }
    openForwardByEMail(accountFolder, std::move(record), fax, FaxByEMailSubject(fax));
}

void TMainCompose::mnvcMsgInoltraSMSByEMailClick(int Tag)
{
    int accountFolder = 0;
    std::int32_t msgID = 0;
    TBFSMsg sms;
    // Both kinds "S" and "U" are accepted, as in the SMS from a draft.
    if (!forwardByEMailSource(Tag, accountFolder, msgID, sms) || (sms.MsgTipo != "S" && sms.MsgTipo != "U"))
        return;
    TBFSMsg record = newRecord(Tag);
    // The message text comes from ReadSMSDraft and becomes the body, so this forward writes no
    // file and attaches nothing.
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
    // If the rights cannot be read the answer is no: a failed read must not grant the right to
    // create.
    return LeggiPermessiCartella(conn, CurrUserID, folderID, WithDescriptions::No, rights) && rights.Creazione;
}

} // namespace

void TMainCompose::mnvcMsgNewBozzaEMailClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    QTreeWidgetItem* item = m_form.Tree->treeCartelle->currentItem();
    const TDataNode* node = NodeData(item);
    if (!conn || !node)
        return;
    const std::int32_t folder = node->ID;
    // The refusal depends on the kind of folder, its caption and the right to create. Its text is
    // shown, then the focus returns to the tree, where another folder can be chosen.
    if (const auto refusal = NewDraftRefusal(static_cast<char>(node->Tipo), nodeText(item),
                                             currentUserMayCreate(conn, folder))) {
        AppMessageBox(*refusal, MsgBoxFlags::Error, &m_form);
        m_form.Tree->treeCartelle->setFocus();
        return;
    }
    // A draft has account 0. The sending account is chosen later, when
    // mnvcMsgNewEMailFromBozzaClick makes an e-mail out of it.
    TBFSMsg record = newRecord(0);
    record.HtmlBody = "<HTML><BODY><DIV></BODY></HTML>";
    OpenMsgEditor(false, folder, 5, 0, false, record);
}

void TMainCompose::mnvcMsgNewBozzaSMSClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    auto* drafts = appServices().SmsDraftEditor;
    QTreeWidgetItem* item = m_form.Tree->treeCartelle->currentItem();
    const TDataNode* node = NodeData(item);
    if (!conn || !drafts || !node)
        return;
    const std::int32_t folder = node->ID;
    if (const auto refusal = NewDraftRefusal(static_cast<char>(node->Tipo), nodeText(item),
                                             currentUserMayCreate(conn, folder))) {
        AppMessageBox(*refusal, MsgBoxFlags::Error, &m_form);
        m_form.Tree->treeCartelle->setFocus();
        return;
    }
    // Unlike the e-mail draft, the text comes back from this call and is stored right here. An
    // empty result ends the command with nothing stored.
    const auto draft = drafts->NewSMSDraft(&m_form);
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
    // The list is loaded on the folder that received the draft, with the new ID passed along.
    m_form.List->LoadMsgList(folder, id);
}

void TMainCompose::mnvcMsgNewEMailFromBozzaClick(int Tag)
{
    TMySQLClient* conn = SharedMySQLClient();
    int folder = 0;
    int msgID = 0;
    if (!conn || !m_form.List->GetCurrentMsg(folder, msgID))
        return;
    m_form.Preview->LoadCurrentMsg(msgID);
    // Kinds "P" and "B" may both serve as the starting text; others are ignored.
    if (m_form.Preview->CurrentMsg().MsgTipo != "P" && m_form.Preview->CurrentMsg().MsgTipo != "B")
        return;
    // The outbox is that of the chosen account, whatever the tree shows. If there is none, nothing
    // opens.
    const std::int32_t outbox = EMailAccountOutbox(conn, Tag);
    if (outbox > 0)
        OpenMsgEditor(false, outbox, 6, msgID, false, newRecord(Tag), &m_form.Preview->CurrentMsg());
}

// --- An editor closed ------------------------------------------------------------------------------

void TMainCompose::EditorClosed(const orv::services::TEditorCloseReport& report)
{
    // EditorCloseActions decides from the report and this context; the code after it only carries
    // the decisions out, in a fixed order: case link, sending, status text, temporary files, list.
    TMySQLClient* conn = SharedMySQLClient();
    TEditorCloseContext context;
    context.StartMode = m_form.StartRequest().StartMode;
    context.LumaqActive = m_form.LumaqActive();
    context.StartIDDB = m_form.StartRequest().iddb;
    context.StartIDPra = m_form.StartRequest().idpra;
    // The ID of a case node is not a folder's, so for such a node SelectedFolder keeps its
    // default.
    if (const TDataNode* node = m_host.SelectedNode(); node && node->Tipo != NodeKindCase)
        context.SelectedFolder = node->ID;
    const TEditorCloseActions actions = EditorCloseActions(report, context);
    TBFSMsg record = report.Msg;
    if (actions.Link && conn) {
        if (auto* link = appServices().CaseFileLink) {
            // The link values and the date go into the local copy of the record before the link
            // call, which reads them from there; the report stays as it was.
            record.LumaqIDDB = actions.LinkIDDB;
            record.LumaqIDPra = actions.LinkIDPra;
            record.DTRxTx = orv::store::messageDisplayDate(conn, record.ID);
            AnsiString error;
            std::vector<AnsiString> links;
            // A false result with an empty error shows nothing; only a failure that brings a text
            // is reported.
            if (!link->CollegaMsgPratica(record, {}, m_form.StartRequest().parenthwnd, error, links, &m_form) && !error.empty())
                AppMessageBox(error, MsgBoxFlags::Error, &m_form);
        }
    }
    if (actions.Send && conn) {
        HourglassCursor hourglass;
        m_form.SetStatusText({});
        m_form.SendReceive->SendFetch({actions.SendAccount}, 1);
        for (const AnsiString& addresses : actions.SentAddresses)
            AddEMailSentAddresses(conn, addresses);
    }
    if (actions.ClearStatus)
        m_form.SetStatusText({});
    // The files go only after the link and the send, so that both still find them on disk.
    if (actions.DeleteLentFiles) {
        try {
            (void)DeleteTempAttachments(record.AttachList, orv::paths::privateTempFolder());
        } catch (const EOrvanto&) {
            // No private folder: no file of ours to delete either.
        }
    }
    // The list is loaded last, when the sending and linking it may reflect are done.
    if (actions.LoadList && m_host.NormalWindow())
        m_form.List->LoadMsgList(actions.ListFolder, actions.ShowMsgID);
}
