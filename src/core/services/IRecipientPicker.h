#pragma once

// The address book as the recipient picker of the e-mail editor and the fax and SMS composers.

#include "ResultLists.h"

#include <array>

class QWidget;

namespace orv::services {

// What the recipient picker is opened on: the mode (1 e-mail, 2 fax, 3 SMS), the caller's lists by
// tab (ReplyTo, To, Cc, BCc; a null one is absent; fax and SMS use the first alone), the tab shown
// first and the tabs shown (e-mail: the editor hides those of its hidden header fields).
struct TRecipientPickerRequest {
    int Modo = 1;
    std::array<TArResultList*, ResultListCount> Lists{};
    TResultListTab ActiveTab = TResultListTab::ReplyTo;
    std::array<bool, ResultListCount> TabsShown{true, true, true, true};
};

class IRecipientPicker {
public:
    virtual ~IRecipientPicker() = default;
    // The address book as a modal recipient picker. True when confirmed: each given list then holds
    // what the user left in its tab. Cancelled, the caller's lists are untouched.
    virtual bool PickRecipients(const TRecipientPickerRequest& request, QWidget* owner) = 0;
};

} // namespace orv::services
