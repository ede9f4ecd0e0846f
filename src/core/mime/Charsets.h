#pragma once

#include <string>
#include <string_view>

// The charsets that Internet mail names, each with the Windows code page that converts it.
// Names that arrive in messages only ever pick an entry of this table: they never reach a converter.
namespace orv::mime {

struct TCharset {
    std::string_view Name;   // the IANA name, upper case, as we write it in headers
    unsigned CodePage;       // Windows code page (orv::text::ConvertCP)
};

// The entry of a charset name or alias, case ignored, surrounding blanks too. A name the table lacks
// counts as ISO-8859-1, as mail without a usable charset is read everywhere.
[[nodiscard]] const TCharset& FindCharset(std::string_view name);
[[nodiscard]] bool IsKnownCharset(std::string_view name);

// The charset of this system's ANSI code page: "WINDOWS-1252", fixed for the life of the process.
[[nodiscard]] const TCharset& DefaultCharset();

// The code page of a charset name: the system's ANSI code page for a blank name, else the entry of
// the table (a name it does not know counts as ISO-8859-1).
[[nodiscard]] unsigned CharsetCodePage(std::string_view name);

// The text turned from one charset into another through their code pages (FindCharset rules).
[[nodiscard]] std::string ConvertCharset(std::string_view text, std::string_view fromCharset,
                                         std::string_view toCharset);

} // namespace orv::mime
