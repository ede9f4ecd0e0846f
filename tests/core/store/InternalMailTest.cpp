/*
 * Exercises delivery of mail to accounts of the same system, where sending means writing a
 * received row straight into the recipient's folder. The recipient is first resolved to an
 * account, an inbox and a route, and then the row is written; DeliverInternalMail does both, and
 * one test calls the steps apart. Routing rules are replaced by a double that is either passed in
 * or installed globally. Checks on the row, the ID counter and the recorded boxes show that
 * failures leave no trace in the message table.
 */
#include "InternalMail.h"

#include "AccountOffice.h"
#include "BFSMsg.h"
#include "MessageBoxRecorder.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Records what delivery asks of the rules and answers with a fixed route.
class RoutingDouble final : public IInternalMailRouting {
public:
    // Keeps the arguments of one routing question, so a test can check what delivery passed as
    // well as what it did with the answer.
    struct Asked { std::int32_t account; AnsiString sender, subject; std::int32_t inbox; };
    struct Copied { std::int32_t msg, folder; std::array<std::int32_t, 4> copies; };

    TInternalRoute answer;
    std::vector<Asked> asked;
    std::vector<Copied> copied;

    // The same answer is returned for each question, so a test sets it before it delivers.
    TInternalRoute route(TMySQLClient*, std::int32_t account, const AnsiString& sender, const AnsiString& subject,
                         std::int32_t inbox) override
    {
        asked.push_back({account, sender, subject, inbox});
        return answer;
    }
    // Records the request without writing rows, so the message table holds just what delivery
    // itself wrote.
    void copyToFolders(TMySQLClient*, std::int32_t msg, std::int32_t folder,
                       const std::array<std::int32_t, 4>& copies) override
    {
        copied.push_back({msg, folder, copies});
    }
};

// A fresh office per test: delivery writes rows.
class InternalDelivery : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the accounts can be loaded only after the rows are seeded and the
        // connection is open.
        seedAccountOffice(db);
        conn = orv::test::connectClient(db);
        LeggiAccountInterni(conn.get(), InternalAccounts::AllButRedirected, accounts);
        sent.MsgTipo = "P";
        sent.MsgFrom = "Mario Rossi <rossi@studio.it>";
        sent.MsgTo = "anna@orvanto";
        // The blanks and line break around this value, and the blanks around the subject, are
        // there to show that the written row is trimmed.
        sent.MsgCc = " Bruno <bruno@orvanto>\r\n";
        sent.MsgBCc = "nascosto@studio.it";
        sent.MsgSubject = " Preventivo d'aprile \\ 2024 ";
        sent.Attachments = "offerta.pdf";
        sent.MessageID = "<1234@studio.it>";
        sent.ConfermaLettura = "C";
    }

    // The name is pasted into the SELECT, so an expression such as CONCAT works as well as a plain
    // column.
    [[nodiscard]] std::string column(const char* name, std::int32_t id)
    {
        return db.scalar(std::string("SELECT ") + name + " FROM Messaggi WHERE ID = " + std::to_string(id));
    }
    [[nodiscard]] std::string rowCount() { return db.scalar("SELECT COUNT(*) FROM Messaggi"); }

    orv::test::TestDatabase db;
    std::unique_ptr<TMySQLClient> conn;
    TArAccountInterni accounts;
    TBFSMsg sent;
    orv::test::MessageBoxRecorder boxes;
};

