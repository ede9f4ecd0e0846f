#include "VCardImport.h"

#include "AddressBookOffice.h"
#include "CaseName.h"
#include "DataLayerFixture.h"

#include <gtest/gtest.h>

namespace {

using orv::services::TContactEditAddress;
using orv::services::TContactEditRequest;

TContactEditRequest requestOfCard(const std::string& lines)
{
    TmsVCard card;
    card.ReadFromStream("BEGIN:VCARD\r\nVERSION:2.1\r\n" + lines + "END:VCARD\r\n");
    return orv::mail::ContactRequestFromVCard(card);
}

struct TelCase {
    const char* name;
    std::string line;
    char side;
    int tipo;
};
class CardTelephone : public ::testing::TestWithParam<TelCase> {};

TEST_P(CardTelephone, BecomesADeliveryAddressOfItsKind)
{
    const TContactEditRequest r = requestOfCard(GetParam().line + "\r\n");
    ASSERT_EQ(r.Recapiti.size(), 1U);
    EXPECT_EQ(r.Recapiti[0].Side, GetParam().side);
    EXPECT_EQ(r.Recapiti[0].Tipo, GetParam().tipo);
    EXPECT_FALSE(r.Recapiti[0].Predefinito);
    EXPECT_EQ(r.Recapiti[0].Recapito, "0212345");
}

INSTANTIATE_TEST_SUITE_P(Kinds, CardTelephone, ::testing::Values(
    TelCase{"plain_office", "TEL:0212345", ' ', 0},
    TelCase{"voice_office", "TEL;VOICE:0212345", ' ', 0},
    TelCase{"fax", "TEL;FAX:0212345", ' ', 1},
    TelCase{"work_fax_company", "TEL;WORK;FAX:0212345", 'X', 1},
    TelCase{"cell", "TEL;CELL:0212345", ' ', 2},
    TelCase{"fax_wins_over_cell", "TEL;CELL;FAX:0212345", ' ', 1},
    TelCase{"pager", "TEL;PAGER:0212345", ' ', 4},
    TelCase{"home", "TEL;HOME:0212345", ' ', 3},
    TelCase{"home_voice_cell", "TEL;HOME;CELL:0212345", ' ', 2},
    TelCase{"work_voice_company_office", "TEL;WORK;VOICE:0212345", 'X', 0}),
    orv::test::caseName);

TEST(CardMapping, FillsNamesAddressesCompanyAndMails)
{
    const TContactEditRequest r = requestOfCard(
        "N:Rossi;Mario;Luigi;Dott.;Jr.\r\n"
        "FN:Mario Rossi\r\n"
        "NICKNAME:Mariolino\r\n"
        "ADR;WORK:;Piano 3;Via Roma 1;Milano;MI;20100;Italia\r\n"
        "ADR;HOME:;;Via Verdi 2;Pavia;PV;27100;Italia\r\n"
        "EMAIL;INTERNET:mario@casa.it\r\n"
        "EMAIL;INTERNET;PREF:mario@ditta.it\r\n"
        "ORG:Ditta Alfa;Vendite\r\n"
        "TITLE:Direttore\r\n"
        "ROLE:Ingegnere\r\n"
        "URL;WORK:http://alfa.it\r\n"
        "NOTE:prima riga\r\n");
    ASSERT_TRUE(r.Fields);
    const auto& f = *r.Fields;
    EXPECT_EQ(f.RagSoc, "Rossi");
    EXPECT_EQ(f.PrimoNome, "Mario");
    EXPECT_EQ(f.SecondoNome, "Luigi");
    EXPECT_EQ(f.Titolo, "Dott.");
    EXPECT_EQ(f.Suffisso, "Jr.");
    EXPECT_EQ(f.Nome, "Mario Rossi");
    EXPECT_EQ(f.Alias, "Mariolino");
    EXPECT_EQ(f.Via, "Via Verdi 2");
    EXPECT_EQ(f.Localita, "Pavia");
    EXPECT_EQ(f.CAP, "27100");
    EXPECT_EQ(f.Provincia, "PV");
    EXPECT_EQ(f.Nazione, "Italia");
    EXPECT_EQ(f.ViaSoc, "Via Roma 1");
    EXPECT_EQ(f.LocalitaSoc, "Milano");
    EXPECT_EQ(f.Ufficio, "Piano 3");
    EXPECT_EQ(f.NomeSocieta, "Ditta Alfa");   // the editor then unticks "existing company"
    EXPECT_EQ(f.Dipartimento, "Vendite");
    EXPECT_EQ(f.Posizione, "Direttore");
    EXPECT_EQ(f.Professione, "Ingegnere");
    EXPECT_EQ(f.Note, "prima riga");
    std::vector<std::tuple<char, int, bool, std::string>> got;
    for (const TContactEditAddress& a : r.Recapiti)
        got.emplace_back(a.Side, a.Tipo, a.Predefinito, a.Recapito);
    EXPECT_EQ(got, (std::vector<std::tuple<char, int, bool, std::string>>{
                       {' ', 5, false, "mario@casa.it"}, {' ', 5, true, "mario@ditta.it"}, {'X', 6, false, "http://alfa.it"}}));
}

TEST(CardMapping, EmptyCardLeavesEveryFieldEmpty)
{
    const TContactEditRequest r = requestOfCard("");
    ASSERT_TRUE(r.Fields);
    EXPECT_TRUE(r.Fields->Nome.empty());
    EXPECT_TRUE(r.Fields->NomeSocieta.empty());
    EXPECT_TRUE(r.Recapiti.empty());
}

class CardLookups : public DataLayer {};

TEST_F(CardLookups, FindsTheBookOfAContactOfTheSameName)
{
    orv::test::addBook(db, 1, "Fornitori");
    orv::test::addGroup(db, 4, 1, "Milano");
    orv::test::ContactRow row;
    row.id = 9;
    row.nome = "D'Angelo \\ Ditta";
    orv::test::addContact(db, row);
    EXPECT_EQ(orv::mail::BookOfContactNamed(conn.get(), "D'Angelo \\ Ditta"), std::optional<AnsiString>("Fornitori"));
    EXPECT_FALSE(orv::mail::BookOfContactNamed(conn.get(), "D'Angelo"));
    EXPECT_EQ(orv::mail::NewContactParentLabel(conn.get(), 1, 0), "Contatto della rubrica \"Fornitori\"");
    EXPECT_EQ(orv::mail::NewContactParentLabel(conn.get(), 1, 4), "Contatto del gruppo \"Milano\"");
}

} // namespace
