#pragma once

#include "SendDialogs.h"

#include <functional>

class TFrmDlInviaFileFax;
class TFrmDlInviaSMS;

// The program's send dialogs: "Invia fax da file" and the SMS composer, each run modally on what the
// request gives.
class TSendDialogsService : public orv::fax::ISendDialogs {
public:
    // Runs a dialog in place of exec(), true on OK (a test scripts it); empty: exec().
    static inline std::function<bool(TFrmDlInviaFileFax& dialog)> RunFaxDialog;
    // `mode` as the request gives it.
    static inline std::function<bool(TFrmDlInviaSMS& dialog, int mode)> RunSmsDialog;

    [[nodiscard]] std::optional<orv::fax::TFaxSendChoice> AskFax(const orv::fax::TFaxSendRequest& request,
                                                               QWidget* owner) override;
    [[nodiscard]] std::optional<orv::fax::TSmsSendChoice> AskSms(const orv::fax::TSmsSendRequest& request,
                                                               QWidget* owner) override;
};
