/*
 * Checks how rows of MAPI properties become contact records, and how a book of contacts, groups
 * and lists is searched, filtered, sorted and regrouped. The first half is table-driven: a case
 * supplies input and expected result, a shared test body compares them, and a Central European
 * zone is held where local time matters. The second half builds small books, several through
 * linkedBook(), and inspects the same book after the call, since preparing and regrouping change
 * it in place. Links between entries are array positions, so tests that move entries check what a
 * link resolves to, not its stored numbers.
 */
#include "CaseName.h"
#include "ImportedContacts.h"

#include "ContactSources.h"
#include "FakeContactSources.h"
#include "ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace orv::test;
using namespace PropTags;

using orv::test::caseName;

// The file time of a UTC moment given as seconds since 1970.
std::uint64_t fileTimeOf(long long unixSeconds)
{
    // File times count 100 ns ticks from 1601, which lies 11,644,473,600 seconds before 1970;
    // second 0 becomes 116,444,736,000,000,000. The sum is made while still signed, so negative
    // moments back to 1601 work: -3,771,151,200 gives 7,873,322,400 before scaling. Anything
    // earlier would wrap in the cast.
    return static_cast<std::uint64_t>(unixSeconds + 11'644'473'600LL) * 10'000'000ULL;
}

// 1970-05-03 22:30 UTC: 00:30 of the next day in Central European summer time.
constexpr long long lateEveningOfMay3 = (122LL * 86400) + (22 * 3600) + 1800;

// Fields other than the name keep their defaults. Expected records start from this and are
// compared whole, so a field that gets filled unexpectedly fails the case too.
TArContattiEle named(const char* name)
{
    TArContattiEle e;
    e.Nome = name;
    return e;
}

// --- FillContattoFromProps -----------------------------------------------------------------------

struct FillCase {
    const char* name;
    // Row and expected record are functions, so they are built inside the running test and not
    // while gtest registers the table during static initialisation.
    std::function<PropRow()> row;
    bool version8;
    bool result;
    std::function<TArContattiEle()> expected;
};

class FillFromProps : public ::testing::TestWithParam<FillCase> {
protected:
    // As a fixture member the zone is in place before the test body starts and ends after it. The
    // birthday_local_date case relies on it: 22:30 UTC falls on May 4 only where local time is at
    // least an hour and a half ahead.
    ScopedTimeZone zone{centralEurope()};
};

TEST_P(FillFromProps, GivesTheRecordAndWhetherItIsNamed)
{
    const FillCase& c = GetParam();
    // The record starts with a foreign name and address, as if reused from an earlier row. Cases
    // that expect no addresses, or a blank name, pass only if filling clears what was there.
    TArContattiEle record = named("resto di una riga precedente");
    record.EMail = {"vecchio@x.it"};
    // The result says whether the row had a usable name, not whether the record was filled:
    // blank_name_false returns false and still expects ID and address. A non-fatal check lets the
    // record comparison run either way.
    EXPECT_EQ(FillContattoFromProps(record, c.row(), c.version8), c.result);
    EXPECT_EQ(record, c.expected());
}

PropRow anna()
{
    return contactRow("ID-A", "Anna");
}

// The default address changes places with the first one: index 2 turns a, b, c into c, b, a, where
// a rotation would give c, a, b. Index 3 of three and index -1 leave the order alone. A birthday
// whose upper 32 bits are zero stays empty, although MAPITimeToDateTime accepts a file time of 0,
// so that rule belongs to the filling. With version8 set, neither the object type nor the message
// class marks a list.
INSTANTIATE_TEST_SUITE_P(Rows, FillFromProps, ::testing::Values(
    FillCase{"default_address_index_2_of_three",
             [] { return anna().emails({"a@x.it", "b@x.it", "c@x.it"}).set(PR_CONTACT_DEFAULT_ADDRESS_INDEX, 2); },
             false, true,
             [] { auto e = named("Anna"); e.EntryID = "ID-A"; e.EMail = {"c@x.it", "b@x.it", "a@x.it"}; return e; }},
    FillCase{"default_address_index_3_of_three_changes_nothing",
             [] { return anna().emails({"a@x.it", "b@x.it", "c@x.it"}).set(PR_CONTACT_DEFAULT_ADDRESS_INDEX, 3); },
             false, true,
             [] { auto e = named("Anna"); e.EntryID = "ID-A"; e.EMail = {"a@x.it", "b@x.it", "c@x.it"}; return e; }},
    FillCase{"default_address_index_negative_ignored",
             [] { return anna().emails({"a@x.it", "b@x.it"}).set(PR_CONTACT_DEFAULT_ADDRESS_INDEX, -1); },
             false, true,
             [] { auto e = named("Anna"); e.EntryID = "ID-A"; e.EMail = {"a@x.it", "b@x.it"}; return e; }},
    FillCase{"single_address_only_when_list_empty",
             [] { return contactRow("ID-A", "Anna", "solo@x.it"); },
             false, true,
             [] { auto e = named("Anna"); e.EntryID = "ID-A"; e.EMail = {"solo@x.it"}; return e; }},
    FillCase{"gender_0_blank",
             [] { return anna().set(PR_GENDER, std::int16_t{0}); }, false, true,
             [] { auto e = named("Anna"); e.EntryID = "ID-A"; return e; }},
    FillCase{"gender_1_female",
             [] { return anna().set(PR_GENDER, std::int16_t{1}); }, false, true,
             [] { auto e = named("Anna"); e.EntryID = "ID-A"; e.Sesso = 'F'; return e; }},
    FillCase{"gender_2_male",
             [] { return anna().set(PR_GENDER, std::int16_t{2}); }, false, true,
             [] { auto e = named("Anna"); e.EntryID = "ID-A"; e.Sesso = 'M'; return e; }},
    FillCase{"birthday_local_date",
             [] { return anna().set(PR_BIRTHDAY, TMapiFileTime{fileTimeOf(lateEveningOfMay3)}); }, false, true,
             [] { auto e = named("Anna"); e.EntryID = "ID-A"; e.Compleanno = "1970-05-04"; return e; }},
    FillCase{"birthday_with_zero_upper_half_empty",
             [] { return anna().set(PR_BIRTHDAY, TMapiFileTime{0xFFFFFFFFu}); }, false, true,
             [] { auto e = named("Anna"); e.EntryID = "ID-A"; return e; }},
    FillCase{"anniversary_past_year_9999_empty",
             [] { return anna().set(PR_WEDDING_ANNIVERSARY, TMapiFileTime{0xFFFFFFFFFFFFFFFFu}); }, false, true,
             [] { auto e = named("Anna"); e.EntryID = "ID-A"; return e; }},
    FillCase{"object_type_8_is_a_list",
             [] { return contactRow("L", "Amici", {}, MapiObjectType::MAPI_DISTLIST); }, false, true,
             [] { auto e = named("Amici"); e.EntryID = "L"; e.IsLista = true; return e; }},
    FillCase{"object_type_8_version8_no_list",
             [] { return contactRow("L", "Amici", {}, MapiObjectType::MAPI_DISTLIST); }, true, true,
             [] { auto e = named("Amici"); e.EntryID = "L"; return e; }},
    FillCase{"class_distlist_is_a_list",
             [] { return anna().text(PR_MESSAGE_CLASS, "IPM.DistList"); }, false, true,
             [] { auto e = named("Anna"); e.EntryID = "ID-A"; e.IsLista = true; return e; }},
    FillCase{"class_distlist_version8_no_list",
             [] { return anna().text(PR_MESSAGE_CLASS, "IPM.DistList"); }, true, true,
             [] { auto e = named("Anna"); e.EntryID = "ID-A"; return e; }},
    FillCase{"body_over_comment",
             [] { return anna().text(PR_COMMENT, "breve").text(PR_BODY, " lunga nota "); }, false, true,
             [] { auto e = named("Anna"); e.EntryID = "ID-A"; e.Note = "lunga nota"; return e; }},
    FillCase{"comment_without_body",
             [] { return anna().text(PR_COMMENT, "breve"); }, false, true,
             [] { auto e = named("Anna"); e.EntryID = "ID-A"; e.Note = "breve"; return e; }},
    FillCase{"error_values_change_nothing",
             [] { return PropRow().text(PR_DISPLAY_NAME, "Solo nome"); }, false, true,
             [] { return named("Solo nome"); }},
    FillCase{"value_of_another_type_changes_nothing",
             [] {
                 // Two kinds of mismatch are covered: a known property ID under a tag of another
                 // type, and the right tag holding a value of another kind. The gender is 1, which
                 // would mean 'F' as a 16-bit value but counts for nothing as a 32-bit one.
                 return anna()
                     .set(PropTag(PropIdOf(PR_SURNAME), PropType::PT_LONG), std::int32_t{7})
                     .set(PR_GENDER, std::int32_t{1})
                     .set(PR_GIVEN_NAME, std::int32_t{3})
                     .set(PropTag(PropIdOf(PR_CONTACT_EMAIL_ADDRESSES), 0x1102), TVLArrayString{"x@y.it"});
             },
             false, true, [] { auto e = named("Anna"); e.EntryID = "ID-A"; return e; }},
    FillCase{"blank_name_false",
             [] { return contactRow("ID-B", "   ", "b@x.it"); }, false, false,
             [] { TArContattiEle e; e.EntryID = "ID-B"; e.EMail = {"b@x.it"}; return e; }},
    FillCase{"phones_children_company_and_fields",
             [] {
                 return anna()
                     .text(PR_PRIMARY_TELEPHONE_NUMBER, "1")
                     .text(PR_HOME_TELEPHONE_NUMBER, "2")
                     .text(PR_HOME2_TELEPHONE_NUMBER, " ")
                     .text(PR_COMPANY_MAIN_PHONE_NUMBER, "3")
                     .text(PR_BUSINESS_TELEPHONE_NUMBER, "4")
                     .text(PR_BUSINESS2_TELEPHONE_NUMBER, "5")
                     .text(PR_BUSINESS_FAX_NUMBER, "6")
                     .text(PR_MOBILE_TELEPHONE_NUMBER, "7")
                     .text(PR_PAGER_TELEPHONE_NUMBER, "8")
                     .text(PR_NICKNAME, "Annina")
                     .set(PR_CHILDRENS_NAMES, TVLArrayString{"Luca", " ", "Sara "})
                     .text(PR_COMPANY_NAME, " Rossi Srl ")
                     .text(PR_GOVERNMENT_ID_NUMBER, "RSSNNA70")
                     .set(PR_WAB_USE_COMPANY, std::int32_t{2});
             },
             false, true,
             [] {
                 auto e = named("Anna");
                 e.EntryID = "ID-A";
                 // Primary and home numbers share this list in that order; the blank second home
                 // number leaves no empty entry behind.
                 e.Telefoni = {"1", "2"};
                 e.TelefoniSoc = {"3", "4", "5"};
                 e.FaxSoc = {"6"};
                 e.Cellulari = {"7"};
                 e.CercaPersone = "8";
                 e.Alias = {"Annina"};
                 // Names are trimmed and blank ones skipped before joining, so "Luca", " ", "Sara
                 // " gives one separator and no trailing space.
                 e.Figli = "Luca - Sara";
                 e.NomeSocieta = "Rossi Srl";
                 e.CodiceFiscale = "RSSNNA70";
                 // The property holds 2 here, so the flag must not be read as a comparison with 1.
                 e.UsaEmailDitta = true;
                 return e;
             }}),
    caseName);

// --- Property values ------------------------------------------------------------------------------

struct TimeCase {
    const char* name;
    long long unixSeconds;
    // The expected local wall-clock time, already shifted from UTC.
    int y, mo, d, h, mi;
};

class MapiTime : public ::testing::TestWithParam<TimeCase> {
protected:
    ScopedTimeZone zone{centralEurope()};
};

TEST_P(MapiTime, GivesLocalTimeInACentralEuropeanZone)
{
    const TimeCase& c = GetParam();
    TDateTime expected = 0;
    // Fatal, because without an encoded date the comparison below would run against a meaningless
    // value.
    ASSERT_TRUE(orv::dt::TryEncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, 0, 0, expected));
    const auto local = MAPITimeToDateTime(fileTimeOf(c.unixSeconds));
    ASSERT_TRUE(local.has_value());
    // The values are days held as floating point, so exact equality could fail on rounding. 1e-9
    // of a day is about 86 microseconds.
    EXPECT_NEAR(*local, expected, 1e-9);
}

