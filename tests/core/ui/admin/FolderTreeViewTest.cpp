/*
 * Checks how a folder tree is filled from the office database, and how account folders, paths and
 * outbox permissions are read back from its nodes. A test logs a user in, fills the tree with some
 * options and compares folder IDs, expand buttons and node data with the expected ones. The
 * fixture answers itemExpanded with a further fill and counts expansions and selection changes, so
 * unwanted signals during a fill show up in the counters. The current user and the case text
 * source are globals, reset after each test. The last test is separate and drives the directory
 * dialog.
 */
#include "FolderTreeView.h"

#include "CaseText.h"
#include "ChooseDirectory.h"
#include "CurrentUser.h"
#include "FolderOffice.h"
#include "MessageBoxRecorder.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The folder tree of a window, filled for a user of the office; expanding a node fills its
// children, as the windows' trees do.
class FolderTreeFill : public orv::test::FolderOffice {
protected:
    void SetUp() override
    {
        FolderOffice::SetUp();
        QObject::connect(&tree, &QTreeWidget::itemExpanded, [this](QTreeWidgetItem* item) {
            ++expansions;
            // Children are filled with virtual folders shown, whatever options the test gave to
            // its first fill.
            FillFolderTree(conn.get(), &tree, item, {.ShowVirtual = true});
        });
        QObject::connect(&tree, &QTreeWidget::currentItemChanged, [this] { ++changes; });
        loginAs(0);
    }
    void TearDown() override
    {
        // The source is registered by address and may be a local of the test body, so the pointer
        // must not stay set for the next test.
        SetCaseTextSource(nullptr);
        CurrUserID.clear();
        CurrUserIsAdmin = CurrUserHasPermRows = false;
    }

    void loginAs(int user) { SetCurrentUser(conn.get(), user, "Utente"); }

    void fill(const TFolderTreeFill& how) { FillFolderTree(conn.get(), &tree, nullptr, how); }

    // Searches only the nodes loaded so far, not the database: a folder whose parent was not
    // filled yet gives null.
    [[nodiscard]] QTreeWidgetItem* node(int id)
    {
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            if (const TDataNode* d = NodeData(*it); d && d->ID == id)
                return *it;
        return nullptr;
    }

    // The folder IDs of the nodes below `parent` (the top level when null).
    [[nodiscard]] std::vector<int> children(int parentId)
    {
        // 0 stands for the top level. Any other ID must already be in the tree, because a null
        // parent selects the top-level items.
        std::vector<int> ids;
        QTreeWidgetItem* parent = parentId ? node(parentId) : nullptr;
        const int count = parent ? parent->childCount() : tree.topLevelItemCount();
        for (int i = 0; i < count; ++i)
            ids.push_back(NodeData(parent ? parent->child(i) : tree.topLevelItem(i))->ID);
        return ids;
    }

    [[nodiscard]] std::vector<int> allIds()
    {
        std::vector<int> ids;
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            ids.push_back(NodeData(*it)->ID);
        return ids;
    }

    // Reads the policy set on the item, not its child count: a folder can have a button while its
    // children are still unloaded, which makes loading on expansion possible.
    [[nodiscard]] static bool hasExpandButton(const QTreeWidgetItem* item)
    {
        return item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
    }

    QTreeWidget tree;
    int expansions = 0;
    int changes = 0;
};

