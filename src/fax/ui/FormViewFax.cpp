/*
 * Shows a fax page by page, with zoom, rotation, printing, saving and a list of attachments.
 * openMessage and openImage both empty the window through releaseFax, fill Document, Cover, Pages
 * and PageCount, and end in showFax, which resets the controls and draws the start page through
 * ShowPage. The page, zoom and rotation handlers change that shared state and then call ShowPage
 * again. On close the window emits closed and posts a notice to its owner; TFaxViewerService uses
 * the signal to keep one closed window ready for the next fax.
 */
#include "FormViewFax.h"

#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "BXOVScrollBox.h"
#include "FaxAttachFiles.h"
#include "FaxAttach.h"
#include "FaxPageOps.h"
#include "FaxPrintDialog.h"
#include "FileHelpers.h"
#include "FlowBar.h"
#include "HourglassCursor.h"
#include "MsgFaxPages.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "PrintQueueRows.h"
#include "PrintQueues.h"
#include "SharedHelpers.h"
#include "TextQt.h"
#include "ToolBarIcons.h"
#include "ViewFaxRules.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace orv::fax;
using orv::text::fromWin1252;

namespace {

QPushButton* iconButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const QString& hint)
{
    auto* button = orv::ui::namedButton(parent, name, QString());
    button->setIcon(orv::ui::StandardIcon(icon, parent));
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    return button;
}

// Goes through the file system's own encoding, so accented names reach the disk as Qt itself would
// write them.
std::filesystem::path localPath(const QString& file)
{
    return std::filesystem::path(QFile::encodeName(file).toStdString());
}

// Cuts the fraction instead of rounding: a zoom of 0.755 gives 75.
int truncPercent(double zoom)
{
    return static_cast<int>(std::trunc(zoom * 100));
}

} // namespace

TFaxPageImage::TFaxPageImage(QWidget* parent) : QWidget(parent)
{
    // The picture covers the whole widget: nothing behind it needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The widget takes exactly the size of the picture, so widget and picture coordinates are the
// same, and the scroll box derives its ranges from it. A null picture shrinks the widget to
// nothing.
void TFaxPageImage::setPicture(QImage picture)
{
    m_picture = std::move(picture);
    resize(m_picture.size());
    update();
}

void TFaxPageImage::paintEvent(QPaintEvent* event)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    // Other formats go straight to Qt. The same rectangle serves as target and source because the
    // widget has the picture's size.
    if (m_picture.format() != QImage::Format_Grayscale8) {
        painter.drawImage(event->rect(), m_picture, event->rect());
        return;
    }
    // Qt draws a gray picture through its generic path, which hands large areas to worker threads
    // and waits for them: on a busy machine that costs more than the page itself. The part to
    // paint, copied into a buffer of the screen's own kind, is a plain copy for Qt.
    for (const QRect& part : event->region()) {
        // Cut to the picture, so the row and column arithmetic below cannot leave its pixels.
        const QRect area = part & m_picture.rect();
        if (area.isEmpty())
            continue;
        // The buffer only grows, each side on its own: an 800 x 100 buffer that meets a 300 x 400
        // area becomes 800 x 400. Later paints reuse it without a new allocation.
        if (m_paintBuffer.width() < area.width() || m_paintBuffer.height() < area.height())
            m_paintBuffer = QImage(std::max(area.width(), m_paintBuffer.width()),
                                   std::max(area.height(), m_paintBuffer.height()), QImage::Format_RGB32);
        // QImage is null when the memory could not be had; this paint is then given up.
        if (m_paintBuffer.isNull())
            return;
        for (int y = 0; y < area.height(); ++y) {
            // constScanLine reads without detaching, so a picture shared with another QImage is
            // not copied.
            const uchar* gray = m_picture.constScanLine(area.top() + y) + area.left();
            auto* pixel = reinterpret_cast<QRgb*>(m_paintBuffer.scanLine(y));
            // Multiplying by 0x010101 repeats the gray value in red, green and blue: 0x80 becomes
            // 0x808080, and with the opaque alpha 0xFF808080.
            for (int x = 0; x < area.width(); ++x)
                pixel[x] = 0xFF000000u | (0x010101u * gray[x]);
        }
        // The source rectangle is given because the buffer may be larger than this area and hold
        // remains of earlier paints beyond it.
        painter.drawImage(area.topLeft(), m_paintBuffer, QRect(QPoint(0, 0), area.size()));
    }
}

// With ADesktopParent the window has no Qt parent, but Owner is still handed to openMessage and
// receives the close notice. FormCreate must come first, since opening fills the controls. The
// result can be ignored: on failure showFax has reported it, set m_closing and queued the close.
TFrmViewFax::TFrmViewFax(const TBFSMsg& AMsg, int StartPage, double AZoom, bool ADesktopParent, QWidget* Owner)
    : TFrmGeneric(ADesktopParent ? nullptr : Owner), DesktopParent(ADesktopParent)
{
    // Nobody else holds a viewer of a stored message: it goes once closed, unless its owner
    // deleted it first on the close notice.
    setAttribute(Qt::WA_DeleteOnClose);
    FormCreate();
    (void)openMessage(AMsg, StartPage, AZoom, Owner);
}

