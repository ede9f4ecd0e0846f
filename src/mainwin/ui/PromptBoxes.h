#pragma once

// Shows what the main window's logic returns to be told or asked, in boxes over the window that
// ran it, and hands the answers back.

#include "UserPrompts.h"

class QWidget;

namespace orv::mainwin {

class TMsgOperationGuard;
struct TStartRequest;

// Shows each notice over `owner`, in order.
void ShowNotices(const TUserNotices& notices, QWidget* owner);
// Shows the notices of `result` over `owner`; gives its Done.
bool ShowNotices(const TToldResult& result, QWidget* owner);

// True when `operation` holds the mark of a deletion; otherwise tells the user, over `owner`, that
// another deletion must end first.
[[nodiscard]] bool MsgOperationStarted(const TMsgOperationGuard& operation, QWidget* owner);

// Shows the boxes of start request `request` in order over `owner` (none while the window is not
// up yet) and applies the answers.
void AskStartPrompts(TStartRequest& request, QWidget* owner);

// Holds a conversation of the logic to its end: shows over `owner` each prompt it has pending and
// hands the answer back.
template <class Conversation>
void Converse(Conversation& conversation, QWidget* owner)
{
    while (const TUserPrompt* prompt = conversation.Pending())
        conversation.Answer(AppMessageBox(prompt->Text, prompt->Flags, owner));
}

} // namespace orv::mainwin
