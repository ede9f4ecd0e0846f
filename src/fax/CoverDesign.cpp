/*
 * Converts stored cover elements into rectangles on the half-scale design surface and back while
 * one page at a time is edited. TCoverDesign holds the pages in m_layout and a working copy of the
 * page on screen in m_elements. showPage fills that copy through add, edits touch only the copy,
 * and StorePage writes it back. Leaving a page therefore means storing it before showPage clears
 * the elements; DeletePage goes without, since its page is dropped. DesignTextLines stands apart
 * and splits a text into lines for drawing.
 */
#include "CoverDesign.h"

#include "CoverRender.h"

#include <QImage>

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace orv::fax {

namespace {

// Largest font height shown, in pixels of the surface: absurd sizes of damaged rows stay drawable.
constexpr std::int64_t maxDesignFontPixels = 5000;

int atLeastOne(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, 1, std::numeric_limits<int>::max()));
}

// Callers compute in 64 bits and pin the result here: 1,500,000,000 pixels doubled becomes
// 2,147,483,647 instead of wrapping to a negative number.
std::int32_t saturate(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// A line's thickness on the surface: size div 2, 1 below size 2.
int lineThickness(std::int32_t size)
{
    return size < 2 ? 1 : size / 2;
}

bool isEmptyPage(const TPageMF& page)
{
    return page.empty();
}

} // namespace

char DesignKindTipo(TDesignKind kind)
{
    switch (kind) {
    case TDesignKind::Testo: return 'T';
    case TDesignKind::Rettangolo: return 'R';
    case TDesignKind::LineaOrizzontale: return 'O';
    case TDesignKind::LineaVerticale: return 'V';
    case TDesignKind::Immagine: return 'G';
    case TDesignKind::ImmagineFirma: return 'F';
    }
    return 'T';
}

bool isKnownKind(char tipo)
{
    return std::string_view("TROVGF").find(tipo) != std::string_view::npos;
}

// Counters advance before use, so numbering starts at 1. Both picture kinds share one counter: an
// 'F' followed by a 'G' gives "Immagine firma 1" and "G2". An unknown kind advances none.
AnsiString PrepareDesignElement(TCampoMF& Element, TDesignHintCounters& Counters)
{
    if (isKnownKind(Element.Tipo) && Element.Font.Name.empty())
        Element.Font.Name = "Arial";
    switch (Element.Tipo) {
    case 'F':
        return "Immagine firma " + std::to_string(++Counters.Pictures);
    case 'G':
        return "G" + std::to_string(++Counters.Pictures);
    case 'O':
    case 'V':
        if (Element.Font.Size == 0)
            Element.Font.Size = 1;
        return "L" + std::to_string(++Counters.Lines);
    case 'R':
        if (Element.Font.Size == 0)
            Element.Font.Size = 1;
        return "R" + std::to_string(++Counters.Rectangles);
    case 'T': {
        if (Element.Align == ' ')
            Element.Align = 'L';
        if (Element.Font.Size == 0)
            Element.Font.Size = 10;
        // One number serves both hint and placeholder: the third text of a page is "T3" and, if
        // blank, reads "Campo 3".
        const AnsiString n = std::to_string(++Counters.Texts);
        if (Element.Valore.empty())
            Element.Valore = "Campo " + n;
        return "T" + n;
    }
    default:
        // Written by a newer program: shown as an empty frame and stored back as it came.
        return "Elemento di tipo sconosciuto";
    }
}

QRect DesignRectOf(const TCampoMF& e)
{
    // Halving drops an odd unit: 41 and 40 both give 20, and storing the rectangle gives 40.
    const int left = e.Left / 2;
    const int top = e.Top / 2;
    std::int64_t width = e.Width / 2;
    std::int64_t height = e.Height / 2;
    // A line's thickness comes from its font size, not from its stored side: an 'O' of size 10 is
    // 5 pixels high even when Height is 40.
    if (e.Tipo == 'O')
        height = lineThickness(e.Font.Size);
    else if (e.Tipo == 'V')
        width = lineThickness(e.Font.Size);
    return {left, top, atLeastOne(width), atLeastOne(height)};
}

