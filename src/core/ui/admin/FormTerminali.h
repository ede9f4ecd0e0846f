#pragma once

#include "Terminals.h"

#include <QDialog>

class QPushButton;
class TBXVLStringGrid;
class TMySQLClient;
class TSrvConnection;

// The terminals window: the list the messaging server keeps, with the computer whose spooler
// prints for each terminal. Opened on the list text of the server; after OK, ListText() holds the
// list to send back and CodTermSpooler holds the spooler computers.
class TFrmTerminali : public QDialog {
    Q_OBJECT
public:
    // An invalid list text is replaced by an empty list, with a message.
    TFrmTerminali(QWidget* AOwner, const AnsiString& ListText, TMySQLClient* conn);

    [[nodiscard]] const AnsiString& ListText() const noexcept { return m_listText; }

    TBXVLStringGrid* grTerm = nullptr;
    QPushButton* btNuovo = nullptr;
    QPushButton* btVaria = nullptr;
    QPushButton* btElimina = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btNuovoClick();
    void btVariaClick();
    void btEliminaClick();
    // OK: with changes asks, then writes the list text and CodTermSpooler; true when the window may
    // close. A database error propagates and the window stays open.
    [[nodiscard]] bool ConfirmChanges();
    // Cancel, Escape and the close button: after changes, asks first.
    void reject() override;

private:
    // Refills the grid on the list, making row `currentIndex` (clamped to the list) current.
    void RiempiGriglia(int currentIndex);
    void openEditor(orv::terminals::TEditMode mode);
    [[nodiscard]] int currentIndex() const;

    TMySQLClient* m_conn;
    TArTerminali m_list;
    TArComputerSpooler m_spoolers;
    AnsiString m_listText;
    bool m_changed = false;
};

namespace orv::ui {
// The "&Terminali" entry of the main window: the exchange with the server around the terminals
// window, on the program's database connection. Raises what the exchange raises.
void runTerminalsEntry(TSrvConnection& connection, QWidget* owner);
} // namespace orv::ui
