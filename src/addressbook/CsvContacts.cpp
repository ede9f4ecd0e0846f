/*
 * Converts CSV text to contact records and back. A heading is matched to a field number, and that
 * number then decides where a value is stored on import and where it is fetched from on export.
 * Import cuts the text into records, joining lines while a quoted value is open, and splits each
 * record with a cursor that moves past one field per call. The scanner for open quotes and the
 * field reader follow the same quoting rules and must change together. Export settles its columns
 * over the whole set of records first, so that the rows have equal width.
 */
#include "CsvContacts.h"

#include "DateTime.h"
#include "ExchangeRecords.h"
#include "ItalianDates.h"
#include "MySqlLayer.h"
#include "TextChars.h"
#include "TextLines.h"

#include <string>

// The position of a row is its field number, and listField, textField, CsvAlias and the switches
// below use those numbers as literals. A row inserted in the middle would shift each field after
// it. A null third text means that there is no second heading to match.
const std::array<TCsvCampo, CsvCampiCount> CsvCampi = {{
    {"Nome", "Nome e cognome", "Archivia come"},
    {"Prefisso", "Prefisso", nullptr},
    {"Titolo", "Titolo", nullptr},
    {"Primo Nome", "Nome", nullptr},
    {"Secondo Nome", "Secondo nome", nullptr},
    {"Cognome", "Cognome", nullptr},
    {"Iniziali", "Iniziali", nullptr},
    {"Suffisso", "Suffisso", "Titolo straniero"},
    {"Alias", "Alternativo", nullptr},
    {"Via", "Via (ab.)", nullptr},
    {"CAP", "CAP (ab.)", nullptr},
    {"Località", "Città (ab.)", nullptr},
    {"Provincia", "Provincia (ab.)", nullptr},
    {"Nazione", "Paese (ab.)", nullptr},
    {"Nome Società", "Società", nullptr},
    {"Via (Società)", "Via (uff.)", nullptr},
    {"CAP (Società)", "CAP (uff.)", nullptr},
    {"Località (Società)", "Città (uff.)", nullptr},
    {"Provincia (Società)", "Provincia (uff.)", nullptr},
    {"Nazione (Società)", "Paese (uff.)", nullptr},
    {"Dipartimento", "Reparto", "Dipartimento"},
    {"Ufficio", "Ufficio", "Ubicazione ufficio"},
    {"Posizione", "Posizione", nullptr},
    {"Professione", "Professione", nullptr},
    {"Telefoni", "Telefono (ab.)", nullptr},
    {"Fax", "Fax (ab.)", nullptr},
    {"Email", "Posta elettronica", "Indirizzo posta elettronica"},
    {"Siti Web", "Pagina Web personale", "Pagina Web"},
    {"Cellulari", "Cellulare", nullptr},
    {"Telefoni (Società)", "Telefono (uff.)", nullptr},
    {"Fax (Società)", "Fax (uff.)", nullptr},
    {"Email (Società)", "Email (Società)", nullptr},
    {"Siti Web (Società)", "Pagina Web professionale", nullptr},
    {"Cellulari (Società)", "Cellulari (Società)", nullptr},
    {"Cercapersone", "Cercapersone", nullptr},
    {"Cod. Fiscale o Partita IVA", "Cod. Fiscale o Partita IVA", "Cod. Fisc./P. IVA"},
    {"Note", "Note", nullptr},
    {"Coniuge", "Coniuge", "Nome coniuge"},
    {"Figli", "Figli", nullptr},
    {"Sesso", "Sesso", nullptr},
    {"Compleanno", "Compleanno", nullptr},
    {"Anniversario", "Anniversario", nullptr},
}};

