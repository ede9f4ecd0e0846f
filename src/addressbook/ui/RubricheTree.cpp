/*
 * Builds the nodes of the address-book trees and fills the search-kind list. A node kind is first
 * mapped to an image index and that index to a standard Qt icon, so both switches must agree on
 * the numbers. AddRubricaTreeNode builds on NewRubricaNode and then adds the reference, images and
 * place in the tree.
 */
#include "RubricheTree.h"

#include "FolderTreeView.h"
#include "ListViewItems.h"
#include "Recapiti.h"
#include "TextChars.h"
#include "ToolBarIcons.h"
#include "qt/TextQt.h"

#include <QApplication>
#include <QComboBox>
#include <QStyle>
#include <QTreeWidget>

int RubricaNodeImage(int kind) noexcept
{
    switch (kind) {
    case NodoRubrica::Rubrica: return 0;
    case NodoRubrica::Lista:
    case NodoRubrica::ListaEsterna: return 1;
    case NodoRubrica::Gruppo:
    case NodoRubrica::GruppoEsterno: return 2;
    case NodoRubrica::RubricaEsterna: return 4;
    // A kind without an image gives -1, which AddRubricaTreeNode takes as leaving the node without
    // an icon.
    default: return -1;
    }
}

QIcon RubricaTreeIcon(int image)
{
    QStyle::StandardPixmap pixmap{};
    switch (image) {
    case 0: pixmap = QStyle::SP_FileDialogInfoView; break;
    case 1: pixmap = QStyle::SP_FileDialogListView; break;
    case 2: pixmap = QStyle::SP_DirClosedIcon; break;
    case 4: pixmap = QStyle::SP_DriveNetIcon; break;
    default: return {};
    }
    return orv::ui::StandardIcon(pixmap);
}

TDataNodeItem* NewRubricaNode(int kind, std::int32_t id, std::int32_t parentId, const AnsiString& caption)
{
    auto data = std::make_unique<TDataNode>();
    data->Tipo = kind;
    data->ID = id;
    data->IDParent = parentId;
    auto* item = new TDataNodeItem(std::move(data));
    // The blanks around the caption are part of the displayed text; RubricaNodeCaption gives it
    // back without them.
    item->setText(0, orv::text::fromWin1252(" " + caption + " "));
    return item;
}

QTreeWidgetItem* AddRubricaTreeNode(QTreeWidget* tree, QTreeWidgetItem* parent, std::int32_t parentId,
                                    std::int32_t reference, const AnsiString& name, std::int32_t id, int kind)
{
    TDataNodeItem* item = NewRubricaNode(kind, id, parentId, name);
    item->Data->RefData = reference;
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    if (const int image = RubricaNodeImage(kind); image >= 0) {
        SetNodeImages(item, {image, image});
        item->setIcon(0, RubricaTreeIcon(image));
    }
    // Either call hands the node to Qt, which deletes it with its parent or tree.
    if (parent)
        parent->addChild(item);
    else
        tree->addTopLevelItem(item);
    return item;
}

void RiempiCercaSu(QComboBox* combo)
{
    // Emptied first, so filling the same list again does not double the entries.
    combo->clear();
    for (const char* text : TipoRicercaTesti())
        combo->addItem(orv::text::fromWin1252(text));
}

AnsiString RubricaNodeCaption(const QTreeWidgetItem* node)
{
    return TreeItemCaption(node);
}
