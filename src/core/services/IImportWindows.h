#pragma once

// The import windows of messages, faxes and database exports.

#include "AnsiString.h"

#include <cstdint>

class QWidget;

namespace orv::services {

class IImportWindows {
public:
    virtual ~IImportWindows() = default;
    // Modal imports into the folder; true when something was imported.
    virtual bool ImportMsg(std::int32_t folderID, const AnsiString& folderPath, QWidget* owner) = 0;
    virtual bool ImportFax(std::int32_t folderID, const AnsiString& folderPath, QWidget* owner) = 0;
    virtual bool ImportDB(std::int32_t folderID, const AnsiString& folderPath, QWidget* owner) = 0;
};

} // namespace orv::services
