#include "Msvcard.h"

#include "IContactEditor.h"
#include "Charsets.h"
#include "MimeCoders.h"
#include "Recapiti.h"
#include "SharedHelpers.h"
#include "TextChars.h"
#include "TextLines.h"
#include "Win1252.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace {

using orv::chars::isBlankText;
using orv::chars::sameTextAscii;
using orv::chars::trimBlanks;

using TOutLines = std::vector<AnsiString>;

// What the writer counts as given: a value of blanks alone would read back as empty.
bool given(std::string_view value)
{
    return !isBlankText(value);
}

enum class ValueKind {
    Text,       // one text: nothing in it is escaped
    Compound,   // components joined by ";" (N, ADR, ORG): a ";" inside one is escaped
};

// A property line from its name and parameters and its value, written as version 2.1 says: the
// only escape is "\;" inside a component of a compound value. Version 2.1 reads US-ASCII unless
// told otherwise, and a line ends a property: a value holding a byte outside US-ASCII goes as
// UTF-8 with its CHARSET, and one holding a line break or another control character goes
// quoted-printable, so that it can never add a line (an "END:VCARD") of its own. A value holding a
// backslash goes quoted-printable too, the backslash as "=5C": readers that also undo the escapes
// of later versions ("\\", "\,", "\n"; ours among them, for the cards such writers made) then read
// it as text, and the others decode it to the same backslash.
AnsiString propertyLine(std::string_view head, std::initializer_list<std::string_view> parts,
                        ValueKind kind = ValueKind::Text)
{
    bool nonAscii = false, encode = false;
    for (const std::string_view part : parts) {
        for (char c : part) {
            const auto u = static_cast<unsigned char>(c);
            nonAscii = nonAscii || u >= 0x80;
            encode = encode || (u < 0x20 && c != '\t') || u == 0x7F || c == '\\';
        }
    }
    AnsiString line(head);
    if (nonAscii)
        line += ";CHARSET=UTF-8";
    if (nonAscii || encode)
        line += ";ENCODING=QUOTED-PRINTABLE";
    line += ':';
    bool first = true;
    for (const std::string_view part : parts) {
        if (!first)
            line += ';';
        first = false;
        const std::string bytes = nonAscii ? orv::text::win1252ToUtf8(part) : std::string(part);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto u = static_cast<unsigned char>(bytes[i]);
            if (u == ';' && kind == ValueKind::Compound) {
                line += "\\;";
                continue;
            }
            const bool blank = u == ' ' || u == '\t';
            // A blank is kept as it is except at the end, where a reader may take it for padding.
            if (!(nonAscii || encode) || (u >= 33 && u <= 126 && u != '=' && u != '\\') ||
                (blank && i + 1 < bytes.size())) {
                line += static_cast<char>(u);
            } else {
                line += '=';
                line += orv::chars::hexDigitUpper(u >> 4);
                line += orv::chars::hexDigitUpper(u);
            }
        }
    }
    return line;
}

// The name part of a property marks its value as quoted-printable, in the short form
// (";QUOTED-PRINTABLE") or the long one (";ENCODING=QUOTED-PRINTABLE"), case ignored.
bool isQuotedPrintable(std::string_view namePart)
{
    const AnsiString lower = orv::chars::lowerAscii(namePart);
    return lower.find(";quoted-printable") != AnsiString::npos ||
           lower.find(";encoding=quoted-printable") != AnsiString::npos;
}

// The position of the first `c` of `text` outside double quotes (a parameter value may be quoted
// and hold ":" or ";"); npos when none.
std::size_t findUnquoted(std::string_view text, char c, std::size_t from = 0)
{
    bool quoted = false;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == c && !quoted)
            return i;
    }
    return std::string_view::npos;
}

// The name of the property a line opens: up to its first ":" or ";", without a group prefix
// ("item1.EMAIL" is EMAIL). Nothing for a line that opens none.
std::string_view propertyName(std::string_view line)
{
    if (line.empty() || line.front() == ' ' || line.front() == '\t')
        return {};
    const std::size_t end = line.find_first_of(":;");
    if (end == std::string_view::npos)
        return {};
    std::string_view name = line.substr(0, end);
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos)
        name.remove_prefix(dot + 1);
    return name;
}

// A text of one charset as Windows-1252: UTF-8 only when its bytes are UTF-8 (a card that claims
// it and is not keeps its bytes), any other charset through its converter.
AnsiString toWin1252(std::string_view value, std::string_view charset, bool utf8ByDefault)
{
    const AnsiString name = orv::chars::upperAscii(trimBlanks(charset));
    const bool utf8 = name.empty() ? utf8ByDefault : (name == "UTF-8" || name == "UTF8");
    if (utf8)
        return IsUtf8WithNonAscii(value) ? orv::text::utf8ToWin1252(value) : AnsiString(value);
    if (name.empty() || name == "WINDOWS-1252" || name == "CP1252" || name == "ISO-8859-1" || name == "US-ASCII" ||
        name == "ASCII" || !orv::mime::IsKnownCharset(name))
        return AnsiString(value);
    return orv::mime::ConvertCharset(value, name, "WINDOWS-1252");
}

