/*
 * Builds the rows of the fax print queue for one user, gives their column texts and allowed
 * commands, and deletes chosen rows. LeggiRigheCodaFax reads the jobs, then their messages in one
 * query, and joins the two in memory by message id. It drops jobs the user may not read and
 * records on each remaining job whether deletion is denied. CodaFaxRowCommands and
 * EliminaRigheCodaFax rely on that mark and do not check the rights again, so they work on the
 * rights as they were when the rows were read.
 */
#include "FaxQueueRows.h"

#include "Accounts.h"
#include "CurrentUser.h"
#include "MySqlLayer.h"
#include "Permissions.h"
#include "PrinterParams.h"

#include <algorithm>
#include <map>
#include <optional>

namespace orv::fax {

namespace {

// Shown in place of sender and recipient when the job's message is no longer there.
constexpr const char* vanishedFax = "<fax eliminato>";

struct QueueMsg {
    std::int32_t ID = 0;
    std::int32_t IDCartella = 0;
    std::int32_t IDAccount = 0;
    AnsiString MsgFrom;
    AnsiString MsgTo;
};

// The listed messages ordered by ID: one block for a queue of tens of thousands of rows, where a
// node per message cost more than reading them.
class QueueMsgs {
public:
    // Fill with add, then call sort once, then use find: the binary search gives wrong answers on
    // unsorted messages.
    void reserve(std::size_t n) { m_msgs.reserve(n); }
    void add(QueueMsg m) { m_msgs.push_back(std::move(m)); }
    void sort()
    {
        // The linear check spares the sort when the rows already arrive in ID order.
        const auto byID = [](const QueueMsg& a, const QueueMsg& b) { return a.ID < b.ID; };
        if (!std::is_sorted(m_msgs.begin(), m_msgs.end(), byID))
            std::sort(m_msgs.begin(), m_msgs.end(), byID);
    }
    [[nodiscard]] const QueueMsg* find(std::int32_t id) const
    {
        // lower_bound stops at the first ID not below `id`, which may be a larger one, hence the
        // equality test. The returned pointer is valid only while no further message is added or
        // sorted.
        const auto it = std::lower_bound(m_msgs.begin(), m_msgs.end(), id,
                                         [](const QueueMsg& m, std::int32_t v) { return m.ID < v; });
        return it != m_msgs.end() && it->ID == id ? &*it : nullptr;
    }

private:
    std::vector<QueueMsg> m_msgs;
};

// The distinct message ids of the rows as "a, b, c"; empty when there are none.
AnsiString idList(const TArCodaFax& jobs)
{
    std::vector<std::int32_t> ids;
    ids.reserve(jobs.size());
    for (const TArCodaFaxEle& j : jobs)
        ids.push_back(j.IDMsg);
    // Several jobs can belong to one message. Sorting puts equal ids side by side, as unique
    // needs: 7, 3, 7 becomes "3, 7".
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

QueueMsgs readMessages(TMySQLClient* conn, const TArCodaFax& jobs)
{
    QueueMsgs msgs;
    const AnsiString ids = idList(jobs);
    // An empty list would give "IN ()", which MySQL rejects as a syntax error.
    if (ids.empty())
        return msgs;
    auto res = BXMySQLQuery(conn, "SELECT ID, IDCartella, IDAccount, MsgFrom, MsgTo FROM Messaggi WHERE ID IN (" + ids + ")",
                            KeepResult::Yes);
    if (!res)
        return msgs;
    msgs.reserve(static_cast<std::size_t>(res->rowCount()));
    // Column positions are looked up once, before the loop, instead of by name for every row.
    const int cID = GetFieldIndex(res.get(), "ID");
    const int cFolder = GetFieldIndex(res.get(), "IDCartella");
    const int cAccount = GetFieldIndex(res.get(), "IDAccount");
    const int cFrom = GetFieldIndex(res.get(), "MsgFrom");
    const int cTo = GetFieldIndex(res.get(), "MsgTo");
    for (; !res->eof(); res->next()) {
        QueueMsg m;
        m.ID = FieldIntegerAt(res.get(), cID);
        m.IDCartella = FieldIntegerAt(res.get(), cFolder);
        m.IDAccount = FieldIntegerAt(res.get(), cAccount);
        m.MsgFrom = FieldStringAt(res.get(), cFrom);
        m.MsgTo = FieldStringAt(res.get(), cTo);
        msgs.add(std::move(m));
    }
    msgs.sort();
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
        // The first row of a code stores its computer; a second or later one blanks it, as the
        // choice would be ambiguous. The blank entry stays in the map, so the lookup finds it and
        // shows no computer.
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
    // The key is the folder and account pair, because the same account can have different rights
    // in different folders.
    std::map<std::pair<std::int32_t, std::int32_t>, TArPermessiAccountEle> rights;
    // Computes the rights of a message on first use and returns the cached ones afterwards. The
    // returned reference stays valid as more entries are added, since a std::map does not move its
    // elements.
    const auto rightsOf = [&](const QueueMsg& m) -> const TArPermessiAccountEle& {
        const auto key = std::make_pair(m.IDCartella, m.IDAccount);
        if (const auto it = rights.find(key); it != rights.end())
            return it->second;
        auto& folder = folders[m.IDCartella];
        // An empty optional means the folder has not been read yet. A failed read stores a default
        // record, so the query is not repeated for every account in that folder.
        if (!folder) {
            TArPermessiCartelleEle rec;
            if (LeggiPermessiCartella(conn, user, m.IDCartella, WithDescriptions::No, rec))
                folder = std::move(rec);
            else
                folder = TArPermessiCartelleEle{};
        }
        TArPermessiAccountEle out;
        // A record whose ID is 0 is passed as null, which is how "no permission row" reaches the
        // calculation.
        CalcolaPermessiAccount(folder->ID != 0 ? &*folder : nullptr, "F", m.IDAccount, out);
        return rights.emplace(key, out).first->second;
    };
    const auto computers = readSpoolerComputers(conn);

    TCodaFaxRows rows;
    rows.reserve(jobs.size());
    for (TArCodaFaxEle& job : jobs) {
        TCodaFaxRow row;
        const QueueMsg* msg = msgs.find(job.IDMsg);
        row.MsgExists = msg != nullptr;
        if (row.MsgExists) {
            // For an unrestricted user no rights are computed, and DeleteDenied keeps the value
            // LeggiCodaFax gave it.
            if (restricted) {
                const TArPermessiAccountEle& r = rightsOf(*msg);
                // Leaves the job out of the list altogether, so `rows` can be shorter than `jobs`
                // and their indexes do not correspond.
                if (!r.Lettura)
                    continue;
                job.DeleteDenied = !r.Eliminazione;
            }
            row.MsgFrom = msg->MsgFrom;
            row.MsgTo = msg->MsgTo;
        }
        if (!job.Stampato && !job.CodTerminale.empty()) {
            if (const auto c = computers.find(job.CodTerminale); c != computers.end())
                row.ComputerSpooler = c->second;
        }
        // The move comes last because the steps above still read `job`.
        row.Job = std::move(job);
        rows.push_back(std::move(row));
    }
    return rows;
}

const char* CodaFaxColumnTitle(int col)
{
    // The order must match the case numbers in CodaFaxCellText, shifted by one: column 1 is
    // titles[0] and column 10 is titles[9].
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
    // MsgExists decides, not an empty text: an existing message with an empty sender shows a blank
    // cell.
    case 5: return row.MsgExists ? row.MsgFrom : AnsiString(vanishedFax);
    case 6: return row.MsgExists ? row.MsgTo : AnsiString(vanishedFax);
    case 7: return "   " + std::to_string(job.NumPages);
    case 8: return row.ComputerSpooler;
    // The stored parameters are parsed only when there are any; the cell shows just the printer
    // name from them.
    case 9: return job.ParamsStampante.empty() ? AnsiString() : StrToParamsStampante({}, job.ParamsStampante).NomeStampante;
    case 10: return FaxErrorText(job.JobErrMsg);
    default: return {};
    }
}

TCodaFaxRowCommands CodaFaxRowCommands(const TCodaFaxRow& row)
{
    // A report ('R') can be printed even when its state is 'F'. Any other type needs a state other
    // than 'F'.
    return {row.Job.Tipo == 'R' || row.Job.Stato != 'F', !row.Job.DeleteDenied};
}

TSpoolerButton SpoolerButtonFor(bool machineAdmin, bool programAdmin, int serviceState)
{
    if (!machineAdmin || !programAdmin)
        return TSpoolerButton::None;
    // Only the value 1060 leads to Install; every other state, whatever it means, offers
    // Uninstall.
    return serviceState == 1060 ? TSpoolerButton::Install : TSpoolerButton::Uninstall;
}

TCodaFaxDeleted EliminaRigheCodaFax(TMySQLClient* conn, const TCodaFaxRows& rows, const std::vector<int>& indexes)
{
    TCodaFaxDeleted result;
    std::vector<int> chosen = indexes;
    // Duplicates are removed so that a row chosen twice is counted once. With indexes 4, 1, 4 and
    // row 1 denied, the result is one deleted and one skipped.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    AnsiString ids;
    for (const int i : chosen) {
        // The sign is tested first, because a negative index cast to size_t would become a huge
        // number.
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
        // Counts the rows put into the statement, not those the server reports as removed; a job
        // already deleted elsewhere is still counted.
        ++result.Deleted;
    }
    // When every chosen row was skipped or out of range no statement is sent, as an empty IN list
    // is invalid.
    if (!ids.empty())
        BXMySQLQuery(conn, "DELETE FROM CodaFax WHERE ID IN (" + ids + ")");
    return result;
}

std::int64_t ContaRigheDaStampare(TMySQLClient* conn)
{
    // No user's rights are applied here, so the count can include jobs that LeggiRigheCodaFax
    // hides from a restricted user.
    return CountRows(conn, "SELECT ID FROM CodaFax WHERE Stampato = ' ' AND Stato <> ' '");
}

} // namespace orv::fax
