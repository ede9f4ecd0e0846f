/*
 * Runs PrepareEditorMessage and ChooseTemplate against the database of the DataLayer fixture and
 * checks the message, case links and source number they leave behind. A case changes a ready-made
 * Scenario, prepare() passes its parts to the code under test, and the checks read the results
 * back from the same Scenario. Accounts and templates come from rows written in SetUp, while the
 * chooser and the clock are scripted, so no dialog or real time takes part. ParametriLocali is
 * global state shared with the tested code; the fixture sets it to known values and puts the old
 * ones back afterwards.
 */
#include "CaseName.h"
#include "EditorPrepare.h"

#include "BFSMsg.h"
#include "CertifiedEnvelope.h"
#include "DataLayerFixture.h"
#include "EMailTemplates.h"
#include "EditorTemplate.h"
#include "IdMessage.h"
#include "LocalSettings.h"
#include "MailText.h"
#include "ScopedClock.h"
#include "TemplateFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using orv::test::mail;
using orv::test::certified::envelope;
using orv::test::certified::listOf;
using orv::test::certified::part;

using orv::test::dateTimeAt;

namespace {

using orv::test::caseName;

// Answers the template choice as the test says and remembers what it was shown.
class ScriptedChooser final : public TTemplateChooser {
public:
    // Index into the list as it was shown, not as it was stored. The default 0 picks the first
    // entry; nullopt plays the user who cancels.
    std::optional<std::size_t> answer = 0;
    // One entry for each time the choice was asked, so an empty vector proves that the user was
    // not bothered.
    std::vector<std::vector<AnsiString>> shown;
    std::vector<int> kinds;

    std::optional<std::size_t> choose(int editKind, const TArEMailTemplate& templates) override
    {
        // Recorded before the answer is returned, so a cancelled choice is counted too.
        shown.push_back(templateNames(templates));
        kinds.push_back(editKind);
        return answer;
    }
};

// The user's settings, as they were before the test.
class SettingsGuard {
public:
    // Copies the whole settings object. As a member of the fixture the guard exists before SetUp
    // runs and is destroyed after TearDown, so changes made in SetUp and in the test body are both
    // undone.
    SettingsGuard() : m_saved(ParametriLocali) {}
    ~SettingsGuard() { ParametriLocali = m_saved; }
    // A copied guard would write its snapshot back at the end of its own life and could overwrite
    // settings changed in between.
    SettingsGuard(const SettingsGuard&) = delete;
    SettingsGuard& operator=(const SettingsGuard&) = delete;

private:
    TParametriLocali m_saved;
};

// Keeps the order of the list, so comparing the result checks the order of the attachments as well
// as their names.
std::vector<AnsiString> attachmentNames(const TAttachList& list)
{
    std::vector<AnsiString> out;
    for (const auto& a : list)
        out.push_back(a.FileName);
    return out;
}

// A template stored as the template editor writes it: a whole MIME message.
std::string storedTemplate(const std::string& headers, const std::string& contentType, const std::string& body)
{
    // The headers are joined directly to the MIME-Version line, so a non-empty argument must end
    // with a line break after its last header. With "" the message starts at MIME-Version and has
    // no recipients or subject of its own.
    return mail({headers + "MIME-Version: 1.0", "Content-Type: multipart/alternative; boundary=\"alt\"", "", "--alt",
                 "Content-Type: " + contentType + "; charset=\"iso-8859-15\"", "", body, "--alt--"});
}

// No headers and a text/plain part, for the cases where the body must come out as text. With
// account 3 the sender mark becomes "Anna" and the cursor mark becomes @@_CURSORE_@@.
const std::string plainTemplate = storedTemplate("", "text/plain", "Saluti da @@<NOMEMITTENTE>@@\r\n@@<CURSORE>@@");

// Everything one preparation works on: the message answered (a plain-text mail from Carla Verdi
// to the office, with a document and a case link) and the editor's message of account 1.
struct Scenario {
    // Supplies the addresses for an answer: From, ReplyTo, Recipients and CCList. Subject, bodies,
    // attachments and case links are taken from source instead, so a case may have to set both.
    TIdMessage sourceMsg;
    TIdMessage scratch;
    TBFSMsg source;
    // When false, prepare() passes a null source, as for a message started from nothing.
    bool withSource = true;
    TBFSMsg msg;
    // Filled by the preparation. The values 7, 8, 9 of the source and 1, 2, 3 of the edited
    // message tell which of the two they were taken from.
    TCaseLinks links;
    // Receives the text of the message inside a certified envelope when that one is answered in
    // place of the envelope.
    AnsiString innerSource;
    // Goes in as the number of the source and is read again afterwards: it stays 42 for an
    // ordinary mail and becomes 0 when the inner message of an envelope is used.
    std::int32_t sourceID = 42;
    bool result = false;

