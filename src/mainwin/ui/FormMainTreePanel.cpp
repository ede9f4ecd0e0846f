// The main window's folder tree: the selection and the folder commands it allows, the "&Cartelle"
// menu and the tree's own menu (new folder, sub-folder, edit, delete, delete a sub-tree,
// properties, empty the trash, refresh), and the Delete key in the tree.

#include "FormMainTreePanel.h"

#include "FormMain.h"
#include "FormMainList.h"
#include "FormMainMsgCommands.h"
#include "FormMainTools.h"
#include "MainCommandHost.h"

#include "AppMessageBox.h"
#include "AppServices.h"
#include "IAccountsWindow.h"
#include "IFolderRulesWindow.h"
#include "IScanWindow.h"
#include "ISearchWindow.h"
#include "BXVLStringGrid.h"
#include "AppExceptionHandler.h"
#include "CurrentUser.h"
#include "EventWait.h"
#include "FolderTreeRules.h"
#include "FolderTreeView.h"
#include "Folders.h"
#include "FormEdCartelle.h"
#include "HourglassCursor.h"
#include "KeptStatus.h"
#include "ListViewItems.h"
#include "MainCommands.h"
#include "MsgDelete.h"
#include "MsgListModel.h"
#include "MySqlLayer.h"
#include "Permissions.h"
#include "PreviewRules.h"
#include "PromptBoxes.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using orv::services::appServices;
using orv::services::hasService;
using orv::services::TService;

// Everything here hangs on the tree's current item: a change of it reaches treeCartelleChange,
// which empties the message list, checks that the folder still exists, works out the command
// states and then loads the folder's messages. Commands that alter folders end by refilling part
// or all of the tree through refillTopLevel or refillChildren, and the node they make current
// sends control down the same path again. The constructor makes only the tree and its two signal
// handlers; menus, the context menu and the drop helper come with BuildMenus, which needs the
// form's own menus and message list to exist already. Slots run inside a guard, since an exception
// must not travel through Qt's signal delivery.
TFolderTreePanel::TFolderTreePanel(TFrmMain& form, IMainCommandHost& host, QWidget* parent)
    : QWidget(parent), m_form(form), m_host(host)
{
    setObjectName(QStringLiteral("pnTree"));
    auto* treeLayout = new QVBoxLayout(this);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeCartelle = new QTreeWidget(this);
    treeCartelle->setObjectName(QStringLiteral("treeCartelle"));
    treeCartelle->setHeaderHidden(true);
    treeCartelle->setAccessibleName(QStringLiteral("Cartelle"));
    treeLayout->addWidget(treeCartelle);
    connect(treeCartelle, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                // A click makes the node current before it selects it: selected first, so that
                // the tree shows the node whose list follows, also while that list waits or a box
                // tells why it could not be read.
                if (current && !current->isSelected())
                    treeCartelle->selectionModel()->select(treeCartelle->currentIndex(),
                                                           QItemSelectionModel::ClearAndSelect);
                // treeCartelleChange may throw, for instance when it passes on a refused read
                // after writing the status text, so the throw has to end here and not in Qt's
                // event code.
                orv::ui::runGuarded([&] {
                    treeCartelleChange(current);
                    return true;
                });
            });
    connect(treeCartelle, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        orv::ui::runGuarded([&] {
            // Children are read when a node is opened and has none yet. A node that already has
            // children is left alone, so collapsing and reopening it does not query the database
            // again.
            if (item->childCount() == 0 && SharedMySQLClient())
                FillFolderTree(SharedMySQLClient(), treeCartelle, item, TFolderTreeFill{});
            return true;
        });
    });
}

// The result points at the data of the current item, which a refill may remove. Callers that need
// the ID after a refill or a long operation copy it first, as the emptying of the trash does.
const TDataNode* TFolderTreePanel::SelectedNode() const
{
    return NodeData(treeCartelle->currentItem());
}

// --- The selection --------------------------------------------------------------------------------