// Accounts are matched without regard to case, yet the row keeps the recipient as it was written.
TEST_F(InternalDelivery, RecipientDifferingInCaseGetsAReceivedRow)
{
    const TInternalDelivery d = DeliverInternalMail(conn.get(), sent, "ANNA@orvanto", accounts, 55, "2024-03-05 10:11:12");
    ASSERT_EQ(d.Outcome, DeliveryOutcome::Delivered);
    EXPECT_EQ(d.NewMsgID, 101);
    EXPECT_EQ(column("IDCartella", 101), "31");
    EXPECT_EQ(column("MsgTipo", 101), "P");
    EXPECT_EQ(column("MsgFrom", 101), "Mario Rossi <rossi@studio.it>");
    EXPECT_EQ(column("MsgTo", 101), "ANNA@orvanto");
    EXPECT_EQ(column("MsgCc", 101), "Bruno <bruno@orvanto>");
    // The blind copy recipient must not be disclosed to the other recipients.
    EXPECT_EQ(column("MsgBCc", 101), "");
    EXPECT_EQ(column("MsgSubject", 101), "Preventivo d'aprile \\ 2024");
    // The creation time is the one passed in, while the receive time below is filled by the
    // delivery and is only checked for not being zero.
    EXPECT_EQ(column("DTCreato", 101), "2024-03-05 10:11:12");
    EXPECT_NE(column("DTRxTx", 101), "0000-00-00 00:00:00");
    EXPECT_EQ(column("IDMsgBlob", 101), "55");
    EXPECT_EQ(column("Attachments", 101), "offerta.pdf");
    // CHAR columns come back without trailing blanks: a blank flag reads as "".
    EXPECT_EQ(column("CONCAT(InElaborazione, ReadOnly, '|', SplitMsg, '|', RecvdSent)", 101), "SS||R");
    EXPECT_EQ(column("IDAccount", 101), "4");
    // The sent mail asks for ConfermaLettura C, but the received row doesn't take it over. The
    // brackets make an empty value visible.
    EXPECT_EQ(column("CONCAT('[', Priority, ConfermaLettura, ']')", 101), "[]");
    EXPECT_EQ(column("CONCAT('[', MessageID, ']')", 101), "[]");
    EXPECT_EQ(db.scalar("SELECT LastID_Msg FROM Sistema"), "101");
    EXPECT_EQ(boxes.count(), 0u);
}

// Delivery doesn't merge duplicates: the two spellings reach the same account 4 and give rows 101
// and 102. A caller that wants one row per account has to filter its recipients.
TEST_F(InternalDelivery, SameAccountInToAndCcGetsTwoRows)
{
    for (const char* recipient : {"anna@orvanto", "Anna@Orvanto"})
        EXPECT_EQ(DeliverInternalMail(conn.get(), sent, recipient, accounts, 55, "2024-03-05 10:11:12").Outcome,
                  DeliveryOutcome::Delivered);
    EXPECT_EQ(db.column("SELECT ID FROM Messaggi WHERE IDCartella = 31 AND IDAccount = 4 ORDER BY ID"),
              (std::vector<std::optional<std::string>>{"101", "102"}));
}

TEST_F(InternalDelivery, AddressOutsideTheSystemWritesNothing)
{
    const TInternalDelivery d = DeliverInternalMail(conn.get(), sent, "qualcuno@altrove.it", accounts, 55, "2024-03-05 10:11:12");
    EXPECT_EQ(d.Outcome, DeliveryOutcome::NotInternal);
    EXPECT_EQ(d.NewMsgID, 0);
    EXPECT_EQ(rowCount(), "0");
}

// The account of bruno exists but has no inbox. This outcome must stay distinct from NotInternal,
// because the address does belong to the system.
TEST_F(InternalDelivery, MissingInboxIsAFailureNotASuccess)
{
    const TInternalDelivery d = DeliverInternalMail(conn.get(), sent, "bruno@orvanto", accounts, 55, "2024-03-05 10:11:12");
    EXPECT_EQ(d.Outcome, DeliveryOutcome::NoFolder);
    EXPECT_EQ(d.NewMsgID, 0);
    EXPECT_EQ(rowCount(), "0");
    // The counter still reads 100, so the failed delivery hasn't used up an ID.
    EXPECT_EQ(db.scalar("SELECT LastID_Msg FROM Sistema"), "100");
    EXPECT_EQ(boxes.lastText(), "Cartella eliminata da un altro utente.");
}

