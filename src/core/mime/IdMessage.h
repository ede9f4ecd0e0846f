#pragma once

#include "BXMemoryStream.h"
#include "DateTime.h"
#include "EmailAddress.h"
#include "Errors.h"
#include "HeaderCoding.h"
#include "HeaderList.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

// The in-memory model of an Internet message that every e-mail passes through: headers (RFC 2822),
// MIME parts (RFC 2045-2049) and the encoded words of header values (RFC 2047), with the header
// block written for an outgoing message and the fields read from a received one. Texts are
// Windows-1252 unless their name says UTF-8.

// A message that cannot be written as asked.
class EIdMessageException : public EOrvanto {
public:
    using EOrvanto::EOrvanto;
};

enum class TIdMessagePriority { mpHighest = 0, mpHigh = 1, mpNormal = 2, mpLow = 3, mpLowest = 4 };
enum class TIdMessageEncoding { meMIME = 0, meUU = 1 };

// One part of a message: a text part or an attachment part. Parts live in a TIdMessageParts.
class TIdMessagePart {
public:
    enum class Kind { Text, Attachment };

    virtual ~TIdMessagePart() = default;
    TIdMessagePart(const TIdMessagePart&) = delete;
    TIdMessagePart& operator=(const TIdMessagePart&) = delete;

    [[nodiscard]] virtual Kind PartKind() const = 0;

    // "Content-Type", "Content-Transfer-Encoding" and "Content-Disposition" of PartHeaders.
    [[nodiscard]] AnsiString ContentType() const { return PartHeaders.Values("Content-Type"); }
    void SetContentType(std::string_view value) { PartHeaders.SetValue("Content-Type", value); }
    [[nodiscard]] AnsiString ContentTransfer() const { return PartHeaders.Values("Content-Transfer-Encoding"); }
    void SetContentTransfer(std::string_view value) { PartHeaders.SetValue("Content-Transfer-Encoding", value); }
    [[nodiscard]] AnsiString ContentDisposition() const { return PartHeaders.Values("Content-Disposition"); }
    void SetContentDisposition(std::string_view value) { PartHeaders.SetValue("Content-Disposition", value); }

    // A file holding the part's data; empty when there is none. A part read from a message gets its
    // temporary file only when this is first asked for (reading a message writes no files); raises
    // EOrvanto when that file cannot be made.
    [[nodiscard]] const AnsiString& StoredPath() const;
    // The part's data is (or will be, on demand) in a file.
    [[nodiscard]] bool HasStoredFile() const { return m_fileOnDemand || !m_storedPath.empty(); }
    // The file at `path` holds the part's data.
    void SetStoredPath(std::string_view path);

    TIdHeaderList ExtraHeaders;   // written after the part's own headers
    TIdHeaderList PartHeaders;    // the part's own headers
    bool IsEncoded = false;

protected:
    TIdMessagePart() = default;
    // Makes the file promised by m_fileOnDemand and sets m_storedPath.
    virtual void makeStoredFile() const {}

    mutable AnsiString m_storedPath;
    mutable bool m_fileOnDemand = false;
};

// A text part: plain text or HTML.
class TIdText final : public TIdMessagePart {
public:
    [[nodiscard]] Kind PartKind() const override { return Kind::Text; }

    AnsiString PartCharSet;           // the part's charset when it is not the default charset
    std::vector<AnsiString> Lines;    // the text

    // The lines, each followed by CR LF.
    [[nodiscard]] AnsiString Text() const;
};

// An attachment part: a file, or an image that an HTML text shows (a related part, with ContentID).
class TIdAttachment final : public TIdMessagePart {
public:
    // FileName becomes the last name of `fileName`, or of `storedPath` when `fileName` is empty.
    TIdAttachment(std::string_view fileName, std::string_view storedPath);
    // Deletes the file at StoredPath when OwnsStoredFile is set.
    ~TIdAttachment() override;

    [[nodiscard]] Kind PartKind() const override { return Kind::Attachment; }

    // Writes the part's data to the file `fileName`: a copy of the file at StoredPath when there is
    // one, which never replaces an existing file, else DataStream, which does (as a directory
    // entry: a link of that name is replaced, never written through). Raises EIdException
    // "Error saving attachment." when the file cannot be written.
    void SaveToFile(std::string_view fileName) const;
    // The data goes into a new temporary file of the part's own (OwnsStoredFile) when StoredPath is
    // first asked for, named after the content type and `nameHint` (NewTempFileForPart).
    void StoreInTempFileOnDemand(std::string_view nameHint);
    // The data itself: the stored file's when the part has one (read into `storage`), else
    // DataStream's.
    [[nodiscard]] std::string_view Data(AnsiString& storage) const;

