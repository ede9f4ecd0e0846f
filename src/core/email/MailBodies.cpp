/*
 * Converts between MIME messages and the mail record the program shows and stores. DecodeMailBody
 * parses the source, gathers text and HTML from the parts, repairs the HTML and fills the record's
 * other fields from the message. The attachment functions share one numbering, which counts real
 * attachments only, in part order, so an index from AttachListOfMessage finds its part again
 * through FindRealAttachment. Saving or fetching an attachment loads the message first and shows
 * ordinary errors to the user, while database errors pass through to the caller. A small key=value
 * text form of the download header is written and read here as well.
 */
#include "MailBodies.h"

#include "AppMessageBox.h"
#include "BFSMsg.h"
#include "Charsets.h"
#include "HourglassCursor.h"
#include "HtmlHelpers.h"
#include "IdMessage.h"
#include "IdMessageClient.h"
#include "ItalianDates.h"
#include "MessageStore.h"
#include "MimeFiles.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"
#include "TextLines.h"

#include <array>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Both the writer and the reader walk this table, so a field added here is handled in both
// directions. The order is the order of the written lines; no key is the start of another, so it
// does not matter for reading.
constexpr std::array<std::pair<const char*, AnsiString TParamsEMailHeader::*>, 5> headerKeys = {{
    {"UIDL=", &TParamsEMailHeader::UIDL},
    {"DATE=", &TParamsEMailHeader::DATE},
    {"FROM=", &TParamsEMailHeader::FROM},
    {"SUBJECT=", &TParamsEMailHeader::SUBJECT},
    {"SIZE=", &TParamsEMailHeader::SIZE},
}};

const char* const cannotReadAttachments = "Impossibile leggere gli allegati del messaggio selezionato.";

std::int32_t sizeOf(const TIdAttachment& part)
{
    // The size is clamped because the result is a signed 32-bit number: a part of 3,000,000,000
    // bytes reports 2147483647 instead of turning negative.
    const std::size_t size = part.DataStream.Size();
    return size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
               ? std::numeric_limits<std::int32_t>::max()
               : static_cast<std::int32_t>(size);
}

TAttachListEle listEntryOf(const TIdAttachment& part, int index)
{
    TAttachListEle entry;
    entry.SourcePath = part.FileName;
    entry.FileName = AnsiString(orv::mime::LastName(part.FileName));
    entry.Size = sizeOf(part);
    // The index counts real attachments, not all parts of the message; FindRealAttachment expects
    // this number.
    entry.PartIndex = index;
    entry.DeleteAfterUse = false;
    return entry;
}

AnsiString priorityLetter(TIdMessagePriority priority)
{
    switch (priority) {
    case TIdMessagePriority::mpHighest:
    case TIdMessagePriority::mpHigh:
        return "A";
    case TIdMessagePriority::mpLow:
    case TIdMessagePriority::mpLowest:
        return "B";
    case TIdMessagePriority::mpNormal:
        break;
    }
    return {};
}

// The charset of a text part's bytes: its own, the default one when it names none (a name we do
// not know already counts as ISO-8859-1).
const orv::mime::TCharset& charsetOf(const TIdText& text)
{
    return text.PartCharSet.empty() ? orv::mime::DefaultCharset() : orv::mime::FindCharset(text.PartCharSet);
}

// The text parts that have text to show.
std::vector<const TIdText*> shownTextParts(const TIdMessage& idMsg)
{
    std::vector<const TIdText*> shown;
    for (std::size_t i = 0; i < idMsg.Parts.Count(); ++i) {
        if (idMsg.Parts[i].PartKind() != TIdMessagePart::Kind::Text)
            continue;
        // The kind check above is what makes this cast valid. The pointers collected refer to
        // parts owned by idMsg, so they last only as long as its parts stay in place.
        const auto& text = static_cast<const TIdText&>(idMsg.Parts[i]);
        if (!text.Lines.empty())
            shown.push_back(&text);
    }
    return shown;
}

