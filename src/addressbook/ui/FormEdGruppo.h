#pragma once

#include "FormEdNomeRubrica.h"
#include "MySqlLayer.h"

// The name of a group of book `IDRubrica` ("Gruppo:"): a new group, or the group `ID` renamed.
class TFrmEdGruppo : public TFrmEdNomeRubrica {
    Q_OBJECT
public:
    TFrmEdGruppo(TEditMode EditMode, QWidget* AOwner, std::int32_t IDRubrica, std::int32_t& ID,
                 TMySQLClient* conn = SharedMySQLClient());
};
