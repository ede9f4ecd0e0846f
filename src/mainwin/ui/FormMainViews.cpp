// The File and View commands of the main window around the list and the preview: saving and
// printing the current message, the zoom and quarter turns of the fax page, the tool bar and the
// status bar.

#include "FormMainViews.h"

#include "FormMain.h"
#include "FormMainPreview.h"
#include "MainCommandHost.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "BXPrinter.h"
#include "CommandAction.h"
#include "FaxPageOps.h"
#include "FaxPrintDialog.h"
#include "FileHelpers.h"
#include "FolderTreeView.h"
#include "HourglassCursor.h"
#include "MailPrint.h"
#include "MainViews.h"
#include "MessageRow.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "PrintQueueRows.h"
#include "PrintQueues.h"
#include "SmsPrint.h"
#include "SmsTextFile.h"
#include "TextChars.h"
#include "TextQt.h"
#include "ViewFaxRules.h"

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QPrinter>
#include <QStatusBar>
#include <QToolBar>

#include <filesystem>

using namespace orv::mainwin;

namespace {

// The six turns: item name, pop-up item name, caption, every page, quarter turns clockwise.
struct TRotation {
    // A name that no action of the window carries is skipped when the items are connected, so a
    // wrong string here disables a turn without any error.
    const char* Item;
    const char* PopupItem;
    const char* Caption;
    bool AllPages;
    int QuarterTurns;
};
// A turn to the left is written as three clockwise quarters: 3 x 90 = 270 degrees, which ends
// where 90 degrees to the left would. No entry needs a negative count.
constexpr TRotation rotations[] = {
    {"mnvcViewRotate180", "popmnFaxRotate180", "Capovolgi pagina", false, 2},
    {"mnvcViewRotate180All", "popmnFaxRotate180All", "Capovolgi tutto", true, 2},
    {"mnvcViewRotate90", "popmnFaxRotate90", "Ruota pagina a destra", false, 1},
    {"mnvcViewRotate90All", "popmnFaxRotate90All", "Ruota tutto a destra", true, 1},
    {"mnvcViewRotate270", "popmnFaxRotate270", "Ruota pagina a sinistra", false, 3},
    {"mnvcViewRotate270All", "popmnFaxRotate270All", "Ruota tutto a sinistra", true, 3},
};

// Just the first letter counts. An empty type gives '\0', which matches no case in the print
// switch, so such a message is not printed.
char kindOf(const TBFSMsg& msg)
{
    return msg.MsgTipo.empty() ? '\0' : msg.MsgTipo.front();
}

// The name goes through the encoding QFile uses for file names, so accented letters reach the file
// system as Qt would write them.
std::filesystem::path localPath(const QString& file)
{
    return std::filesystem::path(QFile::encodeName(file).toStdString());
}

// Checks, among `items`, the one whose tag is the current zoom's percentage.
void checkZoomItem(const QList<QAction*>& items, double zoom)
{
    // Items that are not checkable (Apri, the separators, the turns) are passed over. With 150 as
    // the percentage, the item whose data is 150 is checked and the other zoom items are
    // unchecked; a percentage no item carries leaves them all unchecked.
    const int percent = ZoomCheckedPercent(zoom);
    for (QAction* a : items)
        if (a->isCheckable())
            a->setChecked(a->data().toInt() == percent);
}

} // namespace

// --- Building ---------------------------------------------------------------------------------------

