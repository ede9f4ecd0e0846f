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


namespace {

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
std::int32_t mappedFax(TMySQLClient* src, TMySQLClient* dst, std::int32_t faxID, TArConvID& faxMap)
{
    if (faxID <= 0)
        return 0;
    if (FindConvID(faxMap, faxID) < 0)
        SetConvID(faxMap, faxID, CopyFaxRow(src, dst, faxID));
    return std::max(GetConvID(faxMap, faxID), 0);
}

// The document blocks with each Fax ID replaced by its destination row; every other byte kept.
AnsiString withMappedDocuments(TMySQLClient* src, TMySQLClient* dst, const AnsiString& blocks, TArConvID& faxMap)
{
    AnsiString out = blocks;
    const TArFaxAttach documents = FaxAttachFromText(blocks);
    for (std::size_t i = 0; i < documents.size(); ++i) {
        if (documents[i].IDFax <= 0)
            continue;
        TFaxAttach moved;
        moved.IDFax = mappedFax(src, dst, documents[i].IDFax, faxMap);
        out.replace(i * FaxAttachBlockSize, blockIDFieldSize, FaxAttachToText({moved}).substr(0, blockIDFieldSize));
    }
    return out;
}

// The destination MsgBlob row of source row `blobID`, copied through both servers the first
// time; 0 when the source has no text; -1 when the destination server left no row.
std::int32_t mappedBlob(TMySQLClient* src, TMySQLClient* dst, std::int32_t blobID, bool withRawBody,
                        TArConvID& blobMap, const TSocketTarget& srcServer, const TSocketTarget& dstServer)
{
    if (const std::int32_t known = GetConvID(blobMap, blobID); known > 0)
        return known;
    const AnsiString msg = ReadBlobMsgVia(src, blobID, srcServer);
    // A message whose text row is gone from the source comes over without a text.
    if (msg.empty())
        return 0;
    const AnsiString rawBody = withRawBody ? ReadBlobRawBodyVia(src, blobID, srcServer) : AnsiString();
    const std::int32_t newID = NextCounter(dst, "LastID_MsgBlob");
    BXMySQL_WriteLargeBlob(TMsgBlobMode::NewRow, newID, dstServer.address, dstServer.port, dstServer.host, msg, rawBody);
    if (CountRows(dst, "SELECT ID FROM MsgBlob WHERE ID = " + sqlInt(newID)) == 0)
        return -1;
    SetConvID(blobMap, blobID, newID);
    return newID;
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
                        const TSocketTarget& srcServer, const TSocketTarget& dstServer)
{
    auto row = orv::store::readMessageRow(src, msgID);
    if (!row)
        return 0;
    TBFSMsg& m = row->Msg;

    const std::int32_t mappedFolder = GetConvID(folderMap, row->IDCartella);
    const std::int32_t folderID = mappedFolder > 0 ? mappedFolder : defaultFolderID;

    const char accountKind = accountKindOf(m.MsgTipo);
    if (m.IDAccount <= 0 || accountKind == 0 ||
        GetAccountDescription(dst, accountKind, m.IDAccount, WithFolder::No).empty())
        m.IDAccount = 0;

    // IDs of the source never reach the destination: each is mapped or becomes 0.
    const std::int32_t sourceBlob = row->IDMsgBlob;
    row->IDMsgBlob = 0;
    if (orv::store::isEMailKind(m.MsgTipo) && sourceBlob > 0) {
        row->IDMsgBlob = mappedBlob(src, dst, sourceBlob, !m.Attachments.empty(), blobMap, srcServer, dstServer);
        if (row->IDMsgBlob < 0)
            return -1;
    }
    if (m.MsgTipo == "F") {
        m.IDFax = mappedFax(src, dst, m.IDFax, faxMap);
        m.IDFaxCover = mappedFax(src, dst, m.IDFaxCover, faxMap);
        m.Attachments = withMappedDocuments(src, dst, m.Attachments, faxMap);
    } else {
        m.IDFax = 0;
        m.IDFaxCover = 0;
    }

    // An imported message has no sender contact of this installation and no job on its server.
    row->IdContattoFrom = 0;
    row->JobID = 0;
    m.JobStatus.clear();

    const std::int32_t newID = NextCounter(dst, "LastID_Msg");
    orv::store::insertMessageRow(dst, newID, folderID, *row);
    return newID;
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
