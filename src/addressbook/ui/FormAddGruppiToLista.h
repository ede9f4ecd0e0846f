#pragma once

#include "FormGeneric.h"
#include "MySqlLayer.h"

#include <cstdint>
#include <vector>

class QLabel;
class QPushButton;
class TBXVLStringGrid;

// "Inserimento gruppi nella lista": the groups of book `IDRubrica` by name ("<ELIMINATO>" for one
// deleted meanwhile); the marked ones (the current one when none is marked) become members of list
// `IDLista` on confirm, each once. "&Conferma" only while the book has groups.
class TFrmAddGruppiToLista : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmAddGruppiToLista(std::int32_t IDRubrica, QWidget* AOwner, std::int32_t IDLista,
                         TMySQLClient* conn = SharedMySQLClient());

    QLabel* lbRubrica = nullptr;   // the book; set by the caller
    TBXVLStringGrid* grGruppi = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btConfermaClick();

private:
    std::int32_t m_listId;
    TMySQLClient* m_conn;
    std::vector<std::int32_t> m_ids;   // one group per row
};
