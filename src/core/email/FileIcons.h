#pragma once

#include "AttachList.h"
#include "VLArrays.h"

#include <QIcon>
#include <vector>

// The icons of a list's rows, addressed by the index the rows carry. Files and attachments share
// one list per window: first the fixed icons, then one icon per extension cached beside it.
class TImageList {
public:
    void clear()
    {
        m_icons.clear();
        m_pixmaps.clear();
    }
    // The index of the added icon.
    int add(const QIcon& icon);
    [[nodiscard]] int count() const { return static_cast<int>(m_icons.size()); }
    // A null icon for an index outside the list.
    [[nodiscard]] QIcon icon(int index) const;
    // icon(index).pixmap of a side × side square at the application's pixel ratio, made once and
    // handed out again (asking the icon builds a cache key per call, too slow for every cell of a
    // scrolled list). A null pixmap outside the list.
    [[nodiscard]] QPixmap pixmap(int index, int side) const;

private:
    std::vector<QIcon> m_icons;
    mutable std::vector<QPixmap> m_pixmaps;   // by index, for m_pixmapSide and m_pixmapRatio
    mutable int m_pixmapSide = 0;
    mutable qreal m_pixmapRatio = 0;
};

// The fixed icons at the start of every file-icon list.
inline constexpr int DocumentIconIndex = 0;
inline constexpr int ProgramIconIndex = 1;

// Empties the list and adds the fixed icons, a document and a program, from the icon theme (drawn
// ones when the theme has none). Gives the number of fixed icons.
int InitFileIconList(TImageList& list);

// The index of the icon for a file, cached by extension in `cache` (entry i is icon fixedIcons + i):
// an existing file gets the icon of its type (by content and name), a missing one the icon of its
// extension. Program files (".exe") and icon files (".ico") are never looked up in the cache: each
// may look different. Without an icon: 1 for ".exe", 0 for anything else, nothing cached. A name
// without extension gives 0.
int GetFileIconIndex(const AnsiString& fileName, TImageList& list, TVLArrayString& cache, int fixedIcons);
// Adds the icon of a bare extension ("pdf" or ".pdf") to the list and gives its index; 0 when the
// extension has no known type or the theme no icon for it.
int GetExtIconIndex(const AnsiString& extension, TImageList& list);
// GetFileIconIndex of the attachment's file on disk, or of its name when it has none.
int GetAttachIconIndex(const TAttachListEle& attach, TImageList& list, TVLArrayString& cache, int fixedIcons);