TEST_F(FolderTreeFill, TopLevelOnlyWithExpandButtonsFromTheDatabase)
{
    fill({});
    EXPECT_EQ(children(0), (std::vector<int>{20, 40, 10}));   // by Ordine, Nome; no virtual folder
    EXPECT_EQ(node(10)->text(0), QStringLiteral(" Studio "));
    EXPECT_EQ(node(10)->childCount(), 0);
    EXPECT_TRUE(hasExpandButton(node(10)));
    EXPECT_FALSE(hasExpandButton(node(40)));
    EXPECT_EQ(NodeImages(node(20)).image, 0);
    EXPECT_EQ(NodeData(node(20))->Tipo, 'C');
    EXPECT_FALSE(NodeData(node(20))->Permessi.has_value());
    // Without SelectID nothing is selected, unlike SelectID 0, which selects the first node.
    EXPECT_EQ(tree.currentItem(), nullptr);
    EXPECT_EQ(changes, 0);

    node(20)->setExpanded(true);
    EXPECT_EQ(expansions, 1);
    EXPECT_EQ(children(20), (std::vector<int>{21, 22}));
    EXPECT_EQ(NodeImages(node(22)).image, 4);
    EXPECT_EQ(NodeImages(node(22)).selected, 5);
    EXPECT_EQ(NodeData(node(22))->IDParent, 20);
}

TEST_F(FolderTreeFill, RestrictedUserSeesOnlyFoldersWithRowsReachedThroughParents)
{
    loginAs(1);
    fill({.ShowVirtual = true, .WholeTree = true});
    // Outbox 22 has a row, its account folder 20 has none: it stays out of reach.
    EXPECT_EQ(allIds(), (std::vector<int>{30, 10, 11, 12, 13, 17}));
    ASSERT_TRUE(NodeData(node(13))->Permessi.has_value());
    EXPECT_EQ(NodeData(node(13))->Permessi->ID, 102);
    EXPECT_EQ(NodeData(node(13))->Permessi->Accounts.size(), 2U);
    // Whole tree: nodes left without visible children lose their button.
    EXPECT_FALSE(hasExpandButton(node(12)));
    // The office has folder 18 below 17, but 18 is not among this user's nodes, so a button here
    // would open onto nothing.
    EXPECT_FALSE(hasExpandButton(node(17)));
    EXPECT_TRUE(hasExpandButton(node(11)));
}

// Folder 16 is reached through 10, 11 and 12. The fill loads all children of these three, siblings
// included, and leaves folders off the path unloaded; 17, for example, keeps just its button.
TEST_F(FolderTreeFill, SelectingADeepFolderFillsExactlyItsPath)
{
    fill({.SelectID = 16, .ShowVirtual = true});
    EXPECT_EQ(children(0), (std::vector<int>{20, 30, 40, 10}));
    EXPECT_EQ(children(10), (std::vector<int>{11}));
    EXPECT_EQ(children(11), (std::vector<int>{12, 13, 14, 15, 17}));
    EXPECT_EQ(children(12), (std::vector<int>{16}));
    EXPECT_TRUE(children(20).empty());
    EXPECT_TRUE(children(17).empty());
    EXPECT_TRUE(hasExpandButton(node(17)));
    ASSERT_NE(tree.currentItem(), nullptr);
    EXPECT_EQ(NodeData(tree.currentItem())->ID, 16);
    EXPECT_TRUE(node(12)->isExpanded());
    // One change for the selection, no expansion (which would have refilled the path).
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(expansions, 0);
    // The caption of folder 10 has blanks around it, the path has not. Folder 18 gives an empty
    // path because its parent 17 is unloaded, and only nodes in the tree count.
    EXPECT_EQ(GetFolderPathFromTree(&tree, 16), "Studio\\Rossi\\In entrata\\Pratiche");
    EXPECT_EQ(GetFolderPathFromTree(&tree, 18), "");
    EXPECT_EQ(GetSelectedAccountFolder(&tree), 11);

    // Filling again with the same node selected fires no change.
    fill({.SelectID = 16, .ShowVirtual = true});
    EXPECT_EQ(NodeData(tree.currentItem())->ID, 16);
}

struct MissingCase {
    const char* name;
    int selectId;
};
class SelectMissing : public FolderTreeFill, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(SelectMissing, SelectsTheFirstNode)
{
    fill({.SelectID = GetParam().selectId});
    ASSERT_NE(tree.currentItem(), nullptr);
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0));
    EXPECT_EQ(changes, 1);
}

