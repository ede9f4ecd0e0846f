/*
 * One dialog for two kinds of choice: a folder in a tree for moving and copying, or ticked users
 * for routing. The constructor builds the widgets of both, loads the users and hides the set that
 * withTree() rules out. FillFolderTree() loads the tree from the root at the start and from a node
 * when it is expanded. Rows of both user lists are used as indexes into m_users, so their order
 * must stay the same. Confirming runs FormCloseQuery(), which either fills ChosenFolders or shows
 * a message and keeps the dialog open.
 */
#include "FormDlSpostaMsg.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "CurrentUser.h"
#include "FolderTreeView.h"
#include "HourglassCursor.h"
#include "ListViewItems.h"
#include "NamedControls.h"
#include "Permissions.h"
#include "SharedHelpers.h"
#include "TextQt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

using orv::routing::TMoveMode;
using orv::text::fromWin1252;
using orv::text::toWin1252;

// Move has no case of its own: it shares the default, which also gives an unexpected value a
// title.
QString captionOf(TMoveMode mode)
{
    switch (mode) {
    case TMoveMode::Copy:
        return QStringLiteral("Copia messaggio nella cartella");
    case TMoveMode::RouteMove:
        return QStringLiteral("Instrada (sposta)");
    case TMoveMode::RouteCopy:
        return QStringLiteral("Instrada in copia");
    default:
        return QStringLiteral("Sposta messaggio nella cartella");
    }
}

} // namespace

