// The preview of TFrmMain: the current message's header, its HTML body or fax pages, its
// attachments and the commands it offers. Kept apart from FormMain.cpp, which holds the start and
// the list, so that the two grow without touching each other.

#include "FormMain.h"

#include "Accounts.h"
#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "AppServices.h"
#include "BXDialogs.h"
#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "FaxAttach.h"
#include "FaxAttachFiles.h"
#include "FaxPageOps.h"
#include "FolderTree.h"
#include "FolderTreeView.h"
#include "HourglassCursor.h"
#include "HtmlDocCharsets.h"
#include "HtmlEditCommands.h"
#include "KeptStatus.h"
#include "RemoteContentBar.h"
#include "IdMessage.h"
#include "MailBodies.h"
#include "MainViews.h"
#include "MsgAttachments.h"
#include "MessageRow.h"
#include "MimeFiles.h"
#include "MsgFaxPages.h"
#include "MsgListModel.h"
#include "MySqlLayer.h"
#include "Permissions.h"
#include "SharedHelpers.h"
#include "TextQt.h"
#include "WebEngineHtmlEditControl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace orv::mainwin;
using orv::services::appServices;

namespace {

// Item heights of the page list at its design width.
constexpr int pageItemDesignHeight = 164;

// Draws the page list's items through the window, which owns the pages and their thumbnails.
class FaxPageDelegate : public QStyledItemDelegate {
public:
    FaxPageDelegate(QObject* parent, std::function<void(QPainter&, const QRect&, int, bool)> draw)
        : QStyledItemDelegate(parent), m_draw(std::move(draw))
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        orv::ui::runGuarded([&] {
            m_draw(*painter, option.rect, index.row(), (option.state & QStyle::State_Selected) != 0);
            return true;
        });
    }

private:
    std::function<void(QPainter&, const QRect&, int, bool)> m_draw;
};

char letterOf(const AnsiString& text)
{
    const AnsiString t = orv::chars::trim(text);
    return t.empty() ? ' ' : t.front();
}

} // namespace

std::function<orv::htmledit::HtmlEditControl*(QWidget*)> TFrmMain::MakeHtmlControl;

// --- Building -------------------------------------------------------------------------------------

