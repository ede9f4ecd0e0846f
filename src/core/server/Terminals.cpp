/*
 * Finds this workstation's code, pairs terminals with their spooler computers in the database,
 * checks and stores edited rows, and runs the round trip that fetches the list, has a callback
 * edit it and sends it back. Terminals and spooler computers sit in two vectors matched by index,
 * so storing and deleting a row must touch both. CheckTerminalRow changes nothing and reports the
 * first bad field; StoreTerminalRow does not repeat its checks, so it belongs after a check that
 * returned Field::None. The round trip handles the list as packed text and never unpacks it here.
 */
#include "Terminals.h"

#include "AppInfo.h"
#include "AppMessageBox.h"
#include "CurrentUser.h"
#include "HourglassCursor.h"
#include "IniFile.h"
#include "LocalSettings.h"
#include "MachineId.h"
#include "MySqlLayer.h"
#include "Paths.h"
#include "ScopedFlag.h"
#include "ServerConnection.h"
#include "ServerRecords.h"
#include "SharedHelpers.h"

#include <algorithm>
#include <cassert>

AnsiString TerminalCode;

namespace orv::terminals {

namespace {

using orv::srv::CodeTermList;

// More than any machine-id holds: the file is read no further.

const AnsiString timeoutText = "Errore di timeout: il server non risponde.";

// One exchange at a time: a second start while the first waits for the server or has the window
// open is refused.
bool exchangeRunning = false;

AnsiString codeFromMachineId(const std::filesystem::path& file)
{
    return orv::chars::upperAscii(orv::machineid::leadingDigits(file, CodeLength));
}

// The wait of one request of the exchange, under the hourglass; the hourglass goes before any
// message is shown.
TSrvConnection::WaitResult exchange(TSrvConnection& connection, const char* command, std::string_view payload)
{
    HourglassCursor hourglass;
    return connection.SendAndWait(CodeTermList, TSrvRequest(command), payload, ParametriLocali.ConnectTimeoutMs,
                                  timeoutText);
}

// True for RETURN_OK; RETURN_ERR shows the server's text; a wait given up says nothing.
bool answeredOk(const TSrvConnection& connection, TSrvConnection::WaitResult result)
{
    if (result == TSrvConnection::WaitResult::Error)
        AppMessageBox(connection.replyFlags(CodeTermList).errorText, MsgBoxFlags::Error);
    return result == TSrvConnection::WaitResult::Ok;
}

} // namespace

std::filesystem::path machineSettingsFile()
{
    return orv::paths::machineSettingsFolder() / "machine.ini";
}

AnsiString readTerminalCode(const std::filesystem::path& machineIdFile)
{
    IniFile settings(machineSettingsFile());
    const AnsiString configured = orv::chars::trim(settings.ReadString(SettingsSection, SettingsKey, ""));
    if (configured.size() == CodeLength)
        return orv::chars::upper1252(configured);
    // A setting of any other length, such as "ABC", also ends up here: the machine-id code is
    // returned for this run, but only an empty setting is filled in.
    const AnsiString derived = codeFromMachineId(machineIdFile);
    // A setting of the wrong length is the administrator's to correct: it is not overwritten.
    if (!derived.empty() && configured.empty()) {
        try {
            settings.WriteString(SettingsSection, SettingsKey, derived);
        } catch (const EOrvanto&) {
            // Machine settings that this user may not write: the code is derived again at every
            // start, and the machine-id does not change.
        }
    }
    return derived;
}

AnsiString codeText(const TArTerminaliEle& terminal)
{
    const AnsiString code = terminal.codice();
    // When all 8 bytes are used, find gives npos and substr keeps the whole code; "AB12" padded
    // with four zeros comes back as 4 characters.
    return code.substr(0, code.find('\0'));
}

TArComputerSpooler LeggiComputerSpooler(TMySQLClient* conn, const TArTerminali& list)
{
    TArComputerSpooler spoolers;
    spoolers.reserve(list.size());
    // One lookup per terminal, in list order, so that result i belongs to list[i]. The code is cut
    // at its zero byte and escaped because it becomes part of the SQL text.
    for (const TArTerminaliEle& t : list)
        spoolers.push_back(LookupString(conn,
                                        "SELECT ComputerSpooler FROM CodTermSpooler WHERE CodTerminale = '" +
                                            EscapeSqlText(codeText(t)) + "'",
                                        "ComputerSpooler"));
    return spoolers;
}

void SalvaComputerSpooler(TMySQLClient* conn, const TArTerminali& list, const TArComputerSpooler& spoolers)
{
    assert(list.size() == spoolers.size());
    // Opened before the DELETE so that emptying and refilling the table stand or fall together.
    // Rows of terminals no longer in the list go with the DELETE.
    TMySQLTransaction transaction(conn);
    BXMySQLQuery(conn, "DELETE FROM CodTermSpooler");
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (spoolers[i].empty())
            continue;
        BXMySQLQuery(conn, "INSERT INTO CodTermSpooler (CodTerminale, ComputerSpooler) VALUES ('" +
                               EscapeSqlText(codeText(list[i])) + "', '" + EscapeSqlText(spoolers[i]) + "')");
    }
    transaction.Commit();
}

