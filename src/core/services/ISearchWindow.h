#pragma once

// The message search window of the main window.

#include <cstdint>

class QWidget;

namespace orv::services {

class ISearchWindow {
public:
    virtual ~ISearchWindow() = default;
    // The search window (modeless, at most one) on `folderID` (-1 for none); it posts
    // EvSearchClosed to `owner` when it closes.
    virtual void OpenSearch(std::int32_t folderID, bool everywhere, QWidget* owner) = 0;
    // Frees the search window when one is open, with what it found (a new login, the end of the
    // program); it posts nothing.
    virtual void CloseSearch() {}
};

} // namespace orv::services
