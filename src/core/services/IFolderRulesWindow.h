#pragma once

// The routing rules of a folder.

#include "AnsiString.h"

#include <cstdint>

class QWidget;

namespace orv::services {

class IFolderRulesWindow {
public:
    virtual ~IFolderRulesWindow() = default;
    // "Proprietà cartella" of the folder named `folderName`: its routing rules per message kind,
    // modal; the rules are stored from inside it.
    virtual void OpenFolderRules(std::int32_t folderID, const AnsiString& folderName, QWidget* owner) = 0;
};

} // namespace orv::services
