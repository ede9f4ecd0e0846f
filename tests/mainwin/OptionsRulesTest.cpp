/*
 * Checks the rules for option values: the server address, numbers shown as text, the prefix list,
 * the start year and the fields of a delivery note, followed by the Sistema row and the supplier
 * table as stored. The first groups are plain calls, with tables where many inputs share one rule.
 * The stored data is tested through a fixture that makes the user an administrator, because the
 * write functions refuse anyone else. Those tests use db to prepare and inspect rows directly, and
 * conn for the functions under test.
 */
#include "DataLayerFixture.h"

#include "CurrentUser.h"
#include "EMailTemplates.h"
#include "Fornitori.h"
#include "OptionsRules.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

namespace opt = orv::options;
using opt::TAddressOutcome;

// --- Server address -------------------------------------------------------------------------------

struct AddressCase {
    const char* name;
    // Before: ServerAddr, ServerURL, MsgServerAddr, MsgServerURL (as read from the file).
    const char* addr;
    const char* url;
    const char* msgAddr;
    const char* msgUrl;
    // The address is typed as four separate fields. If a host name is typed as well, the name wins
    // and the fields are ignored, as url_empties_the_address shows.
    std::array<const char*, 4> parts;
    const char* typedUrl;
    TAddressOutcome outcome;
    // After (checked when applied).
    const char* newAddr;
    const char* newUrl;
    const char* newMsgAddr;
    const char* newMsgUrl;
    const char* newDbHost;
};

class ServerAddress : public ::testing::TestWithParam<AddressCase> {};

// Starts from the stored hosts, applies what was typed and compares the five host fields
// afterwards.
TEST_P(ServerAddress, GoesWhereTheUserTypedIt)
{
    const AddressCase& c = GetParam();
    TParametriLocali p;
    p.ServerAddr = c.addr;
    p.ServerURL = c.url;
    // The database host starts as the address if there is one and otherwise as the host name. The
    // test looks at the first character, so the table must use empty strings and not null
    // pointers.
    p.DatabaseHost = *c.addr ? c.addr : c.url;
    p.MsgServerAddr = c.msgAddr;
    p.MsgServerURL = c.msgUrl;
    // Kept because ApplyServerAddress changes p in place, while the check for a refused input
    // needs the old values.
    const TParametriLocali before = p;
    opt::TServerAddressInput typed;
    for (std::size_t i = 0; i < 4; ++i)
        typed.Parts[i] = c.parts[i];
    typed.URL = c.typedUrl;

    // The remembered hosts tell whether the messaging server was the same as the main one. If it
    // was, it follows the change; if it had a host of its own, it keeps it.
    EXPECT_EQ(opt::ApplyServerAddress(p, opt::RememberHosts(before), typed), c.outcome);
    // Empty and invalid input must leave the five fields as they were. The return skips the
    // columns for the new values, which are blank in those cases.
    if (c.outcome != TAddressOutcome::Applied) {
        EXPECT_EQ(p.ServerAddr, before.ServerAddr);
        EXPECT_EQ(p.ServerURL, before.ServerURL);
        EXPECT_EQ(p.MsgServerAddr, before.MsgServerAddr);
        EXPECT_EQ(p.MsgServerURL, before.MsgServerURL);
        EXPECT_EQ(p.DatabaseHost, before.DatabaseHost);
        return;
    }
    EXPECT_EQ(p.ServerAddr, c.newAddr);
    EXPECT_EQ(p.ServerURL, c.newUrl);
    EXPECT_EQ(p.MsgServerAddr, c.newMsgAddr);
    EXPECT_EQ(p.MsgServerURL, c.newMsgUrl);
    EXPECT_EQ(p.DatabaseHost, c.newDbHost);
}

constexpr std::array<const char*, 4> noParts{"", "", "", ""};

