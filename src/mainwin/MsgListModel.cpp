#include "MsgListModel.h"

#include "AttachList.h"
#include "CurrentUser.h"
#include "FaxAttach.h"
#include "Folders.h"
#include "MessageRow.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "SharedHelpers.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

using TState = TMsgListCells::TState;

// The ID in the first column of an ID query's row; 0 for a value that is not a number.
std::int32_t idOf(std::string_view v)
{
    std::int32_t id = 0;
    std::from_chars(v.data(), v.data() + v.size(), id);
    return id;
}

constexpr const char* deletedText = "<ELIMINATO>";
constexpr const char* deniedText = "<ACCESSO NEGATO>";

// The first letter of a trimmed text, '\0' when it is empty.
char firstLetter(std::string_view text)
{
    return text.empty() ? '\0' : text.front();
}

// Every read of a list, its count or its pages: it waits for the messages as long as a read may
// (BXMySQLRead), and a refusal is told as a read of messages.
std::unique_ptr<TMySQLResult> readList(TMySQLClient* conn, std::string_view select)
{
    return BXMySQLRead(conn, select, MsgListReadRefused);
}

// The "N" of a counting read's only row; 0 unless exactly one row comes back.
int readListCount(TMySQLClient* conn, std::string_view select)
{
    const auto res = readList(conn, select);
    return res && res->rowCount() == 1 ? FieldAsInteger(res, "N") : 0;
}

bool validRow(const TArIDMsg& list, int row)
{
    return row >= 1 && static_cast<std::size_t>(row) <= list.size();
}

// The folder's kind without a word to the user: a list that is being painted must not open boxes,
// and a folder that vanished simply is no trash.
char folderKind(TMySQLClient* conn, std::int32_t folderID, TMsgFolderCache* cache)
{
    if (cache) {
        if (const auto it = cache->Kinds.find(folderID); it != cache->Kinds.end())
            return it->second;
    }
    const auto row = folderID > 0 ? readFolderRow(conn, folderID) : std::nullopt;
    const char kind = row ? row->Tipo : ' ';
    if (cache)
        cache->Kinds.emplace(folderID, kind);
    return kind;
}

} // namespace

void InitIDMsgEle(TArIDMsgEle& Ele, std::int32_t ID)
{
    Ele = TArIDMsgEle{};
    Ele.ID = ID;
}

namespace {

// The columns LoadIDMsgRow reads, looked up by name once per result rather than once per value
// and row: a page reads a dozen of them on each of its rows.
struct RowColumns {
    int MsgTipo, IDAccount, Attachments, JobStatus, InElaborazione, Priority, ConfermaLettura, RecvdSent, IDCartella;

    explicit RowColumns(const TMySQLResult* r)
        : MsgTipo(GetFieldIndex(r, "MsgTipo")), IDAccount(GetFieldIndex(r, "IDAccount")),
          Attachments(GetFieldIndex(r, "Attachments")), JobStatus(GetFieldIndex(r, "JobStatus")),
          InElaborazione(GetFieldIndex(r, "InElaborazione")), Priority(GetFieldIndex(r, "Priority")),
          ConfermaLettura(GetFieldIndex(r, "ConfermaLettura")), RecvdSent(GetFieldIndex(r, "RecvdSent")),
          IDCartella(GetFieldIndex(r, "IDCartella"))
    {
    }
};

// The columns MsgListRowCells reads besides those, from a result of the list query.
struct ListColumns {
    RowColumns row;
    int MsgTo, MsgBCc, FDTRxTx, MsgFrom, MsgFromEx, MsgSubject, FDTCreato;

