#pragma once

// The rule lists of the routing-rule and automatic-reply editors (a folder's rules, an account's
// rules and replies): filling the grid, one row's texts, opening the editor of one rule and
// deleting the selected ones. The editors themselves come through IRoutingRuleEditors, which the
// program installs at start; where none is installed nothing can be edited.

#include "RoutingRules.h"

#include <cstdint>

class QWidget;
class TBXVLStringGrid;
class TMySQLClient;

// What the routing-rule editor is opened for.
struct TInstradamentoEditRequest {
    std::int32_t SourceFolder = 0;   // the folder whose rules are edited (an account's inbox for account rules)
    char Kind = 'P';                 // 'F', 'P' or 'S'
    std::int32_t AccountID = 0;      // 0 for folder rules
    bool Edit = false;               // change the rule at the row index; else add one
    // Fax rules: no subject; "Sta&mpa automaticamente", "Nome computer dello spooler di stampa"
    // with its field and "Scegli s&tampante" shown.
    bool ShowSubject = true;
    bool ShowPrint = false;
    AnsiString SubjectLabel = "Oggetto";   // "Contenuto" for SMS rules
    // A new rule made from a message: the caption in place of the editor's own (empty: its own),
    // the sender it starts with and the folder its tree shows selected (0: none).
    AnsiString Caption;
    AnsiString MsgFrom;
    std::int32_t SelectFolder = 0;
};

// What the automatic-reply editor is opened for.
struct TAutoResponseEditRequest {
    std::int32_t AccountFolder = 0;   // the account's IDCartella: sending accounts and default sent folder
    char Kind = 'P';
    bool Edit = false;
};

// The two rule editors, shown modally. Each works on the list it is given: for a new rule
// (`rowIndex` -1) it appends one, else it overwrites the rule at `rowIndex`; on OK `rowIndex`
// holds the index of that rule. True when the user confirmed.
class IRoutingRuleEditors {
public:
    virtual ~IRoutingRuleEditors() = default;
    virtual bool editInstradamento(QWidget* owner, const TInstradamentoEditRequest& request, TArInstradamenti& rules,
                                   int& rowIndex) = 0;
    virtual bool editAutoResponse(QWidget* owner, const TAutoResponseEditRequest& request, TArAutoResponses& rules,
                                  int& rowIndex) = 0;
};

namespace orv::routing {
// Installs the editors (not owned) and returns the previous ones; nullptr removes them.
IRoutingRuleEditors* setRuleEditors(IRoutingRuleEditors* editors) noexcept;
// The installed editors; null when none are (the editing commands are then disabled).
[[nodiscard]] IRoutingRuleEditors* ruleEditors() noexcept;
} // namespace orv::routing

// The grid gets one record per rule with record `rowIndex` + 1 current (clamped to the list); the
// edit and delete buttons are enabled only when rules exist.
void RefreshGrigliaInstradamenti(const TArInstradamenti& rules, TBXVLStringGrid* grid, QWidget* editButton,
                                 int rowIndex, QWidget* deleteButton);
void RefreshGrigliaAutoResponses(const TArAutoResponses& rules, TBXVLStringGrid* grid, QWidget* editButton,
                                 int rowIndex, QWidget* deleteButton);

// Fills grid row `row` (record `row`, rule `row` - 1) with the rule's texts.
void ShowRigaInstradamento(char kind, const TArInstradamenti& rules, TBXVLStringGrid* grid, int row);
// The same for an automatic reply; the sending e-mail account's description is read through `conn`.
void ShowRigaAutoResponse(TMySQLClient* conn, char kind, const TArAutoResponses& rules, TBXVLStringGrid* grid,
                          int row);

// Opens the rule editor on the grid's current rule (`edit`) or on a new one; `rowIndex` is the
// edited rule's index, -1 for a new one, and after OK the index the editor gives back. The editor
// works on a copy: `rules` changes only when it is confirmed. False when cancelled, when there is
// no rule to change or when no editors are installed.
bool EditInstradamento(std::int32_t sourceFolder, char kind, std::int32_t accountID, QWidget* owner, int& rowIndex,
                       TBXVLStringGrid* grid, TArInstradamenti& rules, bool edit,
                       IRoutingRuleEditors* editors = orv::routing::ruleEditors());
bool EditAutoResponse(std::int32_t accountFolder, char kind, bool edit, QWidget* owner, int& rowIndex,
                      TBXVLStringGrid* grid, TArAutoResponses& rules,
                      IRoutingRuleEditors* editors = orv::routing::ruleEditors());

// Asks before deleting the grid's selected rows (the current row when none is selected); on Yes
// removes their rules and returns true. `rowToFocus` gets the index of the rule to make current
// afterwards, computed before deleting.
bool DeleteSelInstradamenti(TArInstradamenti& rules, TBXVLStringGrid* grid, int& rowToFocus, QWidget* owner);
bool DeleteSelAutoResponses(TArAutoResponses& rules, TBXVLStringGrid* grid, int& rowToFocus, QWidget* owner);