void TFolderTreePanel::treeCartelleChange(QTreeWidgetItem* Node)
{
    TMySQLClient* conn = SharedMySQLClient();
    const TDataNode* node = NodeData(Node);
    orv::mainwin::TFolderNodeInput in;
    // A missing connection counts as no node: commands get the states for an empty selection and
    // the list is loaded for folder 0, so nothing below has to test for null again.
    in.HasNode = node != nullptr && conn != nullptr;
    if (!in.HasNode) {
        m_host.ApplyCommandStates(orv::mainwin::FolderNodeCommandStates(in));
        m_form.List->LoadMsgList(0, -1);
        return;
    }
    // The list of the node before goes first: the node's own row and list may wait for another
    // workstation, or not come, and meanwhile no row of another folder stands under the node.
    m_form.List->ClearForFolder(node->ID);
    // Only a positive ID has a folder row to look up; other nodes go straight on to the command
    // states. The row serves just to prove that the folder still exists, as the kind used below
    // comes from the node itself.
    if (node->ID > 0) {
        std::optional<TFolderRow> row;
        try {
            row = readFolderRow(conn, node->ID, TFolderReadWait::AsRead);
        } catch (const EMySqlReadRefused&) {
            // The status line tells the reason and the exception still goes on to the guard. The
            // list was already cleared, so no messages of the previous folder stay under this
            // node.
            m_form.SetStatusText(orv::text::fromWin1252(FolderReadRefused));
            throw;
        }
        if (!row) {
            AppMessageBox("Cartella eliminata da un altro utente.", MsgBoxFlags::Error, &m_form);
            // With 0 as the folder to select, the whole tree is filled again. The method must
            // return at once, because the refill can remove the item that `node` and `Node` point
            // to.
            refillTopLevel(0, false);
            return;
        }
    }
    in.Kind = static_cast<char>(node->Tipo);
    in.TopLevel = Node->parent() == nullptr;
    in.IsAdmin = CurrUserIsAdmin;
    in.PermsInForce = CurrUserHasPermRows;
    in.AccountsWindow = hasService(TService::Accounts);
    in.FolderRulesWindow = hasService(TService::FolderRules);
    in.SearchWindow = hasService(TService::Search);
    in.ScanWindow = hasService(TService::Scan);
    // Declared outside the block below because `in` keeps a pointer to it, which must stay valid
    // until FolderNodeCommandStates has read it.
    TArPermessiCartelleEle record;
    bool hasRecord = false;
    // Permission data is gathered only when the user has permission rows in force; otherwise these
    // queries are spared.
    if (in.PermsInForce) {
        in.NodePerms = node->Permessi ? &*node->Permessi : nullptr;
        if (in.Kind == FolderKindUser || in.Kind == FolderKindInbox || in.Kind == FolderKindOutbox ||
            in.Kind == FolderKindSent || in.Kind == FolderKindTrash)
            in.DefaultAccount = orv::mainwin::DefaultAccountOfFolder(
                conn, 'P', std::max(0, GetSelectedAccountFolder(treeCartelle)));
        hasRecord = LeggiPermessiCartella(conn, CurrUserID, node->ID, WithDescriptions::No, record);
        // A null record tells the rules that this user has no permission entry for the folder,
        // which differs from an entry that is present but grants nothing.
        in.FolderRecord = hasRecord ? &record : nullptr;
    }
    // Commands are set before the list is loaded, so they already fit the new folder if the
    // loading waits or throws.
    m_host.ApplyCommandStates(orv::mainwin::FolderNodeCommandStates(in));
    m_form.List->LoadMsgList(node->ID, -1);
}

