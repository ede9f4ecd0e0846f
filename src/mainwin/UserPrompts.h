#pragma once

// What the main window's logic needs the user to read or answer. The logic shows no box itself: it
// returns these, and the window that ran it shows them over itself and, for a question, hands the
// answer back, so that the logic runs and is tested without any window.

#include "AppMessageBox.h"

#include <vector>

namespace orv::mainwin {

// One box: its text (Windows-1252) and its form, an OK-only notice or a question.
struct TUserPrompt {
    AnsiString Text;
    MsgBoxFlags Flags = MsgBoxFlags::Error;
};

// Notices to show in order once the work that raised them has returned.
using TUserNotices = std::vector<TUserPrompt>;

// A yes/no result with the notices the work behind it raised.
struct TToldResult {
    bool Done = false;
    TUserNotices Notices;
};

} // namespace orv::mainwin
