#pragma once

// Opens a stored message in the window of its kind.

#include <cstdint>

class QWidget;

namespace orv::services {

class IStoredMsgOpener {
public:
    virtual ~IStoredMsgOpener() = default;
    // Opens the stored message modally by its kind: e-mail, SMS and SMS drafts in the editor (an
    // SMS with its text as the body), faxes in the fax viewer ("Visualizza fax") at zoom 1.0 on
    // the first page.
    virtual void OpenStoredMsg(std::int32_t msgID, std::int32_t folderID, char msgTipo, QWidget* owner) = 0;
};

} // namespace orv::services
