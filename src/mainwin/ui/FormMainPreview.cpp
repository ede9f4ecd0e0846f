/*
 * Builds and fills the pane that shows one message: header fields on top, attachments or fax pages
 * at the left, and at the right either the body as a web page or the picture of a fax page.
 * LoadCurrentMsg comes first, reading the message and its fax pages into members; ShowPreview then
 * fills the widgets from those members and from the texts it is given. The fax documents, the page
 * list and the zoom are shared by the large picture and the thumbnails, so whatever replaces one
 * must reset the others. Clear empties the widgets, while ForgetCurrentMsg drops the data. File
 * dialogs, print dialogs and the status text are reached through the host.
 */
#include "FormMainPreview.h"

#include "Accounts.h"
#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "AppServices.h"
#include "ICaseFileLink.h"
#include "IFaxViewer.h"
#include "BXDialogs.h"
#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "EditorCommands.h"
#include "FaxAttach.h"
#include "FaxAttachFiles.h"
#include "FaxPageOps.h"
#include "FolderTree.h"
#include "FolderTreeView.h"
#include "HourglassCursor.h"
#include "HtmlDocCharsets.h"
#include "HtmlEditCommands.h"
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
#include "PageCommand.h"
#include "Permissions.h"
#include "SharedHelpers.h"
#include "TextQt.h"
#include "WebEngineHtmlEditControl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QKeyEvent>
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

// The page of a preview with no body.
QString emptyPage()
{
    return QStringLiteral("<html><head></head><body></body></html>");
}

// Item heights of the page list at its design width.
constexpr int pageItemDesignHeight = 164;

// Draws the page list's items through the window, which owns the pages and their thumbnails.
class FaxPageDelegate : public QStyledItemDelegate {
public:
    // The drawing comes in as a function because the pages and thumbnails are private to the pane.
    // The delegate itself keeps no state of a page.
    FaxPageDelegate(QObject* parent, std::function<void(QPainter&, const QRect&, int, bool)> draw)
        : QStyledItemDelegate(parent), m_draw(std::move(draw))
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Painting is called from Qt's event handling, which an exception must not pass through,
        // so the drawing runs guarded.
        orv::ui::runGuarded([&] {
            m_draw(*painter, option.rect, index.row(), (option.state & QStyle::State_Selected) != 0);
            return true;
        });
    }

private:
    std::function<void(QPainter&, const QRect&, int, bool)> m_draw;
};

} // namespace

// Empty by default. When set, it supplies the page controls in place of the web engine one, and it
// has to be set before the pane is built, since build() creates its control through it.
std::function<orv::htmledit::HtmlEditControl*(QWidget*)> TMainPreviewPane::MakeHtmlControl;

namespace {

orv::htmledit::HtmlEditControl* newHtmlControl(QWidget* parent)
{
    // In both cases the parent is handed on, so that the control can belong to it.
    return TMainPreviewPane::MakeHtmlControl ? TMainPreviewPane::MakeHtmlControl(parent)
                                             : new orv::htmledit::WebEngineHtmlEditControl(parent);
}

} // namespace

orv::htmledit::HtmlEditControl* TMainPreviewPane::NewHiddenHtmlControl(QWidget* parent, const QString& objectName)
{
    // Uses the same factory as the preview, so a replaced control type applies here as well. It is
    // hidden before it is returned and does not flash up in its parent.
    orv::htmledit::HtmlEditControl* control = newHtmlControl(parent);
    control->setObjectName(objectName);
    control->hide();
    return control;
}

// Each call links one pair, so the second widget of a call has to be the first of the next one;
// leaving out a line breaks the chain there. Hidden and disabled widgets may stay in it, because
// Tab passes over them.
void TMainPreviewPane::ChainTabOrder(QWidget* before)
{
    // The header is read row by row: each line's status field at its right follows its field.
    setTabOrder(before, edHeaderFrom);
    setTabOrder(edHeaderFrom, edHeaderFaxJobStatus);
    setTabOrder(edHeaderFaxJobStatus, edHeaderTo);
    setTabOrder(edHeaderTo, edHeaderFaxJobErrMsg);
    setTabOrder(edHeaderFaxJobErrMsg, edHeaderSubject);
    setTabOrder(edHeaderSubject, edHeaderFaxJobTTS);
    setTabOrder(edHeaderFaxJobTTS, edHeaderLumaqPra);
    setTabOrder(edHeaderLumaqPra, edHeaderFailed);
    setTabOrder(edHeaderFailed, lvAttach);
    setTabOrder(lvAttach, ListBoxFaxPages);
    setTabOrder(ListBoxFaxPages, lvFaxAttach);
    setTabOrder(lvFaxAttach, btRemoteContent);
    setTabOrder(btRemoteContent, DHTMLEdit1);
    setTabOrder(DHTMLEdit1, ScrollBoxFax);
}

// Without a page control the answer is false, so this can be asked before the control exists.
bool TMainPreviewPane::PageBusy() const
{
    return DHTMLEdit1 && DHTMLEdit1->isBusy();
}

bool TMainPreviewPane::PageLoading() const
{
    return DHTMLEdit1 && DHTMLEdit1->isLoading();
}

