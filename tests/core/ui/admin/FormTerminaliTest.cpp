/*
 * Tests the editing of the terminal list from three sides: the dialog for one row, the window with
 * the grid, and the menu entry that fetches the list from a simulated server and sends it back. A
 * terminal's code and description live in a packed list, while its spooler computer lives in the
 * table CodTermSpooler, keyed by the code. Edits stay in the window until ConfirmChanges, which
 * asks, rewrites the table and renews ListText. Modal windows are driven by handlers that must be
 * registered before the action that opens them, and box answers are queued in the order they will
 * be used.
 */
#include "ServerFixture.h"
#include "TerminalFixtures.h"

#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "FormEdTerminali.h"
#include "FormTerminali.h"
#include "MessageBoxRecorder.h"
#include "ServerConnection.h"
#include "TextQt.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

using orv::test::MessageBoxRecorder;
using orv::test::child;
using orv::test::fill;
using orv::test::whenModal;

// Column first, then row. Row 0 holds the titles, so the first terminal is in row 1, and the data
// columns start at 1 with the code.
QString cell(TBXVLStringGrid* grid, int col, int row)
{
    return grid->Cells(col, row);
}

// --- Row editor ---------------------------------------------------------------------------------------

struct EditorCase {
    // Becomes the test's name suffix, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    orv::terminals::TEditMode mode;
    // Position of the row to edit, or -1 for an insertion.
    int index;
    QString code;        // typed
    QString descr;
    QString computer;
    const char* refusal;     // the first line of the message; nullptr = stored
    // An object name, looked up among the editor's children; nullptr when the case is stored.
    const char* focusField;  // where the refusal puts the focus
    // The code expected in the list afterwards; not looked at when the case is refused.
    const char* storedCode;
};

// One body serves accepted and refused input; a non-null refusal selects which half of the
// expectations applies.
class EditorRules : public ::testing::TestWithParam<EditorCase> {};

TEST_P(EditorRules, OkChecksThenStores)
{
    const EditorCase& c = GetParam();
    MessageBoxRecorder boxes;
    TArTerminali list = makeTerminalList({{"PC000001", "Segreteria"}, {"PC000002", "Direzione"}});
    // Runs parallel to the terminal list: entry i is the computer of terminal i, so both must keep
    // the same length.
    TArComputerSpooler spoolers{"PC-SEGR", ""};
    // A copy, because the editor takes the index by reference and sets it to the stored row; the
    // parameter itself is const.
    int index = c.index;
    TFrmEdTerminali editor(nullptr, c.mode, spoolers, list, index);
    editor.show();
    fill(editor.edCodice, c.code);
    fill(editor.edDescr, c.descr);
    fill(editor.edComputerSpooler, c.computer);
    QTest::mouseClick(child<QPushButton>(editor, "btOK"), Qt::LeftButton);

    if (c.refusal) {
        ASSERT_EQ(boxes.count(), 1u);
        // Compares the beginning only, as long as the expected text, so further lines of the
        // message do not matter.
        EXPECT_EQ(boxes.lastText().substr(0, std::string_view(c.refusal).size()), AnsiString(c.refusal));
        EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
        EXPECT_EQ(editor.focusWidget(), child<QLineEdit>(editor, c.focusField));
        EXPECT_NE(editor.result(), QDialog::Accepted);
        // A refusal leaves the list at its two original rows and the dialog open for correction.
        EXPECT_EQ(list.size(), 2u);
        return;
    }
    // The streamed text is evaluated only if the expectation fails, so front() is not called on an
    // empty recording.
    EXPECT_EQ(boxes.count(), 0u) << boxes.textsUtf8().front();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    ASSERT_EQ(list.size(), spoolers.size());
    // For an insertion the index went in as -1, so this shows that the editor reported where it
    // put the new row.
    ASSERT_GE(index, 0);
    const auto at = static_cast<std::size_t>(index);
    EXPECT_EQ(list[at].codice(), c.storedCode);
    // Both texts are stored trimmed and converted to Windows-1252: " Magazzino " is kept as
    // "Magazzino".
    EXPECT_EQ(list[at].descrizione(), orv::text::toWin1252(c.descr.trimmed()));
    EXPECT_EQ(spoolers[at], orv::text::toWin1252(c.computer.trimmed()));
}

