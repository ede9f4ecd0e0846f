#pragma once

// The message search: finds messages by sender, recipients, subject, dates, state, account, text
// and attachments, in one folder (with its sub-folders) or everywhere, with or without the virtual
// folders and the trash, and lists them like the main list, to open, go to, move, copy, delete,
// assign to virtual folders, link to a case or scan. One window at a time, on its own taskbar
// entry; closing it tells the main window where to go.

#include "FormGeneric.h"
#include "FileIcons.h"
#include "MsgListModel.h"
#include "Permissions.h"
#include "RoutingEditors.h"
#include "SearchMsg.h"
#include "SendReceive.h"

#include <QEvent>
#include <QPointer>

#include <cstdint>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class TBXVLStringGrid;
class TSrvConnection;

// Posted to the owner as the window closes: the message and folder to show (both 0 for none),
// whether messages were changed, and the window, which only the owner deletes.
class TSearchClosedEvent : public QEvent {
public:
    TSearchClosedEvent(std::int32_t msgID, std::int32_t folderID, bool changed, QObject* window);
    std::int32_t MsgID;
    std::int32_t FolderID;
    bool Changed;
    QPointer<QObject> Window;
};

// What the window borrows from the main window.
struct TSearchOwnerLinks {
    // Moves (or copies) the selected rows of `grid`, each from its own folder; true when something
    // was moved or copied, with `selectID` the message to select afterwards.
    std::function<bool(orv::routing::TMoveMode mode, QWidget* owner, std::int32_t& selectID, TBXVLStringGrid& grid,
                       const TArIDMsg& list)>
        MoveCopy;
    std::function<TSrvConnection*()> Server;   // null without a connection
    AnsiString ParentHwnd;
    bool LumaqActive = false;
    orv::mainwin::TSendFetchHooks SendHooks;               // read receipts sent at once
};

