/*
 * Checks how a recipient's name and address become one line of text, how a typed recipient field
 * is split into rows of the current user, and how those rows are rebuilt from stored sent e-mail.
 * The two database fixtures build on each other: the first adds two users and makes user 6
 * current, the second adds folders, permissions and messages. Results are read back from the table
 * in insertion order, so the expected lists also fix the order of writing.
 */
#include "CaseName.h"
#include "EMailSentAddresses.h"

#include "CurrentUser.h"
#include "DataLayerFixture.h"
#include "EmailAddress.h"
#include "MessageBoxRecorder.h"

#include <string>
#include <vector>

namespace {

using orv::test::MessageBoxRecorder;

using orv::test::caseName;

// An empty text is the expected answer for a pair that cannot be used, such as an address without
// an at sign.
struct TextCase {
    const char* name;
    std::string display;
    std::string address;
    std::string text;
};
class SentAddressForm : public ::testing::TestWithParam<TextCase> {};

TEST_P(SentAddressForm, QuotesTheNameWhereNeeded)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(SentAddressText({c.display, c.address}), c.text);
}

INSTANTIATE_TEST_SUITE_P(Addresses, SentAddressForm, ::testing::Values(
    TextCase{"address_alone", "", "anna@x.it", "anna@x.it"},
    TextCase{"plain_name", "Mario Rossi", "mario@x.it", "Mario Rossi <mario@x.it>"},
    TextCase{"accented_name", "Niccolò Bianchi", "n@x.it", "Niccolò Bianchi <n@x.it>"},
    TextCase{"comma_quoted", "Rossi, Mario", "mario@x.it", "\"Rossi, Mario\" <mario@x.it>"},
    TextCase{"dot_quoted", "Dott. Rossi", "r@x.it", "\"Dott. Rossi\" <r@x.it>"},
    TextCase{"inner_quote_escaped", "Ditta \"Alfa\"", "a@x.it", "\"Ditta \\\"Alfa\\\"\" <a@x.it>"},
    TextCase{"blanks_around_trimmed", "  Anna ", " anna@x.it ", "Anna <anna@x.it>"},
    TextCase{"no_at_sign", "Mario", "mario", ""},
    TextCase{"blank_inside", "", "ma rio@x.it", ""},
    TextCase{"empty", "", "", ""},
    TextCase{"fits_the_column", "", std::string(250, 'a') + "@x.it", std::string(250, 'a') + "@x.it"},
    TextCase{"one_past_the_column", "", std::string(251, 'a') + "@x.it", ""},
    TextCase{"name_makes_it_too_long", std::string(250, 'n'), "n@x.it", ""}),
    caseName);

class SentAddresses : public DataLayer {
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the lines after it already use its database and
        // connection.
        DataLayer::SetUp();
        db.exec("INSERT INTO Utenti (ID, Nome) VALUES (5, 'Limitato'), (6, 'Libero')");
        SetCurrentUser(conn.get(), 6, "Libero");
    }

    std::vector<std::string> stored(int user)
    {
        // A NULL column becomes the text "NULL", so it shows up as a mismatch in the comparison.
        std::vector<std::string> out;
        for (const auto& v : db.column("SELECT Indirizzo FROM EMailSentAddresses WHERE IDUtente = " +
                                       std::to_string(user) + " ORDER BY ID_AUTO"))
            out.push_back(v.value_or("NULL"));
        return out;
    }
};

TEST_F(SentAddresses, EachAddressOncePerUser)
{
    AddEMailSentAddresses(conn.get(), "Mario Rossi <mario@x.it>, anna@x.it");
    // The second call brings the same pair in another order and with needless quotes. The quotes
    // go when the text is rebuilt, so both entries equal stored rows and nothing is added.
    AddEMailSentAddresses(conn.get(), "anna@x.it, \"Mario Rossi\" <mario@x.it>");
    EXPECT_EQ(stored(6), (std::vector<std::string>{"Mario Rossi <mario@x.it>", "anna@x.it"}));

    SetCurrentUser(conn.get(), 5, "Limitato");
    AddEMailSentAddresses(conn.get(), "anna@x.it");
    EXPECT_EQ(stored(5), (std::vector<std::string>{"anna@x.it"}));
    EXPECT_EQ(stored(6).size(), 2u);
}

TEST_F(SentAddresses, NameWithACommaStaysOneAddress)
{
    // The comma inside the quotes does not separate, and the semicolon and blank at the end add no
    // empty row.
    AddEMailSentAddresses(conn.get(), "\"Rossi, Mario\" <mario@x.it>; ");
    const auto rows = stored(6);
    ASSERT_EQ(rows.size(), 1u);
    // Parsing the stored row again proves that the quotes were kept; without them the comma would
    // split the name.
    TIdEmailAddressList back;
    back.SetEMailAddresses(rows[0]);
    ASSERT_EQ(back.Count(), 1u);
    EXPECT_EQ(back[0].Name, "Rossi, Mario");
    EXPECT_EQ(back[0].Address, "mario@x.it");
}

TEST_F(SentAddresses, UnusablePiecesAreSkipped)
{
    AddEMailSentAddresses(conn.get(), "   ");
    AddEMailSentAddresses(conn.get(), "senza chiocciola,,, " + std::string(300, 'a') + "@x.it, Vuoto <>, ok@x.it");
    AddEMailSentAddresses(conn.get(), "<<< aperto, mai chiuso");
    EXPECT_EQ(stored(6), (std::vector<std::string>{"ok@x.it"}));
}

