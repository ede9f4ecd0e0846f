/*
 * Drives the administration dialogs through key presses, clicks and direct calls to panel
 * handlers, then compares what each dialog returns, which message boxes came up and what the
 * tables hold. The tests share the fixture's conn, db and boxes, and the answer to a question has
 * to be queued on boxes before the action that raises it. A dialog opened by a service blocks its
 * caller, so the code that drives it is handed to whenModal beforehand. Template edits live in the
 * panels until OK writes them, which is why the template tests compare panel contents and stored
 * rows separately.
 */
#include "AdminWindowsFixture.h"
#include "TemplateFixtures.h"

#include "BXVLStringGrid.h"
#include "EMailTemplates.h"
#include "FormDlAbout.h"
#include "FormDlFaxPrefissoCentr.h"
#include "FormDlMailClientDefault.h"
#include "FormDlOptions.h"
#include "FormDlScegliAnnoStart.h"
#include "FormDlSendHardNotification.h"
#include "FormEdGlobalTemplates.h"
#include "HeldRows.h"
#include "MainDialogServices.h"
#include "TemplateListPanel.h"
#include "TextQt.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace {

using orv::test::child;
using orv::test::fill;
using orv::test::whenModal;

// Keeps the list's order from top to bottom, so comparing the result checks positions as well as
// texts.
QStringList listed(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// --- Switchboard prefixes ------------------------------------------------------------------------

TEST_F(AdminWindows, PrefixDialogAddsRemovesAndMoves)
{
    TFrmDlFaxPrefissoCentr dialog(nullptr, {"0", "vuoto"});
    EXPECT_TRUE(orv::test::passesWindowCheck(dialog, {.defaultButton = QStringLiteral("btAggiungi")}));
    dialog.show();
    EXPECT_EQ(dialog.ListBoxPrefissi->currentRow(), 0);

    // The blanks must be dropped on adding: the list is later expected to hold "02", not " 02 ".
    fill(dialog.edPrefisso, QStringLiteral(" 02 "));
    QTest::keyClick(dialog.edPrefisso, Qt::Key_Return);   // Enter adds
    fill(dialog.edPrefisso, QStringLiteral("0"));
    QTest::keyClick(dialog.edPrefisso, Qt::Key_Return);   // already listed
    EXPECT_EQ(listed(dialog.ListBoxPrefissi), (QStringList{QStringLiteral("0"), QStringLiteral("vuoto"),
                                                           QStringLiteral("02")}));
    // The refused "0" neither moves the selection to its existing row nor leaves its text in the
    // field: row 2 is still the "02" added before it. The dialog being visible shows that Return
    // in this field adds a prefix and does not confirm.
    EXPECT_EQ(dialog.ListBoxPrefissi->currentRow(), 2);
    EXPECT_TRUE(dialog.edPrefisso->text().isEmpty());
    EXPECT_TRUE(dialog.isVisible());

    // With row 2 of three current, Down has nowhere to go. Up then swaps rows 1 and 2, turning 0,
    // vuoto, 02 into 0, 02, vuoto, and the selection follows the moved entry to row 1.
    QTest::mouseClick(dialog.btGiu, Qt::LeftButton);   // last: stays
    QTest::mouseClick(dialog.btSu, Qt::LeftButton);
    EXPECT_EQ(listed(dialog.ListBoxPrefissi), (QStringList{QStringLiteral("0"), QStringLiteral("02"),
                                                           QStringLiteral("vuoto")}));
    EXPECT_EQ(dialog.ListBoxPrefissi->currentRow(), 1);

    // Row 2 now holds "vuoto", so its removal leaves 0 and 02, the two prefixes the accepted
    // dialog has to return in that order.
    dialog.ListBoxPrefissi->setCurrentRow(2);
    QTest::mouseClick(dialog.btRimuovi, Qt::LeftButton);   // the last: the new last is selected
    EXPECT_EQ(dialog.ListBoxPrefissi->currentRow(), 1);
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Prefissi(), (std::vector<AnsiString>{"0", "02"}));
}

TEST_F(AdminWindows, PrefixDialogRefusesCharactersTheTableCannotHold)
{
    TFrmDlFaxPrefissoCentr dialog(nullptr, {});
    dialog.show();
    // The refusal comes when the prefix is added, not at OK: one error box, and the list stays
    // empty.
    fill(dialog.edPrefisso, QStringLiteral("0\u0416"));
    QTest::mouseClick(dialog.btAggiungi, Qt::LeftButton);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_EQ(dialog.ListBoxPrefissi->count(), 0);
}

// --- Global templates ----------------------------------------------------------------------------

