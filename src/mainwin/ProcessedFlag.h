#pragma once

// The processed flag of a message list row and the read receipts it drives. A click in the first
// column flips a message between unread and processed (in an outbox: an e-mail between in
// processing and released for sending). Marking a received e-mail read may answer its sender's
// request for a read receipt with a message disposition notification queued in the account's
// outbox; marking such a notification read records, on the sent e-mail it confirms, that the
// receipt arrived.
//
// Read-receipt states (Messaggi.ConfermaLettura): on a received e-mail ' ' nothing done, 'P' a
// receipt waits in the outbox, 'I' the receipt was sent (written by the internal delivery of send
// and receive); on a sent e-mail 'C' a receipt is awaited, 'L' it arrived; 'R' on a receipt itself.

#include "BFSMsg.h"
#include "Errors.h"
#include "MsgListModel.h"
#include "SendReceive.h"
#include "UserPrompts.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

class TIdMessage;
class TMySQLClient;

namespace orv::mainwin {

// --- The receipt decision ---------------------------------------------------------------------------

// What is known of a message when its flag has just been flipped.
struct TReceiptFacts {
    char MsgTipo = ' ';
    char FolderKind = ' ';               // Cartelle.Tipo of its folder
    char RecvdSent = ' ';
    char ConfermaLettura = ' ';          // its first letter, a blank for none
    bool JustRead = false;               // the flag went from unread to processed
    bool PreparedReceiptWaiting = false; // for 'P': its receipt still lies in an outbox
    // From the decoded source (all false when it does not decode).
    bool Decoded = false;
    bool ReadNotification = false;       // the message is itself a read notification
    bool OriginalIDUsable = false;       // it names the confirmed message by one usable Original-Message-ID
    bool ReceiptAddress = false;         // it asks for a receipt at exactly one usable address
    bool MessageID = false;              // it has one usable Message-ID
    bool HardNotification = false;       // "X-OV-HardNotification: S": the reader must name himself
};

enum class TReceiptAction {
    None,
    AskAndSend,          // ask whether to send the receipt; on Yes send it and mark the message 'P'
    HardNotification,    // mark the message 'P', then ask the reader's name and send
    ConfirmSent,         // the confirmed sent e-mails 'C' -> 'L'
    UnconfirmSent,       // the confirmed sent e-mails 'L' -> 'C'
    AskSendAgain,        // a receipt was sent already: ask whether to send another
};

// What "send another" does once the user said Yes.
enum class TResendAction { Impossible, ReaderName, Send };

struct TReceiptDecision {
    bool DropPrepared = false;   // 'P' whose receipt left the outbox goes back to ' ' first
    TReceiptAction Action = TReceiptAction::None;
    TResendAction Resend = TResendAction::Impossible;   // for AskSendAgain
};

// The receipt rules: only e-mails outside an outbox take part.
[[nodiscard]] TReceiptDecision DecideReceipt(const TReceiptFacts& facts);

// What a decoded source tells the decision (the Decoded and later fields of TReceiptFacts).
struct TReceiptSource {
    bool ReadNotification = false;
    bool OriginalIDUsable = false;
    bool ReceiptAddress = false;
    bool MessageID = false;
    bool HardNotification = false;
    AnsiString OriginalID;   // usable only with OriginalIDUsable
    AnsiString Address;      // the receipt address as "name <address>"; usable only with ReceiptAddress
    AnsiString Message;      // the Message-ID; usable only with MessageID
};
[[nodiscard]] TReceiptSource ReadReceiptSource(const TIdMessage& idMsg);

// --- Building a receipt ---------------------------------------------------------------------------

// Builds a read receipt for `msg` (as LeggiBFSMsg reads it) addressed to `to`, confirming the
// Message-ID `confirmedMsgID`, and appends it to the outbox of msg's account, tied to msg by its
// JobID. `readerName`, when not blank, names who read the message. False, with nothing written,
// when the account has no folder or the folder no single outbox.
[[nodiscard]] bool SendReadReceipt(TMySQLClient* conn, const AnsiString& to, const AnsiString& confirmedMsgID,
                                   const TBFSMsg& msg, const AnsiString& readerName);

// SendReadReceipt under the hourglass; when it was built (Done), msg's account is served at once in
// send mode through `hooks`, so the receipt leaves now, and the notices of that serving come back.
[[nodiscard]] TToldResult SendReadReceiptAndSend(TMySQLClient* conn, const AnsiString& to,
                                                 const AnsiString& confirmedMsgID, const TBFSMsg& msg,
                                                 const AnsiString& readerName, const TSendFetchHooks& hooks);

// --- The toggle -----------------------------------------------------------------------------------

// What the toggle needs of the window that runs it.
struct TProcessedFlagUi {
    // Asks who read a message that requires it; nothing when cancelled (a blank name counts as
    // cancelled).
    std::function<std::optional<AnsiString>()> AskReaderName;
    // How the account of a receipt is served at once.
    TSendFetchHooks SendHooks;
};

// One click on the flag of grid row `row` (from 1) of `list`: flips the message, with the receipts
// it drives; the row's Unread follows. With `currentMsg` (the message the window shows), its
// InElaborazione and ConfermaLettura follow too. It runs as far as it can without the user and
// stops where the user must read a notice or answer a question (Pending); each answer (OK for a
// notice) runs it on from there. `list`, `currentMsg` and the connection must outlive it. Database
// errors raise.
class TMsgProcessedToggle {
public:
    TMsgProcessedToggle(TMySQLClient* conn, TArIDMsg& list, int row, TProcessedFlagUi ui, TBFSMsg* currentMsg);
    TMsgProcessedToggle(const TMsgProcessedToggle&) = delete;
    TMsgProcessedToggle& operator=(const TMsgProcessedToggle&) = delete;

    // The box the user must see now; null once the toggle is over.
    [[nodiscard]] const TUserPrompt* Pending() const;
    // The user's answer to Pending.
    void Answer(MsgBoxAnswer answer);
    // Whether the flag was flipped (once Pending is null).
    [[nodiscard]] bool Flipped() const noexcept { return m_flipped; }

private:
    // Where the toggle goes on once every pending box is answered.
    enum class Step { None, Flip, SendAnswered, AgainAnswered, Finish };

    void tell(TUserPrompt notice);
    void ask(TUserPrompt question, Step next);
    void tellThenFinish(TUserPrompt notice);
    void flip();
    void receipts();
    void setConferma(char letter);
    // Builds and sends the receipt; a missing outbox is told to the user.
    bool send(const AnsiString& readerName);
    void askReaderAndSend();
    void finish();

    TMySQLClient* m_conn;
    TProcessedFlagUi m_ui;
    TBFSMsg* m_currentMsg;
    TArIDMsgEle* m_ele = nullptr;
    char m_kind = ' ';       // Cartelle.Tipo of the message's folder
    char m_msgTipo = ' ';
    bool m_flipped = false;
    TBFSMsg m_msg;
    TReceiptSource m_source;
    TReceiptDecision m_decision;
    AnsiString m_receipt;        // the ConfermaLettura the shown message takes
    bool m_receiptKnown = false;
    std::deque<TUserPrompt> m_prompts;
    Step m_next = Step::None;
};

// The text column 0 of a row carries under its icon.
[[nodiscard]] const char* ProcessedCellText(bool unread);

} // namespace orv::mainwin
