#include "Msvcard.h"

#include "MimeCoders.h"
#include "Recapiti.h"
#include "SharedHelpers.h"
#include "TextChars.h"
#include "TextLines.h"

#include <algorithm>
#include <initializer_list>

namespace {

using orv::chars::isBlankText;
using orv::chars::sameTextAscii;
using orv::chars::trimBlanks;

using TOutLines = std::vector<AnsiString>;

// A value as one line: a line break (CR LF, CR or LF) inside it becomes one blank, so that a value
// can never add a line (an "END:VCARD" of its own) to the card.
AnsiString oneLine(std::string_view value)
{
    AnsiString out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// What the writer counts as given: a value of blanks alone would read back as empty.
bool given(std::string_view value)
{
    return !isBlankText(value);
}

AnsiString joinValues(std::initializer_list<const AnsiString*> values)
{
    AnsiString out;
    bool first = true;
    for (const AnsiString* v : values) {
        if (!first)
            out += ';';
        out += oneLine(*v);
        first = false;
    }
    return out;
}

// The name part of a property marks its value as quoted-printable, in the short form
// (";QUOTED-PRINTABLE") or the long one (";ENCODING=QUOTED-PRINTABLE"), case ignored.
bool isQuotedPrintable(std::string_view namePart)
{
    const AnsiString lower = orv::chars::lowerAscii(namePart);
    return lower.find(";quoted-printable") != AnsiString::npos ||
           lower.find(";encoding=quoted-printable") != AnsiString::npos;
}

// `text` split at every ";", each piece cut to the model's limit; nothing for an empty text.
std::vector<AnsiString> splitPieces(std::string_view text)
{
    std::vector<AnsiString> out;
    if (text.empty())
        return out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semi = text.find(';', start);
        const std::string_view piece = text.substr(start, semi == std::string_view::npos ? semi : semi - start);
        out.emplace_back(piece.substr(0, TmsPropertyParser::MaxPiece));
        if (semi == std::string_view::npos)
            break;
        start = semi + 1;
    }
    return out;
}

} // namespace

// ---- property parser -------------------------------------------------------------------------

int TmsPropertyParser::Find(std::string_view name) const
{
    if (!name.empty() && name.back() == ':')
        name.remove_suffix(1);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const std::string_view line = m_lines[i];
        if (line.size() > name.size() && sameTextAscii(line.substr(0, name.size()), name) &&
            (line[name.size()] == ':' || line[name.size()] == ';'))
            return static_cast<int>(i);
    }
    return -1;
}

void TmsPropertyParser::Take(int index)
{
    m_buffer.clear();
    if (index < 0 || static_cast<std::size_t>(index) >= m_lines.size())
        return;
    const auto append = [this](std::string_view text) {
        m_buffer.append(text.substr(0, MaxProperty - std::min(MaxProperty, m_buffer.size())));
    };
    std::size_t at = static_cast<std::size_t>(index);
    bool quotedPrintable = false;
    bool nameKnown = false;
    bool softBreak = false;
    do {
        const std::string_view line = trimBlanks(m_lines[at]);
        if (!line.empty()) {
            // A quoted-printable value cut by a soft break ("=" at the end of its line) goes on
            // with the next line whatever that begins with; the line end is kept for the decoder.
            if (softBreak)
                append("\r\n");
            else if (!m_buffer.empty())
                append(" ");
            append(line);
            if (!nameKnown) {
                if (const std::size_t colon = m_buffer.find(':'); colon != AnsiString::npos) {
                    nameKnown = true;
                    quotedPrintable = isQuotedPrintable(std::string_view(m_buffer).substr(0, colon));
                }
            }
        }
        softBreak = quotedPrintable && !line.empty() && line.back() == '=';
        ++at;
    } while (at < m_lines.size() && (softBreak || m_lines[at].starts_with(' ') || m_lines[at].starts_with('\t')));
    // One erase for the whole run, so that a property of many continuation lines costs one pass.
    m_lines.erase(m_lines.begin() + index, m_lines.begin() + static_cast<std::ptrdiff_t>(at));
}

