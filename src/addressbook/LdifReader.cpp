/*
 * Turns LDIF text into contact records and hands each person entry to a callback. ReadLdif joins
 * folded lines into one logical line, ParseLdifLine turns that line into an attribute number and a
 * decoded value, and Entry::apply stores the value in the record being built. A "dn:" line opens
 * an entry; an empty line, the next "dn:" or the end of the text closes it. One Entry is reused
 * for the whole walk, so it has to be reset on opening and its birthday settled before the record
 * is handed on.
 */
#include "LdifReader.h"

#include "DateTime.h"
#include "MimeCoders.h"
#include "TextChars.h"
#include "TextLines.h"
#include "Win1252.h"

#include <array>
#include <utility>

namespace {

using orv::chars::sameTextAscii;
using orv::chars::trimBlanks;

// The attribute numbers that do something to a record.
namespace Attr {
// These numbers tie both name tables to Entry::apply. 0 to 38 are positions in ldifAttributes, so
// inserting or removing a name there shifts every later number. 39 to 41 come from the second
// table alone. The unlisted 3, 33 and 37 are recognised names whose values apply ignores.
constexpr int Dn = 0, Cn = 1, Mail = 2, OtherMailbox = 4, GivenName = 5, Sn = 6, Initials = 7, Uid = 8,
              Gender = 9, HomeStreet = 10, HomeLocation = 11, HomeState = 12, HomePostalCode = 13, HomeCountry = 14,
              HomePhone = 15, HomeFax = 16, Mobile = 17, HomeURL = 18, Company = 19, Street = 20, Location = 21,
              State = 22, PostalCode = 23, Country = 24, Title = 25, Unit = 26, Office = 27, Phone = 28, Fax = 29,
              Pager = 30, URL = 31, Comment = 32, Birthday = 34, NamePrefix = 35, NameSuffix = 36, ObjectClass = 38,
              BirthYear = 39, BirthMonth = 40, BirthDay = 41;
} // namespace Attr

// The first table: the attribute number is the index.
constexpr std::array<std::string_view, 39> ldifAttributes = {
    "dn:", "cn:", "mail:", "modifyTimeStamp:", "otherMailbox:", "givenName:", "sn:", "initials:", "uid:", "gender:",
    "homePostalAddress:", "homeLocation:", "homeState:", "homePostalCode:", "homeCountry:", "homePhone:",
    "otherFacsimileTelephoneNumber:", "mobile:", "homeURL:", "o:", "streetAddress:", "location:", "st:",
    "postalCode:", "c:", "title:", "ou:", "physicalDeliveryOfficeName:", "telephoneNumber:",
    "facsimileTelephoneNumber:", "pager:", "URL:", "comment:", "xbatTemplateOptions:", "xbatBirthday:",
    "xbatNamePrefix:", "xbatNameSuffix:", "xbatFavourite:", "objectclass:"};

// The second table: the other client's names, and their unprefixed forms, with their numbers.
constexpr std::array<std::pair<std::string_view, int>, 28> otherAttributes = {{
    {"mozillaNickname:", 8},         {"mozillaSecondEmail:", 4},    {"mozillaHomeStreet:", 10},
    {"mozillaHomeLocalityName:", 11}, {"mozillaHomeState:", 12},    {"mozillaHomePostalCode:", 13},
    {"mozillaHomeCountryName:", 14}, {"street:", 20},               {"l:", 21},
    {"mozillaWorkUrl:", 31},         {"mozillaHomeUrl:", 18},       {"birthyear:", 39},
    {"birthmonth:", 40},             {"birthday:", 41},             {"mozillaCustom1:", 32},
    {"mozillaCustom2:", 32},         {"mozillaCustom3:", 32},       {"mozillaCustom4:", 32},
    {"description:", 32},            {"Nickname:", 8},              {"SecondEmail:", 4},
    {"HomeStreet:", 10},             {"HomeLocalityName:", 11},     {"HomeState:", 12},
    {"HomePostalCode:", 13},         {"HomeCountryName:", 14},      {"WorkUrl:", 31},
    {"HomeUrl:", 18},
}};

bool beginsWith(std::string_view line, std::string_view name)
{
    // A line shorter than the name yields a shorter piece, which does not match. The colon is part
    // of each name, so "c:" cannot match a "cn:" line, nor "o:" an "ou:" line.
    return sameTextAscii(line.substr(0, name.size()), name);
}

// Base64 as LDIF writes it: the alphabet only, "=" padding at the end alone, whole groups.
bool isBase64(std::string_view text)
{
    // Counts the "=" signs seen so far; once there is one, a further alphabet character makes the
    // text invalid.
    std::size_t padding = 0;
    for (const char c : text) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || orv::chars::isDigitAscii(c) ||
                            c == '+' || c == '/';
        if (c == '=')
            ++padding;
        else if (!letter || padding > 0)
            return false;
    }
    // Padding may be left out, but a remainder of one character is refused because its 6 bits
    // cannot fill a byte. So "QQ" and "QQ==" pass while "QQ=" fails. Empty text passes.
    return padding <= 2 && (padding == 0 ? text.size() % 4 != 1 : text.size() % 4 == 0);
}