// `then` runs once, at the next idle signal, and the connection then removes itself. Ask PageBusy
// first: on a page that is already idle it would wait until some later work ends. If the pane is
// destroyed before that, the call is dropped.
void TMainPreviewPane::AfterPageWait(std::function<void()> then)
{
    connect(DHTMLEdit1, &orv::htmledit::HtmlEditControl::idle, this, std::move(then), Qt::SingleShotConnection);
}

// --- Building -------------------------------------------------------------------------------------

TMainPreviewPane::TMainPreviewPane(IPreviewHost& host, QWidget* parent) : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("pnDown"));
    auto* downLayout = new QVBoxLayout(this);
    downLayout->setContentsMargins(0, 0, 0, 0);
    // The header must exist before build(), which adds the status fields to its grid and the
    // splitter to the layout set above.
    buildHeader();
    downLayout->addWidget(pnHeader);
    build();
}

TMainPreviewPane::~TMainPreviewPane() = default;

void TMainPreviewPane::buildHeader()
{
    pnHeader = new QWidget(this);
    pnHeader->setObjectName(QStringLiteral("pnHeader"));
    // The fields keep their height: a low preview pane shrinks the body, never them.
    pnHeader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* header = new QGridLayout(pnHeader);
    // Makes one line of the header: the label in column 0, the field in column 1. Column 2 stays
    // free for the status fields that build() adds to the same rows.
    const auto headerRow = [this, header](int row, QLabel*& label, QLineEdit*& field, const QString& caption,
                                          const char* labelName, const char* fieldName) {
        label = new QLabel(caption, pnHeader);
        label->setObjectName(QString::fromLatin1(labelName));
        field = new QLineEdit(pnHeader);
        field->setObjectName(QString::fromLatin1(fieldName));
        field->setReadOnly(true);
        label->setBuddy(field);
        header->addWidget(label, row, 0);
        header->addWidget(field, row, 1);
    };
    headerRow(0, lbHeaderFrom, edHeaderFrom, QStringLiteral("Da:"), "lbHeaderFrom", "edHeaderFrom");
    headerRow(1, lbHeaderTo, edHeaderTo, QStringLiteral("A:"), "lbHeaderTo", "edHeaderTo");
    headerRow(2, lbHeaderSubject, edHeaderSubject, QStringLiteral("Oggetto:"), "lbHeaderSubject",
              "edHeaderSubject");
    headerRow(3, lbHeaderLumaqPra, edHeaderLumaqPra, QStringLiteral("Pratica LQ:"), "lbHeaderLumaqPra",
              "edHeaderLumaqPra");
    header->setColumnStretch(1, 1);
}

