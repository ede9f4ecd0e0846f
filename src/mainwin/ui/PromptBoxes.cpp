/*
 * Puts the logic's notices and start questions into message boxes, one at a time, and returns the
 * outcome to the code that asked.
 */
#include "PromptBoxes.h"
#include "MsgDelete.h"
#include "StartRequest.h"

namespace orv::mainwin {

void ShowNotices(const TUserNotices& notices, QWidget* owner)
{
    for (const TUserPrompt& notice : notices)
        (void)AppMessageBox(notice.Text, notice.Flags, owner);
}

bool ShowNotices(const TToldResult& result, QWidget* owner)
{
    ShowNotices(result.Notices, owner);
    return result.Done;
}

void AskStartPrompts(TStartRequest& request, QWidget* owner)
{
    // The prompts leave the request before the first box: AnswerStartPrompt gets that same
    // request, so the loop walks its own vector.
    const std::vector<TStartPrompt> prompts = std::move(request.Prompts);
    request.Prompts.clear();
    for (const TStartPrompt& prompt : prompts)
        AnswerStartPrompt(request, prompt, AppMessageBox(prompt.Prompt.Text, prompt.Prompt.Flags, owner));
}

bool MsgOperationStarted(const TMsgOperationGuard& operation, QWidget* owner)
{
    if (operation.taken())
        return true;
    (void)AppMessageBox(MsgOperationBusyText, MsgBoxFlags::Error, owner);
    return false;
}

} // namespace orv::mainwin