    AnsiString ContentID;             // without angle brackets
    AnsiString ContentLocation;
    TBXMemoryStream DataStream;       // the decoded data
    bool ReferencedByHtml = false;    // set by ResolveCidImages
    bool OwnsStoredFile = false;      // StoredPath is a temporary file of this part
    AnsiString FileName;

protected:
    void makeStoredFile() const override;

private:
    AnsiString m_nameHint;            // for the file made on demand
};

// The parts of a message, in order, owned here.
class TIdMessageParts {
public:
    TIdText& AddText();
    TIdAttachment& AddAttachment(std::string_view fileName = {}, std::string_view storedPath = {});

    [[nodiscard]] std::size_t Count() const { return m_parts.size(); }
    [[nodiscard]] TIdMessagePart& operator[](std::size_t index) const { return *m_parts.at(index); }
    void Delete(std::size_t index);
    void Clear() { m_parts.clear(); }

    // Counts the text parts, the attachments proper (no Content-ID) and the related parts (with a
    // Content-ID) into the three counters below.
    void CountParts();
    [[nodiscard]] int TextPartCount() const { return m_textPartCount; }
    [[nodiscard]] int AttachmentCount() const { return m_attachmentCount; }
    [[nodiscard]] int RelatedPartCount() const { return m_relatedPartCount; }

    AnsiString AttachmentEncoding = "MIME";   // "MIME" or "UUE"

private:
    std::vector<std::unique_ptr<TIdMessagePart>> m_parts;
    int m_textPartCount = 0;
    int m_attachmentCount = 0;
    int m_relatedPartCount = 0;
};

// The boundaries met while reading a message, innermost on top. A line is looked up among all open
// boundaries at once, so telling a boundary line from text costs the same however deep the parts
// nest.
class TIdMIMEBoundary {
public:
    // Ignores an empty boundary and one equal (any case) to the top. `digest`: the boundary is that
    // of a "multipart/digest", whose parts are attached messages unless they say otherwise.
    void Push(std::string_view boundary, bool digest = false);
    void Pop();
    void Clear();
    // The top boundary; empty when there is none.
    [[nodiscard]] AnsiString Boundary() const { return m_stack.empty() ? AnsiString{} : m_stack.back().Boundary; }
    [[nodiscard]] std::size_t Count() const { return m_stack.size(); }
    // Boundary `depth` from the top (0 = top).
    [[nodiscard]] const AnsiString& operator[](std::size_t depth) const
    {
        return m_stack.at(m_stack.size() - 1 - depth).Boundary;
    }
    // The top boundary belongs to a "multipart/digest".
    [[nodiscard]] bool TopIsDigest() const { return !m_stack.empty() && m_stack.back().Digest; }

    enum class TLineKind { Text, Opening, Closing };
    struct TMatch {
        TLineKind Kind = TLineKind::Text;
        std::size_t Depth = 0;   // of the boundary matched, from the top
    };
    // What `line` is: "--" + an open boundary (Opening) or "--" + boundary + "--" (Closing), any
    // case, blanks after it ignored; the innermost boundary when several match. Text otherwise.
    [[nodiscard]] TMatch Find(std::string_view line) const;
    // The same for the top boundary only.
    [[nodiscard]] TLineKind FindTop(std::string_view line) const;
    // Boundaries compared with lines since the last Clear: at most two per line looked up, whatever
    // the nesting. Read by tests.
    [[nodiscard]] std::size_t Comparisons() const { return m_comparisons; }

private:
    struct Entry {
        AnsiString Boundary;
        AnsiString Key;   // upper case, the form lines are looked up by
        bool Digest = false;
    };
    // The position in m_stack of the innermost open boundary whose key is `key`; false when none.
    [[nodiscard]] bool innermost(const AnsiString& key, std::size_t& position) const;

    std::vector<Entry> m_stack;
    std::unordered_map<AnsiString, std::vector<std::size_t>> m_positions;   // key -> positions, lowest first
    std::size_t m_longest = 0;   // no line longer than "--" + this + "--" can be a boundary line
    mutable std::size_t m_comparisons = 0;
};