void TMainPreviewPane::build()
{
    QWidget* parent = this;
    // Relies on buildHeader() having given pnHeader a grid layout; with another layout type the
    // cast would give null.
    auto* header = qobject_cast<QGridLayout*>(pnHeader->layout());
    // Puts a status field at the right of an existing header line. It starts hidden and
    // ShowPreview shows it when it has a text. The maroon colour marks the two fields for errors.
    const auto statusField = [this, header](QLineEdit*& field, const char* name, int row, bool maroon) {
        field = new QLineEdit(pnHeader);
        field->setObjectName(QString::fromLatin1(name));
        field->setReadOnly(true);
        field->setVisible(false);
        if (maroon) {
            // The palette is copied, changed in one colour and set back, so the other colours stay
            // those of the style.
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
    // The cast rests on the constructor, which gives this widget a QVBoxLayout. The stretch of 1
    // hands the splitter the height that the fixed header leaves.
    static_cast<QVBoxLayout*>(parent->layout())->addWidget(SplitterAttach, 1);

    pnAttachment = new QWidget(SplitterAttach);
    pnAttachment->setObjectName(QStringLiteral("pnAttachment"));
    // The two limits keep the splitter from squeezing the attachment panel to nothing or from
    // taking the room of the message.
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
    // Items take the width of the viewport in ResetFaxThumbnails, so there is nothing to scroll
    // sideways.
    ListBoxFaxPages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBoxFaxPages->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view does not take ownership of a delegate, so the list is given as its parent and
    // deletes it.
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
    // Holds the web page and the fax picture one behind the other. showHtmlArea and showFaxArea
    // decide which one is in front.
    pnMsgPages = new QStackedWidget(pnMsg);
    pnMsgPages->setObjectName(QStringLiteral("pnMsgPages"));
    msgLayout->addWidget(pnMsgPages, 1);
    DHTMLEdit1 = newHtmlControl(pnMsgPages);
    DHTMLEdit1->setObjectName(QStringLiteral("DHTMLEdit1"));
    DHTMLEdit1->setAccessibleName(QStringLiteral("Testo del messaggio"));
    pnMsgPages->addWidget(DHTMLEdit1);
    ScrollBoxFax = new QScrollArea(pnMsgPages);
    ScrollBoxFax->setObjectName(QStringLiteral("ScrollBoxFax"));
    ScrollBoxFax->setAccessibleName(QStringLiteral("Pagina del fax"));
    ScrollBoxFax->setFocusPolicy(Qt::StrongFocus);
    Image1 = new QLabel(ScrollBoxFax);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The scroll area does not resize its widget by default, so the label keeps the size of its
    // picture, which RenderFaxPage sets with adjustSize.
    ScrollBoxFax->setWidget(Image1);
    pnMsgPages->addWidget(ScrollBoxFax);

    // When the window grows, the message gets the additional width and the attachment panel keeps
    // its own.
    SplitterAttach->setStretchFactor(0, 0);
    SplitterAttach->setStretchFactor(1, 1);
    SplitterAttach->setSizes({150, 600});
    SplitterFaxAttach->setSizes({200, 100});
    pnAttachment->setVisible(false);
    // Must run before the first message is shown, because the icon lookups in ShowPreview take
    // this result.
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

    // Comes last because it connects the widgets and menu items created above.
    wire();
}

void TMainPreviewPane::wire()
{
    const auto guarded = [](auto f) { return orv::ui::guarded(std::move(f)); };
    // What works with the page: one that does not answer is said in the window, which stays.
    const auto onPage = [this](auto f) { return orv::htmledit::guardedPageCommand(this, std::move(f)); };
    connect(DHTMLEdit1, &orv::htmledit::HtmlEditControl::contextMenuRequested, this,
            [this](QPoint point) {
                orv::htmledit::runPageCommand(this, [&] {
                    DHTMLEdit1ShowContextMenu(point);
                    return true;
                });
            });
    // The signal can arrive late, when a fax is already in front or when the user has allowed the
    // content. The bar appears in neither case.
    connect(DHTMLEdit1, &orv::htmledit::HtmlEditControl::remoteContentBlocked, this, [this] {
        if (pnMsgPages->currentWidget() == DHTMLEdit1 && !DHTMLEdit1->remoteContentAllowed())
            pnRemoteContent->setVisible(true);
    });
    connect(btRemoteContent, &QPushButton::clicked, this, onPage([this] { showRemoteContent(); }));
    connect(popmnDHTMLEdApri, &QAction::triggered, this, guarded([this] { emit openRequested(); }));
    connect(popmnDHTMLEdCopy, &QAction::triggered, this, onPage([this] { popmnDHTMLEdCopyClick(); }));
    connect(popmnDHTMLEdCopyURL, &QAction::triggered, this, guarded([this] { popmnDHTMLEdCopyURLClick(); }));
    connect(popmnDHTMLEdSelectAll, &QAction::triggered, this, onPage([this] { popmnDHTMLEdSelectAllClick(); }));

    connect(lvAttach, &QListWidget::itemActivated, this, guarded([this] { popmnAttachOpenClick(); }));
    // Opening and saving need a selected entry; saving all does not, so that item is left as it
    // is.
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
        // The three fax items all work on the selected document, so they are enabled together.
        for (QAction* a : {popmnFaxAttachApri, popmnFaxAttachStampa, popmnFaxAttachSave})
            a->setEnabled(selected);
        PopupMenuFaxAttach->popup(lvFaxAttach->viewport()->mapToGlobal(at));
    });
    connect(popmnFaxAttachApri, &QAction::triggered, this, guarded([this] { lvFaxAttachDblClick(); }));
    connect(popmnFaxAttachStampa, &QAction::triggered, this, guarded([this] { popmnFaxAttachStampaClick(); }));
    connect(popmnFaxAttachSave, &QAction::triggered, this, guarded([this] { popmnFaxAttachSaveClick(); }));

    // This signal also comes when code changes the row or clears the list, not just on a click.
    // That is why the places that fill or empty the list block its signals.
    connect(ListBoxFaxPages, &QListWidget::currentRowChanged, this, guarded([this] { ListBoxFaxPagesClick(); }));
    connect(SplitterAttach, &QSplitter::splitterMoved, this, guarded([this] { SplitterAttachMoved(); }));
    // A width change of the page list from anywhere (the window, the splitters), the fax area's keys
    // and a press on its page.
    ListBoxFaxPages->viewport()->installEventFilter(this);
    ScrollBoxFax->installEventFilter(this);
    Image1->installEventFilter(this);
}

// Watches three widgets. Returning true stops an event there; the focus and resize cases do their
// work and let the event go on.
bool TMainPreviewPane::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The key handler is called only after the first two tests have passed, and an unhandled key
    // goes on to the scroll area.
    if (watched == ScrollBoxFax && type == QEvent::KeyPress &&
        ScrollBoxFaxKeyDown(static_cast<QKeyEvent*>(event)->key()))
        return true;
    // The label does not take the focus when pressed. Giving it to the scroll area makes the page
    // keys work after a click on the fax.
    if (watched == Image1 && type == QEvent::MouseButtonPress)
        ScrollBoxFax->setFocus();
    // The thumbnails are scaled to the width of the list, so a new size makes them stale. This
    // also covers window resizes, which send no splitterMoved.
    if (watched == ListBoxFaxPages->viewport() && type == QEvent::Resize) {
        orv::ui::runGuarded([&] {
            SplitterAttachMoved();
            return true;
        });
    }
    return QWidget::eventFilter(watched, event);
}

// --- The current message ----------------------------------------------------------------------------