// Several names may lead to one field. "E-mail primaria" and "E-mail secondaria" both give 26, a
// list, so both addresses are kept; the "Personalizzato" columns give 36 and are gathered in the
// notes. The three birth parts have numbers of their own and are joined once the record has been
// read.
const std::array<TCsvAlias, 31> CsvAlias = {{
    {"Nome visualizzato", 0},       {"Soprannome", 8},           {"E-mail primaria", 26},
    {"E-mail secondaria", 26},      {"Telefono lavoro", 29},     {"Telefono casa", 24},
    {"Numero fax", 30},             {"Numero cercapersone", 34}, {"Numero cellulare", 28},
    {"Indirizzo di casa", 9},       {"Città di residenza", 11},  {"Provincia di residenza", 12},
    {"CAP di residenza", 10},       {"Nazione di residenza", 13}, {"Indirizzo di lavoro", 15},
    {"Città di lavoro", 17},        {"Provincia di lavoro", 18}, {"CAP di lavoro", 16},
    {"Nazione di lavoro", 19},      {"Qualifica", 22},           {"Organizzazione", 14},
    {"Pagina web 1", 27},           {"Pagina web 2", 27},        {"Anno di nascita", CsvAnnoNascita},
    {"Mese di nascita", CsvMeseNascita}, {"Giorno di nascita", CsvGiornoNascita}, {"Personalizzato 1", 36},
    {"Personalizzato 2", 36},       {"Personalizzato 3", 36},    {"Personalizzato 4", 36},
    {"Note", 36},
}};

namespace {

using orv::chars::trimBlanks;
using orv::chars::upperAscii;

constexpr char CR_LF[] = "\r\n";

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The names that the last matching step folds onto a header.
// `up`: the name upper-cased, its trailing ":" dropped.
AnsiString normalisedHeader(const AnsiString& up)
{
    // The tests run from the particular to the general and the first hit decides, so their order
    // matters.
    if (contains(up, "INDIRIZZO POSTA ELETTRONICA"))
        return "INDIRIZZO POSTA ELETTRONICA";
    // Needed ahead of the general telephone test: "(UFF.)" does not contain "UFFICIO", so
    // "TELEFONO (UFF.) 2" would otherwise be taken for a home number.
    if (contains(up, "TELEFONO (UFF.)"))
        return "TELEFONO (UFF.)";
    if (contains(up, "TELEFONO (AB.)"))
        return "TELEFONO (AB.)";
    // "SOCIET" stops before the accented letter, which ASCII upper-casing leaves in lower case.
    // "TELEFONO UFFICIO 2" becomes the office heading, and a telephone with none of the three
    // words the home one.
    if (contains(up, "TELEFONO"))
        return contains(up, "SOCIET") || contains(up, "UFFICIO") || contains(up, "LAVORO") ? "TELEFONO (UFF.)"
                                                                                          : "TELEFONO (AB.)";
    if (contains(up, "ALTRO FAX"))
        return "FAX (AB.)";
    if (contains(up, "TELEX"))
        return "TELEFONO (AB.)";
    // These must match as a whole, unlike the tests above: "LUOGO" goes to the notes, "LUOGO DI
    // NASCITA" does not.
    for (const char* note : {"NOTES", "PRESENTATO DA", "NOME ASSISTENTE", "LUOGO", "LINGUA", "HOBBY"})
        if (up == note)
            return "NOTE";
    return up;
}

// One field of a record, read as other programs write them (RFC 4180): a value that begins with the
// qualifier (after blanks) runs to the qualifier that closes it, separators and line breaks inside
// it kept and a doubled qualifier standing for one; what follows the closing qualifier up to the
// separator is kept too. A qualifier inside a value that does not begin with one is text. Not trimmed.
std::string scanField(std::string_view record, char separator, char qualifier, std::size_t& pos)
{
    // A cursor one past the end is the sign that the record is used up, while a cursor equal to
    // the size still stands for one last empty field. Callers loop while the cursor is at most the
    // size, so "a;b;" gives three fields, the third empty.
    if (pos > record.size()) {
        pos = record.size() + 1;
        return {};
    }
    // A trial cursor: when no qualifier follows the blanks, reading starts again from `pos` and
    // the blanks stay in the value. The separator is tested first because it may itself be a tab.
    std::size_t at = pos;
    if (qualifier != CsvNessunQualificatore)
        while (at < record.size() && record[at] != separator && (record[at] == ' ' || record[at] == '\t'))
            ++at;
    if (qualifier == CsvNessunQualificatore || at >= record.size() || record[at] != qualifier) {
        const std::size_t end = NextCSVToken(record, pos, separator);
        std::string field(record.substr(pos, end - pos));
        pos = end + 1;
        return field;
    }
    // With ';' and '"', the text "a""b" x;c gives a"b x for the first field: the doubled qualifier
    // adds one, the single one closes the value, and the rest up to the separator is appended.
    std::string field;
    ++at;
    while (at < record.size()) {
        const char c = record[at++];
        if (c != qualifier) {
            field += c;
        } else if (at < record.size() && record[at] == qualifier) {
            field += c;
            ++at;
        } else {
            break;
        }
    }
    // A value that is not closed has used up the record here, so nothing is appended and the
    // cursor ends one past the end.
    const std::size_t end = NextCSVToken(record, at, separator);
    field.append(record.substr(std::min(at, record.size()), end - std::min(at, record.size())));
    pos = end + 1;
    return field;
}

// Whether a record's text leaves a quoted value open, fed one piece after the other.
class QuoteState {
public:
    // The scan starts at the beginning of a field, so an object serves one record; ReadCSVRecord
    // makes a new one for each.
    QuoteState(char separator, char qualifier) : m_separator(separator), m_qualifier(qualifier) {}

