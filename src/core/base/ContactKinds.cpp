/*
 * Builds the Italian display texts of a contact: the kind of address, the name line and the postal
 * address, leaving out empty parts together with their separators.
 */
#include "ContactKinds.h"

#include "SharedHelpers.h"

#include <array>

AnsiString TipoRecapitoToStr(int kind)
{
    static constexpr std::array<const char*, 7> names{"ufficio", "fax", "cellulare", "abitazione",
                                                      "cerca-persone", "e-mail", "sito web"};
    // Negative and too large kinds are caught before the cast to an unsigned index.
    if (kind < 0 || kind >= static_cast<int>(names.size()))
        return {};
    return names[static_cast<std::size_t>(kind)];
}

AnsiString JoinNameParts(std::string_view a, std::string_view b, std::string_view c, std::string_view d)
{
    AnsiString out;
    for (const std::string_view part : {a, b, c, d}) {
        if (part.empty())
            continue;
        if (!out.empty())
            out += ' ';
        out += part;
    }
    // The line end is added only to a non-empty line, so blank names leave no empty row in a name
    // block.
    if (!out.empty())
        out += "\r\n";
    return out;
}

AnsiString FormatIndirizzo(std::string_view street, std::string_view postcode, std::string_view town,
                           std::string_view province, std::string_view country, bool multiLine)
{
    const std::string_view separator = multiLine ? "\r\n" : " - ";
    AnsiString text(postcode);
    if (!town.empty()) {
        if (!text.empty())
            text += " - ";
        text += town;
    }
    if (!province.empty())
        text += " (" + AnsiString(province) + ")";
    // With "Via Roma 1", "20100", "Milano", "MI" and "Italia" on one line, the result is "Via Roma
    // 1 - 20100 - Milano (MI)".
    if (!street.empty())
        text = AnsiString(street) + (text.empty() ? AnsiString() : AnsiString(separator) + text);
    if (!country.empty() && orv::chars::upper1252(country) != "ITALIA") {
        if (!text.empty())
            text += separator;
        text += country;
    }
    return text;
}
