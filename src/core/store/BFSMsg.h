#pragma once

#include "AttachList.h"
#include "Errors.h"
#include "FaxAttach.h"

#include <cstdint>
#include <vector>

// One message of any kind as the windows pass it around: a row of Messaggi with its stored text
// (MsgBlob) and its documents. A plain value: a window that edits a message holds its own copy.
// Booleans are stored as the letter "S" (true) or a blank (false).
struct TBFSMsg {
    std::int32_t ID = 0;         // 0 or -1 for a message not stored yet
    AnsiString MsgTipo;          // "P" e-mail, "B" e-mail draft, "F" fax, "S" SMS, "U" SMS draft
    AnsiString DTCreato;
    AnsiString DTRxTx;           // for AppendMail "yyyy-mm-dd hh:nn:ss" or blank (= now)
    AnsiString CharSet;          // of the e-mail's text part
    AnsiString MsgFrom;          // address, or number of a fax or SMS
    AnsiString MsgFromEx;        // sender's name from the address book
    AnsiString ReplyTo;
    AnsiString Organization;
    AnsiString MsgTo;            // SMS: numbers
    AnsiString MsgCc;
    AnsiString MsgBCc;
    AnsiString MsgSubject;       // SMS: the description
    AnsiString SubjectUtf8;      // when set, what the Subject header carries (UTF-8)
    AnsiString Msg;              // full MIME source of an e-mail
    AnsiString MsgRawBody;       // the same without the attachment parts
    // E-mail: attachment-list text; SMS: the text; fax: the 272-byte document blocks.
    AnsiString Attachments;
    AnsiString TextBody;
    AnsiString HtmlBody;
    TAttachList AttachList;
    bool InElaborazione = false; // received and not dealt with, or outgoing and not ready
    bool ReadOnly = false;       // received or sent, not edited
    bool SplitMsg = false;
    std::int32_t IDAccount = 0;
    std::int32_t IDFax = 0;      // Fax row of the pages
    std::int32_t IDFaxCover = 0; // Fax row of the cover page
    std::int32_t FaxPages = 0;
    std::int32_t CoverPages = 0;
    AnsiString JobStatus;        // state letter of a pending fax job; empty when none
    std::int32_t JobTotDials = 0;
    std::int32_t TipoJobTTS = 0; // send-time window
    std::int32_t JobTTS1 = 0;
    std::int32_t JobTTS2 = 0;
    std::int32_t JobTTS3 = 0;
    std::int32_t JobTTS4 = 0;
    AnsiString JobErrMsg;
    AnsiString DurataInvio;
    TArFaxAttach FaxAttach;
    AnsiString RecvdSent;        // "R" received, "S" sent, "F" failed, blank none
    AnsiString Priority;         // "A" high, "B" low, blank normal; SMS "S" flash
    AnsiString MessageID;
    AnsiString ConfermaLettura;  // read-receipt state letter
    bool EMailMsgTooBig = false;
    std::int32_t IDCartellaSent = 0;
    AnsiString LumaqIDDB;        // link to a case file and document
    AnsiString LumaqIDPra;
    AnsiString LumaqIDLQ;
};

// Empties every text and both lists, zeroes the rest.
void ClearBFSMsg(TBFSMsg& msg);

// The texts a message row takes from its senders and users, each a whole SQL literal (escaped,
// between quotes). A type of its own, so that an escaped text is never taken for a raw one and
// escaped again.
struct TBFSMsgSqlTexts {
    AnsiString MsgFrom;
    AnsiString MsgFromEx;
    AnsiString MsgTo;
    AnsiString MsgCc;
    AnsiString MsgBCc;
    AnsiString MsgSubject;
    AnsiString Attachments;
    AnsiString MessageID;
    AnsiString LumaqIDDB;
    AnsiString LumaqIDPra;
    AnsiString LumaqIDLQ;
};

// Those texts of `msg` as SQL literals; `msg` itself stays as it is.
[[nodiscard]] TBFSMsgSqlTexts EscapeBFSMsgText(const TBFSMsg& msg);

// The pairs (old ID, new ID) that map the IDs of one database onto another during an import.
struct TConvIDEle {
    std::int32_t OldID = 0;
    std::int32_t NewID = 0;
};
using TArConvID = std::vector<TConvIDEle>;

// Index of the pair of `oldID`; -1 when there is none.
[[nodiscard]] int FindConvID(const TArConvID& map, std::int32_t oldID);
// The new ID of `oldID`; 0 when it is not mapped.
[[nodiscard]] std::int32_t GetConvID(const TArConvID& map, std::int32_t oldID);
// Replaces the pair of `oldID`, or appends one.
void SetConvID(TArConvID& map, std::int32_t oldID, std::int32_t newID);
