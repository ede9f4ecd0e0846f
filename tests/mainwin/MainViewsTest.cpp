/*
 * Checks the small functions that turn a message kind, a subject or a zoom factor into what the
 * main window offers or says, without opening a window. Three tables of named cases each feed one
 * parameterised test, and two plain tests cover the checked zoom item and the fax page error. An
 * empty optional in a table means the function has no answer, such as no step beyond 200 percent.
 */
#include "MainViews.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace orv::mainwin;

namespace {

// The name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores.
struct ProposalCase {
    const char* name;
    char kind;
    std::string subject;
    std::optional<TSaveAsProposal> expected;
};

class SaveAsProposals : public ::testing::TestWithParam<ProposalCase> {};

TEST_P(SaveAsProposals, NameExtensionAndFilterByKind)
{
    const ProposalCase& c = GetParam();
    const auto got = SaveAsProposal(c.kind, c.subject);
    // Fatal on purpose: past this line both sides hold a value or neither does, so testing got
    // alone is enough before c.expected is dereferenced.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got)
        return;
    EXPECT_EQ(got->Name, c.expected->Name);
    EXPECT_EQ(got->DefaultExt, c.expected->DefaultExt);
    EXPECT_EQ(got->Filter, c.expected->Filter);
}

// Two letters show which end is cut: sixty characters must leave all 50 a's and the first 10 b's.
const std::string eightyCharSubject = std::string(50, 'a') + std::string(30, 'b');

// Quote, asterisk, colon, question mark and bar become an underscore; slashes and angle brackets
// become a hyphen. A control character becomes one blank, so a line break inside a subject leaves
// two. P and B give .eml, S and U .txt, while F gives .tiff with an empty name whatever the
// subject.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SaveAsProposals,
    ::testing::Values(
        ProposalCase{"email_colon_slash_question", 'P', "Ordine: 12/2026 ok?", TSaveAsProposal{"Ordine_ 12-2026 ok_", ".eml", "*.eml|*.eml"}},
        ProposalCase{"draft_every_unsafe_character", 'B', "a\"b*c:d?e|f/g<h>i\\j",
                     TSaveAsProposal{"a_b_c_d_e_f-g-h-i-j", ".eml", "*.eml|*.eml"}},
        ProposalCase{"control_characters_become_blanks", 'P', "uno\ttre\x01quattro",
                     TSaveAsProposal{"uno tre quattro", ".eml", "*.eml|*.eml"}},
        ProposalCase{"trimmed_first", 'P', "  \r\n Preventivo \t", TSaveAsProposal{"Preventivo", ".eml", "*.eml|*.eml"}},
        ProposalCase{"eighty_characters_cut_to_sixty", 'P', eightyCharSubject,
                     TSaveAsProposal{std::string(50, 'a') + std::string(10, 'b'), ".eml", "*.eml|*.eml"}},
        ProposalCase{"exactly_sixty_kept", 'S', std::string(60, 'x'), TSaveAsProposal{std::string(60, 'x'), ".txt", "*.txt|*.txt"}},
        ProposalCase{"empty_subject_empty_name", 'P', "", TSaveAsProposal{"", ".eml", "*.eml|*.eml"}},
        ProposalCase{"dots_alone_never_name_a_folder", 'U', "..", TSaveAsProposal{"_", ".txt", "*.txt|*.txt"}},
        ProposalCase{"fax_proposes_no_name", 'F', "Conferma d'ordine", TSaveAsProposal{"", ".tiff", "*.tiff|*.tiff"}},
        ProposalCase{"sms_draft_with_line_break", 'U', "Ritiro\r\nmerce", TSaveAsProposal{"Ritiro  merce", ".txt", "*.txt|*.txt"}},
        ProposalCase{"unknown_kind_nothing", 'X', "Qualcosa", std::nullopt},
        ProposalCase{"blank_kind_nothing", ' ', "Qualcosa", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct ZoomCase {
    const char* name;
    double zoom;
    std::optional<double> up;
    std::optional<double> down;
};

class ZoomSteps : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomSteps, UpAndDownFromTheStep)
{
    const ZoomCase& c = GetParam();
    // Exact comparison holds here because every step (0.25, 0.5, 0.75, 1, 1.5, 2) has an exact
    // binary value.
    EXPECT_EQ(ZoomStepUp(c.zoom), c.up);
    EXPECT_EQ(ZoomStepDown(c.zoom), c.down);
}

// A zoom that is not a step counts as 100 percent, not as its nearest neighbour: from 0.6 the step
// up is 1.5, not 0.75.
INSTANTIATE_TEST_SUITE_P(
    Steps, ZoomSteps,
    ::testing::Values(ZoomCase{"at_25_down_does_nothing", 0.25, 0.5, std::nullopt},
                      ZoomCase{"at_50", 0.5, 0.75, 0.25},
                      ZoomCase{"at_75", 0.75, 1.0, 0.5},
                      ZoomCase{"at_100", 1.0, 1.5, 0.75},
                      ZoomCase{"at_150", 1.5, 2.0, 1.0},
                      ZoomCase{"at_200_up_does_nothing", 2.0, std::nullopt, 1.5},
                      ZoomCase{"zero_counts_as_100", 0.0, 1.5, 0.75},
                      ZoomCase{"off_the_steps_starts_from_100", 0.6, 1.5, 0.75},
                      ZoomCase{"beyond_the_steps_starts_from_100", 3.0, 1.5, 0.75}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZoomCheck, TheItemOfTheNearestPercentage)
{
    EXPECT_EQ(ZoomCheckedPercent(0.25), 25);
    EXPECT_EQ(ZoomCheckedPercent(1.5), 150);
    // Off the steps: a percentage no item carries, so none is checked.
    EXPECT_EQ(ZoomCheckedPercent(0.333), 33);
    // Zero stands for a zoom not set and shares the step of 100 percent.
    EXPECT_EQ(ZoomStepIndex(0.0), ZoomStepIndex(1.0));
}

TEST(FaxPageZoomError, NamesThePageFromOneAndTheTruncatedZoom)
{
    // The page argument counts from zero, the text from one. The percentage is cut, not rounded:
    // 0.755 reads 75, where rounding would give 76.
    EXPECT_EQ(FaxPageZoomErrorText(0, 2.0),
              "Impossibile visualizzare la pagina 1 del fax selezionato con uno zoom del 200%.");
    EXPECT_EQ(FaxPageZoomErrorText(2, 0.755),
              "Impossibile visualizzare la pagina 3 del fax selezionato con uno zoom del 75%.");
}

struct KindWordCase {
    const char* name;
    char kind;
    std::optional<std::string> choose;
    std::optional<std::string> none;
};

class AccountWarnings : public ::testing::TestWithParam<KindWordCase> {};

TEST_P(AccountWarnings, KindWordsInBothTexts)
{
    const KindWordCase& c = GetParam();
    EXPECT_EQ(ChooseAccountFolderText(c.kind), c.choose);
    EXPECT_EQ(NoAccountInFolderText(c.kind), c.none);
}

// B has no account words, although the Save As table treats it like P.
INSTANTIATE_TEST_SUITE_P(
    Kinds, AccountWarnings,
    ::testing::Values(
        KindWordCase{"fax", 'F', "Scegliere una cartella in cui sono presenti degli account di tipo fax.",
                     "Nessun account di tipo fax rintracciabile: impossibile spedire da questa cartella."},
        KindWordCase{"email", 'P', "Scegliere una cartella in cui sono presenti degli account di posta elettronica.",
                     "Nessun account di posta elettronica rintracciabile: impossibile spedire da questa cartella."},
        KindWordCase{"sms", 'S', "Scegliere una cartella in cui sono presenti degli account di tipo SMS.",
                     "Nessun account di tipo SMS rintracciabile: impossibile spedire da questa cartella."},
        KindWordCase{"other_letter_nothing", 'X', std::nullopt, std::nullopt},
        KindWordCase{"draft_letter_nothing", 'B', std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
