#pragma once

#include "CoverPages.h"
#include "IFaxCovers.h"

#include <QDialog>
#include <QString>

class QPushButton;
class TBXVLStringGrid;
class TMySQLClient;

// The cover list ("Copertine fax"): every cover by name, with new, edit, delete, design,
// duplicate and export. Changes are written as they are made.
class TFrmFaxCovers : public QDialog {
    Q_OBJECT
public:
    TFrmFaxCovers(QWidget* AOwner, TMySQLClient* conn);

    TBXVLStringGrid* grCover = nullptr;
    QPushButton* btNuovo = nullptr;
    QPushButton* btVaria = nullptr;
    QPushButton* btElimina = nullptr;
    QPushButton* btPersonalizza = nullptr;
    QPushButton* btDuplica = nullptr;
    QPushButton* btEsporta = nullptr;
    QPushButton* btEsci = nullptr;

    // The id of the cover on the current row; -1 when the list is empty.
    [[nodiscard]] int CurrentID() const;

    void btNuovoClick();
    void btVariaClick();
    void btEliminaClick();
    void btPersonalizzaClick();
    void btDuplicaClick();
    void btEsportaClick();
    // Writes the current cover's layout to `path`; false (message shown) when it cannot.
    bool ExportTo(const QString& path);

    // Refills the list from the database, making the row of cover `selectID` current.
    void FillList(int selectID);

private:
    [[nodiscard]] const orv::fax::TArCoversEle* current() const;

    TMySQLClient* m_conn;
    orv::fax::TArCovers m_covers;
    QString m_exportFolder;
};

// The list as the registry of services offers it: on the shared connection.
class TFaxCoversService : public orv::services::IFaxCovers {
public:
    void OpenFaxCovers(QWidget* owner) override;
};
