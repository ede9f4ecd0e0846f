/*
 * Holds the table pairing the main window's buttons with their pictures, and passes it with the
 * bar to the shared SetToolBarIcons.
 */
#include "MainToolBarIcons.h"

#include "ToolBarIcons.h"

#include <array>

namespace {

// Each row gives a button's name, a theme icon name and the style's fallback picture. Keep the
// array size equal to the rows: too small fails to compile, too large leaves blank entries at the
// end.
constexpr std::array<orv::ui::TToolBarIcon, 12> buttonIcons{{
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
    orv::ui::SetToolBarIcons(bar, buttonIcons);
}
