#pragma once

#include "AppExceptionHandler.h"
#include "Win1252.h"

#include <string>
#include <vector>

namespace orv::test {

// Stands in for AppExceptionHandler while it lives: every exception that reaches the fatal handler
// is recorded instead of shown, logged and ending the program, so a test can assert that nothing
// did (and goes on when something did). Restores the previous handler when it goes.
// Header-only: a test that uses it links the window library that holds the handler.
class FatalErrorRecorder : public orv::ui::IFatalErrorHandler {
public:
    FatalErrorRecorder() : m_previous(orv::ui::setFatalErrorHandler(this)) {}
    ~FatalErrorRecorder() override { orv::ui::setFatalErrorHandler(m_previous); }
    FatalErrorRecorder(const FatalErrorRecorder&) = delete;
    FatalErrorRecorder& operator=(const FatalErrorRecorder&) = delete;

    void fatal(const AnsiString& message) override { m_messages.push_back(message); }

    [[nodiscard]] bool reached() const { return !m_messages.empty(); }
    [[nodiscard]] const std::vector<AnsiString>& messages() const { return m_messages; }
    // The messages as UTF-8, one a line, for readable test failures.
    [[nodiscard]] std::string textUtf8() const
    {
        std::string out;
        for (const AnsiString& m : m_messages)
            out += orv::text::win1252ToUtf8(m) + '\n';
        return out;
    }
    void clear() { m_messages.clear(); }

private:
    orv::ui::IFatalErrorHandler* m_previous = nullptr;
    std::vector<AnsiString> m_messages;
};

} // namespace orv::test