    // The state outlives the call, which lets a record be fed line by line. After a;"b a value is
    // open; feeding the line break and then c" ends in QualifierSeen, which no longer counts as
    // open.
    void feed(std::string_view text)
    {
        for (const char c : text) {
            switch (m_state) {
            case State::FieldStart:
                // A qualifier opens a value just here, with nothing but blanks before it. Inside
                // plain text it is an ordinary character, as in scanField.
                if (c == m_qualifier)
                    m_state = State::Quoted;
                else if (c != m_separator && c != ' ' && c != '\t')
                    m_state = State::Plain;
                break;
            case State::Plain:
                if (c == m_separator)
                    m_state = State::FieldStart;
                break;
            case State::Quoted:
                if (c == m_qualifier)
                    m_state = State::QualifierSeen;
                break;
            case State::QualifierSeen:
                // A doubled qualifier is one inside the value; anything else closed it.
                m_state = c == m_qualifier ? State::Quoted : c == m_separator ? State::FieldStart : State::Plain;
                break;
            }
        }
    }
    [[nodiscard]] bool open() const { return m_state == State::Quoted; }

private:
    enum class State { FieldStart, Plain, Quoted, QualifierSeen };
    char m_separator;
    char m_qualifier;
    State m_state = State::FieldStart;
};

// Past the first line of `text`.
std::size_t secondLine(std::string_view text)
{
    // Ends at the first line break even inside quotes. ReadCSVHeader reads that same single line,
    // so the two agree on where the data begins.
    std::size_t pos = 0;
    std::string_view line;
    orv::text::nextLine(text, pos, line);
    return pos;
}

// A date as the program writes it, "d-m-yyyy" (one or two digits for day and month, a two-digit
// year in the current century), as "yyyy-mm-dd"; empty for "0-0-00", "0-0-0000" and what is no date.
AnsiString importedDate(std::string_view value)
{
    value = trimBlanks(value);
    // These are the written forms of a missing date, returned as empty before the parts are looked
    // at.
    if (value == "0-0-00" || value == "0-0-0000")
        return {};
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int part = 0;
    for (char c : value) {
        if (c == orv::itdate::DateSeparator) {
            if (++part > 2)
                return {};
        } else if (orv::chars::isDigitAscii(c)) {
            // More than four digits are refused before they are added in, which also keeps the
            // number far from overflowing.
            if (++digits[part] > 4)
                return {};
            parts[part] = parts[part] * 10 + (c - '0');
        } else {
            return {};
        }
    }
    // Exactly two separators are required, one or two digits for day and month, and at least one
    // for the year. "5-3-1998" gives the parts 5, 3 and 1998 and ends as "1998-03-05".
    if (part != 2 || digits[0] == 0 || digits[0] > 2 || digits[1] == 0 || digits[1] > 2 || digits[2] == 0)
        return {};
    // The number of digits decides, not the value: "05" is expanded, while "0005" is taken as the
    // year 5.
    const int year = digits[2] <= 2 ? orv::itdate::ExpandTwoDigitYear(parts[2]) : parts[2];
    TDateTime d = 0;
    // Catches days that the calendar lacks, such as "31-2-2020".
    if (!orv::dt::TryEncodeDate(year, parts[1], parts[0], d))
        return {};
    return FormatSqlDate(d);
}

// The birth date from its three parts when they join into eight digits of a real date.
AnsiString birthFromParts(const AnsiString& year, const AnsiString& month, const AnsiString& day)
{
    const AnsiString joined = year + month + day;
    // The parts are not padded: "1980", "07" and "04" give "1980-07-04", but "1980", "7" and "4"
    // make six characters and are dropped. Without the length test the substr calls could start
    // past the end and throw.
    if (joined.size() != 8)
        return {};
    AnsiString stored = joined.substr(0, 4) + "-" + joined.substr(4, 2) + "-" + joined.substr(6, 2);
    TDateTime d = 0;
    // Just the length has been checked so far; letters or an impossible day are turned away here.
    return ParseSqlDate(stored, d) ? stored : AnsiString();
}

// The list of delivery addresses of field `field` (24-33) of a record, const or not; null for others.
template <class Rec>
auto listField(Rec& rec, int field) -> decltype(&rec.Telefoni)
{
    // The template lets import append to a list and export read from a const record through the
    // same table. A null result tells both of them that the field holds a single value.
    switch (field) {
    case 24: return &rec.Telefoni;
    case 25: return &rec.Fax;
    case 26: return &rec.EMail;
    case 27: return &rec.Web;
    case 28: return &rec.Cellulari;
    case 29: return &rec.TelefoniSoc;
    case 30: return &rec.FaxSoc;
    case 31: return &rec.EMailSoc;
    case 32: return &rec.WebSoc;
    case 33: return &rec.CellulariSoc;
    default: return nullptr;
    }
}

// The single-valued text field `field` of a record (not the lists, the sex, the birth parts).
template <class Rec>
auto textField(Rec& rec, int field) -> decltype(&rec.Nome)
{
    // Fields 8 and 39 are missing because the alias is a list and the sex a single letter; callers
    // treat them before coming here. The two dates are included, but import and export convert
    // them first in cases of their own.
    switch (field) {
    case 0: return &rec.Nome;
    case 1: return &rec.Prefisso;
    case 2: return &rec.Titolo;
    case 3: return &rec.PrimoNome;
    case 4: return &rec.SecondoNome;
    case 5: return &rec.RagSoc;
    case 6: return &rec.Iniziali;
    case 7: return &rec.Suffisso;
    case 9: return &rec.Via;
    case 10: return &rec.CAP;
    case 11: return &rec.Localita;
    case 12: return &rec.Provincia;
    case 13: return &rec.Nazione;
    case 14: return &rec.NomeSocieta;
    case 15: return &rec.ViaSoc;
    case 16: return &rec.CAPSoc;
    case 17: return &rec.LocalitaSoc;
    case 18: return &rec.ProvinciaSoc;
    case 19: return &rec.NazioneSoc;
    case 20: return &rec.Dipartimento;
    case 21: return &rec.Ufficio;
    case 22: return &rec.Posizione;
    case 23: return &rec.Professione;
    case 34: return &rec.CercaPersone;
    case 35: return &rec.CodiceFiscale;
    case 36: return &rec.Note;
    case 37: return &rec.Coniuge;
    case 38: return &rec.Figli;
    case 40: return &rec.Compleanno;
    case 41: return &rec.Anniversario;
    default: return nullptr;
    }
}

// A date of an exchange record as an export writes it: stored dates ("yyyy-mm-dd") of some sources
// become "dd-mm-yyyy", any other text goes out as it is.
AnsiString exportedDate(const AnsiString& value)
{
    TDateTime d = 0;
    // The length is tested before character 4 is read. "1998-03-05" becomes "05-03-1998", a form
    // importedDate can read back; a text already in that form has no '-' at position 4 and passes
    // unchanged.
    if (value.size() == 10 && value[4] == '-' && ParseSqlDate(value, d))
        return orv::itdate::FormatDateTime("dd-mm-yyyy", d);
    return value;
}

// Value `index` (0 = the field's own column, 1-4 its extra columns) of field `field` of `rec`.
AnsiString exportValue(const TArContattiEle& rec, int field, int index)
{
    // A list shorter than the requested index gives an empty text, so records with fewer values
    // still fill their columns.
    if (const TVLArrayString* list = listField(rec, field))
        return static_cast<std::size_t>(index) < list->size() ? (*list)[static_cast<std::size_t>(index)] : AnsiString();
    if (index != 0)
        return {};
    switch (field) {
    // An alias list goes out as its first entry; there are no extra columns for the others.
    case 8: return rec.Alias.empty() ? AnsiString() : rec.Alias.front();
    // A sex that is neither F nor M leaves the column empty.
    case 39: return rec.Sesso == 'F' || rec.Sesso == 'M' ? AnsiString(1, rec.Sesso) : AnsiString();
    case 40: return exportedDate(rec.Compleanno);
    case 41: return exportedDate(rec.Anniversario);
    default: break;
    }
    const AnsiString* text = textField(rec, field);
    return text ? *text : AnsiString();
}

} // namespace