// A TDateTime before 1899-12-30 is negative while its fraction still counts forward: 1850-07-01
// 10:00 is about -18079.4167 and 12:00 is -18079.5. Simply adding two hours as a fraction would
// give 08:00, which the last case catches. It also expects the summer offset for a year long
// before summer time existed.
INSTANTIATE_TEST_SUITE_P(Moments, MapiTime, ::testing::Values(
    TimeCase{"winter_plus_one_hour", 1231934400LL /* 2009-01-14 12:00 UTC */, 2009, 1, 14, 13, 0},
    TimeCase{"summer_plus_two_hours", 1247572800LL /* 2009-07-14 12:00 UTC */, 2009, 7, 14, 14, 0},
    TimeCase{"summer_across_midnight", lateEveningOfMay3, 1970, 5, 4, 0, 30},
    TimeCase{"before_1899_moves_forward", -3771151200LL /* 1850-07-01 10:00 UTC */, 1850, 7, 1, 12, 0}),
    caseName);

TEST(MapiTimeLimits, TimesOutsideTheYears1601To9999GiveNothing)
{
    ScopedTimeZone zone{centralEurope()};
    EXPECT_TRUE(MAPITimeToDateTime(0).has_value());   // 1601-01-01 01:00 local
    EXPECT_FALSE(MAPITimeToDateTime(fileTimeOf(253402300800LL)).has_value());   // 10000-01-01 UTC
    // The largest 64-bit value lies some 58,000 years after 1601, so the range check has to come
    // before a date is encoded.
    EXPECT_FALSE(MAPITimeToDateTime(0xFFFFFFFFFFFFFFFFu).has_value());
}

