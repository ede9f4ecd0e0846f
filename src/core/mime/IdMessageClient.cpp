#include "IdMessageClient.h"

#include "FileHelpers.h"
#include "HeaderCoding.h"
#include "IdMessage.h"
#include "MimeCoders.h"
#include "MimeFiles.h"
#include "SharedHelpers.h"
#include "TextChars.h"
#include "Win1252.h"

#include <algorithm>
#include <ostream>

using namespace orv::mime;
using orv::str::containsText;
using orv::chars::sameText1252;
using orv::chars::trim;
using orv::chars::upper1252;

namespace {

// Output goes to the stream in blocks of this size.
constexpr std::size_t streamBlock = 32768;

const std::string eightBlanks(8, ' ');
const std::string fourteenBlanks(14, ' ');

using orv::chars::isBlankText;

// The lines of a decoded text, cut at CR LF, LF or CR alone; a last line without an end counts.
void splitLines(std::string_view text, std::vector<AnsiString>& lines)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(pos));
            break;
        }
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end + 1;
        if (text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
}

AnsiString joinLines(const std::vector<AnsiString>& lines)
{
    std::size_t size = 0;
    for (const AnsiString& line : lines)
        size += line.size() + 2;
    AnsiString out;
    out.reserve(size);
    for (const AnsiString& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

void checkPartRoom(const TIdMessage& msg)
{
    if (msg.Parts.Count() >= MaxMessageParts)
        throw EOrvanto("Impossibile leggere il messaggio: contiene più di " + std::to_string(MaxMessageParts) +
                       " parti.");
}

// The name of an attached message: its own subject (or the subject of the message that carries
// it), with the characters a file name cannot hold replaced, and ".eml".
AnsiString attachedMessageName(const TIdMessage& msg, std::string_view data)
{
    AnsiString name = msg.Subject;
    if (!data.empty()) {
        static constexpr std::string_view key = "subject:";
        const auto it = std::search(data.begin(), data.end(), key.begin(), key.end(),
                                    [](char a, char b) { return orv::chars::lowerAscii(a) == b; });
        if (it != data.end()) {
            std::string_view rest = data.substr(static_cast<std::size_t>(it - data.begin()) + key.size());
            rest = rest.substr(0, rest.find_first_of(std::string_view("\0\r\n", 3)));
            const AnsiString subject = DecodeHeader(trim(rest));
            if (!subject.empty())
                name = subject;
        }
    }
    for (char& c : name) {
        if (std::string_view("\"*:?|").find(c) != std::string_view::npos)
            c = '_';
        else if (std::string_view("/<>\\").find(c) != std::string_view::npos)
            c = '-';
        else if (static_cast<unsigned char>(c) < ' ')
            c = ' ';
    }
    return name + ".eml";
}

// Whether a header value the part came with already holds the parameter `upperName` (in upper
// case), plain ("NAME=") or extended ("NAME*=", "NAME*0*=").
bool namesParameter(std::string_view value, std::string_view upperName)
{
    return containsText(value, AnsiString(upperName) + "=") || containsText(value, AnsiString(upperName) + "*");
}

std::size_t attachmentPartCount(const TIdMessageParts& parts)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < parts.Count(); ++i)
        if (parts[i].PartKind() == TIdMessagePart::Kind::Attachment)
            ++n;
    return n;
}

// The transfer encoding of an attached message, which travels as it is: readers take the body of a
// "message/rfc822" part as the message itself and undo no encoding on it (base64 is not allowed
// there). "7bit" for lines of plain ASCII, "8bit" when other bytes occur, "binary" when a NUL, a lone
// CR or LF or a line longer than a mail line allows is in it.
AnsiString attachedMessageEncoding(std::string_view data)
{
    constexpr std::size_t longestLine = 998;
    bool eightBit = false;
    std::size_t lineLength = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') {
            ++i;
            lineLength = 0;
            continue;
        }
        if (c == 0 || c == '\r' || c == '\n' || ++lineLength > longestLine)
            return "binary";
        eightBit = eightBit || c >= 0x80;
    }
    return eightBit ? "8bit" : "7bit";
}

} // namespace

TIdMessageClient::TIdMessageClient(std::string_view input, TFinalDot finalDot) : m_input(input, finalDot) {}

TIdMessageClient::TIdMessageClient(std::string& output) : m_input({}, TFinalDot::IsText), m_output(&output) {}

TIdMessageClient::~TIdMessageClient() = default;

// ---- reading ----------------------------------------------------------------------------------

