/*
 * Sends each message box to the installed handler, or to a fallback that prints the text and
 * answers at once. The handler is looked up on every call, so a newly installed one takes effect
 * from the next box.
 */
#include "AppMessageBox.h"

#include "Win1252.h"

#include <atomic>
#include <cstdio>

namespace {

// Used until a program installs its own: a daemon, or a windowed program before its windows.
class StderrMessageBox : public IMessageBoxHandler {
public:
    MsgBoxAnswer show(const AnsiString& text, MsgBoxFlags flags, QWidget*) override
    {
        const std::string utf8 = orv::text::win1252ToUtf8(text);
        std::fprintf(stderr, "%s\n", utf8.c_str());
        return defaultAnswer(flags);
    }
};

StderrMessageBox fallback;
std::atomic<IMessageBoxHandler*> installed{nullptr};

} // namespace

MsgBoxAnswer defaultAnswer(MsgBoxFlags flags) noexcept
{
    // One-button forms, and values outside the enumeration, fall through to IDOK.
    switch (flags) {
    case MsgBoxFlags::YesNo:
        return MsgBoxAnswer::IDNO;
    case MsgBoxFlags::YesNoCancel:
        return MsgBoxAnswer::IDCANCEL;
    case MsgBoxFlags::Error:
    case MsgBoxFlags::Warning:
    case MsgBoxFlags::Information:
        break;
    }
    return MsgBoxAnswer::IDOK;
}

namespace orv {

IMessageBoxHandler* setMessageBoxHandler(IMessageBoxHandler* handler) noexcept
{
    // Returns null when the fallback was in force; passing that null back later restores it. The
    // pointer is not owned, so the handler must outlive its installation.
    return installed.exchange(handler);
}

IMessageBoxHandler* messageBoxHandler() noexcept
{
    IMessageBoxHandler* handler = installed.load();
    return handler ? handler : &fallback;
}

} // namespace orv

MsgBoxAnswer AppMessageBox(const AnsiString& text, MsgBoxFlags flags, QWidget* owner)
{
    return orv::messageBoxHandler()->show(text, flags, owner);
}
