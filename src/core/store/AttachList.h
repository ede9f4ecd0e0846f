#pragma once

#include "Errors.h"

#include <cstdint>
#include <string_view>
#include <vector>

// One attachment of a message being shown or composed.
struct TAttachListEle {
    AnsiString SourcePath;    // the file on disk; empty for a stored attachment
    AnsiString FileName;      // shown, and used when saving
    std::int32_t Size = 0;    // bytes
    std::int32_t PartIndex = -1; // position in the stored message; -1 for a file taken from disk
    bool DeleteAfterUse = false; // SourcePath is a temporary copy
};
using TAttachList = std::vector<TAttachListEle>;

// The text kept in Messaggi.Attachments: per attachment the size right-aligned in 10 characters,
// the file name without folder, CR LF. Control characters of a name become '_' so that a name can
// never split its line.
[[nodiscard]] AnsiString AttachListToText(const TAttachList& list);
// The reverse: one entry per line, size from the first 10 characters (0 when not a number), name
// from the 11th on, part index = line number from 0. Never raises.
void AttachListFromText(std::string_view text, TAttachList& list);
// Whether AttachListFromText would give any entry, without building them: every text has a line.
[[nodiscard]] constexpr bool AttachListHasEntries(std::string_view text) noexcept { return !text.empty(); }
// Index of the first entry whose file name equals `fileName` ignoring case; -1 when none.
[[nodiscard]] int FindAttachment(std::string_view fileName, const TAttachList& list);
