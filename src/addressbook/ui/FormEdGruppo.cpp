/*
 * Runs the shared name dialog for a group row and sets its object name.
 */
#include "FormEdGruppo.h"

TFrmEdGruppo::TFrmEdGruppo(TEditMode EditMode, QWidget* AOwner, std::int32_t IDRubrica, std::int32_t& ID,
                           TMySQLClient* conn)
    : TFrmEdNomeRubrica(TRigaRubrica::Gruppo, EditMode, AOwner, IDRubrica, ID, conn)
{
    setObjectName(QStringLiteral("FrmEdGruppo"));
}
