/*
 * Checks the rules behind the routing dialogs by calling their functions directly, without opening
 * a window. Most checks are tables: a case holds the inputs and the expected outcome, and one
 * parameterised body runs them all. Suites that need folders, accounts or rights run on the office
 * database, where the current user is part of the input, so a login has to come before the call it
 * should affect. Refusals are compared by their full text and by the field they point to, so
 * rewording a message means changing the table too.
 */
#include "RoutingEditors.h"

#include "RoutingEditorsFixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace orv::routing;

// --- Rule editor checks ---------------------------------------------------------------------------

struct RuleCase {
    // Also becomes part of the test's name, so it must be unique in the table and use only
    // letters, digits and underscores.
    const char* name;
    // 0 is the administrator and 1 the restricted user, so 1 is the one that brings the folder
    // rights into play. User 2 has no restrictions.
    int user;
    char kind;
    const char* from;
    const char* subject;
    bool content;           // the subject's label reads "Contenuto"
    std::int32_t source;
    std::int32_t destination;
    // Used only to word the refusal: "Rossi" gives "Selezionare una sottocartella di "Rossi".",
    // and an empty name gives the sentence without that ending.
    const char* node;
    const char* refusal;    // empty: accepted
    TInstradamentoField field;
    // GoogleTest finds this through the argument's type and prints the name of a failing case
    // instead of the bytes of the struct.
    friend void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }
};

// The office is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class RuleChecks : public RoutingOffice, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(RuleChecks, RefuseWhatCannotBeRouted)
{
    const RuleCase& c = GetParam();
    // The fixture logs the administrator in; this replaces that user before the rights are read.
    loginAs(c.user);
    TInstradamentoInput input;
    input.MsgFrom = c.from;
    input.MsgSubject = c.subject;
    input.SubjectIsContent = c.content;
    input.Kind = c.kind;
    input.SourceFolder = c.source;
    input.Destination = c.destination;
    input.SelectedNodeName = c.node;
    const TEditorRefusal refusal = CheckInstradamento(conn.get(), input);
    EXPECT_EQ(refusal.Message, c.refusal);
    EXPECT_EQ(refusal.Field, c.field);
}

constexpr auto noField = TInstradamentoField::None;
constexpr auto sender = TInstradamentoField::Sender;
constexpr auto tree = TInstradamentoField::Tree;