void TMainPreviewPane::Clear()
{
    // Empties what is shown but leaves m_curMsg and the fax pages alone. ForgetCurrentMsg does
    // that part.
    for (QLineEdit* e : {edHeaderFrom, edHeaderTo, edHeaderSubject, edHeaderLumaqPra})
        e->clear();
    for (QLineEdit* e : {edHeaderFaxJobStatus, edHeaderFaxJobErrMsg, edHeaderFaxJobTTS, edHeaderFailed}) {
        e->clear();
        e->setVisible(false);
    }
    lvAttach->clear();
    lvFaxAttach->clear();
    {
        // Clearing would otherwise announce a new current row and run the page handler in the
        // middle of the cleanup.
        const QSignalBlocker block(ListBoxFaxPages);
        ListBoxFaxPages->clear();
    }
    pnAttachment->setVisible(false);
    showHtmlArea();
    pnRemoteContent->setVisible(false);
    // An empty page is loaded so that the body of the former message does not stay visible.
    DHTMLEdit1->startLoad(emptyPage());
    DHTMLEdit1->setBrowseMode(true);
}

void TMainPreviewPane::ForgetCurrentMsg()
{
    // Drops the fax documents and the page list that refers to them together, so that no drawing
    // finds a page without its document.
    orv::fax::FreeTiffImg(m_faxDoc);
    orv::fax::FreeTiffImg(m_faxCover);
    m_faxPages.clear();
    m_faxLoaded = false;
    {
        const QSignalBlocker block(ListBoxFaxPages);
        ListBoxFaxPages->clear();
    }
    // An index of -1 fits no page: it empties both pictures and the label and sets m_faxShown to
    // false.
    RenderFaxPage(-1);
    ClearBFSMsg(m_curMsg);
    m_idMsg.reset();
}

void TMainPreviewPane::showHtmlArea()
{
    pnMsgPages->setCurrentWidget(DHTMLEdit1);
}

void TMainPreviewPane::showFaxArea()
{
    // The bar for blocked content belongs to the web page and has no use over a fax.
    pnRemoteContent->setVisible(false);
    pnMsgPages->setCurrentWidget(ScrollBoxFax);
    // A new fax starts at its top left corner and not where the former one was scrolled to.
    ScrollBoxFax->horizontalScrollBar()->setValue(0);
    ScrollBoxFax->verticalScrollBar()->setValue(0);
}

void TMainPreviewPane::LoadCurrentMsg(int MsgID)
{
    // All data of the former fax goes before anything is read, and the zoom returns to 1.0. A
    // message that cannot be read then leaves an empty preview and not a mixture of two.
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
    // Cleared before the connection is tested, so without a connection the message stays empty and
    // is treated below like one that is no fax.
    ClearBFSMsg(m_curMsg);
    if (conn)
        LeggiBFSMsg(conn, MsgID, m_curMsg, folder);
    // A fax without a stored document or cover has no picture and uses the web area like other
    // messages. Past this point there is a connection, since the message could not have been read
    // without one.
    if (m_curMsg.MsgTipo != "F" || (m_curMsg.IDFax <= 0 && m_curMsg.IDFaxCover <= 0)) {
        showHtmlArea();
        return;
    }
    showFaxArea();
    orv::fax::LoadMsgFaxTIFF(conn, m_curMsg, m_faxDoc, m_faxCover, m_faxPages);
    m_faxLoaded = !m_faxPages.empty();
    // Opens on the first page after the cover. With one cover page and three fax pages that is
    // index 1; a fax that consists of its cover alone starts at index 0. ShowPreview selects the
    // list row by the same rule.
    if (m_faxLoaded)
        RenderFaxPage(m_curMsg.FaxPages > 0 ? m_curMsg.CoverPages : 0);
    else
        RenderFaxPage(-1);
}

// Both pictures are emptied when the page cannot be shown.
void TMainPreviewPane::RenderFaxPage(int index)
{
    m_image1 = QImage();
    bool shown = false;
    // Out of range indexes, -1 among them, skip the drawing and fall through to the emptying
    // below.
    if (index >= 0 && static_cast<std::size_t>(index) < m_faxPages.size()) {
        int width = 0;
        int height = 0;
        double aspect = 1.0;
        try {
            // Works in two steps: the page is drawn into m_image2, then stretched into m_image1
            // with the zoom, the aspect and the page's rotation. The label shows m_image1.
            if (orv::fax::RenderFaxPage(m_faxDoc, m_faxCover, m_faxPages, index, m_image2, nullptr, width, height,
                                        aspect)) {
                orv::fax::StretchPageToImage(m_image2, m_image1, m_zoom, 0.5, aspect,
                                             m_faxPages[static_cast<std::size_t>(index)].Rotation);
                shown = !m_image1.isNull();
            }
        } catch (const EOrvanto&) {
            // A page that fails to draw is no error for the caller here. It is recorded in
            // m_faxShown, which the page list's handler reads to tell the user.
            shown = false;
        }
    }
    if (!shown) {
        m_image1 = QImage();
        m_image2 = QImage();
    }
    // An empty pixmap removes the former page from the label.
    Image1->setPixmap(shown ? QPixmap::fromImage(m_image1) : QPixmap());
    // The label has to follow the size of the new picture, or the scroll bars would keep the range
    // of the former one.
    Image1->adjustSize();
    m_faxShown = shown;
}