    explicit ListColumns(const TMySQLResult* r)
        : row(r), MsgTo(GetFieldIndex(r, "MsgTo")), MsgBCc(GetFieldIndex(r, "MsgBCc")),
          FDTRxTx(GetFieldIndex(r, "FDTRxTx")), MsgFrom(GetFieldIndex(r, "MsgFrom")),
          MsgFromEx(GetFieldIndex(r, "MsgFromEx")), MsgSubject(GetFieldIndex(r, "MsgSubject")),
          FDTCreato(GetFieldIndex(r, "FDTCreato"))
    {
    }
};

// The rights for a message of kind `kind` and account `accountID` in folder `folderID`.
void decideRights(TMySQLClient* conn, std::int32_t folderID, char kind, std::int32_t accountID, TArIDMsgEle& ele,
                  TMsgFolderCache* cache)
{
    ele.RightsKnown = true;
    TArPermessiCartelleEle own;
    const TArPermessiCartelleEle* record = &own;
    if (cache) {
        auto it = cache->Rights.find(folderID);
        if (it == cache->Rights.end()) {
            (void)LeggiPermessiCartella(conn, CurrUserID, folderID, WithDescriptions::No, own);
            it = cache->Rights.emplace(folderID, std::move(own)).first;
        }
        record = &it->second;
    } else {
        (void)LeggiPermessiCartella(conn, CurrUserID, folderID, WithDescriptions::No, own);
    }
    const char kindText[1] = {kind};
    TArPermessiAccountEle rights;
    CalcolaPermessiAccount(record, std::string_view(kindText, kind ? 1 : 0), accountID, rights);
    ele.ReadDenied = !rights.Lettura;
    ele.ModifyDenied = !rights.Modifica;
    ele.DeleteDenied = !rights.Eliminazione;
}

} // namespace

void SetIDMsgPermissions(TMySQLClient* conn, std::int32_t FolderID, std::int32_t AccountID, TArIDMsgEle& Ele,
                         TMsgFolderCache* cache)
{
    decideRights(conn, FolderID, Ele.MsgTipo, AccountID, Ele, cache);
}

namespace {

void loadIDMsgRow(TMySQLClient* conn, const TMySQLResult* Result, const RowColumns& at, int Row, TArIDMsg& List,
                  bool ComputeTrash, bool ComputeRights, TMsgFolderCache* cache)
{
    if (!validRow(List, Row))
        return;
    TArIDMsgEle& e = List[static_cast<std::size_t>(Row - 1)];
    e.Loaded = true;
    e.MsgTipo = firstLetter(FieldTextAt(Result, at.MsgTipo));
    e.IDAccount = FieldIntegerAt(Result, at.IDAccount);

    // Fax blocks begin with a length byte that may be a line feed: the bytes are read untrimmed.
    const std::string_view attachments = Result->value(static_cast<unsigned>(at.Attachments));
    if (e.MsgTipo == 'P' || e.MsgTipo == 'B') {
        e.HasAttachments = AttachListHasEntries(attachments);
    } else if (e.MsgTipo == 'F') {
        e.HasAttachments = FaxAttachCount(attachments) > 0;
        e.JobStatus = firstLetter(FieldTextAt(Result, at.JobStatus));
    }

    e.Unread = FieldCharAt(Result, at.InElaborazione) == 'S';
    e.Priority = FieldCharAt(Result, at.Priority);
    e.ReceiptAwaited = FieldCharAt(Result, at.ConfermaLettura) == 'C';
    e.Failed = FieldCharAt(Result, at.RecvdSent) == 'F';

    const std::int32_t folder = FieldIntegerAt(Result, at.IDCartella);
    if (ComputeTrash)
        e.InTrash = folderKind(conn, folder, cache) == 'T';
    if (ComputeRights && CurrUserHasPermRows)
        SetIDMsgPermissions(conn, e.IDCartellaMsg > 0 ? e.IDCartellaMsg : folder, e.IDAccount, e, cache);
}

// The texts a row composes ("name <address>"), kept from row to row so that their storage is
// reused.
struct RowTextBuffers {
    AnsiString From, To;
};

TMsgListRowTexts msgListRowTexts(TMySQLClient* conn, const TMySQLResult* Result, const ListColumns& at, int Row,
                                 TArIDMsg& List, bool ComputeTrash, bool ComputeRights, TMsgFolderCache* cache,
                                 RowTextBuffers& buffers)
{
    TMsgListRowTexts texts;
    if (!validRow(List, Row))
        return texts;
    loadIDMsgRow(conn, Result, at.row, Row, List, ComputeTrash, ComputeRights, cache);
    const TArIDMsgEle& e = List[static_cast<std::size_t>(Row - 1)];
    if (e.ReadDenied) {
        texts.State = TState::Denied;
        texts.Text[MsgListCol::From] = deniedText;
        return texts;
    }
    const std::string_view kind = FieldTextAt(Result, at.row.MsgTipo);
    std::string_view to = FieldTextAt(Result, at.MsgTo);
    // A fax or an SMS keeps the recipient's name in MsgBCc.
    if (kind == "F" || kind == "S") {
        buffers.To.clear();
        AppendNumberWithName(buffers.To, to, FieldTextAt(Result, at.MsgBCc));
        to = buffers.To;
    }
    buffers.From.clear();
    AppendRecipient(buffers.From, kind, FieldTextAt(Result, at.MsgFrom), FieldTextAt(Result, at.MsgFromEx));
    texts.RecvdSent = FieldCharAt(Result, at.row.RecvdSent);
    texts.Text[MsgListCol::DTRxTx] = FieldTextAt(Result, at.FDTRxTx);
    texts.Text[MsgListCol::From] = buffers.From;
    texts.Text[MsgListCol::To] = to;
    texts.Text[MsgListCol::Subject] = FieldTextAt(Result, at.MsgSubject);
    texts.Text[MsgListCol::DTCreato] = FieldTextAt(Result, at.FDTCreato);
    return texts;
}

TMsgListRowTexts deletedRowTexts()
{
    TMsgListRowTexts texts;
    texts.State = TState::Deleted;
    for (const int col : {MsgListCol::DTRxTx, MsgListCol::From, MsgListCol::To, MsgListCol::Subject})
        texts.Text[static_cast<std::size_t>(col)] = deletedText;
    return texts;
}

TMsgListCells cellsOf(const TMsgListRowTexts& texts)
{
    TMsgListCells cells;
    cells.State = texts.State;
    for (std::size_t col = 0; col < cells.Text.size(); ++col)
        cells.Text[col] = AnsiString(texts.Text[col]);
    return cells;
}

} // namespace

