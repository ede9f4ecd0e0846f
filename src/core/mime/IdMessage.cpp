#include "IdMessage.h"

#include "Charsets.h"
#include "FileHelpers.h"
#include "FolderFiles.h"
#include "IdMessageCoderMIME.h"
#include "MailDate.h"
#include "MimeFiles.h"
#include "SharedHelpers.h"
#include "TextChars.h"
#include "Win1252.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

using orv::mime::StartsWithText;
using orv::str::containsText;
using orv::chars::sameText1252;
using orv::chars::trim;
using orv::chars::upper1252;

namespace {

std::mutex boundariesMutex;
std::shared_ptr<const TIdMIMEBoundaryStrings> boundariesForTests;

// A draw of `random` as a whole number from `low` to `high`, the way the boundary recipe rounds.
int draw(const std::function<double()>& random, double span, double offset, int low, int high)
{
    const double v = std::trunc(random() * span + offset);
    return std::clamp(static_cast<int>(std::clamp(v, -1e6, 1e6)), low, high);
}

// A Content-Type without its boundary parameter: from "BOUNDARY=" up to and including the next
// ";", or to the end.
AnsiString withoutBoundaryParameter(const AnsiString& contentType)
{
    const std::size_t pos = upper1252(contentType).find("BOUNDARY=");
    if (pos == AnsiString::npos)
        return contentType;
    const std::size_t semicolon = contentType.find(';', pos);
    return contentType.substr(0, pos) +
           (semicolon == AnsiString::npos ? AnsiString{} : contentType.substr(semicolon + 1));
}

// The Content-Type of a report with its old boundary parameter (and the ";" after it) taken out.
AnsiString withoutBoundary(const AnsiString& contentType)
{
    const std::size_t pos = upper1252(contentType).find("BOUNDARY=");
    if (pos == AnsiString::npos)
        return contentType;
    std::size_t end = pos + 9;
    if (end < contentType.size() && contentType[end] == '"') {
        const std::size_t close = contentType.find('"', end + 1);
        end = close == AnsiString::npos ? contentType.size() : close + 1;
    } else {
        end = std::min(contentType.find(';', end), contentType.size());
    }
    while (end < contentType.size() && (contentType[end] == ' ' || contentType[end] == '\t'))
        ++end;
    if (end < contentType.size() && contentType[end] == ';')
        ++end;
    while (end < contentType.size() && (contentType[end] == ' ' || contentType[end] == '\t'))
        ++end;
    return contentType.substr(0, pos) + contentType.substr(end);
}

bool isPlainTransfer(std::string_view encoding)
{
    const AnsiString e = trim(encoding);
    return sameText1252(e, "7bit") || sameText1252(e, "8bit") || sameText1252(e, "binary");
}

// The addresses of a received header with each name decoded after the split, so that an encoded
// "," or "<" stays inside its name.
void readAddresses(TIdEmailAddressList& list, std::string_view raw)
{
    list.SetEMailAddresses(raw);
    for (std::size_t i = 0; i < list.Count(); ++i)
        list[i].Name = orv::mime::DecodeHeader(list[i].Name);
}

void readAddress(TIdEmailAddressItem& item, std::string_view raw, bool decodeName)
{
    item.SetText(raw);
    if (decodeName)
        item.Name = orv::mime::DecodeHeader(item.Name);
}

// %XX escapes decoded; a "%" without two hexadecimal digits after it stays as it is.
void appendPercentDecoded(AnsiString& out, std::string_view value)
{
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && value.size() - i > 2) {
            const int high = orv::chars::hexDigitValue(value[i + 1]);
            const int low = orv::chars::hexDigitValue(value[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(value[i]);
    }
}

// Calls `visit(attribute, value)` for every "attribute=value" of a header value split at the ";"
// outside quotes. A quoted value loses its quotes and the "\" before a quoted character; an
// unterminated one runs to the end. Items without "=" (the type itself) are skipped.
template <typename Visit>
void forEachParameter(std::string_view text, Visit&& visit)
{
    std::size_t pos = 0;
    AnsiString unquoted;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != ';' && text[end] != '=')
            ++end;
        if (end >= text.size() || text[end] == ';') {
            pos = end + 1;
            continue;
        }
        const AnsiString attribute = trim(text.substr(pos, end - pos));
        std::size_t v = end + 1;
        while (v < text.size() && (text[v] == ' ' || text[v] == '\t'))
            ++v;
        std::string_view value;
        if (v < text.size() && text[v] == '"') {
            unquoted.clear();
            ++v;
            while (v < text.size() && text[v] != '"') {
                if (text[v] == '\\' && v + 1 < text.size())
                    ++v;
                unquoted.push_back(text[v++]);
            }
            value = unquoted;
            const std::size_t semicolon = text.find(';', v);
            pos = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
        } else {
            const std::size_t semicolon = text.find(';', v);
            const std::size_t stop = semicolon == std::string_view::npos ? text.size() : semicolon;
            value = orv::chars::trimRightBlanks(text.substr(v, stop - v), orv::chars::Blanks::SpacesAndTabs);
            pos = stop + 1;
        }
        visit(std::string_view(attribute), value);
    }
}

