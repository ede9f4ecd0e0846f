// A two-page cover of 40 elements (wrapped texts with variables, frames, lines, pictures) laid out
// and printed to PDF 100 times, then converted once through pdftops; milliseconds per page for each
// step. The anchor paints the same primitives with QPainter on a QPdfWriter, without lay-out, in
// the same run. Informative: there is no target, the exit status only reports failures.
#include "BXPrinter.h"
#include "CoverPictures.h"
#include "CoverRender.h"
#include "CoverVars.h"
#include "OfficePrint.h"
#include "TextQt.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

using namespace orv::fax;
using Clock = std::chrono::steady_clock;

namespace {

// Both timed loops run this many rounds, and the per-page figures divide by it, so the two sides
// stay comparable when it changes.
constexpr int rounds = 100;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Positions and sizes are in tenths of a millimetre from the page corner; Height and Width are
// extents here, not edges. For frames and lines the size ends up as Font.Size and means stroke
// thickness instead of points.
TCampoMF element(char tipo, std::int32_t top, std::int32_t left, std::int32_t height, std::int32_t width, int size)
{
    TCampoMF e;
    e.Tipo = tipo;
    e.Top = top;
    e.Left = left;
    e.Height = height;
    e.Width = width;
    e.Font = {"Arial", size, 0};
    e.Align = 'L';
    return e;
}

// Builds 20 elements: frame and title, six label and rule pairs, then note, vertical line, logo,
// signature picture, signature text and footer. main puts the page in the layout twice, which
// gives the 40.
TPageMF coverPage(const AnsiString& picture)
{
    TPageMF p;
    p.push_back(element('R', 100, 100, 2770, 1900, 5));
    TCampoMF title = element('T', 200, 200, 150, 1700, 28);
    title.Font.Style = fsBold;
    title.Align = 'C';
    title.Valore = "@@<ORGANIZZAZIONE>@@";
    p.push_back(title);
    const char* labels[] = {"Destinatario: @@<DESTINATARIO>@@", "Fax: @@<FAXDESTINATARIO>@@",
                            "Alla cortese attenzione di @@<ATTENZIONEDI>@@", "Oggetto: @@<OGGETTO>@@",
                            "Data: @@<OGGILETTEREESTESO>@@ ore @@<ORA>@@", "Pagina @@<NUMEROPAGINA>@@ di @@<PAGINETOTALI>@@"};
    std::int32_t top = 650;
    // Rows start at 650 and step by 110, each with a rule 70 below its top. The sixth row starts
    // at 1200 and its rule lies at 1270, clear of the note at 1400.
    for (const char* label : labels) {
        TCampoMF t = element('T', top, 200, 60, 1700, 11);
        t.Valore = label;
        p.push_back(t);
        p.push_back(element('O', top + 70, 200, 0, 1700, 2));
        top += 110;
    }
    // The box is only 100 high while the note set in main is several sentences long, so this is
    // the element that makes the lay-out wrap text.
    TCampoMF note = element('T', 1400, 200, 100, 1200, 10);
    note.WordWrap = 'S';
    note.Valore = "@@<NOTE>@@";
    p.push_back(note);
    p.push_back(element('V', 1400, 1450, 800, 0, 3));
    TCampoMF logo = element('G', 1400, 1500, 300, 450, 0);
    logo.Valore = picture;
    p.push_back(logo);
    // This element carries no value, unlike the logo above; main supplies the signature picture
    // through CoverParam.FirmaImmagine.
    p.push_back(element('F', 2300, 1300, 250, 600, 0));
    TCampoMF sign = element('T', 2600, 1300, 60, 600, 10);
    sign.Align = 'R';
    sign.Valore = "@@<FIRMATESTO>@@ (@@<UTENTE>@@)";
    p.push_back(sign);
    TCampoMF footer = element('T', 2800, 200, 60, 1700, 8);
    footer.Font.Style = fsItalic;
    footer.Valore = "Documento riservato - pagina @@<NUMEROPAGINA>@@";
    p.push_back(footer);
    return p;
}

QImage picture()
{
    QImage image(240, 160, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so the background must be filled before anything is
    // drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(20, 20, 200, 120, Qt::darkBlue);
    painter.drawEllipse(60, 30, 120, 100);
    return image;
}

// The anchor: the primitives of the laid-out pages painted directly, with fixed fonts.
void paintDirect(const TRprMetaFile& pages, const QString& file, const QImage& image)
{
    QPdfWriter writer(file);
    writer.setResolution(printerResolution);
    // Zero margins put the painter's origin at the corner of the sheet, where element positions
    // are counted from. Resolution and page layout have to be set before the painter opens the
    // document.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    // Dots per tenth of a millimetre, as an inch has 254 of them. At 600 dpi the factor is about
    // 2.36, so a left of 200 lands at dot 472.
    const double scale = printerResolution / 254.0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // The writer opens with its first page ready; calling newPage for page 0 would leave a
        // blank sheet in front.
        if (p > 0)
            writer.newPage();
        for (const TCampoMF& e : pages[p]) {
            // Width and Height are read here as right and bottom edges, not as the extents
            // element() takes, so the function must be given the pages ExpandCoverLayout filled
            // and not the raw layout.
            const QRectF rect(e.Left * scale, e.Top * scale, (e.Width - e.Left) * scale, (e.Height - e.Top) * scale);
            switch (e.Tipo) {
            case 'T': {
                QFont font(QStringLiteral("Liberation Sans"));
                // Points become tenths of a millimetre in integer arithmetic, then dots: 11 points
                // give 38, which at 600 dpi is 89 pixels. The lower bound of 1 is there because Qt
                // rejects a pixel size of zero.
                font.setPixelSize(std::max(1, static_cast<int>(e.Font.Size * 254 / 72 * scale)));
                painter.setFont(font);
                painter.setPen(Qt::black);
                painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop, orv::text::fromWin1252(e.Valore));
                break;
            }
            case 'R':
                painter.setPen(QPen(Qt::black, e.Font.Size * scale));
                painter.drawRect(rect);
                break;
            case 'O':
            case 'V':
                painter.setPen(QPen(Qt::black, e.Font.Size * scale));
                // A horizontal line follows the top edge and a vertical one the left edge, so a
                // rectangle with no height or no width still gives a full line.
                painter.drawLine(rect.topLeft(), e.Tipo == 'O' ? rect.topRight() : rect.bottomLeft());
                break;
            case 'F':
            case 'G':
                painter.drawImage(rect, image);
                break;
            default:
                break;
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is built, so the variable must be
    // set before that. A value chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "cover_render: no temporary folder\n");
        return 1;
    }
    try {
        const QImage image = picture();
        const AnsiString bmp = SaveGraphicToString(image);
        const TRprMetaFile layout{coverPage(bmp), coverPage(bmp)};
        std::size_t elements = 0;
        for (const TPageMF& page : layout)
            elements += page.size();

        // CoverParam and ExtraPages are globals, not arguments of ExpandCoverLayout, so they are
        // filled before the first round.
        CoverParam.Organizzazione = "Studio Associato Bianchi & Verdi";
        CoverParam.Destinatario = "Ufficio acquisti della Ditta Esempio S.r.l.";
        CoverParam.FaxDestinatario = "+39 02 1234567";
        CoverParam.AttenzioneDi = "Sig.ra Anna Neri";
        CoverParam.Oggetto = "Offerta per la fornitura annuale di materiale d'ufficio";
        CoverParam.Note = "Come d'accordo telefonicamente le inviamo la nostra migliore offerta. "
                          "I prezzi si intendono IVA esclusa, franco nostro magazzino, validi trenta giorni "
                          "dalla data del presente fax. Restiamo a disposizione per ogni chiarimento.\r\n"
                          "Cordiali saluti.";
        CoverParam.FirmaTesto = "Il responsabile commerciale";
        CoverParam.FirmaImmagine = bmp;
        ExtraPages = 3;
        // The fraction is the part of the day: 0.378 of 24 hours is about 09:04. A constant keeps
        // the date and time texts equal in every round.
        const TDateTime moment = 46086.378; // a fixed morning

        const QString pdf = work.filePath(QStringLiteral("copertina.pdf"));
        const AnsiString pdfName = orv::text::toWin1252(pdf);
        double layoutMs = 0;
        double renderMs = 0;
        // Declared outside the loop because the anchor later paints the pages left by the last
        // round.
        TRprMetaFile pages;
        for (int round = 0; round < rounds; ++round) {
            auto printer = TBXPrinter::fileOnly();
            const auto started = Clock::now();
            printer->BeginDoc(coverDocumentName, pdfName);
            const auto layoutStart = Clock::now();
            // The metrics come from the printer's own paint device, so BeginDoc runs before the
            // lay-out.
            const TCoverDeviceMetrics metrics(*printer->PaintDevice());
            ExpandCoverLayout(layout, moment, metrics, pages);
            layoutMs += millisecondsSince(layoutStart);
            const auto drawStart = Clock::now();
            for (std::size_t p = 0; p < pages.size(); ++p) {
                if (p > 0)
                    printer->NewPage();
                DrawCoverPage(pages[p], *printer->Canvas(), printer->LogPixelsX(), printer->LogPixelsY());
            }
            printer->EndDoc();
            // Adds the time spent in BeginDoc to that of drawing and EndDoc, leaving the lay-out
            // out. With 2 ms to begin, 5 to lay out and 10 to draw and close, renderMs grows by 12
            // and layoutMs by 5.
            renderMs += millisecondsSince(drawStart) + std::chrono::duration<double, std::milli>(layoutStart - started).count();
        }

        const auto psStart = Clock::now();
        // Converts the PDF left by the last round. It runs once, so its time is divided by the
        // pages alone and stays out of the ratio.
        PdfToPostScript(pdf.toStdString(), work.filePath(QStringLiteral("copertina.ps")).toStdString());
        const double psMs = millisecondsSince(psStart);

        double anchorMs = 0;
        const QString direct = work.filePath(QStringLiteral("diretto.pdf"));
        for (int round = 0; round < rounds; ++round) {
            const auto started = Clock::now();
            // Opening and closing the writer fall inside the timed span, matching BeginDoc and
            // EndDoc on the other side.
            paintDirect(pages, direct, image);
            anchorMs += millisecondsSince(started);
        }

        // With 100 rounds of two pages the factor is 0.005, so a total of 400 ms prints as 2 ms
        // per page.
        const double perPage = 1.0 / (rounds * static_cast<double>(layout.size()));
        const double oursPerPage = (layoutMs + renderMs) * perPage;
        const double anchorPerPage = anchorMs * perPage;
        std::printf("cover_render: %zu pages, %zu elements, %d rounds\n", layout.size(), elements, rounds);
        std::printf("  lay-out           %8.3f ms per page\n", layoutMs * perPage);
        std::printf("  render to PDF     %8.3f ms per page\n", renderMs * perPage);
        std::printf("  pdftops (once)    %8.3f ms per page\n", psMs / static_cast<double>(layout.size()));
        std::printf("  ours (lay-out + PDF) %8.3f ms per page\n", oursPerPage);
        std::printf("  anchor: QPainter on QPdfWriter, no lay-out %8.3f ms per page\n", anchorPerPage);
        std::printf("  ratio ours / anchor %8.2f (informative, no target)\n", oursPerPage / anchorPerPage);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cover_render: %s\n", e.what());
        return 1;
    }
    return 0;
}
