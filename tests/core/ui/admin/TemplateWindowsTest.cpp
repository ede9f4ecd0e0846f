/*
 * Drives the template dialog and the template list panel the way a user would, by filling fields,
 * clicking and pressing keys, then compares the list, the message boxes and the widgets with what
 * is expected. A dialog test builds TFrmEdTemplate directly over a local list, while a panel test
 * goes through the Panel fixture, whose load() builds a panel over a given list.
 * MessageBoxRecorder takes the place of the real boxes, so answers have to be queued before the
 * action that asks. In the same way a whenModal handler has to be set before the click or key that
 * opens the dialog. The last test joins panel, dialog and database by saving templates, changing
 * them through the windows and reading them back.
 */
#include "TemplateFixtures.h"
#include "TemplateEditorDouble.h"

#include "BXVLStringGrid.h"
#include "EMailTemplates.h"
#include "FormEdTemplate.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "TemplateListPanel.h"
#include "TestClient.h"
#include "TestDatabase.h"
#include "TextQt.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv::templates;
using orv::test::child;
using orv::test::fill;
using orv::test::MessageBoxRecorder;
using orv::test::whenModal;
using orv::text::fromWin1252;

// Data rows are numbered from 1 and the name is in column 1, so an empty grid gives an empty
// vector.
std::vector<QString> gridRows(const TTemplateListPanel& panel)
{
    std::vector<QString> out;
    for (int row = 1; row <= panel.grid->RecordCount(); ++row)
        out.push_back(panel.grid->Cells(1, row));
    return out;
}

// --- Template dialog --------------------------------------------------------------------------------

struct ConfirmCase {
    const char* name;
    TEditMode mode;
    // Position of the edited template in a list of two, or -1 for an insertion.
    int index;
    QString typed;
    const char* refusal;   // nullptr: stored
    // Compared only when refusal is null; the refused cases carry a 0 that nothing reads.
    int storedIndex;
};

class DialogConfirm : public ::testing::TestWithParam<ConfirmCase> {};

// Starts from "Cortese" at 0 and "Città" at 1, types a name, picks a rule and confirms. A refusal
// has to leave the list as it was, while a success is read back through the index the dialog hands
// out.
TEST_P(DialogConfirm, ChecksTheNameThenStores)
{
    const ConfirmCase& c = GetParam();
    MessageBoxRecorder boxes;
    TArEMailTemplate list{makeTemplate("Cortese", true), makeTemplate("Città")};
    // A copy, because the dialog writes the position of the stored template into it: an insertion
    // goes in with -1 and comes out with 2, behind the two existing entries.
    int index = c.index;
    TFrmEdTemplate dialog(nullptr, c.mode, index, list, TemplateNewMsg);
    dialog.show();
    fill(dialog.edNome, c.typed);
    // Rule 2 differs from the 0 a new template starts with, so finding 2 in the list proves that
    // the choice was stored.
    dialog.edTipoConcatSubject->setCurrentIndex(2);
    QTest::mouseClick(child<QPushButton>(dialog, "btConferma"), Qt::LeftButton);

    if (c.refusal) {
        // ASSERT rather than EXPECT, because shown()[0] below needs at least one box.
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.lastText(), AnsiString(c.refusal));
        EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
        // The user is put back on the field to correct, and the dialog has not been accepted.
        EXPECT_EQ(dialog.focusWidget(), dialog.edNome);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(templateNames(list), (std::vector<AnsiString>{"Cortese", "Città"}));
        return;
    }
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Has to stop the test on a mismatch: an index still at -1 would become a huge subscript in
    // the next statement.
    ASSERT_EQ(index, c.storedIndex);
    const TEMailTemplate& stored = list[static_cast<std::size_t>(index)];
    // Spaces around the name are dropped, so " Formale " is stored as "Formale". Nome holds
    // Windows-1252 bytes and is converted before it is compared with the typed text.
    EXPECT_EQ(fromWin1252(stored.Nome), c.typed.trimmed());
    EXPECT_EQ(stored.TipoConcatSubject, 2);
}

