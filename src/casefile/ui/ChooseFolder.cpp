#include "ChooseFolder.h"

#include <QDialog>
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A folder browser rooted at one folder: the user picks a folder at or below it, never above.
class FolderBrowser : public QDialog {
public:
    FolderBrowser(QWidget* parent, const QString& root) : QDialog(parent ? parent->window() : nullptr)
    {
        setObjectName(QStringLiteral("FrmScegliCartella"));
        setWindowTitle(QStringLiteral("Scegli cartella"));
        m_model = new QFileSystemModel(this);
        m_model->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
        const QString top = QDir(root).absolutePath();
        m_model->setRootPath(top);

        m_tree = new QTreeView(this);
        m_tree->setObjectName(QStringLiteral("treeCartelle"));
        m_tree->setModel(m_model);
        // Only the root and what lies below it: the root's siblings stay out of sight.
        const QModelIndex rootIndex = m_model->index(top);
        m_tree->setRootIndex(rootIndex);
        m_tree->setHeaderHidden(true);
        for (int col = 1; col < m_model->columnCount(); ++col)
            m_tree->hideColumn(col);
        m_tree->header()->setStretchLastSection(true);

        auto* ok = new QPushButton(QStringLiteral("OK"), this);
        ok->setObjectName(QStringLiteral("btOK"));
        ok->setDefault(true);
        auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
        cancel->setObjectName(QStringLiteral("btAnnulla"));
        cancel->setAutoDefault(false);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_tree, 1);
        layout->addLayout(buttons);
        resize(380, 420);

        m_root = top;
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        m_tree->setFocus();
    }

    // The folder selected (the tree makes its first folder current once it has the focus), or
    // the root when the root has no sub-folder.
    [[nodiscard]] QString chosen() const
    {
        const QModelIndex current = m_tree->currentIndex();
        return current.isValid() ? m_model->filePath(current) : m_root;
    }

private:
    QFileSystemModel* m_model = nullptr;
    QTreeView* m_tree = nullptr;
    QString m_root;
};

} // namespace

bool ChooseFolder(QWidget* parent, const QString& root, QString& folder)
{
    FolderBrowser browser(parent, root);
    if (browser.exec() != QDialog::Accepted)
        return false;
    folder = browser.chosen();
    return true;
}
