/*
 * Exercises the contact editor in two layers: pure rules on names, kinds, address lists and
 * provinces, then loading and saving against a test database. The pure rules that need many inputs
 * run from parameter tables, whose rows are handed to caseName for the test names. The database
 * tests share the SaveContatto fixture: they seed rows, fill a TContattoSalvataggio, call
 * SalvaContatto and mostly read the tables back with their own SQL. An edit first loads the
 * contact into Dati, so fields the test leaves alone go back as they were stored.
 */
#include "CaseName.h"
#include "ContattoEdit.h"
#include "RubricaModifiche.h"

#include "AddressBookOffice.h"
#include "DataLayerFixture.h"

#include <string>
#include <vector>

namespace {

using namespace orv::test;

using orv::test::caseName;

// The defaults describe a plain address: neither default nor automatic, and without a note. In
// these tests kind 1 is a fax, 2 a mobile, 5 an e-mail and 6 a web address, while 9 plays the
// unknown kind.
TRecapito rec(int tipo, const char* text, bool predefinito = false, bool automatico = false, const char* note = "")
{
    TRecapito r;
    r.Tipo = tipo;
    r.Recapito = text;
    r.Predefinito = predefinito;
    r.Automatico = automatico;
    r.Note = note;
    return r;
}

// --- Display name -----------------------------------------------------------------------------------

struct NameCase {
    const char* name;
    // A blank stands for a person and 'X' for a company; the same rule number gives another layout
    // for each.
    char kind;
    int rule;
    const char* expected;
};
class NamingRule : public ::testing::TestWithParam<NameCase> {};

TEST_P(NamingRule, JoinsTheNonEmptyPartsWithOneBlank)
{
    const NameCase& c = GetParam();
    // All seven parts are filled, so a part that a rule should leave out would show up in the
    // result. The blanks around "Dott." prove that parts are trimmed before they are joined.
    const TNomeParti parts{"Egr.", " Dott. ", "Rossi", "Mario", "Luca", "Junior", "Max"};
    EXPECT_EQ(ComposeNome(c.kind, c.rule, parts), c.expected);
}

// Rule numbers are not shared between kinds: the alias "Max" is rule 7 for a person but rule 5 for
// a company. Rule 0 of a person and the first number past either list (8 and 6) compose an empty
// name.
INSTANTIATE_TEST_SUITE_P(Rules, NamingRule, ::testing::Values(
    NameCase{"person0", ' ', 0, ""},
    NameCase{"person1", ' ', 1, "Dott. Rossi Mario Luca"},
    NameCase{"person2", ' ', 2, "Rossi Mario Luca"},
    NameCase{"person3", ' ', 3, "Mario Luca Rossi"},
    NameCase{"person4", ' ', 4, "Egr. Dott. Rossi Mario Luca Junior"},
    NameCase{"person5", ' ', 5, "Egr. Dott. Mario Luca Rossi Junior"},
    NameCase{"person6", ' ', 6, "Egr. Rossi Dott. Mario Luca Junior"},
    NameCase{"person7", ' ', 7, "Max"},
    NameCase{"person8", ' ', 8, ""},
    NameCase{"company1", 'X', 1, "Dott. Rossi"},
    NameCase{"company2", 'X', 2, "Rossi"},
    NameCase{"company3", 'X', 3, "Egr. Dott. Rossi"},
    NameCase{"company4", 'X', 4, "Egr. Rossi Dott."},
    NameCase{"company5", 'X', 5, "Max"},
    NameCase{"company6", 'X', 6, ""}),
    caseName);

TEST(NamingRule, SurnameWithoutFirstNameLeavesNoDoubleBlank)
{
    // A part made only of blanks counts as empty after trimming. Rule 2 therefore joins " Rossi ",
    // "  " and "Luca" with a single separator, and an entirely empty set of parts yields no
    // separator at all.
    const TNomeParti parts{"", "", " Rossi ", "  ", "Luca", "", ""};
    EXPECT_EQ(ComposeNome(' ', 2, parts), "Rossi Luca");
    EXPECT_EQ(ComposeNome(' ', 3, parts), "Luca Rossi");
    EXPECT_EQ(ComposeNome(' ', 4, TNomeParti{}), "");
}

struct ClampCase {
    const char* name;
    char kind;
    // May lie outside the list, below zero or past its end; the clamp has to bring it back to a
    // usable index.
    int stored;
    int expected;
};
class NamingClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(NamingClamp, AStoredRuleFitsTheListOfItsKind)
{
    EXPECT_EQ(ClampMostraComeTipo(GetParam().kind, GetParam().stored), GetParam().expected);
}

// The upper bound depends on the kind: a person's 9 becomes 7, while a company's 6 and 7 both
// become 5. Negative values go to 0.
INSTANTIATE_TEST_SUITE_P(Rules, NamingClamp, ::testing::Values(
    ClampCase{"person_negative", ' ', -3, 0}, ClampCase{"person_last", ' ', 7, 7}, ClampCase{"person_past", ' ', 9, 7},
    ClampCase{"company_6", 'X', 6, 5}, ClampCase{"company_7", 'X', 7, 5}, ClampCase{"company_inside", 'X', 3, 3}),
    caseName);

TEST(NamingRule, TheListsNameEveryRule)
{
    // The sizes must agree with the clamp: eight entries are rules 0 to 7, six are rules 0 to 5. A
    // rule added to one list also moves that bound and the cases above.
    EXPECT_EQ(MostraComeTesti(' ').size(), 8u);
    EXPECT_EQ(MostraComeTesti('X').size(), 6u);
    EXPECT_STREQ(MostraComeTesti('X').back(), "Alias");
    EXPECT_STREQ(MostraComeTesti(' ').front(), "<personalizzato>");
}

// --- Person to company ------------------------------------------------------------------------------

struct KindCase {
    const char* name;
    // A plain function pointer, so the table's lambdas must not capture anything; a capturing
    // lambda would not convert to it.
    void (*change)(TDatiSoloPersona&);
    bool allowed;
};
class PersonToCompany : public ::testing::TestWithParam<KindCase> {};

TEST_P(PersonToCompany, OnlyAnEmptyPersonBecomesACompany)
{
    // The default object is itself the empty person, with sex not given and the company lists
    // empty; `change` departs from that state.
    TDatiSoloPersona d;
    GetParam().change(d);
    EXPECT_EQ(PuoDiventareSocieta(d), GetParam().allowed);
}

// A refused row sets a single field, so a failure points straight at the field that was
// overlooked. Texts holding only blanks or line breaks still count as empty, whereas SessoIndex 0
// is already a choice. ListeSocietaVuote works the other way round: false means that there are
// company addresses to lose.
INSTANTIATE_TEST_SUITE_P(Data, PersonToCompany, ::testing::Values(
    KindCase{"empty_sex_not_given", [](TDatiSoloPersona&) {}, true},
    KindCase{"blank_texts", [](TDatiSoloPersona& d) { d.PrimoNome = "  "; d.Figli = "\r\n"; }, true},
    KindCase{"sex_male", [](TDatiSoloPersona& d) { d.SessoIndex = 0; }, false},
    KindCase{"first_name", [](TDatiSoloPersona& d) { d.PrimoNome = "Mario"; }, false},
    KindCase{"birthday", [](TDatiSoloPersona& d) { d.Compleanno = true; }, false},
    KindCase{"company_mail_box", [](TDatiSoloPersona& d) { d.UsaEmailDitta = true; }, false},
    KindCase{"company_department", [](TDatiSoloPersona& d) { d.Dipartimento = "Acquisti"; }, false},
    KindCase{"existing_company", [](TDatiSoloPersona& d) { d.UsaContattoEsistente = true; }, false},
    KindCase{"company_list", [](TDatiSoloPersona& d) { d.ListeSocietaVuote = false; }, false}),
    caseName);

// --- Lists ------------------------------------------------------------------------------------------

TEST(RecapitoLine, KindNameAndNoteOnOneLine)
{
    // The note is trimmed and its line break becomes one blank, which keeps the entry on a single
    // line. Only kinds that need telling apart get a label here: e-mail, web and the unknown kind
    // 9 show none, and an empty note drops the dash too.
    EXPECT_EQ(RecapitoLineText(rec(1, "02 123", false, false, " Sede\r\nsecondo piano ")),
              "02 123 (fax) - Sede secondo piano");
    EXPECT_EQ(RecapitoLineText(rec(5, "a@b.it")), "a@b.it");
    EXPECT_EQ(RecapitoLineText(rec(6, "www.b.it", false, false, "sito")), "www.b.it - sito");
    EXPECT_EQ(RecapitoLineText(rec(2, "333")), "333 (cellulare)");
    EXPECT_EQ(RecapitoLineText(rec(9, "999")), "999");
}

TEST(RecapitoLists, SideAndKindChooseTheList)
{
    EXPECT_EQ(ListaOfRecapito(' ', 1), ListaRecapiti::Telefoni);
    EXPECT_EQ(ListaOfRecapito(' ', 5), ListaRecapiti::EMails);
    EXPECT_EQ(ListaOfRecapito(' ', 6), ListaRecapiti::Webs);
    // Unknown values still find a list: kind 9 goes with the telephones, and side 'Z' counts as
    // the company side because it is not blank.
    EXPECT_EQ(ListaOfRecapito('X', 9), ListaRecapiti::TelefoniSoc);
    EXPECT_EQ(ListaOfRecapito('Z', 5), ListaRecapiti::EMailsSoc);
    // The way back yields the side to write, ' ' or 'X', so a row read with another side letter
    // does not keep that letter.
    EXPECT_EQ(LatoOfLista(ListaRecapiti::WebsSoc), 'X');
    EXPECT_EQ(LatoOfLista(ListaRecapiti::Webs), ' ');
}

TEST(RecapitoLists, ACheckMarkMovesTheDefaultWithinItsKindOnly)
{
    // Two faxes surround a mobile. Marking index 2 takes the default from index 0, which has the
    // same kind, and leaves the mobile's own default alone.
    TArRecapito list{rec(1, "fax1", true), rec(2, "333", true), rec(1, "fax2")};
    MakeDefaultRecapito(list, 2);
    EXPECT_FALSE(list[0].Predefinito);
    EXPECT_TRUE(list[1].Predefinito);
    EXPECT_TRUE(list[2].Predefinito);

    // The previous default loses its automatic mark as well; otherwise "a" would remain automatic
    // after the user had chosen "b".
    TArRecapito webs{rec(6, "a", true, true), rec(6, "b", false, true)};
    MakeDefaultRecapito(webs, 1);
    EXPECT_FALSE(webs[0].Predefinito);
    EXPECT_FALSE(webs[0].Automatico);
    EXPECT_TRUE(webs[1].Predefinito);
}

TEST(RecapitoLists, EveryKindGetsADefaultBeforeSaving)
{
    // Without a default, the first address of the kind receives it. The codes read '1' for the
    // default, '2' for automatic and '3' for neither.
    TArRecapito mails{rec(5, "a@x.it"), rec(5, "b@x.it")};
    FixDefaultRecapiti(mails);
    EXPECT_EQ(PredefinitoCode(mails[0]), '1');
    EXPECT_EQ(PredefinitoCode(mails[1]), '3');

    // Filling in a default must not cost another address its automatic mark: the second one still
    // reads '2' afterwards.
    TArRecapito automatic{rec(5, "a@x.it"), rec(5, "b@x.it", false, true)};
    FixDefaultRecapiti(automatic);
    EXPECT_EQ(PredefinitoCode(automatic[1]), '2');

    // Defaults are settled kind by kind across the whole list. Kind 0 has one row, which becomes
    // the default; kind 1 already has one in its second row, so its first row stays unmarked.
    TArRecapito phones{rec(0, "06 1"), rec(1, "06 2"), rec(1, "06 3", true), rec(9, "x")};
    FixDefaultRecapiti(phones);
    EXPECT_TRUE(phones[0].Predefinito);
    EXPECT_FALSE(phones[1].Predefinito);
    EXPECT_TRUE(phones[2].Predefinito);
    EXPECT_FALSE(phones[3].Predefinito);   // a kind no version wrote stays as it is
}

TEST(Provinces, TheCodeOfTheEditFindsItsEntry)
{
    EXPECT_EQ(Province().size(), 103u);
    const int milano = ProvinciaOfSigla("MI");
    // Stops the test on -1, which cast to std::size_t would become a huge index on the next line.
    ASSERT_GE(milano, 0);
    EXPECT_STREQ(Province()[static_cast<std::size_t>(milano)].Nome, "Milano");
    EXPECT_STREQ(Province().front().Sigla, "AG");
    EXPECT_STREQ(Province().back().Nome, "Vibo Valentia");
    // The match is exact: lower case or a trailing blank finds nothing, so the caller has to pass
    // the code in its stored form.
    EXPECT_EQ(ProvinciaOfSigla("mi"), -1);
    EXPECT_EQ(ProvinciaOfSigla("MI "), -1);
}

// --- Reading and saving -------------------------------------------------------------------------------

std::vector<std::string> storedRecapitiWithNotes(TestDatabase& db, int contact)
{
    // Rows come in insertion order, so the expected vectors also check the order in which the save
    // writes them. Any side other than 'X' is shown as a blank, and a null column makes the whole
    // CONCAT null, which appears as "NULL".
    std::vector<std::string> out;
    for (const auto& v : db.column("SELECT CONCAT(IF(TipoContatto = 'X', 'X', ' '), '|', Tipo, '|', Recapito, '|', Predefinito, '|', Note) "
                                   "FROM Recapiti WHERE IDContatto = " + std::to_string(contact) + " ORDER BY ID_AUTO"))
        out.push_back(v.value_or("NULL"));
    return out;
}

class SaveContatto : public DataLayer {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the book is added to the database it prepares. New
        // contacts in these tests refer to this book through IDRubrica 1.
        DataLayer::SetUp();
        addBook(db, 1, "Clienti");
    }