// The three boundaries one message is written with: 34 random letters and digits with "=_" inside
// (a pair that quoted-printable and base64 text never contain); the alternative boundary is one
// lower-case letter followed by the mixed one, the related boundary one upper-case letter followed
// by the alternative one, so that none of them begins with another. Every message gets
// its own: a message written by this process and attached whole to another one must not repeat the
// outer message's boundary, or every reader would end the outer part there.
class TIdMIMEBoundaryStrings {
public:
    // Draws the boundaries from `random` (uniform in [0, 1)).
    explicit TIdMIMEBoundaryStrings(const std::function<double()>& random);
    TIdMIMEBoundaryStrings(AnsiString mixed, AnsiString alternative, AnsiString related);

    // A new set drawn from orv::mime::MimeRandom, or the set given by SetForTests.
    [[nodiscard]] static TIdMIMEBoundaryStrings Fresh();
    // Makes Fresh give `boundaries` every time; nullptr brings back fresh draws. For tests.
    static void SetForTests(std::shared_ptr<const TIdMIMEBoundaryStrings> boundaries);

    AnsiString MixedBoundary;
    AnsiString AlternativeBoundary;
    AnsiString RelatedBoundary;
};

class TIdMessage {
public:
    // Empty message, MIME encoding.
    TIdMessage();
    virtual ~TIdMessage() = default;
    TIdMessage(const TIdMessage&) = delete;
    TIdMessage& operator=(const TIdMessage&) = delete;

    // Lets OnInitializeISO change the header encoding letter and the charset.
    virtual void DoInitializeISO(char& headerEncoding, AnsiString& charSet);
    // ClearHeader, then ClearBody.
    virtual void Clear();
    void ClearHeader();
    // Empties Parts and Body.
    void ClearBody();

    // The header block of the outgoing message. Sets ContentType from the parts (with boundaries
    // drawn afresh for this writing, which the body then uses), a blank CharSet to the default
    // charset, and empties SubjectUtf8 when its text is Subject's in a charset other than UTF-8.
    // Raises EIdMessageException when UU encoding is asked for with text or related parts.
    [[nodiscard]] TIdHeaderList GenerateHeader();
    // The fields from RawHeaders, just read from a received message.
    void ProcessHeaders();
    // The boundaries of the message being written: those GenerateHeader drew, or a fresh set when
    // the body is written without a header.
    [[nodiscard]] const TIdMIMEBoundaryStrings& WriteBoundaries();

    // How a MIME message whose only text is one part, with no pictures of an HTML text, is written.
    // Alone: that part is the message's own body, or the first part beside the attachments, as a
    // plain-text message reaches its correspondent. InAlternative: inside a "multipart/alternative"
    // of its own, the form a stored template is recognised by. Clear leaves it as it is.
    enum class TLoneTextForm { Alone, InAlternative };
    TLoneTextForm LoneTextForm = TLoneTextForm::Alone;
    // The text part written alone (LoneTextForm), or null when the message is written otherwise. A
    // report ("multipart/report") keeps its parts as they are.
    [[nodiscard]] const TIdText* LoneTextPart() const;

    [[nodiscard]] TIdMessageEncoding Encoding() const { return m_encoding; }
    // Also sets AttachmentEncoding to "MIME" or "UUE".
    void SetEncoding(TIdMessageEncoding encoding);
    [[nodiscard]] const AnsiString& AttachmentEncoding() const { return Parts.AttachmentEncoding; }
    // "UUE" (any case) also selects UU encoding, anything else MIME.
    void SetAttachmentEncoding(std::string_view value);
    // Date 0 stands for the time the header is generated.
    [[nodiscard]] bool UseNowForDate() const { return Date == 0; }

