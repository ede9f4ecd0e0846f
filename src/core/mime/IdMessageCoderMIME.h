#pragma once

#include "Charsets.h"
#include "Errors.h"
#include "HeaderList.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TIdMessage;

// A message that cannot be read as it stands.
class EIdException : public EOrvanto {
public:
    using EOrvanto::EOrvanto;
};

namespace orv::mime {

// No real mail nests deeper or has more parts; beyond these a message only serves to use up memory
// and time, so reading it stops with an error.
inline constexpr std::size_t MaxNestedBoundaries = 100;
inline constexpr std::size_t MaxMessageParts = 10000;

// Whether a last line "." of the input is the end marker that our stored texts carry (it is then not
// part of the message) or an ordinary line.
enum class TFinalDot { Ends, IsText };

// The lines of a message held in memory, each without its line end (LF, with one CR before it
// dropped). Never reads past the input.
class TMimeLineReader {
public:
    TMimeLineReader(std::string_view text, TFinalDot finalDot) : m_text(text), m_finalDot(finalDot) {}
    // The next line; false at the end of the input.
    [[nodiscard]] bool ReadLn(std::string_view& line);
    // The line just read is read again by the next ReadLn.
    void PutBack() { m_pos = m_lineStart; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_lineStart = 0;
    TFinalDot m_finalDot;
};

// The line that mail programs put before the first part of a multipart body, for readers without
// MIME; never part of the message's text.
inline constexpr std::string_view MultipartPreamble = "This is a multi-part message in MIME format";

// `text` begins with `prefix`, ignoring case.
[[nodiscard]] bool StartsWithText(std::string_view text, std::string_view prefix);

// Whether a line read in a header section belongs to it: a header field ("Name: value", blanks
// before the colon tolerated) or a continuation (it starts with a blank or TAB). Any other line
// ends the header section and is the first line of the body. `first`: the first line of a
// message, where the separator line "From ..." of a mailbox file is tolerated too.
[[nodiscard]] bool IsHeaderSectionLine(std::string_view line, bool first);

enum class TPartKind : std::uint8_t { Unknown = 0, Text = 1, Attachment = 2, Ignore = 3 };

// The file name a part's headers give: the "filename" parameter of the disposition parameters
// (`dispositionParams`, the disposition after its first ";"), else the "name" parameter of the
// content type. Of each, the extended form (`filename*=utf-8''...`, continuations) wins, converted
// to Windows-1252; else the plain one: a quoted value runs to the next quote, another to ";", and it
// is decoded (encoded words). The name is then made a bare name: the path before the last slash or
// backslash is dropped and the characters no file name may hold (\ / : * ? " < > | and control
// characters) become "_".
[[nodiscard]] AnsiString AttachmentFileName(std::string_view contentType, std::string_view dispositionParams);
// A received name made a bare file name, as AttachmentFileName does after decoding.
[[nodiscard]] AnsiString BareAttachmentName(std::string_view name);
// True for a name that cannot name a file of its own ("", ".", "..").
[[nodiscard]] bool IsUnusableFileName(std::string_view name);

// Whether a part is a text part or an attachment part, by its type and disposition:
// "attachment" or a file name make an attachment, and so do images and attached messages; text,
// multipart and disposition-notification types are text; anything else is an attachment, a first
// part too (its bytes are no text to show). A blank type is "text/plain". `fileName` gets the name
// found.
[[nodiscard]] TPartKind ClassifyPart(std::string_view contentType, std::string_view disposition, AnsiString& fileName);

} // namespace orv::mime

// Reads one part of a message from the lines of the message's reader.
class TIdMessageDecoder {
public:
    TIdMessageDecoder(TIdMessage& msg, orv::mime::TMimeLineReader& input) : m_msg(msg), m_input(input) {}
    virtual ~TIdMessageDecoder() = default;
    TIdMessageDecoder(const TIdMessageDecoder&) = delete;
    TIdMessageDecoder& operator=(const TIdMessageDecoder&) = delete;

    // Reads the part's headers and sets PartKind (and FileName).
    virtual void ReadPartHeader() = 0;
    // Appends the decoded body to `data`; the decoder of the part that follows, or none.
    [[nodiscard]] virtual std::unique_ptr<TIdMessageDecoder> ReadPartBody(std::string& data) = 0;

    [[nodiscard]] TIdMessage& Message() const { return m_msg; }
    [[nodiscard]] orv::mime::TMimeLineReader& Input() const { return m_input; }

    TIdHeaderList DecoderHeaders;   // the part's header lines
    AnsiString FileName;            // attachment file name found in the headers
    orv::mime::TPartKind PartKind = orv::mime::TPartKind::Unknown;
    // Charset of the part: the default charset until a charset parameter names another.
    const orv::mime::TCharset* PartCharSet = &orv::mime::DefaultCharset();

protected:
    // True when `line` is one of the message's boundaries: the boundaries opened inside it are
    // dropped, and `next` becomes the decoder of the part an opening boundary starts (none after a
    // closing one, which is dropped too).
    [[nodiscard]] bool atBoundary(std::string_view line, std::unique_ptr<TIdMessageDecoder>& next);

    TIdMessage& m_msg;
    orv::mime::TMimeLineReader& m_input;
};

// A MIME part: headers up to an empty line, then the body up to the next boundary. With
// BodyIsMessage the whole body of a single-part message is the part, described by the message's
// own headers.
class TIdMessageDecoderMIME : public TIdMessageDecoder {
public:
    TIdMessageDecoderMIME(TIdMessage& msg, orv::mime::TMimeLineReader& input);

    void ReadPartHeader() override;
    [[nodiscard]] std::unique_ptr<TIdMessageDecoder> ReadPartBody(std::string& data) override;

    AnsiString PartBoundary;        // the boundary in force when the decoder was made
    bool BodyIsMessage = false;
    bool HasFirstLine = false;
    AnsiString FirstLine;           // a line already read that belongs to the body
};

// The closing boundary of a multipart: nothing to read.
class TIdMessageDecoderMIMEIgnore : public TIdMessageDecoder {
public:
    using TIdMessageDecoder::TIdMessageDecoder;
    void ReadPartHeader() override { PartKind = orv::mime::TPartKind::Ignore; }
    [[nodiscard]] std::unique_ptr<TIdMessageDecoder> ReadPartBody(std::string&) override { return nullptr; }
};

// A uuencoded or xxencoded block in a plain body, from its "begin" line to "end".
class TIdMessageDecoderUUE : public TIdMessageDecoder {
public:
    TIdMessageDecoderUUE(TIdMessage& msg, orv::mime::TMimeLineReader& input, std::string_view fileName);

    void ReadPartHeader() override;
    [[nodiscard]] std::unique_ptr<TIdMessageDecoder> ReadPartBody(std::string& data) override;

private:
    AnsiString m_name;
};

namespace orv::mime {
// The decoder of the part that `line`, read outside every part, starts: a boundary of the message,
// the first line of a body encoded as a whole, or the "begin" line of a uuencoded block; none for
// any other line.
[[nodiscard]] std::unique_ptr<TIdMessageDecoder> MimePartStart(TIdMessage& msg, TMimeLineReader& input,
                                                               std::string_view line);
} // namespace orv::mime

// Writes the data of a part in its transfer encoding.
class TIdMessageEncoderMIME {
public:
    // "base64": lines of 76 characters; "quoted-printable"; anything else: the data as it is.
    AnsiString ContentTransfer;

    void Encode(std::string_view source, std::string& dest) const;
};
