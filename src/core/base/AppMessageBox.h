#pragma once

#include "Errors.h"

class QWidget;

// The one message box through which the program speaks to the user. The core only knows the
// interface; windowed programs install the Qt box (orv::ui::installQtMessageBox, in
// orv_core_ui_widgets) at start, tests install a recorder (tests/support/MessageBoxRecorder.h).

// The forms a box can take. The values are those the stored texts and peers of the Windows
// program used, so they can be logged and compared as numbers.
enum class MsgBoxFlags : int {
    Error = 16,        // error icon, OK
    Warning = 48,      // warning icon, OK
    Information = 64,  // information icon, OK
    YesNo = 308,       // Yes/No, warning icon, No is the default
    YesNoCancel = 563, // Yes/No/Cancel, warning icon, Cancel is the default
};

// The button pressed, with the values of the Windows dialog results.
enum class MsgBoxAnswer : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

// The answer a box gives when it is closed without choosing (Escape, close button) or when no
// one can answer: OK for the one-button forms, No for YesNo, Cancel for YesNoCancel.
[[nodiscard]] MsgBoxAnswer defaultAnswer(MsgBoxFlags flags) noexcept;

// Whatever shows boxes in this process.
class IMessageBoxHandler {
public:
    virtual ~IMessageBoxHandler() = default;
    // `text` is Windows-1252; `owner` may be null (the box then belongs to the application).
    virtual MsgBoxAnswer show(const AnsiString& text, MsgBoxFlags flags, QWidget* owner) = 0;
};

namespace orv {
// Installs the handler (not owned) and returns the previous one; nullptr restores the fallback,
// which writes the text to standard error and returns defaultAnswer(flags) - what a program
// without windows (or one whose windows are not up yet) can do.
IMessageBoxHandler* setMessageBoxHandler(IMessageBoxHandler* handler) noexcept;
[[nodiscard]] IMessageBoxHandler* messageBoxHandler() noexcept;
} // namespace orv

// Shows `text` in a box captioned with the application title, brought to the front, owned by
// `owner` when given. Returns the button pressed.
MsgBoxAnswer AppMessageBox(const AnsiString& text, MsgBoxFlags flags, QWidget* owner = nullptr);
