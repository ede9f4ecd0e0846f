/*
 * Checks the commands that act on a selected message: adding its sender to the contacts, making a
 * routing rule for its account, renaming the sender, describing faxes and building a transmission
 * report job. Tests without a fixture work on messages built in memory. Those on MsgCommandOffice
 * share one demo database for the whole suite, so a test that changes rows must put them back
 * before it ends. The fixture itself restores the user variables after each test.
 */
#include "MsgCommands.h"

#include "BFSMsg.h"
#include "CurrentUser.h"
#include "FaxAttach.h"
#include "MessageRow.h"
#include "MySqlLayer.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace orv::mainwin;

namespace {

// Sets just the kind and the sender; other fields keep the defaults of TBFSMsg until a test fills
// them.
TBFSMsg commandMsg(const char* kind, const char* from)
{
    TBFSMsg msg;
    msg.MsgTipo = kind;
    msg.MsgFrom = from;
    return msg;
}

// The demo office on a fresh database, with the administrator's rights unless a test logs in.
class MsgCommandOffice : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Created once for the suite, not per test. Changes to rows therefore stay visible to
        // later tests, while the connection is new each time.
        s_db = std::make_unique<orv::test::TestDatabase>(orv::test::TestDatabase::Content::SchemaAndDemo);
    }
    static void TearDownTestSuite() { s_db.reset(); }
    void SetUp() override
    {
        conn = orv::test::connectClient(*s_db);
        // The user variables are globals. They are saved here and put back in TearDown, so a test
        // can assign them directly to act as another user.
        m_hadRows = CurrUserHasPermRows;
        m_user = CurrUserID;
    }
    void TearDown() override
    {
        CurrUserHasPermRows = m_hadRows;
        CurrUserID = m_user;
    }

    static inline std::unique_ptr<orv::test::TestDatabase> s_db;
    std::unique_ptr<TMySQLClient> conn;

private:
    bool m_hadRows = false;
    AnsiString m_user;
};

} // namespace

TEST(MsgCommandSender, KindGivesTheDeliveryTypeAndTheAddress)
{
    // The received kinds 'F', 'P' and 'S' map to a delivery type. The draft kinds 'B' and 'U' give
    // 0, as there is no sender to add.
    EXPECT_EQ(SenderRecapitoTipo('F'), 1);
    EXPECT_EQ(SenderRecapitoTipo('P'), 5);
    EXPECT_EQ(SenderRecapitoTipo('S'), 2);
    EXPECT_EQ(SenderRecapitoTipo('B'), 0);
    EXPECT_EQ(SenderRecapitoTipo('U'), 0);

    // An e-mail's sender is the address part of its From, also when the preview did not decode it.
    EXPECT_EQ(MsgSenderAddress(commandMsg("P", "\"Luca Ferrari\" <l.ferrari@edilnord.example>"), nullptr),
              "l.ferrari@edilnord.example");
    // A damaged row with line breaks: only the first line counts.
    EXPECT_EQ(MsgSenderAddress(commandMsg("F", " 0224811599\r\nALTRO"), nullptr), "0224811599");
    // A trailing line break is dropped as well, so the address can be compared with a stored one.
    // The fax case above also loses its leading blank.
    EXPECT_EQ(MsgSenderAddress(commandMsg("S", "3334445566\n"), nullptr), "3334445566");
}

TEST_F(MsgCommandOffice, AnAddressAContactHoldsIsNamedWithItsBook)
{
    // 5 is the delivery type that SenderRecapitoTipo gives for an e-mail.
    const auto owner = FindRecapitoOwner(conn.get(), 5, "l.ferrari@edilnord.example");
    ASSERT_TRUE(owner);
    EXPECT_EQ(RecapitoOwnerQuestion(*owner), "Recapito già presente nel contatto di nome \"Luca Ferrari\" della "
                                             "rubrica \"Rubrica dello studio\".\r\nProseguire comunque?");
    // The type must match exactly, and a quote in the address stays inside the literal.
    EXPECT_FALSE(FindRecapitoOwner(conn.get(), 1, "l.ferrari@edilnord.example"));
    EXPECT_FALSE(FindRecapitoOwner(conn.get(), 5, "x' OR '1'='1"));
    // The arguments are the book and the group. Group 1 is named in the label; with group 0 the
    // label names the book instead.
    EXPECT_EQ(AddSenderParentLabel(conn.get(), 1, 1), "Contatto del gruppo \"Clienti\"");
    EXPECT_EQ(AddSenderParentLabel(conn.get(), 2, 0), "Contatto della rubrica \"Contatti personali\"");
}

