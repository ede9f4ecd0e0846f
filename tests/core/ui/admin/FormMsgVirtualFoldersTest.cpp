/*
 * Drives the window that assigns virtual folders to mail messages, against a real database, with a
 * recorder standing in for its message boxes. A test seeds assignment rows, logs a user in, builds
 * the form for one or several message IDs, and then acts through clicks and keys. The results are
 * read at three places: the texts in the form's lists, the recorded boxes, and the rows left in
 * MsgVirtualFolders. The order matters: answers are queued before the click that raises the
 * question, and the restricted user is logged in before the form is built.
 */
#include "CurrentUser.h"
#include "FormMsgVirtualFolders.h"
#include "MessageBoxRecorder.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using orv::test::MessageBoxRecorder;
using orv::test::TestDatabase;

// A fresh database per test:
//   10 Studio with 60 Clienti (virtual)       61 Segreti (virtual, no row for user 1)
//   62 "50% sconto" (virtual)                 63 "50 anni" (virtual)       70 Posta (messages 1..5)
// User 1 is restricted: Clienti lets him add but not remove, "50% sconto" remove but not add,
// "50 anni" everything.
class VirtualFoldersWindow : public ::testing::Test {
protected:
    // Tipo 'V' marks the virtual folders, while Studio and Posta have a blank and so do not turn
    // up in the window's lists. In PermessiCartelle an 'S' grants a right and a blank withholds
    // it. Folder 61 is left without a row for user 1 on purpose, as that is what hides it from
    // him. The tests start as user 0, who is not restricted.
    void SetUp() override
    {
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES"
                " (10, 'Studio', 0, ' ', '9'), (60, 'Clienti', 10, 'V', 'V'), (61, 'Segreti', 0, 'V', 'V'),"
                " (62, '50% sconto', 0, 'V', 'V'), (63, '50 anni', 0, 'V', 'V'), (70, 'Posta', 0, ' ', '9');"
                "INSERT INTO Messaggi (ID, IDCartella, MsgTipo) VALUES (1, 70, 'P'), (2, 70, 'P'), (3, 70, 'F'),"
                " (4, 70, 'S'), (5, 70, 'P');"
                "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica, Eliminazione)"
                " VALUES (1, 1, 10, 'S', 'S', 'S', 'S'), (2, 1, 60, 'S', 'S', ' ', ' '),"
                " (3, 1, 62, 'S', ' ', ' ', 'S'), (4, 1, 63, 'S', 'S', 'S', 'S'), (5, 1, 70, 'S', 'S', 'S', 'S')");
        loginAs(0);
    }
    // The current user is kept in globals that outlive the fixture, so they are reset here;
    // otherwise a test that logged in user 1 would leave his state to whatever runs next in the
    // process.
    void TearDown() override
    {
        CurrUserID.clear();
        CurrUserIsAdmin = CurrUserHasPermRows = false;
    }

    // User 0 sees the whole folder set, user 1 is bound by the rows seeded in SetUp. Call it
    // before constructing the form, as the tests do.
    void loginAs(int user) { SetCurrentUser(conn.get(), user, "Utente"); }

    // Keeps the order of the list, so comparing the result with a QStringList checks the sorting
    // as well as the content.
    [[nodiscard]] static QStringList entries(const QListWidget* list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts.push_back(list->item(i)->text());
        return texts;
    }

    // Makes the available entry with this text current.
    static void choose(QListWidget* list, const QString& text)
    {
        // A missing or a doubled text fails here. The ASSERT leaves just this helper, not the
        // calling test, which then goes on with the previous current item.
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        list->setCurrentItem(found.front());
    }

    // Gives the table as one string, such as "1>60,1>63" for message 1 in folders 60 and 63. The
    // ORDER BY makes it independent of insertion order, and IFNULL turns the NULL that
    // GROUP_CONCAT yields for an empty table into "".
    [[nodiscard]] std::string assignments()
    {
        return db.scalar("SELECT IFNULL(GROUP_CONCAT(CONCAT(IDMsg, '>', IDCartella) ORDER BY IDMsg, IDCartella), '')"
                         " FROM MsgVirtualFolders");
    }

    // Must stay above conn, which is initialised from it; members are destroyed in reverse order,
    // so the connection is also gone before the database.
    TestDatabase db;
    std::unique_ptr<TMySQLClient> conn = orv::test::connectClient(db);
    MessageBoxRecorder boxes;
};