// Undoes the escapes of a value's piece: all of 3.0 ("\n" a line break, "\," "\;" "\\"), of 2.1
// only "\;", "\," and "\\"; any other backslash stays.
AnsiString unescape(std::string_view text, bool version3)
{
    AnsiString out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const char next = text[i + 1];
        if (next == ';' || next == '\\' || next == ',') {
            out += next;
            ++i;
        } else if (version3 && next == ':') {
            out += next;
            ++i;
        } else if (version3 && (next == 'n' || next == 'N')) {
            out += "\r\n";
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// `text` split at every ";" that no backslash escapes, escapes kept; nothing for an empty text.
std::vector<std::string_view> splitRaw(std::string_view text)
{
    std::vector<std::string_view> out;
    if (text.empty())
        return out;
    std::size_t start = 0;
    for (std::size_t i = 0;; ++i) {
        if (i < text.size() && text[i] == '\\') {
            ++i;
            continue;
        }
        if (i >= text.size() || text[i] == ';') {
            out.push_back(text.substr(start, std::min(i, text.size()) - start));
            if (i >= text.size())
                break;
            start = i + 1;
        }
    }
    return out;
}

// A quoted-printable value as written split into its pieces: at every ";" that no backslash
// escapes, and at every one that travels encoded ("=3B"); escapes kept, nothing decoded yet.
std::vector<std::string_view> splitEncoded(std::string_view text)
{
    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::vector<std::string_view> out;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            i += 2;
        } else if (c == ';') {
            out.push_back(text.substr(start, i - start));
            start = ++i;
        } else if (c == '=' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
            if (text[i + 1] == '3' && (text[i + 2] == 'B' || text[i + 2] == 'b')) {
                out.push_back(text.substr(start, i - start));
                start = i + 3;
            }
            i += 3;
        } else {
            ++i;
        }
    }
    out.push_back(text.substr(std::min(start, text.size())));
    return out;
}

// A piece of a value trimmed and cut to the model's limit.
AnsiString modelPiece(std::string_view text)
{
    return AnsiString(trimBlanks(text).substr(0, TmsPropertyParser::MaxPiece));
}

// Where the name part of a property being unfolded ends (its first ":" outside double quotes),
// looked for as the text grows: each byte is looked at once, however many lines the name part
// spans.
class NamePartEnd {
public:
    // The position in `text`, which only grows between calls; npos while there is none.
    std::size_t find(std::string_view text)
    {
        for (; m_pos < text.size(); ++m_pos) {
            if (text[m_pos] == '"')
                m_quoted = !m_quoted;
            else if (text[m_pos] == ':' && !m_quoted)
                return m_pos;
        }
        return std::string_view::npos;
    }

private:
    std::size_t m_pos = 0;
    bool m_quoted = false;
};

// The parameters of a name part split at ";" (quotes kept out); a TYPE list ("TYPE=WORK,VOICE",
// "type=\"work,voice\"") gives one parameter per type, as the short form of 2.1 writes them, and a
// preference rank ("PREF=1") gives PREF as well.
std::vector<AnsiString> splitParams(std::string_view namePart)
{
    std::vector<AnsiString> out;
    const auto add = [&out](std::string_view piece) {
        AnsiString p;
        for (char c : piece.substr(0, TmsPropertyParser::MaxPiece))
            if (c != '"')
                p += c;
        out.push_back(std::move(p));
    };
    std::size_t start = 0;
    for (;;) {
        const std::size_t semi = findUnquoted(namePart, ';', start);
        const std::string_view piece =
            namePart.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
        if (!out.empty() && piece.size() > 5 && sameTextAscii(piece.substr(0, 5), "TYPE=")) {
            std::string_view types = piece.substr(5);
            for (std::size_t from = 0;;) {
                const std::size_t comma = types.find(',', from);
                add(types.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
                if (comma == std::string_view::npos)
                    break;
                from = comma + 1;
            }
        } else {
            add(piece);
            if (out.size() > 1 && piece.size() > 5 && sameTextAscii(piece.substr(0, 5), "PREF="))
                out.emplace_back("PREF");
        }
        if (semi == std::string_view::npos)
            break;
        start = semi + 1;
    }
    return out;
}

// The value of parameter `name` ("CHARSET=..."), quotes dropped; empty when absent.
AnsiString paramValue(const std::vector<AnsiString>& params, std::string_view name)
{
    for (std::size_t i = 1; i < params.size(); ++i) {
        const AnsiString& p = params[i];
        if (p.size() > name.size() && p[name.size()] == '=' && sameTextAscii(std::string_view(p).substr(0, name.size()), name))
            return p.substr(name.size() + 1);
    }
    return {};
}

} // namespace

// ---- property parser -------------------------------------------------------------------------

int TmsPropertyParser::Find(std::string_view name) const
{
    if (!name.empty() && name.back() == ':')
        name.remove_suffix(1);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const std::string_view found = propertyName(m_lines[i]);
        if (found.size() == name.size() && sameTextAscii(found, name))
            return static_cast<int>(i);
    }
    return -1;
}

