// The commands of the main window's "&Strumenti" menu and the message files of "&File".

#include "FormMainTools.h"

#include "FormMain.h"
#include "FormMainTreePanel.h"
#include "MainCommandHost.h"

#include "AdminTools.h"
#include "AppMessageBox.h"
#include "AppInfo.h"
#include "AppServices.h"
#include "FormSearchMsgVirtualFolders.h"
#include "IAddressBook.h"
#include "IFaxCovers.h"
#include "IFaxPrintQueue.h"
#include "IImportWindows.h"
#include "IOptionsDialog.h"
#include "ISearchWindow.h"
#include "MessageStore.h"
#include "ICaseFileLink.h"
#include "BXVLStringGrid.h"
#include "ChooseDirectory.h"
#include "CurrentUser.h"
#include "FolderTree.h"
#include "FolderTreeView.h"
#include "HourglassCursor.h"
#include "KeptStatus.h"
#include "ListViewItems.h"
#include "LumaqLinkConversion.h"
#include "MainCommands.h"
#include "MessageExport.h"
#include "MySqlLayer.h"
#include "ServerRequests.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QGuiApplication>

#include <QTreeWidget>

using orv::mainwin::TExportKind;
using orv::services::appServices;

TMainTools::TMainTools(TFrmMain& form, IMainCommandHost& host) : QObject(&form), m_form(form), m_host(host) {}

// --- Export ----------------------------------------------------------------------------------------

void TMainTools::mnvcFileExportEMailClick() { exportMessages(TExportKind::EMail); }
void TMainTools::mnvcFileExportFaxClick() { exportMessages(TExportKind::Fax); }
void TMainTools::mnvcFileExportSMSClick() { exportMessages(TExportKind::SMS); }

// Narrows the selection to the messages that can be exported as `kind`, asks for a directory and a
// confirmation, and only then writes. Each earlier exit leaves the disk untouched.
void TMainTools::exportMessages(TExportKind kind)
{
    using namespace orv::mainwin;
    TMySQLClient* conn = SharedMySQLClient();
    QTreeWidgetItem* item = m_form.Tree->treeCartelle->currentItem();
    const TDataNode* node = NodeData(item);
    if (!conn || !node || node->Tipo == FolderKindAccount)
        return;
    // Has to come before the rows are turned into IDs, so that the selection is mapped against the
    // list as this call leaves it.
    m_form.List->completeRead();
    const TVLArrayInteger selected = RowsToMsgIDs(m_form.List->MsgList(), CommandRows(*m_form.List->grListMsg));
    if (selected.empty())
        return;
    // The inner block ends the hourglass before a message box or the directory chooser can open.
    // The IDs kept here, not the selected ones, are what is counted in the question and exported.
    std::vector<std::int32_t> ids;
    {
        HourglassCursor hourglass;
        ids = ExportableMessages(conn, kind, selected);
    }
    if (ids.empty()) {
        AppMessageBox(ExportNothingText(kind), MsgBoxFlags::Warning, &m_form);
        return;
    }
    const char tipo = static_cast<char>(node->Tipo);
    // A folder for which no import path can be formed is still exportable, so its own caption
    // stands in for the path in the question.
    const auto path = ImportFolderPathText(tipo, TreeItemCaption(item), TreeItemCaption(item->parent()))
                          .value_or(TreeItemCaption(item));
    QString chosen = ChooseDirectory(QString(), &m_form);
    if (chosen.isEmpty())
        return;
    // The rest relies on a trailing slash: "/tmp/out" becomes "/tmp/out/", while the root "/"
    // stays as it is and is not doubled.
    if (!chosen.endsWith(QLatin1Char('/')))
        chosen += QLatin1Char('/');
    // The directory is kept in two encodings: Windows-1252 for the texts shown to the user, and
    // UTF-8 through toStdString() for the export itself. Passing the first to the export would
    // change accented names.
    const AnsiString folder = orv::text::toWin1252(chosen);
    if (AppMessageBox(ExportQuestion(kind, ids.size(), path, folder), MsgBoxFlags::YesNo, &m_form) != MsgBoxAnswer::IDYES)
        return;
    TExportResult result;
    {
        // Both guards last for the export only. The callback overwrites the status text with the
        // progress while it runs, and the closing message appears after the block has ended.
        HourglassCursor hourglass;
        const KeptStatus status(m_form);
        result = ExportMessages(conn, kind, ids, chosen.toStdString(), [this](std::size_t i, std::size_t n) {
            m_form.SetStatusText(orv::text::fromWin1252(ExportStatusText(i, n)));
        });
    }
    AppMessageBox(ExportDoneText(kind, result, folder), MsgBoxFlags::Information, &m_form);
}

