// The File and View commands of TFrmMain around the list and the preview: saving and printing the
// current message, the zoom and quarter turns of the fax page, the tool bar and the status bar,
// and the tools items of this window. Kept apart from FormMain.cpp so that the two grow without
// touching each other.

#include "FormMain.h"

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
    const char* Item;
    const char* PopupItem;
    const char* Caption;
    bool AllPages;
    int QuarterTurns;
};
constexpr TRotation rotations[] = {
    {"mnvcViewRotate180", "popmnFaxRotate180", "Capovolgi pagina", false, 2},
    {"mnvcViewRotate180All", "popmnFaxRotate180All", "Capovolgi tutto", true, 2},
    {"mnvcViewRotate90", "popmnFaxRotate90", "Ruota pagina a destra", false, 1},
    {"mnvcViewRotate90All", "popmnFaxRotate90All", "Ruota tutto a destra", true, 1},
    {"mnvcViewRotate270", "popmnFaxRotate270", "Ruota pagina a sinistra", false, 3},
    {"mnvcViewRotate270All", "popmnFaxRotate270All", "Ruota tutto a sinistra", true, 3},
};

char kindOf(const TBFSMsg& msg)
{
    return msg.MsgTipo.empty() ? '\0' : msg.MsgTipo.front();
}

std::filesystem::path localPath(const QString& file)
{
    return std::filesystem::path(QFile::encodeName(file).toStdString());
}

// Checks, among `items`, the one whose tag is the current zoom's percentage.
void checkZoomItem(const QList<QAction*>& items, double zoom)
{
    const int percent = ZoomCheckedPercent(zoom);
    for (QAction* a : items)
        if (a->isCheckable())
            a->setChecked(a->data().toInt() == percent);
}

} // namespace

// --- Building ---------------------------------------------------------------------------------------