TEST_F(MsgCommandOffice, TheRuleAccountIsFoundRefusedOrMissing)
{
    // The 'I' in Interno is what makes this account come out as Redirected. The row is deleted at
    // the end because the database is shared.
    s_db->exec("INSERT INTO IndirizziSMS (ID, IDCartella, Organization, Interno) VALUES (7, 16, 'Rediretta', 'I')");
    struct Case {
        char kind;
        int account;
        TRuleAccountState state;
        const char* caption;
    };
    // Covers the three states. A redirected account still yields its name and a caption, whereas
    // the missing account 99 yields an empty name, for which the caption is empty too.
    for (const Case& c : {Case{'F', 1, TRuleAccountState::Found, "Instradamenti fax di \"Studio Martini S.r.l.\": inserimento"},
                          Case{'P', 1, TRuleAccountState::Found,
                               "Instradamenti e-mail di \"info@studiomartini.example\": inserimento"},
                          Case{'S', 7, TRuleAccountState::Redirected, "Instradamenti SMS di \"Rediretta\": inserimento"},
                          Case{'S', 99, TRuleAccountState::Missing, ""}}) {
        SCOPED_TRACE(std::string(1, c.kind) + std::to_string(c.account));
        const auto kind = RuleAccountKind(c.kind);
        ASSERT_TRUE(kind);
        const TRuleAccount account = ReadRuleAccount(conn.get(), *kind, c.account);
        EXPECT_EQ(account.State, c.state);
        EXPECT_EQ(AddRuleCaption(*kind, account.Name), c.caption);
    }
    // A draft kind has no account kind, so callers must test the optional before using it, as the
    // loop does.
    EXPECT_FALSE(RuleAccountKind('B'));
    EXPECT_EQ(RuleAccountRefusal(TRuleAccountState::Missing),
              "Il messaggio selezionato appartiene ad un account non più presente.");
    EXPECT_EQ(RuleAccountRefusal(TRuleAccountState::Redirected),
              "Il messaggio selezionato appartiene ad un account con solo invio rediretto: impostare gli "
              "instradamenti sull'account esterno ad esso collegato.");
    // An account that was found has no refusal text.
    EXPECT_EQ(RuleAccountRefusal(TRuleAccountState::Found), "");
    s_db->exec("DELETE FROM IndirizziSMS WHERE ID = 7");
}

TEST_F(MsgCommandOffice, RenamingForgetsTheMatchedContact)
{
    // The quotes in the name check that it is escaped on its way into the SQL statement.
    orv::store::storeMessageSender(conn.get(), 7, "Edil 'Nord'");
    // Joins three columns into one value: the new name, an empty MsgFromEx and contact 0. CONCAT
    // gives NULL if one part is NULL, so this also shows that the two cleared columns hold an
    // empty text and a zero, not NULL.
    EXPECT_EQ(s_db->scalar("SELECT CONCAT(MsgFrom, '|', MsgFromEx, '|', IdContattoFrom) FROM Messaggi WHERE ID = 7"),
              "Edil 'Nord'||0");
    // Puts back the values of message 7, which other tests in this suite may read.
    s_db->exec("UPDATE Messaggi SET MsgFrom = '0224811599', MsgFromEx = 'Edilnord S.p.A.', IdContattoFrom = 1 "
               "WHERE ID = 7");
}

