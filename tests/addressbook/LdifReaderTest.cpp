/*
 * Checks the reading of LDIF text at three depths: single lines, whole texts made of entries, and
 * entries stored as contacts in a test database. Whole texts go through a handler that flattens
 * each record into "name=value" pairs, leaving out empty fields, so a field filled by mistake
 * shows up as clearly as a missing one. An empty string among the expected records therefore means
 * that an entry was handed over with nothing in it, which is not the same as no record. The last
 * tests look at the handler's side: an exception ends the reading, and a stored record yields the
 * expected rows.
 */
#include "LdifReader.h"

#include "AddressBookOffice.h"
#include "DataLayerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ldiftest {

using namespace orv::test;

// Each item ends in CRLF, the last one too. An empty item thus makes the blank line that closes an
// entry, and an item starting with a blank makes a folded line.
std::string lines(std::initializer_list<std::string> list)
{
    std::string out;
    for (const std::string& line : list)
        out += line + "\r\n";
    return out;
}

std::string joinList(const TVLArrayString& list)
{
    std::string out;
    for (const auto& s : list)
        out += (out.empty() ? "" : ",") + s;
    return out;
}

// What a record holds, leaving out what is empty.
std::string describe(const TArContattiEle& r)
{
    // The order here is the order of the pairs in the expected strings, whatever the order in the
    // LDIF text. A field has to be listed for the tests to notice it. Sesso is a single character
    // with a blank for "not given", so the blank is turned into an empty string and left out like
    // the others.
    std::vector<std::pair<const char*, std::string>> fields = {
        {"Nome", r.Nome},
        {"Titolo", r.Titolo},
        {"PrimoNome", r.PrimoNome},
        {"RagSoc", r.RagSoc},
        {"Iniziali", r.Iniziali},
        {"Suffisso", r.Suffisso},
        {"Alias", joinList(r.Alias)},
        {"Via", r.Via},
        {"Localita", r.Localita},
        {"Provincia", r.Provincia},
        {"CAP", r.CAP},
        {"Nazione", r.Nazione},
        {"NomeSocieta", r.NomeSocieta},
        {"ViaSoc", r.ViaSoc},
        {"LocalitaSoc", r.LocalitaSoc},
        {"ProvinciaSoc", r.ProvinciaSoc},
        {"CAPSoc", r.CAPSoc},
        {"NazioneSoc", r.NazioneSoc},
        {"Posizione", r.Posizione},
        {"Dipartimento", r.Dipartimento},
        {"Ufficio", r.Ufficio},
        {"Telefoni", joinList(r.Telefoni)},
        {"Fax", joinList(r.Fax)},
        {"Cellulari", joinList(r.Cellulari)},
        {"Web", joinList(r.Web)},
        {"EMail", joinList(r.EMail)},
        {"TelefoniSoc", joinList(r.TelefoniSoc)},
        {"FaxSoc", joinList(r.FaxSoc)},
        {"WebSoc", joinList(r.WebSoc)},
        {"CercaPersone", r.CercaPersone},
        {"Note", r.Note},
        {"Sesso", r.Sesso == ' ' ? "" : std::string(1, r.Sesso)},
        {"Compleanno", r.Compleanno},
    };
    std::string out;
    for (const auto& [name, value] : fields)
        if (!value.empty())
            out += std::string(out.empty() ? "" : "; ") + name + "=" + value;
    return out;
}

// Besides collecting the descriptions, this compares the returned count with the number of handler
// calls, so each case that reads a text checks the count as well.
std::vector<std::string> readAll(const std::string& text)
{
    std::vector<std::string> out;
    const int handed = ReadLdif(text, [&](const TArContattiEle& r) { out.push_back(describe(r)); });
    EXPECT_EQ(handed, static_cast<int>(out.size()));
    return out;
}

// --- Lines ---------------------------------------------------------------------------------------

struct LineCase {
    const char* name;
    const char* line;
    // Several names can share a number: street and streetAddress both give 20, and
    // HomeLocalityName gives 11 with or without its prefix. A comment or an unknown name gives -1,
    // while a known name with nothing after the colon keeps its number, as "mail:" does with 2.
    int attr;
    const char* value;
};
class LdifLines : public ::testing::TestWithParam<LineCase> {};

