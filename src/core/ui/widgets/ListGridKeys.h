#pragma once

#include <QObject>

#include <functional>

class QPushButton;
class QWidget;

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
