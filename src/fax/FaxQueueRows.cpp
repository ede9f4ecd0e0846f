#include "FaxQueueRows.h"

#include "Accounts.h"
#include "CurrentUser.h"
#include "MySqlLayer.h"
#include "Permissions.h"
#include "PrinterParams.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>

namespace orv::fax {

namespace {

constexpr const char* vanishedFax = "<fax eliminato>";

struct QueueMsg {
    std::int32_t IDCartella = 0;
    std::int32_t IDAccount = 0;
    AnsiString MsgFrom;
    AnsiString MsgTo;
};

// The distinct message ids of the rows as "a, b, c"; empty when there are none.
AnsiString idList(const TArCodaFax& jobs)
{
    std::vector<std::int32_t> ids;
    ids.reserve(jobs.size());
    for (const TArCodaFaxEle& j : jobs)
        ids.push_back(j.IDMsg);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    AnsiString out;
    for (const std::int32_t id : ids) {
        if (!out.empty())
            out += ", ";
        out += sqlInt(id);
    }
    return out;
}

std::unordered_map<std::int32_t, QueueMsg> readMessages(TMySQLClient* conn, const TArCodaFax& jobs)
{
    std::unordered_map<std::int32_t, QueueMsg> msgs;
    const AnsiString ids = idList(jobs);
    if (ids.empty())
        return msgs;
    auto res = BXMySQLQuery(conn, "SELECT ID, IDCartella, IDAccount, MsgFrom, MsgTo FROM Messaggi WHERE ID IN (" + ids + ")",
                            KeepResult::Yes);
    if (!res)
        return msgs;
    msgs.reserve(jobs.size());
    const int cID = GetFieldIndex(res.get(), "ID");
    const int cFolder = GetFieldIndex(res.get(), "IDCartella");
    const int cAccount = GetFieldIndex(res.get(), "IDAccount");
    const int cFrom = GetFieldIndex(res.get(), "MsgFrom");
    const int cTo = GetFieldIndex(res.get(), "MsgTo");
    for (; !res->eof(); res->next()) {
        QueueMsg m;
        m.IDCartella = FieldIntegerAt(res.get(), cFolder);
        m.IDAccount = FieldIntegerAt(res.get(), cAccount);
        m.MsgFrom = FieldStringAt(res.get(), cFrom);
        m.MsgTo = FieldStringAt(res.get(), cTo);
        msgs.emplace(FieldIntegerAt(res.get(), cID), std::move(m));
    }
    return msgs;
}

// Terminal code -> spooler computer, for codes with exactly one row.
std::map<AnsiString, AnsiString> readSpoolerComputers(TMySQLClient* conn)
{
    std::map<AnsiString, AnsiString> computers;
    std::map<AnsiString, int> seen;
    auto res = BXMySQLQuery(conn, "SELECT CodTerminale, ComputerSpooler FROM CodTermSpooler", KeepResult::Yes);
    for (; res && !res->eof(); res->next()) {
        const AnsiString code = FieldAsString(res, "CodTerminale");
        if (++seen[code] == 1)
            computers[code] = FieldAsString(res, "ComputerSpooler");
        else
            computers[code].clear();
    }
    return computers;
}

} // namespace

TCodaFaxRows LeggiRigheCodaFax(TMySQLClient* conn, int userId)
{
    TArCodaFax jobs = LeggiCodaFax(conn);
    const auto msgs = readMessages(conn, jobs);
    const bool restricted = UserHasPermRows(conn, userId);
    const AnsiString user = sqlInt(userId);
    // Rights per folder and account: a queue of thousands of jobs spans few of them.
    std::map<std::int32_t, std::optional<TArPermessiCartelleEle>> folders;
    std::map<std::pair<std::int32_t, std::int32_t>, TArPermessiAccountEle> rights;
    const auto rightsOf = [&](const QueueMsg& m) -> const TArPermessiAccountEle& {
        const auto key = std::make_pair(m.IDCartella, m.IDAccount);
        if (const auto it = rights.find(key); it != rights.end())
            return it->second;
        auto& folder = folders[m.IDCartella];
        if (!folder) {
            TArPermessiCartelleEle rec;
            if (LeggiPermessiCartella(conn, user, m.IDCartella, WithDescriptions::No, rec))
                folder = std::move(rec);
            else
                folder = TArPermessiCartelleEle{};
        }
        TArPermessiAccountEle out;
        CalcolaPermessiAccount(folder->ID != 0 ? &*folder : nullptr, "F", m.IDAccount, out);
        return rights.emplace(key, out).first->second;
    };
    const auto computers = readSpoolerComputers(conn);

    TCodaFaxRows rows;
    rows.reserve(jobs.size());
    for (TArCodaFaxEle& job : jobs) {
        TCodaFaxRow row;
        const auto msg = msgs.find(job.IDMsg);
        row.MsgExists = msg != msgs.end();
        if (row.MsgExists) {
            if (restricted) {
                const TArPermessiAccountEle& r = rightsOf(msg->second);
                if (!r.Lettura)
                    continue;
                job.DeleteDenied = !r.Eliminazione;
            }
            row.MsgFrom = msg->second.MsgFrom;
            row.MsgTo = msg->second.MsgTo;
        }
        if (!job.Stampato && !job.CodTerminale.empty()) {
            if (const auto c = computers.find(job.CodTerminale); c != computers.end())
                row.ComputerSpooler = c->second;
        }
        row.Job = std::move(job);
        rows.push_back(std::move(row));
    }
    return rows;
}

const char* CodaFaxColumnTitle(int col)
{
    static constexpr const char* titles[CodaFaxColumns] = {
        "Data - ora", "Tipo",      "Stato",           "Inviato alla stampante", "Linea", "Destinazione",
        "N. pagine",  "Computer spooler", "Nome stampante", "Messaggio di errore"};
    return col >= 1 && col <= CodaFaxColumns ? titles[col - 1] : "";
}

AnsiString CodaFaxCellText(const TCodaFaxRow& row, int col)
{
    const TArCodaFaxEle& job = row.Job;
    switch (col) {
    case 1: return job.DTCreato;
    case 2:
        switch (job.Tipo) {
        case 'C': return "Solo copertina fax";
        case 'F': return "Fax completo";
        case 'N': return "Fax senza copertina";
        case 'R': return "Rapporto invio";
        default: return {};
        }
    case 3:
        switch (job.Stato) {
        case 'F': return " FALLITO";
        case 'S': return " Inviato";
        case 'R': return " Ricevuto";
        default: return {};
        }
    case 4: return job.Stampato ? "            Sì" : "            No";
    case 5: return row.MsgExists ? row.MsgFrom : AnsiString(vanishedFax);
    case 6: return row.MsgExists ? row.MsgTo : AnsiString(vanishedFax);
    case 7: return "   " + std::to_string(job.NumPages);
    case 8: return row.ComputerSpooler;
    case 9: return job.ParamsStampante.empty() ? AnsiString() : StrToParamsStampante({}, job.ParamsStampante).NomeStampante;
    case 10: return FaxErrorText(job.JobErrMsg);
    default: return {};
    }
}

TCodaFaxRowCommands CodaFaxRowCommands(const TCodaFaxRow& row)
{
    return {row.Job.Tipo == 'R' || row.Job.Stato != 'F', !row.Job.DeleteDenied};
}

TSpoolerButton SpoolerButtonFor(bool machineAdmin, bool programAdmin, int serviceState)
{
    if (!machineAdmin || !programAdmin)
        return TSpoolerButton::None;
    return serviceState == 1060 ? TSpoolerButton::Install : TSpoolerButton::Uninstall;
}

TCodaFaxDeleted EliminaRigheCodaFax(TMySQLClient* conn, const TCodaFaxRows& rows, const std::vector<int>& indexes)
{
    TCodaFaxDeleted result;
    std::vector<int> chosen = indexes;
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    AnsiString ids;
    for (const int i : chosen) {
        if (i < 0 || static_cast<std::size_t>(i) >= rows.size())
            continue;
        const TArCodaFaxEle& job = rows[static_cast<std::size_t>(i)].Job;
        if (job.DeleteDenied) {
            ++result.Skipped;
            continue;
        }
        if (!ids.empty())
            ids += ", ";
        ids += sqlInt(job.ID);
        ++result.Deleted;
    }
    if (!ids.empty())
        BXMySQLQuery(conn, "DELETE FROM CodaFax WHERE ID IN (" + ids + ")");
    return result;
}

std::int64_t ContaRigheDaStampare(TMySQLClient* conn)
{
    return CountRows(conn, "SELECT ID FROM CodaFax WHERE Stampato = ' ' AND Stato <> ' '");
}

} // namespace orv::fax