TEST(PropValueText, FollowsTheTypeOfTheTag)
{
    EXPECT_EQ(PropToText({PropTag(1, PropType::PT_SHORT), std::int16_t{-3}}), "-3");
    EXPECT_EQ(PropToText({PropTag(1, PropType::PT_LONG), std::int32_t{42}}), "42");
    EXPECT_EQ(PropToText({PropTag(1, PropType::PT_BOOLEAN), true}), "1");
    EXPECT_EQ(PropToText({PropTag(1, PropType::PT_DOUBLE), 2.5}), "2.5");
    // Text comes back untrimmed; the trimming seen in the record tests, such as " lunga nota ",
    // happens while the record is filled.
    EXPECT_EQ(PropToText({PropTag(1, PropType::PT_STRING8), AnsiString(" tale e quale ")}), " tale e quale ");
    EXPECT_EQ(PropToText({PropTag(1, PropType::PT_BINARY), TMapiBinary{"ab"}}), "");
    EXPECT_EQ(PropToText({PropTag(1, PropType::PT_MV_STRING8), TVLArrayString{"a"}}), "");
    EXPECT_EQ(PropToText(MissingProp(PR_DISPLAY_NAME)), "");
    // A value whose kind is not the tag's type is no value.
    EXPECT_EQ(PropToText({PropTag(1, PropType::PT_LONG), AnsiString("42")}), "");
    EXPECT_EQ(ReadMultiStringProp({PR_CHILDRENS_NAMES, TVLArrayString{"a", "b"}}), (TVLArrayString{"a", "b"}));
    // The stored value is a string list as before, but the tag's type differs, and that alone
    // makes the result empty.
    EXPECT_TRUE(ReadMultiStringProp({PropTag(1, 0x1003), TVLArrayString{"a"}}).empty());
}

