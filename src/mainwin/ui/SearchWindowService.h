#pragma once

// The message search window as the program offers it through the service registry: one window,
// created or raised, freed by the main window when it reports itself closed.

#include "AppServices.h"
#include "FormSearchMsg.h"

#include <QPointer>

class TFrmMain;

// The main window's move dialog, server connection, case-file link state and receipt sending for a
// search window; empty links without a main window.
[[nodiscard]] TSearchOwnerLinks SearchLinksOf(TFrmMain* main);

class TSearchWindowService : public orv::services::ISearchWindow {
public:
    void OpenSearch(std::int32_t folderID, bool everywhere, QWidget* owner) override;
    void CloseSearch() override;

    // The window while it exists.
    [[nodiscard]] TFrmSearchMsg* window() const noexcept { return m_window; }

private:
    QPointer<TFrmSearchMsg> m_window;
};