TMainViews::TMainViews(TFrmMain& form, IMainCommandHost& host) : QObject(&form), m_form(form), m_host(host)
{
    // Connects an action found by object name and does nothing when there is none. The actions
    // must exist before this constructor runs, because nothing here looks for them again later.
    const auto command = [this](const char* name, void (TMainViews::*slot)()) {
        auto* a = m_form.findChild<QAction*>(QString::fromLatin1(name));
        if (a)
            connect(a, &QAction::triggered, this, orv::ui::guarded([this, slot] { (this->*slot)(); }));
        return a;
    };
    command("mnvcFileSaveAs", &TMainViews::mnvcFileSaveAsClick);
    // The list menu's "Stampa" is the File item's twin and runs its handler.
    command("mnvcFileStampa", &TMainViews::mnvcFileStampaClick);
    command("btStampa", &TMainViews::mnvcFileStampaClick);
    command("btViewZoomIn", &TMainViews::btViewZoomInClick);
    command("btViewZoomOut", &TMainViews::btViewZoomOutClick);
    command("btViewRotate180", &TMainViews::mnvcViewRotate180Click);

    // The fax page's pop-up menu: open, the zoom steps and the turns, as in the View menu.
    PopupMenuFax = new QMenu(&m_form);
    PopupMenuFax->setObjectName(QStringLiteral("PopupMenuFax"));
    auto* open = new TCommandAction(QStringLiteral("Apri"), PopupMenuFax, m_form.mnvcFileOpen);
    open->setObjectName(QStringLiteral("popmnFaxApri"));
    PopupMenuFax->addAction(open);
    PopupMenuFax->addSeparator();
    for (const int percent : orv::fax::ZoomChoices) {
        const QString caption = QString::number(percent) + QLatin1Char('%');
        // May be null when the View menu has no item for this percentage; the pop-up item is made
        // either way.
        auto* viewItem = m_form.findChild<QAction*>(QStringLiteral("mnvcViewZoom") + QString::number(percent));
        auto* popupItem = PopupMenuFax->addAction(caption);
        popupItem->setObjectName(QStringLiteral("popmnFaxZoom") + QString::number(percent));
        for (QAction* a : {viewItem, popupItem}) {
            if (!a)
                continue;
            // checkZoomItem skips items that are not checkable, so without this the current zoom
            // would never be marked.
            a->setCheckable(true);
            a->setData(percent);   // the item's tag
            connect(a, &QAction::triggered, this, orv::ui::guarded([this, a] {
                mnvcViewZoomPercClick(a);
            }));
        }
    }
    PopupMenuFax->addSeparator();
    for (const TRotation& r : rotations) {
        auto* popupItem = PopupMenuFax->addAction(orv::text::fromWin1252(r.Caption));
        popupItem->setObjectName(QString::fromLatin1(r.PopupItem));
        const bool all = r.AllPages;
        const int turns = r.QuarterTurns;
        // Both items of a turn run the same lambda, which holds its own copies of the page choice
        // and the number of turns.
        for (QAction* a : {m_form.findChild<QAction*>(QString::fromLatin1(r.Item)), popupItem})
            if (a)
                connect(a, &QAction::triggered, this,
                        orv::ui::guarded([this, all, turns] { rotateFaxPages(all, turns); }));
    }
    // The check marks are set as each menu opens. The zoom can therefore change through the
    // buttons or the other menu without anyone updating these items.
    connect(m_form.mnvcViewZoomMenu, &QMenu::aboutToShow, this, orv::ui::guarded([this] { mnvcViewZoomClick(); }));
    connect(PopupMenuFax, &QMenu::aboutToShow, this, orv::ui::guarded([this] { PopupMenuFaxPopup(); }));
    // A right click goes to the widget under the pointer, so both the scroll box and the picture
    // inside it need the handler. The position arrives in that widget's own coordinates and popup
    // wants screen coordinates.
    for (QWidget* w : {static_cast<QWidget*>(m_form.Preview->ScrollBoxFax), static_cast<QWidget*>(m_form.Preview->Image1)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& at) { PopupMenuFax->popup(w->mapToGlobal(at)); });
    }

    // The tool bar and the status bar, both shown at start. The items toggle their check in their
    // handlers, as a click in the menu does.
    const auto toggle = [this](QAction* before, const char* name, const QString& caption,
                               void (TMainViews::*slot)()) {
        auto* a = new QAction(caption, m_form.mnView);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        a->setChecked(true);
        m_form.mnView->insertAction(before, a);
        // Qt has already flipped a checkable action when it emits triggered, so the flip is undone
        // here and the handler makes its own. From checked: Qt clears it, this line sets it, the
        // handler clears it and hides the bar. The handler can thus also be called directly with
        // the same result.
        connect(a, &QAction::triggered, this, orv::ui::guarded([this, a, slot] {
            a->setChecked(!a->isChecked());
            (this->*slot)();
        }));
        return a;
    };
    // Inserted before the tool bar item, which goes to the same place, so the order becomes
    // separator, tool bar, refresh. The status bar item has no "before" action and lands at the
    // end of the menu.
    m_form.mnView->insertSeparator(m_form.mnvcViewRefreshMsg);
    mnvcViewToolBar = toggle(m_form.mnvcViewRefreshMsg, "mnvcViewToolBar", QStringLiteral("&Barra dei pulsanti"),
                             &TMainViews::mnvcViewToolBarClick);
    mnvcViewStatusBar =
        toggle(nullptr, "mnvcViewStatusBar", QStringLiteral("B&arra di stato"), &TMainViews::mnvcViewStatusBarClick);
    // Its own menu would hide the tool bar behind the View item's back.
    m_form.ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
}

