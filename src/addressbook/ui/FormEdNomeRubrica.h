#pragma once

#include "FormGeneric.h"
#include "RubricaEditing.h"

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class TMySQLClient;

// What the book, group and list editors share: one name, inserted with the next ID of the row's
// counter or renamed. The caller's ID variable gets the new ID, or -1 when the edited row is gone
// (the dialog then ends cancelled without showing). A write that fails is shown and the dialog
// ends cancelled, so the caller never acts on a row that was not written.
class TFrmEdNomeRubrica : public TFrmGenericDialog {
    Q_OBJECT
public:
    enum class TEditMode { Insert, Edit };

    QLabel* lbParent = nullptr;   // the book (or list) above; set by the caller
    QLineEdit* edNome = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    int exec() override;
    void btConfermaClick();

protected:
    TFrmEdNomeRubrica(TRigaRubrica kind, TEditMode mode, QWidget* AOwner, std::int32_t bookId, std::int32_t& id,
                      TMySQLClient* conn);

private:
    TRigaRubrica m_kind;
    TEditMode m_mode;
    std::int32_t m_bookId;
    std::int32_t& m_id;
    TMySQLClient* m_conn;
    AnsiString m_stored;   // the name as read, kept when the field is not edited
    bool m_vanished = false;
};
