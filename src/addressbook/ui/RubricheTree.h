#pragma once

// The nodes of the address-book trees and the search-kind list, shared by the address-book
// window, the recipient picker and the book chooser.

#include "Errors.h"
#include "RubricheComandi.h"

#include <QIcon>

#include <cstdint>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;
class TDataNodeItem;


// The image index of a node kind: 0 book, 1 list, 2 group, 4 external book; -1 for none.
[[nodiscard]] int RubricaNodeImage(int kind) noexcept;
// The icon of an image index (a null icon for -1).
[[nodiscard]] QIcon RubricaTreeIcon(int image);

// A detached node of an address-book tree carrying the kind, ID and parent ID in its TDataNode and
// reading " " + caption + " ".
[[nodiscard]] TDataNodeItem* NewRubricaNode(int kind, std::int32_t id, std::int32_t parentId,
                                            const AnsiString& caption);

// Adds a node under `parent` (at the top level when null) that shows an expand button before its
// children exist, carries the kind, ID, parent ID and reference in its TDataNode and reads
// " " + name + " ".
QTreeWidgetItem* AddRubricaTreeNode(QTreeWidget* tree, QTreeWidgetItem* parent, std::int32_t parentId,
                                    std::int32_t reference, const AnsiString& name, std::int32_t id, int kind);

// A node's caption as the windows read it back: Windows-1252, trimmed.
[[nodiscard]] AnsiString RubricaNodeCaption(const QTreeWidgetItem* node);

// Replaces the items of a search-field list with the seven search kinds, in kind order.
void RiempiCercaSu(QComboBox* combo);
