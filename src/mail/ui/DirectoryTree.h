#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>

class QLabel;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The disk folder tree of the import windows: items carry their path, children are read when an
// item opens, links to directories are not shown (the imports do not follow them).
namespace orv::mail::ui {

// The folder tree ("DirectoryListBox1", opening its items as they expand), the file list beside it
// ("FileListBox1") and the label of the chosen path ("lbSrcPath") of an import window.
struct TDirectoryPicker {
    QTreeWidget* tree = nullptr;
    QListWidget* files = nullptr;
    QLabel* path = nullptr;
};
[[nodiscard]] TDirectoryPicker NewDirectoryPicker(QWidget* parent);

// The disk path of a folder or file name the window shows.
[[nodiscard]] std::filesystem::path toPath(const QString& text);
// Reads the sub-directories of `item` once.
void FillDirectoryChildren(QTreeWidgetItem* item);
// Rebuilds `tree` from "/" and selects `directory`, as deep as it exists.
void SelectDirectory(QTreeWidget* tree, const QString& directory);
// The path of the selected item, empty when none.
[[nodiscard]] QString SelectedDirectory(const QTreeWidget* tree);
// The names of the regular files of `directory` that `wanted` takes, in name order.
[[nodiscard]] QStringList DirectoryFiles(const QString& directory, const std::function<bool(const QString&)>& wanted);

} // namespace orv::mail::ui