// --- Old Lumaq links ---------------------------------------------------------------------------------

void TMainTools::mnvcToolsSetLumaqIDLQClick()
{
    using namespace orv::mainwin;
    TMySQLClient* conn = SharedMySQLClient();
    orv::services::ICaseFileLink* link = orv::services::appServices().CaseFileLink;
    if (!conn || !link || !m_form.LumaqActive())
        return;
    // A warning only: a user who is not an administrator can still go on to the question and start
    // the conversion. The same flag later picks the text shown with the failing message.
    if (!CurrUserIsAdmin)
        AppMessageBox(LumaqConvertNotAdminText, MsgBoxFlags::Warning, &m_form);
    if (AppMessageBox(LumaqConvertQuestion, MsgBoxFlags::YesNo, &m_form) != MsgBoxAnswer::IDYES)
        return;
    TLumaqConversion result;
    {
        HourglassCursor hourglass;
        const KeptStatus status(m_form);
        result = ConvertLumaqLinks(conn, *link, m_form.StartRequest().parenthwnd, [this](bool verification, std::size_t i, std::size_t n) {
            m_form.SetStatusText(orv::text::fromWin1252(LumaqConvertStatusText(verification, i, n)));
        });
    }
    // Tested before Failed(), so a run without archives gets its own message and neither refreshes
    // the list nor moves the tree.
    if (result.NoArchives) {
        AppMessageBox(LumaqNoArchivesText, MsgBoxFlags::Error, &m_form);
        return;
    }
    // A run that did not fail refreshes the list in both cases; Verification only decides whether
    // the user reads that there was nothing to convert or that the conversion is done.
    if (!result.Failed()) {
        m_form.List->RefreshMsgList(true);
        if (result.Verification)
            AppMessageBox(LumaqNothingToConvertText, MsgBoxFlags::Warning, &m_form);
        else
            AppMessageBox(LumaqConvertDoneText, MsgBoxFlags::Information, &m_form);
        return;
    }
    // The error text and the failing position are reported independently: a result may have either
    // or both. Without a positive folder ID there is no message to show, and the method ends after
    // the error.
    if (!result.Error.empty())
        AppMessageBox(LumaqConvertFailedText(result.FailedAt, result.Count, result.Error), MsgBoxFlags::Error, &m_form);
    if (result.FailedFolder <= 0)
        return;
    if (CurrUserIsAdmin)
        AppMessageBox(LumaqPositionAdminText, MsgBoxFlags::Error, &m_form);
    else
        AppMessageBox(LumaqPositionUserText, MsgBoxFlags::Warning, &m_form);
    // The message that ended the run becomes the current one of its folder's list.
    m_host.ShowInRefilledTree(result.FailedFolder, result.FailedMsgID);
}

// --- Windows and services ------------------------------------------------------------------------

void TMainTools::mnvcToolsSearchMsgClick()
{
    if (auto* s = appServices().Search) {
        // With no folder selected the search still opens, with -1 in place of a folder ID.
        const TDataNode* node = NodeData(m_form.Tree->treeCartelle->currentItem());
        s->OpenSearch(node ? node->ID : -1, true, &m_form);
    }
}

void TMainTools::mnvcToolsRubricheClick()
{
    if (auto* a = appServices().AddressBook)
        a->OpenAddressBook(&m_form);
}

void TMainTools::mnvcToolsCoversClick()
{
    if (auto* covers = appServices().FaxCovers)
        covers->OpenFaxCovers(&m_form);
}

void TMainTools::mnvcToolsOptionsClick()
{
    if (auto* o = appServices().Options)
        o->ShowOptionsDialog(&m_form);
}

// Asks first, because a restart affects every terminal using the server. Success closes this
// window too, as the question announces; on failure the text filled in by OVKill leads the message
// asking for a manual restart.
void TMainTools::mnvcToolsOVKillClick()
{
    const AnsiString t = orv::app::applicationTitle();
    const AnsiString question =
        "ATTENZIONE: si sta per riavviare il server di " + t + ".\r\n" +
        "Accertarsi prima che nessun altro terminale stia usando " + t + ".\r\n" +
        "Inoltre dato che anche questa sessione di " + t + " sarà automaticamente terminata " +
        "è consigliato chiudere tutte le sue eventuali finestre aperte eccetto quella principale.\r\n" +
        "Attendere poi circa un minuto prima di eseguire nuovamente " + t + ".\r\n" + "Proseguire comunque?";
    if (AppMessageBox(question, MsgBoxFlags::YesNo, &m_form) != MsgBoxAnswer::IDYES)
        return;
    AnsiString text;
    bool ok = false;
    {
        HourglassCursor hourglass;
        ok = OVKill(text);
    }
    if (ok)
        m_form.close();
    else
        AppMessageBox(text + ":\r\nè necessario riavviare manualmente il server di " + t, MsgBoxFlags::Error, &m_form);
}