// --- Entry IDs -------------------------------------------------------------------------------------

struct HexCase {
    const char* name;
    const char* hex;
    AnsiString bytes;
};

class HexEntryID : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexEntryID, GivesTheBytesOrNothing)
{
    EXPECT_EQ(HexToEntryID(GetParam().hex), GetParam().bytes);
}

// The expected bytes carry an explicit length because the first is zero and would end a C string
// at once. Malformed text gives the same empty result as empty text, so a caller can't tell them
// apart. "0G" and "0 A0" have even lengths and must fail on their characters, not on the length
// check.
INSTANTIATE_TEST_SUITE_P(Texts, HexEntryID, ::testing::Values(
    HexCase{"mixed_case", "00ffAb", AnsiString("\x00\xff\xab", 3)},
    HexCase{"empty", "", ""},
    HexCase{"odd_length", "ABC", ""},
    HexCase{"not_hex", "0G", ""},
    HexCase{"blank_inside", "0 A0", ""}),
    caseName);

// --- Links -------------------------------------------------------------------------------------------

//   contacts: Zeta (Z), Alfa (A); group "Gruppo": a link to Zeta, Beta (B)
//   list "Lista": a link to Beta, a link to Alfa
TArRubrica linkedBook()
{
    TArRubrica book;
    auto zeta = named("Zeta");
    zeta.EntryID = "Z";
    zeta.Fax = {"06 1"};
    auto alfa = named("Alfa");
    alfa.EntryID = "A";
    alfa.FaxSoc = {"06 2"};
    // Links below store these positions, Zeta 0 and Alfa 1. Sorting by name swaps them, so a link
    // left unchanged would then reach the wrong contact.
    book.Contatti = {zeta, alfa};
    auto beta = named("Beta");
    beta.EntryID = "B";
    beta.Fax = {"06 3"};
    TArContattiEle toZeta;
    toZeta.EntryID = "Z";
    // A position reads found, contact index, group index, list index, with -1 where no group or
    // list is involved. The link entry carries no name, so a test that reads "Zeta" from it must
    // have followed the link.
    SetLinks(toZeta, {true, 0, -1, -1});
    book.Gruppi.push_back({"Gruppo", {toZeta, beta}});
    TArContattiEle toBeta, toAlfa;
    toBeta.EntryID = "B";
    // With a group index given, the contact index counts inside that group: entry 1 of group 0 is
    // Beta.
    SetLinks(toBeta, {true, 1, 0, -1});
    toAlfa.EntryID = "A";
    SetLinks(toAlfa, {true, 1, -1, -1});
    auto list = named("Lista");
    list.IsLista = true;
    list.EntryID = "L";
    book.Liste.push_back({list, {toBeta, toAlfa}});
    return book;
}

