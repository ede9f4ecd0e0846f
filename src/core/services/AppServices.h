#pragma once

// The windows of the later subsystems that the main window and the core open: the e-mail editor,
// the fax and SMS composers, the viewers of stored messages, the options, the delivery-note and
// mail-client dialogs, the address book, the case-file link and the search, scan and import
// windows. Those subsystems are built on top of this one, so they are reached through this
// registry: each program registers the providers it links at start, tests register doubles, and
// a command whose provider is missing stays disabled. Interfaces whose types belong to a later
// subsystem (cover pages, external address books) are declared there, with their own setter.

#include "AnsiString.h"
#include "AttachList.h"
#include "BFSMsg.h"
#include "DateTime.h"
#include "ResultLists.h"

#include <array>

#include <QEvent>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <vector>

class QWidget;

namespace orv::services {

// The messages that child windows post to the main window, as custom events numbered like the
// window messages they stand for (QEvent::User + N).
inline constexpr int EvProgressFinished = 100;
inline constexpr int EvProgressStop = 101;
inline constexpr int EvSearchClosed = 102;
inline constexpr int EvEditorClosed = 103;
inline constexpr int EvAddressBookClosed = 104;
inline constexpr int EvFaxViewerClosed = 105;
inline constexpr int EvScanClosed = 106;
inline constexpr int EvProgressKill = 107;
inline constexpr int EvGoToMessage = 108;
[[nodiscard]] constexpr QEvent::Type mainWindowEvent(int n) noexcept
{
    return static_cast<QEvent::Type>(QEvent::User + n);
}

// --- E-mail editor --------------------------------------------------------------------------------

// What the editor is opened on (the editor's creation arguments).
struct TMsgEditorRequest {
    bool Opened = false;        // true opens the given or stored message; false composes
    std::int32_t FolderID = 0;  // receives a new message (the account's outbox); 0 when reading
    int EditKind = 0;           // 0 none, 1 new, 2 reply, 3 reply to all, 4 forward, 5 new draft,
                                // 6 new from a draft, 8 delivery note, 9 invoice
    std::int32_t MsgID = 0;     // the stored message; 0 for one that is not stored
    int RecordOnly = 0;         // in-memory edit kind; 0 normal
    TBFSMsg Msg;                // copied by the editor
    // Composing: the message replied to or forwarded, or the record prepared for the editor (a
    // forward as attachment, a start request); none for a plain new message or draft.
    std::optional<TBFSMsg> Source;
};

enum class TEditorOutcome {
    Ok,           // sent or saved with OK
    Cancelled,
    ClosedItself, // it decided not to open
};

// What an editor reports as it closes: how it ended, and what the owner needs to go on from there
// (list the message, have it sent, link it to a case, delete the files it was lent).
struct TEditorCloseReport {
    TEditorOutcome Outcome = TEditorOutcome::Cancelled;
    int ModalResult = 0;        // 1 OK (sent or saved), 2 cancel, 3 abort
    bool Reading = false;       // opened on a stored message or a file
    std::int32_t FolderID = 0;  // the target folder it was opened with
    TBFSMsg Msg;                // its copy of the record as it ended
    bool Saved = false;         // stored at least once, whatever the result
    bool RecordOnly = false;    // edited a record in memory only
    std::int32_t MsgID = 0;     // the stored message it was opened on
    int EditKind = 0;           // the composition kind (5 a draft)
    AnsiString CaseIDDB;        // the case texts it was given
    AnsiString CaseIDPra;
};

// Posted to the owner of an editor as it closes (the close report): its modal result (1 OK, 2
// cancel, 3 abort), the report and the window, which the owner frees; null when it is gone already.
class TEditorClosedEvent : public QEvent {
public:
    TEditorClosedEvent(int modalResult, QObject* editor);
    TEditorClosedEvent(TEditorCloseReport report, QObject* editor);
    int ModalResult;
    TEditorCloseReport Report;
    QPointer<QObject> Editor;
};

class IMsgEditor {
public:
    virtual ~IMsgEditor() = default;
    // Modal, for the start modes: its report is the result, and it posts nothing.
    virtual TEditorCloseReport ShowModal(const TMsgEditorRequest& request, QWidget* owner) = 0;
    // Modeless (OpenMsgEditor): when it closes, the editor posts EvEditorClosed to `owner`.
    virtual void OpenModeless(const TMsgEditorRequest& request, QWidget* owner) = 0;
    // Closes every open editor with the result abort (the main window ends or a new user logs in).
    virtual void CloseEditors() {}
};

// --- Fax and SMS composers ----------------------------------------------------------------------

// One recipient handed to a composer (the fax subsystem's destination record carries the same four
// texts).
struct TComposeDest {
    AnsiString Number;
    AnsiString Label;
    AnsiString Recipient;
    AnsiString Attention;
};

struct TNewFaxRequest {
    std::int32_t AccountID = 0;
    std::vector<std::string> Documents;  // files (UTF-8); one is the main document
    std::vector<TComposeDest> Destinations;
    AnsiString LumaqIDDB;
    AnsiString LumaqIDPra;
    AnsiString ParentHwnd;
};

struct TNewSmsRequest {
    std::int32_t AccountID = 0;
    AnsiString Text;
    std::vector<TComposeDest> Destinations;
    AnsiString LumaqIDDB;
    AnsiString LumaqIDPra;
};

class IMsgComposer {
public:
    virtual ~IMsgComposer() = default;
    // Modal; true when the message was handed over for sending.
    virtual bool NewFax(const TNewFaxRequest& request, QWidget* owner) = 0;
    virtual bool NewSMS(const TNewSmsRequest& request, QWidget* owner) = 0;
};

// --- Stored messages by kind ------------------------------------------------------------------

class IStoredMsgOpener {
public:
    virtual ~IStoredMsgOpener() = default;
    // Opens the stored message modally by its kind: e-mail and SMS in the editor, faxes in the fax
    // viewer ("Visualizza fax") at zoom 1.0 on the first page.
    virtual void OpenStoredMsg(std::int32_t msgID, std::int32_t folderID, char msgTipo, QWidget* owner) = 0;
};

// --- Dialogs of the main window --------------------------------------------------------------------

class IOptionsDialog {
public:
    virtual ~IOptionsDialog() = default;
    // The options dialog; true when closed with OK (the local settings are then written).
    virtual bool ShowOptionsDialog(QWidget* owner) = 0;
};

// The delivery-note / invoice parameters ("Inserimento parametri ddt / fattura").
struct TDDTParams {
    AnsiString Fornitore;
    bool Fattura = false;  // the invoice choice; else the delivery note
    AnsiString NumeroFattura;
    TDateTime DataFattura = 0;
    AnsiString NumeroSpunta;
    std::optional<TDateTime> DataSpunta;  // unset when its field is hidden
    AnsiString NumeroDDT;
    std::optional<TDateTime> DataDDT;
};

class IInputDDT {
public:
    virtual ~IInputDDT() = default;
    // Empty when cancelled.
    virtual std::optional<TDDTParams> InputDDT(QWidget* owner) = 0;
};

// "Imposta e-mail client predefinito".
struct TMailClientAnswer {
    bool Register = false;    // OK
    bool NoRepeat = false;    // edNoRepeatQuestion ticked
};

class IMailClientQuestion {
public:
    virtual ~IMailClientQuestion() = default;
    virtual TMailClientAnswer AskMailClientDefault(QWidget* owner) = 0;
};

// --- Address book, case-file link, search, scan and imports --------------------------------------

class IAddressBook {
public:
    virtual ~IAddressBook() = default;
    // The address book in browse mode, modeless, at most one; it posts EvAddressBookClosed to
    // `owner` when it closes.
    virtual void OpenAddressBook(QWidget* owner) = 0;
    // Frees the browse window when one is open (a new login, the end of the program).
    virtual void CloseAddressBook() {}
};

// What the recipient picker is opened on: the mode (1 e-mail, 2 fax, 3 SMS), the caller's lists by
// tab (ReplyTo, To, Cc, BCc; a null one is absent; fax and SMS use the first alone), the tab shown
// first and the tabs shown (e-mail: the editor hides those of its hidden header fields).
struct TRecipientPickerRequest {
    int Modo = 1;
    std::array<TArResultList*, ResultListCount> Lists{};
    TResultListTab ActiveTab = TResultListTab::ReplyTo;
    std::array<bool, ResultListCount> TabsShown{true, true, true, true};
};

class IRecipientPicker {
public:
    virtual ~IRecipientPicker() = default;
    // The address book as a modal recipient picker. True when confirmed: each given list then holds
    // what the user left in its tab. Cancelled, the caller's lists are untouched.
    virtual bool PickRecipients(const TRecipientPickerRequest& request, QWidget* owner) = 0;
};

// A delivery address the caller hands the contact editor before it shows (a sender's address, a
// vCard's numbers): side ' ' the contact's own, 'X' the company's; Tipo as Recapiti.Tipo.
struct TContactEditAddress {
    char Side = ' ';
    int Tipo = 0;
    bool Predefinito = false;
    AnsiString Recapito;
};

// What the contact editor opens on.
struct TContactEditRequest {
    bool Edit = false;            // edit the contact given; else create one in the book and group
    std::int32_t BookID = 0;
    std::int32_t GroupID = 0;     // 0: directly in the book
    char Kind = ' ';              // a new contact's kind: ' ' person, 'X' company
    AnsiString ParentLabel;       // the line above the tabs ("Contatto del gruppo \"...\"")
    std::vector<TContactEditAddress> Recapiti;
    // Field values a new contact starts with (a business card's): the fields named after the
    // editor's controls; an empty text leaves the control as it is.
    struct TFields {
        AnsiString Titolo, RagSoc, PrimoNome, SecondoNome, Suffisso, Nome, Alias;
        AnsiString Via, Localita, CAP, Provincia, Nazione;
        AnsiString ViaSoc, LocalitaSoc, CAPSoc, ProvinciaSoc, NazioneSoc, Ufficio;
        AnsiString NomeSocieta, Dipartimento, Posizione, Professione, Note;
    };
    std::optional<TFields> Fields;
};

class IContactEditor {
public:
    virtual ~IContactEditor() = default;
    // The contact editor, modal; true when the contact was saved. `contactID` is the contact to
    // edit (-1 for a new one); afterwards it holds the new contact's ID, or -1 when the contact was
    // found deleted by another user (the caller refreshes its list then).
    virtual bool EditContatto(const TContactEditRequest& request, std::int32_t& contactID, QWidget* owner) = 0;
};

// What the book chooser gives: a book the current user sees, a group of it (0 for the book itself)
// and the kind of the contact about to be created (' ' a person, 'X' a company).
struct TBookChoice {
    std::int32_t IDRubrica = 0;
    std::int32_t IDGruppo = 0;
    char TipoContatto = ' ';
};

class IBookPicker {
public:
    virtual ~IBookPicker() = default;
    // The modal book chooser ("Scegli Rubrica"); empty when cancelled.
    virtual std::optional<TBookChoice> ScegliRubrica(QWidget* owner) = 0;
};

// One code table of a Lumaq archive (offices "STUDI"/"STD", persons "OPERATOR"/"OPR", document types
// "MOTIVAGE"/"MTA"): the table and field prefix asked for, the codes and descriptions read.
struct TCaseCodeTable {
    AnsiString TableName;
    AnsiString Prefix;
    std::vector<AnsiString> Codes;
    std::vector<AnsiString> Descrs;
};

class ICaseFileLink {
public:
    virtual ~ICaseFileLink() = default;
    // Links the message (kind "F", "P" or "S") to a case file through the case-link dialog; one
    // link ID per destination (one when none). False with the reason (empty when cancelled).
    virtual bool CollegaMsgPratica(TBFSMsg& msg, const std::vector<AnsiString>& destinations,
                                   const AnsiString& parentHwnd, AnsiString& errorText,
                                   std::vector<AnsiString>& linkIDs, QWidget* owner) = 0;
    // Files the message into its case (LumaqIDDB, LumaqIDPra) without a dialog; `docFolder` is the
    // archive's documents folder as GetArchiviList gives it; `studio` an office code or empty.
    virtual bool ArchiviaMsgInPratica(const TBFSMsg& msg, const AnsiString& archivePath, const AnsiString& docFolder,
                                      AnsiString& errorText, const AnsiString& parentHwnd,
                                      const AnsiString& studio) = 0;
    // Sets the date of the document linked by LumaqIDLQ to the message's date.
    virtual bool AggiornaDataDocPratica(const TBFSMsg& msg, const AnsiString& archivePath, AnsiString& errorText) = 0;
    // The archives of this computer: usable ones (folder, documents folder, id) and rejected ones.
    virtual void GetArchiviList(std::vector<AnsiString>& paths, std::vector<AnsiString>& docFolders,
                                std::vector<AnsiString>& iddbs, std::vector<AnsiString>& rejIddbs,
                                std::vector<AnsiString>& rejReasons) = 0;
    // Fills the code tables named in `tables` from the archive's data folder.
    virtual bool LoadArchivioTabs(const AnsiString& dataFolder, bool& respRequired, AnsiString& errorText,
                                  std::vector<TCaseCodeTable>& tables) = 0;
    // Removes a document and its file from the register of the archive with id `iddb`.
    virtual bool DeleteDCMRec(const AnsiString& iddb, const AnsiString& dcmid, const std::vector<AnsiString>& paths,
                              const std::vector<AnsiString>& iddbs, const AnsiString& parentHwnd,
                              AnsiString& errorText) = 0;
    // The display text of the document a message is linked to.
    virtual AnsiString GetMsgLinkText(const AnsiString& iddb, const AnsiString& dcmid) = 0;
    // Splits an 18-character link id into archive id and document key; false otherwise.
    virtual bool SplitDocLinkID(const AnsiString& linkID, AnsiString& iddb, AnsiString& dcmid) = 0;
    // Writes document `dcmid` of archive `iddb` (at `archivePath`) back as an e-mail document named
    // after its description, so that a message imported with its link keeps it. False with the reason.
    virtual bool RelinkEMailDocument(const AnsiString& iddb, const AnsiString& dcmid, const AnsiString& archivePath,
                                     const std::vector<AnsiString>& paths, const std::vector<AnsiString>& iddbs,
                                     AnsiString& errorText)
    {
        (void)iddb, (void)dcmid, (void)archivePath, (void)paths, (void)iddbs;
        errorText = "Collegamento alle pratiche non disponibile.";
        return false;
    }
};

class ISearchWindow {
public:
    virtual ~ISearchWindow() = default;
    // The search window (modeless, at most one) on `folderID` (-1 for none); it posts
    // EvSearchClosed to `owner` when it closes.
    virtual void OpenSearch(std::int32_t folderID, bool everywhere, QWidget* owner) = 0;
    // Frees the search window when one is open, with what it found (a new login, the end of the
    // program); it posts nothing.
    virtual void CloseSearch() {}
};

class IScanWindow {
public:
    virtual ~IScanWindow() = default;
    // The virus scan; modeless from the main window, which gets EvScanClosed (a TScanClosedEvent)
    // when it closes and then deletes it. At most one: a second call shows the one that is open.
    virtual void OpenScan(const std::vector<std::int32_t>& msgIDs, std::int32_t folderID, bool allFolders,
                          QWidget* owner) = 0;
    // Scans `msgIDs` in a modal window over `owner`, which posts nothing; true when messages were
    // moved, copied or deleted from it.
    virtual bool ScanModal(const std::vector<std::int32_t>& msgIDs, QWidget* owner) = 0;
    // Frees the modeless scan window when one is open (a new login, the end of the program): it
    // goes from the screen at once, a scan that runs stops, and it posts nothing.
    virtual void CloseScan() {}
};

// Posted to the owner of a modeless scan window as it closes: whether messages were moved, copied or
// deleted from it, and the window, which only the owner deletes.
class TScanClosedEvent : public QEvent {
public:
    TScanClosedEvent(bool changed, QObject* window);
    bool Changed;
    QPointer<QObject> Window;
};

class IImportWindows {
public:
    virtual ~IImportWindows() = default;
    // Modal imports into the folder; true when something was imported.
    virtual bool ImportMsg(std::int32_t folderID, const AnsiString& folderPath, QWidget* owner) = 0;
    virtual bool ImportFax(std::int32_t folderID, const AnsiString& folderPath, QWidget* owner) = 0;
    virtual bool ImportDB(std::int32_t folderID, const AnsiString& folderPath, QWidget* owner) = 0;
};

// --- Fax viewer and SMS draft editor ----------------------------------------------------------------

class IFaxViewer {
public:
    virtual ~IFaxViewer() = default;
    // Shows the fax of `msg` modeless at `zoom` (1.0 = 100 %) from page `page`; when it closes, the
    // viewer posts EvFaxViewerClosed (a TFaxViewerClosedEvent) to `owner`.
    virtual void ShowFaxViewer(const TBFSMsg& msg, double zoom, int page, QWidget* owner) = 0;
    // Shows `attach`, a document attached to the stored fax `msg`, in a viewer of its own, modeless,
    // with the header fields of `msg` and " (allegato " + its name + ")" added to its caption.
    virtual void ShowFaxAttach(const TBFSMsg& msg, const TFaxAttach& attach, QWidget* owner) = 0;
    // Closes every open fax viewer, those of attached documents too (a new login, the end of the
    // program); each is freed as when the user closes it.
    virtual void CloseFaxViewers() {}
};

// Posted to the owner of a fax viewer as it closes: the message shown, whether a page was turned
// (the owner reloads its list when it was) and the viewer, which the owner may delete. Otherwise a
// viewer of a stored message deletes itself. Viewer is null when the window is kept, hidden, to
// show the next fax: it is not the owner's to delete.
class TFaxViewerClosedEvent : public QEvent {
public:
    TFaxViewerClosedEvent(std::int32_t msgID, bool rotated, QObject* viewer);
    std::int32_t MsgID;
    bool Rotated;
    QPointer<QObject> Viewer;
};

// What the SMS dialog in draft mode gives for a new draft.
struct TNewSMSDraft {
    AnsiString Description;
    AnsiString Text;
    bool Flash = false;
};

class ISmsDraftEditor {
public:
    virtual ~ISmsDraftEditor() = default;
    // Edits the stored SMS draft `msgID` modally; true when it was saved or sent.
    virtual bool EditSMSDraft(std::int32_t msgID, QWidget* owner) = 0;
    // The SMS dialog in draft mode on a new draft, modally; empty when cancelled. The caller stores it.
    virtual std::optional<TNewSMSDraft> NewSMSDraft(QWidget* owner) = 0;
};

// --- Stored source of an e-mail ----------------------------------------------------------------------

class IMsgSourceViewer {
public:
    virtual ~IMsgSourceViewer() = default;
    // The stored source `text` (Windows-1252 bytes) of an e-mail as plain text, never rendered, in a
    // window of its own with its own taskbar entry; it goes once closed.
    virtual void ShowMsgSource(const AnsiString& text, QWidget* owner) = 0;
};

// --- Fax print queue --------------------------------------------------------------------------------

class IFaxPrintQueue {
public:
    virtual ~IFaxPrintQueue() = default;
    // "Coda di stampa fax", modal over the program: returns at once; the window goes once closed.
    virtual void OpenFaxPrintQueue(QWidget* owner) = 0;
};

// --- Routing rules of a folder ----------------------------------------------------------------------

class IFolderRulesWindow {
public:
    virtual ~IFolderRulesWindow() = default;
    // "Proprietà cartella" of the folder named `folderName`: its routing rules per message kind,
    // modal; the rules are stored from inside it.
    virtual void OpenFolderRules(std::int32_t folderID, const AnsiString& folderName, QWidget* owner) = 0;
};

// --- Accounts of an account folder -------------------------------------------------------------------

class IAccountsWindow {
public:
    virtual ~IAccountsWindow() = default;
    // "Proprietà di" the account folder named `folderName`: its e-mail accounts, fax lines and SMS
    // lines, modal; every change is stored from inside it.
    virtual void OpenAccounts(std::int32_t folderID, const AnsiString& folderName, QWidget* owner) = 0;
};

// --- The registry --------------------------------------------------------------------------------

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
