#pragma once

// The composing commands of the main window without widgets: the account menus rebuilt each time
// "&Messaggi" or the list's pop-up menu opens, the files a forward by e-mail attaches, the texts of
// the e-mails that pass a fax or an SMS on, and what the main window does once an editor reported
// that it closed.

#include "IMsgEditor.h"
#include "BFSMsg.h"
#include "Permissions.h"
#include "StartRequest.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

class TMySQLClient;

namespace orv::mainwin {

// --- Account menus ---------------------------------------------------------------------------------

// One item of an account menu as a rebuild leaves it. An item with sub-items is a sub-menu; one
// without runs its command with Tag when Runs (a cleared item runs nothing). Enabled is left as the
// message list set it when the rebuild does not decide it.
struct TAccountMenuEntry {
    AnsiString Caption;                 // sub-items only: the item keeps its own caption
    std::int32_t Tag = 0;               // the account; 0 makes the command ask for an account folder
    std::optional<bool> Enabled;
    bool Checked = false;
    bool Runs = false;
    std::vector<TAccountMenuEntry> Items;
};

// An account a menu offers: its id, its caption and whether the user may create messages from it.
struct TMenuAccount {
    std::int32_t ID = 0;
    AnsiString Caption;
    bool CanCreate = true;
};

// What the menus are built from.
struct TAccountMenuInput {
    // The "from draft" items: every e-mail account / SMS line the user may create messages from,
    // captioned with its address and folder path.
    std::vector<TMenuAccount> DraftEMail;
    std::vector<TMenuAccount> DraftSMS;
    // The accounts of the selected account folder (none without one), default first.
    std::vector<TMenuAccount> EMail;
    std::vector<TMenuAccount> Fax;
    std::vector<TMenuAccount> SMS;
    // The current row is an e-mail ('P'), and its account (0: none).
    bool CurrentIsEMail = false;
    std::int32_t CurrentAccount = 0;
    // The current e-mail's account when it is not among EMail: its own row, captioned with its address
    // and folder path (a redirected account's sender name in front); empty when the account is gone.
    std::optional<TMenuAccount> CurrentAccountElsewhere;
};

// The items a rebuild sets; the list pop-up's twins are copies of them.
struct TAccountMenus {
    TAccountMenuEntry NewEMailFromBozza;
    TAccountMenuEntry NewSMSFromBozza;
    TAccountMenuEntry NuovoEmail;
    TAccountMenuEntry NuovoFax;
    TAccountMenuEntry NuovoSMS;
    TAccountMenuEntry NewBozzaEMail;
    TAccountMenuEntry NewBozzaSMS;
    TAccountMenuEntry InoltraEMailAsAttach;
    TAccountMenuEntry InoltraFaxByEMail;
    TAccountMenuEntry InoltraSMSByEMail;
    TAccountMenuEntry Rispondi;
    TAccountMenuEntry RispondiATutti;
    TAccountMenuEntry Inoltra;
};

// The account menus of one opening. Without an account folder the folder's lists are empty: the
// "Nuovo" and forward items then carry Tag 0 (their commands ask for an account folder), and the
// reply items still offer the current e-mail's own account.
[[nodiscard]] TAccountMenus BuildAccountMenus(const TAccountMenuInput& input);

// The user's rights as the menus need them: none when folder rights are not in force (everything
// may be created); otherwise the record of the account folder's outbox, null when the user has none.
struct TComposeRights {
    bool InForce = false;
    const TArPermessiCartelleEle* Outbox = nullptr;
};

// Reads the accounts of the menus: the "from draft" lists, the accounts of `accountFolder` (0 or
// less: none) and, for a current e-mail (`currentKind` 'P') of account `currentAccount`, that
// account's row when it lies in another folder. Read for the current user.
[[nodiscard]] TAccountMenuInput ReadAccountMenuInput(TMySQLClient* conn, std::int32_t accountFolder,
                                                     const TComposeRights& rights, char currentKind,
                                                     std::int32_t currentAccount);

// --- Forwards by e-mail ----------------------------------------------------------------------------

// The longest stem a forward's file gets: a subject can be of any length, and a file name of more
// than the file system's limit cannot be created at all.
inline constexpr std::size_t ForwardStemLength = 60;

// The stem of the ".eml" file that carries an e-mail: its subject cut and made safe; "e-mail"
// when the subject is blank.
[[nodiscard]] AnsiString EMailForwardStem(std::string_view subject);
// The stem of the ".tiff" file that carries a fax: "Fax_" + DTRxTx + "_" + MsgFrom + "_" + MsgTo,
// cut and made safe.
[[nodiscard]] AnsiString FaxForwardStem(const TBFSMsg& fax);
// The name tried at `attempt` (0 first): the stem, then the stem followed by "(2)", by "(2)(3)" and
// so on, then `extension`.
[[nodiscard]] AnsiString ForwardFileName(std::string_view stem, int attempt, std::string_view extension);

// Writes `bytes` into a new file of `folder` named by ForwardFileName (the first name not taken,
// created exclusively) and lists it among the temporary files. Raises EOrvanto naming the file when
// the folder refuses it or the bytes cannot be written.
std::filesystem::path WriteForwardFile(const std::filesystem::path& folder, std::string_view stem,
                                       std::string_view extension, std::string_view bytes);

// The attachment entry of such a file: a file on disk that the editor deletes after use.
[[nodiscard]] TAttachListEle ForwardAttachment(const std::filesystem::path& file, std::size_t size);

// "Fax del <DTRxTx> da <MsgFrom> per <MsgTo>" / "SMS del ..." of the message passed on.
[[nodiscard]] AnsiString FaxByEMailSubject(const TBFSMsg& fax);
[[nodiscard]] AnsiString SmsByEMailSubject(const TBFSMsg& sms);
// The plain body that passes an SMS on: its text between two lines of 43 hyphens, the text ending
// with CR LF.
[[nodiscard]] AnsiString SmsByEMailBody(std::string_view text);

// The whole fax of `fax` (cover, document and attached documents, each page turned as stored) as
// one TIFF. False with the text to show: the join's own, "Impossibile allegare il fax selezionato"
// when the pages cannot be written, "Fax vuoto!" when they make nothing.
[[nodiscard]] bool FaxForwardTIFF(TMySQLClient* conn, const TBFSMsg& fax, std::string& bytes, AnsiString& errorText);

// --- Drafts ----------------------------------------------------------------------------------------

// Why a new draft may not go into the selected node of kind `nodeKind` named `nodeText`: an
// account folder or an outbox, or a folder the user may not create messages in. Nothing when it may.
[[nodiscard]] std::optional<AnsiString> NewDraftRefusal(char nodeKind, std::string_view nodeText, bool mayCreate);

// "SELECT IDCartella FROM IndirizziEMail WHERE ID = ..." and its outbox: 0 when either is missing.
[[nodiscard]] std::int32_t EMailAccountOutbox(TMySQLClient* conn, std::int32_t accountID);

// --- The editor's close report ------------------------------------------------------------------------

// What the main window is at when a report comes.
struct TEditorCloseContext {
    TStartMode StartMode = TStartMode::Normal;
    bool LumaqActive = false;
    AnsiString StartIDDB;       // the start request's case values
    AnsiString StartIDPra;
    std::int32_t SelectedFolder = 0;  // the folder of the tree's selected node
};

// What the main window does with it.
struct TEditorCloseActions {
    // Link the message to a case after setting its case values to these.
    bool Link = false;
    AnsiString LinkIDDB;
    AnsiString LinkIDPra;
    // Have the server send the account's outbox and keep the recipients among the sent addresses.
    bool Send = false;
    std::int32_t SendAccount = 0;
    std::vector<AnsiString> SentAddresses;   // MsgTo, MsgCc, MsgBCc
    bool ClearStatus = false;
    // Load the list of ListFolder positioned on ShowMsgID.
    bool LoadList = false;
    std::int32_t ListFolder = 0;
    std::int32_t ShowMsgID = 0;
    // Delete the record's files lent for this message only (inside the private temporary folder).
    bool DeleteLentFiles = false;
    // The program ends with its one task.
    bool CloseMain = false;
};

[[nodiscard]] TEditorCloseActions EditorCloseActions(const orv::services::TEditorCloseReport& report,
                                                     const TEditorCloseContext& context);

} // namespace orv::mainwin