class GlobalTemplates : public AdminWindows {
protected:
    // Stores one new-message, two reply and one forward template for account 0. This has to
    // precede the dialog, whose panels are already filled when its constructor returns. Breve must
    // stay ahead of Lunga, because deleteFirstReply relies on Breve being the one removed.
    GlobalTemplates()
    {
        SalvaEMailTemplates(conn.get(), 0, TemplateNewMsg, {makeTemplate("Cortese")});
        SalvaEMailTemplates(conn.get(), 0, TemplateReply, {makeTemplate("Breve"), makeTemplate("Lunga")});
        SalvaEMailTemplates(conn.get(), 0, TemplateForward, {makeTemplate("Inoltro")});
    }

    // Joins the row keys rather than the names, so a row deleted and inserted again under a new
    // key would show up as a difference even if its contents were the same.
    std::string ids() { return db.scalar("SELECT GROUP_CONCAT(ID_AUTO ORDER BY ID_AUTO) FROM EMailTemplates"); }

    // Deletes the first reply template through its panel.
    void deleteFirstReply(TFrmEdGlobalTemplates& dialog)
    {
        // Page 1 holds the replies. The Yes is for the panel's own deletion question, and the
        // deletion stays in the panel: the tests find the stored rows changed only after a
        // successful OK.
        dialog.pcTemplates->setCurrentIndex(1);
        boxes.answer(MsgBoxAnswer::IDYES);
        dialog.pnTemplateRisposta->btEliminaClick();
        ASSERT_TRUE(dialog.pnTemplateRisposta->Changed());
        // Forgets the deletion question, so that callers count only the boxes raised by what they
        // do next. A failed ASSERT above leaves just this helper; the calling test would carry on.
        boxes.clear();
    }
};

TEST_F(GlobalTemplates, OnlyTheChangedKindsAreSaved)
{
    TFrmEdGlobalTemplates dialog(nullptr, conn.get());
    EXPECT_TRUE(orv::test::passesWindowCheck(dialog, {.firstFocus = QStringLiteral("qt_tabwidget_tabbar")}));
    EXPECT_EQ(dialog.pcTemplates->currentIndex(), 0);
    EXPECT_EQ(templateNames(dialog.pnTemplateRisposta->Templates()), (std::vector<AnsiString>{"Breve", "Lunga"}));
    dialog.show();
    deleteFirstReply(dialog);
    // Taken before OK and limited to the kinds that were not edited. Equal keys afterwards mean
    // those rows were not replaced, which comparing names would not reveal.
    const std::string newAndForward =
        db.scalar("SELECT GROUP_CONCAT(ID_AUTO ORDER BY ID_AUTO) FROM EMailTemplates WHERE Tipo <> 'R'");
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(ID_AUTO ORDER BY ID_AUTO) FROM EMailTemplates WHERE Tipo <> 'R'"),
              newAndForward);
    // Reads the replies back from the database, since the panel would show Lunga alone even if
    // nothing had been saved.
    TArEMailTemplate replies;
    LeggiEMailTemplates(conn.get(), 0, TemplateReply, replies);
    EXPECT_EQ(templateNames(replies), (std::vector<AnsiString>{"Lunga"}));
}

