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

// What a "winmail.dat" holds: its inner files in their order, and whether the stream ended early.
struct TTnefContents {
    std::vector<TTnefAttachment> files;
    // The stream was cut short, or bytes of something else followed it: `files` holds the files
    // completed before that point, and the one being read then was dropped.
    bool endedEarly = false;
};

// The inner attachments of `tnef`. A file's bytes come from its attachment-data attribute or, when
// that is empty or missing, from the attach-data property of its property table (binary or
// object); its name from the long file name property, the title, the short file name or the
// display name, the first one given. A file is complete when the next one begins or the stream
// ends. When an attribute runs past the end or does not parse (a wrong checksum, a property
// running past its attribute, an unknown property type, an unknown level), the files completed
// before it are given and the stream counts as ended early; nothing when no file was complete then.
// Line ends and NULs after the last attribute (a mail gateway appended or padded them) end the
// stream; any other byte begins another attribute, so a few bytes of one cut inside its head make
// the stream end early. Nothing either for a wrong signature, a stream larger
// than MaxTnefBytes, or attachments passing MaxTnefAttachments or together MaxTnefBytes: such an
// attachment is then left as it is. Never writes anything.
[[nodiscard]] std::optional<TTnefContents> ReadTnefAttachments(std::string_view tnef);

} // namespace orv::mail