// A birthday as the Contatti column holds it ("yyyy-mm-dd"), from "yyyymmdd" or "yyyy-mm-dd", either
// possibly followed by a time ("19700504120000Z", "1970-05-04T12:00"); empty for anything that is
// no valid date.
AnsiString storedBirthday(std::string_view text)
{
    std::string_view y, m, d, rest;
    // The length is tested first, so the fixed positions 4 and 7 exist before they are read.
    if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
        y = text.substr(0, 4), m = text.substr(5, 2), d = text.substr(8, 2), rest = text.substr(10);
        if (!rest.empty() && rest.front() != 'T' && rest.front() != ' ')
            return {};
    } else if (text.size() >= 8) {
        y = text.substr(0, 4), m = text.substr(4, 2), d = text.substr(6, 2), rest = text.substr(8);
        // In the compact form a time follows without a separator, so whatever comes after the
        // eighth character must start with a digit, as "120000Z" does in "19700504120000Z".
        if (!rest.empty() && !orv::chars::isDigitAscii(rest.front()))
            return {};
    } else {
        return {};
    }
    // All three parts must be numeric and form a real calendar date; 19700231 is refused by the
    // encoder.
    const auto year = orv::chars::digitsValue(y), month = orv::chars::digitsValue(m), day = orv::chars::digitsValue(d);
    TDateTime date = 0;
    if (!year || !month || !day || !orv::dt::TryEncodeDate(*year, *month, *day, date))
        return {};
    // Built from the original characters, not from the numbers, which keeps leading zeros:
    // "19700504" becomes "1970-05-04".
    return AnsiString(y) + "-" + AnsiString(m) + "-" + AnsiString(d);
}

// One entry being read.
struct Entry {
    TArContattiEle rec;
    bool person = false;
    // Parts of a birthday that arrives on separate lines, kept as text until settleBirthday joins
    // them at the end of the entry, whatever order they came in.
    AnsiString year, month, day;

    // Clears everything the previous entry left, including the person mark; otherwise its values
    // would show up in fields the new entry does not mention.
    void open()
    {
        ClearContattoEle(rec);
        person = false;
        year.clear();
        month.clear();
        day.clear();
    }

    // Stores one decoded value. Plain text fields take the latest value, even an empty one. Fields
    // set through `one` hold a single element that a later non-empty value replaces, and an empty
    // value leaves them alone. E-mail addresses and notes accumulate.
    void apply(int attr, const AnsiString& value)
    {
        const auto one = [&](TVLArrayString& list) {
            if (!value.empty())
                list = {value};
        };
        switch (attr) {
        case Attr::Cn: rec.Nome = value; break;
        case Attr::Mail:
        case Attr::OtherMailbox:
            // "mail:" and the second-address names feed the same list, so addresses stay in the
            // order of the file.
            if (!value.empty())
                rec.EMail.push_back(value);
            break;
        case Attr::GivenName: rec.PrimoNome = value; break;
        case Attr::Sn: rec.RagSoc = value; break;
        case Attr::Initials: rec.Iniziali = value; break;
        case Attr::Uid: one(rec.Alias); break;
        case Attr::Gender:
            if (!value.empty())
                rec.Sesso = value.front() == 'F' || value.front() == 'f' ? 'F' : 'M';
            break;
        case Attr::HomeStreet: rec.Via = value; break;
        case Attr::HomeLocation: rec.Localita = value; break;
        case Attr::HomeState: rec.Provincia = value; break;
        case Attr::HomePostalCode: rec.CAP = value; break;
        case Attr::HomeCountry: rec.Nazione = value; break;
        case Attr::HomePhone: one(rec.Telefoni); break;
        case Attr::HomeFax: one(rec.Fax); break;
        case Attr::Mobile: one(rec.Cellulari); break;
        case Attr::HomeURL: one(rec.Web); break;
        case Attr::Company: rec.NomeSocieta = value; break;
        case Attr::Street: rec.ViaSoc = value; break;
        case Attr::Location: rec.LocalitaSoc = value; break;
        case Attr::State: rec.ProvinciaSoc = value; break;
        case Attr::PostalCode: rec.CAPSoc = value; break;
        case Attr::Country: rec.NazioneSoc = value; break;
        case Attr::Title: rec.Posizione = value; break;
        case Attr::Unit: rec.Dipartimento = value; break;
        case Attr::Office: rec.Ufficio = value; break;
        case Attr::Phone: one(rec.TelefoniSoc); break;
        case Attr::Fax: one(rec.FaxSoc); break;
        case Attr::URL: one(rec.WebSoc); break;
        case Attr::Pager: rec.CercaPersone = value; break;
        case Attr::Comment:
            if (!value.empty()) {
                // Several attribute names share this number, so their texts are joined on separate
                // lines: "a" then "b" gives "a", CR LF, "b".
                if (!rec.Note.empty())
                    rec.Note += "\r\n";
                rec.Note += value;
            }
            break;
        case Attr::Birthday: rec.Compleanno = storedBirthday(value); break;
        case Attr::NamePrefix: rec.Titolo = value; break;
        case Attr::NameSuffix: rec.Suffisso = value; break;
        case Attr::ObjectClass:
            // An entry usually carries several objectclass lines. One match is enough, and other
            // classes do not take the mark away again.
            if (sameTextAscii(value, "PERSON"))
                person = true;
            break;
        case Attr::BirthYear: year = value; break;
        case Attr::BirthMonth: month = value; break;
        case Attr::BirthDay: day = value; break;
        default: break;   // time stamps, template options, favourites
        }
    }