// The cases come in near pairs. "edit_in_place" keeps the code PC000002 of its own row, so the
// duplicate check must leave out the row being edited, while "pc000001" collides with another row
// once it is upper-cased. A description of three blanks is empty after trimming. The "è" exists in
// Windows-1252 and is accepted; "Ł", "ź" and the Chinese character do not, and are refused instead
// of being replaced.
INSTANTIATE_TEST_SUITE_P(
    Rows, EditorRules,
    ::testing::Values(
        EditorCase{"lower_case_stored_upper", orv::terminals::TEditMode::Insert, -1, QStringLiteral("pc00000a"),
                   QStringLiteral(" Magazzino "), QStringLiteral(" PC-MAG "), nullptr, nullptr, "PC00000A"},
        EditorCase{"edit_in_place", orv::terminals::TEditMode::Edit, 1, QStringLiteral("PC000002"), QStringLiteral("Direzione è"),
                   QString(), nullptr, nullptr, "PC000002"},
        EditorCase{"seven_characters", orv::terminals::TEditMode::Insert, -1, QStringLiteral("PC00003"), QStringLiteral("Sette"),
                   QString(), "Codice non valido.", "edCodice", ""},
        EditorCase{"duplicate_other_case", orv::terminals::TEditMode::Insert, -1, QStringLiteral("pc000001"),
                   QStringLiteral("Doppio"), QString(), "Codice già utilizzato.", "edCodice", ""},
        EditorCase{"empty_description", orv::terminals::TEditMode::Insert, -1, QStringLiteral("PC000003"), QStringLiteral("   "),
                   QString(), "La descrizione è un campo obbligatorio.", "edDescr", ""},
        EditorCase{"description_outside_win1252", orv::terminals::TEditMode::Insert, -1, QStringLiteral("PC000003"),
                   QStringLiteral("Filiale Łódź"), QString(), "La descrizione contiene caratteri non consentiti",
                   "edDescr", ""},
        EditorCase{"computer_outside_win1252", orv::terminals::TEditMode::Insert, -1, QStringLiteral("PC000003"),
                   QStringLiteral("Filiale"), QStringLiteral("PC-\u4E2D"),
                   "Il nome del computer spooler contiene caratteri non consentiti", "edComputerSpooler", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorFields, CodeIsUpperCasedAsTypedAndCapped)
{
    TArTerminali list;
    TArComputerSpooler spoolers;
    int index = -1;
    TFrmEdTerminali editor(nullptr, orv::terminals::TEditMode::Insert, spoolers, list, index);
    // Ten keys are typed and the field stops at eight, the one length that OK accepts.
    QTest::keyClicks(editor.edCodice, QStringLiteral("abcdefghij"));
    EXPECT_EQ(editor.edCodice->text(), QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(editor.edDescr->maxLength(), 50);
    EXPECT_EQ(editor.edComputerSpooler->maxLength(), 50);
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Terminali: inserimento"));
}

TEST(EditorFields, AssignWritesThisTerminalsCodeAndMovesOn)
{
    MessageBoxRecorder boxes;
    // TerminalCode is a global, so its value is kept and put back straight after the click, ahead
    // of the checks. The button has already copied the code by then.
    const AnsiString saved = TerminalCode;
    TerminalCode = "3F9A2C7B";
    TArTerminali list = makeTerminalList({{"PC000001", "Segreteria"}});
    TArComputerSpooler spoolers{""};
    int index = 0;
    TFrmEdTerminali editor(nullptr, orv::terminals::TEditMode::Edit, spoolers, list, index);
    editor.show();
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Terminali: modifica"));
    QTest::mouseClick(child<QPushButton>(editor, "btAssegnaCodice"), Qt::LeftButton);
    TerminalCode = saved;
    EXPECT_EQ(editor.edCodice->text(), QStringLiteral("3F9A2C7B"));
    EXPECT_EQ(editor.focusWidget(), editor.edDescr);

    // The code counts as changed: cancelling asks, and No keeps the dialog open.
    boxes.answer(MsgBoxAnswer::IDNO);
    // The title and texts were not typed into, so the question can come only from the code that
    // the button replaced.
    editor.reject();
    EXPECT_EQ(boxes.lastText(), "Annullare le modifiche?");
    EXPECT_TRUE(editor.isVisible());
    // The refused cancel has lost nothing: OK still stores the assigned code over PC000001.
    QTest::mouseClick(editor.btOK, Qt::LeftButton);
    EXPECT_EQ(list[0].codice(), "3F9A2C7B");
}

// --- Terminals window ------------------------------------------------------------------------------------

class TerminalsWindow : public SpoolerTable {
protected:
    MessageBoxRecorder boxes;
    // The packed form the window's constructor expects; the tests also compare ListText with it to
    // see whether the list has changed.
    const AnsiString threeTerminals =
        PackTerminalList(makeTerminalList({{"PC000001", "Segreteria"}, {"PC000002", "Direzione"}, {"PC000003", "Magazzino"}}));
};

TEST_F(TerminalsWindow, ShowsEveryTerminalWithItsSpoolerComputer)
{
    db.exec("INSERT INTO CodTermSpooler (CodTerminale, ComputerSpooler) VALUES ('PC000002', 'PC-DIREZIONE')");
    TFrmTerminali form(nullptr, threeTerminals, conn.get());
    auto* grid = child<TBXVLStringGrid>(form, "grTerm");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Terminali"));
    EXPECT_EQ(cell(grid, 1, 0), QStringLiteral("Codice"));
    EXPECT_EQ(cell(grid, 2, 0), QStringLiteral("Descrizione"));
    EXPECT_EQ(cell(grid, 3, 0), QStringLiteral("Nome computer spooler"));
    EXPECT_EQ(grid->RecordCount(), 3);
    EXPECT_EQ(cell(grid, 1, 2), QStringLiteral("PC000002"));
    EXPECT_EQ(cell(grid, 2, 2), QStringLiteral("Direzione"));
    EXPECT_EQ(cell(grid, 3, 2), QStringLiteral("PC-DIREZIONE"));
    // PC000001 has no row in the spooler table, which shows as an empty cell and not as an error.
    EXPECT_EQ(cell(grid, 3, 1), QString());
    EXPECT_TRUE(form.btVaria->isEnabled());
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(TerminalsWindow, InvalidListIsEmptiedWithAMessage)
{
    // The length is passed because the text contains a zero byte, where a plain C string would
    // end.
    TFrmTerminali form(nullptr, AnsiString("\x05\x00", 2), conn.get());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Lista dei terminali non valida: verrà ora svuotata.");
    EXPECT_EQ(form.grTerm->RecordCount(), 0);
    EXPECT_FALSE(form.btVaria->isEnabled());
    EXPECT_FALSE(form.btElimina->isEnabled());
    EXPECT_TRUE(form.ConfirmChanges());
    // The unreadable text is not handed on: after the confirmation the list is the empty string.
    EXPECT_EQ(form.ListText(), AnsiString());
}

TEST_F(TerminalsWindow, OkWithoutChangesWritesNothing)
{
    // A row for a code that is not in the terminal list. It survives here because nothing was
    // changed and so the table is not rewritten.
    db.exec("INSERT INTO CodTermSpooler (CodTerminale, ComputerSpooler) VALUES ('ALTRO001', 'ORFANO')");
    TFrmTerminali form(nullptr, threeTerminals, conn.get());
    EXPECT_TRUE(form.ConfirmChanges());
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(form.ListText(), threeTerminals);
    EXPECT_EQ(spoolerRows(), (SpoolerRows{"ALTRO001=ORFANO"}));
}

TEST_F(TerminalsWindow, DeleteAsksThenConfirmRewritesListAndSpoolers)
{
    db.exec("INSERT INTO CodTermSpooler (CodTerminale, ComputerSpooler) VALUES ('PC000001', 'PC-SEGR'), "
            "('PC000002', 'PC-DIREZIONE'), ('ALTRO001', 'ORFANO')");
    TFrmTerminali form(nullptr, threeTerminals, conn.get());
    form.show();
    form.grTerm->GoToRow(2, 0);
    // Used in order: the first Yes is for the deletion, the second for the confirmation on OK.
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    QTest::mouseClick(form.btElimina, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Confermare eliminazione del terminale \"Direzione\"?");
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::YesNo);
    EXPECT_EQ(form.grTerm->RecordCount(), 2);
    // The rows below move up, so PC000003 is now in row 2.
    EXPECT_EQ(cell(form.grTerm, 1, 2), QStringLiteral("PC000003"));

    QTest::mouseClick(form.btOK, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Confermare le modifiche?");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.ListText(), PackTerminalList(makeTerminalList({{"PC000001", "Segreteria"}, {"PC000003", "Magazzino"}})));
    // Confirming rewrites the whole table from the grid. PC000002 goes with its terminal, the row
    // of the unknown code ALTRO001 goes too, and PC000003 gets no row as it has no computer.
    EXPECT_EQ(spoolerRows(), (SpoolerRows{"PC000001=PC-SEGR"}));
}

TEST_F(TerminalsWindow, NewRowThroughTheEditorBecomesCurrent)
{
    TFrmTerminali form(nullptr, threeTerminals, conn.get());
    form.show();
    // Registered before the click, because the click returns only after the editor has closed; the
    // checks below rely on that.
    whenModal<TFrmEdTerminali>([](TFrmEdTerminali& editor) {
        fill(editor.edCodice, QStringLiteral("pc000004"));
        fill(editor.edDescr, QStringLiteral("Sala riunioni"));
        fill(editor.edComputerSpooler, QStringLiteral("PC-SALA"));
        QTest::mouseClick(editor.btOK, Qt::LeftButton);
    });
    QTest::mouseClick(form.btNuovo, Qt::LeftButton);
    EXPECT_EQ(form.grTerm->RecordCount(), 4);
    // The new terminal is appended as the fourth row and the selection moves to it.
    EXPECT_EQ(form.grTerm->Row(), 4);
    EXPECT_EQ(cell(form.grTerm, 1, 4), QStringLiteral("PC000004"));
    EXPECT_EQ(cell(form.grTerm, 3, 4), QStringLiteral("PC-SALA"));

    // Cancelling now asks; No keeps the window open.
    boxes.answer(MsgBoxAnswer::IDNO);
    QTest::mouseClick(form.btAnnulla, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Annullare le modifiche?");
    EXPECT_TRUE(form.isVisible());
}

TEST_F(TerminalsWindow, EnterOnARowEditsThatRow)
{
    db.exec("INSERT INTO CodTermSpooler (CodTerminale, ComputerSpooler) VALUES ('PC000003', 'PC-MAG')");
    TFrmTerminali form(nullptr, threeTerminals, conn.get());
    form.show();
    form.grTerm->GoToRow(3, 0);
    // Filled inside the handler while the editor exists, and compared once it is gone.
    QStringList seen;
    whenModal<TFrmEdTerminali>([&seen](TFrmEdTerminali& editor) {
        seen << editor.windowTitle() << editor.edCodice->text() << editor.edDescr->text()
             << editor.edComputerSpooler->text();
        // Emptying the computer is a valid edit, since that field is optional.
        fill(editor.edComputerSpooler, QString());
        QTest::mouseClick(editor.btOK, Qt::LeftButton);
    });
    QTest::keyClick(form.grTerm, Qt::Key_Return);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Terminali: modifica"), QStringLiteral("PC000003"),
                                 QStringLiteral("Magazzino"), QStringLiteral("PC-MAG")}));
    EXPECT_EQ(cell(form.grTerm, 3, 3), QString());

    // The cleared spooler computer loses its row on confirmation.
    boxes.answer(MsgBoxAnswer::IDYES);
    EXPECT_TRUE(form.ConfirmChanges());
    EXPECT_EQ(spoolerRows(), SpoolerRows{});
}

TEST_F(TerminalsWindow, DatabaseFailureKeepsTheWindowOpenAndTheOldRows)
{
    db.exec("INSERT INTO CodTermSpooler (CodTerminale, ComputerSpooler) VALUES ('PC000001', 'PC-SEGR')");
    // The trigger is created after the row has been inserted, so the old row is in place but the
    // same computer can no longer be written. Rewriting the table must insert PC-SEGR again, and
    // that insert fails.
    db.exec("CREATE TRIGGER RifiutaGuasto BEFORE INSERT ON CodTermSpooler FOR EACH ROW "
            "BEGIN IF NEW.ComputerSpooler = 'PC-SEGR' THEN "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'computer rifiutato'; END IF; END");
    TFrmTerminali form(nullptr, threeTerminals, conn.get());
    form.show();
    form.grTerm->GoToRow(3, 0);
    boxes.answer({MsgBoxAnswer::IDYES, MsgBoxAnswer::IDYES});
    form.btEliminaClick();
    // The second Yes is used here. The database error is passed on to the caller and is not turned
    // into a return value of false.
    EXPECT_THROW((void)form.ConfirmChanges(), EMySqlError);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.ListText(), threeTerminals);
    // The old row is still there, so whatever the rewriting did before the failing insert has been
    // undone. ListText is also the old one, although the grid has already lost its third row.
    EXPECT_EQ(spoolerRows(), (SpoolerRows{"PC000001=PC-SEGR"}));
}

// --- The menu entry with the window, against the stand-in server ------------------------------------------

class TerminalsEntry : public ServerFixture {
protected:
    // The menu entry receives just the server connection as an argument and finds the database
    // client in the shared slot, which is why the slot is filled here.
    void SetUp() override
    {
        CurrUserIsAdmin = true;
        SharedMySQLClientSlot() = orv::test::connectClient(db);
        ASSERT_TRUE(connectPersistent(connection, sim));
    }
    // The slot and the administrator flag are global, so both are cleared for the tests that
    // follow.
    void TearDown() override
    {
        SrvDisconnectMain(connection);
        DisconnectDatabase(SharedMySQLClientSlot());
        CurrUserIsAdmin = false;
    }

    // Scripts the reply to a single GET_TERM_LIST request, so call it before the entry runs.
    void serverAnswersGet(const AnsiString& text)
    {
        orv::sim::SimScript s;
        s.answer.text = text;
        sim.scriptOnce("GET_TERM_LIST", s);
    }

    TSrvConnection connection;
    MessageBoxRecorder boxes;
};

TEST_F(TerminalsEntry, OkOpensTheWindowOnTheServersList)
{
    serverAnswersGet(PackTerminalList(makeTerminalList({{"PC000001", "Segreteria"}, {"PC000002", "Direzione"}})));
    QString shown;
    whenModal<TFrmTerminali>([&shown](TFrmTerminali& form) {
        // Takes the descriptions of rows 1 and 2 while the window is open, then cancels, so no
        // list may be sent back.
        shown = form.grTerm->Cells(2, 1) + QLatin1Char('|') + form.grTerm->Cells(2, 2);
        QTest::mouseClick(form.btAnnulla, Qt::LeftButton);
    });
    orv::ui::runTerminalsEntry(connection, nullptr);
    EXPECT_EQ(shown, QStringLiteral("Segreteria|Direzione"));
    EXPECT_TRUE(sim.requests("SET_TERM_LIST").empty());
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(TerminalsEntry, InvalidListIsConfirmedAsAnEmptyOne)
{
    // The literal is split because "c" is a hexadecimal digit and would be read as part of the
    // escape \x00. The length 9 is four bytes plus the five of "corto", and keeps the zero bytes
    // from ending the text.
    serverAnswersGet(AnsiString("\x01\x00\x00\x00" "corto", 9));
    whenModal<TFrmTerminali>([](TFrmTerminali& form) { QTest::mouseClick(form.btOK, Qt::LeftButton); });
    orv::ui::runTerminalsEntry(connection, nullptr);
    ASSERT_GE(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "Lista dei terminali non valida: verrà ora svuotata.");
    const auto sets = sim.requests("SET_TERM_LIST");
    // OK sends the emptied list although the user edited nothing, and no question precedes it: the
    // two boxes are the emptying message and the closing one.
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].payload, AnsiString());
    EXPECT_EQ(boxes.count(), 2u);  // then the closing text
}

} // namespace
