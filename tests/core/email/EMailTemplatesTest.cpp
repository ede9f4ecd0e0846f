/*
 * Checks the e-mail templates from their default text through storage to the texts and rules of
 * their dialogs. One group of tests saves lists through a client connection to a test database,
 * then reads them back or looks at the raw rows with SQL. The others work on lists in memory: the
 * source handed to the HTML editor, captions, name checks, storing, deleting and choosing the
 * default. In those rules an entry not yet stored has ID -1, and much depends on whether the list
 * belongs to an account or is the global one.
 */
#include "EMailTemplates.h"

#include "TemplateFixtures.h"

#include "IdMessage.h"
#include "IdMessageClient.h"
#include "MySqlLayer.h"
#include "TestClient.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace orv::templates;

// The body of a new template, written out byte by byte.
const AnsiString goldenBody =
    "Content-Type: multipart/alternative; boundary=\"=_NextPart_7qpzmwuebtlchs4ovkrgxa\"\r\n"
    "MIME-Version: 1.0\r\n"
    "\r\n"
    "--=_NextPart_7qpzmwuebtlchs4ovkrgxa\r\n"
    "Content-Type: text/html;\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "<HTML><BODY><DIV><DIV>@@&lt;OGGILETTEREESTESO&gt;@@"
    "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;"
    " @@&lt;ORA&gt;@@</DIV><DIV>&nbsp;</DIV><DIV>&nbsp;</DIV><DIV>@@&lt;CURSORE&gt;@@</DIV>"
    "<DIV>&nbsp;</DIV><DIV>&nbsp;</DIV><DIV>@@&lt;NOMEMITTENTE&gt;@@</DIV>"
    "<A href=3D\"mailto:@@<INDIRIZZOMITTENTE>@@\">@@&lt;INDIRIZZOMITTENTE&gt;@@</A></DIV></BODY></HTML>\r\n"
    "--=_NextPart_7qpzmwuebtlchs4ovkrgxa--\r\n";

// The header lines every template opens with, up to its HTML.
const AnsiString goldenHeader = goldenBody.substr(0, goldenBody.find("<HTML>"));

// --- Default body -----------------------------------------------------------------------------------

class DefaultBody : public ::testing::TestWithParam<int> {};

TEST_P(DefaultBody, IsTheGoldenTextForEveryKind)
{
    EXPECT_EQ(DefaultTemplateBody(GetParam()), goldenBody);
}

// Kinds 1 to 4 share one text; 0 and 5, just outside the range, are tested separately and give an
// empty body.
INSTANTIATE_TEST_SUITE_P(Kinds, DefaultBody, ::testing::Values(1, 2, 3, 4));

TEST(DefaultBodyOtherKinds, AreEmpty)
{
    EXPECT_EQ(DefaultTemplateBody(0), "");
    EXPECT_EQ(DefaultTemplateBody(5), "");
}

TEST(NewAccount, GetsOneDefaultModello1)
{
    const TArEMailTemplate list = NewAccountTemplates(TemplateForward);
    ASSERT_EQ(list.size(), 1u);
    // No row exists yet, so the entry carries -1 in place of a database ID.
    EXPECT_EQ(list[0].ID, -1);
    EXPECT_EQ(list[0].Nome, "Modello1");
    EXPECT_TRUE(list[0].Predefinito);
    EXPECT_EQ(list[0].TipoConcatSubject, 0);
    EXPECT_EQ(list[0].Template, goldenBody);
}

// --- Reading and saving -----------------------------------------------------------------------------

class TemplateTable : public ::testing::Test {
protected:
    // The condition goes into the SQL as it is written, and the default "1" selects the whole
    // table. Sorting by ID_AUTO gives the rows in the order they were inserted, which the
    // replacement test relies on.
    std::vector<std::optional<std::string>> rows(const std::string& where = "1")
    {
        // "account:kind:default:name:rule"; CHAR columns read back without the blank of a non-default row.
        return db.column("SELECT CONCAT(IDAccount, ':', Tipo, ':', Predefinito, ':', Nome, ':', TipoConcatSubject) "
                         "FROM EMailTemplates WHERE " + where + " ORDER BY ID_AUTO");
    }

