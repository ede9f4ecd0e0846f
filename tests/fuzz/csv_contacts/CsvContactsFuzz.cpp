// Delimited contact files from anywhere: the first byte chooses the separator and the second the
// qualifier, the rest is the file. Whatever the bytes (unclosed quotes, separator equal to the
// qualifier, NUL bytes, any line ends), every walk ends, records only ever move forward, the preview
// keeps its field limits, and every contact handed on has a name, a sex letter of the column's three
// and dates that are empty or "yyyy-mm-dd". Its export reads back with as many columns as it wrote.
#include "CsvContacts.h"
#include "ExchangeRecords.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace {

bool storedDateShape(const AnsiString& date)
{
    return date.empty() || (date.size() == 10 && date[4] == '-' && date[7] == '-');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const char separators[] = {';', ',', '\t', ' ', static_cast<char>(data[0])};
    const char qualifiers[] = {CsvNessunQualificatore, '\'', '"', static_cast<char>(data[1])};
    const char sep = separators[data[0] % sizeof separators];
    const char qual = qualifiers[data[1] % sizeof qualifiers];
    const AnsiString text = ExchangeFileText(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));

    std::size_t pos = 0;
    for (AnsiString record; ReadCSVRecord(text, sep, qual, pos, record);) {
        // A record is one line, or lines joined up to the bound.
        if (record.size() > text.size() + 2 * MaxCsvJoinedBytes)
            std::abort();
        std::size_t last = 0;
        for (std::size_t at = 0; at <= record.size();) {
            last = at;
            (void)ReadCSVField(record, sep, qual, at);
            if (at <= last)
                std::abort();
        }
    }

    const TCsvColonne columns = ReadCSVHeader(text, sep, qual);
    if (columns.Nomi.size() != columns.Campi.size())
        std::abort();
    for (std::size_t i = 0; i < columns.Nomi.size(); ++i)
        if (columns.Nomi[i].empty() || columns.Campi[i] < -1 || columns.Campi[i] > CsvGiornoNascita)
            std::abort();

    const int fieldCount = static_cast<int>(columns.Nomi.size());
    const auto preview = ReadCSVPreview(text, fieldCount, 3, sep, qual, true);
    for (std::size_t i = 0; i < preview.size(); ++i)
        if (i < 3 ? static_cast<int>(preview[i].size()) > fieldCount : preview[i].size() != 1)
            std::abort();

    std::vector<std::optional<TArContattiEle>> contacts;
    (void)ReadCSVContatti(text, columns, sep, qual, true, [&](const TArContattiEle& rec) {
        if (rec.Nome.empty() || (rec.Sesso != ' ' && rec.Sesso != 'F' && rec.Sesso != 'M'))
            std::abort();
        if (!storedDateShape(rec.Compleanno) || !storedDateShape(rec.Anniversario))
            std::abort();
        if (contacts.size() < 50)
            contacts.emplace_back(rec);
    });

    // A header row of plain names with separator and qualifier apart reads back column for column.
    if (sep != qual && sep != '\r' && sep != '\n' && sep != '"' && sep != '\'' && sep != ' ' && !contacts.empty()) {
        TCsvExport options{sep, '"', {}, true};
        for (int f = 0; f < CsvCampiCount; ++f)
            options.Campi.push_back(f);
        const AnsiString out = CsvExportText(contacts, options);
        if (ReadCSVHeader(out, sep, '"').Nomi.size() < static_cast<std::size_t>(CsvCampiCount))
            std::abort();
    }
    return 0;
}
