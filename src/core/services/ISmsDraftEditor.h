#pragma once

// The SMS dialog on stored and new SMS drafts.

#include "AnsiString.h"

#include <cstdint>
#include <optional>

class QWidget;

namespace orv::services {

// What the SMS dialog in draft mode gives for a new draft.
struct TNewSMSDraft {
    AnsiString Description;
    AnsiString Text;
    bool Flash = false;
};

class ISmsDraftEditor {
public:
    virtual ~ISmsDraftEditor() = default;
    // Edits the stored SMS draft `msgID` modally; true when it was saved or sent.
    virtual bool EditSMSDraft(std::int32_t msgID, QWidget* owner) = 0;
    // The SMS dialog in draft mode on a new draft, modally; empty when cancelled. The caller stores it.
    virtual std::optional<TNewSMSDraft> NewSMSDraft(QWidget* owner) = 0;
};

} // namespace orv::services