    // The column text is pasted into the SELECT as it stands, so callers may pass a CONCAT
    // expression and compare several columns in one string.
    std::string field(int id, const std::string& column)
    {
        return db.scalar("SELECT " + column + " FROM Contatti WHERE ID = " + std::to_string(id));
    }

    // Looks for the table name in every logged statement, reads included. Clear `sent` after the
    // loads, or their own queries would count.
    [[nodiscard]] bool sentRecapitiStatement() const
    {
        return std::any_of(sent.begin(), sent.end(),
                           [](const std::string& s) { return s.find("Recapiti") != std::string::npos; });
    }
};

TEST_F(SaveContatto, ANewPersonRepointsReceivedMessagesFromItsAddresses)
{
    // 1 e-mail and 2 fax received from the new addresses, 3 a sent fax, 4 an e-mail from someone else.
    db.exec("INSERT INTO Messaggi (ID, MsgTipo, MsgFrom, ReadOnly, RecvdSent) VALUES "
            "(1, 'P', 'anna@x.it', 'S', 'R'), (2, 'F', '0212345', 'S', 'R'), (3, 'F', '0212345', 'S', 'S'), "
            "(4, 'P', 'altro@x.it', 'S', 'R')");
    TContattoSalvataggio save;
    save.IDRubrica = 1;
    save.IDGruppo = 0;
    save.Dati.RagSoc = "Bruni";
    save.Dati.Nome = "Bruni Anna";
    save.RecapitiCambiati = true;
    // Neither address is marked as default, yet the stored rows show '1' for the first and '2' for
    // the automatic one: the save fills in missing defaults itself.
    save.Liste[ListaRecapiti::EMails] = {rec(5, "anna@x.it"), rec(5, "a2@x.it", false, true)};
    // Fax senders are compared without punctuation: "02-123 45" matches the received '0212345' of
    // message 2. Message 3 has the same number but was sent, so it stays unlinked.
    save.Liste[ListaRecapiti::Telefoni] = {rec(1, "02-123 45")};
    // This address belongs to the company side. Its row is written with 'X', but message 4, which
    // came from it, is not linked to the person.
    save.Liste[ListaRecapiti::EMailsSoc] = {rec(5, "altro@x.it")};
    const std::int32_t id = SalvaContatto(conn.get(), save).ID;

    EXPECT_EQ(id, 1);
    EXPECT_EQ(field(id, "CONCAT(IDRubrica, '|', Nome, '|', RagSoc, '|', TipoContatto, '|')"), "1|Bruni Anna|Bruni||");
    // Telephones precede e-mails and the company side comes last, whatever the order in which the
    // test filled the lists.
    EXPECT_EQ(storedRecapitiWithNotes(db, id), (std::vector<std::string>{" |1|02-123 45|1|", " |5|anna@x.it|1|",
                                                                " |5|a2@x.it|2|", "X|5|altro@x.it|1|"}));
    const auto linked = db.column("SELECT CONCAT(ID, ':', IdContattoFrom, ':', MsgFromEx) FROM Messaggi ORDER BY ID");
    EXPECT_EQ(linked, (std::vector<std::optional<std::string>>{"1:1:Bruni Anna", "2:1:Bruni Anna", "3:0:", "4:0:"}));
    EXPECT_FALSE(conn->inTransaction());
}

