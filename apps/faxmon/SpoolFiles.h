#pragma once

#include "UniqueFd.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Spool files of the fax printer: <spool root>/<uid>/FAXnnnn.PSD, nnnn a number from 0 to 999 in
// four upper-case hexadecimal digits. The send-fax program owns the file once it has it; a file
// with the extension "SPI" holds its number too.
namespace orv::faxmon {

inline constexpr int maxSpoolNumber = 999;

// "FAX" + four upper-case hexadecimal digits + "." + extension: spoolFileName(42, "PSD") is
// "FAX002A.PSD".
[[nodiscard]] std::string spoolFileName(int number, std::string_view extension);
// Whether `name` is the name of a spool file as the backend makes them ("FAX0000.PSD" to
// "FAX03E7.PSD"), with nothing before or after it.
[[nodiscard]] bool isSpoolFileName(std::string_view name);

// `root` / `child`, with the slashes at the end of root dropped first ("/var/spool/x/" and
// "/var/spool/x" give the same names).
[[nodiscard]] std::filesystem::path joinFolder(const std::filesystem::path& root, std::string_view child);

// Opens the user's spool folder <spoolRoot>/<uid>, creating the root (0755) and the folder (0700,
// given to the user) when missing. An existing folder must be a folder of that user and not a link;
// it is opened without following links. Raises EOrvanto otherwise.
[[nodiscard]] UniqueFd openUserSpoolFolder(const std::filesystem::path& spoolRoot, uid_t uid, gid_t gid);

// Writes all of `bytes` to the file, again after an interruption; false on an error (errno tells).
[[nodiscard]] bool writeAll(int fd, std::string_view bytes);

struct SpoolFile {
    UniqueFd fd;       // open for writing
    std::string name;  // its name in the folder
};

// A new spool file in the open folder: the first number whose "PSD" and "SPI" names are both free,
// created exclusively (never through a link), mode 0600, given to the user. Nothing when all the
// numbers are taken; raises EOrvanto when the folder cannot be searched or written.
[[nodiscard]] std::optional<SpoolFile> createSpoolFile(int folderFd, uid_t uid, gid_t gid);

} // namespace orv::faxmon
