#pragma once

#include "EMailTemplates.h"

#include <QWidget>

class QPushButton;
class TBXVLStringGrid;
class TListGridKeys;

// Deletes the templates selected in `grid` after confirmation; true when it did. `RowToShow` gets
// the index (from 0) of the template to make current afterwards. In account mode the list keeps
// at least one template, one of them the default.
bool DeleteTemplateRows(TArEMailTemplate& Templates, TBXVLStringGrid* grid, int& RowToShow, QWidget* Owner,
                        orv::templates::TListMode mode);

// The list of one kind of templates, with its buttons: the e-mail account editor shows one per
// kind (with "Imposta come predefinito"), the global templates window too (without it). The panel
// edits its own copy of the templates in memory; the window that owns it saves them.
class TTemplateListPanel : public QWidget {
    Q_OBJECT
public:
    // `TipoTemplate` is 1 (new messages), 2 (replies) or 4 (forwards); controls are named after it:
    // grTemplateNewMsg, btTemplateNewMsgNuovo, ... / grTemplateRisposta ... / grTemplateInoltro ...
    TTemplateListPanel(QWidget* parent, int TipoTemplate, orv::templates::TListMode mode);

    TBXVLStringGrid* grid = nullptr;
    QPushButton* btNuovo = nullptr;
    QPushButton* btVaria = nullptr;
    QPushButton* btElimina = nullptr;
    QPushButton* btPredefinito = nullptr;   // account mode only

    void SetTemplates(TArEMailTemplate templates);
    [[nodiscard]] const TArEMailTemplate& Templates() const noexcept { return m_templates; }
    [[nodiscard]] int TipoTemplate() const noexcept { return m_kind; }
    // The templates were changed since SetTemplates.
    [[nodiscard]] bool Changed() const noexcept { return m_changed; }

    // The owning dialog's confirm button: not the default while the grid has the focus, so that
    // Enter opens the current template.
    void SetDialogDefaultButton(QPushButton* button);

    void btNuovoClick();
    void btVariaClick();
    void btEliminaClick();
    void btPredefinitoClick();

signals:
    void templatesChanged();

private:
    // Reloads the grid on the list, showing row `row` (from 1), and enables the buttons.
    void Refresh(int row);
    void openEditor(orv::templates::TEditMode mode);
    void markChanged();
    [[nodiscard]] int currentIndex() const;

    int m_kind;
    orv::templates::TListMode m_mode;
    TArEMailTemplate m_templates;
    TListGridKeys* m_keys = nullptr;
    bool m_changed = false;
};
