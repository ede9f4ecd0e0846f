#pragma once

// Statements whose large byte values travel as bound parameters: the server takes them as they
// are, where an escaped literal would be sent twice as long at worst and scanned byte by byte by
// the server's parser. Part of the data layer (defined beside BXMySQLQuery, whose rules it keeps).

#include "MySqlLayer.h"

#include <string_view>
#include <vector>

// Runs one INSERT INTO / UPDATE / DELETE FROM statement whose "?" marks take `blobs` in order, each
// bound as binary data. The statement text follows the same rules as BXMySQLQuery's (every other
// outside value escaped or a validated integer), and so does the flush after it. Raises
// EMySqlError when the server refuses the statement or the number of marks differs from
// `blobs`' count.
void BXMySQLExecuteWithBlobs(TMySQLClient* conn, std::string_view sql, const std::vector<std::string_view>& blobs);
