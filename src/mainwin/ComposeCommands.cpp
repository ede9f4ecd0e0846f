/*
 * Works out what the compose commands offer and prepares what they need. Account lists and rights
 * are first read from the database into a TAccountMenuInput, and the menus are then computed from
 * that input alone, without a connection. For a forward, a stem built from the message names a
 * temporary file, which is written, registered and described as an attachment. When an editor
 * closes, its report and the window's context are turned into a set of actions that the caller
 * carries out.
 */
#include "ComposeCommands.h"

#include "Accounts.h"
#include "CurrentUser.h"
#include "FaxPageOps.h"
#include "FileHelpers.h"
#include "FolderTree.h"
#include "Folders.h"
#include "LocalSettings.h"
#include "MimeFiles.h"
#include "MySqlLayer.h"
#include "SqlLiterals.h"
#include "TextChars.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace orv::mainwin {

namespace fs = std::filesystem;
using orv::chars::trim;

namespace {

// --- Menus ----------------------------------------------------------------------------------------

// An item of a kind's "Nuovo" menu or of a "from draft" menu: none gives the item itself with Tag 0;
// one account the item itself with its id; several, one sub-item each.
TAccountMenuEntry accountItem(const std::vector<TMenuAccount>& accounts, bool runsWithoutAccount)
{
    TAccountMenuEntry e;
    if (accounts.empty()) {
        // Without accounts the draft items pass false and do not run, while the "Nuovo" items pass
        // true and still run.
        e.Runs = runsWithoutAccount;
        return e;
    }
    e.Runs = true;
    if (accounts.size() == 1) {
        e.Tag = accounts.front().ID;
        e.Enabled = accounts.front().CanCreate;
        return e;
    }
    for (const TMenuAccount& a : accounts)
        e.Items.push_back({a.Caption, a.ID, a.CanCreate, false, true, {}});
    return e;
}

// CopyMenuItems: the target takes the source's Tag, enabled state and check mark, or a copy of each
// of its sub-items; it runs its own command in either case.
void copyItems(TAccountMenuEntry& target, const TAccountMenuEntry& source)
{
    // Sub-items are cleared first so that a source without any leaves none behind. The caption is
    // not touched: the target keeps its own.
    target.Items.clear();
    target.Runs = true;
    if (source.Items.empty()) {
        target.Tag = source.Tag;
        target.Enabled = source.Enabled;
        target.Checked = source.Checked;
        return;
    }
    target.Tag = 0;
    target.Items = source.Items;
}

// Gives reply, reply to all and forward the same entry, with the message's own account in front
// where it is known. It reads m.NuovoEmail, so that entry must be complete before the call.
void replyItems(TAccountMenus& m, const TAccountMenuInput& in)
{
    if (!in.CurrentIsEMail)
        return;
    TAccountMenuEntry reply;
    const auto own = std::find_if(in.EMail.begin(), in.EMail.end(),
                                  [&](const TMenuAccount& a) { return a.ID == in.CurrentAccount; });
    if (in.CurrentAccount <= 0 || (own == in.EMail.end() && !in.CurrentAccountElsewhere)) {
        // Reached when the message has no account or its account's row is gone: the choice is then
        // that of a new e-mail, without its caption.
        reply = m.NuovoEmail;
        reply.Caption.clear();
    } else if (own == in.EMail.end()) {
        const TMenuAccount& a = *in.CurrentAccountElsewhere;
        reply.Runs = true;
        // The account lies outside the folder's list, so it is put in front and flagged, and the
        // folder's accounts follow unflagged.
        reply.Items.push_back({a.Caption, a.ID, a.CanCreate, true, true, {}});
        for (const TMenuAccount& f : in.EMail)
            reply.Items.push_back({f.Caption, f.ID, f.CanCreate, false, true, {}});
    } else if (in.EMail.size() == 1) {
        reply.Runs = true;
        reply.Tag = own->ID;
        // Unlike the "Nuovo" entry, which is enabled in any case, the reply follows the right on
        // the account.
        reply.Enabled = own->CanCreate;
    } else {
        std::vector<TMenuAccount> accounts = in.EMail;
        // Swaps the current account with the first one rather than shifting the rest: ids 7, 8, 9
        // with 9 current become 9, 8, 7.
        std::swap(accounts.front(), accounts[static_cast<std::size_t>(own - in.EMail.begin())]);
        reply.Runs = true;
        for (const TMenuAccount& a : accounts)
            reply.Items.push_back({a.Caption, a.ID, a.CanCreate, reply.Items.empty(), true, {}});
    }
    m.Rispondi = reply;
    m.RispondiATutti = reply;
    m.Inoltra = reply;
}

// --- Reading ----------------------------------------------------------------------------------------

std::vector<TMenuAccount> draftAccounts(TMySQLClient* conn, char kind)
{
    TAccountListOptions options;
    options.OrderByFolder = true;
    // Because the list is limited to accounts with the create right on the outbox, CanCreate is
    // set to true below without another check.
    options.OnlyWithOutboxCreate = true;
    std::vector<TMenuAccount> out;
    for (const TArAccountEle& a : LeggiAccountTipo(conn, 0, CurrUserID, kind, options))
        out.push_back({a.ID, a.IndirizzoCartella, true});
    return out;
}

bool canCreateFrom(const TComposeRights& rights, char kind, std::int32_t account)
{
    // When rights are not in force, creating is allowed from every account and the outbox record
    // is not looked at.
    if (!rights.InForce)
        return true;
    TArPermessiAccountEle effective;
    CalcolaPermessiAccount(rights.Outbox, std::string_view(&kind, 1), account, effective);
    return effective.Creazione;
}

std::vector<TMenuAccount> folderAccounts(TMySQLClient* conn, std::int32_t folder, char kind,
                                         const TComposeRights& rights)
{
    AnsiString sql;
    switch (kind) {
    case AccountKindEMail:
        // In SQL a NULL DisableSendFetch fails the <> test as well, so such a row is left out of
        // the menu. The ID as last sort key keeps equal addresses in a fixed order.
        sql = "SELECT * FROM IndirizziEMail WHERE IDCartella = " + sqlInt(folder) +
              " AND DisableSendFetch <> 'S' ORDER BY Predefinito DESC, Indirizzo, ID";
        break;
    case AccountKindFax:
        sql = "SELECT * FROM IndirizziFax WHERE IDCartella = " + sqlInt(folder) + " ORDER BY Predefinito DESC, Fax, ID";
        break;
    default:
        sql = "SELECT * FROM IndirizziSMS WHERE IDCartella = " + sqlInt(folder) + " ORDER BY Predefinito DESC, SMS, ID";
        break;
    }
    std::vector<TMenuAccount> out;
    const auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
    // A null result yields an empty list, the same as a folder without accounts.
    for (; res && !res->eof(); res->next()) {
        TMenuAccount a;
        a.ID = FieldAsInteger(res, "ID");
        const AnsiString address = GetAccountAddress(conn, kind, res.get(), WithFolder::No);
        // The trim removes the joining blank when one side is empty: no organisation and number
        // 123 give "123", not " 123".
        a.Caption = kind == AccountKindEMail ? address : trim(FieldAsString(res, "Organization") + " " + address);
        a.CanCreate = canCreateFrom(rights, kind, a.ID);
        out.push_back(std::move(a));
    }
    return out;
}

// The current e-mail's account read from its own row; nothing when it is gone.
std::optional<TMenuAccount> accountElsewhere(TMySQLClient* conn, std::int32_t account, bool rightsInForce)
{
    const auto res =
        BXMySQLQuery(conn, "SELECT * FROM IndirizziEMail WHERE ID = " + sqlInt(account), KeepResult::Yes);
    if (!res || res->eof())
        return std::nullopt;
    TMenuAccount a;
    a.ID = account;
    a.Caption = GetAccountAddress(conn, AccountKindEMail, res.get(), WithFolder::Yes);
    const AnsiString name = FieldAsString(res, "NomeMittente");
    // The quotes are part of the caption, which becomes the quoted sender name, a blank and the
    // address.
    if (FieldAsChar(res, "Interno") == 'I' && !name.empty())
        a.Caption = "\"" + name + "\" " + a.Caption;
    if (rightsInForce) {
        // The account may belong to another folder, so the rights are taken from the outbox of its
        // own folder. If there is no outbox or no permission record, a null record is passed on.
        const std::int32_t outbox = GetSubFolderOfKind(conn, FieldAsInteger(res, "IDCartella"), FolderKindOutbox);
        TArPermessiCartelleEle record;
        const bool has = outbox > 0 && LeggiPermessiCartella(conn, CurrUserID, outbox, WithDescriptions::No, record);
        a.CanCreate = canCreateFrom({true, has ? &record : nullptr}, AccountKindEMail, account);
    }
    return a;
}

// The name `stem` cut to the stem length and made safe.
AnsiString safeStem(std::string_view stem)
{
    return MakeSafeFileName(stem.substr(0, std::min(stem.size(), ForwardStemLength)));
}

// The line set above and below an SMS text when it is forwarded by e-mail.
const AnsiString hyphens(43, '-');

AnsiString passedOnSubject(const char* what, const TBFSMsg& msg)
{
    return what + msg.DTRxTx + " da " + msg.MsgFrom + " per " + msg.MsgTo;
}

} // namespace

