#pragma once

#include "FormGeneric.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TMySQLClient;

// The folder picker: the folder tree as the current user may see it, filled level by level, with
// `SelectID` preselected. After OK the caller reads SelectedID().
class TFrmDlScegliCartellaOV : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmDlScegliCartellaOV(QWidget* AOwner, int SelectID, bool ShowVirtual, TMySQLClient* conn);
    ~TFrmDlScegliCartellaOV() override;

    QTreeWidget* treeCartelle = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    // The folder of the selected node; -1 when none is selected.
    [[nodiscard]] int SelectedID() const;

    // OK closes only while a folder is selected (an empty tree has none); no message.
    void btOKClick();

private:
    void treeCartelleExpanding(QTreeWidgetItem* node);

    TMySQLClient* m_conn;
    bool m_showVirtual;
};
