#pragma once

// External address books (descriptor files and the books of other programs) as the contact grid,
// the pickers and the editors reach them: a book index of 0 or more addresses an entry of the
// window's TArExtRub list, -1 the shared database. The external-book code registers its provider at
// start; without one, external books find nothing and give empty rows.

#include "Recapiti.h"
#include "VLArrays.h"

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
};

// Registers the provider (observed, not owned; null removes it).
void SetExtBookProvider(ExtBookProvider* provider) noexcept;
[[nodiscard]] ExtBookProvider* GetExtBookProvider() noexcept;
