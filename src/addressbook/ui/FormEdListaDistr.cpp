/*
 * Runs the shared name dialog for a distribution list row and sets its object name.
 */
#include "FormEdListaDistr.h"

TFrmEdListaDistr::TFrmEdListaDistr(TEditMode EditMode, QWidget* AOwner, std::int32_t IDRubrica, std::int32_t& ID,
                                   TMySQLClient* conn)
    : TFrmEdNomeRubrica(TRigaRubrica::Lista, EditMode, AOwner, IDRubrica, ID, conn)
{
    setObjectName(QStringLiteral("FrmEdListaDistr"));
}
