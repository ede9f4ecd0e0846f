#pragma once

// The pages of a stored fax message: its document and cover TIFFs from table Fax, and the page
// list the viewer, the preview and the queue printing show (cover pages first).

#include "BXTiffLib.h"
#include "Errors.h"

#include <cstdint>
#include <string_view>

class TMySQLClient;
struct TBFSMsg;

namespace orv::fax {

// Loads the images of Msg's Fax rows (IDFax into Document, IDFaxCover into Cover, both empty on
// entry) and writes Msg's FaxPages and CoverPages. An image counts only when its bytes hold at
// least one page; a missing row or undecodable bytes leave that image empty with 0 pages. Pages
// gets one entry per page of the images that loaded, turned as the rows' RotateTIFFInfo says;
// it stays empty when neither loaded.
void LoadMsgFaxTIFF(TMySQLClient* conn, TBFSMsg& Msg, TBXTiffImg& Document, TBXTiffImg& Cover, TArFaxPages& Pages);

// The pages of one Fax row alone, as a document (with its stored turns): Document stays empty and
// Pages empty when the row is missing or its bytes hold no page.
void LoadFaxRowTIFF(TMySQLClient* conn, std::int32_t IDFax, TBXTiffImg& Document, TArFaxPages& Pages);

// Exactly Count characters: the first Count of Text, completed with blanks (empty for Count <= 0).
[[nodiscard]] AnsiString PadRotateTIFFInfo(std::string_view Text, int Count);

} // namespace orv::fax