TEST(ResolveLinks, FollowsLinksOnlyInsideTheirArray)
{
    const TArRubrica book = linkedBook();
    EXPECT_EQ(ResolveContatto(book, book.Gruppi[0].Contatti[0]).Nome, "Zeta");
    EXPECT_EQ(ResolveContatto(book, book.Liste[0].Membri[0]).Nome, "Beta");

    TArContattiEle stray;
    stray.Nome = "se stesso";
    // The book has two contacts, one group of two and one list, so these point past the contacts,
    // to a missing group, to a missing list, and past the members of group 0.
    for (const TContattoPos& pos : {TContattoPos{true, 2, -1, -1}, TContattoPos{true, 0, 5, -1},
                                    TContattoPos{true, 0, -1, 3}, TContattoPos{true, 2, 0, -1}}) {
        SetLinks(stray, pos);
        // Addresses are compared because an unusable link must yield the very record passed in,
        // not an equal copy.
        EXPECT_EQ(&ResolveContatto(book, stray), &stray);
    }
    stray.LinkContatto = -4;
    EXPECT_EQ(&ResolveContatto(book, stray), &stray);
}

TEST(FindByEntryID, SearchesContactsGroupsListsAndMembersInOrder)
{
    TArRubrica book = linkedBook();
    // This becomes member 2 of list 0 and carries no link, so its ID can be found nowhere else in
    // the book.
    book.Liste[0].Membri.push_back(named("Solo"));
    book.Liste[0].Membri.back().EntryID = "S";

    const auto where = [&](const AnsiString& id) {
        const TContattoPos p = FindContattoByEntryID(book, id);
        return std::to_string(p.Found) + "/" + std::to_string(p.Contatto) + "/" + std::to_string(p.Gruppo) + "/" +
               std::to_string(p.Lista);
    };
    EXPECT_EQ(where("Z"), "1/0/-1/-1");   // the contact, not the group's link to it
    EXPECT_EQ(where("B"), "1/1/0/-1");
    // A list's own entry has contact index -1 together with its list index; a member, as in the
    // next line, has both.
    EXPECT_EQ(where("L"), "1/-1/-1/0");
    EXPECT_EQ(where("S"), "1/2/-1/0");
    // IDs are matched with regard to case, and an empty ID finds nothing.
    EXPECT_EQ(where("z"), "0/-1/-1/-1");
    EXPECT_EQ(where(""), "0/-1/-1/-1");
}