void TFrmMain::buildPreview(QWidget* parent)
{
    auto* header = qobject_cast<QGridLayout*>(pnHeader->layout());
    const auto statusField = [this, header](QLineEdit*& field, const char* name, int row, bool maroon) {
        field = new QLineEdit(pnHeader);
        field->setObjectName(QString::fromLatin1(name));
        field->setReadOnly(true);
        field->setVisible(false);
        if (maroon) {
            QPalette palette = field->palette();
            palette.setColor(QPalette::Text, QColor(0x80, 0, 0));
            field->setPalette(palette);
        }
        header->addWidget(field, row, 2);
    };
    statusField(edHeaderFaxJobStatus, "edHeaderFaxJobStatus", 0, false);
    statusField(edHeaderFaxJobErrMsg, "edHeaderFaxJobErrMsg", 1, true);
    statusField(edHeaderFaxJobTTS, "edHeaderFaxJobTTS", 2, false);
    statusField(edHeaderFailed, "edHeaderFailed", 3, true);
    header->setColumnStretch(2, 1);

    SplitterAttach = new QSplitter(Qt::Horizontal, parent);
    SplitterAttach->setObjectName(QStringLiteral("SplitterAttach"));
    SplitterAttach->setChildrenCollapsible(false);
    static_cast<QVBoxLayout*>(parent->layout())->addWidget(SplitterAttach, 1);

    pnAttachment = new QWidget(SplitterAttach);
    pnAttachment->setObjectName(QStringLiteral("pnAttachment"));
    pnAttachment->setMinimumWidth(60);
    pnAttachment->setMaximumWidth(400);
    auto* attachLayout = new QVBoxLayout(pnAttachment);
    attachLayout->setContentsMargins(0, 0, 0, 0);
    lvAttach = new QListWidget(pnAttachment);
    lvAttach->setObjectName(QStringLiteral("lvAttach"));
    lvAttach->setAccessibleName(QStringLiteral("Allegati"));
    lvAttach->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvAttach->setContextMenuPolicy(Qt::CustomContextMenu);
    attachLayout->addWidget(lvAttach);
    SplitterFaxAttach = new QSplitter(Qt::Vertical, pnAttachment);
    SplitterFaxAttach->setObjectName(QStringLiteral("SplitterFaxAttach"));
    SplitterFaxAttach->setChildrenCollapsible(false);
    attachLayout->addWidget(SplitterFaxAttach);
    pnFaxPages = new QWidget(SplitterFaxAttach);
    pnFaxPages->setObjectName(QStringLiteral("pnFaxPages"));
    auto* pagesLayout = new QVBoxLayout(pnFaxPages);
    pagesLayout->setContentsMargins(0, 0, 0, 0);
    ListBoxFaxPages = new QListWidget(pnFaxPages);
    ListBoxFaxPages->setObjectName(QStringLiteral("ListBoxFaxPages"));
    ListBoxFaxPages->setAccessibleName(QStringLiteral("Pagine del fax"));
    ListBoxFaxPages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBoxFaxPages->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    ListBoxFaxPages->setItemDelegate(new FaxPageDelegate(ListBoxFaxPages, [this](QPainter& p, const QRect& r,
                                                                                  int index, bool selected) {
        drawFaxPageItem(p, r, index, selected);
    }));
    pagesLayout->addWidget(ListBoxFaxPages);
    pnFaxAttach = new QWidget(SplitterFaxAttach);
    pnFaxAttach->setObjectName(QStringLiteral("pnFaxAttach"));
    auto* faxAttachLayout = new QVBoxLayout(pnFaxAttach);
    faxAttachLayout->setContentsMargins(0, 0, 0, 0);
    lvFaxAttach = new QListWidget(pnFaxAttach);
    lvFaxAttach->setObjectName(QStringLiteral("lvFaxAttach"));
    lvFaxAttach->setAccessibleName(QStringLiteral("Documenti allegati al fax"));
    lvFaxAttach->setContextMenuPolicy(Qt::CustomContextMenu);
    faxAttachLayout->addWidget(lvFaxAttach);

    pnMsg = new QWidget(SplitterAttach);
    pnMsg->setObjectName(QStringLiteral("pnMsg"));
    auto* msgLayout = new QVBoxLayout(pnMsg);
    msgLayout->setContentsMargins(0, 0, 0, 0);
    msgLayout->setSpacing(0);
    const auto bar = orv::htmledit::makeRemoteContentBar(pnMsg);
    pnRemoteContent = bar.panel;
    btRemoteContent = bar.button;
    msgLayout->addWidget(pnRemoteContent);
    pnMsgPages = new QStackedWidget(pnMsg);
    pnMsgPages->setObjectName(QStringLiteral("pnMsgPages"));
    msgLayout->addWidget(pnMsgPages, 1);
    DHTMLEdit1 = MakeHtmlControl ? MakeHtmlControl(pnMsgPages) : new orv::htmledit::WebEngineHtmlEditControl(pnMsgPages);
    DHTMLEdit1->setObjectName(QStringLiteral("DHTMLEdit1"));
    DHTMLEdit1->setAccessibleName(QStringLiteral("Testo del messaggio"));
    pnMsgPages->addWidget(DHTMLEdit1);
    ScrollBoxFax = new QScrollArea(pnMsgPages);
    ScrollBoxFax->setObjectName(QStringLiteral("ScrollBoxFax"));
    ScrollBoxFax->setAccessibleName(QStringLiteral("Pagina del fax"));
    ScrollBoxFax->setFocusPolicy(Qt::StrongFocus);
    Image1 = new QLabel(ScrollBoxFax);
    Image1->setObjectName(QStringLiteral("Image1"));
    ScrollBoxFax->setWidget(Image1);
    pnMsgPages->addWidget(ScrollBoxFax);

    SplitterAttach->setStretchFactor(0, 0);
    SplitterAttach->setStretchFactor(1, 1);
    SplitterAttach->setSizes({150, 600});
    SplitterFaxAttach->setSizes({200, 100});
    pnAttachment->setVisible(false);
    m_attachFixedIcons = InitFileIconList(ImageListAttach);

    PopupMenuDHTMLEd = new QMenu(this);
    PopupMenuDHTMLEd->setObjectName(QStringLiteral("PopupMenuDHTMLEd"));
    const auto popItem = [](QMenu* menu, const char* name, const QString& text) {
        auto* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    popmnDHTMLEdApri = popItem(PopupMenuDHTMLEd, "popmnDHTMLEdApri", QStringLiteral("Apri"));
    PopupMenuDHTMLEd->addSeparator();
    popmnDHTMLEdCopy = popItem(PopupMenuDHTMLEd, "popmnDHTMLEdCopy", QStringLiteral("&Copia"));
    popmnDHTMLEdCopyURL = popItem(PopupMenuDHTMLEd, "popmnDHTMLEdCopyURL", QStringLiteral("Copia &url"));
    popmnDHTMLEdSelectAll = popItem(PopupMenuDHTMLEd, "popmnDHTMLEdSelectAll", QStringLiteral("&Seleziona tutto"));

    PopupMenuAttach = new QMenu(this);
    PopupMenuAttach->setObjectName(QStringLiteral("PopupMenuAttach"));
    popmnAttachOpen = popItem(PopupMenuAttach, "popmnAttachOpen", QStringLiteral("&Apri"));
    popmnAttachSave = popItem(PopupMenuAttach, "popmnAttachSave", QStringLiteral("&Salva"));
    popmnAttachSaveAll = popItem(PopupMenuAttach, "popmnAttachSaveAll", QStringLiteral("Salva &tutti"));

    PopupMenuFaxAttach = new QMenu(this);
    PopupMenuFaxAttach->setObjectName(QStringLiteral("PopupMenuFaxAttach"));
    popmnFaxAttachApri = popItem(PopupMenuFaxAttach, "popmnFaxAttachApri", QStringLiteral("&Apri"));
    popmnFaxAttachStampa = popItem(PopupMenuFaxAttach, "popmnFaxAttachStampa", QStringLiteral("Sta&mpa"));
    popmnFaxAttachSave = popItem(PopupMenuFaxAttach, "popmnFaxAttachSave", QStringLiteral("&Salva"));

    ChooseSaveFile = [this](const QString& proposed, const QString& defaultExt, const QString& filter) {
        TBXSaveDialog dialog(this);
        dialog.FileName = proposed;
        dialog.DefaultExt = defaultExt;
        dialog.Filter = filter;
        return dialog.Execute() ? dialog.FileName : QString();
    };
    wirePreview();
}

void TFrmMain::wirePreview()
{
    const auto guarded = [](auto f) { return orv::ui::guarded(std::move(f)); };
    connect(DHTMLEdit1, &orv::htmledit::HtmlEditControl::contextMenuRequested, this,
            [this](QPoint point) { orv::ui::runGuarded([&] { DHTMLEdit1ShowContextMenu(point); return true; }); });
    connect(DHTMLEdit1, &orv::htmledit::HtmlEditControl::remoteContentBlocked, this, [this] {
        if (pnMsgPages->currentWidget() == DHTMLEdit1 && !DHTMLEdit1->remoteContentAllowed())
            pnRemoteContent->setVisible(true);
    });
    connect(btRemoteContent, &QPushButton::clicked, this, guarded([this] { showRemoteContent(); }));
    connect(popmnDHTMLEdApri, &QAction::triggered, this, guarded([this] { grListMsgRowSelection(); }));
    connect(popmnDHTMLEdCopy, &QAction::triggered, this,
            guarded([this] { DHTMLEdit1->exec(orv::htmledit::cmdCopy); }));
    connect(popmnDHTMLEdCopyURL, &QAction::triggered, this, guarded([this] { popmnDHTMLEdCopyURLClick(); }));
    connect(popmnDHTMLEdSelectAll, &QAction::triggered, this,
            guarded([this] { DHTMLEdit1->exec(orv::htmledit::cmdSelectAll); }));

    connect(lvAttach, &QListWidget::itemActivated, this, guarded([this] { popmnAttachOpenClick(); }));
    connect(lvAttach, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const bool selected = !lvAttach->selectedItems().isEmpty();
        popmnAttachOpen->setEnabled(selected);
        popmnAttachSave->setEnabled(selected);
        PopupMenuAttach->popup(lvAttach->viewport()->mapToGlobal(at));
    });
    connect(popmnAttachOpen, &QAction::triggered, this, guarded([this] { popmnAttachOpenClick(); }));
    connect(popmnAttachSave, &QAction::triggered, this, guarded([this] { popmnAttachSaveClick(); }));
    connect(popmnAttachSaveAll, &QAction::triggered, this, guarded([this] { popmnAttachSaveAllClick(); }));

    connect(lvFaxAttach, &QListWidget::itemActivated, this, guarded([this] { lvFaxAttachDblClick(); }));
    connect(lvFaxAttach, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const bool selected = selectedFaxAttach() != nullptr;
        for (QAction* a : {popmnFaxAttachApri, popmnFaxAttachStampa, popmnFaxAttachSave})
            a->setEnabled(selected);
        PopupMenuFaxAttach->popup(lvFaxAttach->viewport()->mapToGlobal(at));
    });
    connect(popmnFaxAttachApri, &QAction::triggered, this, guarded([this] { lvFaxAttachDblClick(); }));
    connect(popmnFaxAttachStampa, &QAction::triggered, this, guarded([this] { popmnFaxAttachStampaClick(); }));
    connect(popmnFaxAttachSave, &QAction::triggered, this, guarded([this] { popmnFaxAttachSaveClick(); }));

    connect(ListBoxFaxPages, &QListWidget::currentRowChanged, this, guarded([this] { ListBoxFaxPagesClick(); }));
    connect(SplitterUpDown, &QSplitter::splitterMoved, this, guarded([this] { SplitterAttachMoved(); }));
    connect(SplitterAttach, &QSplitter::splitterMoved, this, guarded([this] { SplitterAttachMoved(); }));
    // A width change of the page list from anywhere (the window, the tree's splitter), the fax
    // area's keys and a press on its page reach eventFilter through the filter on the application.
}

