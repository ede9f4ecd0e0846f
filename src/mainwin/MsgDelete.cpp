/*
 * Deletes a message through the server or directly over the database connection, then removes from
 * the register a case document that no message links to any more. Both paths keep one order: read
 * the message's link while the message still exists, delete, count the messages that still carry
 * the link, and drop the document at zero. A failure in the register comes back as a notice and
 * does not undo the deletion. The guard shares one process-wide flag; the delete functions do not
 * consult it, so holding it is up to their caller.
 */
#include "MsgDelete.h"

#include "AppServices.h"
#include "ICaseFileLink.h"
#include "FolderTree.h"
#include "MessageRow.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "ServerConnection.h"
#include "ServerRecords.h"

#include <string>

namespace orv::mainwin {

namespace {

bool operationRunning = false;

AnsiString readLumaqLink(TMySQLClient* conn, std::int32_t msgID)
{
    return orv::store::messageCaseLink(conn, msgID);
}

// Whether the case document of `link` has lost its last message.
bool linkUnused(TMySQLClient* conn, const AnsiString& link)
{
    // An empty link is answered before the count, so a message without a case document costs no
    // query. The answer means something only after the deletion: earlier, the message itself would
    // still be counted.
    return !link.empty() && orv::store::countCaseLinkedMessages(conn, link) == 0;
}

// Removes the case document of `link` from the register. A failure is told; the message is gone
// whatever the register says.
void dropLumaqDoc(const AnsiString& link, const TLumaqArchives& archives, const AnsiString& parentHwnd,
                  TUserNotices& notices)
{
    if (archives.empty())
        return;
    orv::services::ICaseFileLink* lumaq = orv::services::appServices().CaseFileLink;
    AnsiString iddb;
    AnsiString dcmid;
    // Without the service, or with a link that does not split into its two identifiers, nothing is
    // removed and no notice is given.
    if (!lumaq || !lumaq->SplitDocLinkID(link, iddb, dcmid))
        return;
    AnsiString error;
    if (!lumaq->DeleteDCMRec(iddb, dcmid, archives.Paths, archives.IDs, parentHwnd, error) && !error.empty())
        notices.push_back({error, MsgBoxFlags::Error});
}

} // namespace

TMsgOperationGuard::TMsgOperationGuard() noexcept
{
    // A guard made while another holds the flag keeps m_taken false, so its destructor leaves the
    // flag to the holder.
    if (!operationRunning) {
        operationRunning = true;
        m_taken = true;
    }
}

TMsgOperationGuard::~TMsgOperationGuard()
{
    if (m_taken)
        operationRunning = false;
}

bool TMsgOperationGuard::running() noexcept { return operationRunning; }

TLumaqArchives ReadLumaqArchives()
{
    TLumaqArchives out;
    orv::services::ICaseFileLink* lumaq = orv::services::appServices().CaseFileLink;
    if (!lumaq)
        return out;
    std::vector<AnsiString> docFolders;
    std::vector<AnsiString> rejected;
    std::vector<AnsiString> reasons;
    // Only the paths and IDs are kept, as DeleteDCMRec needs both; the other three lists are
    // dropped here.
    lumaq->GetArchiviList(out.Paths, docFolders, out.IDs, rejected, reasons);
    return out;
}

TToldResult DeleteMsgViaServer(TMySQLClient* conn, TSrvConnection& srv, std::int32_t msgID, char folderKind,
                               const TLumaqArchives& archives, bool definitive, std::int32_t receivingFolder,
                               const AnsiString& parentHwnd, int timeoutMs)
{
    TToldResult result;
    // Only a message removed for good can take the last link to its case document with it.
    AnsiString link;
    // A move with receivingFolder 12 and definitive false leaves the link empty, which later skips
    // the count and the register. The link must be read before the request, because an answer of
    // Ok means the message may be gone.
    if (!archives.empty() && (definitive || receivingFolder == 0))
        link = readLumaqLink(conn, msgID);

    TSrvRequest request("MSGDELETE");
    request.setParam(1, msgID);
    // The cast keeps the kind's code non-negative even where char is signed.
    request.setParam(2, static_cast<unsigned char>(folderKind));
    request.setParam(3, receivingFolder);
    request.setParam(4, definitive ? 1 : 0);
    const auto waited = srv.SendAndWait(orv::srv::CodeMsgDelete, request, {}, timeoutMs,
                                        "Errore di timeout: il server non risponde.");
    if (waited == TSrvConnection::WaitResult::Error) {
        // The server's statement that another workstation's hold turned away wrote nothing: told
        // as every change so refused is, not as the server's technical text.
        const AnsiString& text = srv.replyFlags(orv::srv::CodeMsgDelete).errorText;
        result.Notices.push_back({IsRefusedChangeText(text) ? AnsiString(ModificaNonFatta) : text, MsgBoxFlags::Error});
        return result;
    }
    // Any other outcome leaves Done false without a notice, so empty Notices alone do not mean
    // success.
    if (waited != TSrvConnection::WaitResult::Ok)
        return result;
    result.Done = true;
    if (linkUnused(conn, link))
        dropLumaqDoc(link, archives, parentHwnd, result.Notices);
    return result;
}

TUserNotices DeleteMsgLocally(TMySQLClient* conn, std::int32_t msgID, bool readLink, const AnsiString& parentHwnd)
{
    TUserNotices notices;
    const AnsiString link = readLink ? readLumaqLink(conn, msgID) : AnsiString();
    DeleteMail(conn, msgID);
    // The archives are read only once the link has proved unused, so most of the work is skipped
    // when readLink is false or another message keeps the link.
    if (linkUnused(conn, link))
        dropLumaqDoc(link, ReadLumaqArchives(), parentHwnd, notices);
    return notices;
}

void BroadcastMsg(TSrvConnection& srv, std::int32_t msgID)
{
    TSrvRequest request("BROADCAST");
    request.setParam(1, msgID);
    srv.InviaRichiesta(request);
}

AnsiString DeleteQuestionText(char folderKind, std::size_t count, bool definitive, bool noTrash, std::int32_t trashID)
{
    const std::string n = std::to_string(count);
    // Answered before the other flags are looked at: only references go, so no wording about a
    // final deletion applies.
    if (folderKind == FolderKindVirtual) {
        if (count == 1)
            return "Confermare eliminazione del messaggio selezionato dalla cartella virtuale?\r\n"
                   "(Verrà comunque rimosso solo il riferimento al messaggio)";
        return "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione dei " + n +
               " messaggi selezionati dalla cartella virtuale?\r\n"
               "(Verranno comunque rimossi solo i riferimenti ai messaggi)";
    }
    AnsiString text = count == 1 ? AnsiString("Confermare eliminazione del messaggio selezionato?")
                                 : "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione dei " + n +
                                       " messaggi selezionati?";
    // The first match decides, so definitive hides the warning about a missing trash, and that
    // warning hides the short note. With count 3, both flags false and trashID 0, the text asks
    // about "dei 3 messaggi selezionati" and ends with "(Eliminazione definitiva)".
    if (definitive)
        return text + "\r\n(ATTENZIONE: ELIMINAZIONE DEFINITIVA)";
    if (noTrash)
        return "ATTENZIONE: Il cestino non è presente per questa cartella e quindi l'eliminazione è definitiva.\r\n" +
               text;
    if (trashID == 0)
        return text + "\r\n(Eliminazione definitiva)";
    return text;
}

} // namespace orv::mainwin