// Resolving can be used to ask in advance: it reports the same outcomes as a delivery, but takes
// no ID, writes no row and shows no box.
TEST_F(InternalDelivery, ResolvingWritesNothingAndTellsNothing)
{
    const TInternalTarget anna = ResolveInternalMail(conn.get(), sent, "ANNA@orvanto", accounts);
    EXPECT_EQ(anna.Outcome, DeliveryOutcome::Delivered);
    EXPECT_EQ(anna.Inbox, 31);
    // With no rule in play, the destination is the inbox itself.
    EXPECT_EQ(anna.Route.Destination, 31);
    EXPECT_EQ(ResolveInternalMail(conn.get(), sent, "bruno@orvanto", accounts).Outcome, DeliveryOutcome::NoFolder);
    EXPECT_EQ(ResolveInternalMail(conn.get(), sent, "qualcuno@altrove.it", accounts).Outcome,
              DeliveryOutcome::NotInternal);
    EXPECT_EQ(rowCount(), "0");
    EXPECT_EQ(db.scalar("SELECT LastID_Msg FROM Sistema"), "100");
    EXPECT_EQ(boxes.count(), 0U);

    // The write takes what was resolved.
    EXPECT_EQ(WriteInternalMail(conn.get(), sent, "ANNA@orvanto", anna, 55, "2024-03-05 10:11:12"), 101);
    EXPECT_EQ(column("IDCartella", 101), "31");
}

TEST_F(InternalDelivery, RulesFileTheRowAndItsCopies)
{
    RoutingDouble rules;
    rules.answer.Destination = 32;
    // The list names the destination 32 again and has two zero entries, to see whether delivery
    // passes it on untouched.
    rules.answer.CopyFolders = {21, 32, 0, 0};
    const TInternalDelivery d =
        DeliverInternalMail(conn.get(), sent, "anna@orvanto", accounts, 55, "2024-03-05 10:11:12", rules);
    ASSERT_EQ(d.Outcome, DeliveryOutcome::Delivered);
    EXPECT_EQ(column("IDCartella", d.NewMsgID), "32");
    ASSERT_EQ(rules.asked.size(), 1u);
    EXPECT_EQ(rules.asked[0].account, 4);
    EXPECT_EQ(rules.asked[0].sender, "Mario Rossi <rossi@studio.it>");
    // The rules see the subject as sent, with its outer blanks, although the written row has it
    // trimmed.
    EXPECT_EQ(rules.asked[0].subject, sent.MsgSubject);
    EXPECT_EQ(rules.asked[0].inbox, 31);
    ASSERT_EQ(rules.copied.size(), 1u);
    EXPECT_EQ(rules.copied[0].msg, d.NewMsgID);
    // Copies are requested from the folder chosen by the rule, 32, not from the inbox, 31.
    EXPECT_EQ(rules.copied[0].folder, 32);
    EXPECT_EQ(rules.copied[0].copies, rules.answer.CopyFolders);
}

// A missing inbox becomes an error only if no rule supplies a destination, so the rules must be
// asked before giving up. They receive -1 as the inbox.
TEST_F(InternalDelivery, RuleDeliversWhenTheInboxIsGone)
{
    RoutingDouble rules;
    rules.answer.Destination = 32;
    const TInternalDelivery d =
        DeliverInternalMail(conn.get(), sent, "bruno@orvanto", accounts, 55, "2024-03-05 10:11:12", rules);
    ASSERT_EQ(d.Outcome, DeliveryOutcome::Delivered);
    ASSERT_EQ(rules.asked.size(), 1u);
    EXPECT_EQ(rules.asked[0].inbox, -1);
    EXPECT_EQ(column("IDAccount", d.NewMsgID), "7");
}

TEST_F(InternalDelivery, InstalledRoutingServesByDefault)
{
    RoutingDouble rules;
    rules.answer.Destination = 32;
    IInternalMailRouting* previous = orv::setInternalMailRouting(&rules);
    const TInternalDelivery d = DeliverInternalMail(conn.get(), sent, "anna@orvanto", accounts, 55, "2024-03-05 10:11:12");
    // Restored before the checks: the double is a local object, and a global pointer to it would
    // dangle once the test ends.
    orv::setInternalMailRouting(previous);
    EXPECT_EQ(column("IDCartella", d.NewMsgID), "32");
    EXPECT_NE(&orv::internalMailRouting(), &rules);
}

} // namespace
