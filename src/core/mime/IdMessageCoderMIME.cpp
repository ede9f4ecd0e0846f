/*
 * Decodes MIME parts and uuencoded blocks line by line, decides which are text and which are
 * attachments, and encodes data for writing. MimePartStart looks at a body line and creates the
 * decoder that fits it, or none. The caller then runs ReadPartHeader, which fills DecoderHeaders,
 * PartKind and FileName, followed by ReadPartBody, which appends the decoded bytes and returns the
 * decoder of the next part when an opening boundary ended this one. The decoders share the
 * message's boundary stack and one line reader, so a part has to be read to its end before the
 * next one starts.
 */
#include "IdMessageCoderMIME.h"

#include "HeaderCoding.h"
#include "IdMessage.h"
#include "MimeCoders.h"
#include "SharedHelpers.h"

#include <algorithm>
#include <cstring>

using orv::str::containsText;
using orv::chars::sameText1252;
using orv::chars::trim;
using orv::chars::upper1252;

namespace orv::mime {
namespace {

// The value of a parameter ("FILENAME=", "NAME=") found anywhere in `text`, any case: trimmed; a
// quoted value up to its closing quote, another up to ";".
AnsiString parameterValue(std::string_view text, std::string_view key)
{
    // The search runs on an upper-case copy, so the key must be given in upper case; the position
    // found is then applied to the original text, which keeps the value's own case.
    const std::size_t pos = upper1252(text).find(key);
    if (pos == AnsiString::npos)
        return {};
    const AnsiString value = trim(text.substr(pos + key.size()));
    // For "a;b.txt"; size=3 the closing quote is at index 8, so 7 characters from index 1 give
    // a;b.txt with its semicolon kept. Without a closing quote the count becomes huge and substr
    // cuts it to what is left.
    if (!value.empty() && value.front() == '"')
        return value.substr(1, value.find('"', 1) - 1);   // unterminated: to the end
    return trim(std::string_view(value).substr(0, value.find(';')));
}

// An unknown encoding name is not plain here, although codingOf maps it to Copy. Such a message is
// thus treated as one single item, but its bytes are taken over unchanged.
bool isPlainTransfer(std::string_view encoding)
{
    const AnsiString e = trim(encoding);
    return e.empty() || sameText1252(e, "7bit") || sameText1252(e, "8bit") || sameText1252(e, "binary");
}

enum class TBodyCoding { Copy, Base64, QuotedPrintable };

// Case and surrounding blanks do not matter. Missing and unknown encodings both give Copy, so
// their lines are kept as they stand.
TBodyCoding codingOf(std::string_view encoding)
{
    const AnsiString e = trim(encoding);
    if (sameText1252(e, "base64"))
        return TBodyCoding::Base64;
    if (sameText1252(e, "quoted-printable"))
        return TBodyCoding::QuotedPrintable;
    return TBodyCoding::Copy;
}

std::unique_ptr<TIdMessageDecoderMIME> newPartDecoder(TIdMessage& msg, TMimeLineReader& input)
{
    return std::make_unique<TIdMessageDecoderMIME>(msg, input);
}

bool isTokenChar(char c)
{
    // The range test must come first: strchr also matches the terminating NUL, and bytes above
    // 0x7E are excluded whether char is signed or not.
    return c > ' ' && c < 0x7F && std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

// Whether a Content-Type value starts with a media type: a token, "/", a token, then nothing but
// its parameters.
bool wellFormedMediaType(std::string_view contentType)
{
    // "text", "/plain" and "text/" fail on the slash test; "text/plain charset=x", with its
    // semicolon missing, fails because a blank and "=" are no token characters.
    const AnsiString type = trim(contentType.substr(0, contentType.find(';')));
    const std::size_t slash = type.find('/');
    if (slash == 0 || slash == AnsiString::npos || slash + 1 == type.size())
        return false;
    return std::all_of(type.begin(), type.begin() + static_cast<std::ptrdiff_t>(slash), isTokenChar) &&
           std::all_of(type.begin() + static_cast<std::ptrdiff_t>(slash) + 1, type.end(), isTokenChar);
}

} // namespace

bool StartsWithText(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && sameText1252(text.substr(0, prefix.size()), prefix);
}

bool IsHeaderSectionLine(std::string_view line, bool first)
{
    if (line.empty())
        return false;
    // A folded continuation line passes without a colon, even as the first line.
    if (line.front() == ' ' || line.front() == '\t')
        return true;
    // A mailbox file's separator, kept by some stores at the top of a message.
    if (first && line.starts_with("From "))
        return true;
    // Scans the field name, then optional blanks, then requires the colon: "Subject : x" passes,
    // while "Hello world" stops at "w" and fails. A line starting with ":" has no name and fails
    // too.
    std::size_t i = 0;
    while (i < line.size() && line[i] > ' ' && line[i] <= '~' && line[i] != ':')
        ++i;
    if (i == 0)
        return false;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return i < line.size() && line[i] == ':';
}

bool TMimeLineReader::ReadLn(std::string_view& line)
{
    // The start is noted before anything moves, so that it marks the line about to be returned.
    m_lineStart = m_pos;
    if (m_pos >= m_text.size())
        return false;
    const char* start = m_text.data() + m_pos;
    const std::size_t left = m_text.size() - m_pos;
    // For "a\r\nb" the first call finds LF at offset 2, moves the position to 3 and drops the CR,
    // giving "a"; the second returns "b" although no line end follows. The view points into the
    // input text, so it is valid only as long as that text.
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', left));
    std::size_t length = lf ? static_cast<std::size_t>(lf - start) : left;
    m_pos += lf ? length + 1 : length;
    if (length > 0 && start[length - 1] == '\r')
        --length;
    line = std::string_view(start, length);
    // Only a "." that is the very last line ends the text; one with more text after it is returned
    // like any other line. The position has already moved past it, so later calls return false as
    // well.
    if (m_finalDot == TFinalDot::Ends && line == "." && m_pos >= m_text.size())
        return false;
    return true;
}

bool IsUnusableFileName(std::string_view name)
{
    return name.empty() || name == "." || name == "..";
}

AnsiString BareAttachmentName(std::string_view name)
{
    // Both kinds of slash count as separators, so "C:\docs\a.txt" and "/tmp/a.txt" both become
    // "a.txt". A name ending in a slash becomes empty.
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    AnsiString out(name);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7F || std::strchr(":*?\"<>|", c) != nullptr)
            c = '_';
    return out;
}

AnsiString AttachmentFileName(std::string_view contentType, std::string_view dispositionParams)
{
    AnsiString value;
    // The disposition is asked before the content type, and in each the extended form before the
    // plain one. Extended values skip DecodeHeader; only the plain ones, which may hold encoded
    // words, go through it at the end.
    if (ExtendedParameterText(dispositionParams, "filename", value))
        return BareAttachmentName(value);
    value = parameterValue(dispositionParams, "FILENAME=");
    if (value.empty() && ExtendedParameterText(contentType, "name", value))
        return BareAttachmentName(value);
    if (value.empty())
        value = parameterValue(contentType, "NAME=");
    if (value.empty())
        return {};
    return BareAttachmentName(DecodeHeader(value));
}

TPartKind ClassifyPart(std::string_view contentType, std::string_view disposition, AnsiString& fileName)
{
    const std::size_t semicolon = disposition.find(';');
    const std::string_view dispositionType = disposition.substr(0, semicolon);
    const std::string_view params =
        semicolon == std::string_view::npos ? std::string_view{} : disposition.substr(semicolon + 1);
    // A name is looked for before the type is checked, so a name found in a malformed Content-Type
    // still counts.
    const AnsiString name = AttachmentFileName(contentType, params);
    // A name alone makes an attachment, even for "text/plain" with an "inline" disposition. The
    // later returns leave fileName untouched.
    if (sameText1252(trim(dispositionType), "attachment") || !name.empty()) {
        fileName = name;
        return TPartKind::Attachment;
    }
    // A part without a type, or with one that cannot be read ("text" with no subtype), is plain
    // text, as the MIME rules have it.
    if (!wellFormedMediaType(contentType))
        contentType = "text/plain";
    if (containsText(contentType, "image") || containsText(contentType, "message/rfc822"))
        return TPartKind::Attachment;
    const AnsiString type = trim(contentType);
    // A multipart container counts as text: its body is what stands before its first inner
    // boundary, and ReadTextPart adds no part when that is blank.
    if (StartsWithText(type, "text/") || StartsWithText(type, "multipart/") ||
        containsText(contentType, "disposition-notification"))
        return TPartKind::Text;
    return TPartKind::Attachment;
}

std::unique_ptr<TIdMessageDecoder> MimePartStart(TIdMessage& msg, TMimeLineReader& input, std::string_view line)
{
    // Only the innermost boundary is tested here; atBoundary is what recognises the outer ones
    // while a part body is being read.
    switch (msg.Boundaries.FindTop(line)) {
    case TIdMIMEBoundary::TLineKind::Opening:
        return newPartDecoder(msg, input);
    case TIdMIMEBoundary::TLineKind::Closing:
        msg.Boundaries.Pop();
        return std::make_unique<TIdMessageDecoderMIMEIgnore>(msg, input);
    case TIdMIMEBoundary::TLineKind::Text:
        break;
    }
    // The whole body is encoded, so the line just read is already data. It is handed over as
    // FirstLine because the reader has moved past it.
    if (codingOf(msg.ContentTransferEncoding) != TBodyCoding::Copy) {
        auto decoder = newPartDecoder(msg, input);
        decoder->BodyIsMessage = true;
        decoder->HasFirstLine = true;
        decoder->FirstLine = line;
        return decoder;
    }
    AnsiString name;
    if (ParseUUBegin(line, name))
        return std::make_unique<TIdMessageDecoderUUE>(msg, input, name);
    return nullptr;
}

} // namespace orv::mime