// `selectFolder` is the folder to preselect and `sourceFolder` is kept for the check at OK; a
// caller without a source passes 0. Both matter to the tree modes and have no effect on routing.
TFrmDlSpostaMsg::TFrmDlSpostaMsg(TMoveMode mode, QWidget* AOwner, std::int32_t selectFolder, std::int32_t sourceFolder,
                                 TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_conn(conn), m_mode(mode), m_source(sourceFolder)
{
    setObjectName(QStringLiteral("FrmDlSpostaMsg"));
    setWindowTitle(captionOf(mode));

    ListBoxUtenti = new QListWidget(this);
    ListBoxUtenti->setObjectName(QStringLiteral("ListBoxUtenti"));
    ListBoxUtenti->setMinimumWidth(160);
    ChListBoxUtenti = new QListWidget(this);
    ChListBoxUtenti->setObjectName(QStringLiteral("ChListBoxUtenti"));
    ChListBoxUtenti->setMinimumSize(260, 200);
    btSelectAll = orv::ui::namedButton(this, "btSelectAll", QStringLiteral("&Seleziona tutti"));
    btDeselectAll = orv::ui::namedButton(this, "btDeselectAll", QStringLiteral("&Deseleziona tutti"));
    treeCartelle = new QTreeWidget(this);
    treeCartelle->setObjectName(QStringLiteral("treeCartelle"));
    treeCartelle->setHeaderHidden(true);
    treeCartelle->setMinimumSize(260, 300);
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setAutoDefault(true);
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* lbUtenti = orv::ui::buddyLabel(this, QStringLiteral("&Utenti"), ListBoxUtenti);
    lbUtenti->setObjectName(QStringLiteral("lbUtenti"));
    auto* lbCartelle = orv::ui::buddyLabel(this, QStringLiteral("Ca&rtelle"), treeCartelle);
    lbCartelle->setObjectName(QStringLiteral("lbCartelle"));
    auto* usersColumn = new QVBoxLayout;
    usersColumn->addWidget(lbUtenti);
    usersColumn->addWidget(ListBoxUtenti, 1);
    auto* treeColumn = new QVBoxLayout;
    treeColumn->addWidget(lbCartelle);
    treeColumn->addWidget(treeCartelle, 1);
    auto* checkButtons = new QHBoxLayout;
    checkButtons->addWidget(btSelectAll);
    checkButtons->addWidget(btDeselectAll);
    checkButtons->addStretch();
    auto* checkColumn = new QVBoxLayout;
    checkColumn->addWidget(ChListBoxUtenti, 1);
    checkColumn->addLayout(checkButtons);
    auto* body = new QHBoxLayout;
    body->addLayout(usersColumn);
    body->addLayout(treeColumn, 1);
    body->addLayout(checkColumn, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));
    orv::ui::tabOrder({ListBoxUtenti, treeCartelle, ChListBoxUtenti, btSelectAll, btDeselectAll, btConferma,
                       btAnnulla});

    // A click serves the mouse and an activation the keyboard. Moving through the list with the
    // arrows emits neither, so the tree is not reloaded for the rows passed on the way.
    connect(ListBoxUtenti, &QListWidget::itemClicked, this, orv::ui::guarded([this] { ListBoxUtentiClick(); }));
    connect(ListBoxUtenti, &QListWidget::itemActivated, this, orv::ui::guarded([this] { ListBoxUtentiClick(); }));
    connect(treeCartelle, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        orv::ui::runGuarded([&] {
            treeCartelleExpanding(node);
            return true;
        });
    });
    connect(btSelectAll, &QPushButton::clicked, this, [this] { btSelectAllClick(); });
    connect(btDeselectAll, &QPushButton::clicked, this, [this] { btDeselectAllClick(); });
    // accept() depends on the result of FormCloseQuery(): false leaves the dialog open for another
    // choice.
    connect(btConferma, &QPushButton::clicked, this, [this] {
        if (orv::ui::runGuarded([this] { return FormCloseQuery(); }))
            accept();
    });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlSpostaMsg::reject);

    // Lasts to the end of the constructor, so it covers both the user query and the first load of
    // the tree.
    const HourglassCursor busy;
    m_users = orv::routing::LeggiUtentiInstradamento(conn);
    if (withTree()) {
        // Added in the order of m_users, because ListBoxUtentiClick() takes the row number as an
        // index; sorting the widget would make it open another user's folder.
        for (const orv::routing::TRoutingUser& user : m_users)
            ListBoxUtenti->addItem(fromWin1252(user.Nome));
        // This changes the current row without emitting itemClicked or itemActivated, so the
        // folder preselected below is not replaced by the first user's.
        if (ListBoxUtenti->count() > 0)
            ListBoxUtenti->setCurrentRow(0);
        ChListBoxUtenti->hide();
        btSelectAll->hide();
        btDeselectAll->hide();
        // A positive ID is passed as it is and the rest become -1: 42 stays 42, while 0 gives -1.
        FillFolderTree(conn, treeCartelle, nullptr, {.SelectID = selectFolder > 0 ? selectFolder : -1});
        treeCartelle->setFocus();
    } else {
        ListBoxUtenti->hide();
        lbUtenti->hide();
        treeCartelle->hide();
        lbCartelle->hide();
        for (const orv::routing::TRoutingUser& user : m_users) {
            // Passing the list as parent appends the item and gives the list its ownership. The
            // explicit check state is needed as well as the flag, since Qt draws no box for an
            // item without one.
            auto* item = new QListWidgetItem(fromWin1252(user.Nome), ChListBoxUtenti);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        if (ChListBoxUtenti->count() > 0)
            ChListBoxUtenti->setCurrentRow(0);
        ChListBoxUtenti->setFocus();
    }
}

TFrmDlSpostaMsg::~TFrmDlSpostaMsg()
{
    // The nodes are cleared while the tree still exists, as the child widgets are deleted later by
    // the base class. Blocking the signals keeps treeCartelleExpanding() from running during the
    // teardown.
    const QSignalBlocker quiet(treeCartelle);
    treeCartelle->hide();
    ClearTreeNodes(treeCartelle, nullptr);
}

bool TFrmDlSpostaMsg::withTree() const noexcept
{
    // The one test for which half of the dialog is in use; a mode other than these two is handled
    // as routing by ticked users.
    return m_mode == TMoveMode::Move || m_mode == TMoveMode::Copy;
}