void TmsPropertyParser::Take(int index)
{
    m_buffer.clear();
    if (index < 0 || static_cast<std::size_t>(index) >= m_lines.size())
        return;
    // Taken whole: cutting the property would drop the pieces after a long one (the town of an
    // address after a long street); each piece is bounded where the value is split. The card's
    // text bounds what the buffer holds.
    std::size_t at = static_cast<std::size_t>(index);
    bool quotedPrintable = false;
    bool nameKnown = false;
    NamePartEnd nameEnd;
    bool softBreak = false;
    bool first = true;
    do {
        const std::string_view raw = m_lines[at];
        if (softBreak) {
            // A quoted-printable value cut by a soft break ("=" at the end of its line) goes on
            // with the next line whatever that begins with, a blank there being text; the line end
            // is kept for the decoder, which drops it with the "=".
            const std::string_view line = orv::chars::trimRightBlanks(raw);
            if (!line.empty()) {
                m_buffer.append("\r\n");
                m_buffer.append(line);
            }
        } else if (first) {
            // A value may end in blanks that a fold follows; 3.0 keeps them.
            m_buffer.append(m_rules.Version3 ? orv::chars::trimLeftBlanks(raw, orv::chars::Blanks::SpacesAndTabs)
                                             : trimBlanks(raw));
        } else if (m_rules.Version3) {
            // Unfolding removes the line end and the one blank after it, nothing more.
            m_buffer.append(raw.substr(1));
        } else {
            const std::string_view line = trimBlanks(raw);
            if (!line.empty()) {
                if (!m_buffer.empty())
                    m_buffer.append(" ");
                m_buffer.append(line);
            }
        }
        first = false;
        if (!nameKnown) {
            if (const std::size_t colon = nameEnd.find(m_buffer); colon != AnsiString::npos) {
                nameKnown = true;
                quotedPrintable = isQuotedPrintable(std::string_view(m_buffer).substr(0, colon));
            }
        }
        const std::string_view end = trimBlanks(raw);
        softBreak = quotedPrintable && !end.empty() && end.back() == '=';
        ++at;
    } while (at < m_lines.size() && (softBreak || m_lines[at].starts_with(' ') || m_lines[at].starts_with('\t')));
    // One erase for the whole run, so that a property of many continuation lines costs one pass.
    m_lines.erase(m_lines.begin() + index, m_lines.begin() + static_cast<std::ptrdiff_t>(at));
}

void TmsPropertyParser::Parse()
{
    Params.clear();
    Values.clear();
    m_text.clear();
    const std::size_t colon = findUnquoted(m_buffer, ':');
    if (colon == AnsiString::npos)
        return;
    const std::string_view namePart = std::string_view(m_buffer).substr(0, colon);
    std::string_view value = std::string_view(m_buffer).substr(colon + 1);
    Params = splitParams(namePart);
    const AnsiString charset = paramValue(Params, "CHARSET");
    if (!value.empty() && isQuotedPrintable(namePart) && !m_rules.Version3) {
        // The escapes of 2.1 are read in the value as written, before it is decoded: a backslash
        // that travels encoded ("=5C") is text.
        const auto decoded = [&](std::string_view raw) {
            return toWin1252(trimBlanks(orv::mime::DecodeQuotedPrintable(unescape(raw, false))), charset, m_rules.Utf8);
        };
        m_text = decoded(value);
        for (const std::string_view raw : splitEncoded(value))
            Values.push_back(modelPiece(decoded(raw)));
        return;
    }
    AnsiString decoded;
    if (!value.empty() && isQuotedPrintable(namePart)) {
        decoded = AnsiString(trimBlanks(orv::mime::DecodeQuotedPrintable(value)));
        value = decoded;
    } else if (m_rules.Version3) {
        value = trimBlanks(value);
    }
    const AnsiString converted = toWin1252(value, charset, m_rules.Utf8);
    for (const std::string_view raw : splitRaw(converted))
        Values.push_back(modelPiece(unescape(raw, m_rules.Version3)));
    m_text = unescape(converted, m_rules.Version3);
}

bool TmsPropertyParser::ReadProperty(std::string_view name)
{
    Params.clear();
    Values.clear();
    m_buffer.clear();
    m_text.clear();
    const int index = Find(name);
    if (index < 0)
        return false;
    Take(index);
    Parse();
    return true;
}

bool TmsPropertyParser::HasParam(std::string_view token) const
{
    for (std::size_t i = 1; i < Params.size(); ++i)
        if (sameTextAscii(Params[i], token))
            return true;
    return false;
}

AnsiString TmsPropertyParser::Value(std::size_t n) const
{
    return n < Values.size() ? Values[n] : AnsiString();
}

AnsiString TmsPropertyParser::Text() const
{
    return modelPiece(m_text);
}

// ---- parts -----------------------------------------------------------------------------------

void TmsNameRec::WriteLines(TOutLines& lines) const
{
    if (given(FamilyName) || given(GivenName) || given(AdditionalNames) || given(Prefix) || given(Suffix))
        lines.push_back(propertyLine("N", {FamilyName, GivenName, AdditionalNames, Prefix, Suffix}, ValueKind::Compound));
}

void TmsNameRec::ReadLines(TmsLines& lines, const TmsReadRules& rules)
{
    Clear();
    TmsPropertyParser p(lines, rules);
    if (!p.ReadProperty("N"))
        return;
    FamilyName = p.Value(0);
    GivenName = p.Value(1);
    AdditionalNames = p.Value(2);
    Prefix = p.Value(3);
    Suffix = p.Value(4);
}

void TmsIdentification::WriteLines(TOutLines& lines) const
{
    if (given(FormattedName))
        lines.push_back(propertyLine("FN", {FormattedName}));
    if (given(NickName))
        lines.push_back(propertyLine("NICKNAME", {NickName}));
    Name.WriteLines(lines);
}