TEST_F(GlobalTemplates, CancelWithChangesAsks)
{
    TFrmEdGlobalTemplates dialog(nullptr, conn.get());
    dialog.show();
    deleteFirstReply(dialog);
    // Taken after the deletion in the panel, so the final comparison covers what the two attempts
    // to leave do to the table.
    const std::string before = ids();
    boxes.answer(MsgBoxAnswer::IDNO);
    QTest::mouseClick(dialog.btAnnulla, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Annullare le modifiche?");
    EXPECT_TRUE(dialog.isVisible());
    // The No above kept the window open with its changes, so leaving again needs a new answer,
    // queued before Escape is pressed.
    boxes.answer(MsgBoxAnswer::IDYES);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(ids(), before);
}

TEST_F(GlobalTemplates, ASaveFailureIsShownAndTheWindowStaysOpenWithTheChanges)
{
    TFrmEdGlobalTemplates dialog(nullptr, conn.get());
    dialog.show();
    deleteFirstReply(dialog);
    // The panels are already loaded, so the missing table can only upset the save. The server's
    // error names the table, and the test looks for that name in the box. The database belongs to
    // this one test, so nothing has to be restored.
    db.exec("DROP TABLE EMailTemplates");
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_NE(boxes.lastText().find("EMailTemplates"), AnsiString::npos);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(templateNames(dialog.pnTemplateRisposta->Templates()), (std::vector<AnsiString>{"Lunga"}));
}

// Locks only the reply rows of account 0. The new-message rows stay free, so the refusal in the
// test below can come only from the reply kind.
ORV_TERMINAL_ROUTINE(HoldGlobalReplyTemplates)
{
    orv::test::holdRowsUntilReleased(terminal, "EMailTemplates", "ID_AUTO", "IDAccount = 0 AND Tipo = 'R'");
}

// Another workstation holds the reply templates longer than this one waits, while OK saves the new
// message and reply kinds: neither is saved, the refusal is told with the global handler's words,
// and the window stays open with both changes; once the rows are free OK saves them all.
TEST_F(GlobalTemplates, AKindHeldElsewhereSavesNoKindAndKeepsTheChanges)
{
    // The accounts' own templates, as an office has them: the server reaches each kind through its
    // index, so a kind held elsewhere holds up that kind only.
    db.exec("INSERT INTO EMailTemplates (IDAccount, Tipo, Nome) SELECT seq, 'N', 'Proprio' FROM seq_1_to_300");
    (void)db.column("ANALYZE TABLE EMailTemplates");
    // Shortens InnoDB's row lock wait to one second on the dialog's own connection, so the blocked
    // save gives up while the other terminal still holds the rows. It has to be set before OK is
    // clicked.
    BXMySQLQuery(conn.get(), "SET SESSION innodb_lock_wait_timeout = 1");
    TFrmEdGlobalTemplates dialog(nullptr, conn.get());
    dialog.show();
    boxes.answer(MsgBoxAnswer::IDYES);
    dialog.pnTemplateNewMsg->btEliminaClick();
    ASSERT_TRUE(dialog.pnTemplateNewMsg->Changed());
    deleteFirstReply(dialog);
    // Leaves out the 300 rows added above for other accounts; the string holds just the keys of
    // the four global templates.
    const auto globalIds = [&] {
        return db.scalar("SELECT GROUP_CONCAT(ID_AUTO ORDER BY ID_AUTO) FROM EMailTemplates WHERE IDAccount = 0");
    };
    const std::string before = globalIds();

    // The click runs inside the callback because the rows are locked only for that time. Once this
    // call returns they are free, and the second click on OK can succeed.
    orv::test::whileRowsHeld(db, "HoldGlobalReplyTemplates", [&] { QTest::mouseClick(dialog.btOK, Qt::LeftButton); });
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_EQ(boxes.lastText(), ModificaNonFatta);
    EXPECT_TRUE(dialog.isVisible());
    // All four keys are still there, Cortese's included, although its own kind was not locked: the
    // kinds are saved together or not at all.
    EXPECT_EQ(globalIds(), before);
    EXPECT_TRUE(dialog.pnTemplateNewMsg->Templates().empty());
    EXPECT_EQ(templateNames(dialog.pnTemplateRisposta->Templates()), (std::vector<AnsiString>{"Lunga"}));

    // Nothing is edited again before this click, so the save works from the changes the panels
    // kept after the refusal.
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(Nome ORDER BY Tipo, ID_AUTO) FROM EMailTemplates WHERE IDAccount = 0"),
              "Inoltro,Lunga");
}

// --- Small dialogs -------------------------------------------------------------------------------

TEST_F(AdminWindows, AboutShowsTheVersion)
{
    TFrmDlAbout about(nullptr);
    EXPECT_TRUE(orv::test::passesWindowCheck(about, {.defaultButton = QStringLiteral("btChiudi")}));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Informazioni su Orvanto"));
    EXPECT_EQ(child<QLabel>(about, "lbVersione")->text(), QStringLiteral("Versione: 1.8.3 D"));
}

TEST_F(AdminWindows, MailClientQuestionGivesItsAnswerAndCheckbox)
{
    {
        // The window check uses a dialog of its own, destroyed at the end of this block, so that
        // only the service's dialog exists when the callbacks below run.
        TFrmDlMailClientDefault dialog(nullptr);
        EXPECT_TRUE(orv::test::passesWindowCheck(dialog, {.firstFocus = QStringLiteral("btSi"),
                                                          .defaultButton = QStringLiteral("btSi")}));
    }
    TMailClientQuestionService service;
    // Registered before the question is asked, because AskMailClientDefault returns only after
    // something has closed the dialog.
    whenModal<TFrmDlMailClientDefault>([](TFrmDlMailClientDefault& d) {
        d.edNoRepeatQuestion->setChecked(true);
        QTest::mouseClick(d.btNo, Qt::LeftButton);
    });
    auto answer = service.AskMailClientDefault(nullptr);
    EXPECT_FALSE(answer.Register);
    EXPECT_TRUE(answer.NoRepeat);
    // Return goes through the default button, which is Yes. The unticked result also shows that
    // the tick from the first question is not carried over to the next dialog.
    whenModal<TFrmDlMailClientDefault>([](TFrmDlMailClientDefault& d) { QTest::keyClick(&d, Qt::Key_Return); });
    answer = service.AskMailClientDefault(nullptr);
    EXPECT_TRUE(answer.Register);
    EXPECT_FALSE(answer.NoRepeat);
}