// The bodies of the text parts of a message with parts, and its attachments proper. Parts in
// different charsets are each turned into UTF-8 from their own, and the bodies are UTF-8: one
// charset for all would garble all but one of them.
void decodeParts(TIdMessage& idMsg, TBFSMsg& msg)
{
    const std::vector<const TIdText*> shown = shownTextParts(idMsg);
    bool mixed = false;
    // Code pages are compared rather than names, so two names for one charset do not force a
    // conversion. Comparing with the first part is enough to find any difference, and with no
    // parts the loop never reaches front().
    for (const TIdText* text : shown)
        mixed = mixed || charsetOf(*text).CodePage != charsetOf(*shown.front()).CodePage;

    for (const TIdText* part : shown) {
        TIdText converted;
        if (mixed) {
            // From here on the copy stands in for the part, so it needs the content type as well
            // as the converted lines.
            converted.SetContentType(part->ContentType());
            converted.Lines.reserve(part->Lines.size());
            for (const AnsiString& line : part->Lines)
                converted.Lines.push_back(orv::mime::ConvertCharset(line, charsetOf(*part).Name, "UTF-8"));
        }
        const TIdText& text = mixed ? converted : *part;
        const AnsiString charset = mixed ? AnsiString("UTF-8") : part->PartCharSet;
        // The images of the HTML are shown from the files of their parts.
        const AnsiString html = orv::mime::ResolveCidImages(
            idMsg, text, mixed ? orv::mime::TCidPaths::Utf8 : orv::mime::TCidPaths::Ansi);
        // An empty result sends the part on to the plain-text branch. HTML parts are appended
        // directly to one another, while text parts get a CR LF between them.
        if (!html.empty()) {
            msg.HtmlBody += html;
            // Each part overwrites the charset, which works because by now the parts either share
            // one code page or have all become UTF-8.
            msg.CharSet = charset;
            continue;
        }
        const AnsiString lines = text.Text();
        if (!lines.empty()) {
            if (!msg.TextBody.empty())
                msg.TextBody += "\r\n";
            msg.TextBody += lines;
            msg.CharSet = charset;
        }
    }
    msg.AttachList = AttachListOfMessage(idMsg);
}

void showError(const AnsiString& text, QWidget* owner)
{
    (void)AppMessageBox(text, MsgBoxFlags::Error, owner);
}

} // namespace

AnsiString ParamsEMailHeaderToText(const TParamsEMailHeader& header)
{
    // The UIDL decides whether there is a header at all: without it the other fields are dropped.
    // UIDL "7" and SUBJECT "Ciao" alone give "UIDL=7", CR LF, "SUBJECT=Ciao". A value must fit on
    // one line, since the reader splits at line ends.
    if (header.UIDL.empty())
        return {};
    AnsiString out;
    for (const auto& [key, field] : headerKeys) {
        const AnsiString& value = header.*field;
        if (value.empty())
            continue;
        if (!out.empty())
            out += "\r\n";
        out += key;
        out += value;
    }
    return out;
}

void ParamsEMailHeaderFromText(std::string_view text, TParamsEMailHeader& header)
{
    // Clearing first means that a key absent from the text leaves its field empty rather than at
    // its former value. When a key occurs twice, the later line wins.
    ClearParamsEMailHeader(header);
    while (!text.empty()) {
        // Splitting at either character turns a CR LF into one extra empty line, which matches no
        // key and is passed over.
        const std::size_t end = text.find_first_of("\r\n");
        const AnsiString line = orv::chars::trim(text.substr(0, end));
        // The last line needs its own case: npos + 1 wraps to 0, which would hand back the same
        // text and never end the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        for (const auto& [key, field] : headerKeys) {
            if (line.starts_with(key)) {
                header.*field = line.substr(std::string_view(key).size());
                break;
            }
        }
    }
}

void ClearParamsEMailHeader(TParamsEMailHeader& header)
{
    header = TParamsEMailHeader{};
}

TAttachList AttachListOfMessage(TIdMessage& idMsg)
{
    TAttachList list;
    // The list's size before each push is the next number: if parts 1 and 3 are the real
    // attachments, they get 0 and 1. IsRealAttachment must be the test here and in
    // FindRealAttachment, or the indexes would name different parts.
    for (std::size_t i = 0; i < idMsg.Parts.Count(); ++i)
        if (IsRealAttachment(idMsg.Parts[i]))
            list.push_back(listEntryOf(static_cast<const TIdAttachment&>(idMsg.Parts[i]), static_cast<int>(list.size())));
    return list;
}

TIdAttachment* FindRealAttachment(TIdMessage& idMsg, int index)
{
    if (index < 0)
        return nullptr;
    int seen = 0;
    for (std::size_t i = 0; i < idMsg.Parts.Count(); ++i)
        if (IsRealAttachment(idMsg.Parts[i]) && seen++ == index)
            return static_cast<TIdAttachment*>(&idMsg.Parts[i]);
    return nullptr;
}

