#pragma once

// The decisions of the routing-rule and automatic-reply editors and of the move dialog, without
// widgets: what each OK refuses, which controls an automatic reply shows, the reply's defaults and
// the text handed to the HTML editor, and the users offered for routing by hand.

#include "Permissions.h"
#include "RoutingRules.h"

#include <cstdint>
#include <functional>
#include <vector>

class TMySQLClient;

namespace orv::routing {

// --- Routing-rule editor --------------------------------------------------------------------------

// What OK of the rule editor looks at; texts already trimmed.
struct TInstradamentoInput {
    AnsiString MsgFrom;
    AnsiString MsgSubject;
    bool SubjectIsContent = false;   // the subject's label reads "Contenuto" (SMS rules)
    std::int32_t SourceFolder = 0;
    char Kind = 'P';
    std::int32_t AccountID = 0;
    std::int32_t Destination = 0;    // 0 none chosen
    AnsiString SelectedNodeName;     // trimmed text of the tree's selected node; empty when none
};

enum class TInstradamentoField { None, Sender, Tree };

struct TEditorRefusal {
    TInstradamentoField Field = TInstradamentoField::None;
    AnsiString Message;   // shown with the error icon; empty when OK may close
};

// The refusals of OK in the order the user meets them; the destination's kind and the rights are
// read now, so a folder deleted meanwhile is refused instead of routed into.
[[nodiscard]] TEditorRefusal CheckInstradamento(TMySQLClient* conn, const TInstradamentoInput& input);

// Stores the confirmed rule in `rules`: appended (Editable, ListIndex -1) when `rowIndex` is -1,
// else over the rule at `rowIndex`; `rowIndex` then points at it. Fields the editor does not show
// (ListIndex, Editable of an edited rule) are kept.
void StoreInstradamento(TArInstradamenti& rules, int& rowIndex, const TInstradamento& edited);

// --- Automatic-reply editor -----------------------------------------------------------------------

inline constexpr const char* DefaultReplySubject = "Re: @@<OGGETTO>@@";
// Ten blanks between the date and the time, as the server's replies have always been laid out.
inline constexpr const char* DefaultReplyText =
    "@@<OGGILETTEREESTESO>@@          @@<ORA>@@\r\n\r\n"
    "Questo è il testo della risposta automatica... (modificare)\r\n\r\n"
    "@@<NOMEMITTENTE>@@\r\n@@<INDIRIZZOMITTENTE>@@";

// The three reply types in the order of the radio group.
enum class TReplyType { Reply = 0, Forward = 1, ForwardByEMail = 2 };

// Which controls of the automatic-reply editor are shown for an account kind and reply type.
struct TAutoResponseView {
    bool TypeGroup = true;        // the radio group of the reply types
    bool ForwardByEMailEnabled = true;   // its third choice
    bool Subject = true;          // subject (or content) label, help and field
    bool ReplyButton = false;     // "Oggetto e &testo risposta"
    bool SmsReply = false;        // the SMS reply memo "Risposta"
    bool InoltraTo = false;
    bool SplitMsg = false;
    bool FwdInSubject = false;
    bool NoResent = false;
    bool NoSenderOrig = false;
    bool SendingAccount = false;  // "Account e-mail mittente" with its list
};
[[nodiscard]] TAutoResponseView AutoResponseVisibility(char kind, TReplyType type, bool noResentChecked);

// The reply as the HTML editor receives it: a multipart text whose boundary the messaging server
// looks for, so it stays byte for byte.
[[nodiscard]] AnsiString AutoResponseEditorBody(const AnsiString& replyText);

// What OK of the reply editor looks at; texts already trimmed.
struct TAutoResponseInput {
    char Kind = 'P';
    bool Enabled = true;
    TReplyType Type = TReplyType::Reply;
    AnsiString MsgFrom;
    AnsiString MsgSubject;
    AnsiString InoltraTo;
    AnsiString OggettoRisposta;   // e-mail replies
    AnsiString TestoRisposta;     // e-mail replies: the text; SMS replies: the memo
    TAutoResponseView View;       // what was shown: hidden check boxes store false
    bool SplitMsg = false;
    bool FwdInSubject = false;
    bool NoResent = false;
    bool NoSenderOrig = false;
    std::int32_t IDCartellaSent = 0;
    std::int32_t SendingAccount = 0;   // the chosen entry of the visible list; 0 none
};

enum class TAutoResponseField { None, InoltraTo, SendingAccount, ReplyText };

struct TAutoResponseOutcome {
    TAutoResponseField Field = TAutoResponseField::None;
    AnsiString Message;            // the refusal, shown with the error icon; empty when accepted
    bool SubjectDefaulted = false; // the user is told the subject becomes "Re: " + the original's
    TAutoResponse Rule;            // the rule to store when accepted
};

// The question asked before an internal account sends a forward; true to go on.
using TConfirm = std::function<bool(const AnsiString& question)>;

// The checks and the rule of OK; the sending account is read now (disabled, internal, deleted).
[[nodiscard]] TAutoResponseOutcome CheckAutoResponse(TMySQLClient* conn, const TAutoResponseInput& input,
                                                     const TConfirm& confirm);

// The e-mail accounts that may send forwards of an account whose folder is `accountFolder`.
[[nodiscard]] TArAccount SendingAccounts(TMySQLClient* conn, std::int32_t accountFolder);
// How one of them is offered: "Nome - IndirizzoCartella", or the second alone without a name.
[[nodiscard]] AnsiString SendingAccountText(const TArAccountEle& account);

// Appends the rule (-1) or overwrites the one at `rowIndex`; `rowIndex` then points at it.
void StoreAutoResponse(TArAutoResponses& rules, int& rowIndex, const TAutoResponse& edited);

// --- Move dialog ----------------------------------------------------------------------------------

// A user offered for routing by hand: no password is read.
struct TRoutingUser {
    std::int32_t ID = 0;
    AnsiString Nome;
    std::int32_t IDCartellaRecvd = 0;   // 0 none, also when the folder no longer exists
};
using TRoutingUsers = std::vector<TRoutingUser>;

// Every user by name, the administrator first.
[[nodiscard]] TRoutingUsers LeggiUtentiInstradamento(TMySQLClient* conn);

enum class TMoveMode { Move = 0, Copy = 1, RouteMove = 2, RouteCopy = 3 };

struct TMoveChoice {
    AnsiString Message;                  // the refusal; empty when accepted
    std::vector<std::int32_t> Folders;   // the chosen folders when accepted
};

// Modes 2 and 3: each checked user's routing folder once, in the order of the users.
[[nodiscard]] TMoveChoice ChooseRoutingFolders(const TRoutingUsers& users, const std::vector<bool>& checked);
// Modes 0 and 1: the selected folder (0 none), its kind and trimmed node name.
[[nodiscard]] TMoveChoice ChooseMoveFolder(std::int32_t selected, char selectedKind, const AnsiString& nodeName,
                                           std::int32_t sourceFolder);

} // namespace orv::routing
