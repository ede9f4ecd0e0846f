#include "RoutingRuleGrids.h"

#include "AccountOffice.h"
#include "BXVLStringGrid.h"
#include "MessageBoxRecorder.h"
#include "TextQt.h"

#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using orv::test::MessageBoxRecorder;

TInstradamento rule(const char* from, const char* subject, const char* path)
{
    TInstradamento r;
    r.MsgFrom = from;
    r.MsgSubject = subject;
    r.CartellaPath = path;
    // A fixed folder number; none of the expected values below depends on it.
    r.IDCartella = 17;
    return r;
}

// A rule list with its grid, as an editor shows them.
class RuleGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid = std::make_unique<TBXVLStringGrid>();
        // Column 0 is left out by rowTexts, so nine columns leave 1 to 8 for texts.
        grid->SetColCount(9);
        // The delete cases toggle several rows at once and assert that each toggle succeeds.
        grid->MultipleSelection = true;
    }

    // The texts of grid row `row` from column 1 on, as UTF-8.
    [[nodiscard]] std::vector<std::string> rowTexts(int row, int columns) const
    {
        std::vector<std::string> out;
        for (int col = 1; col <= columns; ++col)
            out.push_back(orv::text::toWin1252(grid->Cells(col, row)));
        return out;
    }

    // Call this again after changing `rules`. The callback captures the fixture, so it reads the
    // list as it is at that moment, but the number of rows is settled by the refresh. The 0 asks
    // for the first rule, which is grid row 1.
    void showRules(char kind)
    {
        grid->OnGetRecord = [this, kind](TBXVLStringGrid* g, int row) { ShowRigaInstradamento(kind, rules, g, row); };
        RefreshGrigliaInstradamenti(rules, grid.get(), &edit, 0, &remove);
    }

    std::unique_ptr<TBXVLStringGrid> grid;
    QPushButton edit;
    QPushButton remove;
    TArInstradamenti rules;
};

TEST_F(RuleGrid, RowsShowTheColumnsOfEachKind)
{
    // The subject is filled in to show that fax rows leave it out: column 2 goes straight to the
    // folder path. The printer column holds just the value of the NomeStampante line, not the
    // whole parameter text.
    TInstradamento fax = rule("0612345", "non mostrato", "Studio\\Rossi\\Archivio");
    fax.Stampa = true;
    fax.ParamsStampante = "NumCopie=2\r\nNomeStampante=Ufficio Però\r\n";
    // Without printing the third column reads "No" and the printer column stays empty.
    TInstradamento faxNoPrint = rule("0698765", "", "Studio\\Bianchi");
    rules = {fax, faxNoPrint};
    showRules('F');
    EXPECT_EQ(rowTexts(1, 4), (std::vector<std::string>{"0612345", "Studio\\Rossi\\Archivio", "Sì", "Ufficio Però"}));
    EXPECT_EQ(rowTexts(2, 4), (std::vector<std::string>{"0698765", "Studio\\Bianchi", "No", ""}));

    rules = {rule("studio.it", "Fattura", "Studio\\Rossi")};
    // Both kinds show the subject as their second column. The kind is added to the failure text
    // because the two passes share one expectation.
    for (const char kind : {'P', 'S'}) {
        showRules(kind);
        EXPECT_EQ(rowTexts(1, 3), (std::vector<std::string>{"studio.it", "Fattura", "Studio\\Rossi"})) << kind;
    }
}

TEST_F(RuleGrid, RefreshEnablesTheButtonsOnlyWithRules)
{
    rules = {rule("a", "", ""), rule("b", "", ""), rule("c", "", "")};
    grid->OnGetRecord = [this](TBXVLStringGrid* g, int row) { ShowRigaInstradamento('P', rules, g, row); };
    // Position 2 in the list is grid row 3.
    RefreshGrigliaInstradamenti(rules, grid.get(), &edit, 2, &remove);
    EXPECT_EQ(grid->RecordCount(), 3);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_TRUE(edit.isEnabled());
    EXPECT_TRUE(remove.isEnabled());
    // Position 7 lies past the three rules, and the last row is the current one afterwards.
    RefreshGrigliaInstradamenti(rules, grid.get(), &edit, 7, &remove);
    EXPECT_EQ(grid->Row(), 3);
    rules.clear();
    // With no rules there is nothing to edit or remove, so both buttons must go from enabled to
    // disabled.
    RefreshGrigliaInstradamenti(rules, grid.get(), &edit, -1, &remove);
    EXPECT_EQ(grid->RecordCount(), 0);
    EXPECT_FALSE(edit.isEnabled());
    EXPECT_FALSE(remove.isEnabled());
}