    Scenario()
    {
        sourceMsg.From = {"Carla Verdi", "carla@cliente.it"};
        sourceMsg.Recipients.Add({"", "rossi@studio.it"});
        sourceMsg.Date = dateTimeAt(2027, 2, 1, 9, 30);
        source.ID = 42;
        source.MsgTipo = "P";
        source.MsgSubject = "Preventivo";
        source.TextBody = "Testo ricevuto\r\n";
        source.RecvdSent = "R";
        source.AttachList = listOf({"offerta.pdf"});
        source.LumaqIDDB = "7";
        source.LumaqIDPra = "8";
        source.LumaqIDLQ = "9";
        // Kinds that fill the message set ID to -1, so a 0 found afterwards means that the message
        // was left alone.
        msg.ID = 0;
        msg.IDAccount = 1;
        msg.LumaqIDDB = "1";
        msg.LumaqIDPra = "2";
        msg.LumaqIDLQ = "3";
    }
};

// The office: account 1 with a reply-to, an organization and read receipts asked ('S'), internal
// account 2 delivering through it, account 3 with templates of its own, internal account 4 whose
// master is gone; a reply and a forward template for account 1; the delivery-note and invoice
// templates.
class PrepareEditor : public DataLayer {
public:
    // For the cases' own setup.
    [[nodiscard]] TMySQLClient* connection() const { return conn.get(); }
    // Public, like connection(), because the setups of the cases are free functions and lambdas,
    // which cannot reach the protected members of the fixture.
    void execute(const std::string& sql) { db.exec(sql); }

protected:
    void SetUp() override
    {
        // Must come first: the statements and the template calls below use the connection and
        // database of the base fixture.
        DataLayer::SetUp();
        // Accounts 2 and 4 carry values of their own that must not show up in a message: 2 has the
        // organization 'Interno', and 4 has an address, a reply-to, an organization and receipts
        // 'S'. A preparation that read the wrong row would therefore be noticed.
        db.exec("INSERT INTO IndirizziEMail (ID, NomeMittente, Indirizzo, ReplyToNome, ReplyToIndirizzo, "
                "Organization, ConfermaLettura, Interno, IDAccountMaster) VALUES"
                " (1, 'Mario Rossi', 'rossi@studio.it', 'Segreteria', 'segreteria@studio.it', 'Studio Rossi',"
                " 'S', ' ', 0),"
                " (2, 'Luca Bianchi', '', '', '', 'Interno', ' ', 'I', 1),"
                " (3, 'Anna', 'anna@studio.it', '', '', '', 'C', ' ', 0),"
                " (4, 'Verdi', 'verdi@vecchio.it', 'Verdi', 'verdi@vecchio.it', 'Vecchia', 'S', 'I', 99);"
                "UPDATE Sistema SET TemplateDDT = '<HTML><BODY>DDT di @@<NOMEMITTENTE>@@ @@<CURSORE>@@</BODY></HTML>',"
                " TemplateFattura = '<HTML><BODY>Fattura di @@<ORGANIZZAZIONE>@@</BODY></HTML>'");
        // The only reply template of account 1 and its default, with subject mode 0. Being alone,
        // it is used without asking, so the table cases need no scripted answer.
        SalvaEMailTemplates(conn.get(), 1, TemplateReply, {makeTemplate("Risposta", true, 0,
            "<HTML><BODY><P>Risposta da @@<NOMEMITTENTE>@@</P>@@<CURSORE>@@</BODY></HTML>")});
        SalvaEMailTemplates(conn.get(), 1, TemplateForward, {makeTemplate("Inoltro", true, 0,
            "<HTML><BODY><P>Inoltro</P>@@<CURSORE>@@</BODY></HTML>")});
        // Fixed here so that results do not depend on the settings present when the tests start. A
        // case that needs another value changes it after this point.
        ParametriLocali.OnlyDefaultTemplate = false;
        ParametriLocali.GNoGlobalTemplates = false;
        ParametriLocali.EmailTextFormatPlain = false;
    }

    void prepare(Scenario& s, int kind)
    {
        // The clock always gives 5 March 2027, 15:04, which keeps a preparation repeatable. The
        // chooser is passed by address, so the test can inspect afterwards what it was shown.
        const TEditorPreparation prep{conn.get(), &chooser, [] { return dateTimeAt(2027, 3, 5, 15, 4); }, nullptr};
        // The outcome is stored and not asserted here, because a cancelled choice must give false
        // while the table cases expect true.
        s.result = PrepareEditorMessage(prep, s.sourceMsg, s.scratch, s.withSource ? &s.source : nullptr, s.links,
                                        kind, s.innerSource, s.sourceID, s.msg);
    }

