/*
 * Opens the virtual folder search window on a small seeded database and checks which messages it
 * lists, how its rows are labelled and sorted, and what it sends to its owner. The fixture
 * connects the shared client, seeds the tables and sets the current user; a test then calls
 * open(), makes its choices, searches through find() and reads the outcome with rows() or
 * listed(). The client slot and the current user's values live outside the fixture, so the
 * destructor disconnects the one and restores the others. A result is compared as a pair of
 * message ID and virtual folder ID, so one message can stand in several rows.
 */
#include "FormSearchMsgVirtualFolders.h"

#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "Waits.h"
#include "WindowCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Stands for the main window: keeps the message and folder it is sent to.
class GoToOwner : public QWidget {
public:
    // Empty means that nothing was sent, which a pair of zeros could not tell apart from a real
    // event.
    std::optional<std::pair<int, int>> goTo;

protected:
    void customEvent(QEvent* event) override
    {
        // Other custom events fail the cast and leave goTo as it was. The two IDs are copied out,
        // because the event does not outlive its delivery.
        if (const auto* e = dynamic_cast<TGoToMessageEvent*>(event))
            goTo = std::make_pair(e->MsgID, e->FolderID);
    }
};

// Posta (1): In entrata (2), Cestino (5); virtual folders Ricerche (9), Altre (10), Clienti (11).
// 401 in the inbox, in Ricerche and Altre; 402 in the inbox, in Ricerche; 403 in the trash, in
// Ricerche and Altre.
class VirtualSearchOffice : public ::testing::Test {
protected:
    // The user's values are saved in the initializer list, before the body's SetCurrentUser call
    // can change them.
    VirtualSearchOffice() : m_user(CurrUserID), m_rows(CurrUserHasPermRows), m_admin(CurrUserIsAdmin)
    {
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        // The three virtual folders share Ordine '3' and are inserted out of alphabetical order,
        // so the order in which they are listed cannot come from either Ordine or ID.
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (1, 'Posta', 0, 'C', '1'),"
                " (2, 'In entrata', 1, 'I', '1'), (5, 'Cestino', 1, 'T', '2'), (9, 'Ricerche', 0, 'V', '3'),"
                " (10, 'Altre', 0, 'V', '3'), (11, 'Clienti', 0, 'V', '3');"
                "INSERT INTO Utenti (ID, Nome, Password) VALUES (1, 'Rossi', '');"
                "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDAccount, MsgFrom, MsgSubject, DTCreato, DTRxTx)"
                " VALUES (401, 2, 'P', 1, 'cliente@esempio.it', 'Offerta', '2026-11-03', '2026-11-03'),"
                " (402, 2, 'P', 1, 'altro@esempio.it', 'Ordine', '2026-11-02', '2026-11-02'),"
                " (403, 5, 'P', 1, 'vecchio@esempio.it', 'Vecchia', '2026-11-01', '2026-11-01');"
                "INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (401, 9), (401, 10), (402, 9), (403, 9),"
                " (403, 10);");
        SetCurrentUser(SharedMySQLClient(), 0, "Amministratore");
    }
    ~VirtualSearchOffice() override
    {
        // The window goes before the disconnect, so that it never outlives the connection it
        // searches through. Left to member destruction, it would be destroyed only after this body
        // had run.
        m_window.reset();
        DisconnectDatabase(SharedMySQLClientSlot());
        CurrUserID = m_user;
        CurrUserHasPermRows = m_rows;
        CurrUserIsAdmin = m_admin;
    }

    TFrmSearchMsgVirtualFolders& open()
    {
        // The new window is built before the assignment destroys the previous one, so a reference
        // from an earlier open() dangles after this call.
        m_window = std::make_unique<TFrmSearchMsgVirtualFolders>(&owner);
        m_window->show();
        return *m_window;
    }
    static QStringList listed(const TFrmSearchMsgVirtualFolders& w)
    {
        QStringList out;
        for (int i = 0; i < w.ListBoxVirtualFolders->count(); ++i)
            out.push_back(w.ListBoxVirtualFolders->item(i)->text());
        return out;
    }
    // Selects the listed folders named `names` and searches.
    static void find(TFrmSearchMsgVirtualFolders& w, const QStringList& names)
    {
        for (int i = 0; i < w.ListBoxVirtualFolders->count(); ++i) {
            QListWidgetItem* item = w.ListBoxVirtualFolders->item(i);
            // Folders not named are deselected too; otherwise the first folder, selected on
            // opening, would stay in the search. A name that is not listed is silently skipped.
            item->setSelected(names.contains(item->text()));
        }
        w.btTrova->click();
    }
    static std::vector<std::pair<int, int>> rows(const TFrmSearchMsgVirtualFolders& w)
    {
        std::vector<std::pair<int, int>> out;
        for (const TArIDMsgEle& e : w.Result())
            out.emplace_back(e.ID, e.IDCartellaMsg);
        return out;
    }

    orv::test::TestDatabase db;
    orv::test::MessageBoxRecorder boxes;
    GoToOwner owner;