void LoadIDMsgRow(TMySQLClient* conn, const TMySQLResult* Result, int Row, TArIDMsg& List, bool ComputeTrash,
                  bool ComputeRights, TMsgFolderCache* cache)
{
    if (validRow(List, Row))
        loadIDMsgRow(conn, Result, RowColumns(Result), Row, List, ComputeTrash, ComputeRights, cache);
}

void LoadIDMsgEle(TMySQLClient* conn, int Row, TArIDMsg& List, bool ComputeRights, bool ComputeTrash)
{
    if (!validRow(List, Row))
        return;
    if (const auto res = orv::store::readMessageListState(conn, List[static_cast<std::size_t>(Row - 1)].ID))
        LoadIDMsgRow(conn, res.get(), Row, List, ComputeTrash, ComputeRights);
}

TArIDMsgEle* LoadedMsgListRow(TMySQLClient* conn, int Row, TArIDMsg& List)
{
    if (Row < 1 || static_cast<std::size_t>(Row) > List.size())
        return nullptr;
    TArIDMsgEle& ele = List[static_cast<std::size_t>(Row - 1)];
    if (!ele.Loaded)
        LoadIDMsgEle(conn, Row, List, CurrUserHasPermRows, true);
    if (CurrUserHasPermRows && !ele.RightsKnown)
        LoadIDMsgPermissions(conn, ele);
    return &ele;
}

void LoadIDMsgPermissions(TMySQLClient* conn, TArIDMsgEle& Ele)
{
    if (!CurrUserHasPermRows || Ele.RightsKnown || Ele.ID <= 0)
        return;
    // The kind is read too: a row never shown has none yet, and account rights depend on it.
    const auto place = orv::store::messagePlace(conn, Ele.ID);
    if (!place)
        return;
    const std::int32_t folder = place->IDCartella;
    // A blank kind stays none, as a listed row without a kind has.
    const char kind = Ele.MsgTipo ? Ele.MsgTipo : (place->MsgTipo == ' ' ? '\0' : place->MsgTipo);
    if (folder > 0)
        decideRights(conn, folder, kind, place->IDAccount, Ele, nullptr);
}

