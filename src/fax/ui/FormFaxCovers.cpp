/*
 * Lists the fax covers in a grid and offers to create, edit, delete, design, duplicate and export
 * them. The grid holds no data of its own: it asks for rows from the vector that FillList reloads
 * from the database, and the button handlers find their cover through the selected row. Handlers
 * that change the list call FillList again, naming the cover to select. That reload replaces the
 * vector, so a pointer from current() must not be used after it.
 */
#include "FormFaxCovers.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "BXVLStringGrid.h"
#include "CoverDesigner.h"
#include "CoverList.h"
#include "FormEdFaxCovers.h"
#include "HourglassCursor.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "TextQt.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using orv::text::fromWin1252;
using orv::text::toWin1252;

namespace {

// Row 0 holds the headings, so the cover at index i is shown in row i + 1.
constexpr int colNome = 1;

} // namespace

TFrmFaxCovers::TFrmFaxCovers(QWidget* AOwner, TMySQLClient* conn) : QDialog(AOwner), m_conn(conn)
{
    setObjectName(QStringLiteral("FrmFaxCovers"));
    setWindowTitle(QStringLiteral("Copertine fax"));

    grCover = new TBXVLStringGrid(this);
    grCover->setObjectName(QStringLiteral("grCover"));
    grCover->MultipleSelection = false;
    grCover->SetRowSelect(true);
    grCover->SetColCount(2);
    grCover->SetColWidths(0, 11);
    grCover->SetColWidths(colNome, 300);
    grCover->SetCells(colNome, 0, "Nome");

    btNuovo = orv::ui::namedButton(this, "btNuovo", QStringLiteral("&Nuovo"));
    btVaria = orv::ui::namedButton(this, "btVaria", QStringLiteral("&Varia"));
    btElimina = orv::ui::namedButton(this, "btElimina", QStringLiteral("&Elimina"));
    btPersonalizza = orv::ui::namedButton(this, "btPersonalizza", QStringLiteral("&Personalizza"));
    btDuplica = orv::ui::namedButton(this, "btDuplica", QStringLiteral("&Duplica"));
    btEsporta = orv::ui::namedButton(this, "btEsporta", QStringLiteral("Esp&orta"));
    btEsci = orv::ui::namedButton(this, "btEsci", QStringLiteral("E&sci"));

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {btNuovo, btVaria, btElimina, btPersonalizza, btDuplica, btEsporta})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(btEsci);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(grCover, 1);
    layout->addLayout(buttons);
    resize(480, 320);

    m_exportFolder = QDir::homePath();

    // Row 1 reads m_covers[0]. For row 0 the subtraction gives -1, which becomes a huge unsigned
    // number and fails the bounds test, so the heading is left alone.
    grCover->OnGetRecord = [this](TBXVLStringGrid* grid, int row) {
        const auto at = static_cast<std::size_t>(row - 1);
        if (at < m_covers.size())
            grid->SetCells(colNome, row, m_covers[at].Nome);
    };
    // A double click or Enter on a row edits it, as "&Varia" does while it is enabled.
    grCover->OnRowSelection = [run = orv::ui::guarded([this] {
                                   if (btVaria->isEnabled())
                                       btVariaClick();
                               })](TBXVLStringGrid*) { run(); };
    connect(btNuovo, &QPushButton::clicked, this, orv::ui::guarded([this] { btNuovoClick(); }));
    connect(btVaria, &QPushButton::clicked, this, orv::ui::guarded([this] { btVariaClick(); }));
    connect(btElimina, &QPushButton::clicked, this, orv::ui::guarded([this] { btEliminaClick(); }));
    connect(btPersonalizza, &QPushButton::clicked, this, orv::ui::guarded([this] { btPersonalizzaClick(); }));
    connect(btDuplica, &QPushButton::clicked, this, orv::ui::guarded([this] { btDuplicaClick(); }));
    connect(btEsporta, &QPushButton::clicked, this, orv::ui::guarded([this] { btEsportaClick(); }));
    connect(btEsci, &QPushButton::clicked, this, &TFrmFaxCovers::accept);

    // Comes after OnGetRecord is set, since the grid takes the names of its rows from that
    // callback.
    FillList(-1);
    grCover->setFocus();
}

// Reloads the covers and selects the one with `selectID`, or the first if there is no such cover;
// callers pass -1 when they have none to name.
void TFrmFaxCovers::FillList(int selectID)
{
    {
        HourglassCursor busy;
        (void)orv::fax::ListCovers(m_conn, m_covers);
    }
    const int count = static_cast<int>(m_covers.size());
    const auto found = std::find_if(m_covers.begin(), m_covers.end(),
                                    [selectID](const orv::fax::TArCoversEle& c) { return c.ID == selectID; });
    const int row = found == m_covers.end() ? 0 : static_cast<int>(found - m_covers.begin());
    // With ids 4, 7 and 9 and `selectID` 7, the index is 1 and grid row 2 is selected. An empty
    // list passes row 0, as there is no record to select.
    grCover->SetRecordCount(count, count > 0 ? row + 1 : 0, false);
    const bool any = count > 0;
    for (QPushButton* b : {btVaria, btElimina, btDuplica, btEsporta})
        b->setEnabled(any);
    btPersonalizza->setEnabled(any && orv::fax::HasCoverDesigner());
}