void TmsIdentification::ReadLines(TmsLines& lines, const TmsReadRules& rules)
{
    Clear();
    Name.ReadLines(lines, rules);
    TmsPropertyParser p(lines, rules);
    if (p.ReadProperty("FN"))
        FormattedName = p.Text();
    if (p.ReadProperty("NICKNAME"))
        NickName = p.Text();
}

void TmsAddressRec::WriteLines(TOutLines& lines) const
{
    if (!given(POAddress) && !given(ExtendedAddress) && !given(Street) && !given(Locality) && !given(Region) &&
        !given(PostalCode) && !given(Country))
        return;
    AnsiString head = "ADR";
    for (std::size_t t = 0; t < MsAddressTokens.size(); ++t) {
        if (Attributes.Has(static_cast<TmsAddressType>(t))) {
            head += ';';
            head += MsAddressTokens[t];
        }
    }
    lines.push_back(propertyLine(head, {POAddress, ExtendedAddress, Street, Locality, Region, PostalCode, Country},
                                 ValueKind::Compound));
}

void TmsAddressRec::ReadFrom(const TmsPropertyParser& p)
{
    Clear();
    POAddress = p.Value(0);
    ExtendedAddress = p.Value(1);
    Street = p.Value(2);
    Locality = p.Value(3);
    Region = p.Value(4);
    PostalCode = p.Value(5);
    Country = p.Value(6);
    for (std::size_t t = 0; t < MsAddressTokens.size(); ++t)
        if (p.HasParam(MsAddressTokens[t]))
            Attributes.Include(static_cast<TmsAddressType>(t));
}

void TmsDeliveryInfo::WriteLines(TOutLines& lines) const
{
    Address1.WriteLines(lines);
    Address2.WriteLines(lines);
}

void TmsDeliveryInfo::ReadLines(TmsLines& lines, const TmsReadRules& rules)
{
    Clear();
    TmsPropertyParser p(lines, rules);
    if (p.ReadProperty("ADR"))
        Address1.ReadFrom(p);
    if (p.ReadProperty("ADR"))
        Address2.ReadFrom(p);
}

void TmsTelecomInfo::WriteLines(TOutLines& lines) const
{
    for (const TmsPhoneRec& phone : Phones) {
        if (!given(phone.Number))
            continue;
        AnsiString head = "TEL";
        for (std::size_t t = 0; t < MsPhoneTokens.size(); ++t) {
            if (phone.Attributes.Has(static_cast<TmsPhoneType>(t))) {
                head += ';';
                head += MsPhoneTokens[t];
            }
        }
        lines.push_back(propertyLine(head, {phone.Number}));
    }
    for (const TmsEmailRec& email : Emails) {
        if (!given(email.Address))
            continue;
        // The default type has no token, and an empty parameter makes strict readers refuse the file.
        AnsiString head = "EMAIL";
        if (email.IsPreferred)
            head += ";PREF";
        if (email.EmailType != TmsEmailType::mseDefault) {
            head += ';';
            head += MsEmailTokens[static_cast<std::size_t>(email.EmailType)];
        }
        lines.push_back(propertyLine(head, {email.Address}));
    }
}

void TmsTelecomInfo::ReadLines(TmsLines& lines, const TmsReadRules& rules)
{
    Clear();
    TmsPropertyParser p(lines, rules);
    for (TmsPhoneRec& phone : Phones) {
        if (!p.ReadProperty("TEL"))
            break;
        phone.Number = p.Text();
        // A 4.0 telephone may be a URI.
        if (rules.Version3 && phone.Number.size() > 4 &&
            sameTextAscii(std::string_view(phone.Number).substr(0, 4), "tel:"))
            phone.Number.erase(0, 4);
        for (std::size_t t = 0; t < MsPhoneTokens.size(); ++t)
            if (p.HasParam(MsPhoneTokens[t]))
                phone.Attributes.Include(static_cast<TmsPhoneType>(t));
    }
    for (TmsEmailRec& email : Emails) {
        if (!p.ReadProperty("EMAIL"))
            break;
        email.Address = p.Text();
        email.IsPreferred = p.HasParam("PREF");
        // The last type in table order whose token is a parameter.
        for (std::size_t t = 0; t < MsEmailTokens.size(); ++t)
            if (p.HasParam(MsEmailTokens[t]))
                email.EmailType = static_cast<TmsEmailType>(t);
    }
}

void TmsBusinessInfo::WriteLines(TOutLines& lines) const
{
    if (given(Company.Name) || given(Company.AUnit))
        lines.push_back(propertyLine("ORG", {Company.Name, Company.AUnit}, ValueKind::Compound));
    if (given(Title))
        lines.push_back(propertyLine("TITLE", {Title}));
    if (given(Role))
        lines.push_back(propertyLine("ROLE", {Role}));
}

void TmsBusinessInfo::ReadLines(TmsLines& lines, const TmsReadRules& rules)
{
    Clear();
    TmsPropertyParser p(lines, rules);
    if (p.ReadProperty("ORG")) {
        Company.Name = p.Value(0);
        // Every unit below the organisation, outermost first.
        for (std::size_t i = 1; i < p.Values.size(); ++i) {
            if (isBlankText(p.Values[i]))
                continue;
            if (!Company.AUnit.empty())
                Company.AUnit += ", ";
            Company.AUnit += p.Values[i];
        }
    }
    if (p.ReadProperty("TITLE"))
        Title = p.Text();
    if (p.ReadProperty("ROLE"))
        Role = p.Text();
}