// Takes over the image and the page list by move. Unlike the other constructors it does not ask
// for deletion on close, so the window's lifetime is left to whoever created it.
TFrmViewFax::TFrmViewFax(TBXTiffImg Img, TArFaxPages APages, int StartPage, double AZoom, bool ADesktopParent,
                         QWidget* Owner)
    : TFrmGeneric(ADesktopParent ? nullptr : Owner), DesktopParent(ADesktopParent)
{
    FormCreate();
    (void)openImage(std::move(Img), std::move(APages), StartPage, AZoom, Owner);
}

// An empty window, to be filled by openMessage before it is shown; TFaxViewerService builds its
// reusable viewers this way.
TFrmViewFax::TFrmViewFax() : TFrmGeneric(nullptr), DesktopParent(true)
{
    setAttribute(Qt::WA_DeleteOnClose);
    FormCreate();
}

// The two images are released explicitly here, as they are in releaseFax when a window is reused.
TFrmViewFax::~TFrmViewFax()
{
    FreeTiffImg(Document);
    FreeTiffImg(Cover);
}

// Builds the controls and wires them, without any fax data. Event filters are installed along the
// way, so eventFilter can run before the later controls exist.
void TFrmViewFax::buildForm()
{
    setObjectName(QStringLiteral("FrmViewFax"));
    setWindowTitle(QStringLiteral("Visualizza fax"));
    auto* central = new QWidget(this);

    SplitterFaxAttach = new QSplitter(Qt::Horizontal, central);
    SplitterFaxAttach->setObjectName(QStringLiteral("SplitterFaxAttach"));
    SplitterFaxAttach->setChildrenCollapsible(false);
    pnFaxAttach = new QWidget(SplitterFaxAttach);
    pnFaxAttach->setObjectName(QStringLiteral("pnFaxAttach"));
    lvFaxAttach = new QListWidget(pnFaxAttach);
    lvFaxAttach->setObjectName(QStringLiteral("lvFaxAttach"));
    lvFaxAttach->setViewMode(QListView::IconMode);
    lvFaxAttach->setFlow(QListView::TopToBottom);
    lvFaxAttach->setWrapping(false);
    lvFaxAttach->setMovement(QListView::Static);
    lvFaxAttach->setResizeMode(QListView::Adjust);
    lvFaxAttach->setWordWrap(true);
    lvFaxAttach->setIconSize(QSize(32, 32));
    lvFaxAttach->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFaxAttach->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* attachLayout = new QVBoxLayout(pnFaxAttach);
    attachLayout->setContentsMargins(0, 0, 0, 0);
    attachLayout->addWidget(lvFaxAttach);

    ScrollBoxFax = new TBXOVScrollBox(SplitterFaxAttach);
    ScrollBoxFax->setObjectName(QStringLiteral("ScrollBoxFax"));
    // The page widget keeps the size of its picture and is scrolled; a resizable one would be
    // stretched to the view and break the match of coordinates that painting relies on.
    ScrollBoxFax->setWidgetResizable(false);
    ScrollBoxFax->setBackgroundRole(QPalette::Dark);
    Image1 = new TFaxPageImage;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->installEventFilter(this);
    ScrollBoxFax->setWidget(Image1);
    // Both are already children of the splitter; adding them again in this order fixes the
    // attachments on the left and the page on the right.
    SplitterFaxAttach->addWidget(pnFaxAttach);
    SplitterFaxAttach->addWidget(ScrollBoxFax);
    // Index 1 is the page area, so it takes the extra width when the window grows.
    SplitterFaxAttach->setStretchFactor(1, 1);

    PopupMenuFaxAttach = new QMenu(this);
    PopupMenuFaxAttach->setObjectName(QStringLiteral("PopupMenuFaxAttach"));
    popmnApri = PopupMenuFaxAttach->addAction(QStringLiteral("&Apri"));
    popmnApri->setObjectName(QStringLiteral("popmnApri"));
    popmnStampa = PopupMenuFaxAttach->addAction(QStringLiteral("Sta&mpa"));
    popmnStampa->setObjectName(QStringLiteral("popmnStampa"));
    popmnSalva = PopupMenuFaxAttach->addAction(QStringLiteral("&Salva"));
    popmnSalva->setObjectName(QStringLiteral("popmnSalva"));

    pnButtons = new QWidget(central);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    lbNumPages = new QLabel(pnButtons);
    lbNumPages->setObjectName(QStringLiteral("lbNumPages"));
    btFirst = iconButton(pnButtons, "btFirst", QStyle::SP_MediaSkipBackward, QStringLiteral("Prima pagina (Ctrl + Inizio)"));
    btPrevious = iconButton(pnButtons, "btPrevious", QStyle::SP_MediaSeekBackward,
                            QStringLiteral("Precedente (Ctrl + Pag Su)"));
    edIndPage = new QLineEdit(pnButtons);
    edIndPage->setObjectName(QStringLiteral("edIndPage"));
    edIndPage->setMaxLength(4);
    edIndPage->setAlignment(Qt::AlignRight);
    // The empty text is allowed too, so Enter is still reported for an emptied box and
    // edIndPageEnter can put the current number back.
    edIndPage->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]{0,4}")), edIndPage));
    edIndPage->setAccessibleName(QStringLiteral("Pagina"));
    orv::ui::keepCharsVisible(edIndPage, 4);
    edIndPage->installEventFilter(this);
    btNext = iconButton(pnButtons, "btNext", QStyle::SP_MediaSeekForward, QStringLiteral("Successiva (Ctrl + Pag Giù)"));
    btLast = iconButton(pnButtons, "btLast", QStyle::SP_MediaSkipForward, QStringLiteral("Ultima pagina (Ctrl + Fine)"));
    edZoom = new QComboBox(pnButtons);
    edZoom->setObjectName(QStringLiteral("edZoom"));
    edZoom->setEditable(true);
    edZoom->setInsertPolicy(QComboBox::NoInsert);
    edZoom->lineEdit()->setMaxLength(3);
    edZoom->setMinimumContentsLength(4);
    // No completion: "10" must stay 10 (and become 25), not be completed to 100.
    edZoom->setCompleter(nullptr);
    // Leaving the box puts the accepted zoom back; the combo box would otherwise apply a typed
    // value that matches an entry (and move the focus on) as the box is left with Tab.
    QObject::disconnect(edZoom->lineEdit(), &QLineEdit::editingFinished, edZoom, nullptr);
    edZoom->installEventFilter(this);
    edZoom->lineEdit()->installEventFilter(this);
    lbZoom = orv::ui::buddyLabel(pnButtons, QStringLiteral("&Zoom (%)"), edZoom);
    lbZoom->setObjectName(QStringLiteral("lbZoom"));
    btRotate180 = iconButton(pnButtons, "btRotate180", QStyle::SP_BrowserReload, QStringLiteral("Capovolgi"));
    btRotate90 = orv::ui::namedButton(pnButtons, "btRotate90", QStringLiteral("90°"));
    btRotate90->setToolTip(QStringLiteral("Ruota a destra"));
    btRotate270 = orv::ui::namedButton(pnButtons, "btRotate270", QStringLiteral("270°"));
    btRotate270->setToolTip(QStringLiteral("Ruota a sinistra"));
    btStampa = orv::ui::namedButton(pnButtons, "btStampa", QStringLiteral("&Stampa"));
    btSalvaPagina = iconButton(pnButtons, "btSalvaPagina", QStyle::SP_DialogSaveButton,
                               QStringLiteral("Salva la pagina corrente"));
    btSalva = orv::ui::namedButton(pnButtons, "btSalva", QStringLiteral("Sal&va"));
    btEsci = orv::ui::namedButton(pnButtons, "btEsci", QStringLiteral("&Esci"));

    auto* bar = new TFlowBar(pnButtons, 12);
    // Moves the controls of a group into one box, which the bar then places as a single item; a
    // label therefore stays beside its field.
    const auto group = [&](std::initializer_list<QWidget*> controls) {
        auto* box = new QWidget(pnButtons);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        for (QWidget* w : controls)
            row->addWidget(w);
        bar->addWidget(box);
    };
    group({lbNumPages});
    group({btFirst, btPrevious, edIndPage, btNext, btLast});
    group({lbZoom, edZoom});
    group({btRotate180, btRotate90, btRotate270});
    // The page's own save first: print and whole-fax save close the row with Esci.
    group({btSalvaPagina, btStampa, btSalva});
    group({btEsci});

    auto* layout = new QVBoxLayout(central);
    layout->addWidget(SplitterFaxAttach, 1);
    layout->addWidget(pnButtons);
    setCentralWidget(central);
    orv::ui::tabOrder({lvFaxAttach, ScrollBoxFax, btFirst, btPrevious, edIndPage, btNext, btLast, edZoom, btRotate180,
                       btRotate90, btRotate270, btSalvaPagina, btStampa, btSalva, btEsci});
    // The design size; the bar's controls, not a fixed minimum, decide how narrow it may get.
    resize(608, 430);

    // With the window context Escape closes the viewer whichever of its controls has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    connect(btEsci, &QPushButton::clicked, this, &QWidget::close);

    // The targets are computed at each click from the current page and count; goToPage ignores one
    // that is out of range or already shown.
    connect(btFirst, &QPushButton::clicked, this, [this] { goToPage(PageMoveTarget(TPageMove::First, CurrentPage, PageCount)); });
    connect(btPrevious, &QPushButton::clicked, this,
            [this] { goToPage(PageMoveTarget(TPageMove::Previous, CurrentPage, PageCount)); });
    connect(btNext, &QPushButton::clicked, this, [this] { goToPage(PageMoveTarget(TPageMove::Next, CurrentPage, PageCount)); });
    connect(btLast, &QPushButton::clicked, this, [this] { goToPage(PageMoveTarget(TPageMove::Last, CurrentPage, PageCount)); });
    connect(edIndPage, &QLineEdit::returnPressed, this, &TFrmViewFax::edIndPageEnter);
    connect(edZoom, &QComboBox::activated, this, [this](int) { edZoomClick(); });
    connect(edZoom->lineEdit(), &QLineEdit::returnPressed, this, &TFrmViewFax::edZoomClick);
    // The argument counts quarter turns to the right, so 3 is a quarter turn to the left.
    connect(btRotate90, &QPushButton::clicked, this, [this] { rotate(1); });
    connect(btRotate180, &QPushButton::clicked, this, [this] { rotate(2); });
    connect(btRotate270, &QPushButton::clicked, this, [this] { rotate(3); });
    connect(btStampa, &QPushButton::clicked, this, &TFrmViewFax::btStampaClick);
    connect(btSalva, &QPushButton::clicked, this, [this] { saveClick(true); });
    connect(btSalvaPagina, &QPushButton::clicked, this, [this] { saveClick(false); });
    ScrollBoxFax->OnKeyDown = [this](QKeyEvent* e) { return ScrollBoxFaxKeyDown(e); };

    connect(lvFaxAttach, &QListWidget::itemActivated, this, [this](QListWidgetItem*) { openAttach(); });
    // The entries are enabled afresh each time the menu opens, since the selection may have
    // changed in between.
    connect(lvFaxAttach, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const bool selected = selectedAttach() != nullptr;
        for (QAction* a : {popmnApri, popmnStampa, popmnSalva})
            a->setEnabled(selected);
        PopupMenuFaxAttach->popup(lvFaxAttach->viewport()->mapToGlobal(at));
    });
    connect(popmnApri, &QAction::triggered, this, &TFrmViewFax::openAttach);
    connect(popmnStampa, &QAction::triggered, this, &TFrmViewFax::printAttach);
    connect(popmnSalva, &QAction::triggered, this, &TFrmViewFax::saveAttach);
}

