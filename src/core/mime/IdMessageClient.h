#pragma once

#include "Errors.h"
#include "IdMessageCoderMIME.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TIdAttachment;
class TIdMessage;
class TIdText;

// Whether a message is read or written whole or only its header block.
enum class TMessageScope { Whole, HeadersOnly };

// Reads a MIME text into a TIdMessage and writes a TIdMessage out as MIME text. Reading splits the
// header from the body, finds the parts by their boundaries (and uuencoded blocks in plain bodies),
// decides for each whether it is text or an attachment, decodes it and names it; writing produces
// "multipart/mixed" for attachments, "multipart/related" for the images an HTML text shows and
// "multipart/alternative" for the plain and HTML text (a lone text part is written as it is: see
// TIdMessage::LoneTextPart). Lines are read up to LF and written with CR LF.
class TIdMessageClient {
public:
    // A reader over `input`, which must outlive it.
    TIdMessageClient(std::string_view input, orv::mime::TFinalDot finalDot);
    // A writer appending to `output`, which must outlive it.
    explicit TIdMessageClient(std::string& output);
    ~TIdMessageClient();
    TIdMessageClient(const TIdMessageClient&) = delete;
    TIdMessageClient& operator=(const TIdMessageClient&) = delete;

    // ---- reading. Raises EOrvanto for a message beyond the nesting and part limits.
    void ReadMessage(TIdMessage& msg, TMessageScope scope);
    // Header lines up to an empty line, a line "." or the end, then the message's fields from them.
    void ReadMessageHeader(TIdMessage& msg);
    // The body up to the end of the input: the parts, and the lines outside them in Body.
    void ReadMessageBody(TIdMessage& msg);
    // Reads the part `decoder` stands at into a text part (a blank text adds none) / an attachment
    // part; the decoder of the part that follows, or none.
    [[nodiscard]] std::unique_ptr<TIdMessageDecoder> ReadTextPart(TIdMessageDecoder& decoder);
    [[nodiscard]] std::unique_ptr<TIdMessageDecoder> ReadAttachmentPart(TIdMessageDecoder& decoder);

    // ---- writing. Raises EOrvanto "CID: Content-Type vuoto." for an image part without a type,
    // EIdMessageException for text or image parts with uuencoding; on a reader, each raises
    // EOrvanto and writes nothing.
    void WriteMessage(TIdMessage& msg, TMessageScope scope);
    void WriteMessageHeader(TIdMessage& msg);
    void WriteMessageBody(TIdMessage& msg);
    void WriteBodyLines(const TIdMessage& msg);
    void WriteTextPart(const TIdMessage& msg, const TIdText& part);

private:
    void requireWriter() const;
    void writeLn(std::string_view line = {});
    // "name: value" and each of `parameters` on a line of its own after eight blanks: a ";" stands
    // before every parameter and nowhere else, so a value written with a ";" at its end loses it
    // when no parameter follows.
    void writeParameterHeader(std::string_view name, std::string_view value, const std::vector<std::string>& parameters);
    void writeAttachmentData(const TIdAttachment& part, std::string_view encoding);
    // A text part's header lines, the empty line and its text, without the empty line that ends it.
    void writeTextPartHeadAndText(const TIdMessage& msg, const TIdText& part);
    // The lines of a text part in `encoding`.
    void writeText(const TIdText& part, std::string_view encoding);

    orv::mime::TMimeLineReader m_input;
    std::string* m_output = nullptr;
};

// The message becomes the MIME text of `stream` (cleared first). A last line "." ends the text.
// Raises EOrvanto for a message beyond the nesting and part limits.
void LoadFromStream(TIdMessage& msg, std::string_view stream, TMessageScope scope = TMessageScope::Whole);
// The MIME text of the message appended to `stream`, ended by a line "." unless only the headers
// are written.
void SaveToStream(TIdMessage& msg, std::string& stream, TMessageScope scope = TMessageScope::Whole);
// The same text written to `stream` in blocks of 32 KiB; raises EOrvanto when it cannot be written.
void SaveToStream(TIdMessage& msg, std::ostream& stream, TMessageScope scope = TMessageScope::Whole);

// Loads a stored MIME text into `idMsg`, set for MIME; false (and `idMsg` cleared) for an empty text
// or one that cannot be read.
[[nodiscard]] bool IdMessageFromText(TIdMessage& idMsg, std::string_view text);