// --- Save as ----------------------------------------------------------------------------------------

void TMainViews::mnvcFileSaveAsClick()
{
    // An ID of 0 or less means the preview holds no message, even if the list has rows.
    if (m_form.List->MsgList().empty() || m_form.Preview->CurrentMsg().ID <= 0)
        return;
    // The message as the preview loaded it, though another workstation may have changed it since.
    const TBFSMsg msg = m_form.Preview->CurrentMsg();
    const char kind = kindOf(msg);
    const auto proposal = SaveAsProposal(kind, msg.MsgSubject);
    // A kind without a proposed name cannot be saved, and the file dialog is not opened for it.
    if (!proposal)
        return;
    const QString chosen = m_form.ChooseSaveFile(orv::text::fromWin1252(proposal->Name),
                                          orv::text::fromWin1252(proposal->DefaultExt),
                                          orv::text::fromWin1252(proposal->Filter));
    if (chosen.isEmpty())
        return;
    const std::filesystem::path file = localPath(chosen);
    TMySQLClient* conn = SharedMySQLClient();
    try {
        HourglassCursor hourglass;
        if (kind == 'F') {
            TMainPreviewPane& preview = *m_form.Preview;
            (void)orv::fax::SaveFaxAsTIFF(conn, msg, preview.FaxDoc(), preview.FaxCover(), preview.FaxPages(), file,
                                          &m_form);
        } else if (kind == 'S' || kind == 'U') {
            (void)SaveSMSToTextFile(msg, file);
        } else {
            // Kinds other than F, S and U end here. The second test tells a mail with an empty
            // text, still saved as an empty file, from one that is no longer stored.
            const AnsiString text = ReadMailText(conn, msg.ID);
            // A message deleted meanwhile has no text left: an empty file would pass for it.
            if (text.empty() && !orv::store::messagePlace(conn, msg.ID)) {
                AppMessageBox("Record eliminato da un altro utente.", MsgBoxFlags::Error, &m_form);
                return;
            }
            SaveStringToFile(text, file);
        }
    } catch (const EMySqlError&) {
        // Must stand before the EOrvanto handler: a database error leaves this method for the
        // guard around the command, while other errors are shown here and end just the saving.
        throw;
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, &m_form);
    }
}

// --- Print ------------------------------------------------------------------------------------------



void TMainViews::mnvcFileStampaClick()
{
    if (!m_host.HasPrinter() || m_form.List->MsgList().empty() || m_form.Preview->CurrentMsg().ID <= 0)
        return;
    // A printer that fails or refuses the job is said; the program goes on.
    try {
        // Types that start with another letter fall to the default and print nothing.
        switch (kindOf(m_form.Preview->CurrentMsg())) {
        case 'B':
        case 'P': printEMail(); break;
        case 'F': printFax(); break;
        case 'S':
        case 'U': printSMS(); break;
        default: break;
        }
    } catch (const EMySqlError&) {
        // Database errors go on to the caller's guard, as in the saving command; the handler below
        // would otherwise show them as printing errors.
        throw;
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, &m_form);
    }
}

