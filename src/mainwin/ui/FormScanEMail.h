#pragma once

// The virus scan of stored e-mail: the messaging server scans the chosen messages, or every e-mail
// of one folder (with its sub-folders) or of all folders, one message at a time, and the infected
// ones are listed to be opened, moved, copied or deleted for good.

#include "FormGeneric.h"
#include "FileIcons.h"
#include "MsgListModel.h"
#include "RoutingEditors.h"
#include "ServerRequests.h"

#include <QElapsedTimer>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <vector>

class QGroupBox;
class QLabel;
class QCheckBox;
class QPushButton;
class QRadioButton;
class TBXVLStringGrid;
class TSrvConnection;

// What the window borrows from the program: the move dialog of the main window on this window's
// list, and the program's connection to the messaging server, through which deletions go.
struct TScanOwnerLinks {
    // Moves (or copies) the selected rows of `grid`; true when something was moved or copied, with
    // `selectID` the message to select afterwards.
    std::function<bool(orv::routing::TMoveMode mode, QWidget* owner, std::int32_t& selectID, TBXVLStringGrid& grid,
                       const TArIDMsg& list)>
        MoveCopy;
    // The connection; null when the program has none.
    std::function<TSrvConnection*()> Server;
    AnsiString ParentHwnd;
};

class TFrmScanEMail : public TFrmGenericDialog {
    Q_OBJECT
public:
    // `msgIDs` are scanned at once when the window first shows; otherwise a folder is (at once) or,
    // with `allFolders`, every folder once "A&vvia" is pressed. `owner` gets EvScanClosed when the
    // window closes if `postClosed`; a modeless window stands on its own (its own taskbar entry).
    TFrmScanEMail(std::vector<std::int32_t> msgIDs, QWidget* owner, bool allFolders, std::int32_t folderID,
                  TScanOwnerLinks links, bool postClosed);
    ~TFrmScanEMail() override;

    QGroupBox* rgCartella = nullptr;
    QRadioButton* rbCartellaCorrente = nullptr;
    QRadioButton* rbTutteCartelle = nullptr;
    QPushButton* btSfoglia = nullptr;
    QCheckBox* edIncludiSubCartelle = nullptr;
    QLabel* lbNomeCartella = nullptr;
    TBXVLStringGrid* grListMsg = nullptr;
    QLabel* lbNumMsgScan = nullptr;
    QLabel* lbScanStoppedByUser = nullptr;
    QPushButton* btAvviaScan = nullptr;
    QPushButton* btAnnulla = nullptr;
    QPushButton* btApri = nullptr;
    QPushButton* btSposta = nullptr;
    QPushButton* btCopia = nullptr;
    QPushButton* btElimina = nullptr;
    QPushButton* btChiudi = nullptr;

    // Set after a move, copy or deletion: the owner's list is to be reloaded.
    [[nodiscard]] bool MsgsChanged() const noexcept { return m_changed; }
    [[nodiscard]] bool Scanning() const noexcept { return m_scanning; }
    [[nodiscard]] int ScannedCount() const noexcept { return m_scanned; }
    [[nodiscard]] const TArIDMsgVirus& Infected() const noexcept { return m_infected; }
    [[nodiscard]] std::int32_t FolderID() const noexcept { return m_folderID; }

    void rgCartellaClick();
    void btSfogliaClick();
    void btAvviaScanClick();
    void btAnnullaClick();
    void btApriClick();
    void btSpostaClick();
    void btCopiaClick();
    void btEliminaClick();
    void btChiudiClick();
    void ScanProgress(int idMsg, const AnsiString& virus, bool& stop);
    void RefreshInfectedList(std::int32_t selectID);

    void reject() override;
    // The window goes from the screen at once and frees itself, posting nothing: a scan that runs
    // stops at its next message, and the window goes once it has.
    void Discard();

signals:
    // After each scanned message, once the window's events have run.
    void scanned(int count);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormActivate();
    void grListMsgRowChange(int row);
    void grListMsgRowSelection();
    void grListMsgEnter();
    void grListMsgExit();
    void setFolderCaption();
    void scanList(const std::vector<int>& ids);
    void beginScan();
    void endScan(bool virusFound);
    void moveCopy(orv::routing::TMoveMode mode);
    void enableCommands(bool on);
    [[nodiscard]] bool currentRow(TArIDMsgEle*& ele, TArIDMsgVirusEle*& infected);

    std::vector<std::int32_t> m_msgIDs;
    QPointer<QWidget> m_owner;
    bool m_allFolders = false;
    std::int32_t m_folderID = 0;
    TScanOwnerLinks m_links;
    bool m_postClosed = false;
    bool m_closedPosted = false;
    bool m_activated = false;
    bool m_stop = false;
    bool m_changed = false;
    bool m_scanning = false;
    bool m_discarded = false;
    TArIDMsgVirus m_infected;
    TArIDMsg m_rows;
    int m_scanned = 0;
    // When the counter and the infected list were last shown during a scan; they are shown again
    // once ScanCounterRefreshMs and ScanListRefreshMs have passed.
    static constexpr int ScanCounterRefreshMs = 40;
    static constexpr int ScanListRefreshMs = 250;
    QElapsedTimer m_counterShown;
    QElapsedTimer m_listShown;
    TImageList m_kindImages;
    TImageList m_stateImages;
};
