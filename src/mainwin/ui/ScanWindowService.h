#pragma once

// The virus scan window as the program offers it through the service registry: modeless from the
// main window (one at a time, freed by the main window when it reports itself closed) and modal for
// the search window.

#include "IScanWindow.h"
#include "FormScanEMail.h"

#include <QPointer>

class TFrmMain;

// The main window's move dialog and server connection for a window of messages from many folders
// (the scan's, and the search's too); empty links without a main window.
[[nodiscard]] TScanOwnerLinks ScanLinksOf(TFrmMain* main);

class TScanWindowService : public orv::services::IScanWindow {
public:
    void OpenScan(const std::vector<std::int32_t>& msgIDs, std::int32_t folderID, bool allFolders,
                  QWidget* owner) override;
    bool ScanModal(const std::vector<std::int32_t>& msgIDs, QWidget* owner) override;
    void CloseScan() override;

    // The modeless window while it exists.
    [[nodiscard]] TFrmScanEMail* window() const noexcept { return m_window; }

private:
    QPointer<TFrmScanEMail> m_window;
};
