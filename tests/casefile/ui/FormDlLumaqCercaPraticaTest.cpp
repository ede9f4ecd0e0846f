/*
 * Drives the dialog that searches the cases of a Lumaq archive and assigns one of them. The
 * CaseDialog fixture writes a small archive under a temporary home, and each test builds its
 * dialog on that archive, operates it by key and mouse events and reads its widgets, result code
 * and selected case. Messages are read back from a recorder shared by the fixture. The
 * parameterised suites cover the remove button, the criteria that exclude each other, the
 * preselected opening option and failing searches. Files must be changed before the step that
 * reads them, so several tests rewrite or delete files before they build the dialog or search.
 */
#include "FormDlLumaqCercaPratica.h"

#include "BXLibFolders.h"
#include "BXVLStringGrid.h"
#include "LumaqArchive.h"
#include "LumaqLib.h"
#include "MessageBoxRecorder.h"
#include "TempHome.h"
#include "TextQt.h"
#include "Waits.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using orv::test::child;
using orv::test::fill;
using orv::test::LumaqArchive;
using orv::test::LumaqCase;
using orv::test::MessageBoxRecorder;
using orv::test::TempHome;
using orv::test::showActive;
using orv::test::waitUntil;
using orv::test::writeFile;

namespace {

using orv::test::lumaqArchivePath;

// Both cases have the number 12, so one search finds two rows. They differ in the other parts: P1
// has a year and no second part, P2 has the second part B, no year and an end date.
class CaseDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Maps the Windows folder C:\Lumaq to a folder of the temporary home. The expected
        // messages can therefore name C:\Lumaq paths while the files lie elsewhere.
        writeFile(home.etc() / "machine.ini",
                  "[PathMap]\r\nC:\\Lumaq=" + (home.root() / "lumaq").string() + "\r\n");
        LumaqCase p1{"P1", "12", "", "2024", "Rossi contro Bianchi", "001"};
        LumaqCase p2{"P2", "12", "B", "", "Verdi eredità", "001"};
        p2.datFin = "20240301";
        studio.cases = {p1, p2};
        studio.write();
        // Comes after the mapping and the archive are written, so that the refresh finds both in
        // place.
        RefreshArchiviList();
    }
    // TearDown runs before the members are destroyed, so the temporary home still exists during
    // this refresh.
    void TearDown() override { RefreshArchiviList(); }

    // Searches the cases numbered 12 and waits for the grid to have the focus.
    static void searchNumber12(TFrmDlLumaqCercaPratica& dialog)
    {
        fill(dialog.edPraNumA, QStringLiteral("12"));
        QTest::mouseClick(dialog.btTrova, Qt::LeftButton);
        // A failed ASSERT leaves only this helper, not the test that called it. Callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE to stop there as well.
        ASSERT_TRUE(waitUntil([&] { return dialog.grPra->hasFocus(); }));
    }

    // The order of the members matters: studio takes its path from home, so home must be
    // constructed first, and it is destroyed last.
    TempHome home;
    LumaqArchive studio{home.root() / "lumaq" / "Studio"};
    MessageBoxRecorder boxes;
};

struct AssignmentCase {
    const char* name;
    std::string current;
    bool canRemove;
};

class CaseDialogAssignment : public CaseDialog, public ::testing::WithParamInterface<AssignmentCase> {};

TEST_P(CaseDialogAssignment, RemoveIsOfferedOnlyForAnAssignedCase)
{
    const AssignmentCase& c = GetParam();
    TFrmDlLumaqCercaPratica dialog(lumaqArchivePath, c.current);
    EXPECT_EQ(dialog.btSvuota->isEnabled(), c.canRemove);
    // Building the dialog does not search: the grid stays empty and nothing can be confirmed, even
    // when a case is already assigned.
    EXPECT_EQ(dialog.grPra->RecordCount(), 0);
    EXPECT_FALSE(dialog.btConferma->isEnabled());
}