void TmsPropertyParser::Parse()
{
    Params.clear();
    Values.clear();
    const std::size_t colon = m_buffer.find(':');
    if (colon == AnsiString::npos)
        return;
    const std::string_view namePart = std::string_view(m_buffer).substr(0, colon);
    std::string_view value = std::string_view(m_buffer).substr(colon + 1);
    AnsiString decoded;
    if (!value.empty() && isQuotedPrintable(namePart)) {
        decoded = AnsiString(trimBlanks(orv::mime::DecodeQuotedPrintable(value)));
        value = decoded;
    }
    Params = splitPieces(namePart);
    Values = splitPieces(value);
}

bool TmsPropertyParser::ReadProperty(std::string_view name)
{
    Params.clear();
    Values.clear();
    m_buffer.clear();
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

// ---- parts -----------------------------------------------------------------------------------

void TmsNameRec::WriteLines(TOutLines& lines) const
{
    if (given(FamilyName) || given(GivenName) || given(AdditionalNames) || given(Prefix) || given(Suffix))
        lines.push_back("N:" + joinValues({&FamilyName, &GivenName, &AdditionalNames, &Prefix, &Suffix}));
}

void TmsNameRec::ReadLines(TmsLines& lines)
{
    Clear();
    TmsPropertyParser p(lines);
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
        lines.push_back("FN:" + oneLine(FormattedName));
    if (given(NickName))
        lines.push_back("NICKNAME:" + oneLine(NickName));
    Name.WriteLines(lines);
}

void TmsIdentification::ReadLines(TmsLines& lines)
{
    Clear();
    Name.ReadLines(lines);
    TmsPropertyParser p(lines);
    if (p.ReadProperty("FN"))
        FormattedName = p.Value(0);
    if (p.ReadProperty("NICKNAME"))
        NickName = p.Value(0);
}

void TmsAddressRec::WriteLines(TOutLines& lines) const
{
    if (!given(POAddress) && !given(ExtendedAddress) && !given(Street) && !given(Locality) && !given(Region) &&
        !given(PostalCode) && !given(Country))
        return;
    AnsiString line = "ADR";
    for (std::size_t t = 0; t < MsAddressTokens.size(); ++t) {
        if (Attributes.Has(static_cast<TmsAddressType>(t))) {
            line += ';';
            line += MsAddressTokens[t];
        }
    }
    line += ':';
    line += joinValues({&POAddress, &ExtendedAddress, &Street, &Locality, &Region, &PostalCode, &Country});
    lines.push_back(std::move(line));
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

void TmsDeliveryInfo::ReadLines(TmsLines& lines)
{
    Clear();
    TmsPropertyParser p(lines);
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
        AnsiString line = "TEL";
        for (std::size_t t = 0; t < MsPhoneTokens.size(); ++t) {
            if (phone.Attributes.Has(static_cast<TmsPhoneType>(t))) {
                line += ';';
                line += MsPhoneTokens[t];
            }
        }
        lines.push_back(line + ":" + oneLine(phone.Number));
    }
    for (const TmsEmailRec& email : Emails) {
        if (!given(email.Address))
            continue;
        // The default type has no token: its line carries an empty parameter before the colon.
        lines.push_back(AnsiString("EMAIL;") + (email.IsPreferred ? "PREF;" : "") +
                        MsEmailTokens[static_cast<std::size_t>(email.EmailType)] + ":" + oneLine(email.Address));
    }
}

void TmsTelecomInfo::ReadLines(TmsLines& lines)
{
    Clear();
    TmsPropertyParser p(lines);
    for (TmsPhoneRec& phone : Phones) {
        if (!p.ReadProperty("TEL"))
            break;
        phone.Number = p.Value(0);
        for (std::size_t t = 0; t < MsPhoneTokens.size(); ++t)
            if (p.HasParam(MsPhoneTokens[t]))
                phone.Attributes.Include(static_cast<TmsPhoneType>(t));
    }
    for (TmsEmailRec& email : Emails) {
        if (!p.ReadProperty("EMAIL"))
            break;
        email.Address = p.Value(0);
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
        lines.push_back("ORG:" + joinValues({&Company.Name, &Company.AUnit}));
    if (given(Title))
        lines.push_back("TITLE:" + oneLine(Title));
    if (given(Role))
        lines.push_back("ROLE:" + oneLine(Role));
}

void TmsBusinessInfo::ReadLines(TmsLines& lines)
{
    Clear();
    TmsPropertyParser p(lines);
    if (p.ReadProperty("ORG")) {
        Company.Name = p.Value(0);
        Company.AUnit = p.Value(1);
    }
    if (p.ReadProperty("TITLE"))
        Title = p.Value(0);
    if (p.ReadProperty("ROLE"))
        Role = p.Value(0);
}

void TmsExplanatoryInfo::WriteLines(TOutLines& lines) const
{
    if (!Comment.empty()) {
        lines.push_back("NOTE:" + oneLine(Comment.front()));
        // Further lines as continuation lines: they read back joined to the first by blanks.
        for (std::size_t i = 1; i < Comment.size(); ++i)
            lines.push_back("  " + oneLine(Comment[i]));
    }
    const auto url = [&](const AnsiString& address, TmsURLType attrib) {
        if (given(address))
            lines.push_back(AnsiString("URL;") + MsURLTokens[static_cast<std::size_t>(attrib)] + ":" + oneLine(address));
    };
    url(URL1, URL1Attrib);
    url(URL2, URL2Attrib);
}

void TmsExplanatoryInfo::ReadLines(TmsLines& lines)
{
    Clear();
    TmsPropertyParser p(lines);
    if (p.ReadProperty("NOTE"))
        Comment = p.Values;
    if (p.ReadProperty("URL")) {
        URL1 = p.Value(0);
        URL1Attrib = p.HasParam("WORK") ? TmsURLType::msuWork : TmsURLType::msuHome;
    }
    if (p.ReadProperty("URL")) {
        URL2 = p.Value(0);
        URL2Attrib = p.HasParam("WORK") ? TmsURLType::msuWork : TmsURLType::msuHome;
    }
}

// ---- the card --------------------------------------------------------------------------------

void TmsVCard::ReadFromStream(std::string_view stream)
{
    TmsLines lines;
    std::size_t pos = 0;
    for (std::string_view line; orv::text::nextLine(stream, pos, line);)
        lines.push_back(line);
    Identification.ReadLines(lines);
    DeliveryInfo.ReadLines(lines);
    TelecomInfo.ReadLines(lines);
    BusinessInfo.ReadLines(lines);
    ExplanatoryInfo.ReadLines(lines);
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

    TmsAddressRec* next = &card.DeliveryInfo.Address1;
    if (!rec.Localita.empty()) {
        next->Attributes.Include(TmsAddressType::msaHome);
        next->Street = rec.Via;
        next->Locality = rec.Localita;
        next->PostalCode = rec.CAP;
        next->Region = rec.Provincia;
        next->Country = rec.Nazione;
        next = &card.DeliveryInfo.Address2;
    }
    if (!rec.LocalitaSoc.empty() || !rec.Ufficio.empty()) {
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
    // One line; the line breaks a note ends with would come back as a trailing " - ".
    if (const AnsiString note = orv::chars::trim(rec.Note); !note.empty())
        info.Comment = {orv::str::replaceText(note, "\r\n", " - ")};

    AnsiString out;
    card.WriteToStream(out);
    return out;
}

void VCardToContatto(std::string_view text, TArContattiEle& rec)
{
    ClearContattoEle(rec);
    TmsVCard card;
    card.ReadFromStream(text);

    const TmsIdentification& id = card.Identification;
    rec.Nome = id.FormattedName;
    if (isBlankText(rec.Nome)) {
        rec.Nome.clear();
        for (const AnsiString* part : {&id.Name.FamilyName, &id.Name.GivenName, &id.Name.AdditionalNames}) {
            const std::string_view piece = trimBlanks(*part);
            if (piece.empty())
                continue;
            if (!rec.Nome.empty())
                rec.Nome += ' ';
            rec.Nome += piece;
        }
    }
    if (rec.Nome.empty())
        rec.Nome = orv::chars::trim(id.NickName);
    if (rec.Nome.empty())
        rec.Nome = "<senza nome>";
    rec.Titolo = id.Name.Prefix;
    rec.RagSoc = id.Name.FamilyName;
    rec.PrimoNome = id.Name.GivenName;
    rec.SecondoNome = id.Name.AdditionalNames;
    rec.Suffisso = id.Name.Suffix;
    if (!id.NickName.empty())
        rec.Alias = {id.NickName};

    for (const TmsPhoneRec& phone : card.TelecomInfo.Phones) {
        if (phone.Number.empty())
            continue;
        const bool company = phone.Attributes.Has(TmsPhoneType::mstWork);
        TVLArrayString& list = phone.Attributes.Has(TmsPhoneType::mstFax)        ? (company ? rec.FaxSoc : rec.Fax)
                               : phone.Attributes.Has(TmsPhoneType::mstCellular) ? (company ? rec.CellulariSoc : rec.Cellulari)
                                                                                 : (company ? rec.TelefoniSoc : rec.Telefoni);
        list.push_back(phone.Number);
    }
    for (const TmsEmailRec& email : card.TelecomInfo.Emails) {
        if (email.Address.empty())
            continue;
        // The preferred address goes in front of those before it and so becomes the default.
        if (email.IsPreferred)
            rec.EMail.insert(rec.EMail.begin(), email.Address);
        else
            rec.EMail.push_back(email.Address);
    }
    const TmsExplanatoryInfo& info = card.ExplanatoryInfo;
    for (const auto& [url, attrib] : {std::pair{&info.URL1, info.URL1Attrib}, std::pair{&info.URL2, info.URL2Attrib}})
        if (!url->empty())
            (attrib == TmsURLType::msuWork ? rec.WebSoc : rec.Web).push_back(*url);

    if (const TmsAddressRec* home = FirstVCardAddress(card.DeliveryInfo, TmsAddressType::msaHome)) {
        rec.Via = home->Street;
        rec.Localita = home->Locality;
        rec.CAP = home->PostalCode;
        rec.Provincia = home->Region;
        rec.Nazione = home->Country;
    }
    if (const TmsAddressRec* work = FirstVCardAddress(card.DeliveryInfo, TmsAddressType::msaWork)) {
        rec.ViaSoc = work->Street;
        rec.LocalitaSoc = work->Locality;
        rec.CAPSoc = work->PostalCode;
        rec.ProvinciaSoc = work->Region;
        rec.NazioneSoc = work->Country;
        rec.Ufficio = work->ExtendedAddress;
    }

    const TmsBusinessInfo& business = card.BusinessInfo;
    if (!business.Company.Name.empty())
        rec.NomeSocieta = business.Company.Name;
    rec.Dipartimento = business.Company.AUnit;
    rec.Posizione = business.Title;
    rec.Professione = business.Role;
    rec.Note = VCardNoteText(info);
}

const TmsAddressRec* FirstVCardAddress(const TmsDeliveryInfo& info, TmsAddressType type)
{
    for (const TmsAddressRec* a : {&info.Address1, &info.Address2})
        if (a->Attributes.Has(type))
            return a;
    return nullptr;
}

AnsiString VCardNoteText(const TmsExplanatoryInfo& info)
{
    AnsiString note;
    for (const AnsiString& line : info.Comment) {
        if (!note.empty())
            note += "\r\n";
        note += line;
    }
    return note;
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

TVCardReadResult ReadVCards(std::string_view text, const std::function<void(const TArContattiEle&)>& onContact)
{
    TVCardReadResult result;
    for (const AnsiString& card : SplitVCards(text)) {
        ++result.Cards;
        try {
            TArContattiEle rec;
            VCardToContatto(card, rec);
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
    return ReadVCards(ReadExchangeFile(file), onContact);
}