void TmsExplanatoryInfo::WriteLines(TOutLines& lines) const
{
    if (!Comment.empty()) {
        AnsiString note;
        for (const AnsiString& line : Comment) {
            if (!note.empty())
                note += "\r\n";
            note += line;
        }
        lines.push_back(propertyLine("NOTE", {note}));
    }
    const auto url = [&](const AnsiString& address, TmsURLType attrib) {
        if (given(address))
            lines.push_back(
                propertyLine(AnsiString("URL;") + MsURLTokens[static_cast<std::size_t>(attrib)], {address}));
    };
    url(URL1, URL1Attrib);
    url(URL2, URL2Attrib);
}

void TmsExplanatoryInfo::ReadLines(TmsLines& lines, const TmsReadRules& rules)
{
    Clear();
    TmsPropertyParser p(lines, rules);
    // One text: a ";" in it is text, line breaks come quoted-printable (2.1) or escaped (3.0).
    if (p.ReadProperty("NOTE"))
        if (AnsiString note = p.Text(); !note.empty())
            Comment = {std::move(note)};
    if (p.ReadProperty("URL")) {
        URL1 = p.Text();
        URL1Attrib = p.HasParam("WORK") ? TmsURLType::msuWork : TmsURLType::msuHome;
    }
    if (p.ReadProperty("URL")) {
        URL2 = p.Text();
        URL2Attrib = p.HasParam("WORK") ? TmsURLType::msuWork : TmsURLType::msuHome;
    }
}

// ---- the card --------------------------------------------------------------------------------

namespace {

// Properties that say something of the card or of its writer, not of the contact.
bool isCardMark(std::string_view name)
{
    for (const char* mark : {"BEGIN", "END", "VERSION", "PRODID", "REV", "UID", "PROFILE", "NAME", "SOURCE", "MAILER",
                             "SORT-STRING", "CLASS", "KIND"})
        if (sameTextAscii(name, mark))
            return true;
    return false;
}

// Counts the properties that begin in `lines` (continuation lines and those after a
// quoted-printable soft break belong to the property before them).
void countLeftOver(const TmsLines& lines, TVCardNonLetti& out)
{
    bool softBreak = false;
    bool quotedPrintable = false;
    for (const std::string_view raw : lines) {
        const std::string_view line = trimBlanks(raw);
        const bool continues = softBreak;
        softBreak = false;
        if (!continues) {
            const std::string_view name = propertyName(raw);
            if (name.empty())
                continue;
            const std::size_t colon = findUnquoted(raw, ':');
            quotedPrintable = colon != std::string_view::npos && isQuotedPrintable(raw.substr(0, colon));
            if (!isCardMark(name))
                ++out[orv::chars::upperAscii(name)];
        }
        softBreak = quotedPrintable && !line.empty() && line.back() == '=';
    }
}

} // namespace

void TmsVCard::ReadFromStream(std::string_view stream, TVCardCharset charset)
{
    TmsLines lines;
    std::size_t pos = 0;
    for (std::string_view line; orv::text::nextLine(stream, pos, line);)
        lines.push_back(line);
    TmsReadRules rules;
    {
        TmsPropertyParser version(lines);
        if (version.ReadProperty("VERSION")) {
            const AnsiString v = orv::chars::trim(version.Text());
            rules.Version3 = v.starts_with('3') || v.starts_with('4');
        }
    }
    rules.Utf8 = charset == TVCardCharset::Utf8 || (charset == TVCardCharset::Auto && IsUtf8WithNonAscii(stream));
    Identification.ReadLines(lines, rules);
    DeliveryInfo.ReadLines(lines, rules);
    TelecomInfo.ReadLines(lines, rules);
    BusinessInfo.ReadLines(lines, rules);
    ExplanatoryInfo.ReadLines(lines, rules);
    NonLetti.clear();
    countLeftOver(lines, NonLetti);
}

void TmsVCard::WriteToStream(AnsiString& stream) const
{
    TOutLines lines{"BEGIN:VCARD", "VERSION:2.1"};
    Identification.WriteLines(lines);
    DeliveryInfo.WriteLines(lines);
    TelecomInfo.WriteLines(lines);
    BusinessInfo.WriteLines(lines);
    ExplanatoryInfo.WriteLines(lines);
    lines.emplace_back("END:VCARD");
    for (const AnsiString& line : lines) {
        stream += line;
        stream += "\r\n";
    }
}

// ---- contacts --------------------------------------------------------------------------------