// The controls must exist before the save dialog, the zoom entries and the base class's own
// creation step can follow.
void TFrmViewFax::FormCreate()
{
    buildForm();
    SaveDialog = std::make_unique<TBXSaveDialog>(this);
    pnFaxAttach->hide();
    for (const int percent : ZoomChoices)
        edZoom->addItem(QString::number(percent));
    TFrmGeneric::FormCreate();
}

// Brings the window back to the state of one without a fax. It runs before each opening and after
// a close that keeps the window, so a kept viewer does not hold the images of the last fax in
// memory. List rows refer to attachments by index, so both are emptied together.
void TFrmViewFax::releaseFax()
{
    ClearBFSMsg(Msg);
    FreeTiffImg(Document);
    FreeTiffImg(Cover);
    Pages.clear();
    PageCount = 0;
    CurrentPage = 0;
    Rotated = false;
    Image2 = QImage();
    Image1->setPicture(QImage());
    m_attachments.clear();
    lvFaxAttach->clear();
    m_icons.clear();
    m_iconCache.clear();
    m_fixedIcons = 0;
    pnFaxAttach->hide();
    m_owner = nullptr;
}

// Shows a stored message in this window, replacing what it held. Returns false when there is
// nothing to show, in which case the close is already queued and the caller must not show the
// window.
bool TFrmViewFax::openMessage(const TBFSMsg& AMsg, int StartPage, double AZoom, QWidget* Owner)
{
    releaseFax();
    Msg = AMsg;
    m_owner = Owner;
    FromTiff = false;
    // A message with neither a fax nor a cover loads nothing; its PageCount stays 0 and showFax
    // refuses it.
    if (Msg.IDFax > 0 || Msg.IDFaxCover > 0) {
        LoadMsgFaxTIFF(SharedMySQLClient(), Msg, Document, Cover, Pages);
        // The count comes from the message's counters, not from the size of Pages, which is why
        // ShowPage checks its index against Pages separately.
        PageCount = Msg.FaxPages + Msg.CoverPages;
    }
    loadAttachments();
    const AnsiString sender = Msg.MsgFromEx.empty() ? Msg.MsgFrom : Msg.MsgFromEx;
    setWindowTitle(fromWin1252("Fax del " + Msg.DTRxTx + " da " + sender + " per "
                               + FormatNumberWithName(Msg.MsgTo, Msg.MsgBCc)));
    return showFax(StartPage, AZoom);
}