    SettingsGuard settings;
    ScriptedChooser chooser;
};

// --- PrepareEditorMessage over the edit kinds ---------------------------------------------------

struct PrepareCase {
    const char* name;
    int kind;
    // May be null when the Scenario already fits the case; the test body looks before calling it.
    std::function<void(PrepareEditor&, Scenario&)> setup;
    // Required: it is called without a test, and calling an empty std::function throws.
    std::function<void(const Scenario&)> check;
};

// GoogleTest finds this overload through the namespace of the type and prints the name of a
// failing case in place of the raw bytes of the struct.
void PrintTo(const PrepareCase& c, std::ostream* os)
{
    *os << c.name;
}

// Adds the parameter to the plain fixture, so the TEST_F tests can go on using PrepareEditor
// without one.
class PrepareKinds : public PrepareEditor, public ::testing::WithParamInterface<PrepareCase> {};

// The setup runs after SetUp and before the preparation, so it can replace the rows, settings and
// Scenario fields given by default. Each case in the table must succeed; a refused preparation is
// tested separately.
TEST_P(PrepareKinds, PrepareTheMessage)
{
    Scenario s;
    if (GetParam().setup)
        GetParam().setup(*this, s);
    prepare(s, GetParam().kind);
    EXPECT_TRUE(s.result);
    GetParam().check(s);
}

// Fills the fields a caller may have set beforehand. The type "X" is neither the "B" nor the "P"
// that a preparation writes, so any overwriting shows.
void withCallerFields(PrepareEditor&, Scenario& s)
{
    s.msg.MsgTo = "cliente@x.it";
    s.msg.MsgSubject = "Ordine 5";
    s.msg.MsgCc = "copia@x.it";
    s.msg.MsgBCc = "nascosta@x.it";
    s.msg.MsgTipo = "X";
    s.msg.HtmlBody = "<P>bozza</P>";
}

// What a kind that leaves the message alone must find.
void untouched(const Scenario& s)
{
    EXPECT_EQ(s.msg.MsgTipo, "X");
    EXPECT_EQ(s.msg.MsgTo, "cliente@x.it");
    EXPECT_EQ(s.msg.HtmlBody, "<P>bozza</P>");
    EXPECT_EQ(s.msg.ID, 0);
    // Account 1 is set and exists, so an empty sender shows that its row was not applied to the
    // message.
    EXPECT_TRUE(s.msg.MsgFrom.empty());
    // The links are filled even for these kinds, and from the edited message (1 and 2) although a
    // source with 7 and 8 is present. The third one stays empty despite the "3" in the message.
    EXPECT_EQ(s.links.IDDB, "1");
    EXPECT_EQ(s.links.IDPra, "2");
    EXPECT_TRUE(s.links.IDLQ.empty());
}

// A template of account 1 or 3 for new messages, stored with the given subject mode.
std::function<void(PrepareEditor&, Scenario&)> newMessageTemplate(std::uint8_t mode, std::string ownSubject,
                                                                  std::string text)
{
    // Captures by value, because the returned function runs after the parameters are gone.
    return [=](PrepareEditor& t, Scenario& s) {
        // Account 3 gets no templates in SetUp, so this one is its only choice and is taken
        // without asking.
        SalvaEMailTemplates(t.connection(), 3, TemplateNewMsg, {makeTemplate("Offerta", true, mode, text)});
        // Without a source, the subject, recipients and body can come only from the caller or from
        // the template.
        s.withSource = false;
        s.msg.IDAccount = 3;
        s.msg.MsgTo = "scelto@x.it";
        s.msg.MsgSubject = ownSubject;
    };
}

// Carries recipients and a subject, so the filling of blank fields can be tested. The cursor mark
// is written with HTML entities, a form that must be recognised in an HTML body as well as the
// plain one.
const std::string headedTemplate = storedTemplate("To: cliente@x.it\r\nCc: copia@x.it\r\nSubject: Offerta\r\n",
                                                  "text/html", "<HTML><BODY>@@&lt;CURSORE&gt;@@</BODY></HTML>");

// Shared by the subject cases: the subject varies with the mode, while the rules for the other
// fields must hold in each mode.
std::function<void(const Scenario&)> subjectIs(std::string subject)
{
    return [=](const Scenario& s) {
        EXPECT_EQ(s.msg.MsgSubject, subject);
        EXPECT_EQ(s.msg.MsgTo, "scelto@x.it");   // the caller's stays
        EXPECT_EQ(s.msg.MsgCc, "copia@x.it");    // a blank field takes the template's
        // Taken from the charset of the template part, iso-8859-15, in upper case.
        EXPECT_EQ(s.msg.CharSet, "ISO-8859-15");
    };
}

// Kinds as the cases use them: 1 new message, 2 reply, 3 reply to all, 4 forward, 5 mark as draft,
// 6 start from a draft, 8 delivery note, 9 invoice. Kinds 0, 7 and 10 must change nothing in the
// message.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PrepareKinds,
    ::testing::Values(
        PrepareCase{"answer_without_template_opens_the_original_framed", 2,
                    [](PrepareEditor& t, Scenario& s) {
                        // Removes the reply template from SetUp, so the body consists of the
                        // framed original alone.
                        t.execute("DELETE FROM EMailTemplates");
                        // The byte E8 below is an e with grave accent in this charset. The result
                        // must be UTF-8, where the same letter is C3 A8.
                        s.source.CharSet = "ISO-8859-1";
                        // Deliberately broken markup: a closing div without an opening one, and a
                        // div that is never closed. Its id, once the entity &#45; is read as a
                        // hyphen, is ov-citazione-1, the same name the frame might want to use.
                        s.source.HtmlBody = "<html><head><style>p{color:red}</style></head><body><p>Caro \xE8</p>"
                                            "</div><div id=\"ov-citazione&#45;1\"><p>x</body></html>";
                    },
                    [](const Scenario& s) {
                        const AnsiString& html = s.msg.HtmlBody;
                        EXPECT_EQ(s.msg.CharSet, "UTF-8");
                        // The frame takes number 2 because the original already uses 1, and the
                        // style rule is limited to that id, so the red of the original cannot
                        // colour the text written around it.
                        const std::size_t head = html.find("<HEAD><style type=\"text/css\">\r\n#ov-citazione-2 p{color:red}");
                        // The stray closing div is dropped, since it would end the frame too
                        // early, and the open inner div is closed before the frame ends. The
                        // cursor mark stands in a block of its own above the original.
                        const std::size_t body = html.find("<BODY><DIV>@@_CURSORE_@@</DIV><DIV style=\"contain: paint !important\">"
                                                           "<DIV id=\"ov-citazione-2\"><p>Caro \xC3\xA8</p>"
                                                           "<div id=\"ov-citazione-1\"><p>x</p></div></DIV></DIV></BODY>");
                        EXPECT_NE(head, std::string::npos) << html;
                        EXPECT_NE(body, std::string::npos) << html;
                        // Both parts were found; this adds that the styles stand in the head,
                        // before the body.
                        EXPECT_LT(head, body);
                    }},
        PrepareCase{"kind5_only_marks_a_draft", 5, withCallerFields,
                    [](const Scenario& s) {
                        // The type is the one field this kind writes: "X" becomes "B", while
                        // recipients, body, number and sender stay as the caller left them.
                        EXPECT_EQ(s.msg.MsgTipo, "B");
                        EXPECT_EQ(s.msg.MsgTo, "cliente@x.it");
                        EXPECT_EQ(s.msg.HtmlBody, "<P>bozza</P>");
                        EXPECT_EQ(s.msg.ID, 0);
                        EXPECT_TRUE(s.msg.MsgFrom.empty());
                    }},
        PrepareCase{"kind0_leaves_the_message", 0, withCallerFields, untouched},
        PrepareCase{"kind7_leaves_the_message", 7, withCallerFields, untouched},
        PrepareCase{"kind10_leaves_the_message", 10, withCallerFields, untouched},
        PrepareCase{"no_account_clears_the_message", 1,
                    [](PrepareEditor& t, Scenario& s) {
                        // Fills the message first, so the check can tell clearing from fields that
                        // were never set.
                        withCallerFields(t, s);
                        s.msg.IDAccount = 0;
                    },
                    [](const Scenario& s) {
                        EXPECT_EQ(s.msg.ID, -1);
                        EXPECT_EQ(s.msg.IDAccount, 0);
                        EXPECT_EQ(s.msg.MsgTipo, "P");
                        EXPECT_TRUE(s.msg.MsgTo.empty());
                        EXPECT_TRUE(s.msg.HtmlBody.empty());
                        // The source has a document, so an empty list shows that nothing is
                        // carried over from it either.
                        EXPECT_TRUE(s.msg.AttachList.empty());
                    }},
        PrepareCase{"no_account_from_a_draft_copies_it", 6,
                    [](PrepareEditor&, Scenario& s) {
                        // Without an account there is no sender to apply, but for kind 6 the
                        // content of the draft must still arrive.
                        s.msg.IDAccount = 0;
                        s.source.HtmlBody = "<P>bozza salvata</P>";
                        s.source.CharSet = "UTF-8";
                        s.source.Priority = "A";
                        s.source.SplitMsg = true;
                        s.source.ConfermaLettura = "C";
                        // Set only to be missed: the content of the draft is copied, its recipient
                        // is not.
                        s.source.MsgTo = "non@copiato.it";
                    },
                    [](const Scenario& s) {
                        EXPECT_EQ(s.msg.ID, -1);
                        EXPECT_EQ(s.msg.MsgTipo, "P");
                        // Both bodies of the draft are copied, the HTML one and the text one, with
                        // its charset.
                        EXPECT_EQ(s.msg.HtmlBody, "<P>bozza salvata</P>");
                        EXPECT_EQ(s.msg.TextBody, "Testo ricevuto\r\n");
                        EXPECT_EQ(s.msg.MsgSubject, "Preventivo");
                        EXPECT_EQ(s.msg.CharSet, "UTF-8");
                        EXPECT_EQ(s.msg.Priority, "A");
                        EXPECT_TRUE(s.msg.SplitMsg);
                        EXPECT_EQ(s.msg.ConfermaLettura, "C");
                        EXPECT_EQ(attachmentNames(s.msg.AttachList), std::vector<AnsiString>{"offerta.pdf"});
                        EXPECT_TRUE(s.msg.MsgTo.empty());
                    }},
        PrepareCase{"from_a_draft_with_an_account", 6,
                    [](PrepareEditor&, Scenario& s) { s.source.HtmlBody = "<P>bozza salvata</P>"; },
                    [](const Scenario& s) {
                        // With an account the sender comes from the account row, while body,
                        // subject and documents still come from the draft.
                        EXPECT_EQ(s.msg.MsgFrom, "\"Mario Rossi\" <rossi@studio.it>");
                        EXPECT_EQ(s.msg.HtmlBody, "<P>bozza salvata</P>");
                        EXPECT_EQ(s.msg.MsgSubject, "Preventivo");
                        EXPECT_EQ(attachmentNames(s.msg.AttachList), std::vector<AnsiString>{"offerta.pdf"});
                    }},
        PrepareCase{"account_fields_and_receipt_S_becomes_C", 1, withCallerFields,
                    [](const Scenario& s) {
                        EXPECT_EQ(s.msg.ID, -1);
                        EXPECT_EQ(s.msg.IDAccount, 1);
                        EXPECT_EQ(s.msg.MsgTipo, "P");
                        // Sender and reply-to are written with the name in quotes, unlike the
                        // recipients built for a reply.
                        EXPECT_EQ(s.msg.MsgFrom, "\"Mario Rossi\" <rossi@studio.it>");
                        EXPECT_EQ(s.msg.ReplyTo, "\"Segreteria\" <segreteria@studio.it>");
                        EXPECT_EQ(s.msg.Organization, "Studio Rossi");
                        // The account holds 'S', but the message must carry "C", the same value
                        // account 3 stores directly.
                        EXPECT_EQ(s.msg.ConfermaLettura, "C");
                        EXPECT_EQ(s.msg.MsgTo, "cliente@x.it");
                        EXPECT_EQ(s.msg.MsgSubject, "Ordine 5");
                        EXPECT_EQ(s.msg.MsgCc, "copia@x.it");
                        EXPECT_EQ(s.msg.MsgBCc, "nascosta@x.it");
                        EXPECT_TRUE(s.msg.HtmlBody.empty());   // no template for new messages
                        // A new message takes the documents and case links of the one it starts from.
                        EXPECT_EQ(attachmentNames(s.msg.AttachList), std::vector<AnsiString>{"offerta.pdf"});
                        // The links now come from the source (7 and 9), not from the edited
                        // message (1 and 3).
                        EXPECT_EQ(s.links.IDDB, "7");
                        EXPECT_EQ(s.links.IDLQ, "9");
                    }},
        PrepareCase{"new_message_without_source_keeps_the_callers_documents", 1,
                    [](PrepareEditor&, Scenario& s) {
                        // A message forwarded as an attachment: the caller's one file on disk.
                        s.withSource = false;
                        s.msg.MsgSubject = "Offerta ristrutturazione uffici";
                        // The entry names a file on disk instead of a part of a stored mail. Its
                        // path, its part index -1 and its delete flag must come through unchanged.
                        s.msg.AttachList = {{"/tmp/inoltri/Offerta.eml", "Offerta.eml", 120, -1, true}};
                    },
                    [](const Scenario& s) {
                        // Fatal on failure, because the next lines index the first element.
                        ASSERT_EQ(s.msg.AttachList.size(), 1u);
                        EXPECT_EQ(s.msg.AttachList[0].SourcePath, "/tmp/inoltri/Offerta.eml");
                        EXPECT_EQ(s.msg.AttachList[0].PartIndex, -1);
                        EXPECT_TRUE(s.msg.AttachList[0].DeleteAfterUse);
                        EXPECT_EQ(s.msg.MsgSubject, "Offerta ristrutturazione uffici");
                        EXPECT_EQ(s.msg.MsgFrom, "\"Mario Rossi\" <rossi@studio.it>");
                    }},
        PrepareCase{"internal_account_sends_as_its_master", 1,
                    [](PrepareEditor&, Scenario& s) { s.msg.IDAccount = 2; },
                    [](const Scenario& s) {
                        // The message stays with account 2 and keeps the name of that account.
                        // Address, reply-to, organization and receipt come from master 1, so the
                        // organization is "Studio Rossi" and not its own "Interno".
                        EXPECT_EQ(s.msg.IDAccount, 2);
                        EXPECT_EQ(s.msg.MsgFrom, "\"Luca Bianchi\" <rossi@studio.it>");
                        EXPECT_EQ(s.msg.ReplyTo, "\"Segreteria\" <segreteria@studio.it>");
                        EXPECT_EQ(s.msg.Organization, "Studio Rossi");
                        EXPECT_EQ(s.msg.ConfermaLettura, "C");
                    }},
        PrepareCase{"internal_account_whose_master_is_gone", 1,
                    [](PrepareEditor&, Scenario& s) { s.msg.IDAccount = 4; },
                    [](const Scenario& s) {
                        EXPECT_EQ(s.msg.MsgFrom, "");   // an internal account sends only through its master
                        // Account 4 has these values in its own row, but its master 99 has no row.
                        // They must be dropped and not used in place of those of the master.
                        EXPECT_TRUE(s.msg.ReplyTo.empty());
                        EXPECT_TRUE(s.msg.Organization.empty());
                        EXPECT_TRUE(s.msg.ConfermaLettura.empty());
                    }},
        PrepareCase{"missing_account_prepares_without_sender", 1,
                    [](PrepareEditor&, Scenario& s) { s.msg.IDAccount = 77; },
                    [](const Scenario& s) {
                        // Number 77 has no row. The preparation still succeeds and keeps the
                        // number; only the fields that depend on the account stay empty.
                        EXPECT_EQ(s.msg.IDAccount, 77);
                        EXPECT_EQ(s.msg.MsgTipo, "P");
                        EXPECT_TRUE(s.msg.MsgFrom.empty());
                        EXPECT_TRUE(s.msg.ReplyTo.empty());
                        EXPECT_TRUE(s.msg.Organization.empty());
                    }},
        PrepareCase{"reply_with_blank_reply_to_goes_to_the_sender", 2,
                    [](PrepareEditor&, Scenario& s) { s.sourceMsg.ReplyTo.Add({"", " "}); },
                    [](const Scenario& s) {
                        // The reply-to list has one entry, but its address is a single space. It
                        // counts as no address, so the sender is used.
                        EXPECT_EQ(s.msg.MsgTo, "Carla Verdi <carla@cliente.it>");
                        EXPECT_EQ(s.msg.MsgSubject, "Re: Preventivo");
                        const AnsiString& html = s.msg.HtmlBody;
                        const auto greeting = html.find("<P>Risposta da Mario Rossi</P>");
                        // The source has only a text body, so it is quoted line by line in the
                        // HTML, each quote mark written as an escaped sign and a fixed space.
                        const auto quoted = html.find("&gt;&nbsp;Testo ricevuto");
                        EXPECT_NE(greeting, std::string::npos) << html;
                        EXPECT_NE(quoted, std::string::npos) << html;
                        // The template text stands above the quoted original.
                        EXPECT_LT(greeting, quoted);
                        EXPECT_TRUE(s.msg.AttachList.empty());   // a reply sends no documents back
                        EXPECT_EQ(s.links.IDDB, "7");
                        EXPECT_EQ(s.links.IDPra, "8");
                        EXPECT_EQ(s.links.IDLQ, "9");
                        EXPECT_EQ(s.sourceID, 42);
                    }},
        PrepareCase{"reply_goes_to_the_reply_to_list", 2,
                    [](PrepareEditor&, Scenario& s) {
                        // Two entries, one with a name and one without: they are joined with a
                        // comma, the second as a bare address, and the sender of the mail is not
                        // added.
                        s.sourceMsg.ReplyTo.Add({"Ufficio", "ufficio@cliente.it"});
                        s.sourceMsg.ReplyTo.Add({"", "acquisti@cliente.it"});
                    },
                    [](const Scenario& s) {
                        EXPECT_EQ(s.msg.MsgTo, "Ufficio <ufficio@cliente.it>, acquisti@cliente.it");
                    }},
        PrepareCase{"reply_to_all", 3,
                    [](PrepareEditor&, Scenario& s) {
                        s.sourceMsg.Recipients.Add({"", "altro@cliente.it"});
                        s.sourceMsg.CCList.Add({"", "terzo@cliente.it"});
                    },
                    [](const Scenario& s) {
                        EXPECT_EQ(s.msg.MsgTo, "Carla Verdi <carla@cliente.it>, altro@cliente.it");
                        EXPECT_EQ(s.msg.MsgCc, "terzo@cliente.it");
                        EXPECT_EQ(s.msg.MsgSubject, "Re: Preventivo");
                        // Only a template for simple replies is stored, so replies to all must use
                        // that one.
                        EXPECT_NE(s.msg.HtmlBody.find("Risposta da Mario Rossi"), std::string::npos);
                    }},
        PrepareCase{"forward_carries_the_attachments", 4,
                    [](PrepareEditor&, Scenario& s) {
                        s.source.AttachList = listOf({"offerta.pdf", "listino.xls"});
                        // The subject exists twice, once plain and once in UTF-8 with a euro sign.
                        // Both must get the prefix, or the two forms would differ.
                        s.source.SubjectUtf8 = "Preventivo \xE2\x82\xAC";
                    },
                    [](const Scenario& s) {
                        EXPECT_EQ(s.msg.MsgSubject, "Fwd: Preventivo");
                        EXPECT_EQ(s.msg.SubjectUtf8, "Fwd: Preventivo \xE2\x82\xAC");
                        // The recipient of a forward is left for the user; the original sender is
                        // not proposed.
                        EXPECT_TRUE(s.msg.MsgTo.empty());
                        EXPECT_EQ(attachmentNames(s.msg.AttachList),
                                  (std::vector<AnsiString>{"offerta.pdf", "listino.xls"}));
                        // A forward is not prefixed with quote marks.
                        EXPECT_NE(s.msg.HtmlBody.find("<DIV>Testo ricevuto</DIV>"), std::string::npos)
                            << s.msg.HtmlBody;
                    }},
        PrepareCase{"certified_envelope_is_answered_inside", 2,
                    [](PrepareEditor&, Scenario& s) {
                        // The stored source becomes a certified envelope. The attachments, subject
                        // and sender set below describe the envelope, and none of them may reach
                        // the answer.
                        s.source.Msg = envelope({part()});
                        s.source.AttachList = listOf({"daticert.xml", "postacert.eml", "smime.p7s"});
                        s.source.MsgSubject = "POSTA CERTIFICATA: Offerta 2027";
                        s.sourceMsg.From = {"", "posta-certificata@pec.provider.it"};
                    },
                    [](const Scenario& s) {
                        // The text answered is no longer that of the stored mail 42, so the number
                        // is reset and the inner message is handed out in innerSource.
                        EXPECT_EQ(s.sourceID, 0);
                        // A search backwards from position 0 can match only at the start, so this
                        // tests how the text begins.
                        EXPECT_EQ(s.innerSource.rfind("From: Anna Bianchi", 0), 0u) << s.innerSource;
                        EXPECT_EQ(s.msg.MsgTo, "segreteria@pec.example.it");
                        EXPECT_EQ(s.msg.MsgSubject, "Re: Offerta 2027");
                        EXPECT_NE(s.msg.HtmlBody.find("Testo interno"), std::string::npos) << s.msg.HtmlBody;
                    }},
        PrepareCase{"forward_of_an_envelope_carries_the_inner_documents", 4,
                    [](PrepareEditor&, Scenario& s) {
                        s.source.Msg = envelope({part()});
                        s.source.AttachList = listOf({"daticert.xml", "postacert.eml", "smime.p7s"});
                    },
                    [](const Scenario& s) {
                        EXPECT_EQ(s.sourceID, 0);
                        // The subject in the source is still "Preventivo", so "Offerta 2027" can
                        // only have been read from the inner message.
                        EXPECT_EQ(s.msg.MsgSubject, "Fwd: Offerta 2027");
                        // The three parts of the envelope are replaced by the document of the
                        // inner message.
                        EXPECT_EQ(attachmentNames(s.msg.AttachList), std::vector<AnsiString>{"offerta.pdf"});
                    }},
        PrepareCase{"subject_mode0_keeps_the_callers", 1, newMessageTemplate(0, "Ordine 5", headedTemplate),
                    subjectIs("Ordine 5")},
        PrepareCase{"subject_mode0_fills_a_blank_one", 1, newMessageTemplate(0, " ", headedTemplate),
                    subjectIs("Offerta")},
        PrepareCase{"subject_mode1_takes_the_templates", 1, newMessageTemplate(1, "Ordine 5", headedTemplate),
                    subjectIs("Offerta")},
        PrepareCase{"subject_mode2_template_first", 1, newMessageTemplate(2, "Ordine 5", headedTemplate),
                    subjectIs("Offerta Ordine 5")},
        PrepareCase{"subject_mode3_template_last", 1, newMessageTemplate(3, "Ordine 5", headedTemplate),
                    subjectIs("Ordine 5 Offerta")},
        PrepareCase{"subject_mode2_with_a_blank_own_subject", 1, newMessageTemplate(2, "", headedTemplate),
                    subjectIs("Offerta")},
        PrepareCase{"template_recipients_fill_a_blank_to", 1,
                    [](PrepareEditor& t, Scenario& s) {
                        // Has to run before the next line, because it sets the recipient itself.
                        newMessageTemplate(0, "", headedTemplate)(t, s);
                        // Spaces alone count as blank, so the recipient of the template fills the
                        // field.
                        s.msg.MsgTo = "  ";
                    },
                    [](const Scenario& s) { EXPECT_EQ(s.msg.MsgTo, "cliente@x.it"); }},
        PrepareCase{"plain_text_template_gives_a_text_body", 1,
                    [](PrepareEditor& t, Scenario& s) { newMessageTemplate(0, "", plainTemplate)(t, s); },
                    [](const Scenario& s) {
                        EXPECT_TRUE(s.msg.HtmlBody.empty());
                        // Compares only the beginning, which leaves room for whatever follows the
                        // cursor mark.
                        EXPECT_EQ(s.msg.TextBody.rfind("Saluti da Anna\r\n@@_CURSORE_@@", 0), 0u) << s.msg.TextBody;
                    }},
        PrepareCase{"html_template_stays_html_under_the_text_setting", 1,
                    [](PrepareEditor& t, Scenario& s) {
                        newMessageTemplate(0, "", headedTemplate)(t, s);
                        // The template declares its part as text/html, and that declaration wins
                        // over this setting.
                        ParametriLocali.EmailTextFormatPlain = true;
                    },
                    [](const Scenario& s) {
                        EXPECT_TRUE(s.msg.TextBody.empty());
                        EXPECT_NE(s.msg.HtmlBody.find("@@_CURSORE_@@"), std::string::npos);
                    }},
        PrepareCase{"bare_template_follows_the_text_setting", 1,
                    [](PrepareEditor& t, Scenario& s) {
                        // Plain HTML without MIME headers declares no content type, so here the
                        // setting decides and the body is turned into text.
                        newMessageTemplate(0, "", "<HTML><BODY><P>Caro cliente</P></BODY></HTML>")(t, s);
                        ParametriLocali.EmailTextFormatPlain = true;
                    },
                    [](const Scenario& s) {
                        EXPECT_TRUE(s.msg.HtmlBody.empty());
                        EXPECT_NE(s.msg.TextBody.find("Caro cliente"), std::string::npos);
                    }},
        PrepareCase{"delivery_note_template", 8, nullptr,
                    [](const Scenario& s) {
                        // The template comes from the TemplateDDT column of Sistema, not from the
                        // templates of the account, and both of its marks are replaced.
                        EXPECT_NE(s.msg.HtmlBody.find("DDT di Mario Rossi @@_CURSORE_@@"), std::string::npos)
                            << s.msg.HtmlBody;
                        EXPECT_EQ(attachmentNames(s.msg.AttachList), std::vector<AnsiString>{"offerta.pdf"});
                        EXPECT_EQ(s.links.IDPra, "8");
                    }},
        PrepareCase{"invoice_template", 9, nullptr,
                    [](const Scenario& s) {
                        // This template uses the organization mark, which is filled from the
                        // account of the message.
                        EXPECT_NE(s.msg.HtmlBody.find("Fattura di Studio Rossi"), std::string::npos) << s.msg.HtmlBody;
                    }},
        PrepareCase{"empty_delivery_note_template_gives_none", 8,
                    [](PrepareEditor& t, Scenario& s) {
                        // An empty column means no template, not an empty body: the text of the
                        // caller then stays in TextBody instead of being merged into HTML.
                        t.execute("UPDATE Sistema SET TemplateDDT = ''");
                        s.msg.TextBody = "Testo del chiamante";
                    },
                    [](const Scenario& s) {
                        EXPECT_TRUE(s.msg.HtmlBody.empty());
                        EXPECT_EQ(s.msg.TextBody, "Testo del chiamante");
                    }},
        PrepareCase{"callers_text_goes_before_the_marker_as_text", 8,
                    [](PrepareEditor&, Scenario& s) { s.msg.TextBody = "a<b>\r\nc"; },
                    [](const Scenario& s) {
                        // The caller's text goes exactly where the cursor mark stands, and the
                        // mark follows it. It is escaped for HTML: a<b> becomes a&lt;b&gt; and the
                        // line break becomes <BR>, so it cannot act as markup.
                        EXPECT_NE(s.msg.HtmlBody.find("DDT di Mario Rossi a&lt;b&gt;<BR>c@@_CURSORE_@@"),
                                  std::string::npos)
                            << s.msg.HtmlBody;
                        // Emptied once the text is part of the HTML body, so the message does not
                        // hold it twice.
                        EXPECT_TRUE(s.msg.TextBody.empty());
                    }},
        PrepareCase{"callers_text_kept_in_a_text_template", 1,
                    [](PrepareEditor& t, Scenario& s) {
                        newMessageTemplate(0, "", plainTemplate)(t, s);
                        s.msg.TextBody = "a<b>\r\nc";
                    },
                    [](const Scenario& s) {
                        // In a text body the same input goes in as it is, without escaping and
                        // with its line break.
                        EXPECT_EQ(s.msg.TextBody.rfind("Saluti da Anna\r\na<b>\r\nc@@_CURSORE_@@", 0), 0u)
                            << s.msg.TextBody;
                    }},
        PrepareCase{"callers_text_without_a_marker_ends_the_body", 9,
                    [](PrepareEditor&, Scenario& s) { s.msg.TextBody = "nota"; },
                    [](const Scenario& s) {
                        // The invoice template has no cursor mark, so the text is added just
                        // before the closing body tag, with no separator: "Studio Rossi" and
                        // "nota" become "Studio Rossinota".
                        EXPECT_NE(s.msg.HtmlBody.find("Studio Rossinota</BODY>"), std::string::npos)
                            << s.msg.HtmlBody;
                    }},
        PrepareCase{"callers_text_without_template", 1,
                    [](PrepareEditor&, Scenario& s) { s.msg.TextBody = "a<b>\r\nc"; },
                    [](const Scenario& s) {
                        // Account 1 has no template for new messages, so there is nothing to merge
                        // into and the text is neither moved nor escaped.
                        EXPECT_EQ(s.msg.TextBody, "a<b>\r\nc");
                        EXPECT_TRUE(s.msg.HtmlBody.empty());
                    }},
        // Text beyond Windows-1252 stays readable only in the charset it came in.
        PrepareCase{"reply_without_template_keeps_the_source_charset", 2,
                    [](PrepareEditor&, Scenario& s) {
                        // Account 3 has no reply template and there is no global one, so no
                        // template charset competes with that of the source.
                        s.msg.IDAccount = 3;
                        s.source.CharSet = "UTF-8";
                    },
                    [](const Scenario& s) { EXPECT_EQ(s.msg.CharSet, "UTF-8"); }},
        PrepareCase{"forward_without_template_keeps_the_source_charset", 4,
                    [](PrepareEditor&, Scenario& s) {
                        s.msg.IDAccount = 3;
                        s.source.CharSet = "ISO-8859-2";
                    },
                    [](const Scenario& s) { EXPECT_EQ(s.msg.CharSet, "ISO-8859-2"); }}),
    caseName);