void TFolderTreePanel::refillTopLevel(int selectID, bool selectCaseNode)
{
    TFolderTreeFill fill;
    fill.SelectID = selectID;
    fill.SelectCaseNode = selectCaseNode;
    // A selectID of 0 names no folder to look for, so the whole tree is asked for. A refresh on
    // folder 12 passes 12 and leaves this false.
    fill.WholeTree = selectID == 0;
    fill.CaseArchive = m_form.StartRequest().iddb;
    fill.CaseID = m_form.StartRequest().idpra;
    fill.ShowVirtual = true;
    FillFolderTree(SharedMySQLClient(), treeCartelle, nullptr, fill);
    // An empty tree has no node to make current, so no selection change would clear the list; it
    // is done here.
    if (treeCartelle->topLevelItemCount() == 0)
        m_form.List->LoadMsgList(0, -1);
}

void TFolderTreePanel::refillChildren(QTreeWidgetItem* parent, int selectID)
{
    // A null parent means that the folder sits at the top level, so callers can pass
    // `selected->parent()` without testing it.
    if (!parent) {
        refillTopLevel(selectID, false);
        return;
    }
    TFolderTreeFill fill;
    fill.SelectID = selectID;
    fill.ShowVirtual = true;
    FillFolderTree(SharedMySQLClient(), treeCartelle, parent, fill);
    // Opened after the fill, not before: the itemExpanded handler fills a childless node with
    // default settings, and would otherwise do so ahead of the fill made here.
    parent->setExpanded(true);
    // Makes the wanted child current when the fill has not done so. After creating sub-folder 30
    // under folder 12, parent is node 12 and selectID is 30, so the loop finds the child with ID
    // 30.
    if (QTreeWidgetItem* chosen = treeCartelle->currentItem(); !chosen || NodeData(chosen)->ID != selectID)
        for (int i = 0; i < parent->childCount(); ++i)
            if (const TDataNode* d = NodeData(parent->child(i)); d && d->ID == selectID)
                treeCartelle->setCurrentItem(parent->child(i));
    // The wanted folder can be the parent itself, as after a deletion. When folder 12 under folder
    // 5 is deleted, the call is made with node 5 and selectID 5; no child matches above, and node
    // 5 becomes current here.
    if (const TDataNode* d = NodeData(parent); d && d->ID == selectID && treeCartelle->currentItem() != parent)
        treeCartelle->setCurrentItem(parent);
}

// --- The menus -------------------------------------------------------------------------------------