// Tries three passes over the whole tables and takes the first hit: the field's own heading, then
// the names other programs use, then the folded form against the second heading. Exact names thus
// win over the looser folding. The result is a field number, one of the birth-part numbers, or -1
// for a column that the import skips.
int MatchCSVHeader(std::string_view name)
{
    // Upper-cased for comparison on both sides by ASCII letters only: "Città" keeps its "à".
    AnsiString up = upperAscii(name);
    // Drops one trailing colon, so "Nome:" is compared as "NOME".
    if (!up.empty() && up.back() == ':')
        up.pop_back();
    for (int i = 0; i < CsvCampiCount; ++i)
        if (up == upperAscii(CsvCampi[static_cast<std::size_t>(i)].Intestazione))
            return i;
    for (const TCsvAlias& alias : CsvAlias)
        if (up == upperAscii(alias.Nome))
            return alias.Campo;
    const AnsiString normal = normalisedHeader(up);
    for (int i = 0; i < CsvCampiCount; ++i) {
        const TCsvCampo& c = CsvCampi[static_cast<std::size_t>(i)];
        // A field without a second heading is compared by its main one, which lets the folded
        // telephone and fax names find their field in this pass.
        if (normal == upperAscii(c.SecondaIntestazione ? c.SecondaIntestazione : c.Intestazione))
            return i;
    }
    return -1;
}

