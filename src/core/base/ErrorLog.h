#pragma once

#include "Errors.h"

#include "DateTime.h"

#include <filesystem>
#include <string_view>

// The program's error log: one line per failure, appended to <program name>LogErr.txt in the
// per-user state folder.

// Appends "dd/mm/yyyy - hh:nn:ss  <title> (Versione 1.8.3 D) <text>" with every CR and LF of the
// text turned into '-'. Never raises: a log that cannot be written is skipped.
void WriteErrorLog(const AnsiString& text) noexcept;

namespace orv::app {
// Where WriteErrorLog writes (stateFolder() / (programName() + "LogErr.txt")).
[[nodiscard]] std::filesystem::path errorLogFile();

// The time at the start of a log line: "dd/mm/yyyy - hh:nn:ss  " (two blanks at the end).
[[nodiscard]] AnsiString errorLogStamp(TDateTime when);
// `text` with every CR and LF turned into '-', so that one failure stays one line.
[[nodiscard]] AnsiString oneLogLine(std::string_view text);
// Appends `line` to `file` (created with `mode` when missing) in one write, which keeps the lines of
// concurrent writers whole. False when the file cannot be opened or written; never raises.
bool appendLogLine(const std::filesystem::path& file, std::string_view line, unsigned mode = 0600) noexcept;
} // namespace orv::app