void TFolderTreePanel::BuildMenus()
{
    // The object name is more than a label: mnCartelleClick finds the actions by it with
    // findChild, so a renamed action silently drops out of the copying of states between the two
    // menus.
    const auto action = [this](QMenu* menu, const char* name, const QString& text, std::function<void()> slot) {
        auto* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, orv::ui::guarded(std::move(slot)));
        return a;
    };
    using E = TFolderEditing;
    mnCartelle = new QMenu(QStringLiteral("&Cartelle"), &m_form);
    mnCartelle->setObjectName(QStringLiteral("mnCartelle"));
    m_form.menuBar()->insertMenu(m_form.mnMsg->menuAction(), mnCartelle);
    // The entries of this menu get their states just before it opens, copied from the tree's menu.
    connect(mnCartelle, &QMenu::aboutToShow, this, orv::ui::guarded([this] { mnCartelleClick(); }));
    action(mnCartelle, "mnvcCartelleNuova", QStringLiteral("&Nuova cartella"), [this] { EditingCartelleClick(E::NewFolder); });
    action(mnCartelle, "mnvcCartelleNuovaSotto", QStringLiteral("Nuova &sottocartella"),
           [this] { EditingCartelleClick(E::NewSubFolder); });
    action(mnCartelle, "mnvcCartelleVaria", QStringLiteral("&Varia"), [this] { EditingCartelleClick(E::Edit); });
    action(mnCartelle, "mnvcCartelleElimina", QStringLiteral("&Elimina"), [this] { popmnTreeEliminaClick(); });
    // Hidden from the start; mnCartelleClick decides at each opening whether it shows.
    action(mnCartelle, "mnvcCartelleDeleteSubTree", QStringLiteral("Elimina sottoalbero"),
           [this] { mnvcCartelleDeleteSubTreeClick(); })
        ->setVisible(false);
    mnCartelle->addSeparator();
    action(mnCartelle, "mnvcCartelleProperties", QStringLiteral("&Proprietà"), [this] { popmnTreePropertiesClick(); });
    action(mnCartelle, "mnvcCartelleSvuotaCestino", QStringLiteral("Sv&uota cestino"),
           [this] { mnvcCartelleSvuotaCestinoClick(); });
    mnCartelle->addSeparator();
    // Of the two refresh entries only this one carries F5. Qt treats a key shared by two active
    // actions as ambiguous and triggers neither.
    action(mnCartelle, "mnvcCartelleAggiorna", QStringLiteral("&Aggiorna"), [this] { mnvcCartelleAggiornaClick(); })
        ->setShortcut(QKeySequence(Qt::Key_F5));

    PopupMenuTree = new QMenu(&m_form);
    PopupMenuTree->setObjectName(QStringLiteral("PopupMenuTree"));
    action(PopupMenuTree, "popmnTreeNuovaCartella", QStringLiteral("&Nuova cartella"),
           [this] { EditingCartelleClick(E::NewFolder); });
    action(PopupMenuTree, "popmnTreeNuovaSottocartella", QStringLiteral("Nuova &sottocartella"),
           [this] { EditingCartelleClick(E::NewSubFolder); });
    action(PopupMenuTree, "popmnTreeVaria", QStringLiteral("&Varia cartella"), [this] { EditingCartelleClick(E::Edit); });
    action(PopupMenuTree, "popmnTreeElimina", QStringLiteral("&Elimina cartella"), [this] { popmnTreeEliminaClick(); });
    PopupMenuTree->addSeparator();
    action(PopupMenuTree, "popmnTreeProperties", QStringLiteral("&Proprietà"), [this] { popmnTreePropertiesClick(); });
    // Starts hidden, and the entry in the main menu follows its visibility when that menu opens.
    action(PopupMenuTree, "popmnTreeSvuotaCestino", QStringLiteral("Sv&uota cestino"),
           [this] { mnvcCartelleSvuotaCestinoClick(); })
        ->setVisible(false);
    PopupMenuTree->addSeparator();
    action(PopupMenuTree, "popmnTreeCercaMsg", QStringLiteral("&Cerca messaggi"), [this] {
        // From the tree the search starts in the selected folder, not everywhere.
        if (auto* s = appServices().Search) {
            const TDataNode* node = NodeData(treeCartelle->currentItem());
            // With no node selected, -1 is passed in place of a folder ID.
            s->OpenSearch(node ? node->ID : -1, false, &m_form);
        }
    });
    action(PopupMenuTree, "popmnTreeScanVirus", QStringLiteral("&Scansione e-mail con anti-virus"),
           [this] { mnvcToolsScanVirusClick(false); })
        ->setEnabled(false);
    action(PopupMenuTree, "popmnTreeAggiorna", QStringLiteral("&Aggiorna"), [this] { mnvcCartelleAggiornaClick(); });

    // Captions are not edited in place; the selection stays visible when the tree loses the focus.
    treeCartelle->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeCartelle->setIndentation(19);
    QPalette palette = treeCartelle->palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    treeCartelle->setPalette(palette);
    treeCartelle->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(treeCartelle, &QWidget::customContextMenuRequested, this, orv::ui::guarded([this] {
                // itemAt expects viewport coordinates, hence the mapping from the global cursor
                // position.
                const QPoint at = treeCartelle->viewport()->mapFromGlobal(QCursor::pos());
                // Must come before exec: making the clicked node current runs treeCartelleChange
                // at once, so the menu opens with the states of that node and not of the one
                // before.
                PopupMenuTreePopup(treeCartelle->itemAt(at));
                PopupMenuTree->exec(QCursor::pos());
            }));
    // The window sees the tree's keys.
    treeCartelle->installEventFilter(&m_form);

    // The scan of a folder under "&Strumenti" too, there over every folder; the command table
    // enables it when the scan window is provided.
    mnvcToolsScanVirus = new QAction(QStringLiteral("&Scansione e-mail con anti-virus"), m_form.mnTools);
    mnvcToolsScanVirus->setObjectName(QStringLiteral("mnvcToolsScanVirus"));
    m_form.mnTools->insertAction(m_form.mnvcToolsRubriche, mnvcToolsScanVirus);
    connect(mnvcToolsScanVirus, &QAction::triggered, this, orv::ui::guarded([this] { mnvcToolsScanVirusClick(true); }));

    // The panel itself is the drop's host and answers through DropSourceNode and DropMsgIDs. The
    // list widget has to exist by now, since it is the one accepted drag source.
    TreeDrop = new TFolderTreeDrop(*this, treeCartelle, m_form.List->grListMsg, this);
    // A taken drop does not move anything by itself; it starts the ordinary move command with the
    // drop folder as its target.
    connect(TreeDrop, &TFolderTreeDrop::dropped, this,
            [this](std::int32_t folder) { m_form.MsgCommands->moveCommand(orv::routing::TMoveMode::Move, folder); });
}

