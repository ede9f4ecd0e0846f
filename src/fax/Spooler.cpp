#include "Spooler.h"

#include "ErrorLog.h"
#include "FaxJobPrint.h"
#include "IniFile.h"
#include "LocalSettings.h"
#include "MySqlLayer.h"
#include "PrintQueues.h"
#include "PrinterPaperBins.h"
#include "SistemaOptions.h"
#include "Terminals.h"
#include "TextChars.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace orv::fax {

namespace {

constexpr const char* section = "ParametriGenerali";
constexpr std::size_t maxComputerName = orv::terminals::MaxComputerLength;

int integerSetting(const IniDocument& doc, std::string_view key, int fallback)
{
    const auto value = doc.value(section, key);
    return value ? orv::ini::parseInteger(*value).value_or(fallback) : fallback;
}

} // namespace

std::filesystem::path spoolerLogFolder()
{
    const char* logs = std::getenv("LOGS_DIRECTORY");
    // systemd may list several folders separated by colons; the unit names one.
    if (logs != nullptr && *logs == '/') {
        const std::string first(logs, std::string_view(logs).find(':') == std::string_view::npos
                                          ? std::string_view(logs).size()
                                          : std::string_view(logs).find(':'));
        return first;
    }
    return SpoolerLogFolder;
}

AnsiString SpoolerComputerName()
{
    AnsiString name;
    try {
        IniFile settings(orv::terminals::machineSettingsFile());
        name = orv::chars::trim(settings.ReadString("Spooler", "ComputerName", ""));
    } catch (const EOrvanto&) {
        // Machine settings that cannot be read name no computer: the host name stands.
    }
    if (name.empty()) {
        char host[HOST_NAME_MAX + 1] = {};
        if (::gethostname(host, sizeof host - 1) == 0) {
            name = host;
            name = name.substr(0, name.find('.'));
        }
    }
    name = orv::chars::upper1252(name);
    if (name.size() > maxComputerName)
        name.resize(maxComputerName);
    return name;
}

AnsiString SpoolerFaxLockName(std::string_view dbName, std::int32_t msgID)
{
    return ServerLockName("codafax", dbName, msgID);
}

TSpooler::TSpooler() : TSpooler(Config{}) {}

TSpooler::TSpooler(Config config) : m_config(std::move(config))
{
    m_settingsFile = m_config.SettingsFile.empty() ? SpoolerIniFileName() : m_config.SettingsFile;
    m_logFile = (m_config.LogFolder.empty() ? spoolerLogFolder() : m_config.LogFolder) / SpoolerLogFileName;
    m_computer = m_config.ComputerName.empty() ? SpoolerComputerName() : orv::chars::upper1252(m_config.ComputerName);
    if (!m_config.Clock)
        m_config.Clock = [] { return orv::dt::Now(); };
}

void TSpooler::ScriviLogErr(const AnsiString& Text) noexcept
{
    try {
        const AnsiString line = orv::app::errorLogStamp(m_config.Clock()) + "(Versione " + DatabaseVersion + ") " +
                                orv::app::oneLogLine(Text) + "\n";
        (void)orv::app::appendLogLine(m_logFile, line, 0640);
        if (m_config.LogToStandardError)
            (void)std::fwrite(line.data(), 1, line.size(), stderr);
    } catch (...) {
        // The log is the spooler's only voice: failing to write it must not stop a pass.
    }
}

void TSpooler::report(const AnsiString& text)
{
    if (m_rowInHand && !m_loggedRows.insert(*m_rowInHand).second)
        return;
    ScriviLogErr(text);
}