// User 1 shows how the rights combine. From 12 to 18 fails on the source, which may not be
// modified; from 17 to 12 fails on the destination, where nothing may be created. From 17 to 16
// fails because 16 grants deletion and 17 does not, so a rule cannot lead to a folder with more
// rights than its source. From 17 to 18 passes, as 18 grants only reading and creation.
INSTANTIATE_TEST_SUITE_P(
    Table, RuleChecks,
    ::testing::Values(
        RuleCase{"fax_without_sender", 0, 'F', "", "", false, 12, 17, "Archivio",
                 "Il mittente o l'oggetto deve essere specificato.", sender},
        RuleCase{"sms_content_only", 0, 'S', "", "STOP", true, 12, 17, "Archivio", "", noField},
        RuleCase{"sms_nothing", 0, 'S', "", "", true, 12, 17, "", "Il mittente o il contenuto deve essere specificato.",
                 sender},
        RuleCase{"no_destination", 0, 'P', "studio.it", "", false, 12, 0, "Studio",
                 "La cartella di instradamento deve essere specificata.", tree},
        RuleCase{"destination_deleted_meanwhile", 0, 'P', "studio.it", "", false, 12, 77, "Sparita",
                 "Cartella eliminata da un altro utente.", tree},
        RuleCase{"account_folder", 0, 'P', "studio.it", "", false, 12, 11, "Rossi",
                 "Selezionare una sottocartella di \"Rossi\".", tree},
        RuleCase{"account_folder_no_node", 0, 'P', "studio.it", "", false, 12, 20, "",
                 "Selezionare una sottocartella", tree},
        RuleCase{"destination_is_source", 0, 'P', "studio.it", "", false, 17, 17, "Archivio",
                 "Cartella di instradamento coincidente con la cartella sorgente dell'instradamento stesso.", tree},
        RuleCase{"restricted_source_not_modifiable", 1, 'P', "a", "", false, 12, 18, "Vecchi",
                 "Assenza di permessi nella cartella sorgente dell'instradamento.", tree},
        RuleCase{"restricted_destination_not_creatable", 1, 'P', "a", "", false, 17, 12, "In entrata",
                 "Assenza di permessi nella cartella di instradamento specificata.", tree},
        RuleCase{"restricted_destination_deletes_source_not", 1, 'P', "a", "", false, 17, 16, "Pratiche",
                 "Assenza di permessi nella cartella sorgente dell'instradamento rispetto alla cartella di "
                 "instradamento specificata.",
                 tree},
        RuleCase{"restricted_allowed", 1, 'P', "a", "", false, 17, 18, "Vecchi", "", noField},
        RuleCase{"unrestricted_user_anything", 2, 'P', "a", "", false, 12, 16, "Pratiche", "", noField}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreRules, NewRulesAreAppendedAndEditsOverwriteInPlace)
{
    TArInstradamenti rules(2);
    rules[0].MsgFrom = "a";
    rules[0].ListIndex = 4;
    rules[0].Editable = true;
    rules[1].MsgFrom = "b";
    TInstradamento edited;
    edited.MsgFrom = "nuovo";
    // -1 asks for an append; the call then sets it to the new index, here 2 after the two existing
    // rules.
    int row = -1;
    StoreInstradamento(rules, row, edited);
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(rules[2].MsgFrom, "nuovo");
    EXPECT_EQ(rules[2].ListIndex, -1);
    // The rule passed in never had Editable set, so the stored one becomes editable without help
    // from the caller.
    EXPECT_TRUE(rules[2].Editable);

    edited.MsgFrom = "cambiato";
    // The append left row at 2, so without this line the next call would overwrite the rule just
    // added.
    row = 0;
    StoreInstradamento(rules, row, edited);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(rules[0].MsgFrom, "cambiato");
    EXPECT_EQ(rules[0].ListIndex, 4);   // still replaces its rule of the full list
    EXPECT_EQ(rules.size(), 3u);
}

// --- Automatic replies ----------------------------------------------------------------------------

struct ViewCase {
    const char* name;
    char kind;
    TReplyType type;
    // For a forwarded e-mail, true brings up SplitMsg. The table also passes true for an e-mail
    // reply and for an SMS forward, where SplitMsg stays hidden.
    bool noResent;
    TAutoResponseView view;
    friend void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }
};

class ReplyVisibility : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ReplyVisibility, FollowsKindAndType)
{
    const ViewCase& c = GetParam();
    // Members are compared one by one, so a failure names the field that differs. A member added
    // to the view needs its own line here, or it goes unchecked.
    const TAutoResponseView v = AutoResponseVisibility(c.kind, c.type, c.noResent);
    const TAutoResponseView& e = c.view;
    EXPECT_EQ(v.TypeGroup, e.TypeGroup);
    EXPECT_EQ(v.ForwardByEMailEnabled, e.ForwardByEMailEnabled);
    EXPECT_EQ(v.Subject, e.Subject);
    EXPECT_EQ(v.ReplyButton, e.ReplyButton);
    EXPECT_EQ(v.SmsReply, e.SmsReply);
    EXPECT_EQ(v.InoltraTo, e.InoltraTo);
    EXPECT_EQ(v.SplitMsg, e.SplitMsg);
    EXPECT_EQ(v.FwdInSubject, e.FwdInSubject);
    EXPECT_EQ(v.NoResent, e.NoResent);
    EXPECT_EQ(v.NoSenderOrig, e.NoSenderOrig);
    EXPECT_EQ(v.SendingAccount, e.SendingAccount);
}

