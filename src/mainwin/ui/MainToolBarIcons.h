#pragma once

class QToolBar;

// Gives each button of the main window's tool bar its picture: the desktop theme's icon for what
// the button does, or the style's nearest standard picture where the theme has none. The buttons
// then show their pictures, and their captions become their hints.
void SetMainToolBarIcons(QToolBar* bar);
