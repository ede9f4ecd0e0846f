#pragma once

#include "IMsgComposer.h"

// The program's fax and SMS composers: the main window's NewFax and NewSMS, run for the window
// that asks (the start modes that send a fax or an SMS for a case file). An owner that is not the
// main window composes nothing.
class TMainMsgComposer : public orv::services::IMsgComposer {
public:
    bool NewFax(const orv::services::TNewFaxRequest& request, QWidget* owner) override;
    bool NewSMS(const orv::services::TNewSmsRequest& request, QWidget* owner) override;
};
