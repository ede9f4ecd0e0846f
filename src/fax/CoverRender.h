#pragma once

#include "CoverPages.h"
#include "DateTime.h"

#include <cstdint>
#include <string_view>
#include <vector>

class QColor;
class QFont;
class QPaintDevice;
class QPainter;
class TMySQLClient;

// Cover pages rendered for one destination: variables filled, texts wrapped into lines, the pages
// drawn on a printer and, for the fax server, turned into PostScript.
namespace orv::fax {

class TBXPrinter;

// --- Colours --------------------------------------------------------------------------------------

// A stored colour (0x00BBGGRR) as Qt's colour, and back.
[[nodiscard]] QColor CoverQColor(std::uint32_t Color);
[[nodiscard]] std::uint32_t CoverColorValue(const QColor& Color);

// --- Measuring ------------------------------------------------------------------------------------

// How a text fits into a width, in tenths of a millimetre.
struct TCoverTextFit {
    // Leading characters of the text that fit into the width.
    int Count = 0;
    // Height of one line of the font.
    std::int32_t LineHeight = 0;
};

// Measures texts for the lay-out. The printer's fonts in real use; tests give a fixed-width metric
// so that layouts are exact.
class ICoverTextMetrics {
public:
    virtual ~ICoverTextMetrics() = default;
    // How many leading characters of `Text` (Windows-1252) fit into `Width` with `Font`.
    [[nodiscard]] virtual TCoverTextFit fit(const TRprFont& Font, std::string_view Text,
                                            std::int32_t Width) const = 0;
};

// The fonts as they are drawn on `device` (its vertical resolution sizes them).
class TCoverDeviceMetrics final : public ICoverTextMetrics {
public:
    explicit TCoverDeviceMetrics(QPaintDevice& device);
    [[nodiscard]] TCoverTextFit fit(const TRprFont& Font, std::string_view Text, std::int32_t Width) const override;

private:
    QPaintDevice& m_device;
    int m_dpiX;
    int m_dpiY;
};

// The font of a text element on a device of `dpi` pixels per inch: the character height is
// Size × 254 div 72 tenths of a millimetre (one pixel at least), "Arial" and an empty name are
// Liberation Sans (the same metrics), style bits as stored, no kerning (advances add up).
[[nodiscard]] QFont CoverFont(const TRprFont& Font, int dpi);

// --- Lay-out --------------------------------------------------------------------------------------

// Characters measured at a time when a text is wrapped.
inline constexpr std::size_t coverMeasureWindow = 512;

// Wraps `Text` into the box of `Element` (Width, Height, WordWrap, Font). Result 0: the text is one
// line (`Lines` holds it); 1: wrapped into `Lines` within the box; 2: more lines than the box holds
// — with WordWrap 'S' every line is in `Lines`, otherwise the lines that fit, the rest of the text
// appended to the last of them. Lines break after LF, CR, a blank or '-', inside a word when there
// is none; CR LF pairs end a line and belong to none; every line takes at least one character.
// `LineHeight` is the height of one line.
int LayoutCoverText(const ICoverTextMetrics& Metrics, const TCampoMF& Element, std::string_view Text,
                    std::vector<AnsiString>& Lines, std::int32_t& LineHeight);

// Loads cover `IDCover` and lays it out for one destination: the variables filled from CoverParam,
// ExtraPages, CurrUserName and the server's clock (read once), page by page; texts that come out
// empty are dropped, the others wrapped one element per line; the first box of a page that grows
// (WordWrap 'S') pushes down the elements whose top lies inside the band of its extra lines.
// `Pages` is the laid-out form: Height and Width hold the bottom and right coordinates. Returns the
// load result; database errors raise.
bool ExpandCover(TMySQLClient* conn, int IDCover, const ICoverTextMetrics& Metrics, TRprMetaFile& Pages);

// The lay-out of ExpandCover for a layout already loaded, with the server's moment `Now`.
void ExpandCoverLayout(const TRprMetaFile& Layout, TDateTime Now, const ICoverTextMetrics& Metrics,
                       TRprMetaFile& Pages);

// --- Drawing --------------------------------------------------------------------------------------

// Where the device's printable area starts on the sheet, in tenths of a millimetre.
struct TCoverOffsets {
    std::int32_t X = 0;
    std::int32_t Y = 0;
};
// The printer's printable-area offsets (0 for a document written to a file).
[[nodiscard]] TCoverOffsets CoverPrinterOffsets(const TBXPrinter& Printer);

// Draws the laid-out elements of `Page` in order on `Canvas` (one unit per device pixel, origin at
// the printable area) at DpiX × DpiY pixels per inch, each moved by the offsets. Texts are clipped
// to their box; frames lie inside their rectangle; pictures are stretched over their rectangle, and
// one that cannot be read is left out. Unknown kinds draw nothing.
void DrawCoverPage(const TPageMF& Page, QPainter& Canvas, int DpiX, int DpiY, TCoverOffsets Offsets = {});

// --- Printing -------------------------------------------------------------------------------------

// The title of cover documents.
inline constexpr const char* coverDocumentName = "OrvantoFaxCover";

// Lays cover `IDCover` out and prints it as the document "OrvantoFaxCover": into `OutputFile` as
// PDF when one is given (no queue is needed then), else on the queue `PrinterName`. False, with
// nothing printed or left behind, when the cover has no page. Printer and database errors raise;
// a document started is aborted then. Reads SharedMySQLClient().
bool RenderCoverOnPrinter(int IDCover, const AnsiString& PrinterName, const AnsiString& OutputFile);

// The cover as PostScript bytes in `Data` for the fax server: printed into a private temporary PDF
// and converted by pdftops; both temporary files are removed on every path. False with `Data`
// empty when IDCover is below 1 or the cover has no page; false with the Italian reason in
// `ErrorText` when printing or the conversion fails.
bool RenderCoverToPostScript(int IDCover, AnsiString& Data, AnsiString& ErrorText);

// Laid-out `Pages` printed on the current printer (the default queue unless one was chosen), or
// into `OutputFile` (PDF) when one is given, one sheet per page, as the document `Title`. False
// when there is no page. An exception while printing aborts the document and goes on to the caller.
bool PrintCoverPages(const AnsiString& Title, const TRprMetaFile& Pages, const AnsiString& OutputFile = {});

} // namespace orv::fax
