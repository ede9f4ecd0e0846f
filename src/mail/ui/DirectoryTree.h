#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

// The disk folder tree of the import windows: items carry their path, children are read when an
// item opens, links to directories are not shown (the imports do not follow them).
namespace orv::mail::ui {

// Reads the sub-directories of `item` once.
void FillDirectoryChildren(QTreeWidgetItem* item);
// Rebuilds `tree` from "/" and selects `directory`, as deep as it exists.
void SelectDirectory(QTreeWidget* tree, const QString& directory);
// The path of the selected item, empty when none.
[[nodiscard]] QString SelectedDirectory(const QTreeWidget* tree);
// The names of the regular files of `directory` that `wanted` takes, in name order.
[[nodiscard]] QStringList DirectoryFiles(const QString& directory, const std::function<bool(const QString&)>& wanted);

} // namespace orv::mail::ui
