#include "MsgPreview.h"

#include "Accounts.h"
#include "AppServices.h"
#include "ICaseFileLink.h"
#include "CurrentUser.h"
#include "FaxAttach.h"
#include "FolderTree.h"
#include "IdMessage.h"
#include "MailBodies.h"
#include "MessageRow.h"
#include "SharedHelpers.h"
#include "TextChars.h"

#include <algorithm>

namespace orv::mainwin {

namespace {

char letterOf(const AnsiString& text)
{
    const AnsiString t = orv::chars::trim(text);
    return t.empty() ? ' ' : t.front();
}

// Decodes an e-mail's source into `msg`; a priority the source carries that the row does not is
// stored.
void decodeEMail(TMySQLClient* conn, TBFSMsg& msg, TMsgPreview& view)
{
    const AnsiString rowPriority = orv::chars::trim(msg.Priority);
    view.Decoded = std::make_unique<TIdMessage>();
    AnsiString tidyError;
    const bool hasSource = !msg.Msg.empty() || !msg.MsgRawBody.empty();
    DecodeMailBody(*view.Decoded, msg, tidyError);
    // A source that does not decode leaves the model empty.
    const bool decoded = !hasSource || view.Decoded->RawHeaders.Count() > 0 || view.Decoded->Parts.Count() > 0 ||
                         !view.Decoded->Body.empty();
    const AnsiString decodedPriority = orv::chars::trim(msg.Priority);
    if (decoded && conn && rowPriority != decodedPriority)
        orv::store::storeMessagePriority(conn, msg.ID, decodedPriority);
    if (!decoded)
        tidyError = "Impossibile decodificare il testo del messaggio selezionato.";
    view.DecodeError = tidyError;
}

void gatherCaseLine(TMySQLClient* conn, const TBFSMsg& msg, char listKind, TMsgPreview& view)
{
    view.CaseLine = true;
    if (listKind == NodeKindCase) {
        view.CaseLineIsFolder = true;
        const int folder = conn ? orv::store::messageFolder(conn, msg.ID) : 0;
        if (conn)
            view.CaseText = GetFolderPath(conn, folder);
        return;
    }
    AnsiString iddb;
    AnsiString dcmid;
    auto* link = orv::services::appServices().CaseFileLink;
    if (link && !msg.LumaqIDLQ.empty() && link->SplitDocLinkID(msg.LumaqIDLQ, iddb, dcmid))
        view.CaseText = link->GetMsgLinkText(iddb, dcmid);
    else if (msg.LumaqIDLQ.empty() && !msg.LumaqIDDB.empty() && !msg.LumaqIDPra.empty())
        view.CaseText = "<collegamento con Lumaq da convertire dal menu Strumenti - Aggiorna collegamenti pratiche LQ>";
}

// The rights on the message's account in the listed folder and in the outbox, and the account a
// reply goes out from.
void gatherRights(TMySQLClient* conn, const TBFSMsg& msg, char kind, TArIDMsgEle& ele,
                  const TMsgPreviewContext& context, TPreviewCommandInput& in)
{
    in.RightsInForce = true;
    const AnsiString msgKind(1, kind);
    TArPermessiAccountEle rights;
    CalcolaPermessiAccount(context.FolderRights, msgKind, msg.IDAccount, rights);
    ele.ReadDenied = !rights.Lettura;
    ele.ModifyDenied = !rights.Modifica;
    ele.DeleteDenied = !rights.Eliminazione;
    ele.RightsKnown = true;
    in.Read = rights.Lettura;
    in.Modify = rights.Modifica;
    in.Delete = rights.Eliminazione;
    const TArPermessiCartelleEle* outbox = context.OutboxRights ? &*context.OutboxRights : nullptr;
    TArPermessiAccountEle outRights;
    CalcolaPermessiAccount(outbox, msgKind, msg.IDAccount, outRights);
    in.OutboxCreate = outRights.Creazione;
    in.SendingAccount =
        GetSendingAccount(conn, kind, msg.ID, msg.IDAccount, context.ListKind, context.SelectedAccountFolder);
    if (in.SendingAccount == msg.IDAccount) {
        in.SendingAccountCreate = in.OutboxCreate;
    } else if (in.SendingAccount > 0) {
        TArPermessiAccountEle sendRights;
        CalcolaPermessiAccount(outbox, msgKind, in.SendingAccount, sendRights);
        in.SendingAccountCreate = sendRights.Creazione;
    }
}

} // namespace

TMsgPreview::TMsgPreview() = default;
TMsgPreview::~TMsgPreview() = default;
TMsgPreview::TMsgPreview(TMsgPreview&&) noexcept = default;
TMsgPreview& TMsgPreview::operator=(TMsgPreview&&) noexcept = default;

bool PreviewNeedsRights(TMySQLClient* conn, char listKind)
{
    return CurrUserHasPermRows && listKind != NodeKindCase && conn;
}

TMsgPreview GatherMsgPreview(TMySQLClient* conn, TBFSMsg& msg, TArIDMsgEle& ele, const TMsgPreviewContext& context,
                             TPreviewCommandInput& in)
{
    TMsgPreview view;
    const char kind = msg.MsgTipo.empty() ? '\0' : msg.MsgTipo.front();
    view.Kind = kind;
    in.MsgTipo = kind;
    in.RecvdSent = letterOf(msg.RecvdSent);
    in.TipoJobTTS = msg.TipoJobTTS;

    // The body.
    AnsiString to = msg.MsgTo;
    if (kind == 'F' || kind == 'S')
        to = FormatNumberWithName(msg.MsgTo, msg.MsgBCc);
    AnsiString subject = msg.MsgSubject;
    if (kind == 'B' || kind == 'P' || kind == 'S' || kind == 'U') {
        view.ShowsBody = true;
        if (kind == 'B' || kind == 'P') {
            if (!context.SkipDecode)
                decodeEMail(conn, msg, view);
        } else {
            SMSTextToBody(msg);
        }
    }

    // The pages and documents of a fax.
    if (msg.AttachList.empty() && kind == 'F') {
        view.FaxPages = msg.FaxPages;
        view.CoverPages = msg.CoverPages;
        msg.FaxAttach = FaxAttachFromText(msg.Attachments);
        for (const TFaxAttach& a : msg.FaxAttach)
            view.DocumentPages += std::max(0, a.NumPages);
        subject = FaxPreviewSubject(view.FaxPages, view.CoverPages, !msg.FaxAttach.empty(), view.DocumentPages,
                                    msg.MsgSubject);
    }

    // Status lines of a fax or SMS.
    if (kind == 'S' && ele.Failed)
        view.Failed = "Invio SMS fallito: riprovare ad inviare o eliminare";
    if (kind == 'F') {
        const char status = msg.JobStatus.empty() ? ' ' : msg.JobStatus.front();
        view.FaxJobStatus = FaxJobStatusLine(status, msg.JobTotDials);
        if (status == 'P' && !ele.Failed)
            view.FaxJobTTS = FaxSendWindowText(msg.TipoJobTTS, msg.JobTTS1, msg.JobTTS2, msg.JobTTS3, msg.JobTTS4);
        if (status != 'R' && !msg.JobErrMsg.empty())
            view.FaxJobErrMsg = FaxErrorText(msg.JobErrMsg);
        if (ele.Failed)
            view.Failed = "Invio fax fallito: riprovare ad inviare o eliminare";
    }

    // Header.
    view.From = msg.MsgFromEx.empty() ? msg.MsgFrom : msg.MsgFromEx;
    view.To = PreviewToText(to);
    if (context.ListKind != FolderKindTrash && ele.InTrash)
        view.SubjectPrefix = TrashedSubjectPrefix;
    view.SubjectIsUtf8 = !msg.SubjectUtf8.empty() && kind != 'F';
    view.Subject = subject;

    if (context.LumaqActive)
        gatherCaseLine(conn, msg, context.ListKind, view);
    if (PreviewNeedsRights(conn, context.ListKind))
        gatherRights(conn, msg, kind, ele, context, in);
    return view;
}

} // namespace orv::mainwin
