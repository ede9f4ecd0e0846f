/*
 * Builds the name dialog with the row kind fixed to Rubrica.
 */
#include "FormEdRubrica.h"

TFrmEdRubrica::TFrmEdRubrica(TEditMode EditMode, QWidget* AOwner, std::int32_t& ID, TMySQLClient* conn)
    : TFrmEdNomeRubrica(TRigaRubrica::Rubrica, EditMode, AOwner, 0, ID, conn)
{
    setObjectName(QStringLiteral("FrmEdRubrica"));
}
