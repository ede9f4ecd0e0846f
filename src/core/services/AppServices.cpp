/*
 * Holds one process-wide table of window providers, lets callers swap it whole or test whether one
 * entry is filled, and builds the events that report a closed fax viewer, editor or scan window.
 * Each event takes its type from mainWindowEvent and carries a pointer to the closed object along
 * with the outcome. The table stores plain pointers, so a provider must outlive its registration.
 */
#include "AppServices.h"

#include "IFaxViewer.h"
#include "IMsgEditor.h"
#include "IScanWindow.h"

namespace orv::services {

namespace {
AppServices registry;
}

// The reference is to the live table, so a member set through it counts at once in hasService.
AppServices& appServices() noexcept { return registry; }

AppServices setAppServices(const AppServices& services) noexcept
{
    // Copied before the overwrite so that the caller can put the old table back; nested
    // ScopedAppServices objects unwind in reverse order this way.
    AppServices previous = registry;
    registry = services;
    return previous;
}

bool hasService(TService service) noexcept
{
    const AppServices& s = registry;
    switch (service) {
    case TService::None: return true;
    case TService::Editor: return s.Editor != nullptr;
    case TService::Composer: return s.Composer != nullptr;
    case TService::StoredMsgOpener: return s.StoredMsgOpener != nullptr;
    case TService::Options: return s.Options != nullptr;
    case TService::InputDDT: return s.InputDDT != nullptr;
    case TService::MailClientQuestion: return s.MailClientQuestion != nullptr;
    case TService::AddressBook: return s.AddressBook != nullptr;
    case TService::CaseFileLink: return s.CaseFileLink != nullptr;
    case TService::Search: return s.Search != nullptr;
    case TService::Scan: return s.Scan != nullptr;
    case TService::Import: return s.Import != nullptr;
    case TService::FaxViewer: return s.FaxViewer != nullptr;
    case TService::SmsDraftEditor: return s.SmsDraftEditor != nullptr;
    case TService::FolderRules: return s.FolderRules != nullptr;
    case TService::ContactEditor: return s.ContactEditor != nullptr;
    case TService::BookPicker: return s.BookPicker != nullptr;
    case TService::RecipientPicker: return s.RecipientPicker != nullptr;
    case TService::Accounts: return s.Accounts != nullptr;
    case TService::FaxPrintQueue: return s.FaxPrintQueue != nullptr;
    case TService::MsgSourceViewer: return s.MsgSourceViewer != nullptr;
    case TService::PrinterChoice: return s.PrinterChoice != nullptr;
    case TService::FaxCovers: return s.FaxCovers != nullptr;
    }
    // Reached only for a value outside the enumerators. Without a default case, a compiler can
    // warn when a new service is left out above.
    return false;
}

TFaxViewerClosedEvent::TFaxViewerClosedEvent(std::int32_t msgID, bool rotated, QObject* viewer)
    : QEvent(mainWindowEvent(EvFaxViewerClosed)), MsgID(msgID), Rotated(rotated), Viewer(viewer)
{
}

TEditorClosedEvent::TEditorClosedEvent(int modalResult, QObject* editor)
    : QEvent(mainWindowEvent(EvEditorClosed)), ModalResult(modalResult), Editor(editor)
{
    // Keeps the report's result equal to the event's own, as in the constructor that takes a full
    // report.
    Report.ModalResult = modalResult;
}

TEditorClosedEvent::TEditorClosedEvent(TEditorCloseReport report, QObject* editor)
    : QEvent(mainWindowEvent(EvEditorClosed)), ModalResult(report.ModalResult), Report(std::move(report)),
      Editor(editor)
{
}

TScanClosedEvent::TScanClosedEvent(bool changed, QObject* window)
    : QEvent(mainWindowEvent(EvScanClosed)), Changed(changed), Window(window)
{
}

} // namespace orv::services