// --- The current message ----------------------------------------------------------------------------

void TFrmMain::clearPreview()
{
    const TListWork work(*this);
    for (QLineEdit* e : {edHeaderFrom, edHeaderTo, edHeaderSubject, edHeaderLumaqPra})
        e->clear();
    for (QLineEdit* e : {edHeaderFaxJobStatus, edHeaderFaxJobErrMsg, edHeaderFaxJobTTS, edHeaderFailed}) {
        e->clear();
        e->setVisible(false);
    }
    lvAttach->clear();
    lvFaxAttach->clear();
    {
        const QSignalBlocker block(ListBoxFaxPages);
        ListBoxFaxPages->clear();
    }
    pnAttachment->setVisible(false);
    showHtmlArea();
    pnRemoteContent->setVisible(false);
    DHTMLEdit1->newDocument();
    DHTMLEdit1->setBrowseMode(true);
}

void TFrmMain::forgetCurrentMsg()
{
    orv::fax::FreeTiffImg(m_faxDoc);
    orv::fax::FreeTiffImg(m_faxCover);
    m_faxPages.clear();
    m_faxLoaded = false;
    {
        const QSignalBlocker block(ListBoxFaxPages);
        ListBoxFaxPages->clear();
    }
    renderFaxPage(-1);
    ClearBFSMsg(m_curMsg);
    m_idMsg.reset();
}

