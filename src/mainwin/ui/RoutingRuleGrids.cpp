/*
 * Shows a list of routing or automatic-reply rules in a grid and changes that list through an
 * editor or a confirmed deletion. Both kinds of rule share the same templates, in which rule index
 * i stands on grid row i + 1. Editing and deleting change the vector and hand back a rule index,
 * but do not redraw; the caller passes both to a Refresh function, and the ShowRiga functions
 * write the texts of single rows. The editors come in as an interface pointer, and without one an
 * edit ends at once with false.
 */
#include "RoutingRuleGrids.h"

#include "Accounts.h"
#include "AppMessageBox.h"
#include "BXVLStringGrid.h"

#include <QWidget>

#include <algorithm>
#include <atomic>
#include <unordered_set>

namespace {

// Not owned here, and null until setRuleEditors installs one. The exchange there returns the
// previous pointer, so a caller can put it back.
std::atomic<IRoutingRuleEditors*> installedEditors{nullptr};

template <class Rule>
void refreshGrid(const std::vector<Rule>& rules, TBXVLStringGrid* grid, QWidget* editButton, int rowIndex,
                 QWidget* deleteButton)
{
    const int count = static_cast<int>(rules.size());
    // The rule index becomes a grid row and is kept within the list: with 3 rules, index 4 gives
    // row 3 and index -1 gives row 1. An empty list gives row 0.
    grid->SetRecordCount(count, count > 0 ? std::clamp(rowIndex + 1, 1, count) : 0, false);
    if (editButton)
        editButton->setEnabled(count > 0);
    if (deleteButton)
        deleteButton->setEnabled(count > 0);
}

void showTexts(TBXVLStringGrid* grid, int row, const std::vector<AnsiString>& texts)
{
    // Starts at 1, so the first text is skipped and column 0 is left untouched.
    for (std::size_t col = 1; col < texts.size(); ++col)
        grid->SetCells(static_cast<int>(col), row, texts[col]);
}

template <class Rule>
const Rule* ruleOfRow(const std::vector<Rule>& rules, int row)
{
    // The lower bound is tested before the cast, since a negative row would turn into a huge
    // unsigned number. Row 0 has no rule.
    return row >= 1 && static_cast<std::size_t>(row) <= rules.size() ? &rules[static_cast<std::size_t>(row - 1)]
                                                                        : nullptr;
}

// The rule index the editor starts on: the current row's rule when editing, -1 for a new rule; false
// when editing finds no rule to change.
template <class Rule>
bool startIndex(const std::vector<Rule>& rules, const TBXVLStringGrid* grid, bool edit, int& rowIndex)
{
    rowIndex = -1;
    if (!edit)
        return true;
    if (!ruleOfRow(rules, grid->Row()))
        return false;
    rowIndex = grid->Row() - 1;
    return true;
}

// Opens an editor on a copy of the list, so that a cancelled editor leaves `rules` as it was.
template <class Rule, class Open>
bool editOnCopy(std::vector<Rule>& rules, const TBXVLStringGrid* grid, bool edit, int& rowIndex, Open open)
{
    // This sets `rowIndex` before the editor opens. Unlike the list it is not copied, so a cancel
    // does not bring back its earlier value.
    if (!startIndex(rules, grid, edit, rowIndex))
        return false;
    std::vector<Rule> copy = rules;
    if (!open(copy))
        return false;
    rules = std::move(copy);
    return true;
}

// Removes the rules of the selected rows once the user confirms. On false the list is unchanged.
template <class Rule>
bool deleteSelected(std::vector<Rule>& rules, TBXVLStringGrid* grid, int& rowToFocus, QWidget* owner)
{
    TVLArrayInteger rows;
    // Rows without a rule and repeated rows are left out, so the number in the question equals the
    // number of rules that will go.
    for (const int row : grid->GetSelectedRows())
        if (ruleOfRow(rules, row) && std::find(rows.begin(), rows.end(), row) == rows.end())
            rows.push_back(row);
    if (rows.empty())
        return false;
    // Worked out while the grid still has its old rows, then lowered by one to a rule index, as
    // refreshGrid expects. It is set even if the user answers no.
    rowToFocus = grid->RowToFocusAfterDelete(rows) - 1;
    if (AppMessageBox(orv::grid::DeleteRowsQuestion(rows.size()), MsgBoxFlags::YesNo, owner) != MsgBoxAnswer::IDYES)
        return false;
    const std::unordered_set<std::int32_t> gone(rows.begin(), rows.end());
    std::vector<Rule> kept;
    kept.reserve(rules.size());
    // With rows 2 and 4 selected out of 5, indexes 1 and 3 are dropped and 0, 2 and 4 stay in
    // their order, however the selection was made.
    for (std::size_t i = 0; i < rules.size(); ++i)
        if (!gone.count(static_cast<std::int32_t>(i + 1)))
            kept.push_back(std::move(rules[i]));
    rules = std::move(kept);
    return true;
}

} // namespace

