/*
 * Checks the base64, quoted-printable and uuencode/xxencode coders in both directions with
 * GoogleTest. Tables of parameterised cases pin how damaged or unusual input decodes, while plain
 * tests encode data, check the shape of the lines, and decode back to the same bytes. The stateful
 * decoders take one line at a time and append to a string owned by the caller, so lines must be
 * fed in order to a single decoder. Each test builds its own decoder and buffers, so tests do not
 * depend on one another.
 */
#include "MimeCoders.h"

#include "MailText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv::mime;

namespace {

using orv::test::allBytes;

// Returned lines carry no CRLF. A final CRLF adds no empty entry, so "a\r\nb\r\n" gives two lines;
// text after the last CRLF is still returned, and empty lines in the middle are kept.
std::vector<std::string> splitCrLf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t eol = text.find("\r\n", pos);
        if (eol == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, eol - pos));
        pos = eol + 2;
    }
    return lines;
}

} // namespace

// ---- base64 ---------------------------------------------------------------------------------

struct Base64Case {
    const char* name;
    std::vector<std::string> lines; // fed to one decoder in turn
    std::string expected;
};
class Base64Decoding : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64Decoding, KeepsWhatCanBeRead)
{
    const Base64Case& c = GetParam();
    // One decoder serves all lines of a case, because a group of four characters may start on one
    // line and end on the next.
    TBase64Decoder decoder;
    std::string out;
    for (const std::string& line : c.lines)
        decoder.Decode(line, out);
    EXPECT_EQ(out, c.expected);
}

// Bytes are expected as soon as enough bits exist, with no closing call. In "UGVyY2" the last two
// characters hold 12 bits, which yield one byte, "c"; the single "Y" left in "UGVyY" holds only 6
// bits and yields nothing. Padding ends a group but not the decoding, so "Qg==" after "QQ==" still
// gives "B". The case names become part of the test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Base64Decoding, ::testing::Values(
    Base64Case{"plain", {"UGVyY2jDqQ=="}, "Perch\xC3\xA9"},
    Base64Case{"empty", {""}, ""},
    Base64Case{"group_cut_by_line_end", {"UGV", "yY2g="}, "Perch"},
    Base64Case{"foreign_characters_skipped", {"UG*Vy Y2\tg!"}, "Perch"},
    Base64Case{"short_last_group", {"UGVyY2"}, "Perc"},
    Base64Case{"single_leftover_character", {"UGVyY"}, "Per"},
    Base64Case{"two_files_glued", {"QQ==", "Qg=="}, "AB"},
    Base64Case{"padding_alone", {"===="}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Base64, LinesAre76CharactersExceptTheLast)
{
    std::string data;
    // Since 7 is odd, the low byte of i * 7 runs through all 256 values before repeating.
    for (int i = 0; i < 1000; ++i)
        data.push_back(static_cast<char>(i * 7));
    std::string text;
    AppendBase64Lines(text, data);
    const auto lines = splitCrLf(text);
    ASSERT_EQ(lines.size(), 18u); // 1000 bytes = 17 lines of 57 + 31
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 76u) << "line " << i;
    // The 31 bytes left over need 11 groups of three, the last one padded: 11 * 4 = 44 characters.
    EXPECT_EQ(lines.back().size(), 44u);
    EXPECT_TRUE(text.ends_with("\r\n"));
    EXPECT_EQ(DecodeBase64(text), data);
}

TEST(Base64, EveryByteValueAndEveryTailLengthRoundTrips)
{
    const std::string bytes = allBytes();
    for (std::size_t n = 0; n <= 60; ++n) {
        // The slice always ends just before offset 246 and grows backwards: n = 60 takes offsets
        // 186 to 245, n = 0 is empty. Lengths 0 to 60 cover every remainder modulo 3, hence every
        // padding form.
        const std::string data = bytes.substr(256 - n - 10, n);
        std::string line;
        AppendBase64(line, data);
        EXPECT_EQ(line.size() % 4, 0u);
        EXPECT_EQ(DecodeBase64(line), data) << n;
    }
    std::string text;
    AppendBase64Lines(text, bytes);
    EXPECT_EQ(DecodeBase64(text), bytes);
}

// ---- quoted-printable -----------------------------------------------------------------------