void TIdMessageClient::ReadMessage(TIdMessage& msg, TMessageScope scope)
{
    ReadMessageHeader(msg);
    if (scope == TMessageScope::Whole)
        ReadMessageBody(msg);
}

void TIdMessageClient::ReadMessageHeader(TIdMessage& msg)
{
    std::string_view line;
    bool first = true;
    while (m_input.ReadLn(line) && !line.empty() && line != ".") {
        if (!IsHeaderSectionLine(line, first)) {
            // A damaged header section ends at the first line that is no header: it and the lines
            // after it are the body, which would otherwise be lost among the headers.
            m_input.PutBack();
            break;
        }
        msg.RawHeaders.Add(line);
        first = false;
    }
    msg.ProcessHeaders();
}

void TIdMessageClient::ReadMessageBody(TIdMessage& msg)
{
    std::string_view line;
    if (msg.NoDecode) {
        while (m_input.ReadLn(line))
            msg.Body.emplace_back(line);
        return;
    }
    std::unique_ptr<TIdMessageDecoder> decoder;
    while (true) {
        if (!decoder) {
            if (!m_input.ReadLn(line))
                break;
            decoder = MimePartStart(msg, m_input, line);
            if (!decoder) {
                if (!StartsWithText(line, MultipartPreamble))
                    msg.Body.emplace_back(line);
                continue;
            }
        }
        decoder->ReadPartHeader();
        switch (decoder->PartKind) {
        case TPartKind::Unknown:
            throw EIdException("Unknown Message Part Type.");
        case TPartKind::Text:
            decoder = ReadTextPart(*decoder);
            break;
        case TPartKind::Attachment:
            decoder = ReadAttachmentPart(*decoder);
            break;
        case TPartKind::Ignore:
            decoder.reset();
            break;
        }
    }

    // A single-part message that is itself an attachment (a forwarded message, a file sent as the
    // whole body, a body whose type is no text) becomes one attachment part. A multipart one has
    // parts for that: its lines outside them are only preamble and epilogue.
    const AnsiString dispositionType = trim(std::string_view(msg.ContentDisposition).substr(
        0, std::string_view(msg.ContentDisposition).find(';')));
    const AnsiString type = trim(msg.ContentType);
    const bool textType = type.empty() || StartsWithText(type, "text/") || containsText(type, "disposition-notification");
    if (!msg.Body.empty() && !containsText(msg.ContentType, "multipart") &&
        (sameText1252(dispositionType, "attachment") || containsText(msg.ContentType, "message/rfc822") || !textType)) {
        const AnsiString body = joinLines(msg.Body);
        TMimeLineReader bodyInput(body, TFinalDot::IsText);
        TIdMessageDecoderMIME whole(msg, bodyInput);
        whole.BodyIsMessage = true;
        whole.ReadPartHeader();
        if (whole.PartKind == TPartKind::Attachment) {
            (void)ReadAttachmentPart(whole);
            msg.Body.clear();
        }
    }
}

std::unique_ptr<TIdMessageDecoder> TIdMessageClient::ReadTextPart(TIdMessageDecoder& decoder)
{
    TIdMessage& msg = decoder.Message();
    std::string data;
    auto next = decoder.ReadPartBody(data);
    if (isBlankText(data))
        return next;
    checkPartRoom(msg);
    TIdText& part = msg.Parts.AddText();
    const AnsiString contentType = decoder.DecoderHeaders.Values("Content-Type");
    part.SetContentType(contentType);
    part.SetContentTransfer(decoder.DecoderHeaders.Values("Content-Transfer-Encoding"));
    splitLines(data, part.Lines);
    if (decoder.PartCharSet != &DefaultCharset())
        part.PartCharSet = decoder.PartCharSet->Name;

    // A read receipt names the message it confirms.
    if (containsText(contentType, "DISPOSITION-NOTIFICATION")) {
        for (const AnsiString& line : part.Lines) {
            const std::size_t pos = upper1252(line).find("ORIGINAL-MESSAGE-ID");
            if (pos == AnsiString::npos)
                continue;
            const std::size_t colon = line.find(':', pos);
            if (colon != AnsiString::npos)
                msg.ReferencedMsgId = trim(std::string_view(line).substr(colon + 1));
            break;
        }
    }
    return next;
}

