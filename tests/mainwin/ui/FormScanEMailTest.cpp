/*
 * Tests the window that sends stored e-mails to the server for a virus scan, and the service that
 * opens and closes it. A simulated server answers each SCAN_MSG request from a queue filled
 * beforehand and records the requests, so the tests can check which messages went out and in what
 * order. The scan runs through the event loop: tests wait for its end or act from the scanned
 * signal in the middle of it. Message rights, deletion, moving and a lost connection are checked
 * on the same small set of folders. The last tests cover who is told about the closing and who
 * frees the window.
 */
#include "FormScanEMail.h"

#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "MessageBoxRecorder.h"
#include "MoveCopyMsgs.h"
#include "MySqlLayer.h"
#include "ScanRules.h"
#include "ScanWindowService.h"
#include "ServerFixture.h"
#include "TextQt.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace orv::mainwin;
using orv::sim::SimAnswer;
using orv::sim::SimScript;

namespace {

// A mail office: Posta (1, account) with In entrata (2) holding Archivio (3), Cestino (5); Vuota (4)
// without e-mail; Ricerche (9, virtual). E-mails of account 1 and 2 in folders 2 and 3, one fax.
class ScanOffice : public ServerFixture {
protected:
    // Logging in overwrites these global values, so they are saved first and put back in the
    // destructor; otherwise the user of one test would leak into the next.
    ScanOffice() : m_user(CurrUserID), m_rows(CurrUserHasPermRows), m_admin(CurrUserIsAdmin)
    {
        // Comes first because login() at the end of this constructor works through the shared
        // client.
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (1, 'Posta', 0, 'C', '1'),"
                " (2, 'In entrata', 1, 'I', '1'), (3, 'Archivio', 2, ' ', '1'), (5, 'Cestino', 1, 'T', '2'),"
                " (4, 'Vuota', 0, ' ', '2'), (9, 'Ricerche', 0, 'V', '0');"
                "INSERT INTO IndirizziEMail (ID, IDCartella, NomeMittente, Indirizzo, Interno, IDAccountMaster,"
                " DisableSendFetch, Predefinito) VALUES (1, 1, 'Posta', 'posta@studio.it', ' ', 0, ' ', 'S'),"
                " (2, 1, 'Altro', 'altro@studio.it', ' ', 0, ' ', ' ');"
                "INSERT INTO Utenti (ID, Nome, Password) VALUES (1, 'Rossi', '')");
        // Folder 2: 201 (newest) .. 205 (oldest), account 1, and 206 of account 2; folder 3: 301, 302.
        for (int i = 1; i <= 5; ++i)
            addMsg(200 + i, 2, 'P', 1, 30 - i);
        // Belongs to account 2 and is the oldest in the folder. It is the one message of folder 2
        // that drops out when a user may read account 1 alone.
        addMsg(206, 2, 'P', 2, 10);
        // The fax. It must not be sent in any of the scans, not even when its id is given
        // explicitly.
        addMsg(207, 2, 'F', 0, 29);
        // 302 is a day newer than 301 and so goes out before it. Its kind is 'B' rather than 'P',
        // and it is scanned as an e-mail all the same.
        addMsg(301, 3, 'P', 1, 20);
        addMsg(302, 3, 'B', 1, 21);
        login(0);
    }
    ~ScanOffice() override
    {
        DisconnectDatabase(SharedMySQLClientSlot());
        CurrUserID = m_user;
        CurrUserHasPermRows = m_rows;
        CurrUserIsAdmin = m_admin;
    }
    // The day goes into DTRxTx, while DTCreato is the same for all the rows, so the newest-first
    // order can only come from DTRxTx. Days below 10 get a leading zero to form a valid date.
    void addMsg(int id, int folder, char kind, int account, int day)
    {
        db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDAccount, MsgFrom, MsgSubject, DTCreato, DTRxTx)"
                " VALUES (" + std::to_string(id) + ", " + std::to_string(folder) + ", '" + std::string(1, kind) +
                "', " + std::to_string(account) + ", 'cliente@esempio.it', 'Offerta', '2026-11-01', '2026-11-" +
                (day < 10 ? "0" : "") + std::to_string(day) + "')");
    }
    // User 0 is the administrator. Any other number logs in as Rossi, whose row in Utenti has id
    // 1.
    void login(int user) { SetCurrentUser(SharedMySQLClient(), user, user == 0 ? "Amministratore" : "Rossi"); }
    // Queues the answer for one SCAN_MSG request. Calls are used up in the order the messages are
    // sent, so the second call decides about the second message. An empty text means that no virus
    // was found.
    void infected(const char* virus)
    {
        SimScript s;
        s.answer.kind = SimAnswer::Kind::Ok;
        s.answer.text = virus;
        sim.scriptOnce("SCAN_MSG", s);
    }
    void clean(int n)
    {
        for (int i = 0; i < n; ++i)
            infected("");
    }
    // The first parameter of a request is the message id. The list keeps the order of sending and
    // grows over several scans unless the requests are cleared.
    [[nodiscard]] std::vector<int> scannedIDs() const
    {
        std::vector<int> ids;
        for (const auto& r : sim.requests("SCAN_MSG"))
            ids.push_back(r.param(1));
        return ids;
    }
    // Showing the window is what sets off a scan of a folder or of given messages, so answers and
    // links have to be prepared before this call.
    std::unique_ptr<TFrmScanEMail> open(std::vector<std::int32_t> ids, bool all, int folder)
    {
        auto w = std::make_unique<TFrmScanEMail>(std::move(ids), nullptr, all, folder, links, false);
        w->show();
        return w;
    }
    // Until a scan that started has ended.
    static bool finished(TFrmScanEMail& w)
    {
        // Scanning() is also false before the scan has begun, so the closing text in the label is
        // needed to tell "ended" from "not started yet".
        return orv::test::waitUntil([&] { return !w.Scanning() && w.lbNumMsgScan->text().contains(QStringLiteral("scandito/i")); });
    }

    // Not connected by the fixture. Only the deletion test connects it, because deleting goes
    // through the server.
    TSrvConnection srv;
    // MoveCopy is empty until a test supplies one. The server is fetched through a function that
    // captures this fixture, so windows using it must not outlive the test.
    TScanOwnerLinks links{.MoveCopy = {}, .Server = [this] { return &srv; }, .ParentHwnd = {}};
    orv::test::MessageBoxRecorder boxes;

