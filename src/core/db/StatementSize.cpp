/*
 * Compares a statement's length with a limit that is either a process-wide override or the
 * server's own setting, asked for again on each call.
 */
#include "StatementSize.h"

#include "MySqlLayer.h"

#include <charconv>

namespace {

std::optional<std::int64_t>& statementLimitOverride()
{
    static std::optional<std::int64_t> limit;
    return limit;
}

} // namespace

bool FitsOneStatement(TMySQLClient* conn, std::uint64_t length)
{
    std::int64_t limit = 0;
    if (statementLimitOverride()) {
        limit = *statementLimitOverride();
    } else {
        const AnsiString text = LookupString(conn, "SELECT @@max_allowed_packet AS Limite", "Limite");
        // An answer that is no number fits nothing: refusing is safer than ending the program.
        if (std::from_chars(text.data(), text.data() + text.size(), limit).ec != std::errc())
            limit = 0;
    }
    // The sign test comes first: a negative limit cast to unsigned would turn huge and let nearly
    // every length through.
    return limit > 0 && length <= static_cast<std::uint64_t>(limit);
}

void SetStatementLimitForTests(std::optional<std::int64_t> limit)
{
    statementLimitOverride() = limit;
}