int TMainPreviewPane::GetCurrentFaxPage() const
{
    // A fax of one page has no entries in the list, so 0 stands for its single page. A list
    // without a current row also gives 0 and not -1.
    if (!ListBoxFaxPages || ListBoxFaxPages->count() == 0)
        return 0;
    return std::max(0, ListBoxFaxPages->currentRow());
}

void TMainPreviewPane::ShowListEmpty(bool empty, bool lumaqActive)
{
    // The header's labels show while there is a message to preview; its fields are emptied with
    // an empty list.
    for (QLabel* l : {lbHeaderFrom, lbHeaderTo, lbHeaderSubject})
        l->setVisible(!empty);
    // Without the case-file link the label is left as it is and not switched on by a filled list.
    if (lumaqActive)
        lbHeaderLumaqPra->setVisible(!empty);
    // The fields are shown here but not hidden for an empty list; disabling the header is what
    // marks them as out of use then.
    if (!empty)
        for (QLineEdit* e : {edHeaderFrom, edHeaderTo, edHeaderSubject})
            e->setVisible(true);
    pnHeader->setEnabled(!empty);
    DHTMLEdit1->setEnabled(!empty);
}

// Needs LoadCurrentMsg to have run for the same message: the bodies, attachments and fax documents
// come from m_curMsg, the prepared texts and page counts from `view`.
void TMainPreviewPane::ShowPreview(TMsgPreview& view)
{
    const char kind = view.Kind;
    // The decoded message is moved out of `view`, so the caller's copy is empty afterwards. A view
    // without one leaves the member as it is.
    if (view.Decoded)
        m_idMsg = std::move(view.Decoded);

    // The body.
    pnRemoteContent->setVisible(false);
    // A view that shows no body leaves the web page untouched. Otherwise the HTML body is
    // preferred, then the plain text, and a message with neither gets an empty page.
    if (view.ShowsBody) {
        // The page loads while the window goes on: the list is free to move on meanwhile, and the
        // load of the next message it shows replaces this one. The mode applies once it has loaded.
        if (!m_curMsg.HtmlBody.empty())
            StartDHTMLDocument(*DHTMLEdit1, m_curMsg.HtmlBody, m_curMsg.CharSet);
        else if (!m_curMsg.TextBody.empty())
            StartPlainTextAsHTML(*DHTMLEdit1, m_curMsg.TextBody, m_curMsg.CharSet);
        else
            DHTMLEdit1->startLoad(emptyPage());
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
        // Hidden at first and shown again further down if a fax has documents or several pages.
        // For other kinds without attachments it stays hidden.
        pnAttachment->setVisible(false);
        if (kind == 'F') {
            const int pages = view.FaxPages;
            const int covers = view.CoverPages;
            const bool hasDocs = !m_curMsg.FaxAttach.empty();
            // Covers count as pages. One cover and one fax page make 2, which is enough for the
            // page list; a single page needs no list, as it is already shown in full.
            const int total = pages + covers;
            lvAttach->setVisible(false);
            pnFaxAttach->setVisible(hasDocs);
            if (hasDocs) {
                for (std::size_t i = 0; i < m_curMsg.FaxAttach.size(); ++i) {
                    const TFaxAttach& a = m_curMsg.FaxAttach[i];
                    auto* item = new QListWidgetItem(orv::text::fromWin1252(AnsiString(orv::mime::LastName(a.FileName))), lvFaxAttach);
                    // The position in m_curMsg.FaxAttach travels with the item, and
                    // selectedFaxAttach uses it to find the document again.
                    item->setData(Qt::UserRole, static_cast<int>(i));
                    item->setIcon(ImageListAttach.icon(
                        GetFileIconIndex(a.FileName, ImageListAttach, m_attachIconCache, m_attachFixedIcons)));
                }
                // Without a page list the documents get all the height. Otherwise they get half of
                // it less 30: a panel of 400 gives 170 to the documents and 230 to the pages. The
                // lower bound of 1 covers a low panel, where a height of 40 would give -10.
                if (total < 2)
                    SplitterFaxAttach->setSizes({0, 1});
                else
                    SplitterFaxAttach->setSizes(
                        {std::max(1, pnAttachment->height() - (pnAttachment->height() / 2 - 30)),
                         std::max(1, pnAttachment->height() / 2 - 30)});
            }
            pnFaxPages->setVisible(total >= 2);
            if (total >= 2) {
                // LoadCurrentMsg has already drawn the first page. Without the block, filling the
                // list and setting its row would draw it again.
                const QSignalBlocker block(ListBoxFaxPages);
                ListBoxFaxPages->clear();
                for (const AnsiString& caption : FaxPageCaptions(covers, pages))
                    ListBoxFaxPages->addItem(orv::text::fromWin1252(caption));
                // Has to follow the filling of the list, because it sets the height of the items
                // that exist at that moment.
                ResetFaxThumbnails();
                const int first = pages > 0 ? covers : 0;
                // The upper bound keeps the row inside the list if there are fewer captions than
                // the counts suggest.
                ListBoxFaxPages->setCurrentRow(std::min(first, ListBoxFaxPages->count() - 1));
                ListBoxFaxPages->scrollToItem(ListBoxFaxPages->currentItem(), QAbstractItemView::PositionAtTop);
            }
            pnAttachment->setVisible(hasDocs || total >= 2);
        }
    } else {
        // Mail attachments take the whole panel, so both fax parts are hidden even if a former
        // message had shown them.
        lvAttach->setVisible(true);
        pnFaxPages->setVisible(false);
        pnFaxAttach->setVisible(false);
        for (const TAttachListEle& a : m_curMsg.AttachList) {
            // Items are added in the order of AttachList and nothing else is put in the list, so a
            // row number is also the attachment's index. The open and save commands depend on
            // that.
            auto* item = new QListWidgetItem(orv::text::fromWin1252(a.FileName + " (" + FormatByteSize(a.Size) + ")"), lvAttach);
            item->setIcon(ImageListAttach.icon(
                GetAttachIconIndex(a, ImageListAttach, m_attachIconCache, m_attachFixedIcons)));
        }
        pnAttachment->setVisible(true);
    }

    // Status lines of a fax or SMS.
    const auto showStatus = [](QLineEdit* field, const AnsiString& text) {
        // An empty text leaves the field hidden, as it was set above.
        if (text.empty())
            return;
        field->setText(orv::text::fromWin1252(text));
        // Puts the cursor at the start, because a long text would otherwise show its end.
        field->setCursorPosition(0);
        field->setVisible(true);
    };
    showStatus(edHeaderFaxJobStatus, view.FaxJobStatus);
    showStatus(edHeaderFaxJobTTS, view.FaxJobTTS);
    showStatus(edHeaderFaxJobErrMsg, view.FaxJobErrMsg);
    showStatus(edHeaderFailed, view.Failed);

    // Header.
    edHeaderFrom->setText(orv::text::fromWin1252(view.From));
    edHeaderTo->setText(orv::text::fromWin1252(view.To));
    const QString prefix = orv::text::fromWin1252(view.SubjectPrefix);
    if (view.SubjectIsUtf8) {
        // The UTF-8 subject is decoded into the field first, then read back to set the prefix
        // before it. The prefix is in another encoding and must not go through the same decoding.
        SetEditTextCharset(*edHeaderSubject, m_curMsg.SubjectUtf8, "UTF-8");
        edHeaderSubject->setText(prefix + edHeaderSubject->text());
    } else {
        edHeaderSubject->setText(prefix + orv::text::fromWin1252(view.Subject));
    }
    for (QLineEdit* e : {edHeaderFrom, edHeaderTo, edHeaderSubject})
        e->setCursorPosition(0);

    // The case-file line.
    if (view.CaseLine) {
        lbHeaderLumaqPra->setText(view.CaseLineIsFolder ? QStringLiteral("Cartella:") : QStringLiteral("Pratica LQ:"));
        edHeaderLumaqPra->setText(orv::text::fromWin1252(view.CaseText));
        edHeaderLumaqPra->setCursorPosition(0);
    }
}

