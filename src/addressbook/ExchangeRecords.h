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
// by one command shares the first one's ID as IDImportazione. Returns the new ID.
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
std::vector<std::int32_t> StoreImportedContatti(TMySQLClient* conn, const std::vector<TContattoDaImportare>& batch,
                                                char kind, std::int32_t bookID, std::int32_t& firstID);

// Exchange files (vCard, LDIF) larger than this are refused: no office's address book comes near it,
// and the whole file is held in memory while it is read.
inline constexpr std::uintmax_t MaxExchangeFileBytes = std::uintmax_t{64} << 20;

// The text of an exchange file's bytes as Windows-1252: bytes starting with the UTF-8 byte-order
// mark are converted from UTF-8 ("?" for what Windows-1252 lacks), any others are taken as
// Windows-1252 already.
[[nodiscard]] AnsiString ExchangeFileText(std::string_view bytes);
// A whole exchange file through ExchangeFileText. Raises EOrvanto naming the file when it is not a
// regular file, cannot be read or is larger than `maxBytes`.
[[nodiscard]] AnsiString ReadExchangeFile(const std::filesystem::path& file,
                                          std::uintmax_t maxBytes = MaxExchangeFileBytes);
