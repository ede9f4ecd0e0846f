#pragma once

#include "FormGeneric.h"
#include "RoutingEditors.h"

#include <cstdint>
#include <vector>

class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TMySQLClient;

// "Sposta messaggio nella cartella": the destination folder of a move (mode 0) or copy (mode 1),
// chosen in the folder tree, where a click on a user of the list jumps to that user's routing
// folder; or, for routing by hand (modes 2 and 3), the users whose routing folders receive the
// messages. Also the folder picker of the sent replies. After OK the caller reads ChosenFolders.
class TFrmDlSpostaMsg : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmDlSpostaMsg(orv::routing::TMoveMode mode, QWidget* AOwner, std::int32_t selectFolder,
                    std::int32_t sourceFolder, TMySQLClient* conn);
    ~TFrmDlSpostaMsg() override;

    QListWidget* ListBoxUtenti = nullptr;
    QListWidget* ChListBoxUtenti = nullptr;
    QPushButton* btSelectAll = nullptr;
    QPushButton* btDeselectAll = nullptr;
    QTreeWidget* treeCartelle = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    // The folders chosen by OK; empty until then.
    std::vector<std::int32_t> ChosenFolders;

    // The folder picker without the user list: the tree takes its room.
    void HideUsers();

    void ListBoxUtentiClick();
    void btSelectAllClick();
    void btDeselectAllClick();
    // OK: false (the dialog stays, the user told) when nothing acceptable is chosen.
    bool FormCloseQuery();

private:
    void treeCartelleExpanding(QTreeWidgetItem* node);
    [[nodiscard]] bool withTree() const noexcept;

    TMySQLClient* m_conn;
    orv::routing::TMoveMode m_mode;
    std::int32_t m_source;
    orv::routing::TRoutingUsers m_users;
};
