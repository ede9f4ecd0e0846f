#pragma once

// The rules and statements of the main window's commands on one message that need no widgets:
// adding its sender to an address book or to a routing rule, renaming the sender of a fax or SMS,
// setting the description of faxes and building the print-queue element of a fax report.

#include "Errors.h"
#include "PrintQueueRows.h"
#include "UserPrompts.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class QWidget;
class TMySQLClient;
class TIdMessage;
struct TBFSMsg;

namespace orv::mainwin {

// --- Add the sender to an address book --------------------------------------------------------------

// The delivery-address type (Recapiti.Tipo) of a message's sender: 1 fax, 5 e-mail, 2 mobile; 0 for a
// kind whose sender is not added (drafts).
[[nodiscard]] int SenderRecapitoTipo(char msgTipo) noexcept;

// The sender's address as it is added or matched: for an e-mail the address part of the From header
// (`parsed` when the preview decoded the message, else MsgFrom read as an address), else MsgFrom.
// Only the first line counts: a damaged row may carry more.
[[nodiscard]] AnsiString MsgSenderAddress(const TBFSMsg& msg, const TIdMessage* parsed);

// A contact that already holds an address: its name and its book's name.
struct TRecapitoOwner {
    AnsiString Contatto;
    AnsiString Rubrica;
};
// The first contact holding `address` as a delivery address of type `tipo`; none when no contact does
// (or its contact row went meanwhile).
[[nodiscard]] std::optional<TRecapitoOwner> FindRecapitoOwner(TMySQLClient* conn, int tipo, std::string_view address);
// "Recapito già presente nel contatto di nome "..." della rubrica "...".\r\nProseguire comunque?"
[[nodiscard]] AnsiString RecapitoOwnerQuestion(const TRecapitoOwner& owner);

// The line above the contact editor's tabs: the group's when one was chosen, else the book's.
[[nodiscard]] AnsiString AddSenderParentLabel(TMySQLClient* conn, std::int32_t bookID, std::int32_t groupID);

// --- Add a routing rule ------------------------------------------------------------------------------

// The account table of a message kind, the column naming an account and the word the editor's caption
// uses.
struct TRuleAccountKind {
    const char* Table;
    const char* NameColumn;
    const char* Label;
};
// None for a kind that has no account rules (drafts).
[[nodiscard]] std::optional<TRuleAccountKind> RuleAccountKind(char msgTipo) noexcept;

enum class TRuleAccountState { Found, Missing, Redirected };
struct TRuleAccount {
    TRuleAccountState State = TRuleAccountState::Missing;
    AnsiString Name;
    std::int32_t Folder = 0;   // the account's own folder (IDCartella)
};
// The message's account as the rule command needs it.
[[nodiscard]] TRuleAccount ReadRuleAccount(TMySQLClient* conn, const TRuleAccountKind& kind, std::int32_t accountID);
// Why no rule may be added to the account; empty when one may.
[[nodiscard]] AnsiString RuleAccountRefusal(TRuleAccountState state);
// "Instradamenti fax di "Linea 1": inserimento"; without a name the editor's own caption stays (empty).
[[nodiscard]] AnsiString AddRuleCaption(const TRuleAccountKind& kind, std::string_view accountName);

// --- Renames and descriptions -----------------------------------------------------------------------

// The longest sender a stored message keeps.
inline constexpr int MsgFromMaxLength = 255;
// The longest description a fax keeps.
inline constexpr int MsgSubjectMaxLength = 255;

// A stored fax and the account it came on.
struct TMsgAccount {
    std::int32_t ID = 0;
    std::int32_t IDAccount = 0;
};
// Of `ids`, the faxes still stored, in the order given.
[[nodiscard]] std::vector<TMsgAccount> StoredFaxes(TMySQLClient* conn, const std::vector<std::int32_t>& ids);
// The confirmation asked before `count` faxes get the description `value`.
[[nodiscard]] AnsiString FaxSubjectsQuestion(std::size_t count, std::string_view value);

// Whether the current user may change messages of account `accountID` (kind `kind`) in folder
// `folderID`: always while folder permissions are not in force for the user.
[[nodiscard]] bool MayModifyInFolder(TMySQLClient* conn, std::int32_t folderID, char kind, std::int32_t accountID);

// --- Case-file link ----------------------------------------------------------------------------------

// Links `msg`, listed in folder `folderID`, to a Lumaq case through the registered case-file link,
// whose dialog gets `parentHwnd` (the start request's). Needs the modify right on the message's account
// in that folder. Done when the link was made; a refusal or a failure comes back as the notice to
// show. The link's own dialogs open over `owner`.
[[nodiscard]] TToldResult LinkMsgToLumaq(std::int32_t folderID, QWidget* owner, TBFSMsg& msg,
                                         const AnsiString& parentHwnd);

// --- Fax report --------------------------------------------------------------------------------------

// The print-queue element of the report of fax `msg`, held only in memory: id 0, the report's kind,
// the fax's state, pages of the fax, its cover and its attached documents. None for a fax that has no
// report (no sent, failed or received state).
[[nodiscard]] std::optional<TArCodaFaxEle> FaxReportJob(const TBFSMsg& msg);

} // namespace orv::mainwin
