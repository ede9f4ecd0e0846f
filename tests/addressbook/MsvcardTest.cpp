/*
 * Checks vCards in both directions: text to a card model, model to text, and both to and from a
 * contact record, the contact editor's request and the database. Reading cases flatten the model
 * into one line of non-empty fields, so each expectation also says that nothing else was filled.
 * Writing cases compare the exact text, and many read it back to prove that the value survived.
 * File tests then cover how cards are cut apart, how the character set is found and which files
 * are refused, and the last group takes cards through the stored address book.
 */
#include "Msvcard.h"

#include "AddressBookOffice.h"
#include "CaseName.h"
#include "DataLayerFixture.h"
#include "IContactEditor.h"
#include "SourcePath.h"
#include "TempHome.h"
#include "TextLines.h"
#include "Win1252.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vcardtest {

using namespace orv::test;
using namespace std::string_literals;

std::string vcardSample(const std::string& name)
{
    // The sample is opened in binary mode because it is compared byte for byte, line ends
    // included.
    const std::filesystem::path path = orv::test::sourcePath("tests/data/addressbook") / name;
    std::ifstream in(path, std::ios::binary);
    // A missing sample stops the test with its path; otherwise it would look like a card with
    // empty text.
    if (!in)
        throw std::runtime_error("sample card missing: " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Ends each line in CRLF, the last too, as the card writer does, so the result serves both as
// input and as the exact expected output.
std::string crlf(std::initializer_list<std::string> lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    // nextLine moves pos forward and points line into the text, so each line is copied into the
    // result before the next call.
    for (std::string_view line; orv::text::nextLine(text, pos, line);)
        out.emplace_back(line);
    return out;
}

// Uses each enum value as an index into the table, so the two must stay in the same order. Names
// come out in table order and not in card order: "adr;work;Postal" is described as "POSTAL,WORK".
template <typename E, std::size_t N>
std::string tokens(const TmsSet<E>& set, const std::array<const char*, N>& table)
{
    std::string out;
    for (std::size_t t = 0; t < N; ++t) {
        if (set.Has(static_cast<E>(t))) {
            if (!out.empty())
                out += ',';
            out += table[t];
        }
    }
    return out;
}

// What a card holds, field by field, leaving out what is empty.
std::string describe(const TmsVCard& c)
{
    std::vector<std::string> parts;
    const auto& id = c.Identification;
    if (!id.FormattedName.empty())
        parts.push_back("FN=" + id.FormattedName);
    if (!id.NickName.empty())
        parts.push_back("NICK=" + id.NickName);
    const auto& n = id.Name;
    // Compared with an empty record as a whole, so one filled part is enough to show the name with
    // all five places, as in "Rossi|Anna|||".
    if (!(n == TmsNameRec{}))
        parts.push_back("N=" + n.FamilyName + "|" + n.GivenName + "|" + n.AdditionalNames + "|" + n.Prefix + "|" +
                        n.Suffix);
    // Counts both addresses, empty or not, so ADR2 stands for the second place of the model even
    // when the first is empty.
    int slot = 1;
    for (const TmsAddressRec* a : {&c.DeliveryInfo.Address1, &c.DeliveryInfo.Address2}) {
        if (!(*a == TmsAddressRec{}))
            parts.push_back("ADR" + std::to_string(slot) + "=" + tokens(a->Attributes, MsAddressTokens) + ":" +
                            a->POAddress + "|" + a->ExtendedAddress + "|" + a->Street + "|" + a->Locality + "|" +
                            a->Region + "|" + a->PostalCode + "|" + a->Country);
        ++slot;
    }
    // The number printed is the slot in the model. That is how "TEL1=:2" can show that slot 0 was
    // used up by a line that gave nothing.
    for (std::size_t i = 0; i < c.TelecomInfo.Phones.size(); ++i) {
        const auto& p = c.TelecomInfo.Phones[i];
        if (!(p == TmsPhoneRec{}))
            parts.push_back("TEL" + std::to_string(i) + "=" + tokens(p.Attributes, MsPhoneTokens) + ":" + p.Number);
    }
    for (std::size_t i = 0; i < c.TelecomInfo.Emails.size(); ++i) {
        const auto& e = c.TelecomInfo.Emails[i];
        if (!(e == TmsEmailRec{}))
            parts.push_back("EMAIL" + std::to_string(i) + "=" + (e.IsPreferred ? "PREF," : "") +
                            MsEmailTokens[static_cast<std::size_t>(e.EmailType)] + ":" + e.Address);
    }
    const auto& b = c.BusinessInfo;
    if (!b.Company.Name.empty() || !b.Company.AUnit.empty())
        parts.push_back("ORG=" + b.Company.Name + "|" + b.Company.AUnit);
    if (!b.Title.empty())
        parts.push_back("TITLE=" + b.Title);
    if (!b.Role.empty())
        parts.push_back("ROLE=" + b.Role);
    const auto& x = c.ExplanatoryInfo;
    // Each element gets its own brackets, so a line break inside one note, "[uno\r\ndue]", cannot
    // be confused with two separate notes.
    if (!x.Comment.empty()) {
        std::string note = "NOTE=";
        for (const auto& line : x.Comment)
            note += "[" + line + "]";
        parts.push_back(note);
    }
    if (!x.URL1.empty())
        parts.push_back("URL1=" + std::string(MsURLTokens[static_cast<std::size_t>(x.URL1Attrib)]) + ":" + x.URL1);
    if (!x.URL2.empty())
        parts.push_back("URL2=" + std::string(MsURLTokens[static_cast<std::size_t>(x.URL2Attrib)]) + ":" + x.URL2);
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : "; ") + p;
    return out;
}

// Starts from a new card at each call, so nothing from an earlier text can remain in the result.
TmsVCard readCard(const std::string& text)
{
    TmsVCard card;
    card.ReadFromStream(text);
    return card;
}

// --- Reading a card --------------------------------------------------------------------------------

struct ReadCase {
    // Malformed lines are part of the table. "TEL;WORK" without a colon gives no number and no
    // attribute but still takes a slot, so the next number lands in TEL1. A bare "TEL" or "N" as
    // the whole line gives nothing. A name must match as a whole: "NOTES:x" is not a note, while
    // "item1.EMAIL" is read as EMAIL.
    const char* name;
    // A missing VERSION means the 2.1 rules. The difference shows in folding: "Forl" followed by "
    // ì" becomes "Forl ì" there and "Forlì" under 3.0. It shows in escapes too: "C:\nuovi" stays
    // as it is in 2.1, while 3.0 turns "\n" into a line break.
    std::string card;
    // Written in the order in which describe lists the fields, which can differ from the card: an
    // address comes before a telephone and a telephone before an e-mail.
    std::string expected;
};
class VCardReading : public ::testing::TestWithParam<ReadCase> {};

// Quoted-printable text is decoded when the parameter asks for it, and before the value is split:
// "Rossi=3BAnna" gives two name parts, while "A=3DB" without the parameter stays as it is. A "="
// at the end of a line joins the next one with no blank added, so blanks on either side of the
// break are kept.
TEST_P(VCardReading, GivesTheModel)
{
    EXPECT_EQ(describe(readCard(GetParam().card)), GetParam().expected);
}

// Some results need tracing. When an e-mail names several types the last one counts, so
// AOL;INTERNET gives INTERNET. In 4.0, PREF=1 sets the preference and the "tel:" before the number
// is removed. A colon inside a quoted LABEL does not start the value. Organisation units after the
// first are joined, so "Acme;Vendite;Nord" gives "Vendite, Nord".
INSTANTIATE_TEST_SUITE_P(
    Cards, VCardReading,
    ::testing::Values(
        ReadCase{"tel_work_fax", crlf({"BEGIN:VCARD", "TEL;WORK;FAX:02 1234", "END:VCARD"}), "TEL0=WORK,FAX:02 1234"},
        ReadCase{"n_two_values", crlf({"N:Rossi;Anna"}), "N=Rossi|Anna|||"},
        ReadCase{"email_pref_internet", crlf({"EMAIL;PREF;INTERNET:a@x.it"}), "EMAIL0=PREF,INTERNET:a@x.it"},
        ReadCase{"email_default_and_last_type", crlf({"EMAIL;:a@x.it", "EMAIL;AOL;INTERNET:b@x.it"}),
                 "EMAIL0=:a@x.it; EMAIL1=INTERNET:b@x.it"},
        ReadCase{"note_two_continuations", crlf({"NOTE:prima", " seconda", "\tterza", "URL:www.x.it"}),
                 "NOTE=[prima seconda terza]; URL1=HOME:www.x.it"},
        ReadCase{"note_semicolons_are_text", crlf({"NOTE:uno;due"}), "NOTE=[uno;due]"},
        ReadCase{"quoted_printable_note_lines", crlf({"NOTE;ENCODING=QUOTED-PRINTABLE:uno=0D=0Adue; tre"}),
                 "NOTE=[uno\r\ndue; tre]"},
        ReadCase{"quoted_printable_soft_break_keeps_the_blank",
                 crlf({"NOTE;ENCODING=QUOTED-PRINTABLE:Pagamento entro il =", "15 del mese"}),
                 "NOTE=[Pagamento entro il 15 del mese]"},
        ReadCase{"quoted_printable_soft_break_then_a_blank",
                 crlf({"NOTE;ENCODING=QUOTED-PRINTABLE:Pagamento entro il=", " 15 del=", "  mese"}),
                 "NOTE=[Pagamento entro il 15 del  mese]"},
        ReadCase{"quoted_printable_short", crlf({"NOTE;QUOTED-PRINTABLE:A=3DB"}), "NOTE=[A=B]"},
        ReadCase{"quoted_printable_long", crlf({"NOTE;ENCODING=QUOTED-PRINTABLE:A=3DB"}), "NOTE=[A=B]"},
        ReadCase{"quoted_printable_soft_break",
                 crlf({"ADR;HOME;ENCODING=QUOTED-PRINTABLE:;;Via Roma=", "=20n. 1;Forl=EC", "TEL:1"}),
                 "ADR1=HOME:||Via Roma n. 1|Forlì|||; TEL0=:1"},
        ReadCase{"quoted_printable_then_split", crlf({"N;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:Rossi=3BAnna"}),
                 "N=Rossi|Anna|||"},
        ReadCase{"plain_equals_kept", crlf({"FN:A=3DB"}), "FN=A=3DB"},
        ReadCase{"case_blind_names_and_tokens", crlf({"fn:Anna", "adr;work;Postal:;;Via Po;Torino;;;", "tel;cell:3"}),
                 "FN=Anna; ADR1=POSTAL,WORK:||Via Po|Torino|||; TEL0=CELL:3"},
        ReadCase{"two_addresses_and_urls", crlf({"ADR;HOME:;;a", "ADR;DOM;INTL:;;b", "URL;WORK:w", "URL:h"}),
                 "ADR1=HOME:||a||||; ADR2=DOM,INTL:||b||||; URL1=WORK:w; URL2=HOME:h"},
        ReadCase{"line_without_colon_takes_a_slot", crlf({"FN Rossi", "TEL;WORK", "TEL:2"}), "TEL1=:2"},
        ReadCase{"unknown_properties_and_parameters",
                 crlf({"X-FOO;BAR:1", "PHOTO;ENCODING=BASE64:AAAA", " AAAA", "TEL;WORK;X-UNK:1", "BDAY:19700101"}),
                 "TEL0=WORK:1"},
        ReadCase{"groups_read_as_their_property",
                 crlf({"item1.EMAIL;type=INTERNET:a@x.it", "item1.X-ABLabel:_$!<Other>!$_", "item2.TEL:1", "NOTES:x"}),
                 "TEL0=:1; EMAIL0=INTERNET:a@x.it"},
        // Version 3.0 and 4.0: TYPE lists, escapes, folding that removes exactly one blank.
        ReadCase{"v30_type_lists",
                 crlf({"VERSION:3.0", "TEL;TYPE=WORK,VOICE:02 1", "TEL;TYPE=CELL:333", "ADR;TYPE=HOME:;;Via Roma 1;Roma;;00100;"}),
                 "ADR1=HOME:||Via Roma 1|Roma||00100|; TEL0=WORK,VOICE:02 1; TEL1=CELL:333"},
        ReadCase{"v21_type_form", crlf({"TEL;TYPE=WORK;TYPE=FAX:02 2", "ADR;type=work:;;Via Po"}),
                 "ADR1=WORK:||Via Po||||; TEL0=WORK,FAX:02 2"},
        ReadCase{"v40_quoted_types_pref_and_uri",
                 crlf({"VERSION:4.0", "TEL;VALUE=uri;TYPE=\"cell,work\";PREF=1:tel:+39 333", "EMAIL;TYPE=work:a@x.it"}),
                 "TEL0=PREF,WORK,CELL:+39 333; EMAIL0=:a@x.it"},
        ReadCase{"v40_label_with_colon", crlf({"VERSION:4.0", "ADR;TYPE=work;LABEL=\"Via Po 2\\nMilano: sede\":;;Via Po 2;Milano;;;"}),
                 "ADR1=WORK:||Via Po 2|Milano|||"},
        ReadCase{"v30_escapes",
                 crlf({"VERSION:3.0", "FN:Rossi\\, Anna", "N:Rossi\\;Bianchi;Anna", "ORG:Acme;Vendite;Nord",
                       "NOTE:riga1\\nriga2\\, con \\; e \\\\ fine"}),
                 "FN=Rossi, Anna; N=Rossi;Bianchi|Anna|||; ORG=Acme|Vendite, Nord; NOTE=[riga1\r\nriga2, con ; e \\ fine]"},
        ReadCase{"v21_escapes_of_separators_and_backslash_only", crlf({"FN:C:\\nuovi\\, x", "N:A\\;B;C\\\\"}),
                 "FN=C:\\nuovi, x; N=A;B|C\\|||"},
        ReadCase{"v30_folding_removes_one_blank",
                 crlf({"VERSION:3.0", "FN:Forl", " \xC3\xAC", "NOTE:una", "  due"}), "FN=Forlì; NOTE=[una due]"},
        ReadCase{"v21_folding_joins_with_a_blank", crlf({"FN:Forl", " \xEC"}), "FN=Forl ì"},
        // Charsets: stated on the property, else UTF-8 when the bytes are, else Windows-1252.
        ReadCase{"charset_parameters",
                 crlf({"FN;CHARSET=UTF-8:J\xC3\xBCrgen", "NICKNAME;CHARSET=ISO-8859-1:J\xFCrgen",
                       "TITLE;CHARSET=WINDOWS-1252:\x80 1", "ROLE;CHARSET=\"utf-8\":Citt\xC3\xA0"}),
                 "FN=Jürgen; NICK=Jürgen; TITLE=€ 1; ROLE=Città"},
        ReadCase{"utf8_without_mark", crlf({"FN:J\xC3\xBCrgen Gro\xC3\x9F"}), "FN=Jürgen Groß"},
        ReadCase{"windows1252_stays", crlf({"FN:J\xFCrgen \x80"}), "FN=Jürgen €"},
        ReadCase{"quoted_printable_utf8", crlf({"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Forl=C3=AC;Anna"}),
                 "N=Forlì|Anna|||"},
        ReadCase{"name_longer_than_line", crlf({"TEL", "N"}), ""},
        ReadCase{"lone_cr_and_lf_line_ends", "FN:Anna\rTEL:1\nEMAIL;:a@x.it", "FN=Anna; TEL0=:1; EMAIL0=:a@x.it"},
        ReadCase{"nul_bytes_kept", "FN:a\0b\r\nTEL:1\0 2\0\r\n"s, "FN=a\0b; TEL0=:1\0 2"s},
        ReadCase{"value_starts_at_first_colon", crlf({"URL;WORK:http://x.it:8080/a"}),
                 "URL1=WORK:http://x.it:8080/a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VCardReadingLimits, ExtraLinesStayUnreadAndLongTextsAreCut)
{
    // Ten telephones and seven e-mails are two and one more than the model holds, which is eight
    // and six.
    std::string card;
    for (int i = 0; i < 10; ++i)
        card += "TEL:" + std::to_string(i) + "\r\n";
    for (int i = 0; i < 7; ++i)
        card += "EMAIL;:" + std::to_string(i) + "@x.it\r\n";
    TmsLines lines;
    std::size_t pos = 0;
    for (std::string_view line; orv::text::nextLine(card, pos, line);)
        lines.push_back(line);
    TmsTelecomInfo tel;
    // ReadLines takes out the lines it has stored. What remains in the list afterwards is exactly
    // what found no slot: TEL:8, TEL:9 and the seventh e-mail.
    tel.ReadLines(lines);
    EXPECT_EQ(tel.Phones[7].Number, "7");
    EXPECT_EQ(tel.Emails[5].Address, "5@x.it");
    EXPECT_EQ(lines, (TmsLines{"TEL:8", "TEL:9", "EMAIL;:6@x.it"}));

    // A line past the model's limit, a note of 100,000 continuation lines, then a property after
    // them.
    std::string big = "FN:" + std::string(TmsPropertyParser::MaxPiece + 1000, 'a') + "\r\nNOTE:x\r\n";
    for (int i = 0; i < 100000; ++i)
        big += " y\r\n";
    big += "URL:dopo\r\n";
    const TmsVCard c = readCard(big);
    // The line is 1000 characters too long and is cut exactly at the limit. The note and the URL
    // after it are still read.
    EXPECT_EQ(c.Identification.FormattedName, std::string(TmsPropertyParser::MaxPiece, 'a'));
    ASSERT_EQ(c.ExplanatoryInfo.Comment.size(), 1u);
    // The note is "x" plus 100,000 times a joining blank and a "y", so 1 + 200,000 characters.
    EXPECT_EQ(c.ExplanatoryInfo.Comment[0].size(), 1 + 2 * 100000u) << "folded, within the limit: whole";
    EXPECT_EQ(c.ExplanatoryInfo.URL1, "dopo");
}

// A piece past the model's limit is cut by itself: the pieces after it, and the other values of the
// card, stay whole, however the property is folded or encoded.
TEST(VCardReadingLimits, ALongPieceIsCutAloneAndThePiecesAfterItStay)
{
    const std::string street(TmsPropertyParser::MaxPiece + 8200, 's');
    std::string folded;
    // Cuts the street into pieces of 70 joined by a line break and one blank. Under 3.0 that blank
    // is removed on reading, so the unfolded text is the same street as in the other cases.
    for (std::size_t i = 0; i < street.size(); i += 70)
        folded += (i == 0 ? "" : "\r\n ") + street.substr(i, 70);
    // The same address in three forms: one long line, folded lines and quoted-printable. They
    // share one set of expectations, because neither the length of a physical line nor the
    // encoding may change where the cut falls.
    const struct {
        const char* name;
        std::string card;
    } cases[] = {
        {"one_line", crlf({"VERSION:2.1", "ADR;HOME:;;" + street + ";Forl\xEC;FC;47121;Italia", "FN:Anna"})},
        {"folded_30", crlf({"VERSION:3.0", "ADR;TYPE=HOME:;;" + folded + ";Forl\xEC;FC;47121;Italia", "FN:Anna"})},
        {"quoted_printable", crlf({"VERSION:2.1", "ADR;HOME;ENCODING=QUOTED-PRINTABLE:;;" + street + ";Forl=EC;FC;47121;Italia",
                                   "FN:Anna"})},
    };
    for (const auto& c : cases) {
        const TmsVCard card = readCard(c.card);
        const TmsAddressRec& a = card.DeliveryInfo.Address1;
        EXPECT_EQ(a.Street, street.substr(0, TmsPropertyParser::MaxPiece)) << c.name;
        // The parts after the long street must still be in their own places; a cut made on the
        // whole line would have lost them.
        EXPECT_EQ(a.Locality + "|" + a.Region + "|" + a.PostalCode + "|" + a.Country, "Forl\xEC|FC|47121|Italia") << c.name;
        EXPECT_EQ(card.Identification.FormattedName, "Anna") << c.name;
    }
}

// --- Writing a card --------------------------------------------------------------------------------

TEST(VCardWriting, EmailWithPrefAndInternetIsWrittenBackTheSame)
{
    AnsiString out;
    readCard(crlf({"EMAIL;PREF;INTERNET:a@x.it"})).WriteToStream(out);
    // The writer adds the frame and the version line that the input lacked, while the e-mail line
    // itself must come out letter for letter.
    EXPECT_EQ(out, crlf({"BEGIN:VCARD", "VERSION:2.1", "EMAIL;PREF;INTERNET:a@x.it", "END:VCARD"}));
}

TEST(VCardWriting, ALineBreakInsideAValueTravelsQuotedPrintable)
{
    TmsVCard card;
    // Written as it stands, this name would close the card and open another. With its breaks as
    // =0D=0A it stays a single value on a single line.
    card.Identification.FormattedName = "Anna\r\nEND:VCARD\r\nBEGIN:VCARD";
    // A lone CR must be encoded as well, since the reader also takes it as the end of a line.
    card.TelecomInfo.Phones[0].Number = "06\r1";
    // The two note lines are joined by =0D=0A. Once the value is quoted-printable its own "=" has
    // to be encoded too, which is why "tre = 3" becomes "tre =3D 3".
    card.ExplanatoryInfo.Comment = {"uno\ndue", "tre = 3"};
    AnsiString out;
    card.WriteToStream(out);
    EXPECT_EQ(out, crlf({"BEGIN:VCARD", "VERSION:2.1", "FN;ENCODING=QUOTED-PRINTABLE:Anna=0D=0AEND:VCARD=0D=0ABEGIN:VCARD",
                         "TEL;ENCODING=QUOTED-PRINTABLE:06=0D1", "NOTE;ENCODING=QUOTED-PRINTABLE:uno=0Adue=0D=0Atre =3D 3",
                         "END:VCARD"}));

    TArContattiEle rec;
    rec.Nome = "Anna";
    // The blank and the break at the end are dropped on writing, while the empty line in the
    // middle is content and must come back.
    rec.Note = "Prima riga\r\nseconda\r\n\r\nquarta \r\n";
    const AnsiString written = ContattoToVCard(rec, {});
    EXPECT_EQ(linesOf(written),
              (std::vector<std::string>{"BEGIN:VCARD", "VERSION:2.1", "FN:Anna",
                                        "NOTE;ENCODING=QUOTED-PRINTABLE:Prima riga=0D=0Aseconda=0D=0A=0D=0Aquarta",
                                        "END:VCARD"}));
    TArContattiEle back;
    VCardToContatto(written, back);
    EXPECT_EQ(back.Note, "Prima riga\r\nseconda\r\n\r\nquarta");
}

TEST(VCardWriting, ValuesOutsideUsAsciiSayTheirCharset)
{
    TArContattiEle rec;
    // The accented name needs both a charset and quoted-printable, and each property decides for
    // itself: the title is encoded because of its backslash but states no charset, and the company
    // name needs neither.
    rec.Nome = "Nicolò Forlì";
    rec.Posizione = "Capo; reparto \\ uffici";
    rec.NomeSocieta = "A;B";
    const AnsiString written = ContattoToVCard(rec, {});
    EXPECT_EQ(linesOf(written),
              (std::vector<std::string>{"BEGIN:VCARD", "VERSION:2.1", "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Nicol=C3=B2 Forl=C3=AC",
                                        "ORG:A\\;B;", "TITLE;ENCODING=QUOTED-PRINTABLE:Capo; reparto =5C uffici", "END:VCARD"}));
    // Checks all the bytes of the card, so an accented letter that escaped the encoding anywhere
    // would be caught.
    for (const char c : written)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80u) << "2.1 files are US-ASCII unless a property says otherwise";
    TArContattiEle back;
    VCardToContatto(written, back);
    EXPECT_EQ(back.Nome + "|" + back.Posizione + "|" + back.NomeSocieta, rec.Nome + "|" + rec.Posizione + "|" + rec.NomeSocieta);
}

struct EscapeCase {
    const char* name;
    // A pointer to the member lets one test body fill and read back a different field for each
    // case.
    AnsiString TArContattiEle::*field;
    AnsiString value;
    std::string line;   // the card line that holds it
};
class VCard21Escapes : public ::testing::TestWithParam<EscapeCase> {};

// Version 2.1 escapes only a ";" inside a component of a compound value (N, ADR, ORG); a backslash
// travels quoted-printable. Each value reads back as it was.
TEST_P(VCard21Escapes, AreThoseOfVersion21)
{
    // Writes the value, looks for the exact line, then reads the card back. The two checks cover
    // different things: the line fixes what other programs receive, the way back proves that
    // nothing was lost.
    const EscapeCase& c = GetParam();
    TArContattiEle rec;
    rec.Nome = "Anna";
    rec.*c.field = c.value;
    const AnsiString written = ContattoToVCard(rec, {});
    const auto lines = linesOf(written);
    // The card is searched for a whole equal line, so a value that was escaped correctly but
    // followed by extra text would also fail.
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << written;
    TArContattiEle back;
    VCardToContatto(written, back);
    EXPECT_EQ(back.*c.field, c.value);
}

// The empty places are part of the line: ORG ends in ";" when there is no department, and ADR
// keeps its six separators. "C:\" shows why a backslash is encoded, since directly before that ";"
// it would read as an escaped separator. "Vendite\Nord;Est" meets both rules at once, giving =5C
// for the backslash and "\;" for the semicolon.
INSTANTIATE_TEST_SUITE_P(Values, VCard21Escapes, ::testing::Values(
    EscapeCase{"comma_in_org", &TArContattiEle::NomeSocieta, "Rossi, Bianchi & C.", "ORG:Rossi, Bianchi & C.;"},
    EscapeCase{"comma_in_address", &TArContattiEle::ViaSoc, "Via Po, 2", "ADR;WORK:;;Via Po, 2;;;;"},
    EscapeCase{"semicolon_in_component", &TArContattiEle::Ufficio, "Stanza 4; piano 2", "ADR;WORK:;Stanza 4\\; piano 2;;;;;"},
    EscapeCase{"semicolon_in_text", &TArContattiEle::Posizione, "Capo; reparto", "TITLE:Capo; reparto"},
    EscapeCase{"comma_in_text", &TArContattiEle::Professione, "Avvocato, notaio", "ROLE:Avvocato, notaio"},
    EscapeCase{"backslashes_in_note", &TArContattiEle::Note, "\\\\server\\dati, C:\\nuovi",
               "NOTE;ENCODING=QUOTED-PRINTABLE:=5C=5Cserver=5Cdati, C:=5Cnuovi"},
    EscapeCase{"backslash_and_semicolon_in_component", &TArContattiEle::Dipartimento, "Vendite\\Nord;Est",
               "ORG;ENCODING=QUOTED-PRINTABLE:;Vendite=5CNord\\;Est"},
    EscapeCase{"backslash_before_a_separator", &TArContattiEle::NomeSocieta, "C:\\",
               "ORG;ENCODING=QUOTED-PRINTABLE:C:=5C;"},
    EscapeCase{"backslash_in_name", &TArContattiEle::RagSoc, "A\\,B", "N;ENCODING=QUOTED-PRINTABLE:A=5C,B;;;;"}),
    orv::test::caseName);

TEST(VCardWriting, EmailsCarryNoEmptyParameter)
{
    TmsVCard card;
    // The default type has no name to write. With PREF the line is "EMAIL;PREF:", and without it
    // "EMAIL:", with no dangling ";" in either.
    card.TelecomInfo.Emails[0] = {TmsEmailType::mseDefault, "a@x.it", true};
    card.TelecomInfo.Emails[1] = {TmsEmailType::mseDefault, "b@x.it", false};
    AnsiString out;
    card.WriteToStream(out);
    EXPECT_EQ(out, crlf({"BEGIN:VCARD", "VERSION:2.1", "EMAIL;PREF:a@x.it", "EMAIL:b@x.it", "END:VCARD"}));

    // The first e-mail of the list becomes the preferred one, and the private or company side
    // leaves no trace on an e-mail line.
    const TArExpRecapiti list = {{' ', 5, "a@x.it"}, {'X', 5, "b@x.it"}};
    EXPECT_EQ(linesOf(ContattoToVCard(TArContattiEle{}, list)),
              (std::vector<std::string>{"BEGIN:VCARD", "VERSION:2.1", "EMAIL;PREF;INTERNET:a@x.it", "EMAIL;INTERNET:b@x.it",
                                        "END:VCARD"}));
}

TEST(VCardWriting, AnAddressIsWrittenWhenAnyOfItsPartsIsGiven)
{
    TArContattiEle rec;
    rec.Nome = "Anna";
    // A street alone is enough for the address to be written; the missing parts stay as empty
    // places, so the reader still finds each part by its position.
    rec.Via = "Via Roma 1";   // no town
    rec.ViaSoc = "Via Po 2";
    rec.LocalitaSoc = "Milano";
    const AnsiString written = ContattoToVCard(rec, {});
    EXPECT_EQ(describe(readCard(written)), "FN=Anna; ADR1=HOME:||Via Roma 1||||; ADR2=WORK:||Via Po 2|Milano|||");
    EXPECT_NE(written.find("ADR;WORK:;;Via Po 2;Milano;;;\r\n"), std::string::npos);

    // The smallest case: a company postcode by itself still makes a WORK address, with the code in
    // the sixth place.
    TArContattiEle postcode;
    postcode.Nome = "Bruno";
    postcode.CAPSoc = "20100";
    EXPECT_EQ(describe(readCard(ContattoToVCard(postcode, {}))), "FN=Bruno; ADR1=WORK:|||||20100|");
}

TEST(VCardWriting, AddressesBeyondTheModelAreDroppedInOrder)
{
    TArContattiEle rec;
    TArExpRecapiti list;
    // Ten mobiles, eight e-mails and three web addresses against room for eight, six and two. The
    // last slot of each kind must hold the last entry that fits, which shows that the surplus is
    // dropped from the end.
    for (int i = 0; i < 10; ++i)
        list.push_back({' ', 2, "333 " + std::to_string(i)});
    for (int i = 0; i < 8; ++i)
        list.push_back({' ', 5, std::to_string(i) + "@x.it"});
    for (int i = 0; i < 3; ++i)
        list.push_back({'X', 6, "www." + std::to_string(i) + ".it"});
    list.push_back({' ', 3, "  "});
    const TmsVCard card = readCard(ContattoToVCard(rec, list));
    EXPECT_EQ(card.TelecomInfo.Phones[7].Number, "333 7");
    // The preference goes to the first e-mail alone.
    EXPECT_TRUE(card.TelecomInfo.Emails[0].IsPreferred);
    EXPECT_FALSE(card.TelecomInfo.Emails[1].IsPreferred);
    EXPECT_EQ(card.TelecomInfo.Emails[5].Address, "5@x.it");
    EXPECT_EQ(card.ExplanatoryInfo.URL2, "www.1.it");
    // The web addresses came in with side 'X', and that side becomes the WORK mark on the URL.
    EXPECT_EQ(card.ExplanatoryInfo.URL2Attrib, TmsURLType::msuWork);
}

// --- Card to contact -------------------------------------------------------------------------------

TEST(VCardToContact, FillsTheRecord)
{
    TArContattiEle rec;
    // Starts with an old name so that the test also shows it being replaced, here by one built
    // from N, as the card has no FN.
    rec.Nome = "resto di prima";
    VCardToContatto(crlf({"BEGIN:VCARD", "N:Rossi;Anna;Maria;Dott.;Jr.", "NICKNAME:Annina",
                          "ADR;WORK:;Stanza 4;Via Po 2;Milano;MI;20100;Italia", "ADR;HOME;WORK:;;Via Roma 1;Roma;;;",
                          "TEL;WORK;FAX:02 1", "TEL;HOME;FAX:06 1", "TEL;CELL;WORK:333 1", "TEL;CELL:333 2",
                          "TEL;PAGER:0800", "TEL;WORK;VOICE:02 2", "EMAIL;:a@x.it", "EMAIL;PREF;:b@x.it",
                          "EMAIL;:c@x.it", "ORG:;Vendite", "TITLE:Direttrice", "ROLE:Avvocato", "NOTE:uno;due",
                          "URL;WORK:www.ditta.it", "URL:www.anna.it", "END:VCARD"}),
                    rec);
    // Family, given and further names are joined in that order. Prefix and suffix go to their own
    // fields and stay out of the display name.
    EXPECT_EQ(rec.Nome, "Rossi Anna Maria");
    EXPECT_EQ(rec.Titolo + "|" + rec.RagSoc + "|" + rec.PrimoNome + "|" + rec.SecondoNome + "|" + rec.Suffisso,
              "Dott.|Rossi|Anna|Maria|Jr.");
    EXPECT_EQ(rec.Alias, (TVLArrayString{"Annina"}));
    // The first address with HOME is the second; the first with WORK is the first.
    EXPECT_EQ(rec.Via + "|" + rec.Localita, "Via Roma 1|Roma");
    EXPECT_EQ(rec.ViaSoc + "|" + rec.LocalitaSoc + "|" + rec.CAPSoc + "|" + rec.ProvinciaSoc + "|" + rec.NazioneSoc +
                  "|" + rec.Ufficio,
              "Via Po 2|Milano|20100|MI|Italia|Stanza 4");
    // WORK decides between the company field and the private one, while FAX and CELL decide the
    // kind. The pager without WORK is kept among the private telephones.
    EXPECT_EQ(rec.FaxSoc, (TVLArrayString{"02 1"}));
    EXPECT_EQ(rec.Fax, (TVLArrayString{"06 1"}));
    EXPECT_EQ(rec.CellulariSoc, (TVLArrayString{"333 1"}));
    EXPECT_EQ(rec.Cellulari, (TVLArrayString{"333 2"}));
    EXPECT_EQ(rec.Telefoni, (TVLArrayString{"0800"}));
    EXPECT_EQ(rec.TelefoniSoc, (TVLArrayString{"02 2"}));
    // The e-mail marked PREF moves to the front and the others keep their card order, so b comes
    // before a and c.
    EXPECT_EQ(rec.EMail, (TVLArrayString{"b@x.it", "a@x.it", "c@x.it"}));
    // "ORG:;Vendite" has an empty first part: the company stays empty and the department is not
    // moved up into its place.
    EXPECT_EQ(rec.NomeSocieta, "");
    EXPECT_EQ(rec.Dipartimento + "|" + rec.Posizione + "|" + rec.Professione, "Vendite|Direttrice|Avvocato");
    // A note is a single text, so the ";" is not a separator here as it is in N or ADR.
    EXPECT_EQ(rec.Note, "uno;due");
    EXPECT_EQ(rec.WebSoc, (TVLArrayString{"www.ditta.it"}));
    EXPECT_EQ(rec.Web, (TVLArrayString{"www.anna.it"}));
}

// The name tried first is FN, then the parts of N, then the nickname, and at the end a fixed text,
// so the record ends up with a name in each case.
struct NameCase {
    const char* name;
    std::string card;
    const char* nome;
};
class VCardDisplayName : public ::testing::TestWithParam<NameCase> {};

TEST_P(VCardDisplayName, FallsBackInOrder)
{
    TArContattiEle rec;
    VCardToContatto(GetParam().card, rec);
    EXPECT_EQ(rec.Nome, GetParam().nome);
}

// "Rossi;;Maria" has no given name and still gives a single blank between the two parts. "N:;;"
// has only empty parts, so it counts as missing and the nickname is used.
INSTANTIATE_TEST_SUITE_P(Names, VCardDisplayName,
                         ::testing::Values(NameCase{"formatted", crlf({"FN:Anna R.", "N:Rossi;Anna"}), "Anna R."},
                                           NameCase{"name_parts", crlf({"N:Rossi;;Maria", "NICKNAME:x"}), "Rossi Maria"},
                                           NameCase{"nickname", crlf({"NICKNAME:Annina", "N:;;"}), "Annina"},
                                           NameCase{"senza_nome", crlf({"BEGIN:VCARD", "END:VCARD"}), "<senza nome>"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Card to the contact editor's request ---------------------------------------------------------

using orv::services::TContactEditAddress;
using orv::services::TContactEditRequest;

TContactEditRequest requestOfCard(const std::string& lines)
{
    TmsVCard card;
    // The closing line is appended directly, so the text passed in must end in a line break or be
    // empty; otherwise END:VCARD would become part of the last value.
    card.ReadFromStream("BEGIN:VCARD\r\nVERSION:2.1\r\n" + lines + "END:VCARD\r\n");
    TContactEditRequest r;
    VCardToContatto(card, r);
    return r;
}

struct TelCase {
    const char* name;
    std::string line;
    // A blank stands for the private side, 'X' for the company.
    char side;
    int tipo;
};
class CardTelephone : public ::testing::TestWithParam<TelCase> {};

TEST_P(CardTelephone, BecomesADeliveryAddressOfItsKind)
{
    const TContactEditRequest r = requestOfCard(GetParam().line + "\r\n");
    // Guards the index below; one telephone line must give exactly one address.
    ASSERT_EQ(r.Recapiti.size(), 1U);
    EXPECT_EQ(r.Recapiti[0].Side, GetParam().side);
    EXPECT_EQ(r.Recapiti[0].Tipo, GetParam().tipo);
    // The request leaves a telephone unmarked as default, even when it is the only one of its
    // kind.
    EXPECT_FALSE(r.Recapiti[0].Predefinito);
    EXPECT_EQ(r.Recapiti[0].Recapito, "0212345");
}

// The kind is settled in order: FAX gives 1 even beside CELL, then CELL gives 2. For the rest,
// WORK gives 0 on the company side, also when HOME or PAGER stands with it, and without WORK the
// result is 3 on the private side.
INSTANTIATE_TEST_SUITE_P(Kinds, CardTelephone, ::testing::Values(
    TelCase{"plain_home", "TEL:0212345", ' ', 3},
    TelCase{"voice_home", "TEL;VOICE:0212345", ' ', 3},
    TelCase{"fax", "TEL;FAX:0212345", ' ', 1},
    TelCase{"work_fax_company", "TEL;WORK;FAX:0212345", 'X', 1},
    TelCase{"cell", "TEL;CELL:0212345", ' ', 2},
    TelCase{"fax_wins_over_cell", "TEL;CELL;FAX:0212345", ' ', 1},
    TelCase{"pager_home", "TEL;PAGER:0212345", ' ', 3},
    TelCase{"work_pager_company_office", "TEL;WORK;PAGER:0212345", 'X', 0},
    TelCase{"work_home_company_office", "TEL;WORK;HOME:0212345", 'X', 0},
    TelCase{"home", "TEL;HOME:0212345", ' ', 3},
    TelCase{"home_voice_cell", "TEL;HOME;CELL:0212345", ' ', 2},
    TelCase{"work_voice_company_office", "TEL;WORK;VOICE:0212345", 'X', 0}),
    orv::test::caseName);

TEST(CardMapping, FillsNamesAddressesCompanyAndMails)
{
    // The WORK address comes before the HOME one here, so the checks on Via and ViaSoc prove that
    // the places are chosen by mark and not by order.
    const TContactEditRequest r = requestOfCard(
        "N:Rossi;Mario;Luigi;Dott.;Jr.\r\n"
        "FN:Mario Rossi\r\n"
        "NICKNAME:Mariolino\r\n"
        "ADR;WORK:;Piano 3;Via Roma 1;Milano;MI;20100;Italia\r\n"
        "ADR;HOME:;;Via Verdi 2;Pavia;PV;27100;Italia\r\n"
        "EMAIL;INTERNET:mario@casa.it\r\n"
        "EMAIL;INTERNET;PREF:mario@ditta.it\r\n"
        "ORG:Ditta Alfa;Vendite\r\n"
        "TITLE:Direttore\r\n"
        "ROLE:Ingegnere\r\n"
        "URL;WORK:http://alfa.it\r\n"
        "NOTE:prima riga\r\n");
    // Fields has to be present before the next line takes a reference to what it holds.
    ASSERT_TRUE(r.Fields);
    const auto& f = *r.Fields;
    EXPECT_EQ(f.RagSoc, "Rossi");
    EXPECT_EQ(f.PrimoNome, "Mario");
    EXPECT_EQ(f.SecondoNome, "Luigi");
    EXPECT_EQ(f.Titolo, "Dott.");
    EXPECT_EQ(f.Suffisso, "Jr.");
    // FN wins over the name parts, which would have put "Rossi" first.
    EXPECT_EQ(f.Nome, "Mario Rossi");
    EXPECT_EQ(f.Alias, "Mariolino");
    EXPECT_EQ(f.Via, "Via Verdi 2");
    EXPECT_EQ(f.Localita, "Pavia");
    EXPECT_EQ(f.CAP, "27100");
    EXPECT_EQ(f.Provincia, "PV");
    EXPECT_EQ(f.Nazione, "Italia");
    EXPECT_EQ(f.ViaSoc, "Via Roma 1");
    EXPECT_EQ(f.LocalitaSoc, "Milano");
    EXPECT_EQ(f.Ufficio, "Piano 3");
    EXPECT_EQ(f.NomeSocieta, "Ditta Alfa");   // the editor then unticks "existing company"
    EXPECT_EQ(f.Dipartimento, "Vendite");
    EXPECT_EQ(f.Posizione, "Direttore");
    EXPECT_EQ(f.Professione, "Ingegnere");
    EXPECT_EQ(f.Note, "prima riga");
    // Tuples let the whole list be compared at once, order included. The e-mails keep their card
    // order and PREF becomes the default flag, whereas the contact record moves the preferred
    // address to the front.
    std::vector<std::tuple<char, int, bool, std::string>> got;
    for (const TContactEditAddress& a : r.Recapiti)
        got.emplace_back(a.Side, a.Tipo, a.Predefinito, a.Recapito);
    EXPECT_EQ(got, (std::vector<std::tuple<char, int, bool, std::string>>{
                       {' ', 5, false, "mario@casa.it"}, {' ', 5, true, "mario@ditta.it"}, {'X', 6, false, "http://alfa.it"}}));
}

// The editor's request leaves the name empty when the card has none; the fixed "<senza nome>"
// belongs to the conversion into a contact record.
TEST(CardMapping, EmptyCardLeavesEveryFieldEmpty)
{
    const TContactEditRequest r = requestOfCard("");
    ASSERT_TRUE(r.Fields);
    EXPECT_TRUE(r.Fields->Nome.empty());
    EXPECT_TRUE(r.Fields->NomeSocieta.empty());
    EXPECT_TRUE(r.Recapiti.empty());
}

// --- Files -----------------------------------------------------------------------------------------

TEST(VCardFiles, CardsAreCutBetweenCaseBlindMarkersAndAnOpenCardEndsTheScan)
{
    // The markers vary in case and the line ends in kind, and the third card has no end marker.
    const std::string text = "prima\r\nbegin:vcard\r\nFN:Uno\r\nend:vcard\r\nBEGIN:VCARD\nFN:Due\nEnd:VCard\n"
                             "BEGIN:VCARD\r\nFN:Tre\r\n";
    // Each piece runs from its begin marker through its end marker without the line break after
    // it, and its own line ends are left as they were.
    EXPECT_EQ(SplitVCards(text), (std::vector<AnsiString>{"begin:vcard\r\nFN:Uno\r\nend:vcard",
                                                          "BEGIN:VCARD\nFN:Due\nEnd:VCard"}));
    std::vector<std::string> names;
    const TVCardReadResult r = ReadVCards(text, [&](const TArContattiEle& c) { names.push_back(c.Nome); });
    // The card left open is neither read nor counted as a failure.
    EXPECT_EQ(r.Cards, 2);
    EXPECT_EQ(r.Failed, 0);
    EXPECT_EQ(names, (std::vector<std::string>{"Uno", "Due"}));
}

TEST(VCardFiles, ACardTheHandlerRefusesIsCountedAndTheRunGoesOn)
{
    const std::string text = crlf({"BEGIN:VCARD", "FN:Uno", "END:VCARD", "BEGIN:VCARD", "FN:Due", "END:VCARD",
                                   "BEGIN:VCARD", "FN:Tre", "END:VCARD"});
    std::vector<std::string> names;
    const TVCardReadResult r = ReadVCards(text, [&](const TArContattiEle& c) {
        // The handler's error is caught for that card alone. This differs from the LDIF reader,
        // where the same kind of error ends the whole run.
        if (c.Nome == "Due")
            throw EOrvanto("rifiutato");
        names.push_back(c.Nome);
    });
    // Cards counts the refused card too: three read, one of them failed, two names kept.
    EXPECT_EQ(r.Cards, 3);
    EXPECT_EQ(r.Failed, 1);
    EXPECT_EQ(names, (std::vector<std::string>{"Uno", "Tre"}));
}

TEST(VCardToContact, WhatTheContactCannotHoldIsCounted)
{
    std::string card = crlf({"BEGIN:VCARD", "VERSION:3.0", "PRODID:-//Esempio//IT", "UID:1", "FN:Anna",
                             "PHOTO;ENCODING=b;TYPE=JPEG:AAAA", " BBBB", "BDAY:1970-01-31", "X-FOO:1",
                             "ADR;TYPE=HOME:;;Via Roma 1;Roma;;;", "ADR;TYPE=WORK:;;Via Po 3;Torino;;;",
                             "ADR;TYPE=HOME:;;Via Milano 2;Roma;;;"});
    // One telephone and one e-mail more than the model has room for, so each should be counted
    // once.
    for (int i = 0; i < 9; ++i)
        card += "TEL:" + std::to_string(i) + "\r\n";
    for (int i = 0; i < 7; ++i)
        card += "EMAIL:" + std::to_string(i) + "@x.it\r\n";
    // The soft break joins the first note into "primaseconda"; the second note finds no place and
    // is counted.
    card += "NOTE;ENCODING=QUOTED-PRINTABLE:prima=\r\nseconda\r\nNOTE:altra\r\nEND:VCARD\r\n";
    TArContattiEle rec;
    // Begins with a photo already counted, as if from an earlier card, so the total of 2 shows
    // that the counts are added and not reset.
    TVCardNonLetti left{{"PHOTO", 1}};
    VCardToContatto(card, rec, &left);
    // The folded PHOTO counts once although it covers two lines. VERSION, PRODID and UID are not
    // reported at all.
    EXPECT_EQ(left, (TVCardNonLetti{{"ADR", 1}, {"BDAY", 1}, {"EMAIL", 1}, {"NOTE", 1}, {"PHOTO", 2}, {"TEL", 1},
                                    {"X-FOO", 1}}))
        << "a third address finds no place; counts add up over cards";
    EXPECT_EQ(rec.Via, "Via Roma 1");
    EXPECT_EQ(rec.ViaSoc, "Via Po 3");
    EXPECT_EQ(rec.Note, "primaseconda");
    // Known properties get an Italian description, and one without a description, X-FOO, is shown
    // by its own name. The entries follow the order of the property names.
    EXPECT_EQ(DescriviNonLetti(left), "indirizzi postali oltre quello privato e quello di lavoro: 1; date di nascita: 1; "
                                      "indirizzi e-mail oltre il sesto: 1; note oltre la prima: 1; foto: 2; "
                                      "numeri di telefono oltre l'ottavo: 1; X-FOO: 1");
}

TEST(VCardToContact, AnAddressWithoutHomeOrWorkTakesTheFreePlace)
{
    TArContattiEle rec;
    TVCardNonLetti left;
    // Neither address says HOME or WORK. The first takes the private place and the second the
    // company place that is still free.
    VCardToContatto(crlf({"ADR;POSTAL:;;Via Roma 1;Roma;;;", "ADR:;;Via Po 2;Torino;;;"}), rec, &left);
    EXPECT_EQ(rec.Via + "|" + rec.ViaSoc, "Via Roma 1|Via Po 2");
    // WORK is already taken by its own address here, so the unmarked one goes to the private place
    // although it comes second.
    VCardToContatto(crlf({"ADR;WORK:;;Via Po 2;Torino;;;", "ADR:;;Via Roma 1;Roma;;;"}), rec, &left);
    EXPECT_EQ(rec.Via + "|" + rec.ViaSoc, "Via Roma 1|Via Po 2");
    // Both addresses found room in both cards, so nothing may be reported as left out.
    EXPECT_TRUE(left.empty());
}

TEST(VCardFiles, FilesSayTheirCharset)
{
    TempHome home;
    // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before the path is handed back.
    const auto write = [&](const char* name, const std::string& bytes) {
        const auto path = home.root() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    };
    // "Città €" and a Greek omega, which Windows-1252 lacks, in UTF-8 after the mark.
    const auto utf8 = write("utf8.vcf", "\xEF\xBB\xBF" "BEGIN:VCARD\r\nFN:Citt\xC3\xA0 \xE2\x82\xAC \xCE\xA9\r\nEND:VCARD\r\n");
    // These bytes have no mark and are not valid UTF-8, since 0xE0 is followed by a blank, so they
    // have to be read as Windows-1252.
    const auto ansi = write("ansi.vcf", "BEGIN:VCARD\r\nFN:Citt\xE0 \x80\r\nEND:VCARD\r\n");
    // UTF-8 without the mark, the second card of the file ASCII alone: the file decides for both.
    const auto bare = write("bare.vcf", "BEGIN:VCARD\r\nFN:Citt\xC3\xA0 \xE2\x82\xAC\r\nEND:VCARD\r\n"
                                        "BEGIN:VCARD\r\nFN;ENCODING=QUOTED-PRINTABLE:Citt=C3=A0\r\nEND:VCARD\r\n");
    // UTF-16 with its mark, as some programs save "Unicode" cards.
    std::string wide = "\xFF\xFE";
    // Each character is first turned into its Unicode value and then written as two bytes, the low
    // one first, to match the FF FE mark at the start. The letter 0xE0 becomes E0 00.
    for (const char c : std::string("BEGIN:VCARD\r\nFN:Citt\xE0\r\nEND:VCARD\r\n")) {
        const char32_t u = orv::text::win1252ToUnicode(static_cast<unsigned char>(c));
        wide += static_cast<char>(u & 0xFF);
        wide += static_cast<char>(u >> 8);
    }
    const auto utf16 = write("utf16.vcf", wide);
    // The omega has no counterpart and becomes "?", while the euro sign, which Windows-1252 has,
    // comes through.
    const std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> cases = {
        {utf8, {"Città € ?"}}, {ansi, {"Città €"}}, {bare, {"Città €", "Città"}}, {utf16, {"Città"}}};
    for (const auto& [file, expected] : cases) {
        std::vector<std::string> names;
        const TVCardReadResult r = ReadVCardFile(file, [&](const TArContattiEle& c) { names.push_back(c.Nome); });
        EXPECT_EQ(names, expected) << file;
    }
}

TEST(VCardFiles, OversizedMissingAndSpecialFilesAreRefusedWithAnItalianMessage)
{
    TempHome home;
    const auto big = home.root() / "grande.vcf";
    // Creates the file empty, because resize_file needs one that exists.
    std::ofstream(big).close();
    // One byte over the limit, the smallest size that must be refused.
    std::filesystem::resize_file(big, MaxExchangeFileBytes + 1);   // sparse: nothing written
    // Gives back the message, or a fixed text when nothing was thrown, so that a file wrongly
    // accepted shows up as a readable difference.
    const auto refused = [](const std::filesystem::path& file) {
        try {
            (void)ReadVCardFile(file, [](const TArContattiEle&) {});
        } catch (const EOrvanto& e) {
            return std::string(e.what());
        }
        return std::string("nessun errore");
    };
    // The message states the limit as 64 MB in words, so a change to MaxExchangeFileBytes has to
    // reach this text as well.
    EXPECT_EQ(refused(big), "Il file \"" + big.string() + "\" supera 64 MB: impossibile importarlo.");
    EXPECT_EQ(refused(home.root() / "manca.vcf"),
              "Impossibile leggere il file \"" + (home.root() / "manca.vcf").string() +
                  "\": non è un file regolare o non esiste.");
    // A directory exists but is no regular file, so it falls under the same message as the missing
    // one.
    EXPECT_NE(refused(home.root()).find("non è un file regolare"), std::string::npos);
}

// --- With the address books ------------------------------------------------------------------------

class VCardStore : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        // Book 1 is the one that the imports below store into.
        addBook(db, 1, "Clienti");
    }
};

TEST_F(VCardStore, AStoredContactIsWrittenAsTheExpectedCard)
{
    addContact(db, {.id = 20, .kind = 'X', .nome = "Rossi Srl"});
    // The contact points to company record 20 and also carries an old company name of its own, so
    // the expected card settles which of the two is written.
    addContact(db, {.id = 21, .nome = "Bianchi Anna", .ragSoc = "Bianchi", .societa = 20, .nomeSocieta = "vecchio",
                    .usaEmailDitta = true, .alias = "Annina", .via = "Via Roma 1", .cap = "47121",
                    .localita = "Forlì", .provincia = "FC", .nazione = "Italia"});
    // Fills the columns that the call above does not set. The doubled backslashes leave \r\n for
    // the SQL text, where the database turns it into real line breaks.
    db.exec("UPDATE Contatti SET PrimoNome = 'Anna', SecondoNome = 'Maria', Titolo = 'Dott.ssa', ViaSoc = 'Via Po 2', "
            "CAPSoc = '20100', LocalitaSoc = 'Milano', ProvinciaSoc = 'MI', NazioneSoc = 'Italia', "
            "Ufficio = 'Stanza 4', Dipartimento = 'Vendite', Posizione = 'Direttrice', Professione = 'Avvocato', "
            "Note = 'Prima riga\\r\\nSeconda riga\\r\\n' WHERE ID = 21");
    addRecapito(db, 20, ' ', 0, "02 100", '1');
    addRecapito(db, 20, ' ', 1, "02 101", '1');
    addRecapito(db, 20, ' ', 5, "info@rossi.it", '1');
    addRecapito(db, 20, ' ', 6, "www.rossi.it", '1');
    addRecapito(db, 21, ' ', 3, "06 200", '1');
    addRecapito(db, 21, ' ', 0, "06 201", '1');
    addRecapito(db, 21, ' ', 1, "06 202", '1');
    // The mobile marked '3' goes in before the one marked '1', so insertion order and default
    // order differ for this pair.
    addRecapito(db, 21, ' ', 2, "333 2", '3');
    addRecapito(db, 21, ' ', 2, "333 1", '1');
    addRecapito(db, 21, ' ', 4, "0800", '1');
    addRecapito(db, 21, ' ', 5, "anna@x.it", '1');
    addRecapito(db, 21, ' ', 5, "anna2@x.it", '3');
    addRecapito(db, 21, ' ', 6, "www.anna.it", '1');

    TArContattiEle rec;
    TArExpRecapiti list;
    // The load fills rec and list and reports through its result whether the contact was found;
    // without the check, empty ones would be compared with the sample.
    ASSERT_TRUE(LoadContattoExp(conn.get(), 21, rec, list).has_value());
    // The sample holds the expected text, so a change to the rows above or to the writer has to be
    // matched there.
    EXPECT_EQ(ContattoToVCard(rec, list), vcardSample("contatto.vcf"));
}

TEST_F(VCardStore, ACardComesBackUnchangedThroughTheBook)
{
    // The card goes to a record, into the tables, out again and back to text. For the end to equal
    // the start, the sample must already have the form that the writer produces, including its
    // order of lines and its escapes.
    const std::string card = vcardSample("ritorno.vcf");
    TArContattiEle imported;
    VCardToContatto(card, imported);
    std::int32_t first = 0;
    const std::int32_t id = StoreImportedContatto(conn.get(), imported, ' ', 1, first, 0);

    TArContattiEle rec;
    TArExpRecapiti list;
    ASSERT_TRUE(LoadContattoExp(conn.get(), id, rec, list).has_value());
    EXPECT_EQ(ContattoToVCard(rec, list), card);
}

TEST_F(VCardStore, ImportedCardsAreStoredWithTheirAddressKindsAndDefaults)
{
    // The second card is empty between its markers: it still counts, is stored and gets the fixed
    // name.
    const std::string text = crlf({"BEGIN:VCARD", "FN:Anna", "TEL;HOME;VOICE:06 1", "TEL;WORK;VOICE:02 1",
                                   "TEL;VOICE:06 2", "TEL;WORK;FAX:02 2", "TEL;CELL:333", "EMAIL;:a@x.it",
                                   "EMAIL;PREF;:b@x.it", "URL;WORK:www.x.it", "END:VCARD", "BEGIN:VCARD", "END:VCARD"});
    std::int32_t first = 0;
    std::vector<std::int32_t> ids;
    const TVCardReadResult r = ReadVCards(text, [&](const TArContattiEle& c) {
        ids.push_back(StoreImportedContatto(conn.get(), c, ' ', 1, first, 0));
    });
    // Both counts are checked before ids[0] and ids[1] are used below.
    ASSERT_EQ(r.Cards, 2);
    ASSERT_EQ(ids.size(), 2u);
    // The contact lands in book 1 outside any group, and as the first of the run it carries its
    // own id as import number.
    EXPECT_EQ(db.scalar("SELECT CONCAT(Nome, '|', IDRubrica, '|', IDGruppo, '|', MostraComeTipo, '|', "
                        "IDImportazione) FROM Contatti WHERE ID = " + std::to_string(ids[0])),
              "Anna|1|0|0|" + std::to_string(ids[0]));
    EXPECT_EQ(db.scalar("SELECT Nome FROM Contatti WHERE ID = " + std::to_string(ids[1])), "<senza nome>");
    const auto rows = db.column("SELECT CONCAT(IF(TipoContatto = 'X', 'X', '_'), Tipo, ' ', Recapito, ' ', Predefinito) "
                                "FROM Recapiti WHERE IDContatto = " + std::to_string(ids[0]) + " ORDER BY ID_AUTO");
    EXPECT_EQ(rows, (std::vector<std::optional<std::string>>{"_3 06 1 1", "_3 06 2 3", "X0 02 1 1", "X1 02 2 1",
                                                             "_5 b@x.it 1", "_5 a@x.it 3", "X6 www.x.it 1",
                                                             "_2 333 1"}));
}

} // namespace vcardtest
