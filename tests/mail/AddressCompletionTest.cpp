/*
 * Checks address completion from key press to chosen text, in three steps that do not call each
 * other here. CompletionAfterKey is a table of field texts, selections and keys;
 * CompletionChosenText is a table of fields and picked candidates. The remaining tests write
 * contacts and sent addresses to the fixture's database and compare the list that
 * CollectCompletionCandidates returns, including its order, its limit and the number of statements
 * it costs. Rows are inserted before each collect call, since the expected order depends on what
 * was inserted and when.
 */
#include "AddressCompletion.h"

#include "AddressBookOffice.h"
#include "CaseName.h"
#include "DataLayerFixture.h"

#include <gtest/gtest.h>

namespace {

using orv::mail::CompletionAfterKey;
using orv::mail::TCompletionKey;
using Kind = TCompletionKey::Kind;

// When reaches is false the key is not one that completion handles, and after and word stay empty
// because the test stops before comparing them.
struct KeyCase {
    const char* name;
    std::string text;
    std::size_t selStart, selLength;
    TCompletionKey key;
    bool reaches;
    std::string after;
    std::string word;
};
class CompletionKeyRule : public ::testing::TestWithParam<KeyCase> {};

TEST_P(CompletionKeyRule, GivesTextAndSearchWord)
{
    const KeyCase& c = GetParam();
    const auto got = CompletionAfterKey(c.text, c.selStart, c.selLength, c.key);
    // ASSERT rather than EXPECT: with a wrong has_value the lines below would read an empty
    // optional or compare against unused columns.
    ASSERT_EQ(got.has_value(), c.reaches);
    if (!got)
        return;
    EXPECT_EQ(got->text, c.after);
    EXPECT_EQ(got->word, c.word);
}

// The word is what follows the last comma or semicolon, without leading blanks, and it stays empty
// below three characters: "ro" and "m." search nothing, "mar." does. A selection is replaced as a
// whole: in "rossi" start 1 and length 3 take out "oss", so typing x gives "rxi". With a
// selection, Backspace and Delete remove just that; without one they take the character before or
// after the caret, or nothing at the edges. Start 99 in "ros" counts as the end, hence "ross".
INSTANTIATE_TEST_SUITE_P(Keys, CompletionKeyRule, ::testing::Values(
    KeyCase{"letter_at_end", "ro", 2, 0, {Kind::Char, 's'}, true, "ros", "ros"},
    KeyCase{"two_letters_search_nothing", "r", 1, 0, {Kind::Char, 'o'}, true, "ro", ""},
    KeyCase{"letter_in_the_middle", "rsi", 1, 0, {Kind::Char, 'o'}, true, "rosi", "rosi"},
    KeyCase{"digit", "ab", 2, 0, {Kind::Char, '7'}, true, "ab7", "ab7"},
    KeyCase{"full_stop_is_a_character", "m", 1, 0, {Kind::Char, '.'}, true, "m.", ""},
    KeyCase{"full_stop_ends_a_word", "mar", 3, 0, {Kind::Char, '.'}, true, "mar.", "mar."},
    KeyCase{"selection_replaced_by_letter", "rossi", 1, 3, {Kind::Char, 'x'}, true, "rxi", "rxi"},
    KeyCase{"selection_removed_by_backspace", "rossi", 1, 2, {Kind::Backspace, 0}, true, "rsi", "rsi"},
    KeyCase{"selection_removed_by_delete", "rossi", 3, 2, {Kind::Delete, 0}, true, "ros", "ros"},
    KeyCase{"backspace_before_caret", "rossi", 5, 0, {Kind::Backspace, 0}, true, "ross", "ross"},
    KeyCase{"backspace_at_start", "rossi", 0, 0, {Kind::Backspace, 0}, true, "rossi", "rossi"},
    KeyCase{"delete_after_caret", "rossi", 0, 0, {Kind::Delete, 0}, true, "ossi", "ossi"},
    KeyCase{"delete_at_end", "rossi", 5, 0, {Kind::Delete, 0}, true, "rossi", "rossi"},
    KeyCase{"after_semicolon_only", "a@x.it; ma", 10, 0, {Kind::Char, 'r'}, true, "a@x.it; mar", "mar"},
    KeyCase{"after_last_comma", "a@x.it, b@y.it,bi", 17, 0, {Kind::Char, 'a'}, true, "a@x.it, b@y.it,bia", "bia"},
    KeyCase{"separators_only", ",;,", 3, 0, {Kind::Backspace, 0}, true, ",;", ""},
    KeyCase{"blank_not_reaching", "ros", 3, 0, {Kind::Char, ' '}, false, "", ""},
    KeyCase{"percent_not_reaching", "ros", 3, 0, {Kind::Char, '%'}, false, "", ""},
    KeyCase{"accented_not_reaching", "ros", 3, 0, {Kind::Char, '\xE8'}, false, "", ""},
    KeyCase{"position_past_the_end", "ros", 99, 5, {Kind::Char, 's'}, true, "ross", "ross"}),
    orv::test::caseName);

// The field before the choice, the candidate picked from the list, and the whole field text
// expected afterwards.
struct ChosenCase {
    const char* name;
    std::string field;
    std::string candidate;
    std::string text;
};
class CompletionChoice : public ::testing::TestWithParam<ChosenCase> {};

TEST_P(CompletionChoice, KeepsWhatStandsBeforeTheWord)
{
    const ChosenCase& c = GetParam();
    std::size_t start = 0;
    EXPECT_EQ(orv::mail::CompletionChosenText(c.field, c.candidate, &start), c.text);
    EXPECT_EQ(c.text.substr(start), c.candidate);
}

INSTANTIATE_TEST_SUITE_P(Fields, CompletionChoice, ::testing::Values(
    ChosenCase{"alone", "ros", "Mario Rossi <m@x.it>", "Mario Rossi <m@x.it>"},
    ChosenCase{"after_address_and_comma", "a@x.it, ros", "Mario Rossi <m@x.it>", "a@x.it, Mario Rossi <m@x.it>"},
    ChosenCase{"after_semicolon_without_blank", "a@x.it;ros", "r@y.it", "a@x.it; r@y.it"},
    ChosenCase{"blanks_before_separator_trimmed", "  a@x.it ,   ros", "r@y.it", "a@x.it , r@y.it"}),
    orv::test::caseName);

// Gives each test an address book and short helpers to fill it, and runs the search as user 7, so
// rows of another user can prove that they are left out.
class CompletionCandidates : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        orv::test::addBook(db, 1, "Clienti");
    }
    // Each mail becomes a contact detail of type 5. An empty string still writes its row, which
    // lets a test have a contact whose e-mail row holds nothing.
    void contact(int id, const std::string& nome, const std::string& ragSoc, const std::vector<std::string>& mails)
    {
        orv::test::ContactRow row;
        row.id = id;
        row.nome = nome;
        row.ragSoc = ragSoc;
        orv::test::addContact(db, row);
        for (const auto& m : mails)
            orv::test::addRecapito(db, id, ' ', 5, m);
    }
    // No date is written, so the order of the calls is what makes one address newer than another.
    void sentAddress(int user, const std::string& address)
    {
        db.exec("INSERT INTO EMailSentAddresses (IDUtente, Indirizzo) VALUES (" + std::to_string(user) + ", " +
                orv::test::bookLiteral(address) + ")");
    }
    TVLArrayString collect(const std::string& word, bool books = true, bool sent = true,
                           int maximum = orv::mail::MaxCompletionCandidates)
    {
        orv::mail::TCompletionSources s;
        s.books = books;
        s.sent = sent;
        s.userId = 7;
        return orv::mail::CollectCompletionCandidates(conn.get(), word, s, maximum);
    }
};

