#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The transfer codings of Internet mail bodies: base64, quoted-printable, and the older
// uuencode/xxencode blocks ("begin 644 name" ... "end"). Decoders are lenient (what can be read is
// kept, nothing is read past the input); encoders write the standard forms with CR LF line ends.
namespace orv::mime {

// ---- base64 ---------------------------------------------------------------------------------

// `bytes` as base64 with padding, on one line.
void AppendBase64(std::string& out, std::string_view bytes);
// `bytes` as base64 lines of 76 characters (57 bytes each), every line ended by CR LF; the last
// line may be shorter. Nothing for no bytes.
void AppendBase64Lines(std::string& out, std::string_view bytes);

// Reads base64 spread over any number of pieces (lines): the bits of a group cut by a line end carry
// over to the next piece. Characters outside the alphabet are skipped; "=" closes the group in hand
// (its leftover bits are dropped) and decoding goes on after it, so two encoded files glued together
// still read; a short last group gives the whole bytes it holds.
class TBase64Decoder {
public:
    void Decode(std::string_view text, std::string& out);

private:
    unsigned m_bits = 0;
    int m_count = 0;
};

// One-shot form of TBase64Decoder.
[[nodiscard]] std::string DecodeBase64(std::string_view text);

// ---- quoted-printable -----------------------------------------------------------------------

// `data` as quoted-printable: CR LF pairs in the data become line ends, every other control byte,
// "=", bytes from 127 up and a blank or tab before a line end become "=XX"; lines are cut with a
// soft "=" break before they pass 76 characters; a "." that would start a line is written "=2E" so
// that no line of the output is a lone ".".
[[nodiscard]] std::string EncodeQuotedPrintable(std::string_view data);

// One line of a quoted-printable body (without its line end) decoded and appended to `out`,
// followed by CR LF unless the line ends with a soft break ("=" with nothing but blanks after it).
// "=" without two hex digits after it is kept as it stands.
void AppendQuotedPrintableLine(std::string& out, std::string_view line);

// A whole quoted-printable text (lines ended by LF or CR LF) decoded; the last line gets no line end
// unless the text had one.
[[nodiscard]] std::string DecodeQuotedPrintable(std::string_view text);

// ---- uuencode and xxencode ------------------------------------------------------------------

enum class TUUKind { UUE, XXE };

// True when `line` opens a block: "begin", a blank, three or four octal digits, a blank and the file
// name (blanks around it dropped; it may be empty). `fileName` gets the name as written.
[[nodiscard]] bool ParseUUBegin(std::string_view line, std::string& fileName);
// True for the line "end" that closes a block (trailing blanks allowed).
[[nodiscard]] bool IsUUEnd(std::string_view line);

// Decodes the data lines of one block. The first line that carries data tells the two codings
// apart; later lines are read the same way. Each line gives at most the byte count its first
// character announces, and never more than the characters present hold.
class TUUDecoder {
public:
    void DecodeLine(std::string_view line, std::string& out);
    // The coding seen so far (UUE until a data line decides).
    [[nodiscard]] TUUKind Kind() const { return m_kind; }
    // A zero-length line was read: the data of the block is complete.
    [[nodiscard]] bool Finished() const { return m_finished; }

private:
    TUUKind m_kind = TUUKind::UUE;
    bool m_decided = false;
    bool m_finished = false;
};

// A whole block: "begin 644 <name>", data lines of 45 bytes, a zero-length line, "end"; every line
// ended by CR LF.
[[nodiscard]] std::string EncodeUU(std::string_view data, std::string_view fileName, TUUKind kind);

} // namespace orv::mime