//                                   group  3rd   subj   reply  sms    to     split  fwd    nores  nosnd  acct
constexpr TAutoResponseView faxView{false, true, false, false, false, true, true, false, false, false, true};
// The values are positional and all of type bool, so inserting or reordering members of the view
// shifts the columns without a compile error.
constexpr TAutoResponseView mailReply{true, false, true, true, false, false, false, false, false, false, false};
constexpr TAutoResponseView mailForward{true, false, true, false, false, true, false, true, true, true, false};
// Differs from the line above in SplitMsg alone.
constexpr TAutoResponseView mailForwardNoResent{true, false, true, false, false, true, true, true, true, true, false};
constexpr TAutoResponseView smsReply{true, true, true, false, true, false, false, false, false, false, false};
constexpr TAutoResponseView smsForward{true, true, true, false, false, true, false, false, false, false, false};
// Compared with a plain SMS forward, sending by e-mail adds the split option and the sending
// account.
constexpr TAutoResponseView smsByEMail{true, true, true, false, false, true, true, false, false, false, true};

INSTANTIATE_TEST_SUITE_P(
    Table, ReplyVisibility,
    ::testing::Values(ViewCase{"fax", 'F', TReplyType::ForwardByEMail, false, faxView},
                      ViewCase{"mail_reply", 'P', TReplyType::Reply, true, mailReply},
                      ViewCase{"mail_forward", 'P', TReplyType::Forward, false, mailForward},
                      ViewCase{"mail_forward_no_resent", 'P', TReplyType::Forward, true, mailForwardNoResent},
                      ViewCase{"sms_reply", 'S', TReplyType::Reply, false, smsReply},
                      ViewCase{"sms_forward", 'S', TReplyType::Forward, true, smsForward},
                      ViewCase{"sms_forward_by_mail", 'S', TReplyType::ForwardByEMail, false, smsByEMail}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyDefaults, AreTheServersTextsByteForByte)
{
    // Building std::string objects makes this a comparison of characters; two plain char pointers
    // would be compared by address.
    EXPECT_EQ(std::string(DefaultReplySubject), "Re: @@<OGGETTO>@@");
    EXPECT_EQ(std::string(DefaultReplyText),
              "@@<OGGILETTEREESTESO>@@          @@<ORA>@@\r\n\r\nQuesto è il testo della risposta automatica... "
              "(modificare)\r\n\r\n@@<NOMEMITTENTE>@@\r\n@@<INDIRIZZOMITTENTE>@@");
}

struct BodyCase {
    const char* name;
    const char* text;
    friend void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }
};

class ReplyEditorBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(ReplyEditorBody, WrapsTheTextInTheServersMultipart)
{
    // The boundary in the header has to match the opening and the closing delimiter. The
    // delimiters add two leading hyphens, and the closing one adds two more at its end.
    const char* head = "Content-Type: multipart/alternative; boundary=\"=_NextPart_7qpzmwuebtlchs4ovkrgxa\"\r\n"
                       "MIME-Version: 1.0\r\n\r\n--=_NextPart_7qpzmwuebtlchs4ovkrgxa\r\nContent-Type: text/plain;\r\n"
                       "Content-Transfer-Encoding: 7bit\r\n\r\n";
    // The line break added before the closing delimiter belongs to the delimiter in MIME, not to
    // the text. "Grazie.\r\n" is therefore followed by a second line break, which lets its own
    // survive, and an empty text still gives a well-formed message.
    EXPECT_EQ(AutoResponseEditorBody(GetParam().text),
              std::string(head) + GetParam().text + "\r\n--=_NextPart_7qpzmwuebtlchs4ovkrgxa--\r\n");
}

