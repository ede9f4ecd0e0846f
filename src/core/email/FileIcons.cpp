/*
 * Turns file names, extensions and attachments into positions in a window's icon list.
 * InitFileIconList has to run first, because later lookups answer with the two fixed positions
 * whenever they find no icon. GetFileIconIndex then takes the extension, tries the cache, asks the
 * MIME database and the icon theme, and adds what it finds to both list and cache. Those two must
 * grow together, since cache entry i stands for icon fixedIcons + i. TImageList keeps the rendered
 * pixmaps apart from the icons and makes each one when it is first asked for.
 */
#include "FileIcons.h"

#include "TextChars.h"
#include "TextQt.h"
#include "Win1252.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <filesystem>

namespace {

// The fixed icons drawn by hand, for desktops whose icon theme lacks them.
class DrawnIcon final : public QIconEngine {
public:
    enum class Kind { Document, Program };
    explicit DrawnIcon(Kind kind) : m_kind(kind) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State /*state*/) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QColor ink = mode == QIcon::Disabled ? QColor(150, 150, 150) : QColor(60, 60, 60);
        painter->setPen(QPen(ink, std::max(1.0, rect.width() / 24.0)));
        // The drawing scales with the cell: in a 100 × 100 rect the margins are 15 and 8, which
        // leaves a 70 × 84 shape, and the page's fold is 21 wide.
        const QRectF r = QRectF(rect).adjusted(rect.width() * 0.15, rect.height() * 0.08,
                                               -rect.width() * 0.15, -rect.height() * 0.08);
        if (m_kind == Kind::Document) {
            const qreal fold = r.width() * 0.3;
            QPainterPath page;
            page.moveTo(r.topLeft());
            page.lineTo(r.right() - fold, r.top());
            page.lineTo(r.right(), r.top() + fold);
            page.lineTo(r.bottomRight());
            page.lineTo(r.bottomLeft());
            page.closeSubpath();
            painter->setBrush(Qt::white);
            painter->drawPath(page);
            painter->drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
            painter->drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
        } else {
            const QRectF window = r.adjusted(0, r.height() * 0.15, 0, -r.height() * 0.15);
            painter->setBrush(Qt::white);
            painter->drawRect(window);
            painter->setBrush(mode == QIcon::Disabled ? QColor(150, 150, 150) : QColor(40, 90, 170));
            painter->drawRect(QRectF(window.topLeft(), QSizeF(window.width(), window.height() * 0.22)));
        }
        painter->restore();
    }

    // QIcon owns its engine and clones it when a shared icon has to detach, so the copy must be a
    // separate object of the same kind.
    [[nodiscard]] QIconEngine* clone() const override { return new DrawnIcon(m_kind); }

private:
    Kind m_kind;
};

QIcon themeOrDrawn(const QString& name, DrawnIcon::Kind kind)
{
    QIcon icon = QIcon::fromTheme(name);
    return icon.isNull() ? QIcon(new DrawnIcon(kind)) : icon;
}

QIcon iconOfType(const QMimeType& type)
{
    if (!type.isValid())
        return {};
    // The exact icon name comes first, then the one for the family: for image/png that is
    // "image-png", then "image-x-generic". The result may still be null, and callers test for it.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    return icon;
}

// The extension with its ".", in lower case, without blanks or control characters at either end;
// empty when the name has none. A "." in a folder name is not an extension.
std::string extensionOf(const AnsiString& fileName)
{
    const auto dot = fileName.rfind('.');
    const auto separator = fileName.find_last_of("/\\");
    // In "a.b/readme" the dot is at 1 and the separator at 3, so there is no extension; "Foto.JPG
    // " gives ".jpg".
    if (dot == std::string::npos || (separator != std::string::npos && separator > dot))
        return {};
    return orv::chars::lowerAscii(orv::chars::trimBlanks(std::string_view(fileName).substr(dot)));
}

bool isProgramOrIcon(const std::string& ext) { return ext == ".exe" || ext == ".ico"; }

} // namespace

int TImageList::add(const QIcon& icon)
{
    m_icons.push_back(icon);
    return count() - 1;
}

QIcon TImageList::icon(int index) const
{
    return index >= 0 && index < count() ? m_icons[static_cast<std::size_t>(index)] : QIcon();
}