std::unique_ptr<TIdMessageDecoder> TIdMessageClient::ReadAttachmentPart(TIdMessageDecoder& decoder)
{
    TIdMessage& msg = decoder.Message();
    checkPartRoom(msg);
    TIdAttachment& part = msg.Parts.AddAttachment();
    std::string data;
    auto next = decoder.ReadPartBody(data);
    part.DataStream.Write(data);
    part.DataStream.SetPosition(0);

    const TIdHeaderList& headers = decoder.DecoderHeaders;
    const AnsiString contentType = headers.Values("Content-Type");
    part.SetContentType(contentType);
    part.SetContentTransfer(headers.Values("Content-Transfer-Encoding"));
    part.SetContentDisposition(headers.Values("Content-Disposition"));
    AnsiString contentID = trim(headers.Values("Content-ID"));
    if (contentID.size() >= 2 && contentID.front() == '<' && contentID.back() == '>')
        contentID = contentID.substr(1, contentID.size() - 2);
    part.ContentID = contentID;
    part.ContentLocation = trim(headers.Values("Content-Location"));

    // An image (or other item) that an HTML text shows by its Content-ID: kept in a file for the
    // viewer, never offered as an attachment.
    if (!IsAttachmentDisposition(part.ContentDisposition(), part.ContentID, part.ContentLocation) &&
        !part.ContentID.empty()) {
        part.FileName.clear();
        part.StoreInTempFileOnDemand(decoder.FileName);
        return next;
    }

    // "." and ".." name no file of their own: such an attachment is named like an unnamed one.
    part.FileName = IsUnusableFileName(decoder.FileName) ? AnsiString{} : decoder.FileName;
    part.SetStoredPath({});
    part.OwnsStoredFile = false;
    if (part.FileName.empty()) {
        if (containsText(contentType, "message/rfc822"))
            part.FileName = attachedMessageName(msg, data);
        else
            part.FileName = "AllegatoSenzaNome" + std::to_string(attachmentPartCount(msg.Parts)) +
                            MimeTypeToExt(contentType);
    }
    if (IsInlineMedia(part.ContentID, contentType))
        part.StoreInTempFileOnDemand(decoder.FileName);
    return next;
}

// ---- writing ----------------------------------------------------------------------------------

void TIdMessageClient::requireWriter() const
{
    // A reader has no output: a write call on it is a caller's mistake, refused before anything of
    // the message is touched.
    if (!m_output)
        throw EOrvanto("Impossibile scrivere il messaggio: è stato aperto solo in lettura.");
}

void TIdMessageClient::writeLn(std::string_view line)
{
    m_output->append(line);
    m_output->append("\r\n");
}

void TIdMessageClient::writeParameterHeader(std::string_view name, std::string_view value,
                                            const std::vector<std::string>& parameters)
{
    const AnsiString trimmed = trim(value);
    std::string_view bare = trimmed;
    while (!bare.empty() && (bare.back() == ';' || orv::chars::isBlank(bare.back(), orv::chars::Blanks::LineBlanks)))
        bare.remove_suffix(1);
    writeLn(AnsiString(name) + ": " + AnsiString(bare) + (parameters.empty() ? "" : ";"));
    for (std::size_t i = 0; i < parameters.size(); ++i)
        writeLn(eightBlanks + parameters[i] + (i + 1 < parameters.size() ? ";" : ""));
}

void TIdMessageClient::WriteMessage(TIdMessage& msg, TMessageScope scope)
{
    requireWriter();
    if (msg.NoEncode) {
        for (const AnsiString& line : msg.RawHeaders)
            writeLn(line);
        writeLn();
        if (scope == TMessageScope::Whole)
            for (const AnsiString& line : msg.Body)
                writeLn(line);
        return;
    }
    WriteMessageHeader(msg);
    writeLn();
    if (scope == TMessageScope::Whole)
        WriteMessageBody(msg);
}

void TIdMessageClient::WriteMessageHeader(TIdMessage& msg)
{
    requireWriter();
    for (const AnsiString& line : msg.GenerateHeader())
        writeLn(line);
}

void TIdMessageClient::WriteBodyLines(const TIdMessage& msg)
{
    requireWriter();
    for (const AnsiString& line : msg.Body)
        writeLn(line);
}