INSTANTIATE_TEST_SUITE_P(Texts, ReplyEditorBody,
                         ::testing::Values(BodyCase{"without_final_line_break", "Grazie.\r\nUfficio"},
                                           BodyCase{"with_final_line_break", "Grazie.\r\n"},
                                           BodyCase{"empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReplyCase {
    const char* name;
    char kind;
    // A disabled rule may be incomplete: the same forward without recipients is refused when
    // enabled and accepted when disabled.
    bool enabled;
    TReplyType type;
    const char* to;
    const char* text;
    const char* subject;
    std::int32_t account;
    // Matters only for account 4, the internal one; the other cases never reach the question and
    // just carry a value.
    MsgBoxAnswer internalAnswer;
    const char* refusal;          // empty: accepted
    // This decides acceptance, not the text: declining the internal account gives an empty message
    // but still points to the account field.
    TAutoResponseField field;
    bool asked;                   // the internal-account question was asked
    // Compared, like the letter, only when the rule is accepted; in refused cases the value has no
    // effect.
    const char* storedSubject;
    char letter;
    friend void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }
};

class ReplyChecks : public RoutingOffice, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyChecks, RefuseOrStoreTheRule)
{
    const ReplyCase& c = GetParam();
    TAutoResponseInput input;
    input.Kind = c.kind;
    input.Enabled = c.enabled;
    input.Type = c.type;
    input.MsgFrom = "cliente@esempio.it";
    input.InoltraTo = c.to;
    input.TestoRisposta = c.text;
    input.OggettoRisposta = c.subject;
    // The view comes from the same function the visibility tests cover, so these cases follow its
    // rules about which fields are shown.
    input.View = AutoResponseVisibility(c.kind, c.type, false);
    input.SendingAccount = c.account;
    // All four options are switched on, so one that comes out false was dropped because its field
    // is hidden.
    input.SplitMsg = input.FwdInSubject = input.NoResent = input.NoSenderOrig = true;
    bool asked = false;
    // The question arrives as a callback, which keeps the check free of message boxes. Returning
    // true goes on with the internal account, and false stops at the account field.
    const TAutoResponseOutcome out = CheckAutoResponse(conn.get(), input, [&](const AnsiString& question) {
        asked = true;
        EXPECT_EQ(question, "ATTENZIONE: si è scelto un account e-mail mittente di tipo interno.\r\n"
                            "Questo tipo di account non può inviare verso indirizzi e-mail esterni.\r\n"
                            "Proseguire comunque?");
        return c.internalAnswer == MsgBoxAnswer::IDYES;
    });
    EXPECT_EQ(out.Message, c.refusal);
    EXPECT_EQ(out.Field, c.field);
    EXPECT_EQ(asked, c.asked);
    if (c.field == TAutoResponseField::None) {
        EXPECT_EQ(out.Rule.OggettoRisposta, c.storedSubject);
        EXPECT_EQ(out.Rule.TipoRisposta, c.letter);
        // True only when an empty subject was replaced by the default. A forward with an empty
        // subject stores an empty one, and that does not count as defaulted.
        EXPECT_EQ(out.SubjectDefaulted, std::string(c.storedSubject) == "Re: @@<OGGETTO>@@" && *c.subject == '\0');
        // Only what was shown is kept.
        EXPECT_EQ(out.Rule.SplitMsg, input.View.SplitMsg);
        // For a forwarded e-mail, for example, NoSenderOrig is shown and stays true, while
        // SplitMsg is hidden and is stored as false.
        EXPECT_EQ(out.Rule.NoSenderOrig, input.View.NoSenderOrig);
        // A hidden account is stored as 0; a fax forward through account 4 keeps the 4.
        EXPECT_EQ(out.Rule.IDAccountEMailSend, input.View.SendingAccount ? c.account : 0);
    }
}

constexpr auto yes = MsgBoxAnswer::IDYES;
constexpr auto no = MsgBoxAnswer::IDNO;
constexpr auto fieldNone = TAutoResponseField::None;
constexpr auto fieldTo = TAutoResponseField::InoltraTo;
constexpr auto fieldAccount = TAutoResponseField::SendingAccount;
constexpr auto fieldText = TAutoResponseField::ReplyText;
constexpr auto fwdMail = TReplyType::ForwardByEMail;