void TFrmMain::buildViewCommands()
{
    const auto command = [this](const char* name, void (TFrmMain::*slot)()) {
        auto* a = findChild<QAction*>(QString::fromLatin1(name));
        if (a)
            connect(a, &QAction::triggered, this, orv::ui::guarded([this, slot] { (this->*slot)(); }));
        return a;
    };
    command("mnvcFileSaveAs", &TFrmMain::mnvcFileSaveAsClick);
    // The list menu's "Stampa" is the File item's twin and runs its handler.
    command("mnvcFileStampa", &TFrmMain::mnvcFileStampaClick);
    command("btStampa", &TFrmMain::mnvcFileStampaClick);
    command("btViewZoomIn", &TFrmMain::btViewZoomInClick);
    command("btViewZoomOut", &TFrmMain::btViewZoomOutClick);
    command("btViewRotate180", &TFrmMain::mnvcViewRotate180Click);

    // The fax page's pop-up menu: open, the zoom steps and the turns, as in the View menu.
    PopupMenuFax = new QMenu(this);
    PopupMenuFax->setObjectName(QStringLiteral("PopupMenuFax"));
    auto* open = new TCommandAction(QStringLiteral("Apri"), PopupMenuFax, mnvcFileOpen);
    open->setObjectName(QStringLiteral("popmnFaxApri"));
    PopupMenuFax->addAction(open);
    PopupMenuFax->addSeparator();
    for (const int percent : orv::fax::ZoomChoices) {
        const QString caption = QString::number(percent) + QLatin1Char('%');
        auto* viewItem = findChild<QAction*>(QStringLiteral("mnvcViewZoom") + QString::number(percent));
        auto* popupItem = PopupMenuFax->addAction(caption);
        popupItem->setObjectName(QStringLiteral("popmnFaxZoom") + QString::number(percent));
        for (QAction* a : {viewItem, popupItem}) {
            if (!a)
                continue;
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
        for (QAction* a : {findChild<QAction*>(QString::fromLatin1(r.Item)), popupItem})
            if (a)
                connect(a, &QAction::triggered, this,
                        orv::ui::guarded([this, all, turns] { rotateFaxPages(all, turns); }));
    }
    connect(mnvcViewZoomMenu, &QMenu::aboutToShow, this, orv::ui::guarded([this] { mnvcViewZoomClick(); }));
    connect(PopupMenuFax, &QMenu::aboutToShow, this, orv::ui::guarded([this] { PopupMenuFaxPopup(); }));
    for (QWidget* w : {static_cast<QWidget*>(Preview->ScrollBoxFax), static_cast<QWidget*>(Preview->Image1)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& at) { PopupMenuFax->popup(w->mapToGlobal(at)); });
    }

    // The tool bar and the status bar, both shown at start. The items toggle their check in their
    // handlers, as a click in the menu does.
    const auto toggle = [this](QAction* before, const char* name, const QString& caption,
                               void (TFrmMain::*slot)()) {
        auto* a = new QAction(caption, mnView);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        a->setChecked(true);
        mnView->insertAction(before, a);
        connect(a, &QAction::triggered, this, orv::ui::guarded([this, a, slot] {
            a->setChecked(!a->isChecked());
            (this->*slot)();
        }));
        return a;
    };
    mnView->insertSeparator(mnvcViewRefreshMsg);
    mnvcViewToolBar = toggle(mnvcViewRefreshMsg, "mnvcViewToolBar", QStringLiteral("&Barra dei pulsanti"),
                             &TFrmMain::mnvcViewToolBarClick);
    mnvcViewStatusBar =
        toggle(nullptr, "mnvcViewStatusBar", QStringLiteral("B&arra di stato"), &TFrmMain::mnvcViewStatusBarClick);
    // Its own menu would hide the tool bar behind the View item's back.
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);

    // Tools items that later windows carry out.
    const auto placed = [this](QAction* before, const char* name, const QString& caption) {
        auto* a = new TCommandAction(caption, mnTools);
        a->setObjectName(QString::fromLatin1(name));
        mnTools->insertAction(before, a);
        a->Placed();
        SetCommandEnabled(a, false);
        return a;
    };
    const QList<QAction*> tools = mnTools->actions();
    const int searchAt = static_cast<int>(tools.indexOf(mnvcToolsSearchMsg));
    mnvcToolsSearchMsgVirtualFolders = placed(tools.value(searchAt + 1), "mnvcToolsSearchMsgVirtualFolders",
                                              QStringLiteral("Cerca messaggi in cartelle virtuali"));
    connect(mnvcToolsSearchMsgVirtualFolders, &QAction::triggered, this,
            orv::ui::guarded([this] { mnvcToolsSearchMsgVirtualFoldersClick(); }));
    const int coversAt = static_cast<int>(tools.indexOf(mnvcToolsCovers));
    mnvcToolsCodaFax = placed(tools.value(coversAt + 1), "mnvcToolsCodaFax", QStringLiteral("Co&da di stampa fax"));
    connect(mnvcToolsCodaFax, &QAction::triggered, this, orv::ui::guarded([this] { mnvcToolsCodaFaxClick(); }));
    connect(mnvcToolsSetMsgFromEx, &QAction::triggered, this,
            orv::ui::guarded([this] { mnvcToolsSetMsgFromExClick(); }));
}

// --- Save as ----------------------------------------------------------------------------------------

void TFrmMain::mnvcFileSaveAsClick()
{
    if (List->MsgList().empty() || Preview->CurrentMsg().ID <= 0)
        return;
    // The message as the preview loaded it, though another workstation may have changed it since.
    const TBFSMsg msg = Preview->CurrentMsg();
    const char kind = kindOf(msg);
    const auto proposal = SaveAsProposal(kind, msg.MsgSubject);
    if (!proposal)
        return;
    const QString chosen = ChooseSaveFile(orv::text::fromWin1252(proposal->Name),
                                          orv::text::fromWin1252(proposal->DefaultExt),
                                          orv::text::fromWin1252(proposal->Filter));
    if (chosen.isEmpty())
        return;
    const std::filesystem::path file = localPath(chosen);
    TMySQLClient* conn = SharedMySQLClient();
    try {
        HourglassCursor hourglass;
        if (kind == 'F') {
            (void)orv::fax::SaveFaxAsTIFF(conn, msg, Preview->FaxDoc(), Preview->FaxCover(), Preview->FaxPages(), file, this);
        } else if (kind == 'S' || kind == 'U') {
            (void)SaveSMSToTextFile(msg, file);
        } else {
            const AnsiString text = ReadMailText(conn, msg.ID);
            // A message deleted meanwhile has no text left: an empty file would pass for it.
            if (text.empty() && !orv::store::messagePlace(conn, msg.ID)) {
                AppMessageBox("Record eliminato da un altro utente.", MsgBoxFlags::Error, this);
                return;
            }
            SaveStringToFile(text, file);
        }
    } catch (const EMySqlError&) {
        throw;
    } catch (const EOrvanto& e) {
        AppMessageBox(e.what(), MsgBoxFlags::Error, this);
    }
}

