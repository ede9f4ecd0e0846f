/*
 * Stores three Contatti rows and checks the two texts built from them: the name block, and the
 * address on several lines or joined by dashes into one. contact() fetches a whole row, which the
 * formatters then read by column, leaving out empty parts together with their separators.
 */
#include "ContactTexts.h"

#include "DataLayerFixture.h"

namespace {

class ContactTexts : public DataLayer {
protected:
    std::unique_ptr<TMySQLResult> contact(int id)
    {
        auto res = BXMySQLQuery(conn.get(), "SELECT * FROM Contatti WHERE ID = " + sqlInt(id), KeepResult::Yes);
        EXPECT_TRUE(res && res->rowCount() == 1);
        return res;
    }
};

TEST_F(ContactTexts, NameBlockAndAddressOfAStoredContact)
{
    // Row 1 has a foreign country, which is printed; row 2 has ITALIA, which is dropped, so its
    // address is just "Milano"; row 3 is blank and gives empty texts.
    BXMySQLQuery(conn.get(),
                 "INSERT INTO Contatti (ID, Prefisso, Titolo, RagSoc, PrimoNome, SecondoNome, Suffisso, Via, CAP, "
                 "Localita, Provincia, Nazione) VALUES (1, 'Egr.', 'Dott.', 'Bianchi', 'Luca', '', 'jr.', "
                 "'Via Roma 1', '00100', 'Roma', 'RM', 'Francia'), "
                 "(2, '', '', 'Società Alfa', '', '', '', '', '', 'Milano', '', 'ITALIA'), (3, '', '', '', '', '', '', '', '', '', '', '')");

    auto luca = contact(1);
    EXPECT_EQ(GetContattoNome(luca.get()), "Egr. Dott.\r\nBianchi Luca jr.\r\n");
    EXPECT_EQ(GetContattoIndirizzo(luca.get(), true), "Via Roma 1\r\n00100 - Roma (RM)\r\nFrancia");
    EXPECT_EQ(GetContattoIndirizzo(luca.get(), false), "Via Roma 1 - 00100 - Roma (RM) - Francia");

    auto alfa = contact(2);
    EXPECT_EQ(GetContattoNome(alfa.get()), "Società Alfa\r\n");
    EXPECT_EQ(GetContattoIndirizzo(alfa.get(), true), "Milano");

    auto blank = contact(3);
    EXPECT_EQ(GetContattoNome(blank.get()), "");
    EXPECT_EQ(GetContattoIndirizzo(blank.get(), true), "");
}

} // namespace