TEST_F(VirtualFoldersWindow, ListsPathsOfTheFoldersAndAddsOneAfterAsking)
{
    db.exec("INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (1, 63)");
    TFrmMsgVirtualFolders form({1}, nullptr, conn.get());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Assegna cartelle virtuali al messaggio"));
    EXPECT_EQ(form.lbMsgVirtualFolders->text(), QStringLiteral("Cartelle virtuali attualmente assegnate al messaggio"));
    EXPECT_TRUE(form.treeCartelle->isHidden());
    EXPECT_EQ(entries(form.ListBoxMsgVirtualFolders), QStringList{QStringLiteral("50 anni")});
    // Folder 63 is still offered although the message already has it. The order follows the
    // folders' own names and not the displayed paths: Clienti comes before Segreti, although
    // "Studio\Clienti" would sort after it.
    EXPECT_EQ(entries(form.ListBoxVirtualFolders),
              (QStringList{QStringLiteral("50 anni"), QStringLiteral("50% sconto"), QStringLiteral("Studio\\Clienti"),
                           QStringLiteral("Segreti")}));
    // A row is current from the start, so the add button has a folder to work on without a prior
    // selection.
    EXPECT_EQ(form.ListBoxVirtualFolders->currentRow(), 0);
    EXPECT_TRUE(form.btRimuovi->isEnabled());

    // Unanswered, the question says No.
    choose(form.ListBoxVirtualFolders, QStringLiteral("Studio\\Clienti"));
    QTest::mouseClick(form.btAggiungi, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Aggiungere al messaggio la cartella virtuale \"Studio\\Clienti\"?");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::YesNo);
    EXPECT_EQ(assignments(), "1>63");
    EXPECT_FALSE(form.Changed());

    boxes.answer(MsgBoxAnswer::IDYES);
    // Return in the list takes the same way as the add button: same question, same insert. The Yes
    // queued just before is used up by it.
    QTest::keyClick(form.ListBoxVirtualFolders, Qt::Key_Return);
    EXPECT_EQ(assignments(), "1>60,1>63");
    EXPECT_TRUE(form.Changed());
    EXPECT_EQ(entries(form.ListBoxMsgVirtualFolders),
              (QStringList{QStringLiteral("50 anni"), QStringLiteral("Studio\\Clienti")}));
    // The folder just added becomes the current entry of the assigned list, ready for a removal.
    EXPECT_EQ(form.ListBoxMsgVirtualFolders->currentItem()->text(), QStringLiteral("Studio\\Clienti"));
}

TEST_F(VirtualFoldersWindow, FolderAlreadyAssignedWarnsAndWritesNothing)
{
    db.exec("INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (2, 62)");
    TFrmMsgVirtualFolders form({2}, nullptr, conn.get());
    // The double click below is aimed at a pixel position computed from the item's rectangle, so
    // the list has to be laid out first.
    form.show();
    choose(form.ListBoxVirtualFolders, QStringLiteral("50% sconto"));
    // The Yes is queued so that a question, if it were asked, would be accepted and would write;
    // the unchanged table then shows that the warning took its place.
    boxes.answer(MsgBoxAnswer::IDYES);
    // A double click as the view receives it: press, release, then the double click.
    QWidget* view = form.ListBoxVirtualFolders->viewport();
    const QPoint at = form.ListBoxVirtualFolders->visualItemRect(form.ListBoxVirtualFolders->currentItem()).center();
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
    QTest::mouseDClick(view, Qt::LeftButton, {}, at);
    // The simulated clicks may raise more than one box, so the count is a lower bound and the
    // first box is the one examined.
    ASSERT_GE(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown().front().text, "Cartella \"50% sconto\" già assegnata al messaggio");
    EXPECT_EQ(boxes.shown().front().flags, MsgBoxFlags::Warning);
    EXPECT_EQ(assignments(), "2>62");
    EXPECT_FALSE(form.Changed());
}

