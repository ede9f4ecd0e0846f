#pragma once

// External address books (descriptor files and the books of other programs) as the contact grid,
// the pickers and the editors reach them: a book index of 0 or more addresses an entry of the
// window's TArExtRub list, -1 the shared database. The external-book code registers its provider at
// start; without one, external books find nothing and give empty rows.

#include "Recapiti.h"
#include "VLArrays.h"

#include <array>
#include <vector>

class QTreeWidgetItem;
class QWidget;
struct TArExtRub;

// The SQL parts of a contact search, as the window composes them for the node it shows. For the
// database the WHERE part is always given, since the search conditions begin with " AND ".
struct TContattiQuery {
    AnsiString Select;   // "SELECT Contatti.ID "
    AnsiString From;     // "FROM Contatti "
    AnsiString Where;    // "WHERE IDRubrica = 3"
    AnsiString Order;    // " ORDER BY CONCAT(Contatti.RagSoc, Contatti.Nome), Contatti.ID"
};

// What a recipient entry carries of a contact.
struct TRecapitoContatto {
    AnsiString Primo;            // the address to use; empty when the contact has none
    TVLArrayString Tutti;        // every candidate address, the first one first
    AnsiString NomeContatto;     // the person's name when the company is addressed
    AnsiString Indirizzo;        // postal address, multi-line
    AnsiString Nominativo;       // name block, lines ended by CR LF
};

// The sixteen delivery-address lists of one row of an external book, in their fixed order: the
// person's phones, e-mails, faxes, mobiles, street (or whole postal address), town, country, alias,
// title, then the company's phones, e-mails, faxes, mobiles, street, town, country. Descriptor
// books fill only the first nine.
namespace ListaExtRub {
inline constexpr int Telefoni = 0;
inline constexpr int EMail = 1;
inline constexpr int Fax = 2;
inline constexpr int Cellulari = 3;
inline constexpr int Via = 4;
inline constexpr int Localita = 5;
inline constexpr int Nazione = 6;
inline constexpr int Alias = 7;
inline constexpr int Titolo = 8;
inline constexpr int TelefoniSoc = 9;
inline constexpr int EMailSoc = 10;
inline constexpr int FaxSoc = 11;
inline constexpr int CellulariSoc = 12;
inline constexpr int ViaSoc = 13;
inline constexpr int LocalitaSoc = 14;
inline constexpr int NazioneSoc = 15;
inline constexpr int Count = 16;
} // namespace ListaExtRub
using TExtRubRecapiti = std::array<TArRecapito, ListaExtRub::Count>;

// A distribution list of a descriptor book: its name and the parts a search of it adds (the table
// named by the descriptor, the join and the filter condition; any may be empty).
struct TExtRubListaInfo {
    AnsiString Nome;
    AnsiString Tabella;
    AnsiString Join;
    AnsiString Filtro;
};

// One usable external book as the address-book tree shows it.
struct TExtRubInfo {
    int Index = 0;            // the book's entry in the window's TArExtRub
    AnsiString Nome;          // NomeRubrica, or the name of a pseudo book
    AnsiString File;          // the descriptor's file name, without its folder
    int Tipo = 0;             // 0 and 10 descriptor books, 1-4 and 5-8 pseudo books, 9 accounts
    bool HasConnection = false; // a descriptor book with a database connection
    std::vector<TExtRubListaInfo> Liste;
};

class ExtBookProvider {
public:
    virtual ~ExtBookProvider() = default;

    // Runs the search of book `book` of `books` for the tree node `node` (the node shown, which an
    // external book may give children); returns the number of rows found. `text` is trimmed and
    // bounded, `kind` within 0..6. Messages are shown with `owner`.
    [[nodiscard]] virtual int Search(TArExtRub* books, int book, const TContattiQuery& query, const AnsiString& text,
                                     int kind, QWidget* owner, QTreeWidgetItem* node) = 0;
    // The cells of row `row` (1-based) of the book's last search.
    [[nodiscard]] virtual TContattoCells Row(TArExtRub* books, int book, int row) = 0;
    // The recipient data of row `row` of the book's last search. `deliveryKind`: -2 phones, 1 fax,
    // 2 mobile, any other value e-mail.
    [[nodiscard]] virtual TRecapitoContatto Recipient(TArExtRub* books, int book, int row, int deliveryKind) = 0;

    // Row access on the book's last search: ExtRubGotoRow makes row `row` (1-based) current, the
    // others read the current row. Failures raise EOrvanto with the book's own text.
    [[nodiscard]] virtual AnsiString NomeRubrica(TArExtRub* books, int book) = 0;   // the book's name
    virtual void ExtRubGotoRow(TArExtRub* books, int book, int row) = 0;
    [[nodiscard]] virtual AnsiString ExtRubNome(TArExtRub* books, int book) = 0;
    // The key of the current row in its book (the descriptor's CampoIDMaster column), which a
    // recipient keeps as its Chiave; empty for books without one.
    [[nodiscard]] virtual AnsiString ExtRubIDMaster(TArExtRub* books, int book)
    {
        (void)books;
        (void)book;
        return {};
    }
    // The company name, trimmed (books of other mail programs; else empty).
    [[nodiscard]] virtual AnsiString ExtRubNomeSocieta(TArExtRub* books, int book) = 0;
    // Whether the company's addresses come first (books of other mail programs; else false).
    [[nodiscard]] virtual bool ExtRubUsaEmailDitta(TArExtRub* books, int book) = 0;
    // The group or list of the current contact (books of other mail programs; else empty).
    [[nodiscard]] virtual AnsiString ExtRubGroupName(TArExtRub* books, int book) = 0;
    // The sixteen lists of the current row; postal addresses on several lines when `multiLine`.
    [[nodiscard]] virtual TExtRubRecapiti ReadExtRubRecapiti(TArExtRub* books, int book, bool multiLine) = 0;

    // The external books of the user's book folder, in file order, for a window: the list the
    // other calls take (kept by the provider until CloseExtRubriche) and, in `usable`, the books
    // that opened (a descriptor whose connection failed was reported and is left out; pseudo books
    // are listed whatever their source). Null with nothing usable when there is no book.
    [[nodiscard]] virtual TArExtRub* OpenExtRubriche(std::vector<TExtRubInfo>& usable, QWidget* owner)
    {
        (void)owner;
        usable.clear();
        return nullptr;
    }
    // The same for the e-mail recipient picker: first, at index 0, the accounts book "Orvanto"
    // (Tipo 9: the system's own e-mail accounts, read when first shown), then the books above. A
    // provider that does not offer it gives the books above.
    [[nodiscard]] virtual TArExtRub* OpenExtRubricheConAccount(std::vector<TExtRubInfo>& usable, QWidget* owner)
    {
        return OpenExtRubriche(usable, owner);
    }
    // Closes the queries and connections of every book of the list and frees it.
    virtual void CloseExtRubriche(TArExtRub* books) noexcept { (void)books; }
};

// Registers the provider (observed, not owned; null removes it).
void SetExtBookProvider(ExtBookProvider* provider) noexcept;
[[nodiscard]] ExtBookProvider* GetExtBookProvider() noexcept;