// Bianchi does not match the word, the empty second address of Rossetti gives no entry, and the
// address of user 8 must not appear. Rossetti was inserted after Rossi but sorts before it.
TEST_F(CompletionCandidates, BooksComeBeforeSentAddressesNewestFirst)
{
    contact(1, "Mario Rossi", "Rossi", {"mario@rossi.it"});
    contact(2, "Anna Rossetti", "Rossetti", {"anna@r.it", ""});
    contact(3, "Bianchi", "Bianchi", {"b@b.it"});
    sentAddress(7, "vecchio@rossi.it");
    sentAddress(7, "nuovo@rossi.it");
    sentAddress(8, "altrui@rossi.it");
    EXPECT_EQ(collect("ross"), (TVLArrayString{"\"Anna Rossetti\" <anna@r.it>", "\"Mario Rossi\" <mario@rossi.it>",
                                               "nuovo@rossi.it", "vecchio@rossi.it"}));
    EXPECT_EQ(collect("ross", false, true), (TVLArrayString{"nuovo@rossi.it", "vecchio@rossi.it"}));
    EXPECT_EQ(collect("ross", true, false).size(), 2U);
}

TEST_F(CompletionCandidates, TwentyAtMostAcrossSourcesAndPages)
{
    // 150 contacts: more than one page of rows, and far more than the list holds.
    for (int i = 0; i < 150; ++i)
        contact(100 + i, "Verdi " + std::to_string(1000 + i), "Verdi", {"v" + std::to_string(i) + "@x.it"});
    sentAddress(7, "verdi@altro.it");
    const TVLArrayString got = collect("verdi");
    ASSERT_EQ(got.size(), 20U);
    EXPECT_EQ(got.front(), "\"Verdi 1000\" <v0@x.it>");
    // The books alone fill the twenty places, so a matching sent address finds no room.
    EXPECT_EQ(std::count(got.begin(), got.end(), "verdi@altro.it"), 0);
}

