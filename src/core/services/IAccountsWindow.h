#pragma once

// The accounts, fax lines and SMS lines of an account folder.

#include "AnsiString.h"

#include <cstdint>

class QWidget;

namespace orv::services {

class IAccountsWindow {
public:
    virtual ~IAccountsWindow() = default;
    // "Proprietà di" the account folder named `folderName`: its e-mail accounts, fax lines and SMS
    // lines, modal; every change is stored from inside it.
    virtual void OpenAccounts(std::int32_t folderID, const AnsiString& folderName, QWidget* owner) = 0;
};

} // namespace orv::services
