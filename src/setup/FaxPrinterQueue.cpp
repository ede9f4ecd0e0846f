/*
 * Drives lpstat and lpadmin through a CupsCommands object and turns their output and exit status
 * into queue lists and yes/no answers. Lookups go through LeggiCodeStampa, which asks lpstat twice
 * and parses the second answer; creation and deletion call lpadmin directly, without checking
 * first whether the queue exists. A scheduler that does not answer gives an empty optional,
 * distinct from an empty list, and the callers decide what that means. No queue state is kept
 * between calls.
 */
#include "FaxPrinterQueue.h"

#include "SetupLib.h"
#include "TextChars.h"

#include <chrono>
#include <string_view>

namespace orv::setup {

orv::proc::ProgramResult RealCupsCommands::run(const std::vector<std::string>& argv)
{
    std::vector<std::string> command;
    // The parsers look for the English texts "device for " and "scheduler is running", which a
    // translated lpstat would not print. lpadmin keeps the caller's locale, since its text is only
    // shown.
    if (!argv.empty() && argv.front() == "lpstat")
        command = {"env", "LC_ALL=C", "LANG=C"};
    command.insert(command.end(), argv.begin(), argv.end());
    return orv::proc::runProgram(command, std::chrono::seconds(60), 1u << 20, true);
}

CupsCommands& realCupsCommands()
{
    static RealCupsCommands commands;
    return commands;
}

namespace {

constexpr std::string_view devicePrefix = "device for ";

// One "device for NAME: URI" line of `lpstat -v`.
std::optional<PrinterQueue> parseDeviceLine(std::string_view line)
{
    if (!line.starts_with(devicePrefix))
        return std::nullopt;
    line.remove_prefix(devicePrefix.size());
    // Splitting at colon plus blank leaves the URI's own colon alone: "device for BXFaxPrinter:
    // bxfax:/" gives the name "BXFaxPrinter" and the device "bxfax:/".
    const auto colon = line.find(": ");
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    return PrinterQueue{std::string(line.substr(0, colon)),
                        orv::chars::trim(line.substr(colon + 2))};
}

std::string withoutLastLineBreak(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

std::optional<std::vector<PrinterQueue>> LeggiCodeStampa(CupsCommands& cups)
{
    const auto scheduler = cups.run({"lpstat", "-r"});
    if (!scheduler.started || scheduler.exitCode != 0 ||
        scheduler.output.find("scheduler is running") == std::string::npos)
        return std::nullopt;
    // Without any queue lpstat says so on standard error and fails: an empty list all the same.
    const auto devices = cups.run({"lpstat", "-v"});
    if (!devices.started || devices.timedOut)
        return std::nullopt;
    std::vector<PrinterQueue> queues;
    std::string_view rest = devices.output;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        if (const auto queue = parseDeviceLine(rest.substr(0, end)))
            queues.push_back(*queue);
        // A last line without a line break has end == npos: substr took all of it, and dropping
        // the whole rest ends the loop.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return queues;
}

std::optional<PrinterQueue> findQueue(const std::vector<PrinterQueue>& queues, const std::string& name)
{
    for (const PrinterQueue& queue : queues)
        if (orv::chars::sameTextAscii(queue.name, name))
            return queue;
    return std::nullopt;
}

std::vector<std::string> faxQueueCommand(const std::string& printerName, const std::filesystem::path& ppd)
{
    // The order matters to lpadmin: -E after -p enables the queue and lets it accept jobs, while
    // before -p it asks for an encrypted connection.
    return {"lpadmin", "-p", printerName, "-E", "-v", FaxDeviceUri, "-P", ppd.string(),
            "-o", "printer-is-shared=false", "-o", "printer-op-policy=authenticated",
            "-o", "pdftops-renderer-default=pdftops"};
}

std::string commandLine(const std::vector<std::string>& argv)
{
    std::string line;
    for (const std::string& word : argv)
        line += (line.empty() ? "" : " ") + shellWordIfNeeded(word);
    return line;
}

} // namespace orv::setup

bool EsisteStampante(const AnsiString& printerName, orv::setup::CupsCommands& cups)
{
    const auto queues = orv::setup::LeggiCodeStampa(cups);
    return queues && orv::setup::findQueue(*queues, printerName).has_value();
}

// lpadmin -p modifies a queue that already exists instead of failing, so a caller that must
// preserve one looks it up first, as installaStampanteFax does.
int AggiungiStampante(const AnsiString& printerName, const std::filesystem::path& ppd, AnsiString& error,
                      orv::setup::CupsCommands& cups)
{
    error.clear();
    const auto result = cups.run(orv::setup::faxQueueCommand(printerName, ppd));
    if (result.started && !result.timedOut && result.exitCode == 0)
        return 0;
    // Standard output stands in when standard error is empty; with both empty, `error` stays empty
    // although the result is -2.
    if (!result.started)
        error = "Impossibile eseguire lpadmin";
    else if (result.timedOut)
        error = "lpadmin non ha risposto in tempo";
    else
        error = orv::setup::withoutLastLineBreak(result.errors.empty() ? result.output : result.errors);
    return -2;
}

bool EliminaStampante(const AnsiString& printerName, orv::setup::CupsCommands& cups)
{
    if (printerName.empty())
        return false;
    const auto result = cups.run({"lpadmin", "-x", printerName});
    return result.started && !result.timedOut && result.exitCode == 0;
}

bool RimuoviMonitorFax(orv::setup::CupsCommands& cups)
{
    const auto queues = orv::setup::LeggiCodeStampa(cups);
    if (!queues)
        return true;
    for (const orv::setup::PrinterQueue& queue : *queues) {
        // The fax printer's own queue is passed over whatever its device. For the others the
        // scheme alone decides, so "bxfax:/" followed by any path counts too.
        if (orv::chars::sameTextAscii(queue.name, orv::setup::FaxPrinterName) ||
            !orv::chars::startsWithText1252(queue.device, "bxfax:"))
            continue;
        MessaggioSetup("ATTENZIONE: la porta BXFAX: è ancora utilizzata dalla stampante \"" + queue.name +
                           "\": è necessario prima impostare tale stampante su un'altra porta.",
                       "", MB_SETUP_WARNING);
        return false;
    }
    return true;
}