AnsiString ContattoToVCard(const TArContattiEle& rec, const TArExpRecapiti& recapiti)
{
    TmsVCard card;
    TmsIdentification& id = card.Identification;
    id.Name.Prefix = rec.Titolo;
    id.Name.FamilyName = rec.RagSoc;
    id.Name.GivenName = rec.PrimoNome;
    id.Name.AdditionalNames = rec.SecondoNome;
    id.Name.Suffix = rec.Suffisso;
    id.FormattedName = rec.Nome;
    if (!rec.Alias.empty())
        id.NickName = rec.Alias.front();

    TmsTelecomInfo& tel = card.TelecomInfo;
    TmsExplanatoryInfo& info = card.ExplanatoryInfo;
    std::size_t phones = 0, emails = 0, urls = 0;
    for (const TExpRecapito& r : recapiti) {
        // A blank address would take a slot and write nothing.
        if (!given(r.Recapito))
            continue;
        const bool company = r.TipoContatto != LatoProprio;
        switch (r.Tipo) {
        case TipoRecapito::Ufficio:
        case TipoRecapito::Fax:
        case TipoRecapito::Cellulare:
        case TipoRecapito::Abitazione:
        case TipoRecapito::CercaPersone: {
            if (phones == tel.Phones.size())
                break;
            TmsPhoneRec& phone = tel.Phones[phones++];
            phone.Number = r.Recapito;
            TmsPhoneAttributes& a = phone.Attributes;
            if (r.Tipo == TipoRecapito::Ufficio || r.Tipo == TipoRecapito::Fax) {
                a.Include(r.Tipo == TipoRecapito::Fax ? TmsPhoneType::mstFax : TmsPhoneType::mstVoice);
                a.Include(company ? TmsPhoneType::mstWork : TmsPhoneType::mstHome);
            } else if (r.Tipo == TipoRecapito::Cellulare) {
                a.Include(TmsPhoneType::mstCellular);
            } else if (r.Tipo == TipoRecapito::Abitazione) {
                a.Include(TmsPhoneType::mstHome);
                a.Include(TmsPhoneType::mstVoice);
            } else {
                a.Include(TmsPhoneType::mstPager);
            }
            break;
        }
        case TipoRecapito::EMail:
            if (emails < tel.Emails.size()) {
                tel.Emails[emails].EmailType = TmsEmailType::mseInternet;
                tel.Emails[emails].Address = r.Recapito;
                tel.Emails[emails].IsPreferred = emails == 0;
                ++emails;
            }
            break;
        case TipoRecapito::Web: {
            const TmsURLType kind = company ? TmsURLType::msuWork : TmsURLType::msuHome;
            if (urls == 0) {
                info.URL1 = r.Recapito;
                info.URL1Attrib = kind;
            } else if (urls == 1) {
                info.URL2 = r.Recapito;
                info.URL2Attrib = kind;
            }
            ++urls;
            break;
        }
        default: break;
        }
    }

    // An address is written when any of its parts is given: a street without its town is still
    // the contact's street.
    TmsAddressRec* next = &card.DeliveryInfo.Address1;
    if (given(rec.Via) || given(rec.Localita) || given(rec.CAP) || given(rec.Provincia) || given(rec.Nazione)) {
        next->Attributes.Include(TmsAddressType::msaHome);
        next->Street = rec.Via;
        next->Locality = rec.Localita;
        next->PostalCode = rec.CAP;
        next->Region = rec.Provincia;
        next->Country = rec.Nazione;
        next = &card.DeliveryInfo.Address2;
    }
    if (given(rec.ViaSoc) || given(rec.LocalitaSoc) || given(rec.CAPSoc) || given(rec.ProvinciaSoc) ||
        given(rec.NazioneSoc) || given(rec.Ufficio)) {
        next->Attributes.Include(TmsAddressType::msaWork);
        next->Street = rec.ViaSoc;
        next->Locality = rec.LocalitaSoc;
        next->PostalCode = rec.CAPSoc;
        next->Region = rec.ProvinciaSoc;
        next->Country = rec.NazioneSoc;
        next->ExtendedAddress = rec.Ufficio;
    }

    card.BusinessInfo.Company.Name = rec.NomeSocieta;
    card.BusinessInfo.Company.AUnit = rec.Dipartimento;
    card.BusinessInfo.Title = rec.Posizione;
    card.BusinessInfo.Role = rec.Professione;
    // Its line breaks travel quoted-printable and come back as they were.
    if (AnsiString note = orv::chars::trim(rec.Note); !note.empty())
        info.Comment = {std::move(note)};

    AnsiString out;
    card.WriteToStream(out);
    return out;
}

