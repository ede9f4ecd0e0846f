// Address lists as read from headers.

#include "EmailAddress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct AddressCase {
    const char* name;
    std::string text;
    std::string expected;   // items as "name|address;"
};

class AddressList : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressList, IsRead)
{
    TIdEmailAddressList list;
    list.SetEMailAddresses(GetParam().text);
    std::string got;
    for (const auto& item : list)
        got += item.Name + "|" + item.Address + ";";
    EXPECT_EQ(got, GetParam().expected);
}

// A comma separates addresses only outside quotes, comments and brackets. A group's label and its
// closing semicolon are dropped and its members kept; a source route is dropped up to its colon.
// Text that ends too early is still read: an open bracket or comment runs to the end, while an
// open quote makes all that follows one address, commas included. Encoded words are left as they
// are, so the comma written =2C cannot split a name.
INSTANTIATE_TEST_SUITE_P(Headers, AddressList, ::testing::Values(
    AddressCase{"bare", "a@x.it", "|a@x.it;"},
    AddressCase{"name_and_brackets", "Mario Rossi <m@x.it>", "Mario Rossi|m@x.it;"},
    AddressCase{"quoted_name_with_comma", "\"Rossi, Mario\" <m@x.it>, b@x.it", "Rossi, Mario|m@x.it;|b@x.it;"},
    AddressCase{"escaped_quotes", "\"A \\\"B\\\"\" <m@x.it>", "A \"B\"|m@x.it;"},
    AddressCase{"comment_as_name", "m@x.it (Mario Rossi)", "Mario Rossi|m@x.it;"},
    AddressCase{"nested_comment", "m@x.it (Mario (ufficio))", "Mario (ufficio)|m@x.it;"},
    AddressCase{"brackets_only", "<m@x.it>", "|m@x.it;"},
    AddressCase{"source_route", "<@relay.it:m@x.it>", "|m@x.it;"},
    AddressCase{"group", "Ufficio: a@x.it, b@x.it;, c@x.it", "|a@x.it;|b@x.it;|c@x.it;"},
    AddressCase{"empty_group", "undisclosed-recipients:;", ""},
    AddressCase{"encoded_words_stay_encoded", "=?UTF-8?Q?A=2C_B?= <a@x.it>", "=?UTF-8?Q?A=2C_B?=|a@x.it;"},
    AddressCase{"empty", "", ""},
    AddressCase{"only_commas", " , ,, ", ""},
    AddressCase{"unterminated_quote", "\"Rossi, <m@x.it>, b@x.it", "|Rossi, <m@x.it>, b@x.it;"},
    AddressCase{"unterminated_bracket", "Mario <m@x.it", "Mario|m@x.it;"},
    AddressCase{"unterminated_comment", "m@x.it (Mario, b@x.it", "Mario, b@x.it|m@x.it;"},
    AddressCase{"stray_closing", "a@x.it>), b@x.it", "|a@x.it>);|b@x.it;"}),
    [](const auto& info) { return std::string(info.param.name); });

// The item starts with a name and an address, so SetText has to replace both. It keeps the first
// address of a list, and an empty text brings the item back to its default state instead of
// leaving the old values.
TEST(AddressItem, TakesTheFirstAddress)
{
    TIdEmailAddressItem item{"x", "y"};
    item.SetText("Segreteria <seg@x.it>, altro@x.it");
    EXPECT_EQ(item.Text(), "Segreteria <seg@x.it>");
    item.SetText("");
    EXPECT_EQ(item, TIdEmailAddressItem{});
}

} // namespace
