#pragma once

// The terminals of an installation: this workstation's own code, the list the messaging server
// keeps (code and description of every workstation), the computer whose spooler prints for each
// terminal (table CodTermSpooler), the rules of the row editor and the exchange of the list with the
// server behind the "&Terminali" menu entry.

#include "Errors.h"
#include "MachineId.h"
#include "TerminalList.h"

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

class TMySQLClient;
class TSrvConnection;

// The code of this workstation: 8 characters, empty when it has none. Fax jobs carry it and the
// print queue picks the spooler by it. Set at start by LeggiTerminalCode.
extern AnsiString TerminalCode;

// Per terminal of a list (same index), the computer whose spooler prints for it; empty for none.
using TArComputerSpooler = std::vector<AnsiString>;

namespace orv::terminals {

inline constexpr std::size_t CodeLength = 8;
inline constexpr std::size_t MaxDescrLength = 50;
inline constexpr std::size_t MaxComputerLength = 50;

// Where the machine settings keep the code: [Terminal] Code of <etc>/machine.ini.
inline constexpr const char* SettingsSection = "Terminal";
inline constexpr const char* SettingsKey = "Code";
[[nodiscard]] std::filesystem::path machineSettingsFile();

// The code of this workstation: the machine setting when it holds 8 characters (upper-cased);
// when the setting is absent, the first 8 characters of `machineIdFile` when they are hexadecimal
// digits, upper-cased and written back to the setting where the file can be written; else empty.
// A missing, unreadable or malformed machine-id gives no code, never an error.
[[nodiscard]] AnsiString readTerminalCode(const std::filesystem::path& machineIdFile = orv::machineid::systemFile);

// The code of a record up to its first zero byte (codes from the server may be padded so).
[[nodiscard]] AnsiString codeText(const TArTerminaliEle& terminal);

// The spooler computer of every terminal of `list`, from CodTermSpooler (empty where the code has
// no single row).
[[nodiscard]] TArComputerSpooler LeggiComputerSpooler(TMySQLClient* conn, const TArTerminali& list);
// Replaces every row of CodTermSpooler with one per terminal that has a spooler computer, in one
// transaction: on failure the old rows stay and the error propagates.
void SalvaComputerSpooler(TMySQLClient* conn, const TArTerminali& list, const TArComputerSpooler& spoolers);

// --- Row editor -----------------------------------------------------------------------------------

enum class TEditMode { Insert, Edit };

// The first check of a row that fails, with the field to focus; None when the row may be stored.
struct TTerminalCheck {
    enum class Field { None, Codice, Descr };
    Field field = Field::None;
    AnsiString message;
};

// The typed row against the list: the trimmed code must have 8 characters and differ (in upper
// case) from every other row's; the trimmed description must not be empty. `index` is the edited
// row in edit mode and is ignored in insert mode.
[[nodiscard]] TTerminalCheck CheckTerminalRow(const TArTerminali& list, TEditMode mode, int index,
                                              std::string_view code, std::string_view descr);
// Stores a checked row: the upper-case trimmed code, the trimmed description and computer name.
// Insert mode appends record and computer name; returns the index of the row written.
int StoreTerminalRow(TArTerminali& list, TArComputerSpooler& spoolers, TEditMode mode, int index,
                     std::string_view code, std::string_view descr, std::string_view computer);
// Removes a row and its computer name; the following ones move up.
void DeleteTerminalRow(TArTerminali& list, TArComputerSpooler& spoolers, int index);

// --- The "&Terminali" menu entry ------------------------------------------------------------------

// Shows the terminals window on `listText`; true when the user confirmed it, with the list to send
// back in `listText`.
using TEditTerminalList = std::function<bool(AnsiString& listText)>;

// Fetches the list from the server ("GET_TERM_LIST"), lets `editList` edit it and sends it back
// ("SET_TERM_LIST"), waiting for each answer up to ConnectTimeoutMs. Only for the administrator,
// and one exchange at a time. Raises the time-out and lost-connection texts; ends quietly when the
// program is ending after a fatal error.
void runTerminalsEntry(TSrvConnection& connection, const TEditTerminalList& editList);

} // namespace orv::terminals

// Sets TerminalCode from the machine settings (readTerminalCode).
void LeggiTerminalCode();
