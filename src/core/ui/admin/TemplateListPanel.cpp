/*
 * Keeps an in-memory list of templates of one kind and shows it in a grid with command buttons.
 * The grid asks for its texts through OnGetRecord, which reads m_templates, so the list has to be
 * changed before the grid is refreshed. A command that goes through calls markChanged, which sets
 * the flag and emits the signal, and then Refresh, which sets the record count, the current row
 * and the button states. Grid rows count from 1 and list indices from 0, so the code converts at
 * each crossing.
 */
#include "TemplateListPanel.h"

#include "AppMessageBox.h"
#include "BXVLStringGrid.h"
#include "FormEdTemplate.h"
#include "ListGridKeys.h"
#include "NamedControls.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using TemplateEditMode = orv::templates::TEditMode;
using orv::templates::TListMode;

// The part of the control names that tells the kind.
const char* kindSuffix(int kind)
{
    switch (kind) {
    case TemplateNewMsg:
        return "NewMsg";
    case TemplateReply:
        return "Risposta";
    case TemplateForward:
        return "Inoltro";
    // An unlisted kind adds nothing to the name: its first button would be "btTemplateNuovo".
    default:
        return "";
    }
}

QPushButton* panelButton(QWidget* parent, int kind, const char* what, const QString& caption)
{
    const std::string name = std::string("btTemplate") + kindSuffix(kind) + what;
    return orv::ui::namedButton(parent, name.c_str(), caption);
}

} // namespace

bool DeleteTemplateRows(TArEMailTemplate& Templates, TBXVLStringGrid* grid, int& RowToShow, QWidget* Owner,
                        TListMode mode)
{
    const TVLArrayInteger rows = grid->GetSelectedRows();
    // Set before the first return, so the caller's variable has a value even when nothing is
    // deleted. The grid's row becomes a list index: row 3 gives 2, and btEliminaClick adds the 1
    // back.
    RowToShow = grid->RowToFocusAfterDelete(rows) - 1;
    if (rows.empty())
        return false;
    // The plan is made from the count and the selected rows before anything is removed; a refusal
    // ends the call without asking the question.
    const orv::templates::TDeletePlan plan = orv::templates::PlanTemplateDelete(Templates.size(), rows, mode);
    if (!plan.refusal.empty()) {
        AppMessageBox(plan.refusal, MsgBoxFlags::Error, Owner);
        return false;
    }
    if (AppMessageBox(plan.question, MsgBoxFlags::YesNo, Owner) != MsgBoxAnswer::IDYES)
        return false;
    // The grid is not touched here, so the caller has to refresh it after a true result.
    orv::templates::RemoveTemplateRows(Templates, rows, mode);
    return true;
}

TTemplateListPanel::TTemplateListPanel(QWidget* parent, int TipoTemplate, TListMode mode)
    : QWidget(parent), m_kind(TipoTemplate), m_mode(mode)
{
    setObjectName(QStringLiteral("TemplateListPanel") + QString::fromLatin1(kindSuffix(TipoTemplate)));
    grid = new TBXVLStringGrid(this);
    grid->setObjectName(QStringLiteral("grTemplate") + QString::fromLatin1(kindSuffix(TipoTemplate)));
    grid->SetColCount(2);
    grid->SetColWidths(0, 16);
    grid->SetColWidths(1, 460);
    grid->KeepColumnsVisible();
    grid->SetDefaultRowHeight(18);
    grid->SetRowSelect(true);
    btNuovo = panelButton(this, TipoTemplate, "Nuovo", QStringLiteral("&Nuovo"));
    btVaria = panelButton(this, TipoTemplate, "Varia", QStringLiteral("&Varia"));
    btElimina = panelButton(this, TipoTemplate, "Elimina", QStringLiteral("&Elimina"));
    if (mode == TListMode::Account)
        btPredefinito = panelButton(this, TipoTemplate, "Predefinito", QStringLiteral("Imposta come prede&finito"));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btNuovo);
    buttons->addWidget(btVaria);
    buttons->addWidget(btElimina);
    if (btPredefinito)
        buttons->addWidget(btPredefinito);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid, 1);
    layout->addLayout(buttons);

    grid->OnGetRecord = [this](TBXVLStringGrid* g, int row) {
        // Row 0 gives -1, which as an unsigned number is larger than any list, so the one
        // comparison below turns away both row 0 and rows past the end.
        const auto at = static_cast<std::size_t>(row - 1);
        if (at < m_templates.size())
            g->SetCells(1, row, orv::templates::TemplateRowText(m_templates[at], m_kind, m_mode));
    };
    grid->OnRowSelection = [this](TBXVLStringGrid*) { btVariaClick(); };
    // The key callback does not pass through the button, so it checks the enabled state itself.
    m_keys = new TListGridKeys(grid, [this] {
        if (btElimina->isEnabled())
            btEliminaClick();
    });
    connect(btNuovo, &QPushButton::clicked, this, &TTemplateListPanel::btNuovoClick);
    connect(btVaria, &QPushButton::clicked, this, &TTemplateListPanel::btVariaClick);
    connect(btElimina, &QPushButton::clicked, this, &TTemplateListPanel::btEliminaClick);
    if (btPredefinito)
        connect(btPredefinito, &QPushButton::clicked, this, &TTemplateListPanel::btPredefinitoClick);
    // Comes last because it needs the buttons and the grid's callbacks in place; with the list
    // still empty it sets the first button states.
    Refresh(1);
}

