/*
 * Turns a start mode and a parsed TStartRequest into what the rest of the start sequence works
 * with: the required service, the answers on reading rights, fax or SMS destinations, customer
 * variables and a new message record. The functions don't call one another and keep no state of
 * their own. The two reading checks depend on the current-user globals, which must be filled
 * before they are asked, and ApplyDDTParams writes into CustomerGlobVars.
 */
#include "StartModes.h"

#include "CurrentUser.h"
#include "FaxNumbers.h"
#include "GlobVar.h"
#include "ItalianDates.h"
#include "MessageRow.h"
#include "MySqlLayer.h"
#include "Permissions.h"
#include "RoutingRules.h"
#include "SharedHelpers.h"
#include "SistemaOptions.h"

namespace orv::mainwin {

using namespace orv::str;
using orv::chars::trim;
using orv::itdate::FormatDateTime;

using orv::services::TService;

TService ServiceForMode(TStartMode mode) noexcept
{
    switch (mode) {
    case TStartMode::Normal: return TService::None;
    case TStartMode::ViewEml:
    case TStartMode::NewEMail: return TService::Editor;
    case TStartMode::NewFax:
    case TStartMode::NewSMS: return TService::Composer;
    case TStartMode::OpenLinked: return TService::StoredMsgOpener;
    }
    // Reached only by a value outside the enumerators, which is then treated like the normal
    // window.
    return TService::None;
}

bool ModeNeedsLogin(TStartMode mode) noexcept { return mode != TStartMode::ViewEml; }

char ModeAccountKind(TStartMode mode) noexcept
{
    return mode == TStartMode::NewFax ? 'F' : mode == TStartMode::NewSMS ? 'S' : 'P';
}

void CheckDatabaseVersion(TMySQLClient* conn)
{
    if (const AnsiString error = DatabaseVersionError(conn); !error.empty())
        throw EOrvanto(error);
}

bool FindLinkedMessage(TMySQLClient* conn, const AnsiString& idlq, TLinkedMsg& out)
{
    // Cleared first, so that a caller told "not found" sees ID 0 and not the values of an earlier
    // call.
    out = {};
    const auto linked = orv::store::findCaseLinkedMessage(conn, idlq);
    if (!linked)
        return false;
    out.ID = linked->ID;
    out.FolderID = linked->IDCartella;
    out.MsgTipo = linked->MsgTipo;
    // A row with an ID of 0 or less has already been copied into `out` here, so callers must go by
    // the result and not by the fields.
    return out.ID >= 1;
}

bool CurrentUserMayRead(TMySQLClient* conn, std::int32_t folderID)
{
    // Decided from the globals alone, before `conn` is used.
    if (CurrUserIsAdmin || !CurrUserHasPermRows)
        return true;
    TArPermessiCartelleEle rights;
    // The read must succeed and grant Lettura; when it reports false, reading is refused.
    return LeggiPermessiCartella(conn, CurrUserID, folderID, WithDescriptions::No, rights) && rights.Lettura;
}

bool CurrentUserMayReadAccount(TMySQLClient* conn, std::int32_t folderID, char kind, std::int32_t accountID)
{
    if (CurrUserIsAdmin || !CurrUserHasPermRows)
        return true;
    return RuleFolderRights(conn, kind, accountID, folderID).Lettura;
}

std::vector<orv::services::TComposeDest> StartDestinations(const TStartRequest& request, bool fax)
{
    if (trim(request.account).empty())
        return {};
    orv::services::TComposeDest dest;
    TArFaxNumbers numbers;
    // `front()` is reached only when the split succeeds; otherwise the text is passed on trimmed
    // but unsplit.
    dest.Number = SplitFaxNumbers(request.account, ";", true, numbers) ? numbers.front() : trim(request.account);
    dest.Label = trim(request.nomecontatto);
    if (fax)
        dest.Recipient = trim(request.destinatario);
    return {dest};
}

int ApplyDDTParams(const orv::services::TDDTParams& p)
{
    SetGlobVar(CustomerGlobVars, "FORNITORE", trim(p.Fornitore));
    if (p.Fattura) {
        SetGlobVar(CustomerGlobVars, "NUMEROFATTURA", trim(p.NumeroFattura));
        SetGlobVar(CustomerGlobVars, "DATAFATTURA", FormatDateTime("dd-mm-yyyy", p.DataFattura));
        return 9;
    }
    SetGlobVar(CustomerGlobVars, "NUMEROSPUNTA", trim(p.NumeroSpunta));
    // Without a date the variable is left untouched, since there is nothing to format; DATADDT
    // below follows the same rule.
    if (p.DataSpunta)
        SetGlobVar(CustomerGlobVars, "DATASPUNTA", FormatDateTime("dd-mm-yyyy", *p.DataSpunta));
    SetGlobVar(CustomerGlobVars, "NUMERODDT", trim(p.NumeroDDT));
    if (p.DataDDT)
        SetGlobVar(CustomerGlobVars, "DATADDT", FormatDateTime("dd-mm-yyyy", *p.DataDDT));
    return 8;
}

TBFSMsg StartEMailRecord(const TStartRequest& request)
{
    TBFSMsg msg;
    ClearBFSMsg(msg);
    msg.MsgTipo = "P";
    // Only "/mailurl:" fills `mailto`; the other sources bring the recipient in `account`.
    msg.MsgTo = trim(request.Source == TStartSource::MailUrl ? request.mailto : request.account);
    msg.MsgSubject = trim(request.subject);
    msg.TextBody = trim(request.body);
    msg.MsgCc = trim(request.cc);
    msg.MsgBCc = trim(request.bcc);
    // A copy, so the request keeps its own list for DeleteStartAttachments. Files still waiting in
    // Prompts are not in it, so the prompts must be answered before this call.
    msg.AttachList = request.Attachments;
    return msg;
}

} // namespace orv::mainwin
