/*
 * Puts messages into virtual folders and, when just one message is open, takes it out of them
 * again. The hidden tree is filled first, because the text of both lists is looked up in it. Each
 * list has an ID array in the same order, and the button handlers use it to turn the current row
 * into a folder. From there a handler asks for confirmation, writes to the database, sets
 * m_changed and brings the assigned list up to date. One message has its rights checked
 * beforehand, while a selection is written in one call that reports how many were inserted and
 * skipped.
 */
#include "FormMsgVirtualFolders.h"

#include "AppMessageBox.h"
#include "HourglassCursor.h"
#include "CurrentUser.h"
#include "FolderTreeView.h"
#include "NamedControls.h"
#include "TextQt.h"
#include "VirtualFolders.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

using orv::text::fromWin1252;
using orv::text::toWin1252;
namespace vf = orv::vfolders;

QListWidget* makeList(QWidget* parent, const char* name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    // Both button handlers act on currentRow() alone, so selecting several rows would mislead the
    // user.
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

} // namespace

TFrmMsgVirtualFolders::TFrmMsgVirtualFolders(const TVLArrayInteger& MessageIDs, QWidget* AOwner, TMySQLClient* conn)
    : TFrmGeneric(AOwner), m_conn(conn), m_messageIds(MessageIDs)
{
    setObjectName(QStringLiteral("FrmMsgVirtualFolders"));
    setWindowTitle(QStringLiteral("Assegna cartelle virtuali al messaggio"));

    auto* central = new QWidget(this);
    setCentralWidget(central);
    lbMsgVirtualFolders = new QLabel(QStringLiteral("Cartelle virtuali attualmente assegnate al messaggio"), central);
    lbMsgVirtualFolders->setObjectName(QStringLiteral("lbMsgVirtualFolders"));
    ListBoxMsgVirtualFolders = makeList(central, "ListBoxMsgVirtualFolders");
    lbVirtualFolders = new QLabel(QStringLiteral("Cartelle virtuali presenti in archivio"), central);
    lbVirtualFolders->setObjectName(QStringLiteral("lbVirtualFolders"));
    ListBoxVirtualFolders = makeList(central, "ListBoxVirtualFolders");
    // "&Cerca": an Alt letter of ours, free among the window's buttons.
    auto* searchLabel = new QLabel(QStringLiteral("&Cerca"), central);
    edVirtualFolder = new QLineEdit(central);
    edVirtualFolder->setObjectName(QStringLiteral("edVirtualFolder"));
    searchLabel->setBuddy(edVirtualFolder);
    treeCartelle = new QTreeWidget(central);
    treeCartelle->setObjectName(QStringLiteral("treeCartelle"));
    treeCartelle->setHeaderHidden(true);
    // The tree is only a lookup table for pathsOf. The explicit hide keeps it out of sight even
    // though it is in the layout and its parent gets shown.
    treeCartelle->hide();
    btAggiungi = orv::ui::namedButton(central, "btAggiungi", QStringLiteral("&Aggiungi"));
    btRimuovi = orv::ui::namedButton(central, "btRimuovi", QStringLiteral("&Rimuovi"));
    btEsci = orv::ui::namedButton(central, "btEsci", QStringLiteral("E&sci"));

    auto* column = new QVBoxLayout(central);
    column->addWidget(lbMsgVirtualFolders);
    column->addWidget(ListBoxMsgVirtualFolders);
    column->addLayout(orv::ui::buttonRow({}, {btRimuovi}));
    column->addWidget(lbVirtualFolders);
    auto* search = new QHBoxLayout;
    search->addWidget(searchLabel);
    search->addWidget(edVirtualFolder);
    column->addLayout(search);
    column->addWidget(ListBoxVirtualFolders);
    column->addLayout(orv::ui::buttonRow({}, {btAggiungi}));
    column->addLayout(orv::ui::buttonRow({}, {btEsci}));
    column->addWidget(treeCartelle);
    orv::ui::tabOrder({ListBoxMsgVirtualFolders, btRimuovi, edVirtualFolder, ListBoxVirtualFolders, btAggiungi, btEsci});
    resize(480, 460);
    FormCreate();
    // Taken after resize and FormCreate, so the size the window has at this point becomes its
    // lower limit.
    setMinimumSize(size());

    // Several messages have no single set of assigned folders to show. The upper list therefore
    // starts empty, later receives the folders added from this window, and offers no removal.
    if (m_messageIds.size() > 1) {
        lbMsgVirtualFolders->setText(QStringLiteral("<Selezione multipla di %1 messaggi>").arg(m_messageIds.size()));
        setWindowTitle(QStringLiteral("Assegna cartelle virtuali a selezione multipla di messaggi"));
        btRimuovi->hide();
    }

    if (!m_messageIds.empty()) {
        const HourglassCursor busy;
        // Must come before the two loads: pathsOf drops every ID for which the tree yields no
        // path, so an unfilled tree would leave both lists without entries.
        FillFolderTree(conn, treeCartelle, nullptr, {.ShowVirtual = true, .WholeTree = true});
        LoadMsgVirtualFolders();
        LoadVirtualFolders();
    }

    ListBoxVirtualFolders->installEventFilter(this);
    connect(ListBoxVirtualFolders, &QListWidget::itemDoubleClicked, this, &TFrmMsgVirtualFolders::btAggiungiClick);
    // Each change of the search text reads the folders from the database again and moves the
    // selection back to the first match.
    connect(edVirtualFolder, &QLineEdit::textChanged, this, [this] { LoadVirtualFolders(); });
    connect(btAggiungi, &QPushButton::clicked, this, &TFrmMsgVirtualFolders::btAggiungiClick);
    connect(btRimuovi, &QPushButton::clicked, this, &TFrmMsgVirtualFolders::btRimuoviClick);
    connect(btEsci, &QPushButton::clicked, this, &TFrmMsgVirtualFolders::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &TFrmMsgVirtualFolders::close);
}