    // The birthday from its three parts, when they make a whole date.
    void settleBirthday()
    {
        // The parts must join to eight characters, as "1970" + "05" + "04" gives "19700504", the
        // compact form storedBirthday reads.
        const AnsiString joined = year + month + day;
        if (joined.size() != 8)
            return;
        // Replaces the birthday only with a valid date, so one already stored by the full-date
        // attribute survives unusable parts.
        if (AnsiString date = storedBirthday(joined); !date.empty())
            rec.Compleanno = std::move(date);
    }
};

} // namespace

// Searches the first table, where the position is the number, then the second, where the number is
// stored beside the name. The caller's `value` is cleared first, so it is empty whenever -1 is
// returned.
int ParseLdifLine(std::string_view line, AnsiString& value)
{
    value.clear();
    line = trimBlanks(line);
    if (line.starts_with('#'))
        return -1;
    for (std::size_t i = 0; i < ldifAttributes.size(); ++i) {
        if (beginsWith(line, ldifAttributes[i])) {
            // The name takes the first colon with it. For "cn:: Sm9obg==" the rest is ":
            // Sm9obg==", whose leading colon tells DecodeLdifValue that Base64 follows; the result
            // is "John".
            value = DecodeLdifValue(trimBlanks(line.substr(ldifAttributes[i].size())));
            return static_cast<int>(i);
        }
    }
    for (const auto& [name, number] : otherAttributes) {
        if (beginsWith(line, name)) {
            value = DecodeLdifValue(trimBlanks(line.substr(name.size())));
            return number;
        }
    }
    return -1;
}

AnsiString DecodeLdifValue(std::string_view value)
{
    if (!value.starts_with(':'))
        return AnsiString(value);
    const std::string_view encoded = trimBlanks(value.substr(1));
    // Checked before decoding, so malformed Base64 gives an empty value and not a partly decoded
    // one.
    if (!isBase64(encoded))
        return {};
    // Trimmed after decoding because blanks inside the encoded text become visible only then. The
    // copy is made in the same statement, while the converted text that the trimmed view points
    // into still exists.
    return AnsiString(trimBlanks(orv::text::utf8ToWin1252(orv::mime::DecodeBase64(encoded))));
}

int ReadLdif(std::string_view text, const std::function<void(const TArContattiEle&)>& onContact)
{
    Entry entry;
    bool inEntry = false;
    int handed = 0;
    // Closes the open entry, if there is one. Clearing `inEntry` makes a repeated call harmless,
    // as when an empty line is followed by "dn:".
    const auto finish = [&] {
        if (inEntry && entry.person) {
            entry.settleBirthday();
            // The callback gets a reference to the reused record; the next "dn:" line clears it,
            // so a receiver that keeps the contact must copy it.
            onContact(entry.rec);
            ++handed;
        }
        inEntry = false;
    };
    const auto handle = [&](std::string_view raw) {
        AnsiString value;
        const std::string_view line = trimBlanks(raw);
        if (inEntry && line.empty()) {
            finish();
            return;
        }
        const int attr = ParseLdifLine(line, value);
        if (attr == Attr::Dn) {
            // Entries need no empty line between them: a new "dn:" first hands on the previous
            // one, and only then may open() clear the record.
            finish();
            entry.open();
            inEntry = true;
        } else if (inEntry && attr > 0) {
            entry.apply(attr, value);
        }
    };

    // A line starting with one blank continues the one before it (folded lines, long Base64 values):
    // joined first, the blank dropped. After an empty line it is a line of its own.
    AnsiString logical;
    // Separates "no line read yet" from a stored line that happens to be empty and must still be
    // handled to end an entry.
    bool pending = false;
    std::size_t pos = 0;
    for (std::string_view line; orv::text::nextLine(text, pos, line);) {
        // Tests the line as read, before trimming, because the leading blank is the fold mark.
        // "cn: Jo" followed by " hn" becomes "cn: John".
        if (pending && line.starts_with(' ') && !orv::chars::isBlankText(logical)) {
            logical.append(line.substr(1));
            continue;
        }
        // Handling runs one line behind the reading, since only the following line shows whether
        // this one is complete.
        if (pending)
            handle(logical);
        logical.assign(line);
        pending = true;
    }
    // The loop leaves the last logical line unhandled; it must be applied before finish() closes
    // an entry that has no empty line after it.
    if (pending)
        handle(logical);
    finish();
    return handed;
}

int ReadLdifFile(const std::filesystem::path& file, const std::function<void(const TArContattiEle&)>& onContact)
{
    return ReadLdif(ReadExchangeFile(file), onContact);
}
