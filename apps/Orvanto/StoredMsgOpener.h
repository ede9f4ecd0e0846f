#pragma once

#include "IStoredMsgOpener.h"

// A stored message opened modally by its kind, for the case-file product's request for one of its
// documents: e-mail and SMS in the e-mail editor, a fax in "Visualizza fax". It needs both
// subsystems, so it lives with the program's start-up, which links them.
class TStoredMsgOpenerService final : public orv::services::IStoredMsgOpener {
public:
    void OpenStoredMsg(std::int32_t msgID, std::int32_t folderID, char msgTipo, QWidget* owner) override;
};
