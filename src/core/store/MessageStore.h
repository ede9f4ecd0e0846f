#pragma once

// The message store: rows of Messaggi with their stored texts (MsgBlob, always written through the
// messaging server) and fax documents (Fax). Every operation works on the connection it is given:
// the program's own, or a second one during an import. Nothing here takes table locks; callers
// that need consistency across workstations hold them around these calls. Operations are not
// transactions: a failure in the middle of a cascade leaves the rows deleted so far deleted.

#include "BFSMsg.h"
#include "DateTime.h"
#include "Errors.h"
#include "FaxAttach.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class TIdMessage;
class TMySQLClient;
struct TSocketTarget;

// --- Stored e-mail texts ------------------------------------------------------------------------
// Below this length a MsgBlob column is read by SQL; from it up it is downloaded through the
// messaging server, which is not bound by the client's packet size.
inline constexpr std::int64_t BlobSqlLimit = 16711680;  // 0xFF0000

// MsgBlob.Msg of row `blobID`; empty for an ID of 0 or less or a missing row.
[[nodiscard]] AnsiString ReadBlobMsg(TMySQLClient* conn, std::int32_t blobID);
// MsgBlob.MsgRawBody; when read by SQL and empty, Msg in its place.
[[nodiscard]] AnsiString ReadBlobRawBody(TMySQLClient* conn, std::int32_t blobID);
// The same two through an explicit messaging server (another installation's, during an import).
[[nodiscard]] AnsiString ReadBlobMsgVia(TMySQLClient* conn, std::int32_t blobID, const TSocketTarget& server);
[[nodiscard]] AnsiString ReadBlobRawBodyVia(TMySQLClient* conn, std::int32_t blobID, const TSocketTarget& server);
// The Msg of the message's IDMsgBlob; empty when the message or its text is missing.
[[nodiscard]] AnsiString ReadMailText(TMySQLClient* conn, std::int32_t msgID);

// --- Rows of messages ---------------------------------------------------------------------------

// Stores a new e-mail (or any kind with a MIME text) in folder `folderID`: its text through the
// server under a new MsgBlob row, then the Messaggi row. `idMsg` is the MIME model of msg.Msg
// (its Date becomes DTCreato); it is used as scratch and left cleared for e-mails. Returns the new
// ID, -1 when the server answered but the MsgBlob row is not there. A folder that is gone raises
// "Cartella con ID = <n> non valida: impossibile inserire il messaggio." after deleting the
// uploaded text again.
[[nodiscard]] std::int32_t AppendMail(TMySQLClient* conn, std::int32_t folderID, std::string_view msgTipo,
                                      const TBFSMsg& msg, TIdMessage& idMsg);
// Rewrites a stored e-mail: its text (when it has a MsgBlob row) and the columns an editor
// changes. MsgFromEx, ReadOnly, IDAccount, RecvdSent, EMailMsgTooBig and IDCartellaSent stay.
void UpdateMail(TMySQLClient* conn, std::int32_t msgID, std::string_view msgTipo, const TBFSMsg& msg,
                TIdMessage& idMsg);
// Whether a stored message may still be changed from an editor.
enum class TMailRow {
    Writable,
    ReadOnly,   // sent, or locked by another user
    Vanished,   // deleted
};
// The state of row `msgID` now.
[[nodiscard]] TMailRow MailRowState(TMySQLClient* conn, std::int32_t msgID);
// UpdateMail for a message that other workstations and the server may take meanwhile: each
// statement holds only while the row is not read-only. The columns are written first with the row
// marked in progress (so the server sends nothing half written), then the text, and only then is
// a message ready to send (InElaborazione false) released. Writable: all was written. Otherwise
// nothing was, or a row that turned read-only or vanished before the release keeps what was
// written, still in progress.
[[nodiscard]] TMailRow UpdateMailGuarded(TMySQLClient* conn, std::int32_t msgID, std::string_view msgTipo,
                                         const TBFSMsg& msg, TIdMessage& idMsg);

// An SMS row to insert: the text goes into Attachments, the description into MsgSubject, the
// recipient's label into MsgBCc, flash into Priority "S".
struct TNewSMS {
    std::int32_t FolderID = 0;
    std::int32_t AccountID = 0;
    AnsiString MsgFrom;
    AnsiString MsgTo;
    AnsiString MsgBCc;
    AnsiString Description;
    AnsiString SMSText;
    bool Flash = false;
    AnsiString RecvdSent;        // "R" received (stored as unread), "S" sent, blank
    bool Draft = false;          // kind "U" instead of "S"
    std::int32_t IDCartellaSent = 0;
    AnsiString LumaqIDDB;
    AnsiString LumaqIDPra;
    AnsiString LumaqIDLQ;
};
// Returns the new ID.
[[nodiscard]] std::int32_t AppendSMS(TMySQLClient* conn, const TNewSMS& sms);

