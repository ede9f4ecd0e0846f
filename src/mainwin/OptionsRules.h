#pragma once

// The rules of the options dialog and of the small administration dialogs it opens: where the
// server address goes when the user confirms, the system-wide options of the one Sistema row, the
// switchboard prefix list, the server clock text and the start year of the sent-address rebuild.
// The windows only show and collect; what a value means is decided here.

#include "DateTime.h"
#include "Errors.h"
#include "LocalSettings.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

class TMySQLClient;

namespace orv::options {

// --- Server address ---------------------------------------------------------------------------

// The host values the dialog remembers when it opens.
struct TOpenedHosts {
    AnsiString DatabaseHost;
    AnsiString ServerAddr;
    AnsiString ServerURL;
};
[[nodiscard]] TOpenedHosts RememberHosts(const TParametriLocali& p);

// The first four parts of an address split at each "." (missing parts empty).
[[nodiscard]] std::array<AnsiString, 4> SplitServerAddr(std::string_view addr);

struct TServerAddressInput {
    std::array<AnsiString, 4> Parts;
    AnsiString URL;
};

enum class TAddressOutcome {
    NothingTyped,  // address and host name all empty: nothing at all is to be stored
    Invalid,       // a part is not a number from 0 to 255
    Applied,
};

// Applies the typed address or host name to `p`: the server machine, the database host, and the
// messaging server unless it was configured apart (then it keeps its own value). The messaging
// server's values change for this session only: the settings file never stores them from here.
[[nodiscard]] TAddressOutcome ApplyServerAddress(TParametriLocali& p, const TOpenedHosts& opened,
                                                 const TServerAddressInput& typed);

// --- Numbers of the global tab ----------------------------------------------------------------

// 0 is shown as an empty field.
[[nodiscard]] AnsiString NumberText(std::int64_t value);
// An empty field stands for 0; digits only are expected, anything else reads as 0; values past the
// column's range are held at its largest value.
[[nodiscard]] std::int32_t NumberFromText(std::string_view text);

inline constexpr std::int32_t MaxBackupMinute = 1439;   // 23:59

struct TAutoFetch {
    std::int32_t Ore = 0;
    std::int32_t Minuti = 0;
};
[[nodiscard]] TAutoFetch SplitAutoFetch(std::int32_t minutes);
[[nodiscard]] std::int32_t JoinAutoFetch(std::int32_t ore, std::int32_t minuti);

// PrefixSMSText ' ', 'O', 'S' as the position of its choice; -1 for any other letter, which is kept
// as it is unless the user chooses.
[[nodiscard]] int PrefixSMSIndex(char letter) noexcept;
[[nodiscard]] char PrefixSMSLetter(int index) noexcept;

// --- The Sistema row --------------------------------------------------------------------------

struct TSistemaOptions {
    std::int32_t MaxSizeEMailMsg = 0;
    std::int32_t AutoFetchInterval = 0;
    bool AlwaysExtEMailTransport = false;
    std::int32_t DaysServerStoreMsg = 0;
    bool NoPasswdLoginSendFax = false;
    bool NoPasswdLoginMailto = false;
    bool ScanEMailVirus = false;
    bool SetReadToDeletedMsg = false;
    std::vector<AnsiString> FaxPrefissi;   // "vuoto" entries kept as typed
    char PrefixSMSText = ' ';
    std::int32_t MinAfterMidnightBackup = 0;
    AnsiString LastBackupDate;             // "dd-mm-yyyy"; empty when the column holds no date
};

// "SELECT * FROM Sistema": false unless exactly one row came back (`out` is then untouched).
[[nodiscard]] bool LeggiSistemaOptions(TMySQLClient* conn, TSistemaOptions& out);

// Writes the options into the one Sistema row; the backup minute is held at 1439. Only the
// administrator may change them: anybody else is refused before anything is sent. A table without
// its row raises "Nessuna record nella tabella Sistema: impossibile continuare.".
void SalvaSistemaOptions(TMySQLClient* conn, const TSistemaOptions& options);

// The administrator's refusal text of the system-wide windows.
[[nodiscard]] AnsiString AdminOnlyText();
// Raises AdminOnlyText() unless the current user is the administrator.
void RequireAdmin();

// --- Templates kept in Sistema ----------------------------------------------------------------

enum class TSistemaTemplate { DDT, Fattura };
[[nodiscard]] const char* SistemaTemplateColumn(TSistemaTemplate which) noexcept;
// The editor kind of each: 8 delivery note, 9 invoice.
[[nodiscard]] int SistemaTemplateEditKind(TSistemaTemplate which) noexcept;
// The stored template, or the empty one when the column is empty (the default headers of a new
// message template, an empty HTML page, the closing boundary); always ending in CR LF.
[[nodiscard]] AnsiString LeggiSistemaTemplate(TMySQLClient* conn, TSistemaTemplate which);
// Stores the template's full MIME text (administrator only).
void SalvaSistemaTemplate(TMySQLClient* conn, TSistemaTemplate which, const AnsiString& text);

// --- Switchboard prefixes -------------------------------------------------------------------------

// The ordered prefixes with the selected entry (-1 for none).
class TPrefixList {
public:
    explicit TPrefixList(std::vector<AnsiString> items = {});

    [[nodiscard]] const std::vector<AnsiString>& Items() const noexcept { return m_items; }
    [[nodiscard]] int Selected() const noexcept { return m_selected; }
    void Select(int index) noexcept;

    // Appends the trimmed text unless it is blank or already listed (exact comparison); the new
    // entry becomes selected. False when nothing was added.
    bool Add(std::string_view text);
    // Removes the selected entry; the selection stays at its position, or moves to the new last.
    void Remove();
    void MoveUp();
    void MoveDown();

private:
    std::vector<AnsiString> m_items;
    int m_selected = -1;
};

// --- Server clock -------------------------------------------------------------------------------

// "yyyy-mm-dd hh:nn:ss" of the date part of `date` and the time of day of `time`.
[[nodiscard]] AnsiString ServerDateTimeText(TDateTime date, TDateTime time);

// --- Start year ---------------------------------------------------------------------------------

enum class TStartYearCheck { Accepted, Invalid, AfterCurrentYear };
// An empty field is year 0 (all); below 2000 or no number is invalid; after `currentYear` needs the
// user's confirmation. `year` gets the typed year, 0 unless accepted or after the current year.
[[nodiscard]] TStartYearCheck CheckStartYear(std::string_view text, int currentYear, int& year);

} // namespace orv::options