// FromTiff makes showFax switch off rotation, printing and saving. Here the page count is the size
// of the list handed over.
bool TFrmViewFax::openImage(TBXTiffImg Img, TArFaxPages APages, int StartPage, double AZoom, QWidget* Owner)
{
    releaseFax();
    m_owner = Owner;
    FromTiff = true;
    Document = std::move(Img);
    Pages = std::move(APages);
    PageCount = static_cast<int>(Pages.size());
    setWindowTitle(QStringLiteral("Visualizza fax"));
    return showFax(StartPage, AZoom);
}

// Common end of both openings. It relies on releaseFax having run and on Document, Cover, Pages
// and PageCount being set.
bool TFrmViewFax::showFax(int StartPage, double AZoom)
{
    m_closing = false;
    m_kept = false;
    CurrentPage = StartPage;
    InitialZoom = AZoom;
    // Every control as a new window has it: the fax before may have disabled some.
    const QList<QPushButton*> pageCommands{btRotate90, btRotate180, btRotate270, btStampa, btSalva, btSalvaPagina};
    const QList<QWidget*> navigation{btFirst, btPrevious, btNext, btLast, edIndPage};
    for (QWidget* w : navigation)
        w->setEnabled(true);
    edZoom->setEnabled(true);
    for (QPushButton* b : pageCommands)
        b->setEnabled(!FromTiff);
    edIndPage->clear();
    lbNumPages->setText(fromWin1252(NumPagesCaption(PageCount)));

    // m_closing is set before the message box, so Closing and ShowModal already know the window
    // must not appear. The close is queued rather than called because this may run inside a
    // constructor, before the caller has the window.
    if (PageCount == 0) {
        m_closing = true;
        AppMessageBox("Impossibile visualizzare il fax richiesto.", MsgBoxFlags::Error, this);
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return false;
    }
    // A reused window may have been left minimised or full screen; those two bits are removed and
    // the others kept.
    setWindowState((windowState() & ~(Qt::WindowMinimized | Qt::WindowFullScreen)) | Qt::WindowMaximized);
    // Zero or a negative zoom means actual size, 100%.
    if (InitialZoom <= 0)
        InitialZoom = 1.0;
    Zoom = InitialZoom;
    edZoom->setEditText(QString::number(truncPercent(Zoom)));
    // ZoomText holds the last accepted text, which edZoomExit puts back when the box is left.
    ZoomText = orv::text::toWin1252(edZoom->currentText());
    // With 3 pages a start page of 7 becomes 2 and one of -1 becomes 0. The bounds are in order
    // only because a count of 0 has returned above.
    CurrentPage = std::clamp(CurrentPage, 0, PageCount - 1);
    // The message may count pages although neither image was loaded. The window then still opens,
    // blank and with its page controls disabled, and the result is true.
    const bool hasImage = (Document.isLoaded() && Document.pageCount() > 0)
        || (Cover.isLoaded() && Cover.pageCount() > 0);
    if (hasImage) {
        (void)ShowPage(CurrentPage);
        edIndPage->setText(QString::number(CurrentPage + 1));
        if (PageCount == 1)
            for (QWidget* w : navigation)
                w->setEnabled(false);
    } else {
        Image2 = QImage();
        Image1->setPicture(QImage());
        for (QWidget* w : navigation)
            w->setEnabled(false);
        edZoom->setEnabled(false);
        for (QPushButton* b : pageCommands)
            b->setEnabled(false);
    }
    ScrollBoxFax->setFocus();
    return true;
}

