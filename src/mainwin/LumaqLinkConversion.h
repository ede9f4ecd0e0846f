#pragma once

// "Aggiorna collegamenti pratiche LQ": messages linked to a Lumaq case in the old way (archive and
// case only) are filed as documents of their case, which gives them a document link; when none is
// left, the documents already linked get the message's date again. The texts of the command and the
// run itself, over the registry's case-file link, without widgets.

#include "ICaseFileLink.h"
#include "Errors.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class TMySQLClient;

namespace orv::mainwin {

inline constexpr const char* LumaqConvertNotAdminText =
    "ATTENZIONE:\r\nper visualizzare correttamente gli eventuali errori\r\nè consigliato eseguire questa procedura "
    "come Amministratore.";
inline constexpr const char* LumaqConvertQuestion =
    "ATTENZIONE:\r\neseguire la conversione dei messaggi collegati a Lumaq secondo il nuovo formato?";
inline constexpr const char* LumaqNoArchivesText =
    "Nessuna cartella archivi di Lumaq configurata su questo computer: impossibile effettuare l'operazione";
inline constexpr const char* LumaqConvertDoneText = "Operazione completata con successo";
inline constexpr const char* LumaqNothingToConvertText = "Nessun messaggio da convertire.";
inline constexpr const char* LumaqPositionAdminText = "Ora ci si posiziona sul messaggio che ha causato l'errore.";
inline constexpr const char* LumaqPositionUserText =
    "Per posizionarsi correttamente sul messaggio che ha causato l'errore\r\npotrebbe essere necessario ripetere "
    "questa procedura come Amministratore.";

// The status line while message `index` (1-based) of `count` is converted, or verified.
[[nodiscard]] AnsiString LumaqConvertStatusText(bool verification, std::size_t index, std::size_t count);
// The error box after message `index` of `count` failed with `error`.
[[nodiscard]] AnsiString LumaqConvertFailedText(std::size_t index, std::size_t count, const AnsiString& error);

// How a run ended.
struct TLumaqConversion {
    bool NoArchives = false;      // no archive configured on this computer: nothing was read or done
    bool Verification = false;    // no old link was left: the linked documents were verified
    std::size_t Count = 0;        // messages read
    std::size_t FailedAt = 0;     // 1-based index of the message that ended the run; 0 when none did
    AnsiString Error;             // its text (may be empty)
    std::int32_t FailedMsgID = 0;
    std::int32_t FailedFolder = 0; // that message's folder (0: filed in none)
    [[nodiscard]] bool Failed() const noexcept { return FailedAt != 0; }
};

// Called before each message with the kind of run, its 1-based index and the count.
using TLumaqConvertProgress = std::function<void(bool verification, std::size_t index, std::size_t count)>;

// Converts every message linked the old way (LumaqIDDB and LumaqIDPra set, LumaqIDLQ empty) through
// `link`: each is filed into its case of the archive whose id it names (a message of an archive not
// configured here is passed over), with the archive's only office code when its office table has
// exactly one. When there is none, verifies the messages already linked instead: each linked
// document gets the message's date. The first failure ends the run. `parentHwnd` is the caller's
// window value handed to every case-file operation. Database errors raise EOrvanto.
[[nodiscard]] TLumaqConversion ConvertLumaqLinks(TMySQLClient* conn, orv::services::ICaseFileLink& link,
                                                 const AnsiString& parentHwnd,
                                                 const TLumaqConvertProgress& progress = {});

} // namespace orv::mainwin
