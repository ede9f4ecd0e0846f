#pragma once

#include "IInputDDT.h"
#include "IMailClientQuestion.h"
#include "IOptionsDialog.h"

// The main program's providers of the options, the delivery-note / invoice dialog and the
// mail-client question, as the start-up and the main window reach them through the registry.
class TOptionsDialogService : public orv::services::IOptionsDialog {
public:
    bool ShowOptionsDialog(QWidget* owner) override;
};

class TInputDDTService : public orv::services::IInputDDT {
public:
    std::optional<orv::services::TDDTParams> InputDDT(QWidget* owner) override;
};

class TMailClientQuestionService : public orv::services::IMailClientQuestion {
public:
    orv::services::TMailClientAnswer AskMailClientDefault(QWidget* owner) override;
};
