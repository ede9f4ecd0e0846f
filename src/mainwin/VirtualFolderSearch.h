#pragma once

// The search by virtual folders without widgets: the virtual folders a name filter lists, and the
// messages assigned to a chosen set of them, either in all of them at once or in at least one.

#include "Errors.h"
#include "SearchMsg.h"
#include "VLArrays.h"

#include <cstdint>
#include <string_view>

class TMySQLClient;

namespace orv::mainwin {

// The items of `rgTipoCerca`.
enum class TVirtualSearchMode { InAll = 0, InAny = 1 };

// The virtual folders whose names begin with `nameFilter` (trimmed; every one when empty), by
// Ordine then Nome. The filter is matched literally: quotes, "%", "_" and "\" are plain letters.
[[nodiscard]] TVLArrayInteger VirtualFolderIDs(TMySQLClient* conn, std::string_view nameFilter);

// The statement of a search in `folders`: InAll lists each message assigned to every one of them
// once, through the first of them; InAny lists a message once per chosen folder it is assigned to
// (as often as the assignment is stored); with `excludeTrash` the
// messages lying in a trash folder are left out. Empty without folders.
[[nodiscard]] TSearchStatements VirtualFolderSearchStatements(const TVLArrayInteger& folders,
                                                              TVirtualSearchMode mode, bool excludeTrash,
                                                              std::string_view orderText);

// Runs the search: each row carries the virtual folder it was found through; with folder
// permissions in force the rows the user may not read are left out. The row of `msgToSelect`
// becomes current (row 1 when absent). Nothing is found without folders.
[[nodiscard]] TSearchResult SearchVirtualFolders(TMySQLClient* conn, const TVLArrayInteger& folders,
                                                 TVirtualSearchMode mode, bool excludeTrash,
                                                 std::string_view orderText, std::int32_t msgToSelect);

} // namespace orv::mainwin