// What the SMS dialog edits of a draft.
struct TSMSDraft {
    AnsiString Description;
    bool Flash = false;
    AnsiString SMSText;          // byte for byte
};
// Empty when the row is missing.
[[nodiscard]] std::optional<TSMSDraft> FindSMSDraft(TMySQLClient* conn, std::int32_t msgID);
// An empty draft when the row is missing.
[[nodiscard]] TSMSDraft ReadSMSDraft(TMySQLClient* conn, std::int32_t msgID);
// Rewrites the draft's texts and flash flag and dates it now. False, with nothing written, when the
// row was deleted meanwhile (checked under a lock in the transaction of the rewrite), so that a
// vanished draft is never reported as saved.
[[nodiscard]] bool UpdateSMSDraft(TMySQLClient* conn, std::int32_t msgID, const TSMSDraft& draft);

// The table locks under which DeleteMail and DeleteUnusedFax count and delete shared rows. A
// caller that holds table locks of its own (deleting a folder's messages) includes these.
inline constexpr const char* DeleteMailTables = "Messaggi WRITE, MsgBlob WRITE, Fax WRITE, CodaFax WRITE, MsgVirtualFolders WRITE";

// Deletes a message with the MsgBlob and Fax rows no other message uses, its print jobs and its
// virtual-folder entries, under the table locks of moves and copies, so that a copy filed by
// another workstation meanwhile keeps its text. A missing row: nothing.
void DeleteMail(TMySQLClient* conn, std::int32_t msgID);
// After a failed submission: deletes `faxID` and `coverID` when no message refers to them, and
// once both are gone the Fax rows of `documents`.
void DeleteUnusedFax(TMySQLClient* conn, std::int32_t faxID, std::int32_t coverID, const TArFaxAttach& documents);
// What a new Fax row's id is when its data cannot fit one statement of the database: nothing stored.
inline constexpr std::int32_t FaxRowTooLarge = -1;
// A new Fax row holding `tiff`; 0 (and no row) for empty data, FaxRowTooLarge (and no row) for
// data the server would refuse.
[[nodiscard]] std::int32_t AppendFaxTIFF(TMySQLClient* conn, std::string_view tiff);

// Sistema.BackupInCorso is "S".
[[nodiscard]] bool IsBackupRunning(TMySQLClient* conn);
// The database server's clock (the local one when it cannot be read); ServerNow on `conn`.
[[nodiscard]] TDateTime DatabaseNow(TMySQLClient* conn);

// --- Senders ------------------------------------------------------------------------------------

// `address`, or for kinds "F", "S" and "P" with a name "name <address>".
[[nodiscard]] AnsiString FormatRecipient(std::string_view kind, const AnsiString& address, const AnsiString& name);
// The same written at the end of `out`, for callers that reuse one buffer for many rows.
void AppendRecipient(AnsiString& out, std::string_view kind, std::string_view address, std::string_view name);
// An SQL expression of `column` without ".", " ", "-", "/" and "\".
[[nodiscard]] AnsiString SqlStripSeparators(std::string_view column);

// A contact found for a sender: ID 0 and no name when none.
struct TSenderContact {
    std::int32_t ContactID = 0;
    AnsiString Name;
};
// The first contact (lowest ID) with a delivery address of `recapitoKind` (1 fax, 2 mobile: compared
// without separators; 5 e-mail) equal to `address`.
[[nodiscard]] TSenderContact FindContactByRecapito(TMySQLClient* conn, int recapitoKind, std::string_view address);
// The contact of a sender by the kind of message: a fax or SMS number that has digits, an e-mail
// address without "<"; other kinds are not looked up.
[[nodiscard]] TSenderContact FindSenderContact(TMySQLClient* conn, std::string_view msgTipo, std::string_view msgFrom);
// FindSenderContact for a received (or undetermined) read-only message; nothing for the others.
[[nodiscard]] TSenderContact SenderDisplayName(TMySQLClient* conn, std::string_view msgFrom, std::string_view msgTipo,
                                               bool readOnly, std::string_view recvdSent);

// What changed in the address book.
enum class TMsgFromExChange {
    ContactName,  // a contact's name: every message linked to it takes the new name
    Recapito,     // a delivery address added or changed: received messages from it get the contact
};
// `recapitoKind` and `address` serve TMsgFromExChange::Recapito (kinds 1, 2 and 5; others do
// nothing).
void UpdateMsgFromEx(TMySQLClient* conn, TMsgFromExChange change, const AnsiString& name, const AnsiString& address,
                     int recapitoKind, std::int32_t contactID);
