#pragma once

// The fax printer's CUPS queue, created and looked up through the printing system's own commands
// (lpstat, lpadmin), which a test replaces. The queue prints on the backend bxfax (device bxfax:/)
// with the package's PostScript PPD, is never shared and takes jobs only from authenticated users,
// since the backend hands a job only to the user CUPS vouches for.

#include "Errors.h"
#include "RunProgram.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv::setup {

inline constexpr const char* FaxPrinterName = "BXFaxPrinter";
inline constexpr const char* FaxDeviceUri = "bxfax:/";

// Runs lpstat or lpadmin (argv[0]) with exactly these arguments.
class CupsCommands {
public:
    virtual ~CupsCommands() = default;
    [[nodiscard]] virtual orv::proc::ProgramResult run(const std::vector<std::string>& argv) = 0;
};

// The real commands, found on PATH, with their standard error kept; lpstat in the C locale, so
// that its lines read the same everywhere.
class RealCupsCommands final : public CupsCommands {
public:
    [[nodiscard]] orv::proc::ProgramResult run(const std::vector<std::string>& argv) override;
};
[[nodiscard]] CupsCommands& realCupsCommands();

struct PrinterQueue {
    std::string name;
    std::string device; // the device URI
};

// The queues with their devices; nothing when the scheduler does not answer.
[[nodiscard]] std::optional<std::vector<PrinterQueue>> LeggiCodeStampa(CupsCommands& cups);
// The queue named `name` (CUPS compares queue names without regard to case), if any.
[[nodiscard]] std::optional<PrinterQueue> findQueue(const std::vector<PrinterQueue>& queues,
                                                    const std::string& name);

// The lpadmin arguments that create the fax printer queue on `ppd`.
[[nodiscard]] std::vector<std::string> faxQueueCommand(const std::string& printerName,
                                                       const std::filesystem::path& ppd);
// The same as a line an administrator can type (words with blanks or quotes quoted).
[[nodiscard]] std::string commandLine(const std::vector<std::string>& argv);

} // namespace orv::setup

// Whether a queue of that name exists; false also when the scheduler does not answer.
[[nodiscard]] bool EsisteStampante(const AnsiString& printerName,
                                   orv::setup::CupsCommands& cups = orv::setup::realCupsCommands());
// Creates the queue `printerName` on the fax backend with `ppd`. 0 when created; -2 with lpadmin's
// error text as received (without its last line break) in `error` otherwise.
[[nodiscard]] int AggiungiStampante(const AnsiString& printerName, const std::filesystem::path& ppd,
                                    AnsiString& error,
                                    orv::setup::CupsCommands& cups = orv::setup::realCupsCommands());
// Deletes the queue with its jobs. False for an empty name or when lpadmin fails.
bool EliminaStampante(const AnsiString& printerName,
                      orv::setup::CupsCommands& cups = orv::setup::realCupsCommands());
// Before the backend goes: true when no queue but the fax printer itself prints on bxfax:;
// otherwise names the first such queue (warning) and answers false. A scheduler that does not
// answer has nothing to name: true.
[[nodiscard]] bool RimuoviMonitorFax(orv::setup::CupsCommands& cups = orv::setup::realCupsCommands());
