/*
 * Starts the send-fax window for one spooled fax. SendFaxEntry first runs SendFaxPreflight, before
 * the Qt application exists, and goes on only if that returns no status or leaves a message to
 * show. RegisterSendFaxServices then fills the service registry, and RunSendFax opens the window
 * and runs the event loop. Unreadable machine settings or a missing screen lead to an attempt to
 * requeue the fax; bad arguments or a refused spool file do not.
 */
#include "SendFaxMain.h"

#include "AppExceptionHandler.h"
#include "AppInfo.h"
#include "AppMessageBox.h"
#include "AppServices.h"
#include "ContactEditorService.h"
#include "ErrorLog.h"
#include "ExtRubProvider.h"
#include "FormDlLumaqEditDoc.h"
#include "FormDlScegliRubrica.h"
#include "FormDlScegliStampanteSpoolerLow.h"
#include "FormRubriche.h"
#include "FormSendFax.h"
#include "FormViewFax.h"
#include "LocalSettings.h"
#include "LumaqBookSource.h"
#include "MachineSettings.h"
#include "Paths.h"
#include "WindowedProgram.h"

#include <QApplication>
#include <QTimer>

namespace {

constexpr const char* NoScreenText = "Nessuno schermo disponibile: fax non inviato.";

} // namespace

std::optional<int> SendFaxPreflight(const std::vector<std::string>& args, TSendFaxArgs& out, AnsiString& message)
{
    message.clear();
    const std::optional<TSendFaxArgs> parsed = ParseSendFaxArgs(args);
    if (!parsed)
        return 0;
    const orv::faxmon::FaxMonSettings settings = orv::faxmon::readFaxMonSettings(orv::paths::machineSettingsFolder());
    if (const auto refusal = SpoolFileRefusal(*parsed, settings)) {
        WriteErrorLog(*refusal);
        return 0;
    }
    // Without the database account nothing can be sent: the fax waits for the agent's next start,
    // by when the user may have joined the group that reads it.
    if (const auto unreadable = orv::machine::unreadableReason()) {
        WriteErrorLog(*unreadable);
        (void)RequeueSpoolFile(*parsed, settings);
        // Without a display the message stays empty, so SendFaxEntry returns before it builds the
        // Qt application.
        if (orv::paths::hasDisplay())
            message = *unreadable;
        return 1;
    }
    if (!orv::paths::hasDisplay()) {
        WriteErrorLog(NoScreenText);
        (void)RequeueSpoolFile(*parsed, settings);
        return 1;
    }
    out = *parsed;
    return std::nullopt;
}

void RegisterSendFaxServices()
{
    // The registry receives the addresses of these objects, so they are static and outlive this
    // call.
    static TFaxViewerService faxViewer;
    static TRecipientPickerService recipientPicker;
    static TPrinterChoiceService printerChoice;
    orv::services::AppServices services;
    services.RecipientPicker = &recipientPicker;
    services.FaxViewer = &faxViewer;
    services.PrinterChoice = &printerChoice;
    services.CaseFileLink = &lumaqCaseFileLinkService();
    services.ContactEditor = &contactEditorService();
    services.BookPicker = &BookPickerService();
    orv::services::setAppServices(services);
    RegisterLumaqExtRub();
    // The picker's searches reach the external books too.
    SetExtBookProvider(&ExtRubProviderService());
}

int RunSendFax(const TSendFaxArgs& args)
{
    // Stays 1 when an exception leaves the block before the event loop has returned a status.
    int status = 1;
    orv::ui::runGuarded([&] {
        InitIniFileName();
        LeggiParametriLocali();
        // The document name is the printing system's title: bytes that are no UTF-8 show as such.
        TFrmSendFax window(QString::fromUtf8(args.DocumentName.data(), static_cast<qsizetype>(args.DocumentName.size())),
                           args.SpoolFile, args.NumPages);
        // Closing the window ends the event loop, with exit status 1 if FatalErrorShown is set by
        // then and 0 otherwise.
        QObject::connect(&window, &QDialog::finished, qApp, [] { QCoreApplication::exit(FatalErrorShown ? 1 : 0); });
        window.show();
        // The zero timer fires only once exec is running, so InitSendFax starts after show with
        // the event loop active. With the window as context, the call is dropped if the window is
        // gone.
        QTimer::singleShot(0, &window, orv::ui::guarded([&window] { window.InitSendFax(); }));
        status = QApplication::exec();
        return true;
    });
    return status;
}

int SendFaxEntry(int argc, char** argv)
{
    const orv::ui::ProgramNames names{"BXSendFax", {}, QStringLiteral("BXSendFax"), QStringLiteral("orvanto")};
    orv::ui::nameProgram(names);
    TSendFaxArgs args;
    AnsiString message;
    const auto status = SendFaxPreflight(std::vector<std::string>(argv + 1, argv + argc), args, message);
    if (status && message.empty())
        return *status;
    // Qt sees only the program's name: the document's title is no option of Qt's.
    int qtArgc = 1;
    const orv::ui::WindowedProgram program(qtArgc, argv, names);
    // A status gets this far only with a message to show, and the box needs the application object
    // built above.
    if (status) {
        AppMessageBox(message, MsgBoxFlags::Error);
        return *status;
    }
    RegisterSendFaxServices();
    return RunSendFax(args);
}
