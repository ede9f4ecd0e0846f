/*
 * Exercises rule-based message routing against a test MySQL database, from matching one message up
 * to delivering internal mail with copies. The matching cases share the office that FolderOffice
 * sets up for the suite, while tests that store rules or messages use StoredRules, which builds a
 * new database for each test. Rules are made by small builders, saved under an owner (message kind
 * plus either an account or a folder), and then read back or applied. Expected values are mostly
 * folder IDs, so they depend on the folder tree those offices create. The current user outlives a
 * single test, so StoredRules puts it back afterwards.
 */
#include "RoutingRules.h"

#include "AccountOffice.h"
#include "BFSMsg.h"
#include "CurrentUser.h"
#include "FolderOffice.h"
#include "MessageBoxRecorder.h"
#include "MySqlLayer.h"
#include "PrinterParams.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using orv::test::FolderOffice;
using Column = std::vector<std::optional<std::string>>;

// Fills only the two filters, the target folder and the copy flag; other fields keep their
// defaults, so two rules built alike compare equal after a round trip through the database.
TInstradamento rule(const char* from, const char* subject, std::int32_t folder, bool copy = false)
{
    TInstradamento r;
    r.MsgFrom = from;
    r.MsgSubject = subject;
    r.IDCartella = folder;
    r.Copia = copy;
    return r;
}

// A rule on the sender alone that also asks for printing. DecidesDestinationCopyAndPrinting
// expects the parameter text back verbatim, so a change here must be made there too.
TInstradamento printRule(const char* from, std::int32_t folder, const char* computer)
{
    TInstradamento r = rule(from, "", folder);
    r.Stampa = true;
    r.ComputerSpooler = computer;
    r.ParamsStampante = "NomeStampante=Ufficio\r\nNumCopie=2\r\n";
    return r;
}

// --- Matching one message -------------------------------------------------------------------------
// Folders of FolderOffice: 12 (the default here), 16, 17, 18 exist; 99 does not.

struct MatchCase {
    const char* name;
    // 'F' is used for the fax cases, 'P' for e-mail and 'S' for SMS; 'X' stands for a kind that
    // matches no rule.
    char kind;
    const char* sender;
    const char* subject;
    TArInstradamenti rules;
    // Returned when no rule moves the message, provided the folder exists; otherwise the result is
    // 0.
    std::int32_t defaultFolder;
    std::int32_t destination;
    // Folder named by a matching copy rule, or 0 when no such rule matched.
    std::int32_t copy;
    // When false, the parameter text is expected to be empty as well.
    bool print = false;
    const char* terminal = "";
};

// Combines the shared office with a parameter: the cases only read, so one database serves them
// all.
class MatchRules : public FolderOffice, public ::testing::WithParamInterface<MatchCase> {
protected:
    static void SetUpTestSuite()
    {
        // This function hides the base one, and GoogleTest calls only the derived version, so the
        // base must be called by hand, and first, because the insert goes through s_db.
        FolderOffice::SetUpTestSuite();
        // PC-STAMPA belongs to two terminals on purpose: the printing case expects T0000001, so
        // the choice between several terminals is pinned as well.
        s_db->exec("INSERT INTO CodTermSpooler (CodTerminale, ComputerSpooler) VALUES"
                   " ('T0000001', 'PC-STAMPA'), ('T0000002', 'PC-STAMPA'), ('T0000003', 'PC-ALTRO')");
    }
};

TEST_P(MatchRules, DecidesDestinationCopyAndPrinting)
{
    const MatchCase& c = GetParam();
    // Starts at a value that no case expects, so a call that left the output untouched would fail
    // even where the expected copy folder is 0.
    std::int32_t copy = -7;
    TRoutingPrint print;
    EXPECT_EQ(MatchInstradamento(conn.get(), c.kind, c.sender, c.subject, c.rules, c.defaultFolder, copy, print),
              c.destination);
    EXPECT_EQ(copy, c.copy);
    EXPECT_EQ(print.Stampa, c.print);
    EXPECT_EQ(print.CodTerminale, c.terminal);
    EXPECT_EQ(print.ParamsStampante, c.print ? "NomeStampante=Ufficio\r\nNumCopie=2\r\n" : "");
}