namespace orv::routing {

IRoutingRuleEditors* setRuleEditors(IRoutingRuleEditors* editors) noexcept
{
    return installedEditors.exchange(editors);
}

IRoutingRuleEditors* ruleEditors() noexcept
{
    return installedEditors.load();
}

} // namespace orv::routing

void RefreshGrigliaInstradamenti(const TArInstradamenti& rules, TBXVLStringGrid* grid, QWidget* editButton,
                                 int rowIndex, QWidget* deleteButton)
{
    refreshGrid(rules, grid, editButton, rowIndex, deleteButton);
}

void RefreshGrigliaAutoResponses(const TArAutoResponses& rules, TBXVLStringGrid* grid, QWidget* editButton,
                                 int rowIndex, QWidget* deleteButton)
{
    refreshGrid(rules, grid, editButton, rowIndex, deleteButton);
}

void ShowRigaInstradamento(char kind, const TArInstradamenti& rules, TBXVLStringGrid* grid, int row)
{
    if (const TInstradamento* rule = ruleOfRow(rules, row))
        showTexts(grid, row, InstradamentoRowTexts(kind, *rule));
}

void ShowRigaAutoResponse(TMySQLClient* conn, char kind, const TArAutoResponses& rules, TBXVLStringGrid* grid, int row)
{
    const TAutoResponse* rule = ruleOfRow(rules, row);
    if (!rule)
        return;
    // An account id of 0 or less means no sending account: the text stays empty and no description
    // is looked up.
    const AnsiString sending = rule->IDAccountEMailSend > 0
                                   ? GetAccountDescription(conn, AccountKindEMail, rule->IDAccountEMailSend,
                                                           WithFolder::Yes)
                                   : AnsiString();
    showTexts(grid, row, AutoResponseRowTexts(kind, *rule, sending));
}

bool EditInstradamento(std::int32_t sourceFolder, char kind, std::int32_t accountID, QWidget* owner, int& rowIndex,
                       TBXVLStringGrid* grid, TArInstradamenti& rules, bool edit, IRoutingRuleEditors* editors)
{
    if (!editors)
        return false;
    TInstradamentoEditRequest request;
    request.SourceFolder = sourceFolder;
    request.Kind = kind;
    request.AccountID = accountID;
    request.Edit = edit;
    request.ShowSubject = kind != AccountKindFax;
    request.ShowPrint = kind == AccountKindFax;
    request.SubjectLabel = kind == AccountKindSMS ? "Contenuto" : "Oggetto";
    return editOnCopy(rules, grid, edit, rowIndex, [&](TArInstradamenti& copy) {
        // `rowIndex` is captured by reference, so the editor sees the value startIndex has just
        // set: -1 for a new rule.
        return editors->editInstradamento(owner, request, copy, rowIndex);
    });
}

bool EditAutoResponse(std::int32_t accountFolder, char kind, bool edit, QWidget* owner, int& rowIndex,
                      TBXVLStringGrid* grid, TArAutoResponses& rules, IRoutingRuleEditors* editors)
{
    if (!editors)
        return false;
    TAutoResponseEditRequest request;
    request.AccountFolder = accountFolder;
    request.Kind = kind;
    request.Edit = edit;
    return editOnCopy(rules, grid, edit, rowIndex, [&](TArAutoResponses& copy) {
        return editors->editAutoResponse(owner, request, copy, rowIndex);
    });
}

bool DeleteSelInstradamenti(TArInstradamenti& rules, TBXVLStringGrid* grid, int& rowToFocus, QWidget* owner)
{
    return deleteSelected(rules, grid, rowToFocus, owner);
}

bool DeleteSelAutoResponses(TArAutoResponses& rules, TBXVLStringGrid* grid, int& rowToFocus, QWidget* owner)
{
    return deleteSelected(rules, grid, rowToFocus, owner);
}