// --- Print ------------------------------------------------------------------------------------------

std::unique_ptr<TBXPrintDialog> TFrmMain::newPrintDialog()
{
    if (MakePrintDialog)
        return MakePrintDialog(this);
    return std::make_unique<TBXPrintDialog>(this);
}

bool TFrmMain::hasPrinter()
{
    if (!orv::fax::printQueues().queueNames().empty())
        return true;
    AppMessageBox("Nessuna stampante definita per questo sistema: impossibile stampare.", MsgBoxFlags::Error, this);
    return false;
}

void TFrmMain::mnvcFileStampaClick()
{
    if (!hasPrinter() || List->MsgList().empty() || Preview->CurrentMsg().ID <= 0)
        return;
    // A printer that fails or refuses the job is said; the program goes on.
    try {
        switch (kindOf(Preview->CurrentMsg())) {
        case 'B':
        case 'P': printEMail(); break;
        case 'F': printFax(); break;
        case 'S':
        case 'U': printSMS(); break;
        default: break;
        }
    } catch (const EMySqlError&) {
        throw;
    } catch (const EOrvanto& e) {
        AppMessageBox(e.what(), MsgBoxFlags::Error, this);
    }
}

void TFrmMain::printEMail()
{
    const TDataNode* node = selectedNode();
    if (!node)
        return;
    if (!DHTMLEditPrint)
        DHTMLEditPrint = TMainPreviewPane::NewHiddenHtmlControl(this, QStringLiteral("DHTMLEditPrint"));
    const auto dialog = newPrintDialog();
    (void)PrintEMail(SharedMySQLClient(), Preview->CurrentMsg(), node->ID, *Preview->DHTMLEdit1, *DHTMLEditPrint, *dialog);
}

void TFrmMain::printFax()
{
    const auto dialog = newPrintDialog();
    const int pages = Preview->CurrentMsg().FaxPages + Preview->CurrentMsg().CoverPages;
    QImage work;
    if (!orv::fax::PrintFaxWithDialog(*dialog, Preview->FaxDoc(), Preview->FaxCover(), work, pages, Preview->GetCurrentFaxPage(), Preview->FaxPages()))
        return;
    // A fax printed by hand need not wait for the print queue: its rows count as printed.
    const AnsiString recvdSent = orv::chars::trim(Preview->CurrentMsg().RecvdSent);
    if (!recvdSent.empty())
        SetCodaFaxStampato(SharedMySQLClient(), Preview->CurrentMsg().ID, 'F', recvdSent.front(), pages);
}

void TFrmMain::printSMS()
{
    const auto dialog = newPrintDialog();
    if (!dialog->Execute())
        return;
    const QPrinter& chosen = dialog->Printer();
    const AnsiString outputFile = orv::text::toWin1252(chosen.outputFileName().trimmed());
    if (outputFile.empty())
        orv::fax::SelectCurrentPrinter(orv::text::toWin1252(chosen.printerName()));
    (void)PrintSMS(Preview->CurrentMsg(), outputFile);
}

// --- Zoom -------------------------------------------------------------------------------------------

void TFrmMain::mnvcViewZoomClick()
{
    checkZoomItem(mnvcViewZoomMenu->actions(), Preview->Zoom());
}

void TFrmMain::PopupMenuFaxPopup()
{
    if (auto* open = PopupMenuFax->findChild<QAction*>(QStringLiteral("popmnFaxApri")))
        open->setEnabled(mnvcFileOpen->isEnabled());
    checkZoomItem(PopupMenuFax->actions(), Preview->Zoom());
}