void TFrmMain::showHtmlArea()
{
    pnMsgPages->setCurrentWidget(DHTMLEdit1);
}

void TFrmMain::showFaxArea()
{
    pnRemoteContent->setVisible(false);
    pnMsgPages->setCurrentWidget(ScrollBoxFax);
    ScrollBoxFax->horizontalScrollBar()->setValue(0);
    ScrollBoxFax->verticalScrollBar()->setValue(0);
}

void TFrmMain::LoadCurrentMsg(int MsgID)
{
    orv::fax::FreeTiffImg(m_faxDoc);
    orv::fax::FreeTiffImg(m_faxCover);
    m_faxPages.clear();
    m_faxLoaded = false;
    m_zoom = 1.0;
    {
        const QSignalBlocker block(ListBoxFaxPages);
        ListBoxFaxPages->clear();
    }
    TMySQLClient* conn = SharedMySQLClient();
    std::int32_t folder = 0;
    ClearBFSMsg(m_curMsg);
    if (conn)
        LeggiBFSMsg(conn, MsgID, m_curMsg, folder);
    if (m_curMsg.MsgTipo != "F" || (m_curMsg.IDFax <= 0 && m_curMsg.IDFaxCover <= 0)) {
        showHtmlArea();
        return;
    }
    showFaxArea();
    orv::fax::LoadMsgFaxTIFF(conn, m_curMsg, m_faxDoc, m_faxCover, m_faxPages);
    m_faxLoaded = !m_faxPages.empty();
    if (m_faxLoaded)
        renderFaxPage(m_curMsg.FaxPages > 0 ? m_curMsg.CoverPages : 0);
    else
        renderFaxPage(-1);
}

// Page `index` into the fax area at the current zoom; false (both pictures emptied) when it cannot
// be shown. A negative index empties the area.
void TFrmMain::renderFaxPage(int index)
{
    m_image1 = QImage();
    bool shown = false;
    if (index >= 0 && static_cast<std::size_t>(index) < m_faxPages.size()) {
        int width = 0;
        int height = 0;
        double aspect = 1.0;
        try {
            if (orv::fax::RenderFaxPage(m_faxDoc, m_faxCover, m_faxPages, index, m_image2, nullptr, width, height,
                                        aspect)) {
                orv::fax::StretchPageToImage(m_image2, m_image1, m_zoom, 0.5, aspect,
                                             m_faxPages[static_cast<std::size_t>(index)].Rotation);
                shown = !m_image1.isNull();
            }
        } catch (const EOrvanto&) {
            shown = false;
        }
    }
    if (!shown) {
        m_image1 = QImage();
        m_image2 = QImage();
    }
    Image1->setPixmap(shown ? QPixmap::fromImage(m_image1) : QPixmap());
    Image1->adjustSize();
    m_faxShown = shown;
}

int TFrmMain::GetCurrentFaxPage() const
{
    if (!ListBoxFaxPages || ListBoxFaxPages->count() == 0)
        return 0;
    return std::max(0, ListBoxFaxPages->currentRow());
}

TPreviewCommandInput TFrmMain::previewCommandInput(const TArIDMsgEle& ele)
{
    TPreviewCommandInput in;
    in.MsgTipo = ele.MsgTipo;
    in.NodeKind = m_listKind;
    in.LumaqActive = m_lumaqActive;
    const orv::services::TService opener = MsgOpenService(ele.MsgTipo);
    in.OpenerInstalled = opener != orv::services::TService::None && orv::services::hasService(opener);
    in.ReadDenied = ele.ReadDenied;
    in.HasRecords = grListMsg->RecordCount() > 0;
    const int selected = grListMsg->GetSelectedCount();
    in.SelectedRows = selected > 0 ? selected : 1;
    return in;
}