// The duplicate check ignores letter case but skips the template being edited: "CORTESE" passes at
// index 0 because it only meets itself, while "CITTÀ" at index 0 meets entry 1. That case also
// needs À and à to count as the same letter. The blank name is empty once trimmed, and Ł and ź do
// not exist in Windows-1252. The case names become part of the test names, so they must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Names, DialogConfirm,
    ::testing::Values(
        ConfirmCase{"new_appended", TEditMode::Insert, -1, QStringLiteral(" Formale "), nullptr, 2},
        ConfirmCase{"edit_recased_in_place", TEditMode::Edit, 0, QStringLiteral("CORTESE"), nullptr, 0},
        ConfirmCase{"other_case_refused", TEditMode::Insert, -1, QStringLiteral("cortese"),
                    "Il modello 'cortese' risulta già presente.", 0},
        ConfirmCase{"accented_other_case_refused", TEditMode::Edit, 0, QStringLiteral("CITTÀ"),
                    "Il modello 'CITTÀ' risulta già presente.", 0},
        ConfirmCase{"blank_refused", TEditMode::Insert, -1, QStringLiteral("  "), "Il nome è un campo obbligatorio.", 0},
        ConfirmCase{"outside_win1252_refused", TEditMode::Insert, -1, QStringLiteral("Łódź"),
                    "Il nome contiene caratteri non consentiti: usare solo lettere, cifre e simboli dell'alfabeto "
                    "latino.",
                    0}),
    [](const auto& info) { return std::string(info.param.name); });

struct KindCase {
    const char* name;
    int kind;
    TEditMode mode;
    QString caption;
    // Whether the subject rule's combo box and label are to be seen; only the new-message case
    // expects them.
    bool subjectRule;
};

class DialogKinds : public ::testing::TestWithParam<KindCase> {};

// Checks what the dialog shows on opening, before any input: stored values when editing, defaults
// when inserting.
TEST_P(DialogKinds, CaptionAndSubjectRule)
{
    const KindCase& c = GetParam();
    // Rule 3 is the last of the four entries, so an edit that failed to load it would show up as a
    // different index.
    TArEMailTemplate list{makeTemplate("Uno", true, 3)};
    int index = c.mode == TEditMode::Edit ? 0 : -1;
    TFrmEdTemplate dialog(nullptr, c.mode, index, list, c.kind);
    // Needed before the isVisible() checks, since Qt reports the children of an unshown window as
    // not visible.
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), c.caption);
    EXPECT_EQ(dialog.edTipoConcatSubject->isVisible(), c.subjectRule);
    EXPECT_EQ(dialog.lbTipoConcatSubject->isVisible(), c.subjectRule);
    // The combo is filled for each kind tested, also where it stays hidden.
    EXPECT_EQ(dialog.edTipoConcatSubject->count(), 4);
    if (c.mode == TEditMode::Edit) {
        EXPECT_EQ(dialog.edNome->text(), QStringLiteral("Uno"));
        EXPECT_EQ(dialog.edTipoConcatSubject->currentIndex(), 3);
        EXPECT_EQ(dialog.Body(), list[0].Template);
    } else {
        EXPECT_EQ(dialog.edNome->text(), QString());
        EXPECT_EQ(dialog.edTipoConcatSubject->currentIndex(), 0);
        // The starting body depends on the kind, so the expected text is asked for with the same
        // kind the dialog got.
        EXPECT_EQ(dialog.Body(), DefaultTemplateBody(c.kind));
    }
}