namespace {

using orv::services::TContactEditAddress;
using orv::services::TContactEditRequest;

// A note's line breaks as the contact editor keeps them: CR LF, whatever the card used.
AnsiString crlfLines(std::string_view text)
{
    AnsiString out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// The note lines joined by CR LF, with none after the last: a card read and written again keeps it.
AnsiString noteText(const TmsExplanatoryInfo& info)
{
    AnsiString note;
    for (const AnsiString& line : info.Comment) {
        if (!note.empty())
            note += "\r\n";
        note += line;
    }
    return crlfLines(note);
}

// The first of the card's two postal addresses marked `type`, or none.
const TmsAddressRec* firstAddress(const TmsDeliveryInfo& info, TmsAddressType type)
{
    for (const TmsAddressRec* a : {&info.Address1, &info.Address2})
        if (a->Attributes.Has(type))
            return a;
    return nullptr;
}

// The delivery address a card's telephone number becomes: a fax, else a mobile, else a telephone
// (a pager and any other number too). WORK makes it the company's. A company's telephone is its
// office number and the contact's own one the home number: the two telephones a contact taken
// from outside keeps, so that a card gives the same contact whichever way it comes in.
TContactEditAddress phoneRecapito(const TmsPhoneRec& phone)
{
    const TmsPhoneAttributes& a = phone.Attributes;
    const bool company = a.Has(TmsPhoneType::mstWork);
    const int tipo = a.Has(TmsPhoneType::mstFax)        ? TipoRecapito::Fax
                     : a.Has(TmsPhoneType::mstCellular) ? TipoRecapito::Cellulare
                     : company                          ? TipoRecapito::Ufficio
                                                        : TipoRecapito::Abitazione;
    return TContactEditAddress{company ? LatoSocieta : LatoProprio, tipo, false, phone.Number};
}

// What a card gives a contact, before it goes into the record the caller names: the fields by the
// names of the contact's columns (Nome the formatted name as it stands), and the delivery addresses
// in the card's order: telephones, e-mail addresses (the preferred one marked), web sites.
struct TCardContact {
    TContactEditRequest::TFields Fields;
    std::vector<TContactEditAddress> Recapiti;
    int Unplaced = 0;   // postal addresses that found no place
};

TCardContact cardContact(const TmsVCard& card)
{
    TCardContact c;
    TContactEditRequest::TFields& f = c.Fields;
    const TmsIdentification& id = card.Identification;
    f.Nome = id.FormattedName;
    f.Titolo = id.Name.Prefix;
    f.RagSoc = id.Name.FamilyName;
    f.PrimoNome = id.Name.GivenName;
    f.SecondoNome = id.Name.AdditionalNames;
    f.Suffisso = id.Name.Suffix;
    f.Alias = id.NickName;

    for (const TmsPhoneRec& phone : card.TelecomInfo.Phones)
        if (!phone.Number.empty())
            c.Recapiti.push_back(phoneRecapito(phone));
    for (const TmsEmailRec& email : card.TelecomInfo.Emails)
        if (!email.Address.empty())
            c.Recapiti.push_back(TContactEditAddress{LatoProprio, TipoRecapito::EMail, email.IsPreferred, email.Address});
    const TmsExplanatoryInfo& info = card.ExplanatoryInfo;
    for (const auto& [url, attrib] : {std::pair{&info.URL1, info.URL1Attrib}, std::pair{&info.URL2, info.URL2Attrib}})
        if (!url->empty())
            c.Recapiti.push_back(TContactEditAddress{attrib == TmsURLType::msuWork ? LatoSocieta : LatoProprio,
                                                     TipoRecapito::Web, false, *url});

    // An address marked neither HOME nor WORK (a 2.1 "ADR:" or "ADR;POSTAL:", a 4.0 address without
    // a type) takes the place that no marked address has, the home's first; one that finds no
    // place is counted as not kept.
    const TmsAddressRec* home = firstAddress(card.DeliveryInfo, TmsAddressType::msaHome);
    const TmsAddressRec* work = firstAddress(card.DeliveryInfo, TmsAddressType::msaWork);
    for (const TmsAddressRec* a : {&card.DeliveryInfo.Address1, &card.DeliveryInfo.Address2}) {
        if (*a == TmsAddressRec{} || a == home || a == work)
            continue;
        if (!a->Attributes.Has(TmsAddressType::msaHome) && !a->Attributes.Has(TmsAddressType::msaWork) && !home)
            home = a;
        else if (!a->Attributes.Has(TmsAddressType::msaHome) && !a->Attributes.Has(TmsAddressType::msaWork) && !work)
            work = a;
        else
            ++c.Unplaced;
    }
    if (home) {
        f.Via = home->Street;
        f.Localita = home->Locality;
        f.CAP = home->PostalCode;
        f.Provincia = home->Region;
        f.Nazione = home->Country;
    }
    if (work) {
        f.ViaSoc = work->Street;
        f.LocalitaSoc = work->Locality;
        f.CAPSoc = work->PostalCode;
        f.ProvinciaSoc = work->Region;
        f.NazioneSoc = work->Country;
        f.Ufficio = work->ExtendedAddress;
    }

    const TmsBusinessInfo& business = card.BusinessInfo;
    f.NomeSocieta = business.Company.Name;
    f.Dipartimento = business.Company.AUnit;
    f.Posizione = business.Title;
    f.Professione = business.Role;
    f.Note = noteText(info);
    return c;
}

// The name a stored contact needs: the formatted name; else the name parts; else the nickname.
AnsiString recordName(const TmsIdentification& id)
{
    if (!isBlankText(id.FormattedName))
        return id.FormattedName;
    AnsiString name;
    for (const AnsiString* part : {&id.Name.FamilyName, &id.Name.GivenName, &id.Name.AdditionalNames}) {
        const std::string_view piece = trimBlanks(*part);
        if (piece.empty())
            continue;
        if (!name.empty())
            name += ' ';
        name += piece;
    }
    if (name.empty())
        name = orv::chars::trim(id.NickName);
    return name.empty() ? AnsiString("<senza nome>") : name;
}

} // namespace

void VCardToContatto(const TmsVCard& card, TArContattiEle& rec, TVCardNonLetti* nonLetti)
{
    ClearContattoEle(rec);
    TCardContact c = cardContact(card);
    TContactEditRequest::TFields& f = c.Fields;
    rec.Nome = recordName(card.Identification);
    rec.Titolo = std::move(f.Titolo);
    rec.RagSoc = std::move(f.RagSoc);
    rec.PrimoNome = std::move(f.PrimoNome);
    rec.SecondoNome = std::move(f.SecondoNome);
    rec.Suffisso = std::move(f.Suffisso);
    if (!f.Alias.empty())
        rec.Alias = {std::move(f.Alias)};
    rec.Via = std::move(f.Via);
    rec.Localita = std::move(f.Localita);
    rec.CAP = std::move(f.CAP);
    rec.Provincia = std::move(f.Provincia);
    rec.Nazione = std::move(f.Nazione);
    rec.ViaSoc = std::move(f.ViaSoc);
    rec.LocalitaSoc = std::move(f.LocalitaSoc);
    rec.CAPSoc = std::move(f.CAPSoc);
    rec.ProvinciaSoc = std::move(f.ProvinciaSoc);
    rec.NazioneSoc = std::move(f.NazioneSoc);
    rec.Ufficio = std::move(f.Ufficio);
    rec.NomeSocieta = std::move(f.NomeSocieta);
    rec.Dipartimento = std::move(f.Dipartimento);
    rec.Posizione = std::move(f.Posizione);
    rec.Professione = std::move(f.Professione);
    rec.Note = std::move(f.Note);

    // The record keeps an address's kind and side by the list it is in; its first e-mail address
    // is the default, so the preferred one goes in front of those before it.
    for (TContactEditAddress& a : c.Recapiti) {
        const bool company = a.Side == LatoSocieta;
        switch (a.Tipo) {
        case TipoRecapito::Fax: (company ? rec.FaxSoc : rec.Fax).push_back(std::move(a.Recapito)); break;
        case TipoRecapito::Cellulare:
            (company ? rec.CellulariSoc : rec.Cellulari).push_back(std::move(a.Recapito));
            break;
        case TipoRecapito::EMail:
            if (a.Predefinito)
                rec.EMail.insert(rec.EMail.begin(), std::move(a.Recapito));
            else
                rec.EMail.push_back(std::move(a.Recapito));
            break;
        case TipoRecapito::Web: (company ? rec.WebSoc : rec.Web).push_back(std::move(a.Recapito)); break;
        default: (company ? rec.TelefoniSoc : rec.Telefoni).push_back(std::move(a.Recapito)); break;
        }
    }
    if (nonLetti) {
        for (const auto& [name, count] : card.NonLetti)
            (*nonLetti)[name] += count;
        if (c.Unplaced > 0)
            (*nonLetti)["ADR"] += c.Unplaced;
    }
}

void VCardToContatto(const TmsVCard& card, TContactEditRequest& request)
{
    TCardContact c = cardContact(card);
    request.Fields = std::move(c.Fields);
    request.Recapiti = std::move(c.Recapiti);
}

void VCardToContatto(std::string_view text, TArContattiEle& rec, TVCardNonLetti* nonLetti, TVCardCharset charset)
{
    TmsVCard card;
    card.ReadFromStream(text, charset);
    VCardToContatto(card, rec, nonLetti);
}

// ---- files -----------------------------------------------------------------------------------

std::vector<AnsiString> SplitVCards(std::string_view text)
{
    static constexpr std::string_view begin = "BEGIN:VCARD";
    static constexpr std::string_view end = "END:VCARD";
    std::vector<AnsiString> cards;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t from = orv::str::findText(text, begin, pos);
        if (from == std::string_view::npos)
            break;
        const std::size_t to = orv::str::findText(text, end, from + begin.size());
        if (to == std::string_view::npos)
            break;
        // The card runs through its END:VCARD and one character more (its CR or LF), trimmed.
        const std::size_t stop = std::min(text.size(), to + end.size() + 1);
        cards.emplace_back(trimBlanks(text.substr(from, stop - from)));
        pos = stop;
    }
    return cards;
}

