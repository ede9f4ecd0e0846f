#pragma once

// Routing rules and automatic replies. A routing rule belongs to an account (applied when a message
// arrives on it) or to a folder (applied to messages in it, routed by hand or filed there as a
// copy); it moves the message to a folder or files a copy there, and a fax rule may ask for the fax
// to be printed on a workstation's spooler. Automatic replies and forwards are rules of an account
// that the messaging server carries out: this program only stores them.
//
// Rule filters are texts from users matched against texts from outside (senders, subjects, SMS
// texts): they are compared as texts only, and every value that reaches SQL is escaped.

#include "Errors.h"
#include "InternalMail.h"
#include "Permissions.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

class TMySQLClient;

// One routing rule.
struct TInstradamento {
    AnsiString MsgFrom;      // fax number (fax), piece of the sender's address (e-mail), mobile number (SMS)
    AnsiString MsgSubject;   // piece of the subject (e-mail) or of the text (SMS); not used for faxes
    std::int32_t IDCartella = 0;   // destination folder
    AnsiString CartellaPath;       // the destination's path, for display; filled on request
    bool Copia = false;            // file a copy instead of moving the message
    bool Editable = false;         // the logged-in user may see and change the rule; filled on request
    std::int32_t ListIndex = -1;   // in an edit list: index in the full list; -1 added in the editor
    bool Stampa = false;           // fax rules: print the fax automatically
    AnsiString ComputerSpooler;    // fax rules: the computer whose spooler prints it
    AnsiString ParamsStampante;    // fax rules: printer parameters (StrToParamsStampante text)

    bool operator==(const TInstradamento&) const = default;
};
using TArInstradamenti = std::vector<TInstradamento>;

// One automatic reply ('R') or forward ('I') of an account.
struct TAutoResponse {
    bool Enabled = false;
    char TipoRisposta = 'R';
    AnsiString MsgFrom;            // sender filter, as typed (the server reads its syntax)
    AnsiString MsgSubject;         // subject or content filter, as typed
    AnsiString OggettoRisposta;    // subject of the reply, variables "@@<...>@@" kept as typed
    AnsiString TestoRisposta;      // text of the reply, likewise
    AnsiString InoltraTo;          // recipients of a forward, separated by ";"
    bool SplitMsg = false;         // one message per recipient
    bool ForwarderInSubject = false;
    std::int32_t IDCartellaSent = 0;       // folder of the sent replies; 0 the account's sent folder
    std::int32_t IDAccountEMailSend = 0;   // e-mail account forwarding a fax or SMS; 0 none
    bool NoResent = false;         // the forward does not keep the message's own recipient
    bool NoSenderOrig = false;     // the forward does not keep the message's own sender

    bool operator==(const TAutoResponse&) const = default;
};
using TArAutoResponses = std::vector<TAutoResponse>;

enum class WithDetails { No, Yes };
enum class FollowFolderRules { No, Yes };

// --- Stored rules ---------------------------------------------------------------------------------
// The rules of account `accountID` of kind `kind` ('F' fax line, 'P' e-mail account, 'S' SMS line)
// when `sourceFolder` is 0, or of folder `sourceFolder` for messages of kind `kind` when `accountID`
// is 0. Exactly one of the two must be positive, else EOrvanto with the assertion text and nothing
// is read or written.

// Replaces `rules` with the stored ones, senders descending, then subjects descending, then in
// saved order. WithDetails::Yes fills CartellaPath and Editable for the current user.
void LeggiInstradamenti(TMySQLClient* conn, char kind, std::int32_t accountID, TArInstradamenti& rules,
                        WithDetails details, std::int32_t sourceFolder);
// Replaces the stored rules with `rules`, in list order, in one transaction: on failure the old
// rules stay and the error propagates. A change the server turns away is repeated
// (RepeatRefusedChange), and raises EMySqlRefused when the repeats run out.
void SalvaInstradamenti(TMySQLClient* conn, char kind, std::int32_t accountID, const TArInstradamenti& rules,
                        std::int32_t sourceFolder);

// The automatic replies of an account, enabled first, then by type, then in saved order.
void LeggiAutoResponses(TMySQLClient* conn, char kind, std::int32_t accountID, TArAutoResponses& rules);
// Replaces them in one transaction, like SalvaInstradamenti.
void SalvaAutoResponses(TMySQLClient* conn, char kind, std::int32_t accountID, const TArAutoResponses& rules);

