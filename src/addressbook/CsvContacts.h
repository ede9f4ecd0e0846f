#pragma once

// Contacts exchanged with other programs as delimited text (CSV): the table of the 42 contact fields
// with the column headers that name them, the reading of headers, records and fields, how a row
// becomes an exchange record and how exchange records become the text of an export. Texts are
// Windows-1252 bytes. The dialect is the one spreadsheets and other address books write (RFC 4180):
// a quoted value may hold separators, line breaks and doubled qualifiers, each pair standing for one.

#include "Errors.h"
#include "VLArrays.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// Declared apart from this header so that windows can include it next to the visible-books list,
// which has a TArRubrica of its own.
struct TArContattiEle;

// One destination field: its name in the import wizard, the header written on export (and
// recognised first on import), and the header recognised in the last matching step (null where
// it is the Header).
struct TCsvCampo {
    const char* Destinazione;
    const char* Intestazione;
    const char* SecondaIntestazione;
};
inline constexpr int CsvCampiCount = 42;
extern const std::array<TCsvCampo, CsvCampiCount> CsvCampi;

// Fields that only header aliases reach: the parts of the birth date.
inline constexpr int CsvAnnoNascita = 42;
inline constexpr int CsvMeseNascita = 43;
inline constexpr int CsvGiornoNascita = 44;

struct TCsvAlias {
    const char* Nome;
    int Campo;
};
extern const std::array<TCsvAlias, 31> CsvAlias;

// The lists of delivery addresses (fields 24-33) and the extra columns an export gives them.
inline constexpr int CsvPrimoCampoLista = 24;
inline constexpr int CsvUltimoCampoLista = 33;
inline constexpr int CsvColonneExtraLista = 4;

// The qualifier that stands for none (import) or for "<automatico>" (export).
inline constexpr char CsvNessunQualificatore = ' ';

// Files larger than this are refused; a value left open by a stray qualifier stops growing at
// MaxCsvJoinedBytes and reading goes on with the next line.
inline constexpr std::uintmax_t MaxCsvFileBytes = std::uintmax_t{128} << 20;
inline constexpr std::size_t MaxCsvJoinedBytes = std::size_t{1} << 20;

// The field number a column header names (0-44), or -1.
[[nodiscard]] int MatchCSVHeader(std::string_view name);

// The source columns of a file: their names and, per column, the destination field (-1 = none).
struct TCsvColonne {
    std::vector<AnsiString> Nomi;
    std::vector<int> Campi;
};

// The first line of `text` split into column names ("Campo n" for an empty one, n from 1) with the
// assignments MatchCSVHeader gives them; nothing for an empty text or a blank first line.
[[nodiscard]] TCsvColonne ReadCSVHeader(std::string_view text, char separator, char qualifier);
// The same for a file (ExchangeRecords.h ReadExchangeFile rules, MaxCsvFileBytes); raises EOrvanto when it cannot be read.
[[nodiscard]] TCsvColonne ReadCSVHeaderFile(const std::filesystem::path& file, char separator, char qualifier);

// The position of the next `delimiter` in `text` at or after `from`; text.size() when there is none.
[[nodiscard]] std::size_t NextCSVToken(std::string_view text, std::size_t from, char delimiter) noexcept;

// The next field of a record text from `pos`, with `pos` moved past the delimiters used; a field
// is there while `pos` <= record.size(). A value that begins with the qualifier runs to the one that
// closes it (separators and line breaks inside kept, a doubled qualifier giving one); a qualifier
// inside any other value is text. The value is trimmed. `qualifier` CsvNessunQualificatore splits
// at every separator.
[[nodiscard]] AnsiString ReadCSVField(std::string_view record, char separator, char qualifier, std::size_t& pos);

// The next record of a file's text from byte `pos` (a line start), with `pos` moved past it; false
// at the end. A value quoted over several lines joins the trimmed lines with CR LF until its
// qualifier closes it, the text ends, or the record would pass MaxCsvJoinedBytes.
bool ReadCSVRecord(std::string_view text, char separator, char qualifier, std::size_t& pos, AnsiString& record);

// The records of a text (from its second line with `skipFirstLine`; empty records left out), the
// first `recordLimit` split into at most `fieldCount` fields, the others with their first field only.
[[nodiscard]] std::vector<std::vector<AnsiString>> ReadCSVPreview(std::string_view text, int fieldCount,
                                                                  int recordLimit, char separator, char qualifier,
                                                                  bool skipFirstLine);
[[nodiscard]] std::vector<std::vector<AnsiString>> ReadCSVPreviewFile(const std::filesystem::path& file,
                                                                      int fieldCount, int recordLimit,
                                                                      char separator, char qualifier,
                                                                      bool skipFirstLine);

// Fills `rec` (cleared first) from one record text by the columns' assignments; false when the
// record gives the contact no name (it is not imported). Dates come as "yyyy-mm-dd".
bool CsvRecordToContatto(std::string_view record, const TCsvColonne& columns, char separator, char qualifier,
                         TArContattiEle& rec);

// Walks the records of a text (from the second line with `skipFirstLine`), handing every record that
// makes a contact to `onContact`. Returns the number of non-empty records not imported for want of a
// name. An exception from `onContact` ends the walk.
int ReadCSVContatti(std::string_view text, const TCsvColonne& columns, char separator, char qualifier,
                    bool skipFirstLine, const std::function<void(const TArContattiEle&)>& onContact);

// Appends `value` to `row`, after the separator unless `first`. A double quote or an apostrophe as
// qualifier encloses every value, doubling the qualifier inside; CsvNessunQualificatore
// ("<automatico>") encloses in double quotes only values holding a quote, an apostrophe, the
// separator, CR or LF.
void AppendCSVField(AnsiString& row, std::string_view value, char separator, char qualifier, bool first);

// Export settings: the chosen fields (0-41) in ascending order, and whether a header row comes first.
struct TCsvExport {
    char Separatore = ';';
    char Qualificatore = CsvNessunQualificatore;
    std::vector<int> Campi;
    bool Intestazione = true;
};

// The text of an export: one row per record (an absent record gives a row of empty values), list
// fields with up to four extra columns that are written only when some record fills them, rows
// joined with CR LF and none after the last, empty rows left out. Dates go out as "dd-mm-yyyy".
[[nodiscard]] AnsiString CsvExportText(const std::vector<std::optional<TArContattiEle>>& records,
                                       const TCsvExport& options);