void TMainViews::printEMail()
{
    // The printing call needs the number of the selected folder, so nothing is printed without a
    // selection.
    const TDataNode* node = m_host.SelectedNode();
    if (!node)
        return;
    // Made once and kept for later prints. The visible DHTMLEdit1 is passed along as well, but the
    // hidden control is a separate one.
    if (!DHTMLEditPrint)
        DHTMLEditPrint = TMainPreviewPane::NewHiddenHtmlControl(&m_form, QStringLiteral("DHTMLEditPrint"));
    const auto dialog = m_host.NewPrintDialog();
    (void)PrintEMail(SharedMySQLClient(), m_form.Preview->CurrentMsg(), node->ID, *m_form.Preview->DHTMLEdit1, *DHTMLEditPrint, *dialog);
}

void TMainViews::printFax()
{
    const auto dialog = m_host.NewPrintDialog();
    // Cover pages count too: 3 fax pages with 1 cover page give 4. The same total goes to the
    // print dialog and to the queue rows below.
    const int pages = m_form.Preview->CurrentMsg().FaxPages + m_form.Preview->CurrentMsg().CoverPages;
    QImage work;
    // A false result returns before the queue is touched, so those rows are not marked as printed.
    if (!orv::fax::PrintFaxWithDialog(*dialog, m_form.Preview->FaxDoc(), m_form.Preview->FaxCover(), work, pages, m_form.Preview->GetCurrentFaxPage(), m_form.Preview->FaxPages()))
        return;
    // A fax printed by hand need not wait for the print queue: its rows count as printed.
    const AnsiString recvdSent = orv::chars::trim(m_form.Preview->CurrentMsg().RecvdSent);
    // The first letter of the trimmed value selects the rows to mark; when the value is blank, no
    // row is marked.
    if (!recvdSent.empty())
        SetCodaFaxStampato(SharedMySQLClient(), m_form.Preview->CurrentMsg().ID, 'F', recvdSent.front(), pages);
}

void TMainViews::printSMS()
{
    const auto dialog = m_host.NewPrintDialog();
    if (!dialog->Execute())
        return;
    // Refers to the printer held by the dialog, so the dialog must live until its values have been
    // read.
    const QPrinter& chosen = dialog->Printer();
    // An output file name means printing to a file, and then the current printer is left as it is.
    // When the name is blank, the chosen printer is made current before PrintSMS runs, since
    // PrintSMS receives the file name but not the printer.
    const AnsiString outputFile = orv::text::toWin1252(chosen.outputFileName().trimmed());
    if (outputFile.empty())
        orv::fax::SelectCurrentPrinter(orv::text::toWin1252(chosen.printerName()));
    (void)PrintSMS(m_form.Preview->CurrentMsg(), outputFile);
}

// --- Zoom -------------------------------------------------------------------------------------------

void TMainViews::mnvcViewZoomClick()
{
    checkZoomItem(m_form.mnvcViewZoomMenu->actions(), m_form.Preview->Zoom());
}

// Apri copies the enabled state of the File item at each opening, so a change made in between
// shows up here.
void TMainViews::PopupMenuFaxPopup()
{
    if (auto* open = PopupMenuFax->findChild<QAction*>(QStringLiteral("popmnFaxApri")))
        open->setEnabled(m_form.mnvcFileOpen->isEnabled());
    checkZoomItem(PopupMenuFax->actions(), m_form.Preview->Zoom());
}

