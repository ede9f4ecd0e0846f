#pragma once

#include "Errors.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

// Creates or overwrites `file` with exactly `bytes` (an empty text gives an empty file). Raises
// EOrvanto "Impossibile creare il file <name>" when it cannot be created, "Impossibile scrivere il
// file <name>" when the bytes cannot all be written.
void SaveStringToFile(std::string_view bytes, const std::filesystem::path& file);
// The name the case-file code knows the same routine by.
inline void WriteStrToFile(std::string_view bytes, const std::filesystem::path& file)
{
    SaveStringToFile(bytes, file);
}

// The largest file LoadStringFromFile reads unless told otherwise: the ceiling of a fax document,
// a cover and a stored message alike.
inline constexpr std::size_t MaxLoadedFileBytes = std::size_t{256} << 20;
// The whole file (empty for an empty file). Raises EOrvanto "Impossibile aprire il file <name>",
// "Impossibile leggere il file <name>" (also for a folder, FIFO or device) or, past `maxBytes`
// (even when it grows while read), "Il file <name> supera la dimensione massima di <n> MB e non viene letto".
[[nodiscard]] AnsiString LoadStringFromFile(const std::filesystem::path& file,
                                            std::size_t maxBytes = MaxLoadedFileBytes);

// Creates the empty file `file` (mode 0600) only when no file or link of that name exists. 0 when
// created, EEXIST when the name is taken, another errno value when the folder refuses it.
[[nodiscard]] int CreateFileExclusive(const std::filesystem::path& file);

// A new empty file "<random number>.ps" in the private temporary folder, created exclusively (so
// no other process can have or take that name); the caller owns and removes it.
[[nodiscard]] std::filesystem::path GetTempPSFileName();

// The path with one trailing "/" added when it has none / with one trailing "/" removed ("/"
// alone stays).
[[nodiscard]] AnsiString IncludeBackslash(std::string_view path);
[[nodiscard]] AnsiString ExcludeBackslash(std::string_view path);

// A name from outside (an attachment's, a subject) made fit to name a file: every double quote,
// asterisk, colon, question mark and vertical bar becomes "_", every slash, backslash, "<" and
// ">" a "-", every control character a blank; "." and ".." become "_", so the name stays inside
// the folder it is meant for.
[[nodiscard]] AnsiString MakeSafeFileName(std::string_view name);
