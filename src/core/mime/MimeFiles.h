#pragma once

#include "Errors.h"

#include <filesystem>
#include <functional>
#include <string_view>

// File names of message parts: extensions of media types and back, and the temporary files that
// hold decoded parts. Temporary files are made in the private temporary folder
// (orv::paths::privateTempFolder) and created exclusively with mode 0600, so no other process can
// have chosen or planted the name first. Paths are Windows-1252 texts like every core string.
namespace orv::mime {

// A Windows-1252 path text as a file-system path (UTF-8 names), and back (characters the code
// page lacks become '?').
[[nodiscard]] std::filesystem::path PathFromAnsi(std::string_view ansi);
[[nodiscard]] AnsiString AnsiFromPath(const std::filesystem::path& path);
// The last name of a path written with either separator ("/" or "\").
[[nodiscard]] std::string_view LastName(std::string_view path);

// The default extension of a media type, with its dot (".pdf"), from the shared MIME database; the
// parameters after ";" are ignored. Empty for a blank value, for "image/image" (what our own
// composer writes for an image of unknown type) and for a type the database does not know.
[[nodiscard]] AnsiString MimeTypeToExt(std::string_view contentType);
// The media type of a file by its extension, "application/octet-stream" when it is not known.
[[nodiscard]] AnsiString FileNameToMimeType(std::string_view fileName);

// A new empty file for the decoded data of a part: "OV_T" + a random number + the extension of
// `fileName` (or of the media type when the name has none usable), then "OV_T<n>(2).ext",
// "OV_T<n>(3).ext" ... while a name is taken. Without an extension: NewTempFileName(""). The
// caller owns the file. Raises EOrvanto when no file can be created; nothing is left behind then.
[[nodiscard]] AnsiString NewTempFileForPart(std::string_view contentType, std::string_view fileName);
// A new empty file "OV_T" + eight hexadecimal digits + ".tmp" in `folder`, or in the private
// temporary folder when `folder` is empty. Raises EOrvanto when none can be created.
[[nodiscard]] AnsiString NewTempFileName(std::string_view folder);
// A random name of that form; no file is made.
[[nodiscard]] AnsiString RandomTempFileName();

// A new empty file named `name` (a plain file name, already made safe) in `folder`, or in the
// private temporary folder when `folder` is empty; "base(2).ext", "base(3).ext" ... while the name
// is taken. Created exclusively; raises EOrvanto when none can be created.
[[nodiscard]] AnsiString NewFileForName(std::string_view folder, std::string_view name);
// The name of the `n`-th file called `name`: "base(n).ext", or "name(n)" without an extension (a
// name whose only dot is its first character has none).
[[nodiscard]] AnsiString NumberedFileName(std::string_view name, int n);

// The random numbers behind boundaries and temporary names: uniform in [0, 1). Tests install a
// fixed source; an empty function brings back the generator seeded from the system.
[[nodiscard]] double MimeRandom();
void SetMimeRandomForTests(std::function<double()> source);

} // namespace orv::mime