// Account 2 needs two reads: its own row, then that of its master. The second statement does not
// ask for the name, which stays that of account 2, nor for a further master, so the chain is one
// step long.
TEST_F(PrepareEditor, AccountIsReadByItsNumber)
{
    Scenario s;
    s.msg.IDAccount = 2;
    prepare(s, 1);
    EXPECT_TRUE(sentStatement("SELECT ID, NomeMittente, Indirizzo, ReplyToNome, ReplyToIndirizzo, Organization, "
                              "ConfermaLettura, Interno, IDAccountMaster FROM IndirizziEMail WHERE ID = 2"));
    EXPECT_TRUE(sentStatement("SELECT ID, Indirizzo, ReplyToNome, ReplyToIndirizzo, Organization, ConfermaLettura "
                              "FROM IndirizziEMail WHERE ID = 1"));
}

// --- ChooseTemplate -----------------------------------------------------------------------------

// Account 1 has two new-message templates ("Cortese" the default, stored second), the office one
// global template.
class ChooseTemplates : public PrepareEditor {
protected:
    // The templates have different subject modes, 1, 2 and 3, so the mode returned also tells
    // which one was chosen. Account number 0 holds the global templates.
    void SetUp() override
    {
        // Sets up the connection, the accounts and the reply template that the tests below rely
        // on.
        PrepareEditor::SetUp();
        SalvaEMailTemplates(conn.get(), 1, TemplateNewMsg,
                            {makeTemplate("Standard", false, 1), makeTemplate("Cortese", true, 2)});
        SalvaEMailTemplates(conn.get(), 0, TemplateNewMsg, {makeTemplate("Comune", true, 3)});
    }
};