TVCardReadResult ReadVCards(std::string_view text, const std::function<void(const TArContattiEle&)>& onContact,
                            TVCardCharset charset)
{
    TVCardReadResult result;
    for (const AnsiString& card : SplitVCards(text)) {
        ++result.Cards;
        try {
            TArContattiEle rec;
            VCardToContatto(card, rec, &result.NonLetti, charset);
            onContact(rec);
        } catch (const std::exception&) {
            // One bad card (or one the store refuses) costs that card only; the caller sees the count.
            ++result.Failed;
        }
    }
    return result;
}

TVCardReadResult ReadVCardFile(const std::filesystem::path& file,
                               const std::function<void(const TArContattiEle&)>& onContact)
{
    const TExchangeBytes text = ExchangeFileBytes(ReadExchangeFileBytes(file));
    return ReadVCards(text.Bytes, onContact, text.Utf8 ? TVCardCharset::Utf8 : TVCardCharset::Windows1252);
}

AnsiString DescriviNonLetti(const TVCardNonLetti& nonLetti)
{
    static const std::pair<const char*, const char*> names[] = {
        {"PHOTO", "foto"},
        {"LOGO", "logo"},
        {"SOUND", "suoni"},
        {"BDAY", "date di nascita"},
        {"ANNIVERSARY", "anniversari"},
        {"GENDER", "sesso"},
        {"TEL", "numeri di telefono oltre l'ottavo"},
        {"EMAIL", "indirizzi e-mail oltre il sesto"},
        {"URL", "siti web oltre il secondo"},
        {"ADR", "indirizzi postali oltre quello privato e quello di lavoro"},
        {"LABEL", "etichette di indirizzi"},
        {"GEO", "posizioni geografiche"},
        {"TZ", "fusi orari"},
        {"KEY", "chiavi"},
        {"IMPP", "indirizzi di messaggistica istantanea"},
        {"CATEGORIES", "categorie"},
        {"RELATED", "persone collegate"},
        {"NOTE", "note oltre la prima"},
    };
    AnsiString out;
    for (const auto& [name, count] : nonLetti) {
        AnsiString shown = name;
        for (const auto& [property, text] : names)
            if (name == property)
                shown = text;
        if (!out.empty())
            out += "; ";
        out += shown + ": " + std::to_string(count);
    }
    return out;
}
