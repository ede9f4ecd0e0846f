/*
 * Builds the folder tree of the import windows and reads the disk for it one level at a time.
 * SelectDirectory starts at "/" and walks down the parts of a path, calling FillDirectoryChildren
 * for each level it enters; the expansion signal connected in NewDirectoryPicker calls the same
 * function when an item opens. Two data roles on column 0 hold the shared state: an item's full
 * path and whether its children were read. Directory errors land in error codes, so a directory
 * that cannot be read gives an empty or shortened list.
 */
#include "DirectoryTree.h"

#include "BXRadioGroup.h"
#include "ListViewItems.h"
#include "NamedControls.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace orv::mail::ui {

namespace {

namespace fs = std::filesystem;

// The full disk path; the item's visible text is just the last part of it.
constexpr int pathRole = Qt::UserRole;
// Set once the children were read, so that a placeholder can be told from real children.
constexpr int filledRole = Qt::UserRole + 1;

// Real sub-directories in name order.
QStringList subDirectories(const QString& directory)
{
    QStringList out;
    std::error_code ec;
    // A directory that cannot be opened sets `ec` and skips the loop; an error on the way ends it
    // with the names found so far.
    for (fs::directory_iterator it(toPath(directory), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code own;
        // is_directory follows links and is_symlink does not: a link to a directory passes the
        // first test and is dropped by the second, which also keeps link loops out of the tree.
        if (it->is_directory(own) && !it->is_symlink(own))
            out.append(QString::fromStdString(it->path().filename().string()));
    }
    // The disk gives names in no fixed order. Plain QString comparison puts capitals first: "Zeta"
    // comes before "alfa".
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

std::filesystem::path toPath(const QString& text)
{
    // toStdString gives UTF-8, and the names read from disk come back through fromStdString, which
    // expects UTF-8 as well.
    return std::filesystem::path(text.toStdString());
}

TDirectoryPicker NewDirectoryPicker(QWidget* parent)
{
    TDirectoryPicker p;
    p.tree = new QTreeWidget(parent);
    p.tree->setObjectName(QStringLiteral("DirectoryListBox1"));
    p.tree->setHeaderHidden(true);
    p.tree->setMinimumSize(260, 200);
    ShowWholeItemTexts(p.tree);
    // The tree is also the context object, so the connection ends with it.
    QObject::connect(p.tree, &QTreeWidget::itemExpanded, p.tree,
                     [](QTreeWidgetItem* item) { FillDirectoryChildren(item); });
    p.files = new QListWidget(parent);
    p.files->setObjectName(QStringLiteral("FileListBox1"));
    p.files->setMinimumSize(200, 200);
    p.path = new QLabel(parent);
    p.path->setObjectName(QStringLiteral("lbSrcPath"));
    p.path->setTextFormat(Qt::PlainText);
    return p;
}

TImportControls NewImportControls(QWidget* window, const QString& sourceCaption)
{
    TImportControls c;
    c.sourceCaption = new QLabel(sourceCaption, window);
    c.sourceCaption->setObjectName(QStringLiteral("lblbSrcPath"));
    c.picker = NewDirectoryPicker(window);
    c.sourceCaption->setBuddy(c.picker.tree);
    // The two row layouts have no parent here; they belong to the window once it adds them to its
    // own layout.
    c.lists = new QHBoxLayout;
    c.lists->addWidget(c.picker.tree, 1);
    c.lists->addWidget(c.picker.files, 1);
    c.subFolders = orv::ui::namedCheckBox(window, "edIncludiSubDir", QStringLiteral("Includi &sottocartelle"));
    c.recvdSent = new TBXRadioGroup(QStringLiteral(" Segna messaggi importati come "),
                                    {QStringLiteral("in&viati"), QStringLiteral("&ricevuti"),
                                     QStringLiteral("&né inviati né ricevuti")},
                                    window);
    c.recvdSent->setObjectName(QStringLiteral("edRecvdSent"));
    c.destinationCaption = new QLabel(QStringLiteral("nella cartella"), window);
    c.destinationCaption->setObjectName(QStringLiteral("lblbDestPath"));
    c.destination = new QLabel(window);
    c.destination->setObjectName(QStringLiteral("lbDestPath"));
    c.destination->setTextFormat(Qt::PlainText);
    c.destinationRow = new QHBoxLayout;
    c.destinationRow->addWidget(c.destinationCaption);
    c.destinationRow->addWidget(c.destination, 1);
    c.progress = new QLabel(window);
    c.progress->setObjectName(QStringLiteral("lbImportProgress"));
    c.progress->setTextFormat(Qt::PlainText);
    c.continua = orv::ui::namedButton(window, "btContinua", QStringLiteral("C&ontinua"));
    c.continua->setDefault(true);
    c.conferma = orv::ui::namedButton(window, "btConferma", QStringLiteral("&Conferma"));
    c.annulla = orv::ui::namedButton(window, "btAnnulla", QStringLiteral("&Annulla"));
    return c;
}

void FillDirectoryChildren(QTreeWidgetItem* item)
{
    if (item->data(0, filledRole).toBool())
        return;
    // Marked before reading, so an empty or unreadable directory is not read again each time it
    // opens.
    item->setData(0, filledRole, true);
    // takeChildren hands the placeholder over to the caller, who has to delete it.
    qDeleteAll(item->takeChildren());
    const QString path = item->data(0, pathRole).toString();
    for (const QString& name : subDirectories(path)) {
        auto* child = new QTreeWidgetItem(item, {name});
        // The root already ends in a slash: "/" gives "/home", while "/home" gives "/home/anna".
        const QString childPath = path.endsWith(u'/') ? path + name : path + u'/' + name;
        child->setData(0, pathRole, childPath);
        // A placeholder lets the tree offer to expand; the real children come when it does.
        if (!subDirectories(childPath).isEmpty())
            new QTreeWidgetItem(child, {QString()});
    }
}

void SelectDirectory(QTreeWidget* tree, const QString& directory)
{
    tree->clear();
    auto* root = new QTreeWidgetItem(tree, {QStringLiteral("/")});
    root->setData(0, pathRole, QStringLiteral("/"));
    FillDirectoryChildren(root);
    root->setExpanded(true);
    QTreeWidgetItem* current = root;
    // cleanPath resolves dots and double slashes first: "/home/../var//log/" becomes the parts
    // "var" and "log".
    const QStringList parts = QDir::cleanPath(directory).split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        // Below the root an item may still hold just its placeholder, which would match no name;
        // for the root this returns at once.
        FillDirectoryChildren(current);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < current->childCount() && !next; ++i)
            if (current->child(i)->text(0) == part)
                next = current->child(i);
        // With "/home/x/y" and no "x" on disk, the walk stops and "/home" is selected.
        if (!next)
            break;
        current->setExpanded(true);
        current = next;
    }
    tree->setCurrentItem(current);
}

QString SelectedDirectory(const QTreeWidget* tree)
{
    const QTreeWidgetItem* item = tree->currentItem();
    return item ? item->data(0, pathRole).toString() : QString();
}

QStringList DirectoryFiles(const QString& directory, const std::function<bool(const QString&)>& wanted)
{
    QStringList names;
    std::error_code ec;
    // Links to files are listed, since is_regular_file follows them; the tree, by contrast, drops
    // links to directories.
    for (fs::directory_iterator it(toPath(directory), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code own;
        if (!it->is_regular_file(own))
            continue;
        const QString name = QString::fromStdString(it->path().filename().string());
        if (wanted(name))
            names.append(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace orv::mail::ui
