/*
 * Shows already split CSV records in a read-through grid, without changing them. The constructor
 * builds the columns from the titles and keeps the records, from which OnGetRecord fills a row
 * when the grid asks for it. CellText makes line breaks visible on the way into a cell.
 */
#include "FormDlRubImportCSVPreview.h"

#include "BXVLStringGrid.h"
#include "NamedControls.h"

#include <QPushButton>
#include <QVBoxLayout>

TFrmDlRubImportCSVPreview::TFrmDlRubImportCSVPreview(QWidget* AOwner, std::vector<AnsiString> titles,
                                                     std::vector<std::vector<AnsiString>> records)
    : TFrmGenericDialog(AOwner), m_records(std::move(records))
{
    setObjectName(QStringLiteral("FrmDlRubImportCSVPreview"));
    setWindowTitle(QStringLiteral("Anteprima importazione contatti da file CSV"));

    grAnteprima = new TBXVLStringGrid(this);
    grAnteprima->setObjectName(QStringLiteral("grAnteprima"));
    grAnteprima->MultipleSelection = false;
    const int cols = static_cast<int>(titles.size());
    grAnteprima->SetColCount(cols + 1);
    grAnteprima->SetColWidths(0, 12);
    // Grid column 0 is the narrow leading one, so title 0 goes to column 1 and title c to column c
    // + 1.
    for (int c = 0; c < cols; ++c) {
        grAnteprima->SetColWidths(c + 1, 100);
        grAnteprima->SetCells(c + 1, 0, std::string_view(titles[static_cast<std::size_t>(c)]));
    }
    btEsci = orv::ui::namedButton(this, "btEsci", QStringLiteral("E&sci"));
    btEsci->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grAnteprima, 1);
    layout->addLayout(orv::ui::buttonRow({}, {btEsci}));
    orv::ui::tabOrder({grAnteprima, btEsci});
    resize(640, 420);

    // The titles are gone once the constructor ends, so their count is captured by value; the
    // records are reached through the member.
    grAnteprima->OnGetRecord = [this, cols](TBXVLStringGrid* grid, int row) {
        const auto at = static_cast<std::size_t>(row - 1);
        if (at >= m_records.size())
            return;
        const auto& fields = m_records[at];
        // The shorter of title count and record length decides: with five titles and a record of
        // three fields, columns 1 to 3 are set, and fields beyond the last title are not shown.
        for (int c = 0; c < cols && static_cast<std::size_t>(c) < fields.size(); ++c)
            grid->SetCells(c + 1, row, std::string_view(CellText(fields[static_cast<std::size_t>(c)])));
    };
    // There is nothing to confirm in a preview, so leaving always counts as a rejection.
    connect(btEsci, &QPushButton::clicked, this, &TFrmDlRubImportCSVPreview::reject);
    grAnteprima->SetRecordCount(static_cast<int>(m_records.size()), m_records.empty() ? 0 : 1, true);
    grAnteprima->setFocus();
}

// Replaces each CR and LF with a visible escape and copies other bytes unchanged: the four bytes
// a, CR, LF, b become "a \r\n b", with literal backslashes.
AnsiString TFrmDlRubImportCSVPreview::CellText(const AnsiString& value)
{
    AnsiString out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\r')
            out += " \\r";
        else if (c == '\n')
            out += "\\n ";
        else
            out += c;
    }
    return out;
}

void TFrmDlRubImportCSVPreview::showEvent(QShowEvent* event)
{
    TFrmGenericDialog::showEvent(event);
    // Only the first showing fixes the minimum. Without the flag, showing the window again after
    // it was enlarged would make the larger size the new minimum.
    if (!m_sized) {
        m_sized = true;
        setMinimumSize(size());
    }
}
