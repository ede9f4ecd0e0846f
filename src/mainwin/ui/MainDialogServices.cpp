/*
 * Runs modal dialogs behind service interfaces, so callers get plain values and never handle the
 * forms.
 */
#include "MainDialogServices.h"

#include "FormDlInputDDT.h"
#include "FormDlMailClientDefault.h"
#include "FormDlOptions.h"
#include "MySqlLayer.h"

#include <QCheckBox>

bool TOptionsDialogService::ShowOptionsDialog(QWidget* owner)
{
    return ::ShowOptionsDialog(owner);
}

std::optional<orv::services::TDDTParams> TInputDDTService::InputDDT(QWidget* owner)
{
    TFrmDlInputDDT dialog(owner, SharedMySQLClient());
    // Any close other than accepting yields nullopt, so callers must test the result before using
    // it.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Params();
}

orv::services::TMailClientAnswer TMailClientQuestionService::AskMailClientDefault(QWidget* owner)
{
    TFrmDlMailClientDefault dialog(owner);
    orv::services::TMailClientAnswer answer;
    answer.Register = dialog.exec() == QDialog::Accepted;
    // Read whatever the answer was: a refusal can carry the tick too.
    answer.NoRepeat = dialog.edNoRepeatQuestion->isChecked();
    return answer;
}
