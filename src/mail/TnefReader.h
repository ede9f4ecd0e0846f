#pragma once

// The files inside a "winmail.dat" (TNEF) attachment. What the reader takes is bounded: a damaged
// or hostile file costs at most the limits below; a single inner file may be as large as the
// whole stream.

#include "AnsiString.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace orv::mail {

inline constexpr std::size_t MaxTnefAttachments = 1000;
inline constexpr std::size_t MaxTnefBytes = std::size_t{256} * 1024 * 1024;

struct TTnefAttachment {
    AnsiString name;   // the inner file's last name, control characters dropped; may be empty
    AnsiString data;   // may be empty: an empty file
};

// The inner attachments of `tnef`, in their order. A file's bytes come from its attachment-data
// attribute or, when that is empty or missing, from the attach-data property of its property table
// (binary or object); its name from the long file name property, the title, the short file name
// or the display name, the first one given. Nothing when the stream is damaged (a wrong
// signature or checksum, an attribute or a property running past its end, an unknown property
// type), when it is larger than MaxTnefBytes, or when its attachments pass MaxTnefAttachments or
// together MaxTnefBytes: such an attachment is then left as it is. Bytes after the last attribute
// too few to begin another (a line end that a mail gateway appended), or NULs alone, end the stream.
// Never writes anything.
[[nodiscard]] std::optional<std::vector<TTnefAttachment>> ReadTnefAttachments(std::string_view tnef);

} // namespace orv::mail
