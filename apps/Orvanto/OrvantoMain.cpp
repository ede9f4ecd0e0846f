#include "OrvantoMain.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "ErrorLog.h"
#include "ExtRubProvider.h"
#include "FormDlLumaqEditDoc.h"
#include "FormDlInviaSMS.h"
#include "FormAccounts.h"
#include "FormCodaFax.h"
#include "FormDlScegliStampanteSpoolerLow.h"
#include "FormFaxCovers.h"
#include "FormDlScegliRubrica.h"
#include "FormMain.h"
#include "FormRubriche.h"
#include "FormViewFax.h"
#include "FormViewRawEMail.h"
#include "HtmlDocCharsets.h"
#include "LumaqBookSource.h"
#include "LumaqLib.h"
#include "MailClient.h"
#include "MachineSettings.h"
#include "AppServices.h"
#include "CaseText.h"
#include "ContactEditorService.h"
#include "CoverDesigner.h"
#include "EditorServices.h"
#include "FormDlPersonalizzaCover.h"
#include "ImportWindows.h"
#include "InternalMail.h"
#include "MainDialogServices.h"
#include "OrvantoIcon.h"
#include "RoutingRuleEditors.h"
#include "RoutingRules.h"
#include "StoredMsgOpen.h"
#include "ScanWindowService.h"
#include "SendDialogsService.h"
#include "SearchWindowService.h"
#include "TemplateEditor.h"
#include "AttachmentContacts.h"
#include "MsgAttachments.h"
#include "MainMsgComposer.h"
#include "OutlookPstFile.h"
#include "WindowedProgram.h"

#include <QApplication>

int RunOrvanto(const std::vector<std::string>& args)
{
    // Said before anything else: without the database account nothing else would work.
    if (const auto unreadable = orv::machine::unreadableReason()) {
        AppMessageBox(*unreadable, MsgBoxFlags::Error);
        WriteErrorLog(*unreadable);
        return 1;
    }
    int status = 1;
    // Links in the editor keep the user in it (see SetMailtoRewriting).
    SetMailtoRewriting(IsWindows10OrLater());
    orv::ui::runGuarded([&] {
        TFrmMain window(args);
        window.show();
        status = QApplication::exec();
        return true;
    });
    return status;
}

// The one place where the program hands the core the windows and links of the subsystems built on
// top of it. A provider left out here stays missing from the registry, and the commands that need
// it stay disabled.
void RegisterServices()
{
    static TFaxViewerService faxViewer;
    static TMailImportWindows importWindows;
    static TOptionsDialogService options;
    static TInputDDTService inputDDT;
    static TMailClientQuestionService mailClientQuestion;
    static TFolderRulesWindow folderRules;
    static TAccountsWindow accounts;
    static TRubricheService addressBook;
    static TRecipientPickerService recipientPicker;
    static TMsgEditorService editor;
    static TStoredMsgOpenerService storedMsgOpener;
    static TSmsDraftEditorService smsDrafts;
    static TScanWindowService scanWindow;
    static TSearchWindowService searchWindow;
    static TMainMsgComposer composer;
    static TFaxPrintQueueService faxPrintQueue;
    static TMsgSourceViewerService msgSourceViewer;
    static TPrinterChoiceService printerChoice;
    static TFaxCoversService faxCovers;
    orv::services::AppServices services;
    services.Editor = &editor;
    services.StoredMsgOpener = &storedMsgOpener;
    services.AddressBook = &addressBook;
    services.RecipientPicker = &recipientPicker;
    services.FaxViewer = &faxViewer;
    services.SmsDraftEditor = &smsDrafts;
    services.Import = &importWindows;
    services.Options = &options;
    services.InputDDT = &inputDDT;
    services.MailClientQuestion = &mailClientQuestion;
    services.FolderRules = &folderRules;
    services.Accounts = &accounts;
    services.Scan = &scanWindow;
    services.Search = &searchWindow;
    services.CaseFileLink = &lumaqCaseFileLinkService();
    services.ContactEditor = &contactEditorService();
    services.BookPicker = &BookPickerService();
    services.Composer = &composer;
    services.FaxPrintQueue = &faxPrintQueue;
    services.MsgSourceViewer = &msgSourceViewer;
    services.PrinterChoice = &printerChoice;
    services.FaxCovers = &faxCovers;
    orv::services::setAppServices(services);
    // The first fax opened then shows in a window built ahead.
    faxViewer.prepareWhenIdle();
    static TTemplateEditorService templateEditor;
    orv::templates::setTemplateEditor(&templateEditor);
    static TInternalMailRouting routing;
    orv::setInternalMailRouting(&routing);
    static TRoutingRuleEditors ruleEditors;
    orv::routing::setRuleEditors(&ruleEditors);
    SetCaseTextSource(&lumaqCaseTextSource());
    RegisterLumaqExtRub();
    SetExtBookProvider(&ExtRubProviderService());
    orv::fax::SetCoverDesigner(RunPersonalizzaCover);
    // The main window's fax and SMS composing commands collect what goes in these.
    static TSendDialogsService sendDialogs;
    orv::fax::SetSendDialogs(&sendDialogs);
    // Business cards in attachments, for the preview and the editor alike.
    SetAttachmentContactsImporter(ImportAttachmentContacts);
    // The mail program's contacts and mail folders, read from its data file.
    orv::mail::ui::RegisterOutlookPstSource();
}

int OrvantoEntry(int argc, char** argv)
{
    const orv::ui::WindowedProgram program(
        argc, argv, {"Orvanto", "Orvanto", QStringLiteral("Orvanto"), QStringLiteral("orvanto")});
    QApplication::setWindowIcon(OrvantoIcon());
    RegisterServices();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return RunOrvanto(args);
}