std::size_t NextCSVToken(std::string_view text, std::size_t from, char delimiter) noexcept
{
    // Covers a cursor past the end too, so the caller can subtract its start from the result.
    // Without another delimiter the size is returned, and the caller's step of one beyond it marks
    // the end of the record.
    if (from >= text.size())
        return text.size();
    const std::size_t at = text.find(delimiter, from);
    return at == std::string_view::npos ? text.size() : at;
}

// Trimming comes after the quotes are removed, so blanks just inside them are lost as well: " a "
// in quotes gives "a".
AnsiString ReadCSVField(std::string_view record, char separator, char qualifier, std::size_t& pos)
{
    return AnsiString(trimBlanks(scanField(record, separator, qualifier, pos)));
}

// False means the end of the text. An empty line gives true with an empty record, which callers
// have to skip themselves. `pos` is left at the start of the next record.
bool ReadCSVRecord(std::string_view text, char separator, char qualifier, std::size_t& pos, AnsiString& record)
{
    std::string_view line;
    if (!orv::text::nextLine(text, pos, line))
        return false;
    record.assign(trimBlanks(line));
    // Without a qualifier no value can span lines, so a record is one line.
    if (qualifier == CsvNessunQualificatore)
        return true;
    QuoteState state(separator, qualifier);
    state.feed(record);
    // A quoted value goes on over line ends (empty lines too) until its qualifier closes it.
    while (state.open()) {
        // Reads ahead on a copy of the cursor. If the line is refused below, `pos` has not moved
        // and that line becomes the next record instead of being lost.
        std::size_t next = pos;
        // The text ends with the value still open: what was gathered is kept as the record, and
        // scanField takes the rest of it as the value.
        if (!orv::text::nextLine(text, next, line))
            break;
        const std::string_view more = trimBlanks(line);
        // A stray qualifier must not swallow the rest of the file into one value.
        if (record.size() + 2 + more.size() > MaxCsvJoinedBytes)
            break;
        pos = next;
        // Lines are joined by CR LF, whatever line end the text used.
        record += CR_LF;
        record.append(more);
        state.feed(CR_LF);
        state.feed(more);
    }
    return true;
}

