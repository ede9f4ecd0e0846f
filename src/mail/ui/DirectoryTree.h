#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TBXRadioGroup;

// The disk folder tree of the import windows: items carry their path, children are read when an
// item opens, links to directories are not shown (the imports do not follow them). Also the other
// controls those windows share.
namespace orv::mail::ui {

// The folder tree ("DirectoryListBox1", opening its items as they expand), the file list beside it
// ("FileListBox1") and the label of the chosen path ("lbSrcPath") of an import window.
struct TDirectoryPicker {
    QTreeWidget* tree = nullptr;
    QListWidget* files = nullptr;
    QLabel* path = nullptr;
};
[[nodiscard]] TDirectoryPicker NewDirectoryPicker(QWidget* parent);

// What every import window shows around its directory choice, built the same way in each: the
// choice's caption ("lblbSrcPath", the tree's buddy) and the choice, "Includi &sottocartelle"
// ("edIncludiSubDir"), the kind the imported messages get ("edRecvdSent": sent, received, neither),
// the target folder's row ("lblbDestPath", "lbDestPath"), the progress line ("lbImportProgress") and
// the buttons "C&ontinua" (the default), "&Conferma" and "&Annulla". `lists` holds the tree and the
// file list side by side, `destination` the target folder's row; the window lays them out.
struct TImportControls {
    QLabel* sourceCaption = nullptr;
    TDirectoryPicker picker;
    QHBoxLayout* lists = nullptr;
    QCheckBox* subFolders = nullptr;
    TBXRadioGroup* recvdSent = nullptr;
    QLabel* destinationCaption = nullptr;
    QLabel* destination = nullptr;
    QHBoxLayout* destinationRow = nullptr;
    QLabel* progress = nullptr;
    QPushButton* continua = nullptr;
    QPushButton* conferma = nullptr;
    QPushButton* annulla = nullptr;
};
[[nodiscard]] TImportControls NewImportControls(QWidget* window, const QString& sourceCaption);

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
