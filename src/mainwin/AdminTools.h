#pragma once

// The texts and choices of the administration commands of the main window's tools menu (the SMS
// service and archive jobs of the messaging server, the rebuild of the sent-address list), kept
// apart from the window so that they can be checked without one.

#include "Errors.h"

namespace orv::mainwin {

// "Comp&attazione archivi" and "Copia arc&hivi": the server job, its answer code and its texts.
struct TArchiveJob {
    const char* Command;      // "COMPACTDB", "BACKUPDB"
    int Code;                 // answer code 5, 6
    const char* BusyText;     // shown when a second one is asked for while one waits
    const char* QuestionHead; // followed by the application title and "?"
    const char* StatusText;
    const char* DoneText;
};
[[nodiscard]] const TArchiveJob& CompactionJob() noexcept;
[[nodiscard]] const TArchiveJob& BackupJob() noexcept;
[[nodiscard]] AnsiString ArchiveJobQuestion(const TArchiveJob& job, const AnsiString& applicationTitle);
// Told when the user stops waiting for the server's answer: the server goes on with the job.
[[nodiscard]] AnsiString ArchiveJobLeftText(const TArchiveJob& job);

// "Riavvia server SMS".
[[nodiscard]] AnsiString SMSRestartQuestion();
[[nodiscard]] AnsiString SMSRestartFailedText(const AnsiString& reason);
inline constexpr const char* SMSRestartStatusText = "Riavvio server SMS in corso...";
inline constexpr const char* SMSRestartDoneText = "Riavvio server per la gestione degli SMS completato con successo.";

// "Rigenera elenco indirizzi email inviate": the question for user `userName` from year `year`
// (0: all years).
[[nodiscard]] AnsiString RebuildSentAddressesQuestion(int year, const AnsiString& userName);

} // namespace orv::mainwin