// Fills two vectors of equal length, one entry per column: the name to show and the matched field
// number. An empty text or a blank first line gives no columns.
TCsvColonne ReadCSVHeader(std::string_view text, char separator, char qualifier)
{
    TCsvColonne out;
    std::size_t pos = 0;
    std::string_view line;
    if (!orv::text::nextLine(text, pos, line))
        return out;
    line = trimBlanks(line);
    if (line.empty())
        return out;
    for (std::size_t at = 0; at <= line.size();) {
        AnsiString name = ReadCSVField(line, separator, qualifier, at);
        // A nameless column is numbered by its place, counting from one: Nome;;Email gives "Nome",
        // "Campo 2", "Email". The made-up name matches no field, so its values are skipped on
        // import.
        if (name.empty())
            name = "Campo " + std::to_string(out.Nomi.size() + 1);
        out.Campi.push_back(MatchCSVHeader(name));
        out.Nomi.push_back(std::move(name));
    }
    return out;
}

TCsvColonne ReadCSVHeaderFile(const std::filesystem::path& file, char separator, char qualifier)
{
    return ReadCSVHeader(ReadExchangeFile(file, MaxCsvFileBytes), separator, qualifier);
}

std::vector<std::vector<AnsiString>> ReadCSVPreview(std::string_view text, int fieldCount, int recordLimit,
                                                    char separator, char qualifier, bool skipFirstLine)
{
    std::vector<std::vector<AnsiString>> out;
    std::size_t pos = skipFirstLine ? secondLine(text) : 0;
    for (AnsiString record; ReadCSVRecord(text, separator, qualifier, pos, record);) {
        if (record.empty())
            continue;
        // Records beyond the limit are still listed, but with their first field alone. The result
        // therefore has one row per non-empty record, while the cost of splitting stays small for
        // a long file.
        const int limit = static_cast<int>(out.size()) < recordLimit ? fieldCount : 1;
        std::vector<AnsiString> fields;
        // A record with fewer fields than asked for gives a shorter row; it is not padded.
        for (std::size_t at = 0; at <= record.size() && static_cast<int>(fields.size()) < limit;)
            fields.push_back(ReadCSVField(record, separator, qualifier, at));
        out.push_back(std::move(fields));
    }
    return out;
}