private:
    AnsiString m_user;
    bool m_rows;
    bool m_admin;
    std::unique_ptr<TFrmSearchMsgVirtualFolders> m_window;
};

using VRows = std::vector<std::pair<int, int>>;

TEST_F(VirtualSearchOffice, OpensEmptyListsTheFoldersAndPassesTheWindowCheck)
{
    TFrmSearchMsgVirtualFolders& w = open();
    EXPECT_TRUE(orv::test::passesWindowCheck(
        w, {.firstFocus = QStringLiteral("edVirtualFolder"), .defaultButton = QStringLiteral("btTrova")}));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Cerca messaggi in cartelle virtuali"));
    EXPECT_FALSE(w.treeCartelle->isVisible());
    EXPECT_EQ(listed(w), (QStringList{QStringLiteral("Altre"), QStringLiteral("Clienti"), QStringLiteral("Ricerche")}));
    EXPECT_TRUE(w.ListBoxVirtualFolders->item(0)->isSelected());
    EXPECT_TRUE(w.rbInTutte->isChecked());
    EXPECT_TRUE(w.edNoMsgInTrash->isChecked());
    EXPECT_EQ(w.grListMsg->RecordCount(), 0);
    EXPECT_FALSE(w.btApri->isEnabled());
    EXPECT_FALSE(w.btVai->isEnabled());
    EXPECT_TRUE(w.btTrova->isEnabled());

    // The name filter narrows the list; a filter that lists nothing leaves nothing to search.
    w.edVirtualFolder->setText(QStringLiteral("ri"));
    EXPECT_EQ(listed(w), QStringList{QStringLiteral("Ricerche")});
    EXPECT_TRUE(w.ListBoxVirtualFolders->item(0)->isSelected());
    // As an SQL wildcard "%" would match every folder; the empty list shows that it is matched as
    // plain text.
    w.edVirtualFolder->setText(QStringLiteral("%"));
    EXPECT_TRUE(listed(w).isEmpty());
    EXPECT_FALSE(w.btTrova->isEnabled());
}

TEST_F(VirtualSearchOffice, InAllFindsAMessageOnceAndInAnyOncePerFolder)
{
    TFrmSearchMsgVirtualFolders& w = open();
    find(w, {QStringLiteral("Ricerche"), QStringLiteral("Altre")});
    // Of the messages in both folders, 403 lies in the trash, which is left out by default, and
    // 402 is in Ricerche alone. Only 401 remains, in a single row.
    EXPECT_EQ(w.Result().size(), 1u);
    EXPECT_EQ(w.Result()[0].ID, 401);
    EXPECT_TRUE(w.btApri->isEnabled());
    EXPECT_TRUE(w.btVai->isEnabled());

    w.rbInAlmenoUna->setChecked(true);
    find(w, {QStringLiteral("Ricerche"), QStringLiteral("Altre")});
    VRows found = rows(w);
    // Sorted so that the check does not depend on the order in which the rows were found.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (VRows{{401, 9}, {401, 10}, {402, 9}}));
    // Each row shows the folder it was found through.
    for (int row = 1; row <= static_cast<int>(w.Result().size()); ++row) {
        w.grListMsg->GoToRow(row, 1);
        // Grid rows count from 1 and Result() from 0, hence row - 1.
        const int folder = w.Result()[static_cast<std::size_t>(row - 1)].IDCartellaMsg;
        EXPECT_EQ(w.lbNomeCartella->text(), folder == 9 ? QStringLiteral("Ricerche") : QStringLiteral("Altre"));
    }

    // The trashed message comes back once the trash is searched too.
    w.edNoMsgInTrash->setChecked(false);
    find(w, {QStringLiteral("Ricerche")});
    found = rows(w);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (VRows{{401, 9}, {402, 9}, {403, 9}}));
}