// Besides plain values the cases cover Base64 after a double colon. Missing padding is accepted,
// but "QUJDR" leaves one character after its group of four, too few bits for a byte, and the whole
// value is given up instead of being cut. The omega comes out as "?". A value that begins with "<"
// stays as text; the file it names is not read.
TEST_P(LdifLines, GiveAttributeAndValue)
{
    // Starts with leftover text, so the cases that give -1 also prove that the value is emptied
    // when nothing is recognised.
    AnsiString value = "resto";
    EXPECT_EQ(ParseLdifLine(GetParam().line, value), GetParam().attr);
    EXPECT_EQ(value, GetParam().value);
}

// "Città Ω" and "Perché" in UTF-8, as Base64.
INSTANTIATE_TEST_SUITE_P(
    Lines, LdifLines,
    ::testing::Values(LineCase{"plain", "cn: Rossi Anna ", 1, "Rossi Anna"},
                      LineCase{"any_case", "GIVENNAME: Anna", 5, "Anna"},
                      LineCase{"first_table_before_second", "street: Via Po", 20, "Via Po"},
                      LineCase{"long_name_not_taken_for_short", "streetAddress: Via Po", 20, "Via Po"},
                      LineCase{"country_not_cn", "c: IT", 24, "IT"},
                      LineCase{"second_table", "mozillaHomeLocalityName: Roma", 11, "Roma"},
                      LineCase{"unprefixed_form", "HomeLocalityName: Roma", 11, "Roma"},
                      LineCase{"birth_parts", "birthmonth: 05", 40, "05"},
                      LineCase{"comment", "# cn: Rossi", -1, ""},
                      LineCase{"unknown", "telexNumber: 1", -1, ""},
                      LineCase{"empty_value", "mail:", 2, ""},
                      LineCase{"base64_utf8", "cn:: Q2l0dMOgIM6p", 1, "Città ?"},
                      LineCase{"base64_unpadded", "sn::UGVyY2jDqQ", 6, "Perché"},
                      LineCase{"base64_garbage", "cn:: ###!!", 1, ""},
                      LineCase{"base64_cut_group", "cn:: QUJDR", 1, ""},
                      LineCase{"url_reference_kept", "homeURL:< file:///etc/passwd", 18, "< file:///etc/passwd"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Entries -------------------------------------------------------------------------------------

struct FileCase {
    // The cases named for dn and blank lines fix where an entry begins and ends. A new dn line
    // starts one even without a blank line before it, lines ahead of the first dn are dropped, and
    // a text with no dn gives no record. After a blank line, " cn: fuori" continues nothing, so
    // that entry is handed over empty.
    const char* name;
    // Folding is undone before a value is decoded: the Base64 name is split after ten characters,
    // not a multiple of four, and makes sense only once the other six are joined to it. One blank
    // is removed at each fold, so the second blank before "che continua" remains as the space
    // between the words.
    std::string text;
    // In file order, one item for each entry marked as a person. The mark is compared without
    // regard to case but as a whole word, so "PERSON" counts while organizationalPerson and
    // groupOfNames leave their entries out.
    std::vector<std::string> records;
};
class LdifEntries : public ::testing::TestWithParam<FileCase> {};

// The birthday case shows what makes a date. Year, month and day join into 1970-05-04 when they
// have full digits; a month of "5" or a 30 February gives no birthday. A whole date is taken as
// 19700504, with dashes or with a time after it, but not with slashes, and a stray month beside it
// does not spoil it.
TEST_P(LdifEntries, GivePersonRecords)
{
    EXPECT_EQ(readAll(GetParam().text), GetParam().records);
}

// In "every_attribute" a second homePhone replaces the first, leaving 06 2, while mail and
// mozillaSecondEmail are both kept and the two note lines are joined by a line break. The gender
// is reduced to a letter, so "femmina" gives F and "Uomo" gives M. Empty mail lines add no item,
// and a Base64 name that cannot be decoded leaves the name empty without losing the rest of the
// entry.
INSTANTIATE_TEST_SUITE_P(
    Files, LdifEntries,
    ::testing::Values(
        FileCase{"separated_by_dn_only",
                 lines({"version: 1", "cn: prima di ogni voce", "dn: cn=Uno", "objectclass: person", "cn: Uno",
                        "dn: cn=Due", "cn: Due", "objectClass: top", "objectClass: PERSON"}),
                 {"Nome=Uno", "Nome=Due"}},
        FileCase{"every_attribute",
                 lines({"dn: cn=Anna", "objectclass: person", "cn: Anna Rossi", "givenName: Anna", "sn: Rossi",
                        "initials: AR", "mozillaNickname: Annina", "gender: femmina", "xbatNamePrefix: Dott.ssa",
                        "xbatNameSuffix: Jr.", "homePostalAddress: Via Roma 1", "homeLocation: Roma",
                        "homeState: RM", "homePostalCode: 00100", "homeCountry: Italia", "homePhone: 06 1",
                        "homePhone: 06 2", "otherFacsimileTelephoneNumber: 06 3", "mobile: 333",
                        "homeURL: www.anna.it", "mail: a@x.it", "mozillaSecondEmail: b@x.it", "o: Rossi Srl",
                        "streetAddress: Via Po 2", "l: Milano", "st: MI", "postalCode: 20100", "c: IT",
                        "title: Direttrice", "ou: Vendite", "physicalDeliveryOfficeName: Stanza 4",
                        "telephoneNumber: 02 1", "facsimileTelephoneNumber: 02 2", "pager: 0800",
                        "mozillaWorkUrl: www.rossi.it", "description: prima", "mozillaCustom1: seconda",
                        "modifyTimeStamp: 20200101000000Z", "xbatFavourite: 1"}),
                 {"Nome=Anna Rossi; Titolo=Dott.ssa; PrimoNome=Anna; RagSoc=Rossi; Iniziali=AR; Suffisso=Jr.; "
                  "Alias=Annina; Via=Via Roma 1; Localita=Roma; Provincia=RM; CAP=00100; Nazione=Italia; "
                  "NomeSocieta=Rossi Srl; ViaSoc=Via Po 2; LocalitaSoc=Milano; ProvinciaSoc=MI; CAPSoc=20100; "
                  "NazioneSoc=IT; Posizione=Direttrice; Dipartimento=Vendite; Ufficio=Stanza 4; Telefoni=06 2; "
                  "Fax=06 3; Cellulari=333; Web=www.anna.it; EMail=a@x.it,b@x.it; TelefoniSoc=02 1; FaxSoc=02 2; "
                  "WebSoc=www.rossi.it; CercaPersone=0800; Note=prima\r\nseconda; Sesso=F"}},
        FileCase{"base64_accented_name", lines({"dn:: Y249Q2l0dMOg", "objectclass: person", "cn:: Q2l0dMOgIOKCrA=="}),
                 {"Nome=Città €"}},
        FileCase{"folded_base64_line",
                 lines({"dn: cn=x", "objectclass: person", "cn:: Q2l0dMOgIE", " 1hcmlh", "description: una riga",
                        "  che continua"}),
                 {"Nome=Città Maria; Note=una riga che continua"}},
        FileCase{"blank_line_after_empty_is_no_fold",
                 lines({"dn: cn=x", "objectclass: person", "", " cn: fuori", "dn: cn=y", "objectclass: person",
                        "cn: y"}),
                 {"", "Nome=y"}},
        FileCase{"birth_parts_make_the_birthday",
                 lines({"dn: cn=a", "objectclass: person", "birthyear: 1970", "birthmonth: 05", "birthday: 04", "",
                        "dn: cn=b", "objectclass: person", "birthyear: 1970", "birthmonth: 5", "birthday: 04", "",
                        "dn: cn=c", "objectclass: person", "birthyear: 1970", "birthmonth: 02", "birthday: 30", "",
                        "dn: cn=d", "objectclass: person", "xbatBirthday: 19700504", "birthmonth: 5", "",
                        "dn: cn=e", "objectclass: person", "xbatBirthday: 1970-05-04", "",
                        "dn: cn=f", "objectclass: person", "xbatBirthday: 04/05/1970", "",
                        "dn: cn=g", "objectclass: person", "xbatBirthday: 19700504120000Z"}),
                 {"Compleanno=1970-05-04", "", "", "Compleanno=1970-05-04", "Compleanno=1970-05-04", "",
                  "Compleanno=1970-05-04"}},
        FileCase{"no_person_mark_dropped",
                 lines({"dn: cn=Lista", "objectclass: groupOfNames", "cn: Lista", "", "dn: cn=Org",
                        "objectclass: organizationalPerson", "cn: Org", "", "dn: cn=Si", "OBJECTCLASS: Person",
                        "cn: Si"}),
                 {"Nome=Si"}},
        FileCase{"comment_inside_entry",
                 lines({"dn: cn=x", "# un commento", "objectclass: person", "#", "cn: x"}), {"Nome=x"}},
        FileCase{"empty_mail_and_garbage",
                 lines({"dn: cn=x", "objectclass: person", "mail:", "mail: ", "cn:: %%%", "mail: a@x.it"}),
                 {"EMail=a@x.it"}},
        FileCase{"gender_letters",
                 lines({"dn: a", "objectclass: person", "gender: f", "", "dn: b", "objectclass: person",
                        "gender: Uomo", "", "dn: c", "objectclass: person", "gender:"}),
                 {"Sesso=F", "Sesso=M", ""}},
        FileCase{"cr_only_line_ends", "dn: a\robjectclass: person\rcn: a\r\rdn: b\robjectclass: person\rcn: b",
                 {"Nome=a", "Nome=b"}},
        FileCase{"no_dn_line", lines({"objectclass: person", "cn: nessuno"}), {}},
        FileCase{"empty_file", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LdifErrors, AnErrorFromTheHandlerEndsTheWalk)
{
    const std::string text = lines({"dn: a", "objectclass: person", "cn: a", "", "dn: b", "objectclass: person",
                                    "cn: b", "", "dn: c", "objectclass: person", "cn: c"});
    std::vector<std::string> seen;
    // The exception has to come out of ReadLdif itself: it is neither swallowed nor counted as a
    // failed record.
    EXPECT_THROW((void)ReadLdif(text,
                                [&](const TArContattiEle& r) {
                                    // Recorded before the throw, so "b" in the list shows that the
                                    // handler was reached for it, and the missing "c" shows that
                                    // nothing was handed over afterwards.
                                    seen.push_back(r.Nome);
                                    if (r.Nome == "b")
                                        throw EOrvanto("errore del database");
                                }),
                 EOrvanto);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

// --- With the address books ------------------------------------------------------------------------

class LdifStore : public DataLayer {
protected:
    void SetUp() override
    {
        // Must run before the book is added, since the database used here comes from the base
        // fixture.
        DataLayer::SetUp();
        addBook(db, 3, "Da LDIF");
    }
};

TEST_F(LdifStore, PersonEntriesBecomeContactsOfTheBook)
{
    const std::string text = lines({"dn: cn=Anna", "objectclass: person", "cn:: QW5uYSBSb3NzacOo",
                                    "mail: a@x.it", "mozillaSecondEmail: b@x.it", "homePhone: 06 1",
                                    "telephoneNumber: 02 1", "mobile: 333", "pager: 0800", "birthyear: 1970",
                                    "birthmonth: 05", "birthday: 04", "gender: F", "", "dn: cn=Lista",
                                    "objectclass: groupOfNames", "cn: Lista", "", "dn: cn=Bruno",
                                    "objectclass: person", "mail: bruno@x.it"});
    // Kept outside the handler so that both store calls work on the same variable. The test
    // expects the first contact to carry its own id in IDImportazione.
    std::int32_t first = 0;
    std::vector<std::int32_t> ids;
    // Three entries go in and two come out: the list in the middle is no person, so it reaches
    // neither the handler nor the tables.
    EXPECT_EQ(ReadLdif(text, [&](const TArContattiEle& r) {
                  ids.push_back(StoreImportedContatto(conn.get(), r, ' ', 3, first, 0));
              }),
              2);
    // The checks below index both ids, so a wrong count has to stop the test here.
    ASSERT_EQ(ids.size(), 2u);
    // Joining the columns lets one query check the whole row. The three birth parts arrive as a
    // single date, and the accented name has been decoded from Base64 before it was stored.
    EXPECT_EQ(db.scalar("SELECT CONCAT(Nome, '|', IDRubrica, '|', IDGruppo, '|', Compleanno, '|', Sesso, '|', "
                        "IDImportazione) FROM Contatti WHERE ID = " + std::to_string(ids[0])),
              "Anna Rossiè|3|0|1970-05-04|F|" + std::to_string(ids[0]));
    // No display name: the first e-mail address stands for it.
    EXPECT_EQ(db.scalar("SELECT Nome FROM Contatti WHERE ID = " + std::to_string(ids[1])), "bruno@x.it");
    // A private address has a blank in TipoContatto, shown as "_" to keep it visible beside the
    // "X" of the company. Sorting by ID_AUTO makes the order of insertion part of the check.
    const auto rows = db.column("SELECT CONCAT(IF(TipoContatto = 'X', 'X', '_'), Tipo, ' ', Recapito, ' ', Predefinito) "
                                "FROM Recapiti WHERE IDContatto = " + std::to_string(ids[0]) + " ORDER BY ID_AUTO");
    EXPECT_EQ(rows, (std::vector<std::optional<std::string>>{"_3 06 1 1", "X0 02 1 1", "_5 a@x.it 1", "_5 b@x.it 3",
                                                             "_2 333 1", "X4 0800 1"}));
}

} // namespace ldiftest