struct QpLineCase {
    const char* name;
    const char* line;
    const char* expected;
};
class QuotedPrintableLine : public ::testing::TestWithParam<QpLineCase> {};

TEST_P(QuotedPrintableLine, Decodes)
{
    std::string out;
    AppendQuotedPrintableLine(out, GetParam().line);
    EXPECT_EQ(out, GetParam().expected);
}

// The input line has no line ending; the decoder adds CRLF unless a final "=" marks a soft break,
// even with blanks after it. An "=" without two hex digits stays as text.
INSTANTIATE_TEST_SUITE_P(Cases, QuotedPrintableLine, ::testing::Values(
    QpLineCase{"plain", "Buongiorno", "Buongiorno\r\n"},
    QpLineCase{"escapes_any_case", "Perch=E9 =e8", "Perch\xE9 \xE8\r\n"},
    QpLineCase{"soft_break", "met=C3=", "met\xC3"},
    QpLineCase{"soft_break_with_padding", "abc= \t", "abc"},
    QpLineCase{"equals_without_hex_kept", "a=G1 b=4", "a=G1 b=4\r\n"},
    QpLineCase{"equals_one_hex_at_end", "x=4", "x=4\r\n"},
    QpLineCase{"empty_line", "", "\r\n"},
    QpLineCase{"lone_dot", ".", ".\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuotedPrintable, EncodedLinesStayWithin76AndRoundTrip)
{
    const std::string bytes = allBytes();
    // The run of 100 x forces a soft break, the blank before CRLF must not end an encoded line,
    // and the line holding only a dot must not come out bare.
    std::string data;
    for (int i = 0; i < 4; ++i)
        data += bytes + "\r\n" + std::string(100, 'x') + " \r\n.\r\n";
    const std::string encoded = EncodeQuotedPrintable(data);
    for (const std::string& line : splitCrLf(encoded)) {
        EXPECT_LE(line.size(), 76u) << line;
        // A line with a single dot ends the message in SMTP, so the encoder has to write it in
        // another form.
        EXPECT_NE(line, ".");
        EXPECT_FALSE(!line.empty() && (line.back() == ' ' || line.back() == '\t')) << line;
        // Bytes above 126 fail whether char is signed or not: they are either negative or not
        // below 127.
        for (const char c : line)
            EXPECT_TRUE((c >= 32 && c < 127) || c == '\t') << line;
    }
    EXPECT_EQ(DecodeQuotedPrintable(encoded), data);
}

TEST(QuotedPrintable, LoneLineBreakBytesSurvive)
{
    const std::string data = "a\rb\nc\r\n";
    // Only the CR LF pair counts as a line break; a CR or LF on its own is escaped, or decoding
    // could not restore it.
    EXPECT_EQ(EncodeQuotedPrintable(data), "a=0Db=0Ac\r\n");
    EXPECT_EQ(DecodeQuotedPrintable(EncodeQuotedPrintable(data)), data);
}

// ---- uuencode and xxencode ------------------------------------------------------------------

struct UUBeginCase {
    const char* name;
    const char* line;
    bool opens;
    // Compared only when opens is true.
    const char* fileName;
};
class UUBeginLine : public ::testing::TestWithParam<UUBeginCase> {};

TEST_P(UUBeginLine, Recognised)
{
    // The preset value shows that a begin line without a name really sets the name to empty.
    std::string name = "unchanged";
    EXPECT_EQ(ParseUUBegin(GetParam().line, name), GetParam().opens);
    if (GetParam().opens) {
        EXPECT_EQ(name, GetParam().fileName);
    }
}

// The mode must be three or four octal digits followed by a blank, and "begin" is case-sensitive.
// Blanks inside the name stay, trailing ones are dropped.
INSTANTIATE_TEST_SUITE_P(Cases, UUBeginLine, ::testing::Values(
    UUBeginCase{"three_digits", "begin 644 foto.jpg", true, "foto.jpg"},
    UUBeginCase{"four_digits", "begin 0644 lettera.doc ", true, "lettera.doc"},
    UUBeginCase{"name_with_blanks", "begin 600 nota spese.txt", true, "nota spese.txt"},
    UUBeginCase{"no_name", "begin 644 ", true, ""},
    UUBeginCase{"two_digits", "begin 64 a", false, ""},
    UUBeginCase{"five_digits", "begin 06440 a", false, ""},
    UUBeginCase{"not_octal", "begin 648 a", false, ""},
    UUBeginCase{"no_blank_after_mode", "begin 644", false, ""},
    UUBeginCase{"prose", "begin the meeting at 10", false, ""},
    UUBeginCase{"capital", "Begin 644 a", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct UULinesCase {
    const char* name;
    std::vector<std::string> lines;
    std::string expected;
    TUUKind kind;
};
class UUDecoding : public ::testing::TestWithParam<UULinesCase> {};

TEST_P(UUDecoding, GivesTheBytesPresent)
{
    const UULinesCase& c = GetParam();
    TUUDecoder decoder;
    std::string out;
    for (const std::string& line : c.lines)
        decoder.DecodeLine(line, out);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(decoder.Kind(), c.kind);
}

// The first character gives the byte count: "#" is 35 - 32 = 3 in uuencode, and "1" is 3 in
// xxencode. Output is limited by both that count and the characters present: "M" announces 45
// bytes, but "0V%" holds 18 bits, so only "Ca" comes out. A zero count ends the data, and later
// lines are ignored.
INSTANTIATE_TEST_SUITE_P(Cases, UUDecoding, ::testing::Values(
    UULinesCase{"uue", {"#0V%T", "`"}, "Cat", TUUKind::UUE},
    UULinesCase{"xxe", {"1Eq3o", "+"}, "Cat", TUUKind::XXE},
    UULinesCase{"uue_old_blank_zero", {"#0V%T", " "}, "Cat", TUUKind::UUE},
    UULinesCase{"length_beyond_line", {"M0V%T"}, "Cat", TUUKind::UUE},
    UULinesCase{"length_beyond_partial_group", {"M0V%"}, "Ca", TUUKind::UUE},
    UULinesCase{"length_shorter_than_line", {"!0V%T"}, "C", TUUKind::UUE},
    UULinesCase{"nothing_after_zero_line", {"#0V%T", "`", "#0V%T"}, "Cat", TUUKind::UUE},
    UULinesCase{"length_char_only", {"M"}, "", TUUKind::UUE},
    UULinesCase{"cr_kept_off", {"#0V%T\r"}, "Cat", TUUKind::UUE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UUEncoding, BothCodingsRoundTripEveryByteValue)
{
    const std::string data = allBytes() + allBytes().substr(0, 100);
    for (const TUUKind kind : {TUUKind::UUE, TUUKind::XXE}) {
        const std::string block = EncodeUU(data, "dati.bin", kind);
        const auto lines = splitCrLf(block);
        ASSERT_GE(lines.size(), 4u);
        std::string name;
        ASSERT_TRUE(ParseUUBegin(lines.front(), name));
        EXPECT_EQ(name, "dati.bin");
        EXPECT_TRUE(IsUUEnd(lines.back()));
        // A full line is the count character plus 45 bytes in 60 characters.
        EXPECT_EQ(lines[1].size(), 61u);
        TUUDecoder decoder;
        std::string out;
        // Skips the begin and end lines but feeds the zero-length line, which is what makes
        // Finished() true.
        for (std::size_t i = 1; i + 1 < lines.size(); ++i)
            decoder.DecodeLine(lines[i], out);
        EXPECT_TRUE(decoder.Finished());
        EXPECT_EQ(decoder.Kind(), kind);
        EXPECT_EQ(out, data);
    }
}

TEST(UUEncoding, ShortXxeFirstLineOfCapitalsIsToldApartByLength)
{
    // "ABC" in xxencode is all capitals and digits: only its length marks it as xxencode.
    const std::string block = EncodeUU("ABC", "x", TUUKind::XXE);
    const auto lines = splitCrLf(block);
    TUUDecoder decoder;
    std::string out;
    // The line is "1EI71". Read as uuencode, "1" would announce 17 bytes, needing 24 characters;
    // read as xxencode it announces 3 bytes, which fit the four characters that follow.
    decoder.DecodeLine(lines[1], out);
    EXPECT_EQ(decoder.Kind(), TUUKind::XXE) << lines[1];
    EXPECT_EQ(out, "ABC");
}