// The accounts cover each state: 0 is none chosen, 3 is disabled, 99 is deleted and 4 is internal.
// The last cases show what is cleaned up on acceptance: an e-mail reply with no subject gets the
// default, an SMS reply loses "Re: x", and a forward loses "Oggetto".
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyChecks,
    ::testing::Values(
        ReplyCase{"forward_without_recipients", 'P', true, TReplyType::Forward, "", "", "", 0, yes,
                  "Il destinatario dell'inoltro deve essere specificato.", fieldTo, false, "", 'I'},
        ReplyCase{"disabled_forward_without_recipients", 'P', false, TReplyType::Forward, "", "", "", 0, yes, "",
                  fieldNone, false, "", 'I'},
        ReplyCase{"fax_forward_without_account", 'F', true, fwdMail, "a@b.it", "", "", 0, yes,
                  "L'account e-mail mittente deve essere specificato.", fieldAccount, false, "", 'I'},
        ReplyCase{"disabled_account", 'S', true, fwdMail, "a@b.it", "", "", 3, yes,
                  "L'account e-mail mittente specificato è disattivato: scegliere un altro account e-mail.",
                  fieldAccount, false, "", 'I'},
        ReplyCase{"deleted_account", 'F', true, fwdMail, "a@b.it", "", "", 99, yes,
                  "L'account e-mail mittente specificato è stato eliminato da un altro utente: scegliere un altro "
                  "account e-mail.",
                  fieldAccount, false, "", 'I'},
        ReplyCase{"internal_account_yes", 'F', true, fwdMail, "a@b.it", "", "", 4, yes, "", fieldNone, true, "", 'I'},
        ReplyCase{"internal_account_no", 'F', true, fwdMail, "a@b.it", "", "", 4, no, "", fieldAccount, true, "", 'I'},
        ReplyCase{"empty_text", 'P', true, TReplyType::Reply, "", "", "Oggetto", 0, yes,
                  "Il testo della risposta automatica deve essere specificato.", fieldText, false, "", 'R'},
        ReplyCase{"empty_sms_reply", 'S', true, TReplyType::Reply, "", "", "", 0, yes,
                  "Il testo della risposta automatica deve essere specificato.", fieldText, false, "", 'R'},
        ReplyCase{"empty_subject_gets_default", 'P', true, TReplyType::Reply, "", "Testo", "", 0, yes, "", fieldNone,
                  false, "Re: @@<OGGETTO>@@", 'R'},
        ReplyCase{"sms_reply_has_no_subject", 'S', true, TReplyType::Reply, "", "Ok", "Re: x", 0, yes, "", fieldNone,
                  false, "", 'R'},
        ReplyCase{"forward_drops_reply_texts", 'P', true, TReplyType::Forward, "a@b.it", "Testo", "Oggetto", 0, yes,
                  "", fieldNone, false, "", 'I'}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoutingOffice, SendingAccountsHonourTheOutboxRights)
{
    // Keeps the order in which the accounts are returned, which is not by ID: folder 20 gives 5
    // before 4.
    auto ids = [this](std::int32_t folder) {
        std::vector<int> out;
        for (const TArAccountEle& a : SendingAccounts(conn.get(), folder))
            out.push_back(a.ID);
        return out;
    };
    EXPECT_EQ(ids(11), (std::vector<int>{1, 2}));
    EXPECT_EQ(ids(20), (std::vector<int>{5, 4}));   // the disabled account 3 is left out
    loginAs(1);
    EXPECT_EQ(ids(11), (std::vector<int>{1}));     // account 2 only reads in the outbox
    loginAs(3);
    EXPECT_TRUE(ids(20).empty());                  // the outbox row names only the fax line

    TArAccountEle named;
    // Both parts are trimmed before they are joined with " - ". A name made only of blanks counts
    // as no name, and then the address stands alone without the dash.
    named.Nome = " Per Rossi ";
    named.IndirizzoCartella = "rossi@studio.it (Bianchi) ";
    EXPECT_EQ(SendingAccountText(named), "Per Rossi - rossi@studio.it (Bianchi)");
    named.Nome = "  ";
    EXPECT_EQ(SendingAccountText(named), "rossi@studio.it (Bianchi)");
}

