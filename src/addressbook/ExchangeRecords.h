#pragma once

// Contacts leaving and entering the shared address books as exchange records (TArContattiEle): a
// stored contact or a row of an external book loaded for an export, and an imported record stored
// as a new contact with its delivery addresses. Every export and import of the address books goes
// through these three routines.

#include "ImportedContacts.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

class TMySQLClient;
struct TArExtRub;

// One delivery address of an exported contact, in stored order.
struct TExpRecapito {
    char TipoContatto = ' ';   // ' ' the person's, 'X' the company's
    std::int32_t Tipo = 0;     // TipoRecapito
    AnsiString Recapito;

    friend bool operator==(const TExpRecapito&, const TExpRecapito&) = default;
};
using TArExpRecapiti = std::vector<TExpRecapito>;

// Loads stored contact `id` into `rec` and `recapiti`: the contact's kind (Contatti.TipoContatto),
// or nothing when the contact is gone. Dates come as "dd-mm-yyyy". A person linked to a company
// takes the company's name and, when it uses the company's addresses, the company's addresses in
// front of its own (owner 'X'); a company that is gone leaves the person without them.
[[nodiscard]] std::optional<char> LoadContattoExp(TMySQLClient* conn, std::int32_t id, TArContattiEle& rec,
                                                  TArExpRecapiti& recapiti);

// Loads row `row` (1-based) of the last search of external book `book` through the registered
// ExtBookProvider. Any failure raises EOrvanto "Rubrica esterna \"<nome>\":\r\n" + its text.
void LoadExtContattoExp(int book, TArExtRub* books, int row, TArExpRecapiti& recapiti, TArContattiEle& rec);

inline constexpr const char* RubricheEsterneNonDisponibili = "Le rubriche esterne non sono disponibili.";

// Stores `rec` as a new contact of kind `kind` in book `bookID`, group `groupID`, with its
// delivery addresses, in one transaction; then received messages from its private e-mail, fax and
// mobile addresses are re-pointed to it. `firstID` below 1 becomes the new ID: every contact stored
// by one command shares the first one's ID as IDImportazione. Returns the new ID, 0 when the record
// cannot fit one statement (StoreImportedContatti).
std::int32_t StoreImportedContatto(TMySQLClient* conn, const TArContattiEle& rec, char kind, std::int32_t bookID,
                                   std::int32_t& firstID, std::int32_t groupID);

// One record of a batch of an import, and the group it goes into.
struct TContattoDaImportare {
    const TArContattiEle* Rec = nullptr;
    std::int32_t IDGruppo = 0;
};
// Stores every record of `batch` as StoreImportedContatto stores one, in one transaction: the whole
// batch with its delivery addresses, or nothing of it. The IDs are drawn as one range before the
// transaction, in the order of `batch`, and returned in that order; received messages are re-pointed
// after the commit as one call per record would, in the same order.
// Every value is first cut to what its column holds (BoundImportedContatto); the indexes of the
// records that lost something are added to `accorciati` when given. A record whose statement would
// still pass the server's max_allowed_packet is not stored: its ID is 0, and it draws none.
// The book and the batch's groups are held (shared) while the batch is written; when one of them
// was deleted, nothing is written and ERigaEliminata says which. A transaction the server turns
// away is run again (RepeatRefusedChange).
std::vector<std::int32_t> StoreImportedContatti(TMySQLClient* conn, const std::vector<TContattoDaImportare>& batch,
                                                char kind, std::int32_t bookID, std::int32_t& firstID,
                                                std::vector<std::size_t>* accorciati = nullptr);

// Cuts each text of `rec` to what its column of Contatti or Recapiti holds (aliases each to the
// Alias column, as they are stored joined); true when anything was cut. A value from outside can be
// of any length: a longer one would be cut by the server anyway, after travelling whole.
bool BoundImportedContatto(TArContattiEle& rec);
// What the name of a group or list holds (Gruppi.Nome, ListeDistr.Nome).
inline constexpr std::size_t MaxNomeGruppoImportato = 100;

// Exchange files (vCard, LDIF) larger than this are refused: no office's address book comes near it,
// and the whole file is held in memory while it is read.
inline constexpr std::uintmax_t MaxExchangeFileBytes = std::uintmax_t{64} << 20;

// Whether `bytes` are valid UTF-8 holding at least one character outside US-ASCII: text that other
// programs wrote in UTF-8 without saying so (Windows-1252 text with accented letters almost never is).
[[nodiscard]] bool IsUtf8WithNonAscii(std::string_view bytes) noexcept;

// An exchange file's bytes as what the file says about itself: `Utf8` when it starts with the
// UTF-8 or a UTF-16 byte-order mark (UTF-16 converted to UTF-8, the mark dropped) or when its bytes
// are IsUtf8WithNonAscii; otherwise the bytes as they are, Windows-1252.
struct TExchangeBytes {
    std::string Bytes;
    bool Utf8 = false;
};
[[nodiscard]] TExchangeBytes ExchangeFileBytes(std::string bytes);

// The text of an exchange file's bytes as Windows-1252 (ExchangeFileBytes rules; "?" for what
// Windows-1252 lacks).
[[nodiscard]] AnsiString ExchangeFileText(std::string_view bytes);
// A whole exchange file's bytes, unconverted. Raises EOrvanto naming the file when it is not a
// regular file, cannot be read or is larger than `maxBytes`.
[[nodiscard]] std::string ReadExchangeFileBytes(const std::filesystem::path& file,
                                                std::uintmax_t maxBytes = MaxExchangeFileBytes);
// A whole exchange file through ExchangeFileText (ReadExchangeFileBytes rules).
[[nodiscard]] AnsiString ReadExchangeFile(const std::filesystem::path& file,
                                          std::uintmax_t maxBytes = MaxExchangeFileBytes);