private:
    AnsiString m_user;
    bool m_rows;
    bool m_admin;
};

// Scanning all folders waits for the start button and covers sub-folders whether or not the box is
// ticked. Eight messages go out: six in folder 2 and two in folder 3, without the fax.
TEST_F(ScanOffice, AllFoldersWaitsForStartAndIgnoresTheSubFolderBox)
{
    auto w = open({}, true, 2);
    EXPECT_TRUE(orv::test::passesWindowCheck(*w, {.allowedClashes = {{QStringLiteral("la cart&ella corrente"),
                                                                         QStringLiteral("&Elimina")}},
                                                  .firstFocus = QStringLiteral("rbTutteCartelle"),
                                                  .defaultButton = QStringLiteral("btAvviaScan")}));
    EXPECT_TRUE(w->rbTutteCartelle->isChecked());
    EXPECT_FALSE(w->edIncludiSubCartelle->isEnabled());
    // Gives a scan that started by mistake the chance to send something before the check.
    QApplication::processEvents();
    EXPECT_TRUE(scannedIDs().empty());   // waits for "A&vvia"
    w->edIncludiSubCartelle->setChecked(false);
    w->btAvviaScan->click();
    ASSERT_TRUE(finished(*w));
    // Sub-folders first when walking from the root: Posta's tree, then Vuota (silently empty).
    std::vector<int> ids = scannedIDs();
    // Sorted because this test is about which messages are sent, not about their order.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{201, 202, 203, 204, 205, 206, 301, 302}));
    EXPECT_EQ(w->lbNumMsgScan->text(), QStringLiteral("8 msg. scandito/i: nessun virus trovato"));
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_FALSE(w->btApri->isEnabled());
}

// Archivio, the sub-folder, goes first with 302 and 301, then folder 2 from 201 down to the
// oldest, 206. The two queued answers therefore fall on 302 (clean) and 301 (infected), and the
// remaining messages count as clean.
TEST_F(ScanOffice, AFolderStartsAtOnceSubFoldersFirstNewestFirst)
{
    infected("");
    infected("W32/Strano\x01\xFF");   // 301 is the second sent: bytes of any kind, shown as text
    auto w = open({}, false, 2);
    ASSERT_TRUE(finished(*w));
    EXPECT_EQ(scannedIDs(), (std::vector<int>{302, 301, 201, 202, 203, 204, 205, 206}));
    ASSERT_EQ(w->Infected().size(), 1u);
    EXPECT_EQ(w->Infected()[0].IDMsg, 301);
    // Once something was found, the words about no virus are missing from the label.
    EXPECT_EQ(w->lbNumMsgScan->text(), QStringLiteral("8 msg. scandito/i"));
    EXPECT_EQ(w->grListMsg->RecordCount(), 1);
    EXPECT_TRUE(w->btElimina->isEnabled());
    EXPECT_EQ(w->lbNomeCartella->text(),
              orv::text::fromWin1252(AnsiString("Posta\\In entrata\\Archivio - e-mail con il virus W32/Strano\x01\xFF")));
    EXPECT_EQ(w->rbCartellaCorrente->text(), QStringLiteral("la cartella \"Posta\\In entrata\""));

    // Without sub-folders the folder alone.
    sim.clearRequests();
    w->edIncludiSubCartelle->setChecked(false);
    w->btAvviaScan->click();
    ASSERT_TRUE(finished(*w));
    EXPECT_EQ(scannedIDs(), (std::vector<int>{201, 202, 203, 204, 205, 206}));
}

