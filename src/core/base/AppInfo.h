#pragma once

#include "Errors.h"

#include <atomic>

// Process-wide identity and state of the running program: its title and name (each program sets
// its own at start), the version every caption and log line carries, and the flags the whole
// process consults.
namespace orv::app {

// Shown after the title in captions and written in every error-log line.
inline constexpr const char* Version = "1.8.3 D";

// The caption of every message box and the title in the error log. Default "Orvanto".
void setApplicationTitle(const AnsiString& title);
[[nodiscard]] AnsiString applicationTitle();

// Names this program's error log: <name> + "LogErr.txt". Default "Orvanto".
void setProgramName(const AnsiString& name);
[[nodiscard]] AnsiString programName();

} // namespace orv::app

// The program is ending after an unhandled exception: every loop that waits for the messaging
// server gives up when it is set. Set once by AppExceptionHandler.
extern std::atomic<bool> FatalErrorShown;

// The customer-specific functions (supplier list, delivery-note and invoice variables) are on.
// Set by LeggiPartic.
extern bool SaldoriaMode;

// The main window's caption has been set after login (SetMainCaption).
extern bool CaptionSet;
