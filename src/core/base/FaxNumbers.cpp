/*
 * Turns fax numbers typed as free text into a digits-only form, checks them, and words job states
 * and errors for the user. NormaliseFaxNumber is the base of the splitting, the check and the
 * international prefix. It discards whatever is no digit, so the validity checks look at the text
 * as typed before they rely on the normal form.
 */
#include "FaxNumbers.h"

#include "SharedHelpers.h"
#include "TextChars.h"

#include <algorithm>

// Runs parallel to FaxErrorCodeTexts: code 3 is index 2 in both, "No answer from remote" here and
// "Nessuna risposta dal destinatario" there. An entry moved or added in one must be moved or added
// in the other.
const std::array<const char*, 10> FaxErrorCodeMeanings = {
    "Busy signal detected",
    "No carrier detected",
    "No answer from remote",
    "No local dialtone",
    "Invalid dialing command",
    "Unknown problem (check modem power)",
    "Carrier established, but Phase A failure",
    "Blocked by concurrent calls",
    "Kill time expired",
    "Job interrupted by user",
};

const std::array<const char*, 10> FaxErrorCodeTexts = {
    "Rilevato segnale di occupato",
    "Nessuna portante rilevata",
    "Nessuna risposta dal destinatario",
    "Nessun segnale di linea libera",
    "Comando di composizione errato",
    "Problema sconosciuto (controllare se il modem è acceso)",
    "Portante stabilita, ma errore di Fase A",
    "Bloccato da chiamate concorrenti",
    "Intervallo di invio scaduto",
    "Job interrotto dall'utente",
};

AnsiString JobStateText(char state)
{
    switch (state) {
    case '+': return "interrotto da utente";
    case '?': return "stato indefinito";
    case 'B': return "bloccato da un altro job per la stessa destinazione";
    case 'P': return "in attesa dell'ora di invio prestabilita";
    case 'R': return "invio in corso...";
    case 'S': return "in attesa di fare un nuovo tentativo";
    case 'T': return "job sospeso";
    case 'W': return "in attesa di rilascio modem";
    default: return {};
    }
}

AnsiString NormaliseFaxNumber(std::string_view text)
{
    const AnsiString t = orv::chars::trim(text);
    AnsiString out;
    std::size_t i = 0;
    // Only a '+' at the very start counts; a later one is dropped like any punctuation. "+39
    // 02-1234" becomes "0039021234".
    if (!t.empty() && t.front() == '+') {
        out = "00";
        i = 1;
    }
    for (; i < t.size(); ++i)
        if (t[i] >= '0' && t[i] <= '9')
            out.push_back(t[i]);
    return out;
}

bool SplitFaxNumbers(std::string_view text, std::string_view separator, bool normalise, TArFaxNumbers& numbers)
{
    numbers.clear();
    // A view over what is left, moved forward past each separator: the text is read once, however
    // long the list.
    std::string_view rest = orv::chars::trimBlanks(text);
    // An empty separator is found at position 0 each time and would never move `rest` forward, so
    // the whole text is then taken as one number.
    if (!separator.empty()) {
        for (std::size_t at = rest.find(separator); at != std::string_view::npos; at = rest.find(separator)) {
            const std::string_view piece = orv::chars::trimBlanks(rest.substr(0, at));
            if (!piece.empty())
                numbers.emplace_back(piece);
            rest = orv::chars::trimBlanks(rest.substr(at + separator.size()));
        }
    }
    if (!rest.empty())
        numbers.emplace_back(rest);
    if (normalise) {
        for (AnsiString& n : numbers)
            n = NormaliseFaxNumber(n);
        // Pieces such as "abc" become empty only through the normalising, so they are removed
        // after it. Duplicates stay.
        std::erase_if(numbers, [](const AnsiString& n) { return orv::chars::trim(n).empty(); });
    }
    return !numbers.empty();
}

bool IsAllDigits(std::string_view text)
{
    const AnsiString t = orv::chars::trim(text);
    return orv::chars::isDigitsAscii(t);
}

bool IsValidFaxNumber(std::string_view text)
{
    const AnsiString t = orv::chars::trim(text);
    if (t.empty())
        return false;
    if (std::any_of(t.begin(), t.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
        return false;
    const AnsiString normal = NormaliseFaxNumber(t);
    if (normal.empty())
        return false;
    // The '+' has become "00", so four characters mean two digits after it: "+12" gives "0012" and
    // passes, "+1" gives "001" and fails.
    return t.front() != '+' || normal.size() >= 4;
}

AnsiString AddInternationalPrefix(std::string_view number, std::string_view countryCode)
{
    const AnsiString normal = NormaliseFaxNumber(number);
    if (normal.empty())
        return {};
    // Must come before the trunk zero is removed, or a number that is already international would
    // lose a zero and get a second prefix.
    if (normal.starts_with("00"))
        return normal;
    // Drops one leading zero at most. With country code "39", "021234" becomes "003921234" and
    // "3331234" becomes "00393331234".
    const std::string_view rest = normal.front() == '0' ? std::string_view(normal).substr(1) : std::string_view(normal);
    return "00" + AnsiString(countryCode) + AnsiString(rest);
}

bool IsValidFaxNumberList(std::string_view text, std::string_view separator)
{
    bool any = false;
    std::size_t from = 0;
    // `from` may equal the size after a trailing separator; the piece is then empty and skipped,
    // so "021234;" is valid with ";". A text of separators alone leaves `any` false.
    while (from <= text.size()) {
        const std::size_t at = separator.empty() ? std::string_view::npos : text.find(separator, from);
        const std::string_view piece = text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
        if (!orv::chars::trimBlanks(piece).empty()) {
            if (!IsValidFaxNumber(piece))
                return false;
            any = true;
        }
        if (at == std::string_view::npos)
            break;
        from = at + separator.size();
    }
    return any;
}

AnsiString WrongNumberText(int tipoRecapito, std::string_view text)
{
    const char* kind = tipoRecapito == 2 ? "cellulare" : "fax";
    return "Numero di " + AnsiString(kind) + " non corretto: \"" + AnsiString(text) + "\".";
}