// A fax office's book: tens of thousands of contacts match the word without an e-mail address
// (their e-mail row is empty) and sort before the few that have one. Completion once read them a
// hundred rows per statement, sorting the whole match again for each (seconds per key); the
// candidates now come from a few statements, the same and in the same order, whether the books
// hold few addresses elsewhere or many (the server then starts from the contacts).
struct FaxBookCase {
    const char* name;
    int otherAddresses;   // contacts with an address that the word does not match
};
class CompletionFaxBook : public CompletionCandidates, public ::testing::WithParamInterface<FaxBookCase> {};

TEST_P(CompletionFaxBook, ReadInAFewStatements)
{
    // These contacts are named Bruni and get IDs from 100001 up, clear of those used below, so
    // they add addresses to the tables without matching "ferri". The seq_1_to_N tables are
    // MariaDB's sequence engine.
    if (const int others = GetParam().otherAddresses; others > 0) {
        const std::string seq = "seq_1_to_" + std::to_string(others);
        db.exec("INSERT INTO Contatti (ID, IDRubrica, Nome, RagSoc) SELECT 100000 + seq, 1, CONCAT('Bruni ', seq),"
                " 'Bruni' FROM " + seq);
        db.exec("INSERT INTO Recapiti (IDContatto, TipoContatto, Tipo, Recapito, Predefinito)"
                " SELECT 100000 + seq, ' ', 5, CONCAT('b', seq, '@bruni.it'), '1' FROM " + seq);
    }
    const std::string faxOnly = "seq_1_to_32000";
    db.exec("INSERT INTO Contatti (ID, IDRubrica, Nome, RagSoc) SELECT seq, 1, CONCAT('Ferri ', seq), 'Ferri' FROM " +
            faxOnly);
    // Each contact gets two rows: a number of type 1 and an empty address of type 5. A search that
    // only checks that a type 5 row exists would therefore take all 32000.
    db.exec("INSERT INTO Recapiti (IDContatto, TipoContatto, Tipo, Recapito, Predefinito)"
            " SELECT seq, ' ', 1, CONCAT('06 ', seq), '1' FROM " + faxOnly +
            " UNION ALL SELECT seq, ' ', 5, '', '1' FROM " + faxOnly);
    // After them, 120 contacts whose order differs only in letter case ("Ferrini", "FERRINI"...), so
    // that a page ends among them: the first 110 share one address written in various cases, the
    // last ten have their own, and an address of blanks gives nothing.
    const char* ragSoc[] = {"Ferrini", "FERRINI", "ferrini"};
    const char* shared[] = {"luca@ferrini.it", "LUCA@Ferrini.it", "Luca@FERRINI.IT"};
    for (int i = 0; i < 120; ++i)
        contact(40001 + i, "Ferri Luca", ragSoc[i % 3],
                {i < 110 ? shared[i % 3] : "luca" + std::to_string(i) + "@ferrini.it"});
    contact(40200, "Ferri Luca", "Ferrini", {"\t"});
    for (int i = 0; i < 25; ++i)
        contact(41000 + i, "Ferri Anna " + std::to_string(10 + i), "Ferrone", {"anna" + std::to_string(i) + "@ferrone.it"});
    sentAddress(7, "ferri@inviato.it");
    // Refreshes the table statistics after the bulk inserts, so that the server plans the queries
    // on the real row counts.
    db.exec("ANALYZE TABLE Contatti, Recapiti");

    // Twenty entries: the shared address once, ten addresses of their own for i = 110 to 119, then
    // the first nine Anna contacts. Anna comes after Luca because the company name decides first
    // and "Ferrini" sorts before "Ferrone".
    TVLArrayString expected{"\"Ferri Luca\" <luca@ferrini.it>"};
    for (int i = 110; i < 120; ++i)
        expected.push_back("\"Ferri Luca\" <luca" + std::to_string(i) + "@ferrini.it>");
    const auto anna = [](int i) {
        return "\"Ferri Anna " + std::to_string(10 + i) + "\" <anna" + std::to_string(i) + "@ferrone.it>";
    };
    // Kept after the loop, where it stands at 9, so that the longer list below continues with the
    // next Anna instead of starting again.
    int next = 0;
    while (expected.size() < 20)
        expected.push_back(anna(next++));

    // Drops the statements logged while the data was written, so that the count covers the search
    // alone.
    sent.clear();
    EXPECT_EQ(collect("ferri"), expected);
    EXPECT_LE(sent.size(), 4U) << sent.size() << " statements, the first: " << sent.front();

    // A longer list takes the whole book and then the sent addresses, still in a few statements.
    while (next < 25)
        expected.push_back(anna(next++));
    expected.push_back("ferri@inviato.it");
    sent.clear();
    // 1 + 10 + 25 contacts and one sent address make 37 entries, fewer than the 40 allowed, so
    // both sources are read to their end.
    EXPECT_EQ(collect("ferri", true, true, 40), expected);
    EXPECT_LE(sent.size(), 5U) << sent.size() << " statements";
}

