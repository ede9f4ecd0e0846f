/*
 * Edits the terminal list in memory and writes it back only on confirmation. The constructor
 * unpacks the list text into m_list and reads the matching spooler computers into m_spoolers;
 * element i of both belongs to grid row i + 1. Insert, edit and delete work on these two arrays
 * and set m_changed. ConfirmChanges then saves the computers and packs the new text, which
 * runTerminalsEntry passes back to the exchange with the server.
 */
#include "FormTerminali.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "BXVLStringGrid.h"
#include "HourglassCursor.h"
#include "FormEdTerminali.h"
#include "MySqlLayer.h"
#include "NamedControls.h"

#include <tuple>
#include "TextQt.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

using TerminalEditMode = orv::terminals::TEditMode;

// Grid positions: the fixed column, then code, description and spooler computer.
constexpr int colCodice = 1;
constexpr int colDescr = 2;
constexpr int colComputer = 3;


} // namespace

TFrmTerminali::TFrmTerminali(QWidget* AOwner, const AnsiString& ListText, TMySQLClient* conn)
    : QDialog(AOwner), m_conn(conn), m_listText(ListText)
{
    setObjectName(QStringLiteral("FrmTerminali"));
    setWindowTitle(QStringLiteral("Terminali"));

    grTerm = new TBXVLStringGrid(this);
    grTerm->setObjectName(QStringLiteral("grTerm"));
    grTerm->MultipleSelection = false;
    grTerm->SetColCount(4);
    grTerm->SetColWidths(0, 11);
    grTerm->SetColWidths(colCodice, 90);
    grTerm->SetColWidths(colDescr, 300);
    grTerm->SetColWidths(colComputer, 200);
    btNuovo = orv::ui::namedButton(this, "btNuovo", QStringLiteral("&Nuovo"));
    btVaria = orv::ui::namedButton(this, "btVaria", QStringLiteral("&Varia"));
    btElimina = orv::ui::namedButton(this, "btElimina", QStringLiteral("&Elimina"));
    // OK is the default; Enter on the grid still opens the row, since the grid takes that key.
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    auto* buttons = orv::ui::buttonRow({btNuovo, btVaria, btElimina}, {btOK, btAnnulla});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grTerm);
    layout->addLayout(buttons);
    resize(640, 360);

    // Supplies the cells of a row from the arrays. For row 0 the subtraction wraps to a huge
    // unsigned value, so the bounds check also leaves the header alone.
    grTerm->OnGetRecord = [this](TBXVLStringGrid* grid, int row) {
        const auto at = static_cast<std::size_t>(row - 1);
        if (at >= m_list.size())
            return;
        grid->SetCells(colCodice, row, orv::terminals::codeText(m_list[at]));
        grid->SetCells(colDescr, row, m_list[at].descrizione());
        grid->SetCells(colComputer, row, m_spoolers[at]);
    };
    grTerm->OnRowSelection = [run = orv::ui::guarded([this] { btVariaClick(); })](TBXVLStringGrid*) { run(); };
    connect(btNuovo, &QPushButton::clicked, this, orv::ui::guarded([this] { btNuovoClick(); }));
    connect(btVaria, &QPushButton::clicked, this, orv::ui::guarded([this] { btVariaClick(); }));
    connect(btElimina, &QPushButton::clicked, this, orv::ui::guarded([this] { btEliminaClick(); }));
    // The window closes only when ConfirmChanges returns true; answering no to its question leaves
    // it open with the edits intact.
    connect(btOK, &QPushButton::clicked, this, [this] {
        if (orv::ui::runGuarded([this] { return ConfirmChanges(); }))
            accept();
    });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmTerminali::reject);

    // On invalid text m_listText is emptied along with the list, because OK without changes hands
    // that text back as it stands.
    if (!UnpackTerminalList(m_listText, m_list)) {
        m_list.clear();
        m_listText.clear();
        AppMessageBox("Lista dei terminali non valida: verrà ora svuotata.", MsgBoxFlags::Warning, AOwner);
    } else {
        HourglassCursor busy;
        m_spoolers = orv::terminals::LeggiComputerSpooler(m_conn, m_list);
    }
    // The grid callback checks its index against m_list only, so m_spoolers must have the same
    // length, also after the invalid-text branch.
    m_spoolers.resize(m_list.size());
    grTerm->SetCells(colCodice, 0, "Codice");
    grTerm->SetCells(colDescr, 0, "Descrizione");
    grTerm->SetCells(colComputer, 0, "Nome computer spooler");
    grTerm->KeepColumnsVisible();
    RiempiGriglia(0);
}