// Does the costly first layout and painting ahead of time. It works once per window and not on a
// visible one, which has been through this already.
void TFrmViewFax::prepare()
{
    if (m_prepared || isVisible())
        return;
    m_prepared = true;
    // The full available area is close to the maximised size in which showFax presents the window,
    // so the layout made here suits it.
    if (const QScreen* where = screen())
        setGeometry(where->availableGeometry());
    // Painting the whole window once, off screen, polishes and lays out every control and fills the
    // caches that each control's first paint fills (icons drawn at their size, texts laid out).
    QImage offScreen(size(), QImage::Format_RGB32);
    if (!offScreen.isNull())
        render(&offScreen);
}

// Meant to be called from a handler of closed: closeEvent reads m_kept right after the signal, and
// Qt looks at the delete attribute only once closeEvent has returned.
void TFrmViewFax::keepAfterClose()
{
    m_kept = true;
    setAttribute(Qt::WA_DeleteOnClose, false);
}

// Without attachments the panel stays hidden, as releaseFax left it.
void TFrmViewFax::loadAttachments()
{
    m_attachments = FaxAttachFromText(Msg.Attachments);
    if (m_attachments.empty())
        return;
    m_fixedIcons = InitFileIconList(m_icons);
    pnFaxAttach->show();
    for (std::size_t i = 0; i < m_attachments.size(); ++i) {
        const TFaxAttach& attach = m_attachments[i];
        const int icon = GetFileIconIndex(attach.FileName, m_icons, m_iconCache, m_fixedIcons);
        auto* item = new QListWidgetItem(m_icons.icon(icon), fromWin1252(attach.FileName), lvFaxAttach);
        // The row carries its index in m_attachments, which selectedAttach uses to find the
        // record.
        item->setData(Qt::UserRole, static_cast<int>(i));
    }
    lvFaxAttach->setMinimumWidth(lvFaxAttach->sizeHintForColumn(0) + 8);
}

// A window whose fax could not be opened has its close queued and is not run.
void TFrmViewFax::ShowModal()
{
    if (!m_closing)
        ExecModal();
}

// Draws the page at Index with the current Zoom, scrolled to its top left corner. False means only
// that the stretched picture could not be made, so another zoom may help; a page that cannot be
// read is shown blank and returns true, since no zoom would change that.
bool TFrmViewFax::ShowPage(int Index)
{
    HourglassCursor busy;
    ScrollBoxFax->horizontalScrollBar()->setValue(0);
    ScrollBoxFax->verticalScrollBar()->setValue(0);
    int width = 0;
    int height = 0;
    double aspect = 1.0;
    if (!RenderFaxPage(Document, Cover, Pages, Index, Image2, nullptr, width, height, aspect)) {
        // A page that cannot be drawn must not leave the previous one under the new number.
        Image1->setPicture(QImage());
        return true;
    }
    // The index may lie beyond Pages, because PageCount can come from the message's counters; such
    // a page is taken as not rotated.
    const int rotation = Index >= 0 && Index < static_cast<int>(Pages.size()) ? Pages[Index].Rotation : 0;
    QImage shown;
    // Image2 holds the page as rendered and shown the copy at the chosen zoom, turned by the
    // page's rotation.
    StretchPageToImage(Image2, shown, Zoom, 0.5, aspect, rotation);
    if (shown.isNull()) {
        // Qt gives an empty image where memory for the stretched page runs out.
        Image2 = QImage();
        Image1->setPicture(QImage());
        AppMessageBox("Impossibile visualizzare la pagina " + std::to_string(Index + 1) + " con uno zoom del "
                          + std::to_string(truncPercent(Zoom)) + "%",
                      MsgBoxFlags::Error, this);
        return false;
    }
    Image1->setPicture(std::move(shown));
    return true;
}