// The window lives on the stack, which works because exec() returns only once it has been closed.
void TMainTools::mnvcToolsSearchMsgVirtualFoldersClick()
{
    TFrmSearchMsgVirtualFolders window(&m_form);
    window.exec();
}

void TMainTools::mnvcToolsCodaFaxClick()
{
    if (auto* queue = orv::services::appServices().FaxPrintQueue)
        queue->OpenFaxPrintQueue(&m_form);
}

void TMainTools::mnvcToolsSetMsgFromExClick()
{
    if (AppMessageBox("Confermare ricalcolo del campo mittente in base ai contatti in rubrica?\r\n\r\n"
                      "ATTENZIONE: questa operazione può richiedere un certo tempo per il suo completamento.",
                      MsgBoxFlags::YesNo, &m_form) != MsgBoxAnswer::IDYES)
        return;
    {
        // The block restores the cursor before the completion message, so the user does not face a
        // dialog under an hourglass.
        HourglassCursor hourglass;
        RecalcMsgFromEx(SharedMySQLClient());
    }
    AppMessageBox("Ricalcolo del campo mittente completato.", MsgBoxFlags::Information, &m_form);
}

// --- Imports --------------------------------------------------------------------------------------

void TMainTools::mnvcFileImportEMailClick() { importIntoFolder(false); }

void TMainTools::mnvcFileImportFaxClick() { importIntoFolder(true); }

// Shared by the e-mail and fax imports. A folder without an import path ends it silently, where
// the export falls back to the caption instead.
void TMainTools::importIntoFolder(bool fax)
{
    auto* imports = appServices().Import;
    QTreeWidgetItem* item = m_form.Tree->treeCartelle->currentItem();
    const TDataNode* node = NodeData(item);
    if (!imports || !node)
        return;
    const auto path = orv::mainwin::ImportFolderPathText(static_cast<char>(node->Tipo), TreeItemCaption(item),
                                                         TreeItemCaption(item->parent()));
    if (!path)
        return;
    // The ID is copied out of the node because the import opens its own windows, and the tree may
    // have been refilled by the time it returns. The list is reloaded only when the import reports
    // true.
    const std::int32_t folder = node->ID;
    const bool imported = fax ? imports->ImportFax(folder, *path, &m_form) : imports->ImportMsg(folder, *path, &m_form);
    if (imported)
        m_form.List->LoadMsgList(folder, -1);
}

void TMainTools::mnToolsClick()
{
    // An installed function wins; otherwise queryKeyboardModifiers() asks for the keys' present
    // state, whereas keyboardModifiers() would give the state at the last event received.
    const Qt::KeyboardModifiers held = KeyboardModifiers ? KeyboardModifiers() : QGuiApplication::queryKeyboardModifiers();
    m_form.mnvcToolsImportDB->setVisible(orv::mainwin::ImportDBVisible(m_host.LoggedIn() && CurrUserIsAdmin,
                                                                held.testFlag(Qt::ControlModifier),
                                                                held.testFlag(Qt::ShiftModifier)));
}

void TMainTools::mnvcToolsImportDBClick()
{
    auto* imports = appServices().Import;
    QTreeWidgetItem* item = m_form.Tree->treeCartelle->currentItem();
    const TDataNode* node = NodeData(item);
    if (!imports)
        return;
    // Only a folder of the user kind can receive an archive. No selection gets the same message as
    // a wrong kind, while a missing import service ends the command without one.
    if (!node || node->Tipo != FolderKindUser) {
        AppMessageBox("Cartella destinazione di tipo non valido", MsgBoxFlags::Error, &m_form);
        return;
    }
    // Copied for the same reason as in importIntoFolder. Afterwards `item` is only compared with
    // the current item, and it is refilled just when they still match, so a pointer left over from
    // a rebuilt tree is not followed.
    const std::int32_t folder = node->ID;
    (void)imports->ImportDB(folder, GetFolderPathFromTree(m_form.Tree->treeCartelle, folder), &m_form);
    // The imported archive arrives as folders below this one.
    if (TMySQLClient* conn = SharedMySQLClient(); conn && m_form.Tree->treeCartelle->currentItem() == item)
        FillFolderTree(conn, m_form.Tree->treeCartelle, item, TFolderTreeFill{});
}
