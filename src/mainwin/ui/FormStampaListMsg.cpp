/*
 * Shows a laid-out message list as a print preview and sends it to a printer or a file. Prepare
 * takes the rows and computes the layout once; from then on m_layout supplies the page count, the
 * sheet size and the drawing, and m_page, counted from 0, is the page on view. Page buttons go
 * through ShowPage, while a zoom change goes straight to renderPage, which draws into an image for
 * the label. Printing passes the same rows and layout on, so Prepare must come first.
 */
#include "FormStampaListMsg.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "BXPrinter.h"
#include "HourglassCursor.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "TextQt.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace orv::mainwin;


namespace {

// The zoom items, in percent; 100 is where the window opens.
constexpr int zoomSteps[] = {50, 75, 100, 150, 200};
constexpr int zoomDefaultIndex = 2;

} // namespace

TFrmStampaListMsg::TFrmStampaListMsg(QWidget* owner) : TFrmGenericDialog(owner)
{
    setObjectName(QStringLiteral("FrmStampaListMsg"));
    setWindowTitle(QStringLiteral("Elenco messaggi"));
    setModal(true);
    buildControls();
    // A layout without rows gives renderPage a sheet from the start, as the zoom box is already
    // connected and the scale is divided by the sheet's Dpi.
    m_layout = LayoutMessageList({}, A4Sheet(orv::fax::printerResolution));
}

TFrmStampaListMsg::~TFrmStampaListMsg() = default;

void TFrmStampaListMsg::buildControls()
{
    using orv::ui::namedButton;
    btPrimaPagina = namedButton(this, "btPrimaPagina", QStringLiteral("P&rima"));
    btPaginaPrec = namedButton(this, "btPaginaPrec", QStringLiteral("Pr&ecedente"));
    btPaginaSucc = namedButton(this, "btPaginaSucc", QStringLiteral("S&uccessiva"));
    btUltimaPagina = namedButton(this, "btUltimaPagina", QStringLiteral("U&ltima"));
    lbPagina = new QLabel(this);
    lbPagina->setObjectName(QStringLiteral("lbPagina"));
    lbPagina->setTextFormat(Qt::PlainText);
    edZoom = new QComboBox(this);
    edZoom->setObjectName(QStringLiteral("edZoom"));
    for (const int step : zoomSteps)
        edZoom->addItem(QStringLiteral("%1%").arg(step));
    // Set before the signal is connected below, so that no page is rendered while m_layout is
    // still unfilled.
    edZoom->setCurrentIndex(zoomDefaultIndex);
    auto* zoomLabel = orv::ui::buddyLabel(this, QStringLiteral("&Zoom"), edZoom);

    imgPagina = new QLabel;
    imgPagina->setObjectName(QStringLiteral("imgPagina"));
    imgPagina->setAlignment(Qt::AlignCenter);
    QRPreview = new QScrollArea(this);
    QRPreview->setObjectName(QStringLiteral("QRPreview"));
    QRPreview->setAccessibleName(QStringLiteral("Anteprima"));
    QRPreview->setAlignment(Qt::AlignHCenter);
    QRPreview->setBackgroundRole(QPalette::Dark);
    QRPreview->setWidget(imgPagina);
    QRPreview->setWidgetResizable(true);

    btStampa = namedButton(this, "btStampa", QStringLiteral("&Stampa"));
    btStampa->setDefault(true);
    btChiudi = namedButton(this, "btChiudi", QStringLiteral("&Chiudi"));

    auto* bar = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{btPrimaPagina, btPaginaPrec, btPaginaSucc, btUltimaPagina})
        bar->addWidget(w);
    bar->addSpacing(12);
    bar->addWidget(lbPagina);
    bar->addStretch(1);
    bar->addWidget(zoomLabel);
    bar->addWidget(edZoom);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(QRPreview, 1);
    layout->addLayout(orv::ui::buttonRow({}, {btStampa, btChiudi}));
    orv::ui::tabOrder(
        {btPrimaPagina, btPaginaPrec, btPaginaSucc, btUltimaPagina, edZoom, QRPreview, btStampa, btChiudi});

    connect(btPrimaPagina, &QPushButton::clicked, this, [this] { ShowPage(1); });
    connect(btPaginaPrec, &QPushButton::clicked, this, [this] { ShowPage(CurrentPage() - 1); });
    connect(btPaginaSucc, &QPushButton::clicked, this, [this] { ShowPage(CurrentPage() + 1); });
    connect(btUltimaPagina, &QPushButton::clicked, this, [this] { ShowPage(PageCount()); });
    connect(edZoom, &QComboBox::currentIndexChanged, this, [this] { renderPage(); });
    connect(btStampa, &QPushButton::clicked, this, orv::ui::guarded([this] { btStampaClick(); }));
    connect(btChiudi, &QPushButton::clicked, this, &QDialog::reject);

    // Room for a page at 100% across and most of one down, within the screen.
    resize(900, 760);
}

