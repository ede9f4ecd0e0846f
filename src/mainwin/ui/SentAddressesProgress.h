#pragma once

// The rebuild of the remembered e-mail addresses as the main window's command runs it, with its
// progress in a status bar.

class QStatusBar;
class QWidget;
class TMySQLClient;

// RebuildEMailSentAddresses with one line per message in `bar` (may be null), repainted at once so
// that the user sees the long run advance. Returns false when the year was refused.
bool RebuildEMailSentAddresses(TMySQLClient* conn, QStatusBar* bar, int year, QWidget* owner = nullptr);
