#pragma once

#include "FormEdNomeRubrica.h"
#include "MySqlLayer.h"

// The name of a distribution list of book `IDRubrica` ("Lista di distribuzione:"): a new list, or
// the list `ID` renamed.
class TFrmEdListaDistr : public TFrmEdNomeRubrica {
    Q_OBJECT
public:
    TFrmEdListaDistr(TEditMode EditMode, QWidget* AOwner, std::int32_t IDRubrica, std::int32_t& ID,
                     TMySQLClient* conn = SharedMySQLClient());
};