bool TSpooler::LeggiParametriSpooler(TSpoolerSettings& Settings)
{
    std::optional<std::string> bytes;
    try {
        bytes = orv::ini::readSettingsFile(m_settingsFile);
    } catch (const EOrvanto& e) {
        ScriviLogErr(e.what());
        return false;
    }
    const std::string text = bytes.value_or(std::string());
    const IniDocument doc = IniDocument::parse(text);

    Settings = TSpoolerSettings{};
    Settings.ServerHost = doc.value(section, "ServerHost").value_or(AnsiString());
    Settings.OrvantoSocketPort = integerSetting(doc, "OrvantoSocketPort", Settings.OrvantoSocketPort);
    Settings.OrvantoNomeDB = doc.value(section, "OrvantoNomeDB").value_or(Settings.OrvantoNomeDB);

    int interval = integerSetting(doc, "IntervalloVerifica", DefaultIntervalloVerifica);
    if (interval <= MinSpoolerMs)
        interval = DefaultIntervalloVerifica;
    Settings.IntervalloVerifica = std::min(interval, MaxIntervalloVerifica);
    m_interval = Settings.IntervalloVerifica;

    const int timeout = integerSetting(doc, "TimeOutConnectCli", m_timeoutMs);
    if (timeout > MinSpoolerMs)
        m_timeoutMs = timeout;
    Settings.TimeOutConnectCli = m_timeoutMs;

    Settings.Stampante = StrToParamsStampante({}, text);
    return true;
}

int TSpooler::printerIndex(const AnsiString& name) const
{
    for (std::size_t i = 0; i < m_printers.size(); ++i)
        if (orv::chars::sameText1252(m_printers[i], name))
            return static_cast<int>(i);
    return -1;
}

bool TSpooler::SetPrinterIndex_NTService(int Index, const TParamsStampante& Params)
{
    if (Index < 0 || static_cast<std::size_t>(Index) >= m_printers.size()) {
        report("Parametro non valido (" + std::to_string(Index) + ") in SetPrinterIndex_NTService.");
        return false;
    }
    TParamsStampante settled = Params;
    settled.NomeStampante = m_printers[static_cast<std::size_t>(Index)];
    m_current = {};
    if (!SettlePaperBins(settled.NomeStampante, settled, nullptr)) {
        report("Errore durante impostazione stampante: stampa non effettuata.");
        return false;
    }
    m_current = std::move(settled);
    return true;
}

int TSpooler::ScegliStampanteDefault()
{
    if (!m_defaults.NomeStampante.empty()) {
        if (const int named = printerIndex(m_defaults.NomeStampante); named >= 0)
            return SetPrinterIndex_NTService(named, m_defaults) ? 0 : -1;
    }
    for (std::size_t i = 0; i < m_printers.size(); ++i)
        if (!IsFaxPrinterName(m_printers[i]))
            return SetPrinterIndex_NTService(static_cast<int>(i), m_defaults) ? 0 : -1;
    ScriviLogErr("Nessuna stampante utilizzabile installata nel sistema: impossibile continuare.");
    return -2;
}

bool TSpooler::ElaboraCodaFax(int& Interval)
{
    std::unique_ptr<TMySQLClient> conn;
    try {
        TSpoolerSettings settings;
        const bool read = LeggiParametriSpooler(settings);
        Interval = m_interval;
        if (!read)
            return true;
        m_defaults = settings.Stampante;

        // A print service that does not answer (stopped, restarting): the pass fails and the next
        // one asks again. The log tells when it stopped answering and when it answers again, not
        // every pass in between. Only one that answers without queues stops the spooler.
        try {
            m_printers = printQueues().answeredQueueNames();
        } catch (const EPrintServiceDown& e) {
            if (!m_printServiceDown)
                ScriviLogErr(e.what());
            m_printServiceDown = true;
            return true;
        }
        if (m_printServiceDown) {
            m_printServiceDown = false;
            ScriviLogErr("Il servizio di stampa risponde di nuovo.");
        }
        if (m_printers.empty()) {
            ScriviLogErr("Nessuna stampante installata nel sistema: impossibile continuare.");
            return false;
        }
        if (orv::chars::trim(settings.ServerHost).empty()) {
            ScriviLogErr("Nessun indirizzo TCP/IP del server specificato.");
            return true;
        }
        AnsiString error;
        // The spooler waits longer for rows than a window does (TLockWaits::Background): nobody
        // watches its pass, and a refusal costs one more pass and a line in the log.
        if (!ConnectDefaultDatabase(conn, m_timeoutMs, settings.ServerHost, error, settings.OrvantoNomeDB,
                                    ServerTrust::Own, TLockWaits::Background)) {
            DisconnectDatabase(conn);
            ScriviLogErr(error);
            return true;
        }
        const AnsiString found = LookupString(conn.get(), "SELECT VersioneDBSpooler FROM Sistema", "VersioneDBSpooler");
        if (found != DatabaseVersion) {
            DisconnectDatabase(conn);
            ScriviLogErr("Versione del database lato spooler (" + found + ") differente da quella prevista (" +
                         DatabaseVersion + "): impossibile continuare.");
            return false;
        }
        const bool goOn = printQueue(conn.get());
        DisconnectDatabase(conn);
        return goOn;
    } catch (const std::exception& e) {
        // A dropped connection or a printing system that cannot be asked: the next pass tries again.
        m_rowInHand.reset();
        DisconnectDatabase(conn);
        ScriviLogErr(e.what());
        return true;
    }
}

