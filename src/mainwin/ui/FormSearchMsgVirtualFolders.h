#pragma once

// The search by virtual folders: the messages assigned to a chosen set of virtual folders, either
// in all of them at once or in at least one, optionally without those lying in a trash folder,
// listed like the main list to open one or to have the main window go to it.

#include "FileIcons.h"
#include "FormGeneric.h"
#include "MsgListModel.h"
#include "VirtualFolderSearch.h"

#include <QEvent>

#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class TBXVLStringGrid;

// Posted to the owner when the window closes with "&Vai": the message and the virtual folder to
// show it in.
class TGoToMessageEvent : public QEvent {
public:
    TGoToMessageEvent(std::int32_t msgID, std::int32_t folderID);
    std::int32_t MsgID;
    std::int32_t FolderID;
};

class TFrmSearchMsgVirtualFolders : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmSearchMsgVirtualFolders(QWidget* owner);
    ~TFrmSearchMsgVirtualFolders() override;

    QTreeWidget* treeCartelle = nullptr;   // hidden: folder paths and the folders the user may see
    QLineEdit* edVirtualFolder = nullptr;
    QListWidget* ListBoxVirtualFolders = nullptr;
    QGroupBox* rgTipoCerca = nullptr;
    QRadioButton* rbInTutte = nullptr;
    QRadioButton* rbInAlmenoUna = nullptr;
    QCheckBox* edNoMsgInTrash = nullptr;
    TBXVLStringGrid* grListMsg = nullptr;
    QLabel* lbNomeCartella = nullptr;
    QPushButton* btTrova = nullptr;
    QPushButton* btApri = nullptr;
    QPushButton* btVai = nullptr;
    QPushButton* btEsci = nullptr;

    [[nodiscard]] const TArIDMsg& Result() const noexcept { return m_rows; }
    // The virtual folders listed, parallel to the list's entries.
    [[nodiscard]] const TVLArrayInteger& ListedFolders() const noexcept { return m_folderIDs; }

    void FillVirtualFolderList();
    void Search(std::int32_t msgToSelect);
    void btTrovaClick();
    void btApriClick();
    void btVaiClick();
    void grListMsgRowChange(int row);
    void grListMsgTitleClick(int col);

protected:
    void done(int result) override;

private:
    void buildControls();
    void wireControls();
    [[nodiscard]] std::int32_t currentMsgID() const;

    QWidget* m_owner = nullptr;
    TVLArrayInteger m_folderIDs;
    TArIDMsg m_rows;
    AnsiString m_orderText;
    int m_sortCode = 0;
    bool m_posted = false;
    TImageList m_kindImages;
    TImageList m_stateImages;
};
