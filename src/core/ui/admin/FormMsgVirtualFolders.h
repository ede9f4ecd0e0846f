#pragma once

#include "Errors.h"
#include "FormGeneric.h"
#include "VLArrays.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class TMySQLClient;

// Assigns virtual folders to one message (add and remove) or adds one virtual folder to a
// selection of messages. Folders are listed by their path in the hidden full tree, so a folder the
// user may not see is never listed. The caller shows it with OpenModal and reads Changed() once
// it finished.
class TFrmMsgVirtualFolders : public TFrmGeneric {
    Q_OBJECT
public:
    TFrmMsgVirtualFolders(const TVLArrayInteger& MessageIDs, QWidget* AOwner, TMySQLClient* conn);

    QLabel* lbMsgVirtualFolders = nullptr;
    QListWidget* ListBoxMsgVirtualFolders = nullptr;
    QLabel* lbVirtualFolders = nullptr;
    QListWidget* ListBoxVirtualFolders = nullptr;
    QLineEdit* edVirtualFolder = nullptr;
    QTreeWidget* treeCartelle = nullptr;
    QPushButton* btAggiungi = nullptr;
    QPushButton* btRimuovi = nullptr;
    QPushButton* btEsci = nullptr;

    // True once an assignment was written or removed.
    [[nodiscard]] bool Changed() const noexcept { return m_changed; }
    // The folder IDs behind the entries of the two lists, in their order.
    [[nodiscard]] const TVLArrayInteger& AssignedIDs() const noexcept { return m_assignedIds; }
    [[nodiscard]] const TVLArrayInteger& AvailableIDs() const noexcept { return m_availableIds; }

    void btAggiungiClick();
    void btRimuoviClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Refills the assigned list (one message only), selecting `selectId` when listed.
    void LoadMsgVirtualFolders(int selectId = -1);
    void LoadVirtualFolders();
    // The path of each folder the hidden tree shows; the others are dropped from `ids`.
    [[nodiscard]] QStringList pathsOf(TVLArrayInteger& ids) const;
    // The rights check of a restricted user; false after showing why the action is refused.
    enum class Action { Add, Remove };
    [[nodiscard]] bool mayAct(int folderId, Action action, const AnsiString& refusal);

    TMySQLClient* m_conn;
    TVLArrayInteger m_messageIds;
    TVLArrayInteger m_assignedIds;
    TVLArrayInteger m_availableIds;
    bool m_changed = false;
};
