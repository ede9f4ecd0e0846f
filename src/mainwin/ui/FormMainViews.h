#pragma once

// The File and View commands of the main window around the list and the preview: saving and
// printing the current message, the zoom and quarter turns of the fax page (with the fax page's
// pop-up menu), the tool bar and the status bar. It owns those items and the hidden control an
// e-mail is laid out in for printing; the preview and the list are the window's.

#include <QObject>

class IMainCommandHost;
class QAction;
class QMenu;
class TFrmMain;
namespace orv::htmledit {
class HtmlEditControl;
}

class TMainViews : public QObject {
    Q_OBJECT
public:
    // Connects the File, View and tool bar items and builds the fax page's pop-up menu.
    TMainViews(TFrmMain& form, IMainCommandHost& host);

    // Controls (object names as given).
    QAction* mnvcViewToolBar = nullptr;
    QAction* mnvcViewStatusBar = nullptr;
    QMenu* PopupMenuFax = nullptr;          // the fax page's pop-up menu
    // The hidden control an e-mail is laid out in for printing; made at the first print.
    orv::htmledit::HtmlEditControl* DHTMLEditPrint = nullptr;

    void mnvcFileSaveAsClick();
    void mnvcFileStampaClick();
    // Checks the zoom item of the current zoom, in the View menu's submenu / in the fax pop-up.
    void mnvcViewZoomClick();
    void PopupMenuFaxPopup();
    // The zoom becomes the item's percentage (none: it stays), then the page is shown at it.
    void mnvcViewZoomPercClick(QAction* item = nullptr);
    void btViewZoomInClick();
    void btViewZoomOutClick();
    void mnvcViewRotate180Click();
    void mnvcViewRotate180AllClick();
    void mnvcViewRotate90Click();
    void mnvcViewRotate90AllClick();
    void mnvcViewRotate270Click();
    void mnvcViewRotate270AllClick();
    void mnvcViewToolBarClick();
    void mnvcViewStatusBarClick();

private:
    void rotateFaxPages(bool allPages, int quarterTurns);
    void printEMail();
    void printFax();
    void printSMS();

    TFrmMain& m_form;
    IMainCommandHost& m_host;
};