// Makes Return and the keypad Enter on the list of available folders work like the add button.
// Returning true consumes the key, so the list does not handle it as well; other events go on to
// the base class.
bool TFrmMsgVirtualFolders::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListBoxVirtualFolders && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btAggiungiClick();
            return true;
        }
    }
    return TFrmGeneric::eventFilter(watched, event);
}

// Translates IDs to paths and filters them in one pass, so that `ids` and the result end with
// equal length and order. With {4, 9, 12} and no path for 9, `ids` becomes {4, 12} and row 1 of
// the list means folder 12. Callers must fill their list from this result and keep the shortened
// array.
QStringList TFrmMsgVirtualFolders::pathsOf(TVLArrayInteger& ids) const
{
    QStringList paths;
    TVLArrayInteger shown;
    for (const int id : ids) {
        const AnsiString path = GetFolderPathFromTree(treeCartelle, id);
        if (path.empty())
            continue;   // hidden from the user, or deleted meanwhile
        shown.push_back(id);
        paths.push_back(fromWin1252(path));
    }
    ids = std::move(shown);
    return paths;
}

void TFrmMsgVirtualFolders::LoadMsgVirtualFolders(int selectId)
{
    ListBoxMsgVirtualFolders->clear();
    m_assignedIds.clear();
    // With a selection of messages the list and its array just stay empty, which also disables the
    // remove button below.
    if (m_messageIds.size() == 1) {
        m_assignedIds = vf::readMessageFolders(m_conn, m_messageIds.front());
        ListBoxMsgVirtualFolders->addItems(pathsOf(m_assignedIds));
        const int at = VLIndexInt(m_assignedIds, selectId);
        if (at >= 0)
            ListBoxMsgVirtualFolders->setCurrentRow(at);
    }
    btRimuovi->setEnabled(!m_assignedIds.empty());
}

void TFrmMsgVirtualFolders::LoadVirtualFolders()
{
    ListBoxVirtualFolders->clear();
    // The array must be stored before pathsOf shortens it; the button state is then decided on the
    // folders really listed, not on those read.
    m_availableIds = vf::readVirtualFolders(m_conn, toWin1252(edVirtualFolder->text()));
    ListBoxVirtualFolders->addItems(pathsOf(m_availableIds));
    if (!m_availableIds.empty())
        ListBoxVirtualFolders->setCurrentRow(0);
    btAggiungi->setEnabled(!m_availableIds.empty());
}

