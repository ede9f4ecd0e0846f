#pragma once

// What the send-fax dialog decides without widgets: the send-time window built from its controls
// (with the refusals it shows), the times it proposes, a stored window shown again, the prefix rule
// of deferred faxes, and the users and texts that fill a cover's sender fields.

#include "DateTime.h"
#include "Errors.h"
#include "CoverVars.h"
#include "FaxDocs.h"

#include <cstdint>
#include <optional>
#include <vector>

class TMySQLClient;

namespace orv::fax {

// The items of the radio group " Invia " and of the day range below it.
enum class TSendTimeKind { Subito = 0, Intervallo = 1, IntervalloOre = 2 };
enum class TSendTimeRange { TuttiIGiorni = 0, IntervalloDate = 1 };

// The values of the "Ora di invio" controls. Dates are the server's day numbers, times
// milliseconds since midnight; "dalle" and "alle" are the texts as typed.
struct TSendTimeControls {
    TSendTimeKind Tipo = TSendTimeKind::Subito;
    std::int32_t DataIni = 0;  // "dal" date and time of "&nell'intervallo"
    std::int32_t OraIni = 0;
    std::int32_t DataFin = 0;  // "al" date and time
    std::int32_t OraFin = 0;
    AnsiString Dalle;          // "hh:nn" or four digits
    AnsiString Alle;
    TSendTimeRange Range = TSendTimeRange::TuttiIGiorni;
    std::int32_t RangeIni = 0;  // "dal" and "al" of "nell'int&ervallo date"
    std::int32_t RangeFin = 0;

    bool operator==(const TSendTimeControls&) const = default;
};

// The control a refusal points to (the window focuses it on the time tab).
enum class TSendTimeField { None, Tipo, OraFin, Dalle, Alle, RangeFin };

struct TSendTimeCheck {
    bool ok = false;
    TFaxSendWindow window;  // valid when ok
    AnsiString message;     // shown with the error icon when not ok
    TSendTimeField field = TSendTimeField::None;
};

// The send-time window of the controls, or the refusal: "Intervallo temporale non valido." (end
// before start), "Ora non valida." ("dalle" or "alle" unreadable), "Intervallo ore non valido."
// ("dalle" not before "alle"), "Intervallo date non valido." (last day before the first). An end
// equal to the start is kind 1 with the end values 0.
[[nodiscard]] TSendTimeCheck BuildSendWindow(const TSendTimeControls& c);

// The controls as the dialog opens them at reference moment `now`: kind "&subito", start and end
// at today and the time of day cut to the minute plus one minute, "dalle" that time and "alle" two
// hours later (both modulo 24 hours, as "hh:nn"), the range dates today.
[[nodiscard]] TSendTimeControls ProposedSendTime(TDateTime now);

// The window `given` shown over proposed controls. For a fax being resent or forwarded only the
// times of a kind-2 window are kept and the kind becomes "&subito"; otherwise the window is shown
// as it is. A window whose values are out of range (days below 1 or above 31-12-9999, times
// outside a day) or of an unknown kind shows "&subito".
void ShowSendWindow(const TFaxSendWindow& given, bool resentOrForwarded, TSendTimeControls& c);

// A stored send-time window as this dialog would accept it: kind 0 (at once), or a kind 1 or 2
// window with its days and times in range and its end not before its start. A damaged row may
// hold anything else.
[[nodiscard]] bool StoredSendWindowValid(const TFaxSendWindow& w);

// The end of "&nell'intervallo" follows its start: when the end equals `previousStart`, it takes
// the start's values. Start and end are day numbers and milliseconds.
void EndFollowsStart(TDayAndTime previousStart, TSendTimeControls& c);

// A deferred fax keeps the switchboard prefix of the options: with a choice of prefixes, a send
// time other than "&subito" and a chosen prefix other than the default, the refusal text.
[[nodiscard]] std::optional<AnsiString> DeferredPrefixRefusal(bool prefixChoice, TSendTimeKind kind,
                                                              const AnsiString& chosenPrefix,
                                                              const AnsiString& defaultPrefix);

// --- Attachments ------------------------------------------------------------------------------------

// Appends a cleared document named `path` unless one with the same path (any letter case) is
// listed; true when appended.
bool AppendFaxAttachFile(TArFaxAttach& attachments, const AnsiString& path);
// Removes the documents at `selected` (any order, repeats and indexes out of range ignored),
// keeping the order of the others.
void RemoveFaxAttachAt(TArFaxAttach& attachments, const std::vector<int>& selected);
// "Confermare rimozione dell'allegato selezionato?" or "... degli allegati selezionati?".
[[nodiscard]] AnsiString RemoveFaxAttachQuestion(std::size_t selectedCount);

// --- Sender fields of the cover ---------------------------------------------------------------------

struct TSignatureUser {
    int ID = 0;
    AnsiString Nome;
};

// The users offered as signature: for the administrator every user (ID and name only, by name, the
// administrator first); for another user himself (`currentID`, `currentName`), none when the ID
// is not positive. Raises EMySqlError like every statement.
[[nodiscard]] std::vector<TSignatureUser> LeggiUtentiFirma(TMySQLClient* conn, bool isAdmin, int currentID,
                                                           const AnsiString& currentName);

// A user's fields of the cover: department texts and, with `withSignature`, the signature text and
// picture. A picture larger than a stored signature may be is left out. False when there is no such
// user (`param` untouched).
bool LeggiCampiCopertina(TMySQLClient* conn, int userID, bool withSignature, TCoverParam& param);

} // namespace orv::fax
