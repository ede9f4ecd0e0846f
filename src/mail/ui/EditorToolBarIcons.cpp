/*
 * Holds the picture tables of the editor's two tool bars and hands each to SetToolBarIcons. The
 * names in the first column are the object names given in TFrmDHTMLEd::buildToolbars, so the call
 * belongs after the buttons exist.
 */
#include "EditorToolBarIcons.h"

#include "ToolBarIcons.h"

#include <array>

namespace {

using orv::ui::noStandardIcon;

// A row holds the button's object name, an icon theme name and a style picture. The array size is
// fixed: a new row needs a higher number, and a number too high leaves empty rows at the end.
constexpr std::array<orv::ui::TToolBarIcon, 9> standardIcons{{
    {"btTBSend", "mail-send", QStyle::SP_DialogOkButton},
    {"btTBSendLater", "mail-queue", QStyle::SP_DialogSaveButton},
    {"btTBCut", "edit-cut", noStandardIcon},
    {"btTBCopy", "edit-copy", noStandardIcon},
    {"btTBPaste", "edit-paste", noStandardIcon},
    {"btTBUndo", "edit-undo", QStyle::SP_ArrowBack},
    {"btTBRedo", "edit-redo", QStyle::SP_ArrowForward},
    {"btTBFind", "edit-find", QStyle::SP_FileDialogContentsView},
    {"btTBAttach", "mail-attachment", QStyle::SP_FileIcon},
}};

// Renaming a button in buildToolbars means renaming it here too.
constexpr std::array<orv::ui::TToolBarIcon, 10> formattingIcons{{
    {"BoldBtn", "format-text-bold", noStandardIcon},
    {"ItalicBtn", "format-text-italic", noStandardIcon},
    {"UnderlineBtn", "format-text-underline", noStandardIcon},
    {"OrderListBtn", "format-list-ordered", noStandardIcon},
    {"UnorderListBtn", "format-list-unordered", noStandardIcon},
    {"OutdentBtn", "format-indent-less", noStandardIcon},
    {"IndentBtn", "format-indent-more", noStandardIcon},
    {"JustifyLeftBtn", "format-justify-left", noStandardIcon},
    {"JustifyCenterBtn", "format-justify-center", noStandardIcon},
    {"JustifyRightBtn", "format-justify-right", noStandardIcon},
}};

} // namespace

void SetEditorToolBarIcons(QToolBar* standard, QToolBar* formatting)
{
    orv::ui::SetToolBarIcons(standard, standardIcons);
    orv::ui::SetToolBarIcons(formatting, formattingIcons);
}