// --- Matching -------------------------------------------------------------------------------------
// These read Cartelle and CodTermSpooler and may file copies through the messaging server, so
// they raise EOrvanto (an internal error) when the connection holds table locks: routing runs
// after UNLOCK TABLES.

// Printing asked by the first fax rule that wants it; starts empty and carries across calls.
struct TRoutingPrint {
    bool Stampa = false;
    AnsiString CodTerminale;      // the terminal whose spooler prints; empty when unknown
    AnsiString ParamsStampante;   // the rule's printer parameters text
};

// The folder a message of kind `kind` ('F', 'P', 'S') from `sender` about `subject` (for an SMS its
// text) goes to under `rules`: the first matching rule whose destination still exists decides;
// a copy rule sets `copyFolder` (0 otherwise) and leaves `defaultFolder` as the destination.
// 0 when no rule decides and `defaultFolder` is gone.
[[nodiscard]] std::int32_t MatchInstradamento(TMySQLClient* conn, char kind, std::string_view sender,
                                              std::string_view subject, const TArInstradamenti& rules,
                                              std::int32_t defaultFolder, std::int32_t& copyFolder,
                                              TRoutingPrint& print);

// Folders that receive a copy; 0 unused.
using TCopyFolders = std::array<std::int32_t, 4>;

// MatchInstradamento followed through the folder rules of each copy folder and, with
// FollowFolderRules::Yes, of the destination. Collects at most four copy folders in `copies`
// (emptied first); returns the final destination, 0 when none is known.
[[nodiscard]] std::int32_t ApplicaInstradamenti(TMySQLClient* conn, char kind, std::string_view sender,
                                                std::string_view subject, const TArInstradamenti& rules,
                                                std::int32_t defaultFolder, FollowFolderRules follow,
                                                TCopyFolders& copies, TRoutingPrint& print);

// Files a copy of message `msgID`, which lies in `finalFolder`, in each positive copy folder that
// differs from it (once per folder).
void CopiaMsgInCartelle(TMySQLClient* conn, std::int32_t msgID, std::int32_t finalFolder, const TCopyFolders& copies);

// The routing of mail delivered to an internal e-mail account: the account's rules, its inbox as
// the default, folder rules followed. Installed by the programs with orv::setInternalMailRouting.
class TInternalMailRouting final : public IInternalMailRouting {
public:
    [[nodiscard]] TInternalRoute route(TMySQLClient* conn, std::int32_t accountID, const AnsiString& sender,
                                       const AnsiString& subject, std::int32_t inbox) override;
    void copyToFolders(TMySQLClient* conn, std::int32_t msgID, std::int32_t finalFolder,
                       const std::array<std::int32_t, 4>& copyFolders) override;
};

// The current user's rights on `folderID` for messages of `kind` on account `accountID`; the
// folder's own rights when `accountID` is not positive (folder rules). Only meaningful while
// folder permissions restrict the user (CurrUserHasPermRows); no row grants nothing.
[[nodiscard]] TArPermessiAccountEle RuleFolderRights(TMySQLClient* conn, char kind, std::int32_t accountID,
                                                     std::int32_t folderID);

// --- Edit lists -----------------------------------------------------------------------------------

// The rules of `full` the user may edit, each with its index in `full` as ListIndex.
void GetEditableInstradamenti(const TArInstradamenti& full, TArInstradamenti& edit);
// Writes the edit list back: edited rules replace theirs, rules the user could not see stay, rules
// deleted in the editor go, added ones (ListIndex -1) come last; order of `full` kept.
void MergeEditedInstradamenti(TArInstradamenti& full, const TArInstradamenti& edit);

// --- Grid rows ------------------------------------------------------------------------------------

// The texts of a rule's grid row by column (index 0, the fixed column, stays empty).
[[nodiscard]] std::vector<AnsiString> InstradamentoRowTexts(char kind, const TInstradamento& rule);
// The same for an automatic reply; `sendingAccount` is the description of its sending e-mail
// account (empty without one).
[[nodiscard]] std::vector<AnsiString> AutoResponseRowTexts(char kind, const TAutoResponse& rule,
                                                           const AnsiString& sendingAccount);
