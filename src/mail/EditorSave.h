#pragma once

#include "Accounts.h"
#include "Errors.h"
#include "MessageStore.h"
#include "OutgoingMail.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TIdMessage;
class TMySQLClient;
struct TBFSMsg;

// What the e-mail editor decides when it stores, sends or saves a message: the checks of the
// address fields, the charset question, the contents of "Salva con nome..." and the store step.

// The question asked when a message leaves in a charset that may not show it.
extern const char* const CharsetWarningText;
// The refusals of a save whose stored message another workstation took.
extern const char* const ReadOnlySaveText;
extern const char* const VanishedSaveText;

// Checks one address field; a blank one passes. False with `error` (lines each begun by CR LF)
// when the list does not parse, holds no address, or an address is refused: from an internal
// account (`internal`) every address must be one of `internalAddresses`; from an external one an
// address that is not internal needs an "@" (whether the domain exists is the server's concern).
[[nodiscard]] bool CheckAddressField(std::string_view text, bool internal, const TArAccountInterni& internalAddresses,
                                     AnsiString& error);

// Whether e-mail account `accountID` is an internal one (IndirizziEMail.Interno 'S').
[[nodiscard]] bool IsInternalEMailAccount(TMySQLClient* conn, std::int32_t accountID);

// The texts of a message the charset question looks at.
struct TCharsetCheck {
    AnsiString Charset;      // the name chosen; empty: the system's own
    bool ReadOnly = false;
    bool Changed = false;    // the window's Modified or the control's dirty flag
    // TextBody, MsgFrom, ReplyTo, Organization, MsgTo, MsgCc, MsgSubject in that charset.
    std::array<std::string_view, 7> Texts{};
};
// Whether to ask CharsetWarningText: a changed, editable message in a charset other than the
// system's, ISO-8859-1, UTF-8 and UTF-7, with a byte of 128 or more or a zero byte in its texts.
[[nodiscard]] bool CharsetWarningNeeded(const TCharsetCheck& check);

// The filters of "Salva con nome..." for an e-mail, in their order (1-based in the dialog).
extern const char* const SaveAsMailFilter;
enum class TSaveAsKind { Mime = 1, Html = 2, Text = 3, UnicodeText = 4 };
// The file name proposed for a subject: trimmed, made safe, at most 60 characters.
[[nodiscard]] AnsiString SaveAsFileName(std::string_view subject);
// The bytes "Salva con nome..." writes: the MIME source; the HTML body (a fragment gets the META
// line of `charset` unless it names a content type, and the HTML frame); the text body; the body's
// text as UTF-16 little-endian after the byte-order mark. Empty: nothing to save.
[[nodiscard]] std::string SaveAsContents(TSaveAsKind kind, std::string_view mimeSource, std::string_view htmlBody,
                                         std::string_view charset, std::string_view textBody, const QString& bodyText);
// The line added to the warning when there is nothing to save.
extern const char* const NothingToSaveText;

// Builds the MIME message of a new record: with no stored source (`sourceID` below 1) and the MIME
// text of the message inside a certified envelope, the forwarded parts come from that text.
void BuildOutgoingMessage(TIdMessage& idMsg, std::int32_t sourceID, const AnsiString& sourceMailText,
                          bool hardNotification, AnsiString& warning, TBFSMsg& msg,
                          const TOutgoingMailContext& context);

// Stores the built message: a new record (ID -1 or 0) is appended to `folderID` and gets its ID; a stored
// one is updated only while it is not read-only (Writable: stored).
[[nodiscard]] TMailRow StoreEditorMessage(TMySQLClient* conn, std::int32_t folderID, TIdMessage& idMsg, TBFSMsg& msg);
