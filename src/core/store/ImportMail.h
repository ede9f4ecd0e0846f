#pragma once

// Copying folders and messages from another installation's database into this one, with both
// connections open: new IDs from the destination's counters, the source's IDs mapped onto them
// (TArConvID), each stored text and fax document copied once. Stored texts travel through the two
// messaging servers (each installation's server reads and writes its own MsgBlob). The source is
// outside data: its texts are escaped again, its numbers read as integers, its blob lengths
// bounded, its fax document blocks kept byte for byte.

#include "BFSMsg.h"
#include "Errors.h"

#include <cstdint>
#include <string_view>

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
[[nodiscard]] std::int32_t ImportMail(TMySQLClient* src, TMySQLClient* dst, std::int32_t msgID,
                                      const TArConvID& folderMap, TArConvID& blobMap, TArConvID& faxMap,
                                      std::int32_t defaultFolderID, const TSocketTarget& srcServer,
                                      const TSocketTarget& dstServer);

// One source Fax row as a new destination row; 0 for an ID of 0 or less or a missing row,
// FaxRowTooLarge when the row cannot fit one statement of the destination (nothing stored).
[[nodiscard]] std::int32_t CopyFaxRow(TMySQLClient* src, TMySQLClient* dst, std::int32_t faxID);
// A new Fax row; RotateTIFFInfo loses its trailing blanks (pages without rotation). FaxRowTooLarge,
// and no row, when the data cannot fit one statement of the database.
[[nodiscard]] std::int32_t AppendFaxRow(TMySQLClient* conn, std::string_view ps, std::string_view pdf,
                                        std::string_view tiff, std::string_view rotateInfo);