// Given ids are scanned without pressing start, wherever the message lies: 301 is sent although
// the folder passed is 2. The fax 207 is left out, and the queued answer falls on 203, the first
// one sent.
TEST_F(ScanOffice, GivenMessagesAreScannedAtOnceOnlyTheEMails)
{
    infected("EICAR-Test");
    auto w = open({203, 207, 301}, false, 2);
    ASSERT_TRUE(finished(*w));
    EXPECT_EQ(scannedIDs(), (std::vector<int>{203, 301}));
    ASSERT_EQ(w->Infected().size(), 1u);
    EXPECT_EQ(w->Infected()[0].Virus, "EICAR-Test");
}

// The user cannot close the window during a scan, only stop it, and the stop takes effect once the
// message already sent has been answered.
TEST_F(ScanOffice, AStopDuringTheThirdMessageCountsThreeAndClosingIsRefused)
{
    boxes.answer(MsgBoxAnswer::IDYES);
    // Built by hand instead of through open(), because the signal has to be connected before the
    // window is shown and the scan begins.
    auto w = std::make_unique<TFrmScanEMail>(std::vector<std::int32_t>{}, nullptr, false, 2, links, false);
    w->edIncludiSubCartelle->setChecked(false);
    bool refused = false;
    QObject::connect(w.get(), &TFrmScanEMail::scanned, w.get(), [&](int count) {
        if (count != 2)
            return;
        w->close();
        // The close request was refused if the window is still on the screen; the close button is
        // disabled for the same period.
        refused = w->isVisible() && !w->btChiudi->isEnabled();
        // Pressed while the third message is out: honoured after it.
        QMetaObject::invokeMethod(w->btAnnulla, &QPushButton::click, Qt::QueuedConnection);
    });
    w->show();
    ASSERT_TRUE(finished(*w));
    EXPECT_TRUE(refused);
    EXPECT_EQ(w->lbNumMsgScan->text(), QStringLiteral("3 msg. scandito/i: nessun virus trovato"));
    EXPECT_FALSE(w->lbScanStoppedByUser->isHidden());
    EXPECT_EQ(boxes.lastText(), "Interrompere la scansione?");
    EXPECT_EQ(scannedIDs().size(), 3u);
}

// 206 is missing because it belongs to account 2. Folders 3 and 4 have no rights for this user, so
// a scan of "all folders" comes down to folder 2.
TEST_F(ScanOffice, ARestrictedUserSendsOnlyWhatHeMayRead)
{
    // Rossi reads folder 2 only, there only account 1; Archivio and Vuota are not his.
    db.exec("INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica, Eliminazione)"
            " VALUES (10, 1, 2, 'S', ' ', ' ', ' ');"
            "INSERT INTO PermessiAccount (IDPermessiCartelle, TipoAccount, IDAccount, EreditaPermessi, Lettura,"
            " Creazione, Modifica, Eliminazione) VALUES (10, 'P', 1, 'S', ' ', ' ', ' ', ' ')");
    login(1);
    EXPECT_EQ(ScanFolderIDs(SharedMySQLClient(), true, 0, true), (std::vector<std::int32_t>{2}));
    auto w = open({}, true, 2);
    w->btAvviaScan->click();
    ASSERT_TRUE(finished(*w));
    EXPECT_EQ(scannedIDs(), (std::vector<int>{201, 202, 203, 204, 205}));
}