using namespace orv::mime;

// ---- decoders ---------------------------------------------------------------------------------

bool TIdMessageDecoder::atBoundary(std::string_view line, std::unique_ptr<TIdMessageDecoder>& next)
{
    TIdMIMEBoundary& boundaries = m_msg.Boundaries;
    const TIdMIMEBoundary::TMatch match = boundaries.Find(line);
    if (match.Kind == TIdMIMEBoundary::TLineKind::Text)
        return false;
    // Depth counts the levels opened inside the matching one. A line of an outer boundary
    // therefore ends inner multiparts whose closing line never came.
    for (std::size_t i = 0; i < match.Depth; ++i)
        boundaries.Pop();
    if (match.Kind == TIdMIMEBoundary::TLineKind::Closing) {
        boundaries.Pop();
        next.reset();
    } else {
        // Must follow the pops, because the constructor takes its PartBoundary from the top of the
        // stack.
        next = std::make_unique<TIdMessageDecoderMIME>(m_msg, m_input);
    }
    return true;
}

TIdMessageDecoderMIME::TIdMessageDecoderMIME(TIdMessage& msg, TMimeLineReader& input)
    : TIdMessageDecoder(msg, input), PartBoundary(msg.Boundaries.Boundary()),
      BodyIsMessage(!isPlainTransfer(msg.ContentTransferEncoding))
{
}

