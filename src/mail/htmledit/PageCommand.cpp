/*
 * Lets a command on an HTML page fail without taking the program down: a time-out is caught
 * innermost, and whatever else is thrown reaches the outer guard.
 */
#include "PageCommand.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "HtmlEditControl.h"

#include <QPointer>
#include <QWidget>

namespace orv::htmledit {

bool runPageCommand(QWidget* owner, const std::function<bool()>& command)
{
    // The command may close the window that asked for it.
    const QPointer<QWidget> window(owner);
    return orv::ui::runGuarded([&] {
        try {
            return command();
        } catch (const EHtmlNotAnswering& e) {
            AppMessageBox(e.what(), MsgBoxFlags::Error, window.data());
            return false;
        }
    });
}

std::function<void()> guardedPageCommand(QWidget* owner, std::function<void()> command)
{
    // The slot may outlive its window, so it holds it weakly and passes null once the window is
    // gone.
    return [owner = QPointer<QWidget>(owner), command = std::move(command)] {
        runPageCommand(owner.data(), [&command] {
            command();
            return true;
        });
    };
}

} // namespace orv::htmledit
