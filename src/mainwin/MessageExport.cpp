/*
 * Exports selected messages of one kind to numbered files in a folder. ExportableMessages first
 * narrows the selection to messages that still exist, fit the kind and may be read; ExportMessages
 * then writes the ids it is given without repeating those checks, so it must get the narrowed
 * list. File numbers come from the position in that list, and the result's counters feed
 * ExportDoneText. The other functions build the texts shown before, during and after the run.
 */
#include "MessageExport.h"

#include "BFSMsg.h"
#include "FaxPageOps.h"
#include "FileHelpers.h"
#include "MessageRow.h"
#include "MessageStore.h"
#include "MsgListModel.h"
#include "MySqlLayer.h"
#include "SmsTextFile.h"
#include "SqlLiterals.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace orv::mainwin {

bool ExportTakes(TExportKind kind, char msgTipo) noexcept
{
    switch (kind) {
    case TExportKind::EMail: return msgTipo == 'P' || msgTipo == 'B';
    case TExportKind::Fax: return msgTipo == 'F';
    case TExportKind::SMS: return msgTipo == 'S' || msgTipo == 'U';
    }
    // Reached only with a value outside the enumerators, for which no message is taken.
    return false;
}

namespace {

// The kinds of the messages of `ids` that still exist, read a thousand at a time: a statement per
// message cost an export of thousands of messages a good part of its time.
std::unordered_map<std::int32_t, char> storedKinds(TMySQLClient* conn, const std::vector<std::int32_t>& ids)
{
    constexpr std::size_t chunk = 1000;
    std::unordered_map<std::int32_t, char> kinds;
    // 2500 ids take three statements, of 1000, 1000 and 500 ids. With no ids the loop does not
    // run, which avoids an empty IN () that MySQL rejects.
    for (std::size_t from = 0; from < ids.size(); from += chunk) {
        AnsiString sql = "SELECT ID, MsgTipo FROM Messaggi WHERE ID IN (";
        const std::size_t to = std::min(ids.size(), from + chunk);
        for (std::size_t i = from; i < to; ++i) {
            if (i > from)
                sql += ", ";
            appendSqlInt(sql, ids[i]);
        }
        sql += ")";
        const auto res = BXMySQLQuery(conn, sql, KeepResult::Yes);
        for (; res && !res->eof(); res->next()) {
            const AnsiString tipo = FieldAsString(res, "MsgTipo");
            // An empty type is stored as '\0', which ExportTakes accepts for no kind; front() must
            // not be called on an empty string.
            kinds[FieldAsInteger(res, "ID")] = tipo.empty() ? '\0' : tipo.front();
        }
    }
    return kinds;
}

} // namespace

std::vector<std::int32_t> ExportableMessages(TMySQLClient* conn, TExportKind kind, const std::vector<std::int32_t>& ids)
{
    std::vector<std::int32_t> out;
    const std::unordered_map<std::int32_t, char> kinds = storedKinds(conn, ids);
    // The loop follows ids and not the map, whose order is unspecified: the result keeps the
    // caller's order, on which the file numbers depend.
    for (const std::int32_t id : ids) {
        // A message deleted meanwhile is left out.
        const auto found = kinds.find(id);
        if (found == kinds.end() || !ExportTakes(kind, found->second))
            continue;
        // A message the user may not read is not written to disk either.
        TArIDMsgEle row;
        // The rights are looked up last because this is done message by message; those of another
        // kind are already out by now.
        InitIDMsgEle(row, id);
        LoadIDMsgPermissions(conn, row);
        if (row.RightsKnown && row.ReadDenied)
            continue;
        out.push_back(id);
    }
    return out;
}

AnsiString ExportNothingText(TExportKind kind)
{
    switch (kind) {
    case TExportKind::EMail: return "Nessun messaggio di posta elettronica selezionato da esportare.";
    case TExportKind::Fax: return "Nessun fax selezionato da esportare.";
    case TExportKind::SMS: return "Nessun SMS selezionato da esportare.";
    }
    return {};
}

