/*
 * Checks the rules for sending a fax or SMS again, as plain calls on values. The functions follow
 * the steps of a resend: pick the rows of the right kind, propose a number, ask for confirmation,
 * plan the send and afterwards decide whether the source message goes. In the plans checked here
 * DeleteIfSent follows the state of the source, while DeleteSourceAfterResend also weighs the
 * outcome and the number used.
 */
#include "FaxSmsResend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace orv::mainwin;
using orv::fax::TFaxSendWindow;

struct OutcomeCase {
    const char* name;
    // Filled by position in the table: message kind, state, forwarded, accepted for sending, then
    // the number used and the source's own number.
    TResendOutcomeInput in;
    bool deleted;
};

TEST(FaxSmsResend, SourceDeletedOnlyAfterASuccessfulResendOfAFailedMessageToItsOwnNumber)
{
    // Numbers are compared without surrounding white space, so "0212345\r\n" matches " 0212345".
    // Two empty numbers are equal but do not count as a match, so that source is kept.
    const OutcomeCase cases[] = {
        {"failed fax resent to its number", {'F', 'F', false, true, "0212345", "0212345"}, true},
        {"failed fax, number with a line break", {'F', 'F', false, true, "0212345\r\n", " 0212345"}, true},
        {"failed fax resent to another number", {'F', 'F', false, true, "0299999", "0212345"}, false},
        {"failed fax forwarded to its number", {'F', 'F', true, true, "0212345", "0212345"}, false},
        {"sent fax resent to its number", {'F', 'S', false, true, "0212345", "0212345"}, false},
        {"failed fax, submission refused", {'F', 'F', false, false, "0212345", "0212345"}, false},
        {"failed fax without a preset number", {'F', 'F', false, true, "", ""}, false},
        {"failed SMS resent to its number", {'S', 'F', false, true, "3331234567", "3331234567"}, true},
        {"failed SMS resent elsewhere", {'S', 'F', false, true, "3339999999", "3331234567"}, false},
        {"failed SMS forwarded", {'S', 'F', true, true, "3331234567", "3331234567"}, false},
        {"received SMS", {'S', 'R', false, true, "3331234567", "3331234567"}, false},
        {"failed e-mail", {'P', 'F', false, true, "a@b.it", "a@b.it"}, false},
    };
    for (const OutcomeCase& c : cases)
        EXPECT_EQ(DeleteSourceAfterResend(c.in), c.deleted) << c.name;
}

TEST(FaxSmsResend, PresetNumberLosesTheSwitchboardPrefixOnlyAtItsStart)
{
    // Just one prefix comes off: "00212345" loses its first 0 and keeps the second, which belongs
    // to the number.
    EXPECT_EQ(ResendPresetNumber("00212345", "0"), "0212345");
    EXPECT_EQ(ResendPresetNumber("0212345", "9"), "0212345");
    EXPECT_EQ(ResendPresetNumber("0212345", ""), "0212345");
    EXPECT_EQ(ResendPresetNumber("1230", "0"), "1230");
    // A list stored by another workstation proposes its first entry.
    EXPECT_EQ(ResendPresetNumber("00212345; 0399999", "0"), "0212345");
    EXPECT_EQ(ResendPresetNumber(" 0212345 ", ""), "0212345");
}

TEST(FaxSmsResend, OnlyRowsOfTheKindAreResent)
{
    // ID 0 is left out although its kind matches, and the IDs found keep the order of the rows.
    const std::vector<TResendRow> rows = {{1, 'F'}, {2, 'P'}, {3, 'S'}, {4, 'F'}, {0, 'F'}, {5, 'U'}};
    EXPECT_EQ(ResendRowsOfKind(rows, 'F'), (std::vector<std::int32_t>{1, 4}));
    EXPECT_EQ(ResendRowsOfKind(rows, 'S'), (std::vector<std::int32_t>{3}));
    EXPECT_TRUE(ResendRowsOfKind({{2, 'P'}}, 'F').empty());
}

TEST(FaxSmsResend, AutomaticFaxPlanTakesTheWindowOfItsSubItem)
{
    const TFaxSendWindow own{2, 36'000'000, 43'200'000, 0, 0};
    const TFaxSendWindow chosen{1, 738000, 36'000'000, 0, 0};
    // The bounds of own, swapped: the window would end before it starts.
    const TFaxSendWindow damaged{2, 43'200'000, 36'000'000, 0, 0};

    // Now uses neither window, so the step carries type 0 instead of the 2 of own or the 1 of
    // chosen.
    TResendStep s = PlanFaxResend(TFaxResendTiming::Now, own, chosen, 'F', true);
    EXPECT_EQ(s.Kind, TResendStepKind::Send);
    EXPECT_EQ(s.Window.TipoJobTTS, 0);
    EXPECT_TRUE(s.DeleteIfSent);

    // The window is the message's own one. The source was already sent ('S'), so it stays after
    // the resend.
    s = PlanFaxResend(TFaxResendTiming::BySchedule, own, chosen, 'S', true);
    EXPECT_EQ(s.Kind, TResendStepKind::Send);
    EXPECT_EQ(s.Window.TipoJobTTS, 2);
    EXPECT_EQ(s.Window.JobTTS2, 43'200'000);
    EXPECT_FALSE(s.DeleteIfSent);

    s = PlanFaxResend(TFaxResendTiming::NewSchedule, own, chosen, 'S', true);
    EXPECT_EQ(s.Window.TipoJobTTS, 1);
    EXPECT_EQ(s.Window.JobTTS1, 738000);

    EXPECT_EQ(PlanFaxResend(TFaxResendTiming::BySchedule, damaged, chosen, 'F', true).Kind,
              TResendStepKind::BadSchedule);
    // A damaged window does not matter when it is not used.
    EXPECT_EQ(PlanFaxResend(TFaxResendTiming::Now, damaged, chosen, 'F', true).Kind, TResendStepKind::Send);
    EXPECT_EQ(PlanFaxResend(TFaxResendTiming::Now, own, chosen, 'F', false).Kind, TResendStepKind::MissingLine);

    EXPECT_EQ(PlanSmsResend('F', false).Kind, TResendStepKind::MissingLine);
    EXPECT_TRUE(PlanSmsResend('F', true).DeleteIfSent);
    EXPECT_FALSE(PlanSmsResend('S', true).DeleteIfSent);
}

TEST(FaxSmsResend, QuestionsAndGatheredErrors)
{
    EXPECT_EQ(FaxResendQuestion(1), "Confermare il reinvio del fax selezionato?");
    EXPECT_EQ(FaxResendQuestion(3), "Confermare il reinvio dei 3 fax selezionati?");
    EXPECT_EQ(SmsResendQuestion(1), "Confermare il reinvio dell'SMS selezionato?");
    EXPECT_EQ(SmsResendQuestion(2), "Confermare il reinvio dei 2 SMS selezionati?");
    // The count appears in the caption only when more than one fax is selected.
    EXPECT_EQ(NewScheduleCaption("Reinvia fax", 1), "Reinvia fax");
    EXPECT_EQ(NewScheduleCaption("Reinvia fax", 4), "Reinvia fax (4 fax selezionati)");
    // The line break ends each error, the last one included, and is not a separator.
    EXPECT_EQ(GatherResendErrors({"a", "b"}), "a\r\nb\r\n");
    EXPECT_EQ(GatherResendErrors({}), "");
}

} // namespace
