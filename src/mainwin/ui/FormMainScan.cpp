#include "FormMain.h"
#include "IScanWindow.h"

// The main window's side of the virus scan window: the window reports itself closed and only the
// main window frees it, so nothing is freed twice.

void TFrmMain::scanWindowClosed(const orv::services::TScanClosedEvent& closed)
{
    if (closed.Window)
        closed.Window->deleteLater();
    if (closed.Changed)
        List->RefreshMsgList(true);
}
