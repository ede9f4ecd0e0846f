#pragma once

#include "Fornitori.h"
#include "FormGeneric.h"

class QPushButton;
class TBXVLStringGrid;
class TMySQLClient;

// The supplier list of the customer-specific installations ("Fornitori"): new, change, delete.
class TFrmSaldoriaFornitori : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmSaldoriaFornitori(QWidget* AOwner, TMySQLClient* conn);

    TBXVLStringGrid* grFornitori = nullptr;
    QPushButton* btNuovo = nullptr;
    QPushButton* btVaria = nullptr;
    QPushButton* btElimina = nullptr;
    QPushButton* btEsci = nullptr;

    void btNuovoClick();
    void btVariaClick();
    void btEliminaClick();

private:
    // Reads the list again and makes the supplier `id` current (row 1 when it is not listed).
    void Ricarica(std::int32_t id);
    [[nodiscard]] int currentIndex() const;
    void openEditor(bool edit);

    TMySQLClient* m_conn;
    TArFornitori m_list;
};