void StoreDesignRect(TCampoMF& e, const QRect& r)
{
    e.Top = saturate(std::max<std::int64_t>(0, static_cast<std::int64_t>(r.y()) * 2));
    e.Left = saturate(std::max<std::int64_t>(0, static_cast<std::int64_t>(r.x()) * 2));
    e.Width = saturate(static_cast<std::int64_t>(r.width()) * 2);
    e.Height = saturate(static_cast<std::int64_t>(r.height()) * 2);
}

int DesignFontPixels(std::int32_t Size)
{
    // Size 10 gives 2540 / 144 = 17 pixels. The product is taken in 64 bits because a huge Size
    // would overflow before the clamp.
    return static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(Size) * 254 / 144, 1, maxDesignFontPixels));
}

TCampoMF NewDesignElement(TDesignKind Kind)
{
    TCampoMF e;
    e.Tipo = DesignKindTipo(Kind);
    e.Top = 0;
    e.Left = 0;
    // Stored units are twice the surface pixels, so 200 × 40 shows as 100 × 20. A text's blank
    // alignment is filled in later, when add calls PrepareDesignElement.
    e.Width = 200;
    e.Height = 40;
    e.Font = {};
    e.Color = 0;
    e.Align = ' ';
    e.WordWrap = ' ';
    switch (Kind) {
    case TDesignKind::LineaOrizzontale:
        e.Top = 80;
        e.Left = 80;
        break;
    case TDesignKind::LineaVerticale:
        e.Top = 80;
        e.Left = 80;
        e.Height = 200;
        break;
    case TDesignKind::Immagine:
    case TDesignKind::ImmagineFirma:
        e.Width = 240;
        e.Height = 180;
        e.Align = 'S';
        break;
    default:
        break;
    }
    return e;
}

// --- The layout being designed --------------------------------------------------------------------

TCoverDesign::TCoverDesign(TRprMetaFile Layout)
    : m_layout(std::move(Layout)),
      m_pageCount(std::clamp(static_cast<int>(std::min<std::size_t>(m_layout.size(), maxDesignPages)), 1, maxDesignPages))
{
    // The page count is at least 1 even for an empty layout, so there is a page 0 to show; it
    // enters m_layout at the first StorePage.
    showPage(0);
}

// The pointer aims into m_elements, so adding or removing elements or showing a page can
// invalidate it; the Id is what to keep.
const TDesignElement* TCoverDesign::Find(int Id) const
{
    const auto it = std::find_if(m_elements.begin(), m_elements.end(), [Id](const TDesignElement& e) { return e.Id == Id; });
    return it == m_elements.end() ? nullptr : &*it;
}

TDesignElement* TCoverDesign::find(int id)
{
    return const_cast<TDesignElement*>(std::as_const(*this).Find(id));
}

TDesignElement& TCoverDesign::add(TCampoMF campo)
{
    TDesignElement e;
    e.Id = m_nextId++;
    e.Hint = PrepareDesignElement(campo, m_counters);
    e.Rect = DesignRectOf(campo);
    e.Campo = std::move(campo);
    m_elements.push_back(std::move(e));
    return m_elements.back();
}

void TCoverDesign::showPage(int index)
{
    m_currentPage = std::clamp(index, 0, m_pageCount - 1);
    m_elements.clear();
    // Hint numbers restart with each page, but m_nextId runs on, so an id from a page shown
    // earlier matches nothing here.
    m_counters = {};
    if (static_cast<std::size_t>(m_currentPage) < m_layout.size())
        for (const TCampoMF& campo : m_layout[static_cast<std::size_t>(m_currentPage)])
            add(campo);
}

