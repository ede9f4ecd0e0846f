#pragma once

// The fax print queue as the queue window lists it: the rows the user may see with the message
// and spooler computer each shows, the texts of its columns, which commands a row allows and the
// deletion of chosen rows.

#include "Errors.h"
#include "PrintQueueRows.h"

#include <cstdint>
#include <string_view>
#include <vector>

class TMySQLClient;

namespace orv::fax {

// One listed job with what its row shows besides the queue row itself.
struct TCodaFaxRow {
    TArCodaFaxEle Job;          // DeleteDenied filled from the user's rights
    bool MsgExists = false;     // false: the message was deleted since the job was queued
    AnsiString MsgFrom;
    AnsiString MsgTo;
    // The computer whose spooler prints the job: empty once printed, or when the terminal has no
    // single CodTermSpooler row.
    AnsiString ComputerSpooler;
};
using TCodaFaxRows = std::vector<TCodaFaxRow>;

// Every ready queue row, oldest first, for user `userId`. A user restricted by folder permissions
// does not see the jobs of faxes in whose folder and fax account he may not read; jobs whose fax he
// may not delete are marked DeleteDenied. Jobs of vanished faxes stay, deletable. The messages are
// read in one statement, whatever the number of rows.
[[nodiscard]] TCodaFaxRows LeggiRigheCodaFax(TMySQLClient* conn, int userId);

// The columns of the grid, from 1 (column 0 is the fixed one).
inline constexpr int CodaFaxColumns = 10;

// The title of column `col` (1..CodaFaxColumns).
[[nodiscard]] const char* CodaFaxColumnTitle(int col);

// The text row `row` shows in column `col` (1..CodaFaxColumns); empty outside them and for
// letters the queue does not know.
[[nodiscard]] AnsiString CodaFaxCellText(const TCodaFaxRow& row, int col);

// What the current row allows: printing (reports, and jobs that did not fail) and deleting.
struct TCodaFaxRowCommands {
    bool Stampa = false;
    bool Elimina = false;
};
[[nodiscard]] TCodaFaxRowCommands CodaFaxRowCommands(const TCodaFaxRow& row);

// The spooler's install or remove button shown, if any: only to a program administrator working as
// an administrator of this machine; by the service's state otherwise (not installed: install).
enum class TSpoolerButton { None, Install, Uninstall };
[[nodiscard]] TSpoolerButton SpoolerButtonFor(bool machineAdmin, bool programAdmin, int serviceState);

// The result of deleting chosen rows.
struct TCodaFaxDeleted {
    int Deleted = 0;
    int Skipped = 0;    // rows the user may not delete
};

// Deletes the rows of `rows` at `indexes` (out-of-range indexes are ignored) that are not
// DeleteDenied, in one statement.
TCodaFaxDeleted EliminaRigheCodaFax(TMySQLClient* conn, const TCodaFaxRows& rows, const std::vector<int>& indexes);

// The rows still waiting for a spooler: not printed and ready.
[[nodiscard]] std::int64_t ContaRigheDaStampare(TMySQLClient* conn);

} // namespace orv::fax
