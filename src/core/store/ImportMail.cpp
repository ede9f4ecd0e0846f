#include "ImportMail.h"

#include "Accounts.h"
#include "FaxAttach.h"
#include "MessageRow.h"
#include "MessageStore.h"
#include "MessageStoreSql.h"
#include "MySqlLayer.h"
#include "StatementSize.h"
#include "ServerRequests.h"
#include "SharedHelpers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <set>
#include <thread>


namespace {

// Adds the time from its creation to its end to one figure of TImportMailTimes, when there is one.
class StageTimer {
public:
    StageTimer(TImportMailTimes* times, double TImportMailTimes::*figure) : m_times(times), m_figure(figure) {}
    ~StageTimer()
    {
        if (m_times)
            m_times->*m_figure += std::chrono::duration<double>(Clock::now() - m_start).count();
    }
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

private:
    using Clock = std::chrono::steady_clock;
    TImportMailTimes* m_times;
    double TImportMailTimes::*m_figure;
    Clock::time_point m_start = Clock::now();
};

// A fax row is copied in one statement, escaped (up to twice its size): a larger one from another
// database is refused rather than held in memory.
constexpr std::int64_t maxFaxRowLength = 256LL * 1024 * 1024;

// The first field of each document block: a count byte and the Fax ID in 10 characters.
constexpr std::size_t blockIDFieldSize = 1 + 10;

// The account kind of a message kind; 0 for a kind without accounts.
char accountKindOf(std::string_view msgTipo)
{
    if (msgTipo == "P" || msgTipo == "B")
        return AccountKindEMail;
    if (msgTipo == "F")
        return AccountKindFax;
    if (msgTipo == "S" || msgTipo == "U")
        return AccountKindSMS;
    return 0;
}

// The destination row of source Fax row `faxID`, copied the first time it is met; 0 when the
// source row is missing or too large for the destination (also remembered, so it is looked for
// once; a row too large stays mapped to FaxRowTooLarge, for the run to name it).
std::int32_t mappedFax(TMySQLClient* src, TMySQLClient* dst, std::int32_t faxID, TArConvID& faxMap,
                       TImportMailTimes* times)
{
    if (faxID <= 0)
        return 0;
    if (FindConvID(faxMap, faxID) < 0) {
        const StageTimer timer(times, &TImportMailTimes::Blobs);
        SetConvID(faxMap, faxID, CopyFaxRow(src, dst, faxID));
    }
    return std::max(GetConvID(faxMap, faxID), 0);
}

// The document blocks with each Fax ID replaced by its destination row; every other byte kept.
AnsiString withMappedDocuments(TMySQLClient* src, TMySQLClient* dst, const AnsiString& blocks, TArConvID& faxMap,
                               TImportMailTimes* times)
{
    AnsiString out = blocks;
    const TArFaxAttach documents = FaxAttachFromText(blocks);
    for (std::size_t i = 0; i < documents.size(); ++i) {
        if (documents[i].IDFax <= 0)
            continue;
        TFaxAttach moved;
        moved.IDFax = mappedFax(src, dst, documents[i].IDFax, faxMap, times);
        out.replace(i * FaxAttachBlockSize, blockIDFieldSize, FaxAttachToText({moved}).substr(0, blockIDFieldSize));
    }
    return out;
}

// The destination MsgBlob row of source row `blobID`, copied through both servers the first
// time; 0 when the source has no text; -1 when the destination server left no row.
std::int32_t mappedBlob(TMySQLClient* src, TMySQLClient* dst, std::int32_t blobID, bool withRawBody,
                        TArConvID& blobMap, const TSocketTarget& srcServer, const TSocketTarget& dstServer,
                        TImportMailTimes* times, TImportMailRun* run)
{
    if (const std::int32_t known = GetConvID(blobMap, blobID); known > 0)
        return known;
    AnsiString msg;
    AnsiString rawBody;
    {
        const StageTimer timer(times, &TImportMailTimes::Requests);
        msg = ReadBlobMsgVia(src, blobID, srcServer);
        // A message whose text row is gone from the source comes over without a text.
        if (msg.empty())
            return 0;
        if (withRawBody)
            rawBody = ReadBlobRawBodyVia(src, blobID, srcServer);
    }
    const StageTimer timer(times, &TImportMailTimes::Blobs);
    if (run) {
        const std::int32_t newID = run->BlobIDs.next(dst);
        run->Texts.push_back({blobID, newID, std::move(msg), std::move(rawBody)});
        SetConvID(blobMap, blobID, newID);
        return newID;
    }
    const std::int32_t newID = NextCounter(dst, "LastID_MsgBlob");
    BXMySQL_WriteLargeBlob(TMsgBlobMode::NewRow, newID, dstServer.address, dstServer.port, dstServer.host, msg, rawBody);
    if (CountRows(dst, "SELECT ID FROM MsgBlob WHERE ID = " + sqlInt(newID)) == 0)
        return -1;
    SetConvID(blobMap, blobID, newID);
    return newID;
}

// The texts uploaded through the server on a few one-shot connections side by side; the first
// failure is raised once every upload begun has ended, and no further one begins after it.
void uploadSideBySide(const std::vector<TImportMailRun::PendingText>& texts, const TSocketTarget& server)
{
    constexpr std::size_t parallelUploads = 8;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto work = [&] {
        for (std::size_t i = next++; i < texts.size() && !failed; i = next++) {
            try {
                BXMySQL_WriteLargeBlob(TMsgBlobMode::NewRow, texts[i].ID, server.address, server.port, server.host,
                                       texts[i].Msg, texts[i].RawBody);
            } catch (...) {
                const std::lock_guard lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t k = 1; k < std::min(parallelUploads, texts.size()); ++k)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

void ImportFolders(TMySQLClient* src, TMySQLClient* dst, TArConvID& folderMap, std::int32_t defaultParentID)
{
    std::vector<std::int32_t> ids;
    const auto res = BXMySQLQuery(src, "SELECT ID FROM Cartelle ORDER BY ID", KeepResult::Yes);
    for (; res && !res->eof(); res->next())
        ids.push_back(FieldAsInteger(res, "ID"));
    for (const std::int32_t id : ids)
        SetConvID(folderMap, id, CopyFolderRow(src, dst, id, defaultParentID, folderMap));
}

std::int32_t CopyFolderRow(TMySQLClient* src, TMySQLClient* dst, std::int32_t folderID, std::int32_t defaultParentID,
                           const TArConvID& folderMap)
{
    const auto res = BXMySQLQuery(src, "SELECT * FROM Cartelle WHERE ID = " + sqlInt(folderID), KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return 0;
    const std::int32_t sourceParent = FieldAsInteger(res, "IDParent");
    const std::int32_t mappedParent = sourceParent > 0 ? GetConvID(folderMap, sourceParent) : 0;
    const std::int32_t parent = mappedParent > 0 ? mappedParent : defaultParentID;
    const std::int32_t newID = NextCounter(dst, "LastID_Cartelle");
    BXMySQLQuery(dst, "INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES(" + sqlInt(newID) + ", " +
                          sqlText(FieldAsString(res, "Nome")) + ", " + sqlInt(parent) + ", " +
                          sqlText(AnsiString(1, FieldAsChar(res, "Tipo"))) + ", " +
                          sqlText(AnsiString(1, FieldAsChar(res, "Ordine"))) + ")");
    return newID;
}

std::int32_t ImportMail(TMySQLClient* src, TMySQLClient* dst, std::int32_t msgID, const TArConvID& folderMap,
                        TArConvID& blobMap, TArConvID& faxMap, std::int32_t defaultFolderID,
                        const TSocketTarget& srcServer, const TSocketTarget& dstServer, TImportMailRun* run)
{
    TImportMailTimes* times = run ? &run->Times : nullptr;
    const StageTimer whole(times, &TImportMailTimes::Total);
    std::optional<orv::store::TMessageRow> row;
    {
        const StageTimer timer(times, &TImportMailTimes::Read);
        row = orv::store::readMessageRow(src, msgID);
        if (!row)
            return 0;
        const char accountKind = accountKindOf(row->Msg.MsgTipo);
        const auto known = [&] {
            return !GetAccountDescription(dst, accountKind, row->Msg.IDAccount, WithFolder::No).empty();
        };
        if (row->Msg.IDAccount <= 0 || accountKind == 0)
            row->Msg.IDAccount = 0;
        else if (run) {
            const auto key = std::pair{accountKind, row->Msg.IDAccount};
            const auto found = run->Accounts.find(key);
            if (!(found != run->Accounts.end() ? found->second : run->Accounts.emplace(key, known()).first->second))
                row->Msg.IDAccount = 0;
        } else if (!known())
            row->Msg.IDAccount = 0;
    }
    TBFSMsg& m = row->Msg;

    const std::int32_t mappedFolder = GetConvID(folderMap, row->IDCartella);
    const std::int32_t folderID = mappedFolder > 0 ? mappedFolder : defaultFolderID;

    // IDs of the source never reach the destination: each is mapped or becomes 0.
    const std::int32_t sourceBlob = row->IDMsgBlob;
    row->IDMsgBlob = 0;
    if (orv::store::isEMailKind(m.MsgTipo) && sourceBlob > 0) {
        row->IDMsgBlob =
            mappedBlob(src, dst, sourceBlob, !m.Attachments.empty(), blobMap, srcServer, dstServer, times,
                       run);
        if (row->IDMsgBlob < 0)
            return -1;
    }
    if (m.MsgTipo == "F") {
        m.IDFax = mappedFax(src, dst, m.IDFax, faxMap, times);
        m.IDFaxCover = mappedFax(src, dst, m.IDFaxCover, faxMap, times);
        m.Attachments = withMappedDocuments(src, dst, m.Attachments, faxMap, times);
    } else {
        m.IDFax = 0;
        m.IDFaxCover = 0;
    }

    // An imported message has no sender contact of this installation and no job on its server.
    row->IdContattoFrom = 0;
    row->JobID = 0;
    m.JobStatus.clear();

    const StageTimer timer(times, &TImportMailTimes::Rows);
    if (run) {
        const std::int32_t newID = run->MsgIDs.next(dst);
        run->Rows.push_back({msgID, newID, folderID, std::move(*row)});
        return newID;
    }
    const std::int32_t newID = NextCounter(dst, "LastID_Msg");
    orv::store::insertMessageRow(dst, newID, folderID, *row);
    return newID;
}

std::vector<std::int32_t> WriteImportedRows(TMySQLClient* dst, TImportMailRun& run, const TSocketTarget& dstServer,
                                            TArConvID& blobMap)
{
    const StageTimer whole(&run.Times, &TImportMailTimes::Total);
    std::vector<std::int32_t> lost;
    if (!run.Texts.empty()) {
        const StageTimer timer(&run.Times, &TImportMailTimes::Blobs);
        uploadSideBySide(run.Texts, dstServer);
        AnsiString ids;
        for (const TImportMailRun::PendingText& t : run.Texts)
            ids += (ids.empty() ? "" : ", ") + sqlInt(t.ID);
        std::set<std::int32_t> stored;
        const auto res = BXMySQLQuery(dst, "SELECT ID FROM MsgBlob WHERE ID IN (" + ids + ")", KeepResult::Yes);
        for (; res && !res->eof(); res->next())
            stored.insert(FieldIntegerAt(res.get(), 0));
        std::set<std::int32_t> missing;
        for (const TImportMailRun::PendingText& t : run.Texts)
            if (!stored.contains(t.ID)) {
                missing.insert(t.ID);
                SetConvID(blobMap, t.SourceBlob, 0);
            }
        run.Texts.clear();
        if (!missing.empty())
            std::erase_if(run.Rows, [&](const TImportMailRun::PendingRow& r) {
                if (!missing.contains(r.Row.IDMsgBlob))
                    return false;
                lost.push_back(r.SourceID);
                return true;
            });
    }
    if (run.Rows.empty())
        return lost;
    const StageTimer timer(&run.Times, &TImportMailTimes::Rows);
    RepeatRefusedChange(dst, [&] {
        TMySQLTransaction transaction(dst);
        for (const TImportMailRun::PendingRow& r : run.Rows)
            orv::store::insertMessageRow(dst, r.ID, r.IDCartella, r.Row);
        transaction.Commit();
    });
    run.Rows.clear();
    return lost;
}

std::int32_t TCounterPool::next(TMySQLClient* conn)
{
    if (m_left == 0) {
        m_next = NextCounterRange(conn, m_counter, m_count);
        m_left = m_count;
    }
    --m_left;
    return m_next++;
}

std::int32_t CopyFaxRow(TMySQLClient* src, TMySQLClient* dst, std::int32_t faxID)
{
    if (faxID <= 0)
        return 0;
    const auto sizes = BXMySQLQuery(src,
                                    "SELECT IFNULL(LENGTH(FaxPS), 0) + IFNULL(LENGTH(FaxPDF), 0) + "
                                    "IFNULL(LENGTH(FaxTIFF), 0) AS L1 FROM Fax WHERE ID = " + sqlInt(faxID),
                                    KeepResult::Yes);
    if (!sizes || sizes->rowCount() != 1)
        return 0;
    std::int64_t length = 0;
    if (!orv::str::toInt64(FieldAsString(sizes, "L1"), length) || length > maxFaxRowLength)
        throw EOrvanto("Il documento fax con ID = " + std::to_string(faxID) +
                       " del database di origine è troppo grande per essere importato (" + FieldAsString(sizes, "L1") +
                       " byte).");

    const auto res = BXMySQLQuery(src, "SELECT * FROM Fax WHERE ID = " + sqlInt(faxID), KeepResult::Yes);
    if (!res || res->rowCount() != 1)
        return 0;
    return AppendFaxRow(dst, FieldAsBytes(res, "FaxPS"), FieldAsBytes(res, "FaxPDF"), FieldAsBytes(res, "FaxTIFF"),
                        FieldAsBytes(res, "RotateTIFFInfo"));
}

std::int32_t AppendFaxRow(TMySQLClient* conn, std::string_view ps, std::string_view pdf, std::string_view tiff,
                          std::string_view rotateInfo)
{
    const AnsiString values = sqlText(ps) + ", " + sqlText(pdf) + ", " + sqlText(tiff) + ", " +
                              sqlText(orv::chars::trimRight(rotateInfo)) + ")";
    // The statement around the values: its words and an id of at most 11 characters.
    if (!FitsOneStatement(conn, values.size() + 128))
        return FaxRowTooLarge;
    const std::int32_t id = NextCounter(conn, "LastID_Fax");
    BXMySQLQuery(conn, "INSERT INTO Fax (ID, FaxPS, FaxPDF, FaxTIFF, RotateTIFFInfo) VALUES(" + sqlInt(id) + ", " +
                           values);
    return id;
}
