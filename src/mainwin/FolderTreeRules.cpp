/*
 * Holds the rules behind the folder tree's commands: which menu items a node enables, where a drop
 * may land, and what must be asked or checked before folders are deleted. The menu rules work on
 * values passed in, while the rest read the database through the given connection. Deletion spans
 * several calls: the direct sub-folders and the questions are read without locks, so the deletion
 * itself compares the agreed list with the tables again under locks. For a whole subtree there is
 * a separate search for an outbox that still holds messages.
 */
#include "FolderTreeRules.h"

#include "Accounts.h"
#include "FolderTree.h"
#include "Folders.h"
#include "MessageRow.h"
#include "MySqlLayer.h"
#include "SqlLiterals.h"

#include <set>

namespace orv::mainwin {

namespace {

bool isStandardSubFolder(char kind) noexcept
{
    return kind == FolderKindInbox || kind == FolderKindOutbox || kind == FolderKindSent || kind == FolderKindTrash;
}

AnsiString quoted(const AnsiString& text)
{
    return "\"" + text + "\"";
}

// Asks at most one question per folder, naming a single user even when several have it as their
// manual routing folder.
std::optional<AnsiString> manualRoutingQuestion(TMySQLClient* conn, std::int32_t id)
{
    const auto rows = BXMySQLQuery(conn, "SELECT ID, Nome FROM Utenti WHERE IDCartellaRecvd = " + sqlInt(id),
                                   KeepResult::Yes);
    if (!rows || rows->eof())
        return std::nullopt;
    return "Questa cartella o una delle sue sottocartelle è impostata come la cartella di instradamento manuale "
           "per l'utente " + quoted(FieldAsString(rows, "Nome")) + ".\r\nEliminare comunque questa cartella?";
}

std::optional<AnsiString> routingRuleQuestion(TMySQLClient* conn, std::int32_t id)
{
    const auto rows = BXMySQLQuery(
        conn, "SELECT TipoAccount, IDAccount, IDCartellaOrig FROM Instradamenti WHERE IDCartella = " + sqlInt(id),
        KeepResult::Yes);
    if (!rows || rows->eof())
        return std::nullopt;
    // The account takes precedence; the origin folder is looked at only when the rule has no
    // account id. If the chosen one yields no description or path, place stays empty and no
    // question is asked, as the text would have nothing to point to.
    AnsiString place;
    if (const int account = FieldAsInteger(rows, "IDAccount"); account > 0) {
        if (const AnsiString d = GetAccountDescription(conn, FieldAsChar(rows, "TipoAccount"), account, WithFolder::Yes);
            !d.empty())
            place = "nell'account " + quoted(d);
    } else if (const int origin = FieldAsInteger(rows, "IDCartellaOrig"); origin > 0) {
        if (const AnsiString path = GetFolderPath(conn, origin); !path.empty())
            place = "nella cartella " + quoted(path);
    }
    if (place.empty())
        return std::nullopt;
    return "E' presente una regola di instradamento che punta a questa cartella o ad una delle sue sottocartelle " +
           place + ".\r\nSe si prosegue nella eliminazione tale regola di instradamento sarà anch'essa eliminata."
                   "\r\nEliminare comunque questa cartella?";
}

std::optional<AnsiString> autoReplyQuestion(TMySQLClient* conn, std::int32_t id)
{
    const auto rows = BXMySQLQuery(conn, "SELECT TipoAccount, IDAccount FROM AutoResponses WHERE IDCartellaSent = " +
                                             sqlInt(id),
                                   KeepResult::Yes);
    if (!rows || rows->eof())
        return std::nullopt;
    // A reply rule is reported only through its account, so one without an account id or
    // description raises no question.
    const int account = FieldAsInteger(rows, "IDAccount");
    if (account <= 0)
        return std::nullopt;
    const AnsiString d = GetAccountDescription(conn, FieldAsChar(rows, "TipoAccount"), account, WithFolder::Yes);
    if (d.empty())
        return std::nullopt;
    return "E' presente una regola di risposta/inoltro automatico che punta a questa cartella o ad una delle sue "
           "sottocartelle nell'account " + quoted(d) + ".\r\nEliminare comunque questa cartella?";
}

} // namespace

std::vector<TItemState> FolderNodeCommandStates(const TFolderNodeInput& in)
{
    std::vector<TItemState> out;
    // The list may name an item twice, as the trash item below and the properties item of virtual
    // folders show. Entries must be applied in order, so that the later value wins.
    const auto set = [&out](const char* item, bool enabled) { out.push_back({item, std::nullopt, enabled}); };
    out.push_back({"popmnTreeSvuotaCestino", false, std::nullopt});
    if (!in.HasNode) {
        for (const char* item : {"mnvcFileImportEMail", "mnvcFileImportFax", "popmnTreeNuovaSottocartella",
                                 "popmnTreeVaria", "popmnTreeElimina", "popmnTreeProperties"})
            set(item, false);
        return out;
    }

    // With permissions not in force these stay true, and the node's kind alone limits the
    // commands.
    bool importEMail = true;
    bool create = true;
    bool modify = true;
    bool remove = true;
    if (in.PermsInForce) {
        importEMail = false;
        // Under permissions, e-mail import needs the right to create in the node's e-mail account
        // ('P'), and is considered only for user folders and the four standard ones. Other kinds
        // keep it false.
        if (in.Kind == FolderKindUser || isStandardSubFolder(in.Kind)) {
            TArPermessiAccountEle account;
            CalcolaPermessiAccount(in.NodePerms, "P", in.DefaultAccount, account);
            importEMail = account.Creazione;
        }
        // A missing folder record is read as a default-constructed one. It is a named local
        // because the reference below may bind to it and is used after that line.
        const TArPermessiCartelleEle none;
        const TArPermessiCartelleEle& record = in.FolderRecord ? *in.FolderRecord : none;
        create = record.Creazione;
        modify = record.Modifica;
        // Under permissions a top-level folder cannot be deleted even by a user whose record
        // grants deletion.
        remove = record.Eliminazione && !in.TopLevel;
    }

    set("popmnTreeProperties", in.Kind == FolderKindAccount ? in.AccountsWindow : in.FolderRulesWindow);
    set("popmnTreeCercaMsg", in.SearchWindow);
    set("popmnTreeScanVirus", in.ScanWindow);
    // Sets the items that vary by kind. An import argument left empty adds no entry, so that item
    // keeps its present state, unlike false, which disables it.
    const auto kindRow = [&](std::optional<bool> importMail, std::optional<bool> importFax, bool sub, bool edit,
                             bool del) {
        if (importMail)
            set("mnvcFileImportEMail", *importMail);
        if (importFax)
            set("mnvcFileImportFax", *importFax);
        set("popmnTreeNuovaSottocartella", sub);
        set("popmnTreeVaria", edit);
        set("popmnTreeElimina", del);
    };
    switch (in.Kind) {
    case FolderKindAccount:
        kindRow(false, false, create, modify, remove);
        break;
    case FolderKindInbox:
    case FolderKindOutbox:
    case FolderKindSent:
    case FolderKindTrash:
        kindRow(importEMail, in.IsAdmin, false, false, false);
        if (in.Kind == FolderKindTrash) {
            // Emptying needs the deletion right and, in the same record, an empty Accounts list; a
            // record that grants deletion but lists one account gives false. A missing record also
            // gives false while permissions are in force.
            const bool mayEmpty = !in.PermsInForce ||
                                  (in.FolderRecord && in.FolderRecord->Eliminazione && in.FolderRecord->Accounts.empty());
            out.push_back({"popmnTreeSvuotaCestino", mayEmpty, std::nullopt});
        }
        break;
    // Properties and virus scan were already set from the window flags above, so the false entries
    // must follow them to prevail.
    case NodeKindCase:
        kindRow(std::nullopt, std::nullopt, false, false, false);
        set("popmnTreeProperties", false);
        set("popmnTreeScanVirus", false);
        break;
    case FolderKindVirtual:
        kindRow(false, false, false, modify, remove);
        set("popmnTreeProperties", false);
        set("popmnTreeScanVirus", false);
        break;
    default:
        kindRow(importEMail, in.IsAdmin, create, modify, remove);
        break;
    }
    return out;
}

std::vector<TFolderMenuTwin> FolderMenuTwins()
{
    // A null second name marks a main-menu item without a twin in the tree's pop-up menu, so it
    // must be tested before being used as a string.
    return {{"mnvcCartelleNuova", nullptr},
            {"mnvcCartelleNuovaSotto", "popmnTreeNuovaSottocartella"},
            {"mnvcCartelleVaria", "popmnTreeVaria"},
            {"mnvcCartelleElimina", "popmnTreeElimina"},
            {"mnvcCartelleDeleteSubTree", nullptr},
            {"mnvcCartelleProperties", "popmnTreeProperties"},
            {"mnvcCartelleSvuotaCestino", "popmnTreeSvuotaCestino"},
            {"mnvcCartelleAggiorna", nullptr}};
}

bool DropAccepted(std::int32_t source, std::int32_t dropFolder, char dropKind) noexcept
{
    return dropFolder > 0 && source != dropFolder && dropKind != FolderKindAccount && dropKind != FolderKindVirtual &&
           dropKind != NodeKindCase;
}

std::optional<char> StoredFolderKind(TMySQLClient* conn, std::int32_t folderID)
{
    // The empty result covers both an id that names no folder and a row that is not found.
    if (folderID <= 0)
        return std::nullopt;
    const auto rows =
        BXMySQLQuery(conn, "SELECT Tipo FROM Cartelle WHERE ID = " + sqlInt(folderID), KeepResult::Yes);
    if (!rows || rows->eof())
        return std::nullopt;
    return FieldAsChar(rows, "Tipo");
}

std::vector<AnsiString> FolderDeleteQuestions(TMySQLClient* conn, std::int32_t folderID,
                                              const std::vector<std::int32_t>& subFolders)
{
    // Questions are grouped by check, then by folder with the parent first. For folder 5 with
    // sub-folders 7 and 8, manual routing is asked about 5, 7 and 8 before any routing rule,
    // giving nine questions at most.
    std::vector<std::int32_t> ids{folderID};
    ids.insert(ids.end(), subFolders.begin(), subFolders.end());
    std::vector<AnsiString> out;
    for (const auto check : {manualRoutingQuestion, routingRuleQuestion, autoReplyQuestion})
        for (const std::int32_t id : ids)
            if (auto question = check(conn, id))
                out.push_back(std::move(*question));
    return out;
}

std::vector<std::int32_t> DirectSubFolders(TMySQLClient* conn, std::int32_t folderID)
{
    std::vector<std::int32_t> out;
    const auto rows = BXMySQLQuery(conn, "SELECT ID FROM Cartelle WHERE IDParent = " + sqlInt(folderID), KeepResult::Yes);
    for (; rows && !rows->eof(); rows->next())
        out.push_back(FieldAsInteger(rows, "ID"));
    return out;
}

// Returns Gone or Changed before anything is deleted. While LOCK TABLES holds, MySQL refuses this
// connection any table not named in the statement, so a query added here or within DeleteFolder
// needs its table in that list. Messaggi is locked for reading, so it cannot be written here.
TFolderDeletion DeleteFolderAndSubFolders(TMySQLClient* conn, std::int32_t folderID,
                                          const std::vector<std::int32_t>& subFolders)
{
    // Under the table locks of moves and copies, taken at once, with the deletions undone together
    // on a failure: no sub-folder is created and no message filed in these folders between the
    // look below and the deletion.
    TMySQLTableLocks locks(conn, AnsiString("LOCK TABLES Cartelle WRITE, Messaggi READ, MsgVirtualFolders WRITE, ") +
                                     FolderReferenceTables,
                           TLockedWrites::AllOrNothing);
    const AnsiString id = sqlInt(folderID);
    if (CountRows(conn, "SELECT ID FROM Cartelle WHERE ID = " + id) != 1)
        return TFolderDeletion::Gone;
    std::vector<std::int32_t> all{folderID};
    all.insert(all.end(), subFolders.begin(), subFolders.end());
    const AnsiString in = sqlIdList(all);
    // What the user agreed to delete must be all there is: the sub-folders asked about and nothing
    // below them, no message filed there since.
    std::set<std::int32_t> children;
    // One query fetches the children of the folder and of its sub-folders. With folder 5 and
    // agreed sub-folders 7 and 8, a row whose parent is 7 lies a level too deep and ends in
    // Changed at once.
    const auto rows = BXMySQLQuery(conn, "SELECT ID, IDParent FROM Cartelle WHERE IDParent IN " + in, KeepResult::Yes);
    for (; rows && !rows->eof(); rows->next()) {
        if (FieldAsInteger(rows, "IDParent") != folderID)
            return TFolderDeletion::Changed;
        children.insert(FieldAsInteger(rows, "ID"));
    }
    // Comparing sets ignores order and repeats but catches both directions: a new child 9 of
    // folder 5 and a vanished child 8 each give Changed.
    if (children != std::set<std::int32_t>(subFolders.begin(), subFolders.end()))
        return TFolderDeletion::Changed;
    if (CountRows(conn, "SELECT ID FROM Messaggi WHERE IDCartella IN " + in + " LIMIT 1") > 0)
        return TFolderDeletion::Changed;
    // Sub-folders go before their parent, so no deletion step leaves a row whose IDParent names a
    // folder already removed.
    for (const std::int32_t sub : subFolders)
        DeleteFolder(conn, sub);
    DeleteFolder(conn, folderID);
    // Reached only when every deletion has returned normally; an exception leaves the function
    // before it.
    locks.release();
    return TFolderDeletion::Deleted;
}

std::optional<std::int32_t> BusyOutboxBelow(TMySQLClient* conn, std::int32_t folderID)
{
    // Walks the tree with an explicit stack, one query per folder. The starting folder is not
    // tested itself, only what lies below it.
    std::set<std::int32_t> met{folderID};
    std::vector<std::int32_t> pending{folderID};
    while (!pending.empty()) {
        const std::int32_t parent = pending.back();
        pending.pop_back();
        const auto rows =
            BXMySQLQuery(conn, "SELECT ID, Tipo FROM Cartelle WHERE IDParent = " + sqlInt(parent), KeepResult::Yes);
        for (; rows && !rows->eof(); rows->next()) {
            const std::int32_t id = FieldAsInteger(rows, "ID");
            // A folder already met is skipped, so a loop in IDParent, such as 5 above 7 and 7
            // above 5, still ends.
            if (!met.insert(id).second)
                continue;
            if (FieldAsChar(rows, "Tipo") == FolderKindOutbox &&
                orv::store::folderHoldsMessages(conn, id))
                return id;
            // An outbox without messages is also queued, since a busy one could lie beneath it.
            pending.push_back(id);
        }
    }
    return std::nullopt;
}

AnsiString BusyOutboxText(const AnsiString& outboxPath)
{
    // Expects the path already resolved, as BusyOutboxBelow yields just the id.
    return "Impossibile eliminare il sottoalbero: la cartella " + quoted(outboxPath) +
           " contiene messaggi in uscita che il server potrebbe stare inviando.";
}

} // namespace orv::mainwin