// The caption joins two independent parts, the kind in quotes and the mode after the colon; the
// rule's visibility goes with the kind.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DialogKinds,
    ::testing::Values(
        KindCase{"new_message_edit", TemplateNewMsg, TEditMode::Edit,
                 QStringLiteral("Modelli per \"Nuovo messaggio\": modifica"), true},
        KindCase{"reply_insert", TemplateReply, TEditMode::Insert, QStringLiteral("Modelli per \"Rispondi\": inserimento"),
                 false},
        KindCase{"forward_edit", TemplateForward, TEditMode::Edit, QStringLiteral("Modelli per \"Inoltra\": modifica"),
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

struct CancelCase {
    const char* name;
    bool typeName;
    bool chooseRule;
    // Replies to the question, given in order; empty where no question is expected.
    std::vector<MsgBoxAnswer> answers;
    // Number of boxes expected; zero also skips the checks on the box's text and buttons.
    std::size_t questions;
    bool closes;
};

class DialogCancel : public ::testing::TestWithParam<CancelCase> {};

// Makes one change or none, presses the cancel button and checks whether a question came up and
// whether the dialog stayed open. Either way the list keeps its name and rule, since nothing is
// written before a confirmation.
TEST_P(DialogCancel, AsksOnlyAfterChanges)
{
    const CancelCase& c = GetParam();
    MessageBoxRecorder boxes;
    // Queued up front because the question is asked and answered inside the click on btAnnulla.
    for (const MsgBoxAnswer a : c.answers)
        boxes.answer(a);
    TArEMailTemplate list{makeTemplate("Uno", true)};
    int index = 0;
    TFrmEdTemplate dialog(nullptr, TEditMode::Edit, index, list, TemplateNewMsg);
    dialog.show();
    if (c.typeName)
        fill(dialog.edNome, QStringLiteral("Due"));
    if (c.chooseRule) {
        // The rule is changed from the keyboard, as a user would: Down moves the combo on from
        // entry 0.
        dialog.edTipoConcatSubject->setFocus();
        QTest::keyClick(dialog.edTipoConcatSubject, Qt::Key_Down);
    }
    QTest::mouseClick(child<QPushButton>(dialog, "btAnnulla"), Qt::LeftButton);

    // Guards shown()[0] below, which is read only when a question was expected.
    ASSERT_EQ(boxes.count(), c.questions);
    if (c.questions) {
        EXPECT_EQ(boxes.lastText(), "Annullare le modifiche?");
        EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::YesNo);
    }
    EXPECT_EQ(dialog.isVisible(), !c.closes);
    EXPECT_EQ(templateNames(list), (std::vector<AnsiString>{"Uno"}));
    EXPECT_EQ(list[0].TipoConcatSubject, 0);
}

// Either change alone is enough to bring up the question. No leaves the dialog open with the edits
// in it, Yes closes it, and an untouched dialog closes without asking.
INSTANTIATE_TEST_SUITE_P(
    Changes, DialogCancel,
    ::testing::Values(CancelCase{"unchanged_closes", false, false, {}, 0, true},
                      CancelCase{"name_typed_no_stays", true, false, {MsgBoxAnswer::IDNO}, 1, false},
                      CancelCase{"name_typed_yes_closes", true, false, {MsgBoxAnswer::IDYES}, 1, true},
                      CancelCase{"rule_chosen_no_stays", false, true, {MsgBoxAnswer::IDNO}, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The customise button depends on an editor being there when the dialog is built. The inner block
// ends the first dialog before the double is created, so the two states do not mix.
TEST(DialogBody, CustomisingNeedsAnEditor)
{
    TArEMailTemplate list{makeTemplate("Uno", true)};
    int index = 0;
    {
        TFrmEdTemplate dialog(nullptr, TEditMode::Edit, index, list, TemplateReply);
        EXPECT_FALSE(child<QPushButton>(dialog, "btPersonalizza")->isEnabled());
    }
    TemplateEditorDouble editor;
    TFrmEdTemplate dialog(nullptr, TEditMode::Edit, index, list, TemplateReply);
    EXPECT_TRUE(child<QPushButton>(dialog, "btPersonalizza")->isEnabled());
}

// Opens the editor from the dialog and has it cancel: the editor must receive the right data, and
// the dialog must keep its own.
TEST(DialogBody, CancelledEditorChangesNothing)
{
    MessageBoxRecorder boxes;
    TemplateEditorDouble editor;   // answers cancel
    TArEMailTemplate list{makeTemplate("Uno", true)};
    // The equals sign, the space before the closing tag and the final CR LF must all survive, as
    // the body is compared whole at the end.
    list[0].Template = "<P>a=b </P>\r\n";
    int index = 0;
    TFrmEdTemplate dialog(nullptr, TEditMode::Edit, index, list, TemplateReply);
    dialog.show();
    // The editor's caption uses the name as typed so far, trimmed, and not the stored "Uno".
    fill(dialog.edNome, QStringLiteral(" Cortese "));
    QTest::mouseClick(dialog.btPersonalizza, Qt::LeftButton);

    ASSERT_EQ(editor.calls.size(), 1u);
    EXPECT_EQ(editor.calls[0].editKind, TemplateReply);
    EXPECT_EQ(editor.calls[0].caption, "Modello per \"Rispondi\": Cortese");
    // The editor is handed the result of TemplateEditorSource, whereas dialog.Body() goes on
    // returning the template's own text.
    EXPECT_EQ(editor.calls[0].rawBody, TemplateEditorSource("<P>a=b </P>\r\n"));
    EXPECT_EQ(editor.calls[0].owner, &dialog);
    EXPECT_EQ(dialog.Body(), "<P>a=b </P>\r\n");
    // Focus ends on the name field although the button was clicked last.
    EXPECT_EQ(dialog.focusWidget(), dialog.edNome);
}

// --- Template list panel ------------------------------------------------------------------------------------

class Panel : public ::testing::Test {
protected:
    // Replaces any panel loaded before, so widget pointers taken from the earlier one are dead
    // after a second call. The recorder is not reset, and its count runs on across loads.
    void load(TListMode mode, int kind, TArEMailTemplate list)
    {
        panel = std::make_unique<TTemplateListPanel>(nullptr, kind, mode);
        panel->SetTemplates(std::move(list));
        panel->resize(600, 300);
        panel->show();
    }

    // Clicks the panel's button `what` (Nuovo, Varia, Elimina, Predefinito) by its full name.
    void click(const char* name)
    {
        auto* button = child<QPushButton>(*panel, name);
        // The ASSERT leaves only this helper: a missing button marks the test as failed, but the
        // calling test goes on.
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Declared before the panel and therefore destroyed after it, so the recorder is there for the
    // panel's whole life.
    MessageBoxRecorder boxes;
    std::unique_ptr<TTemplateListPanel> panel;
};

// The kind supplies the middle of each object name, "Risposta" for replies and "Inoltro" for
// forwards.
TEST_F(Panel, ControlsAreNamedAfterTheKind)
{
    load(TListMode::Account, TemplateReply, {});
    for (const char* name : {"btTemplateRispostaNuovo", "btTemplateRispostaVaria", "btTemplateRispostaElimina",
                             "btTemplateRispostaPredefinito"})
        EXPECT_NE(child<QPushButton>(*panel, name), nullptr) << name;
    EXPECT_NE(child<TBXVLStringGrid>(*panel, "grTemplateRisposta"), nullptr);

    load(TListMode::Global, TemplateForward, {});
    EXPECT_NE(child<TBXVLStringGrid>(*panel, "grTemplateInoltro"), nullptr);
    EXPECT_NE(child<QPushButton>(*panel, "btTemplateInoltroElimina"), nullptr);
    // A global list has no default to choose, so the button is not created at all rather than
    // hidden.
    EXPECT_EQ(child<QPushButton>(*panel, "btTemplateInoltroPredefinito"), nullptr);
}

// The default is marked by a suffix after four spaces in the name cell. In global mode the mark is
// left out even for a template that has the flag set, as the second load shows.
TEST_F(Panel, RowsShowTheDefault)
{
    load(TListMode::Account, TemplateNewMsg, {makeTemplate("Cortese", true), makeTemplate("Formale")});
    EXPECT_EQ(gridRows(*panel), (std::vector<QString>{QStringLiteral("Cortese    (Predefinito)"), QStringLiteral("Formale")}));
    load(TListMode::Global, TemplateNewMsg, {makeTemplate("Cortese", true)});
    EXPECT_EQ(gridRows(*panel), (std::vector<QString>{QStringLiteral("Cortese")}));
}

struct PanelDeleteCase {
    const char* name;
    TListMode mode;
    TVLArrayInteger selected;   // rows of A (default), B, C
    // Row made current before the deletion; it is the one deleted when nothing is selected.
    int currentRow;
    std::vector<MsgBoxAnswer> answers;
    const char* message;        // the one box shown
    MsgBoxFlags flags;
    std::vector<QString> rowsAfter;
    // Current row afterwards, which is 1 even when the grid has been emptied.
    int rowAfter;
};

// Panel already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class PanelDelete : public Panel, public ::testing::WithParamInterface<PanelDeleteCase> {};

// Loads A, B and C with A as default, deletes by button and compares the one box, the rows left,
// the current row and the changed flag.
TEST_P(PanelDelete, DeletesSelectedRows)
{
    const PanelDeleteCase& c = GetParam();
    for (const MsgBoxAnswer a : c.answers)
        boxes.answer(a);
    load(c.mode, TemplateReply, {makeTemplate("A", true), makeTemplate("B"), makeTemplate("C")});
    panel->grid->GoToRow(c.currentRow, 0);
    // Nothing is selected in a newly loaded panel, so each toggle adds a row: {2, 3} leads to the
    // question about 2 rows.
    for (const int row : c.selected)
        panel->grid->ToggleRowSelection(row);
    click("btTemplateRispostaElimina");

    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), AnsiString(c.message));
    EXPECT_EQ(boxes.shown()[0].flags, c.flags);
    EXPECT_EQ(gridRows(*panel), c.rowsAfter);
    EXPECT_EQ(panel->grid->Row(), c.rowAfter);
    // The list starts with three rows, so any other size means something was deleted; a refusal or
    // a No must not count as a change.
    EXPECT_EQ(panel->Changed(), c.rowsAfter.size() != 3);
}

// An account list must keep one template, so selecting all three brings an error and no question,
// while a global list may be emptied. Deleting A hands the default to B, the first one kept.
// Deleting row 3 of 3 moves the current row to 2, the new last one.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanelDelete,
    ::testing::Values(
        PanelDeleteCase{"all_with_keep_one_refused", TListMode::Account, {1, 2, 3}, 1, {},
                        "Non si possono eliminare tutti i modelli:\r\nun modello deve sempre essere presente",
                        MsgBoxFlags::Error,
                        {QStringLiteral("A    (Predefinito)"), QStringLiteral("B"), QStringLiteral("C")}, 1},
        PanelDeleteCase{"default_passes_to_first_kept", TListMode::Account, {}, 1, {MsgBoxAnswer::IDYES},
                        "Confermare eliminazione della riga selezionata?", MsgBoxFlags::YesNo,
                        {QStringLiteral("B    (Predefinito)"), QStringLiteral("C")}, 1},
        PanelDeleteCase{"last_row_shows_new_last", TListMode::Account, {}, 3, {MsgBoxAnswer::IDYES},
                        "Confermare eliminazione della riga selezionata?", MsgBoxFlags::YesNo,
                        {QStringLiteral("A    (Predefinito)"), QStringLiteral("B")}, 2},
        PanelDeleteCase{"answer_no_keeps_all", TListMode::Account, {2, 3}, 1, {MsgBoxAnswer::IDNO},
                        "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione delle 2 righe selezionate?",
                        MsgBoxFlags::YesNo,
                        {QStringLiteral("A    (Predefinito)"), QStringLiteral("B"), QStringLiteral("C")}, 1},
        PanelDeleteCase{"global_emptied", TListMode::Global, {1, 2, 3}, 1, {MsgBoxAnswer::IDYES},
                        "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione delle 3 righe selezionate?",
                        MsgBoxFlags::YesNo, {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Delete is off for an account list of one, whose last template has to stay, and on for a global
// list of one. Once the global list is empty, edit and delete are both off.
TEST_F(Panel, ButtonsFollowTheCount)
{
    load(TListMode::Account, TemplateNewMsg, {makeTemplate("A", true)});
    EXPECT_TRUE(panel->btVaria->isEnabled());
    EXPECT_TRUE(panel->btPredefinito->isEnabled());
    EXPECT_FALSE(panel->btElimina->isEnabled());

    // The Delete key does nothing while the button is disabled.
    QTest::keyClick(panel->grid, Qt::Key_Delete);
    EXPECT_EQ(boxes.count(), 0u);

    load(TListMode::Global, TemplateNewMsg, {makeTemplate("A")});
    EXPECT_TRUE(panel->btElimina->isEnabled());
    boxes.answer(MsgBoxAnswer::IDYES);
    QTest::keyClick(panel->grid, Qt::Key_Delete);
    // The recorder is the same as before the second load, so a count of 1 also confirms that the
    // first key press asked nothing.
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(panel->Templates().size(), 0u);
    EXPECT_FALSE(panel->btVaria->isEnabled());
    EXPECT_FALSE(panel->btElimina->isEnabled());
}

// A dialog's default button would receive Enter, which the grid uses to edit the current row. The
// button therefore loses its default state while the grid has focus and gets it back afterwards.
TEST_F(Panel, GridFocusTakesEnterFromTheDialog)
{
    load(TListMode::Account, TemplateNewMsg, {makeTemplate("A", true)});
    QPushButton confirm(QStringLiteral("&Conferma"));
    confirm.setDefault(true);
    panel->SetDialogDefaultButton(&confirm);
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    // Sent straight to the grid, so the test does not depend on the window really being active.
    QApplication::sendEvent(panel->grid, &in);
    EXPECT_FALSE(confirm.isDefault());
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(panel->grid, &out);
    EXPECT_TRUE(confirm.isDefault());
}

// Lists, adds, edits, sets the default and deletes on stored templates, then saves them back.
TEST_F(Panel, WorksOnStoredTemplates)
{
    orv::test::TestDatabase db;
    const std::unique_ptr<TMySQLClient> conn = orv::test::connectClient(db);
    // Each save and read below uses the same 12 and kind, so the last read sees what the panel
    // produced.
    SalvaEMailTemplates(conn.get(), 12, TemplateNewMsg, NewAccountTemplates(TemplateNewMsg));
    TArEMailTemplate stored;
    LeggiEMailTemplates(conn.get(), 12, TemplateNewMsg, stored);
    load(TListMode::Account, TemplateNewMsg, stored);
    EXPECT_EQ(gridRows(*panel), (std::vector<QString>{QStringLiteral("Modello1    (Predefinito)")}));

    // Set before the click, which does not return until the modal dialog has been closed by this
    // handler.
    whenModal<TFrmEdTemplate>([](TFrmEdTemplate& d) {
        fill(d.edNome, QStringLiteral("Offerta è"));
        d.edTipoConcatSubject->setCurrentIndex(3);
        QTest::mouseClick(d.btConferma, Qt::LeftButton);
    });
    click("btTemplateNewMsgNuovo");
    // The new template goes to the end and becomes current, which the Enter key and the default
    // button below rely on.
    EXPECT_EQ(panel->grid->Row(), 2);
    EXPECT_TRUE(panel->Changed());

    // Edit the new row by Enter on the grid.
    whenModal<TFrmEdTemplate>([](TFrmEdTemplate& d) {
        // Confirms that Enter opened the new row and not the first one.
        EXPECT_EQ(d.edNome->text(), QStringLiteral("Offerta è"));
        fill(d.edNome, QStringLiteral("Offerta"));
        QTest::mouseClick(d.btConferma, Qt::LeftButton);
    });
    QTest::keyClick(panel->grid, Qt::Key_Return);
    // Row 2 is still current, so the default moves from "Modello1" to "Offerta"; just one row
    // carries the mark.
    click("btTemplateNewMsgPredefinito");
    EXPECT_EQ(gridRows(*panel), (std::vector<QString>{QStringLiteral("Modello1"), QStringLiteral("Offerta    (Predefinito)")}));

    // Back to "Modello1", which is no longer the default, so deleting it leaves the mark where it
    // is.
    panel->grid->GoToRow(1, 0);
    boxes.answer(MsgBoxAnswer::IDYES);
    click("btTemplateNewMsgElimina");
    EXPECT_EQ(gridRows(*panel), (std::vector<QString>{QStringLiteral("Offerta    (Predefinito)")}));

    // Saving replaces what was stored: "Modello1" was in the table before and is absent from the
    // reread list.
    SalvaEMailTemplates(conn.get(), 12, TemplateNewMsg, panel->Templates());
    TArEMailTemplate reread;
    LeggiEMailTemplates(conn.get(), 12, TemplateNewMsg, reread);
    ASSERT_EQ(reread.size(), 1u);
    EXPECT_EQ(reread[0].Nome, "Offerta");
    EXPECT_TRUE(reread[0].Predefinito);
    // Chosen when the template was created; the later edit changed only the name, so the rule and
    // the default body must still be there.
    EXPECT_EQ(reread[0].TipoConcatSubject, 3);
    EXPECT_EQ(reread[0].Template, DefaultTemplateBody(TemplateNewMsg));
}

} // namespace