// Applies the typed or chosen zoom and goes back to the previous one if the page cannot be drawn
// with it. Typing 150 gives a percent of 150 and a Zoom of 1.5; if that fails after 100, box,
// ZoomText and Zoom return to 100 and the page is drawn again.
void TFrmViewFax::edZoomClick()
{
    const int old = truncPercent(Zoom);
    const TZoomChoice choice = ZoomFromText(orv::text::toWin1252(edZoom->currentText()), old);
    edZoom->setEditText(fromWin1252(choice.Text));
    ZoomText = choice.Text;
    Zoom = choice.Percent / 100.0;
    // The test keeps a window without pages from drawing anything.
    if (CurrentPage < PageCount && !ShowPage(CurrentPage)) {
        const AnsiString oldText = PadLeft(std::to_string(old), 3);
        const int entry = edZoom->findText(QString::number(old));
        if (entry >= 0)
            edZoom->setCurrentIndex(entry);
        // Must follow setCurrentIndex, which writes the entry's own text into the box; the padded
        // text has to match ZoomText.
        edZoom->setEditText(fromWin1252(oldText));
        ZoomText = oldText;
        Zoom = old / 100.0;
        (void)ShowPage(CurrentPage);
    }
    ScrollBoxFax->setFocus();
}

// Text typed but not confirmed with Enter is dropped when the box loses the focus.
void TFrmViewFax::edZoomExit()
{
    edZoom->setEditText(fromWin1252(ZoomText));
}

// Pages count from 0 here and from 1 in the box. Asking for the page already shown does nothing,
// so its scroll position is kept.
void TFrmViewFax::goToPage(int page)
{
    if (page < 0 || page >= PageCount || page == CurrentPage)
        return;
    CurrentPage = page;
    edIndPage->setText(QString::number(CurrentPage + 1));
    (void)ShowPage(CurrentPage);
}

// CurrentPage is handed over as the page to fall back on. The box is rewritten even when the page
// stays the same, so a refused entry does not remain visible.
void TFrmViewFax::edIndPageEnter()
{
    const int page = PageFromText(orv::text::toWin1252(edIndPage->text()), PageCount, CurrentPage);
    if (page != CurrentPage) {
        CurrentPage = page;
        (void)ShowPage(CurrentPage);
    }
    edIndPage->setText(QString::number(CurrentPage + 1));
    ScrollBoxFax->setFocus();
}

// With Ctrl the four navigation keys change page and are reported as handled even at the first or
// last page, so they do not scroll there. Other keys, with or without Ctrl, go on to the scrolling
// rule; false leaves the key to the scroll box.
bool TFrmViewFax::ScrollBoxFaxKeyDown(QKeyEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_PageUp: goToPage(PageMoveTarget(TPageMove::Previous, CurrentPage, PageCount)); return true;
        case Qt::Key_PageDown: goToPage(PageMoveTarget(TPageMove::Next, CurrentPage, PageCount)); return true;
        case Qt::Key_Home: goToPage(PageMoveTarget(TPageMove::First, CurrentPage, PageCount)); return true;
        case Qt::Key_End: goToPage(PageMoveTarget(TPageMove::Last, CurrentPage, PageCount)); return true;
        default: break;
        }
    }
    QScrollBar* v = ScrollBoxFax->verticalScrollBar();
    QScrollBar* h = ScrollBoxFax->horizontalScrollBar();
    // Qt's largest position leaves out the visible part; the rule counts the whole page and the
    // visible height (with its 58 pixels of bars) as the old scroll box did.
    TFaxScroll scroll;
    // With a maximum of 900 and a page step of 300, VRange becomes 1200 and PanelHeight 358.
    scroll.VPos = v->value();
    scroll.VRange = v->maximum() + v->pageStep();
    scroll.HPos = h->value();
    scroll.HRange = h->maximum() + h->pageStep();
    scroll.PanelHeight = v->pageStep() + 58;
    scroll.VIncrement = v->singleStep();
    scroll.HIncrement = h->singleStep();
    // The qualification is needed: inside this class the plain name finds the method itself, not
    // the rule in orv::fax.
    const TFaxScrollMove move = orv::fax::ScrollBoxFaxKeyDown(event->key(), scroll);
    if (!move.handled)
        return false;
    v->setValue(move.VPos);
    h->setValue(move.HPos);
    return true;
}

// Turns the current page and draws it again from the updated Pages. Rotated stays set until the
// next releaseFax, and the close notice passes it to the owner.
void TFrmViewFax::rotate(int quarterTurns)
{
    RotateFaxPages(SharedMySQLClient(), Document, Cover, Pages, CurrentPage, false, quarterTurns);
    Rotated = true;
    (void)ShowPage(CurrentPage);
    ScrollBoxFax->setFocus();
}

