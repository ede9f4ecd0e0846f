/*
 * Keeps a list widget in step with the AttachList of the edited message: row i of the widget
 * stands for entry i of the vector, and the commands turn selected rows into indexes on that
 * footing. Adding a file appends to both sides, while removing erases from the vector and then
 * rebuilds the rows. The message's ReadOnly flag decides what the menu offers: removal while
 * writing, saving to disk while reading. Double click, Enter and the menu's open item all end in
 * popmnAttachOpenClick, which picks the disk file or the stored message as the source.
 */
#include "FormDHTMLEdAttach.h"

#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "HourglassCursor.h"
#include "MailBodies.h"
#include "MimeFiles.h"
#include "MsgAttachments.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"
#include "TextQt.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <system_error>

using orv::text::fromWin1252;
using orv::text::toWin1252;

namespace {
// The folder of the last files attached in this run; the next choice starts there.
QString lastAttachFolder;
} // namespace

std::function<QStringList(QWidget* owner)> TEditorAttachPanel::ChooseAttachFiles = [](QWidget* owner) {
    TBXOpenDialog dialog(owner);
    dialog.Title = QStringLiteral("Inserisci allegato");
    dialog.Filter = QStringLiteral("Tutti i file (*)|*");
    dialog.AllowMultiSelect = true;
    // The remembered folder may have been removed since the last choice, so it is tested again; if
    // it is gone the dialog keeps its own starting folder.
    if (!lastAttachFolder.isEmpty() && QFileInfo(lastAttachFolder).isDir())
        dialog.InitialDir = lastAttachFolder;
    if (!dialog.Execute())
        return QStringList();
    if (!dialog.Files.isEmpty())
        lastAttachFolder = QFileInfo(dialog.Files.first()).absolutePath();
    return dialog.Files;
};

std::function<QString(QWidget* owner, const QString& proposed)> TEditorAttachPanel::ChooseAttachSaveFile =
    [](QWidget* owner, const QString& proposed) { return QFileDialog::getSaveFileName(owner, {}, proposed); };

namespace {

constexpr int AttachPanelHeight = 51;

// The name shown for an attachment: no control character may break the list's line.
AnsiString visibleName(std::string_view name)
{
    AnsiString out;
    // The cast matters: where char is signed, accented Windows-1252 letters (0x80 and up) would
    // compare as negative and be dropped with the control codes. "a\tb.txt" becomes "ab.txt".
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            out += c;
    return out;
}

} // namespace

TEditorAttachPanel::TEditorAttachPanel(IEditorAttachHost& host, QSplitter* splitter)
    : QWidget(splitter), m_host(host), m_splitter(splitter)
{
    setObjectName(QStringLiteral("pnAttachment"));
    setMinimumHeight(AttachPanelHeight);
    auto* attachLayout = new QVBoxLayout(this);
    attachLayout->setContentsMargins(0, 0, 0, 0);
    lvAttach = new QListWidget(this);
    lvAttach->setObjectName(QStringLiteral("lvAttach"));
    lvAttach->setAccessibleName(QStringLiteral("Allegati"));
    lvAttach->setViewMode(QListView::IconMode);
    lvAttach->setFlow(QListView::LeftToRight);
    lvAttach->setWrapping(true);
    lvAttach->setResizeMode(QListView::Adjust);
    lvAttach->setSelectionMode(QAbstractItemView::ExtendedSelection);
    attachLayout->addWidget(lvAttach);
    m_fixedIcons = InitFileIconList(m_iconList);

    PopupMenuAttach = new QMenu(this);
    PopupMenuAttach->setObjectName(QStringLiteral("PopupMenuAttach"));
    // Items go through the host instead of being connected here directly, because the host's
    // enableItem only enables those it has connected.
    const auto item = [this](const char* name, const QString& text, void (TEditorAttachPanel::*command)()) {
        QAction* a = PopupMenuAttach->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        m_host.connectItem(a, [this, command] { (this->*command)(); });
        return a;
    };
    popmnAttachOpen = item("popmnAttachOpen", QStringLiteral("&Apri"), &TEditorAttachPanel::popmnAttachOpenClick);
    popmnAttachSave = item("popmnAttachSave", QStringLiteral("&Salva"), &TEditorAttachPanel::popmnAttachSaveClick);
    popmnAttachSaveAll =
        item("popmnAttachSaveAll", QStringLiteral("Salva &tutti"), &TEditorAttachPanel::popmnAttachSaveAllClick);
    popmnAttachElimina =
        item("popmnAttachElimina", QStringLiteral("&Elimina"), &TEditorAttachPanel::popmnAttachEliminaClick);
    lvAttach->setContextMenuPolicy(Qt::CustomContextMenu);
    // The items are brought up to date before the menu shows, so they match the selection of this
    // moment. The point comes in viewport coordinates, hence the mapping from the viewport and not
    // from the list.
    connect(lvAttach, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenuAttachPopup();
        PopupMenuAttach->popup(lvAttach->viewport()->mapToGlobal(at));
    });
    connect(lvAttach, &QListWidget::itemDoubleClicked, this, [this] { lvAttachDblClick(); });
    // The list has the keyboard focus and would receive Enter and Delete itself; the filter sees
    // them first.
    lvAttach->installEventFilter(this);
}

