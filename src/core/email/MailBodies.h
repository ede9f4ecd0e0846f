#pragma once

#include "AttachList.h"
#include "Errors.h"

#include <cstdint>
#include <string_view>

class QWidget;
class TIdAttachment;
class TIdMessage;
class TMySQLClient;
struct TBFSMsg;

// Between a stored e-mail and the windows that show it: the bodies, charset and attachment list of
// a message record decoded from its MIME text, and single attachments loaded and saved.

// A message that the messaging server could not fetch from a POP3 account, as the server names it.
struct TParamsEMailHeader {
    AnsiString UIDL;
    AnsiString DATE;
    AnsiString FROM;
    AnsiString SUBJECT;
    AnsiString SIZE;
};

// "UIDL=...", "DATE=...", "FROM=...", "SUBJECT=...", "SIZE=..." for the fields that are set, joined
// by CR LF; empty when UIDL is empty.
[[nodiscard]] AnsiString ParamsEMailHeaderToText(const TParamsEMailHeader& header);
// The record from such a text: each trimmed line that starts with a key (exact case) sets that
// field, a later line winning; other lines are ignored.
void ParamsEMailHeaderFromText(std::string_view text, TParamsEMailHeader& header);
void ClearParamsEMailHeader(TParamsEMailHeader& header);

// The attachments proper of a message (not the images its HTML shows), as the attachment list
// shows them: source path the part's file name, file name its last name, the size of the data, part
// index = their number from 0.
[[nodiscard]] TAttachList AttachListOfMessage(TIdMessage& idMsg);
// Attachment proper number `index` (from 0); nullptr when there are fewer.
[[nodiscard]] TIdAttachment* FindRealAttachment(TIdMessage& idMsg, int index);

// Fills TextBody, HtmlBody (repaired by Tidy and cleaned), AttachList, CharSet, DTCreato, ReplyTo,
// Organization, Priority and SubjectUtf8 of `msg` from its Msg text (MsgRawBody when Msg is empty)
// through `idMsg`, which keeps the decoded parts (and the files the HTML's images now point to).
// A stored Attachments text gives the list. A text that does not decode leaves the bodies, the
// charset and the list empty and changes nothing else. `tidyError` is the repair's error text.
// An HTML body that the repair does not take (TidyHTML's bounds) is given as the text body, unless
// a text part already gave one; HtmlBody is then empty.
void DecodeMailBody(TIdMessage& idMsg, TBFSMsg& msg, AnsiString& tidyError);

// Loads message `msgID` (its MIME text `text` when the caller has it, else the stored one) into
// `idMsg` and returns its attachment proper number `index`, owned by `idMsg`. A message that
// cannot be read shows "Impossibile leggere gli allegati del messaggio selezionato."; nullptr then
// and when there is no such attachment.
[[nodiscard]] TIdAttachment* GetMailAttachment(TMySQLClient* conn, TIdMessage& idMsg, std::int32_t msgID, int index,
                                               QWidget* owner, std::string_view text = {});

// Saves attachment proper number `index` of message `msgID` into `fileName` (which a stored image
// never replaces; an ordinary attachment does). With a read-only record `msg` whose attachment list
// no longer matches the message, the record takes the message's list and Attachments text,
// `changed` is set and nothing is saved (the caller stores the new index and tries again). Failures
// are shown to the user; true when the file was written.
[[nodiscard]] bool SaveMailAttachmentLow(TMySQLClient* conn, std::int32_t msgID, int index, std::string_view fileName,
                                         QWidget* owner, bool& changed, TBFSMsg* msg, std::string_view text = {});
[[nodiscard]] bool SaveMailAttachment(TMySQLClient* conn, std::int32_t msgID, int index, std::string_view fileName,
                                      QWidget* owner, std::string_view text = {});
