#include "FormMain.h"
#include "IScanWindow.h"

// The main window's side of the virus scan window: the window reports itself closed and only the
// main window frees it, so nothing is freed twice.

void TFrmMain::scanWindowClosed(bool changed, const QPointer<QObject>& window)
{
    if (window)
        window->deleteLater();
    if (changed)
        List->RefreshMsgList(true);
}
