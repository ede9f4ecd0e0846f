#pragma once

// The fax and SMS composing commands without widgets: whether a resend removes its source, the
// number a resend proposes, what an automatic resend does with each selected message, and the
// questions and texts of these commands.

#include "FaxDocs.h"
#include "AnsiString.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orv::mainwin {

// --- Resend outcome ---------------------------------------------------------------------------------

// What a resend or forward leaves behind.
struct TResendOutcomeInput {
    char MsgTipo = '\0';        // of the source message: 'F' fax, 'S' SMS
    char RecvdSent = '\0';      // of the source message: 'F' failed
    bool Forward = false;
    bool Submitted = false;     // the server accepted every destination
    AnsiString FirstDestNumber; // the first destination as sent
    AnsiString PresetNumber;    // the number the dialog was opened with
};

// True when the source is a failed fax or SMS resent (not forwarded) with success to the number it
// was preset with; the numbers are compared as the submission cleans them (line breaks as blanks,
// trimmed), so a label or number with a stray break still counts as the same.
[[nodiscard]] bool DeleteSourceAfterResend(const TResendOutcomeInput& in);

// The number a fax resend or forward proposes: the first entry of `msgTo` (a row of another
// workstation may hold a ";"-separated list), trimmed, without `prefix` when it begins with it.
[[nodiscard]] AnsiString ResendPresetNumber(std::string_view msgTo, std::string_view prefix);

// --- Automatic resend --------------------------------------------------------------------------------

// Which send time an automatic fax resend gives each fax: "subito", "secondo la pianificazione"
// (its own), "secondo una nuova pianificazione" (the one chosen in the dialog).
enum class TFaxResendTiming { Now, BySchedule, NewSchedule };

// One selected row as the plan sees it.
struct TResendRow {
    std::int32_t ID = 0;
    char MsgTipo = '\0';
};

// The ids of the selected rows of `kind` ('F' or 'S'), in selection order; other kinds are left out.
[[nodiscard]] std::vector<std::int32_t> ResendRowsOfKind(const std::vector<TResendRow>& rows, char kind);

// What happens to one message of an automatic resend.
enum class TResendStepKind { Send, MissingLine, BadSchedule };

struct TResendStep {
    TResendStepKind Kind = TResendStepKind::Send;
    orv::fax::TFaxSendWindow Window;  // of a fax sent
    bool DeleteIfSent = false;        // a failed source: deleted once resent
};

// The step of one fax: a missing line is noted; by its own schedule, a stored window that the
// send-fax dialog would refuse (a damaged row, StoredSendWindowValid) is not handed to the server.
[[nodiscard]] TResendStep PlanFaxResend(TFaxResendTiming timing, const orv::fax::TFaxSendWindow& own,
                                        const orv::fax::TFaxSendWindow& chosen, char recvdSent, bool lineExists);
// The step of one SMS.
[[nodiscard]] TResendStep PlanSmsResend(char recvdSent, bool lineExists);

// --- Texts -------------------------------------------------------------------------------------------

inline constexpr const char* NoFaxToResendText = "Nessun fax selezionato da reinviare.";
inline constexpr const char* NoSmsToResendText = "Nessun SMS selezionato da reinviare.";
inline constexpr const char* FaxLineMissingText =
    "Uno o più fax non sono stati reinviati poiché il relativo account fax non risulta più presente.";
inline constexpr const char* SmsLineMissingText =
    "Uno o più SMS non sono stati reinviati poiché il relativo account SMS non risulta più presente.";
inline constexpr const char* BadScheduleText = "Pianificazione del fax non valida: fax non reinviato.";
inline constexpr const char* ForwardFaxLineInvalidText = "Account fax per l'inoltro non valido.";
inline constexpr const char* ResendFaxLineGoneText =
    "L'account fax di questo messaggio non risulta più presente: impossibile reinviarlo.";
inline constexpr const char* SmsLineGoneText = "Account SMS non presente: impossibile inviare.";

// "Confermare il reinvio del fax selezionato?" / "Confermare il reinvio dei N fax selezionati?"
[[nodiscard]] AnsiString FaxResendQuestion(std::size_t count);
// "Confermare il reinvio dell'SMS selezionato?" / "Confermare il reinvio dei N SMS selezionati?"
[[nodiscard]] AnsiString SmsResendQuestion(std::size_t count);
// The caption of the send-fax dialog choosing a new schedule for several faxes: `caption` followed
// by " (N fax selezionati)"; `caption` alone for one.
[[nodiscard]] AnsiString NewScheduleCaption(std::string_view caption, std::size_t count);
// The errors of an automatic resend in one text, each followed by CR LF.
[[nodiscard]] AnsiString GatherResendErrors(const std::vector<AnsiString>& errors);

} // namespace orv::mainwin