    orv::test::TestDatabase db;
    // The client is built from db, so it must be declared after it; being destroyed in reverse
    // order, it also closes before the database goes.
    std::unique_ptr<TMySQLClient> conn = orv::test::connectClient(db);
};

TEST_F(TemplateTable, SaveThenReadGivesDefaultFirstThenCreationOrder)
{
    // Apostrophe, backslash, double quotes, an accented letter and a line break must all survive
    // the way into the SQL text and back.
    const AnsiString awkward = "<P>l'ufficio \\ \"città\"</P>\r\n";
    // The default entry is deliberately the second of three, so that reading it first can come
    // neither from insertion order nor from chance.
    SalvaEMailTemplates(conn.get(), 7, TemplateNewMsg,
                        {makeTemplate("Primo"), makeTemplate("D'Amico è", true, 2, awkward), makeTemplate("Terzo", false, 3)});

    TArEMailTemplate read;
    LeggiEMailTemplates(conn.get(), 7, TemplateNewMsg, read);
    EXPECT_EQ(templateNames(read), (std::vector<AnsiString>{"D'Amico è", "Primo", "Terzo"}));
    EXPECT_EQ(templateDefaults(read), (std::vector<bool>{true, false, false}));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].Template, awkward);
    EXPECT_EQ(read[0].TipoConcatSubject, 2);
    EXPECT_EQ(read[2].TipoConcatSubject, 3);
    // Behind the default, creation order shows in rising IDs; being above 0 they also differ from
    // the -1 of an unsaved entry.
    EXPECT_LT(read[1].ID, read[2].ID);
    EXPECT_GT(read[1].ID, 0);
}

TEST_F(TemplateTable, SaveReplacesOnlyItsAccountAndKind)
{
    SalvaEMailTemplates(conn.get(), 7, TemplateNewMsg, {makeTemplate("Vecchio")});
    SalvaEMailTemplates(conn.get(), 7, TemplateForward, {makeTemplate("Inoltro")});
    SalvaEMailTemplates(conn.get(), 0, TemplateNewMsg, {makeTemplate("Globale")});
    // Saving replaces the list stored for account 7 and this kind. Vecchio disappears, while the
    // forward template of the same account and the global template of the same kind stay.
    SalvaEMailTemplates(conn.get(), 7, TemplateNewMsg, {makeTemplate("Nuovo", true)});
    // Nuovo comes last because it was inserted anew and did not take over the row of Vecchio. The
    // third field is S for the default and empty otherwise.
    EXPECT_EQ(rows(), (std::vector<std::optional<std::string>>{"7:I::Inoltro:0", "0:N::Globale:0", "7:N:S:Nuovo:0"}));

    // An empty list is a valid save and removes the stored rows of that account and kind.
    SalvaEMailTemplates(conn.get(), 0, TemplateNewMsg, {});
    EXPECT_EQ(rows("IDAccount = 0"), (std::vector<std::optional<std::string>>{}));
}

TEST_F(TemplateTable, ReplyToAllReadsTheReplyTemplates)
{
    SalvaEMailTemplates(conn.get(), 3, TemplateReply, {makeTemplate("Risposta", true)});
    TArEMailTemplate read;
    // Reply to all has no rows of its own here: the reading maps it to the reply kind, stored as
    // R.
    LeggiEMailTemplates(conn.get(), 3, TemplateReplyAll, read);
    EXPECT_EQ(templateNames(read), (std::vector<AnsiString>{"Risposta"}));
    EXPECT_EQ(rows(), (std::vector<std::optional<std::string>>{"3:R:S:Risposta:0"}));
}