TEST_F(VirtualFoldersWindow, RestrictedUserNeverSeesAHiddenFolder)
{
    // Message 1 is in a folder the user may see (60) and in one he may not (61). The hidden one
    // has to be missing from the displayed list and also from AssignedIDs, which callers could
    // otherwise use to learn of it.
    db.exec("INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (1, 61), (1, 60)");
    loginAs(1);
    TFrmMsgVirtualFolders form({1}, nullptr, conn.get());
    EXPECT_EQ(entries(form.ListBoxMsgVirtualFolders), QStringList{QStringLiteral("Studio\\Clienti")});
    EXPECT_EQ(form.AssignedIDs(), (TVLArrayInteger{60}));
    EXPECT_EQ(entries(form.ListBoxVirtualFolders),
              (QStringList{QStringLiteral("50 anni"), QStringLiteral("50% sconto"), QStringLiteral("Studio\\Clienti")}));
}

TEST_F(VirtualFoldersWindow, RestrictedUserNeedsTheRightsToAddAndToRemove)
{
    db.exec("INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (1, 60), (1, 62)");
    loginAs(1);
    TFrmMsgVirtualFolders form({1}, nullptr, conn.get());

    choose(form.ListBoxVirtualFolders, QStringLiteral("50 anni"));
    // The right is withdrawn after the form has been built and has listed the folder. The refusal
    // that follows therefore shows that the right is read again at the click, not remembered from
    // the opening.
    db.exec("UPDATE PermessiCartelle SET Creazione = ' ' WHERE IDCartella = 63");
    QTest::mouseClick(form.btAggiungi, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Permessi non sufficienti per aggiungere la cartella virtuale \"50 anni\" al messaggio");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);

    // The row for folder 60 has Lettura and Creazione but a blank Eliminazione, so the folder is
    // listed and yet its removal is refused.
    choose(form.ListBoxMsgVirtualFolders, QStringLiteral("Studio\\Clienti"));
    QTest::mouseClick(form.btRimuovi, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Permessi non sufficienti per rimuovere questa cartella virtuale dal messaggio");
    EXPECT_EQ(assignments(), "1>60,1>62");

    // Folder 62 is the opposite case, with Eliminazione set and Creazione blank: removal needs the
    // first right alone.
    choose(form.ListBoxMsgVirtualFolders, QStringLiteral("50% sconto"));
    boxes.answer(MsgBoxAnswer::IDYES);
    QTest::mouseClick(form.btRimuovi, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Confermare rimozione dal messaggio della cartella virtuale \"50% sconto\"?");
    EXPECT_EQ(assignments(), "1>60");
    EXPECT_TRUE(form.Changed());
    EXPECT_EQ(entries(form.ListBoxMsgVirtualFolders), QStringList{QStringLiteral("Studio\\Clienti")});

    // The message is deleted meanwhile.
    db.exec("DELETE FROM Messaggi WHERE ID = 1");
    choose(form.ListBoxMsgVirtualFolders, QStringLiteral("Studio\\Clienti"));
    // The user still lacks the right to remove Clienti, yet the box speaks of the message: whether
    // the message exists is checked before the permission.
    QTest::mouseClick(form.btRimuovi, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Messaggio non valido");
}

TEST_F(VirtualFoldersWindow, SeveralMessagesGetTheFolderOnceEach)
{
    // Messages 2 and 4 already have the folder; 1, 3 and 5 do not.
    db.exec("INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (2, 63), (4, 63)");
    TFrmMsgVirtualFolders form({1, 2, 3, 4, 5}, nullptr, conn.get());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Assegna cartelle virtuali a selezione multipla di messaggi"));
    EXPECT_EQ(form.lbMsgVirtualFolders->text(), QStringLiteral("<Selezione multipla di 5 messaggi>"));
    EXPECT_TRUE(form.btRimuovi->isHidden());
    // With several messages the assigned list starts empty, even though two of them have a folder;
    // it shows what is added in this window.
    EXPECT_EQ(form.ListBoxMsgVirtualFolders->count(), 0);

    choose(form.ListBoxVirtualFolders, QStringLiteral("50 anni"));
    // One Yes for each of the two clicks. The second click asks again instead of warning, unlike
    // the case of a single message.
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    QTest::mouseClick(form.btAggiungi, Qt::LeftButton);
    QTest::mouseClick(form.btAggiungi, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Aggiungere ai 5 messaggi la cartella virtuale \"50 anni\"?");
    EXPECT_EQ(boxes.count(), 2u);
    // The first pass adds three rows, for 1, 3 and 5, and skips the two existing ones; the second
    // adds none. Five messages end with five rows.
    EXPECT_EQ(assignments(), "1>63,2>63,3>63,4>63,5>63");
    EXPECT_EQ(entries(form.ListBoxMsgVirtualFolders), QStringList{QStringLiteral("50 anni")});
    EXPECT_TRUE(form.Changed());
}

TEST_F(VirtualFoldersWindow, SkippedMessagesAreReported)
{
    loginAs(1);
    TFrmMsgVirtualFolders form({1, 2}, nullptr, conn.get());
    choose(form.ListBoxVirtualFolders, QStringLiteral("50% sconto"));
    boxes.answer(MsgBoxAnswer::IDYES);
    QTest::mouseClick(form.btAggiungi, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Ad uno o più messaggi non è stata aggiunta la cartella virtuale \"50% sconto\" per la "
                                "mancanza del permesso di creazione in tale cartella.");
    // For several messages the missing right ends in a warning about those skipped, whereas a
    // single message gets an error.
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Warning);
    EXPECT_EQ(assignments(), "");
    EXPECT_EQ(form.ListBoxMsgVirtualFolders->count(), 0);
    EXPECT_FALSE(form.Changed());
}

