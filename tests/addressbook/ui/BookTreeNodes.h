#pragma once

// Finding a node of the address-book window's tree by what the user sees and its kind.

#include "FolderTreeView.h"

#include <QTreeWidget>

#include <functional>

namespace orv::test {

// The first node, depth first, whose trimmed caption is `caption` and whose kind is `kind`.
inline QTreeWidgetItem* bookTreeNode(QTreeWidget* tree, const QString& caption, int kind)
{
    QTreeWidgetItem* found = nullptr;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* n) {
        if (!found && n->text(0).trimmed() == caption && NodeData(n) && NodeData(n)->Tipo == kind)
            found = n;
        for (int i = 0; i < n->childCount(); ++i)
            walk(n->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
    return found;
}

} // namespace orv::test