TAccountMenus BuildAccountMenus(const TAccountMenuInput& in)
{
    // The order of the steps matters: the "Nuovo" entries are built and enabled first, because the
    // forwards and replies are copied from them.
    TAccountMenus m;
    m.NewEMailFromBozza = accountItem(in.DraftEMail, false);
    m.NewSMSFromBozza = accountItem(in.DraftSMS, false);
    for (TAccountMenuEntry* e : {&m.NewBozzaEMail, &m.NewBozzaSMS}) {
        e->Runs = true;
        e->Enabled = true;
    }
    m.NuovoEmail = accountItem(in.EMail, true);
    m.NuovoFax = accountItem(in.Fax, true);
    m.NuovoSMS = accountItem(in.SMS, true);
    // The "Nuovo" items and the forwards of a fax or an SMS are enabled whatever the accounts say;
    // a single account's flag decides for the item itself.
    for (TAccountMenuEntry* e : {&m.NuovoEmail, &m.NuovoFax, &m.NuovoSMS})
        if (!e->Enabled)
            e->Enabled = true;
    if (in.CurrentIsEMail)
        copyItems(m.InoltraEMailAsAttach, m.NuovoEmail);
    // Set before the copy because copyItems leaves Enabled alone when the source has sub-items;
    // without this, a folder with several accounts would leave the parent at its default state.
    m.InoltraFaxByEMail.Enabled = true;
    m.InoltraSMSByEMail.Enabled = true;
    copyItems(m.InoltraFaxByEMail, m.NuovoEmail);
    copyItems(m.InoltraSMSByEMail, m.NuovoEmail);
    replyItems(m, in);
    return m;
}

