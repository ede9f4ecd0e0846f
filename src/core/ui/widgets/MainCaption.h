#pragma once

class QWidget;

// The main window's caption: the application title, then " 1.8.3 D" when `withVersion`, then
// " - Utente: " and CurrUserName. Sets CaptionSet.
void SetMainCaption(QWidget* mainWindow, bool withVersion);