std::vector<std::vector<AnsiString>> ReadCSVPreviewFile(const std::filesystem::path& file, int fieldCount,
                                                        int recordLimit, char separator, char qualifier,
                                                        bool skipFirstLine)
{
    return ReadCSVPreview(ReadExchangeFile(file, MaxCsvFileBytes), fieldCount, recordLimit, separator, qualifier,
                          skipFirstLine);
}

// Walks the columns and the record side by side and stops at the shorter of the two: surplus
// values are ignored and missing ones leave their fields cleared. The result tells whether the
// contact ended up with a name.
bool CsvRecordToContatto(std::string_view record, const TCsvColonne& columns, char separator, char qualifier,
                         TArContattiEle& rec)
{
    // ReadCSVContatti reuses one record for the whole file, so leftovers of the previous contact
    // must go first.
    ClearContattoEle(rec);
    AnsiString year, month, day;
    std::size_t column = 0;
    for (std::size_t at = 0; at <= record.size() && column < columns.Campi.size(); ++column) {
        // Read even when the column is unknown, because this call is what moves the cursor to the
        // next field.
        const AnsiString value = ReadCSVField(record, separator, qualifier, at);
        const int field = columns.Campi[column];
        // Empty values are skipped, so an empty column cannot erase what an earlier column of the
        // same field supplied.
        if (value.empty() || field < 0)
            continue;
        if (TVLArrayString* list = listField(rec, field)) {
            list->push_back(value);
            continue;
        }
        switch (field) {
        // Several title columns are joined by a blank: "Dott." and "Ing." give "Dott. Ing.".
        case 2:
            rec.Titolo += rec.Titolo.empty() ? value : " " + value;
            break;
        case 8:
            // Replaces the list, so with several alias columns the last filled one stays.
            rec.Alias = {value};
            break;
        case 36: {
            const AnsiString& header = column < columns.Nomi.size() ? columns.Nomi[column] : AnsiString();
            const AnsiString up = upperAscii(header);
            // Columns that were folded into the notes keep their heading as a label: "Hobby" with
            // "Vela" adds the line "Hobby: Vela". A plain notes column goes in without one.
            const AnsiString text = up == "NOTE" || up == "NOTES" ? value : header + ": " + value;
            rec.Note += rec.Note.empty() ? text : CR_LF + text;
            break;
        }
        case 39:
            // The first letter decides, and anything but F counts as M. The value cannot be empty
            // here, so front() has a character to read.
            rec.Sesso = upperAscii(value.front()) == 'F' ? 'F' : 'M';
            break;
        case 40: rec.Compleanno = importedDate(value); break;
        case 41: rec.Anniversario = importedDate(value); break;
        case CsvAnnoNascita: year = value; break;
        case CsvMeseNascita: month = value; break;
        case CsvGiornoNascita: day = value; break;
        default:
            // For the remaining single-valued fields a later filled column overwrites an earlier
            // one.
            if (AnsiString* text = textField(rec, field))
                *text = value;
            break;
        }
    }
    // Done after the loop because the three parts may come in any column order. A complete date
    // from them replaces the one from a birthday column; an incomplete one leaves that alone.
    if (AnsiString birth = birthFromParts(year, month, day); !birth.empty())
        rec.Compleanno = std::move(birth);
    // A missing name is made from surname and first name; the trim removes the blank left over
    // when one of them is empty.
    if (rec.Nome.empty())
        rec.Nome.assign(trimBlanks(rec.RagSoc + " " + rec.PrimoNome));
    return !rec.Nome.empty();
}