TEST_F(ChooseTemplates, DefaultFirstGlobalsAppended)
{
    // Third entry as shown: the default "Cortese" is moved to the front, "Standard" follows, and
    // the global one comes last.
    chooser.answer = 2;
    const auto chosen = ChooseTemplate(conn.get(), 1, 1, chooser);
    ASSERT_TRUE(chosen);
    // Fatal on failure, because the next line reads the first entry.
    ASSERT_EQ(chooser.shown.size(), 1u);
    EXPECT_EQ(chooser.shown[0], (std::vector<AnsiString>{"Cortese", "Standard", "Comune (globale)"}));
    EXPECT_EQ(chooser.kinds[0], 1);
    // The suffix "(globale)" belongs only to the name shown; the template itself is returned as
    // stored.
    EXPECT_EQ(chosen->Template, "<HTML>Comune</HTML>");
    EXPECT_EQ(chosen->SubjectMode, 3);
}

TEST_F(ChooseTemplates, WithoutGlobals)
{
    ParametriLocali.GNoGlobalTemplates = true;
    // Tells the shown order from the stored one: entry 1 as shown is "Standard", while entry 1 as
    // stored would be "Cortese".
    chooser.answer = 1;
    const auto chosen = ChooseTemplate(conn.get(), 1, 1, chooser);
    ASSERT_TRUE(chosen);
    ASSERT_EQ(chooser.shown.size(), 1u);
    EXPECT_EQ(chooser.shown[0], (std::vector<AnsiString>{"Cortese", "Standard"}));
    EXPECT_EQ(chosen->Template, "<HTML>Standard</HTML>");
    EXPECT_EQ(chosen->SubjectMode, 1);
}

