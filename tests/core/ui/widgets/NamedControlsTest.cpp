/*
 * Checks the builders of named line edits and buddy labels, and the functions that turn typed text
 * into a value or a refusal message. The field tests type into a real widget under a parent form,
 * so lookup by name, length limit and ownership are seen as a window would see them. The text
 * tests pass a QString with a limit and expect either a value with an empty refusal, or no value
 * and the exact message.
 */
#include "NamedControls.h"
#include "TypedText.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

namespace {

struct LineEditCase {
    const char* name;
    // 0 stands for no limit: that case keeps all six typed letters.
    int maxLength;
    const char* typed;
    const char* kept;
};
class NamedLineEdit : public ::testing::TestWithParam<LineEditCase> {};

TEST_P(NamedLineEdit, IsFoundByItsNameAndKeepsItsLimit)
{
    const LineEditCase& c = GetParam();
    QWidget form;
    QLineEdit* made = orv::ui::namedLineEdit(&form, "edCodice", c.maxLength);
    auto* found = form.findChild<QLineEdit*>(QStringLiteral("edCodice"));
    // Stops here if the lookup gave null, since the lines below dereference the result.
    ASSERT_EQ(found, made);
    // Typed key by key, so the field's own limit drops the excess: with 3, "abcdef" leaves "abc".
    QTest::keyClicks(found, QString::fromLatin1(c.typed));
    EXPECT_EQ(found->text(), QString::fromLatin1(c.kept));
}

INSTANTIATE_TEST_SUITE_P(Limits, NamedLineEdit,
                         ::testing::Values(LineEditCase{"limited", 3, "abcdef", "abc"},
                                           LineEditCase{"exact_limit", 6, "abcdef", "abcdef"},
                                           LineEditCase{"no_limit", 0, "abcdef", "abcdef"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NamedLineEdit, TypedFieldIsTheSameBuilder)
{
    QWidget form;
    QLineEdit* edit = orv::ui::typedLineEdit(&form, "edOggetto", 4);
    EXPECT_EQ(edit->objectName(), QStringLiteral("edOggetto"));
    EXPECT_EQ(edit->maxLength(), 4);
    EXPECT_EQ(edit->parent(), &form);
}

TEST(NamedLineEdit, BuddyLabelMovesItsAltLetterToTheField)
{
    QWidget form;
    // Called without a limit, which the builder lets callers leave out.
    QLineEdit* edit = orv::ui::namedLineEdit(&form, "edNome");
    QLabel* label = orv::ui::buddyLabel(&form, QStringLiteral("&Nome"), edit);
    EXPECT_EQ(label->buddy(), edit);
    EXPECT_EQ(label->parent(), &form);
}

struct TypedCase {
    const char* name;
    bool multiLine;
    QString text;
    int maxChars;
    const char* value;    // nullptr: refused
    const char* refusal;
};
class TypedTexts : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedTexts, KeepWhatTheCodePageCanHold)
{
    const TypedCase& c = GetParam();
    AnsiString refusal;
    const auto value = c.multiLine ? orv::ui::typedText(c.text, QStringLiteral("Oggetto"), c.maxChars, refusal)
                                   : orv::ui::typedLine(c.text, QStringLiteral("Oggetto"), c.maxChars, refusal);
    // A null expected value selects the refusal branch; the message is then compared whole.
    if (c.value) {
        ASSERT_TRUE(value);
        EXPECT_EQ(*value, c.value);
        EXPECT_TRUE(refusal.empty());
    } else {
        EXPECT_FALSE(value);
        EXPECT_EQ(refusal, c.refusal);
    }
}

// The quoted name is the field label the test passes to both functions, so the two must change
// together.
const char* const notInCodePage = "Il campo \"Oggetto\" contiene caratteri non consentiti: usare solo lettere, cifre e "
                                  "simboli dell'alfabeto latino.";

// A single line is trimmed, ends at the first line break and is cut at its limit: "Preventivo"
// with 4 gives "Prev". Multi-line text is refused instead of cut, and its breaks count as two
// characters: "a\nb" becomes 4 and fits a limit of 4, while "a\nbc" becomes 5 and is refused.
INSTANTIATE_TEST_SUITE_P(
    Rules, TypedTexts,
    ::testing::Values(
        TypedCase{"line_trimmed", false, QStringLiteral("  Fattura  "), 20, "Fattura", ""},
        TypedCase{"line_first_of_a_paste", false, QStringLiteral("Prima\r\nSeconda"), 20, "Prima", ""},
        TypedCase{"line_cut_at_the_limit", false, QStringLiteral("Preventivo"), 4, "Prev", ""},
        TypedCase{"line_euro_sign_fits", false, QStringLiteral("Costo €"), 20, "Costo €", ""},
        TypedCase{"line_outside_the_code_page", false, QStringLiteral("Città 漢"), 20, nullptr, notInCodePage},
        TypedCase{"text_line_breaks_become_crlf", true, QStringLiteral("uno\ndue\rtre"), 20, "uno\r\ndue\r\ntre", ""},
        TypedCase{"text_exact_limit", true, QStringLiteral("a\nb"), 4, "a\r\nb", ""},
        TypedCase{"text_one_past_the_limit", true, QStringLiteral("a\nbc"), 4, nullptr,
                  "Il campo \"Oggetto\" non può superare i 4 caratteri."},
        TypedCase{"text_outside_the_code_page", true, QStringLiteral("漢"), 20, nullptr, notInCodePage}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