TEST_F(TemplateTable, BadKindTouchesNothing)
{
    SalvaEMailTemplates(conn.get(), 3, TemplateReply, {makeTemplate("Risposta", true)});
    try {
        // The list is empty on purpose: if the kind were checked only after the old rows had been
        // deleted, the loss would show in the rows below.
        SalvaEMailTemplates(conn.get(), 3, 5, {});
        // FAIL leaves the test by returning, not by throwing, so the handler below does not
        // swallow it.
        FAIL() << "kind 5 was saved";
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), "SalvaEMailTemplates: TipoTemplate non valido");
    }
    EXPECT_EQ(rows(), (std::vector<std::optional<std::string>>{"3:R:S:Risposta:0"}));

    TArEMailTemplate list{makeTemplate("In memoria")};
    // Reading with a bad kind does not throw as saving does; it returns with the caller's list as
    // it was.
    LeggiEMailTemplates(conn.get(), 3, 0, list);
    EXPECT_EQ(templateNames(list), (std::vector<AnsiString>{"In memoria"}));
}

TEST_F(TemplateTable, FailedInsertKeepsTheOldTemplates)
{
    SalvaEMailTemplates(conn.get(), 4, TemplateNewMsg, {makeTemplate("Vecchio", true)});
    // The trigger refuses one particular name, which makes the save fail midway: Nuovo is
    // accepted, then Guasto raises the error.
    db.exec("CREATE TRIGGER RifiutaGuasto BEFORE INSERT ON EMailTemplates FOR EACH ROW "
            "BEGIN IF NEW.Nome = 'Guasto' THEN "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'modello rifiutato'; END IF; END");
    EXPECT_THROW(SalvaEMailTemplates(conn.get(), 4, TemplateNewMsg, {makeTemplate("Nuovo", true), makeTemplate("Guasto")}),
                 EMySqlError);
    // Both the deletion of Vecchio and the insertion of Nuovo have to be rolled back.
    EXPECT_EQ(rows(), (std::vector<std::optional<std::string>>{"4:N:S:Vecchio:0"}));
    // A transaction left open would draw the next statements on this connection into it.
    EXPECT_FALSE(conn->inTransaction());
}

// Rows written by others: only 'S' is the default, only '1'..'3' are rules.
struct StoredFlagsCase {
    const char* name;
    const char* predefinito;
    const char* rule;
    bool expectedDefault;
    int expectedRule;
};

// Joins the database fixture with the parameters, so each case starts from its own TemplateTable.
class StoredFlags : public TemplateTable, public ::testing::WithParamInterface<StoredFlagsCase> {};

TEST_P(StoredFlags, ReadLeniently)
{
    const StoredFlagsCase& c = GetParam();
    // The row is written with plain SQL, past SalvaEMailTemplates, to get values into the columns
    // that a normal save need not produce.
    db.exec(std::string("INSERT INTO EMailTemplates (IDAccount, Tipo, Predefinito, Nome, TipoConcatSubject, Template) "
                        "VALUES (9, 'N', '") + c.predefinito + "', 'X', '" + c.rule + "', 'corpo')");
    TArEMailTemplate read;
    LeggiEMailTemplates(conn.get(), 9, TemplateNewMsg, read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].Predefinito, c.expectedDefault);
    EXPECT_EQ(read[0].TipoConcatSubject, c.expectedRule);
    EXPECT_EQ(read[0].Template, "corpo");
}