// Shows the message itself, so callers need only stop on false.
bool TFrmViewFax::hasPrinter()
{
    if (!printQueues().queueNames().empty())
        return true;
    AppMessageBox("Nessuna stampante definita per questo sistema: impossibile stampare.", MsgBoxFlags::Error, this);
    return false;
}

std::unique_ptr<TBXPrintDialog> TFrmViewFax::newPrintDialog()
{
    return PrintDialogFor(this);
}

void TFrmViewFax::btStampaClick()
{
    if (hasPrinter()) {
        const auto dialog = newPrintDialog();
        QImage work;
        // The fax is marked as printed only after the print went through, and only for a message
        // whose RecvdSent is not blank; that test also makes it valid to take the first character.
        if (PrintFaxWithDialog(*dialog, Document, Cover, work, PageCount, CurrentPage, Pages)
            && !orv::chars::trim(Msg.RecvdSent).empty())
            SetCodaFaxStampato(SharedMySQLClient(), Msg.ID, 'F', orv::chars::trim(Msg.RecvdSent).front(), PageCount);
    }
    ScrollBoxFax->setFocus();
}

// One dialog object serves every save, so the name is set each time, even to empty; otherwise the
// name of the previous save would come up again. False means the user cancelled.
bool TFrmViewFax::askTiffFile(const QString& proposed)
{
    SaveDialog->FileName = proposed;
    SaveDialog->DefaultExt = QStringLiteral(".tiff");
    SaveDialog->Filter = QStringLiteral("*.tiff|*.tiff");
    return SaveDialog->Execute();
}

// One path writes the whole fax, the other only the page on screen, as a TIFF.
void TFrmViewFax::saveClick(bool wholeFax)
{
    if (!askTiffFile(QString()))
        return;
    const auto file = localPath(SaveDialog->FileName);
    if (wholeFax) {
        (void)SaveFaxAsTIFF(SharedMySQLClient(), Msg, Document, Cover, Pages, file, this);
        return;
    }
    HourglassCursor busy;
    std::string data;
    // The page is first built in memory, so one that cannot be read leaves no file behind and does
    // not touch an existing one.
    if (!SaveFaxPageTIFF(Document, Cover, Pages, CurrentPage, data)) {
        AppMessageBox("Impossibile salvare la pagina " + std::to_string(CurrentPage + 1) + ": non è leggibile.",
                      MsgBoxFlags::Error, this);
        return;
    }
    try {
        SaveStringToFile(data, file);
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
    }
}

// A current item need not be selected, hence the second test. The pointer leads into m_attachments
// and is good only until releaseFax or the next loading.
const TFaxAttach* TFrmViewFax::selectedAttach() const
{
    const QListWidgetItem* item = lvFaxAttach->currentItem();
    if (!item || !item->isSelected())
        return nullptr;
    const int index = item->data(Qt::UserRole).toInt();
    if (index < 0 || index >= static_cast<int>(m_attachments.size()))
        return nullptr;
    return &m_attachments[static_cast<std::size_t>(index)];
}

void TFrmViewFax::openAttach()
{
    if (const TFaxAttach* attach = selectedAttach())
        OpenFaxAttachViewer(Msg, *attach, this);
}

void TFrmViewFax::printAttach()
{
    const TFaxAttach* attach = selectedAttach();
    // The printer is asked for last, so its message appears only for an attachment that has a fax
    // to print.
    if (!attach || attach->IDFax <= 0 || !hasPrinter())
        return;
    PrintFaxAttach(*attach, *newPrintDialog());
}

void TFrmViewFax::saveAttach()
{
    const TFaxAttach* attach = selectedAttach();
    if (!attach || attach->IDFax <= 0)
        return;
    // Proposes a name derived from the attachment's own; a cancelled dialog ends here.
    if (!askTiffFile(fromWin1252(FaxAttachSaveName(attach->FileName))))
        return;
    (void)SaveFaxAttach(*attach, localPath(SaveDialog->FileName), this);
}

// Presents an attachment as a message of its own: the caption fields come from the parent message
// and the fax id from the attachment. The cover and the attachment list are not carried over, so
// the new viewer shows just this document. The pointer returned is valid only until that window
// closes.
TFrmViewFax* OpenFaxAttachViewer(const TBFSMsg& Msg, const TFaxAttach& Attach, QWidget* Owner)
{
    TBFSMsg msg;
    ClearBFSMsg(msg);
    msg.DTRxTx = Msg.DTRxTx;
    msg.MsgFrom = Msg.MsgFrom;
    msg.MsgFromEx = Msg.MsgFromEx;
    msg.MsgTo = Msg.MsgTo;
    msg.MsgBCc = Msg.MsgBCc;
    msg.IDFax = Attach.IDFax;
    auto* viewer = new TFrmViewFax(msg, 0, 1.0, true, Owner);
    // Its owner may be another viewer, which never frees it.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    // Added after construction, because openMessage sets the title there.
    viewer->setWindowTitle(viewer->windowTitle() + fromWin1252(" (allegato " + Attach.FileName + ")"));
    if (!viewer->Closing())
        viewer->show();
    return viewer;
}

