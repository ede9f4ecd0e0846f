#pragma once

#include "AnsiString.h"
#include "SendFaxArgs.h"

#include <functional>

// main() of BXSendFax: the command line and its spool file checked before anything is shown, then
// the send-fax window on the running application until it closes.

// What the program does before it needs a screen: the exit status when it must end at once (bad
// command line or spool file: 0, after an error-log line naming the file; machine settings this
// user may not read, or no screen: 1, after an error-log line, the fax left waiting for the
// agent's next start), nothing when the window may open. `message` gets what must be shown on the
// screen before the program ends (empty: nothing, or no screen to show it on).
[[nodiscard]] std::optional<int> SendFaxPreflight(const std::vector<std::string>& args, TSendFaxArgs& out,
                                                  AnsiString& message);

// The window on `args` in the running application, until it closes; the exit status.
int RunSendFax(const TSendFaxArgs& args);

// Hands the window the address book, the case-file link and the fax viewer.
void RegisterSendFaxServices();

int SendFaxEntry(int argc, char** argv);
