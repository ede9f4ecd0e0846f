#pragma once

// The rule tabs of the account editors (e-mail accounts, fax lines, SMS lines): the routing rules
// or the automatic replies of one account in a grid with "&Nuovo", "&Varia" and "&Elimina". A
// double click or Enter on a row changes it, Delete removes the selected rows, and while the grid
// has the focus the dialog's confirm button is not the default, so that Enter acts on the grid.
// The panel edits copies in memory; the editor that owns it saves them.

#include "RoutingRules.h"

#include <QWidget>

#include <cstdint>

class QPushButton;
class QTabWidget;
class TBXVLStringGrid;
class TListGridKeys;
class TMySQLClient;

enum class TAccountRuleList { Routing, AutoResponses };

// The titles and widths of a rule grid of `list` for accounts (or folders) of `kind`, after the
// narrow fixed column; the grid keeps every column visible.
void SetRuleGridColumns(TBXVLStringGrid* grid, TAccountRuleList list, char kind);

class TAccountRulesPanel : public QWidget {
    Q_OBJECT
public:
    // `kind` is the account's letter ('P', 'F' or 'S'), which sets the grid's columns. Controls:
    // grInstrada, btInstradaNuovo, btInstradaVaria, btInstradaElimina for the routing rules;
    // grAutoResp, btAutoRespNuovo, ... for the automatic replies.
    TAccountRulesPanel(QWidget* parent, TAccountRuleList list, char kind, TMySQLClient* conn);

    TBXVLStringGrid* grid = nullptr;
    QPushButton* btNuovo = nullptr;
    QPushButton* btVaria = nullptr;
    QPushButton* btElimina = nullptr;

    // The account the rules belong to: its ID (0 while new) and folder, and whether it is stored.
    // Routing rules start from the inbox of that folder (none for a new account); automatic replies
    // get the folder itself.
    void SetAccount(std::int32_t accountID, std::int32_t accountFolder, bool stored);

    // The account's full rule list; the grid shows those the user may edit.
    void SetRoutingRules(TArInstradamenti full);
    // The full list with the user's changes merged in.
    [[nodiscard]] TArInstradamenti MergedRoutingRules() const;
    void SetAutoResponses(TArAutoResponses replies);
    [[nodiscard]] const TArAutoResponses& AutoResponses() const noexcept { return m_replies; }
    // The list was changed since it was set.
    [[nodiscard]] bool Changed() const noexcept { return m_changed; }

    void SetDialogDefaultButton(QPushButton* button);

    void btNuovoClick();
    void btVariaClick();
    void btEliminaClick();

signals:
    void rulesChanged();

private:
    void edit(bool change);
    void refresh(int rowIndex);
    void markChanged();
    [[nodiscard]] int ruleCount() const noexcept;

    TAccountRuleList m_list;
    char m_kind;
    TMySQLClient* m_conn;
    std::int32_t m_accountID = 0;
    std::int32_t m_accountFolder = 0;
    bool m_stored = false;
    TArInstradamenti m_full;
    TArInstradamenti m_edit;
    TArAutoResponses m_replies;
    TListGridKeys* m_keys = nullptr;
    bool m_changed = false;
};

// Adds to `tabs` the page `pageName` holding the panel of `list` under `caption`; returns the
// panel and sets `page`.
TAccountRulesPanel* AddRuleTab(QTabWidget* tabs, const char* pageName, const QString& caption, TAccountRuleList list,
                               char kind, TMySQLClient* conn, QWidget*& page);