// Turns the grid row into a list index: row 1 gives 0, while the header row or an empty list gives
// -1.
int TFrmTerminali::currentIndex() const
{
    const int index = grTerm->Row() - 1;
    return index >= 0 && static_cast<std::size_t>(index) < m_list.size() ? index : -1;
}

void TFrmTerminali::RiempiGriglia(int currentIndex)
{
    const bool any = !m_list.empty();
    const int count = static_cast<int>(m_list.size());
    // After deleting index 2 of three terminals, count is 2, the clamp gives 1 and row 2 becomes
    // current. The test on `any` is needed because std::clamp is undefined when its upper bound,
    // here -1, lies below the lower one.
    grTerm->SetRecordCount(count, any ? std::clamp(currentIndex, 0, count - 1) + 1 : 0, false);
    btVaria->setEnabled(any);
    btElimina->setEnabled(any);
}

void TFrmTerminali::openEditor(TerminalEditMode mode)
{
    // Not const, because the editor receives it and its value afterwards selects the row to show.
    // An insert starts from -1.
    int index = mode == TerminalEditMode::Edit ? currentIndex() : -1;
    if (mode == TerminalEditMode::Edit && index < 0)
        return;
    TFrmEdTerminali editor(this, mode, m_spoolers, m_list, index);
    if (editor.exec() != QDialog::Accepted)
        return;
    m_changed = true;
    RiempiGriglia(index);
}

void TFrmTerminali::btNuovoClick()
{
    openEditor(TerminalEditMode::Insert);
}

void TFrmTerminali::btVariaClick()
{
    openEditor(TerminalEditMode::Edit);
}

void TFrmTerminali::btEliminaClick()
{
    const int index = currentIndex();
    if (index < 0)
        return;
    const AnsiString question = "Confermare eliminazione del terminale \"" +
                                m_list[static_cast<std::size_t>(index)].descrizione() + "\"?";
    if (AppMessageBox(question, MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    // Takes the row out of both arrays, which keeps each terminal next to its own computer.
    orv::terminals::DeleteTerminalRow(m_list, m_spoolers, index);
    m_changed = true;
    // The same index now means the terminal that followed, or is clamped to the last one.
    RiempiGriglia(index);
}

bool TFrmTerminali::ConfirmChanges()
{
    if (!m_changed)
        return true;
    if (AppMessageBox("Confermare le modifiche?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return false;
    HourglassCursor busy;
    // The database comes first: if saving throws, m_listText still holds the previous text and
    // m_changed stays set, so OK can be tried again.
    orv::terminals::SalvaComputerSpooler(m_conn, m_list, m_spoolers);
    m_listText = PackTerminalList(m_list);
    return true;
}

void TFrmTerminali::reject()
{
    if (m_changed && AppMessageBox("Annullare le modifiche?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    // The base class must be named here, as a plain reject() would call this override again.
    QDialog::reject();
}

namespace orv::ui {

void runTerminalsEntry(TSrvConnection& connection, QWidget* owner)
{
    orv::terminals::runTerminalsEntry(connection, [owner](AnsiString& listText) {
        TFrmTerminali form(owner, listText, SharedMySQLClient());
        if (form.exec() != QDialog::Accepted)
            return false;
        // Copied out while the form still exists, since ListText() returns a reference to its
        // member. After a cancel listText is left untouched.
        listText = form.ListText();
        return true;
    });
}

} // namespace orv::ui