TTerminalCheck CheckTerminalRow(const TArTerminali& list, TEditMode mode, int index, std::string_view code,
                                std::string_view descr)
{
    const AnsiString trimmedCode = orv::chars::trim(code);
    // The length is tested after trimming, so " ab12cd34 " passes with 8 characters and is
    // compared as "AB12CD34".
    if (trimmedCode.size() != CodeLength)
        return {TTerminalCheck::Field::Codice, "Codice non valido."};
    const AnsiString upper = orv::chars::upper1252(trimmedCode);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The edited row still holds its old code, which would count as a duplicate of itself when
        // only the description changes.
        if (mode == TEditMode::Edit && static_cast<int>(i) == index)
            continue;
        if (orv::chars::upper1252(codeText(list[i])) == upper)
            return {TTerminalCheck::Field::Codice,
                    "Codice già utilizzato.\r\nE' probabile che si stia modificando la riga relativa ad un altro "
                    "terminale.\r\nSi consiglia infatti di modificare o inserire SOLTANTO la riga relativa a questo "
                    "terminale \r\nutilizzando l'apposito pulsante \"Assegna il codice di questo terminale\"."};
    }
    if (orv::chars::trim(descr).empty())
        return {TTerminalCheck::Field::Descr, "La descrizione è un campo obbligatorio."};
    return {};
}

int StoreTerminalRow(TArTerminali& list, TArComputerSpooler& spoolers, TEditMode mode, int index,
                     std::string_view code, std::string_view descr, std::string_view computer)
{
    assert(list.size() == spoolers.size());
    if (mode == TEditMode::Insert) {
        list.emplace_back();
        spoolers.emplace_back();
        // The caller's index is replaced: with 3 rows before the insert, the new one is row 3.
        index = static_cast<int>(list.size()) - 1;
    }
    assert(index >= 0 && static_cast<std::size_t>(index) < list.size());
    const auto at = static_cast<std::size_t>(index);
    // Trimming and upper-casing are done again because CheckTerminalRow worked on its own copies
    // and hands back only a verdict. Description and computer name are both cut at 50 bytes
    // without a message.
    list[at].setCodice(orv::chars::upper1252(orv::chars::trim(code)));
    list[at].setDescrizione(orv::chars::trim(descr));
    spoolers[at] = orv::chars::trim(computer).substr(0, MaxComputerLength);
    return index;
}

void DeleteTerminalRow(TArTerminali& list, TArComputerSpooler& spoolers, int index)
{
    assert(list.size() == spoolers.size());
    assert(index >= 0 && static_cast<std::size_t>(index) < list.size());
    // Erasing the same position in both vectors keeps the later terminals paired with their own
    // computers.
    list.erase(list.begin() + index);
    spoolers.erase(spoolers.begin() + index);
}

void runTerminalsEntry(TSrvConnection& connection, const TEditTerminalList& editList)
{
    if (!CurrUserIsAdmin) {
        AppMessageBox("I terminali sono visualizzabili e modificabili solo con i diritti di Amministratore.",
                      MsgBoxFlags::Error);
        return;
    }
    if (exchangeRunning) {
        AppMessageBox("Operazione già in corso, attendere, prego.", MsgBoxFlags::Warning);
        return;
    }
    // Held until the function returns, so the editor window and the second request are covered
    // too.
    const orv::ScopedFlag running(exchangeRunning);

    // The call to exchange has ended, hourglass included, before answeredOk can open a message
    // box.
    if (!answeredOk(connection, exchange(connection, "GET_TERM_LIST", {})))
        return;
    // A separate copy, which editList changes in place; the text it leaves here is the payload of
    // SET_TERM_LIST.
    AnsiString listText = connection.replyFlags(CodeTermList).payload;
    if (!editList(listText))
        return;
    if (answeredOk(connection, exchange(connection, "SET_TERM_LIST", listText)))
        AppMessageBox("Per rendere effettive le modifiche apportate è necessario uscire e rientrare nel programma " +
                          orv::app::applicationTitle() + " dai terminali interessati dalle modifiche stesse.",
                      MsgBoxFlags::Information);
}

} // namespace orv::terminals

void LeggiTerminalCode()
{
    TerminalCode = orv::terminals::readTerminalCode();
}
