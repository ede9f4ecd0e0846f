#pragma once

#include "DateTime.h"
#include "Errors.h"
#include "PrintQueueRows.h"
#include "PrinterParams.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class TMySQLClient;

// The fax print spooler of a workstation: every pass reads the fax print queue (CodaFax), keeps the
// rows meant for this computer, prints each on the printer the row asks for (or the spooler's
// default printer) and marks it printed. The daemon runs one pass after another; the printing
// system is the process's (printQueues(), which tests replace).
namespace orv::fax {

// The spooler's error log, in its log folder.
inline constexpr const char* SpoolerLogFileName = "OVSpoolerLogErr.txt";
// Where the daemon logs: $LOGS_DIRECTORY (set by systemd from the unit's LogsDirectory), else this.
inline constexpr const char* SpoolerLogFolder = "/var/log/orvanto";
[[nodiscard]] std::filesystem::path spoolerLogFolder();

// Milliseconds between passes: the default, what a value of 4999 or less gives, and the longest wait
// (a longer value counts as a day).
inline constexpr int DefaultIntervalloVerifica = 30000;
inline constexpr int MaxIntervalloVerifica = 24 * 60 * 60 * 1000;
// A connection time-out of this many milliseconds or less keeps the previous one.
inline constexpr int MinSpoolerMs = 4999;

// The keys of section ParametriGenerali of OVSpooler.ini.
struct TSpoolerSettings {
    AnsiString ServerHost;
    int OrvantoSocketPort = 47110;  // read and kept; the spooler talks to no messaging server
    AnsiString OrvantoNomeDB = "Orvanto";
    int IntervalloVerifica = DefaultIntervalloVerifica;
    int TimeOutConnectCli = 20000;
    // The spooler's default printer (NomeStampante, NumCopie, OrientHorz, FormatoFoglio,
    // Alimentazione, FronteRetro).
    TParamsStampante Stampante;
};

// This computer's name as the print queue's terminals know it: [Spooler] ComputerName of
// <etc>/machine.ini when set (the name Windows workstations gave this machine), else the short host
// name; upper-cased and at most 50 characters (the width of CodTermSpooler.ComputerSpooler).
[[nodiscard]] AnsiString SpoolerComputerName();

// The advisory lock under which the spoolers of several workstations print the rows of one fax
// (message `msgID` of database `dbName`), so that a fax queued twice is printed once:
// "orvanto.codafax.<database>.<message ID>". Locks are the server's, so the database name keeps
// two installations on one server apart; it is cut so that the name stays within the server's 64
// characters.
[[nodiscard]] AnsiString SpoolerFaxLockName(std::string_view dbName, std::int32_t msgID);

class TSpooler {
public:
    struct Config {
        // OVSpooler.ini; empty: SpoolerIniFileName().
        std::filesystem::path SettingsFile;
        // Where OVSpoolerLogErr.txt is appended; empty: spoolerLogFolder().
        std::filesystem::path LogFolder;
        // The time of log lines; empty: orv::dt::Now.
        std::function<TDateTime()> Clock;
        // This computer's name, upper case; empty: SpoolerComputerName().
        AnsiString ComputerName;
        // Log lines also go to standard error (the journal).
        bool LogToStandardError = true;
    };

    TSpooler();
    explicit TSpooler(Config config);

    // Reads OVSpooler.ini into `Settings` (its defaults where a key is missing or not a number):
    // IntervalloVerifica of 4999 or less gives 30000 and more than a day a day, TimeOutConnectCli
    // of 4999 or less the previous time-out. A missing file gives the defaults; false, logged,
    // when the file is refused (not a regular file, larger than 1 MB).
    bool LeggiParametriSpooler(TSpoolerSettings& Settings);

    // One pass over the queue; `Interval` gets the milliseconds to wait before the next one.
    // False when the spooler must stop: a print service that answers with no printer at all or only
    // the fax printer, or a database of another version. Every other failure (a print service or
    // database that does not answer, unreadable machine settings) is logged and the next pass tries
    // again; a print service that does not answer is logged once, and once more when it answers
    // again.
    [[nodiscard]] bool ElaboraCodaFax(int& Interval);

    // The default printer of a pass: the settings' printer when it is listed, else the first queue
    // that is not the fax printer, selected with the settings' parameters. 0 chosen, -1 it could
    // not be set up, -2 no usable printer (logged).
    [[nodiscard]] int ScegliStampanteDefault();

    // Selects printer `Index` of the pass's list and settles `Params` on what its queue offers
    // (they are applied when the job prints). False, logged, for an index outside the list or
    // parameters that cannot be settled.
    [[nodiscard]] bool SetPrinterIndex_NTService(int Index, const TParamsStampante& Params);

    // Appends "dd/mm/yyyy - hh:nn:ss  (Versione 1.8.3) <text>" to the log, CR and LF turned into
    // '-'; a log that cannot be opened drops the line.
    void ScriviLogErr(const AnsiString& Text) noexcept;

    // The settled parameters of the selected printer, for the job to print (empty name: none).
    [[nodiscard]] const TParamsStampante& currentPrinter() const noexcept { return m_current; }
    // The printers of the last pass, in the printing system's order.
    [[nodiscard]] const std::vector<AnsiString>& printers() const noexcept { return m_printers; }
    void setPrinters(std::vector<AnsiString> printers) { m_printers = std::move(printers); }
    void setDefaults(const TParamsStampante& defaults) { m_defaults = defaults; }
    [[nodiscard]] const std::filesystem::path& logFile() const noexcept { return m_logFile; }

private:
    // The pass once settings and printers are known; raises on failures.
    [[nodiscard]] bool printQueue(TMySQLClient* conn);
    // Prints one row that this computer owns; false when the pass must stop.
    [[nodiscard]] bool printRow(TMySQLClient* conn, TArCodaFaxEle& row);
    [[nodiscard]] int printerIndex(const AnsiString& name) const;
    // Logs `text`; while a row is in hand, once per row and run.
    void report(const AnsiString& text);


    Config m_config;
    std::filesystem::path m_settingsFile;
    std::filesystem::path m_logFile;
    AnsiString m_computer;
    int m_timeoutMs = 20000;
    int m_interval = DefaultIntervalloVerifica;
    TParamsStampante m_defaults;
    std::vector<AnsiString> m_printers;
    TParamsStampante m_current;
    // The queue row being printed, whose failures are logged once per run.
    std::optional<std::int32_t> m_rowInHand;
    // Rows whose reason for staying unprinted was logged in this run.
    std::set<std::int32_t> m_loggedRows;
    // The print service did not answer at the last pass: its outage was logged already.
    bool m_printServiceDown = false;
};

} // namespace orv::fax
