/*
 * Checks against a test database how the book of a contact is found by name and how the label for
 * a new contact's parent is worded.
 */
#include "VCardImport.h"

#include "AddressBookOffice.h"
#include "DataLayerFixture.h"

#include <gtest/gtest.h>

namespace {

class CardLookups : public DataLayer {};

TEST_F(CardLookups, FindsTheBookOfAContactOfTheSameName)
{
    orv::test::addBook(db, 1, "Fornitori");
    orv::test::addGroup(db, 4, 1, "Milano");
    orv::test::ContactRow row;
    row.id = 9;
    // Apostrophe and backslash are both special in an SQL string, so an unescaped lookup would
    // miss this name.
    row.nome = "D'Angelo \\ Ditta";
    orv::test::addContact(db, row);
    EXPECT_EQ(orv::mail::BookOfContactNamed(conn.get(), "D'Angelo \\ Ditta"), std::optional<AnsiString>("Fornitori"));
    EXPECT_FALSE(orv::mail::BookOfContactNamed(conn.get(), "D'Angelo"));
    EXPECT_EQ(orv::mail::NewContactParentLabel(conn.get(), 1, 0), "Contatto della rubrica \"Fornitori\"");
    EXPECT_EQ(orv::mail::NewContactParentLabel(conn.get(), 1, 4), "Contatto del gruppo \"Milano\"");
}

} // namespace