// Characters that may continue a Content-ID after a match: a "cid:" reference that goes on with one
// of them names another part ("cid:img1" inside "cid:img10").
bool continuesContentID(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&*+-/=?^_`{|}~.@").find(c) != std::string_view::npos;
}

} // namespace

// ---- parts

AnsiString TIdText::Text() const
{
    AnsiString out;
    for (const AnsiString& line : Lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

const AnsiString& TIdMessagePart::StoredPath() const
{
    if (m_fileOnDemand) {
        makeStoredFile();
        m_fileOnDemand = false;
    }
    return m_storedPath;
}

void TIdMessagePart::SetStoredPath(std::string_view path)
{
    m_storedPath = path;
    m_fileOnDemand = false;
}

TIdAttachment::TIdAttachment(std::string_view fileName, std::string_view storedPath)
    : FileName(orv::mime::LastName(fileName.empty() ? storedPath : fileName))
{
    m_storedPath = storedPath;
}

TIdAttachment::~TIdAttachment()
{
    if (OwnsStoredFile && !m_storedPath.empty()) {
        std::error_code ec;   // a file already gone needs no removing
        std::filesystem::remove(std::filesystem::path(orv::text::win1252ToUtf8(m_storedPath)), ec);
    }
}

void TIdAttachment::StoreInTempFileOnDemand(std::string_view nameHint)
{
    m_nameHint = nameHint;
    m_storedPath.clear();
    m_fileOnDemand = true;
    OwnsStoredFile = true;
}

void TIdAttachment::makeStoredFile() const
{
    const AnsiString file = orv::mime::NewTempFileForPart(ContentType(), m_nameHint);
    try {
        SaveStringToFile(DataStream.Bytes(), orv::mime::PathFromAnsi(file));
    } catch (const EOrvanto&) {
        std::error_code ec;   // no half-written file stays behind
        std::filesystem::remove(orv::mime::PathFromAnsi(file), ec);
        throw;
    }
    m_storedPath = file;
}

std::string_view TIdAttachment::Data(AnsiString& storage) const
{
    // Data whose file is still to be made is the stream's.
    if (m_storedPath.empty())
        return DataStream.Bytes();
    storage = LoadStringFromFile(orv::mime::PathFromAnsi(m_storedPath));
    return storage;
}

void TIdAttachment::SaveToFile(std::string_view fileName) const
{
    const std::filesystem::path target = orv::mime::PathFromAnsi(fileName);
    // A stored part never replaces an existing file, whether its own file is made yet or not; the
    // data of the others replaces the directory entry, never what a link there points to.
    const auto existing = HasStoredFile() ? orv::files::Existing::Refuse : orv::files::Existing::Replace;
    try {
        AnsiString storage;
        if (orv::files::writeFile(target, Data(storage), existing) == 0)
            return;
    } catch (const EOrvanto&) {
        // The stored file cannot be read: the same failure.
    }
    throw EIdException("Error saving attachment.");
}

TIdText& TIdMessageParts::AddText()
{
    auto part = std::make_unique<TIdText>();
    TIdText& out = *part;
    m_parts.push_back(std::move(part));
    return out;
}

TIdAttachment& TIdMessageParts::AddAttachment(std::string_view fileName, std::string_view storedPath)
{
    auto part = std::make_unique<TIdAttachment>(fileName, storedPath);
    TIdAttachment& out = *part;
    m_parts.push_back(std::move(part));
    return out;
}

void TIdMessageParts::Delete(std::size_t index)
{
    if (index < m_parts.size())
        m_parts.erase(m_parts.begin() + static_cast<std::ptrdiff_t>(index));
}

void TIdMessageParts::CountParts()
{
    m_textPartCount = m_attachmentCount = m_relatedPartCount = 0;
    for (const auto& part : m_parts) {
        if (part->PartKind() == TIdMessagePart::Kind::Text)
            ++m_textPartCount;
        else if (static_cast<const TIdAttachment&>(*part).ContentID.empty())
            ++m_attachmentCount;
        else
            ++m_relatedPartCount;
    }
}

// ---- boundaries

void TIdMIMEBoundary::Push(std::string_view boundary, bool digest)
{
    if (boundary.empty() || (!m_stack.empty() && sameText1252(m_stack.back().Boundary, boundary)))
        return;
    Entry entry{AnsiString(boundary), upper1252(boundary), digest};
    m_positions[entry.Key].push_back(m_stack.size());
    m_longest = std::max(m_longest, entry.Key.size());
    m_stack.push_back(std::move(entry));
}

void TIdMIMEBoundary::Pop()
{
    if (m_stack.empty())
        return;
    const auto it = m_positions.find(m_stack.back().Key);
    if (it != m_positions.end()) {
        it->second.pop_back();
        if (it->second.empty())
            m_positions.erase(it);
    }
    m_stack.pop_back();
}

void TIdMIMEBoundary::Clear()
{
    m_stack.clear();
    m_positions.clear();
    m_longest = 0;
    m_comparisons = 0;
}

bool TIdMIMEBoundary::innermost(const AnsiString& key, std::size_t& position) const
{
    ++m_comparisons;
    const auto it = m_positions.find(key);
    if (it == m_positions.end())
        return false;
    position = it->second.back();
    return true;
}

TIdMIMEBoundary::TMatch TIdMIMEBoundary::Find(std::string_view line) const
{
    if (m_stack.empty() || !line.starts_with("--"))
        return {};
    const std::string_view rest = orv::chars::trimRightBlanks(line.substr(2), orv::chars::Blanks::SpacesAndTabs);
    if (rest.size() > m_longest + 2)
        return {};
    const AnsiString key = upper1252(rest);
    std::size_t opening = 0;
    std::size_t closing = 0;
    const bool isOpening = innermost(key, opening);
    const bool isClosing = key.size() > 2 && key.ends_with("--") && innermost(key.substr(0, key.size() - 2), closing);
    if (isOpening && (!isClosing || opening > closing))
        return {TLineKind::Opening, m_stack.size() - 1 - opening};
    if (isClosing)
        return {TLineKind::Closing, m_stack.size() - 1 - closing};
    return {};
}

TIdMIMEBoundary::TLineKind TIdMIMEBoundary::FindTop(std::string_view line) const
{
    if (m_stack.empty() || !line.starts_with("--"))
        return TLineKind::Text;
    ++m_comparisons;
    const std::string_view rest = orv::chars::trimRightBlanks(line.substr(2), orv::chars::Blanks::SpacesAndTabs);
    const AnsiString& boundary = m_stack.back().Boundary;
    if (!StartsWithText(rest, boundary))
        return TLineKind::Text;
    const std::string_view tail = rest.substr(boundary.size());
    if (tail.empty())
        return TLineKind::Opening;
    return tail == "--" ? TLineKind::Closing : TLineKind::Text;
}

TIdMIMEBoundaryStrings::TIdMIMEBoundaryStrings(const std::function<double()>& random)
{
    AnsiString s(34, '0');
    for (char& c : s) {
        const int r = draw(random, 61, 1.5, 1, 62);
        c = r <= 10 ? static_cast<char>('0' + r - 1)
                    : r <= 36 ? static_cast<char>('A' + r - 11) : static_cast<char>('a' + r - 37);
    }
    const int p = draw(random, 32, 1.5, 1, 33);   // 33: "=_" ends the string
    s[static_cast<std::size_t>(p - 1)] = '=';
    s[static_cast<std::size_t>(p)] = '_';
    MixedBoundary = s;
    // The added letters go in front: a reader may take any line that begins with an enclosing
    // delimiter for that delimiter, so no boundary may begin with another. The alternative and
    // related ones differ in their first letter's case; the mixed one could begin a boundary that
    // is a letter or two followed by itself only by repeating its first one or two characters
    // throughout, and "=_" stands in it once.
    AlternativeBoundary = static_cast<char>('a' + draw(random, 26, 0, 0, 25)) + MixedBoundary;
    RelatedBoundary = static_cast<char>('A' + draw(random, 26, 0, 0, 25)) + AlternativeBoundary;
}

TIdMIMEBoundaryStrings::TIdMIMEBoundaryStrings(AnsiString mixed, AnsiString alternative, AnsiString related)
    : MixedBoundary(std::move(mixed)), AlternativeBoundary(std::move(alternative)), RelatedBoundary(std::move(related))
{
}

TIdMIMEBoundaryStrings TIdMIMEBoundaryStrings::Fresh()
{
    {
        std::lock_guard lock(boundariesMutex);
        if (boundariesForTests)
            return *boundariesForTests;
    }
    return TIdMIMEBoundaryStrings([] { return orv::mime::MimeRandom(); });
}

void TIdMIMEBoundaryStrings::SetForTests(std::shared_ptr<const TIdMIMEBoundaryStrings> boundaries)
{
    std::lock_guard lock(boundariesMutex);
    boundariesForTests = std::move(boundaries);
}

// ---- message

TIdMessage::TIdMessage()
{
    ClearHeader();
    ClearBody();
    SetEncoding(TIdMessageEncoding::meMIME);
}

void TIdMessage::DoInitializeISO(char& headerEncoding, AnsiString& charSet)
{
    if (OnInitializeISO)
        OnInitializeISO(headerEncoding, charSet);
}

void TIdMessage::Clear()
{
    ClearHeader();
    ClearBody();
}

void TIdMessage::ClearHeader()
{
    CCList.Clear();
    BccList.Clear();
    Date = 0;
    From = {};
    NewsGroups.clear();
    Organization.clear();
    References.clear();
    ReplyTo.Clear();
    Subject.clear();
    Recipients.Clear();
    ReceiptRecipient = {};
    ContentType.clear();
    CharSet.clear();
    ContentTransferEncoding.clear();
    ContentDisposition.clear();
    Sender = {};
    RawHeaders.Clear();
    ExtraHeaders.Clear();
    Boundaries.Clear();
    m_writeBoundaries.reset();
    Priority = TIdMessagePriority::mpNormal;
    // Also the fields that a reused message would otherwise carry over into the next one: the
    // Message-ID and UTF-8 subject of a new outgoing message, the reference of a message read next.
    MessageIdText.clear();
    SubjectUtf8.clear();
    ReferencedMsgId.clear();
}

const TIdMIMEBoundaryStrings& TIdMessage::WriteBoundaries()
{
    if (!m_writeBoundaries)
        m_writeBoundaries = TIdMIMEBoundaryStrings::Fresh();
    return *m_writeBoundaries;
}

const TIdText* TIdMessage::LoneTextPart() const
{
    if (m_encoding != TIdMessageEncoding::meMIME || LoneTextForm != TLoneTextForm::Alone
        || containsText(ContentType, "multipart/report"))
        return nullptr;
    const TIdText* text = nullptr;
    for (std::size_t i = 0; i < Parts.Count(); ++i) {
        const TIdMessagePart& part = Parts[i];
        if (part.PartKind() == TIdMessagePart::Kind::Text) {
            if (text)
                return nullptr;
            text = static_cast<const TIdText*>(&part);
        } else if (!static_cast<const TIdAttachment&>(part).ContentID.empty()) {
            return nullptr;   // pictures go with an HTML text, in "multipart/related"
        }
    }
    return text;
}

void TIdMessage::ClearBody()
{
    Parts.Clear();
    Body.clear();
}

void TIdMessage::SetEncoding(TIdMessageEncoding encoding)
{
    m_encoding = encoding;
    Parts.AttachmentEncoding = encoding == TIdMessageEncoding::meUU ? "UUE" : "MIME";
}

void TIdMessage::SetAttachmentEncoding(std::string_view value)
{
    SetEncoding(sameText1252(trim(value), "UUE") ? TIdMessageEncoding::meUU : TIdMessageEncoding::meMIME);
}

TIdHeaderList TIdMessage::GenerateHeader()
{
    Parts.CountParts();
    if (trim(CharSet).empty())
        CharSet = orv::mime::DefaultCharset().Name;

    if (m_encoding == TIdMessageEncoding::meUU) {
        if (Parts.TextPartCount() > 0 || Parts.RelatedPartCount() > 0)
            throw EIdMessageException("Invalid Encoding. UU only allows Body and Attachments");
    } else {
        m_writeBoundaries = TIdMIMEBoundaryStrings::Fresh();
        const TIdMIMEBoundaryStrings& b = *m_writeBoundaries;
        if (Parts.AttachmentCount() > 0) {
            ContentType = "multipart/mixed; boundary=\"" + b.MixedBoundary + "\"";
        } else if (Parts.RelatedPartCount() > 0) {
            ContentType = "multipart/related; type=\"multipart/alternative\"; boundary=\"" + b.RelatedBoundary + "\"";
        } else if (Parts.TextPartCount() > 0) {
            if (const TIdText* lone = LoneTextPart()) {
                // The text is the message's own body, labelled as its part would be.
                const orv::mime::TTextPartLabels labels = orv::mime::TextPartLabels(*lone, CharSet);
                ContentType = labels.ContentType;
                ContentTransferEncoding = labels.ContentTransfer;
            } else if (containsText(ContentType, "multipart/report")) {
                // A read receipt keeps its report type; its boundary goes on a line of its own.
                AnsiString type = trim(withoutBoundary(ContentType));
                if (type.empty() || type.back() != ';')
                    type += ";";
                ContentType = type + "\r\n\tboundary=\"" + b.MixedBoundary + "\"";
            } else {
                ContentType = "multipart/alternative; boundary=\"" + b.MixedBoundary + "\"";
            }
        }
        // Without a text part the body is the message's own text: its charset goes on the type, once.
        if (Parts.TextPartCount() == 0 && !containsText(ContentType, "charset=")) {
            const AnsiString charset = "charset=\"" + CharSet + "\"";
            ContentType = ContentType.empty() ? "text/plain;\r\n\t" + charset : ContentType + ";\r\n\t" + charset;
        }
    }

    orv::mime::TTransfer transfer = orv::mime::TTransfer::bit8;
    char headerEncoding = 'Q';
    AnsiString charset;
    orv::mime::InitializeISO(transfer, headerEncoding, charset);
    if (!CharSet.empty())
        charset = upper1252(CharSet);
    DoInitializeISO(headerEncoding, charset);

    TIdHeaderList h = RawHeaders;
    h.SetValue("From", orv::mime::EncodeAddressItem(From, headerEncoding, transfer, charset));

    // The UTF-8 form goes out only when it says what the message's charset cannot: a subject the
    // charset holds is written in it, like the texts of the message.
    if (!sameText1252(charset, "UTF-8") && orv::mime::ConvertCharset(Subject, charset, "UTF-8") == SubjectUtf8)
        SubjectUtf8.clear();
    h.SetValue("Subject", !SubjectUtf8.empty()
                              ? orv::mime::EncodeHeaderUtf8(SubjectUtf8)
                              : orv::mime::EncodeHeader(Subject, {}, headerEncoding, transfer, charset));

    h.SetValue("To", orv::mime::EncodeAddressList(Recipients, headerEncoding, transfer, charset));
    h.SetValue("Cc", orv::mime::EncodeAddressList(CCList, headerEncoding, transfer, charset));
    AnsiString groups;
    for (const AnsiString& g : NewsGroups)
        groups += (groups.empty() ? "" : ",") + g;
    h.SetValue("Newsgroups", groups);

    if (m_encoding == TIdMessageEncoding::meMIME) {
        h.SetValue("Content-Type", ContentType);
        if (Parts.Count() > 0)
            h.SetValue("MIME-Version", "1.0");
        h.SetValue("Content-Transfer-Encoding", ContentTransferEncoding);
    }

    h.SetValue("Sender", Sender.Text());
    h.SetValue("Reply-To", orv::mime::EncodeAddressList(ReplyTo, headerEncoding, transfer, charset));
    h.SetValue("Organization", orv::mime::EncodeHeader(Organization, {}, headerEncoding, transfer, charset));
    h.SetValue("Disposition-Notification-To",
               orv::mime::EncodeAddressItem(ReceiptRecipient, headerEncoding, transfer, charset));
    h.SetValue("References", References);
    h.SetValue("Date", orv::mime::DateTimeToInternetStr(UseNowForDate() ? orv::dt::Now() : Date));
    h.SetValue("X-Priority", std::to_string(static_cast<int>(Priority) + 1));
    h.SetValue("Message-ID", MessageIdText);
    if (Parts.AttachmentCount() == 0)
        if (const TIdText* lone = LoneTextPart())
            h.AddStrings(lone->ExtraHeaders);
    h.AddStrings(ExtraHeaders);
    return h;
}

void TIdMessage::ProcessHeaders()
{
    ContentType = RawHeaders.Values("Content-Type");
    CharSet = orv::mime::ContentTypeCharset(ContentType);
    ContentTransferEncoding = RawHeaders.Values("Content-Transfer-Encoding");
    ContentDisposition = RawHeaders.Values("Content-Disposition");

    const AnsiString subject = RawHeaders.Values("Subject");
    Subject = orv::mime::DecodeHeader(subject);
    SubjectUtf8 = orv::mime::DecodeHeaderUtf8(subject);

    readAddress(From, RawHeaders.Values("From"), true);
    MessageIdText = RawHeaders.Values("Message-Id");
    NewsGroups.clear();
    const AnsiString groups = RawHeaders.Values("Newsgroups");
    for (std::size_t start = 0; start <= groups.size();) {
        const std::size_t comma = std::min(groups.find(',', start), groups.size());
        if (AnsiString g = trim(std::string_view(groups).substr(start, comma - start)); !g.empty())
            NewsGroups.push_back(std::move(g));
        start = comma + 1;
    }

    readAddresses(Recipients, RawHeaders.Values("To"));
    readAddresses(CCList, RawHeaders.Values("Cc"));
    Organization = RawHeaders.Values("Organization");

    AnsiString receipt = RawHeaders.Values("Disposition-Notification-To");
    if (receipt.empty())
        receipt = RawHeaders.Values("Return-Receipt-To");
    readAddress(ReceiptRecipient, receipt, false);

    References = RawHeaders.Values("References");
    if (trim(References).empty())
        References = RawHeaders.Values("In-Reply-To");
    if (!trim(References).empty())
        ReferencedMsgId = trim(References);

    readAddresses(ReplyTo, RawHeaders.Values("Reply-To"));
    TDateTime date = 0;
    Date = orv::mime::InternetStrToDateTime(RawHeaders.Values("Date"), date) ? date : 0;
    readAddress(Sender, RawHeaders.Values("Sender"), false);

    Priority = orv::mime::MsgPriorityOf(RawHeaders.Contains("Priority") ? RawHeaders.Values("Priority")
                                                                         : RawHeaders.Values("X-Priority"));

    Boundaries.Push(orv::mime::ExtractBoundary(ContentType), orv::mime::IsDigestType(ContentType));

    // A multipart body is never encoded as a whole: a stray encoding would make the reader decode
    // the parts and their boundaries as one block.
    if (containsText(ContentType, "multipart") && !ContentTransferEncoding.empty() &&
        !isPlainTransfer(ContentTransferEncoding))
        ContentTransferEncoding.clear();
}

// ---- free routines

namespace orv::mime {

void InitializeISO(TTransfer& transferHeader, char& headerEncoding, AnsiString& charSet)
{
    transferHeader = TTransfer::bit8;
    headerEncoding = 'Q';
    charSet = AnsiString(DefaultCharset().Name);
}

AnsiString ContentTypeCharset(std::string_view contentType)
{
    if (AnsiString extended; ExtendedParameterText(contentType, "charset", extended))
        return upper1252(trim(extended));
    const AnsiString upper = upper1252(contentType);
    const std::size_t pos = upper.find("CHARSET=");
    if (pos == AnsiString::npos)
        return {};
    std::string_view value = std::string_view(upper).substr(pos + 8);
    if (!value.empty() && value.front() == '"') {
        value.remove_prefix(1);
        value = value.substr(0, value.find('"'));   // unterminated: to the end
    } else {
        value = value.substr(0, value.find(';'));
    }
    return trim(value);
}

TIdMessagePriority MsgPriorityOf(std::string_view value)
{
    // "non-urgent" holds "urgent": the low priorities are looked for first.
    if (containsText(value, "non-urgent") || containsText(value, "non-priority"))
        return TIdMessagePriority::mpLow;
    if (containsText(value, "urgent"))
        return TIdMessagePriority::mpHigh;
    const AnsiString text = trim(value);
    const std::size_t blank = text.find_first_of(" \t");
    std::int64_t n = 0;
    // A number outside 1 to 5 names no priority: it counts as none.
    if (orv::str::toInt64(std::string_view(text).substr(0, blank), n) && n >= 1 && n <= 5)
        return static_cast<TIdMessagePriority>(n - 1);
    return TIdMessagePriority::mpNormal;
}

TTextPartLabels TextPartLabels(const TIdText& part, std::string_view charSet)
{
    TTextPartLabels labels;
    AnsiString type = withoutBoundaryParameter(part.ContentType());
    if (type.empty())
        type = "text/plain";
    if (containsText(type, "CHARSET="))
        labels.ContentType = std::move(type);
    else
        labels.ContentType = type + (type.ends_with(';') ? "" : ";") + "\r\n\tcharset=\"" + AnsiString(charSet) + "\"";
    labels.ContentTransfer = part.ContentTransfer();
    if (labels.ContentTransfer.empty())
        labels.ContentTransfer = "quoted-printable";
    return labels;
}

AnsiString ExtractBoundary(std::string_view contentType)
{
    // A boundary is plain ASCII: its bytes are used whatever charset the extended form names.
    if (AnsiString bytes, charset; ExtendedParameter(contentType, "boundary", bytes, charset))
        return bytes;
    const std::size_t pos = upper1252(contentType).find("BOUNDARY");
    if (pos == AnsiString::npos)
        return {};
    AnsiString rest = trim(contentType.substr(pos + 8));
    if (!rest.empty() && rest.front() == '=')
        rest = trim(std::string_view(rest).substr(1));
    rest = rest.substr(0, rest.find(';'));
    if (!rest.empty() && rest.front() == '"')
        return rest.substr(1, rest.find('"', 1) - 1);   // unterminated: to the end
    return trim(rest);
}

bool IsDigestType(std::string_view contentType)
{
    return StartsWithText(trim(contentType), "multipart/digest");
}

bool ExtendedParameter(std::string_view headerValue, std::string_view name, AnsiString& bytes, AnsiString& charset)
{
    bytes.clear();
    charset.clear();
    struct Piece {
        std::size_t index;
        bool escaped;
        AnsiString value;
    };
    std::vector<Piece> pieces;
    forEachParameter(headerValue, [&](std::string_view attribute, std::string_view value) {
        if (pieces.size() >= MaxParameterPieces || attribute.size() <= name.size() ||
            !sameText1252(attribute.substr(0, name.size()), name) || attribute[name.size()] != '*')
            return;
        std::string_view rest = attribute.substr(name.size() + 1);
        if (rest.empty()) {   // name*=
            pieces.push_back({0, true, AnsiString(value)});
            return;
        }
        const bool escaped = rest.back() == '*';
        if (escaped)
            rest.remove_suffix(1);
        if (rest.empty() || rest.size() > 4 || !std::all_of(rest.begin(), rest.end(), orv::chars::isDigitAscii))
            return;
        std::size_t index = 0;
        for (const char c : rest)
            index = index * 10 + static_cast<std::size_t>(c - '0');
        if (index < MaxParameterPieces)
            pieces.push_back({index, escaped, AnsiString(value)});
    });
    if (pieces.empty())
        return false;
    // Pieces may come in any order; the first of each number counts.
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.index < b.index; });
    std::size_t expected = 0;
    for (const Piece& piece : pieces) {
        if (piece.index < expected)
            continue;   // a repeated number
        if (piece.index > expected)
            break;      // a missing piece: what follows cannot be placed
        std::string_view value = piece.value;
        if (piece.escaped && expected == 0) {
            // charset'language'value; a value without both quotes names no charset.
            const std::size_t first = value.find('\'');
            const std::size_t second = first == std::string_view::npos ? first : value.find('\'', first + 1);
            if (second != std::string_view::npos) {
                charset = trim(value.substr(0, first));
                value.remove_prefix(second + 1);
            }
        }
        if (piece.escaped)
            appendPercentDecoded(bytes, value);
        else
            bytes.append(value);
        ++expected;
    }
    return !bytes.empty();
}

bool ExtendedParameterText(std::string_view headerValue, std::string_view name, AnsiString& value)
{
    AnsiString bytes;
    AnsiString charset;
    if (!ExtendedParameter(headerValue, name, bytes, charset))
        return false;
    value = charset.empty() ? std::move(bytes) : ConvertCharset(bytes, charset, DefaultCharset().Name);
    return !value.empty();
}

bool IsAttachmentDisposition(std::string_view disposition, std::string_view contentID,
                             std::string_view contentLocation)
{
    return sameText1252(trim(disposition.substr(0, disposition.find(';'))), "attachment") ||
           (contentID.empty() && contentLocation.empty());
}

bool IsInlineMedia(std::string_view contentID, std::string_view contentType)
{
    if (contentID.empty())
        return false;
    const AnsiString type = upper1252(contentType);
    return type.find("IMAGE/") != AnsiString::npos || type.find("AUDIO/") != AnsiString::npos ||
           type.find("VIDEO/") != AnsiString::npos;
}

AnsiString ResolveCidImages(TIdMessage& msg, const TIdText& textPart, TCidPaths paths)
{
    if (!containsText(textPart.ContentType(), "TEXT/HTML"))
        return {};
    const AnsiString html = textPart.Text();

    // The parts a reference can name, sorted by Content-ID; of parts sharing one, the first, which
    // takes every reference to it. A Content-ID holding "cid:" itself is named by no reference: a
    // reference's Content-ID is read up to the next "cid:" at most, so the text is read once.
    struct Target {
        std::string_view id;
        TIdAttachment* part;
        std::size_t order;
    };
    std::vector<Target> targets;
    for (std::size_t i = 0; i < msg.Parts.Count(); ++i) {
        if (msg.Parts[i].PartKind() != TIdMessagePart::Kind::Attachment)
            continue;
        auto& part = static_cast<TIdAttachment&>(msg.Parts[i]);
        part.ReferencedByHtml = false;
        if (!part.ContentID.empty() && part.ContentID.find("cid:") == AnsiString::npos)
            targets.push_back({part.ContentID, &part, i});
    }
    std::stable_sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) { return a.id < b.id; });
    targets.erase(std::unique(targets.begin(), targets.end(), [](const Target& a, const Target& b) { return a.id == b.id; }),
                  targets.end());
    std::vector<AnsiString> replacements(targets.size());

    // At each "cid:", the Content-IDs the text goes on with are narrowed byte by byte among the sorted
    // ones; of those that end there (not followed by a byte that would continue a Content-ID), the
    // first part in the message takes the reference.
    const auto byteAt = [](std::string_view id, std::size_t depth) { return static_cast<unsigned char>(id[depth]); };
    static constexpr std::string_view stem = "cid:";
    AnsiString out;
    std::size_t copied = 0;
    std::size_t at = html.find(stem);
    while (at != AnsiString::npos) {
        const std::size_t idFrom = at + stem.size();
        std::size_t lo = 0;
        std::size_t hi = targets.size();
        std::size_t chosen = targets.size();
        std::size_t chosenLength = 0;
        for (std::size_t depth = 0; lo < hi; ++depth) {
            // Sorted, the one Content-ID of exactly this length comes first among those left.
            if (targets[lo].id.size() == depth) {
                const std::size_t end = idFrom + depth;
                if ((end >= html.size() || !continuesContentID(html[end])) &&
                    (chosen == targets.size() || targets[lo].order < targets[chosen].order)) {
                    chosen = lo;
                    chosenLength = depth;
                }
                if (++lo == hi)
                    break;
            }
            if (idFrom + depth >= html.size())
                break;
            const auto c = static_cast<unsigned char>(html[idFrom + depth]);
            lo = static_cast<std::size_t>(
                std::lower_bound(targets.begin() + static_cast<std::ptrdiff_t>(lo), targets.begin() + static_cast<std::ptrdiff_t>(hi), c,
                                 [&](const Target& t, unsigned char b) { return byteAt(t.id, depth) < b; }) -
                targets.begin());
            hi = static_cast<std::size_t>(
                std::upper_bound(targets.begin() + static_cast<std::ptrdiff_t>(lo), targets.begin() + static_cast<std::ptrdiff_t>(hi), c,
                                 [&](unsigned char b, const Target& t) { return b < byteAt(t.id, depth); }) -
                targets.begin());
        }
        if (chosen == targets.size()) {
            at = html.find(stem, at + 1);
            continue;
        }
        Target& target = targets[chosen];
        if (!target.part->ReferencedByHtml) {
            replacements[chosen] = paths == TCidPaths::Utf8 ? orv::text::win1252ToUtf8(target.part->StoredPath())
                                                            : target.part->StoredPath();
            target.part->ReferencedByHtml = true;
        }
        out.append(html, copied, at - copied);
        out += replacements[chosen];
        copied = idFrom + chosenLength;
        at = html.find(stem, copied);
    }
    if (copied == 0)
        return html;
    out.append(html, copied, AnsiString::npos);
    return out;
}

} // namespace orv::mime
