#pragma once

#include "CoverPages.h"

#include <QRect>

#include <cstdint>
#include <vector>

// The cover designer without its window: the pages being designed, the elements of the page on
// screen with their rectangles on the half-scale surface (one pixel = 0.2 mm), and the rules that
// turn an element into what the surface shows and back.
namespace orv::fax {

// The design surface: 250 × 300 mm at one pixel per 0.2 mm.
inline constexpr int designSurfaceWidth = 1250;
inline constexpr int designSurfaceHeight = 1500;
// Pixels per inch of the surface (254 tenths of a millimetre an inch, two tenths a pixel).
inline constexpr int designDpi = 127;
// Pages a cover may have: the stored page index runs to 99.
inline constexpr int maxDesignPages = maxCoverPageIndex + 1;

// The kinds "A&ggiungi" offers, in the order of the kind list.
enum class TDesignKind { Testo, Rettangolo, LineaOrizzontale, LineaVerticale, Immagine, ImmagineFirma };
// The Tipo of a kind ('T', 'R', 'O', 'V', 'G', 'F').
[[nodiscard]] char DesignKindTipo(TDesignKind kind);

// Hint numbers of the page on screen: texts, rectangles, lines, and pictures with signature
// pictures together.
struct TDesignHintCounters {
    int Texts = 0;
    int Rectangles = 0;
    int Lines = 0;
    int Pictures = 0;
};

// 'T', 'R', 'O', 'V', 'G' or 'F': the kinds this program draws and edits.
[[nodiscard]] bool isKnownKind(char Tipo);

// The fix-ups an element gets when its control is made, and the control's hint: an empty font name
// is "Arial"; lines and rectangles of size 0 get 1; a text gets 'L' for a blank alignment, size 10
// for 0 and "Campo n" for no text. A kind this program does not know stays as it is.
AnsiString PrepareDesignElement(TCampoMF& Element, TDesignHintCounters& Counters);

// The control's rectangle on the surface: the element's values halved; a horizontal line is
// size div 2 high (1 below size 2), a vertical one as wide; a side of 0 or less is 1.
[[nodiscard]] QRect DesignRectOf(const TCampoMF& Element);
// The element's values from its control's rectangle: doubled, negative positions 0. (An element of
// an unknown kind that was not moved is stored as it came.)
void StoreDesignRect(TCampoMF& Element, const QRect& Rect);
// A text's font height on the surface: size × 254 div 144 pixels, at least 1.
[[nodiscard]] int DesignFontPixels(std::int32_t Size);

// A new element of `kind` as "A&ggiungi" makes it (before the fix-ups).
[[nodiscard]] TCampoMF NewDesignElement(TDesignKind Kind);

// One element of the page on screen.
struct TDesignElement {
    int Id = 0;            // stable while the page is shown; a control finds its element by it
    TCampoMF Campo;
    QRect Rect;            // the control on the surface
    AnsiString Hint;
};

// The layout being designed, one page on screen at a time. The page on screen lives in Elements()
// and reaches the layout only when it is stored (page change, OK).
class TCoverDesign {
public:
    explicit TCoverDesign(TRprMetaFile Layout);

    [[nodiscard]] int PageCount() const noexcept { return m_pageCount; }
    [[nodiscard]] int CurrentPage() const noexcept { return m_currentPage; }
    [[nodiscard]] const std::vector<TDesignElement>& Elements() const noexcept { return m_elements; }
    [[nodiscard]] const TDesignElement* Find(int Id) const;
    [[nodiscard]] const TRprMetaFile& Layout() const noexcept { return m_layout; }

    [[nodiscard]] bool CanAddPage() const noexcept { return m_pageCount < maxDesignPages; }
    [[nodiscard]] bool CanDeletePage() const noexcept { return m_pageCount > 1; }

    // Stores the page on screen, then shows page `Index` (from 0).
    void ChangePage(int Index);
    // Stores the page on screen and shows a new empty last page; false at the page limit.
    bool AddPage();
    // Removes the page on screen from the layout (later pages move up) and shows the page that is
    // now at its place, or the new last page; false with a single page.
    bool DeletePage();

    // Adds a new element of `Kind` to the page on screen; its id.
    int AddElement(TDesignKind Kind);
    void RemoveElement(int Id);
    void SetRect(int Id, const QRect& Rect);
    // After the properties were edited: the element's data, and its rectangle made from it.
    void SetCampo(int Id, const TCampoMF& Campo);

    // Writes the page on screen into the layout (pages added as needed), one element per entry in
    // creation order.
    void StorePage();
    // OK: the page on screen stored, every empty page removed; the layout to keep.
    [[nodiscard]] TRprMetaFile Finish();

private:
    void showPage(int index);
    TDesignElement& add(TCampoMF campo);
    TDesignElement* find(int id);

    TRprMetaFile m_layout;
    int m_pageCount = 1;
    int m_currentPage = 0;
    std::vector<TDesignElement> m_elements;
    TDesignHintCounters m_counters;
    int m_nextId = 1;
};

// The lines of a text element as the printer lays them out inside a box of `Box` pixels at the
// surface's scale, in the laid-out form with the origin at the box's top-left corner: what
// DrawCoverPage draws at designDpi. Variables stay as written.
[[nodiscard]] TPageMF DesignTextLines(const TCampoMF& Element, const QRect& Box);

} // namespace orv::fax