TEST_F(SaveContatto, AnEditWithoutAddressChangesSendsNoRecapitiStatement)
{
    addContact(db, {.id = 5, .nome = "Verdi", .ragSoc = "Verdi"});
    addRecapito(db, 5, ' ', 5, "v@x.it", '1');
    db.exec("INSERT INTO Messaggi (ID, MsgTipo, MsgFrom, ReadOnly, RecvdSent, IdContattoFrom, MsgFromEx) VALUES "
            "(1, 'P', 'v@x.it', 'S', 'R', 5, 'Verdi')");
    const std::optional<TContattoDati> loaded = LoadContattoDati(conn.get(), 5);
    ASSERT_TRUE(loaded);
    TContattoSalvataggio save;
    save.Modifica = true;
    save.ID = 5;
    save.Dati = *loaded;
    save.Dati.Nome = "Verdi Gino";
    save.Liste = LoadListeRecapiti(conn.get(), 5);
    // The name as loaded travels beside the edited one in Dati. Here they differ, and the sender
    // name kept in message 1 follows to "Verdi Gino".
    save.NomeCaricato = loaded->Nome;
    // LoadListeRecapiti has just queried the address table; without this the check below would
    // find that query.
    sent.clear();
    EXPECT_EQ(SalvaContatto(conn.get(), save).ID, 5);
    EXPECT_FALSE(sentRecapitiStatement());
    EXPECT_EQ(field(5, "Nome"), "Verdi Gino");
    EXPECT_EQ(db.scalar("SELECT MsgFromEx FROM Messaggi WHERE ID = 1"), "Verdi Gino");
    EXPECT_EQ(storedRecapitiWithNotes(db, 5), (std::vector<std::string>{" |5|v@x.it|1|"}));
}