void TFrmMain::ShowMsgPreview(int Row)
{
    const TListWork work(*this);
    if (!rowRead(Row) || static_cast<std::size_t>(Row) > m_msgList.size())
        return;
    TMySQLClient* conn = SharedMySQLClient();
    if (!m_msgList[static_cast<std::size_t>(Row - 1)].Loaded && conn)
        LoadIDMsgEle(conn, Row, m_msgList, computeListRights(), m_listKind == NodeKindCase);
    m_previewRow = Row;
    TPreviewCommandInput in = previewCommandInput(m_msgList[static_cast<std::size_t>(Row - 1)]);
    if (in.ReadDenied) {
        applyStates(PreviewCommandStates(in));
        clearPreview();
        return;
    }

    HourglassCursor hourglass;
    LoadCurrentMsg(m_msgList[static_cast<std::size_t>(Row - 1)].ID);
    // The row's element may have moved while the message was read: take it again.
    TArIDMsgEle& ele = m_msgList[static_cast<std::size_t>(Row - 1)];
    if (m_curMsg.MsgTipo.empty()) {
        // Deleted meanwhile: its row says so at the next paint.
        in.MsgTipo = '\0';
        applyStates(PreviewCommandStates(in));
        clearPreview();
        return;
    }
    const char kind = m_curMsg.MsgTipo.front();
    in.MsgTipo = kind;
    in.RecvdSent = letterOf(m_curMsg.RecvdSent);
    in.TipoJobTTS = m_curMsg.TipoJobTTS;

    // The body.
    AnsiString to = m_curMsg.MsgTo;
    if (kind == 'F' || kind == 'S')
        to = FormatNumberWithName(m_curMsg.MsgTo, m_curMsg.MsgBCc);
    AnsiString subject = m_curMsg.MsgSubject;
    pnRemoteContent->setVisible(false);
    if (kind == 'B' || kind == 'P' || kind == 'S' || kind == 'U') {
        if (kind == 'B' || kind == 'P') {
            if (!m_backspaceHeld) {
                const AnsiString rowPriority = orv::chars::trim(m_curMsg.Priority);
                m_idMsg = std::make_unique<TIdMessage>();
                AnsiString tidyError;
                const bool hasSource = !m_curMsg.Msg.empty() || !m_curMsg.MsgRawBody.empty();
                DecodeMailBody(*m_idMsg, m_curMsg, tidyError);
                // A source that does not decode leaves the model empty.
                const bool decoded = !hasSource || m_idMsg->RawHeaders.Count() > 0 || m_idMsg->Parts.Count() > 0 ||
                                     !m_idMsg->Body.empty();
                const AnsiString decodedPriority = orv::chars::trim(m_curMsg.Priority);
                if (decoded && conn && rowPriority != decodedPriority)
                    orv::store::storeMessagePriority(conn, m_curMsg.ID, decodedPriority);
                if (!decoded)
                    tidyError = "Impossibile decodificare il testo del messaggio selezionato.";
                if (!tidyError.empty())
                    AppMessageBox(tidyError, MsgBoxFlags::Error, this);
            }
        } else {
            SMSTextToBody(m_curMsg);
        }
        if (!m_curMsg.HtmlBody.empty())
            SetDHTMLDocument(*DHTMLEdit1, m_curMsg.HtmlBody, m_curMsg.CharSet);
        else if (!m_curMsg.TextBody.empty())
            SetPlainTextAsHTML(*DHTMLEdit1, m_curMsg.TextBody, m_curMsg.CharSet);
        else
            DHTMLEdit1->newDocument();
        DHTMLEdit1->setBrowseMode(true);
    }

    // Lists and status fields start empty.
    lvAttach->clear();
    lvFaxAttach->clear();
    for (QLineEdit* e : {edHeaderFaxJobStatus, edHeaderFaxJobErrMsg, edHeaderFaxJobTTS, edHeaderFailed}) {
        e->clear();
        e->setVisible(false);
    }

    // The panel on the left.
    if (m_curMsg.AttachList.empty()) {
        pnAttachment->setVisible(false);
        if (kind == 'F') {
            const int pages = m_curMsg.FaxPages;
            const int covers = m_curMsg.CoverPages;
            m_curMsg.FaxAttach = FaxAttachFromText(m_curMsg.Attachments);
            const bool hasDocs = !m_curMsg.FaxAttach.empty();
            int docPages = 0;
            for (const TFaxAttach& a : m_curMsg.FaxAttach)
                docPages += std::max(0, a.NumPages);
            const int total = pages + covers;
            lvAttach->setVisible(false);
            pnFaxAttach->setVisible(hasDocs);
            if (hasDocs) {
                for (std::size_t i = 0; i < m_curMsg.FaxAttach.size(); ++i) {
                    const TFaxAttach& a = m_curMsg.FaxAttach[i];
                    auto* item = new QListWidgetItem(orv::text::fromWin1252(AnsiString(orv::mime::LastName(a.FileName))), lvFaxAttach);
                    item->setData(Qt::UserRole, static_cast<int>(i));
                    item->setIcon(ImageListAttach.icon(
                        GetFileIconIndex(a.FileName, ImageListAttach, m_attachIconCache, m_attachFixedIcons)));
                }
                if (total < 2)
                    SplitterFaxAttach->setSizes({0, 1});
                else
                    SplitterFaxAttach->setSizes(
                        {std::max(1, pnAttachment->height() - (pnAttachment->height() / 2 - 30)),
                         std::max(1, pnAttachment->height() / 2 - 30)});
            }
            subject = FaxPreviewSubject(pages, covers, hasDocs, docPages, m_curMsg.MsgSubject);
            pnFaxPages->setVisible(total >= 2);
            if (total >= 2) {
                const QSignalBlocker block(ListBoxFaxPages);
                ListBoxFaxPages->clear();
                for (const AnsiString& caption : FaxPageCaptions(covers, pages))
                    ListBoxFaxPages->addItem(orv::text::fromWin1252(caption));
                ResetFaxThumbnails();
                const int first = pages > 0 ? covers : 0;
                ListBoxFaxPages->setCurrentRow(std::min(first, ListBoxFaxPages->count() - 1));
                ListBoxFaxPages->scrollToItem(ListBoxFaxPages->currentItem(), QAbstractItemView::PositionAtTop);
            }
            pnAttachment->setVisible(hasDocs || total >= 2);
        }
    } else {
        lvAttach->setVisible(true);
        pnFaxPages->setVisible(false);
        pnFaxAttach->setVisible(false);
        for (const TAttachListEle& a : m_curMsg.AttachList) {
            auto* item = new QListWidgetItem(orv::text::fromWin1252(a.FileName + " (" + FormatByteSize(a.Size) + ")"), lvAttach);
            item->setIcon(ImageListAttach.icon(
                GetAttachIconIndex(a, ImageListAttach, m_attachIconCache, m_attachFixedIcons)));
        }
        pnAttachment->setVisible(true);
    }

    // Status lines of a fax or SMS.
    const auto showStatus = [](QLineEdit* field, const AnsiString& text) {
        if (text.empty())
            return;
        field->setText(orv::text::fromWin1252(text));
        field->setCursorPosition(0);
        field->setVisible(true);
    };
    if (kind == 'S' && ele.Failed)
        showStatus(edHeaderFailed, "Invio SMS fallito: riprovare ad inviare o eliminare");
    if (kind == 'F') {
        const char status = m_curMsg.JobStatus.empty() ? ' ' : m_curMsg.JobStatus.front();
        showStatus(edHeaderFaxJobStatus, FaxJobStatusLine(status, m_curMsg.JobTotDials));
        if (status == 'P' && !ele.Failed)
            showStatus(edHeaderFaxJobTTS, FaxSendWindowText(m_curMsg.TipoJobTTS, m_curMsg.JobTTS1, m_curMsg.JobTTS2,
                                                            m_curMsg.JobTTS3, m_curMsg.JobTTS4));
        if (status != 'R' && !m_curMsg.JobErrMsg.empty())
            showStatus(edHeaderFaxJobErrMsg, FaxErrorText(m_curMsg.JobErrMsg));
        if (ele.Failed)
            showStatus(edHeaderFailed, "Invio fax fallito: riprovare ad inviare o eliminare");
    }

    // Header.
    edHeaderFrom->setText(orv::text::fromWin1252(m_curMsg.MsgFromEx.empty() ? m_curMsg.MsgFrom : m_curMsg.MsgFromEx));
    edHeaderTo->setText(orv::text::fromWin1252(PreviewToText(to)));
    const bool trashed = m_listKind != FolderKindTrash && ele.InTrash;
    const QString prefix = trashed ? orv::text::fromWin1252(TrashedSubjectPrefix) : QString();
    if (!m_curMsg.SubjectUtf8.empty() && kind != 'F') {
        SetEditTextCharset(*edHeaderSubject, m_curMsg.SubjectUtf8, "UTF-8");
        edHeaderSubject->setText(prefix + edHeaderSubject->text());
    } else {
        edHeaderSubject->setText(prefix + orv::text::fromWin1252(subject));
    }
    for (QLineEdit* e : {edHeaderFrom, edHeaderTo, edHeaderSubject})
        e->setCursorPosition(0);

    // The case-file line.
    if (m_lumaqActive) {
        if (m_listKind == NodeKindCase) {
            lbHeaderLumaqPra->setText(QStringLiteral("Cartella:"));
            const int folder = conn ? orv::store::messageFolder(conn, m_curMsg.ID) : 0;
            edHeaderLumaqPra->setText(conn ? orv::text::fromWin1252(GetFolderPath(conn, folder)) : QString());
        } else {
            lbHeaderLumaqPra->setText(QStringLiteral("Pratica LQ:"));
            AnsiString text;
            AnsiString iddb;
            AnsiString dcmid;
            auto* link = appServices().CaseFileLink;
            if (link && !m_curMsg.LumaqIDLQ.empty() && link->SplitDocLinkID(m_curMsg.LumaqIDLQ, iddb, dcmid))
                text = link->GetMsgLinkText(iddb, dcmid);
            else if (m_curMsg.LumaqIDLQ.empty() && !m_curMsg.LumaqIDDB.empty() && !m_curMsg.LumaqIDPra.empty())
                text = "<collegamento con Lumaq da convertire dal menu Strumenti - Aggiorna collegamenti pratiche LQ>";
            edHeaderLumaqPra->setText(orv::text::fromWin1252(text));
        }
        edHeaderLumaqPra->setCursorPosition(0);
    }

    // Rights on the message's account.
    if (CurrUserHasPermRows && m_listKind != NodeKindCase && conn) {
        in.RightsInForce = true;
        const TDataNode* node = selectedNode();
        const TArPermessiCartelleEle* record = node && node->Permessi ? &*node->Permessi : nullptr;
        const AnsiString msgKind(1, kind);
        TArPermessiAccountEle rights;
        CalcolaPermessiAccount(record, msgKind, m_curMsg.IDAccount, rights);
        ele.ReadDenied = !rights.Lettura;
        ele.ModifyDenied = !rights.Modifica;
        ele.DeleteDenied = !rights.Eliminazione;
        ele.RightsKnown = true;
        in.Read = rights.Lettura;
        in.Modify = rights.Modifica;
        in.Delete = rights.Eliminazione;
        TArPermessiCartelleEle outbox;
        const bool hasOutbox = LeggiPermessiInUscita(conn, treeCartelle, outbox);
        TArPermessiAccountEle outRights;
        CalcolaPermessiAccount(hasOutbox ? &outbox : nullptr, msgKind, m_curMsg.IDAccount, outRights);
        in.OutboxCreate = outRights.Creazione;
        in.SendingAccount = GetSendingAccount(conn, kind, m_curMsg.ID, m_curMsg.IDAccount, m_listKind,
                                              GetSelectedAccountFolder(treeCartelle));
        if (in.SendingAccount == m_curMsg.IDAccount) {
            in.SendingAccountCreate = in.OutboxCreate;
        } else if (in.SendingAccount > 0) {
            TArPermessiAccountEle sendRights;
            CalcolaPermessiAccount(hasOutbox ? &outbox : nullptr, msgKind, in.SendingAccount, sendRights);
            in.SendingAccountCreate = sendRights.Creazione;
        }
    }
    applyStates(PreviewCommandStates(in));
    if (MsgListHooks.ShowMsgPreview)
        MsgListHooks.ShowMsgPreview(Row);
}

