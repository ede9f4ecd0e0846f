#pragma once

#include "CoverPages.h"

#include <optional>

class TMySQLClient;

// The writes behind the cover list and the cover dialog. Each change of rows runs as one
// transaction, so a cover never stays without the layout it was saved with, nor a layout without
// its cover; ids are drawn from "LastID_Covers" before the transaction opens.
namespace orv::fax {

// The name of cover `IDCover`, or nothing when its row is gone (another workstation deleted it).
[[nodiscard]] std::optional<AnsiString> ReadCoverName(TMySQLClient* conn, int IDCover);

// Whether another cover than `exceptID` has `name`, compared as the table compares names (case
// and trailing blanks do not count).
[[nodiscard]] bool CoverNameTaken(TMySQLClient* conn, const AnsiString& name, int exceptID = -1);

// A new cover named `name` with `layout` (none stored when it is empty); its id.
[[nodiscard]] int InsertCover(TMySQLClient* conn, const AnsiString& name, const TRprMetaFile& layout);

// A new cover named `name` with a copy of the layout of `sourceID` (empty when that is gone);
// its id.
[[nodiscard]] int DuplicateCover(TMySQLClient* conn, int sourceID, const AnsiString& name);

// Renames cover `IDCover`; with a layout, replaces its stored layout too.
void UpdateCover(TMySQLClient* conn, int IDCover, const AnsiString& name, const TRprMetaFile* layout);

// Removes cover `IDCover` and its layout.
void DeleteCover(TMySQLClient* conn, int IDCover);

// The file name an export proposes for a cover: its name made safe for a file name, with the
// ".fcv" extension.
[[nodiscard]] AnsiString CoverExportFileName(const AnsiString& name);

} // namespace orv::fax
