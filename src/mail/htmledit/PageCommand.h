#pragma once

// The guard of a user's command that works with an HTML page (the editor's commands, the
// preview's menu). A page that does not answer in time is an error the window shows, never the end
// of the program: the command stops there and the window stays open.

#include <functional>

class QWidget;

namespace orv::htmledit {

// Runs `command`: EHtmlNotAnswering is shown in an error box over `owner` (when it still exists)
// and the result is false; every other exception goes to AppExceptionHandler, as from any event.
bool runPageCommand(QWidget* owner, const std::function<bool()>& command);
// `command` as a slot guarded so.
[[nodiscard]] std::function<void()> guardedPageCommand(QWidget* owner, std::function<void()> command);

} // namespace orv::htmledit