TMsgListCells MsgListRowCells(TMySQLClient* conn, const TMySQLResult* Result, int Row, TArIDMsg& List,
                              bool ComputeTrash, bool ComputeRights, TMsgFolderCache* cache)
{
    if (!validRow(List, Row))
        return {};
    RowTextBuffers buffers;
    return cellsOf(msgListRowTexts(conn, Result, ListColumns(Result), Row, List, ComputeTrash, ComputeRights, cache,
                                   buffers));
}

TMsgListCells DeletedMsgListCells()
{
    return cellsOf(deletedRowTexts());
}

std::vector<TMsgListCells> LoadMsgListPageCells(TMySQLClient* conn, int FirstRow, int LastRow,
                                                std::string_view OrderText, bool ComputeTrash, bool ComputeRights,
                                                TArIDMsg& List)
{
    std::vector<TMsgListCells> page;
    LoadMsgListPageRows(conn, FirstRow, LastRow, OrderText, ComputeTrash, ComputeRights, List,
                        [&](int, const TMsgListRowTexts& texts) { page.push_back(cellsOf(texts)); });
    return page;
}

void LoadMsgListPageRows(TMySQLClient* conn, int FirstRow, int LastRow, std::string_view OrderText,
                         bool ComputeTrash, bool ComputeRights, TArIDMsg& List, const TMsgListRowSink& Sink)
{
    if (FirstRow < 1 || FirstRow > LastRow || !validRow(List, LastRow))
        return;
    // "ID IN (...)" selects the same rows as a chain of "(ID = n) OR" and reads better on the
    // server; the order is the list's own, so the result normally comes back in row order. The
    // statement's buffer stays from page to page: a block of a kilobyte costs the allocator far
    // more than a small one, and every scroll step builds one.
    thread_local AnsiString sql;
    sql.assign(MsgListQuery);
    sql += "ID IN (";
    for (int row = FirstRow; row <= LastRow; ++row) {
        if (row > FirstRow)
            sql += ", ";
        appendSqlInt(sql, List[static_cast<std::size_t>(row - 1)].ID);
    }
    sql += ") ORDER BY ";
    sql += OrderText.empty() ? std::string_view(DefaultMsgListOrder) : OrderText;
    const auto res = readList(conn, sql);
    const std::uint64_t count = res ? res->rowCount() : 0;
    std::optional<ListColumns> columns;
    int idAt = -1;
    if (res) {
        idAt = GetFieldIndex(res, "ID");
        if (count > 0)
            columns.emplace(res.get());
    }

    // Each row's message is first looked for in the result row after the previous row's, where
    // the answer in row order has it, read as it comes. A row found elsewhere has the IDs of the
    // whole result read once and searched from the start (first occurrence).
    std::vector<std::int32_t> resultIds;
    TMsgFolderCache cache;
    RowTextBuffers buffers;
    std::uint64_t next = 0;
    for (int row = FirstRow; row <= LastRow; ++row) {
        const std::int32_t wanted = List[static_cast<std::size_t>(row - 1)].ID;
        std::uint64_t found = count;
        if (next < count) {
            res->seek(next);
            if (FieldIntegerAt(res.get(), idAt) == wanted)
                found = next;
        }
        if (found == count && count > 0) {
            if (resultIds.empty()) {
                resultIds.reserve(count);
                for (res->seek(0); !res->eof(); res->next())
                    resultIds.push_back(FieldIntegerAt(res.get(), idAt));
            }
            found = static_cast<std::uint64_t>(std::find(resultIds.begin(), resultIds.end(), wanted) - resultIds.begin());
            res->seek(found);
        }
        if (found == count) {
            // Deleted by another workstation since the list was built: only its own row says so.
            Sink(row, deletedRowTexts());
            continue;
        }
        next = found + 1;
        Sink(row, msgListRowTexts(conn, res.get(), *columns, row, List, ComputeTrash, ComputeRights, &cache, buffers));
    }
}

