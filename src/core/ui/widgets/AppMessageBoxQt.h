#pragma once

#include "AppMessageBox.h"

#include <memory>

class QMessageBox;

// The message box of windowed programs: a QMessageBox captioned with the application title,
// raised and activated, owned by the given window (or application-modal without one).
class TQtMessageBoxHandler : public IMessageBoxHandler {
public:
    MsgBoxAnswer show(const AnsiString& text, MsgBoxFlags flags, QWidget* owner) override;
};

namespace orv::ui {

// Installs a process-wide TQtMessageBoxHandler as the message box handler. Call once at start.
void installQtMessageBox();

// The box AppMessageBox shows, built but not shown: buttons, icon and default button follow the
// flags. Exposed so the box can be checked without running it.
[[nodiscard]] std::unique_ptr<QMessageBox> createMessageBox(const AnsiString& text, MsgBoxFlags flags,
                                                            QWidget* owner);
// The answer of the button `box` ended with (after exec()), defaultAnswer when none was pressed.
[[nodiscard]] MsgBoxAnswer answerOf(const QMessageBox& box, MsgBoxFlags flags);

} // namespace orv::ui
