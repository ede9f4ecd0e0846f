#pragma once

// The contact routines of the shared address books behind every contact grid and recipient list:
// the search that gives a grid its contacts, the texts of grid rows (a page at a time or one row),
// and the delivery address, name block and postal address a recipient entry carries. A book index
// of -1 means the database; 0 or more an external book (ExtBookProvider).

#include "ExtBookProvider.h"
#include "Recapiti.h"
#include "VLArrays.h"

#include <cstdint>
#include <string_view>
#include <vector>

class QTreeWidgetItem;
class QWidget;
class TMySQLClient;
struct TArExtRub;

// The longest search text used; the columns searched are no wider.
inline constexpr std::size_t MaxTestoRicerca = 255;

// The outcome of a search: the rows of the grid and the row to select (1-based, 1 when the
// contact asked for is not among them).
struct TContattiRicerca {
    int RecordCount = 0;
    int SelectRow = 1;
};

// The statement of a database search: the caller's parts, with the condition of the search kind
// when `text` (trimmed, at most MaxTestoRicerca characters) is not empty.
[[nodiscard]] AnsiString ContattiSearchSql(const TContattiQuery& query, std::string_view text, int kind);

// Searches book `bookIndex`: for the database the IDs found go to `ids` in grid order (a name search
// keeps a person linked to a company only when the company was found too or the person's own name
// matches); for an external book `ids` is emptied and the provider counts the rows.
[[nodiscard]] TContattiRicerca CercaContatti(TMySQLClient* conn, int bookIndex, TArExtRub* books,
                                             const TContattiQuery& query, std::string_view text, int kind,
                                             int selectId, TVLArrayInteger& ids, QWidget* owner = nullptr,
                                             QTreeWidgetItem* node = nullptr);

// The cells of rows first..last (1-based) of a database grid, read with one statement, one entry
// per row; empty unless 1 <= first <= last <= ids.size(). A contact gone meanwhile gives
// TContattoCells::deleted().
[[nodiscard]] std::vector<TContattoCells> LoadContattiPage(TMySQLClient* conn, const TVLArrayInteger& ids, int first,
                                                           int last);

// The cells of one row of any book. A database row reads its phone cell from every phone-like kind
// (office, fax, mobile, home, pager). A row outside the list gives empty cells.
[[nodiscard]] TContattoCells LoadContattoRow(TMySQLClient* conn, int bookIndex, TArExtRub* books, int row,
                                             const TVLArrayInteger& ids);

// The addresses of kind `kind` on side `side` (LatoProprio, LatoSocieta) of a contact that are the
// default ('1'), with `automatic` also the automatic ones ('2'), defaults first, in entry order.
// `all` gets them; when there is none it holds one empty text and the result is empty.
[[nodiscard]] AnsiString FirstRecapito(TMySQLClient* conn, std::int32_t contact, char side, int kind, bool automatic,
                                       TVLArrayString& all);

// What a recipient entry for `contact` (a Contatti.ID; a row number of an external book) carries,
// for delivery kind `kind` (a Recapiti.Tipo code for the database). `companyFirst` is the contact's
// UsaEmailDitta: the company's address, name block and postal address come first, the person's
// own address when the company has none.
[[nodiscard]] TRecapitoContatto GetRecapitoContatto(TMySQLClient* conn, int bookIndex, TArExtRub* books,
                                                    std::int32_t contact, bool companyFirst, int kind,
                                                    bool automatic);
