/*
 * Checks the rules behind the fax send dialog: turning its time controls into a send window of
 * five numbers, filling the controls back from such a window, and smaller rules on prefixes,
 * attachments and the cover sender. BuildSendWindow and ShowSendWindow work in opposite
 * directions, and ProposedSendTime supplies the control values that a stored window is then shown
 * over. Times are milliseconds since midnight and days are whole day numbers, so expected values
 * are built with hm and sendDay. Only the cover sender tests use a database.
 */
#include "FaxSendDialogRules.h"

#include "DataLayerFixture.h"
#include "DateTime.h"
#include "SharedHelpers.h"

#include <gtest/gtest.h>

#include <array>

using namespace orv::fax;

namespace {

// 16 December 2026, the day the cases below send on.
constexpr std::int32_t sendDay = 693594 + 46372;

// Turns a clock time into milliseconds since midnight: hm(9, 42) is 582 minutes, or 34,920,000.
// The hour is not limited, so hm(24, 1) can serve as a value past the end of the day.
constexpr std::int32_t hm(int h, int m)
{
    return (h * 60 + m) * 60'000;
}

TSendTimeControls intervallo(std::int32_t dayIni, std::int32_t oraIni, std::int32_t dayFin, std::int32_t oraFin)
{
    TSendTimeControls c;
    c.Tipo = TSendTimeKind::Intervallo;
    c.DataIni = dayIni;
    c.OraIni = oraIni;
    c.DataFin = dayFin;
    c.OraFin = oraFin;
    return c;
}

// The two dates are set even when the range is every day, which lets the cases show that
// BuildSendWindow then stores zeros instead of them.
TSendTimeControls intervalloOre(const char* dalle, const char* alle, TSendTimeRange range = TSendTimeRange::TuttiIGiorni,
                                std::int32_t first = sendDay, std::int32_t last = sendDay)
{
    TSendTimeControls c;
    c.Tipo = TSendTimeKind::IntervalloOre;
    c.Dalle = dalle;
    c.Alle = alle;
    c.Range = range;
    c.RangeIni = first;
    c.RangeFin = last;
    return c;
}

struct WindowCase {
    const char* name;
    TSendTimeControls controls;
    TFaxSendWindow expected;  // when message is empty
    const char* message;
    TSendTimeField field;
};

class SendWindowFromControls : public ::testing::TestWithParam<WindowCase> {};

TEST_P(SendWindowFromControls, BuildsOrRefuses)
{
    const WindowCase& c = GetParam();
    const TSendTimeCheck check = BuildSendWindow(c.controls);
    EXPECT_EQ(check.message, c.message);
    EXPECT_EQ(check.field, c.field);
    EXPECT_EQ(check.ok, *c.message == '\0');
    // A refused case has no expected window, so the numbers are compared on success only.
    if (check.ok) {
        const TFaxSendWindow& w = check.window;
        EXPECT_EQ((std::array{w.TipoJobTTS, w.JobTTS1, w.JobTTS2, w.JobTTS3, w.JobTTS4}),
                  (std::array{c.expected.TipoJobTTS, c.expected.JobTTS1, c.expected.JobTTS2, c.expected.JobTTS3,
                              c.expected.JobTTS4}));
    }
}

// Kind 1 stores 0 and 0 for an end equal to its start and refuses an earlier one; the day decides
// before the hour, so 23:00 on the previous day is too early. Kind 2 stores the hours first, then
// the days: 08:30 to 12:00 is 30,600,000 and 43,200,000. Equal hours are refused here, unlike in
// kind 1. An unreadable hour is reported before the order is judged, so 25:00 to 10:00 gives "Ora
// non valida."
INSTANTIATE_TEST_SUITE_P(
    Kinds, SendWindowFromControls,
    ::testing::Values(
        WindowCase{"subito_all_zero", TSendTimeControls{}, {0, 0, 0, 0, 0}, "", TSendTimeField::None},
        WindowCase{"end_equal_start_is_kind_1_without_end", intervallo(sendDay, hm(9, 42), sendDay, hm(9, 42)),
                   {1, sendDay, hm(9, 42), 0, 0}, "", TSendTimeField::None},
        WindowCase{"end_later_keeps_both", intervallo(sendDay, hm(9, 42), sendDay + 1, hm(8, 0)),
                   {1, sendDay, hm(9, 42), sendDay + 1, hm(8, 0)}, "", TSendTimeField::None},
        WindowCase{"end_a_minute_earlier", intervallo(sendDay, hm(9, 42), sendDay, hm(9, 41)), {},
                   "Intervallo temporale non valido.", TSendTimeField::OraFin},
        WindowCase{"end_day_earlier_later_hour", intervallo(sendDay, hm(9, 42), sendDay - 1, hm(23, 0)), {},
                   "Intervallo temporale non valido.", TSendTimeField::OraFin},
        WindowCase{"hours_every_day", intervalloOre("08:30", "12:00"), {2, hm(8, 30), hm(12, 0), 0, 0}, "",
                   TSendTimeField::None},
        WindowCase{"hours_four_digits", intervalloOre("0830", "1200"), {2, hm(8, 30), hm(12, 0), 0, 0}, "",
                   TSendTimeField::None},
        WindowCase{"hours_in_a_date_range",
                   intervalloOre("08:30", "12:00", TSendTimeRange::IntervalloDate, sendDay, sendDay + 3),
                   {2, hm(8, 30), hm(12, 0), sendDay, sendDay + 3}, "", TSendTimeField::None},
        WindowCase{"ten_to_ten", intervalloOre("10:00", "10:00"), {}, "Intervallo ore non valido.",
                   TSendTimeField::Dalle},
        WindowCase{"end_hour_before_start", intervalloOre("11:00", "10:59"), {}, "Intervallo ore non valido.",
                   TSendTimeField::Dalle},
        WindowCase{"hour_25_from", intervalloOre("25:00", "10:00"), {}, "Ora non valida.", TSendTimeField::Dalle},
        WindowCase{"hour_25_to", intervalloOre("09:00", "25:00"), {}, "Ora non valida.", TSendTimeField::Alle},
        WindowCase{"empty_mask", intervalloOre("  :  ", "10:00"), {}, "Ora non valida.", TSendTimeField::Dalle},
        WindowCase{"last_date_before_first",
                   intervalloOre("08:30", "12:00", TSendTimeRange::IntervalloDate, sendDay, sendDay - 1),
                   {}, "Intervallo date non valido.", TSendTimeField::RangeFin}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProposalCase {
    const char* name;
    int h, m, s;
    const char* dalle;
    const char* alle;
};

class ProposedTimes : public ::testing::TestWithParam<ProposalCase> {};

TEST_P(ProposedTimes, CutToTheMinutePlusOneAndTwoHoursLater)
{
    const ProposalCase& c = GetParam();
    TDateTime now = 0;
    ASSERT_TRUE(orv::dt::TryEncodeDateTime(2026, 12, 16, c.h, c.m, c.s, 0, now));
    // Seconds are cut before the minute is added: 09:41:30 becomes 09:41, then 09:42, and Alle
    // lies two hours after that, at 11:42.
    const TSendTimeControls p = ProposedSendTime(now);
    EXPECT_EQ(p.Tipo, TSendTimeKind::Subito);
    EXPECT_EQ(p.DataIni, sendDay);
    EXPECT_EQ(p.DataFin, sendDay);
    EXPECT_EQ(p.RangeIni, sendDay);
    EXPECT_EQ(p.RangeFin, sendDay);
    // An equal start and end is what BuildSendWindow stores as a window without an end.
    EXPECT_EQ(p.OraIni, p.OraFin);
    EXPECT_EQ(FormatTimeOfDay(p.OraIni), c.dalle);
    EXPECT_EQ(p.Dalle, c.dalle);
    EXPECT_EQ(p.Alle, c.alle);
}

// The clock texts wrap at midnight: 22:29 gives 22:30 and 00:30, and 23:59:59 gives 00:00 and
// 02:00.
INSTANTIATE_TEST_SUITE_P(Moments, ProposedTimes,
                         ::testing::Values(ProposalCase{"nine_41_30", 9, 41, 30, "09:42", "11:42"},
                                           ProposalCase{"ten_past_22_29", 22, 29, 0, "22:30", "00:30"},
                                           ProposalCase{"last_minute_of_the_day", 23, 59, 59, "00:00", "02:00"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProposedTimesEdge, DayZeroIsTheServersDay693594AndLateProposalIsRefusedUntilChanged)
{
    // Fixes the offset between the two day counts, the same 693594 that sendDay adds to its
    // TDateTime day.
    EXPECT_EQ(ProposedSendTime(0.0).DataIni, 693594);

    TDateTime late = 0;
    ASSERT_TRUE(orv::dt::TryEncodeDateTime(2026, 12, 16, 22, 29, 0, 0, late));
    TSendTimeControls c = ProposedSendTime(late);
    // The proposal has kind Subito, so its hours matter only once the kind changes. 22:30 to 00:30
    // then ends before it starts and is refused, while an end of 23:59 is accepted.
    c.Tipo = TSendTimeKind::IntervalloOre;
    EXPECT_EQ(BuildSendWindow(c).message, "Intervallo ore non valido.");
    c.Alle = "23:59";
    EXPECT_TRUE(BuildSendWindow(c).ok);
}

struct ShownCase {
    const char* name;
    TFaxSendWindow given;
    bool resent;
    TSendTimeKind kind;
    TSendTimeRange range;
    std::int32_t dataIni, oraIni, dataFin, oraFin;
    const char* dalle;
    const char* alle;
    std::int32_t rangeIni, rangeFin;
};

class StoredWindowShown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(StoredWindowShown, FillsTheControls)
{
    const ShownCase& c = GetParam();
    TDateTime now = 0;
    ASSERT_TRUE(orv::dt::TryEncodeDateTime(2026, 12, 16, 9, 41, 30, 0, now));
    // Starting from the proposal for 09:41:30 puts known values in the controls, such as 09:42 and
    // 11:42, so those ShowSendWindow must leave alone can be told from those it fills.
    TSendTimeControls controls = ProposedSendTime(now);
    ShowSendWindow(c.given, c.resent, controls);
    EXPECT_EQ(controls.Tipo, c.kind);
    EXPECT_EQ(controls.Range, c.range);
    EXPECT_EQ((std::array{controls.DataIni, controls.OraIni, controls.DataFin, controls.OraFin}),
              (std::array{c.dataIni, c.oraIni, c.dataFin, c.oraFin}));
    EXPECT_EQ(controls.Dalle, c.dalle);
    EXPECT_EQ(controls.Alle, c.alle);
    EXPECT_EQ(controls.RangeIni, c.rangeIni);
    EXPECT_EQ(controls.RangeFin, c.rangeFin);
}

constexpr auto everyDay = TSendTimeRange::TuttiIGiorni;
constexpr auto inDates = TSendTimeRange::IntervalloDate;
constexpr std::int32_t at942 = hm(9, 42);

// Without a stored end, kind 1 shows its start as the end, undoing what BuildSendWindow drops. A
// resent window comes back as Subito: kind 2 still hands over its hours, 13:00 and 14:30, but not
// its dates, and kind 1 hands over nothing. An unknown kind, a time of 24:01 or a day past year
// 9999 leaves the whole proposal in place, with no part of the bad window shown.
INSTANTIATE_TEST_SUITE_P(
    Windows, StoredWindowShown,
    ::testing::Values(
        ShownCase{"now", {0, 0, 0, 0, 0}, false, TSendTimeKind::Subito, everyDay, sendDay, at942, sendDay, at942,
                  "09:42", "11:42", sendDay, sendDay},
        ShownCase{"kind_1_without_end", {1, sendDay + 2, hm(7, 0), 0, 0}, false, TSendTimeKind::Intervallo, everyDay,
                  sendDay + 2, hm(7, 0), sendDay + 2, hm(7, 0), "09:42", "11:42", sendDay, sendDay},
        ShownCase{"kind_1_with_end", {1, sendDay + 2, hm(7, 0), sendDay + 3, hm(8, 0)}, false,
                  TSendTimeKind::Intervallo, everyDay, sendDay + 2, hm(7, 0), sendDay + 3, hm(8, 0), "09:42", "11:42",
                  sendDay, sendDay},
        ShownCase{"kind_2_every_day", {2, hm(13, 0), hm(14, 30), 0, 0}, false, TSendTimeKind::IntervalloOre, everyDay,
                  sendDay, at942, sendDay, at942, "13:00", "14:30", sendDay, sendDay},
        ShownCase{"kind_2_in_dates", {2, hm(13, 0), hm(14, 30), sendDay + 1, sendDay + 5}, false,
                  TSendTimeKind::IntervalloOre, inDates, sendDay, at942, sendDay, at942, "13:00", "14:30", sendDay + 1,
                  sendDay + 5},
        ShownCase{"resent_kind_2_keeps_times_only", {2, hm(13, 0), hm(14, 30), sendDay + 1, sendDay + 5}, true,
                  TSendTimeKind::Subito, everyDay, sendDay, at942, sendDay, at942, "13:00", "14:30", sendDay, sendDay},
        ShownCase{"resent_kind_1_now", {1, sendDay + 2, hm(7, 0), 0, 0}, true, TSendTimeKind::Subito, everyDay, sendDay,
                  at942, sendDay, at942, "09:42", "11:42", sendDay, sendDay},
        ShownCase{"unknown_kind", {7, 1, 2, 3, 4}, false, TSendTimeKind::Subito, everyDay, sendDay, at942, sendDay,
                  at942, "09:42", "11:42", sendDay, sendDay},
        ShownCase{"time_out_of_a_day", {2, hm(13, 0), hm(24, 1), 0, 0}, false, TSendTimeKind::Subito, everyDay,
                  sendDay, at942, sendDay, at942, "09:42", "11:42", sendDay, sendDay},
        ShownCase{"day_past_9999", {1, 3'652'060, 0, 0, 0}, false, TSendTimeKind::Subito, everyDay, sendDay, at942,
                  sendDay, at942, "09:42", "11:42", sendDay, sendDay}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoredSendWindow, WindowsTheDialogWouldRefuseAreDamaged)
{
    // Day 738000 is in 2021; 36'000'000 ms is 10:00.
    const struct {
        // In kind 1 an end time of 0 is midnight when an end day is present, so day 738001 with 0
        // comes after 10:00 on day 738000. On the same day 35,000,000 is 09:43:20 and lies before
        // the start. A day has 86,400,000 ms, which puts 90,000,000 out of range.
        TFaxSendWindow w;
        bool valid;
    } cases[] = {
        {{0, 0, 0, 0, 0}, true},
        {{1, 738000, 36'000'000, 0, 0}, true},
        {{1, 738000, 36'000'000, 738001, 0}, true},
        {{1, 738000, 36'000'000, 738000, 35'000'000}, false},  // ends before it starts
        {{1, 0, 36'000'000, 0, 0}, false},                     // no day
        {{1, 738000, 90'000'000, 0, 0}, false},                // past midnight
        {{2, 36'000'000, 43'200'000, 0, 0}, true},
        {{2, 43'200'000, 36'000'000, 0, 0}, false},            // "dalle" after "alle"
        {{2, 36'000'000, 43'200'000, 738005, 738001}, false},  // last day before the first
        {{2, 36'000'000, 43'200'000, 738001, 738005}, true},
        {{7, 1, 1, 1, 1}, false},                              // unknown kind
    };
    // The cases carry no names, so the five numbers are printed to tell which one failed.
    for (const auto& c : cases)
        EXPECT_EQ(StoredSendWindowValid(c.w), c.valid)
            << c.w.TipoJobTTS << " " << c.w.JobTTS1 << " " << c.w.JobTTS2 << " " << c.w.JobTTS3 << " " << c.w.JobTTS4;
}

TEST(SendTimeEnd, FollowsTheStartOnlyWhileItEqualsThePreviousStart)
{
    // The controls already hold the new start, while their end still equals the previous start
    // passed as the first argument, so the end moves along.
    TSendTimeControls c = intervallo(sendDay + 1, hm(10, 0), sendDay, hm(9, 42));
    EndFollowsStart({sendDay, hm(9, 42)}, c);
    EXPECT_EQ(c.DataFin, sendDay + 1);
    EXPECT_EQ(c.OraFin, hm(10, 0));

    // The end shares the previous start's hour but not its day. Both must match before the end
    // follows, so an end set apart from the start is kept.
    c = intervallo(sendDay + 1, hm(10, 0), sendDay + 4, hm(9, 42));
    EndFollowsStart({sendDay, hm(9, 42)}, c);
    EXPECT_EQ(c.DataFin, sendDay + 4);
}

TEST(DeferredPrefix, SecondPrefixRefusedForADeferredSendAcceptedNow)
{
    // Refusal needs three things together: the flag, a kind other than Subito, and differing
    // prefixes. The three false checks below each take one of them away.
    const auto refusal = DeferredPrefixRefusal(true, TSendTimeKind::Intervallo, "9", "0");
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(*refusal, "Non si possono inviare fax posticipati se il prefisso del centralino viene modificato "
                        "rispetto al valore globlale in Strumenti Opzioni.");
    EXPECT_TRUE(DeferredPrefixRefusal(true, TSendTimeKind::IntervalloOre, "9", "0").has_value());
    EXPECT_FALSE(DeferredPrefixRefusal(true, TSendTimeKind::Subito, "9", "0").has_value());
    EXPECT_FALSE(DeferredPrefixRefusal(true, TSendTimeKind::Intervallo, "0", "0").has_value());
    EXPECT_FALSE(DeferredPrefixRefusal(false, TSendTimeKind::Intervallo, "9", "0").has_value());
}

// --- Attachments ----------------------------------------------------------------------------------------

TEST(SendAttachments, SamePathInAnotherCaseListedOnceAndRemovalKeepsTheOthersInOrder)
{
    TArFaxAttach list;
    EXPECT_TRUE(AppendFaxAttachFile(list, "/home/ufficio/Offerta.pdf"));
    // Differs from the first path in case only, so it is refused as a duplicate. The À further
    // down shows that letters beyond ASCII are folded too.
    EXPECT_FALSE(AppendFaxAttachFile(list, "/HOME/ufficio/OFFERTA.PDF"));
    EXPECT_TRUE(AppendFaxAttachFile(list, "/home/ufficio/Città.odt"));
    EXPECT_FALSE(AppendFaxAttachFile(list, "/home/ufficio/CITTÀ.odt"));
    for (const char* name : {"/tmp/c.txt", "/tmp/d.tif", "/tmp/e.ps"})
        EXPECT_TRUE(AppendFaxAttachFile(list, name));
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].Kind, 0);
    EXPECT_EQ(list[0].IDFax, 0);

    // Indexes refer to the list before removal, in any order: 4, 1 and 2 drop e.ps, Città.odt and
    // c.txt. The repeated 2 must not take a further entry, and 9 and -1 are ignored.
    RemoveFaxAttachAt(list, {4, 1, 2, 2, 9, -1});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].FileName, "/home/ufficio/Offerta.pdf");
    EXPECT_EQ(list[1].FileName, "/tmp/d.tif");

    EXPECT_EQ(RemoveFaxAttachQuestion(1), "Confermare rimozione dell'allegato selezionato?");
    EXPECT_EQ(RemoveFaxAttachQuestion(3), "Confermare rimozione degli allegati selezionati?");
}

// --- Sender fields -------------------------------------------------------------------------------------

class CoverSender : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        // The doubled backslash reaches MySQL as \0, which puts a zero byte inside the stored
        // signature image.
        db.exec("INSERT INTO Utenti (ID, Nome, Password, FirmaTesto, FirmaBitmap, Reparto, RepartoFax, RepartoTel) "
                "VALUES (4, 'Bianchi Giulia', 'segreta', 'Giulia Bianchi', 'BM\\0X', 'Contabilità', '06 1', '06 2'),"
                " (7, 'Aldo Neri', '', '', NULL, 'Vendite', '', '')");
    }
};

