// The main window's send and receive: the "In&via e ricevi", "Invi&a" and "Ri&cevi" items of
// "&Messaggi", rebuilt from the accounts each time the menu opens, and the tool button that offers
// the first of them as a pop-up.

#include "FormMainSendReceive.h"

#include "FormMain.h"
#include "MainCommandHost.h"

#include "AppExceptionHandler.h"
#include "HourglassCursor.h"
#include "MsgDelete.h"
#include "MySqlLayer.h"
#include "PromptBoxes.h"
#include "ServerConnection.h"
#include "TextQt.h"

#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVariant>

using namespace orv::mainwin;

namespace {

// The item an item of the send/receive menus lies under; none for the top items.
const char* const parentItemProperty = "orvSendFetchParent";

// Reads the link that applySendReceive and the pop-up's copy store on each sub-item. An item
// without the property gives an empty variant, so the result is null, and that null ends the
// upward walk in mnvcMsgInviaRiceviClick.
QAction* parentItem(const QAction* a)
{
    return qobject_cast<QAction*>(a->property(parentItemProperty).value<QObject*>());
}

QString menuCaption(const AnsiString& caption)
{
    // Addresses and folder names are shown as they are: no letter of theirs becomes an accelerator.
    return orv::text::fromWin1252(caption).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

TMainSendReceive::TMainSendReceive(TFrmMain& form, IMainCommandHost& host)
    : QObject(&form), m_form(form), m_host(host)
{
    // The menu is the parent of the three actions, so they live as long as it does; later rebuilds
    // change their data and sub-menus but never replace them.
    const auto top = [this](const char* name, const QString& caption) {
        auto* a = new QAction(caption, m_form.mnMsg);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    mnvcMsgInviaRicevi = top("mnvcMsgInviaRicevi", QStringLiteral("In&via e ricevi"));
    mnvcMsgInvia = top("mnvcMsgInvia", QStringLiteral("Invi&a"));
    mnvcMsgRicevi = top("mnvcMsgRicevi", QStringLiteral("Ri&cevi"));
    // Taken before anything is inserted, so the three items and their separator end up above what
    // the menu already held. With an empty menu it is null, and Qt then appends instead.
    QAction* first = m_form.mnMsg->actions().isEmpty() ? nullptr : m_form.mnMsg->actions().front();
    m_form.mnMsg->insertActions(first, {mnvcMsgInviaRicevi, mnvcMsgInvia, mnvcMsgRicevi});
    m_form.mnMsg->insertSeparator(first);
    for (QAction* a : {mnvcMsgInviaRicevi, mnvcMsgInvia, mnvcMsgRicevi}) {
        // Connected once here because these actions persist. The handler looks at the data at
        // click time, so an item that currently carries no tag does nothing.
        connect(a, &QAction::triggered, this, orv::ui::guarded([this, a] {
                    if (a->data().isValid())
                        mnvcMsgInviaRiceviClick(a);
                }));
        a->setEnabled(false);
    }

    PopupMenuInviaRicevi = new QMenu(&m_form);
    PopupMenuInviaRicevi->setObjectName(QStringLiteral("PopupMenuInviaRicevi"));
    btMsgInviaRicevi = new QAction(QStringLiteral("Invia e ricevi"), m_form.ToolBar1);
    btMsgInviaRicevi->setObjectName(QStringLiteral("btMsgInviaRicevi"));
    btMsgInviaRicevi->setToolTip(QStringLiteral("Invia e ricevi"));
    QAction* firstButton = m_form.ToolBar1->actions().isEmpty() ? nullptr : m_form.ToolBar1->actions().front();
    m_form.ToolBar1->insertAction(firstButton, btMsgInviaRicevi);
    m_form.ToolBar1->insertSeparator(firstButton);
    connect(btMsgInviaRicevi, &QAction::triggered, this, orv::ui::guarded([this] { btMsgInviaRiceviClick(); }));
}

// The entries are emptied first, so without a login or a connection the three items are refilled
// from an empty list instead of keeping old accounts.
void TMainSendReceive::rebuildSendReceive()
{
    m_inviaRicevi.clear();
    if (m_host.LoggedIn() && SharedMySQLClient())
        BuildSendFetchMenu(SharedMySQLClient(), 'P', m_inviaRicevi);
    applySendReceive();
}

// Unlike a rebuild, this also empties the pop-up, whose copied actions carry tags that refer to
// the entries dropped here.
void TMainSendReceive::clearSendReceive()
{
    m_inviaRicevi.clear();
    applySendReceive();
    PopupMenuInviaRicevi->clear();
}

void TMainSendReceive::applySendReceive()
{
    // Makes `a` carry `item`: its Tag and handler, and a sub-menu for its sub-items.
    const std::function<void(QAction*, const TSendFetchMenuItem&)> apply = [&](QAction* a,
                                                                               const TSendFetchMenuItem& item) {
        // The old sub-menu is detached at once but deleted only from the event loop, since this
        // code may be running from an action or menu still on the call stack.
        if (QMenu* old = a->menu<QMenu*>()) {
            a->setMenu<QMenu*>(nullptr);
            old->deleteLater();
        }
        // An invalid variant means "no handler", which keeps it apart from a valid tag of 0. The
        // click handlers test isValid() for this reason, not the number.
        a->setData(item.Handler ? QVariant(item.Tag) : QVariant());
        a->setEnabled(item.Handler || !item.Items.empty());
        if (item.Items.empty())
            return;
        auto* sub = new QMenu(&m_form);
        // The child is linked to its parent before its own sub-items are built, so a chain from
        // the deepest entry leads up to one of the three top items. The child belongs to `sub` and
        // goes with it, which also drops its connection.
        for (const TSendFetchMenuItem& child : item.Items) {
            auto* c = new QAction(menuCaption(child.Caption), sub);
            c->setProperty(parentItemProperty, QVariant::fromValue<QObject*>(a));
            sub->addAction(c);
            apply(c, child);
            connect(c, &QAction::triggered, this, orv::ui::guarded([this, c] {
                        if (c->data().isValid())
                            mnvcMsgInviaRiceviClick(c);
                    }));
        }
        a->setMenu(sub);
    };
    // The flag is handed to FillSendFetchItem as its last argument and is set for the receive item
    // alone; all three are filled from the same entries.
    const struct {
        QAction* Action;
        bool ExternalOnly;
    } items[] = {{mnvcMsgInviaRicevi, false}, {mnvcMsgInvia, false}, {mnvcMsgRicevi, true}};
    for (const auto& i : items) {
        TSendFetchMenuItem item;
        FillSendFetchItem(item, m_inviaRicevi, true, i.ExternalOnly);
        apply(i.Action, item);
    }
}

// Rebuilding comes first, as the tool button can be pressed without the menu having been opened.
// The pop-up is then a copy of the fresh sub-menu.
void TMainSendReceive::btMsgInviaRiceviClick()
{
    rebuildSendReceive();
    PopupMenuInviaRicevi->clear();
    QMenu* sub = mnvcMsgInviaRicevi->menu<QMenu*>();
    // With no sub-menu there is nothing to choose from, so the item is run directly if it carries
    // a tag; otherwise the click has no effect.
    if (!sub) {
        if (mnvcMsgInviaRicevi->data().isValid())
            mnvcMsgInviaRiceviClick(mnvcMsgInviaRicevi);
        return;
    }
    // The entries are copied, so that their top is the pop-up (both directions) and not "&Messaggi".
    const std::function<void(QMenu*, const QMenu*, QAction*)> copy = [&](QMenu* into, const QMenu* from,
                                                                          QAction* parent) {
        for (QAction* source : from->actions()) {
            auto* c = new QAction(source->text(), into);
            c->setData(source->data());
            c->setEnabled(source->isEnabled());
            if (parent)
                c->setProperty(parentItemProperty, QVariant::fromValue<QObject*>(parent));
            into->addAction(c);
            connect(c, &QAction::triggered, this, orv::ui::guarded([this, c] {
                        if (c->data().isValid())
                            mnvcMsgInviaRiceviClick(c);
                    }));
            // Recurses with the copied action as parent, so the links inside the pop-up join
            // copies to copies and never lead back to the menu's own items.
            if (const QMenu* below = source->menu<QMenu*>()) {
                auto* m = new QMenu(into);
                copy(m, below, c);
                c->setMenu(m);
            }
        }
    };
    copy(PopupMenuInviaRicevi, sub, nullptr);
    // The window's top left corner is only the fallback for when the tool bar has no widget for
    // the action; normally the pop-up opens under the button.
    QPoint at = m_form.mapToGlobal(QPoint(0, 0));
    if (QWidget* button = m_form.ToolBar1->widgetForAction(btMsgInviaRicevi))
        at = button->mapToGlobal(button->rect().bottomLeft());
    PopupMenuInviaRicevi->popup(at);
}

void TMainSendReceive::mnvcMsgInviaRiceviClick(QAction* sender)
{
    HourglassCursor hourglass;
    m_form.SetStatusText(QString());
    // A missing sender or one without data counts as tag 0, which SendFetchAccounts then resolves
    // against the entries of the last build.
    const int tag = sender && sender->data().isValid() ? sender->data().toInt() : 0;
    const TArIDIndirizzi ids = SendFetchAccounts(m_inviaRicevi, tag);
    std::vector<AnsiString> captions;
    // Captions run from the chosen item upwards, and SendFetchMode derives the direction from
    // them. An account directly under "Ri&cevi" gives two captions, its own and then "Ri&cevi";
    // the same account in the pop-up gives only its own.
    for (const QAction* a = sender; a; a = parentItem(a))
        captions.push_back(orv::text::toWin1252(a->text()));
    SendFetch(ids, SendFetchMode(captions));
}

void TMainSendReceive::SendFetch(const TArIDIndirizzi& ids, int mode)
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    // The hooks let the shared routine reach the server through this window's connection. Its call
    // below is qualified because this method's own name would otherwise hide it.
    TSendFetchHooks hooks;
    hooks.Request = [this](std::int32_t accountID, int m) { SendFetchRequest(m_form.ServerConnection(), accountID, m); };
    hooks.Broadcast = [this](std::int32_t msgID) { BroadcastMsg(m_form.ServerConnection(), msgID); };
    orv::mainwin::ShowNotices(orv::mainwin::SendFetch(conn, ids, mode, hooks), &m_form);
}