TAccountMenuInput ReadAccountMenuInput(TMySQLClient* conn, std::int32_t accountFolder, const TComposeRights& rights,
                                       char currentKind, std::int32_t currentAccount)
{
    TAccountMenuInput in;
    in.DraftEMail = draftAccounts(conn, AccountKindEMail);
    in.DraftSMS = draftAccounts(conn, AccountKindSMS);
    // Without an account folder the three lists stay empty, but the draft lists above do not
    // depend on it.
    if (accountFolder > 0) {
        in.EMail = folderAccounts(conn, accountFolder, AccountKindEMail, rights);
        in.Fax = folderAccounts(conn, accountFolder, AccountKindFax, rights);
        in.SMS = folderAccounts(conn, accountFolder, AccountKindSMS, rights);
    }
    in.CurrentIsEMail = currentKind == 'P';
    // Account ids come from a separate table for each kind, so the id of a fax or SMS is dropped
    // here rather than looked up among the e-mail accounts.
    in.CurrentAccount = in.CurrentIsEMail ? currentAccount : 0;
    // An account of this same folder can end up here too: one with DisableSendFetch 'S' is missing
    // from in.EMail and is then read from its own row.
    if (in.CurrentAccount > 0 &&
        std::none_of(in.EMail.begin(), in.EMail.end(), [&](const TMenuAccount& a) { return a.ID == currentAccount; }))
        in.CurrentAccountElsewhere = accountElsewhere(conn, currentAccount, rights.InForce);
    return in;
}

// --- Forwards ---------------------------------------------------------------------------------------

AnsiString EMailForwardStem(std::string_view subject)
{
    const AnsiString trimmed = trim(subject);
    // A subject that is empty or only blanks still gives a usable file name.
    return trimmed.empty() ? AnsiString("e-mail") : safeStem(trimmed);
}

