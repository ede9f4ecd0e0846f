#pragma once

// The detail that follows the sentence of a failed system call: which file it concerned and what
// the system answered, so that an error report says more than the call's name.

#include "Errors.h"

#include <filesystem>
#include <string_view>

namespace orv::syserr {

// The system's reason for `error` (an errno value): its untranslated description, never empty.
[[nodiscard]] AnsiString reason(int error);

// `sentence`, then the file between quotes and `why`: "<sentence> File "<file>": <why>".
[[nodiscard]] AnsiString withFile(std::string_view sentence, const std::filesystem::path& file, std::string_view why);

// The name of the file open on descriptor `fd`, or "descrittore <fd>" when the system does not say.
[[nodiscard]] std::filesystem::path fileOfDescriptor(int fd);

} // namespace orv::syserr