// --- Move dialog ----------------------------------------------------------------------------------

TEST_F(RoutingOffice, RoutingUsersComeWithoutPasswordsAdministratorFirst)
{
    // Drops the SQL recorded so far, so the loop at the end judges only the statements sent by the
    // call below.
    sent.clear();
    const TRoutingUsers users = LeggiUtentiInstradamento(conn.get());
    std::vector<std::string> names;
    std::vector<int> folders;
    for (const TRoutingUser& u : users) {
        names.push_back(u.Nome);
        folders.push_back(u.IDCartellaRecvd);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Amministratore", "Bianchi", "Neri", "Rossi", "Verdi"}));
    // A deleted folder is read as 0, the same as no folder at all, so later steps treat Neri and
    // Verdi alike.
    EXPECT_EQ(folders, (std::vector<int>{17, 18, 0, 18, 0}));   // Neri's folder 99 is gone
    for (const std::string& sql : sent)
        EXPECT_EQ(sql.find("Password"), std::string::npos) << sql;
}

TEST_F(RoutingOffice, RoutingByHandGivesEachFolderOnce)
{
    // The flags below are matched to these users by position, so they depend on the order the list
    // comes back in.
    const TRoutingUsers users = LeggiUtentiInstradamento(conn.get());
    // Amministratore, Bianchi, Neri, Rossi, Verdi
    EXPECT_EQ(ChooseRoutingFolders(users, {false, true, false, true, false}).Folders, (std::vector<int>{18}));
    // The folders follow the order of the users with repeats left out: 17, 18 and 18 become 17 and
    // 18.
    EXPECT_EQ(ChooseRoutingFolders(users, {true, true, false, true, false}).Folders, (std::vector<int>{17, 18}));
    // One ticked user without a folder refuses the whole choice, although Bianchi's folder 18
    // would have been usable.
    EXPECT_EQ(ChooseRoutingFolders(users, {false, true, false, false, true}).Message,
              "Cartella di instradamento manuale non definita per l'utente \"Verdi\".");
    EXPECT_EQ(ChooseRoutingFolders(users, {false, false, true, false, false}).Message,
              "Cartella di instradamento manuale non definita per l'utente \"Neri\".");
    EXPECT_EQ(ChooseRoutingFolders(users, {false, false, false, false, false}).Message,
              "Selezionare un utente a cui instradare i messaggi.");
}

TEST(MoveFolder, RefusesNothingTheSourceAndAccountFolders)
{
    // Everything the function needs comes in as arguments, so no database is involved. Folder 0
    // stands for no selection.
    EXPECT_EQ(ChooseMoveFolder(0, ' ', "", 12).Message, "Selezionare la cartella di destinazione.");
    EXPECT_EQ(ChooseMoveFolder(12, 'I', "In entrata", 12).Message,
              "Cartella di destinazione coincidente con la cartella di provenienza.");
    // Folder 11 differs from the source 12, so it is the type 'C' that gets it refused as an
    // account folder.
    EXPECT_EQ(ChooseMoveFolder(11, 'C', "Rossi", 12).Message, "Selezionare una sottocartella di \"Rossi\".");
    const TMoveChoice ok = ChooseMoveFolder(17, ' ', "Archivio", 12);
    EXPECT_TRUE(ok.Message.empty());
    EXPECT_EQ(ok.Folders, (std::vector<int>{17}));
}

} // namespace