TEST_F(ChooseTemplates, OnlyDefaultAsksNothing)
{
    ParametriLocali.OnlyDefaultTemplate = true;
    const auto chosen = ChooseTemplate(conn.get(), 1, 1, chooser);
    ASSERT_TRUE(chosen);
    // The default is returned directly, although three templates would have been available to
    // choose from.
    EXPECT_TRUE(chooser.shown.empty());
    EXPECT_EQ(chosen->Template, "<HTML>Cortese</HTML>");
    EXPECT_EQ(chosen->SubjectMode, 2);
}

TEST_F(ChooseTemplates, OneTemplateAsksNothing)
{
    // Account 1 has one reply template, and there is no global one: replies to all use it too.
    const auto chosen = ChooseTemplate(conn.get(), 1, 3, chooser);
    // Kind 3 finds the template stored for replies. The global one is for new messages and does
    // not count here, so there is a single candidate.
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chooser.shown.empty());
    EXPECT_EQ(chosen->Template.rfind("<HTML><BODY><P>Risposta da", 0), 0u);
}

TEST_F(ChooseTemplates, OnlyAGlobalOneIsTaken)
{
    // Account 3 has no template for new messages, so the global one is the only candidate and is
    // taken without a question.
    const auto chosen = ChooseTemplate(conn.get(), 3, 1, chooser);
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chooser.shown.empty());
    EXPECT_EQ(chosen->Template, "<HTML>Comune</HTML>");
    ParametriLocali.GNoGlobalTemplates = true;
    const auto none = ChooseTemplate(conn.get(), 3, 1, chooser);
    // Finding no template still gives a value, with empty text. An empty optional is kept for the
    // cancelled choice, which stops the preparation.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->Template.empty());
}