void TIdMessageClient::WriteMessageBody(TIdMessage& msg)
{
    requireWriter();
    const TIdMessageParts& parts = msg.Parts;
    const TIdMIMEBoundaryStrings& b = msg.WriteBoundaries();
    const bool mime = msg.Encoding() == TIdMessageEncoding::meMIME;
    const std::size_t textParts = static_cast<std::size_t>(parts.TextPartCount());
    const bool attachments = parts.AttachmentCount() > 0;
    const bool related = parts.RelatedPartCount() > 0;

    const TIdText* lone = msg.LoneTextPart();
    if (!attachments && !related) {
        if (textParts == 0) {
            WriteBodyLines(msg);
            return;
        }
        if (lone) {
            // The header block labelled the message as this text.
            writeText(*lone, TextPartLabels(*lone, msg.CharSet).ContentTransfer);
            return;
        }
        writeLn(MultipartPreamble);
        writeLn();
        for (std::size_t i = 0; i < parts.Count(); ++i) {
            if (parts[i].PartKind() != TIdMessagePart::Kind::Text)
                continue;
            writeLn("--" + b.MixedBoundary);
            WriteTextPart(msg, static_cast<const TIdText&>(parts[i]));
        }
        writeLn("--" + b.MixedBoundary + "--");
        return;
    }

    const AnsiString& outer = attachments ? b.MixedBoundary : b.RelatedBoundary;
    if (mime) {
        writeLn(MultipartPreamble);
        writeLn();
        writeLn("--" + outer);
        if (attachments && related) {
            writeLn("Content-Type: multipart/related;");
            writeLn(fourteenBlanks + "type=\"multipart/alternative\";");
            writeLn(fourteenBlanks + "boundary=\"" + b.RelatedBoundary + "\"");
            writeLn();
            writeLn("--" + b.RelatedBoundary);
        }
    } else {
        WriteBodyLines(msg);
        writeLn();
    }

    if (lone) {
        // The empty line before the next delimiter ends it.
        writeTextPartHeadAndText(msg, *lone);
    } else if (textParts > 0) {
        writeLn("Content-Type: multipart/alternative; ");
        writeLn(eightBlanks + "boundary=\"" + b.AlternativeBoundary + "\"");
        writeLn();
        for (std::size_t i = 0; i < parts.Count(); ++i) {
            if (parts[i].PartKind() != TIdMessagePart::Kind::Text)
                continue;
            writeLn("--" + b.AlternativeBoundary);
            WriteTextPart(msg, static_cast<const TIdText&>(parts[i]));
            writeLn();
        }
        writeLn("--" + b.AlternativeBoundary + "--");
    } else if (mime) {
        writeLn("Content-Type: text/plain;");
        writeLn("\tcharset=\"" + upper1252(msg.CharSet) + "\"");
        writeLn("Content-Transfer-Encoding: 7bit");
        writeLn();
        WriteBodyLines(msg);
    }

    if (related) {
        writeLn();
        for (std::size_t i = 0; i < parts.Count(); ++i) {
            if (parts[i].PartKind() != TIdMessagePart::Kind::Attachment)
                continue;
            const auto& part = static_cast<const TIdAttachment&>(parts[i]);
            if (part.ContentID.empty())
                continue;
            writeLn("--" + b.RelatedBoundary);
            AnsiString encoding = part.ContentTransfer();
            if (encoding.empty())
                encoding = "base64";
            const AnsiString type = part.ContentType();
            if (type.empty())
                throw EOrvanto("CID: Content-Type vuoto.");
            writeParameterHeader("Content-Type", type, {});
            writeLn("Content-Transfer-Encoding: " + encoding);
            if (!part.ExtraHeaders.Contains("Content-ID"))
                writeLn("Content-ID: <" + part.ContentID + ">");
            for (const AnsiString& line : part.ExtraHeaders)
                writeLn(line);
            writeLn();
            writeAttachmentData(part, encoding);
            writeLn();
        }
        writeLn();
        if (attachments)
            writeLn("--" + b.RelatedBoundary + "--");
    }

    for (std::size_t i = 0; i < parts.Count(); ++i) {
        if (parts[i].PartKind() != TIdMessagePart::Kind::Attachment)
            continue;
        const auto& part = static_cast<const TIdAttachment&>(parts[i]);
        if (!part.ContentID.empty())
            continue;
        const std::string_view bareName = orv::mime::LastName(part.FileName);
        if (!mime) {
            // Uuencoded attachments follow the body as blocks of their own, without headers.
            AnsiString storage;
            m_output->append(EncodeUU(part.Data(storage), bareName, TUUKind::UUE));
            continue;
        }
        writeLn();
        writeLn("--" + outer);
        AnsiString encoding = part.ContentTransfer();
        AnsiString type = part.ContentType();
        if (encoding.empty()) {
            if (type.empty())
                type = FileNameToMimeType(part.FileName);
            AnsiString storage;
            encoding = containsText(type, "message/rfc822") ? attachedMessageEncoding(part.Data(storage)) : "base64";
        }
        AnsiString disposition = part.ContentDisposition();
        if (disposition.empty())
            disposition = "attachment";
        if (type.empty() && sameText1252(encoding, "base64"))
            type = FileNameToMimeType(part.FileName);
        // The name goes on both headers: readers look for it on either. Outside ASCII, the type's
        // carries encoded words, which readers older than the extended form of the disposition's
        // understand.
        const bool named = !part.FileName.empty();
        writeParameterHeader("Content-Type", type,
                             named && !namesParameter(type, "NAME")
                                 ? EncodeHeaderParameter("name", bareName, msg.CharSet, TParameterForm::EncodedWords)
                                 : std::vector<std::string>{});
        writeLn("Content-Transfer-Encoding: " + encoding);
        writeParameterHeader("Content-Disposition", disposition,
                             named && !namesParameter(disposition, "FILENAME")
                                 ? EncodeHeaderParameter("filename", bareName, msg.CharSet, TParameterForm::Extended)
                                 : std::vector<std::string>{});
        for (const AnsiString& line : part.ExtraHeaders)
            writeLn(line);
        writeLn();
        writeAttachmentData(part, encoding);
        writeLn();
    }
    if (mime)
        writeLn("--" + outer + "--");
}