// Reading raises no error on odd values. The default mark is compared with regard to case, so s is
// an ordinary template, and a rule of 7, x or nothing falls back to 0.
INSTANTIATE_TEST_SUITE_P(
    Values, StoredFlags,
    ::testing::Values(StoredFlagsCase{"default_rule_three", "S", "3", true, 3},
                      StoredFlagsCase{"blank_rule_one", " ", "1", false, 1},
                      StoredFlagsCase{"lower_s_is_not_default", "s", "2", false, 2},
                      StoredFlagsCase{"rule_out_of_range", "N", "7", false, 0},
                      StoredFlagsCase{"rule_letter", " ", "x", false, 0},
                      StoredFlagsCase{"rule_empty", " ", "", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The source the HTML editor opens -------------------------------------------------------------------

TEST(EditorSource, BareHtmlIsWrappedAndDecodesBack)
{
    const AnsiString source = TemplateEditorSource("a=b \r\n");
    // The equals sign becomes =3D and the blank before the line break =20, since quoted-printable
    // does not allow a bare blank at a line end. The second line break belongs to the closing
    // boundary, not to the text; for that reason decoding gives back exactly one.
    EXPECT_EQ(source, goldenHeader + "a=3Db=20\r\n\r\n--=_NextPart_7qpzmwuebtlchs4ovkrgxa--\r\n");

    TIdMessage msg;
    ASSERT_TRUE(IdMessageFromText(msg, source));
    ASSERT_EQ(msg.Parts.Count(), 1u);
    // The kind must be known before the cast to TIdText below.
    ASSERT_EQ(msg.Parts[0].PartKind(), TIdMessagePart::Kind::Text);
    EXPECT_EQ(static_cast<const TIdText&>(msg.Parts[0]).Text(), "a=b \r\n");
}

struct SourceCase {
    const char* name;
    AnsiString stored;
    AnsiString opened;
};

class EditorSourceCases : public ::testing::TestWithParam<SourceCase> {};

TEST_P(EditorSourceCases, OpensAs)
{
    EXPECT_EQ(TemplateEditorSource(GetParam().stored), GetParam().opened);
}

// A text that already starts with the multipart header, in whatever case, is passed on and only
// gets the final line break it lacks. Other text is wrapped: in "a b \r\n" the inner blank stays
// and the last becomes =20. An empty text still gives a complete frame with an empty part.
INSTANTIATE_TEST_SUITE_P(
    Texts, EditorSourceCases,
    ::testing::Values(
        SourceCase{"default_body_unchanged", goldenBody, goldenBody},
        SourceCase{"header_in_other_case_missing_crlf", "CONTENT-TYPE: Multipart/Alternative; x",
                   "CONTENT-TYPE: Multipart/Alternative; x\r\n"},
        SourceCase{"bare_without_final_crlf", "<B>x = y</B>",
                   goldenHeader + "<B>x =3D y</B>\r\n--=_NextPart_7qpzmwuebtlchs4ovkrgxa--\r\n"},
        SourceCase{"only_blank_before_crlf_is_coded", "a b \r\nc\r\n",
                   goldenHeader + "a b=20\r\nc\r\n\r\n--=_NextPart_7qpzmwuebtlchs4ovkrgxa--\r\n"},
        SourceCase{"empty", "", goldenHeader + "\r\n--=_NextPart_7qpzmwuebtlchs4ovkrgxa--\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Captions ---------------------------------------------------------------------------------------------

TEST(Captions, NameTheKind)
{
    EXPECT_EQ(TemplateDialogCaption(TemplateNewMsg, TEditMode::Edit), "Modelli per \"Nuovo messaggio\": modifica");
    EXPECT_EQ(TemplateDialogCaption(TemplateForward, TEditMode::Insert), "Modelli per \"Inoltra\": inserimento");
    EXPECT_EQ(TemplateEditorCaption(TemplateReply, "Cortese"), "Modello per \"Rispondi\": Cortese");
    EXPECT_EQ(TemplateEditorCaption(TemplateReply, ""), "Modello per \"Rispondi\"");
    // Reply to all has no caption of its own for the editor, so the name stands alone.
    EXPECT_EQ(TemplateEditorCaption(TemplateReplyAll, "Cortese"), "Cortese");
}

// --- Names --------------------------------------------------------------------------------------------------

struct NameCase {
    // One name check: index is the entry being edited, or -1 for a new one, and an empty message
    // means that the name is accepted.
    const char* name;
    int index;
    const char* typed;
    AnsiString message;
};

class NameRules : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameRules, Check)
{
    // Index 0 is Cortese and 1 is Città; the cases refer to these positions.
    const TArEMailTemplate list{makeTemplate("Cortese"), makeTemplate("Città")};
    EXPECT_EQ(CheckTemplateName(list, GetParam().index, GetParam().typed), GetParam().message);
}

// The name is trimmed first, so three blanks count as empty and the message quotes 'cortese'
// without its blanks. The comparison ignores case, for accented letters too. The entry being
// edited is left out of it: CORTESE passes at index 0, but cortese at index 1 collides with entry
// 0.
INSTANTIATE_TEST_SUITE_P(
    Names, NameRules,
    ::testing::Values(NameCase{"new_name", -1, "Formale", ""},
                      NameCase{"empty", -1, "", "Il nome è un campo obbligatorio."},
                      NameCase{"blanks", 0, "   ", "Il nome è un campo obbligatorio."},
                      NameCase{"other_case", -1, " cortese ", "Il modello 'cortese' risulta già presente."},
                      NameCase{"accented_other_case", -1, "CITTÀ", "Il modello 'CITTÀ' risulta già presente."},
                      NameCase{"own_entry_recased", 0, "CORTESE", ""},
                      NameCase{"other_entry_when_editing", 1, "cortese", "Il modello 'cortese' risulta già presente."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreEntry, AppendsNewAndRewritesExisting)
{
    TArEMailTemplate list{makeTemplate("Uno", true)};
    // Index -1 appends and the result is the new position, here 1. The name is stored trimmed, and
    // the entry does not become the default.
    EXPECT_EQ(StoreTemplateEntry(list, -1, "  Due ", 2, "corpo"), 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].ID, -1);
    EXPECT_FALSE(list[1].Predefinito);
    EXPECT_EQ(list[1].Nome, "Due");
    EXPECT_EQ(list[1].TipoConcatSubject, 2);
    EXPECT_EQ(list[1].Template, "corpo");

    // Rewriting an entry in place keeps its default mark, which is not among the arguments.
    EXPECT_EQ(StoreTemplateEntry(list, 0, "Primo", 0, "altro"), 0);
    EXPECT_EQ(templateNames(list), (std::vector<AnsiString>{"Primo", "Due"}));
    EXPECT_TRUE(list[0].Predefinito);
}

// --- Deleting rows of a list ------------------------------------------------------------------------------------

struct DeleteCase {
    // One selection with the outcome expected of it. A refusal ends the case, so question and the
    // kept lists matter only where refusal is null.
    const char* name;
    TListMode mode;
    TVLArrayInteger rows;          // selected grid rows of the list A (default), B, C
    const char* refusal;           // nullptr: asks
    AnsiString question;
    std::vector<AnsiString> kept;
    std::vector<bool> keptDefaults;
};

class DeleteRows : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteRows, PlanThenRemove)
{
    const DeleteCase& c = GetParam();
    TArEMailTemplate list{makeTemplate("A", true), makeTemplate("B"), makeTemplate("C")};
    // Planning gets just the number of entries, not the list: it decides between refusal and
    // question and can change nothing. Removal is a separate call, made after the user has agreed.
    const TDeletePlan plan = PlanTemplateDelete(list.size(), c.rows, c.mode);
    if (c.refusal) {
        EXPECT_EQ(plan.refusal, c.refusal);
        return;
    }
    EXPECT_EQ(plan.refusal, "");
    EXPECT_EQ(plan.question, c.question);
    // Rows and mode must be the same as those planned. Rows count from 1, so row 1 is A at index
    // 0.
    RemoveTemplateRows(list, c.rows, c.mode);
    EXPECT_EQ(templateNames(list), c.kept);
    EXPECT_EQ(templateDefaults(list), c.keptDefaults);
}

const char* const allRefused = "Non si possono eliminare tutti i modelli:\r\nun modello deve sempre essere presente";
const char* const oneRow = "Confermare eliminazione della riga selezionata?";
const AnsiString twoRows = "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione delle 2 righe selezionate?";
const AnsiString threeRows = "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione delle 3 righe selezionate?";

// An account list must keep one template, and when its default goes the first one kept takes over:
// deleting row 1 leaves B as default. The global list may be emptied and is left without a
// default. The selection {3, 1, 2} shows that the rows need not be sorted.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteRows,
    ::testing::Values(
        DeleteCase{"account_all_refused", TListMode::Account, {3, 1, 2}, allRefused, "", {}, {}},
        DeleteCase{"account_all_but_default", TListMode::Account, {2, 3}, nullptr, twoRows, {"A"}, {true}},
        DeleteCase{"account_default_moves_to_first_kept", TListMode::Account, {1}, nullptr, oneRow, {"B", "C"},
                   {true, false}},
        DeleteCase{"account_middle", TListMode::Account, {2}, nullptr, oneRow, {"A", "C"}, {true, false}},
        DeleteCase{"global_emptied", TListMode::Global, {1, 2, 3}, nullptr, threeRows, {}, {}},
        DeleteCase{"global_default_not_replaced", TListMode::Global, {1}, nullptr, oneRow, {"B", "C"},
                   {false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Lists ---------------------------------------------------------------------------------------------------------

TEST(ListRows, ShowTheDefaultExceptInTheGlobalNewMessageList)
{
    // The same default entry is shown with and without the suffix; just the pair of new message
    // and global list leaves it out.
    const TEMailTemplate def = makeTemplate("Cortese", true);
    EXPECT_EQ(TemplateRowText(def, TemplateNewMsg, TListMode::Account), "Cortese    (Predefinito)");
    EXPECT_EQ(TemplateRowText(def, TemplateReply, TListMode::Global), "Cortese    (Predefinito)");
    EXPECT_EQ(TemplateRowText(def, TemplateNewMsg, TListMode::Global), "Cortese");
    EXPECT_EQ(TemplateRowText(makeTemplate("Altro"), TemplateReply, TListMode::Account), "Altro");
}

// Expected state of the buttons for a list of count entries; varia also stands for the button that
// sets the default, as the test compares both with it.
struct ButtonsCase {
    const char* name;
    std::size_t count;
    TListMode mode;
    bool varia, elimina;
};

class ListButtons : public ::testing::TestWithParam<ButtonsCase> {};

TEST_P(ListButtons, Enabled)
{
    const ButtonsCase& c = GetParam();
    const TListButtons b = TemplateListButtons(c.count, c.mode);
    EXPECT_EQ(b.varia, c.varia);
    EXPECT_EQ(b.predefinito, c.varia);
    EXPECT_EQ(b.elimina, c.elimina);
}

// Changing needs one entry. Deleting needs two in an account list, where the last template has to
// stay, but one in the global list.
INSTANTIATE_TEST_SUITE_P(Counts, ListButtons,
                         ::testing::Values(ButtonsCase{"account_empty", 0, TListMode::Account, false, false},
                                           ButtonsCase{"account_one", 1, TListMode::Account, true, false},
                                           ButtonsCase{"account_two", 2, TListMode::Account, true, true},
                                           ButtonsCase{"global_empty", 0, TListMode::Global, false, false},
                                           ButtonsCase{"global_one", 1, TListMode::Global, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DefaultTemplate, MovesToTheChosenOne)
{
    // The list starts with two defaults, A and C, to show that choosing B clears every other mark
    // and not just the first one found.
    TArEMailTemplate list{makeTemplate("A", true), makeTemplate("B"), makeTemplate("C", true)};
    EXPECT_TRUE(SetDefaultTemplate(list, 1));
    EXPECT_EQ(templateDefaults(list), (std::vector<bool>{false, true, false}));
    // The result tells whether anything changed: false for the entry that is already the default
    // and for index 3, one past the end, with the list left as it was.
    EXPECT_FALSE(SetDefaultTemplate(list, 1));
    EXPECT_FALSE(SetDefaultTemplate(list, 3));
    EXPECT_EQ(templateDefaults(list), (std::vector<bool>{false, true, false}));
}

} // namespace
