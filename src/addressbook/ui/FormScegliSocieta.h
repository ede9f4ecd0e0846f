#pragma once

#include "Errors.h"
#include "FormGeneric.h"

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TContattiCerca;
class TContattiGrid;
class TMySQLClient;

// Picks a company of one address book for the contact editor's company link: a search over the
// book's companies in the contact grid. OK leaves the chosen company's name and ID in the caller's
// references.
class TFrmScegliSocieta : public TFrmGenericDialog {
    Q_OBJECT
public:
    // `idSocieta` is also the company selected at opening. `conn` defaults to the program's
    // connection.
    TFrmScegliSocieta(std::int32_t bookID, QWidget* AOwner, AnsiString& nomeSocieta, std::int32_t& idSocieta,
                      TMySQLClient* conn = nullptr);

    QLabel* lbRubrica = nullptr;
    TContattiCerca* Cerca = nullptr;
    // The search's own controls.
    QLineEdit* edCerca = nullptr;
    QComboBox* edCercaSu = nullptr;
    QPushButton* btCerca = nullptr;
    TContattiGrid* grContatti = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btConfermaClick();

private:
    TMySQLClient* m_conn;
    AnsiString& m_nome;
    std::int32_t& m_id;
};