// The callback receives a reference to a record that the next round overwrites, so a receiver that
// wants to keep it must copy it. The return value counts the non-empty records passed over for
// lack of a name.
int ReadCSVContatti(std::string_view text, const TCsvColonne& columns, char separator, char qualifier,
                    bool skipFirstLine, const std::function<void(const TArContattiEle&)>& onContact)
{
    int unnamed = 0;
    std::size_t pos = skipFirstLine ? secondLine(text) : 0;
    TArContattiEle rec;
    for (AnsiString record; ReadCSVRecord(text, separator, qualifier, pos, record);) {
        if (record.empty())
            continue;
        if (CsvRecordToContatto(record, columns, separator, qualifier, rec))
            onContact(rec);
        else
            ++unnamed;
    }
    return unnamed;
}

void AppendCSVField(AnsiString& row, std::string_view value, char separator, char qualifier, bool first)
{
    // The separator goes in front of each field but the first, which the caller has to state: an
    // empty row does not prove that nothing was written, as the first field may be empty.
    if (!first)
        row += separator;
    // With a qualifier chosen, values are enclosed without exception, empty ones included. Without
    // one, a value is enclosed in '"' when it holds a quote, an apostrophe, the separator or a
    // line break.
    char enclose = qualifier;
    if (qualifier == CsvNessunQualificatore) {
        enclose = 0;
        for (char c : value)
            if (c == '"' || c == '\'' || c == separator || c == '\r' || c == '\n')
                enclose = '"';
    }
    if (!enclose) {
        row.append(value);
        return;
    }
    row += enclose;
    for (char c : value) {
        // Doubling lets scanField tell an inner qualifier from the closing one: 5" tubo is written
        // as "5"" tubo".
        if (c == enclose)
            row += enclose;
        row += c;
    }
    row += enclose;
}

// An entry without a contact still gives a row, made of empty values, so the rows stay aligned
// with the entries as long as a row has some text. A single empty column with no qualifier yields
// an empty row, which is left out.
AnsiString CsvExportText(const std::vector<std::optional<TArContattiEle>>& records, const TCsvExport& options)
{
    // The columns: (field, value index), extra list columns only when some record fills them.
    struct Column {
        // `index` counts values within a list field: 0 is the main column, higher numbers the
        // extra ones.
        int field;
        int index;
    };
    std::vector<Column> columns;
    for (int field : options.Campi) {
        // Unknown field numbers are dropped here, which keeps the later index into CsvCampi within
        // the table.
        if (field < 0 || field >= CsvCampiCount)
            continue;
        columns.push_back({field, 0});
        if (field < CsvPrimoCampoLista || field > CsvUltimoCampoLista)
            continue;
        for (int index = 1; index <= CsvColonneExtraLista; ++index) {
            for (const auto& rec : records) {
                // One record with a value that is not blank is enough to open the column. If the
                // longest phone list has three numbers, field 24 gets the columns 0, 1 and 2, and
                // shorter records leave the others empty.
                if (rec && !orv::chars::isBlankText(exportValue(*rec, field, index))) {
                    columns.push_back({field, index});
                    break;
                }
            }
        }
    }
    AnsiString text;
    const auto addRow = [&text](const AnsiString& row) {
        // Row ends are written between rows, so the text has none after the last.
        if (row.empty())
            return;
        if (!text.empty())
            text += CR_LF;
        text += row;
    };
    if (options.Intestazione) {
        AnsiString row;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            AnsiString header = CsvCampi[static_cast<std::size_t>(columns[i].field)].Intestazione;
            // Extra columns are numbered from 2: the column with index 1 carries the heading
            // followed by "2".
            if (columns[i].index > 0)
                header += std::to_string(columns[i].index + 1);
            AppendCSVField(row, header, options.Separatore, options.Qualificatore, i == 0);
        }
        addRow(row);
    }
    for (const auto& rec : records) {
        AnsiString row;
        for (std::size_t i = 0; i < columns.size(); ++i)
            AppendCSVField(row, rec ? exportValue(*rec, columns[i].field, columns[i].index) : AnsiString(),
                           options.Separatore, options.Qualificatore, i == 0);
        addRow(row);
    }
    return text;
}