class TFrmSearchMsg : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmSearchMsg(QWidget* owner, std::int32_t searchFolderID, bool searchEverywhere, TSearchOwnerLinks links);
    ~TFrmSearchMsg() override;

    QGroupBox* rgCartella = nullptr;
    QRadioButton* rbCartellaCorrente = nullptr;
    QRadioButton* rbTutteCartelle = nullptr;
    QPushButton* btSfoglia = nullptr;
    QCheckBox* edIncludiSubCartelle = nullptr;
    QComboBox* edAccount = nullptr;
    QComboBox* edTipoMessaggio = nullptr;
    QComboBox* edStatoMessaggio = nullptr;
    QLineEdit* edMsgFrom = nullptr;
    QLineEdit* edMsgTo = nullptr;
    QLabel* lbMsgCc = nullptr;
    QLineEdit* edMsgCc = nullptr;
    QLineEdit* edMsgSubject = nullptr;
    QCheckBox* edDTCreato = nullptr;
    QLabel* lbDTCreatoDal = nullptr;
    QDateEdit* edDTCreatoDal = nullptr;
    QLabel* lbDTCreatoAl = nullptr;
    QDateEdit* edDTCreatoAl = nullptr;
    QCheckBox* edDTRxTx = nullptr;
    QLabel* lbDTRxTxDal = nullptr;
    QDateEdit* edDTRxTxDal = nullptr;
    QLabel* lbDTRxTxAl = nullptr;
    QDateEdit* edDTRxTxAl = nullptr;
    QCheckBox* edLumaqLinked = nullptr;
    QCheckBox* edMsgDaLeggere = nullptr;
    QCheckBox* edEscludiCestinati = nullptr;
    QCheckBox* edOrdinaPerCartelle = nullptr;
    QComboBox* edVirtualFolders = nullptr;
    QLabel* lbCercaTestoIn = nullptr;
    QComboBox* edCercaTestoIn = nullptr;
    QLineEdit* edTesto = nullptr;
    QGroupBox* rgTipoCercaTesto = nullptr;
    QRadioButton* rbEsattamente = nullptr;
    QRadioButton* rbTuttePresenti = nullptr;
    QRadioButton* rbAlmenoUna = nullptr;
    QCheckBox* edWithAttach = nullptr;
    TBXVLStringGrid* grListMsg = nullptr;
    QLabel* lbNomeCartella = nullptr;
    QLabel* lbLumaqPra = nullptr;
    QPushButton* btTrova = nullptr;
    QPushButton* btStampaListMsg = nullptr;
    QPushButton* btApri = nullptr;
    QPushButton* btVai = nullptr;
    QPushButton* btSposta = nullptr;
    QPushButton* btCopia = nullptr;
    QPushButton* btElimina = nullptr;
    QPushButton* btChiudi = nullptr;
    QMenu* PopupMenuListMsg = nullptr;
    QAction* popmnListMsgApri = nullptr;
    QAction* popmnListMsgVai = nullptr;
    QAction* popmnListMsgScanVirus = nullptr;
    QAction* popmnListMsgSelectAll = nullptr;
    QAction* popmnListMsgSposta = nullptr;
    QAction* popmnListMsgCopia = nullptr;
    QAction* popmnListMsgSetVirtualFolders = nullptr;
    QAction* popmnListMsgSetLumaqPra = nullptr;
    QAction* popmnListMsgElimina = nullptr;

    [[nodiscard]] bool Changed() const noexcept { return m_changed; }
    [[nodiscard]] const TArIDMsg& Result() const noexcept { return m_rows; }
    [[nodiscard]] bool ResultOK() const noexcept { return m_resultOK; }
    [[nodiscard]] std::int32_t SearchFolderID() const noexcept { return m_searchFolderID; }

    void BuildSearchWhere(std::int32_t msgToSelect);
    void btTrovaClick();
    void btApriClick();
    void btVaiClick();
    void popmnListMsgVaiClick();
    void btSpostaClick();
    void btCopiaClick();
    void btEliminaClick();
    void btChiudiClick();
    // Reads the printed rows of the result and previews the report, printed from the preview.
    void btStampaListMsgClick();
    void rgCartellaClick();
    void btSfogliaClick();
    void edTipoMessaggioChange(bool byUser);
    void edAccountChange();
    void edOrdinaPerCartelleClick();
    void grListMsgTitleClick(int col);
    void grListMsgRowChange(int row);
    void popmnListMsgScanVirusClick();
    void popmnListMsgSetVirtualFoldersClick();
    void popmnListMsgSetLumaqPraClick();
    void PopupMenuListMsgPopup();
    // Deletes the selected rows (for good with `definitive`).
    void DeleteSelected(bool definitive);

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void wireControls();
    void FormCreate();
    void setFolderCaption(const AnsiString& path);
    [[nodiscard]] orv::mainwin::TSearchCriteria criteria() const;
    void moveCopy(orv::routing::TMoveMode mode);
    [[nodiscard]] bool askVirtualRowsInSelection();
    [[nodiscard]] bool selectionHasDeniedRow(TVLArrayInteger& ids);
    [[nodiscard]] std::int32_t currentMsgID() const;
    void grListMsgMouseDown(QMouseEvent* event);
    void setListCommands(bool rows);
    void refreshLumaqLabel(const TArIDMsgEle& row);
    void setResult(orv::mainwin::TSearchButton button);

    QPointer<QWidget> m_owner;
    std::int32_t m_searchFolderID = -1;
    AnsiString m_folderPath;
    bool m_searchEverywhere = false;
    TSearchOwnerLinks m_links;
    TArAccount m_accounts;
    TArIDMsg m_rows;
    bool m_hasVirtualRows = false;
    AnsiString m_orderText;
    int m_sortCode = 0;
    bool m_folderOrderReady = false;
    bool m_changed = false;
    bool m_resultOK = false;
    bool m_deleting = false;
    bool m_closedPosted = false;
    bool m_filling = false;
    TImageList m_kindImages;
    TImageList m_stateImages;
};
