#pragma once

// Handing faxes and SMS to the messaging server: one "FAXJOB_NEW" per fax destination with the
// document stored and a cover rendered for each destination, one "SMSJOB_NEW" per SMS destination
// with its outgoing row, each answered through the persistent connection; the case-file links both
// carry; and the process-wide flags that keep a second submission from starting while one waits
// for the server (the waits process events).

#include "FaxDocs.h"
#include "ServerRecords.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class QWidget;
class TSrvConnection;

namespace orv::fax {

// --- Busy flags -------------------------------------------------------------------------------------

enum class TSendKind { Fax, Sms };

// "Prima di proseguire è necessario completare l'operazione di invio fax ancora in corso." (or SMS).
[[nodiscard]] AnsiString SendingBusyText(TSendKind kind);

// The process-wide flag of fax (or SMS) sending, held for a scope. A composing command (or the
// send-fax program) holds it from its check to the end of its submission, dialog included; the
// submission holds it while it sends and waits, joining the command that holds it. Refused, with
// the error box of SendingBusyText owned by `owner` and held() false: a command while any command
// or submission holds the flag, a submission while another submission waits. GUI thread only.
class TSendingGuard {
public:
    enum class Scope { Command, Submission };

    TSendingGuard(TSendKind kind, Scope scope, QWidget* owner = nullptr);
    ~TSendingGuard();
    TSendingGuard(const TSendingGuard&) = delete;
    TSendingGuard& operator=(const TSendingGuard&) = delete;

    [[nodiscard]] bool held() const noexcept { return m_held; }
    // Whether a command or a submission of `kind` holds the flag now.
    [[nodiscard]] static bool busy(TSendKind kind) noexcept;

private:
    TSendKind m_kind;
    Scope m_scope;
    bool m_held = false;
};

// --- The requests ---------------------------------------------------------------------------------

// The values of one "FAXJOB_NEW" record.
struct TFaxJobRecord {
    std::int32_t IDFax = 0;         // the main document's Fax row; not positive for a cover alone
    std::int32_t IDFaxCover = 0;    // this destination's cover row, 0 for none
    std::int32_t IDAccount = 0;     // the fax line
    std::int32_t PrefixLength = 0;  // the switchboard prefix at the start of the number
    bool Report = false;            // a send report is wanted
    std::int32_t PrintRequest = 0;  // FaxPrintRequest
    std::int32_t AttachLength = 0;  // of the attachment blocks in the payload
    TFaxSendWindow Window;
    std::int32_t LinkLength = 0;    // of the case link in the payload
    AnsiString TerminalCode;        // this workstation's code; at most 8 characters go out
};

// The 88-byte record, every other byte zero; the payload length is set when it is sent.
[[nodiscard]] TSrvRequest FaxJobRequest(const TFaxJobRecord& job);

// What the server is asked to print of the sent fax: 0 without the print flag; 1 for a single
// destination; with several the first 3 (with a cover row) or 1, every later one 2 (with a cover
// row) or 0.
[[nodiscard]] std::int32_t FaxPrintRequest(bool print, std::size_t destinations, std::size_t index, bool hasCover);

// The destination text of a fax: switchboard prefix and number, with the label and the six
// characters "#13#10" before them when there is a label. Label and number are cleaned first
// (CleanFaxDestText), so that the server finds exactly one separator.
[[nodiscard]] AnsiString FaxDestText(std::string_view prefix, const TArFaxDestEle& dest);

// The case link a job carries: the archive id right-aligned in 8 characters, the case id in 10 and
// the link id in 18, blanks on the left (a longer text stays whole) and every blank turned into
// "X"; empty when `linkID` is empty.
inline constexpr std::size_t CaseLinkLength = 36;
[[nodiscard]] AnsiString FaxCaseLink(std::string_view idDB, std::string_view idPra, std::string_view linkID);

// "SMSJOB_NEW" for the new SMS row `msgID` of the user `userID` (decimal text; -1 goes out when it
// is not a number).
[[nodiscard]] TSrvRequest SmsJobRequest(std::int32_t msgID, std::string_view userID);

// --- Case links -------------------------------------------------------------------------------------

// How the destinations of a submission are linked to a case file.
struct TCaseLinkArgs {
    bool Ask = false;          // link through the case-file link dialog
    AnsiString IDDB;           // the case archive
    AnsiString IDPra;          // the case
    AnsiString CommonLink;     // one link id for every destination
    AnsiString ParentHwnd;     // the start request's parent-window text, for the dialog
    bool UseCommon = false;    // give every destination CommonLink
};

// One link id per destination, empty where none. With UseCommon every one is CommonLink; otherwise,
// with Ask and a case-file link registered, a message of `msgTipo` ("F" or "S", with `description`
// as its subject) and the case values goes to the link dialog with the destinations, owned by
// `mainWindow`; its failure text is shown (error box) and the links stay empty.
[[nodiscard]] std::vector<AnsiString> SettleCaseLinks(std::string_view msgTipo, const AnsiString& description,
                                                      const TArFaxDest& dests, const TCaseLinkArgs& link,
                                                      QWidget* mainWindow);

// --- Submission -------------------------------------------------------------------------------------

// Submits a fax: stores the main document when it has no Fax row, then for each destination in
// order renders cover layout `IDCover` (when positive) into a new Fax row, or gives every
// destination the existing cover row `IDCoverReuse` (when positive and no layout is given), and
// sends "FAXJOB_NEW" on `connection`, waiting for the server's answer. A refusal adds "Fax per "
// + destination text + ":" CR LF + the server's text to `errors` and goes on; a cover that cannot
// be made adds its reason and stops the loop. False with nothing sent without destinations or
// without anything to send, or (error box) when the document cannot be stored; false at once when
// the program is ending after a fatal error or (error box) while another fax submission waits.
// No answer within the answer time-out raises "Errore di timeout: il server non risponde in
// InviaFaxFileToServer().", a lost connection "Connessione con il server interrotta.". True when
// every destination was accepted. Reads SharedMySQLClient().
bool InviaFaxFileToServer(TSrvConnection& connection, std::int32_t IDAccount, TFaxAttach& main,
                          const TArFaxAttach& attachments, std::int32_t IDCoverReuse, AnsiString prefix,
                          const TArFaxDest& dests, std::int32_t IDCover, bool report, bool print,
                          const TFaxSendWindow& window, const TCaseLinkArgs& link, QWidget* mainWindow,
                          std::vector<AnsiString>& errors, QWidget* owner);

// Submits an SMS: per destination an outgoing row in the outbox of SMS line `IDAccount` (sender the
// line's Organization, else its number, else "-") and "SMSJOB_NEW" with the row and the number,
// waiting as the fax does. A refusal adds "SMS per " + number + ":" CR LF + the server's text. A
// line without folder or outbox raises "Account SMS non valido". False with nothing done without
// destinations or text. True when every destination was accepted.
bool InviaSMSToServer(TSrvConnection& connection, std::int32_t IDAccount, const AnsiString& description,
                      const AnsiString& text, const TArFaxDest& dests, bool flash, const TCaseLinkArgs& link,
                      QWidget* mainWindow, std::vector<AnsiString>& errors);

} // namespace orv::fax