// Looks up the rights for the first message only, so it suits the single-message paths and needs a
// non-empty m_messageIds. A failed lookup counts as a refusal and shows its own error instead of
// `refusal`.
bool TFrmMsgVirtualFolders::mayAct(int folderId, Action action, const AnsiString& refusal)
{
    // Users without permission rows are unrestricted here and skip the query.
    if (!CurrUserHasPermRows)
        return true;
    TArPermessiAccountEle rights;
    AnsiString error;
    if (!VirtualFolderRights(m_conn, folderId, m_messageIds.front(), rights, error)) {
        AppMessageBox(error, MsgBoxFlags::Error, this);
        return false;
    }
    if (!(action == Action::Remove ? rights.Eliminazione : rights.Creazione)) {
        AppMessageBox(refusal, MsgBoxFlags::Error, this);
        return false;
    }
    return true;
}

void TFrmMsgVirtualFolders::btAggiungiClick()
{
    const int row = ListBoxVirtualFolders->currentRow();
    // currentRow() is -1 when nothing is selected; the upper bound protects the array access that
    // follows.
    if (row < 0 || row >= static_cast<int>(m_availableIds.size()) || m_messageIds.empty())
        return;
    const int folderId = m_availableIds[static_cast<std::size_t>(row)];
    const QString path = ListBoxVirtualFolders->item(row)->text();
    const AnsiString shown = "\"" + toWin1252(path) + "\"";

    if (m_messageIds.size() == 1) {
        const int msgId = m_messageIds.front();
        // Asks the database rather than m_assignedIds, since that array leaves out folders the
        // tree does not show.
        if (vf::isAssigned(m_conn, msgId, folderId)) {
            AppMessageBox("Cartella " + shown + " già assegnata al messaggio", MsgBoxFlags::Warning, this);
            return;
        }
        if (!mayAct(folderId, Action::Add,
                    "Permessi non sufficienti per aggiungere la cartella virtuale " + shown + " al messaggio"))
            return;
        if (AppMessageBox("Aggiungere al messaggio la cartella virtuale " + shown + "?", MsgBoxFlags::YesNo,
                          this) != MsgBoxAnswer::IDYES)
            return;
        const HourglassCursor busy;
        vf::assign(m_conn, msgId, folderId);
        m_changed = true;
        // Reads the list again and selects the folder just added.
        LoadMsgVirtualFolders(folderId);
        return;
    }

    if (AppMessageBox("Aggiungere ai " + std::to_string(m_messageIds.size()) + " messaggi la cartella virtuale " +
                          shown + "?",
                      MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    // Declared outside the block so that it outlives the busy cursor, which ends before the
    // warning further down can open.
    vf::TAssignResult result;
    {
        const HourglassCursor busy;
        result = vf::assignToMessages(m_conn, m_messageIds, folderId);
    }
    if (result.Inserted > 0) {
        m_changed = true;
        // The list is not read from the database for a selection, so the folder is appended by
        // hand. The lookup keeps it from appearing twice when it is added again, and both array
        // and list must grow together.
        if (VLIndexInt(m_assignedIds, folderId) < 0) {
            m_assignedIds.push_back(folderId);
            ListBoxMsgVirtualFolders->addItem(path);
        }
    }
    // Both outcomes can occur in one call: with Inserted 3 and Skipped 2 the folder is listed and
    // the warning still appears.
    if (result.Skipped > 0)
        AppMessageBox("Ad uno o più messaggi non è stata aggiunta la cartella virtuale " + shown +
                          " per la mancanza del permesso di creazione in tale cartella.",
                      MsgBoxFlags::Warning, this);
}

void TFrmMsgVirtualFolders::btRimuoviClick()
{
    const int row = ListBoxMsgVirtualFolders->currentRow();
    // Removal is defined for exactly one message; hiding the button does not stop a direct call of
    // this public method.
    if (m_messageIds.size() != 1 || row < 0 || row >= static_cast<int>(m_assignedIds.size()))
        return;
    const int folderId = m_assignedIds[static_cast<std::size_t>(row)];
    const AnsiString shown = "\"" + toWin1252(ListBoxMsgVirtualFolders->item(row)->text()) + "\"";
    if (!mayAct(folderId, Action::Remove, "Permessi non sufficienti per rimuovere questa cartella virtuale dal messaggio"))
        return;
    if (AppMessageBox("Confermare rimozione dal messaggio della cartella virtuale " + shown + "?",
                      MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    const HourglassCursor busy;
    vf::unassign(m_conn, m_messageIds.front(), folderId);
    m_changed = true;
    // No folder is passed for selection, as the one that was current has just been removed.
    LoadMsgVirtualFolders();
}
