#include "ContattiGrid.h"

#include "qt/TextQt.h"

#include <QAbstractButton>
#include <QApplication>

#include <array>

namespace {

struct Column {
    int id;
    const char16_t* title;
    int width;
};

constexpr std::array<Column, 8> columns{{
    {ContattiCol::Gruppo, u"Gruppo", 66},
    {ContattiCol::Nome, u"Nome", 160},
    {ContattiCol::Indirizzo, u"Indirizzo", 120},
    {ContattiCol::Telefoni, u"Telefoni", 130},
    {ContattiCol::EMail, u"E-mail", 130},
    {ContattiCol::Fax, u"Fax", 130},
    {ContattiCol::Cellulare, u"Cellulare", 130},
    {ContattiCol::Alias, u"Alias", 130},
}};

} // namespace

void SetupContattiGrid(TBXVLStringGrid* grid)
{
    grid->SetColCount(ContattiCol::Count);
    grid->ColIDs.assign(ContattiCol::Count, 0);
    grid->SetColWidths(0, 12);
    const QFontMetrics metrics(grid->font());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int col = static_cast<int>(i) + 1;
        const QString title = QString::fromUtf16(columns[i].title);
        grid->ColIDs[static_cast<std::size_t>(col)] = columns[i].id;
        // The design width is the least: a title never shows cut, whatever the font and scale.
        grid->SetColWidths(col, std::max(columns[i].width, metrics.horizontalAdvance(title) + 16));
        grid->SetCells(col, 0, title);
    }
    grid->SetDefaultRowHeight(std::max(17, grid->fontMetrics().height() + 2));
    grid->SetColMoving(true);
}

void WriteContattoCells(TBXVLStringGrid* grid, int row, const TContattoCells& cells)
{
    for (int id = ContattiCol::Gruppo; id < ContattiCol::Count; ++id)
        grid->SetCellID(id, row, cells[id]);
}

void RefreshGrigliaContatti(TMySQLClient* conn, int bookIndex, TArExtRub* books, const TContattiQuery& query,
                            std::string_view text, int kind, TVLArrayInteger& ids, TBXVLStringGrid* grid, int selectId,
                            QAbstractButton* button, QWidget* owner, QTreeWidgetItem* node)
{
    const TContattiRicerca found = CercaContatti(conn, bookIndex, books, query, text, kind, selectId, ids, owner, node);
    grid->SetRecordCount(found.RecordCount, found.SelectRow, true);
    if (button)
        button->setEnabled(found.RecordCount >= 1);
}

void CaricaPaginaContatti(TMySQLClient* conn, int first, int last, const TVLArrayInteger& ids, TBXVLStringGrid* grid)
{
    const auto page = LoadContattiPage(conn, ids, first, last);
    for (std::size_t i = 0; i < page.size(); ++i)
        WriteContattoCells(grid, first + static_cast<int>(i), page[i]);
}

void CaricaRigaContatto(TMySQLClient* conn, int bookIndex, TArExtRub* books, int row, TBXVLStringGrid* grid,
                        const TVLArrayInteger& ids)
{
    WriteContattoCells(grid, row, LoadContattoRow(conn, bookIndex, books, row, ids));
}

TContattiGrid::TContattiGrid(TMySQLClient* conn, QWidget* parent) : TBXVLStringGrid(parent), m_conn(conn)
{
    SetupContattiGrid(this);
    OnGetRecord = [this](TBXVLStringGrid* grid, int row) {
        CaricaRigaContatto(m_conn, m_bookIndex, m_books, row, grid, m_ids);
    };
}

int TContattiGrid::Search(int bookIndex, TArExtRub* books, const TContattiQuery& query, std::string_view text,
                          int kind, int selectId, QAbstractButton* button, QTreeWidgetItem* node)
{
    m_bookIndex = bookIndex;
    m_books = books;
    // A database book is filled a page per statement; an external one row by row.
    if (bookIndex < 0)
        OnLoadPage = [this](TBXVLStringGrid* grid, int first, int last) {
            CaricaPaginaContatti(m_conn, first, last, m_ids, grid);
        };
    else
        OnLoadPage = nullptr;
    RefreshGrigliaContatti(m_conn, bookIndex, books, query, text, kind, m_ids, this, selectId, button, window(), node);
    return RecordCount();
}

std::int32_t TContattiGrid::ContattoID(int row) const
{
    if (m_bookIndex >= 0 || row < 1 || static_cast<std::size_t>(row) > m_ids.size())
        return -1;
    return m_ids[static_cast<std::size_t>(row - 1)];
}
