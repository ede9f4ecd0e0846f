#include "FormSearchMsg.h"

#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "HeldRows.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "ServerFixture.h"
#include "TextQt.h"
#include "Waits.h"
#include "WindowCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using namespace orv::mainwin;

namespace {

// Stands for the main window: keeps the closing report it gets.
struct ClosedReport {
    std::int32_t MsgID = 0;
    std::int32_t FolderID = 0;
    bool Changed = false;
};
class SearchOwner : public QWidget {
public:
    std::optional<ClosedReport> closed;

protected:
    void customEvent(QEvent* event) override
    {
        if (const auto* e = dynamic_cast<TSearchClosedEvent*>(event))
            closed = ClosedReport{e->MsgID, e->FolderID, e->Changed};
    }
};

// Posta (1, account): In entrata (2), Cestino (5); virtual folders Ricerche (9) and Altre (10).
// 201 an e-mail in the inbox, assigned to both virtual folders; 202 a fax from "06.123-45"; 203 an
// e-mail in the trash, assigned to Ricerche.
class SearchOffice : public ServerFixture {
protected:
    SearchOffice() : m_user(CurrUserID), m_rows(CurrUserHasPermRows), m_admin(CurrUserIsAdmin)
    {
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (1, 'Posta', 0, 'C', '1'),"
                " (2, 'In entrata', 1, 'I', '1'), (5, 'Cestino', 1, 'T', '2'), (9, 'Ricerche', 0, 'V', '3'),"
                " (10, 'Altre', 0, 'V', '4');"
                "INSERT INTO IndirizziEMail (ID, IDCartella, NomeMittente, Indirizzo, Interno, IDAccountMaster,"
                " DisableSendFetch, Predefinito) VALUES (1, 1, 'Posta', 'posta@studio.it', ' ', 0, ' ', 'S');"
                "INSERT INTO Utenti (ID, Nome, Password) VALUES (1, 'Rossi', '');"
                "INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDAccount, MsgFrom, MsgSubject, DTCreato, DTRxTx)"
                " VALUES (201, 2, 'P', 1, 'cliente@esempio.it', 'Offerta', '2026-11-03', '2026-11-03'),"
                " (202, 2, 'F', 0, '06.123-45', 'Fax', '2026-11-02', '2026-11-02'),"
                " (203, 5, 'P', 1, 'cliente@esempio.it', 'Offerta vecchia', '2026-11-01', '2026-11-01');"
                "INSERT INTO MsgVirtualFolders (IDMsg, IDCartella) VALUES (201, 9), (201, 10), (203, 9);");
        SetCurrentUser(SharedMySQLClient(), 0, "Amministratore");
    }
    ~SearchOffice() override
    {
        m_window.reset();
        DisconnectDatabase(SharedMySQLClientSlot());
        CurrUserID = m_user;
        CurrUserHasPermRows = m_rows;
        CurrUserIsAdmin = m_admin;
    }

    TFrmSearchMsg& open(int folder = -1)
    {
        m_window = std::make_unique<TFrmSearchMsg>(&owner, folder, true, links);
        m_window->show();
        return *m_window;
    }
    // A search for `subject` in every folder, the trash and the virtual folders included.
    void findSubject(TFrmSearchMsg& w, const char* subject)
    {
        w.rbTutteCartelle->setChecked(true);
        w.edEscludiCestinati->setChecked(false);
        w.edVirtualFolders->setCurrentIndex(0);
        w.edMsgSubject->setText(QString::fromLatin1(subject));
        w.btTrova->click();
    }
    std::vector<std::pair<int, int>> rows(const TFrmSearchMsg& w) const
    {
        std::vector<std::pair<int, int>> out;
        for (const TArIDMsgEle& e : w.Result())
            out.emplace_back(e.ID, e.IDCartellaMsg);
        return out;
    }
    bool closedReported()
    {
        return orv::test::waitUntil([&] {
            QApplication::processEvents();
            return owner.closed.has_value();
        });
    }

    SearchOwner owner;
    TSrvConnection srv;
    TSearchOwnerLinks links{.MoveCopy = {}, .Server = [this] { return &srv; }, .ParentHwnd = {}, .LumaqActive = false,
                            .SendHooks = {}};
    orv::test::MessageBoxRecorder boxes;

private:
    AnsiString m_user;
    bool m_rows;
    bool m_admin;
    std::unique_ptr<TFrmSearchMsg> m_window;
};