// Rossi may read both folders but delete only in folder 2. A multiple selection that mixes the two
// is deleted as far as the rights go, and the rest is reported.
TEST_F(ScanOffice, DeletionGoesForGoodOnlyWhereTheRightIs)
{
    db.exec("INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica, Eliminazione)"
            " VALUES (10, 1, 2, 'S', ' ', ' ', 'S'), (11, 1, 3, 'S', ' ', ' ', ' ')");
    login(1);
    ASSERT_TRUE(connectPersistent(srv, sim));
    // The answers follow the sending order 302, 301, 201, so "Uno" falls on 302 and "Due" on 201.
    // In the grid these are rows 1 and 2.
    infected("Uno");
    infected("");
    infected("Due");
    auto w = open({}, false, 2);
    ASSERT_TRUE(finished(*w));
    ASSERT_EQ(w->Infected().size(), 2u);   // 302 and 201
    // On 302's row "&Elimina" is off (no delete right in Archivio); on 201's it is on.
    EXPECT_FALSE(w->btElimina->isEnabled());
    w->grListMsg->GoToRow(2, 1);
    EXPECT_TRUE(w->btElimina->isEnabled());
    // With both rows selected the button acts on the selection, including 302, which it would
    // refuse as the current row.
    w->grListMsg->ToggleSelectAll();
    boxes.answer(MsgBoxAnswer::IDYES);
    w->btElimina->click();
    ASSERT_GE(boxes.count(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione dei 2 messaggi "
                                     "selezionati?\r\n(ATTENZIONE: eliminazione definitiva)");
    EXPECT_EQ(boxes.lastText(), "Uno o più messaggi non sono stati eliminati per la mancanza del relativo permesso.");
    const auto deletes = sim.requests("MSGDELETE");
    // One request for two selected messages: 302 was held back before anything was sent for it.
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].param(1), 201);
    EXPECT_EQ(deletes[0].param(3), 0);
    EXPECT_EQ(deletes[0].param(4), 1);
    // One deletion is enough to set the flag, although the other message was refused and stays in
    // the list.
    EXPECT_TRUE(w->MsgsChanged());
    ASSERT_EQ(w->Infected().size(), 1u);
    EXPECT_EQ(w->Infected()[0].IDMsg, 302);
}

TEST_F(ScanOffice, AMoveSetsTheChangedFlag)
{
    // Set before open(), which hands the links to the window. This version moves the current row
    // straight to folder 4 without asking for a destination.
    links.MoveCopy = [&](orv::routing::TMoveMode mode, QWidget*, std::int32_t& selectID, TBXVLStringGrid& grid,
                         const TArIDMsg& list) {
        TMoveCopyProblems problems;
        TVLArrayInteger rows{grid.Row()};
        return MoveCopyMsgs(SharedMySQLClient(), 4, mode, 0, list, rows, problems, selectID, {});
    };
    infected("Uno");
    auto w = open({301}, false, 0);
    ASSERT_TRUE(finished(*w));
    EXPECT_FALSE(w->MsgsChanged());
    w->btSposta->click();
    EXPECT_TRUE(w->MsgsChanged());
    EXPECT_EQ(db.scalar("SELECT IDCartella FROM Messaggi WHERE ID = 301"), "4");
    // A moved message still carries its virus, so its row stays in the list; a deleted one
    // disappears from it.
    EXPECT_EQ(w->grListMsg->RecordCount(), 1);
}

// A virtual folder cannot be scanned as such, so 9 is replaced by 1, the first real folder. A real
// folder is returned unchanged, and so is 0, which names no folder.
TEST_F(ScanOffice, AVirtualFolderOffersTheFirstRealOne)
{
    EXPECT_EQ(ScanStartFolder(SharedMySQLClient(), 9), 1);
    EXPECT_EQ(ScanStartFolder(SharedMySQLClient(), 3), 3);
    EXPECT_EQ(ScanStartFolder(SharedMySQLClient(), 0), 0);
    auto w = open({}, true, 9);
    EXPECT_EQ(w->FolderID(), 1);
    EXPECT_TRUE(w->rbCartellaCorrente->isEnabled());
}

// The connection drops on the third request, that is on 201, when Archivio is already done. The
// virus found there must stay in the list, and the failure is reported once instead of for each
// message left.
TEST_F(ScanOffice, ADroppedConnectionKeepsWhatEarlierFoldersFound)
{
    infected("");
    infected("Primo");   // 301 in Archivio
    SimScript drop;
    drop.answer.kind = SimAnswer::Kind::Drop;
    sim.scriptOnce("SCAN_MSG", drop);
    auto w = open({}, false, 2);
    ASSERT_TRUE(finished(*w));
    ASSERT_EQ(w->Infected().size(), 1u);
    EXPECT_EQ(w->Infected()[0].IDMsg, 301);
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
}

