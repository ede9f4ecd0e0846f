/*
 * Lets the user pick a book, or a group within one, together with the kind of contact to create,
 * and offers this choice to other code as a service. The constructor loads the visible books and
 * their groups into a tree; each node carries its IDs, which btConfermaClick translates into the
 * public result members before accepting. TBookPicker runs the dialog and turns those members into
 * a TBookChoice, or into nothing when it is cancelled.
 */
#include "FormDlScegliRubrica.h"

#include "BXRadioGroup.h"
#include "FolderTreeView.h"
#include "HourglassCursor.h"
#include "ListViewItems.h"
#include "NamedControls.h"
#include "Recapiti.h"
#include "RubricaEditing.h"
#include "RubricheTree.h"

#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

// The connection is used just to fill the tree here and is not kept, so later changes to the books
// do not reach an open dialog.
TFrmDlScegliRubrica::TFrmDlScegliRubrica(QWidget* AOwner, TMySQLClient* conn) : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmDlScegliRubrica"));
    setWindowTitle(QStringLiteral("Scegli Rubrica"));

    TreeRubriche = new QTreeWidget(this);
    TreeRubriche->setObjectName(QStringLiteral("TreeRubriche"));
    TreeRubriche->setHeaderHidden(true);
    TreeRubriche->setColumnCount(1);
    ShowWholeItemTexts(TreeRubriche);
    TreeRubriche->setEditTriggers(QAbstractItemView::NoEditTriggers);
    edTipoContatto = new TBXRadioGroup(QStringLiteral(" Tipo di contatto "),
                                       {QStringLiteral("persona &fisica"), QStringLiteral("&società o ente")}, this);
    edTipoContatto->setObjectName(QStringLiteral("edTipoContatto"));
    edTipoContatto->SetItemIndex(0);
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TreeRubriche, 1);
    layout->addWidget(edTipoContatto);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));
    orv::ui::tabOrder({TreeRubriche, edTipoContatto->Button(0), edTipoContatto->Button(1), btConferma, btAnnulla});
    resize(340, 420);

    {
        const HourglassCursor busy;
        for (const TRubricaEle& book : LeggiRubricheVisibili(conn, TRubricaViewer::current())) {
            QTreeWidgetItem* node =
                AddRubricaTreeNode(TreeRubriche, nullptr, 0, 0, book.Nome, book.ID, NodoRubrica::Rubrica);
            // The book's ID is stored with each group node, and btConfermaClick gets it back as
            // IDParent. Without it a chosen group could not tell which book it belongs to.
            for (const TRubricaEle& group : LeggiGruppiRubrica(conn, book.ID))
                AddRubricaTreeNode(TreeRubriche, node, book.ID, 0, group.Nome, group.ID, NodoRubrica::Gruppo)
                    ->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
            node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
            node->setExpanded(true);
        }
    }
    // Filling and expanding can leave the view elsewhere, so the first book is brought to the top;
    // an empty tree has no item 0 to scroll to.
    if (TreeRubriche->topLevelItemCount() > 0)
        TreeRubriche->scrollToItem(TreeRubriche->topLevelItem(0), QAbstractItemView::PositionAtTop);

    connect(btConferma, &QPushButton::clicked, this, &TFrmDlScegliRubrica::btConfermaClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlScegliRubrica::reject);
    TreeRubriche->setFocus();
}

// The nodes are cleared through ClearTreeNodes while the tree still exists; Qt deletes the child
// widgets only after this body has run.
TFrmDlScegliRubrica::~TFrmDlScegliRubrica()
{
    // No handler may see the nodes go.
    TreeRubriche->hide();
    const QSignalBlocker quiet(TreeRubriche);
    ClearTreeNodes(TreeRubriche, nullptr);
}

void TFrmDlScegliRubrica::btConfermaClick()
{
    QTreeWidgetItem* node = TreeRubriche->currentItem();
    // An item can be current without being selected, for instance when it merely holds the
    // keyboard focus. Such an item does not count as a choice, and the dialog stays open.
    const TDataNode* data = node && node->isSelected() ? NodeData(node) : nullptr;
    if (!data)
        return;
    // For group 12 of book 3 the result is IDRubrica 3 and IDGruppo 12; for book 3 itself it is 3
    // and 0, where 0 means that no group was chosen.
    if (data->Tipo == NodoRubrica::Gruppo) {
        IDRubrica = data->IDParent;
        IDGruppo = data->ID;
    } else {
        IDRubrica = data->ID;
        IDGruppo = 0;
    }
    // Only index 1 selects the company side; any other index counts as a person.
    TipoContatto = edTipoContatto->ItemIndex() == 1 ? LatoSocieta : LatoProprio;
    accept();
}

namespace {

// Hides the dialog behind the service interface, so callers need neither its class nor its
// widgets.
class TBookPicker : public orv::services::IBookPicker {
public:
    std::optional<orv::services::TBookChoice> ScegliRubrica(QWidget* owner) override
    {
        TFrmDlScegliRubrica dialog(owner);
        // The result members are meaningful only after acceptance, so any other ending returns an
        // empty optional.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // The dialog lives on the stack and is destroyed on return, so its results go into a
        // separate value.
        return orv::services::TBookChoice{dialog.IDRubrica, dialog.IDGruppo, dialog.TipoContatto};
    }
};

} // namespace

orv::services::IBookPicker& BookPickerService()
{
    // The picker is created at the first call and lives until the program ends, so the returned
    // reference can be kept. It holds no state, and each request builds a new dialog with freshly
    // loaded books.
    static TBookPicker picker;
    return picker;
}