using Rows = std::vector<std::pair<int, int>>;

TEST_F(SearchOffice, OpensEmptyAndPassesTheWindowCheck)
{
    TFrmSearchMsg& w = open(2);
    EXPECT_TRUE(orv::test::passesWindowCheck(
        w, {.allowedClashes = {{QStringLiteral("Collegati a Lu&maq"), QStringLiteral("&Messaggi da leggere")}},
            .firstFocus = QStringLiteral("edMsgFrom"),
            .defaultButton = QStringLiteral("btTrova")}));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Cerca messaggi"));
    EXPECT_EQ(w.rbCartellaCorrente->text(), QStringLiteral("nella cartella \"Posta\\In entrata\""));
    EXPECT_TRUE(w.rbTutteCartelle->isChecked());   // opened from the tool bar
    EXPECT_EQ(w.edTipoMessaggio->currentText(), QStringLiteral("e-mail"));
    EXPECT_EQ(w.edVirtualFolders->currentText(), QStringLiteral("includi cartelle virtuali"));
    EXPECT_EQ(w.grListMsg->RecordCount(), 0);
    EXPECT_FALSE(w.btApri->isEnabled());
    EXPECT_TRUE(w.btStampaListMsg->isEnabled());
    // Nothing asked: nothing found.
    w.edTipoMessaggio->setCurrentIndex(0);
    w.btTrova->click();
    EXPECT_EQ(w.grListMsg->RecordCount(), 0);
}

