#include "ToolBarIcons.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QToolBar>
#include <QToolButton>

namespace orv::ui {

namespace {

const TToolBarIcon* iconFor(const QObject* o, std::span<const TToolBarIcon> icons)
{
    const QByteArray name = o->objectName().toLatin1();
    const std::string_view wanted(name.constData(), static_cast<std::size_t>(name.size()));
    for (const TToolBarIcon& entry : icons)
        if (!wanted.empty() && wanted == entry.button)
            return &entry;
    return nullptr;
}

} // namespace

void SetToolBarIcons(QToolBar* bar, std::span<const TToolBarIcon> icons)
{
    if (!bar)
        return;
    QStyle* style = bar->style() ? bar->style() : QApplication::style();
    const auto pictureOf = [style](const TToolBarIcon& entry) {
        const QIcon fallback = entry.standard == noStandardIcon ? QIcon() : style->standardIcon(entry.standard);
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
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
    }
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

} // namespace orv::ui