AnsiString FaxForwardStem(const TBFSMsg& fax)
{
    return safeStem("Fax_" + fax.DTRxTx + "_" + fax.MsgFrom + "_" + fax.MsgTo);
}

AnsiString ForwardFileName(std::string_view stem, int attempt, std::string_view extension)
{
    // The suffixes add up: attempt 0 gives "stem.ext", attempt 1 "stem(2).ext", attempt 2
    // "stem(2)(3).ext". At attempt 49 they take 188 characters, which the cut of the stem has to
    // leave room for.
    AnsiString name(stem);
    for (int n = 2; n <= attempt + 1; ++n)
        name += "(" + std::to_string(n) + ")";
    return name + AnsiString(extension);
}

fs::path WriteForwardFile(const fs::path& folder, std::string_view stem, std::string_view extension,
                          std::string_view bytes)
{
    // Each try makes the name longer; a folder holding this many forwards of one message is left
    // alone rather than filled further.
    constexpr int maxAttempts = 50;
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        const AnsiString name = ForwardFileName(stem, attempt, extension);
        const fs::path file = folder / orv::mime::PathFromAnsi(name);
        // The name is claimed by creating the file, not by checking first whether it exists. Only
        // EEXIST leads to the next name; any other error ends the search at once.
        const int error = CreateFileExclusive(file);
        if (error == EEXIST)
            continue;
        if (error != 0)
            throw EOrvanto("Impossibile creare il file temporaneo \"" + name + "\".\n" + std::strerror(error));
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing before the test flushes the buffer, so a disk that fills up at the last moment
        // is noticed too.
        out.close();
        if (!out) {
            // With an error code the removal cannot throw and hide the write error reported next.
            std::error_code ec;
            fs::remove(file, ec);
            throw EOrvanto("Impossibile scrivere il file temporaneo \"" + name + "\".");
        }
        // Registered only once the content is complete; a failed write has already removed its own
        // file.
        AddTempFile(file);
        return file;
    }
    throw EOrvanto("Impossibile creare il file temporaneo \"" + ForwardFileName(stem, 0, extension) +
                   "\": troppi file con lo stesso nome.");
}

TAttachListEle ForwardAttachment(const fs::path& file, std::size_t size)
{
    TAttachListEle a;
    a.SourcePath = orv::mime::AnsiFromPath(file);
    // The attachment is named after the file on disk, so it carries any "(2)" added to avoid a
    // clash.
    a.FileName = orv::mime::AnsiFromPath(file.filename());
    // Sizes beyond 32 bits are capped instead of wrapping to a negative number: 3,000,000,000
    // becomes 2,147,483,647.
    a.Size = static_cast<std::int32_t>(std::min<std::size_t>(size, INT32_MAX));
    a.PartIndex = -1;
    a.DeleteAfterUse = true;
    return a;
}

AnsiString FaxByEMailSubject(const TBFSMsg& fax) { return passedOnSubject("Fax del ", fax); }

AnsiString SmsByEMailSubject(const TBFSMsg& sms) { return passedOnSubject("SMS del ", sms); }

AnsiString SmsByEMailBody(std::string_view text)
{
    AnsiString body = hyphens + "\r\n" + AnsiString(text);
    // Keeps the closing hyphens on a line of their own without adding an empty line to a text that
    // already ends in a line break. An empty text gives one empty line between the two rows.
    if (!text.ends_with("\r\n"))
        body += "\r\n";
    return body + hyphens;
}

bool FaxForwardTIFF(TMySQLClient* conn, const TBFSMsg& fax, std::string& bytes, AnsiString& errorText)
{
    if (!orv::fax::WholeFaxTIFFData(conn, fax, errorText, bytes, "Impossibile allegare il fax selezionato"))
        return false;
    // A successful read that yields no bytes counts as a failure, so an empty attachment is not
    // produced.
    if (bytes.empty()) {
        errorText = "Fax vuoto!";
        return false;
    }
    return true;
}

// --- Drafts ------------------------------------------------------------------------------------------