TEST_F(MsgCommandOffice, DescriptionsGoToTheFaxesTheUserMayChange)
{
    // Of an e-mail, two faxes and a message gone meanwhile, only the faxes count.
    const auto faxes = StoredFaxes(conn.get(), {1, 7, 8, 999});
    // Must stop the test on a wrong size, because the next lines index into the result.
    ASSERT_EQ(faxes.size(), 2u);
    EXPECT_EQ(faxes[0].ID, 7);
    EXPECT_EQ(faxes[1].ID, 8);
    EXPECT_EQ(FaxSubjectsQuestion(2, "Ordini"),
              "ATTENZIONE: SELEZIONE MULTIPLA\r\nConfermare l'impostazione della descrizione/oggetto dei 2 fax "
              "selezionati a \"Ordini\"?");

    // Giulia Bianchi may change what lies in the fax folders; without rows every user may.
    CurrUserHasPermRows = false;
    EXPECT_TRUE(MayModifyInFolder(conn.get(), 5, 'P', 1));
    CurrUserHasPermRows = true;
    // Acts as user 2 by setting the globals directly, without a login. The ID is held as text.
    CurrUserID = "2";
    EXPECT_TRUE(MayModifyInFolder(conn.get(), 12, 'F', 1));
    EXPECT_FALSE(MayModifyInFolder(conn.get(), 2, 'P', 1));      // read only
    EXPECT_FALSE(MayModifyInFolder(conn.get(), 23, 'F', 1));     // no row at all

    // The subject holds one backslash and two quotes. MySQL treats a backslash in a literal as an
    // escape character, so an unescaped one would vanish from the stored text.
    orv::store::storeMessageSubject(conn.get(), 8, "Ordine \\ 'urgente'");
    EXPECT_EQ(s_db->scalar("SELECT MsgSubject FROM Messaggi WHERE ID = 8"), "Ordine \\ 'urgente'");
    s_db->exec("UPDATE Messaggi SET MsgSubject = 'Conferma d''ordine' WHERE ID = 8");
}

TEST(MsgCommandReport, TheJobCountsEveryPageOfTheFax)
{
    TBFSMsg fax = commandMsg("F", "0224811599");
    fax.ID = 7;
    fax.FaxPages = 3;
    fax.CoverPages = 1;
    fax.DurataInvio = "00:01:12";
    fax.JobErrMsg = "";
    TArFaxAttach docs(2);
    docs[0].FileName = "offerta.pdf";
    docs[0].NumPages = 2;
    docs[1].FileName = "listino.pdf";
    docs[1].NumPages = 5;
    // The documents are packed into one text made of blocks of FaxAttachBlockSize characters,
    // which the cut further down relies on.
    fax.Attachments = FaxAttachToText(docs);
    struct Case {
        const char* state;
        bool report;
    };
    // The states R, S and F give a report; a blank, an unknown letter and an empty state give
    // none. The empty one matters because the job's Stato is taken from the first character.
    for (const Case& c : {Case{"R", true}, Case{"S", true}, Case{"F", true}, Case{" ", false}, Case{"X", false},
                          Case{"", false}}) {
        SCOPED_TRACE(c.state);
        fax.RecvdSent = c.state;
        const auto job = FaxReportJob(fax);
        ASSERT_EQ(job.has_value(), c.report);
        if (!job)
            continue;
        EXPECT_EQ(job->ID, 0);
        EXPECT_EQ(job->IDMsg, 7);
        EXPECT_EQ(job->Tipo, 'R');
        EXPECT_EQ(job->Stato, c.state[0]);
        EXPECT_FALSE(job->Stampato);
        // The sum of 3 fax pages, 1 cover page and the documents' 2 and 5 pages.
        EXPECT_EQ(job->NumPages, 11);
        EXPECT_EQ(job->DurataInvio, "00:01:12");
    }

    // A damaged block list counts what it can read; negative counts of a damaged row count nothing.
    fax.RecvdSent = "R";
    // Leaves the first document's block whole and cuts the second after 10 characters.
    fax.Attachments = fax.Attachments.substr(0, FaxAttachBlockSize + 10);
    fax.FaxPages = -4;
    const auto job = FaxReportJob(fax);
    ASSERT_TRUE(job);
    // 1 cover page plus 2 pages of the intact block. The cut block adds nothing, and the -4 counts
    // as 0 instead of lowering the sum.
    EXPECT_EQ(job->NumPages, 3);
}
