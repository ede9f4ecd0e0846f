#pragma once

// Pictures for the buttons of a tool bar: the desktop theme's icon for what a button does, or the
// style's nearest standard picture where the theme has none; and the style's standard pictures,
// read once.

#include <QStyle>

#include <span>
#include <string_view>

class QIcon;
class QToolBar;
class QWidget;

namespace orv::ui {

struct TToolBarIcon {
    std::string_view button;            // object name of the button or of its action
    const char* themeName;              // freedesktop icon name
    QStyle::StandardPixmap standard;    // the picture when the theme has none; noStandardIcon for none
};

// No standard picture fits: without the theme's icon the button keeps its caption.
inline constexpr QStyle::StandardPixmap noStandardIcon = QStyle::SP_CustomBase;

// Gives the buttons of `bar` named in `icons` their pictures; the buttons then show the picture
// alone (a button left without one shows its caption) and their captions become their hints.
void SetToolBarIcons(QToolBar* bar, std::span<const TToolBarIcon> icons);

// The standard picture `pixmap` of the style of `widget` (of the application without one). The
// style decodes the picture's image files at every request, milliseconds for a window with a row
// of buttons; here each picture is read once per style and handed out again, until the style or
// the layout direction changes. Windows and trees ask for their standard pictures through it.
[[nodiscard]] QIcon StandardIcon(QStyle::StandardPixmap pixmap, const QWidget* widget = nullptr);

} // namespace orv::ui
