/*
 * Puts pictures on the actions and free-standing buttons of a tool bar by looking up their object
 * names in a table, then switches the bar to pictures alone. The desktop theme is asked first,
 * with the style's standard picture as its fallback. Standard pictures go through a cache that
 * hangs as a child object on the style, so widgets of one style share it and it dies with that
 * style.
 */
#include "ToolBarIcons.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QToolBar>
#include <QToolButton>

#include <map>

namespace orv::ui {

namespace {

const TToolBarIcon* iconFor(const QObject* o, std::span<const TToolBarIcon> icons)
{
    // `wanted` below is a view into these bytes, so they have to stay alive through the loop.
    const QByteArray name = o->objectName().toLatin1();
    const std::string_view wanted(name.constData(), static_cast<std::size_t>(name.size()));
    for (const TToolBarIcon& entry : icons)
        if (!wanted.empty() && wanted == entry.button)
            return &entry;
    return nullptr;
}

// The standard pictures a style gave, kept as a child of the style: they go with it, while the
// application still stands.
class PicturesOfStyle : public QObject {
public:
    using QObject::QObject;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    std::map<QStyle::StandardPixmap, QIcon> icons;
};

} // namespace

void SetToolBarIcons(QToolBar* bar, std::span<const TToolBarIcon> icons)
{
    if (!bar)
        return;
    const auto pictureOf = [bar](const TToolBarIcon& entry) {
        // The fallback is fetched before the theme is asked, even when the theme has the icon; the
        // cache behind StandardIcon keeps that cheap.
        const QIcon fallback = entry.standard == noStandardIcon ? QIcon() : StandardIcon(entry.standard, bar);
        return QIcon::fromTheme(QString::fromLatin1(entry.themeName), fallback);
    };
    for (QAction* action : bar->actions()) {
        if (const TToolBarIcon* entry = iconFor(action, icons)) {
            action->setIcon(pictureOf(*entry));
            if (action->toolTip().isEmpty())
                action->setToolTip(action->text());
        }
    }
    // Buttons placed on the bar as widgets of their own.
    for (QToolButton* button : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        if (const TToolBarIcon* entry = iconFor(button, icons)) {
            button->setIcon(pictureOf(*entry));
            if (button->toolTip().isEmpty())
                button->setToolTip(button->text());
            // A tool bar passes its button style on to the buttons it makes for actions, not to
            // widgets placed on it.
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
    }
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

QIcon StandardIcon(QStyle::StandardPixmap pixmap, const QWidget* widget)
{
    QStyle* style = widget ? widget->style() : QApplication::style();
    if (!style)
        return {};
    PicturesOfStyle* kept = nullptr;
    // The class has no Q_OBJECT, so qobject_cast cannot find it. A failed cast leaves `kept` null
    // for the test after the loop.
    for (QObject* child : style->children())
        if ((kept = dynamic_cast<PicturesOfStyle*>(child)))
            break;
    if (!kept)
        kept = new PicturesOfStyle(style);
    const Qt::LayoutDirection direction = QGuiApplication::layoutDirection();
    // Styles may mirror pictures such as arrows for right-to-left layouts, so the whole cache
    // goes.
    if (direction != kept->direction) {
        kept->icons.clear();
        kept->direction = direction;
    }
    auto at = kept->icons.find(pixmap);
    // A null icon is stored too, so a picture the style lacks is not asked for again.
    if (at == kept->icons.end())
        at = kept->icons.emplace(pixmap, style->standardIcon(pixmap, nullptr, widget)).first;
    return at->second;
}

} // namespace orv::ui