// Fields whose caption has no free letter are one Tab after a control the keyboard reaches by its
// letter, so that none is reached by the mouse alone.
TEST_F(SearchOffice, EveryFieldIsReachedFromALetter)
{
    TFrmSearchMsg& w = open();
    w.activateWindow();
    ASSERT_TRUE(orv::test::waitUntil([&] { return w.isActiveWindow() && QApplication::focusWidget(); }));
    const struct {
        Qt::Key letter;
        int tabs;
        QWidget* field;
        QCheckBox* opens = nullptr;   // the check box the letter ticks, which opens the field to Tab
    } cases[] = {
        {Qt::Key_D, 0, w.edMsgFrom},        {Qt::Key_D, 1, w.edMsgTo},           {Qt::Key_D, 2, w.edMsgCc},
        {Qt::Key_G, 0, w.edMsgSubject},     {Qt::Key_G, 1, w.edCercaTestoIn},    {Qt::Key_G, 2, w.edTesto},
        {Qt::Key_I, 0, w.edTipoMessaggio},  {Qt::Key_I, 1, w.edStatoMessaggio},  {Qt::Key_N, 0, w.edAccount},
        {Qt::Key_Z, 1, w.edDTCreatoDal, w.edDTCreato},                          {Qt::Key_R, 1, w.edDTRxTxDal, w.edDTRxTx},
    };
    for (const auto& c : cases) {
        w.edDTCreato->setChecked(false);
        w.edDTRxTx->setChecked(false);
        w.grListMsg->setFocus();
        QTest::keyClick(&w, c.letter, Qt::AltModifier);
        // A check box's letter clicks it a moment later, as a click shows.
        ASSERT_TRUE(orv::test::waitUntil([&] { return !c.opens || c.opens->isChecked(); }));
        for (int i = 0; i < c.tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(orv::test::waitUntil([&] { return QApplication::focusWidget() == c.field; }))
            << c.field->objectName().toStdString() << " got "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    }
}

// Alt with a letter is an accelerator, never text: a letter whose control is disabled for now
// ("Co&pia" before anything is found) or that no control has leaves the field as it was.
TEST_F(SearchOffice, AltLettersNeverTypeIntoTheField)
{
    TFrmSearchMsg& w = open();
    w.activateWindow();
    ASSERT_TRUE(orv::test::waitUntil([&] { return w.isActiveWindow() && QApplication::focusWidget(); }));
    ASSERT_FALSE(w.btCopia->isEnabled());
    for (int key = Qt::Key_A; key <= Qt::Key_Z; ++key) {
        w.edMsgFrom->clear();
        w.edMsgFrom->setFocus();
        ASSERT_TRUE(orv::test::waitUntil([&] { return QApplication::focusWidget() == w.edMsgFrom; }));
        QTest::keyClick(w.edMsgFrom, static_cast<Qt::Key>(key), Qt::AltModifier);
        EXPECT_TRUE(w.edMsgFrom->text().isEmpty())
            << "Alt+" << static_cast<char>('A' + key - Qt::Key_A) << " typed \"" << w.edMsgFrom->text().toStdString() << '"';
    }
    // The letter shown on "T&ipo di messaggio" takes the focus to the kind, from "Da" too.
    w.edMsgFrom->setFocus();
    QTest::keyClick(w.edMsgFrom, Qt::Key_I, Qt::AltModifier);
    EXPECT_TRUE(orv::test::waitUntil([&] { return QApplication::focusWidget() == w.edTipoMessaggio; }));
    EXPECT_TRUE(w.edMsgFrom->text().isEmpty());
}

TEST_F(SearchOffice, FaxNumberTypedAsDigitsFindsTheWrittenNumber)
{
    TFrmSearchMsg& w = open();
    w.edTipoMessaggio->setCurrentIndex(2);
    w.edTipoMessaggioChange(true);
    EXPECT_FALSE(w.edMsgCc->isEnabled());
    EXPECT_EQ(w.edCercaTestoIn->currentText(), QStringLiteral("Elenco allegati"));
    w.edMsgFrom->setText(QStringLiteral("0612345"));
    w.btTrova->click();
    EXPECT_EQ(rows(w), (Rows{{202, 0}}));
}

TEST_F(SearchOffice, VirtualRowsAreLabelledAndRefused)
{
    TFrmSearchMsg& w = open();
    findSubject(w, "Offerta");
    EXPECT_EQ(rows(w), (Rows{{201, 0}, {203, 0}, {201, 9}, {201, 10}, {203, 9}}));
    EXPECT_TRUE(w.btSposta->isEnabled());
    EXPECT_EQ(w.lbNomeCartella->text(), QStringLiteral("Posta\\In entrata"));
    w.grListMsg->GoToRow(3, 1);
    EXPECT_EQ(w.lbNomeCartella->text(), QStringLiteral("Ricerche (virtuale)"));
    EXPECT_FALSE(w.btSposta->isEnabled());
    EXPECT_FALSE(w.btCopia->isEnabled());
    EXPECT_FALSE(w.btElimina->isEnabled());
    EXPECT_TRUE(w.btVai->isEnabled());
}

TEST_F(SearchOffice, RestrictedUserDoesNotSeeDeniedMessages)
{
    db.exec("INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura, Creazione, Modifica, Eliminazione)"
            " VALUES (10, 1, 2, 'S', ' ', ' ', ' '), (11, 1, 9, 'S', ' ', ' ', ' ')");
    SetCurrentUser(SharedMySQLClient(), 1, "Rossi");
    TFrmSearchMsg& w = open();
    findSubject(w, "Offerta");
    // The trash and Altre have no row for him.
    EXPECT_EQ(rows(w), (Rows{{201, 0}, {201, 9}}));
}

TEST_F(SearchOffice, ShiftDeleteDeletesForGood)
{
    ASSERT_TRUE(connectPersistent(srv, sim));
    TFrmSearchMsg& w = open();
    findSubject(w, "Offerta");
    w.grListMsg->setFocus();
    boxes.answer(MsgBoxAnswer::IDYES);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier);
    QApplication::sendEvent(w.grListMsg, &key);
    ASSERT_GE(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text,
              "Confermare eliminazione del messaggio selezionato?\r\n(ATTENZIONE: ELIMINAZIONE DEFINITIVA)");
    const auto deletes = sim.requests("MSGDELETE");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].param(1), 201);
    EXPECT_EQ(deletes[0].param(4), 1);   // offset 28: for good
    EXPECT_TRUE(w.Changed());
}

