#pragma once

#include "AppMessageBox.h"

#include <deque>
#include <string>
#include <vector>

namespace orv::test {

// Stands in for the message box while it lives: every AppMessageBox call is recorded and answered
// from a script (then with the box's default answer once the script is used up). Restores the
// previous handler when it goes.
class MessageBoxRecorder : public IMessageBoxHandler {
public:
    struct Shown {
        AnsiString text;  // Windows-1252, as passed
        MsgBoxFlags flags;
        QWidget* owner;
    };

    MessageBoxRecorder();
    ~MessageBoxRecorder() override;
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    // Queues the answers of the next boxes, in order.
    void answer(MsgBoxAnswer next) { m_script.push_back(next); }
    void answer(std::initializer_list<MsgBoxAnswer> next) { m_script.insert(m_script.end(), next); }

    [[nodiscard]] const std::vector<Shown>& shown() const { return m_shown; }
    [[nodiscard]] std::size_t count() const { return m_shown.size(); }
    // The text of the last box; empty when none was shown.
    [[nodiscard]] AnsiString lastText() const { return m_shown.empty() ? AnsiString() : m_shown.back().text; }
    // The texts as UTF-8, for readable test failures.
    [[nodiscard]] std::vector<std::string> textsUtf8() const;
    // Answers left unused in the script.
    [[nodiscard]] std::size_t unusedAnswers() const { return m_script.size(); }
    void clear() { m_shown.clear(); m_script.clear(); }

    MsgBoxAnswer show(const AnsiString& text, MsgBoxFlags flags, QWidget* owner) override;

private:
    IMessageBoxHandler* m_previous = nullptr;
    std::deque<MsgBoxAnswer> m_script;
    std::vector<Shown> m_shown;
};

} // namespace orv::test