void TTemplateListPanel::SetTemplates(TArEMailTemplate templates)
{
    // A new list counts as unchanged, and templatesChanged is not emitted for it.
    m_templates = std::move(templates);
    m_changed = false;
    Refresh(1);
}

void TTemplateListPanel::SetDialogDefaultButton(QPushButton* button)
{
    m_keys->SetDialogDefaultButton(button);
}

int TTemplateListPanel::currentIndex() const
{
    const int index = grid->Row() - 1;
    // An empty list or row 0 gives -1, so callers can test for a negative index.
    return index >= 0 && static_cast<std::size_t>(index) < m_templates.size() ? index : -1;
}

void TTemplateListPanel::Refresh(int row)
{
    const int count = static_cast<int>(m_templates.size());
    // The empty list is handled apart because std::clamp needs its lower bound not above the upper
    // one. With 3 templates, row 5 becomes 3 and row 0 becomes 1.
    grid->SetRecordCount(count, count > 0 ? std::clamp(row, 1, count) : 0, true);
    const orv::templates::TListButtons enabled = orv::templates::TemplateListButtons(m_templates.size(), m_mode);
    btVaria->setEnabled(enabled.varia);
    btElimina->setEnabled(enabled.elimina);
    if (btPredefinito)
        btPredefinito->setEnabled(enabled.predefinito);
}

// Callers run this before Refresh, so a directly connected slot runs while the grid is not yet
// refreshed.
void TTemplateListPanel::markChanged()
{
    m_changed = true;
    emit templatesChanged();
}

void TTemplateListPanel::openEditor(TemplateEditMode mode)
{
    int index = mode == TemplateEditMode::Edit ? currentIndex() : -1;
    // Only an edit needs a current template; an insert goes on with index -1.
    if (mode == TemplateEditMode::Edit && index < 0)
        return;
    TFrmEdTemplate editor(this, mode, index, m_templates, m_kind);
    if (editor.exec() != QDialog::Accepted)
        return;
    markChanged();
    Refresh(index + 1);
}

void TTemplateListPanel::btNuovoClick()
{
    openEditor(TemplateEditMode::Insert);
}

void TTemplateListPanel::btVariaClick()
{
    // The grid's OnRowSelection calls this directly, without the button, so a disabled button has
    // to be respected here.
    if (btVaria->isEnabled())
        openEditor(TemplateEditMode::Edit);
}

void TTemplateListPanel::btEliminaClick()
{
    int rowToShow = 0;
    if (!DeleteTemplateRows(m_templates, grid, rowToShow, this, m_mode))
        return;
    markChanged();
    Refresh(rowToShow + 1);
}

void TTemplateListPanel::btPredefinitoClick()
{
    const int index = currentIndex();
    if (!orv::templates::SetDefaultTemplate(m_templates, index))
        return;
    markChanged();
    Refresh(index + 1);
}