void TCoverDesign::StorePage()
{
    const auto page = static_cast<std::size_t>(m_currentPage);
    // AddPage raises only m_pageCount, so the layout can still be shorter than the page on screen
    // requires.
    if (m_layout.size() <= page)
        m_layout.resize(page + 1);
    TPageMF stored;
    stored.reserve(m_elements.size());
    for (const TDesignElement& e : m_elements) {
        TCampoMF campo = e.Campo;
        // A kind of a newer program goes back as it came unless the user moved it.
        if (isKnownKind(campo.Tipo) || e.Rect != DesignRectOf(campo))
            StoreDesignRect(campo, e.Rect);
        stored.push_back(std::move(campo));
    }
    m_layout[page] = std::move(stored);
}

void TCoverDesign::ChangePage(int Index)
{
    StorePage();
    showPage(Index);
}

bool TCoverDesign::AddPage()
{
    if (!CanAddPage())
        return false;
    StorePage();
    ++m_pageCount;
    showPage(m_pageCount - 1);
    return true;
}

bool TCoverDesign::DeletePage()
{
    if (!CanDeletePage())
        return false;
    const auto page = static_cast<std::size_t>(m_currentPage);
    // A page that was added but not yet stored has no entry to erase; then only the count drops.
    if (page < m_layout.size())
        m_layout.erase(m_layout.begin() + static_cast<std::ptrdiff_t>(page));
    --m_pageCount;
    // With pages 0 to 2, deleting page 2 shows page 1, while deleting page 0 stays at index 0, now
    // the former page 1.
    showPage(std::min(m_currentPage, m_pageCount - 1));
    return true;
}

int TCoverDesign::AddElement(TDesignKind Kind)
{
    return add(NewDesignElement(Kind)).Id;
}

void TCoverDesign::RemoveElement(int Id)
{
    std::erase_if(m_elements, [Id](const TDesignElement& e) { return e.Id == Id; });
}

void TCoverDesign::SetRect(int Id, const QRect& Rect)
{
    if (TDesignElement* e = find(Id))
        e->Rect = Rect;
}

void TCoverDesign::SetCampo(int Id, const TCampoMF& Campo)
{
    if (TDesignElement* e = find(Id)) {
        e->Campo = Campo;
        // The fix-ups do not run again: the hint stays, and blank values in Campo are kept as
        // given.
        e->Rect = DesignRectOf(Campo);
    }
}

// Belongs at the end of the editing: removing empty pages shifts the indexes of m_layout, while
// m_pageCount and m_currentPage keep their values.
TRprMetaFile TCoverDesign::Finish()
{
    StorePage();
    // A layout loaded with more pages than the designer keeps loses nothing it did not show.
    std::erase_if(m_layout, isEmptyPage);
    return m_layout;
}

TPageMF DesignTextLines(const TCampoMF& Element, const QRect& Box)
{
    // Measured at the surface's resolution, as the printer measures at its own.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(5000);   // 127 dots per inch
        image.setDotsPerMeterY(5000);
        return image;
    }();
    const TCoverDeviceMetrics metrics(const_cast<QImage&>(device));
    TCampoMF box = Element;
    box.Left = 0;
    box.Top = 0;
    // Box is in pixels and the element in stored units, hence the doubling: a box 100 pixels wide
    // becomes 200.
    box.Width = saturate(static_cast<std::int64_t>(Box.width()) * 2);
    box.Height = saturate(static_cast<std::int64_t>(Box.height()) * 2);
    TPageMF out;
    if (Element.Valore.empty())
        return out;
    std::vector<AnsiString> lines;
    std::int32_t lineHeight = 0;
    LayoutCoverText(metrics, box, Element.Valore, lines, lineHeight);
    std::int64_t top = 0;
    for (AnsiString& line : lines) {
        TCampoMF l = box;
        l.Valore = std::move(line);
        l.Top = saturate(top);
        // Height carries the line's bottom edge here, not its extent: with a lineHeight of 40, the
        // second line gets Top 40 and Height 80.
        l.Height = saturate(top + lineHeight);
        l.Width = box.Width;
        out.push_back(std::move(l));
        top += lineHeight;
    }
    return out;
}

} // namespace orv::fax
