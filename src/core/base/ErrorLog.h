#pragma once

#include "Errors.h"

#include <filesystem>

// The program's error log: one line per failure, appended to <program name>LogErr.txt in the
// per-user state folder.

// Appends "dd/mm/yyyy - hh:nn:ss  <title> (Versione 1.8.3 D) <text>" with every CR and LF of the
// text turned into '-'. Never raises: a log that cannot be written is skipped.
void WriteErrorLog(const AnsiString& text) noexcept;

namespace orv::app {
// Where WriteErrorLog writes (stateFolder() / (programName() + "LogErr.txt")).
[[nodiscard]] std::filesystem::path errorLogFile();
} // namespace orv::app
