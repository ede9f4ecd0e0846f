/*
 * Checks the dialog that picks an e-mail template and the chooser that wraps it. A kind number
 * sets the label, and the combo box keeps the order of the list it is given, so the index picked
 * is also the position in that list. The chooser runs the dialog modally and returns that index,
 * or no value after a cancel. Since choose() blocks until the dialog closes, the keystrokes are
 * registered with whenModal beforehand.
 */
#include "FormDlScegliTemplate.h"

#include "DialogChecks.h"
#include "MessageBoxRecorder.h"
#include "WindowDriving.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace orv::test::maildialogs;
using orv::test::waitUntil;

namespace {

// Fills in the name alone and keeps the order of the arguments, on which the expected indexes
// depend.
TArEMailTemplate templates(std::initializer_list<const char*> names)
{
    TArEMailTemplate out;
    for (const char* n : names) {
        TEMailTemplate t;
        t.Nome = n;
        out.push_back(t);
    }
    return out;
}

TEST(FormDlScegliTemplate, Window)
{
    checkDialog([] { return new TFrmDlScegliTemplate(1, nullptr, templates({"Standard", "Cortese"})); },
                {QStringLiteral("Selezionare il modello"),
                 {QStringLiteral("edTemplate"), QStringLiteral("btConferma"), QStringLiteral("btAnnulla")},
                 "btConferma", {}});
}

struct LabelCase {
    const char* name;
    int kind;
    QString label;
};

class TemplateLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(TemplateLabels, NameTheKind)
{
    TFrmDlScegliTemplate dialog(GetParam().kind, nullptr, templates({"Standard", "Cortese"}));
    EXPECT_EQ(dialog.lbTemplate->text(), GetParam().label);
    ASSERT_EQ(dialog.edTemplate->count(), 2);
    EXPECT_EQ(dialog.edTemplate->currentIndex(), 0);
    EXPECT_EQ(dialog.edTemplate->itemText(1), QStringLiteral("Cortese"));
}

// Kinds 2 and 3 share one label. Kind 7 has no label of its own and must fall back to the bare
// word.
INSTANTIATE_TEST_SUITE_P(
    FormDlScegliTemplate, TemplateLabels,
    ::testing::Values(LabelCase{"new_message", 1, QStringLiteral("Modello per \"Nuovo messaggio\"")},
                      LabelCase{"reply", 2, QStringLiteral("Modello per \"Rispondi\"")},
                      LabelCase{"reply_all", 3, QStringLiteral("Modello per \"Rispondi\"")},
                      LabelCase{"forward", 4, QStringLiteral("Modello per \"Inoltra\"")},
                      LabelCase{"other_kind", 7, QStringLiteral("Modello")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormDlScegliTemplate, AccentedNamesShownAsWritten)
{
    TFrmDlScegliTemplate dialog(4, nullptr, templates({"Perché sì"}));
    EXPECT_EQ(dialog.edTemplate->itemText(0), QStringLiteral("Perché sì"));
}

TEST(FormDlScegliTemplate, EmptyListRefusesOK)
{
    orv::test::MessageBoxRecorder boxes;
    TFrmDlScegliTemplate dialog(2, nullptr, {});
    showActive(dialog);
    EXPECT_EQ(dialog.edTemplate->currentIndex(), -1);
    // Moves the focus away first; otherwise finding it on edTemplate at the end would not show
    // that the refusal put it there.
    dialog.btAnnulla->setFocus();

    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);

    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.lastText(), "Il modello è un campo obbligatorio.");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), dialog.edTemplate);
}

TEST(FormDlScegliTemplate, ChosenEntryIsReturned)
{
    TFrmDlScegliTemplate dialog(1, nullptr, templates({"Standard", "Cortese", "Breve"}));
    showActive(dialog);
    // The combo box starts at 0, so one Down selects 1, "Cortese". Return pressed inside the combo
    // box must also accept the dialog.
    QTest::keyClick(dialog.edTemplate, Qt::Key_Down);
    QTest::keyClick(dialog.edTemplate, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.edTemplate->currentIndex(), 1);
}

TEST(FormDlScegliTemplate, ChooserGivesTheEntryPicked)
{
    TScegliTemplateChooser chooser(nullptr);
    orv::test::whenModal<TFrmDlScegliTemplate>([](TFrmDlScegliTemplate& dialog) {
        // Two steps down from 0 reach index 2, the value choose() has to return.
        QTest::keyClick(dialog.edTemplate, Qt::Key_Down);
        QTest::keyClick(dialog.edTemplate, Qt::Key_Down);
        QTest::keyClick(dialog.edTemplate, Qt::Key_Return);
    });
    EXPECT_EQ(chooser.choose(2, templates({"Standard", "Cortese", "Comune (globale)"})), std::optional<std::size_t>(2));
}

TEST(FormDlScegliTemplate, ChooserCancelledByEscape)
{
    TScegliTemplateChooser chooser(nullptr);
    orv::test::whenModal<TFrmDlScegliTemplate>(
        [](TFrmDlScegliTemplate& dialog) { QTest::keyClick(dialog.edTemplate, Qt::Key_Escape); });
    // A cancel gives no value rather than 0, since 0 is the valid index of the first template.
    EXPECT_EQ(chooser.choose(1, templates({"Standard", "Cortese"})), std::nullopt);
}

} // namespace