TEST_F(AdminWindows, TheRegisteredProviderOpensTheOptions)
{
    // A false result alone would also fit a service that opened nothing; the flag set in the
    // callback proves that the dialog came up and was cancelled.
    TOptionsDialogService service;
    bool shown = false;
    whenModal<TFrmDlOptions>([&shown](TFrmDlOptions& options) {
        shown = true;
        QTest::mouseClick(options.btAnnulla, Qt::LeftButton);
    });
    EXPECT_FALSE(service.ShowOptionsDialog(nullptr));
    EXPECT_TRUE(shown);
}

TEST_F(AdminWindows, ReadReceiptNeedsTheReadersName)
{
    TFrmDlSendHardNotification dialog(nullptr);
    EXPECT_TRUE(orv::test::passesWindowCheck(dialog));
    dialog.show();
    fill(dialog.edNomeLettoDa, QStringLiteral("   "));
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "E' necessario indicare il nome di chi ha letto l'e-mail.");
    EXPECT_TRUE(dialog.isVisible());
    fill(dialog.edNomeLettoDa, QStringLiteral("\u041c\u0430\u0440\u0438\u044f"));
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    // The count includes the box for the blank name, so this second name raised exactly one more.
    // The accented name that follows is accepted, with its outer blanks removed.
    EXPECT_EQ(boxes.count(), 2u);
    EXPECT_TRUE(dialog.isVisible());
    fill(dialog.edNomeLettoDa, QStringLiteral(" Niccolò Rossi "));
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.NomeLettoDa(), "Niccolò Rossi");
}

// One row of the year table. Future years are given as an offset, so the cases stay valid as time
// passes. In refused rows year is not read.
struct YearCase {
    const char* name;
    QString typed;
    int nextYearOffset;   // added to the server's year when set (typed is then ignored)
    std::vector<MsgBoxAnswer> answers;
    const char* message;  // the last box; nullptr for none
    bool accepted;
    int year;             // when accepted; -1: the server's year plus the offset
};
class StartYearDialog : public AdminWindows, public ::testing::WithParamInterface<YearCase> {};

TEST_P(StartYearDialog, ChecksTheYear)
{
    const YearCase& c = GetParam();
    // Asks the database server rather than the local clock, so a machine whose date differs does
    // not upset the future-year cases.
    const int serverYear = std::stoi(db.scalar("SELECT YEAR(NOW())"));
    TFrmDlScegliAnnoStart dialog(nullptr, conn.get());
    EXPECT_TRUE(orv::test::passesWindowCheck(dialog));
    dialog.show();
    // If the server's year were 2030, an offset of 1 would type "2031"; an offset of 0 types the
    // row's own text.
    fill(dialog.edAnnoStart, c.nextYearOffset ? QString::number(serverYear + c.nextYearOffset) : c.typed);
    for (MsgBoxAnswer a : c.answers)
        boxes.answer(a);
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    if (c.message) {
        EXPECT_EQ(boxes.lastText(), c.message);
    } else {
        EXPECT_EQ(boxes.count(), 0u);
    }
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    if (c.accepted) {
        // Zero is a real result, given by the empty field, so only a negative year can stand for
        // "compute it from the server's year".
        EXPECT_EQ(dialog.Anno(), c.year >= 0 ? c.year : serverYear + c.nextYearOffset);
    } else {
        // After a refusal the focus must be on the year field, ready for a correction.
        EXPECT_EQ(dialog.focusWidget(), dialog.edAnnoStart);
    }
}

// 1999 and 2000 sit on either side of the lowest accepted year. The two next-year rows raise the
// same question and differ only in the answer, which decides whether the dialog closes.
INSTANTIATE_TEST_SUITE_P(Options, StartYearDialog, ::testing::Values(
    YearCase{"empty_is_all", {}, 0, {}, nullptr, true, 0},
    YearCase{"y1999", QStringLiteral("1999"), 0, {}, "Anno non valido", false, 0},
    YearCase{"y2000", QStringLiteral("2000"), 0, {}, nullptr, true, 2000},
    YearCase{"letters", QStringLiteral("20x0"), 0, {}, "Anno non valido", false, 0},
    YearCase{"next_year_confirmed", {}, 1, {MsgBoxAnswer::IDYES},
             "Anno posteriore all'anno corrente: proseguire comunque?", true, -1},
    YearCase{"next_year_refused", {}, 1, {MsgBoxAnswer::IDNO},
             "Anno posteriore all'anno corrente: proseguire comunque?", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
