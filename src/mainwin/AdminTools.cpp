/*
 * Supplies the fixed data of the two archive jobs and builds the Italian prompts of the
 * administration commands. A caller obtains a job by reference and passes it back to get the
 * matching question or leave text, so job and wording stay in step. Nothing here touches a window,
 * the database or the server.
 */
#include "AdminTools.h"

#include "ServerRecords.h"

namespace orv::mainwin {

const TArchiveJob& CompactionJob() noexcept
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The values are matched to the fields by position: two texts swapped here would still
    // compile.
    static const TArchiveJob job{
        "COMPACTDB",
        orv::srv::CodeCompactDb,
        "Prima di proseguire è necessario completare l'operazione di compattazione archivi ancora in corso.",
        "Confermare la compattazione degli archivi di ",
        "Compattazione archivi in corso...",
        "Compattazione archivi completata con successo.",
    };
    return job;
}

const TArchiveJob& BackupJob() noexcept
{
    static const TArchiveJob job{
        "BACKUPDB",
        orv::srv::CodeBackupDb,
        "Prima di proseguire è necessario completare l'operazione di copia archivi ancora in corso.",
        "Confermare la copia degli archivi di ",
        "Copia archivi in corso...",
        "Copia archivi completata con successo.",
    };
    return job;
}

AnsiString ArchiveJobQuestion(const TArchiveJob& job, const AnsiString& applicationTitle)
{
    // QuestionHead ends in a blank, so the title can follow directly.
    return job.QuestionHead + applicationTitle + "?";
}

AnsiString ArchiveJobLeftText(const TArchiveJob& job)
{
    // Any code other than the compaction one gets the copy wording, so a third job would need its
    // own case here.
    return AnsiString(job.Code == orv::srv::CodeCompactDb ? "La compattazione" : "La copia") +
           " degli archivi prosegue sul server: il suo esito non sarà comunicato.";
}

AnsiString SMSRestartQuestion()
{
    return "Questa operazione serve per riavviare il server per la gestione degli SMS, ed è necessaria quando si "
           "ricollegano o si riattivano uno o più dei telefoni cellulari dedicati all'invio ed alla ricezione degli "
           "SMS.\r\nConfermare?";
}

AnsiString SMSRestartFailedText(const AnsiString& reason)
{
    return reason + ":\r\nè necessario riavviare manualmente il server per la gestione degli SMS.";
}

AnsiString RebuildSentAddressesQuestion(int year, const AnsiString& userName)
{
    AnsiString text = "ATTENZIONE:\r\nrigenerare l'elenco degli indirizzi delle e-mail inviate";
    // A year of 0 or less leaves the phrase out; 2020 gives "a partire dall'anno 2020" before the
    // line break.
    if (year > 0)
        text += " a partire dall'anno " + std::to_string(year);
    return text + "\r\nper l'utente \"" + userName + "\"?";
}

} // namespace orv::mainwin
