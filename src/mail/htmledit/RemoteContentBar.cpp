/*
 * Builds the yellow notice bar, hidden at first, and hands back the panel to show and the button
 * to connect.
 */
#include "RemoteContentBar.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace orv::htmledit {

RemoteContentBar makeRemoteContentBar(QWidget* parent)
{
    RemoteContentBar bar;
    // Qt's parent chain owns what is made here, so the pointers in the struct are borrowed and end
    // with the parent.
    bar.panel = new QWidget(parent);
    bar.panel->setObjectName(QStringLiteral("pnRemoteContent"));
    bar.panel->setAutoFillBackground(true);
    QPalette palette = bar.panel->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xC4));
    bar.panel->setPalette(palette);
    auto* layout = new QHBoxLayout(bar.panel);
    auto* text = new QLabel(QStringLiteral("Contenuti remoti bloccati"), bar.panel);
    text->setObjectName(QStringLiteral("lbRemoteContent"));
    bar.button = new QPushButton(QStringLiteral("&Carica contenuti remoti"), bar.panel);
    bar.button->setObjectName(QStringLiteral("btRemoteContent"));
    // Enter in a surrounding dialog must not press this button merely because it is there.
    bar.button->setAutoDefault(false);
    layout->addWidget(text, 1);
    layout->addWidget(bar.button);
    bar.panel->setVisible(false);
    return bar;
}

} // namespace orv::htmledit