struct DeleteCase {
    const char* name;
    // Rows are toggled in the order given here, which need not be ascending.
    std::vector<int> selected;   // grid rows; empty: the current row (3) alone
    const char* question;
    std::vector<std::string> left;
    // A list position counted from 0 in the shortened list, not a grid row.
    int focus;
};

class DeleteRules : public RuleGrid, public ::testing::WithParamInterface<DeleteCase> {};

// Every case runs the deletion twice on the same list, first refused and then confirmed. The
// refusal must leave the selection as it was, since the second call is expected to ask about the
// same rows.
TEST_P(DeleteRules, AsksThenKeepsTheOthersInOrder)
{
    const DeleteCase& c = GetParam();
    rules = {rule("r1", "", ""), rule("r2", "", ""), rule("r3", "", ""), rule("r4", "", ""), rule("r5", "", "")};
    showRules('P');
    // Sets the current row that is deleted when a case selects nothing.
    grid->GoToRow(3, 1);
    for (const int row : c.selected)
        ASSERT_TRUE(grid->ToggleRowSelection(row));

    MessageBoxRecorder boxes;
    boxes.answer(MsgBoxAnswer::IDNO);
    // -9 cannot pass for a list position, so the final check shows that the routine really wrote a
    // result.
    int focus = -9;
    EXPECT_FALSE(DeleteSelInstradamenti(rules, grid.get(), focus, nullptr));
    EXPECT_EQ(rules.size(), 5u);

    boxes.answer(MsgBoxAnswer::IDYES);
    EXPECT_TRUE(DeleteSelInstradamenti(rules, grid.get(), focus, nullptr));
    // One box for each call; the confirmed one is at position 1.
    ASSERT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.lastText(), c.question);
    EXPECT_EQ(boxes.shown()[1].flags, MsgBoxFlags::YesNo);
    std::vector<std::string> left;
    for (const TInstradamento& r : rules)
        left.push_back(r.MsgFrom);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(focus, c.focus);
}