TMsgListCells LoadMsgListRowCells(TMySQLClient* conn, int Row, TArIDMsg& List, bool ComputeTrash,
                                  bool ComputeRights)
{
    if (!validRow(List, Row))
        return {};
    const auto res =
        readList(conn, AnsiString(MsgListQuery) + "ID = " + sqlInt(List[static_cast<std::size_t>(Row - 1)].ID));
    if (!res || res->rowCount() != 1)
        return DeletedMsgListCells();
    return MsgListRowCells(conn, res.get(), Row, List, ComputeTrash, ComputeRights);
}

bool SetMsgListOrder(int ColID, AnsiString& OrderText, int& SortCode)
{
    const char* expression = nullptr;
    switch (ColID) {
    case MsgListCol::DTRxTx: expression = "Messaggi.DTRxTx"; break;
    case MsgListCol::From: expression = "CONCAT(Messaggi.MsgFromEx, Messaggi.MsgFrom)"; break;
    case MsgListCol::To: expression = "Messaggi.MsgTo"; break;
    case MsgListCol::Subject: expression = "Messaggi.MsgSubject"; break;
    case MsgListCol::DTCreato: expression = "Messaggi.DTCreato"; break;
    default: return false;
    }
    SortCode = (SortCode == ColID || SortCode == -ColID) ? -SortCode : ColID;
    OrderText = expression;
    OrderText += SortCode < 0 ? " DESC, Messaggi.ID DESC" : ", Messaggi.ID";
    return true;
}

namespace orv::mainwin {

TArIDMsg readMsgListIDs(TMySQLClient* conn, const AnsiString& idQuery, std::string_view order)
{
    TArIDMsg list;
    const auto result = readList(conn, idQuery + " ORDER BY " + AnsiString(order));
    list.reserve(static_cast<std::size_t>(result->rowCount()));
    for (; !result->eof(); result->next())
        InitIDMsgEle(list.emplace_back(), idOf(result->value(0)));
    return list;
}

std::int64_t readMsgListChunk(TMySQLClient* conn, const TListSelection& selection, std::optional<TListKey>& last,
                              std::int64_t limit, TArIDMsg& list, std::size_t& count)
{
    const auto result = readList(conn, MsgListChunkQuery(selection, last, limit));
    std::int64_t got = 0;
    for (; !result->eof(); result->next(), ++got) {
        const std::int32_t id = idOf(result->value(0));
        // More than counted: messages filed meanwhile below the rows already read.
        if (count >= list.size())
            list.emplace_back();
        InitIDMsgEle(list[count], id);
        ++count;
        last = TListKey{AnsiString(result->value(1)), id};
    }
    return got;
}

int countMsgList(TMySQLClient* conn, const TListSelection& selection)
{
    return readListCount(conn, MsgListCountQuery(selection));
}

int countMsgListPending(TMySQLClient* conn, std::int32_t folderID)
{
    return readListCount(conn, MsgListPendingQuery(folderID));
}

} // namespace orv::mainwin

void SMSTextToBody(TBFSMsg& Msg)
{
    Msg.TextBody = std::move(Msg.Attachments);
    Msg.Attachments.clear();
}

orv::services::TMsgEditorRequest StoredMsgEditorRequest(TBFSMsg msg, std::int32_t msgID, std::int32_t folderID)
{
    if (msg.MsgTipo == "S" || msg.MsgTipo == "U")
        SMSTextToBody(msg);
    orv::services::TMsgEditorRequest request;
    request.Opened = true;
    request.FolderID = folderID;
    request.EditKind = 0;
    request.MsgID = msgID;
    request.RecordOnly = 0;
    request.Msg = std::move(msg);
    return request;
}

TVLArrayInteger RowsToMsgIDs(const TArIDMsg& List, const TVLArrayInteger& Rows)
{
    TVLArrayInteger ids;
    if (List.empty())
        return ids;
    ids.reserve(Rows.size());
    for (const std::int32_t row : Rows) {
        if (validRow(List, row))
            ids.push_back(List[static_cast<std::size_t>(row - 1)].ID);
    }
    return ids;
}
