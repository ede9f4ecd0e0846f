#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The settings of the fax printer path, read from <etc>/faxmon.conf by the backend at every job and
// by the session agent at every request, so that a change takes effect with the next fax.
namespace orv::faxmon {

struct FaxMonSettings {
    // The program started for every accepted job; empty: every job is dropped.
    std::string ExtAppName;
    // The spool root; each user's files go to <root>/<uid>/.
    std::filesystem::path SpoolPathName = "/var/spool/orvanto-fax";
    // A job made of this one byte alone loses it; 0 turns the rule off.
    unsigned StrangeChar = 20;
    // The users' runtime folders; the agent listens on <root>/<uid>/orvanto-fax.sock.
    std::filesystem::path RuntimeRoot = "/run/user";
};

inline constexpr std::string_view settingsFileName = "faxmon.conf";
inline constexpr std::string_view agentSocketName = "orvanto-fax.sock";

// "key=value" lines, keys compared without regard to case, the first of duplicate keys wins;
// blank lines, comments ('#' or ';') and "[section]" lines are skipped, unknown keys ignored.
// A path that is empty or not absolute, or a StrangeChar that is not a number from 0 to 255,
// keeps its default.
[[nodiscard]] FaxMonSettings parseFaxMonSettings(std::string_view text);

// <etcFolder>/faxmon.conf. The backend runs as root and the agent starts what the file names, so
// only a regular file of root (or of the user reading it) that nobody else may write is read;
// a missing, unreadable, oversized or untrusted file gives the defaults.
[[nodiscard]] FaxMonSettings readFaxMonSettings(const std::filesystem::path& etcFolder);

} // namespace orv::faxmon