// An identifier of spaces alone counts as no assignment. The assigned one is padded with spaces to
// ten characters, the form in which the dialog also returns it.
INSTANTIATE_TEST_SUITE_P(Lumaq, CaseDialogAssignment,
                         ::testing::Values(AssignmentCase{"none", "", false}, AssignmentCase{"blank", "   ", false},
                                           AssignmentCase{"assigned", "P1        ", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The three parts of the case number form one group and may be filled together. Each other field
// is a group of its own, so its kept list is empty.
struct ExclusionCase {
    const char* name;
    const char* typedInto;
    std::vector<const char*> kept;     // besides the field typed into
};

class CaseDialogCriteria : public CaseDialog, public ::testing::WithParamInterface<ExclusionCase> {};

TEST_P(CaseDialogCriteria, TypingIntoOneGroupEmptiesTheOthers)
{
    const ExclusionCase& c = GetParam();
    TFrmDlLumaqCercaPratica dialog(lumaqArchivePath, "");
    const std::vector<const char*> all = {"edPraNome", "edPraNumA", "edPraNumB", "edPraNumY", "edAnaNome", "edNRG"};
    for (const char* name : all) {
        QLineEdit* edit = child<QLineEdit>(dialog, name);
        // Keeps the dialog from reacting to setText, so that filling one field cannot empty those
        // filled before it. The blocker ends with each pass, so the later typing is noticed.
        const QSignalBlocker quiet(edit);
        edit->setText(QStringLiteral("1"));
    }
    fill(child<QLineEdit>(dialog, c.typedInto), QStringLiteral("7"));
    for (const char* name : all) {
        const QString text = child<QLineEdit>(dialog, name)->text();
        // For edPraNumB, for example, that field holds 7, edPraNumA and edPraNumY keep their 1,
        // and edPraNome, edAnaNome and edNRG are empty.
        if (std::string(name) == c.typedInto)
            EXPECT_EQ(text, QStringLiteral("7")) << name;
        else if (std::find_if(c.kept.begin(), c.kept.end(), [&](const char* k) { return std::string(k) == name; })
                 != c.kept.end())
            EXPECT_EQ(text, QStringLiteral("1")) << name;
        else
            EXPECT_EQ(text, QString()) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lumaq, CaseDialogCriteria,
    ::testing::Values(ExclusionCase{"case_name", "edPraNome", {}},
                      ExclusionCase{"first_number_part", "edPraNumA", {"edPraNumB", "edPraNumY"}},
                      ExclusionCase{"second_number_part", "edPraNumB", {"edPraNumA", "edPraNumY"}},
                      ExclusionCase{"year_number_part", "edPraNumY", {"edPraNumA", "edPraNumB"}},
                      ExclusionCase{"party_name", "edAnaNome", {}},
                      ExclusionCase{"court_number", "edNRG", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct OpeningCase {
    const char* name;
    std::string ini;        // "" writes no start INI
    int checked;            // 0 Aperte, 1 Finite, 2 Tutte
};

class CaseDialogOpening : public CaseDialog, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(CaseDialogOpening, PreselectsTheOpeningOfLumaqsSettings)
{
    const OpeningCase& c = GetParam();
    if (!c.ini.empty())
        writeFile(GetUserDataFolder() / "LQStart.INI", c.ini);
    // SetUp refreshed before this INI was written, so the refresh is repeated before the dialog is
    // built.
    RefreshArchiviList();
    TFrmDlLumaqCercaPratica dialog(lumaqArchivePath, "");
    // The expected numbers depend on the order of the enumerators behind openingOption.
    EXPECT_EQ(static_cast<int>(dialog.openingOption()), c.checked);
    EXPECT_EQ(dialog.stateOption(), TCaseState::Attive);
}

// A missing file and a missing key both give 2. The value Aperte gives 0 and a capital F gives 1,
// while the lower-case entry ends at 2 like a missing one.
INSTANTIATE_TEST_SUITE_P(
    Lumaq, CaseDialogOpening,
    ::testing::Values(OpeningCase{"no_start_ini", "", 2},
                      OpeningCase{"no_key", "[DBPaths]\r\nStudio=C:\\Lumaq\\Studio\r\n", 2},
                      OpeningCase{"open", "[ParametriGenerali]\r\nApeFinAll=Aperte\r\n", 0},
                      OpeningCase{"closed", "[ParametriGenerali]\r\nApeFinAll=F\r\n", 1},
                      OpeningCase{"closed_lower_case_means_all", "[parametrigenerali]\r\napefinall=f\r\n", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaseDialog, AssignReturnsTheCurrentRowsCase)
{
    TFrmDlLumaqCercaPratica dialog(lumaqArchivePath, "");
    showActive(dialog);
    ASSERT_NO_FATAL_FAILURE(searchNumber12(dialog));
    ASSERT_EQ(dialog.grPra->RecordCount(), 2);
    // Cells takes the column first, and row 0 holds the headings, so row 2 is the second case
    // found. Its parts 12 and B are joined as 12/B, and its stored date 20240301 is shown as
    // 01/03/2024.
    EXPECT_EQ(dialog.grPra->Cells(1, 2), QStringLiteral("12/B"));
    EXPECT_EQ(dialog.grPra->Cells(5, 2), QStringLiteral("01/03/2024"));
    EXPECT_EQ(dialog.grPra->Cells(7, 2), QStringLiteral("Indeterm."));
    ASSERT_TRUE(dialog.btConferma->isEnabled());
    QTest::keyClick(dialog.grPra, Qt::Key_Down);
    ASSERT_EQ(dialog.grPra->Row(), 2);
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The case was written as P2, but the identifier comes back padded to ten characters. Code
    // that compares it must allow for the spaces.
    EXPECT_EQ(dialog.SelectedPRAID, "P2        ");
    EXPECT_EQ(dialog.SelectedText, "12/B - Verdi eredità");
}

TEST_F(CaseDialog, RemoveAndCancelCloseWithTheirResults)
{
    TFrmDlLumaqCercaPratica remove(lumaqArchivePath, "P1");
    showActive(remove);
    QTest::mouseClick(remove.btSvuota, Qt::LeftButton);
    // Removal has a result code of its own, so a caller can tell it from both Accepted and
    // Rejected.
    EXPECT_EQ(remove.result(), TFrmDlLumaqCercaPratica::RemoveAssignment);

    TFrmDlLumaqCercaPratica cancel(lumaqArchivePath, "P1");
    showActive(cancel);
    QTest::keyClick(&cancel, Qt::Key_Escape);
    EXPECT_EQ(cancel.result(), QDialog::Rejected);
    // The dialog was opened with P1 assigned, yet cancelling does not hand that identifier back as
    // a selection.
    EXPECT_TRUE(cancel.SelectedPRAID.empty());
}

TEST_F(CaseDialog, EnterSearchesExceptInTheGrid)
{
    TFrmDlLumaqCercaPratica dialog(lumaqArchivePath, "");
    showActive(dialog);
    EXPECT_TRUE(dialog.edPraNome->hasFocus());
    EXPECT_TRUE(dialog.btTrova->isDefault());
    ASSERT_NO_FATAL_FAILURE(searchNumber12(dialog));
    // The search button is the default only while the focus is outside the grid, which keeps Enter
    // on a row from starting a new search.
    EXPECT_FALSE(dialog.btTrova->isDefault());

    // From here on a search would fail with a message.
    std::filesystem::remove(studio.table("OGGPRAT").string() + ".DBF");
    QTest::keyClick(dialog.grPra, Qt::Key_Return);
    // The table is gone, so a search would have recorded a message. A count of 0 shows that Enter
    // in the grid did not search, and the visible dialog that it did not confirm either.
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(dialog.isVisible());

    dialog.edNRG->setFocus();
    // Enter in a field searches through the default button, so the key must wait until the focus
    // change has made it the default again.
    ASSERT_TRUE(waitUntil([&] { return dialog.btTrova->isDefault(); }));
    QTest::keyClick(dialog.edNRG, Qt::Key_Return);
    EXPECT_EQ(boxes.lastText(), "Errore di apertura del file \"C:\\Lumaq\\Studio\\Dati\\OGGPRAT.DBF\".");
}

// The change is applied to the description of the archive, which the test then writes again over
// the files that SetUp made.
struct FailureCase {
    const char* name;
    std::function<void(LumaqArchive&)> change;
    std::string text;
};

class CaseDialogFailure : public CaseDialog, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CaseDialogFailure, ShowsTheTextAndStaysOpen)
{
    const FailureCase& c = GetParam();
    c.change(studio);
    studio.write();
    TFrmDlLumaqCercaPratica dialog(lumaqArchivePath, "");
    showActive(dialog);
    fill(dialog.edPraNumA, QStringLiteral("12"));
    QTest::mouseClick(dialog.btTrova, Qt::LeftButton);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), c.text);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_EQ(boxes.shown()[0].owner, &dialog);
    EXPECT_TRUE(dialog.isVisible());
    // Both cases match the number 12, and in the stored_date_invalid case only the second has a
    // bad date. The grid must be empty even so: a failed search shows no partial result.
    EXPECT_EQ(dialog.grPra->RecordCount(), 0);
    EXPECT_FALSE(dialog.btConferma->isEnabled());
    // A click on the disabled button must have no effect, so the dialog stays open.
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Lumaq, CaseDialogFailure,
    ::testing::Values(FailureCase{"table_does_not_open",
                                  [](LumaqArchive& a) {
                                      // Both steps are needed: omit keeps the second write from
                                      // making the table, and the remove deletes the one SetUp has
                                      // already written.
                                      a.omit = {"UFFICI"};
                                      std::filesystem::remove(a.table("UFFICI").string() + ".DBF");
                                  },
                                  "Errore di apertura del file \"C:\\Lumaq\\Studio\\Dati\\UFFICI.DBF\"."},
                      FailureCase{"stored_date_invalid", [](LumaqArchive& a) { a.cases[1].datFin = "2024AB01"; },
                                  "Data non valida."},
                      FailureCase{"missing_tag", [](LumaqArchive& a) { a.omitTags = {"PRANUMAB"}; },
                                  "Tag \"PRANUMAB\" non presente."}),
    [](const auto& info) { return std::string(info.param.name); });

// The Greek letter cannot be stored in the archive. The search is refused with one message that
// names the field, and the focus goes to that field for correction.
TEST_F(CaseDialog, RefusesCriteriaTheArchiveCannotHold)
{
    TFrmDlLumaqCercaPratica dialog(lumaqArchivePath, "");
    showActive(dialog);
    fill(dialog.edAnaNome, QStringLiteral("Ωmega"));
    QTest::mouseClick(dialog.btTrova, Qt::LeftButton);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(),
              "Il campo \"Nome anagrafica\" contiene caratteri che gli archivi di Lumaq non possono contenere.");
    EXPECT_TRUE(dialog.edAnaNome->hasFocus());
}

TEST_F(CaseDialog, LaysOutTheWindowForTheKeyboard)
{
    TFrmDlLumaqCercaPratica dialog(lumaqArchivePath, "");
    showActive(dialog);
    EXPECT_TRUE(orv::test::passesWindowCheck(dialog, {.defaultButton = QStringLiteral("btTrova")}));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Cerca pratica di Lumaq"));
    // Its design size, as far as its screen has room for it.
    const QSize room = dialog.screen()->availableGeometry().size();
    // With 1920 pixels of room the dialog must be at least 668 wide. With 640 the limit falls to
    // 624, or to the minimum size hint if that is larger, but never rises above 668. The height
    // follows the same rule with 458 and 64.
    EXPECT_GE(dialog.width(), std::min(668, std::max(room.width() - 16, dialog.minimumSizeHint().width())));
    EXPECT_GE(dialog.height(), std::min(458, std::max(room.height() - 64, dialog.minimumSizeHint().height())));
    // Tab walks the window top to bottom.
    const std::vector<QWidget*> chain = {dialog.edPraNome, dialog.edPraNumA, dialog.edPraNumB, dialog.edPraNumY,
                                         dialog.edAnaNome, dialog.edNRG};
    // The focus chain also links widgets that take no focus, so each field must be followed
    // directly by the next, with nothing in between.
    for (std::size_t i = 1; i < chain.size(); ++i)
        EXPECT_EQ(chain[i - 1]->nextInFocusChain(), chain[i]) << i;
    // Row 0 holds the headings, and each of the columns 1 to 7 must be wide enough to show its
    // heading in the dialog's font.
    for (int col = 1; col <= 7; ++col)
        EXPECT_GE(dialog.grPra->ColWidths(col), QFontMetrics(dialog.font()).horizontalAdvance(dialog.grPra->Cells(col, 0)))
            << col;
}

} // namespace