// The registry's window: one modeless at a time, reporting itself closed to its owner, who frees it;
// the modal one reports to nobody and returns its flag.
class ClosedRecorder : public QWidget {
public:
    // The event is recognised by its class. Each one adds an entry to changed, so the tests can
    // also see a window that reports twice. Freeing is the owner's task and goes through
    // deleteLater(), which waits for the event loop.
    void customEvent(QEvent* event) override
    {
        if (auto* closed = dynamic_cast<orv::services::TScanClosedEvent*>(event)) {
            changed.push_back(closed->Changed);
            if (closed->Window)
                closed->Window->deleteLater();
        }
    }
    std::vector<bool> changed;
};

// The second OpenScan asks for something else, yet the window already open is kept. After closing,
// the owner receives one event with the flag false, since no message was deleted or moved.
TEST_F(ScanOffice, TheModelessWindowReportsItselfClosedOnce)
{
    TScanWindowService service;
    ClosedRecorder owner;
    service.OpenScan({}, 0, true, &owner);
    QPointer<TFrmScanEMail> first = service.window();
    ASSERT_TRUE(first);
    service.OpenScan({}, 2, false, &owner);
    EXPECT_EQ(service.window(), first.data());
    first->btChiudi->click();
    // QPointer becomes null when the window is destroyed, which happens only after the owner has
    // handled the event.
    ASSERT_TRUE(orv::test::waitUntil([&] { return !first; }));
    EXPECT_EQ(owner.changed, std::vector<bool>{false});
}

// A new user logs in: the window leaves the screen at once and is freed, posting nothing; a scan
// that runs stops at its next message first.
TEST_F(ScanOffice, ClosingForANewUserStopsTheScanAndFreesTheWindow)
{
    // First an idle window, then one in the middle of a scan. CloseScan() forgets the window at
    // once in the first case, but the object itself is freed a little later.
    TScanWindowService service;
    ClosedRecorder owner;
    service.OpenScan({}, 0, true, &owner);
    QPointer<TFrmScanEMail> idle = service.window();
    ASSERT_TRUE(idle);
    service.CloseScan();
    EXPECT_FALSE(idle->isVisible());
    EXPECT_EQ(service.window(), nullptr);
    ASSERT_TRUE(orv::test::waitUntil([&] { return !idle; }));

    service.OpenScan({}, 2, false, &owner);
    QPointer<TFrmScanEMail> busy = service.window();
    ASSERT_TRUE(busy);
    bool hiddenAtOnce = false;
    // CloseScan() is called from inside the window's own signal, so the window may be hidden there
    // but not destroyed; reading it on the next line relies on that.
    QObject::connect(busy.data(), &TFrmScanEMail::scanned, &owner, [&](int count) {
        if (count != 2)
            return;
        service.CloseScan();
        hiddenAtOnce = !busy->isVisible();
    });
    ASSERT_TRUE(orv::test::waitUntil([&] { return !busy; }));
    EXPECT_TRUE(hiddenAtOnce);
    EXPECT_LT(scannedIDs().size(), 8u);   // not the whole folder with its sub-folder
    // Nothing was posted for either window: the service frees them itself, without help from the
    // owner.
    EXPECT_TRUE(owner.changed.empty());
    EXPECT_EQ(boxes.count(), 0u);
}

// ScanModal() blocks until the window closes, so the work inside it is registered first. The
// result, false here because nothing was changed, replaces the event that a modeless window would
// post.
TEST_F(ScanOffice, TheModalWindowReturnsItsFlagAndPostsNothing)
{
    TScanWindowService service;
    ClosedRecorder owner;
    infected("Uno");
    bool sawDisabledStart = false;
    orv::test::whenModal<TFrmScanEMail>([&](TFrmScanEMail& w) {
        sawDisabledStart = !w.btAvviaScan->isEnabled();
        // The scan runs inside the window's own event loop: close once it has ended.
        auto* poll = new QTimer(&w);
        // Waiting for an entry in Infected() as well keeps the timer from closing the window
        // before the scan has begun. The timer is a child of the window and goes away with it.
        QObject::connect(poll, &QTimer::timeout, &w, [&w] {
            if (!w.Scanning() && !w.Infected().empty())
                w.btChiudi->click();
        });
        poll->start(10);
    });
    EXPECT_FALSE(service.ScanModal({201}, &owner));
    EXPECT_TRUE(sawDisabledStart);
    // Delivers an event that had been posted by mistake, so the check below would notice it.
    QApplication::processEvents();
    EXPECT_TRUE(owner.changed.empty());
}

} // namespace