const TDataNode* TFolderTreePanel::DropSourceNode() const
{
    return SelectedNode();
}

std::vector<std::int32_t> TFolderTreePanel::DropMsgIDs()
{
    // List and rows are read anew at each call, never cached. That is what lets a drop notice that
    // the messages changed while the drag was under way.
    return RowsToMsgIDs(m_form.List->MsgList(), CommandRows(*m_form.List->grListMsg));
}

void TFolderTreePanel::mnCartelleClick()
{
    for (const auto& twin : orv::mainwin::FolderMenuTwins()) {
        // An entry with no counterpart in the tree's menu keeps its own state.
        if (!twin.TreeItem)
            continue;
        auto* menuItem = m_form.findChild<QAction*>(QString::fromLatin1(twin.MenuItem));
        auto* treeItem = m_form.findChild<QAction*>(QString::fromLatin1(twin.TreeItem));
        if (!menuItem || !treeItem)
            continue;
        // The trash entry is shown or hidden, while the others are enabled or disabled, so a
        // different property is copied for it.
        if (std::string_view(twin.TreeItem) == "popmnTreeSvuotaCestino")
            menuItem->setVisible(treeItem->isVisible());
        else
            menuItem->setEnabled(treeItem->isEnabled());
    }
    const auto& modifiers = m_form.Tools->KeyboardModifiers;
    // A function set in Tools takes the place of the real keyboard. Without one, the keys are
    // queried as they are now, since Qt's stored modifiers only reflect the last event received.
    const Qt::KeyboardModifiers held = modifiers ? modifiers() : QGuiApplication::queryKeyboardModifiers();
    // The same gesture as "Importa archivi": the administrator holding Ctrl and Shift.
    m_form.findChild<QAction*>(QStringLiteral("mnvcCartelleDeleteSubTree"))
        ->setVisible(orv::mainwin::ImportDBVisible(m_host.LoggedIn() && CurrUserIsAdmin, held.testFlag(Qt::ControlModifier),
                                                   held.testFlag(Qt::ShiftModifier)));
}

void TFolderTreePanel::PopupMenuTreePopup(QTreeWidgetItem* clicked)
{
    // A click on the empty area gives null and leaves the current node, so the menu then acts on
    // that one.
    if (clicked && treeCartelle->currentItem() != clicked)
        treeCartelle->setCurrentItem(clicked);
}

bool TFolderTreePanel::treeCartelleKeyDown(int key)
{
    if (key != Qt::Key_Delete)
        return false;
    // In the tree the Delete key acts on the listed messages, never on the folder.
    if (m_form.mnvcMsgElimina->isEnabled())
        m_form.MsgCommands->mnvcMsgEliminaClick();
    // Delete counts as handled even when the message command is disabled, so it goes no further as
    // a tree key.
    return true;
}

// --- Folder commands -------------------------------------------------------------------------------