void TFrmMain::showRemoteContent()
{
    pnRemoteContent->setVisible(false);
    if (m_curMsg.HtmlBody.empty())
        return;
    // For this message only: the next one loads with remote content blocked again.
    SetDHTMLDocument(*DHTMLEdit1, m_curMsg.HtmlBody, m_curMsg.CharSet, true);
    DHTMLEdit1->setBrowseMode(true);
}

// --- Fax pages ------------------------------------------------------------------------------------

void TFrmMain::ResetFaxThumbnails()
{
    for (orv::fax::TArFaxPagesEle& page : m_faxPages)
        page.Thumbnail = QImage();
    const int width = ListBoxFaxPages->viewport()->width();
    const int height = width > 0 ? FaxPageItemHeight(width) : pageItemDesignHeight;
    for (int i = 0; i < ListBoxFaxPages->count(); ++i)
        ListBoxFaxPages->item(i)->setSizeHint(QSize(std::max(1, width), height));
    ListBoxFaxPages->viewport()->update();
}

void TFrmMain::SplitterAttachMoved()
{
    if (m_faxPages.size() >= 2)
        ResetFaxThumbnails();
}

void TFrmMain::ListBoxFaxPagesClick()
{
    const int index = ListBoxFaxPages->currentRow();
    if (!m_faxLoaded || index < 0)
        return;
    HourglassCursor hourglass;
    ScrollBoxFax->horizontalScrollBar()->setValue(0);
    ScrollBoxFax->verticalScrollBar()->setValue(0);
    renderFaxPage(index);
    if (QListWidgetItem* item = ListBoxFaxPages->item(index);
        item && item->sizeHint().height() >= ListBoxFaxPages->viewport()->height())
        ListBoxFaxPages->scrollToItem(item, QAbstractItemView::PositionAtTop);
    if (!m_faxShown)
        AppMessageBox(FaxPageZoomErrorText(index, m_zoom), MsgBoxFlags::Error, this);
}

