/*
 * Runs the address rebuild with a callback that writes each progress text to the status bar;
 * without a bar the callback stays empty.
 */
#include "SentAddressesProgress.h"

#include "EMailSentAddresses.h"
#include "qt/TextQt.h"

#include <QStatusBar>

bool RebuildEMailSentAddresses(TMySQLClient* conn, QStatusBar* bar, int year, QWidget* owner)
{
    TRebuildProgress progress;
    if (bar)
        progress = [bar](const AnsiString& text) {
            bar->showMessage(orv::text::fromWin1252(text));
            bar->repaint();
        };
    return RebuildEMailSentAddresses(conn, year, progress, owner);
}