void TFolderTreePanel::EditingCartelleClick(TFolderEditing what)
{
    TMySQLClient* conn = SharedMySQLClient();
    QTreeWidgetItem* selected = treeCartelle->currentItem();
    const TDataNode* node = NodeData(selected);
    if (!conn)
        return;
    // The three cases differ in these values. With folder 12 selected under folder 5, a new folder
    // uses parent 0 and folder -1, a new sub-folder parent 12 and folder -1, and an edit parent 5
    // and folder 12.
    int parent = 0;
    int folder = -1;
    TFolderEditMode mode = TFolderEditMode::New;
    if (what != TFolderEditing::NewFolder) {
        // The case node stands for no folder, so it can be neither edited nor given sub-folders. A
        // new top-level folder needs no selection and skips these checks.
        if (!node || node->Tipo == NodeKindCase)
            return;
        std::int32_t grandParent = 0;
        // Kind and parent are read from the database, not from the node, which may be older than
        // another user's change.
        const char kind = GetFolderKind(conn, node->ID, grandParent);
        // The four mail folders refuse both an edit and a sub-folder.
        if (kind == FolderKindInbox || kind == FolderKindOutbox || kind == FolderKindSent || kind == FolderKindTrash)
            return;
        if (what == TFolderEditing::NewSubFolder) {
            parent = node->ID;
        } else {
            mode = TFolderEditMode::Edit;
            folder = node->ID;
            parent = grandParent;
        }
    }
    // Kept because `folder` is read again after the dialog as its result: the ID to select after a
    // creation, or -1 when the edited folder is no longer there.
    const int before = folder;
    TFrmEdCartelle editor(&m_form, mode, parent, folder, conn);
    const bool ok = editor.exec() == QDialog::Accepted;
    if (ok && what == TFolderEditing::NewFolder) {
        refillTopLevel(folder, false);
    } else if (ok && what == TFolderEditing::NewSubFolder) {
        refillChildren(selected, folder);
    } else if (ok || (mode == TFolderEditMode::Edit && folder == -1 && before != -1)) {
        // Reached only for an edit. After OK the same folder is selected again; if it has
        // vanished, 0 is passed, so nothing is sought under a parent node and a top-level folder
        // leads to a refill of the whole tree.
        refillChildren(selected->parent(), ok ? before : 0);
    }
    treeCartelle->setFocus();
}

void TFolderTreePanel::popmnTreeEliminaClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    QTreeWidgetItem* selected = treeCartelle->currentItem();
    const TDataNode* node = NodeData(selected);
    if (!conn || !node || node->ID <= 0)
        return;
    const std::int32_t folder = node->ID;
    const std::int32_t parent = node->IDParent;
    AnsiString reason;
    // A refusal can come without a reason; then no box appears and only the focus returns to the
    // tree.
    if (!CanDeleteFolder(conn, folder, reason)) {
        if (!reason.empty())
            AppMessageBox(reason, MsgBoxFlags::Error, &m_form);
        treeCartelle->setFocus();
        return;
    }
    if (AppMessageBox("Confermare eliminazione della cartella \"" + TreeItemCaption(selected) + "\"?",
                      MsgBoxFlags::YesNo, &m_form) != MsgBoxAnswer::IDYES) {
        treeCartelle->setFocus();
        return;
    }
    // Read once, then used both for the questions and for the deletion, so the deletion is given
    // the very sub-folders the user was asked about.
    const std::vector<std::int32_t> subFolders = orv::mainwin::DirectSubFolders(conn, folder);
    // Each question needs a yes. The first other answer leaves before anything has been deleted.
    for (const AnsiString& question : orv::mainwin::FolderDeleteQuestions(conn, folder, subFolders))
        if (AppMessageBox(question, MsgBoxFlags::YesNo, &m_form) !=
            MsgBoxAnswer::IDYES)
            return;
    // Taken now because the refill below removes the selected item, after which its parent could
    // not be asked for.
    QTreeWidgetItem* parentNode = selected->parent();
    auto outcome = orv::mainwin::TFolderDeletion::Deleted;
    {
        // Another workstation's tables may keep the deletion waiting: the window says so.
        HourglassCursor hourglass;
        const KeptStatus status(m_form);
        const orv::events::HoldingWork userStep;   // no read the user did not start runs inside the step
        m_form.SetStatusText(QStringLiteral("Eliminazione cartella in corso..."));
        // The deletion blocks the event loop, so without this turn the status text would not be
        // painted until it is over.
        orv::events::letWindowsCatchUp();
        outcome = orv::mainwin::DeleteFolderAndSubFolders(conn, folder, subFolders);
    }
    // Another user deleted or changed the folder while the questions were asked: the user is told,
    // and the tree shows what there is now.
    if (outcome == orv::mainwin::TFolderDeletion::Gone)
        ReportFolderGone();
    else if (outcome == orv::mainwin::TFolderDeletion::Changed)
        AppMessageBox(orv::mainwin::FolderChangedByOthers, MsgBoxFlags::Error, &m_form);
    HourglassCursor hourglass;
    // A deleted top-level folder has no parent node, so 0 asks for the whole tree; otherwise the
    // parent is refilled and selected.
    refillChildren(parentNode, parentNode ? parent : 0);
    // Called directly because refillChildren leaves the current item alone when it is already the
    // parent, and then no signal would come to reload the list and the commands.
    if (parentNode && treeCartelle->currentItem())
        treeCartelleChange(treeCartelle->currentItem());
}

