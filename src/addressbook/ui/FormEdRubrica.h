#pragma once

#include "FormEdNomeRubrica.h"
#include "MySqlLayer.h"

// The name of an address book ("Rubrica:"): a new book, or the book `ID` renamed.
class TFrmEdRubrica : public TFrmEdNomeRubrica {
    Q_OBJECT
public:
    TFrmEdRubrica(TEditMode EditMode, QWidget* AOwner, std::int32_t& ID, TMySQLClient* conn = SharedMySQLClient());
};