// Null when the grid's row is the heading or lies beyond the list, as with no covers, so each
// caller tests it. The result points into m_covers.
const orv::fax::TArCoversEle* TFrmFaxCovers::current() const
{
    const int index = grCover->Row() - 1;
    return index >= 0 && static_cast<std::size_t>(index) < m_covers.size() ? &m_covers[static_cast<std::size_t>(index)]
                                                                           : nullptr;
}

int TFrmFaxCovers::CurrentID() const
{
    const auto* c = current();
    return c ? c->ID : -1;
}

void TFrmFaxCovers::btNuovoClick()
{
    // The dialog writes the new cover's id here when it saves, which lets FillList select the new
    // row. Declared before the dialog because the dialog keeps a reference to it.
    int id = -1;
    TFrmEdFaxCovers dialog(this, false, id, m_conn);
    if (dialog.exec() == QDialog::Accepted)
        FillList(id);
}

void TFrmFaxCovers::btVariaClick()
{
    const auto* c = current();
    if (!c)
        return;
    // A copy, because the dialog may set it to -1 and must not write into the list's own record.
    int id = c->ID;
    TFrmEdFaxCovers dialog(this, true, id, m_conn);
    // A cover another workstation deleted leaves the list too.
    if (dialog.exec() == QDialog::Accepted || id == -1)
        FillList(id);
}

void TFrmFaxCovers::btEliminaClick()
{
    const auto* c = current();
    if (!c)
        return;
    const AnsiString question = "Confermare eliminazione della copertina fax \"" + c->Nome + "\"?";
    if (AppMessageBox(question, MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    // If this throws, FillList is not reached and the list stays as shown.
    orv::fax::DeleteCover(m_conn, c->ID);
    FillList(-1);
}

// Designs the stored layout directly, without the name dialog, and saves it as soon as the
// designer returns true. The list shows only names, so it needs no reload.
void TFrmFaxCovers::btPersonalizzaClick()
{
    const auto* c = current();
    if (!c || !orv::fax::HasCoverDesigner())
        return;
    const int id = c->ID;
    orv::fax::TRprMetaFile layout;
    (void)orv::fax::LoadCoverLayout(m_conn, id, layout);
    if (orv::fax::RunCoverDesigner(this, c->Nome, layout))
        orv::fax::SaveCoverLayout(m_conn, id, layout);
}

void TFrmFaxCovers::btDuplicaClick()
{
    const auto* c = current();
    if (!c)
        return;
    int id = -1;
    TFrmEdFaxCovers dialog(this, false, id, m_conn);
    // Must come before exec: it turns the dialog for a new cover into one that copies the selected
    // cover's layout.
    dialog.SetDuplicateOf(c->ID, c->Nome);
    if (dialog.exec() == QDialog::Accepted)
        FillList(id);
}

void TFrmFaxCovers::btEsportaClick()
{
    const auto* c = current();
    if (!c)
        return;
    TBXSaveDialog dialog(this);
    dialog.Filter = QStringLiteral("Copertina fax (*.fcv)|*.fcv");
    dialog.DefaultExt = QStringLiteral("fcv");
    dialog.InitialDir = m_exportFolder;
    dialog.FileName = fromWin1252(orv::fax::CoverExportFileName(c->Nome));
    if (!dialog.Execute())
        return;
    // Set before writing, so the next export from this window starts here even if this one fails.
    m_exportFolder = QFileInfo(dialog.FileName).absolutePath();
    ExportTo(dialog.FileName);
}

// Reads the layout from the database again, so the file gets the cover as stored at this moment.
// Returns false without a message when no cover is selected, and with one when the file cannot be
// written.
bool TFrmFaxCovers::ExportTo(const QString& path)
{
    const auto* c = current();
    if (!c)
        return false;
    bool written = false;
    {
        HourglassCursor busy;
        orv::fax::TRprMetaFile layout;
        (void)orv::fax::LoadCoverLayout(m_conn, c->ID, layout);
        written = orv::fax::SaveCoverFile(path.toStdString(), layout);
    }
    if (!written)
        AppMessageBox("Impossibile salvare la copertina fax \"" + c->Nome + "\" in " + toWin1252(path),
                      MsgBoxFlags::Error, this);
    return written;
}

void TFaxCoversService::OpenFaxCovers(QWidget* owner)
{
    // The window loads its list while being constructed, so a failure to read the covers occurs
    // before exec shows anything.
    TFrmFaxCovers covers(owner, SharedMySQLClient());
    covers.exec();
}