    TIdEmailAddressList BccList;
    std::vector<AnsiString> Body;       // the body without parts, or the lines outside every part
    AnsiString CharSet;
    TIdEmailAddressList CCList;
    AnsiString ContentType;
    AnsiString ContentTransferEncoding;
    AnsiString ContentDisposition;
    TDateTime Date = 0;
    TIdHeaderList ExtraHeaders;         // written after the generated lines
    TIdEmailAddressItem From;
    TIdHeaderList RawHeaders;           // as read; written as they are with NoEncode
    TIdMessageParts Parts;
    TIdMIMEBoundary Boundaries;
    AnsiString MessageIdText;
    std::vector<AnsiString> NewsGroups;
    bool NoEncode = false;
    bool NoDecode = false;
    std::function<void(char& headerEncoding, AnsiString& charSet)> OnInitializeISO;
    AnsiString Organization;
    TIdMessagePriority Priority = TIdMessagePriority::mpNormal;
    AnsiString Subject;
    TIdEmailAddressItem ReceiptRecipient;
    TIdEmailAddressList Recipients;
    AnsiString References;
    TIdEmailAddressList ReplyTo;
    TIdEmailAddressItem Sender;
    AnsiString ReferencedMsgId;
    std::string SubjectUtf8;            // UTF-8

private:
    TIdMessageEncoding m_encoding = TIdMessageEncoding::meMIME;
    std::optional<TIdMIMEBoundaryStrings> m_writeBoundaries;
};

namespace orv::mime {

// The header coding of this system's locale: the default charset ("WINDOWS-1252"), "Q" words,
// 8-bit transfer.
void InitializeISO(TTransfer& transferHeader, char& headerEncoding, AnsiString& charSet);

// The charset parameter of a Content-Type in upper case, without quotes; empty when there is none.
// The extended form (`charset*=`) wins over the plain one.
[[nodiscard]] AnsiString ContentTypeCharset(std::string_view contentType);

// A "Priority" or "X-Priority" value: "urgent" high, "non-urgent" or "non-priority" low, else the
// number 1 (highest) to 5 (lowest) that starts it; normal for anything else.
[[nodiscard]] TIdMessagePriority MsgPriorityOf(std::string_view value);

// What a text part is written with: its Content-Type without a boundary parameter ("text/plain"
// when it has none), with `charSet` added on a line of its own ("\r\n\tcharset=...") when it names
// no charset; its Content-Transfer-Encoding, "quoted-printable" when it has none.
struct TTextPartLabels {
    AnsiString ContentType;
    AnsiString ContentTransfer;
};
[[nodiscard]] TTextPartLabels TextPartLabels(const TIdText& part, std::string_view charSet);

// The boundary parameter of a Content-Type, without quotes; empty when there is none. The extended
// form (`boundary*=''...`) wins over the plain one.
[[nodiscard]] AnsiString ExtractBoundary(std::string_view contentType);
// The Content-Type is a "multipart/digest", whose parts are attached messages by default.
[[nodiscard]] bool IsDigestType(std::string_view contentType);

// No parameter value of real mail is cut into more pieces; further pieces are ignored.
inline constexpr std::size_t MaxParameterPieces = 1000;

// A parameter of a header value in the extended form that mail programs use for names outside
// ASCII and for long values: `name*=charset'language'value` with %XX escapes, or continuations
// `name*0=`, `name*1*=`, ... (the ones with "*" escaped, the first of them with charset and
// language). `name` is matched without regard to case. `bytes` gets the pieces joined in order up
// to the first missing one (a bad escape stays as written), `charset` the charset the value names
// (empty when it names none). False when the header has no such form or it yields nothing.
[[nodiscard]] bool ExtendedParameter(std::string_view headerValue, std::string_view name, AnsiString& bytes,
                                     AnsiString& charset);
// The same as Windows-1252 text: converted from the charset named (ISO-8859-1 for one we do not
// know; characters Windows-1252 lacks become "?"); as written when it names none.
[[nodiscard]] bool ExtendedParameterText(std::string_view headerValue, std::string_view name, AnsiString& value);

// The disposition type is "attachment", or the part has neither Content-ID nor Content-Location.
[[nodiscard]] bool IsAttachmentDisposition(std::string_view disposition, std::string_view contentID,
                                           std::string_view contentLocation);
// An image, sound or video that an HTML text refers to by Content-ID.
[[nodiscard]] bool IsInlineMedia(std::string_view contentID, std::string_view contentType);

// The HTML of an HTML text part with every "cid:" reference to an attachment of `msg` replaced by
// that attachment's stored file; the attachments so referred to get ReferencedByHtml, the others
// lose it. Empty for a part that is not HTML.
// `paths`: the files are named in Windows-1252 (as every core text) or, for HTML already turned into
// UTF-8, in UTF-8.
enum class TCidPaths { Ansi, Utf8 };
[[nodiscard]] AnsiString ResolveCidImages(TIdMessage& msg, const TIdText& textPart,
                                          TCidPaths paths = TCidPaths::Ansi);

} // namespace orv::mime
