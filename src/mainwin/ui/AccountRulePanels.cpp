/*
 * Shows one account's routing rules or automatic replies in a grid and lets the user edit them in
 * memory. The list type given to the constructor decides whether m_edit or m_replies is at work,
 * and the account's kind decides the columns. The owner sets the account and the rules; the
 * buttons and grid keys then reach the click handlers, which pass the list to the shared editing
 * functions, mark the panel changed and refresh the grid. For routing rules m_full keeps the
 * complete list and m_edit the editable part, and the two are joined only when the merged list is
 * asked for.
 */
#include "AccountRulePanels.h"

#include "Accounts.h"
#include "AppExceptionHandler.h"
#include "BXVLStringGrid.h"
#include "Folders.h"
#include "ListGridKeys.h"
#include "NamedControls.h"
#include "RoutingRuleGrids.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace {

struct TColumn {
    const char* title;
    int width;
};

// A kind other than fax or SMS gets the e-mail columns. The narrow fixed column is not part of the
// result, so entry 0 belongs in grid column 1.
std::vector<TColumn> columnsOf(TAccountRuleList list, char kind)
{
    if (list == TAccountRuleList::Routing) {
        if (kind == AccountKindFax)
            return {{"Mittente fax", 145}, {"Cartella di instradamento", 166}, {"Stampa", 50}, {"Nome stampante", 135}};
        if (kind == AccountKindSMS)
            return {{"Mittente SMS", 145}, {"Contenuto SMS", 135}, {"Cartella di instradamento", 166}};
        return {{"Mittente messaggio", 145}, {"Oggetto messaggio", 135}, {"Cartella di instradamento", 166}};
    }
    if (kind == AccountKindFax)
        return {{"Abilita", 45},
                {"Mittente messaggio", 120},
                {"Inoltra a", 120},
                {"Msg. separati per ogni destinatario", 60},
                {"Account e-mail mittente", 150}};
    if (kind == AccountKindSMS)
        return {{"Abilita", 45},
                {"Tipo", 60},
                {"Mittente messaggio", 100},
                {"Contenuto messaggio", 100},
                {"Testo risposta", 100},
                {"Inoltra a", 100},
                {"Msg. separati per ogni destinatario", 60},
                {"Account e-mail mittente", 120}};
    return {{"Abilita", 45},
            {"Tipo", 60},
            {"Mittente messaggio", 100},
            {"Oggetto messaggio", 100},
            {"Oggetto risposta", 100},
            {"Testo risposta", 100},
            {"Inoltra a", 100},
            {"Msg. separati per ogni destinatario", 60}};
}

QPushButton* panelButton(QWidget* parent, const char* prefix, const char* what, const QString& caption)
{
    const std::string name = std::string(prefix) + what;
    return orv::ui::namedButton(parent, name.c_str(), caption);
}

} // namespace

void SetRuleGridColumns(TBXVLStringGrid* grid, TAccountRuleList list, char kind)
{
    const std::vector<TColumn> columns = columnsOf(list, kind);
    // One column more than there are titles, for the fixed column 0: the three routing titles of
    // an SMS line give four columns, with "Mittente SMS" in column 1.
    grid->SetColCount(static_cast<int>(columns.size()) + 1);
    grid->SetColWidths(0, 11);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int col = static_cast<int>(i) + 1;
        grid->SetColWidths(col, columns[i].width);
        grid->SetCells(col, 0, columns[i].title);
    }
    grid->KeepColumnsVisible();
}

