#pragma once

#include <cstdint>
#include <optional>

class TMySQLClient;

// Whether one statement of `length` bytes fits the server's max_allowed_packet. The server refuses
// a longer one with an error that would end the program, so data that may not fit is checked first.
[[nodiscard]] bool FitsOneStatement(TMySQLClient* conn, std::uint64_t length);
// Replaces the limit FitsOneStatement compares with, for every connection; unset asks the server.
// For tests.
void SetStatementLimitForTests(std::optional<std::int64_t> limit);