void TFrmMain::mnvcViewZoomPercClick(QAction* item)
{
    if (item)
        Preview->SetZoom(item->data().toInt() / 100.0);
    if (!Preview->FaxLoaded())
        return;
    const int page = Preview->GetCurrentFaxPage();
    HourglassCursor hourglass;
    Preview->RenderFaxPage(page);
    if (!Preview->FaxShown())
        AppMessageBox(FaxPageZoomErrorText(page, Preview->Zoom()), MsgBoxFlags::Error, this);
}

void TFrmMain::btViewZoomInClick()
{
    if (const auto zoom = ZoomStepUp(Preview->Zoom())) {
        Preview->SetZoom(*zoom);
        mnvcViewZoomPercClick();
    }
}

void TFrmMain::btViewZoomOutClick()
{
    if (const auto zoom = ZoomStepDown(Preview->Zoom())) {
        Preview->SetZoom(*zoom);
        mnvcViewZoomPercClick();
    }
}

// --- Turns ------------------------------------------------------------------------------------------

void TFrmMain::rotateFaxPages(bool allPages, int quarterTurns)
{
    if (!Preview->FaxLoaded())
        return;
    HourglassCursor hourglass;
    const int page = Preview->GetCurrentFaxPage();
    orv::fax::RotateFaxPages(SharedMySQLClient(), Preview->FaxDoc(), Preview->FaxCover(), Preview->FaxPages(), page, allPages, quarterTurns);
    Preview->RenderFaxPage(page);
    // The turned pages lost their thumbnails: the list paints them again.
    if (Preview->ListBoxFaxPages->currentRow() >= 0)
        Preview->ListBoxFaxPages->viewport()->update();
}

void TFrmMain::mnvcViewRotate180Click() { rotateFaxPages(false, 2); }
void TFrmMain::mnvcViewRotate180AllClick() { rotateFaxPages(true, 2); }
void TFrmMain::mnvcViewRotate90Click() { rotateFaxPages(false, 1); }
void TFrmMain::mnvcViewRotate90AllClick() { rotateFaxPages(true, 1); }
void TFrmMain::mnvcViewRotate270Click() { rotateFaxPages(false, 3); }
void TFrmMain::mnvcViewRotate270AllClick() { rotateFaxPages(true, 3); }

// --- Tool bar and status bar ------------------------------------------------------------------------

void TFrmMain::mnvcViewToolBarClick()
{
    mnvcViewToolBar->setChecked(!mnvcViewToolBar->isChecked());
    if (mnvcViewToolBar->isChecked()) {
        addToolBar(Qt::TopToolBarArea, ToolBar1);
        ToolBar1->show();
    } else {
        ToolBar1->hide();
    }
}

void TFrmMain::mnvcViewStatusBarClick()
{
    mnvcViewStatusBar->setChecked(!mnvcViewStatusBar->isChecked());
    statusBar()->setVisible(mnvcViewStatusBar->isChecked());
}

// --- Tools ------------------------------------------------------------------------------------------

void TFrmMain::mnvcToolsSetMsgFromExClick()
{
    if (AppMessageBox("Confermare ricalcolo del campo mittente in base ai contatti in rubrica?\r\n\r\n"
                      "ATTENZIONE: questa operazione può richiedere un certo tempo per il suo completamento.",
                      MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    {
        HourglassCursor hourglass;
        RecalcMsgFromEx(SharedMySQLClient());
    }
    AppMessageBox("Ricalcolo del campo mittente completato.", MsgBoxFlags::Information, this);
}

// --- Warnings of the composing commands -------------------------------------------------------------

void TFrmMain::WarnChooseAccountFolder(char Kind)
{
    if (const auto text = ChooseAccountFolderText(Kind))
        AppMessageBox(*text, MsgBoxFlags::Warning, this);
}

void TFrmMain::WarnNoAccountInFolder(char Kind)
{
    if (const auto text = NoAccountInFolderText(Kind))
        AppMessageBox(*text, MsgBoxFlags::Warning, this);
}
