#pragma once

// The registry of the windows that the subsystems above the core provide to the core and to each
// other: the e-mail editor, the fax and SMS composers, the viewers of stored messages, the options,
// the delivery-note and mail-client dialogs, the address book, the case-file link, the search,
// scan and import windows, the cover list and the printer dialogs. Those subsystems are built on
// top of the core, so they are reached through this registry: each program registers the
// providers it links at start, tests register doubles, and a command whose provider is missing
// stays disabled. Each interface has a header of its own (IMsgEditor.h, IFaxViewer.h, ...),
// included by whoever calls it or provides it; this one only names them.
//
// A hook keeps a setter of its own, beside its interface, when the registry cannot hold it: its
// interface or its callers sit below this library (message boxes and case texts in the base,
// internal mail routing in the store, the template editor in the e-mail library), its types
// belong to a subsystem above the core (cover designer, fax and SMS send dialogs, external books
// and contact sources, routing-rule editors, business cards in attachments), or it swaps a logic
// backend rather than a window (print queues, peer checks); a test then replaces that one hook
// alone.

namespace orv::services {

class IMsgEditor;
class IMsgComposer;
class IStoredMsgOpener;
class IOptionsDialog;
class IInputDDT;
class IMailClientQuestion;
class IAddressBook;
class IBookPicker;
class ICaseFileLink;
class ISearchWindow;
class IScanWindow;
class IImportWindows;
class IFaxViewer;
class ISmsDraftEditor;
class IFolderRulesWindow;
class IContactEditor;
class IRecipientPicker;
class IAccountsWindow;
class IFaxPrintQueue;
class IMsgSourceViewer;
class IPrinterChoice;
class IFaxCovers;

// The providers of this process (observed, not owned; null = missing).
struct AppServices {
    IMsgEditor* Editor = nullptr;
    IMsgComposer* Composer = nullptr;
    IStoredMsgOpener* StoredMsgOpener = nullptr;
    IOptionsDialog* Options = nullptr;
    IInputDDT* InputDDT = nullptr;
    IMailClientQuestion* MailClientQuestion = nullptr;
    IAddressBook* AddressBook = nullptr;
    IBookPicker* BookPicker = nullptr;
    ICaseFileLink* CaseFileLink = nullptr;
    ISearchWindow* Search = nullptr;
    IScanWindow* Scan = nullptr;
    IImportWindows* Import = nullptr;
    IFaxViewer* FaxViewer = nullptr;
    ISmsDraftEditor* SmsDraftEditor = nullptr;
    IFolderRulesWindow* FolderRules = nullptr;
    IContactEditor* ContactEditor = nullptr;
    IRecipientPicker* RecipientPicker = nullptr;
    IAccountsWindow* Accounts = nullptr;
    IFaxPrintQueue* FaxPrintQueue = nullptr;
    IMsgSourceViewer* MsgSourceViewer = nullptr;
    IPrinterChoice* PrinterChoice = nullptr;
    IFaxCovers* FaxCovers = nullptr;
};

// Which provider a command needs.
enum class TService {
    None, Editor, Composer, StoredMsgOpener, Options, InputDDT, MailClientQuestion, AddressBook, CaseFileLink,
    Search, Scan, Import, FaxViewer, SmsDraftEditor, FolderRules,
    ContactEditor,
    BookPicker,
    RecipientPicker,
    Accounts,
    FaxPrintQueue,
    MsgSourceViewer,
    PrinterChoice,
    FaxCovers,
};

// The registry of this process; read and changed on the GUI thread.
[[nodiscard]] AppServices& appServices() noexcept;
// Replaces the whole registry; returns the previous one.
AppServices setAppServices(const AppServices& services) noexcept;
// Whether the provider of `service` is registered (TService::None always is).
[[nodiscard]] bool hasService(TService service) noexcept;

// Installs `services` for its lifetime and restores the previous registry afterwards (tests).
class ScopedAppServices {
public:
    explicit ScopedAppServices(const AppServices& services) : m_previous(setAppServices(services)) {}
    ~ScopedAppServices() { setAppServices(m_previous); }
    ScopedAppServices(const ScopedAppServices&) = delete;
    ScopedAppServices& operator=(const ScopedAppServices&) = delete;

private:
    AppServices m_previous;
};

} // namespace orv::services