// Focus 2 means a different rule in each case. Deleting row 3 leaves r4 at position 2; deleting
// rows 2 and 4 leaves r5 there; deleting rows 5 and 4 leaves three rules, so position 2 is the
// last one, r3. The case names become part of the test names, so they are kept to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, DeleteRules,
    ::testing::Values(
        DeleteCase{"current_row", {}, "Confermare eliminazione della riga selezionata?", {"r1", "r2", "r4", "r5"}, 2},
        DeleteCase{"two_in_the_middle",
                   {2, 4},
                   "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione delle 2 righe selezionate?",
                   {"r1", "r3", "r5"},
                   2},
        DeleteCase{"two_at_the_end",
                   {5, 4},
                   "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione delle 2 righe selezionate?",
                   {"r1", "r2", "r3"},
                   2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RuleGrid, DeletingFromAnEmptyListAsksNothing)
{
    showRules('P');
    MessageBoxRecorder boxes;
    // No answer is scripted, because the call must return false before a box is shown.
    int focus = -9;
    EXPECT_FALSE(DeleteSelInstradamenti(rules, grid.get(), focus, nullptr));
    EXPECT_EQ(boxes.count(), 0u);
}

// Records what the list routines ask of the editors and answers as scripted.
class EditorsDouble final : public IRoutingRuleEditors {
public:
    // Returned by both editors as the user's decision. It does not stop them from changing the
    // list they are given.
    bool confirm = true;
    int calls = 0;
    int startIndex = -9;
    TInstradamentoEditRequest ruleRequest;
    TAutoResponseEditRequest replyRequest;

    // Changes the list before returning, even when the answer is a refusal, so the caller has to
    // keep such a change out of the real rules. A negative index means a new rule: it is appended
    // and the index is moved to it, for example from -1 to 2 when two rules were there.
    bool editInstradamento(QWidget*, const TInstradamentoEditRequest& request, TArInstradamenti& rules,
                           int& rowIndex) override
    {
        ++calls;
        ruleRequest = request;
        startIndex = rowIndex;
        if (rowIndex < 0) {
            rules.push_back(rule("nuova", "", ""));
            rowIndex = static_cast<int>(rules.size()) - 1;
        } else {
            rules[static_cast<std::size_t>(rowIndex)].MsgFrom = "cambiata";
        }
        return confirm;
    }
    // Unlike the rule editor, this one adds nothing for a negative index; it merely records the
    // call.
    bool editAutoResponse(QWidget*, const TAutoResponseEditRequest& request, TArAutoResponses& rules,
                          int& rowIndex) override
    {
        ++calls;
        replyRequest = request;
        startIndex = rowIndex;
        if (rowIndex >= 0)
            rules[static_cast<std::size_t>(rowIndex)].InoltraTo = "cambiata";
        return confirm;
    }
};

TEST_F(RuleGrid, EditingChangesTheCurrentRuleOnlyWhenConfirmed)
{
    rules = {rule("r1", "", ""), rule("r2", "", "")};
    showRules('P');
    grid->GoToRow(2, 1);
    EditorsDouble editors;
    int index = -9;

    // The double has already written "cambiata" when it refuses, so finding "r2" unchanged shows
    // that a cancelled edit does not reach the caller's list. Grid row 2 arrives at the editor as
    // position 1.
    editors.confirm = false;
    EXPECT_FALSE(EditInstradamento(12, 'P', 1, nullptr, index, grid.get(), rules, true, &editors));
    EXPECT_EQ(editors.startIndex, 1);
    EXPECT_EQ(rules[1].MsgFrom, "r2");

    editors.confirm = true;
    EXPECT_TRUE(EditInstradamento(12, 'P', 1, nullptr, index, grid.get(), rules, true, &editors));
    EXPECT_EQ(rules[1].MsgFrom, "cambiata");
    EXPECT_EQ(index, 1);

    // With the flag false the editor starts at -1, whatever row is current, and the position of
    // the appended rule comes back: 2, in a list of three.
    EXPECT_TRUE(EditInstradamento(12, 'P', 1, nullptr, index, grid.get(), rules, false, &editors));
    EXPECT_EQ(editors.startIndex, -1);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(rules.size(), 3u);

    // Without editors the call reports failure, and the count stays at the three calls made above.
    EXPECT_FALSE(EditInstradamento(12, 'P', 1, nullptr, index, grid.get(), rules, true, nullptr));
    EXPECT_EQ(editors.calls, 3);
}

TEST_F(RuleGrid, EditingAnEmptyListOpensNothing)
{
    showRules('P');
    EditorsDouble editors;
    int index = -9;
    // Editing needs a current rule, so an empty list returns false before the editor is reached.
    // The same holds for the replies below.
    EXPECT_FALSE(EditInstradamento(12, 'P', 1, nullptr, index, grid.get(), rules, true, &editors));
    TArAutoResponses replies;
    EXPECT_FALSE(EditAutoResponse(11, 'P', true, nullptr, index, grid.get(), replies, &editors));
    EXPECT_EQ(editors.calls, 0);
}

// The request an editor should receive for one kind of rule: which parts to show and how to label
// the subject.
struct VariantCase {
    char kind;
    bool showSubject;
    bool showPrint;
    const char* subjectLabel;
};

class EditorVariants : public RuleGrid, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(EditorVariants, FollowTheKindOfRule)
{
    const VariantCase& c = GetParam();
    EditorsDouble editors;
    int index = -9;
    // Adding needs no existing row, so the empty list of the fixture is enough here.
    ASSERT_TRUE(EditInstradamento(0, c.kind, 0, nullptr, index, grid.get(), rules, false, &editors));
    EXPECT_EQ(editors.ruleRequest.Kind, c.kind);
    EXPECT_EQ(editors.ruleRequest.ShowSubject, c.showSubject);
    EXPECT_EQ(editors.ruleRequest.ShowPrint, c.showPrint);
    EXPECT_EQ(editors.ruleRequest.SubjectLabel, c.subjectLabel);
    EXPECT_FALSE(editors.ruleRequest.Edit);
}

// Fax rules swap the subject for the print options, and 'S' keeps the subject but labels it
// "Contenuto". The kind letter alone serves as the test name.
INSTANTIATE_TEST_SUITE_P(Kinds, EditorVariants,
                         ::testing::Values(VariantCase{'F', false, true, "Oggetto"},
                                           VariantCase{'P', true, false, "Oggetto"},
                                           VariantCase{'S', true, false, "Contenuto"}),
                         [](const auto& info) { return std::string(1, info.param.kind); });

// --- Automatic replies ----------------------------------------------------------------------------

TAutoResponse forward(const char* from, std::int32_t sendingAccount)
{
    // A forward is marked by type 'I'. A sending account of 0 stands for none: the account column
    // is then empty.
    TAutoResponse r;
    r.Enabled = true;
    r.TipoRisposta = 'I';
    r.MsgFrom = from;
    r.MsgSubject = "Ordine";
    r.InoltraTo = "a@b.it;c@d.it";
    r.SplitMsg = true;
    r.IDAccountEMailSend = sendingAccount;
    return r;
}

TAutoResponse autoReply()
{
    // Enabled is not set, and the rows below expect "No" for it, so this relies on the default of
    // the type. The forwarding fields stay empty too.
    TAutoResponse r;
    r.TipoRisposta = 'R';
    r.MsgFrom = "x@y.it";
    r.MsgSubject = "Ferie";
    r.OggettoRisposta = "Re: @@<OGGETTO>@@";
    r.TestoRisposta = "Sono in ferie.";
    return r;
}

class ReplyGrid : public AccountOffice {
protected:
    void SetUp() override
    {
        // The base set-up has to run as well, since the row callback uses the connection that
        // comes from the base class.
        AccountOffice::SetUp();
        grid = std::make_unique<TBXVLStringGrid>();
        grid->SetColCount(9);
    }

    [[nodiscard]] std::vector<std::string> show(char kind, const TArAutoResponses& replies, int row)
    {
        // The list is captured by reference and the callback stays on the grid after this function
        // returns, so the caller's list must outlive any further use of the grid.
        grid->OnGetRecord = [this, kind, &replies](TBXVLStringGrid* g, int r) {
            ShowRigaAutoResponse(conn.get(), kind, replies, g, r);
        };
        // Both buttons are null here; the refresh works without them.
        RefreshGrigliaAutoResponses(replies, grid.get(), nullptr, 0, nullptr);
        std::vector<std::string> out;
        for (int col = 1; col <= 8; ++col)
            out.push_back(orv::text::toWin1252(grid->Cells(col, row)));
        return out;
    }

    std::unique_ptr<TBXVLStringGrid> grid;
};

TEST_F(ReplyGrid, RowsShowTheColumnsOfEachKind)
{
    const TArAutoResponses replies{forward("0612345", 1), autoReply(), forward("333", 0)};
    const std::string account = "rossi@studio.it (Studio\\Rossi)";
    // The leading blanks belong to the expected texts: three before the enabled state and one
    // before the split state. The account column shows address and folder, although the reply
    // stores just the number 1.
    EXPECT_EQ(show('F', replies, 1),
              (std::vector<std::string>{"   Sì", "0612345", "a@b.it;c@d.it", " Sì", account, "", "", ""}));
    EXPECT_EQ(show('P', replies, 1), (std::vector<std::string>{"   Sì", "Inoltro", "0612345", "Ordine", "", "",
                                                               "a@b.it;c@d.it", " Sì"}));
    EXPECT_EQ(show('P', replies, 2), (std::vector<std::string>{"   No", "Risposta", "x@y.it", "Ferie",
                                                               "Re: @@<OGGETTO>@@", "Sono in ferie.", "", ""}));
    // For kind 'S' the sending account decides the wording: account 1 gives "Inoltro per e-mail",
    // while account 0 in row 3 gives plain "Inoltro" and an empty last column.
    EXPECT_EQ(show('S', replies, 1), (std::vector<std::string>{"   Sì", "Inoltro per e-mail", "0612345", "Ordine", "",
                                                               "a@b.it;c@d.it", " Sì", account}));
    // The reply's subject line has no column for this kind, so its text follows the received
    // subject directly.
    EXPECT_EQ(show('S', replies, 2), (std::vector<std::string>{"   No", "Risposta", "x@y.it", "Ferie",
                                                               "Sono in ferie.", "", "", ""}));
    EXPECT_EQ(show('S', replies, 3), (std::vector<std::string>{"   Sì", "Inoltro", "333", "Ordine", "",
                                                               "a@b.it;c@d.it", " Sì", ""}));
}

TEST_F(ReplyGrid, EditingAndDeletingWorkOnTheReplies)
{
    TArAutoResponses replies{autoReply(), forward("a", 0), forward("b", 0)};
    (void)show('P', replies, 1);
    // Grid row 2 is position 1, the forward from "a". Both the edit and the deletion below act on
    // it, so the edit must leave it current.
    grid->GoToRow(2, 1);
    EditorsDouble editors;
    int index = -9;
    ASSERT_TRUE(EditAutoResponse(30, 'P', true, nullptr, index, grid.get(), replies, &editors));
    EXPECT_EQ(editors.replyRequest.AccountFolder, 30);
    EXPECT_TRUE(editors.replyRequest.Edit);
    EXPECT_EQ(replies[1].InoltraTo, "cambiata");

    MessageBoxRecorder boxes;
    boxes.answer(MsgBoxAnswer::IDYES);
    // Removing position 1 moves "b" into its place, and the focus stays on that position.
    int focus = -9;
    ASSERT_TRUE(DeleteSelAutoResponses(replies, grid.get(), focus, nullptr));
    EXPECT_EQ(boxes.lastText(), "Confermare eliminazione della riga selezionata?");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1].MsgFrom, "b");
    EXPECT_EQ(focus, 1);
}

} // namespace