namespace {

// Serves both the sample name in the question and the real file name, so the two show the same
// extension.
const char* extensionOf(TExportKind kind)
{
    switch (kind) {
    case TExportKind::EMail: return ".eml";
    case TExportKind::Fax: return ".tiff";
    case TExportKind::SMS: return ".txt";
    }
    return "";
}

} // namespace

AnsiString ExportQuestion(TExportKind kind, std::size_t count, const AnsiString& pathText, const AnsiString& folder)
{
    AnsiString text;
    switch (kind) {
    case TExportKind::EMail: text = "Confermare esportazione delle e-mail selezionate ("; break;
    case TExportKind::Fax: text = "Confermare esportazione dei fax selezionati ("; break;
    case TExportKind::SMS: text = "Confermare esportazione dei messaggi SMS selezionati ("; break;
    }
    return text + std::to_string(count) + ") da \"" + pathText + "\" nella cartella \"" + folder + "\"?\r\n\r\n" +
           "ATTENZIONE: i nomi dei files sono generati automaticamente nella forma 0000x" + extensionOf(kind) +
           " ed eventuali files con stesso nome già presenti saranno sovrascritti.";
}

AnsiString ExportStatusText(std::size_t index, std::size_t count)
{
    return "Esportazione del messaggio " + std::to_string(index) + " di " + std::to_string(count) + " in corso...";
}

AnsiString ExportFileName(TExportKind kind, std::size_t index)
{
    char digits[32];
    // Six digits are a minimum width: 7 gives "000007" and 1234567 is written in full. The buffer
    // has room for the largest 64-bit index, which takes 20 digits.
    std::snprintf(digits, sizeof digits, "%06zu", index);
    return AnsiString(digits) + extensionOf(kind);
}

AnsiString ExportDoneText(TExportKind kind, const TExportResult& result, const AnsiString& folder)
{
    AnsiString text = "Esportati " + std::to_string(result.Written);
    switch (kind) {
    case TExportKind::EMail: text += " messaggi e-mail nella cartella "; break;
    case TExportKind::Fax: text += " messaggi fax nella cartella "; break;
    case TExportKind::SMS: text += " messaggi SMS nella cartella "; break;
    }
    text += "\"" + folder + "\".";
    // PassedOver is raised only for faxes, so the text can speak of faxes whatever the kind. A
    // count of 0 adds no line.
    if (result.PassedOver == 1)
        text += "\r\n1 fax non è stato esportato: le sue pagine non sono leggibili.";
    else if (result.PassedOver > 1)
        text += "\r\n" + std::to_string(result.PassedOver) +
                " fax non sono stati esportati: le loro pagine non sono leggibili.";
    return text;
}

TExportResult ExportMessages(TMySQLClient* conn, TExportKind kind, const std::vector<std::int32_t>& ids,
                             const std::filesystem::path& folder, const TExportProgress& progress)
{
    TExportResult result;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (progress)
            progress(i + 1, ids.size());
        // The number is the position in ids and not the count of files written, so a fax passed
        // over leaves a gap: if the second of three fails, 000001.tiff and 000003.tiff remain.
        const std::filesystem::path file = folder / std::string(ExportFileName(kind, i + 1));
        // An e-mail is saved from the text ReadMailText returns, so it does not need the message
        // loaded below for the other kinds.
        if (kind == TExportKind::EMail) {
            SaveStringToFile(ReadMailText(conn, ids[i]), file);
            ++result.Written;
            continue;
        }
        TBFSMsg msg;
        std::int32_t folderID = 0;
        LeggiBFSMsg(conn, ids[i], msg, folderID);
        if (kind == TExportKind::SMS) {
            // Must come before the save, which writes msg as this call leaves it.
            SMSTextToBody(msg);
            SaveSMSToTextFile(msg, file);
            ++result.Written;
            continue;
        }
        AnsiString error;
        std::string tiff;
        // Pages that cannot be turned into a TIFF do not stop the run: the fax is counted and the
        // next message follows. The text in error is not passed on to the caller.
        if (!orv::fax::WholeFaxTIFFData(conn, msg, error, tiff)) {
            ++result.PassedOver;
            continue;
        }
        SaveStringToFile(tiff, file);
        ++result.Written;
    }
    return result;
}

} // namespace orv::mainwin
