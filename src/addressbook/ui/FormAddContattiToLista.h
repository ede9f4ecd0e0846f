#pragma once

#include "FormGeneric.h"
#include "MySqlLayer.h"

#include <cstdint>

class QLabel;
class QPushButton;
class TContattiCerca;
class TContattiGrid;

// "Inserimento contatti nella lista": the contacts of book `IDRubrica` in the contact search; the
// marked ones (the current one when none is marked) become members of list `IDLista` on confirm,
// each once. Ends accepted when they were written; a list ID below 1 or a failed write is shown and
// ends it cancelled.
class TFrmAddContattiToLista : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmAddContattiToLista(std::int32_t IDRubrica, QWidget* AOwner, std::int32_t IDLista,
                           TMySQLClient* conn = SharedMySQLClient());

    QLabel* lbRubrica = nullptr;   // the book; set by the caller
    TContattiCerca* Cerca = nullptr;
    TContattiGrid* grContatti = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btConfermaClick();

private:
    std::int32_t m_listId;
    TMySQLClient* m_conn;
};