void TMainPreviewPane::showRemoteContent()
{
    // The bar goes first, whether or not there is a body to load again.
    pnRemoteContent->setVisible(false);
    if (m_curMsg.HtmlBody.empty())
        return;
    // For this message only: the next one loads with remote content blocked again.
    StartDHTMLDocument(*DHTMLEdit1, m_curMsg.HtmlBody, m_curMsg.CharSet, true);
    DHTMLEdit1->setBrowseMode(true);
}

// --- Fax pages ------------------------------------------------------------------------------------

void TMainPreviewPane::ResetFaxThumbnails()
{
    // Thumbnails are kept at the size they were drawn for. They are just dropped here;
    // drawFaxPageItem makes them anew when an item is next painted.
    for (orv::fax::TArFaxPagesEle& page : m_faxPages)
        page.Thumbnail = QImage();
    const int width = ListBoxFaxPages->viewport()->width();
    // Before the first layout the viewport may have no width, and the design height stands in
    // until a resize brings the real one.
    const int height = width > 0 ? FaxPageItemHeight(width) : pageItemDesignHeight;
    for (int i = 0; i < ListBoxFaxPages->count(); ++i)
        ListBoxFaxPages->item(i)->setSizeHint(QSize(std::max(1, width), height));
    ListBoxFaxPages->viewport()->update();
}

void TMainPreviewPane::SplitterAttachMoved()
{
    // With fewer than two pages the page list is not shown, so there are no thumbnails to renew.
    if (m_faxPages.size() >= 2)
        ResetFaxThumbnails();
}

void TMainPreviewPane::ListBoxFaxPagesClick()
{
    const int index = ListBoxFaxPages->currentRow();
    // The current row is -1 when the list has just been emptied, and there may be no pages loaded;
    // neither is worth a message.
    if (!m_faxLoaded || index < 0)
        return;
    HourglassCursor hourglass;
    // The new page starts at its top left corner, not at the scroll position of the former one.
    ScrollBoxFax->horizontalScrollBar()->setValue(0);
    ScrollBoxFax->verticalScrollBar()->setValue(0);
    RenderFaxPage(index);
    // An item as tall as the list or taller cannot fit in it, so its top is brought into view,
    // which is where the page begins.
    if (QListWidgetItem* item = ListBoxFaxPages->item(index);
        item && item->sizeHint().height() >= ListBoxFaxPages->viewport()->height())
        ListBoxFaxPages->scrollToItem(item, QAbstractItemView::PositionAtTop);
    // RenderFaxPage swallows the drawing errors, so this flag is the way to learn of them.
    if (!m_faxShown)
        AppMessageBox(FaxPageZoomErrorText(index, m_zoom), MsgBoxFlags::Error, this);
}