void TIdMessageDecoderMIME::ReadPartHeader()
{
    // The headers of the message itself describe the body, so no line is read from the input.
    // Headers already set on the decoder are kept.
    if (BodyIsMessage) {
        for (const char* name : {"Content-Type", "Content-Transfer-Encoding", "Content-Disposition"})
            if (!DecoderHeaders.Contains(name))
                DecoderHeaders.SetValue(name, m_msg.RawHeaders.Values(name));
    } else {
        TIdMIMEBoundary& boundaries = m_msg.Boundaries;
        // Has to be read before the Push below, which would put this part's own boundary on top in
        // place of the enclosing one.
        const bool inDigest = boundaries.TopIsDigest();
        std::string_view line;
        while (m_input.ReadLn(line) && !line.empty() && line != ".") {
            if (!IsHeaderSectionLine(line, false)) {
                // A damaged header section: the line that is no header starts the body, so that
                // nothing of the text is lost.
                HasFirstLine = true;
                FirstLine = line;
                break;
            }
            DecoderHeaders.Add(line);
        }
        // The parts of a digest are messages unless they say otherwise.
        if (inDigest && trim(DecoderHeaders.Values("Content-Type")).empty())
            DecoderHeaders.SetValue("Content-Type", "message/rfc822");
        const AnsiString contentType = DecoderHeaders.Values("Content-Type");
        const AnsiString boundary = ExtractBoundary(contentType);
        // A part that repeats the current boundary adds no level, so one closing line is still
        // enough to leave it.
        if (!boundary.empty() && !sameText1252(boundary, boundaries.Boundary())) {
            if (boundaries.Count() >= MaxNestedBoundaries)
                throw EOrvanto("Impossibile leggere il messaggio: contiene più di " +
                               std::to_string(MaxNestedBoundaries) + " livelli di parti annidate.");
            boundaries.Push(boundary, IsDigestType(contentType));
        }
        PartBoundary = boundaries.Boundary();
    }
    const AnsiString contentType = DecoderHeaders.Values("Content-Type");
    PartKind = ClassifyPart(contentType, DecoderHeaders.Values("Content-Disposition"), FileName);
    const AnsiString charset = ContentTypeCharset(contentType);
    if (!charset.empty())
        PartCharSet = &FindCharset(charset);
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderMIME::ReadPartBody(std::string& data)
{
    const TBodyCoding coding = codingOf(BodyIsMessage ? m_msg.ContentTransferEncoding
                                                      : DecoderHeaders.Values("Content-Transfer-Encoding"));
    // The caller's buffer may already hold data; the trimming at the end must not count those
    // bytes.
    const std::size_t start = data.size();
    TBase64Decoder base64;
    std::unique_ptr<TIdMessageDecoder> next;
    std::string_view line;
    bool first = HasFirstLine;
    while (true) {
        if (first) {
            line = FirstLine;
            first = false;
        } else if (!m_input.ReadLn(line)) {
            break;
        }
        // Boundaries are tested before decoding, and on the handed-over first line too. Running
        // out of input leaves next empty, as a closing boundary does.
        if (atBoundary(line, next))
            break;
        // Dropping the standard preamble in nested multiparts leaves their text blank, so no text
        // part is made of it.
        if (StartsWithText(line, MultipartPreamble))
            continue;
        switch (coding) {
        case TBodyCoding::Copy:
            data.append(line);
            data.append("\r\n");
            break;
        case TBodyCoding::QuotedPrintable:
            AppendQuotedPrintableLine(data, line);
            break;
        case TBodyCoding::Base64:
            base64.Decode(line, data);
            break;
        }
    }
    // The line end before a boundary belongs to the boundary, not to the data.
    if (coding != TBodyCoding::Base64 && data.size() - start > 1 && data.ends_with("\r\n"))
        data.resize(data.size() - 2);
    return next;
}

TIdMessageDecoderUUE::TIdMessageDecoderUUE(TIdMessage& msg, TMimeLineReader& input, std::string_view fileName)
    : TIdMessageDecoder(msg, input), m_name(fileName)
{
}

void TIdMessageDecoderUUE::ReadPartHeader()
{
    // A uuencoded block has no header lines; its name comes from the "begin" line that
    // MimePartStart parsed.
    PartKind = TPartKind::Attachment;
    FileName = BareAttachmentName(m_name);
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderUUE::ReadPartBody(std::string& data)
{
    TUUDecoder decoder;
    std::unique_ptr<TIdMessageDecoder> next;
    std::string_view line;
    // A block left open ends at a boundary of the message, so the parts after it are still read.
    while (m_input.ReadLn(line) && !IsUUEnd(line) && !atBoundary(line, next))
        decoder.DecodeLine(line, data);
    // Empty after the "end" line, a closing boundary or the end of the input; the caller then goes
    // on with the lines that follow.
    return next;
}

// ---- encoder ----------------------------------------------------------------------------------

void TIdMessageEncoderMIME::Encode(std::string_view source, std::string& dest) const
{
    // Output is appended to dest. An encoding other than these two copies the bytes unchanged,
    // which matches how codingOf treats them on reading.
    const AnsiString encoding = trim(ContentTransfer);
    if (sameText1252(encoding, "base64"))
        AppendBase64Lines(dest, source);
    else if (sameText1252(encoding, "quoted-printable"))
        dest.append(EncodeQuotedPrintable(source));
    else
        dest.append(source);
}
