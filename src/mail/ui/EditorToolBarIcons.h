#pragma once

class QToolBar;

// Gives the buttons of the e-mail editor's two tool bars (the standard buttons and the formatting
// bar) their pictures, as the main window's tool bar has.
void SetEditorToolBarIcons(QToolBar* standard, QToolBar* formatting);