// Reacts to the events without consuming them; each is passed on to the base class. Focus moving
// between the zoom box and its own line edit is not a leave, so the text is put back only when the
// box as a whole has lost it. The caret in the page box is placed by a queued call, after the line
// edit has handled the click and set its own position.
bool TFrmViewFax::eventFilter(QObject* watched, QEvent* event)
{
    // Filters are installed while the form is built, before every control exists.
    if (!edZoom || !edIndPage)
        return TFrmGeneric::eventFilter(watched, event);
    // The picture takes no keys itself; a click on it gives the focus to the scroll box, whose key
    // handler scrolls and changes page.
    if (watched == Image1 && event->type() == QEvent::MouseButtonPress)
        ScrollBoxFax->setFocus();
    else if ((watched == edZoom || watched == edZoom->lineEdit()) && event->type() == QEvent::FocusOut
             && !edZoom->hasFocus())
        edZoomExit();
    else if (watched == edIndPage && event->type() == QEvent::FocusOut)
        edIndPage->setText(QString::number(CurrentPage + 1));
    else if (watched == edIndPage && event->type() == QEvent::MouseButtonPress)
        QMetaObject::invokeMethod(this, [this] { PlaceMaskEditCaret(edIndPage); }, Qt::QueuedConnection);
    return TFrmGeneric::eventFilter(watched, event);
}

// Showing lays out and paints the window anyway, so a later prepare would gain nothing.
void TFrmViewFax::showEvent(QShowEvent* event)
{
    m_prepared = true;
    TFrmGeneric::showEvent(event);
}

void TFrmViewFax::closeEvent(QCloseEvent* event)
{
    TFrmGeneric::closeEvent(event);
    // Cleared just before the signal, so that only a handler of this very close can set it again.
    m_kept = false;
    // A handler may keep the window for the next fax.
    emit closed();
    // Posted, not sent, so the owner handles it after this close event is over. The viewer's
    // address is passed only when the window is going; for a kept one it is null, and the owner
    // has nothing to delete.
    if (m_owner)
        QCoreApplication::postEvent(m_owner, new orv::services::TFaxViewerClosedEvent(Msg.ID, Rotated, m_kept ? nullptr : this));
    // Comes last, because it clears the Msg.ID, Rotated and m_owner that the notice needs.
    if (m_kept)
        releaseFax();
}

TFaxViewerService::TFaxViewerService()
{
    // Widgets must go while the application still runs; the registered service outlives it.
    if (QCoreApplication::instance())
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { delete m_ready.data(); });
}

TFaxViewerService::~TFaxViewerService()
{
    // Without an application object widgets can no longer be deleted, so the pointer is left
    // alone.
    if (QCoreApplication::instance())
        delete m_ready.data();
}

// Each viewer offers itself for reuse as it closes, and one place is available. With A and B open,
// A closes first and is kept; B then closes, finds A ready and is deleted through its own
// attribute.
TFrmViewFax* TFaxViewerService::newViewer()
{
    auto* viewer = new TFrmViewFax;
    connect(viewer, &TFrmViewFax::closed, this, [this, viewer] {
        if (!m_ready || m_ready == viewer) {
            m_ready = viewer;
            viewer->keepAfterClose();
        }
    });
    return viewer;
}

// Takes the ready window if there is one. m_ready is emptied before the opening, so a second fax
// asked for while this one is in use gets a window of its own.
void TFaxViewerService::ShowFaxViewer(const TBFSMsg& msg, double zoom, int page, QWidget* owner)
{
    TFrmViewFax* viewer = m_ready ? m_ready.data() : newViewer();
    m_ready = nullptr;
    // In use it goes once closed, unless it is the one kept then.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    // On false the error has been shown and the close queued by showFax, so nothing is left to do
    // here.
    if (viewer->openMessage(msg, page, zoom, owner))
        viewer->show();
}

// Uses a fresh window, not the ready one, and passes no owner, so no close notice is posted.
void TFaxViewerService::ShowFaxViewerModal(const TBFSMsg& msg)
{
    // It goes once closed.
    auto* viewer = new TFrmViewFax(msg, 0, 1.0, true, nullptr);
    viewer->OpenModal();
}

void TFaxViewerService::ShowFaxAttach(const TBFSMsg& msg, const TFaxAttach& attach, QWidget* owner)
{
    (void)OpenFaxAttachViewer(msg, attach, owner);
}

// Hidden viewers are skipped, among them the one held ready, which stays available.
void TFaxViewerService::CloseFaxViewers()
{
    // Every viewer is a window of its own, whoever opened it: the preview, the list, another
    // viewer's attached documents.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* viewer = qobject_cast<TFrmViewFax*>(window); viewer && viewer->isVisible())
            viewer->close();
}

// Creates the ready window if there is none and has it laid out. A repeated call is cheap, since
// the viewer remembers that it was prepared.
void TFaxViewerService::prepare()
{
    if (!m_ready)
        m_ready = newViewer();
    m_ready->prepare();
}

void TFaxViewerService::prepareWhenIdle()
{
    // Late enough for the main window to be up and painted; the user has not opened a fax yet.
    QTimer::singleShot(std::chrono::seconds(1), this, [this] { prepare(); });
}
