/*
 * Drives the input box in two ways: by building the dialog and clicking its buttons, and by
 * calling InputBox, which wraps it. The table cases share one path: type a text, click OK, then
 * look either for an accepted value or for a dialog that is still open with one recorded message.
 * Cancelling is checked through InputBox, where it comes back as an empty optional.
 */
#include "FormDlInputBox.h"

#include "MessageBoxRecorder.h"
#include "TextQt.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct InputCase {
    const char* name;
    QString typed;
    std::optional<std::string> value;   // none: refused and the dialog stays
    const char* refusal;
};

class InputBoxValues : public ::testing::TestWithParam<InputCase> {};

} // namespace

TEST(InputBox, ShowsTheFirstLineOfTheStoredValueAndPassesTheWindowCheck)
{
    TFrmDlInputBox dialog(nullptr, "Rinomina mittente fax", "Mittente fax", "0224811599\r\nresto", 255);
    EXPECT_TRUE(orv::test::passesWindowCheck(dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Rinomina mittente fax"));
    EXPECT_EQ(dialog.lbPrompt->text(), QStringLiteral("Mittente fax"));
    EXPECT_EQ(dialog.edValue->text(), QStringLiteral("0224811599"));
}

TEST_P(InputBoxValues, TakesTheTrimmedFirstLineOrNamesTheField)
{
    const InputCase& c = GetParam();
    orv::test::MessageBoxRecorder boxes;
    // The limit of 10 is what the cases measure against: ten digits are accepted, eleven are
    // refused.
    TFrmDlInputBox dialog(nullptr, "Imposta descrizione/oggetto fax", "Descrizione/oggetto", "", 10);
    dialog.show();
    // QLineEdit cuts setText at its maxLength, so the eleven-character case can be refused only if
    // the field itself lets the extra character in.
    dialog.edValue->setText(c.typed);
    dialog.btOK->click();
    // This asks whether a value is expected, not whether it is empty: the blank case holds "" and
    // must be accepted.
    if (c.value) {
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Value(), *c.value);
        EXPECT_EQ(boxes.count(), 0u);
    } else {
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.lastText(), c.refusal);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Typed, InputBoxValues,
    ::testing::Values(
        InputCase{"plain", QStringLiteral("  Offerta  "), "Offerta", ""},
        InputCase{"exact_limit", QStringLiteral("0123456789"), "0123456789", ""},
        InputCase{"accented", QStringLiteral("Perché €"), orv::text::toWin1252(QStringLiteral("Perché €")), ""},
        InputCase{"blank", QStringLiteral("   "), "", ""},
        InputCase{"one_past", QStringLiteral("01234567890"), std::nullopt,
                  "Il campo \"Descrizione/oggetto\" non può superare i 10 caratteri."},
        InputCase{"outside_1252", QStringLiteral("Ordine \u4E2D"), std::nullopt,
                  "Il campo \"Descrizione/oggetto\" contiene caratteri non consentiti: usare solo lettere, cifre e "
                  "simboli dell'alfabeto latino."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputBox, CancelGivesNothing)
{
    // Starts filled, so that the final check proves the assignment emptied it.
    std::optional<AnsiString> value = AnsiString("x");
    orv::test::whenModal<TFrmDlInputBox>([](TFrmDlInputBox& dialog) { dialog.btAnnulla->click(); });
    value = InputBox(nullptr, "Rinomina mittente SMS", "Mittente SMS", "3334445566", 255);
    EXPECT_FALSE(value);
}
