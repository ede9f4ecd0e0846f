#pragma once

// The codings of the address-book tables that every address-book routine shares: delivery
// addresses (TRecapito) with their kinds and default flags, the search kinds, the sex column, the
// column identifiers of a contact grid, and the text of one address cell.

#include "Errors.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// Kinds of delivery address (Recapiti.Tipo).
namespace TipoRecapito {
inline constexpr int Ufficio = 0;        // office phone
inline constexpr int Fax = 1;
inline constexpr int Cellulare = 2;      // mobile, also the SMS number
inline constexpr int Abitazione = 3;     // home phone
inline constexpr int CercaPersone = 4;   // pager
inline constexpr int EMail = 5;
inline constexpr int Web = 6;
} // namespace TipoRecapito

// Sides of a delivery address (Recapiti.TipoContatto) and kinds of contact (Contatti.TipoContatto).
inline constexpr char LatoProprio = ' ';   // the contact's own address; a person
inline constexpr char LatoSocieta = 'X';   // the company side of a person; a company

// One delivery address of a contact.
struct TRecapito {
    std::int32_t Tipo = 0;     // TipoRecapito
    AnsiString Recapito;       // number, e-mail address or URL
    AnsiString Note;
    bool Predefinito = false;  // the default of its kind and side
    bool Automatico = false;   // taken with the default when a caller asks for automatic addresses

    friend bool operator==(const TRecapito&, const TRecapito&) = default;
};
using TArRecapito = std::vector<TRecapito>;

// The Recapiti.Predefinito letter of an address: '1' default, else '2' automatic, else '3'.
[[nodiscard]] char PredefinitoCode(const TRecapito& r) noexcept;
// Sets both flags from a stored letter; any letter but '1' and '2' (rows of other programs, a
// damaged value) means neither.
void SetPredefinitoCode(TRecapito& r, char code) noexcept;

// Contatti.Sesso. Two letters have meant "not given" over time (' ' and 'N'); both read so.
enum class TSesso { NonIndicato, Maschio, Femmina };
[[nodiscard]] TSesso SessoFromCode(char code) noexcept;
[[nodiscard]] char SessoCode(TSesso sex) noexcept;

// Kinds of contact search, also the item order of every search-field list.
namespace TipoRicerca {
inline constexpr int Nome = 0;
inline constexpr int Alias = 1;
inline constexpr int Indirizzo = 2;
inline constexpr int Localita = 3;
inline constexpr int EMail = 4;
inline constexpr int Fax = 5;
inline constexpr int Cellulare = 6;
inline constexpr int Count = 7;
} // namespace TipoRicerca

// The seven texts of the search kinds, in kind order.
[[nodiscard]] const std::array<const char*, TipoRicerca::Count>& TipoRicercaTesti() noexcept;
// A kind outside 0..6 counts as "Nome".
[[nodiscard]] int NormalizeTipoRicerca(int kind) noexcept;
// The delivery-address kind searched by kinds 4, 5 and 6; -1 for the others.
[[nodiscard]] int TipoRecapitoOfRicerca(int kind) noexcept;

// Column identifiers of a contact grid (identifier 0 is the fixed column).
namespace ContattiCol {
inline constexpr int Gruppo = 1;
inline constexpr int Nome = 2;
inline constexpr int Indirizzo = 3;
inline constexpr int Telefoni = 4;
inline constexpr int EMail = 5;
inline constexpr int Fax = 6;
inline constexpr int Cellulare = 7;
inline constexpr int Alias = 8;
inline constexpr int Count = 9;
} // namespace ContattiCol

// The name cell of a contact that no longer exists.
inline constexpr const char* ContattoEliminato = "<ELIMINATO>";

// The texts of one contact-grid row, by column identifier (1..8).
struct TContattoCells {
    std::array<AnsiString, ContattiCol::Count> Text;
    bool Deleted = false;   // the contact was gone: only the name cell is written

    [[nodiscard]] const AnsiString& operator[](int col) const { return Text.at(static_cast<std::size_t>(col)); }
    [[nodiscard]] AnsiString& operator[](int col) { return Text.at(static_cast<std::size_t>(col)); }
    [[nodiscard]] static TContattoCells deleted();
};

// The text of one address cell: the non-empty values among the first `ownCount` own entries (all
// when -1) joined by " - ", and the company's likewise. The contact's side leads and the other
// follows as "Società: ..." or "Privato: ...", in brackets when both are there.
[[nodiscard]] AnsiString FormatRecapitiCell(const TArRecapito& own, const TArRecapito& company, int ownCount,
                                            int companyCount, bool companyFirst);

