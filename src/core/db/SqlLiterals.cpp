/*
 * Builds SQL fragments as new strings, and names for server locks. Text for a literal passes
 * through EscapeSqlBuffer, whether it comes from sqlText, sqlLetter or the LIKE helper. Integers
 * go through appendSqlInt, shared by sqlInt and sqlIdList, and need no escaping because they yield
 * only digits and a sign.
 */
#include "SqlLiterals.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string>

std::size_t EscapeSqlBuffer(char* dest, const char* src, std::size_t len) noexcept
{
    char* out = dest;
    for (std::size_t i = 0; i < len; ++i) {
        // Zero means the byte is copied unchanged. A NUL byte still gets its backslash, because
        // its replacement is the character '0', not the value zero.
        char escaped = 0;
        switch (src[i]) {
        case '\0': escaped = '0'; break;
        case '\t': escaped = 't'; break;
        case '\n': escaped = 'n'; break;
        case '\r': escaped = 'r'; break;
        case '\x1A': escaped = 'Z'; break;
        case '"': escaped = '"'; break;
        case '\'': escaped = '\''; break;
        case '\\': escaped = '\\'; break;
        default: break;
        }
        if (escaped) {
            *out++ = '\\';
            *out++ = escaped;
        } else {
            *out++ = src[i];
        }
    }
    *out = '\0';
    return static_cast<std::size_t>(out - dest);
}

AnsiString EscapeSqlText(std::string_view text)
{
    if (text.empty())
        return {};
    // Each byte may become two, plus the terminator; the resize then drops the unused rest: a'b
    // takes 7 bytes here and keeps 4.
    AnsiString out(text.size() * 2 + 1, '\0');
    out.resize(EscapeSqlBuffer(out.data(), text.data(), text.size()));
    return out;
}

AnsiString EscapeSqlLikeText(std::string_view text)
{
    AnsiString pattern;
    pattern.reserve(text.size());
    for (const char c : text) {
        // This pass escapes for LIKE, the next for the literal, so 5% becomes 5\% and then 5\\%.
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return EscapeSqlText(pattern);
}

AnsiString sqlText(std::string_view text)
{
    return "'" + EscapeSqlText(text) + "'";
}

AnsiString sqlInt(std::int64_t value)
{
    AnsiString text;
    appendSqlInt(text, value);
    return text;
}

void appendSqlInt(AnsiString& sql, std::int64_t value)
{
    char digits[24];   // a sign and 19 digits
    const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), value);
    (void)ec;   // the buffer holds every 64-bit value
    sql.append(digits, end);
}

AnsiString sqlLetter(char letter)
{
    return sqlText(std::string_view(&letter, 1));
}

AnsiString sqlIdList(std::span<const std::int32_t> ids)
{
    AnsiString out = "(";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            out += ", ";
        appendSqlInt(out, ids[i]);
    }
    return out + ")";
}

void forEachSqlIdList(std::span<const std::int32_t> ids, const std::function<void(const AnsiString&)>& statement)
{
    // 2500 ids go out as 1000, 1000 and 500; an empty span makes no call, so the callback never
    // gets "()".
    for (std::size_t at = 0; at < ids.size(); at += sqlIdsPerList)
        statement(sqlIdList(ids.subspan(at, std::min(sqlIdsPerList, ids.size() - at))));
}

AnsiString sqlFlag(bool on)
{
    return sqlLetter(on ? 'S' : ' ');
}

AnsiString ServerLockName(std::string_view job, std::string_view dbName, std::int64_t id)
{
    constexpr std::size_t maxLockName = 64;
    const std::string tail = "." + std::to_string(id);
    const std::string prefix = "orvanto." + std::string(job) + ".";
    // Compared before subtracting, since unsigned sizes would wrap around. Job "x" and id 12 leave
    // 64 - 10 - 3 = 51 characters for the database name.
    const std::size_t room = maxLockName > prefix.size() + tail.size() ? maxLockName - prefix.size() - tail.size() : 0;
    return prefix + std::string(dbName.substr(0, room)) + tail;
}
