#include "MainToolBarIcons.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QToolBar>

#include <array>
#include <string_view>

namespace {

struct ButtonIcon {
    std::string_view button;   // the action's object name
    const char* themeName;     // freedesktop icon name
    QStyle::StandardPixmap standard;
};

constexpr std::array<ButtonIcon, 12> buttonIcons{{
    {"btMsgInviaRicevi", "mail-send-receive", QStyle::SP_BrowserReload},
    {"btMsgNuovoEmail", "mail-message-new", QStyle::SP_FileIcon},
    {"btMsgNuovoFax", "document-new", QStyle::SP_FileDialogNewFolder},
    {"btMsgNuovoSMS", "phone", QStyle::SP_MessageBoxInformation},
    {"mnvcToolsSearchMsg", "edit-find", QStyle::SP_FileDialogContentsView},
    {"mnvcToolsRubriche", "x-office-address-book", QStyle::SP_FileDialogDetailedView},
    {"btStampa", "document-print", QStyle::SP_DialogSaveButton},
    {"btMsgElimina", "edit-delete", QStyle::SP_TrashIcon},
    {"btMsgSetLumaqPra", "insert-link", QStyle::SP_DirLinkIcon},
    {"btViewZoomIn", "zoom-in", QStyle::SP_ArrowUp},
    {"btViewZoomOut", "zoom-out", QStyle::SP_ArrowDown},
    {"btViewRotate180", "object-flip-vertical", QStyle::SP_BrowserStop},
}};

} // namespace

void SetMainToolBarIcons(QToolBar* bar)
{
    if (!bar)
        return;
    QStyle* style = bar->style() ? bar->style() : QApplication::style();
    for (QAction* action : bar->actions()) {
        const QByteArray name = action->objectName().toLatin1();
        for (const ButtonIcon& entry : buttonIcons) {
            if (std::string_view(name.constData(), static_cast<std::size_t>(name.size())) != entry.button)
                continue;
            action->setIcon(QIcon::fromTheme(QString::fromLatin1(entry.themeName), style->standardIcon(entry.standard)));
            break;
        }
    }
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
}
