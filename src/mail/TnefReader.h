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
    // An attribute of the stream was cut short or damaged: `files` holds every file that was whole
    // before it, and the one it cut or damaged is left out.
    bool endedEarly = false;
};

// The inner attachments of `tnef`. A file's bytes come from its attachment-data attribute or, when
// that is empty or missing, from the attach-data property of its property table (binary or
// object); its name from the long file name property, the title, the short file name or the
// display name, the first one given. A file is complete when the next one begins or the stream
// ends. The stream ends at its last byte or at a trailer, which is not read: where an attribute
// should begin, a byte other than the two levels followed by text (a line end, NULs, a Ctrl-Z, a
// gateway's text footer) or by fewer bytes than an attribute takes. A file whose bytes (its data
// attribute or property table) had not come when the stream ended is not complete: the stream
// ended early, and that file is left out.
// An attribute that runs past the end (its head cut, or its data), does not parse (a wrong
// checksum, a property running past its attribute, an unknown property type) or has a damaged
// level (any other leftover) makes the stream end early: every file before it is given, and the
// file being read too when it is whole (its data attribute or property table came with the
// checksum right, and it has a name) and the attribute is not one of its own (it opens the next
// attachment, belongs to the message, is cut before its id, or announces more than MaxTnefBytes);
// nothing when no file is given then. Nothing either for
// a wrong signature, a stream larger than MaxTnefBytes, or attachments passing MaxTnefAttachments
// or together MaxTnefBytes: such an attachment is then left as it is. Never writes anything.
[[nodiscard]] std::optional<TTnefContents> ReadTnefAttachments(std::string_view tnef);

} // namespace orv::mail
