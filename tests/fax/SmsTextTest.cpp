/*
 * Checks how a text message is divided into parts and what the sending dialog starts with. A first
 * part may be shorter than the usual 160 characters, because a line can put a prefix with names
 * before the text; FirstSMSPartLengthFor works out that length and SplitSMSText uses it. The
 * padded form fills each part up to its boundary with blanks so that words are not cut. The last
 * test loads the same values through the database, for the current user.
 */
#include "SmsText.h"

#include "CurrentUser.h"
#include "DataLayerFixture.h"
#include "MessageStore.h"

#include <gtest/gtest.h>

#include <string>

using namespace orv::fax;

namespace {

// One text with the split expected of it. Only the first part uses firstPartLength; the parts
// after it hold 160 characters.
struct SplitCase {
    const char* name;
    std::string text;
    int firstPartLength;
    int parts;
    int lastLength;
    std::string padded;   // the padded text; empty: the same as the text
};

std::string word(char c, std::size_t n)
{
    return std::string(n, c);
}

class SplitSMSTextTable : public ::testing::TestWithParam<SplitCase> {};

// Padding may change the text but never the counts, so both calls are held to the same numbers of
// parts and last characters.
TEST_P(SplitSMSTextTable, CountsAndPadsParts)
{
    const SplitCase& c = GetParam();
    const TSMSSplit counted = SplitSMSText(c.text, c.firstPartLength, false);
    EXPECT_EQ(counted.Parts, c.parts);
    EXPECT_EQ(counted.LastLength, c.lastLength);
    EXPECT_EQ(counted.Text, c.text);

    const TSMSSplit padded = SplitSMSText(c.text, c.firstPartLength, true);
    EXPECT_EQ(padded.Parts, c.parts);
    EXPECT_EQ(padded.LastLength, c.lastLength);
    EXPECT_EQ(padded.Text, c.padded.empty() ? c.text : c.padded);
    // Padding twice changes nothing: a padded part already ends on its boundary.
    EXPECT_EQ(SplitSMSText(padded.Text, c.firstPartLength, true).Text, padded.Text);
}

// Blanks go in before the break character, which stays last in its part: 155 letters, \r, three
// blanks and \n make 160. A word that fills the part up to its end needs none, as with 160 letters
// before " fine", and a word longer than a part is simply cut: 400 letters give 160, 160 and 80.
// With a first part of 130, 130 + 160 + 1 letters need three parts.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitSMSTextTable,
    ::testing::Values(
        SplitCase{"empty", "", 160, 0, 0, ""},
        SplitCase{"one_word", "ciao", 160, 1, 4, ""},
        SplitCase{"exactly_one_part", word('a', 160), 160, 1, 160, ""},
        // 150 letters, a blank, 10 letters: the first part ends after the blank, and nine blanks
        // before it make the second part start at character 161.
        SplitCase{"break_inside_a_word", word('a', 150) + " " + word('b', 10), 160, 2, 10,
                  word('a', 150) + word(' ', 10) + word('b', 10)},
        SplitCase{"break_on_a_blank", word('a', 160) + " fine", 160, 2, 5, ""},
        SplitCase{"word_longer_than_parts", word('x', 400), 160, 3, 80, ""},
        SplitCase{"line_break_is_a_break", word('a', 155) + "\r\n" + word('b', 10), 160, 2, 10,
                  word('a', 155) + "\r" + word(' ', 3) + "\n" + word('b', 10)},
        // Accented letters are one stored byte each, and letters, not breaks.
        SplitCase{"accented_letters", std::string(161, '\xE8'), 160, 2, 1, ""},
        SplitCase{"prefixed_first_part", word('a', 129) + " " + word('b', 30), 130, 2, 30,
                  word('a', 129) + " " + word('b', 30)},
        SplitCase{"prefixed_break_inside_a_word", word('a', 120) + " " + word('b', 20), 130, 2, 20,
                  word('a', 120) + word(' ', 10) + word('b', 20)},
        SplitCase{"second_part_is_full_length", word('a', 130) + word('b', 160) + "c", 130, 3, 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct PrefixCase {
    const char* name;
    const char* letter;
    std::string organisation;
    const char* user;
    bool line;
    int expected;
};

class FirstSMSPartLengthTable : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(FirstSMSPartLengthTable, LeavesRoomForTheLinePrefix)
{
    const PrefixCase& c = GetParam();
    EXPECT_EQ(FirstSMSPartLengthFor(c.letter, c.organisation, c.user, c.line), c.expected);
}

// A prefix costs its own length and five characters more: "Studio Rossi" is 12 after trimming, so
// 155 - 12 = 143. With "S" both names are joined by a blank, 6 + 1 + 11 = 18 for "Studio Mario
// Rossi". The joined text is cut at 25, which makes 130 the shortest first part here. Letters
// other than "O" and "S", or no line, leave 160.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, FirstSMSPartLengthTable,
    ::testing::Values(PrefixCase{"none", " ", "Studio Rossi", "Mario", true, 160},
                      PrefixCase{"no_line", "O", "Studio Rossi", "Mario", false, 160},
                      PrefixCase{"organisation", "O", "  Studio Rossi  ", "Mario", true, 155 - 12},
                      PrefixCase{"organisation_of_30_cut_to_25", "O", std::string(30, 'o'), "", true, 130},
                      PrefixCase{"organisation_and_user", "S", "Studio", "Mario Rossi", true, 155 - 18},
                      PrefixCase{"user_alone", "S", "", "Mario", true, 150},
                      PrefixCase{"long_names_cut_to_25", "S", std::string(20, 'o'), "Mario Rossi", true, 130},
                      PrefixCase{"unknown_letter", "X", "Studio", "Mario", true, 160}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SMSConfirm, FlashOfSeveralPartsIsCutToItsFirstPart)
{
    // 100 letters and a blank fill 101 of 130 places, so 29 more blanks are added and the first
    // part ends in 30. A flash message sends those 130 characters and drops the rest; an ordinary
    // one sends the whole padded text.
    const TSMSSplit padded = SplitSMSText(word('a', 100) + " " + word('b', 100), 130, true);
    ASSERT_EQ(padded.Parts, 2);
    EXPECT_EQ(SMSTextToSend(padded, true, 130), word('a', 100) + word(' ', 30));
    EXPECT_EQ(SMSTextToSend(padded, false, 130), padded.Text);
    EXPECT_EQ(SMSPartsQuestion(true, 130),
              "ATTENZIONE: un messaggio di tipo \"flash\" non può essere diviso in più messaggi e sarà quindi "
              "troncato ai primi 130 caratteri. Proseguire comunque?");
}

class SMSDialogStart : public DataLayer {
protected:
    void SetUp() override
    {
        // The base set-up comes first, so that the database is ready for the two users: 4 may type
        // a number, 5 may not.
        DataLayer::SetUp();
        db.exec("INSERT INTO Utenti (ID, Nome, CannotTypeSMSNumber) VALUES (4, 'Libero', ' '), (5, 'Vincolato', 'S')");
    }
};

TEST_F(SMSDialogStart, ReadsTheUserTheLinePrefixAndTheMessage)
{
    // The user is not an argument of LoadSMSDialogStart: it takes the restriction and the name in
    // the prefix from the current user, so this must be set before each load.
    SetCurrentUser(conn.get(), 5, "Vincolato");
    db.exec("UPDATE Sistema SET PrefixSMSText = 'S'");
    TNewSMS sms;
    sms.SMSText = "Testo\r\ninoltrato";
    sms.Description = "Avviso";
    sms.Flash = true;
    const std::int32_t id = AppendSMS(conn.get(), sms);

    const TSMSDialogStart start = LoadSMSDialogStart(conn.get(), id, "Studio", "3331234567");
    EXPECT_TRUE(start.CannotTypeNumber);
    EXPECT_EQ(start.FirstPartLength, 155 - 16);  // "Studio Vincolato"
    ASSERT_TRUE(start.Loaded.has_value());
    EXPECT_EQ(start.Loaded->Description, "Avviso");
    EXPECT_EQ(start.Loaded->SMSText, "Testo\r\ninoltrato");
    EXPECT_TRUE(start.Loaded->Flash);

    SetCurrentUser(conn.get(), 4, "Libero");
    // An id with no message behind it is no error: Loaded stays empty and the other fields are
    // still filled in.
    const TSMSDialogStart other = LoadSMSDialogStart(conn.get(), id + 100, "Studio", "");
    EXPECT_FALSE(other.CannotTypeNumber);
    EXPECT_EQ(other.FirstPartLength, 160);  // no line: no prefix
    EXPECT_FALSE(other.Loaded.has_value());
}

} // namespace
