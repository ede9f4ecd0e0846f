#pragma once

#include "IFaxPrintQueue.h"
#include "FaxQueueRows.h"
#include "FormGeneric.h"

#include <functional>
#include <memory>

class QPushButton;
class TBXPrintDialog;
class TBXVLStringGrid;
class TMySQLClient;

namespace orv::svc {
class ServiceControl;
}

// "Coda di stampa fax": the shared fax print queue, to refresh, print and delete jobs; an
// administrator also chooses this workstation's spooler printer and installs or removes the
// spooler daemon.
class TFrmCodaFax : public TFrmGeneric {
    Q_OBJECT
public:
    // What the window works with; tests replace the parts that reach outside the program.
    struct Env {
        TMySQLClient* conn = nullptr;
        int userId = 0;
        bool programAdmin = false;              // the program user is the administrator
        std::function<bool()> machineAdmin;     // empty: IsUserAdmin
        orv::svc::ServiceControl* services = nullptr;   // null: the system's
    };

    TFrmCodaFax(QWidget* AOwner, Env env);
    ~TFrmCodaFax() override;

    TBXVLStringGrid* grCodaFax = nullptr;
    QPushButton* btAggiorna = nullptr;
    QPushButton* btStampa = nullptr;
    QPushButton* btElimina = nullptr;
    QPushButton* btInstallSpooler = nullptr;
    QPushButton* btUninstallSpooler = nullptr;
    QPushButton* btScegliStampanteSpooler = nullptr;
    QPushButton* btEsci = nullptr;

    // The rows listed, in grid order (grid row n is element n - 1).
    [[nodiscard]] const orv::fax::TCodaFaxRows& Rows() const noexcept { return m_rows; }

    void grCodaFaxGetRecord(int Ind);
    void grCodaFaxRowChange(int Ind);
    void btAggiornaClick();
    void btStampaClick();
    void btEliminaClick();
    void btScegliStampanteSpoolerClick();
    void btInstallSpoolerClick();
    void btUninstallSpoolerClick();
    void btEsciClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    // Reads the rows and makes the row of job `selectID` current (the first when not listed).
    void LoadRows(int selectID);
    [[nodiscard]] int currentIndex() const;
    [[nodiscard]] int currentID() const;
    [[nodiscard]] bool machineAdmin() const;
    [[nodiscard]] orv::svc::ServiceControl& services() const;
    void showSpoolerButton(orv::fax::TSpoolerButton button);

    Env m_env;
    orv::fax::TCodaFaxRows m_rows;
};

// The window as the registry of services offers it: on the shared connection, for the user logged in.
class TFaxPrintQueueService : public orv::services::IFaxPrintQueue {
public:
    void OpenFaxPrintQueue(QWidget* owner) override;
};
