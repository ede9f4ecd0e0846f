#pragma once

// The files inside a "winmail.dat" (TNEF) attachment, read with libytnef behind this wrapper. What
// the wrapper takes is bounded: a damaged or hostile file costs at most the limits below.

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
    AnsiString data;
};

// The inner attachments of `tnef`, in their order. Nothing when the library refuses the data, when
// it is larger than MaxTnefBytes, or when its attachments pass MaxTnefAttachments or together
// MaxTnefBytes: such an attachment is then left as it is.
[[nodiscard]] std::optional<std::vector<TTnefAttachment>> ReadTnefAttachments(std::string_view tnef);

} // namespace orv::mail