TEST_F(SearchOffice, GoOnAVirtualRowOfATrashedMessageShowsTheTrash)
{
    TFrmSearchMsg& w = open();
    findSubject(w, "Offerta");
    w.grListMsg->GoToRow(5, 1);   // 203 through Ricerche
    w.btVai->click();
    ASSERT_TRUE(closedReported());
    EXPECT_EQ(owner.closed->MsgID, 203);
    EXPECT_EQ(owner.closed->FolderID, 5);
}

TEST_F(SearchOffice, CloseBoxAfterCopyPositionsButChiudiDoesNot)
{
    links.MoveCopy = [](orv::routing::TMoveMode, QWidget*, std::int32_t&, TBXVLStringGrid&, const TArIDMsg&) {
        return false;   // the dialog was cancelled
    };
    {
        TFrmSearchMsg& w = open();
        findSubject(w, "Offerta");
        w.btCopia->click();
        w.close();
        ASSERT_TRUE(closedReported());
        EXPECT_EQ(owner.closed->MsgID, 201);
        EXPECT_EQ(owner.closed->FolderID, 2);
        EXPECT_FALSE(owner.closed->Changed);
    }
    owner.closed.reset();
    TFrmSearchMsg& w = open();
    findSubject(w, "Offerta");
    w.btCopia->click();
    w.btChiudi->click();
    ASSERT_TRUE(closedReported());
    EXPECT_EQ(owner.closed->MsgID, 0);
    EXPECT_EQ(owner.closed->FolderID, 0);
}

} // namespace

// --- Behind another workstation's hold on the messages ---------------------------------------------

namespace {

// The messages locked as the program's long steps lock them, let go once the search has waited
// twice as long as a change waits in these tests (ShortLockWaits: 1 s).
ORV_TERMINAL_ROUTINE(HoldSearchedMessagesPastAChangesWait)
{
    orv::test::holdTablesUntilReleased(terminal, "LOCK TABLES Messaggi WRITE", std::chrono::seconds(2));
}

ORV_TERMINAL_ROUTINE(HoldSearchedMessagesUntilReleased)
{
    orv::test::holdTablesUntilReleased(terminal, "LOCK TABLES Messaggi WRITE");
}

} // namespace

// Held longer than a change waits, shorter than a read does: the search waits as a read and finds.
TEST_F(SearchOffice, ASearchBehindAHoldWaitsAsAReadAndFinds)
{
    const orv::test::ShortLockWaits shortWaits(std::chrono::seconds(1));
    SharedMySQLClientSlot() = orv::test::connectClient(db);   // with the short waits
    TFrmSearchMsg& w = open();
    orv::test::whileRowsHeld(db, "HoldSearchedMessagesPastAChangesWait", [&] { findSubject(w, "Offerta"); });
    EXPECT_EQ(boxes.textsUtf8(), std::vector<std::string>{});
    EXPECT_EQ(rows(w), (Rows{{201, 0}, {203, 0}, {201, 9}, {201, 10}, {203, 9}}));
    EXPECT_EQ(w.grListMsg->RecordCount(), 5);
}

// Held past the read's wait: told once, as a search that could not read; the result list of the
// search before is gone with its count, so the list never counts rows it does not hold.
TEST_F(SearchOffice, ASearchHeldPastAReadsWaitIsToldAsAReadAndCountsNoRows)
{
    const orv::test::ShortLockWaits shortWaits(std::chrono::seconds(1), std::chrono::seconds(2));
    SharedMySQLClientSlot() = orv::test::connectClient(db);
    TFrmSearchMsg& w = open();
    findSubject(w, "Offerta");
    ASSERT_EQ(w.grListMsg->RecordCount(), 5);
    orv::test::whileRowsHeld(db, "HoldSearchedMessagesUntilReleased", [&] { findSubject(w, "Offerta vecchia"); });
    ASSERT_EQ(boxes.count(), 1u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(boxes.lastText(), SearchReadRefused);
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    EXPECT_EQ(rows(w), Rows{});
    EXPECT_EQ(w.grListMsg->RecordCount(), 0);
    EXPECT_FALSE(w.btApri->isEnabled());
    boxes.clear();
    findSubject(w, "Offerta vecchia");
    EXPECT_EQ(rows(w), (Rows{{203, 0}, {203, 9}}));
    EXPECT_EQ(w.grListMsg->RecordCount(), 2);
}
