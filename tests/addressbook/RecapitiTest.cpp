/*
 * Checks the contact helpers with plain values: the text of a contacts cell, the one-letter
 * default code, the sex code and the search kind mapping. The cell and the letter checks are table
 * driven: each row becomes its own test, labelled through caseName, while the remaining checks are
 * single tests. No state is shared between tests, so they can run in any order.
 */
#include "CaseName.h"
#include "Recapiti.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using orv::test::caseName;

// Fills only Recapito and leaves the other fields as TRecapito constructs them; an empty string
// still adds an entry, which lets a row test blank contacts.
TArRecapito values(std::initializer_list<const char*> texts)
{
    TArRecapito list;
    for (const char* t : texts) {
        TRecapito r;
        r.Recapito = t;
        list.push_back(r);
    }
    return list;
}

struct CellCase {
    const char* name;
    TArRecapito own;
    TArRecapito company;
    // A count of -1 takes the whole list; a larger count than the list holds is accepted too, as 5
    // over one entry gives "A".
    int ownCount;
    int companyCount;
    bool companyFirst;
    const char* text;
};
class AddressCell : public ::testing::TestWithParam<CellCase> {};

TEST_P(AddressCell, LeadsWithTheContactsSide)
{
    const CellCase& c = GetParam();
    EXPECT_EQ(FormatRecapitiCell(c.own, c.company, c.ownCount, c.companyCount, c.companyFirst), c.text);
}

// The leading side is written bare and the other follows in brackets with its label. If the
// leading side is empty, the other keeps its label but loses the brackets, as in "Privato: A".
// Blank entries are dropped with their separator, so "A", "", "B" gives "A - B".
INSTANTIATE_TEST_SUITE_P(Cells, AddressCell, ::testing::Values(
    CellCase{"own_then_company", values({"A", "", "B"}), values({"C"}), -1, -1, false, "A - B (Società: C)"},
    CellCase{"company_first", values({"A", "", "B"}), values({"C"}), -1, -1, true, "C (Privato: A - B)"},
    CellCase{"no_company", values({"A", "", "B"}), {}, -1, -1, false, "A - B"},
    CellCase{"company_first_without_company", values({"A"}), {}, -1, -1, true, "Privato: A"},
    CellCase{"company_alone", {}, values({"C", "D"}), -1, -1, false, "Società: C - D"},
    CellCase{"counts_cut_both_sides", values({"A", "B", "C"}), values({"D", "E"}), 2, 1, false,
             "A - B (Società: D)"},
    CellCase{"count_past_the_end", values({"A"}), {}, 5, 0, false, "A"},
    CellCase{"nothing", {}, {}, -1, -1, true, ""}),
    caseName);

struct CodeCase {
    const char* name;
    char stored;
    bool predefinito;
    bool automatico;
    char written;
};
class DefaultCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(DefaultCode, ReadsAndWritesTheStoredLetter)
{
    const CodeCase& c = GetParam();
    TRecapito r;
    SetPredefinitoCode(r, c.stored);
    EXPECT_EQ(r.Predefinito, c.predefinito);
    EXPECT_EQ(r.Automatico, c.automatico);
    EXPECT_EQ(PredefinitoCode(r), c.written);
}

// Reading and writing are not symmetrical: an unknown letter such as 'S' clears both flags, and is
// then written back as '3'.
INSTANTIATE_TEST_SUITE_P(Letters, DefaultCode, ::testing::Values(
    CodeCase{"default", '1', true, false, '1'},
    CodeCase{"automatic", '2', false, true, '2'},
    CodeCase{"neither", '3', false, false, '3'},
    CodeCase{"blank_of_another_program", ' ', false, false, '3'},
    CodeCase{"damaged", 'S', false, false, '3'}),
    caseName);

TEST(DefaultCode, DefaultWinsOverAutomaticWhenWritten)
{
    TRecapito r;
    // Reading a letter never sets both flags in the rows above, so they are set by hand here.
    r.Predefinito = true;
    r.Automatico = true;
    EXPECT_EQ(PredefinitoCode(r), '1');
}

TEST(Sex, BlankAndNBothMeanNotGiven)
{
    EXPECT_EQ(SessoFromCode('M'), TSesso::Maschio);
    EXPECT_EQ(SessoFromCode('F'), TSesso::Femmina);
    EXPECT_EQ(SessoFromCode(' '), TSesso::NonIndicato);
    EXPECT_EQ(SessoFromCode('N'), TSesso::NonIndicato);
    EXPECT_EQ(SessoFromCode('x'), TSesso::NonIndicato);
    // Both ' ' and 'N' read as NonIndicato, but it is written only as a blank, so an 'N' does not
    // survive a round trip.
    EXPECT_EQ(SessoCode(TSesso::NonIndicato), ' ');
}

TEST(SearchKinds, OutsideTheListCountAsName)
{
    EXPECT_EQ(NormalizeTipoRicerca(-1), TipoRicerca::Nome);
    EXPECT_EQ(NormalizeTipoRicerca(7), TipoRicerca::Nome);
    EXPECT_EQ(NormalizeTipoRicerca(TipoRicerca::Cellulare), TipoRicerca::Cellulare);
    EXPECT_EQ(TipoRecapitoOfRicerca(TipoRicerca::EMail), TipoRecapito::EMail);
    EXPECT_EQ(TipoRecapitoOfRicerca(TipoRicerca::Fax), TipoRecapito::Fax);
    EXPECT_EQ(TipoRecapitoOfRicerca(TipoRicerca::Cellulare), TipoRecapito::Cellulare);
    // Alias has no matching contact type, and -1 reports that.
    EXPECT_EQ(TipoRecapitoOfRicerca(TipoRicerca::Alias), -1);
}

} // namespace