// Whether UpdateMsgFromEx(TMsgFromExChange::Recapito, ..., address, recapitoKind, ...) would find a
// message for any of `addresses`: one look for many addresses, so that storing many contacts sends
// the updates only when some received message is theirs.
[[nodiscard]] bool AnyMsgFromRecapiti(TMySQLClient* conn, int recapitoKind, const std::vector<AnsiString>& addresses);
// Looks up the sender of every received read-only message again. With `console`, progress lines
// go there (console programs only).
void RecalcMsgFromEx(TMySQLClient* conn, std::ostream* console = nullptr);

// --- Imports of many e-mails -----------------------------------------------------------------

// An e-mail made ready to be stored: its raw body and attachment text built, its sender looked up,
// its two dates as SQL expressions.
struct TPreparedMail {
    TBFSMsg Msg;
    TSenderContact Sender;
    AnsiString Created;
    AnsiString SentOrReceived;
};
// What AppendMail does before writing anything; `idMsg` as for AppendMail.
[[nodiscard]] TPreparedMail PrepareMail(TMySQLClient* conn, std::string_view msgTipo, const TBFSMsg& msg,
                                        TIdMessage& idMsg);
// Where a batch's time went on the caller's thread, in seconds: drawing the texts' IDs and waiting
// for their uploads (with the checks after them), and writing the rows (with the commit and its
// flush).
struct TMailBatchTimings {
    double Upload = 0;
    double Rows = 0;
};

// Many prepared e-mails on their way into folder `folderID`, stored as AppendMail stores one, for
// imports: the constructor draws the texts' IDs as one range and starts uploading the texts in the
// background (on a few one-shot connections side by side, so the server stores one text while the
// next arrive); Finish() waits for the uploads, then draws the rows' IDs as one range and writes
// every Messaggi row in one transaction, so the data layer's flush runs once. Meanwhile the caller
// may go on with the next batch on the same connection: only the uploads run in the background.
// All or nothing: when an upload failed, the server left a text missing, the folder is gone or the
// rows could not be written, Finish() deletes the batch's texts again and raises (the first
// upload failure, else EOrvanto); a batch dropped without Finish() deletes its texts too.
class TMailBatchWrite {
public:
    TMailBatchWrite(TMySQLClient* conn, std::int32_t folderID, std::string_view msgTipo,
                    std::vector<TPreparedMail> mails);
    ~TMailBatchWrite();
    TMailBatchWrite(const TMailBatchWrite&) = delete;
    TMailBatchWrite& operator=(const TMailBatchWrite&) = delete;

    // True once an upload failed: Finish() will raise. The uploads not yet begun are not begun.
    [[nodiscard]] bool failed() const noexcept;
    // The new Messaggi IDs in order. Once only. `timings`, when given, gets the seconds added.
    [[nodiscard]] std::vector<std::int32_t> Finish(TMailBatchTimings* timings = nullptr);

private:
    struct Uploads;
    std::unique_ptr<Uploads> m_uploads;
    TMySQLClient* m_conn;
    std::int32_t m_folderID;
    AnsiString m_kind;
    std::int32_t m_firstBlob = 0;
    double m_drawing = 0;   // seconds spent drawing the texts' IDs
    bool m_done = false;
};

// A batch written at once: TMailBatchWrite(...).Finish(timings).
[[nodiscard]] std::vector<std::int32_t> AppendMailBatch(TMySQLClient* conn, std::int32_t folderID,
                                                        std::string_view msgTipo, std::vector<TPreparedMail> mails,
                                                        TMailBatchTimings* timings = nullptr);

// --- MIME model and stored e-mail (StoredMail.cpp) ----------------------------------------------

class TIdMessagePart;

// The full MIME text of `msg`, without a final "." line.
[[nodiscard]] AnsiString IdMessageToText(TIdMessage& msg);
// Loads `text` into `idMsg`, reading the message's stored text first when `text` is empty. False
// when there is no text or it does not decode.
[[nodiscard]] bool IdMessageFromMail(TMySQLClient* conn, std::int32_t msgID, TIdMessage& idMsg, AnsiString text = {});
// An attachment part whose disposition is "attachment", or which has neither Content-ID nor
// Content-Location.
[[nodiscard]] bool IsRealAttachment(const TIdMessagePart& part);
// Deletes every part that is not a real attachment.
void KeepOnlyAttachments(TIdMessage& idMsg);
// Deletes every attachment part that no HTML text refers to and that is an attachment by
// disposition or has no Content-ID.
void DropAttachmentParts(TIdMessage& idMsg);
// Before an e-mail is stored: MsgRawBody becomes the text without attachment parts (kept: text
// and the images the HTML shows), Attachments the text of AttachList; both empty without
// attachments.
void BuildMailRawBody(TIdMessage& idMsg, TBFSMsg& msg);