// The percentage is divided by 100, so 150 sets a zoom of 1.5. Without an item the caller has
// already set the zoom. It is stored before the test for a loaded fax, so a choice made without
// one still applies to the next page drawn.
void TMainViews::mnvcViewZoomPercClick(QAction* item)
{
    if (item)
        m_form.Preview->SetZoom(item->data().toInt() / 100.0);
    if (!m_form.Preview->FaxLoaded())
        return;
    // Drawing the page that is current now keeps the user's place while the scale changes.
    const int page = m_form.Preview->GetCurrentFaxPage();
    HourglassCursor hourglass;
    m_form.Preview->RenderFaxPage(page);
    if (!m_form.Preview->FaxShown())
        AppMessageBox(FaxPageZoomErrorText(page, m_form.Preview->Zoom()), MsgBoxFlags::Error, &m_form);
}

void TMainViews::btViewZoomInClick()
{
    // No value means there is no further step, and neither the zoom nor the page is touched.
    if (const auto zoom = ZoomStepUp(m_form.Preview->Zoom())) {
        m_form.Preview->SetZoom(*zoom);
        mnvcViewZoomPercClick();
    }
}

void TMainViews::btViewZoomOutClick()
{
    // The mirror of zooming in: at the last step down the page is not drawn again.
    if (const auto zoom = ZoomStepDown(m_form.Preview->Zoom())) {
        m_form.Preview->SetZoom(*zoom);
        mnvcViewZoomPercClick();
    }
}

// --- Turns ------------------------------------------------------------------------------------------

void TMainViews::rotateFaxPages(bool allPages, int quarterTurns)
{
    if (!m_form.Preview->FaxLoaded())
        return;
    HourglassCursor hourglass;
    // Read before the turn so that the same page is drawn afterwards; the picture on the screen
    // still shows the old position until RenderFaxPage runs.
    const int page = m_form.Preview->GetCurrentFaxPage();
    orv::fax::RotateFaxPages(SharedMySQLClient(), m_form.Preview->FaxDoc(), m_form.Preview->FaxCover(), m_form.Preview->FaxPages(), page, allPages, quarterTurns);
    m_form.Preview->RenderFaxPage(page);
    // The turned pages lost their thumbnails: the list paints them again.
    if (m_form.Preview->ListBoxFaxPages->currentRow() >= 0)
        m_form.Preview->ListBoxFaxPages->viewport()->update();
}

// The tool bar button is connected to this slot, while the menu items call rotateFaxPages with the
// values of the rotations table. The numbers here must agree with that table.
void TMainViews::mnvcViewRotate180Click() { rotateFaxPages(false, 2); }
void TMainViews::mnvcViewRotate180AllClick() { rotateFaxPages(true, 2); }
void TMainViews::mnvcViewRotate90Click() { rotateFaxPages(false, 1); }
void TMainViews::mnvcViewRotate90AllClick() { rotateFaxPages(true, 1); }
void TMainViews::mnvcViewRotate270Click() { rotateFaxPages(false, 3); }
void TMainViews::mnvcViewRotate270AllClick() { rotateFaxPages(true, 3); }

// --- Tool bar and status bar ------------------------------------------------------------------------

void TMainViews::mnvcViewToolBarClick()
{
    // The check is flipped first and then read as the wanted state: checked becomes unchecked, and
    // the bar is hidden.
    mnvcViewToolBar->setChecked(!mnvcViewToolBar->isChecked());
    if (mnvcViewToolBar->isChecked()) {
        // Adding the bar again places it in the top area, so one that was moved elsewhere returns
        // there. A bar hidden explicitly also needs show.
        m_form.addToolBar(Qt::TopToolBarArea, m_form.ToolBar1);
        m_form.ToolBar1->show();
    } else {
        m_form.ToolBar1->hide();
    }
}

void TMainViews::mnvcViewStatusBarClick()
{
    // Same order as for the tool bar: the new check state decides whether the bar is visible.
    mnvcViewStatusBar->setChecked(!mnvcViewStatusBar->isChecked());
    m_form.statusBar()->setVisible(mnvcViewStatusBar->isChecked());
}