void TMainPreviewPane::drawFaxPageItem(QPainter& painter, const QRect& rect, int index, bool selected)
{
    // The pen is changed below, and the painter is shared with the rest of the list; save and
    // restore keep the change from spreading.
    painter.save();
    painter.fillRect(rect, Qt::white);
    QRect frame;
    if (index >= 0 && static_cast<std::size_t>(index) < m_faxPages.size()) {
        orv::fax::TArFaxPagesEle& page = m_faxPages[static_cast<std::size_t>(index)];
        if (!page.Thumbnail.isNull()) {
            // Centres the thumbnail sideways, 5 pixels below the top: in an item 120 wide, a
            // picture 90 wide starts 15 pixels from the left.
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
                // The page is drawn in full once and scaled down below. The result is kept in the
                // page, so later paints, such as those while scrolling, just copy it.
                ok = orv::fax::RenderFaxPage(m_faxDoc, m_faxCover, m_faxPages, index, rendered, nullptr, width,
                                             height, aspect);
            } catch (const EOrvanto&) {
                ok = false;
            }
            if (ok && !rendered.isNull()) {
                const TThumbSize size = FaxThumbnailSize(rect.width(), rect.height(), width, height, aspect);
                frame = QRect(rect.left() + (rect.width() - size.Width) / 2, rect.top() + 5, size.Width,
                              size.Height);
                // Both sides are kept at 1 or more, since scaling to a size of 0 would give no
                // picture.
                page.Thumbnail = rendered.scaled(std::max(1, size.Width), std::max(1, size.Height),
                                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                painter.drawImage(frame, page.Thumbnail);
            }
        }
    }
    // Still null when the index has no page or the drawing failed. For an item of 120 by 164 the
    // substitute area is 102 wide and 131 high and starts 9 pixels from the left. Nothing is kept
    // for such a page, so it is tried again at the next paint.
    if (frame.isNull()) {
        // A page that cannot be shown: a white area of the thumbnail's place.
        const int width = static_cast<int>(std::nearbyint(0.85 * rect.width()));
        frame = QRect(rect.left() + (rect.width() - width) / 2, rect.top() + 5, width,
                      static_cast<int>(0.8 * rect.height()));
    }
    painter.setPen(selected ? Qt::red : Qt::black);
    // A rectangle drawn with a pen of one pixel reaches one pixel further than its size, so it is
    // made smaller by one to lie on the edge of the picture.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    const QListWidgetItem* item = ListBoxFaxPages->item(index);
    // The caption starts 25 pixels left of the middle and is not measured. Text is placed by its
    // baseline, so the font's ascent is added to the gap of 4 pixels below the frame.
    if (item)
        painter.drawText(QPoint((rect.left() + rect.right()) / 2 - 25,
                                frame.bottom() + 4 + painter.fontMetrics().ascent()),
                         item->text());
    painter.restore();
}

bool TMainPreviewPane::ScrollBoxFaxKeyDown(int key)
{
    QScrollBar* v = ScrollBoxFax->verticalScrollBar();
    QScrollBar* h = ScrollBoxFax->horizontalScrollBar();
    // One step is 40% of the scroll range: with a maximum of 1000 it is 400. The scroll bar limits
    // what it is given, so a step up from 250 stops at 0.
    const int step = static_cast<int>(v->maximum() * 0.4);
    // A handled key gives true even when the bar cannot move. The event filter then stops it, and
    // the scroll area does not page a second time by its own rule.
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
    // End and Home move sideways here, to the right and left edge of the page.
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

void TMainPreviewPane::DHTMLEdit1ShowContextMenu(QPoint point)
{
    // Everything comes from what the page last told: a received message whose page is too busy to
    // answer (a huge or deeply nested body) still gets its menu at once.
    m_previewUrl = orv::mail::HrefOfAttribute(DHTMLEdit1->menuLink());
    popmnDHTMLEdCopyURL->setEnabled(!m_previewUrl.isEmpty());
    const int copy = DHTMLEdit1->queryStatus(orv::htmledit::cmdCopy);
    // The status is a set of bits, so it is masked and compared with the whole enabled value;
    // other bits do not disturb the result.
    popmnDHTMLEdCopy->setEnabled((copy & orv::htmledit::statusEnabled) == orv::htmledit::statusEnabled);
    popmnDHTMLEdSelectAll->setEnabled(true);
    // Follows the state of the window's own open command. Without such a command the item is
    // disabled.
    popmnDHTMLEdApri->setEnabled(m_openCommand && m_openCommand->isEnabled());
    // The point is relative to the page control, while the menu wants screen coordinates.
    PopupMenuDHTMLEd->popup(DHTMLEdit1->mapToGlobal(point));
}

void TMainPreviewPane::popmnDHTMLEdCopyClick()
{
    DHTMLEdit1->exec(orv::htmledit::cmdCopy);
}

void TMainPreviewPane::popmnDHTMLEdSelectAllClick()
{
    DHTMLEdit1->exec(orv::htmledit::cmdSelectAll);
}

void TMainPreviewPane::popmnDHTMLEdCopyURLClick()
{
    // Tested again at the moment of use, so that an empty address does not wipe the clipboard.
    if (popmnDHTMLEdCopyURL->isEnabled() && !m_previewUrl.isEmpty())
        QApplication::clipboard()->setText(m_previewUrl);
}

// --- Attachments ------------------------------------------------------------------------------------

void TMainPreviewPane::popmnAttachOpenClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    const int index = lvAttach->currentRow();
    // The current row need not be selected, since it stays when the user clears the selection. The
    // index is tested first because without a current row currentItem() is null.
    if (!conn || index < 0 || !lvAttach->currentItem()->isSelected())
        return;
    // The opening code gets this function and so can ask for a file name through the host without
    // knowing it.
    const auto choose = [this](const QString& proposed) { return m_host.PreviewSaveFile(proposed, {}, {}); };
    // A result of true is announced with the message's ID, so that whoever listens can follow the
    // change.
    if (OpenMsgAttachment(conn, index, m_curMsg, this, choose))
        emit messageChanged(m_curMsg.ID);
}