void TFrmStampaListMsg::Prepare(std::vector<TPrintedRow> rows)
{
    // The rows are kept as well as the layout, because printing needs both; they must stay the
    // pair that was laid out together.
    m_rows = std::move(rows);
    {
        const HourglassCursor busy;
        m_layout = LayoutMessageList(m_rows, A4Sheet(orv::fax::printerResolution));
    }
    m_page = 0;
    ShowPage(1);
    // The page has the keys: arrows and page keys scroll it.
    QRPreview->setFocus();
}

void TFrmStampaListMsg::ShowPage(int page)
{
    // Callers may pass a page outside the report: of 5 pages, 0 becomes 1 and 9 becomes 5, stored
    // as 0 and 4. The inner max keeps the upper limit at 1 when there are no pages, as std::clamp
    // needs its limits in order.
    m_page = std::clamp(page, 1, std::max(1, PageCount())) - 1;
    lbPagina->setText(QStringLiteral("Pagina %1 di %2").arg(CurrentPage()).arg(PageCount()));
    btPrimaPagina->setEnabled(m_page > 0);
    btPaginaPrec->setEnabled(m_page > 0);
    btPaginaSucc->setEnabled(CurrentPage() < PageCount());
    btUltimaPagina->setEnabled(CurrentPage() < PageCount());
    renderPage();
}

double TFrmStampaListMsg::zoomFactor() const
{
    // currentIndex is -1 when nothing is selected; the clamp keeps the array access in range.
    // Index 3 gives 150 / 100.0 = 1.5.
    const int index = std::clamp(edZoom->currentIndex(), 0, static_cast<int>(std::size(zoomSteps)) - 1);
    return zoomSteps[index] / 100.0;
}

// The page is drawn at screen resolution, scaled from the sheet's dots, by the same routine that
// prints it.
void TFrmStampaListMsg::renderPage()
{
    const TReportSheet& sheet = m_layout.Sheet;
    const double ratio = devicePixelRatioF();
    const double scale = logicalDpiX() / sheet.Dpi * zoomFactor() * ratio;
    const QSize size(static_cast<int>(std::lround(sheet.Width * scale)),
                     static_cast<int>(std::lround(sheet.Height * scale)));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is turned into a pixmap. After the scaling,
        // DrawReportPage can work in the sheet's dots.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(scale, scale);
        DrawReportPage(painter, m_layout, m_page);
    }
    // The scale included the ratio, so the image has more pixels than its size on screen: at ratio
    // 2, 1600 pixels across show as 800 units, sharper but no larger.
    image.setDevicePixelRatio(ratio);
    imgPagina->setPixmap(QPixmap::fromImage(image));
}

void TFrmStampaListMsg::btStampaClick()
{
    const auto dialog = PrintDialogFor(this);
    dialog->MinPage = 1;
    dialog->MaxPage = std::max(1, PageCount());
    dialog->FromPage = 1;
    dialog->ToPage = dialog->MaxPage;
    if (!dialog->Execute())
        return;
    QPrinter& chosen = dialog->Printer();
    const AnsiString outputFile = orv::text::toWin1252(chosen.outputFileName());
    // The whole report is the default; only a page range replaces it. Of 7 pages, a choice of 2 to
    // 4 passes on those limits, anything else 1 and 7.
    int first = 1;
    int last = PageCount();
    if (dialog->PrintRange == TBXPrintDialog::TPrintRange::prPageNums) {
        first = dialog->FromPage;
        last = dialog->ToPage;
    }
    // No queue, a refused job or a file that cannot be written: the user reads why, and the
    // preview stays for another try.
    try {
        const HourglassCursor busy;
        if (outputFile.empty())
            orv::fax::SelectCurrentPrinter(orv::text::toWin1252(chosen.printerName()));
        PrintMessageList(m_rows, m_layout, first, last, outputFile);
    } catch (const EMySqlError&) {
        // Database errors go on to the handler wrapped around the click. This clause must stay
        // ahead of the broader one, which could otherwise take them first.
        throw;
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
    }
}