void DecodeMailBody(TIdMessage& idMsg, TBFSMsg& msg, AnsiString& tidyError)
{
    msg.TextBody.clear();
    msg.HtmlBody.clear();
    msg.AttachList.clear();
    tidyError.clear();
    // The full source in Msg is preferred to MsgRawBody. When parsing fails, bodies, attachment
    // list and charset are left empty and the remaining fields keep their values.
    if (!IdMessageFromText(idMsg, msg.Msg.empty() ? msg.MsgRawBody : msg.Msg)) {
        msg.CharSet.clear();
        return;
    }

    if (idMsg.Parts.Count() > 0) {
        decodeParts(idMsg, msg);
    } else {
        msg.TextBody = orv::text::joinLines(idMsg.Body, "\r\n");
        // The text itself is examined too, so HTML sent under a plain-text type is still shown as
        // HTML.
        if (orv::str::containsText(idMsg.ContentType, "HTML") || IsHTMLText(msg.TextBody)) {
            msg.HtmlBody = std::move(msg.TextBody);
            msg.TextBody.clear();
        }
        msg.CharSet = idMsg.CharSet;
    }

    if (!msg.HtmlBody.empty()) {
        // The repair is given the record's charset, so CharSet must be set by one of the branches
        // above before this point.
        if (TidyHTML(msg.CharSet, msg.HtmlBody, tidyError)) {
            msg.HtmlBody = CleanHTML(msg.HtmlBody);
        } else {
            // A body nested or built past what the repair takes is shown as its text, as a plain-text
            // body is; a text part beside it already is that text.
            if (msg.TextBody.empty())
                msg.TextBody = std::move(msg.HtmlBody);
            msg.HtmlBody.clear();
        }
    }

    // The model already turned the header's date into local time with the offset of that moment:
    // it is used as it is.
    TDateTime created = 0;
    // A readable date in the record overrides the message's own. If it is empty or cannot be
    // parsed, the record takes the message's date, unless that is 0, in which case both stay as
    // they are.
    if (!msg.DTCreato.empty() && ParseItalianDateTime(msg.DTCreato, created))
        idMsg.Date = created;
    else if (idMsg.Date != 0)
        msg.DTCreato = orv::itdate::FormatDateTime("dd-mm-yyyy hh:nn:ss", idMsg.Date);

    msg.ReplyTo = idMsg.ReplyTo.EMailAddresses();
    msg.Organization = idMsg.Organization;
    msg.Priority = priorityLetter(idMsg.Priority);
    // Attachment text stored in the record is read after the parts were listed. Its numbering can
    // differ from the message's, which SaveMailAttachmentLow checks before saving.
    if (!msg.Attachments.empty())
        AttachListFromText(msg.Attachments, msg.AttachList);
    msg.SubjectUtf8 = idMsg.SubjectUtf8;
}

TIdAttachment* GetMailAttachment(TMySQLClient* conn, TIdMessage& idMsg, std::int32_t msgID, int index, QWidget* owner,
                                 std::string_view text)
{
    try {
        if (!IdMessageFromMail(conn, msgID, idMsg, AnsiString(text))) {
            showError(cannotReadAttachments, owner);
            return nullptr;
        }
        // An index without an attachment gives null with no message shown, so the caller has to
        // handle null itself. A part that is found lives inside idMsg and must not outlive it.
        return FindRealAttachment(idMsg, index);
    } catch (const EMySqlError&) {
        throw;  // the data layer's failures end the program through the global handler
    } catch (const EOrvanto& e) {
        showError(ShownErrorText(e), owner);
        return nullptr;
    }
}

// There are three ordinary outcomes: true when the file is written; false with changed set when
// the record's attachment list was out of date and has been replaced, with nothing saved or shown;
// false alone after an error box. On changed the caller should choose the attachment again from
// the new list, as the old index may name another part.
bool SaveMailAttachmentLow(TMySQLClient* conn, std::int32_t msgID, int index, std::string_view fileName,
                           QWidget* owner, bool& changed, TBFSMsg* msg, std::string_view text)
{
    HourglassCursor hourglass;
    changed = false;
    try {
        TIdMessage idMsg;
        if (!IdMessageFromMail(conn, msgID, idMsg, AnsiString(text))) {
            showError(cannotReadAttachments, owner);
            return false;
        }
        if (msg && msg->ReadOnly) {
            // The stored index of a received message may predate the reader that numbers the parts
            // now: the record must name the part that is about to be saved.
            TAttachList actual = AttachListOfMessage(idMsg);
            // The lists are compared in their stored text form, and that text is taken before the
            // list is moved into the record, so both fields end up describing the same parts.
            const AnsiString actualText = AttachListToText(actual);
            if (actualText != AttachListToText(msg->AttachList)) {
                msg->AttachList = std::move(actual);
                msg->Attachments = actualText;
                changed = true;
                return false;
            }
        }
        const TIdAttachment* part = FindRealAttachment(idMsg, index);
        if (!part) {
            showError("Impossibile trovare l'allegato richiesto.", owner);
            return false;
        }
        part->SaveToFile(fileName);
        return true;
    } catch (const EMySqlError&) {
        // This handler stands before the EOrvanto one because the first match wins; a database
        // failure must not end in an error box here.
        throw;
    } catch (const EOrvanto& e) {
        showError(ShownErrorText(e) + " \"" + AnsiString(fileName) + "\"", owner);
        return false;
    }
}

bool SaveMailAttachment(TMySQLClient* conn, std::int32_t msgID, int index, std::string_view fileName, QWidget* owner,
                        std::string_view text)
{
    bool changed = false;
    // Without a record the list check is skipped, so changed stays false and can be ignored. The
    // index must therefore come from the message as it is numbered now.
    return SaveMailAttachmentLow(conn, msgID, index, fileName, owner, changed, nullptr, text);
}