// --- Preparing a book ------------------------------------------------------------------------------

TEST(PrepareBook, FaxFilterKeepsCompanyFaxesAndDropsPhonesOnly)
{
    TArRubrica book;
    auto companyFax = named("Ditta");
    companyFax.FaxSoc = {"06 5"};
    auto phonesOnly = named("Telefono");
    phonesOnly.Telefoni = {"06 6"};
    phonesOnly.Cellulari = {"333"};
    auto blankFax = named("Vuoto");
    // A fax number made of blanks counts as none, so this contact goes as well.
    blankFax.Fax = {"  "};
    book.Contatti = {companyFax, phonesOnly, blankFax};
    const TPrepareResult r = PrepareRubrica(FiltroContatti::Fax, book);
    ASSERT_EQ(book.Contatti.size(), 1u);
    EXPECT_EQ(book.Contatti[0].Nome, "Ditta");
    EXPECT_EQ(r.Gruppi, 0);
}

TEST(PrepareBook, SortIsStableOnUpperCasedNames)
{
    TArRubrica book;
    for (const char* n : {"rossi", "Bianchi", "ROSSI", "àlfa", "Rossi"}) {
        book.Contatti.push_back(named(n));
        // The note records the insertion position from 1, which tells the three spellings of
        // "rossi" apart: they share one sort key and must stay in the order 1, 3, 5. Names keep
        // their own case, so the upper-cased form serves for comparing only.
        book.Contatti.back().Note = std::to_string(book.Contatti.size());
    }
    (void)PrepareRubrica(FiltroContatti::Tutti, book);
    std::vector<std::string> order;
    for (const auto& c : book.Contatti)
        order.push_back(c.Nome + c.Note);
    // Upper-cased "À" (0xC0) sorts after the ASCII letters.
    EXPECT_EQ(order, (std::vector<std::string>{"Bianchi2", "rossi1", "ROSSI3", "Rossi5", "àlfa4"}));
}