void TMainPreviewPane::popmnAttachSaveClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    std::vector<int> selected;
    // Collected in row order, and rows equal the indexes in AttachList. Two or more go to
    // SaveMsgAttachments together; a single one asks for its file name here.
    for (int i = 0; i < lvAttach->count(); ++i)
        if (lvAttach->item(i)->isSelected())
            selected.push_back(i);
    if (selected.size() >= 2) {
        SaveMsgAttachments(conn, selected, m_curMsg, this);
        return;
    }
    // The index is checked against the current message before its name is read, so an empty or
    // outdated list ends here.
    if (selected.empty() || static_cast<std::size_t>(selected.front()) >= m_curMsg.AttachList.size())
        return;
    const int index = selected.front();
    const QString file =
        m_host.PreviewSaveFile(orv::text::fromWin1252(AttachmentFileName(m_curMsg.AttachList[static_cast<std::size_t>(index)].FileName)), {}, {});
    if (file.isEmpty())
        return;
    // The status text before comes back on every way out.
    const struct KeptStatus {
        // SwapStatusText sets the new text and returns the former one, which is stored here. The
        // destructor swaps it back, also when the save throws an exception.
        IPreviewHost& host;
        QString text;
        ~KeptStatus() { host.SwapStatusText(text); }
    } status{m_host, m_host.SwapStatusText(QStringLiteral("Scrittura di \"%1\" in corso...").arg(file))};
    (void)SaveMailAttachment(conn, m_curMsg.ID, index, orv::text::toWin1252(file), this);
}

void TMainPreviewPane::popmnAttachSaveAllClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    // Takes its indexes from the message and not from the selection: three attachments give 0, 1
    // and 2.
    std::vector<int> all(m_curMsg.AttachList.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<int>(i);
    SaveMsgAttachments(conn, all, m_curMsg, this);
}

// Gives null without a selected item or when its stored index no longer fits the message. The
// pointer leads into m_curMsg and is valid until another message is loaded, so use it at once and
// do not keep it.
const TFaxAttach* TMainPreviewPane::selectedFaxAttach() const
{
    const QListWidgetItem* item = lvFaxAttach->currentItem();
    if (!item || !item->isSelected())
        return nullptr;
    const int index = item->data(Qt::UserRole).toInt();
    if (index < 0 || static_cast<std::size_t>(index) >= m_curMsg.FaxAttach.size())
        return nullptr;
    return &m_curMsg.FaxAttach[static_cast<std::size_t>(index)];
}

void TMainPreviewPane::lvFaxAttachDblClick()
{
    const TFaxAttach* attach = selectedFaxAttach();
    // Nothing happens when no document is selected or when there is no viewer.
    if (auto* viewer = appServices().FaxViewer; attach && viewer)
        viewer->ShowFaxAttach(m_curMsg, *attach, this);
}

void TMainPreviewPane::popmnFaxAttachStampaClick()
{
    const TFaxAttach* attach = selectedFaxAttach();
    // A document without a stored fax has nothing to print, so the command ends before the print
    // dialog opens.
    if (!attach || attach->IDFax <= 0)
        return;
    if (const auto dialog = m_host.PreviewPrintDialog())
        PrintFaxAttach(*attach, *dialog);
}

void TMainPreviewPane::popmnFaxAttachSaveClick()
{
    const TFaxAttach* attach = selectedFaxAttach();
    if (!attach || attach->IDFax <= 0)
        return;
    // The suggested name is derived from the document's name, and the dialog gets the TIFF
    // extension and filter because that is the form in which the fax is saved.
    const QString file =
        m_host.PreviewSaveFile(orv::text::fromWin1252(orv::fax::FaxAttachSaveName(attach->FileName)), QStringLiteral(".tiff"),
                       QStringLiteral("*.tiff|*.tiff"));
    // An empty name means that the dialog was cancelled. Otherwise encodeName turns the Qt string
    // into the bytes the file system expects.
    if (!file.isEmpty())
        (void)SaveFaxAttach(*attach, std::filesystem::path(QFile::encodeName(file).toStdString()), this);
}
