#pragma once

// The window that shows the stored source of an e-mail.

#include "AnsiString.h"

class QWidget;

namespace orv::services {

class IMsgSourceViewer {
public:
    virtual ~IMsgSourceViewer() = default;
    // The stored source `text` (Windows-1252 bytes) of an e-mail as plain text, never rendered, in a
    // window of its own with its own taskbar entry; it goes once closed.
    virtual void ShowMsgSource(const AnsiString& text, QWidget* owner) = 0;
};

} // namespace orv::services