QPixmap TImageList::pixmap(int index, int side) const
{
    if (index < 0 || index >= count())
        return {};
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // All pixmaps share one side and one ratio, so a change of either drops the lot. Callers that
    // alternate between two sides on one list would render again at each switch.
    if (side != m_pixmapSide || ratio != m_pixmapRatio) {
        m_pixmaps.clear();
        m_pixmapSide = side;
        m_pixmapRatio = ratio;
    }
    // Icons added since the last call get their (still null) places.
    if (m_pixmaps.size() < m_icons.size())
        m_pixmaps.resize(m_icons.size());
    QPixmap& made = m_pixmaps[static_cast<std::size_t>(index)];
    const QIcon& icon = m_icons[static_cast<std::size_t>(index)];
    if (made.isNull() && !icon.isNull())
        made = icon.pixmap(QSize(side, side));
    return made;
}

int InitFileIconList(TImageList& list)
{
    // Only the list is emptied here. A caller that refills a list must empty its cache too, or old
    // entries would point at icons that are gone.
    list.clear();
    list.add(themeOrDrawn(QStringLiteral("text-x-generic"), DrawnIcon::Kind::Document));
    list.add(themeOrDrawn(QStringLiteral("application-x-executable"), DrawnIcon::Kind::Program));
    return list.count();
}

// Matches by name alone, through a made-up file name such as "x.pdf", so no file is needed. The
// new icon is not entered in a cache: a caller that keeps one must add the entry itself, as
// GetFileIconIndex does.
int GetExtIconIndex(const AnsiString& extension, TImageList& list)
{
    std::string ext = orv::chars::lowerAscii(extension);
    if (ext.empty() || ext.front() != '.')
        ext.insert(ext.begin(), '.');
    // Programs are known by the type of their older kind of file.
    if (ext == ".exe")
        ext = ".com";
    const QMimeDatabase db;
    const QList<QMimeType> types = db.mimeTypesForFileName(QStringLiteral("x") + orv::text::fromWin1252(ext));
    if (types.isEmpty())
        return 0;
    const QIcon icon = iconOfType(types.front());
    return icon.isNull() ? 0 : list.add(icon);
}

int GetFileIconIndex(const AnsiString& fileName, TImageList& list, TVLArrayString& cache, int fixedIcons)
{
    const std::string ext = extensionOf(fileName);
    if (ext.empty())
        return DocumentIconIndex;
    const bool programOrIcon = isProgramOrIcon(ext);
    if (!programOrIcon) {
        // With two fixed icons and the cache {".pdf", ".txt"}, ".txt" is found at 1 and gives icon
        // 3.
        const int cached = VLIndexText(cache, ext);
        if (cached >= 0)
            return fixedIcons + cached;
    }

    int index = -1;
    std::error_code ec;
    const std::filesystem::path file(orv::text::win1252ToUtf8(fileName));
    // The error_code overload reports a failure as false instead of throwing, so an unreadable
    // path, like a folder, is treated as a missing file.
    if (std::filesystem::is_regular_file(file, ec)) {
        const QMimeDatabase db;
        const QIcon icon = iconOfType(db.mimeTypeForFile(orv::text::fromWin1252(fileName)));
        if (!icon.isNull())
            index = list.add(icon);
    } else if (!programOrIcon) {
        index = GetExtIconIndex(ext, list);
        // 0 is the document icon, GetExtIconIndex's answer for "nothing found"; as an added icon
        // it would get a cache entry with no icon behind it.
        if (index <= 0)
            index = -1;
    }
    if (index < 0)
        return ext == ".exe" ? ProgramIconIndex : DocumentIconIndex;
    // The "*" only holds the place of a program's or icon file's own icon. Extensions start with
    // ".", so it matches none, yet it keeps the numbering: after {".pdf", "*"} the next extension
    // is entry 2 and, with two fixed icons, icon 4.
    cache.push_back(programOrIcon ? std::string("*") : ext);
    return index;
}

int GetAttachIconIndex(const TAttachListEle& attach, TImageList& list, TVLArrayString& cache, int fixedIcons)
{
    return GetFileIconIndex(attach.SourcePath.empty() ? attach.FileName : attach.SourcePath, list, cache, fixedIcons);
}