// Numbers match across prefix forms: "+39 06 1234567", "0039 06 1234567" and "06 1234567" count as
// the same sender, and "+39 6 1234567" also meets "06 1234567". A sender with letters is compared
// as text. An empty sender filter disables a fax rule even if it has a subject, whereas e-mail and
// SMS rules need just one filter, and both must hold when both are set. Rules are tried in order;
// one whose folder is gone is passed over, and a matching copy rule ends the search with the
// default folder as destination.
INSTANTIATE_TEST_SUITE_P(
    Rules, MatchRules,
    ::testing::Values(
        MatchCase{"fax_national_rule_plus39_sender", 'F', "+39 06 1234567", "", {rule("06 1234567", "", 17)}, 12, 17, 0},
        MatchCase{"fax_national_rule_0039_sender", 'F', "0039 06 1234567", "", {rule("061234567", "", 17)}, 12, 17, 0},
        MatchCase{"fax_international_rule_national_sender", 'F', " 06 1234567 ", "", {rule("+39 6 1234567", "", 17)},
                  12, 17, 0},
        MatchCase{"fax_other_number", 'F', "+39 06 7654321", "", {rule("06 1234567", "", 17)}, 12, 12, 0},
        MatchCase{"fax_empty_rule_never_matches", 'F', "", "", {rule("", "", 17)}, 12, 12, 0},
        MatchCase{"fax_empty_rule_against_number", 'F', "0612345", "", {rule("", "qualsiasi", 17)}, 12, 12, 0},
        MatchCase{"fax_text_sender_equal_in_any_case", 'F', "Studio Rossi", "", {rule("STUDIO rossi", "", 17)}, 12,
                  17, 0},
        MatchCase{"fax_sender_with_letters_compares_as_text", 'F', "Rossi 0612345", "", {rule("0612345", "", 17)}, 12,
                  12, 0},
        MatchCase{"email_domain_any_case", 'P', "Mario <ROSSI@Studio.IT>", "Ciao", {rule("studio.it", "", 17)}, 12,
                  17, 0},
        MatchCase{"email_both_filters_empty_never", 'P', "a@b.it", "x", {rule("", "", 17)}, 12, 12, 0},
        MatchCase{"email_subject_only", 'P', "a@b.it", "Invio FATTURA 12", {rule("", "fattura", 17)}, 12, 17, 0},
        MatchCase{"email_both_filters_must_hold", 'P', "rossi@studio.it", "Preventivo",
                  {rule("studio.it", "fattura", 17)}, 12, 12, 0},
        MatchCase{"email_accented_letters_upper_cased", 'P', "x@y.it", "PERCHÉ NO", {rule("", "perché", 17)}, 12, 17,
                  0},
        MatchCase{"sms_stop_from_any_sender", 'S', "3331234567", "per favore stop", {rule("", "STOP", 17)}, 12, 17, 0},
        MatchCase{"sms_stop_with_empty_sender", 'S', "", "Stop", {rule("", "STOP", 17)}, 12, 17, 0},
        MatchCase{"sms_number_forms", 'S', "+39 333 1234567", "ciao", {rule("3331234567", "", 17)}, 12, 17, 0},
        MatchCase{"sms_sender_and_content_must_hold", 'S', "3331234567", "ciao", {rule("3331234567", "stop", 17)}, 12,
                  12, 0},
        MatchCase{"first_rule_wins", 'P', "rossi@studio.it", "fattura",
                  {rule("rossi", "", 17), rule("", "fattura", 18)}, 12, 17, 0},
        MatchCase{"copy_rule_stops_the_search", 'P', "rossi@studio.it", "fattura",
                  {rule("rossi", "", 18, true), rule("", "fattura", 17)}, 12, 12, 18},
        MatchCase{"deleted_destination_skipped", 'P', "rossi@studio.it", "", {rule("rossi", "", 99), rule("studio", "", 17)},
                  12, 17, 0},
        MatchCase{"default_gone_gives_zero", 'P', "rossi@studio.it", "", {rule("bianchi", "", 17)}, 99, 0, 0},
        MatchCase{"default_gone_copy_kept", 'P', "rossi@studio.it", "", {rule("rossi", "", 18, true)}, -1, 0, 18},
        MatchCase{"fax_print_with_terminal_of_spooler", 'F', "0612345", "", {printRule("0612345", 17, " pc-stampa ")},
                  12, 17, 0, true, "T0000001"},
        MatchCase{"fax_print_on_unknown_computer", 'F', "0612345", "", {printRule("0612345", 17, "PC-NESSUNO")}, 12,
                  17, 0, true, ""},
        MatchCase{"fax_print_without_computer", 'F', "0612345", "", {printRule("0612345", 17, "")}, 12, 17, 0, true,
                  ""},
        MatchCase{"email_rule_never_prints", 'P', "0612345", "", {printRule("0612345", 17, "PC-STAMPA")}, 12, 17, 0},
        MatchCase{"quote_in_filter_is_text", 'P', "o'brien@x.it", "", {rule("o'brien", "", 17)}, 12, 17, 0},
        MatchCase{"unknown_kind_matches_nothing", 'X', "rossi", "", {rule("rossi", "", 17)}, 12, 12, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Printing settings accumulate over several matching steps for one message: the first fax rule
// that asks for printing fills them, and a later one changes only the destination.
TEST_F(FolderOffice, PrintingStaysWithTheFirstFaxRuleThatAskedForIt)
{
    // The same object goes into both calls; a new one for the second call would defeat the test.
    TRoutingPrint print;
    std::int32_t copy = 0;
    (void)MatchInstradamento(conn.get(), 'F', "0612345", "", {printRule("0612345", 17, "")}, 12, copy, print);
    TInstradamento second = printRule("0612345", 18, "PC-ALTRO");
    // Different parameters are what tell the two rules apart in the final check.
    second.ParamsStampante = "NomeStampante=Altra\r\n";
    EXPECT_EQ(MatchInstradamento(conn.get(), 'F', "0612345", "", {second}, 12, copy, print), 18);
    EXPECT_TRUE(print.Stampa);
    EXPECT_EQ(print.CodTerminale, "");
    // Both printing rules set the Stampa flag, so only the parsed printer name shows whose
    // settings were kept: "Altra" here would mean the second rule had replaced the first.
    EXPECT_EQ(StrToParamsStampante({}, print.ParamsStampante).NomeStampante, "Ufficio");
}

// --- Edit lists -----------------------------------------------------------------------------------

TInstradamento listed(const char* from, bool editable)
{
    // Folder and subject are the same for each listed rule; the edit tests tell rules apart by
    // sender alone.
    TInstradamento r = rule(from, "", 17);
    r.Editable = editable;
    return r;
}

// Reduces rules to their senders, so an order can be compared with a short list of strings and a
// failure prints readably.
std::vector<std::string> senders(const TArInstradamenti& rules)
{
    std::vector<std::string> out;
    for (const TInstradamento& r : rules)
        out.push_back(r.MsgFrom);
    return out;
}

TEST(EditList, TakesTheEditableRulesWithTheirIndexes)
{
    const TArInstradamenti full{listed("a", true), listed("b", false), listed("c", true)};
    // Starts with a leftover entry to show that the output list is replaced and not appended to.
    TArInstradamenti edit{listed("stale", true)};
    GetEditableInstradamenti(full, edit);
    ASSERT_EQ(senders(edit), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(edit[0].ListIndex, 0);
    // The index refers to the full list, not to the edit list: "c" is second among the editable
    // rules but third overall, hence 2. The merge relies on it to find the rule's place again.
    EXPECT_EQ(edit[1].ListIndex, 2);
}

struct MergeCase {
    const char* name;
    // Applied to the edit list of {a (editable), b (hidden), c (editable), d (hidden)}.
    void (*change)(TArInstradamenti& edit);
    // Senders of the full list after the merge, in order.
    std::vector<std::string> expected;
};

class MergeEdits : public ::testing::TestWithParam<MergeCase> {};

// Replays one dialog session: extract the editable rules, change them as the case says, merge them
// back. Hidden rules must survive whatever happened to the edit list, since whoever edits it never
// gets to see them.
TEST_P(MergeEdits, KeepsHiddenRulesAndTheFullListOrder)
{
    TArInstradamenti full{listed("a", true), listed("b", false), listed("c", true), listed("d", false)};
    TArInstradamenti edit;
    GetEditableInstradamenti(full, edit);
    GetParam().change(edit);
    MergeEditedInstradamenti(full, edit);
    EXPECT_EQ(senders(full), GetParam().expected);
    // The indexes mean something only between extraction and merge, so the merged list must carry
    // none; -1 marks a rule without one.
    for (const TInstradamento& r : full)
        EXPECT_EQ(r.ListIndex, -1);
}

// Position comes from the remembered index, not from the place in the edit list. Swapping "a" and
// "c" therefore changes nothing, and an editable rule missing from the edit list counts as
// deleted. Rules without an index are new and go after the whole full list, hidden "d" included,
// in the order they have in the edit list.
INSTANTIATE_TEST_SUITE_P(
    Edits, MergeEdits,
    ::testing::Values(
        MergeCase{"unchanged", [](TArInstradamenti&) {}, {"a", "b", "c", "d"}},
        MergeCase{"edited_in_place", [](TArInstradamenti& e) { e[1].MsgFrom = "C2"; }, {"a", "b", "C2", "d"}},
        MergeCase{"deleted_goes", [](TArInstradamenti& e) { e.erase(e.begin()); }, {"b", "c", "d"}},
        MergeCase{"all_editable_deleted", [](TArInstradamenti& e) { e.clear(); }, {"b", "d"}},
        MergeCase{"added_last",
                  [](TArInstradamenti& e) {
                      // Inserted at the very front, yet expected after "d": a new rule's place
                      // among the old ones is not kept.
                      e.insert(e.begin(), listed("new1", true));
                      e.push_back(listed("new2", true));
                  },
                  {"a", "b", "c", "d", "new1", "new2"}},
        MergeCase{"reordered_edit_list_keeps_full_order", [](TArInstradamenti& e) { std::swap(e[0], e[1]); },
                  {"a", "b", "c", "d"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Stored rules ---------------------------------------------------------------------------------

// A fresh office per test: these tests write rules and messages.
class StoredRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        orv::test::fillFolderOffice(db);
        conn = orv::test::connectClient(db);
    }
    // The current user is not tied to the fixture, so a restricted user chosen by one test would
    // otherwise still be in force in the next.
    void TearDown() override { SetCurrentUser(conn.get(), 0, "Amministratore"); }

    // Reads the table directly, without LeggiInstradamenti, so that saving is checked
    // independently of loading. ID_AUTO order shows the rows in the order they were inserted. Both
    // arguments go into the SQL as they are and must be valid fragments.
    [[nodiscard]] Column ruleColumn(const std::string& expr, const std::string& where)
    {
        return db.column("SELECT " + expr + " FROM Instradamenti WHERE " + where + " ORDER BY ID_AUTO");
    }

    orv::test::TestDatabase db;
    // Declared after db so that it is destroyed first: members go in reverse order, and the
    // connection must close before its database goes away.
    std::unique_ptr<TMySQLClient> conn;
};

TEST_F(StoredRules, RulesComeBackBySenderThenSubjectDescendingThenSavedOrder)
{
    // Carries a backslash, a quote, line ends and a parameter with a blank value, so a mistake in
    // escaping or trimming shows up as an unequal rule below.
    TInstradamento fax = printRule("0612345", 17, "PC-STAMPA");
    fax.ParamsStampante = "NomeStampante=Ufficio \\ 2\r\nOrientHorz= \r\n";
    fax.MsgSubject = "d'Angelo";
    const TArInstradamenti saved{rule("", "zeta", 16), rule("b", "", 18, true), fax, rule("b", "", 16),
                                 rule("a", "", 17)};
    SalvaInstradamenti(conn.get(), 'F', 1, saved, 0);

    // The stale entry must vanish: loading replaces the list.
    TArInstradamenti read{rule("stale", "", 1)};
    LeggiInstradamenti(conn.get(), 'F', 1, read, WithDetails::No, 0);
    ASSERT_EQ(read.size(), 5u);
    EXPECT_EQ(read[0], saved[1]);   // equal filters: saved order
    EXPECT_EQ(read[1], saved[3]);
    EXPECT_EQ(read[2], saved[4]);
    EXPECT_EQ(read[3], saved[2]);   // digits sort before letters
    EXPECT_EQ(read[4], saved[0]);   // no sender last
    // Checks the stored flags themselves: a set flag reads "S" and a clear one reads as empty. The
    // first "b" row is the copy rule, the second has neither flag.
    EXPECT_EQ(ruleColumn("CONCAT('[', Copia, Stampa, ']')", "MsgFrom = 'b'"), (Column{"[S]", "[]"}));
}

// An owner is the combination of kind, account and original folder. Saving e-mail account 1 again
// replaces "a" with "b" and "c", while fax account 1 and folder 12 keep their rules although they
// share a kind or an account number with it.
TEST_F(StoredRules, SavingReplacesOnlyThatOwnersRules)
{
    SalvaInstradamenti(conn.get(), 'P', 1, {rule("a", "", 17)}, 0);
    SalvaInstradamenti(conn.get(), 'F', 1, {rule("f", "", 17)}, 0);
    SalvaInstradamenti(conn.get(), 'P', 0, {rule("cartella", "", 17)}, 12);
    SalvaInstradamenti(conn.get(), 'P', 1, {rule("b", "", 16), rule("c", "", 16)}, 0);
    EXPECT_EQ(ruleColumn("CONCAT(TipoAccount, IDAccount, '/', IDCartellaOrig, ':', MsgFrom)", "1"),
              (Column{"F1/0:f", "P0/12:cartella", "P1/0:b", "P1/0:c"}));
    TArInstradamenti folderRules;
    LeggiInstradamenti(conn.get(), 'P', 0, folderRules, WithDetails::No, 12);
    ASSERT_EQ(folderRules.size(), 1u);
    EXPECT_EQ(folderRules[0].MsgFrom, "cartella");
}

// Saving replaces the owner's rows, so an error halfway must undo both the removal of the old
// rules and the inserts already made.
TEST_F(StoredRules, FailureMidSaveKeepsTheOldRules)
{
    SalvaInstradamenti(conn.get(), 'P', 1, {rule("vecchia", "", 17)}, 0);
    // The trigger lets "nuova" in and rejects "boom", which places the failure after one
    // successful insert.
    db.exec("CREATE TRIGGER RefuseRule BEFORE INSERT ON Instradamenti FOR EACH ROW "
            "BEGIN IF NEW.MsgFrom = 'boom' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'rifiutata'; END IF; END");
    EXPECT_THROW(SalvaInstradamenti(conn.get(), 'P', 1, {rule("nuova", "", 17), rule("boom", "", 17)}, 0), EOrvanto);
    // A transaction left open would swallow whatever this connection does next.
    EXPECT_FALSE(conn->inTransaction());
    EXPECT_EQ(ruleColumn("MsgFrom", "1"), (Column{"vecchia"}));
}

struct OwnerCase {
    const char* name;
    // Exactly one of account and folder must be positive; each case breaks that rule in a
    // different way.
    std::int32_t account;
    std::int32_t folder;
};

class InvalidOwner : public StoredRules, public ::testing::WithParamInterface<OwnerCase> {};

// Uses try and catch instead of EXPECT_THROW because the message text matters: it names the
// function that was called wrongly.
TEST_P(InvalidOwner, IsAnInternalErrorAndTouchesNothing)
{
    SalvaInstradamenti(conn.get(), 'P', 1, {rule("resta", "", 17)}, 0);
    TArInstradamenti read;
    try {
        LeggiInstradamenti(conn.get(), 'P', GetParam().account, read, WithDetails::Yes, GetParam().folder);
        // Reached only if the call returned normally; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), "Errore in LeggiInstradamenti: IDAccount e/o IDCartellaOrig non validi");
    }
    try {
        // Saves an empty list, which for a valid owner would remove its rules; the row stored
        // above must still be there at the end.
        SalvaInstradamenti(conn.get(), 'P', GetParam().account, {}, GetParam().folder);
        ADD_FAILURE() << "no error";
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), "Errore in SalvaInstradamenti: IDAccount e/o IDCartellaOrig non validi");
    }
    EXPECT_EQ(ruleColumn("MsgFrom", "1"), (Column{"resta"}));
}

INSTANTIATE_TEST_SUITE_P(Owners, InvalidOwner,
                         ::testing::Values(OwnerCase{"both", 1, 12}, OwnerCase{"neither", 0, 0},
                                           OwnerCase{"negative_account", -1, 0}, OwnerCase{"negative_folder", 0, -5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoredRules, DetailsGivePathAndTheRestrictedUsersReadRight)
{
    // User 3 reads folder 13 (no account rows) and folder 22, where only fax line 2 inherits.
    SalvaInstradamenti(conn.get(), 'F', 2, {rule("a", "", 22), rule("b", "", 13), rule("c", "", 17)}, 0);
    SalvaInstradamenti(conn.get(), 'P', 1, {rule("a", "", 22)}, 0);
    SalvaInstradamenti(conn.get(), 'F', 0, {rule("a", "", 22), rule("c", "", 17)}, 12);

    // Returns the flags in loading order, which is sender descending, so the rules saved as a, b,
    // c come back as c, b, a.
    const auto editable = [&](char kind, std::int32_t account, std::int32_t folder) {
        TArInstradamenti rules;
        LeggiInstradamenti(conn.get(), kind, account, rules, WithDetails::Yes, folder);
        std::vector<bool> out;
        for (const TInstradamento& r : rules)
            out.push_back(r.Editable);
        return out;
    };
    SetCurrentUser(conn.get(), 3, "Terzo");
    EXPECT_EQ(editable('F', 2, 0), (std::vector<bool>{false, true, true}));   // c 17, b 13, a 22
    EXPECT_EQ(editable('P', 1, 0), (std::vector<bool>{false}));
    EXPECT_EQ(editable('F', 0, 12), (std::vector<bool>{false, true}));
    // The unrestricted user gets true for the same three rules, so the false values above come
    // from user 3's rights and not from the rules.
    SetCurrentUser(conn.get(), 2, "Libero");
    EXPECT_EQ(editable('F', 2, 0), (std::vector<bool>{true, true, true}));

    TArInstradamenti rules;
    LeggiInstradamenti(conn.get(), 'F', 2, rules, WithDetails::Yes, 0);
    // The first rule read is "c", whose target is folder 17.
    EXPECT_EQ(rules[0].CartellaPath, "Studio\\Rossi\\Archivio");
    TArInstradamenti plain;
    LeggiInstradamenti(conn.get(), 'F', 2, plain, WithDetails::No, 0);
    // Without details, neither the path nor the right is worked out; Editable stays false even for
    // a user who may read the folder, so such a list must not be used to decide what can be
    // edited.
    EXPECT_EQ(plain[0].CartellaPath, "");
    EXPECT_FALSE(plain[0].Editable);
}

// Covers what the ordering depends on, plus a sender to recognise the reply by; other fields keep
// their defaults.
TAutoResponse reply(bool enabled, char type, const char* from)
{
    TAutoResponse r;
    r.Enabled = enabled;
    r.TipoRisposta = type;
    r.MsgFrom = from;
    return r;
}

TEST_F(StoredRules, AutoResponsesRoundTripEveryField)
{
    // Sets the fields away from their defaults, with quotes, a backslash, runs of blanks and line
    // ends in the texts, so that a column that is dropped, swapped or badly escaped makes the
    // comparison fail.
    TAutoResponse full;
    full.Enabled = true;
    full.TipoRisposta = 'I';
    full.MsgFrom = "_NOT_a@b.it;c@d.it";
    full.MsgSubject = "Ordine 'urgente'";
    full.OggettoRisposta = "Re: @@<OGGETTO>@@";
    full.TestoRisposta = "@@<OGGILETTEREESTESO>@@          @@<ORA>@@\r\n\r\nTesto \\ risposta\r\n";
    full.InoltraTo = "x@y.it;z@w.it";
    full.SplitMsg = true;
    full.ForwarderInSubject = true;
    full.IDCartellaSent = 14;
    full.IDAccountEMailSend = 2;
    full.NoResent = true;
    full.NoSenderOrig = true;
    const TArAutoResponses saved{reply(false, 'R', "spenta"), reply(true, 'R', "r1"), full, reply(true, 'R', "r2")};
    SalvaAutoResponses(conn.get(), 'S', 1, saved);
    // Same account number but another kind: this reply must not turn up in the list read for 'S'.
    SalvaAutoResponses(conn.get(), 'P', 1, {reply(true, 'R', "altro account")});

    TArAutoResponses read{reply(true, 'R', "stale")};
    LeggiAutoResponses(conn.get(), 'S', 1, read);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0], full);   // enabled first, then 'I' before 'R'
    EXPECT_EQ(read[1], saved[1]);
    EXPECT_EQ(read[2], saved[3]);
    // The disabled reply was saved first and comes last, while r1 and r2, equal in state and type,
    // keep their saved order.
    EXPECT_EQ(read[3], saved[0]);
}

// Same guarantee as for the rules: the second reply is refused after the first went in, and the
// old set must come back whole.
TEST_F(StoredRules, FailureMidSaveKeepsTheOldReplies)
{
    SalvaAutoResponses(conn.get(), 'P', 1, {reply(true, 'R', "vecchia")});
    db.exec("CREATE TRIGGER RefuseReply BEFORE INSERT ON AutoResponses FOR EACH ROW "
            "BEGIN IF NEW.MsgFrom = 'boom' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'rifiutata'; END IF; END");
    EXPECT_THROW(SalvaAutoResponses(conn.get(), 'P', 1, {reply(true, 'R', "nuova"), reply(true, 'I', "boom")}),
                 EOrvanto);
    TArAutoResponses read;
    LeggiAutoResponses(conn.get(), 'P', 1, read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].MsgFrom, "vecchia");
}

// --- Routing with copies --------------------------------------------------------------------------

TEST_F(StoredRules, CopyFolderRulesDecideWhereTheCopyGoes)
{
    // The copy rule files in 16, whose own rule moves the message on to 18.
    SalvaInstradamenti(conn.get(), 'P', 0, {rule("rossi", "", 18)}, 16);
    // Filled with 9 to show that all four slots are reset, not just the one that gets used.
    TCopyFolders copies{9, 9, 9, 9};
    TRoutingPrint print;
    // The copy folder's own rules count even with FollowFolderRules::No, which only stops the
    // destination's rules from being followed. The message itself stays in 12.
    EXPECT_EQ(ApplicaInstradamenti(conn.get(), 'P', "rossi@studio.it", "", {rule("rossi", "", 16, true)}, 12,
                                   FollowFolderRules::No, copies, print),
              12);
    // A moving rule replaces the copy folder: 18 stands in the first slot and 16 is not kept
    // beside it.
    EXPECT_EQ(copies, (TCopyFolders{18, 0, 0, 0}));
}

// Routes the same message twice with the same account rule; only the follow flag differs, giving
// 18 with folder rules and 17 without.
TEST_F(StoredRules, FolderRulesOfTheDestinationAreFollowedOnce)
{
    // Account rules move to 17; 17's rules move on to 18 and 18's would move to 16, but only one
    // level of folder rules is followed.
    SalvaInstradamenti(conn.get(), 'P', 0, {rule("rossi", "", 18)}, 17);
    SalvaInstradamenti(conn.get(), 'P', 0, {rule("rossi", "", 16)}, 18);
    const TArInstradamenti account{rule("rossi", "", 17)};
    TCopyFolders copies{};
    TRoutingPrint print;
    EXPECT_EQ(ApplicaInstradamenti(conn.get(), 'P', "rossi@studio.it", "", account, 12, FollowFolderRules::Yes, copies,
                                   print),
              18);
    EXPECT_EQ(ApplicaInstradamenti(conn.get(), 'P', "rossi@studio.it", "", account, 12, FollowFolderRules::No, copies,
                                   print),
              17);
    EXPECT_EQ(copies, (TCopyFolders{}));
}

// Slots fill in the order the steps are taken: the account's copy and what its folder asks for,
// then the inbox's copy and what that folder asks for. Since the rules here copy and do not move,
// each folder is kept and the next added, 16 then 17, 18 then 13, and the message stays in 12.
TEST_F(StoredRules, NoMoreThanFourCopyFolders)
{
    // Every step asks for a copy elsewhere: the account (16), 16's rules (17), the inbox 12 (18)
    // and 18's rules (13); the rules of 17 and 13, which would ask for more, are not followed.
    SalvaInstradamenti(conn.get(), 'P', 0, {rule("rossi", "", 17, true)}, 16);
    SalvaInstradamenti(conn.get(), 'P', 0, {rule("rossi", "", 18, true)}, 12);
    SalvaInstradamenti(conn.get(), 'P', 0, {rule("rossi", "", 13, true)}, 18);
    SalvaInstradamenti(conn.get(), 'P', 0, {rule("rossi", "", 14, true)}, 17);
    SalvaInstradamenti(conn.get(), 'P', 0, {rule("rossi", "", 15, true)}, 13);
    TCopyFolders copies{};
    TRoutingPrint print;
    EXPECT_EQ(ApplicaInstradamenti(conn.get(), 'P', "rossi@studio.it", "", {rule("rossi", "", 16, true)}, 12,
                                   FollowFolderRules::Yes, copies, print),
              12);
    EXPECT_EQ(copies, (TCopyFolders{16, 17, 18, 13}));
}

TEST_F(StoredRules, RoutingUnderTableLocksIsRefused)
{
    // Once a session holds LOCK TABLES, MySQL refuses it any table not listed, and CodTermSpooler,
    // among others, is not. Routing must therefore happen before a caller takes its locks.
    BXMySQLQuery(conn.get(), "LOCK TABLES Messaggi WRITE, Cartelle READ, Instradamenti READ");
    TCopyFolders copies{};
    TRoutingPrint print;
    std::int32_t copy = 0;
    EXPECT_THROW((void)MatchInstradamento(conn.get(), 'F', "0612345", "", {printRule("0612345", 17, "PC")}, 12, copy,
                                          print),
                 EOrvanto);
    // Even an empty account rule list is refused, so callers cannot count on it working when there
    // happens to be nothing to match.
    EXPECT_THROW((void)ApplicaInstradamenti(conn.get(), 'P', "a", "", {}, 12, FollowFolderRules::Yes, copies, print),
                 EOrvanto);
    EXPECT_THROW(CopiaMsgInCartelle(conn.get(), 1, 12, {17, 0, 0, 0}), EOrvanto);
    BXMySQLQuery(conn.get(), "UNLOCK TABLES");
    // The refused calls must not leave a half-made print request behind.
    EXPECT_FALSE(print.Stampa);
}

// --- Internal delivery through the account's rules ------------------------------------------------

TEST(InternalRouting, DeliveredMailFollowsTheRecipientsRulesWithItsCopy)
{
    orv::test::TestDatabase db;
    seedAccountOffice(db);
    // Adds a folder beside the seeded ones so that the copy has a target different from the inbox
    // and from the folder its rule moves to.
    db.exec("INSERT INTO Cartelle (ID, Nome, IDParent, Tipo, Ordine) VALUES (33, 'Copie', 30, ' ', '9')");
    auto conn = orv::test::connectClient(db);
    // Anna's account copies mail from Rossi into 33; her inbox's own rule moves it into 32.
    SalvaInstradamenti(conn.get(), 'P', 4, {rule("rossi", "", 33, true)}, 0);
    SalvaInstradamenti(conn.get(), 'P', 0, {rule("", "preventivo", 32)}, 31);

    TArAccountInterni accounts;
    LeggiAccountInterni(conn.get(), InternalAccounts::AllButRedirected, accounts);
    TBFSMsg mail;
    mail.MsgTipo = "P";
    mail.MsgFrom = "Mario Rossi <rossi@studio.it>";
    mail.MsgTo = "anna@orvanto";
    mail.MsgSubject = "Preventivo";
    TInternalMailRouting routing;
    // Passes 55 as the message body's ID; both rows below must carry it, which shows that the copy
    // refers to the same body and does not store a second one.
    const TInternalDelivery d = DeliverInternalMail(conn.get(), mail, "anna@orvanto", accounts, 55,
                                                    "2024-03-05 10:11:12", routing);
    ASSERT_EQ(d.Outcome, DeliveryOutcome::Delivered);
    // The inbox is 31, yet no row lies there: its own rule sends the mail on to 32. The copy in 33
    // is a second row.
    EXPECT_EQ(db.column("SELECT CONCAT(IDCartella, ':', IDMsgBlob, ':', MsgSubject) FROM Messaggi ORDER BY ID"),
              (Column{"32:55:Preventivo", "33:55:Preventivo"}));
}

TEST(InternalRouting, NoRuleAndNoInboxMeansNoFolder)
{
    orv::test::TestDatabase db;
    seedAccountOffice(db);
    auto conn = orv::test::connectClient(db);
    TInternalMailRouting routing;
    // With -1 as inbox and no rule to name another folder, 0 is the answer, so callers must check
    // for it before filing.
    const TInternalRoute r = routing.route(conn.get(), 7, "x@y.it", "ciao", -1);
    EXPECT_EQ(r.Destination, 0);
    EXPECT_EQ(r.CopyFolders, (TCopyFolders{}));
}

TEST_F(StoredRules, CopiesAreFiledOncePerFolderAndNeverInTheFinalOne)
{
    db.exec("INSERT INTO Messaggi (ID, IDCartella, MsgTipo, IDMsgBlob, ReadOnly, RecvdSent, MsgSubject) VALUES"
            " (500, 12, 'F', 40, 'S', 'R', 'Fax')");
    // Of the four slots only one yields a row: the second 17 is a duplicate, 12 is where the
    // message already lies, and 0 marks an unused slot. The new row shares body 40 with the
    // original.
    CopiaMsgInCartelle(conn.get(), 500, 12, {17, 12, 17, 0});
    EXPECT_EQ(db.column("SELECT CONCAT(IDCartella, ':', IDMsgBlob) FROM Messaggi ORDER BY IDCartella"),
              (Column{"12:40", "17:40"}));
}

} // namespace
