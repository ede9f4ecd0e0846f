#pragma once

#include "FormGeneric.h"

#include <cstdint>

class QLineEdit;
class QPushButton;
class TMySQLClient;

// The row editor of the supplier list ("Fornitori:"). A new supplier's ID goes into the caller's
// variable; when the edited row vanished, the variable becomes -1 and the dialog ends cancelled
// without showing.
class TFrmEdSaldoriaFornitori : public TFrmGenericDialog {
    Q_OBJECT
public:
    enum class TEditMode { Insert, Edit };
    TFrmEdSaldoriaFornitori(QWidget* AOwner, TEditMode EditMode, std::int32_t& ID, TMySQLClient* conn);

    QLineEdit* edNome = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    int exec() override;
    void btOKClick();
    // Cancel, Escape and the close button: after a change of the name, asks first.
    void reject() override;

private:
    TEditMode m_mode;
    std::int32_t& m_id;
    TMySQLClient* m_conn;
    bool m_vanished = false;
    bool m_changed = false;
};
