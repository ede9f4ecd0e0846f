/*
 * Puts the title together in Windows-1252 and converts it once at the end; a later change of
 * CurrUserName needs another call.
 */
#include "MainCaption.h"

#include "AppInfo.h"
#include "CurrentUser.h"
#include "TextQt.h"

#include <QWidget>

void SetMainCaption(QWidget* mainWindow, bool withVersion)
{
    AnsiString caption = orv::app::applicationTitle();
    if (withVersion)
        caption += AnsiString(" ") + orv::app::Version;
    caption += " - Utente: " + CurrUserName;
    mainWindow->setWindowTitle(orv::text::fromWin1252(caption));
    CaptionSet = true;
}