void TFolderTreePanel::mnvcCartelleDeleteSubTreeClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    QTreeWidgetItem* selected = treeCartelle->currentItem();
    const TDataNode* node = NodeData(selected);
    // The administrator's right is tested again here, since the menu entry's visibility was
    // settled only when the menu opened.
    if (!conn || !node || node->ID <= 0 || !CurrUserIsAdmin)
        return;
    const AnsiString caption = "\"" + TreeItemCaption(selected) + "\"";
    // Checked before any question: a busy outbox anywhere in the result stops the command, and the
    // box names that outbox by its path.
    if (const auto outbox = orv::mainwin::BusyOutboxBelow(conn, node->ID)) {
        AppMessageBox(orv::mainwin::BusyOutboxText(GetFolderPath(conn, *outbox)), MsgBoxFlags::Error, &m_form);
        treeCartelle->setFocus();
        return;
    }
    const auto ask = [this](const AnsiString& text) {
        return AppMessageBox(text, MsgBoxFlags::YesNo, &m_form) == MsgBoxAnswer::IDYES;
    };
    if (ask("Confermare eliminazione dell'intero SOTTOALBERO della cartella " + caption + "?") &&
        ask("ATTENZIONE:\r\nconfermare VERAMENTE l'eliminazione dell'intero SOTTOALBERO della cartella " + caption +
            "?")) {
        {
            HourglassCursor hourglass;
            {
                const KeptStatus status(m_form);
                const orv::events::HoldingWork userStep;   // no read the user did not start runs inside the step
                m_form.SetStatusText(QStringLiteral("Eliminazione sottoalbero in corso..."));
                orv::events::letWindowsCatchUp();
                DeleteSubFolders(conn, node->ID);
            }
            m_form.SetStatusText({});
            TFolderTreeFill fill;
            fill.SelectID = node->ID;
            fill.ShowVirtual = true;
            fill.WholeTree = true;
            // The refill goes under the selected node, which itself stays in the tree, so
            // `selected` can be made current again afterwards.
            FillFolderTree(conn, treeCartelle, selected, fill);
            treeCartelle->setCurrentItem(selected);
        }
        AppMessageBox("Eliminazione sottoalbero completata con successo.", MsgBoxFlags::Information, &m_form);
    }
    treeCartelle->setFocus();
}

