/*
 * Records each message box and answers it from the front of a queued script, or with the default
 * answer once that is empty.
 */
#include "MessageBoxRecorder.h"

#include "Win1252.h"

namespace orv::test {

MessageBoxRecorder::MessageBoxRecorder() : m_previous(orv::setMessageBoxHandler(this)) {}

MessageBoxRecorder::~MessageBoxRecorder()
{
    // Recorders that overlap must end in reverse order, or a handler already gone could be put
    // back.
    orv::setMessageBoxHandler(m_previous);
}

std::vector<std::string> MessageBoxRecorder::textsUtf8() const
{
    std::vector<std::string> out;
    out.reserve(m_shown.size());
    for (const Shown& s : m_shown)
        out.push_back(orv::text::win1252ToUtf8(s.text));
    return out;
}

MsgBoxAnswer MessageBoxRecorder::show(const AnsiString& text, MsgBoxFlags flags, QWidget* owner)
{
    m_shown.push_back(Shown{text, flags, owner});
    if (m_script.empty())
        return defaultAnswer(flags);
    const MsgBoxAnswer next = m_script.front();
    m_script.pop_front();
    return next;
}

} // namespace orv::test