TEST_F(VirtualSearchOffice, ATitleClickKeepsTheCurrentMessage)
{
    TFrmSearchMsgVirtualFolders& w = open();
    w.rbInAlmenoUna->setChecked(true);
    find(w, {QStringLiteral("Ricerche")});
    ASSERT_EQ(rows(w), (VRows{{401, 9}, {402, 9}}));
    w.grListMsg->GoToRow(2, 1);
    // "Oggetto" ascending: Offerta, Ordine.
    const int subjectCol = static_cast<int>(std::find(w.grListMsg->ColIDs.begin(), w.grListMsg->ColIDs.end(),
                                                      MsgListCol::Subject) -
                                            w.grListMsg->ColIDs.begin());
    w.grListMsgTitleClick(subjectCol);
    // The first click leaves 401, 402 as they were, so only the second one moves the current
    // message: 402 goes from row 2 to row 1, and the current row must follow it.
    w.grListMsgTitleClick(subjectCol);   // descending: Ordine first
    EXPECT_EQ(rows(w), (VRows{{402, 9}, {401, 9}}));
    EXPECT_EQ(w.grListMsg->Row(), 1);
}

TEST_F(VirtualSearchOffice, ARestrictedUserSeesOnlyHisFoldersAndNoDeniedRows)
{
    // Rossi reads the inbox and Ricerche; not Altre, Clienti or the trash.
    db.exec("INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica, Eliminazione)"
            " VALUES (20, 1, 2, 'S', ' ', ' ', ' '), (21, 1, 9, 'S', ' ', ' ', ' ')");
    SetCurrentUser(SharedMySQLClient(), 1, "Rossi");
    TFrmSearchMsgVirtualFolders& w = open();
    EXPECT_EQ(listed(w), QStringList{QStringLiteral("Ricerche")});
    w.rbInAlmenoUna->setChecked(true);
    // With the trash included, only the missing permission can keep 403 out of the result.
    w.edNoMsgInTrash->setChecked(false);
    find(w, {QStringLiteral("Ricerche")});
    // 403 lies in the trash, which he may not read.
    EXPECT_EQ(rows(w), (VRows{{401, 9}, {402, 9}}));
}

TEST_F(VirtualSearchOffice, GoSendsTheMessageAndItsVirtualFolderToTheOwner)
{
    TFrmSearchMsgVirtualFolders& w = open();
    w.rbInAlmenoUna->setChecked(true);
    find(w, {QStringLiteral("Altre")});
    ASSERT_EQ(rows(w), (VRows{{401, 10}}));
    w.btVai->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // The event may arrive after the click has returned, so events are processed until it does.
    EXPECT_TRUE(orv::test::waitUntil([&] {
        QApplication::processEvents();
        return owner.goTo.has_value();
    }));
    // The folder sent is Altre (10), through which 401 was found, not the inbox (2) where it is
    // stored.
    EXPECT_EQ(owner.goTo, std::make_pair(401, 10));

    // "Es&ci" sends nothing.
    owner.goTo.reset();
    TFrmSearchMsgVirtualFolders& again = open();
    // The new window is back to searching in all the selected folders, which for a single folder
    // still finds 401. There is a message that could be sent, so the empty goTo below is down to
    // the button.
    find(again, {QStringLiteral("Altre")});
    again.btEsci->click();
    // Delivers whatever is already posted, so that an event sent by mistake would be seen by the
    // check.
    QApplication::processEvents();
    EXPECT_FALSE(owner.goTo.has_value());
}

} // namespace