TAccountRulesPanel::TAccountRulesPanel(QWidget* parent, TAccountRuleList list, char kind, TMySQLClient* conn)
    : QWidget(parent), m_list(list), m_kind(kind), m_conn(conn)
{
    const bool routing = list == TAccountRuleList::Routing;
    const char* prefix = routing ? "btInstrada" : "btAutoResp";
    setObjectName(routing ? QStringLiteral("pnInstrada") : QStringLiteral("pnAutoResp"));
    grid = new TBXVLStringGrid(this);
    grid->setObjectName(routing ? QStringLiteral("grInstrada") : QStringLiteral("grAutoResp"));
    grid->MultipleSelection = true;
    SetRuleGridColumns(grid, list, kind);
    grid->SetDefaultRowHeight(18);
    grid->SetRowSelect(true);
    btNuovo = panelButton(this, prefix, "Nuovo", QStringLiteral("&Nuovo"));
    btVaria = panelButton(this, prefix, "Varia", QStringLiteral("&Varia"));
    btElimina = panelButton(this, prefix, "Elimina", QStringLiteral("&Elimina"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addLayout(orv::ui::buttonRow({btNuovo, btVaria, btElimina}, {}));
    orv::ui::tabOrder({grid, btNuovo, btVaria, btElimina});

    // The callback reads the members when the grid asks for a row, not copies taken here, so a
    // replaced list needs a refresh but no new callback.
    grid->OnGetRecord = [this](TBXVLStringGrid* g, int row) {
        if (m_list == TAccountRuleList::Routing)
            ShowRigaInstradamento(m_kind, m_edit, g, row);
        else
            ShowRigaAutoResponse(m_conn, m_kind, m_replies, g, row);
    };
    // The grid and its three buttons must exist by now. The returned object is kept because the
    // dialog's default button is handed to it later.
    m_keys = orv::ui::wireListCommands(grid, this, btNuovo, [this] { btNuovoClick(); }, btVaria,
                                       [this] { btVariaClick(); }, btElimina, [this] { btEliminaClick(); });
    // Both lists are still empty here; this gives the buttons their proper state before the owner
    // sets any rules.
    refresh(0);
}

void TAccountRulesPanel::SetAccount(std::int32_t accountID, std::int32_t accountFolder, bool stored)
{
    m_accountID = accountID;
    m_accountFolder = accountFolder;
    m_stored = stored;
}

void TAccountRulesPanel::SetRoutingRules(TArInstradamenti full)
{
    m_full = std::move(full);
    GetEditableInstradamenti(m_full, m_edit);
    // Loading is not an edit, so the mark is cleared and rulesChanged is not emitted.
    m_changed = false;
    refresh(0);
}

TArInstradamenti TAccountRulesPanel::MergedRoutingRules() const
{
    // The merge works on a copy: m_full stays as it was loaded, and the method can be called again
    // after further edits.
    TArInstradamenti merged = m_full;
    MergeEditedInstradamenti(merged, m_edit);
    return merged;
}

void TAccountRulesPanel::SetAutoResponses(TArAutoResponses replies)
{
    m_replies = std::move(replies);
    m_changed = false;
    refresh(0);
}

void TAccountRulesPanel::SetDialogDefaultButton(QPushButton* button)
{
    m_keys->SetDialogDefaultButton(button);
}

int TAccountRulesPanel::ruleCount() const noexcept
{
    return static_cast<int>(m_list == TAccountRuleList::Routing ? m_edit.size() : m_replies.size());
}

void TAccountRulesPanel::refresh(int rowIndex)
{
    if (m_list == TAccountRuleList::Routing)
        RefreshGrigliaInstradamenti(m_edit, grid, btVaria, rowIndex, btElimina);
    else
        RefreshGrigliaAutoResponses(m_replies, grid, btVaria, rowIndex, btElimina);
    // Without the editors installed nothing can be added or changed; deleting still works.
    const bool editors = orv::routing::ruleEditors() != nullptr;
    // The refresh functions above do not receive btNuovo, so it is set here in both cases. btVaria
    // is only ever switched off here, which keeps the state they gave it when the editors are
    // present.
    btNuovo->setEnabled(editors);
    if (!editors)
        btVaria->setEnabled(false);
}

void TAccountRulesPanel::markChanged()
{
    // Set before the signal, so that a slot asking Changed() already gets true. The list holds the
    // edit by then, but the grid is refreshed only afterwards.
    m_changed = true;
    emit rulesChanged();
}

// Serves both adding and changing. rowIndex starts at -1 and goes to the editing function; the
// value it holds after a confirmed edit is the row the refresh is given.
void TAccountRulesPanel::edit(bool change)
{
    int rowIndex = -1;
    bool confirmed = false;
    if (m_list == TAccountRuleList::Routing) {
        // Account rules start from the account's inbox; a new account has none yet.
        std::int32_t inbox = 0;
        if (m_stored) {
            // Looked up at every edit from the folder last given to SetAccount. A result of 0 or
            // less ends the edit before an editor opens, with the list and the changed mark as
            // they were.
            inbox = GetSubFolderOfKind(m_conn, m_accountFolder, 'I');
            if (inbox <= 0)
                return;   // the user was told the folder is gone
        }
        confirmed = EditInstradamento(inbox, m_kind, m_accountID, this, rowIndex, grid, m_edit, change);
    } else {
        confirmed = EditAutoResponse(m_accountFolder, m_kind, change, this, rowIndex, grid, m_replies);
    }
    if (!confirmed)
        return;
    markChanged();
    refresh(rowIndex);
}

void TAccountRulesPanel::btNuovoClick()
{
    edit(false);
}

void TAccountRulesPanel::btVariaClick()
{
    // Tested here because the command is wired to the grid as well as to the button, and an empty
    // list has no row to change.
    if (ruleCount() > 0)
        edit(true);
}

void TAccountRulesPanel::btEliminaClick()
{
    int rowToFocus = 0;
    const bool deleted = m_list == TAccountRuleList::Routing
                             ? DeleteSelInstradamenti(m_edit, grid, rowToFocus, this)
                             : DeleteSelAutoResponses(m_replies, grid, rowToFocus, this);
    // When nothing was deleted, the mark, the signal and the grid are left alone.
    if (!deleted)
        return;
    markChanged();
    refresh(rowToFocus);
}

// Ownership follows the Qt parents: the page belongs to the tab widget and the panel to the page,
// so both go with `tabs` and the caller deletes neither.
TAccountRulesPanel* AddRuleTab(QTabWidget* tabs, const char* pageName, const QString& caption, TAccountRuleList list,
                               char kind, TMySQLClient* conn, QWidget*& page)
{
    page = new QWidget(tabs);
    page->setObjectName(QString::fromLatin1(pageName));
    auto* panel = new TAccountRulesPanel(page, list, kind, conn);
    (new QVBoxLayout(page))->addWidget(panel);
    tabs->addTab(page, caption);
    return panel;
}