void TFrmMain::drawFaxPageItem(QPainter& painter, const QRect& rect, int index, bool selected)
{
    painter.save();
    painter.fillRect(rect, Qt::white);
    QRect frame;
    if (index >= 0 && static_cast<std::size_t>(index) < m_faxPages.size()) {
        orv::fax::TArFaxPagesEle& page = m_faxPages[static_cast<std::size_t>(index)];
        if (!page.Thumbnail.isNull()) {
            frame = QRect(rect.left() + (rect.width() - page.Thumbnail.width()) / 2, rect.top() + 5,
                          page.Thumbnail.width(), page.Thumbnail.height());
            painter.drawImage(frame, page.Thumbnail);
        } else {
            QImage rendered;
            int width = 0;
            int height = 0;
            double aspect = 1.0;
            bool ok = false;
            try {
                ok = orv::fax::RenderFaxPage(m_faxDoc, m_faxCover, m_faxPages, index, rendered, nullptr, width,
                                             height, aspect);
            } catch (const EOrvanto&) {
                ok = false;
            }
            if (ok && !rendered.isNull()) {
                const TThumbSize size = FaxThumbnailSize(rect.width(), rect.height(), width, height, aspect);
                frame = QRect(rect.left() + (rect.width() - size.Width) / 2, rect.top() + 5, size.Width,
                              size.Height);
                page.Thumbnail = rendered.scaled(std::max(1, size.Width), std::max(1, size.Height),
                                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                painter.drawImage(frame, page.Thumbnail);
            }
        }
    }
    if (frame.isNull()) {
        // A page that cannot be shown: a white area of the thumbnail's place.
        const int width = static_cast<int>(std::nearbyint(0.85 * rect.width()));
        frame = QRect(rect.left() + (rect.width() - width) / 2, rect.top() + 5, width,
                      static_cast<int>(0.8 * rect.height()));
    }
    painter.setPen(selected ? Qt::red : Qt::black);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    const QListWidgetItem* item = ListBoxFaxPages->item(index);
    if (item)
        painter.drawText(QPoint((rect.left() + rect.right()) / 2 - 25,
                                frame.bottom() + 4 + painter.fontMetrics().ascent()),
                         item->text());
    painter.restore();
}

bool TFrmMain::ScrollBoxFaxKeyDown(int key)
{
    QScrollBar* v = ScrollBoxFax->verticalScrollBar();
    QScrollBar* h = ScrollBoxFax->horizontalScrollBar();
    const int step = static_cast<int>(v->maximum() * 0.4);
    switch (key) {
    case Qt::Key_PageUp:
        if (v->value() > 0)
            v->setValue(v->value() - step);
        return true;
    case Qt::Key_PageDown:
        // 58: the part of the last page the panel still shows once the bottom is reached.
        if (ScrollBoxFax->height() + v->value() - 58 < v->maximum())
            v->setValue(v->value() + step);
        return true;
    case Qt::Key_End:
        h->setValue(h->maximum());
        return true;
    case Qt::Key_Home:
        h->setValue(0);
        return true;
    default:
        return false;   // the arrows move by one step, as the scroll box does by itself
    }
}

// --- Context menu of the HTML preview -------------------------------------------------------------

void TFrmMain::DHTMLEdit1ShowContextMenu(QPoint point)
{
    m_previewUrl.clear();
    popmnDHTMLEdCopyURL->setEnabled(false);
    QString html = DHTMLEdit1->elementHtmlAt(point);
    if (html.left(5).toLower() == QStringLiteral("<img "))
        html = DHTMLEdit1->parentElementHtmlAt(point);
    m_previewUrl = PreviewElementLink(html);
    popmnDHTMLEdCopyURL->setEnabled(!m_previewUrl.isEmpty());
    const int copy = DHTMLEdit1->queryStatus(orv::htmledit::cmdCopy);
    popmnDHTMLEdCopy->setEnabled((copy & orv::htmledit::statusEnabled) == orv::htmledit::statusEnabled);
    popmnDHTMLEdSelectAll->setEnabled(true);
    popmnDHTMLEdApri->setEnabled(mnvcFileOpen->isEnabled());
    PopupMenuDHTMLEd->popup(DHTMLEdit1->mapToGlobal(point));
}

void TFrmMain::popmnDHTMLEdCopyURLClick()
{
    if (popmnDHTMLEdCopyURL->isEnabled() && !m_previewUrl.isEmpty())
        QApplication::clipboard()->setText(m_previewUrl);
}

// --- Attachments ------------------------------------------------------------------------------------

void TFrmMain::popmnAttachOpenClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    const int index = lvAttach->currentRow();
    if (!conn || index < 0 || !lvAttach->currentItem()->isSelected())
        return;
    const auto choose = [this](const QString& proposed) { return ChooseSaveFile(proposed, {}, {}); };
    if (OpenMsgAttachment(conn, index, m_curMsg, this, choose))
        LoadMsgList(m_listFolder, m_curMsg.ID);
}

