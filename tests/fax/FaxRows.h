#pragma once

#include "MySqlLayer.h"

#include <string>
#include <string_view>

namespace orv::test {

// Stores a Fax row holding these TIFF bytes and stored turns.
inline void insertFaxRow(TMySQLClient* conn, int id, const std::string& tiff, std::string_view turns = {})
{
    (void)BXMySQLQuery(conn, "INSERT INTO Fax (ID, FaxTIFF, RotateTIFFInfo) VALUES (" + sqlInt(id) + ", '"
                                 + EscapeSqlText(tiff) + "', '" + EscapeSqlText(turns) + "')");
}

} // namespace orv::test
