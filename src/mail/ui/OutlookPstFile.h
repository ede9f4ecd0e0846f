#pragma once

#include "AnsiString.h"

class QWidget;

namespace orv::mail::ui {

// Asks for the mail program's data file ("File dati di Outlook (*.pst)"), starting at `current`;
// empty when none is chosen.
[[nodiscard]] AnsiString AskOutlookPstFile(QWidget* owner, const AnsiString& current);

// Registers the source that reads the mail program's contacts and mail folders from its data file,
// asking for the file with AskOutlookPstFile. Once per process; it lives as long as the process.
void RegisterOutlookPstSource();

} // namespace orv::mail::ui
