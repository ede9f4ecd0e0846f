#include "EditorPrepare.h"

#include "BFSMsg.h"
#include "BXConvCP.h"
#include "CertifiedMail.h"
#include "EditorHtml.h"
#include "EditorTemplate.h"
#include "HtmlHelpers.h"
#include "IdMessage.h"
#include "LocalSettings.h"
#include "MailBodies.h"
#include "MySqlLayer.h"
#include "QuotedHtml.h"
#include "ReplyAll.h"
#include "SharedHelpers.h"
#include "SqlLiterals.h"

#include <memory>
#include <utility>

using orv::str::containsText;
using orv::str::findText;
using orv::str::replaceText;
using orv::chars::sameText1252;
using orv::chars::trim;

namespace {

// Without a window to ask in, the default template.
class TFirstTemplate final : public TTemplateChooser {
public:
    std::optional<std::size_t> choose(int, const TArEMailTemplate&) override { return 0; }
};

// The sending account's fields the message takes.
struct TAccountFields {
    AnsiString NomeMittente;
    AnsiString Indirizzo;
    AnsiString ReplyToNome;
    AnsiString ReplyToIndirizzo;
    AnsiString Organization;
    AnsiString ConfermaLettura;
    bool internal = false;
    std::int32_t master = 0;
};

// The fields an account and its master share.
void takeSenderFields(const std::unique_ptr<TMySQLResult>& res, TAccountFields& account)
{
    account.Indirizzo = FieldAsString(res, "Indirizzo");
    account.ReplyToNome = FieldAsString(res, "ReplyToNome");
    account.ReplyToIndirizzo = FieldAsString(res, "ReplyToIndirizzo");
    account.Organization = FieldAsString(res, "Organization");
    account.ConfermaLettura = FieldAsString(res, "ConfermaLettura");
}

// The account's fields; all empty unless exactly one row has the id, so that a damaged table never
// lends one account's address to another.
TAccountFields readAccount(TMySQLClient* conn, std::int32_t accountID)
{
    TAccountFields account;
    const auto res = BXMySQLQuery(conn,
                                  "SELECT ID, NomeMittente, Indirizzo, ReplyToNome, ReplyToIndirizzo, Organization, "
                                  "ConfermaLettura, Interno, IDAccountMaster FROM IndirizziEMail WHERE ID = " +
                                      sqlInt(accountID),
                                  KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return account;
    account.NomeMittente = FieldAsString(res, "NomeMittente");
    takeSenderFields(res, account);
    account.internal = FieldAsChar(res, "Interno") == 'I';
    account.master = FieldAsInteger(res, "IDAccountMaster");
    return account;
}

// An internal account sends with its master's address, reply-to, organization and receipt
// request, under its own sender name. A master that is not found (or found twice) gives empty
// values, as an account does.
void takeMasterFields(TMySQLClient* conn, TAccountFields& account)
{
    const auto res = BXMySQLQuery(conn,
                                  "SELECT ID, Indirizzo, ReplyToNome, ReplyToIndirizzo, Organization, "
                                  "ConfermaLettura FROM IndirizziEMail WHERE ID = " +
                                      sqlInt(account.master),
                                  KeepResult::Yes);
    TAccountFields master;
    if (res && res->rowCount() == 1)
        takeSenderFields(res, master);
    master.NomeMittente = std::move(account.NomeMittente);
    account = std::move(master);
}

// What a new message from a draft takes from the draft.
void copyDraftContent(const TBFSMsg& draft, TBFSMsg& msg)
{
    msg.HtmlBody = draft.HtmlBody;
    msg.TextBody = draft.TextBody;
    msg.MsgSubject = draft.MsgSubject;
    msg.SubjectUtf8 = draft.SubjectUtf8;
    msg.Priority = draft.Priority;
    msg.CharSet = draft.CharSet;
    msg.SplitMsg = draft.SplitMsg;
    msg.ConfermaLettura = draft.ConfermaLettura;
    msg.AttachList = draft.AttachList;
}

void takeCaseLinks(const TBFSMsg& source, TCaseLinks& links)
{
    links.IDDB = source.LumaqIDDB;
    links.IDPra = source.LumaqIDPra;
    links.IDLQ = source.LumaqIDLQ;
}

// "Re: " / "Fwd: " before the subject answered; an empty UTF-8 subject means "the subject as it
// is" and stays empty.
void prefixSubject(std::string_view prefix, const TBFSMsg& answered, TBFSMsg& msg)
{
    msg.MsgSubject = AnsiString(prefix) + answered.MsgSubject;
    msg.SubjectUtf8 = answered.SubjectUtf8.empty() ? AnsiString() : AnsiString(prefix) + answered.SubjectUtf8;
}

// The subject of a new message when the template's (not blank) meets the caller's: 0 the
// template's only for a blank one, 1 the template's, 2 template's then caller's, 3 the reverse.
AnsiString joinSubject(int mode, std::string_view templateSubject, std::string_view own)
{
    switch (mode) {
    case 1:
        return trim(templateSubject);
    case 2:
        return trim(AnsiString(templateSubject) + " " + AnsiString(own));
    case 3:
        return trim(AnsiString(own) + " " + AnsiString(templateSubject));
    default:
        return trim(own).empty() ? trim(templateSubject) : AnsiString(own);
    }
}

// The UTF-8 form of a subject: the one it arrived in, else its Windows-1252 text converted.
AnsiString subjectUtf8(const AnsiString& subject, const AnsiString& utf8)
{
    return utf8.empty() ? CharsetToUTF8(subject, "") : utf8;
}

// The recipients and subject of a stored template (decoded in `tpl`) for a new message: only
// into fields the caller left blank, the subject by the template's mode.
void takeTemplateHeaders(const TIdMessage& tpl, int subjectMode, TBFSMsg& msg)
{
    if (trim(msg.MsgTo).empty())
        msg.MsgTo = tpl.Recipients.EMailAddresses();
    if (trim(msg.MsgCc).empty())
        msg.MsgCc = tpl.CCList.EMailAddresses();
    if (trim(tpl.Subject).empty())
        return;
    // Either side carrying characters beyond Windows-1252 keeps the UTF-8 form of the whole.
    if (!msg.SubjectUtf8.empty() || !tpl.SubjectUtf8.empty())
        msg.SubjectUtf8 = joinSubject(subjectMode, subjectUtf8(tpl.Subject, tpl.SubjectUtf8),
                                      subjectUtf8(msg.MsgSubject, msg.SubjectUtf8));
    msg.MsgSubject = joinSubject(subjectMode, tpl.Subject, msg.MsgSubject);
}

// `text` put into `body` right before the caret marker; without one, before the closing BODY tag
// of an HTML body, else at the end.
void insertAtMarker(AnsiString& body, const AnsiString& text, bool html)
{
    std::size_t at = body.find(CursorMarker);
    if (at == AnsiString::npos && html)
        at = findText(body, "</BODY");
    body.insert(at == AnsiString::npos ? body.size() : at, text);
}

// The text a caller hands over (a mailto link's body among others) added to the message made from
// a template. It is text: written as HTML text so that it can never add markup to the message.
void insertCallerText(const AnsiString& callerText, TBFSMsg& msg)
{
    if (msg.HtmlBody.empty() && !msg.TextBody.empty()) {
        // A template made plain text: the text goes in as it is.
        insertAtMarker(msg.TextBody, callerText, false);
        return;
    }
    AnsiString text = EscapeHtmlText(callerText);
    const AnsiString charset = trim(msg.CharSet);
    if (!charset.empty() && !sameText1252(charset, "WINDOWS-1252"))
        text = orv::text::ConvertCP(orv::text::AnsiCodePage, CharsetCodePage(charset), text);
    insertAtMarker(msg.HtmlBody, replaceText(text, "\r\n", "<BR>"), true);
}

} // namespace

std::optional<TChosenTemplate> ChooseTemplate(TMySQLClient* conn, std::int32_t accountID, int editKind,
                                              TTemplateChooser& chooser)
{
    TArEMailTemplate templates;
    LeggiEMailTemplates(conn, accountID, editKind, templates);
    if (!ParametriLocali.GNoGlobalTemplates) {
        TArEMailTemplate globals;
        LeggiEMailTemplates(conn, 0, editKind, globals);
        for (TEMailTemplate& t : globals) {
            t.Nome += " (globale)";
            templates.push_back(std::move(t));
        }
    }

    TChosenTemplate chosen;
    if (templates.empty())
        return chosen;
    std::size_t index = 0;
    if (!ParametriLocali.OnlyDefaultTemplate && templates.size() >= 2) {
        const std::optional<std::size_t> picked = chooser.choose(editKind, templates);
        if (!picked || *picked >= templates.size())
            return std::nullopt;
        index = *picked;
    }
    chosen.Template = templates[index].Template;
    chosen.SubjectMode = templates[index].TipoConcatSubject;
    return chosen;
}

bool PrepareEditorMessage(const TEditorPreparation& prep, TIdMessage& sourceMsg, TIdMessage& scratch,
                          const TBFSMsg* source, TCaseLinks& links, int editKind, AnsiString& innerSource,
                          std::int32_t& sourceID, TBFSMsg& msg)
{
    TBFSMsg answered;
    if (source)
        answered = *source;
    else
        ClearBFSMsg(answered);

    // What the caller put into the message survives the clearing below.
    const AnsiString savedTo = msg.MsgTo;
    const AnsiString savedSubject = msg.MsgSubject;
    const AnsiString savedSubjectUtf8 = msg.SubjectUtf8;
    const AnsiString callerText = msg.TextBody;
    const AnsiString savedCc = msg.MsgCc;
    const AnsiString savedBCc = msg.MsgBCc;
    // Documents the caller gives a new message (a message forwarded as an attachment, files handed
    // over at start) are what it is written to carry.
    const TAttachList callerAttachments = msg.AttachList;
    links.IDDB = msg.LumaqIDDB;
    links.IDPra = msg.LumaqIDPra;
    links.IDLQ.clear();

    if (editKind == 5) {
        msg.MsgTipo = "B";
        return true;
    }
    if (editKind == 0 || editKind == 7 || editKind >= 10 || editKind < 0)
        return true;

    if (msg.IDAccount <= 0) {
        ClearBFSMsg(msg);
        msg.ID = -1;
        msg.IDAccount = 0;
        msg.MsgTipo = "P";
        if (editKind == 6)
            copyDraftContent(answered, msg);
        return true;
    }

    const std::int32_t accountID = msg.IDAccount;
    TAccountFields account = readAccount(prep.conn, accountID);

    TFirstTemplate first;
    std::optional<TChosenTemplate> chosen =
        ChooseTemplate(prep.conn, accountID, editKind, prep.chooser ? *prep.chooser : first);
    if (!chosen)
        return false;
    AnsiString templateText = std::move(chosen->Template);

    if (account.internal && account.master > 0)
        takeMasterFields(prep.conn, account);
    if (account.ConfermaLettura == "S")
        account.ConfermaLettura = "C";

    if (editKind == 8)
        templateText = LookupBytes(prep.conn, "SELECT TemplateDDT FROM Sistema", "TemplateDDT");
    else if (editKind == 9)
        templateText = LookupBytes(prep.conn, "SELECT TemplateFattura FROM Sistema", "TemplateFattura");

    ClearBFSMsg(msg);
    msg.ID = -1;
    msg.IDAccount = accountID;
    msg.MsgTipo = "P";
    msg.MsgFrom = FormatEMailRecipient(account.NomeMittente, account.Indirizzo);
    msg.ReplyTo = FormatEMailRecipient(account.ReplyToNome, account.ReplyToIndirizzo);
    msg.Organization = account.Organization;
    msg.ConfermaLettura = account.ConfermaLettura;
    msg.MsgTo = savedTo;
    msg.MsgSubject = savedSubject;
    msg.SubjectUtf8 = savedSubjectUtf8;
    msg.MsgCc = savedCc;
    msg.MsgBCc = savedBCc;

    switch (editKind) {
    case 2:
    case 3:
    case 4:
        if (UnwrapCertifiedMail(prep.conn, sourceMsg, answered, prep.innerMsg)) {
            sourceID = 0;
            innerSource = answered.Msg;
            answered.Msg.clear();
        }
        msg.HtmlBody = answered.HtmlBody;
        msg.TextBody = answered.TextBody;
        // The quoted text is in the source's charset; a template stored as a message sets its own.
        msg.CharSet = answered.CharSet;
        takeCaseLinks(answered, links);
        if (editKind == 2) {
            prefixSubject("Re: ", answered, msg);
            const bool replyTo = !sourceMsg.ReplyTo.IsEmpty() && !trim(sourceMsg.ReplyTo[0].Text()).empty();
            msg.MsgTo = replyTo ? sourceMsg.ReplyTo.EMailAddresses() : sourceMsg.From.Text();
        } else if (editKind == 3) {
            PrepareReplyAll(sourceMsg, account.Indirizzo, answered, msg);
        } else {
            prefixSubject("Fwd: ", answered, msg);
            msg.AttachList = answered.AttachList;
        }
        break;
    case 6:
        templateText.clear();
        copyDraftContent(answered, msg);
        break;
    default: // 1, 8, 9: a new message, which may carry the documents of the message it starts from
        msg.AttachList = callerAttachments;
        if (source) {
            msg.AttachList = answered.AttachList;
            msg.LumaqIDDB = answered.LumaqIDDB;
            msg.LumaqIDPra = answered.LumaqIDPra;
            msg.LumaqIDLQ = answered.LumaqIDLQ;
            takeCaseLinks(answered, links);
        }
        break;
    }

    // The editor writes a new message in the user's format, whatever the template's own.
    const TBodyFormat written = ParametriLocali.EmailTextFormatPlain ? TBodyFormat::PlainText : TBodyFormat::Html;
    TBodyFormat format = written;
    if (!templateText.empty() && containsText(templateText, "content-type: multipart/alternative")) {
        // A template stored as a whole MIME message: its body is the template, its headers give
        // recipients and subject.
        TBFSMsg stored;
        ClearBFSMsg(stored);
        stored.MsgRawBody = templateText;
        if (stored.MsgRawBody.size() < 2 || stored.MsgRawBody.compare(stored.MsgRawBody.size() - 2, 2, "\r\n") != 0)
            stored.MsgRawBody += "\r\n";
        scratch.Clear();
        AnsiString tidyError;
        DecodeMailBody(scratch, stored, tidyError);
        const bool plain = stored.HtmlBody.empty();
        templateText = plain ? stored.TextBody : stored.HtmlBody;
        format = plain ? TBodyFormat::PlainText : TBodyFormat::Html;
        msg.CharSet = stored.CharSet;
        if (editKind == 1 || editKind == 8 || editKind == 9)
            takeTemplateHeaders(scratch, chosen->SubjectMode, msg);
    }

    if (!templateText.empty()) {
        const TDateTime now = prep.now ? prep.now() : ServerNow(prep.conn);
        CalcolaTemplateVar(sourceMsg, answered, msg, format, editKind, templateText,
                           {account.NomeMittente, account.Indirizzo, account.Organization}, now, written);
    } else if ((editKind == 2 || editKind == 3 || editKind == 4) && !msg.HtmlBody.empty()) {
        // Without a template the answer opens the message itself: its body in an element of its own
        // that holds its sheets and everything it draws, so that what the user writes keeps the look
        // of a new message. A message with a charset is answered in UTF-8, as a quote is.
        if (msg.CharSet.empty()) {
            msg.HtmlBody = ReceivedDocumentForAnswer(msg.HtmlBody, TQuoteBytes::Win1252);
        } else {
            msg.HtmlBody = ReceivedDocumentForAnswer(CharsetToUTF8(msg.HtmlBody, msg.CharSet), TQuoteBytes::Utf8);
            msg.CharSet = "UTF-8";
        }
    }

    if (!callerText.empty()) {
        if (templateText.empty())
            msg.TextBody = callerText;
        else
            insertCallerText(callerText, msg);
    }
    return true;
}
