#pragma once

// The contact grid of the address-book window, the company picker and the small pickers: eight
// columns by identifier (group, name, postal address, phones, e-mails, faxes, mobiles, alias), the
// search that gives it its rows, and the fillers of its rows, a page or a row at a time.

#include "BXVLStringGrid.h"
#include "ContattiStore.h"

class QAbstractButton;
class QTreeWidgetItem;
class TMySQLClient;
struct TArExtRub;

// Gives a grid the contact columns: a fixed column, the eight titles and design widths, their
// identifiers, row height 17. Columns can be moved.
void SetupContattiGrid(TBXVLStringGrid* grid);

// Runs the search of book `bookIndex` (-1 the database) for the node shown and gives the grid its
// rows, selecting the row of contact `selectId` (else the first); `button` (may be null) is enabled
// when there is a row. `ids` receives the contact IDs in grid order.
void RefreshGrigliaContatti(TMySQLClient* conn, int bookIndex, TArExtRub* books, const TContattiQuery& query,
                            std::string_view text, int kind, TVLArrayInteger& ids, TBXVLStringGrid* grid, int selectId,
                            QAbstractButton* button, QWidget* owner, QTreeWidgetItem* node);

// Fills rows first..last (1-based) of a database contact grid.
void CaricaPaginaContatti(TMySQLClient* conn, int first, int last, const TVLArrayInteger& ids, TBXVLStringGrid* grid);
// Fills one row of a contact grid of any book.
void CaricaRigaContatto(TMySQLClient* conn, int bookIndex, TArExtRub* books, int row, TBXVLStringGrid* grid,
                        const TVLArrayInteger& ids);
// Writes the cells of one row by column identifier.
void WriteContattoCells(TBXVLStringGrid* grid, int row, const TContattoCells& cells);

// A contact grid that keeps its own search: the book, the IDs of the rows, and the fillers bound
// to the grid's page and row events (pages for the database, rows for an external book).
class TContattiGrid : public TBXVLStringGrid {
    Q_OBJECT
public:
    explicit TContattiGrid(TMySQLClient* conn, QWidget* parent = nullptr);

    // Searches book `bookIndex` (-1 the database; `books` holds the external ones) and shows what
    // was found. Returns the number of rows.
    int Search(int bookIndex, TArExtRub* books, const TContattiQuery& query, std::string_view text, int kind,
               int selectId = -1, QAbstractButton* button = nullptr, QTreeWidgetItem* node = nullptr);

    // The contact ID of a row of a database search; -1 outside it or for an external book.
    [[nodiscard]] std::int32_t ContattoID(int row) const;
    [[nodiscard]] const TVLArrayInteger& ContattiIDs() const noexcept { return m_ids; }
    [[nodiscard]] int BookIndex() const noexcept { return m_bookIndex; }

private:
    TMySQLClient* m_conn;
    TVLArrayInteger m_ids;
    int m_bookIndex = -1;
    TArExtRub* m_books = nullptr;
};