TEST(PrepareBook, LinksResolveToTheSameContactsAfterFilterAndSort)
{
    TArRubrica book = linkedBook();
    // Sorting moves Alfa to 0 and Zeta to 1, and Beta from 1 to 0 in its group, so the stored
    // links must be rewritten. The list's link to Beta, for example, has to change from entry 1 to
    // entry 0 of group 0. Each entry here has a private or company fax, so the filter removes
    // none.
    const TPrepareResult r = PrepareRubrica(FiltroContatti::Fax, book);
    EXPECT_EQ(r.LinkPersi, 0);
    ASSERT_EQ(book.Contatti.size(), 2u);
    EXPECT_EQ(book.Contatti[0].Nome, "Alfa");
    // The group's link to Zeta was sorted after Beta (by the name it resolves to) and still finds it.
    ASSERT_EQ(book.Gruppi.size(), 1u);
    ASSERT_EQ(book.Gruppi[0].Contatti.size(), 2u);
    EXPECT_EQ(ResolveContatto(book, book.Gruppi[0].Contatti[0]).Nome, "Beta");
    EXPECT_EQ(ResolveContatto(book, book.Gruppi[0].Contatti[1]).Nome, "Zeta");
    ASSERT_EQ(book.Liste[0].Membri.size(), 2u);
    EXPECT_EQ(ResolveContatto(book, book.Liste[0].Membri[0]).Nome, "Alfa");
    EXPECT_EQ(ResolveContatto(book, book.Liste[0].Membri[1]).Nome, "Beta");
}

TEST(PrepareBook, MembersWhoseEntryIsGoneAreDroppedAndCounted)
{
    TArRubrica book = linkedBook();
    TArContattiEle withoutID;
    // The position is valid and leads to Zeta, who passes the filter, yet the member is lost:
    // without an entry ID it cannot be matched again once entries have moved.
    SetLinks(withoutID, {true, 0, -1, -1});
    book.Liste[0].Membri.push_back(withoutID);
    auto onlyPhones = named("Solo telefono");
    onlyPhones.EntryID = "T";
    onlyPhones.Telefoni = {"1"};
    book.Contatti.push_back(onlyPhones);
    TArContattiEle toPhones;
    toPhones.EntryID = "T";
    // Index 2 is the phone-only contact just appended after Zeta and Alfa. It has no fax, so the
    // filter removes it, and this member goes with it without adding to LinkPersi.
    SetLinks(toPhones, {true, 2, -1, -1});
    auto second = named("Seconda");
    second.IsLista = true;
    book.Liste.push_back({second, {toPhones}});

    const TPrepareResult r = PrepareRubrica(FiltroContatti::Fax, book);
    // The member without ID is dropped; the second list, whose only member was filtered out with
    // its contact, is gone as an empty list.
    EXPECT_EQ(r.LinkPersi, 1);
    ASSERT_EQ(book.Liste.size(), 1u);
    EXPECT_EQ(book.Liste[0].Membri.size(), 2u);
}

TEST(ListMembers, MembersMetOnlyInAListGetAGroupNamedAfterIt)
{
    TArRubrica book = linkedBook();
    // This member has no link, no street and no note, so whatever the copy shows for the last two
    // must come from the list's own entry.
    auto oneOff = named("Esterno");
    oneOff.EntryID = "E";
    oneOff.EMail = {"e@x.it"};
    book.Liste[0].Lista.Via = "Via della Lista 1";
    book.Liste[0].Lista.Note = "nota della lista";
    book.Liste[0].Membri.push_back(oneOff);

    ListMembersToGroups(book);
    ASSERT_EQ(book.Gruppi.size(), 2u);
    EXPECT_EQ(book.Gruppi[1].Nome, "Lista");
    // Beta and Alfa are links to entries kept elsewhere and are not copied; the new group holds
    // just the unlinked member.
    ASSERT_EQ(book.Gruppi[1].Contatti.size(), 1u);
    // The reference points into the book's arrays, so nothing may be added to them while it is in
    // use.
    const TArContattiEle& copy = book.Gruppi[1].Contatti[0];
    EXPECT_EQ(copy.Via, "Via della Lista 1");
    EXPECT_EQ(copy.Note, "nota della lista");
    EXPECT_EQ(copy.NomeGruppo, "Lista");
    // The list member now links to the copy in the new group, so both paths reach one record.
    EXPECT_EQ(&ResolveContatto(book, book.Liste[0].Membri[2]), &copy);
    EXPECT_EQ(book.Liste[0].Membri[2].NomeGruppo, "Lista");
    // Members of groups that existed before get their group's name too.
    EXPECT_EQ(book.Gruppi[0].Contatti[1].NomeGruppo, "Gruppo");
}

} // namespace
