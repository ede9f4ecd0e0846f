/*
 * Reads a small file, trims the blanks around its text and hands back its first hexadecimal
 * digits, with an empty string standing for every failure.
 */
#include "MachineId.h"

#include "TextChars.h"
#include "WholeFile.h"

#include <algorithm>

namespace orv::machineid {

namespace {

// An id is 33 bytes; anything much larger is not one.
constexpr std::size_t maxFileBytes = 4096;

} // namespace

std::string leadingDigits(const std::filesystem::path& file, std::size_t count)
{
    const auto bytes = orv::fileio::readWholeFile(file, maxFileBytes);
    if (!bytes)
        return {};
    const std::string_view id = orv::chars::trimBlanks(*bytes);
    // Checked before substr, which would otherwise quietly return fewer digits than asked for.
    if (id.size() < count)
        return {};
    const std::string_view digits = id.substr(0, count);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return orv::chars::hexDigitValue(c) >= 0; }))
        return {};
    return std::string(digits);
}

} // namespace orv::machineid
