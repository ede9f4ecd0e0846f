#pragma once

// The values that enter SQL composed as text, one helper per kind: an outside text only through
// EscapeSqlText (or sqlText, which adds the quotes), a number only from an integer, a flag or kind
// column only as one quoted letter. Each returns a new string from the raw value, so nothing is
// escaped in place and nothing can be escaped twice.

#include "Errors.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

// Copies `len` bytes of `src` to `dest`, writing NUL, TAB, LF, CR, Ctrl+Z, '"', '\'' and '\\' as a
// backslash and 0, t, n, r, Z, '"', '\'' or '\\'; adds a terminating NUL and returns the bytes
// written without it. `dest` must hold 2 * len + 1 bytes.
std::size_t EscapeSqlBuffer(char* dest, const char* src, std::size_t len) noexcept;
// The text made safe between single quotes of an SQL literal.
[[nodiscard]] AnsiString EscapeSqlText(std::string_view text);
// The same function under its other name.
[[nodiscard]] inline AnsiString EscapeSqlStr(std::string_view text) { return EscapeSqlText(text); }
// The text as part of a LIKE pattern that matches it literally, ready to stand between the single
// quotes of the literal: the pattern's own wildcards ("%", "_") and its escape character ("\\") are
// escaped first, then the whole as EscapeSqlText does. The caller adds its own wildcards around it.
[[nodiscard]] AnsiString EscapeSqlLikeText(std::string_view text);
// A text as a whole SQL literal: escaped, between single quotes.
[[nodiscard]] AnsiString sqlText(std::string_view text);
// A number for SQL: decimal, no quotes.
[[nodiscard]] AnsiString sqlInt(std::int64_t value);
// The same at the end of a statement being built, without a string of its own.
void appendSqlInt(AnsiString& sql, std::int64_t value);
// One letter (a flag or kind column) as a quoted, escaped SQL literal.
[[nodiscard]] AnsiString sqlLetter(char letter);
// A list of IDs for "IN": "(1, 2, 3)", each number from an integer.
[[nodiscard]] AnsiString sqlIdList(std::span<const std::int32_t> ids);
// IDs to one "IN" list: a long selection goes out in a few statements of bounded size.
inline constexpr std::size_t sqlIdsPerList = 1000;
// Calls `statement` with the list of each run of at most sqlIdsPerList of `ids`, in their order.
void forEachSqlIdList(std::span<const std::int32_t> ids, const std::function<void(const AnsiString&)>& statement);
// A yes/no column as the tables store it: 'S' or a quoted blank.
[[nodiscard]] AnsiString sqlFlag(bool on);
// The name of a server lock (GET_LOCK) of job `job` on row `id` of database `dbName`:
// "orvanto.<job>.<database>.<id>", the database name cut so that the whole fits the server's 64
// characters. Locks are server-wide, so two offices on one server must not share a name.
[[nodiscard]] AnsiString ServerLockName(std::string_view job, std::string_view dbName, std::int64_t id);