std::optional<AnsiString> NewDraftRefusal(char nodeKind, std::string_view nodeText, bool mayCreate)
{
    // The closing quote and the full stop are part of the name, so the messages below end with it.
    const AnsiString name = "\"" + trim(nodeText) + "\".";
    if (nodeKind == FolderKindAccount)
        return "Selezionare una sottocartella di " + name;
    // Virtual folders and the case node list messages kept elsewhere: a draft stored there would
    // show nowhere.
    if (nodeKind == FolderKindOutbox || nodeKind == FolderKindVirtual || nodeKind == NodeKindCase)
        return "Selezionare una cartella differente da " + name;
    // Tested last: for an unsuitable node the user is told to pick another folder, whatever the
    // rights are.
    if (!mayCreate)
        return AnsiString("Non si dispone del diritto di creazione nella cartella selezionata.");
    return std::nullopt;
}

std::int32_t EMailAccountOutbox(TMySQLClient* conn, std::int32_t accountID)
{
    const auto res = BXMySQLQuery(conn, "SELECT IDCartella FROM IndirizziEMail WHERE ID = " + sqlInt(accountID),
                                  KeepResult::Yes);
    if (!res || res->eof())
        return 0;
    const std::int32_t outbox = GetSubFolderOfKind(conn, FieldAsInteger(res, "IDCartella"), FolderKindOutbox);
    // A missing account, a missing outbox and a negative answer all come back as 0, so callers
    // have one value to test.
    return outbox > 0 ? outbox : 0;
}

// --- Close report ---------------------------------------------------------------------------------------

TEditorCloseActions EditorCloseActions(const orv::services::TEditorCloseReport& r, const TEditorCloseContext& c)
{
    TEditorCloseActions a;
    // The message the list should show after reloading; while it is 0, an editor that was not just
    // reading causes no reload.
    std::int32_t show = 0;
    if (!r.RecordOnly && r.EditKind != 5 && r.ModalResult == 1) {
        if (c.StartMode == TStartMode::NewEMail && c.LumaqActive && !trim(c.StartIDDB).empty() &&
            trim(r.Msg.LumaqIDLQ).empty()) {
            // A link is asked for only while the message has no LumaqIDLQ yet. In NewEMail mode
            // the case comes from the start parameters, in Normal mode from the report.
            a.Link = true;
            a.LinkIDDB = c.StartIDDB;
            a.LinkIDPra = c.StartIDPra;
        } else if (c.StartMode == TStartMode::Normal && r.EditKind >= 1 && r.EditKind <= 4 && c.LumaqActive &&
                   trim(r.Msg.LumaqIDLQ).empty()) {
            a.Link = true;
            a.LinkIDDB = r.CaseIDDB;
            a.LinkIDPra = r.CaseIDPra;
        }
        show = r.Msg.ID;
        // A message still InElaborazione is shown in the list but not sent, and its addresses are
        // not passed on.
        if (!r.Msg.InElaborazione) {
            a.ClearStatus = true;
            a.Send = true;
            a.SendAccount = r.Msg.IDAccount;
            a.SentAddresses = {r.Msg.MsgTo, r.Msg.MsgCc, r.Msg.MsgBCc};
        }
    }
    if (!r.RecordOnly) {
        a.ClearStatus = true;
        if (!r.Reading) {
            // For kind 5 the message is shown whatever ModalResult says, since the block above
            // skips that kind.
            if (r.EditKind == 5)
                show = r.Msg.ID;
            a.DeleteLentFiles = r.EditKind == 1 || r.EditKind == 8 || r.EditKind == 9;
            // Closed without confirming but saved earlier: the stored message is still shown. With
            // ModalResult 2, Saved true and ID 40, the list reloads on 40 if the report's folder
            // is selected.
            if (r.ModalResult != 1 && r.Saved)
                show = r.Msg.ID;
            if (show > 0 && c.SelectedFolder == r.FolderID) {
                a.LoadList = true;
                a.ListFolder = r.FolderID;
                a.ShowMsgID = show;
            }
        } else if (c.SelectedFolder == r.FolderID && (r.ModalResult == 1 || r.Saved)) {
            a.LoadList = true;
            a.ListFolder = r.FolderID;
            // A reading editor reports the message through MsgID, so neither Msg.ID nor the value
            // in show is used.
            a.ShowMsgID = r.MsgID;
        }
    }
    // Applies to RecordOnly reports too, for which this is the one action that can be set.
    a.CloseMain = c.StartMode != TStartMode::Normal;
    return a;
}

} // namespace orv::mainwin
