/*
 * Checks how header text is turned into MIME encoded words and back, for subjects, address names
 * and file name parameters. The encoders take text in the default charset, Windows-1252, or UTF-8
 * for EncodeHeaderUtf8, and convert it to the message's charset before they escape it; the
 * decoders give the text back in the default charset or in UTF-8. Most groups compare the exact
 * header text and then decode it again, so that a change to a writer must still suit the readers.
 * Parameters are read back by a helper that also measures their lines.
 */
#include "EmailAddress.h"
#include "HeaderCoding.h"
#include "IdMessage.h"

#include <gtest/gtest.h>

using namespace orv::mime;

namespace {

// Each case gives a raw header and the text expected from it, in the default charset and, where
// filled in, in UTF-8. Accented letters in the literals count as single Windows-1252 bytes.
struct DecodeCase {
    const char* name;
    std::string header;
    std::string ansi;   // DecodeHeader
    std::string utf8;   // DecodeHeaderUtf8; empty: not checked
};

class HeaderDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(HeaderDecoding, GivesTheText)
{
    const DecodeCase& c = GetParam();
    EXPECT_EQ(DecodeHeader(c.header), c.ansi);
    if (!c.utf8.empty()) {
        EXPECT_EQ(DecodeHeaderUtf8(c.header), c.utf8);
    }
}

INSTANTIATE_TEST_SUITE_P(Words, HeaderDecoding, ::testing::Values(
    // ordinary
    DecodeCase{"plain_text", "Fattura di marzo", "Fattura di marzo", "Fattura di marzo"},
    DecodeCase{"q_word", "=?ISO-8859-1?Q?Perch=E9?=", "Perché", "Perch\xC3\xA9"},
    DecodeCase{"b_word", "=?UTF-8?B?UGVyY2jDqQ==?=", "Perché", "Perch\xC3\xA9"},
    DecodeCase{"letters_in_lower_case", "=?utf-8?b?UGVyY2jDqQ==?= =?iso-8859-1?q?perch=e9?=", "Perchéperché", ""},
    DecodeCase{"underscore_is_blank", "=?ISO-8859-1?Q?a_b=5Fc?=", "a b_c", ""},
    DecodeCase{"adjacent_words_lose_the_blank", "=?ISO-8859-1?Q?Fattura_n.?= =?ISO-8859-1?Q?_12?=",
               "Fattura n. 12", ""},
    DecodeCase{"folded_adjacent_words", "=?ISO-8859-1?Q?a?=\r\n\t=?ISO-8859-1?Q?b?=", "ab", ""},
    DecodeCase{"plain_text_keeps_its_blank", "Re: =?ISO-8859-1?Q?Perch=E9?= no", "Re: Perché no", ""},
    DecodeCase{"question_mark_in_text", "=?ISO-8859-1?Q?Come_va?_Bene?=", "Come va? Bene", ""},
    DecodeCase{"rfc2231_language", "=?ISO-8859-1*it?Q?Perch=E9?=", "Perché", ""},
    // charsets and bytes 0x80-0x9F
    DecodeCase{"windows_1252_c1_range", "=?windows-1252?Q?=80_=93ok=94?=", "\x80 \x93ok\x94", "\xE2\x82\xAC \xE2\x80\x9Cok\xE2\x80\x9D"},
    DecodeCase{"latin1_c1_bytes_kept", "=?ISO-8859-1?Q?=80?=", "\x80", "\xC2\x80"},
    DecodeCase{"utf8_beyond_ansi", "=?UTF-8?B?5pel5pys?=", "??", "\xE6\x97\xA5\xE6\x9C\xAC"},
    DecodeCase{"character_split_across_words", "=?UTF-8?Q?=C3?= =?UTF-8?Q?=A8?=", "è", "\xC3\xA8"},
    DecodeCase{"empty_charset_is_latin1", "=??Q?Perch=E9?=", "Perché", ""},
    DecodeCase{"unknown_charset_is_latin1", "=?x-unknown?Q?Perch=E9?=", "Perché", ""},
    DecodeCase{"charset_with_controls_is_latin1", "=?UTF-8\r\nX?Q?=E9?=", "é", ""},
    // malformed
    DecodeCase{"missing_end_left_unchanged", "=?ISO-8859-1?Q?Perch=E9", "=?ISO-8859-1?Q?Perch=E9", ""},
    DecodeCase{"missing_end_after_good_word", "x =?UTF-8?Q?=C3=A8?= =?broken", "x è =?broken", ""},
    DecodeCase{"unknown_encoding_unchanged", "=?ISO-8859-1?X?abc?=", "=?ISO-8859-1?X?abc?=", ""},
    DecodeCase{"two_letter_encoding_unchanged", "=?ISO-8859-1?QQ?abc?=", "=?ISO-8859-1?QQ?abc?=", ""},
    DecodeCase{"broken_base64_as_far_as_possible", "=?ISO-8859-1?B?UGVy*Y2g?=", "Perch", ""},
    DecodeCase{"cut_utf8_in_base64", "=?UTF-8?B?UGVyY2jDq?=", "Perch?", ""},
    DecodeCase{"broken_quoted_printable", "=?ISO-8859-1?Q?100=_=ZZ=4?=", "100= =ZZ=4", ""},
    DecodeCase{"empty_word", "=?UTF-8?Q?" "?=", "", ""},
    DecodeCase{"empty_header", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Ends 20,000 good words with as many openings that are never closed. Looking for the end of each
// opening through the whole rest would take time growing with the square of the length. The blank
// before the unclosed part stays, since what follows it is not an encoded word.
TEST(HeaderDecoding, LongHeadersDecodeWhole)
{
    std::string header;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        header += "=?ISO-8859-1?Q?=E8?= ";
        expected += "è";
    }
    std::string unclosed = "=?never closed";
    for (int i = 0; i < 20000; ++i)
        unclosed += " =?a";
    EXPECT_EQ(DecodeHeader(header + unclosed), expected + " " + unclosed);
}

struct InlineEncodeCase {
    const char* name;
    std::string text;
    std::string expected;
};

class InlineEncoding : public ::testing::TestWithParam<InlineEncodeCase> {};

// InlineEncode turns the whole text into encoded words, plain ASCII included. The text is given in
// the first charset and written in the second, whose name each word carries in capitals.
TEST_P(InlineEncoding, SplitsOnlyAtBlanksPast32Characters)
{
    const InlineEncodeCase& c = GetParam();
    const std::string encoded = InlineEncode(c.text, "WINDOWS-1252", "iso-8859-1");
    EXPECT_EQ(encoded, c.expected);
    EXPECT_EQ(DecodeHeader(encoded), c.text);
}

// The count is of written characters, where an escape takes three. Ten "=E8" and a blank make 31,
// so the word goes on; eleven and a blank make 34, so it ends there. In several_words the count is
// 28 after "comunicazione" and 36 after "inviata", where the split comes. The blank stays inside
// the first word as "_", because one between two words would be lost in decoding.
INSTANTIATE_TEST_SUITE_P(Words, InlineEncoding, ::testing::Values(
    InlineEncodeCase{"short", "Perché no", "=?ISO-8859-1?Q?Perch=E9_no?="},
    InlineEncodeCase{"outside_the_safe_set", "a=b?c_d.e", "=?ISO-8859-1?Q?a=3Db=3Fc=5Fd=2Ee?="},
    InlineEncodeCase{"safe_set_stays", "Az09!*+-/", "=?ISO-8859-1?Q?Az09!*+-/?="},
    InlineEncodeCase{"escapes_count_31_stays_one_word", std::string(10, '\xE8') + " x",
                     "=?ISO-8859-1?Q?=E8=E8=E8=E8=E8=E8=E8=E8=E8=E8_x?="},
    InlineEncodeCase{"escapes_count_34_splits", std::string(11, '\xE8') + " x",
                     "=?ISO-8859-1?Q?=E8=E8=E8=E8=E8=E8=E8=E8=E8=E8=E8_?= =?ISO-8859-1?Q?x?="},
    InlineEncodeCase{"long_word_without_blanks_stays_whole", std::string(50, 'x'),
                     "=?ISO-8859-1?Q?" + std::string(50, 'x') + "?="},
    InlineEncodeCase{"several_words", "Oggetto della comunicazione inviata all'ufficio tecnico",
                     "=?ISO-8859-1?Q?Oggetto_della_comunicazione_inviata_?= "
                     "=?ISO-8859-1?Q?all=27ufficio_tecnico?="},
    InlineEncodeCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InlineEncoding, LabelsTheWordsWithTheTargetCharset)
{
    EXPECT_EQ(InlineEncode("è", "WINDOWS-1252", "utf-8"), "=?UTF-8?Q?=C3=A8?=");
    // The label is the name of the charset really used, not the unknown one asked for, so a reader
    // decodes the byte E8 correctly.
    EXPECT_EQ(InlineEncode("è", "WINDOWS-1252", "x-unknown"), "=?ISO-8859-1?Q?=E8?=");
}

// The encoding is 'Q' or 'B' in either case, or '8', which converts the text to the charset but
// leaves its bytes unescaped.
struct EncodeCase {
    const char* name;
    std::string text;
    char encoding;
    std::string charset;
    std::string expected;
};

class HeaderEncoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(HeaderEncoding, EncodesOnlyTheWordsThatNeedIt)
{
    const EncodeCase& c = GetParam();
    EXPECT_EQ(EncodeHeader(c.text, {}, c.encoding, TTransfer::bit8, c.charset), c.expected);
}

// Neighbouring words that need encoding go into one encoded word, "Ci=F2_=E8", because the blank
// between two separate ones would vanish in decoding. The text is converted first: the euro sign
// has no place in ISO-8859-1, becomes "?" and then needs no encoding. Plain text that looks like
// an encoded word is encoded as well, so that a reader gives back its characters instead of
// decoding them.
INSTANTIATE_TEST_SUITE_P(Words, HeaderEncoding, ::testing::Values(
    EncodeCase{"plain_ascii_unchanged", "Fattura di marzo", 'Q', "WINDOWS-1252", "Fattura di marzo"},
    EncodeCase{"one_word", "Oggetto più lungo", 'Q', "WINDOWS-1252", "Oggetto =?WINDOWS-1252?Q?pi=F9?= lungo"},
    EncodeCase{"run_of_words_together", "Ciò è tutto", 'Q', "ISO-8859-1", "=?ISO-8859-1?Q?Ci=F2_=E8?= tutto"},
    EncodeCase{"lower_case_letter", "è", 'q', "ISO-8859-1", "=?ISO-8859-1?Q?=E8?="},
    EncodeCase{"converted_to_utf8", "Perché", 'Q', "utf-8", "=?UTF-8?Q?Perch=C3=A9?="},
    EncodeCase{"base64", "Perché", 'B', "UTF-8", "=?UTF-8?B?UGVyY2jDqQ==?="},
    EncodeCase{"base64_lower_case", "Perché", 'b', "UTF-8", "=?UTF-8?B?UGVyY2jDqQ==?="},
    EncodeCase{"eight_bit_sends_the_converted_text", "Perché", '8', "UTF-8", "Perch\xC3\xA9"},
    EncodeCase{"euro_sign", "\x80 10", 'Q', "WINDOWS-1252", "=?WINDOWS-1252?Q?=80?= 10"},
    EncodeCase{"euro_sign_missing_in_latin1", "\x80 10", 'Q', "ISO-8859-1", "? 10"},
    EncodeCase{"word_that_reads_encoded", "Re: =?x?Q?y?=", 'Q', "WINDOWS-1252",
               "Re: =?WINDOWS-1252?Q?=3D=3Fx=3FQ=3Fy=3F=3D?="},
    EncodeCase{"trailing_blank_stays_plain", "è ", 'Q', "ISO-8859-1", "=?ISO-8859-1?Q?=E8?= "},
    EncodeCase{"empty", "", 'Q', "UTF-8", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The encoded words of a folded header, each checked against the 75-character limit.
std::vector<std::string> foldedWords(const std::string& header)
{
    std::vector<std::string> words;
    std::size_t pos = 0;
    // The last piece has no fold after it and is taken up to the end. Comparing with <= also gives
    // one empty piece for an empty header, so the result has at least one entry.
    while (pos <= header.size()) {
        const std::size_t end = header.find("\r\n\t", pos);
        words.push_back(header.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos)
            break;
        // Skips the line break and the tab that starts the next line.
        pos = end + 3;
    }
    return words;
}

struct FoldCase {
    const char* name;
    char encoding;
    std::string charset;
};

class HeaderFolding : public ::testing::TestWithParam<FoldCase> {};

TEST_P(HeaderFolding, FoldsBefore75CharactersAndKeepsCharactersWhole)
{
    const FoldCase& c = GetParam();
    std::string subject;
    for (int i = 0; i < 12; ++i)
        subject += "città è già più perché ";
    // The subject ends with an accented word, so its end has to be encoded too.
    subject += "così";
    const std::string encoded = EncodeHeader(subject, {}, c.encoding, TTransfer::bit8, c.charset);
    const std::vector<std::string> words = foldedWords(encoded);
    // Without several pieces the checks on folding below would prove nothing.
    ASSERT_GT(words.size(), 2u);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The last piece may be followed by plain text, which is not part of the encoded word; it
        // is cut after the final "?=".
        const std::string& w = i + 1 < words.size() ? words[i] : words[i].substr(0, words[i].rfind("?=") + 2);
        EXPECT_LE(w.size(), 75u) << w;
        EXPECT_EQ(w.rfind("=?", 0), 0u) << w;
        // Each word alone holds whole characters.
        EXPECT_EQ(DecodeHeaderUtf8(w).find("\xEF\xBF\xBD"), std::string::npos) << w;
    }
    EXPECT_EQ(DecodeHeader(encoded), subject);
}

// Characters take different room in each form: "è" is three characters as "=E8" in Latin-1 but six
// as "=C3=A8" in UTF-8, where a fold could fall between its two bytes.
INSTANTIATE_TEST_SUITE_P(Encodings, HeaderFolding, ::testing::Values(
    FoldCase{"q_latin1", 'Q', "ISO-8859-1"},
    FoldCase{"q_utf8", 'Q', "UTF-8"},
    FoldCase{"b_latin1", 'B', "ISO-8859-1"},
    FoldCase{"b_utf8", 'B', "UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderEncoding, Utf8ValueIsEncodedAsUtf8Words)
{
    EXPECT_EQ(EncodeHeaderUtf8("Perch\xC3\xA9 no"), "=?UTF-8?Q?Perch=C3=A9?= no");
    EXPECT_EQ(EncodeHeaderUtf8("\xE6\x97\xA5\xE6\x9C\xAC"), "=?UTF-8?Q?=E6=97=A5=E6=9C=AC?=");
    EXPECT_EQ(EncodeHeaderUtf8("plain"), "plain");
    // A plain word stands before the encoded one, and the blank between them must come back.
    EXPECT_EQ(DecodeHeaderUtf8(EncodeHeaderUtf8(std::string(40, 'x') + " \xE6\x97\xA5")),
              std::string(40, 'x') + " \xE6\x97\xA5");
}

struct AddressEncodingCase {
    const char* name;
    TIdEmailAddressItem item;
    std::string expected;
};

class AddressEncoding : public ::testing::TestWithParam<AddressEncodingCase> {};

TEST_P(AddressEncoding, WritesTheNameAsAPhrase)
{
    const AddressEncodingCase& c = GetParam();
    EXPECT_EQ(EncodeAddressItem(c.item, 'Q', TTransfer::bit8, "ISO-8859-1"), c.expected);
}

// A plain name is put in quotes, with a backslash before each quote and backslash in it. A name
// with an accent is written without quotes instead, as encoded words for the part that needs them
// and plain words for the rest.
INSTANTIATE_TEST_SUITE_P(Items, AddressEncoding, ::testing::Values(
    AddressEncodingCase{"no_name", {"", "m.rossi@studio.it"}, "m.rossi@studio.it"},
    AddressEncodingCase{"plain_name_quoted", {"Mario Rossi", "m.rossi@studio.it"}, "\"Mario Rossi\" <m.rossi@studio.it>"},
    AddressEncodingCase{"quotes_and_backslashes_escaped", {"Rossi \"Studio\" A\\B", "r@s.it"},
                "\"Rossi \\\"Studio\\\" A\\\\B\" <r@s.it>"},
    AddressEncodingCase{"accented_name", {"Niccolò Rossi", "n@s.it"}, "=?ISO-8859-1?Q?Niccol=F2?= Rossi <n@s.it>"},
    // The comma must not split the list: the word that holds it is encoded with the accented one.
    AddressEncodingCase{"accented_name_with_comma", {"Niccolò Rossi, Srl", "n@s.it"},
                "=?ISO-8859-1?Q?Niccol=F2_Rossi=2C?= Srl <n@s.it>"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty list gives an empty text. Items are joined with a comma and a blank, each in the form
// its own name asks for: quoted, bare address or encoded.
TEST(AddressEncoding, ListJoinsTheItems)
{
    TIdEmailAddressList list;
    EXPECT_EQ(EncodeAddressList(list, 'Q', TTransfer::bit8, "UTF-8"), "");
    list.Add({"Anna Bianchi", "a@b.it"});
    list.Add({"", "c@d.it"});
    list.Add({"Però", "e@f.it"});
    EXPECT_EQ(EncodeAddressList(list, 'Q', TTransfer::bit8, "UTF-8"),
              "\"Anna Bianchi\" <a@b.it>, c@d.it, =?UTF-8?Q?Per=C3=B2?= <e@f.it>");
    // The list's own text neither quotes nor encodes, so it is the form to show, not the one to
    // put in a header.
    EXPECT_EQ(list.EMailAddresses(), "Anna Bianchi <a@b.it>, c@d.it, Però <e@f.it>");
}

// One parameter to write and the items expected for it. A short value gives a single item; a long
// one gives several in the extended form, but a single item with line breaks inside it in the
// encoded word form.
struct ParameterCase {
    const char* name;
    const char* attribute;
    std::string value;      // default charset
    const char* charset;    // the message's
    // Extended writes the bytes as %XX after the charset's name, as in filename*=UTF-8''..., while
    // EncodedWords puts encoded words between quotes.
    TParameterForm form;
    std::vector<std::string> expected;
    // Left null where the value comes back unchanged; set for names whose control characters are
    // written as blanks.
    const char* readAs = nullptr;   // what a reader finds, when not the value
};

class HeaderParameterWriting : public ::testing::TestWithParam<ParameterCase> {};

// What a reader finds in the items of a name parameter written after "attachment": the extended
// form (pieces joined) or the encoded words of a quoted value, decoded. Every line of the header,
// the item's first after eight blanks and each with its ";", fits 78 characters.
AnsiString readParameterItems(const std::vector<std::string>& items, std::string_view attribute)
{
    // The items are put behind a disposition as in a real header, because the extended reader
    // takes the whole header, not a single item.
    std::string header = "attachment";
    for (const std::string& item : items) {
        header += ";\r\n        " + item;
        std::size_t start = 0;
        for (bool first = true;; first = false) {
            const std::size_t end = item.find("\r\n", start);
            // The first line of an item has eight blanks before it, a folded one has its tab
            // already in the item, and the 1 stands for the ";". An item's first line can thus be
            // 69 characters: 8 + 69 + 1 = 78, which is the length of the first piece in
            // long_with_continuations.
            const std::size_t line = (first ? 8 : 0) + (end == std::string::npos ? item.size() : end) - start + 1;
            EXPECT_LE(line, 78u) << item;
            if (end == std::string::npos)
                break;
            start = end + 2;
        }
    }
    AnsiString read;
    // A star after the attribute marks the extended form, both as "filename*=" and as numbered
    // pieces such as "filename*0*=" or "filename*0=". Such items are joined by
    // ExtendedParameterText.
    if (!items.empty() && items.front().starts_with(std::string(attribute) + "*")) {
        EXPECT_TRUE(ExtendedParameterText(header, attribute, read)) << header;
        return read;
    }
    EXPECT_EQ(items.size(), 1u);
    const std::string& item = items.front();
    const std::size_t open = item.find('"');
    EXPECT_NE(open, std::string::npos);
    EXPECT_EQ(item.back(), '"');
    // The EXPECT checks above report but do not stop, and ASSERT cannot be used in a function that
    // returns a value. This return keeps the substring below from being taken without its quotes.
    if (open == std::string::npos || item.back() != '"')
        return {};
    // Takes what stands between the first quote and the last character. Backslash escapes are not
    // undone; the writer's cases put quotes and backslashes into encoded words, so none occur.
    return DecodeHeader(item.substr(open + 1, item.size() - open - 2));
}

// The items of a name parameter, which a reader of either form decodes to the name; each line of
// them fits 78 characters, long values in pieces or folded words.
TEST_P(HeaderParameterWriting, GivesItemsThatReadBackAsTheName)
{
    const ParameterCase& c = GetParam();
    const std::vector<std::string> items = EncodeHeaderParameter(c.attribute, c.value, c.charset, c.form);
    // The exact text and the reading back are checked separately: the first shows any change in
    // the form, the second whether a reader still gets the name.
    EXPECT_EQ(items, c.expected);
    // The helper takes the first item without asking whether there is one, so an empty result has
    // to stop the test here.
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(readParameterItems(items, c.attribute), c.readAs ? std::string(c.readAs) : c.value);
}

// The message's charset is used when it holds the whole name; otherwise the value goes as UTF-8,
// as the euro sign does with ISO-8859-1. In numbered pieces only the first names the charset, and
// a star after the number marks %XX escapes, so plain ASCII in quoted pieces has none. No piece
// ends inside a character: the euro's %E2%82%AC stays together. The names with a zero byte give
// their length of 11, since the literal would otherwise end at "b".
INSTANTIATE_TEST_SUITE_P(Names, HeaderParameterWriting, ::testing::Values(
    // ordinary
    ParameterCase{"ascii_filename_as_always", "filename", "Listino prezzi.csv", "WINDOWS-1252", TParameterForm::Extended,
                  {"filename=\"Listino prezzi.csv\""}},
    ParameterCase{"ascii_name_as_always", "name", "Listino prezzi.csv", "UTF-8", TParameterForm::EncodedWords,
                  {"name=\"Listino prezzi.csv\""}},
    ParameterCase{"accented_extended", "filename", "Listino prezzi è.csv", "WINDOWS-1252", TParameterForm::Extended,
                  {"filename*=WINDOWS-1252''Listino%20prezzi%20%E8.csv"}},
    ParameterCase{"accented_encoded_words", "name", "Listino prezzi è.csv", "WINDOWS-1252", TParameterForm::EncodedWords,
                  {"name=\"Listino prezzi =?WINDOWS-1252?Q?=E8=2Ecsv?=\""}},
    ParameterCase{"accented_extended_in_utf8", "filename", "Listino prezzi è.csv", "UTF-8", TParameterForm::Extended,
                  {"filename*=UTF-8''Listino%20prezzi%20%C3%A8.csv"}},
    ParameterCase{"accented_encoded_words_in_utf8", "name", "Listino prezzi è.csv", "utf-8", TParameterForm::EncodedWords,
                  {"name=\"Listino prezzi =?UTF-8?Q?=C3=A8=2Ecsv?=\""}},
    // the message's charset, when it holds the name
    ParameterCase{"euro_in_windows_1252", "filename", "Prezzi in €.csv", "WINDOWS-1252", TParameterForm::Extended,
                  {"filename*=WINDOWS-1252''Prezzi%20in%20%80.csv"}},
    ParameterCase{"euro_in_utf8", "filename", "Prezzi in €.csv", "UTF-8", TParameterForm::Extended,
                  {"filename*=UTF-8''Prezzi%20in%20%E2%82%AC.csv"}},
    ParameterCase{"euro_beyond_latin1_goes_as_utf8", "filename", "Prezzi in €.csv", "ISO-8859-1",
                  TParameterForm::Extended, {"filename*=UTF-8''Prezzi%20in%20%E2%82%AC.csv"}},
    ParameterCase{"accent_in_latin1_stays_latin1", "filename", "è.csv", "ISO-8859-1", TParameterForm::Extended,
                  {"filename*=ISO-8859-1''%E8.csv"}},
    ParameterCase{"blank_charset_is_the_default", "filename", "è.csv", "", TParameterForm::Extended,
                  {"filename*=WINDOWS-1252''%E8.csv"}},
    // long: numbered pieces, each character whole
    ParameterCase{"long_with_continuations", "filename",
                  "Offerta n° 12 – fornitura materiali edili per il cantiere di via Roma (€).eml", "WINDOWS-1252",
                  TParameterForm::Extended,
                  {"filename*0*=WINDOWS-1252''Offerta%20n%B0%2012%20%96%20fornitura%20mat",
                   "filename*1*=eriali%20edili%20per%20il%20cantiere%20di%20via%20Roma%20",
                   "filename*2*=%28%80%29.eml"}},
    ParameterCase{"long_with_continuations_in_utf8", "filename",
                  "Offerta n° 12 – fornitura materiali edili per il cantiere di via Roma (€).eml", "UTF-8",
                  TParameterForm::Extended,
                  {"filename*0*=UTF-8''Offerta%20n%C2%B0%2012%20%E2%80%93%20fornitura%20m",
                   "filename*1*=ateriali%20edili%20per%20il%20cantiere%20di%20via%20Roma",
                   "filename*2*=%20%28%E2%82%AC%29.eml"}},
    // ASCII that a quoted value cannot carry as it is
    ParameterCase{"quote_and_backslash_extended", "filename", "a \"b\" c\\d.txt", "WINDOWS-1252",
                  TParameterForm::Extended, {"filename*=WINDOWS-1252''a%20%22b%22%20c%5Cd.txt"}},
    ParameterCase{"quote_and_backslash_encoded_words", "name", "a \"b\" c\\d.txt", "WINDOWS-1252",
                  TParameterForm::EncodedWords, {"name=\"a =?WINDOWS-1252?Q?=22b=22_c=5Cd=2Etxt?=\""}},
    // control characters go as blanks in both forms, which then name the same file
    ParameterCase{"line_break_extended_as_blanks", "filename", "a\r\nb.txt", "WINDOWS-1252", TParameterForm::Extended,
                  {"filename=\"a  b.txt\""}, "a  b.txt"},
    ParameterCase{"line_break_encoded_words_as_blanks", "name", "a\r\nb.txt", "WINDOWS-1252",
                  TParameterForm::EncodedWords, {"name=\"a  b.txt\""}, "a  b.txt"},
    ParameterCase{"tab_and_nul_extended_as_blanks", "filename", std::string("a\tb\0c \xE8.txt", 11), "WINDOWS-1252",
                  TParameterForm::Extended, {"filename*=WINDOWS-1252''a%20b%20c%20%E8.txt"}, "a b c \xE8.txt"},
    ParameterCase{"tab_and_nul_encoded_words_as_blanks", "name", std::string("a\tb\0c \xE8.txt", 11), "WINDOWS-1252",
                  TParameterForm::EncodedWords, {"name=\"a b c =?WINDOWS-1252?Q?=E8=2Etxt?=\""}, "a b c \xE8.txt"},
    // a name that reads like an encoded word is encoded, so that a reader does not decode it
    ParameterCase{"encoded_word_look_alike_extended", "filename", "=?UTF-8?Q?evil.exe?=", "UTF-8",
                  TParameterForm::Extended, {"filename*=UTF-8''%3D%3FUTF-8%3FQ%3Fevil.exe%3F%3D"}},
    ParameterCase{"encoded_word_look_alike_encoded_words", "name", "=?UTF-8?Q?evil.exe?=", "UTF-8",
                  TParameterForm::EncodedWords, {"name=\"=?UTF-8?Q?=3D=3FUTF-8=3FQ=3Fevil=2Eexe=3F=3D?=\""}},
    // plain ASCII longer than a line: quoted pieces, or encoded words folded inside the quotes
    ParameterCase{"long_ascii_in_quoted_pieces", "filename",
                  "Verbale della riunione del consiglio di amministrazione del 12 marzo 2024.pdf", "WINDOWS-1252",
                  TParameterForm::Extended,
                  {"filename*0=\"Verbale della riunione del consiglio di amministrazione \"",
                   "filename*1=\"del 12 marzo 2024.pdf\""}},
    ParameterCase{"long_ascii_in_folded_words", "name",
                  "Verbale della riunione del consiglio di amministrazione del 12 marzo 2024.pdf", "WINDOWS-1252",
                  TParameterForm::EncodedWords,
                  {"name=\"=?WINDOWS-1252?Q?Verbale_della_riunione_del_consiglio_di_amm?=\r\n"
                   "\t=?WINDOWS-1252?Q?inistrazione_del_12_marzo_2024=2Epdf?=\""}},
    ParameterCase{"long_accented_in_folded_words", "name",
                  "Offerta n° 12 – fornitura materiali edili per il cantiere di via Roma (€).eml", "UTF-8",
                  TParameterForm::EncodedWords,
                  {"name=\"=?UTF-8?Q?Offerta_n=C2=B0_12_=E2=80=93_fornitura_materiali_e?=\r\n"
                   "\t=?UTF-8?Q?dili_per_il_cantiere_di_via_Roma_=28=E2=82=AC=29=2Eeml?=\""}}),
    [](const auto& info) { return std::string(info.param.name); });

// A name of thousands of characters, as a file system of another kind may give: in pieces or folded
// words whose lines each fit 78 characters, and read back whole.
TEST(HeaderParameterWriting, AVeryLongNameFitsItsLinesInBothForms)
{
    // The first name is plain ASCII and goes into quoted pieces. The second is two thousand
    // accented letters and a euro sign, each letter taking six characters as %C3%A8 in UTF-8. The
    // line lengths are checked inside the helper.
    for (const std::string& name : {std::string(10000, 'x') + ".txt", std::string(2000, '\xE8') + " \x80.txt"}) {
        for (const char* charset : {"WINDOWS-1252", "UTF-8"}) {
            // Names the charset in any failure reported from the helper, whose own messages show
            // only the header or the item.
            SCOPED_TRACE(charset);
            EXPECT_EQ(readParameterItems(EncodeHeaderParameter("filename", name, charset, TParameterForm::Extended),
                                         "filename"),
                      name);
            EXPECT_EQ(readParameterItems(EncodeHeaderParameter("name", name, charset, TParameterForm::EncodedWords),
                                         "name"),
                      name);
        }
    }
}

// One character to repeat and the charset it is written in; together they decide how many
// characters of a piece each repetition takes.
struct PiecesCase {
    const char* name;
    std::string character;   // default charset
    const char* charset;     // the message's
};
class LongFormAtTheReadersLimit : public ::testing::TestWithParam<PiecesCase> {};

// The reader takes MaxParameterPieces pieces of a parameter. The longest run of one character that
// the writer puts in that many reads back whole, however many bytes each character takes; one more
// character needs a piece that the reader ignores, and the name reads back as the text of the
// pieces it takes.
TEST_P(LongFormAtTheReadersLimit, ReadsBackWholeUpToThePiecesTheReaderTakes)
{
    const PiecesCase& c = GetParam();
    // Builds a name of n times the character.
    const auto value = [&](std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i)
            out += c.character;
        return out;
    };
    // Writes that name in the extended form; the number of items is the number of pieces.
    const auto written = [&](std::size_t n) {
        return EncodeHeaderParameter("filename", value(n), c.charset, TParameterForm::Extended);
    };
    // The longest run the reader takes whole: more than 1 character, fewer than 100,000.
    std::size_t fits = 1;
    std::size_t tooLong = 100000;
    // The search below needs an upper end that is really too long, or it would close in on a limit
    // that does not exist.
    ASSERT_GT(written(tooLong).size(), MaxParameterPieces);
    // Halves the gap between a length that fits and one that does not, starting with 50,000. The
    // assignment goes to whichever of the two the middle belongs to, so both stay true until they
    // are neighbours. This relies on the number of pieces not falling as the name grows.
    while (tooLong - fits > 1) {
        const std::size_t middle = fits + (tooLong - fits) / 2;
        (written(middle).size() <= MaxParameterPieces ? fits : tooLong) = middle;
    }
    // The longest name that fits must use up all the pieces, which shows that the search stopped
    // at the reader's limit.
    ASSERT_EQ(written(fits).size(), MaxParameterPieces);
    EXPECT_EQ(readParameterItems(written(fits), "filename"), value(fits));

    // One character more opens exactly one more piece, so the reader below loses that piece and
    // nothing else.
    ASSERT_EQ(written(fits + 1).size(), MaxParameterPieces + 1);
    const AnsiString cut = readParameterItems(written(fits + 1), "filename");
    EXPECT_LT(cut.size(), value(fits + 1).size());
    // What is read must be the beginning of the name, without a gap or a broken character at the
    // cut.
    EXPECT_TRUE(value(fits + 1).starts_with(cut));
}

// The same character costs six places as %C3%A8, nine as the euro's %E2%82%AC, three as %E8, and
// one as a plain "x" in quotes, so the limit falls at a different length in each case.
INSTANTIATE_TEST_SUITE_P(Characters, LongFormAtTheReadersLimit, ::testing::Values(
    PiecesCase{"e_grave_in_utf8", "\xE8", "UTF-8"},
    PiecesCase{"euro_in_utf8", "\x80", "UTF-8"},
    PiecesCase{"e_grave_in_windows_1252", "\xE8", "WINDOWS-1252"},
    PiecesCase{"ascii_in_quoted_pieces", "x", "WINDOWS-1252"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