// Called after construction, when the list is already filled. The label is a local of the
// constructor, so it is found by its object name, which must stay the same in both places.
void TFrmDlSpostaMsg::HideUsers()
{
    ListBoxUtenti->hide();
    if (auto* label = findChild<QLabel*>(QStringLiteral("lbUtenti")))
        label->hide();
    treeCartelle->setFocus();
}

void TFrmDlSpostaMsg::treeCartelleExpanding(QTreeWidgetItem* node)
{
    const HourglassCursor busy;
    // Runs whenever a node is opened, also when it is reopened, and with default options, so no
    // folder to select is passed.
    FillFolderTree(m_conn, treeCartelle, node, {});
}

void TFrmDlSpostaMsg::ListBoxUtentiClick()
{
    // currentRow() is -1 when no row is current, so the sign is tested before the cast to an
    // unsigned index.
    const int row = ListBoxUtenti->currentRow();
    if (row >= 0 && static_cast<std::size_t>(row) < m_users.size() && withTree()) {
        const std::int32_t folder = m_users[static_cast<std::size_t>(row)].IDCartellaRecvd;
        // A restricted user jumps only to folders he has a right row for: the tree would not show
        // any other.
        TArPermessiCartelleEle rights;
        // The order saves a query: rights are read just for a user with permission rows who is not
        // an administrator. A user whose routing folder is 0 causes no jump. The contents of
        // `rights` are not used, the returned value decides.
        if (folder > 0 && (!CurrUserHasPermRows || CurrUserIsAdmin ||
                           LeggiPermessiCartella(m_conn, CurrUserID, folder, WithDescriptions::No, rights))) {
            const HourglassCursor busy;
            // Without this, nodes expanded during the refill would reach treeCartelleExpanding()
            // and start a second load inside the first.
            const QSignalBlocker quiet(treeCartelle);
            ClearTreeNodes(treeCartelle, nullptr);
            FillFolderTree(m_conn, treeCartelle, nullptr, {.SelectID = folder});
        }
    }
    treeCartelle->setFocus();
}

void TFrmDlSpostaMsg::btSelectAllClick()
{
    for (int i = 0; i < ChListBoxUtenti->count(); ++i)
        ChListBoxUtenti->item(i)->setCheckState(Qt::Checked);
}

void TFrmDlSpostaMsg::btDeselectAllClick()
{
    for (int i = 0; i < ChListBoxUtenti->count(); ++i)
        ChListBoxUtenti->item(i)->setCheckState(Qt::Unchecked);
}

bool TFrmDlSpostaMsg::FormCloseQuery()
{
    btConferma->setFocus();
    // Emptied before the checks, so a refused attempt cannot leave folders from an earlier one.
    ChosenFolders.clear();
    orv::routing::TMoveChoice choice;
    QWidget* focus = treeCartelle;
    if (withTree()) {
        QTreeWidgetItem* node = treeCartelle->currentItem();
        const TDataNode* data = node ? NodeData(node) : nullptr;
        // No selected node is passed on as ID 0 and type ' ', which leaves the judgement and the
        // wording of the refusal to ChooseMoveFolder().
        choice = orv::routing::ChooseMoveFolder(data ? data->ID : 0, data ? data->Tipo : ' ',
                                                TreeItemCaption(node),
                                                m_source);
    } else {
        // One flag per row in the order of m_users: with the first and third of three users ticked
        // it holds true, false, true.
        std::vector<bool> checked;
        for (int i = 0; i < ChListBoxUtenti->count(); ++i)
            checked.push_back(ChListBoxUtenti->item(i)->checkState() == Qt::Checked);
        choice = orv::routing::ChooseRoutingFolders(m_users, checked);
        focus = ChListBoxUtenti;
    }
    // An empty message means that the choice was accepted; otherwise the focus returns to the
    // control that this mode shows.
    if (!choice.Message.empty()) {
        AppMessageBox(choice.Message, MsgBoxFlags::Error, this);
        focus->setFocus();
        return false;
    }
    ChosenFolders = std::move(choice.Folders);
    return true;
}
