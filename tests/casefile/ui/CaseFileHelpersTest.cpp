/*
 * Checks GetUserDataFolder on the real file system and ChooseFolder through its modal dialog, with
 * a temporary home in each test. ChooseFolder returns only once its dialog is closed, so a test
 * first registers an action with onFolderDialog and then makes the call. The action runs while the
 * dialog is open, reads or operates it and closes it. What it reads reaches the test through
 * locals captured by reference, which are checked after ChooseFolder has returned.
 */
#include "BXLibFolders.h"
#include "ChooseFolder.h"
#include "EventLoopChecks.h"
#include "WindowCheck.h"
#include "TempHome.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

TEST(GetUserDataFolder, CreatesThePrivateLumaqFolder)
{
    orv::test::TempHome home;
    const std::filesystem::path folder = GetUserDataFolder();
    // The empty last component gives the expected path a trailing separator. Path comparison goes
    // by elements, so a result without that separator would not be equal.
    EXPECT_EQ(folder, home.configHome() / "Brennix Software" / "Lumaq" / "");
    EXPECT_EQ(folder.string().back(), '/');
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits, leaving the permissions: 0700 gives access to the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(GetUserDataFolder(), folder); // an existing folder is taken as it is
}

TEST(GetUserDataFolder, EmptyWhenItCannotBeMade)
{
    orv::test::TempHome home;
    // A file where the folder of the vendor should be.
    orv::test::writeFile(home.configHome() / "Brennix Software", "x");
    // No directory can be made below a regular file, and the failure must arrive as an empty path,
    // not as an exception.
    EXPECT_TRUE(GetUserDataFolder().empty());
}

// Runs `act` on the folder browser once it is up.
void onFolderDialog(const std::function<void(QDialog*)>& act)
{
    orv::test::whenWindow(
        [act] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Another modal window, or none yet, gives false, so the action is not spent on the
            // wrong window.
            if (!dialog || dialog->objectName() != QStringLiteral("FrmScegliCartella"))
                return false;
            orv::test::checkClosing(*dialog, [&] { act(dialog); });
            return true;
        },
        "the folder browser", orv::test::WhenLate::ModalWindows);
}

QTreeView* folderTree(QDialog* dialog)
{
    return dialog->findChild<QTreeView*>(QStringLiteral("treeCartelle"));
}

TEST(ChooseFolder, CancelledLeavesTheFolder)
{
    orv::test::TempHome home;
    const QString root = QString::fromStdString(home.root().string());
    QString caption, start;
    QStringList problems;
    onFolderDialog([&](QDialog* dialog) {
        caption = dialog->windowTitle();
        QTreeView* tree = folderTree(dialog);
        // The cast holds only while the tree uses the file system model directly, with no proxy
        // model between them.
        start = static_cast<QFileSystemModel*>(tree->model())->filePath(tree->rootIndex());
        problems = orv::test::windowProblems(*dialog);
        dialog->reject();
    });
    // A recognisable value, to show that cancelling does not write to the argument.
    QString folder = QStringLiteral("prima");
    EXPECT_FALSE(ChooseFolder(nullptr, root, folder));
    EXPECT_EQ(folder, QStringLiteral("prima"));
    EXPECT_EQ(caption, QStringLiteral("Scegli cartella"));
    EXPECT_EQ(start.toStdString(), QDir(root).absolutePath().toStdString());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

TEST(ChooseFolder, AcceptedGivesTheChosenFolder)
{
    orv::test::TempHome home;
    const QString root = QString::fromStdString(home.root().string());
    const QString chosen = QDir(root).absoluteFilePath(QStringLiteral("config"));
    // Without an existing folder the model would give an invalid index and nothing would be
    // selected.
    ASSERT_TRUE(QDir(chosen).exists());
    onFolderDialog([&](QDialog* dialog) {
        QTreeView* tree = folderTree(dialog);
        tree->setCurrentIndex(static_cast<QFileSystemModel*>(tree->model())->index(chosen));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btOK")), Qt::LeftButton);
    });
    QString folder;
    EXPECT_TRUE(ChooseFolder(nullptr, root, folder));
    EXPECT_EQ(QDir(folder).absolutePath().toStdString(), chosen.toStdString());
}

} // namespace