bool TEditorAttachPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lvAttach && event->type() == QEvent::KeyPress &&
        lvAttachKeyDown(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool TEditorAttachPanel::readOnly() { return m_host.editedMsg().ReadOnly; }

void TEditorAttachPanel::fillAttachList()
{
    lvAttach->clear();
    for (const TAttachListEle& a : m_host.editedMsg().AttachList)
        addAttachItem(a);
    // One row of names at first; the splitter gives the rest to the body.
    const int rowHeight = lvAttach->sizeHintForRow(0) + 2 * lvAttach->frameWidth() + 4;
    // The splitter shares its height by the weight of these sizes, so 100000 leaves the panel
    // about its own figure. A row hint of 60 with a frame of 1 gives 60 + 2 + 4 = 66; an empty
    // list has a hint of -1, and the 51 of AttachPanelHeight wins.
    m_splitter->setSizes({std::max(AttachPanelHeight, rowHeight), 100000});
}

// Returns the indexes in ascending order, which the removal relies on. Rows beyond the end of
// AttachList are left out, so callers can index the vector with the result.
std::vector<int> TEditorAttachPanel::selectedAttachments()
{
    std::vector<int> out;
    for (int i = 0; i < lvAttach->count(); ++i)
        if (lvAttach->item(i)->isSelected() && static_cast<std::size_t>(i) < m_host.editedMsg().AttachList.size())
            out.push_back(i);
    return out;
}

void TEditorAttachPanel::showAttachPanel()
{
    // isVisibleTo is true for a shown panel even while the window itself is still hidden.
    // Returning here also keeps the height the user has given the panel.
    if (isVisibleTo(window()))
        return;
    setVisible(true);
    m_splitter->setSizes({minimumHeight(), 100000});
}

void TEditorAttachPanel::AddAttachmentFile(const std::filesystem::path& path)
{
    TAttachListEle e;
    e.SourcePath = orv::mime::AnsiFromPath(path);
    e.FileName = visibleName(orv::mime::AnsiFromPath(path.filename()));
    std::error_code ec;
    // A folder, a file gone or one that cannot be looked at counts 0 bytes, as a directory search would.
    const auto size = std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
    // Size is a 32-bit field, so a 3 GB file is recorded as 2147483647 instead of wrapping to a
    // negative number.
    e.Size = ec ? 0 : static_cast<std::int32_t>(std::min<std::uintmax_t>(size, INT32_MAX));
    // A file from disk has no part index. The open command recognises it by its absolute
    // SourcePath and uses PartIndex only for the other entries.
    e.PartIndex = -1;
    e.DeleteAfterUse = false;
    m_host.editedMsg().AttachList.push_back(e);
    showAttachPanel();
    addAttachItem(e);
}

void TEditorAttachPanel::addAttachItem(const TAttachListEle& e)
{
    // The name is filtered here too, because fillAttachList passes records that did not come
    // through AddAttachmentFile. Giving lvAttach as parent appends the row and hands its ownership
    // to the list.
    auto* row = new QListWidgetItem(fromWin1252(visibleName(e.FileName) + " (" + FormatByteSize(e.Size) + ")"), lvAttach);
    row->setIcon(m_iconList.icon(GetAttachIconIndex(e, m_iconList, m_iconCache, m_fixedIcons)));
}

void TEditorAttachPanel::mnvcInsertAttachmentClick()
{
    const QStringList files = ChooseAttachFiles(window());
    if (files.isEmpty())
        return;
    {
        HourglassCursor hourglass;
        for (const QString& f : files) {
            const std::filesystem::path path(QFile::encodeName(f).toStdString());
            // The record keeps paths as Windows-1252 text: a name that text cannot hold would name
            // another file, or none, when the message is sent.
            if (orv::mime::PathFromAnsi(orv::mime::AnsiFromPath(path)) != path) {
                AppMessageBox("Impossibile allegare il file \"" + orv::mime::AnsiFromPath(path) +
                                  "\": il suo nome contiene caratteri non supportati.",
                              MsgBoxFlags::Error, window());
                // Only this file is skipped; the rest of the choice is still attached.
                continue;
            }
            AddAttachmentFile(path);
        }
    }
    // An empty list at this point means that every chosen file was refused, so there is nothing to
    // report or select.
    if (lvAttach->count() == 0)
        return;
    emit changed();
    // The last row becomes both current and the only one selected, since popmnAttachOpenClick
    // wants an item that is both.
    lvAttach->clearSelection();
    QListWidgetItem* last = lvAttach->item(lvAttach->count() - 1);
    lvAttach->setCurrentItem(last);
    last->setSelected(true);
    lvAttach->scrollToItem(last);
    lvAttach->setFocus(Qt::OtherFocusReason);
}

void TEditorAttachPanel::PopupMenuAttachPopup()
{
    const bool any = !lvAttach->selectedItems().isEmpty();
    const bool viewer = readOnly();
    m_host.enableItem(popmnAttachOpen, any);
    if (viewer) {
        m_host.enableItem(popmnAttachSave, any);
        popmnAttachSave->setVisible(true);
        popmnAttachSaveAll->setVisible(true);
        // This depends on the number of rows, not on the selection, so everything can be saved
        // with nothing selected.
        m_host.enableItem(popmnAttachSaveAll, lvAttach->count() > 0);
        popmnAttachElimina->setVisible(false);
    } else {
        popmnAttachSave->setVisible(false);
        popmnAttachSaveAll->setVisible(false);
        popmnAttachElimina->setVisible(true);
        m_host.enableItem(popmnAttachElimina, any);
    }
}

void TEditorAttachPanel::popmnAttachOpenClick()
{
    QListWidgetItem* current = lvAttach->currentItem();
    // An item can stay current after Ctrl+click has deselected it; then nothing is opened. With
    // several selected, only the current one is.
    if (!current || !current->isSelected())
        return;
    const int index = lvAttach->row(current);
    if (index < 0 || static_cast<std::size_t>(index) >= m_host.editedMsg().AttachList.size())
        return;
    TMySQLClient* conn = SharedMySQLClient();
    if (readOnly()) {
        // The callback lets the call ask for a file name through the same replaceable chooser as
        // the save command. A true result has the rows rebuilt from the record.
        if (OpenMsgAttachment(conn, index, m_host.editedMsg(), window(),
                              [this](const QString& proposed) { return ChooseAttachSaveFile(window(), proposed); }))
            fillAttachList();
        return;
    }
    // A copy, so the entry stays valid even if the list changes while it is being opened.
    const TAttachListEle e = m_host.editedMsg().AttachList[static_cast<std::size_t>(index)];
    if (orv::mime::PathFromAnsi(e.SourcePath).is_absolute()) {
        ShellOpenFile(orv::mime::PathFromAnsi(e.SourcePath), window());
        return;
    }
    TBFSMsg rec = m_host.storedRecordForAttachments();
    (void)OpenStoredAttachment(conn, e.FileName, e.PartIndex, rec, window());
}

void TEditorAttachPanel::lvAttachDblClick() { popmnAttachOpenClick(); }

bool TEditorAttachPanel::lvAttachKeyDown(int key)
{
    // Qt reports the main key as Return and the keypad's as Enter. The key counts as used even
    // when nothing could be opened.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        popmnAttachOpenClick();
        return true;
    }
    if (key == Qt::Key_Delete && !readOnly()) {
        popmnAttachEliminaClick();
        return true;
    }
    return false;
}