TEST_F(CoverSender, AdministratorSeesEveryUserFirstOthersOnlyThemselves)
{
    const auto all = LeggiUtentiFirma(conn.get(), true, 0, "Amministratore");
    // The entry with ID 0 leads, followed by the inserted users in name order, which puts ID 7
    // before ID 4.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].ID, 0);
    EXPECT_EQ(all[1].Nome, "Aldo Neri");
    EXPECT_EQ(all[2].Nome, "Bianchi Giulia");

    // Cleared so that nothing left by the administrator's call can blur the check below: looking
    // up a single user must leave it empty.
    sent.clear();
    const auto self = LeggiUtentiFirma(conn.get(), false, 4, "Bianchi Giulia");
    ASSERT_EQ(self.size(), 1u);
    EXPECT_EQ(self[0].ID, 4);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(LeggiUtentiFirma(conn.get(), false, -1, "").empty());
}

TEST_F(CoverSender, SignatureUserGivesSignatureAndDepartmentOthersTheDepartmentOnly)
{
    TCoverParam withSignature;
    ASSERT_TRUE(LeggiCampiCopertina(conn.get(), 4, true, withSignature));
    EXPECT_EQ(withSignature.FirmaTesto, "Giulia Bianchi");
    // The length is given because a plain C string would end at the zero byte, after BM.
    EXPECT_EQ(withSignature.FirmaImmagine, AnsiString("BM\0X", 4));
    EXPECT_EQ(withSignature.Reparto, "Contabilità");
    EXPECT_EQ(withSignature.RepartoFax, "06 1");
    EXPECT_EQ(withSignature.RepartoTel, "06 2");

    TCoverParam departmentOnly;
    // The preset text shows that a false flag leaves the signature alone while the department is
    // still loaded.
    departmentOnly.FirmaTesto = "scritta a mano";
    ASSERT_TRUE(LeggiCampiCopertina(conn.get(), 4, false, departmentOnly));
    EXPECT_EQ(departmentOnly.FirmaTesto, "scritta a mano");
    EXPECT_TRUE(departmentOnly.FirmaImmagine.empty());
    EXPECT_EQ(departmentOnly.Reparto, "Contabilità");

    TCoverParam missing;
    // An unknown user must give false and leave the caller's fields as they were.
    missing.Reparto = "invariato";
    EXPECT_FALSE(LeggiCampiCopertina(conn.get(), 99, true, missing));
    EXPECT_EQ(missing.Reparto, "invariato");
}

} // namespace
