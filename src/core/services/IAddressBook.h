#pragma once

// The address book opened to browse, from the main window.

class QWidget;

namespace orv::services {

class IAddressBook {
public:
    virtual ~IAddressBook() = default;
    // The address book in browse mode, modeless, at most one; it posts EvAddressBookClosed to
    // `owner` when it closes.
    virtual void OpenAddressBook(QWidget* owner) = 0;
    // Frees the browse window when one is open (a new login, the end of the program).
    virtual void CloseAddressBook() {}
};

} // namespace orv::services