void TEditorAttachPanel::popmnAttachEliminaClick()
{
    // Tested again here because the menu does not pass through the key handler's check.
    if (readOnly())
        return;
    const std::vector<int> selected = selectedAttachments();
    if (selected.empty())
        return;
    const AnsiString question = AnsiString("Confermare rimozione ") +
                                (selected.size() == 1 ? "dell'allegato selezionato" : "degli allegati selezionati") + "?";
    if (AppMessageBox(question, MsgBoxFlags::YesNo, window()) != MsgBoxAnswer::IDYES)
        return;
    TAttachList& attachments = m_host.editedMsg().AttachList;
    // Erasing from the highest index down keeps the remaining ones valid: for {1, 3}, entry 3 goes
    // first and 1 is still in place. The other way round, old entry 3 would have moved to 2.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        attachments.erase(attachments.begin() + *it);
    fillAttachList();
    if (attachments.empty()) {
        setVisible(false);
        emit emptied();
    }
    emit changed();
}

void TEditorAttachPanel::popmnAttachSaveClick()
{
    const std::vector<int> selected = selectedAttachments();
    if (selected.empty())
        return;
    TMySQLClient* conn = SharedMySQLClient();
    // Several attachments go to SaveMsgAttachments together; a single one lets the user choose the
    // file name below.
    if (selected.size() > 1) {
        SaveMsgAttachments(conn, selected, m_host.editedMsg(), window());
        return;
    }
    const TBFSMsg& msg = m_host.editedMsg();
    const TAttachListEle& e = msg.AttachList[static_cast<std::size_t>(selected.front())];
    const QString file = ChooseAttachSaveFile(window(), fromWin1252(AttachmentFileName(e.FileName)));
    if (file.isEmpty())
        return;
    (void)SaveMailAttachment(conn, msg.ID, selected.front(), toWin1252(file), window(), msg.Msg);
}

void TEditorAttachPanel::popmnAttachSaveAllClick()
{
    std::vector<int> all(m_host.editedMsg().AttachList.size());
    // Builds the selection that stands for the whole list: three attachments give 0, 1, 2.
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int>(i);
    if (!all.empty())
        SaveMsgAttachments(SharedMySQLClient(), all, m_host.editedMsg(), window());
}