INSTANTIATE_TEST_SUITE_P(Options, ServerAddress, ::testing::Values(
    AddressCase{"both_empty", "192.168.1.10", "", "192.168.1.10", "", noParts, "  ", TAddressOutcome::NothingTyped,
                "", "", "", "", ""},
    AddressCase{"url_empties_the_address", "192.168.1.10", "", "192.168.1.10", "", {"192", "168", "1", "10"},
                " srv.studio.local ", TAddressOutcome::Applied, "", "srv.studio.local", "", "srv.studio.local",
                "srv.studio.local"},
    AddressCase{"address_empties_the_server_host_name", "", "old.studio.local", "", "old.studio.local",
                {"10", "0", "0", "2"}, "", TAddressOutcome::Applied, "10.0.0.2", "", "10.0.0.2", "", "10.0.0.2"},
    AddressCase{"separate_messaging_server_survives", "192.168.1.10", "", "192.168.1.99", "", {"10", "0", "0", "2"},
                "", TAddressOutcome::Applied, "10.0.0.2", "", "192.168.1.99", "", "10.0.0.2"},
    AddressCase{"separate_server_name_survives_a_url", "", "old.studio.local", "", "fax.studio.local", noParts,
                "new.studio.local", TAddressOutcome::Applied, "", "new.studio.local", "", "fax.studio.local",
                "new.studio.local"},
    AddressCase{"parts_trimmed", "", "", "", "", {" 10", "0 ", "0", "255"}, "", TAddressOutcome::Applied,
                "10.0.0.255", "", "10.0.0.255", "", "10.0.0.255"},
    AddressCase{"part_256", "192.168.1.10", "", "192.168.1.10", "", {"10", "256", "0", "1"}, "",
                TAddressOutcome::Invalid, "", "", "", "", ""},
    AddressCase{"part_empty", "192.168.1.10", "", "192.168.1.10", "", {"10", "", "0", "1"}, "",
                TAddressOutcome::Invalid, "", "", "", "", ""},
    AddressCase{"part_letters", "192.168.1.10", "", "192.168.1.10", "", {"10", "a1", "0", "1"}, "",
                TAddressOutcome::Invalid, "", "", "", "", ""},
    AddressCase{"part_signed", "192.168.1.10", "", "192.168.1.10", "", {"10", "+1", "0", "1"}, "",
                TAddressOutcome::Invalid, "", "", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The result always has four parts, one for each input field. Missing ones come back empty, and
// anything from the fifth on is dropped without an error.
TEST(ServerAddressSplit, TakesTheFirstFourParts)
{
    EXPECT_EQ(opt::SplitServerAddr("192.168.1.10"), (std::array<AnsiString, 4>{"192", "168", "1", "10"}));
    EXPECT_EQ(opt::SplitServerAddr("10.0"), (std::array<AnsiString, 4>{"10", "0", "", ""}));
    EXPECT_EQ(opt::SplitServerAddr("1.2.3.4.5"), (std::array<AnsiString, 4>{"1", "2", "3", "4"}));
    EXPECT_EQ(opt::SplitServerAddr(""), (std::array<AnsiString, 4>{"", "", "", ""}));
}

// --- Numbers ------------------------------------------------------------------------------------------

TEST(GlobalNumbers, EmptyIsZeroAndWideValuesAreHeld)
{
    // Zero and the empty text stand for each other in both directions, so a cleared field is
    // stored as 0 and shown empty again.
    EXPECT_EQ(opt::NumberText(0), "");
    EXPECT_EQ(opt::NumberText(12345), "12345");
    EXPECT_EQ(opt::NumberFromText(""), 0);
    EXPECT_EQ(opt::NumberFromText(" 2000 "), 2000);
    // The text has to be a number as a whole: the leading 12 is not used. A number that is only
    // too large, as on the next line, is held at the 32-bit maximum instead of becoming 0.
    EXPECT_EQ(opt::NumberFromText("12a"), 0);
    EXPECT_EQ(opt::NumberFromText("99999999999999999999999"), std::numeric_limits<std::int32_t>::max());
}

// The interval is kept in minutes: 2 hours and 5 minutes are 2 * 60 + 5 = 125, and splitting takes
// the quotient and the remainder of 60. The values 59 and 120 test both sides of a full hour.
TEST(GlobalNumbers, AutoFetchSplitsIntoHoursAndMinutes)
{
    EXPECT_EQ(opt::JoinAutoFetch(2, 5), 125);
    const opt::TAutoFetch f = opt::SplitAutoFetch(125);
    EXPECT_EQ(f.Ore, 2);
    EXPECT_EQ(f.Minuti, 5);
    EXPECT_EQ(opt::SplitAutoFetch(59).Ore, 0);
    EXPECT_EQ(opt::SplitAutoFetch(59).Minuti, 59);
    EXPECT_EQ(opt::SplitAutoFetch(120).Minuti, 0);
    EXPECT_EQ(opt::SplitAutoFetch(0).Ore, 0);
}

TEST(GlobalNumbers, SmsPrefixLettersKeepTheirChoice)
{
    EXPECT_EQ(opt::PrefixSMSIndex(' '), 0);
    EXPECT_EQ(opt::PrefixSMSIndex('O'), 1);
    EXPECT_EQ(opt::PrefixSMSIndex('S'), 2);
    // A letter outside the three choices gives -1, no choice, and is not mapped to the blank one
    // at 0.
    EXPECT_EQ(opt::PrefixSMSIndex('X'), -1);
    EXPECT_EQ(opt::PrefixSMSLetter(2), 'S');
}

// --- Prefix list ---------------------------------------------------------------------------------

TEST(PrefixList, AddsTrimmedAndIgnoresDuplicates)
{
    // Add trims first and then refuses an empty or already listed text, returning whether the list
    // grew. The new entry goes to the end and becomes the selected one, here at index 2.
    opt::TPrefixList list({"0", "vuoto"});
    EXPECT_FALSE(list.Add("0"));
    EXPECT_FALSE(list.Add("   "));
    EXPECT_TRUE(list.Add(" 02 "));
    EXPECT_EQ(list.Items(), (std::vector<AnsiString>{"0", "vuoto", "02"}));
    EXPECT_EQ(list.Selected(), 2);
    EXPECT_TRUE(list.Add("Vuoto"));   // the comparison is exact
}

TEST(PrefixList, RemovingKeepsThePositionOrTakesTheNewLast)
{
    // With index 1 selected, removing "1" leaves the selection at index 1, which is now "2".
    // Removing that one leaves no index 1, so the selection falls back to 0, and after the last
    // entry it is -1.
    opt::TPrefixList list({"0", "1", "2"});
    list.Select(1);
    list.Remove();
    EXPECT_EQ(list.Items(), (std::vector<AnsiString>{"0", "2"}));
    EXPECT_EQ(list.Selected(), 1);
    list.Remove();
    EXPECT_EQ(list.Selected(), 0);
    list.Remove();
    EXPECT_TRUE(list.Items().empty());
    EXPECT_EQ(list.Selected(), -1);
    list.Remove();   // nothing selected: nothing happens
    EXPECT_TRUE(list.Items().empty());
}

TEST(PrefixList, MovesStopAtBothEnds)
{
    // A new list starts with its first entry selected, which is why MoveUp does nothing here. The
    // selection travels with the moved entry: after MoveDown the "0" stands at index 1 and is
    // still selected.
    opt::TPrefixList list({"0", "1", "2"});
    list.MoveUp();   // first: stays
    EXPECT_EQ(list.Items(), (std::vector<AnsiString>{"0", "1", "2"}));
    list.MoveDown();
    EXPECT_EQ(list.Items(), (std::vector<AnsiString>{"1", "0", "2"}));
    EXPECT_EQ(list.Selected(), 1);
    list.Select(2);
    list.MoveDown();   // last: stays
    EXPECT_EQ(list.Items(), (std::vector<AnsiString>{"1", "0", "2"}));
    // The selected "2" changes places with the "0" before it and stays selected at index 1.
    list.MoveUp();
    EXPECT_EQ(list.Items(), (std::vector<AnsiString>{"1", "2", "0"}));
    EXPECT_EQ(list.Selected(), 1);
}

// --- Clock and start year ----------------------------------------------------------------------

TEST(ServerClockText, HasDateAndTimeWithSeconds)
{
    TDateTime date = 0;
    TDateTime time = 0;
    ASSERT_TRUE(orv::dt::TryEncodeDate(2026, 3, 7, date));
    ASSERT_TRUE(orv::dt::TryEncodeTime(9, 5, 3, 0, time));
    // The added 0.75 gives the date a time of 18:00. The text must take only the day from the
    // first argument and the time from the second, so 09:05:03 appears. Month, day and time parts
    // are padded to two digits.
    EXPECT_EQ(opt::ServerDateTimeText(date + 0.75, time), "2026-03-07 09:05:03");
}

// The year is expected even for refused input: 0 when the text is no usable year, but 2027 when it
// is merely later than the current one.
struct StartYearCase {
    const char* name;
    const char* typed;
    opt::TStartYearCheck check;
    int year;
};
class StartYear : public ::testing::TestWithParam<StartYearCase> {};

TEST_P(StartYear, IsCheckedAgainstTheServersYear)
{
    const StartYearCase& c = GetParam();
    // Starts at a value no case expects, so a check that forgot to set the year would be noticed.
    int year = -1;
    EXPECT_EQ(opt::CheckStartYear(c.typed, 2026, year), c.check);
    EXPECT_EQ(year, c.year);
}

// With 2026 as the server's year, 2000 to 2026 is accepted. An empty text is accepted as 0,
// meaning no limit by year. A later year has its own outcome, apart from Invalid, so a caller can
// treat the two differently.
INSTANTIATE_TEST_SUITE_P(Options, StartYear, ::testing::Values(
    StartYearCase{"empty_is_all", "", opt::TStartYearCheck::Accepted, 0},
    StartYearCase{"y1999", "1999", opt::TStartYearCheck::Invalid, 0},
    StartYearCase{"y2000", "2000", opt::TStartYearCheck::Accepted, 2000},
    StartYearCase{"this_year", " 2026 ", opt::TStartYearCheck::Accepted, 2026},
    StartYearCase{"next_year", "2027", opt::TStartYearCheck::AfterCurrentYear, 2027},
    StartYearCase{"no_number", "20a1", opt::TStartYearCheck::Invalid, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Delivery-note checks ----------------------------------------------------------------------

struct DDTCase {
    const char* name;
    // Filled by position: whether a supplier is chosen, whether it is an invoice, then the spunta
    // number, the ddt number and the invoice number.
    orv::fornitori::TDDTInput input;
    orv::fornitori::TDDTField field;
    const char* message;
};
class DDTChecks : public ::testing::TestWithParam<DDTCase> {};

TEST_P(DDTChecks, AskForTheFieldsInOrder)
{
    const DDTCase& c = GetParam();
    const orv::fornitori::TDDTCheck check = orv::fornitori::CheckDDTInput(c.input);
    EXPECT_EQ(check.Field, c.field);
    EXPECT_EQ(check.Message, c.message);
}

using orv::fornitori::TDDTField;
// Only the first missing field is reported. The supplier comes first; an invoice then needs just
// its own number, while a delivery note needs the spunta number before the ddt number. In
// ddt_without_spunta both are empty and only the spunta is named; the invoice number F12 does not
// help. A text of blanks counts as missing.
INSTANTIATE_TEST_SUITE_P(Options, DDTChecks, ::testing::Values(
    DDTCase{"no_supplier", {false, false, "1", "2", ""}, TDDTField::Fornitore, "Il fornitore è un campo obbligatorio."},
    DDTCase{"invoice_without_number", {true, true, "1", "2", "  "}, TDDTField::NumFattura,
            "Fattura n. è un campo obbligatorio."},
    DDTCase{"invoice", {true, true, "", "", "F12"}, TDDTField::None, ""},
    DDTCase{"ddt_without_spunta", {true, false, "", "", "F12"}, TDDTField::NumSpunta,
            "Spunta n. è un campo obbligatorio."},
    DDTCase{"ddt_without_number", {true, false, "7", " ", ""}, TDDTField::NumDDT, "ddt n. è un campo obbligatorio."},
    DDTCase{"ddt", {true, false, "7", "88", ""}, TDDTField::None, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The Sistema row and the supplier table ----------------------------------------------------

class SistemaRow : public DataLayer {
protected:
    // The administrator flag is global, so its old value is kept and put back in TearDown.
    // Otherwise a test that clears it would affect the tests after it.
    void SetUp() override
    {
        DataLayer::SetUp();
        m_wasAdmin = CurrUserIsAdmin;
        CurrUserIsAdmin = true;
    }
    void TearDown() override { CurrUserIsAdmin = m_wasAdmin; }

private:
    bool m_wasAdmin = false;
};

TEST_F(SistemaRow, ReadsWhatIsStored)
{
    // The prefixes are stored as one text divided by carriage returns. Reading trims each piece
    // and drops empty ones, so the four pieces here become three entries. The doubled backslash
    // leaves it to MySQL to turn the escape into the control character.
    db.exec("UPDATE Sistema SET FaxPrefissoCentr = '0\\r Vuoto \\r\\r02', PrefixSMSText = 'O', "
            "AutoFetchInterval = 125, LastBackupDate = '2026-02-28 03:00:00', NoPasswdLoginMailto = 'S'");
    opt::TSistemaOptions o;
    ASSERT_TRUE(opt::LeggiSistemaOptions(conn.get(), o));
    EXPECT_EQ(o.FaxPrefissi, (std::vector<AnsiString>{"0", "Vuoto", "02"}));
    EXPECT_EQ(o.PrefixSMSText, 'O');
    EXPECT_EQ(o.AutoFetchInterval, 125);
    // Only the day of the stored date and time is kept, written as day, month, year.
    EXPECT_EQ(o.LastBackupDate, "28-02-2026");
    EXPECT_TRUE(o.NoPasswdLoginMailto);
    EXPECT_FALSE(o.NoPasswdLoginSendFax);

    // MySQL's zero date stands for no backup and reads as an empty text instead of a date.
    db.exec("UPDATE Sistema SET LastBackupDate = '0000-00-00 00:00:00'");
    ASSERT_TRUE(opt::LeggiSistemaOptions(conn.get(), o));
    EXPECT_EQ(o.LastBackupDate, "");

    db.exec("DELETE FROM Sistema");
    // A value set by hand shows that a failed read returns false without touching the caller's
    // structure.
    o.MaxSizeEMailMsg = 77;
    EXPECT_FALSE(opt::LeggiSistemaOptions(conn.get(), o));
    EXPECT_EQ(o.MaxSizeEMailMsg, 77);
}

TEST_F(SistemaRow, SavesTheRowWithTheBackupMinuteHeld)
{
    opt::TSistemaOptions o;
    o.MaxSizeEMailMsg = 20;
    o.AutoFetchInterval = 125;
    o.DaysServerStoreMsg = 123456;   // wider than the field, kept as it is
    o.NoPasswdLoginSendFax = true;
    // Saving cleans the list in the same way as reading does: the empty entry goes and " 02 " is
    // trimmed, which leaves 0/02/vuoto in the row.
    o.FaxPrefissi = {"0", "", " 02 ", "vuoto"};
    o.PrefixSMSText = 'X';
    // The minute is held within one day: 2000 becomes 1439, which is 23:59.
    o.MinAfterMidnightBackup = 2000;
    opt::SalvaSistemaOptions(conn.get(), o);
    // Joins the fields into one text for a single comparison. CONCAT_WS skips NULL but keeps empty
    // strings, so the gap in S||0 shows that a false flag is stored as an empty string. The
    // carriage returns are replaced by slashes to make the list readable.
    EXPECT_EQ(db.scalar("SELECT CONCAT_WS('|', MaxSizeEMailMsg, AutoFetchInterval, DaysServerStoreMsg, "
                        "NoPasswdLoginSendFax, NoPasswdLoginMailto, REPLACE(FaxPrefissoCentr, '\\r', '/'), "
                        "PrefixSMSText, MinAfterMidnightBackup) FROM Sistema"),
              "20|125|123456|S||0/02/vuoto|X|1439");
}

TEST_F(SistemaRow, OnlyTheAdministratorWrites)
{
    CurrUserIsAdmin = false;
    // Forgets the statements recorded so far. The list being empty at the end shows that the right
    // is checked before any statement is sent, and not merely before the write.
    sent.clear();
    EXPECT_THROW(opt::SalvaSistemaOptions(conn.get(), opt::TSistemaOptions{}), EOrvanto);
    EXPECT_THROW(opt::SalvaSistemaTemplate(conn.get(), opt::TSistemaTemplate::DDT, "x"), EOrvanto);
    EXPECT_THROW((void)orv::fornitori::Inserisci(conn.get(), "Rossi"), EOrvanto);
    EXPECT_THROW(orv::fornitori::Elimina(conn.get(), 1), EOrvanto);
    EXPECT_TRUE(sent.empty());
}

TEST_F(SistemaRow, AMissingRowIsFatalOnSave)
{
    db.exec("DELETE FROM Sistema");
    // A try block instead of EXPECT_THROW, because the message text is compared too.
    try {
        opt::SalvaSistemaOptions(conn.get(), opt::TSistemaOptions{});
        ADD_FAILURE() << "no exception";
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), "Nessuna record nella tabella Sistema: impossibile continuare.");
    }
    // The missing row is noticed before writing, since an UPDATE that matches no row would pass
    // without an error.
    EXPECT_FALSE(sentStartingWith("UPDATE"));
}

TEST_F(SistemaRow, AnEmptyTemplateOpensAsTheSkeleton)
{
    const AnsiString skeleton = opt::LeggiSistemaTemplate(conn.get(), opt::TSistemaTemplate::Fattura);
    // The skeleton borrows the headers of the template for new messages but has an HTML body of
    // its own, so only the part before the first blank line is compared.
    const AnsiString header = DefaultTemplateBody(TemplateNewMsg);
    const std::size_t headerEnd = header.find("\r\n\r\n");
    // Has to stop the test: with npos, substr would take both texts whole and the comparison would
    // mean nothing.
    ASSERT_NE(headerEnd, AnsiString::npos);
    EXPECT_EQ(skeleton.substr(0, headerEnd), header.substr(0, headerEnd));
    EXPECT_NE(skeleton.find("<HTML><BODY><DIV></DIV></BODY></HTML>"), AnsiString::npos);
    EXPECT_EQ(skeleton.substr(skeleton.size() - 2), "\r\n");

    // A stored template comes back as it is, with one line end added after the body.
    db.exec("UPDATE Sistema SET TemplateDDT = 'Subject: x\\r\\n\\r\\ncorpo'");
    EXPECT_EQ(opt::LeggiSistemaTemplate(conn.get(), opt::TSistemaTemplate::DDT), "Subject: x\r\n\r\ncorpo\r\n");
}

TEST_F(SistemaRow, SuppliersAreListedByNameWithNewIdsReadBack)
{
    // The explicit ID 40 moves the table's counter on, so the next two inserts get 41 and 42.
    db.exec("INSERT INTO SaldoriaFornitori (ID, Nome) VALUES (40, 'Verdi')");
    // The apostrophe must reach the table as part of the name and not end the SQL text.
    const std::int32_t rossi = orv::fornitori::Inserisci(conn.get(), "Rossi d'Italia");
    const std::int32_t bianchi = orv::fornitori::Inserisci(conn.get(), "Bianchi");
    EXPECT_EQ(rossi, 41);
    EXPECT_EQ(bianchi, 42);
    TArFornitori list;
    // The result is the position of the given ID in the list sorted by name, counted from 1: Rossi
    // comes second, after Bianchi. An ID that is not listed gives 0, as the call with 999 shows.
    EXPECT_EQ(LeggiFornitori(conn.get(), list, rossi), 2);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Nome, "Bianchi");
    EXPECT_EQ(list[1].Nome, "Rossi d'Italia");
    EXPECT_EQ(LeggiFornitori(conn.get(), list, 999), 0);

    orv::fornitori::Aggiorna(conn.get(), bianchi, "Zeta");
    EXPECT_EQ(orv::fornitori::LeggiNome(conn.get(), bianchi), AnsiString("Zeta"));
    orv::fornitori::Elimina(conn.get(), bianchi);
    // A deleted supplier gives an empty optional, which stays distinct from a supplier whose name
    // is empty.
    EXPECT_FALSE(orv::fornitori::LeggiNome(conn.get(), bianchi).has_value());
}

} // namespace