void TFrmMain::popmnAttachSaveClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    std::vector<int> selected;
    for (int i = 0; i < lvAttach->count(); ++i)
        if (lvAttach->item(i)->isSelected())
            selected.push_back(i);
    if (selected.size() >= 2) {
        SaveMsgAttachments(conn, selected, m_curMsg, this);
        return;
    }
    if (selected.empty() || static_cast<std::size_t>(selected.front()) >= m_curMsg.AttachList.size())
        return;
    const int index = selected.front();
    const QString file =
        ChooseSaveFile(orv::text::fromWin1252(AttachmentFileName(m_curMsg.AttachList[static_cast<std::size_t>(index)].FileName)), {}, {});
    if (file.isEmpty())
        return;
    const KeptStatus status(*this);
    SetStatusText(QStringLiteral("Scrittura di \"%1\" in corso...").arg(file));
    (void)SaveMailAttachment(conn, m_curMsg.ID, index, orv::text::toWin1252(file), this);
}

void TFrmMain::popmnAttachSaveAllClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    std::vector<int> all(m_curMsg.AttachList.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int>(i);
    SaveMsgAttachments(conn, all, m_curMsg, this);
}

const TFaxAttach* TFrmMain::selectedFaxAttach() const
{
    const QListWidgetItem* item = lvFaxAttach->currentItem();
    if (!item || !item->isSelected())
        return nullptr;
    const int index = item->data(Qt::UserRole).toInt();
    if (index < 0 || static_cast<std::size_t>(index) >= m_curMsg.FaxAttach.size())
        return nullptr;
    return &m_curMsg.FaxAttach[static_cast<std::size_t>(index)];
}

void TFrmMain::lvFaxAttachDblClick()
{
    const TFaxAttach* attach = selectedFaxAttach();
    if (auto* viewer = appServices().FaxViewer; attach && viewer)
        viewer->ShowFaxAttach(m_curMsg, *attach, this);
}

void TFrmMain::popmnFaxAttachStampaClick()
{
    const TFaxAttach* attach = selectedFaxAttach();
    if (!attach || attach->IDFax <= 0)
        return;
    if (hasPrinter())
        PrintFaxAttach(*attach, *newPrintDialog());
}

void TFrmMain::popmnFaxAttachSaveClick()
{
    const TFaxAttach* attach = selectedFaxAttach();
    if (!attach || attach->IDFax <= 0)
        return;
    const QString file =
        ChooseSaveFile(orv::text::fromWin1252(orv::fax::FaxAttachSaveName(attach->FileName)), QStringLiteral(".tiff"),
                       QStringLiteral("*.tiff|*.tiff"));
    if (!file.isEmpty())
        (void)SaveFaxAttach(*attach, std::filesystem::path(QFile::encodeName(file).toStdString()), this);
}
