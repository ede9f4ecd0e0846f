#pragma once

// Copying folders and messages from another installation's database into this one, with both
// connections open: new IDs from the destination's counters, the source's IDs mapped onto them
// (TArConvID), each stored text and fax document copied once. Stored texts travel through the two
// messaging servers (each installation's server reads and writes its own MsgBlob). The source is
// outside data: its texts are escaped again, its numbers read as integers, its blob lengths
// bounded, its fax document blocks kept byte for byte.

#include "BFSMsg.h"
#include "Errors.h"
#include "MessageRow.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class TMySQLClient;
struct TSocketTarget;

// Copies every source folder, in ID order, into the destination and maps its ID. A folder whose
// parent is not mapped (a top-level one) goes under `defaultParentID`.
void ImportFolders(TMySQLClient* src, TMySQLClient* dst, TArConvID& folderMap, std::int32_t defaultParentID);
// One source folder as a new destination folder; 0 when the source row is missing.
[[nodiscard]] std::int32_t CopyFolderRow(TMySQLClient* src, TMySQLClient* dst, std::int32_t folderID,
                                         std::int32_t defaultParentID, const TArConvID& folderMap);

// Copies one source message into the mapped folder (else `defaultFolderID`). An e-mail's text is
// copied once per source MsgBlob row (`blobMap`), a fax's pages, cover and documents once per
// source Fax row (`faxMap`), the document blocks rewritten to the new rows. The account stays
// only when the destination has it; a fax document too large for the destination is left out (the
// message keeps no link to it; `faxMap` maps it to FaxRowTooLarge). Returns the new ID, 0 when the source row is missing, -1
// when the destination server answered but left no MsgBlob row.
// Where ImportMail's time went, in seconds, added up over the calls given it; the rest of a call
// (mapping IDs, rewriting document blocks) is conversion.
struct TImportMailTimes {
    double Read = 0;       // the source row read, the account looked up in the destination
    double Requests = 0;   // texts fetched through the source's messaging server
    double Blobs = 0;      // texts written through the destination's server and checked; fax rows copied
    double Rows = 0;       // the new message's ID drawn and its row written
    double Total = 0;
};

// IDs of one counter of Sistema drawn `count` at a time: the counter's table lock (and the flush
// after it) once per `count` IDs instead of once per ID. IDs left when the pool goes stay unused.
class TCounterPool {
public:
    explicit TCounterPool(std::string counter, int count = 10) : m_counter(std::move(counter)), m_count(count) {}
    // The next ID; drawn outside any transaction, as NextCounter is.
    [[nodiscard]] std::int32_t next(TMySQLClient* conn);

private:
    std::string m_counter;
    int m_count;
    std::int32_t m_next = 0;
    int m_left = 0;
};

// What the ImportMail calls of one run share: where their time went, the IDs drawn ahead, and the
// new message rows, written a batch at a time by WriteImportedRows.
struct TImportMailRun {
    struct PendingText {
        std::int32_t SourceBlob;
        std::int32_t ID;
        AnsiString Msg;
        AnsiString RawBody;
    };
    struct PendingRow {
        std::int32_t SourceID;
        std::int32_t ID;
        std::int32_t IDCartella;
        orv::store::TMessageRow Row;
    };
    TImportMailTimes Times;
    TCounterPool BlobIDs{"LastID_MsgBlob"};
    TCounterPool MsgIDs{"LastID_Msg"};
    std::vector<PendingText> Texts;
    std::vector<PendingRow> Rows;
    // Whether the destination has account (kind, ID): asked once per account and run.
    std::map<std::pair<char, std::int32_t>, bool> Accounts;
};

// Without `run` the text is uploaded and the new row written at once, their IDs drawn one by one.
// With `run` the IDs come from its pools, and the text and the row wait in `run`: the message has its
// ID, and the next WriteImportedRows (the caller's, before anything relies on the rows) uploads the
// texts and writes the rows.
[[nodiscard]] std::int32_t ImportMail(TMySQLClient* src, TMySQLClient* dst, std::int32_t msgID,
                                      const TArConvID& folderMap, TArConvID& blobMap, TArConvID& faxMap,
                                      std::int32_t defaultFolderID, const TSocketTarget& srcServer,
                                      const TSocketTarget& dstServer, TImportMailRun* run = nullptr);
// Uploads the texts waiting in `run` through the destination's server, a few side by side (the server
// stores one while the next arrive), then writes the waiting rows in one transaction (one flush for
// them all) and empties both lists. A message whose text the server answered for but left no row of
// is not written: its text is forgotten in `blobMap` and its source ID returned, for the caller to
// map to -1 as ImportMail's own result would be. The first failed upload is raised after the others
// ended, and no row of the batch is written then.
[[nodiscard]] std::vector<std::int32_t> WriteImportedRows(TMySQLClient* dst, TImportMailRun& run,
                                                          const TSocketTarget& dstServer, TArConvID& blobMap);

// One source Fax row as a new destination row; 0 for an ID of 0 or less or a missing row,
// FaxRowTooLarge when the row cannot fit one statement of the destination (nothing stored).
[[nodiscard]] std::int32_t CopyFaxRow(TMySQLClient* src, TMySQLClient* dst, std::int32_t faxID);
// A new Fax row; RotateTIFFInfo loses its trailing blanks (pages without rotation). FaxRowTooLarge,
// and no row, when the data cannot fit one statement of the database.
[[nodiscard]] std::int32_t AppendFaxRow(TMySQLClient* conn, std::string_view ps, std::string_view pdf,
                                        std::string_view tiff, std::string_view rotateInfo);