void TIdMessageClient::WriteTextPart(const TIdMessage& msg, const TIdText& part)
{
    requireWriter();
    writeTextPartHeadAndText(msg, part);
    writeLn();
}

void TIdMessageClient::writeTextPartHeadAndText(const TIdMessage& msg, const TIdText& part)
{
    const TTextPartLabels labels = TextPartLabels(part, msg.CharSet);
    writeLn("Content-Type: " + labels.ContentType);
    writeLn("Content-Transfer-Encoding: " + labels.ContentTransfer);
    for (const AnsiString& line : part.ExtraHeaders)
        writeLn(line);
    writeLn();
    writeText(part, labels.ContentTransfer);
}

void TIdMessageClient::writeText(const TIdText& part, std::string_view encoding)
{
    if (sameText1252(trim(encoding), "quoted-printable")) {
        for (const AnsiString& line : part.Lines)
            m_output->append(EncodeQuotedPrintable(line + "\r\n"));
    } else if (sameText1252(trim(encoding), "base64")) {
        TIdMessageEncoderMIME encoder;
        encoder.ContentTransfer = encoding;
        encoder.Encode(part.Text(), *m_output);
    } else {
        for (const AnsiString& line : part.Lines)
            writeLn(line);
    }
}

void TIdMessageClient::writeAttachmentData(const TIdAttachment& part, std::string_view encoding)
{
    TIdMessageEncoderMIME encoder;
    encoder.ContentTransfer = AnsiString(encoding);
    AnsiString storage;
    encoder.Encode(part.Data(storage), *m_output);
}

// ---- message operations -----------------------------------------------------------------------

void LoadFromStream(TIdMessage& msg, std::string_view stream, TMessageScope scope)
{
    msg.Clear();
    TIdMessageClient(stream, TFinalDot::Ends).ReadMessage(msg, scope);
}

void SaveToStream(TIdMessage& msg, std::string& stream, TMessageScope scope)
{
    TIdMessageClient client(stream);
    client.WriteMessage(msg, scope);
    if (scope == TMessageScope::Whole)
        stream.append(".\r\n");
}

void SaveToStream(TIdMessage& msg, std::ostream& stream, TMessageScope scope)
{
    std::string text;
    SaveToStream(msg, text, scope);
    for (std::size_t pos = 0; pos < text.size() && stream; pos += streamBlock) {
        const std::size_t n = std::min(streamBlock, text.size() - pos);
        stream.write(text.data() + pos, static_cast<std::streamsize>(n));
    }
    if (!stream)
        throw EOrvanto("Impossibile scrivere il messaggio.");
}

bool IdMessageFromText(TIdMessage& idMsg, std::string_view text)
{
    idMsg.Clear();
    idMsg.NoEncode = false;
    idMsg.NoDecode = false;
    idMsg.SetAttachmentEncoding("MIME");
    idMsg.SetEncoding(TIdMessageEncoding::meMIME);
    if (text.empty())
        return false;
    try {
        // A text stored with its end marker ends there; in any other text every line is the
        // message's, a last "." included, and the end of the text ends it.
        const TFinalDot finalDot = text.ends_with(".\r\n") ? TFinalDot::Ends : TFinalDot::IsText;
        TIdMessageClient(text, finalDot).ReadMessage(idMsg, TMessageScope::Whole);
        return true;
    } catch (const std::exception&) {
        // Whatever stopped the reading (limits, memory, a temporary file), the text does not load.
        idMsg.Clear();
        return false;
    }
}