TEST_F(SaveContatto, ACompanyKeepsNothingOfAPerson)
{
    TContattoSalvataggio save;
    save.IDRubrica = 1;
    save.IDGruppo = 0;
    save.Dati.TipoContatto = 'X';
    save.Dati.RagSoc = "Acme";
    save.Dati.Nome = "Acme";
    // From here on the fields belong to a person. The save must blank them by the kind alone,
    // storing 0 for the dates and the company link and 'N' for the sex.
    save.Dati.PrimoNome = "resto";
    save.Dati.Compleanno = "2001-02-03";
    save.Dati.Sesso = 'M';
    save.Dati.UsaEmailDitta = 'S';
    save.Dati.IDSocieta = 9;
    const std::int32_t id = SalvaContatto(conn.get(), save).ID;
    EXPECT_EQ(field(id, "CONCAT(TipoContatto, '|', PrimoNome, '|', Compleanno, '|', Anniversario, '|', Sesso, '|', "
                        "UsaEmailDitta, '|', IDSocieta)"),
              "X||0|0|N||0");
}

TEST_F(SaveContatto, ANewContactWithoutBookWritesNothing)
{
    TContattoSalvataggio save;
    save.IDRubrica = 0;
    save.Dati.Nome = "Nessuno";
    // A try block instead of EXPECT_THROW, because the message text is compared too.
    try {
        (void)SalvaContatto(conn.get(), save);
        FAIL() << "no error";
    } catch (const EOrvanto& e) {
        EXPECT_STREQ(e.what(), "Errore in FormEdContatto: IDRubrica = 0");
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Contatti"), "0");
    // The ID counter is untouched as well, so the refusal uses up no contact number.
    EXPECT_EQ(db.scalar("SELECT LastID_Contatti FROM Sistema"), "0");
}

TEST_F(SaveContatto, AFailingAddressKeepsTheOldRows)
{
    addContact(db, {.id = 5, .nome = "Verdi", .ragSoc = "Verdi"});
    addRecapito(db, 5, ' ', 0, "06 1", '1');
    addRecapito(db, 5, ' ', 5, "v@x.it", '1');
    // Makes the database refuse one particular address, so the save fails on a real server error
    // while its other rows are acceptable.
    db.exec("CREATE TRIGGER guasto BEFORE INSERT ON Recapiti FOR EACH ROW "
            "IF NEW.Recapito = 'guasto@x.it' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guasto'; END IF");
    TContattoSalvataggio save;
    save.Modifica = true;
    save.ID = 5;
    save.Dati = *LoadContattoDati(conn.get(), 5);
    save.Dati.Nome = "Verdi Nuovo";
    save.NomeCaricato = "Verdi";
    save.RecapitiCambiati = true;
    save.Liste = LoadListeRecapiti(conn.get(), 5);
    // Placed behind an address that the trigger lets through, so a partly written list would be
    // visible afterwards.
    save.Liste[ListaRecapiti::EMails].push_back(rec(5, "guasto@x.it"));
    EXPECT_THROW((void)SalvaContatto(conn.get(), save), EMySqlError);
    // Contact and addresses stand or fall together: the new name must be undone along with the
    // address rows, and no transaction may stay open.
    EXPECT_EQ(field(5, "Nome"), "Verdi");
    EXPECT_EQ(storedRecapitiWithNotes(db, 5), (std::vector<std::string>{" |0|06 1|1|", " |5|v@x.it|1|"}));
    EXPECT_FALSE(conn->inTransaction());
}

TEST_F(SaveContatto, RowsOfOtherProgramsReadSafelyAndGoBackUnchanged)
{
    addContact(db, {.id = 5, .nome = "Verdi", .ragSoc = "Verdi"});
    addRecapito(db, 5, ' ', 9, "strano", '1');
    // Side 'Q' and default code '7' are both unknown: the row loads on the company side and is
    // neither default nor automatic.
    addRecapito(db, 5, 'Q', 5, "soc@x.it", '7');
    const TListeRecapiti liste = LoadListeRecapiti(conn.get(), 5);
    ASSERT_EQ(liste[ListaRecapiti::Telefoni].size(), 1u);
    EXPECT_EQ(liste[ListaRecapiti::Telefoni][0].Tipo, 9);
    ASSERT_EQ(liste[ListaRecapiti::EMailsSoc].size(), 1u);
    EXPECT_FALSE(liste[ListaRecapiti::EMailsSoc][0].Predefinito);
    EXPECT_FALSE(liste[ListaRecapiti::EMailsSoc][0].Automatico);

    TContattoSalvataggio save;
    save.Modifica = true;
    save.ID = 5;
    save.Dati = *LoadContattoDati(conn.get(), 5);
    save.NomeCaricato = save.Dati.Nome;
    save.RecapitiCambiati = true;
    save.Liste = liste;
    (void)SalvaContatto(conn.get(), save);
    // Kind 9 goes back with its own number and default. The other row is written with side 'X',
    // and as the only e-mail of its list it receives default '1'.
    EXPECT_EQ(storedRecapitiWithNotes(db, 5), (std::vector<std::string>{" |9|strano|1|", "X|5|soc@x.it|1|"}));
}

// A person's editor opened while its company existed saves after the company was deleted.
struct GoneCompanyCase {
    const char* name;
    // The deletion happens between loading and saving, as it would with a second user at work.
    bool companyDeleted;
    const char* editorCompanyName;   // what the editor's company name field held
    const char* stored;              // IDSocieta/NomeSocieta afterwards
    bool notice;
};

// SaveContatto already brings the gtest base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class CompanyOfASavedPerson : public SaveContatto, public ::testing::WithParamInterface<GoneCompanyCase> {};

TEST_P(CompanyOfASavedPerson, IsLinkedOnlyWhileItExists)
{
    const GoneCompanyCase& c = GetParam();
    addContact(db, {.id = 10, .kind = 'X', .nome = "Rossi Srl"});
    addContact(db, {.id = 11, .nome = "Rossi Mario", .ragSoc = "Rossi", .societa = 10});
    TContattoSalvataggio save;
    save.Modifica = true;
    save.ID = 11;
    // Must run before the deletion: the loaded data then still carries IDSocieta 10, the outdated
    // link that the save has to notice.
    save.Dati = *LoadContattoDati(conn.get(), 11);
    save.Dati.NomeSocieta = c.editorCompanyName;
    save.Dati.Ufficio = "Acquisti";
    save.NomeCaricato = save.Dati.Nome;
    if (c.companyDeleted)
        EliminaContatti(conn.get(), {10});

    const TContattoSalvato saved = SalvaContatto(conn.get(), save);
    EXPECT_EQ(saved.ID, 11);
    // Ufficio is appended in every case to show that the rest of the edit is stored even when the
    // link is dropped.
    EXPECT_EQ(field(11, "CONCAT(IDSocieta, '/', NomeSocieta, '/', Ufficio)"), std::string(c.stored) + "/Acquisti");
    EXPECT_EQ(saved.Avviso, c.notice ? AnsiString("La società \"Rossi Srl\" è stata eliminata da un altro utente: "
                                                  "il contatto è stato salvato senza il collegamento alla società.")
                                     : AnsiString());
}

// With the company present the link 10 stays and the name is empty. Once it is gone the link
// becomes 0 and the name remains as text, even in the second case, where the editor's field was
// empty and only the deletion had left the name in the row.
INSTANTIATE_TEST_SUITE_P(Cases, CompanyOfASavedPerson, ::testing::Values(
    GoneCompanyCase{"company_still_there", false, "", "10/", false},
    GoneCompanyCase{"company_gone_name_kept_by_the_deletion", true, "", "0/Rossi Srl", true},
    GoneCompanyCase{"company_gone_name_shown_in_the_editor", true, "Rossi Srl", "0/Rossi Srl", true}),
    caseName);

TEST_F(SaveContatto, AContactGoneLoadsNothing)
{
    EXPECT_FALSE(LoadContattoDati(conn.get(), 42));
    addContact(db, {.id = 10, .kind = 'X', .nome = ""});
    // A company with an empty name and a missing company give the same empty string, so this
    // result cannot tell whether the company exists.
    EXPECT_EQ(NomeSocietaCollegata(conn.get(), 10), "");
    EXPECT_EQ(NomeSocietaCollegata(conn.get(), 11), "");
}

TEST_F(SaveContatto, NameOfAContactAsStored)
{
    // The apostrophe would end an SQL literal if it were not escaped, so the name has to return
    // character for character.
    addContact(db, {.id = 5, .nome = "D'Amico & figli", .ragSoc = "D'Amico & figli"});
    EXPECT_EQ(NomeContatto(conn.get(), 5), "D'Amico & figli");
    EXPECT_EQ(NomeContatto(conn.get(), 6), "");
}

} // namespace