TEST_F(VirtualFoldersWindow, SearchNarrowsTheAvailableList)
{
    TFrmMsgVirtualFolders form({1}, nullptr, conn.get());
    QTest::keyClicks(form.edVirtualFolder, QStringLiteral("50"));
    EXPECT_EQ(entries(form.ListBoxVirtualFolders), (QStringList{QStringLiteral("50 anni"), QStringLiteral("50% sconto")}));
    // The keys add up, so the search text is now "50%". The percent sign has to match literally:
    // taken as an SQL wildcard it would let "50 anni" through as well.
    QTest::keyClicks(form.edVirtualFolder, QStringLiteral("%"));
    EXPECT_EQ(entries(form.ListBoxVirtualFolders), QStringList{QStringLiteral("50% sconto")});
    QTest::keyClicks(form.edVirtualFolder, QStringLiteral("x"));
    EXPECT_EQ(form.ListBoxVirtualFolders->count(), 0);
    // With "50%x" nothing is left to choose, so adding is disabled until clearing the search
    // brings the four folders back.
    EXPECT_FALSE(form.btAggiungi->isEnabled());
    form.edVirtualFolder->clear();
    EXPECT_EQ(form.ListBoxVirtualFolders->count(), 4);
    EXPECT_TRUE(form.btAggiungi->isEnabled());
}

TEST_F(VirtualFoldersWindow, OpenModalReturnsAtOnceAndFinishesOnceEscapeClosedIt)
{
    TFrmMsgVirtualFolders form({1}, nullptr, conn.get());
    int finished = 0;
    bool hiddenThen = false;
    QObject::connect(&form, &TFrmGeneric::finished, [&] {
        ++finished;
        // Noted inside the signal handler, since what matters is that the window is already hidden
        // when finished is emitted, not merely afterwards.
        hiddenThen = form.isHidden();
    });
    form.OpenModal();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowModality(), Qt::ApplicationModal);
    // Control is back here while the window is still open, so OpenModal does not wait for the
    // close the way exec() would; the result arrives through the signal.
    EXPECT_EQ(finished, 0);
    // The design's least width, where the screen has room for it (not on the tests' screen at twice
    // the scale, 400 pixels wide: there only what the layout needs).
    if (form.screen()->availableGeometry().width() >= 600)
        EXPECT_GE(form.minimumWidth(), 480);
    else
        EXPECT_GE(form.minimumWidth(), form.minimumSizeHint().width());
    QApplication::setActiveWindow(&form);
    QTest::keyClick(form.ListBoxVirtualFolders, Qt::Key_Escape);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(hiddenThen);
    // Shown again without OpenModal, its close tells nobody.
    form.show();
    form.close();
    EXPECT_EQ(finished, 1);
}

} // namespace
