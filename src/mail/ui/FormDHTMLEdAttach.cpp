// The e-mail editor's attachment list: adding files, opening, saving and removing attachments.

#include "FormDHTMLEd.h"

#include "AppMessageBox.h"
#include "BXOVEdit.h"
#include "FileIcons.h"
#include "HourglassCursor.h"
#include "MailBodies.h"
#include "MimeFiles.h"
#include "MsgAttachments.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"
#include "TextQt.h"
#include "HtmlEditControl.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>

#include <algorithm>
#include <system_error>

using orv::text::fromWin1252;
using orv::text::toWin1252;

std::function<QStringList(QWidget* owner)> TFrmDHTMLEd::ChooseAttachFiles = [](QWidget* owner) {
    return QFileDialog::getOpenFileNames(owner, QStringLiteral("Inserisci allegato"), {},
                                         QStringLiteral("Tutti i file (*)"));
};

std::function<QString(QWidget* owner, const QString& proposed)> TFrmDHTMLEd::ChooseAttachSaveFile =
    [](QWidget* owner, const QString& proposed) { return QFileDialog::getSaveFileName(owner, {}, proposed); };

namespace {

// The name shown for an attachment: no control character may break the list's line.
AnsiString visibleName(std::string_view name)
{
    AnsiString out;
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            out += c;
    return out;
}

} // namespace

void TFrmDHTMLEd::wireAttachments()
{
    PopupMenuAttach = new QMenu(this);
    PopupMenuAttach->setObjectName(QStringLiteral("PopupMenuAttach"));
    const auto item = [this](const char* name, const QString& text, void (TFrmDHTMLEd::*command)()) {
        QAction* a = PopupMenuAttach->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connectItem(a, [this, command] { (this->*command)(); });
        return a;
    };
    popmnAttachOpen = item("popmnAttachOpen", QStringLiteral("&Apri"), &TFrmDHTMLEd::popmnAttachOpenClick);
    popmnAttachSave = item("popmnAttachSave", QStringLiteral("&Salva"), &TFrmDHTMLEd::popmnAttachSaveClick);
    popmnAttachSaveAll = item("popmnAttachSaveAll", QStringLiteral("Salva &tutti"), &TFrmDHTMLEd::popmnAttachSaveAllClick);
    popmnAttachElimina = item("popmnAttachElimina", QStringLiteral("&Elimina"), &TFrmDHTMLEd::popmnAttachEliminaClick);
    lvAttach->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvAttach, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenuAttachPopup();
        PopupMenuAttach->popup(lvAttach->viewport()->mapToGlobal(at));
    });
    connect(lvAttach, &QListWidget::itemDoubleClicked, this, [this] { lvAttachDblClick(); });
    lvAttach->installEventFilter(this);
    connectItem(mnvcInsertAttachment, [this] { mnvcInsertAttachmentClick(); });
    connectItem(btTBAttach, [this] { mnvcInsertAttachmentClick(); });
    connectItem(mnvcFileSaveAttach, [this] { popmnAttachSaveClick(); });
}

std::vector<int> TFrmDHTMLEd::selectedAttachments() const
{
    std::vector<int> out;
    for (int i = 0; i < lvAttach->count(); ++i)
        if (lvAttach->item(i)->isSelected() && static_cast<std::size_t>(i) < EditMsg.AttachList.size())
            out.push_back(i);
    return out;
}

void TFrmDHTMLEd::showAttachPanel()
{
    if (pnAttachment->isVisibleTo(this))
        return;
    pnAttachment->setVisible(true);
    SplitterAttach->setSizes({pnAttachment->minimumHeight(), 100000});
}

void TFrmDHTMLEd::AddAttachmentFile(const std::filesystem::path& path)
{
    TAttachListEle e;
    e.SourcePath = orv::mime::AnsiFromPath(path);
    e.FileName = visibleName(orv::mime::AnsiFromPath(path.filename()));
    std::error_code ec;
    // A folder, a file gone or one that cannot be looked at counts 0 bytes, as a directory search would.
    const auto size = std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
    e.Size = ec ? 0 : static_cast<std::int32_t>(std::min<std::uintmax_t>(size, INT32_MAX));
    e.PartIndex = -1;
    e.DeleteAfterUse = false;
    EditMsg.AttachList.push_back(e);
    showAttachPanel();
    addAttachItem(e);
}

void TFrmDHTMLEd::addAttachItem(const TAttachListEle& e)
{
    auto* row = new QListWidgetItem(fromWin1252(visibleName(e.FileName) + " (" + FormatByteSize(e.Size) + ")"), lvAttach);
    row->setIcon(m_iconList.icon(GetAttachIconIndex(e, m_iconList, m_iconCache, m_fixedIcons)));
}