bool TSpooler::printQueue(TMySQLClient* conn)
{
    TArCodaFax rows = LeggiCodaFax(conn, "Stampato = ' '");
    for (TArCodaFaxEle& row : rows) {
        m_rowInHand = row.ID;
        const bool goOn = printRow(conn, row);
        m_rowInHand.reset();
        if (!goOn)
            return false;
    }
    return true;
}

bool TSpooler::printRow(TMySQLClient* conn, TArCodaFaxEle& row)
{
    AnsiString spooler;
    if (!row.CodTerminale.empty())
        spooler = orv::chars::upper1252(orv::chars::trim(
            LookupString(conn, "SELECT ComputerSpooler FROM CodTermSpooler WHERE CodTerminale = '" +
                                   EscapeSqlText(row.CodTerminale) + "'",
                         "ComputerSpooler")));
    if (!spooler.empty() && spooler != m_computer)
        return true;

    // Every row of a fax, whichever terminal it names, is printed under one lock of the fax: the
    // spooler that takes it prints, the others leave the row to their next pass. Holding it, the
    // row is read again: printing marks every row of the fax queued by then, so a fax that another
    // spooler (or this pass, through another row) printed meanwhile is not printed twice, while a
    // row queued after the print (a routing rule's print of a moved fax) is a request of its own.
    const TMySQLNamedLock lock(conn, SpoolerFaxLockName(conn->databaseName(), row.IDMsg));
    if (!lock.taken())
        return true;
    if (CountRows(conn, "SELECT ID FROM CodaFax WHERE ID = " + sqlInt(row.ID) + " AND Stampato = ' '") != 1)
        return true;

    bool chosen = false;
    if (!row.ParamsStampante.empty()) {
        const TParamsStampante params = StrToParamsStampante({}, row.ParamsStampante);
        const int index = params.NomeStampante.empty() ? -1 : printerIndex(params.NomeStampante);
        if (index >= 0)
            chosen = SetPrinterIndex_NTService(index, params);
    }
    if (!chosen) {
        const int result = ScegliStampanteDefault();
        if (result == -2)
            return false;
        if (result == -1)
            return true;
    }

    TJobResult result;
    try {
        result = StampaJobCodaFax(conn, row, m_current, {.DeleteFailed = true, .DeleteOrphans = true});
    } catch (const EMySqlError&) {
        throw;
    } catch (const EOrvanto& e) {
        // The queue refused the job or the printer went away: the row waits for the next pass.
        result = {TJobOutcome::NotPrinted, e.what()};
    }
    if (result.Outcome == TJobOutcome::NotPrinted)
        report("Lavoro " + std::to_string(row.ID) + " della coda fax (messaggio " + std::to_string(row.IDMsg) +
               ") non stampato: " + result.Reason);
    return true;
}

} // namespace orv::fax
