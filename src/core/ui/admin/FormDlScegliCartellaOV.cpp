/*
 * Lets the user pick one folder from a tree that is filled on demand. The constructor loads the
 * first level and preselects a folder; each later expansion calls FillFolderTree again for the
 * opened node, on the same connection and with the same virtual-folder setting. The caller reads
 * SelectedID after OK.
 */
#include "FormDlScegliCartellaOV.h"

#include "HourglassCursor.h"
#include "FolderTreeView.h"
#include "NamedControls.h"

#include <tuple>

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

TFrmDlScegliCartellaOV::TFrmDlScegliCartellaOV(QWidget* AOwner, int SelectID, bool ShowVirtual, TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_conn(conn), m_showVirtual(ShowVirtual)
{
    setObjectName(QStringLiteral("FrmDlScegliCartellaOV"));
    setWindowTitle(QStringLiteral("Scegli cartella"));

    treeCartelle = new QTreeWidget(this);
    treeCartelle->setObjectName(QStringLiteral("treeCartelle"));
    treeCartelle->setHeaderHidden(true);
    treeCartelle->setColumnCount(1);
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    auto* buttons = orv::ui::buttonRow({}, {btOK, btAnnulla});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(treeCartelle);
    layout->addLayout(buttons);
    resize(360, 420);

    {
        const HourglassCursor busy;
        FillFolderTree(conn, treeCartelle, nullptr, {.SelectID = SelectID, .ShowVirtual = ShowVirtual});
    }

    // Connected after the first fill, so a node expanded during that fill does not start a nested
    // one.
    connect(treeCartelle, &QTreeWidget::itemExpanded, this, &TFrmDlScegliCartellaOV::treeCartelleExpanding);
    connect(btOK, &QPushButton::clicked, this, &TFrmDlScegliCartellaOV::btOKClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlScegliCartellaOV::reject);
}

TFrmDlScegliCartellaOV::~TFrmDlScegliCartellaOV()
{
    // No handler may see the nodes go.
    const QSignalBlocker quiet(treeCartelle);
    // The tree still exists here: Qt deletes child widgets later, in the base destructor.
    ClearTreeNodes(treeCartelle, nullptr);
}

int TFrmDlScegliCartellaOV::SelectedID() const
{
    const TDataNode* data = NodeData(treeCartelle->currentItem());
    // A null result becomes -1, which btOKClick refuses; an ID of 0 would pass.
    return data ? data->ID : -1;
}

void TFrmDlScegliCartellaOV::btOKClick()
{
    if (treeCartelle->topLevelItemCount() == 0 || SelectedID() < 0)
        return;
    accept();
}

void TFrmDlScegliCartellaOV::treeCartelleExpanding(QTreeWidgetItem* node)
{
    const HourglassCursor busy;
    FillFolderTree(m_conn, treeCartelle, node, {.ShowVirtual = m_showVirtual});
}