void TFolderTreePanel::popmnTreePropertiesClick()
{
    QTreeWidgetItem* selected = treeCartelle->currentItem();
    const TDataNode* node = NodeData(selected);
    if (!node || node->ID <= 0)
        return;
    auto& services = appServices();
    const AnsiString caption = TreeItemCaption(selected);
    // Account nodes open the accounts window, all other folders the rules window. When the service
    // concerned is not provided, the command does nothing.
    if (node->Tipo == FolderKindAccount) {
        if (services.Accounts)
            services.Accounts->OpenAccounts(node->ID, caption, &m_form);
    } else if (services.FolderRules) {
        services.FolderRules->OpenFolderRules(node->ID, caption, &m_form);
    }
}

void TFolderTreePanel::mnvcToolsScanVirusClick(bool allFolders)
{
    auto* scan = appServices().Scan;
    if (!scan)
        return;
    // The case node stands for no folder.
    const TDataNode* node = SelectedNode();
    scan->OpenScan({}, node && node->Tipo != NodeKindCase ? node->ID : -1, allFolders, &m_form);
}

void TFolderTreePanel::mnvcCartelleSvuotaCestinoClick()
{
    using namespace orv::mainwin;
    if (m_form.List->MsgList().empty())
        return;
    // Held until the method returns, so it spans the question, the loop and the reload. A second
    // start, or one during another message operation, finds it taken and is turned away with a
    // box.
    const TMsgOperationGuard operation;
    if (!operation.taken()) {
        AppMessageBox("Prima di proseguire è necessario completare l'operazione di cancellazione ancora in corso.",
                      MsgBoxFlags::Error, &m_form);
        return;
    }
    TMySQLClient* conn = SharedMySQLClient();
    const TDataNode* node = SelectedNode();
    if (!conn || !node)
        return;
    m_form.List->completeRead();
    if (AppMessageBox("Confermare svuotamento cestino?\r\n(ATTENZIONE: eliminazione definitiva)",
                      MsgBoxFlags::YesNo, &m_form) != MsgBoxAnswer::IDYES)
        return;
    const std::int32_t trash = node->ID;
    std::int32_t selectID = -1;
    bool skipped = false;
    {
        HourglassCursor hourglass;
        const TLumaqArchives archives = ReadLumaqArchives();
        // A copy of the list, so the count and the indexes hold for the whole loop whatever
        // happens to the shown list.
        const TArIDMsg list = m_form.List->MsgList();
        const std::size_t n = list.size();
        for (std::size_t i = 0; i < n; ++i) {
            m_form.SetStatusText(QStringLiteral("eliminazione messaggio %1 di %2 in corso...").arg(i + 1).arg(n));
            TArIDMsgEle ele = list[i];
            // Permissions are loaded for each message just before its turn. A denied one is
            // skipped without stopping the loop, and a single warning follows at the end.
            LoadIDMsgPermissions(conn, ele);
            if (ele.DeleteDenied) {
                skipped = true;
                continue;
            }
            if (!ShowNotices(DeleteMsgViaServer(conn, m_form.ServerConnection(), ele.ID, FolderKindTrash, archives, false, 0,
                                                m_form.StartRequest().parenthwnd, m_form.MsgDeleteTimeoutMs),
                             &m_form)) {
                // A failed deletion ends the loop, and the message is remembered to be selected.
                // With five messages, the second denied and the fourth failing, the first and
                // third are deleted and the list reloads on the fourth.
                selectID = ele.ID;
                break;
            }
        }
        // Reloads after an early stop too, since earlier messages may be gone; selectID is still
        // -1 when no deletion failed.
        m_form.List->LoadMsgList(trash, selectID);
    }
    if (skipped)
        AppMessageBox("Uno o più messaggi non sono stati eliminati per la mancanza del relativo permesso.",
                      MsgBoxFlags::Warning, &m_form);
}

void TFolderTreePanel::mnvcCartelleAggiornaClick()
{
    const TDataNode* node = SelectedNode();
    if (!node)
        return;
    // The case node is found again by its own flag and not by a folder ID.
    refillTopLevel(node->ID, node->Tipo == NodeKindCase);
}