void TFrmDHTMLEd::mnvcInsertAttachmentClick()
{
    const QStringList files = ChooseAttachFiles(this);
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
                              MsgBoxFlags::Error, this);
                continue;
            }
            AddAttachmentFile(path);
        }
    }
    if (lvAttach->count() == 0)
        return;
    Modified = true;
    lvAttach->clearSelection();
    QListWidgetItem* last = lvAttach->item(lvAttach->count() - 1);
    lvAttach->setCurrentItem(last);
    last->setSelected(true);
    lvAttach->scrollToItem(last);
    lvAttach->setFocus(Qt::OtherFocusReason);
}

void TFrmDHTMLEd::PopupMenuAttachPopup()
{
    const bool any = !lvAttach->selectedItems().isEmpty();
    const bool viewer = readOnly();
    enableItem(popmnAttachOpen, any);
    if (viewer) {
        enableItem(popmnAttachSave, any);
        popmnAttachSave->setVisible(true);
        popmnAttachSaveAll->setVisible(true);
        enableItem(popmnAttachSaveAll, lvAttach->count() > 0);
        popmnAttachElimina->setVisible(false);
    } else {
        popmnAttachSave->setVisible(false);
        popmnAttachSaveAll->setVisible(false);
        popmnAttachElimina->setVisible(true);
        enableItem(popmnAttachElimina, any);
    }
}

TBFSMsg TFrmDHTMLEd::storedRecordForAttachments() const
{
    if (Opened == 1 || SourceIDMsg <= 0) {
        TBFSMsg rec = EditMsg;
        if (Opened == 0 && !SourceMailText.empty())
            rec.Msg = SourceMailText;
        return rec;
    }
    TBFSMsg rec = EditMsg;   // a forwarded message: its attachments are read from the source message
    rec.ID = SourceIDMsg;
    return rec;
}

void TFrmDHTMLEd::popmnAttachOpenClick()
{
    QListWidgetItem* current = lvAttach->currentItem();
    if (!current || !current->isSelected())
        return;
    const int index = lvAttach->row(current);
    if (index < 0 || static_cast<std::size_t>(index) >= EditMsg.AttachList.size())
        return;
    TMySQLClient* conn = SharedMySQLClient();
    if (readOnly()) {
        if (OpenMsgAttachment(conn, index, EditMsg, this,
                              [this](const QString& proposed) { return ChooseAttachSaveFile(this, proposed); }))
            fillAttachList();
        return;
    }
    const TAttachListEle e = EditMsg.AttachList[static_cast<std::size_t>(index)];
    if (orv::mime::PathFromAnsi(e.SourcePath).is_absolute()) {
        ShellOpenFile(orv::mime::PathFromAnsi(e.SourcePath), this);
        return;
    }
    TBFSMsg rec = storedRecordForAttachments();
    (void)OpenStoredAttachment(conn, e.FileName, e.PartIndex, rec, this);
}

void TFrmDHTMLEd::lvAttachDblClick() { popmnAttachOpenClick(); }

bool TFrmDHTMLEd::lvAttachKeyDown(int key)
{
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

void TFrmDHTMLEd::popmnAttachEliminaClick()
{
    if (readOnly())
        return;
    const std::vector<int> selected = selectedAttachments();
    if (selected.empty())
        return;
    const AnsiString question = AnsiString("Confermare rimozione ") +
                                (selected.size() == 1 ? "dell'allegato selezionato" : "degli allegati selezionati") + "?";
    if (AppMessageBox(question, MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        EditMsg.AttachList.erase(EditMsg.AttachList.begin() + *it);
    fillAttachList();
    if (EditMsg.AttachList.empty()) {
        pnAttachment->setVisible(false);
        DHTMLEdit1->setFocus(Qt::OtherFocusReason);
    }
    Modified = true;
}

void TFrmDHTMLEd::popmnAttachSaveClick()
{
    const std::vector<int> selected = selectedAttachments();
    if (selected.empty())
        return;
    TMySQLClient* conn = SharedMySQLClient();
    if (selected.size() > 1) {
        SaveMsgAttachments(conn, selected, EditMsg, this);
        return;
    }
    const TAttachListEle& e = EditMsg.AttachList[static_cast<std::size_t>(selected.front())];
    const QString file = ChooseAttachSaveFile(this, fromWin1252(AttachmentFileName(e.FileName)));
    if (file.isEmpty())
        return;
    (void)SaveMailAttachment(conn, EditMsg.ID, selected.front(), toWin1252(file), this, EditMsg.Msg);
}

void TFrmDHTMLEd::popmnAttachSaveAllClick()
{
    std::vector<int> all(EditMsg.AttachList.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int>(i);
    if (!all.empty())
        SaveMsgAttachments(SharedMySQLClient(), all, EditMsg, this);
}