// The second case places 2000 more addresses than CompletionProbeRows among contacts that do not
// match; both cases must give the same list.
INSTANTIATE_TEST_SUITE_P(Books, CompletionFaxBook, ::testing::Values(
    FaxBookCase{"few_addresses", 0},
    FaxBookCase{"many_addresses_elsewhere", orv::mail::CompletionProbeRows + 2000}),
    orv::test::caseName);

TEST_F(CompletionCandidates, DuplicatesOnceWhateverTheCase)
{
    sentAddress(7, "ROSSI@X.IT");
    sentAddress(7, "rossi@x.it");
    // The two spellings count as one address, and the later one is the spelling shown.
    EXPECT_EQ(collect("rossi"), (TVLArrayString{"rossi@x.it"}));
}

TEST_F(CompletionCandidates, WordIsMatchedLiterally)
{
    sentAddress(7, "a%b@x.it");
    sentAddress(7, "axxb@x.it");
    sentAddress(7, "a_b@x.it");
    sentAddress(7, "o'neil\\x@y.it");
    EXPECT_EQ(collect("a%b"), (TVLArrayString{"a%b@x.it"}));
    EXPECT_EQ(collect("a_b"), (TVLArrayString{"a_b@x.it"}));
    EXPECT_EQ(collect("o'neil\\x"), (TVLArrayString{"o'neil\\x@y.it"}));
    EXPECT_TRUE(collect("\"'\"").empty());
}

} // namespace