// Zero counts as a requested ID that matches no folder, so it falls back to the first node like
// the others, whereas leaving SelectID out selects nothing.
INSTANTIATE_TEST_SUITE_P(FolderTree, SelectMissing, ::testing::Values(
    MissingCase{"deleted_folder", 999},
    MissingCase{"loop_of_parents", 50},
    MissingCase{"hidden_virtual", 31},
    MissingCase{"zero", 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct VirtualCase {
    const char* name;
    bool wholeTree;
};
class VirtualFolder : public FolderTreeFill, public ::testing::WithParamInterface<VirtualCase> {};

// Both fill modes must treat folder 30 as a leaf: 31 stays out even when virtual folders are shown
// and the whole tree is loaded.
TEST_P(VirtualFolder, NeverShowsAnExpandButton)
{
    fill({.ShowVirtual = true, .WholeTree = GetParam().wholeTree});
    ASSERT_NE(node(30), nullptr);
    EXPECT_FALSE(hasExpandButton(node(30)));
    EXPECT_EQ(node(30)->childCount(), 0);
    EXPECT_EQ(NodeImages(node(30)).image, 10);
    EXPECT_EQ(node(31), nullptr);
}

INSTANTIATE_TEST_SUITE_P(FolderTree, VirtualFolder, ::testing::Values(
    VirtualCase{"one_level", false}, VirtualCase{"whole_tree", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolderTreeFill, WholeTreeBelowOneNode)
{
    fill({});
    FillFolderTree(conn.get(), &tree, node(10), {.WholeTree = true});
    EXPECT_EQ(children(11), (std::vector<int>{12, 13, 14, 15, 17}));
    EXPECT_EQ(children(17), (std::vector<int>{18}));
    EXPECT_FALSE(hasExpandButton(node(18)));
    EXPECT_TRUE(children(20).empty());

    FillFolderTree(conn.get(), &tree, node(40), {.WholeTree = true});
    EXPECT_FALSE(hasExpandButton(node(40)));
}

// Puts both arguments at different places in the text, so the caption shows that they arrive in
// the right order.
class FakeCaseText : public TCaseTextSource {
public:
    AnsiString GetPraticaText(const AnsiString& archiveId, const AnsiString& caseId) override
    {
        return "Rossi / Causa " + caseId + " (" + archiveId + ")";
    }
};

TEST_F(FolderTreeFill, CaseNodeAtTheEnd)
{
    FakeCaseText text;
    SetCaseTextSource(&text);
    // SelectCaseNode takes precedence over SelectID: the case node becomes current although folder
    // 12 is given too.
    fill({.SelectID = 12, .SelectCaseNode = true, .CaseArchive = "ARC00001", .CaseID = "127"});
    QTreeWidgetItem* caseNode = tree.topLevelItem(tree.topLevelItemCount() - 1);
    EXPECT_EQ(caseNode->text(0), QStringLiteral(" Pratica LQ: Rossi / Causa 127 (ARC00001) "));
    const TDataNode* data = NodeData(caseNode);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Tipo, 'P');
    EXPECT_EQ(data->ID, 0);
    EXPECT_EQ(data->Testo1, "ARC00001");
    EXPECT_EQ(data->Testo2, "127");
    EXPECT_FALSE(hasExpandButton(caseNode));
    EXPECT_EQ(NodeImages(caseNode).image, 10);
    EXPECT_EQ(NodeImages(caseNode).selected, 11);
    EXPECT_EQ(tree.currentItem(), caseNode);
    EXPECT_EQ(GetSelectedAccountFolder(&tree), -1);

    // Without SelectCaseNode the folder is selected; with a blank case ID there is no case node.
    fill({.SelectID = 12, .CaseArchive = "ARC00001", .CaseID = "127"});
    EXPECT_EQ(NodeData(tree.currentItem())->ID, 12);
    fill({.CaseArchive = "ARC00001"});
    EXPECT_EQ(NodeData(tree.topLevelItem(tree.topLevelItemCount() - 1))->ID, 10);
}

// ClearTreeNodes removes what is below the given node and keeps the node with its data, so rossi
// stays valid until the final call. FreeTreeNodeData does the reverse: the node stays, its data
// goes.
TEST_F(FolderTreeFill, ClearingFreesTheNodesAndTheirData)
{
    fill({.SelectID = 16});
    QTreeWidgetItem* rossi = node(11);
    ClearTreeNodes(&tree, rossi);
    EXPECT_EQ(rossi->childCount(), 0);
    EXPECT_NE(NodeData(rossi), nullptr);

    FreeTreeNodeData(rossi);
    EXPECT_EQ(NodeData(rossi), nullptr);
    FreeTreeNodeData(rossi);   // a node without data is left alone
    QTreeWidgetItem plain;
    FreeTreeNodeData(&plain);
    EXPECT_EQ(NodeData(&plain), nullptr);

    // Null clears the whole tree. Node 11 has no data by now, so clearing must cope with such
    // nodes.
    ClearTreeNodes(&tree, nullptr);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
}

// -1 covers two cases: a current folder outside any account, as 10 lies above account folder 11,
// and no current node after clearing.
TEST_F(FolderTreeFill, AccountFolderOfTheCurrentNode)
{
    fill({.SelectID = 10});
    EXPECT_EQ(GetSelectedAccountFolder(&tree), -1);
    fill({.SelectID = 22});
    EXPECT_EQ(GetSelectedAccountFolder(&tree), 20);
    ClearTreeNodes(&tree, nullptr);
    EXPECT_EQ(GetSelectedAccountFolder(&tree), -1);
}

// The record is found through the account of the current node, not the node itself: selecting 17
// leads to account folder 11 and to row 102, which belongs to outbox 13.
TEST_F(FolderTreeFill, OutboxRecordOfTheSelectedAccount)
{
    loginAs(1);
    orv::test::MessageBoxRecorder boxes;
    TArPermessiCartelleEle rec;
    fill({.SelectID = 17});
    ASSERT_TRUE(LeggiPermessiInUscita(conn.get(), &tree, rec));
    EXPECT_EQ(rec.ID, 102);
    EXPECT_EQ(rec.Accounts.size(), 2U);

    loginAs(3);   // a row on outbox 13 but none on its account folder: no tree node to select
    fill({.SelectID = 13});
    EXPECT_FALSE(LeggiPermessiInUscita(conn.get(), &tree, rec));
    // rec still held row 102 from the first call, so ID 0 shows that a failed lookup resets it.
    EXPECT_EQ(rec.ID, 0);

    loginAs(2);   // unrestricted, but without a row of his own
    fill({.SelectID = 12});
    EXPECT_FALSE(LeggiPermessiInUscita(conn.get(), &tree, rec));
    EXPECT_EQ(boxes.count(), 0U);

    fill({.SelectID = 40});   // an account folder without outbox
    EXPECT_FALSE(LeggiPermessiInUscita(conn.get(), &tree, rec));
    EXPECT_EQ(boxes.lastText(), "Cartella eliminata da un altro utente.");
}

// --- Choosing a directory -------------------------------------------------------------------------

TEST(ChooseDirectoryDialog, ReturnsTheChosenFolderOrNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Esportazioni")));
    const QString target = QDir(dir.path()).filePath(QStringLiteral("Esportazioni"));

    // The callback is set up before the call, because ChooseDirectory blocks in its modal dialog
    // until the callback closes it.
    orv::test::whenModal<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Selezionare una cartella"));
        EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
        EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        orv::test::acceptFile(dialog, target);
    });
    // Both sides are made canonical, since the temporary directory may be reached through a
    // symbolic link.
    EXPECT_EQ(QDir(ChooseDirectory(dir.path())).canonicalPath(), QDir(target).canonicalPath());

    orv::test::whenModal<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_TRUE(ChooseDirectory(dir.path()).isEmpty());
}

} // namespace