TEST_F(ChooseTemplates, KindsWithoutTemplatesAskNothing)
{
    // These kinds have no templates to choose from in this table. The delivery note and invoice
    // texts come from Sistema when the message is prepared, so the result here is a value with an
    // empty template.
    for (const int kind : {6, 8, 9}) {
        const auto chosen = ChooseTemplate(conn.get(), 1, kind, chooser);
        ASSERT_TRUE(chosen);
        EXPECT_TRUE(chosen->Template.empty());
    }
    EXPECT_TRUE(chooser.shown.empty());
}

TEST_F(ChooseTemplates, CancelStopsThePreparation)
{
    chooser.answer = std::nullopt;
    Scenario s;
    s.msg.MsgTo = "cliente@x.it";
    prepare(s, 1);
    EXPECT_FALSE(s.result);
    // Shows that the choice was really asked, so the false result comes from the cancelled answer.
    ASSERT_EQ(chooser.shown.size(), 1u);
    // The choice is made before the message is written to: after a cancel the recipient and the ID
    // of 0 are as they were.
    EXPECT_EQ(s.msg.MsgTo, "cliente@x.it");
    EXPECT_EQ(s.msg.ID, 0);
}

TEST_F(ChooseTemplates, ChosenTemplateFillsTheMessage)
{
    chooser.answer = 1;
    Scenario s;
    prepare(s, 1);
    EXPECT_TRUE(s.result);
    // The chosen template has no marks to replace and no cursor mark, so it must arrive unchanged,
    // with nothing added. It also shows that the answer given to the chooser reaches the message
    // through the whole preparation.
    EXPECT_EQ(s.msg.HtmlBody, "<HTML>Standard</HTML>");
}

} // namespace
