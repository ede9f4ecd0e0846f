#pragma once

#include <QObject>

#include <functional>

class QPushButton;
class QWidget;
class TBXVLStringGrid;

// The keys of a list inside a dialog, as every list with "&Elimina" beside it has them: Delete
// (without modifiers) runs the delete command, and while the list has the focus the dialog's
// confirm button is not the default, so that Enter acts on the list (opening its current row)
// instead of closing the dialog. Owned by the list it watches.
class TListGridKeys : public QObject {
public:
    // `deleteRows` runs on Delete; it checks itself whether deleting is possible now.
    TListGridKeys(QWidget* grid, std::function<void()> deleteRows);

    void SetDialogDefaultButton(QPushButton* button) noexcept { m_dialogDefault = button; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_grid;
    std::function<void()> m_deleteRows;
    QPushButton* m_dialogDefault = nullptr;
};

namespace orv::ui {
// The commands of a list with "&Nuovo", "&Varia" and "&Elimina" beside it: each button runs its
// command, a row chosen in the list (Enter or double click) runs the change and Delete the
// deletion, each only while its button is enabled; a command's failure is shown as from any event.
// Returns the list's keys.
TListGridKeys* wireListCommands(TBXVLStringGrid* grid, QObject* context, QPushButton* btNuovo,
                                std::function<void()> nuovo, QPushButton* btVaria, std::function<void()> varia,
                                QPushButton* btElimina, std::function<void()> elimina);
} // namespace orv::ui
