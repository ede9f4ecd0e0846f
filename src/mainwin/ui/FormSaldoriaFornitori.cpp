/*
 * Shows the suppliers in a one-column grid, with buttons to add, change or delete one. Ricarica
 * reads them into m_list and tells the grid how many rows there are; the grid then asks
 * OnGetRecord for each row's text. Row 0 is the header, so grid row n stands for m_list[n - 1]. An
 * accepted edit or a deletion ends in Ricarica, which keeps the list and the grid in step.
 */
#include "FormSaldoriaFornitori.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "BXVLStringGrid.h"
#include "FormEdSaldoriaFornitori.h"
#include "HourglassCursor.h"
#include "NamedControls.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int colNome = 1;
} // namespace

TFrmSaldoriaFornitori::TFrmSaldoriaFornitori(QWidget* AOwner, TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_conn(conn)
{
    setObjectName(QStringLiteral("FrmSaldoriaFornitori"));
    setWindowTitle(QStringLiteral("Fornitori"));

    grFornitori = new TBXVLStringGrid(this);
    grFornitori->setObjectName(QStringLiteral("grFornitori"));
    grFornitori->MultipleSelection = false;
    grFornitori->SetColCount(2);
    grFornitori->SetColWidths(0, 11);
    grFornitori->SetColWidths(colNome, 300);
    btNuovo = orv::ui::namedButton(this, "btNuovo", QStringLiteral("&Nuovo"));
    btVaria = orv::ui::namedButton(this, "btVaria", QStringLiteral("&Varia"));
    btElimina = orv::ui::namedButton(this, "btElimina", QStringLiteral("&Elimina"));
    btEsci = orv::ui::namedButton(this, "btEsci", QStringLiteral("E&sci"));
    btEsci->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grFornitori);
    layout->addLayout(orv::ui::buttonRow({btNuovo, btVaria, btElimina}, {btEsci}));
    resize(400, 320);

    grFornitori->OnGetRecord = [this](TBXVLStringGrid* grid, int row) {
        // Row 1 gives index 0. Row 0 would give -1, which becomes a huge unsigned number and fails
        // the range test below.
        const auto at = static_cast<std::size_t>(row - 1);
        if (at < m_list.size())
            grid->SetCells(colNome, row, m_list[at].Nome);
    };
    grFornitori->OnRowSelection = [run = orv::ui::guarded([this] { btVariaClick(); })](TBXVLStringGrid*) { run(); };
    connect(btNuovo, &QPushButton::clicked, this, orv::ui::guarded([this] { btNuovoClick(); }));
    connect(btVaria, &QPushButton::clicked, this, orv::ui::guarded([this] { btVariaClick(); }));
    connect(btElimina, &QPushButton::clicked, this, orv::ui::guarded([this] { btEliminaClick(); }));
    connect(btEsci, &QPushButton::clicked, this, &TFrmSaldoriaFornitori::reject);

    grFornitori->SetCells(colNome, 0, "Nome");
    grFornitori->KeepColumnsVisible();
    // Comes last because filling the grid needs OnGetRecord and the buttons to be in place.
    Ricarica(0);
}

void TFrmSaldoriaFornitori::Ricarica(std::int32_t id)
{
    HourglassCursor busy;
    const int position = LeggiFornitori(m_conn, m_list, id);
    const bool any = !m_list.empty();
    // With 5 suppliers, position 3 selects row 3 and position 0 falls back to row 1. An empty list
    // selects row 0.
    grFornitori->SetRecordCount(static_cast<int>(m_list.size()), any ? (position > 0 ? position : 1) : 0, false);
    btVaria->setEnabled(any);
    btElimina->setEnabled(any);
}

int TFrmSaldoriaFornitori::currentIndex() const
{
    const int index = grFornitori->Row() - 1;
    // The header row and an empty list both give -1, which callers must test before indexing
    // m_list.
    return index >= 0 && static_cast<std::size_t>(index) < m_list.size() ? index : -1;
}

void TFrmSaldoriaFornitori::openEditor(bool edit)
{
    // Stays 0 for a new supplier, which has no row yet.
    std::int32_t id = 0;
    if (edit) {
        const int index = currentIndex();
        if (index < 0)
            return;
        id = m_list[static_cast<std::size_t>(index)].ID;
    }
    TFrmEdSaldoriaFornitori editor(this,
                                   edit ? TFrmEdSaldoriaFornitori::TEditMode::Edit
                                        : TFrmEdSaldoriaFornitori::TEditMode::Insert,
                                   id, m_conn);
    // The reload goes to the supplier whose number is in id once the editor has closed. A value of
    // -1 after a dialog that was not accepted reloads too, but from the first row.
    if (editor.exec() == QDialog::Accepted)
        Ricarica(id);
    else if (id == -1)
        Ricarica(0);
}

void TFrmSaldoriaFornitori::btNuovoClick()
{
    openEditor(false);
}

void TFrmSaldoriaFornitori::btVariaClick()
{
    openEditor(true);
}

void TFrmSaldoriaFornitori::btEliminaClick()
{
    const int index = currentIndex();
    if (index < 0)
        return;
    // Refers into m_list, so it must not be used after Ricarica has filled that list again.
    const TArFornitoriEle& row = m_list[static_cast<std::size_t>(index)];
    if (AppMessageBox("Confermare eliminazione del fornitore \"" + row.Nome + "\"?", MsgBoxFlags::YesNo, this) !=
        MsgBoxAnswer::IDYES)
        return;
    orv::fornitori::Elimina(m_conn, row.ID);
    Ricarica(0);
}