TEST_F(SentAddresses, FailuresAreSwallowed)
{
    db.exec("DROP TABLE EMailSentAddresses");
    EXPECT_NO_THROW(AddEMailSentAddresses(conn.get(), "anna@x.it"));
}

//   folders 1 and 2 hold sent e-mail, 3 is a trash folder; user 5 may read folder 1 only
//   105 (2019, folder 1): to old@x.it, bcc mario@x.it
//   100 (2020, folder 1): to Mario Rossi <mario@x.it>, cc anna@x.it
//   101 (2021, folder 2): to b@y.it
//   102 (trash), 103 (received), 104 (a fax) add nothing
class RebuildSentAddresses : public SentAddresses {
protected:
    void SetUp() override
    {
        SentAddresses::SetUp();
        // Message 105 has the highest ID but the oldest date, so sorting by ID would give another
        // order than sorting by date. Both users start with an old row, which shows whose rows a
        // rebuild replaces.
        db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (1, 'Inviati A', 0, 'S', '3'),"
                " (2, 'Inviati B', 0, 'S', '3'), (3, 'Cestino', 0, 'T', '4');"
                "INSERT INTO PermessiCartelle (ID, IDUtente, IDCartella, Lettura) VALUES (1, 5, 1, 'S');"
                "INSERT INTO Messaggi (ID, IDCartella, IDAccount, MsgTipo, RecvdSent, DTRxTx, MsgTo, MsgCc, MsgBCc)"
                " VALUES (105, 1, 1, 'P', 'S', '2019-01-01 10:00:00', 'old@x.it', '', 'mario@x.it'),"
                " (100, 1, 1, 'P', 'S', '2020-03-01 10:00:00', 'Mario Rossi <mario@x.it>', 'anna@x.it', ''),"
                " (101, 2, 2, 'P', 'S', '2021-05-01 10:00:00', 'b@y.it', '', ''),"
                " (102, 3, 1, 'P', 'S', '2021-06-01 10:00:00', 'cestino@x.it', '', ''),"
                " (103, 1, 1, 'P', ' ', '2021-06-01 10:00:00', 'ricevuto@x.it', '', ''),"
                " (104, 1, 1, 'F', 'S', '2021-06-01 10:00:00', 'fax@x.it', '', '');"
                "INSERT INTO EMailSentAddresses (IDUtente, Indirizzo) VALUES (6, 'vecchio@x.it'),"
                " (5, 'altro@x.it')");
    }

    std::vector<std::string> progress;
    TRebuildProgress record = [this](const AnsiString& text) { progress.push_back(text); };
};

TEST_F(RebuildSentAddresses, YearZeroScansEverySentEMailOldestFirst)
{
    EXPECT_TRUE(RebuildEMailSentAddresses(conn.get(), 0, record));
    EXPECT_EQ(stored(6), (std::vector<std::string>{"old@x.it", "mario@x.it", "Mario Rossi <mario@x.it>",
                                                   "anna@x.it", "b@y.it"}));
    EXPECT_EQ(stored(5), (std::vector<std::string>{"altro@x.it"}));
    // One text per message that counts: 105, 100 and 101. The trash, received and fax messages are
    // not part of the total either.
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress.back(), "elaborazione messaggio 3 di 3 per l'utente \"Libero\" in corso...");
}

TEST_F(RebuildSentAddresses, YearStartsOnTheFirstOfJanuary)
{
    EXPECT_TRUE(RebuildEMailSentAddresses(conn.get(), 2020, record));
    EXPECT_EQ(stored(6), (std::vector<std::string>{"Mario Rossi <mario@x.it>", "anna@x.it", "b@y.it"}));
}

TEST_F(RebuildSentAddresses, RestrictedUserGetsOnlyWhatHeMayRead)
{
    SetCurrentUser(conn.get(), 5, "Limitato");
    // The rest of the test depends on the permission row being noticed when the user changes.
    ASSERT_TRUE(CurrUserHasPermRows);
    EXPECT_TRUE(RebuildEMailSentAddresses(conn.get(), 0, record));
    EXPECT_EQ(stored(5), (std::vector<std::string>{"old@x.it", "mario@x.it", "Mario Rossi <mario@x.it>",
                                                   "anna@x.it"}));
    EXPECT_EQ(stored(6), (std::vector<std::string>{"vecchio@x.it"}));
}

TEST_F(RebuildSentAddresses, BadYearDeletesNothing)
{
    MessageBoxRecorder boxes;
    // The year is refused before the old rows are touched and before progress is reported.
    EXPECT_FALSE(RebuildEMailSentAddresses(conn.get(), 10000, record));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].flags, MsgBoxFlags::Error);
    EXPECT_NE(boxes.lastText().find("10000"), std::string::npos);
    EXPECT_EQ(stored(6), (std::vector<std::string>{"vecchio@x.it"}));
    EXPECT_TRUE(progress.empty());
}

TEST_F(RebuildSentAddresses, FailureMidwayKeepsTheOldRows)
{
    // The server refuses one of the new rows, after others went in.
    db.exec("CREATE TRIGGER RefuseOne BEFORE INSERT ON EMailSentAddresses FOR EACH ROW "
            "BEGIN IF NEW.Indirizzo = 'b@y.it' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'rifiutato'; "
            "END IF; END");
    EXPECT_THROW(RebuildEMailSentAddresses(conn.get(), 0, record), EOrvanto);
    EXPECT_EQ(stored(6), (std::vector<std::string>{"vecchio@x.it"}));
    EXPECT_FALSE(conn->inTransaction());
}

} // namespace
