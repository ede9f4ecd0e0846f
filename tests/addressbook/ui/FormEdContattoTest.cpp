/*
 * Tests the contact editor with its two helper dialogs, the one for a single address and the
 * company picker, against a real test database. A typical test stores contacts, opens the editor
 * on an ID, changes fields or drives a modal helper, presses OK and compares the stored rows. The
 * ID is shared with the editor by reference, so it carries the contact to edit in and the new
 * contact out. Message boxes are recorded instead of shown, and their count, text and order tell
 * which refusal occurred. Several tests delete rows behind an open editor to check how it copes
 * with other users.
 */
#include "ContactEditorService.h"
#include "FormEdContatto.h"
#include "RubricaModifiche.h"
#include "FormEdRecapito.h"
#include "FormScegliSocieta.h"
#include "ListaFiller.h"
#include "IContactEditor.h"

#include "AddressBookOffice.h"
#include "BXRadioGroup.h"
#include "CaseName.h"
#include "ContattiGrid.h"
#include "CurrentUser.h"
#include "DataLayerFixture.h"
#include "MessageBoxRecorder.h"
#include "WindowCheck.h"
#include "WindowDriving.h"
#include "qt/TextQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace orv::test;
using orv::text::fromWin1252;

// Ticking and editing a mobile number are refused with this same text; deleting and inserting one
// have texts of their own.
const char* const Restricted = "Permessi insufficienti per modificare un recapito di tipo cellulare.";

std::vector<std::string> storedRecapiti(TestDatabase& db, int contact)
{
    std::vector<std::string> out;
    for (const auto& v : db.column("SELECT CONCAT(IF(TipoContatto = 'X', 'X', ' '), '|', Tipo, '|', Recapito, '|', Predefinito) "
                                   "FROM Recapiti WHERE IDContatto = " + std::to_string(contact) + " ORDER BY ID_AUTO"))
        out.push_back(v.value_or("NULL"));
    return out;
}

// Two books, and two users who differ in one permission: user 5 may not type mobile numbers. Tests
// start as user 4, who may, and the one about the restriction switches user before it opens the
// editor.
class ContactEditor : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        addBook(db, 1, "Clienti");
        addBook(db, 2, "Fornitori");
        db.exec("INSERT INTO Utenti (ID, Nome, CannotTypeSMSNumber) VALUES (4, 'Libero', ' '), (5, 'Vincolato', 'S')");
        SetCurrentUser(conn.get(), 4, "Libero");
    }

    // The column text goes into the statement as it is, so a CONCAT of several columns can be
    // compared in a single check.
    std::string field(int id, const std::string& column)
    {
        return db.scalar("SELECT " + column + " FROM Contatti WHERE ID = " + std::to_string(id));
    }

    // A phone or e-mail entered through "Nuovo" of list `lista`, of kind `kindItem` for phones.
    static void addThroughDialog(TFrmEdContatto& editor, int lista, const QString& text, int kindItem = -1)
    {
        // The callback is set up before the click, because the click does not return until the
        // dialog has closed. The default kind -1 leaves the kind list alone, as e-mail addresses
        // need.
        whenModal<TFrmEdRecapito>([text, kindItem](TFrmEdRecapito& d) {
            if (kindItem >= 0)
                d.edTipo->setCurrentIndex(kindItem);
            fill(d.edRecapito, text);
            d.btOK->click();
        });
        editor.ButtonNuovo(lista)->click();
    }

    MessageBoxRecorder boxes;
    // Stays -1 as long as nothing has been saved, so it also shows that a refused save assigned no
    // ID.
    std::int32_t id = -1;
};

// Saving a new contact must also link messages already received from its addresses. Messages 1 and
// 2 come from the e-mail and the fax entered below, and message 3 from a stranger, which must stay
// unlinked.
TEST_F(ContactEditor, ANewPersonWithAnEMailAndAFaxRepointsReceivedMessages)
{
    db.exec("INSERT INTO Messaggi (ID, MsgTipo, MsgFrom, ReadOnly, RecvdSent) VALUES "
            "(1, 'P', 'anna@x.it', 'S', 'R'), (2, 'F', '0212345', 'S', 'R'), (3, 'P', 'altro@x.it', 'S', 'R')");
    // The leading 0 asks for a new contact and 1 for an existing one; the group and the book
    // follow the parent. The character before the connection is blank for a person and 'X' for a
    // company.
    TFrmEdContatto editor(0, nullptr, 0, 1, id, ' ', conn.get());
    editor.show();
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Persona fisica: inserimento"));
    EXPECT_EQ(editor.edPrefisso->currentText(), QStringLiteral("Egr."));
    EXPECT_EQ(editor.edPrefissoSoc->currentText(), QStringLiteral("Spett.le"));
    EXPECT_EQ(editor.edNazione->text(), QStringLiteral("Italia"));
    EXPECT_TRUE(editor.edUsaContattoEsistente->isChecked());
    EXPECT_TRUE(editor.edTipoContatto->isHidden());
    EXPECT_EQ(editor.edMostraComeTipo->currentIndex(), 1);

    fill(editor.edRagSoc, QStringLiteral("Bruni"));
    fill(editor.edPrimoNome, QStringLiteral("Anna"));
    // The display name is put together from surname and first name as they are typed.
    EXPECT_EQ(editor.edNome->text(), QStringLiteral("Bruni Anna"));
    addThroughDialog(editor, ListaRecapiti::EMails, QStringLiteral("anna@x.it"));
    // Typed with a dash and a blank, while the message holds 0212345. The link expected below
    // shows that such characters do not matter for the match.
    addThroughDialog(editor, ListaRecapiti::Telefoni, QStringLiteral("02-123 45"), 1);
    ASSERT_EQ(editor.ListBoxTelefoni->count(), 1);
    EXPECT_EQ(editor.ListBoxTelefoni->item(0)->text(), QStringLiteral("02-123 45 (fax)"));
    editor.btOK->click();

    EXPECT_EQ(editor.result(), QDialog::Accepted) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(id, 1);
    EXPECT_EQ(field(1, "CONCAT(IDRubrica, '|', IDGruppo, '|', Nome, '|', MostraComeTipo, '|', Sesso, '|', Nazione)"),
              "1|0|Bruni Anna|1|N|Italia");
    // The fax is stored before the e-mail although it was entered after it: the rows follow the
    // editor's lists, not the order of typing. Being the sole address of its kind, each one
    // becomes the default.
    EXPECT_EQ(storedRecapiti(db, 1), (std::vector<std::string>{" |1|02-123 45|1", " |5|anna@x.it|1"}));
    const auto linked = db.column("SELECT CONCAT(ID, ':', IdContattoFrom, ':', MsgFromEx) FROM Messaggi ORDER BY ID");
    EXPECT_EQ(linked, (std::vector<std::optional<std::string>>{"1:1:Bruni Anna", "2:1:Bruni Anna", "3:0:"}));
}

TEST_F(ContactEditor, EditingWithoutTouchingAddressesWritesNoAddress)
{
    addContact(db, {.id = 5, .nome = "Verdi Luca", .ragSoc = "Verdi"});
    addRecapito(db, 5, ' ', 5, "v@x.it", '1');
    id = 5;
    TFrmEdContatto editor(1, nullptr, 0, 0, id, ' ', conn.get());
    editor.show();
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Persona fisica: modifica"));
    fill(editor.edAlias, QStringLiteral("Lucio"));
    // Loading the editor has already read the addresses, so the statements recorded up to here are
    // dropped and the check below sees just those of the save.
    sent.clear();
    editor.btOK->click();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    // No statement may even mention the address table, which rules out deleting the rows and
    // writing the same ones again.
    EXPECT_FALSE(std::any_of(sent.begin(), sent.end(),
                             [](const std::string& s) { return s.find("Recapiti") != std::string::npos; }));
    EXPECT_EQ(field(5, "Alias"), "Lucio");
    EXPECT_EQ(storedRecapiti(db, 5), (std::vector<std::string>{" |5|v@x.it|1"}));
}

// Deleted by another user while the editor was open: told, nothing written, and the window ends so
// that the book is read again.
TEST_F(ContactEditor, AContactDeletedWhileEditedIsToldAndNothingIsSaved)
{
    addContact(db, {.id = 5, .nome = "Verdi", .ragSoc = "Verdi"});
    id = 5;
    TFrmEdContatto editor(1, nullptr, 0, 1, id, ' ', conn.get());
    editor.show();
    fill(editor.edAlias, QStringLiteral("Lucio"));
    // The new address gives the save something to write beside the contact. If the check for the
    // deleted contact came too late, this row would be left behind without an owner.
    addThroughDialog(editor, ListaRecapiti::EMails, QStringLiteral("v@x.it"));
    db.exec("DELETE FROM Contatti WHERE ID = 5");
    editor.btOK->click();
    EXPECT_EQ(boxes.lastText(), "Contatto eliminato da un altro utente.");
    // A result of its own, neither accepted nor rejected, lets the caller know that its list is
    // out of date.
    EXPECT_EQ(editor.result(), RisultatoRigaEliminata);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(boxes.count(), 1u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_TRUE(storedRecapiti(db, 5).empty());
}

TEST_F(ContactEditor, AContactDeletedMeanwhileClosesWithIDMinusOne)
{
    // No contact 77 exists, so the constructor itself finds nothing, shows the box and sets the ID
    // to -1.
    id = 77;
    TFrmEdContatto editor(1, nullptr, 0, 1, id, ' ', conn.get());
    EXPECT_EQ(boxes.lastText(), "Contatto eliminato da un altro utente.");
    EXPECT_EQ(id, -1);
    // The dialog ends at once when it is run, and the box is not shown a second time.
    EXPECT_EQ(editor.exec(), QDialog::Rejected);
    EXPECT_EQ(boxes.count(), 1u);
}

TEST_F(ContactEditor, APersonWhoseCompanyGoesWhileEditedIsSavedUnlinkedAndToldSo)
{
    addContact(db, {.id = 10, .kind = 'X', .nome = "Acme Spa"});
    addContact(db, {.id = 12, .nome = "Verdi Luca", .societa = 10});
    id = 12;
    TFrmEdContatto editor(1, nullptr, 0, 1, id, ' ', conn.get());
    editor.show();
    ASSERT_EQ(editor.IDSocieta(), 10);
    fill(editor.edUfficio, QStringLiteral("Acquisti"));
    // A second connection plays the other user. The company is deleted after the editor has loaded
    // its link, so the loss can be noticed only at saving time.
    auto other = connectClient(db);
    EliminaContatti(other.get(), {10});
    editor.btOK->click();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    ASSERT_EQ(boxes.count(), 1u) << ::testing::PrintToString(boxes.textsUtf8());
    EXPECT_EQ(boxes.lastText(), "La società \"Acme Spa\" è stata eliminata da un altro utente: il contatto è stato "
                                "salvato senza il collegamento alla società.");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Information);
    // The link is cleared to 0, but the company's name stays as plain text and the user's own
    // change to the office is kept.
    EXPECT_EQ(field(12, "CONCAT(IDSocieta, '/', NomeSocieta, '/', Ufficio)"), "0/Acme Spa/Acquisti");
}

TEST_F(ContactEditor, ACompanyStoredWithRuleSevenOpensOnAlias)
{
    addContact(db, {.id = 10, .kind = 'X', .nome = "Acme", .alias = "ACM"});
    // A company has six entries to choose from, so the stored 7 has no entry at that index. The
    // editor must still open, on "Alias", instead of on an empty choice.
    db.exec("UPDATE Contatti SET MostraComeTipo = 7 WHERE ID = 10");
    id = 10;
    TFrmEdContatto editor(1, nullptr, 0, 0, id, ' ', conn.get());
    editor.show();
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Società o ente: modifica"));
    EXPECT_EQ(editor.edMostraComeTipo->count(), 6);
    EXPECT_EQ(editor.edMostraComeTipo->currentText(), QStringLiteral("Alias"));
    // Page 2 holds the company details of a person, so it is hidden for a contact that is a
    // company itself.
    EXPECT_FALSE(editor.pcContatto->isTabVisible(2));
    EXPECT_TRUE(editor.edPrimoNome->isHidden());
    EXPECT_EQ(editor.lbRagSoc->text(), QStringLiteral("Ragione sociale o denomina&zione"));
    EXPECT_TRUE(passesWindowCheck(editor, {.firstFocus = QStringLiteral("edRagSoc")}));
}

TEST_F(ContactEditor, APersonWhoseCompanyIsGoneOpensUnlinked)
{
    // Company 99 does not exist. The contact opens unlinked with its stored company name, now open
    // to typing, and the next save writes 0 over the dead link.
    addContact(db, {.id = 12, .nome = "Verdi Luca", .societa = 99, .nomeSocieta = "Vecchia Srl"});
    id = 12;
    TFrmEdContatto editor(1, nullptr, 0, 0, id, ' ', conn.get());
    editor.show();
    EXPECT_FALSE(editor.edUsaContattoEsistente->isChecked());
    EXPECT_EQ(editor.IDSocieta(), 0);
    EXPECT_FALSE(editor.edNomeSocieta->isReadOnly());
    EXPECT_EQ(editor.edNomeSocieta->text(), QStringLiteral("Vecchia Srl"));
    editor.btOK->click();
    EXPECT_EQ(field(12, "IDSocieta"), "0");
}

TEST_F(ContactEditor, APersonOfAnExistingCompanyShowsItsCurrentName)
{
    addContact(db, {.id = 10, .kind = 'X', .nome = "Acme Spa"});
    // The name stored with the person is out of date on purpose: "Acme" against the company's own
    // "Acme Spa". While the link holds, the company's record wins and the field is read-only.
    addContact(db, {.id = 12, .nome = "Verdi Luca", .societa = 10, .nomeSocieta = "Acme"});
    id = 12;
    TFrmEdContatto editor(1, nullptr, 0, 0, id, ' ', conn.get());
    editor.show();
    EXPECT_TRUE(editor.edUsaContattoEsistente->isChecked());
    EXPECT_TRUE(editor.edNomeSocieta->isReadOnly());
    EXPECT_EQ(editor.edNomeSocieta->text(), QStringLiteral("Acme Spa"));
    EXPECT_EQ(editor.IDSocieta(), 10);
}

TEST_F(ContactEditor, TickingOneOfTwoFaxesLeavesTheMobileDefault)
{
    addContact(db, {.id = 5, .nome = "Verdi"});
    // Two faxes and one mobile, with a default in each kind. A default belongs to its kind, so
    // ticking the second fax may untick the first but must not touch the mobile.
    addRecapito(db, 5, ' ', 1, "06 1", '1');
    addRecapito(db, 5, ' ', 1, "06 2");
    addRecapito(db, 5, ' ', 2, "333", '1');
    id = 5;
    TFrmEdContatto editor(1, nullptr, 0, 0, id, ' ', conn.get());
    editor.show();
    ASSERT_EQ(editor.ListBoxTelefoni->count(), 3);
    EXPECT_TRUE(editor.ListBoxTelefoni->item(0)->font().bold());
    EXPECT_FALSE(editor.ListBoxTelefoni->item(1)->font().bold());
    editor.ListBoxTelefoni->item(1)->setCheckState(Qt::Checked);
    const TArRecapito& list = editor.Recapiti(ListaRecapiti::Telefoni);
    EXPECT_FALSE(list[0].Predefinito);
    EXPECT_TRUE(list[1].Predefinito);
    EXPECT_TRUE(list[2].Predefinito);
    EXPECT_EQ(editor.ListBoxTelefoni->item(0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(editor.ListBoxTelefoni->item(1)->font().bold());
    editor.btOK->click();
    // The fax that lost its tick is stored with 3 and the new default with 1, while the mobile
    // keeps its 1. A blank tick in the list is thus not written as 0.
    EXPECT_EQ(storedRecapiti(db, 5), (std::vector<std::string>{" |1|06 1|3", " |1|06 2|1", " |2|333|1"}));
}

TEST_F(ContactEditor, AFaxMadeAnOfficeNumberLosesItsDefault)
{
    addContact(db, {.id = 5, .nome = "Verdi"});
    // This office number starts without a default, so the save has one to hand out once the fax
    // has joined its kind.
    addRecapito(db, 5, ' ', 0, "06 1");
    addRecapito(db, 5, ' ', 1, "06 9", '1');
    id = 5;
    TFrmEdContatto editor(1, nullptr, 0, 0, id, ' ', conn.get());
    editor.show();
    editor.ListBoxTelefoni->setCurrentRow(1);
    whenModal<TFrmEdRecapito>([](TFrmEdRecapito& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Telefoni: modifica"));
        EXPECT_EQ(d.edTipo->currentIndex(), 1);
        // For a default number the automatic box is ticked and locked, since a default may not be
        // taken out of automatic use.
        EXPECT_TRUE(d.edAutomatico->isChecked());
        EXPECT_FALSE(d.edAutomatico->isEnabled());
        d.edTipo->setCurrentIndex(0);
        d.btOK->click();
    });
    editor.ButtonVaria(ListaRecapiti::Telefoni)->click();
    const TArRecapito& list = editor.Recapiti(ListaRecapiti::Telefoni);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].Tipo, 0);
    // The number was default as a fax and does not carry that over to its new kind, where another
    // number is already present.
    EXPECT_FALSE(list[1].Predefinito);
    editor.btOK->click();
    // Both numbers are of kind 0 now. The first one gets the default and the former fax is stored
    // with 3.
    EXPECT_EQ(storedRecapiti(db, 5), (std::vector<std::string>{" |0|06 1|1", " |0|06 9|3"}));
}

TEST_F(ContactEditor, AUserWhoMayNotTypeMobilesIsRefusedFourTimes)
{
    SetCurrentUser(conn.get(), 5, "Vincolato");
    addContact(db, {.id = 5, .nome = "Verdi"});
    // The second mobile is the default, so the editor lists it in row 0 and this one in row 1, the
    // reverse of the stored order.
    addRecapito(db, 5, ' ', 2, "333 1");
    addRecapito(db, 5, ' ', 2, "333 2", '1');
    id = 5;
    TFrmEdContatto editor(1, nullptr, 0, 0, id, ' ', conn.get());
    editor.show();
    QListWidget* list = editor.ListBoxTelefoni;

    // The default sorts first.
    ASSERT_EQ(list->item(1)->text(), QStringLiteral("333 1 (cellulare)"));
    // The tick is already set when the editor learns of it, so the refusal has to take it back in
    // the list as well as in the data.
    list->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(boxes.lastText(), Restricted);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(editor.Recapiti(ListaRecapiti::Telefoni)[1].Predefinito);

    list->setCurrentRow(0);
    // No callback is set up for this click, since the refusal comes before the address dialog
    // would open.
    editor.ButtonVaria(ListaRecapiti::Telefoni)->click();
    EXPECT_EQ(boxes.count(), 2u);
    EXPECT_EQ(boxes.lastText(), Restricted);

    editor.ButtonElimina(ListaRecapiti::Telefoni)->click();
    EXPECT_EQ(boxes.lastText(), "Permessi insufficienti per eliminare un recapito di tipo cellulare.");
    EXPECT_EQ(list->count(), 2);

    // Here the address dialog does open, because the kind is unknown until the user picks the
    // mobile entry. The refusal follows when the entered number is to be taken over, and the list
    // keeps its two rows.
    addThroughDialog(editor, ListaRecapiti::Telefoni, QStringLiteral("333 3"), 2);
    EXPECT_EQ(boxes.lastText(), "Permessi insufficienti per inserire o modificare un recapito di tipo cellulare.");
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(boxes.count(), 4u);
}

TEST_F(ContactEditor, TypingTheNameMakesItTheUsersOwn)
{
    TFrmEdContatto editor(0, nullptr, 0, 1, id, ' ', conn.get());
    editor.show();
    fill(editor.edRagSoc, QStringLiteral("Neri"));
    EXPECT_EQ(editor.edNome->text(), QStringLiteral("Neri"));
    // A name typed by hand switches the display rule to the custom entry. From then on a change of
    // surname must leave the name alone, or the user's text would be lost.
    fill(editor.edNome, QStringLiteral("Il signor Neri"));
    EXPECT_EQ(editor.edMostraComeTipo->currentText(), QStringLiteral("<personalizzato>"));
    fill(editor.edRagSoc, QStringLiteral("Nero"));
    EXPECT_EQ(editor.edNome->text(), QStringLiteral("Il signor Neri"));
}

TEST_F(ContactEditor, ANewCompanyIsSavedWithoutDatesOrSex)
{
    addGroup(db, 3, 2, "Banche");
    // Group 3 and book 2 are passed in that order, and both numbers come back in the stored row.
    TFrmEdContatto editor(0, nullptr, 3, 2, id, 'X', conn.get());
    editor.show();
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Società o ente: inserimento"));
    EXPECT_EQ(editor.edPrefisso->currentText(), QStringLiteral("Spett.le"));
    fill(editor.edRagSoc, QStringLiteral("Acme"));
    editor.btOK->click();
    ASSERT_EQ(editor.result(), QDialog::Accepted) << ::testing::PrintToString(boxes.textsUtf8());
    // A company has neither birthday nor anniversary nor sex, so the neutral values 0, 0 and N are
    // written.
    EXPECT_EQ(field(id, "CONCAT(IDRubrica, '|', IDGruppo, '|', TipoContatto, '|', Nome, '|', Compleanno, '|', "
                        "Anniversario, '|', Sesso)"),
              "2|3|X|Acme|0|0|N");
}

TEST_F(ContactEditor, ValuesTheFieldsCannotHoldComeBackUnchanged)
{
    // At 150 characters the surname exceeds the 100 that the field shows. The birthday in another
    // notation and the sex 'Q' likewise have no proper place in their fields.
    const std::string surname(150, 'r');
    addContact(db, {.id = 5, .nome = "Rossi", .ragSoc = surname});
    db.exec("UPDATE Contatti SET Compleanno = '19800314', Anniversario = '2001-05-06', Sesso = 'Q', "
            "MostraComeTipo = 0 WHERE ID = 5");
    id = 5;
    TFrmEdContatto editor(1, nullptr, 0, 0, id, ' ', conn.get());
    editor.show();
    EXPECT_EQ(editor.edRagSoc->text().size(), 100);
    EXPECT_FALSE(editor.cbCompleanno->isChecked());
    // The anniversary is in the notation the editor reads, in contrast to the birthday, whose box
    // stays unticked.
    EXPECT_TRUE(editor.cbAnniversario->isChecked());
    EXPECT_EQ(editor.edAnniversario->date(), QDate(2001, 5, 6));
    EXPECT_EQ(editor.edSesso->ItemIndex(), 2);
    // An unrelated change makes the save a real one. Fields the user did not touch must then be
    // written back with their stored values and not with what the widgets could show.
    fill(editor.edAlias, QStringLiteral("R"));
    editor.btOK->click();
    ASSERT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(field(5, "RagSoc"), surname);
    EXPECT_EQ(field(5, "CONCAT(Compleanno, '|', Anniversario, '|', Sesso, '|', Alias)"), "19800314|2001-05-06|Q|R");
}

TEST_F(ContactEditor, AFailedSaveKeepsTheOldRowsAndTheDialogOpen)
{
    addContact(db, {.id = 5, .nome = "Verdi"});
    addRecapito(db, 5, ' ', 0, "06 1", '1');
    // The trigger fails for this one address, so the error strikes in the middle of the save, not
    // before it.
    db.exec("CREATE TRIGGER guasto BEFORE INSERT ON Recapiti FOR EACH ROW "
            "IF NEW.Recapito = 'guasto@x.it' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'guasto'; END IF");
    id = 5;
    TFrmEdContatto editor(1, nullptr, 0, 0, id, ' ', conn.get());
    editor.show();
    addThroughDialog(editor, ListaRecapiti::EMails, QStringLiteral("guasto@x.it"));
    fill(editor.edNome, QStringLiteral("Verdi Nuovo"));
    editor.btOK->click();
    EXPECT_NE(editor.result(), QDialog::Accepted);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_NE(boxes.lastText().find("guasto"), std::string::npos);
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    // The new name and the replaced addresses are both undone, so the save takes effect as a whole
    // or not at all. The editor stays open with the user's input.
    EXPECT_EQ(field(5, "Nome"), "Verdi");
    EXPECT_EQ(storedRecapiti(db, 5), (std::vector<std::string>{" |0|06 1|1"}));
    EXPECT_EQ(id, 5);
}

TEST_F(ContactEditor, CancellingAChangeAsksFirst)
{
    TFrmEdContatto editor(0, nullptr, 0, 1, id, ' ', conn.get());
    editor.show();
    // An untouched editor closes without a question.
    editor.btAnnulla->click();
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_FALSE(editor.isVisible());

    TFrmEdContatto changed(0, nullptr, 0, 1, id, ' ', conn.get());
    changed.show();
    fill(changed.edRagSoc, QStringLiteral("Neri"));
    // The answers are used in order: the first cancel is answered with no and keeps the window,
    // the second with yes and closes it.
    boxes.answer({MsgBoxAnswer::IDNO, MsgBoxAnswer::IDYES});
    changed.btAnnulla->click();
    EXPECT_EQ(boxes.lastText(), "Annullare le modifiche?");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::YesNo);
    EXPECT_TRUE(changed.isVisible());
    changed.btAnnulla->click();
    EXPECT_FALSE(changed.isVisible());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Contatti"), "0");
}

TEST_F(ContactEditor, RefusalsBeforeAnythingIsWritten)
{
    TFrmEdContatto noName(0, nullptr, 0, 1, id, ' ', conn.get());
    noName.show();
    // The test leaves the first page before pressing OK, so being back on it shows that the
    // refusal turned to the page with the missing name.
    noName.pcContatto->setCurrentIndex(3);
    noName.btOK->click();
    EXPECT_EQ(boxes.lastText(), "Il nome è un campo obbligatorio.");
    EXPECT_EQ(noName.pcContatto->currentIndex(), 0);

    TFrmEdContatto foreign(0, nullptr, 0, 1, id, ' ', conn.get());
    foreign.show();
    fill(foreign.edRagSoc, QStringLiteral("Neri"));
    // The omega is a character the editor refuses. The town is on page 1, which must come to the
    // front.
    fill(foreign.edLocalita, QStringLiteral("Ωmega"));
    foreign.btOK->click();
    EXPECT_NE(boxes.lastText().find("contiene caratteri non consentiti"), std::string::npos);
    EXPECT_EQ(foreign.pcContatto->currentIndex(), 1);

    // Book 0 is no valid book. The save is refused with an internal error text rather than storing
    // a contact that belongs nowhere.
    TFrmEdContatto noBook(0, nullptr, 0, 0, id, ' ', conn.get());
    noBook.show();
    fill(noBook.edRagSoc, QStringLiteral("Neri"));
    noBook.btOK->click();
    EXPECT_EQ(boxes.lastText(), "Errore in FormEdContatto: IDRubrica = 0");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Contatti"), "0");
    EXPECT_EQ(id, -1);
}

TEST_F(ContactEditor, APersonBecomesACompanyOnlyWithoutPersonData)
{
    addContact(db, {.id = 5, .nome = "Neri"});
    // A sex counts as data of a person, which a company cannot hold, so it stands in the way of
    // the change.
    db.exec("UPDATE Contatti SET Sesso = 'M' WHERE ID = 5");
    id = 5;
    TFrmEdContatto editor(1, nullptr, 0, 0, id, ' ', conn.get());
    editor.show();
    editor.pcContatto->setCurrentIndex(0);
    editor.edTipoContatto->Button(1)->click();
    EXPECT_NE(boxes.lastText().find("Impossibile modificare il tipo di contatto"), std::string::npos);
    EXPECT_EQ(editor.TipoContatto(), ' ');
    // The radio button was already moved by the click and has to go back to the person entry.
    EXPECT_EQ(editor.edTipoContatto->ItemIndex(), 0);

    // The third entry is the neutral one, stored as N. With it chosen no person data is left and
    // the same click succeeds.
    editor.edSesso->Button(2)->click();
    editor.edTipoContatto->Button(1)->click();
    EXPECT_EQ(editor.TipoContatto(), 'X');
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Società o ente: modifica"));
    EXPECT_FALSE(editor.pcContatto->isTabVisible(2));
    editor.btOK->click();
    EXPECT_EQ(field(5, "CONCAT(TipoContatto, '|', Sesso)"), "X|N");
}

TEST_F(ContactEditor, TheProvinceListWritesItsCode)
{
    TFrmEdContatto editor(0, nullptr, 0, 1, id, ' ', conn.get());
    editor.show();
    editor.pcContatto->setCurrentIndex(1);
    editor.edProvincia->setText(QStringLiteral("MI"));
    editor.edProvincia->setFocus();
    // F4 in the code field opens the list, placed on the province whose code is in the field: MI
    // gives Milano.
    QTest::keyClick(editor.edProvincia, Qt::Key_F4);
    EXPECT_EQ(editor.cbProvincia->currentText(), QStringLiteral("Milano (MI)"));
    editor.cbProvincia->hidePopup();
    const int roma = editor.cbProvincia->findText(QStringLiteral("Roma (RM)"));
    ASSERT_GE(roma, 0);
    // The signal is emitted by hand because activated stands for a choice by the user; setting the
    // index from code would not send it.
    emit editor.cbProvincia->activated(roma);
    EXPECT_EQ(editor.edProvincia->text(), QStringLiteral("RM"));
    // The company's list shows the bare name at the same index, so both lists are in the same
    // order.
    EXPECT_EQ(editor.cbProvinciaSoc->itemText(roma), QStringLiteral("Roma"));
}

// The closed list shows the province of the stored code, never the first one of the list.
TEST_F(ContactEditor, TheClosedProvinceListShowsTheFieldsProvince)
{
    addContact(db, {.id = 30, .nome = "Esposito Gennaro", .provincia = "NA"});
    addContact(db, {.id = 31, .nome = "Senza Provincia"});
    for (const auto& [contact, shown] : std::vector<std::pair<int, QString>>{{30, QStringLiteral("Napoli (NA)")},
                                                                              {31, QString()}}) {
        SCOPED_TRACE(contact);
        // The editor takes the ID by reference, so the constant of the loop needs a copy that can
        // be changed.
        std::int32_t edited = contact;
        TFrmEdContatto editor(1, nullptr, 0, 1, edited, ' ', conn.get());
        editor.show();
        editor.pcContatto->setCurrentIndex(1);
        EXPECT_EQ(editor.cbProvincia->currentText(), shown);
        fill(editor.edProvincia, QStringLiteral("TO"));
        EXPECT_EQ(editor.cbProvincia->currentText(), QStringLiteral("Torino (TO)"));
        // An unknown code must clear the list, as a province left over from the previous code
        // would contradict the field.
        fill(editor.edProvincia, QStringLiteral("XX"));
        EXPECT_EQ(editor.cbProvincia->currentIndex(), -1);
    }
}

TEST_F(ContactEditor, BothLayoutsPassTheWindowCheck)
{
    TFrmEdContatto person(0, nullptr, 0, 1, id, ' ', conn.get());
    person.show();
    EXPECT_TRUE(passesWindowCheck(person, {.firstFocus = QStringLiteral("edRagSoc")}));
    addContact(db, {.id = 5, .nome = "Neri"});
    std::int32_t edited = 5;
    TFrmEdContatto edit(1, nullptr, 0, 0, edited, ' ', conn.get());
    // Ticked before the window is shown, so the check covers the layout with the birthday in use.
    edit.cbCompleanno->setChecked(true);
    edit.show();
    EXPECT_TRUE(passesWindowCheck(edit, {.firstFocus = QStringLiteral("edRagSoc")}));
    TFrmEdContatto company(0, nullptr, 0, 1, id, 'X', conn.get());
    company.show();
    EXPECT_TRUE(passesWindowCheck(company, {.firstFocus = QStringLiteral("edRagSoc")}));
}

// --- One delivery address ---------------------------------------------------------------------------

TEST_F(ContactEditor, AnAddressCannotBeEmpty)
{
    TRecapito r;
    r.Tipo = 5;
    // The dialog works on r by reference and changes it when OK succeeds. The last argument 5
    // opens the e-mail form, where the kind cannot be changed.
    TFrmEdRecapito dialog(0, nullptr, r, 5);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Indirizzi e-mail: inserimento"));
    EXPECT_FALSE(dialog.edTipo->isEnabled());
    EXPECT_TRUE(passesWindowCheck(dialog));
    // Blanks alone count as empty, and the blanks around the valid address further down are cut
    // off before it is stored.
    fill(dialog.edRecapito, QStringLiteral("   "));
    dialog.btOK->click();
    EXPECT_EQ(boxes.lastText(), "Il recapito è un campo obbligatorio.");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    fill(dialog.edRecapito, QStringLiteral(" a@b.it "));
    dialog.edNote->setPlainText(QStringLiteral("ufficio"));
    dialog.edAutomatico->setChecked(true);
    dialog.btOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(r.Recapito, "a@b.it");
    EXPECT_EQ(r.Note, "ufficio");
    EXPECT_TRUE(r.Automatico);
}

// A fax or mobile number typed with letters: stored as it is, it would go out as its digits alone
// (and become the contact's default), a number the user never typed. Other phones keep any text.
struct TypedPhoneCase {
    const char* name;
    int kindItem;        // 0 office, 1 fax, 2 mobile
    const char* typed;
    const char* stored;  // the stored row "side|kind|address|default", nullptr when refused
    const char* box;     // the refusal, "" when stored
};

// Joins the editor's fixture with the table of typed numbers, so each number runs on fresh data.
class ContactEditorTypedPhone : public ContactEditor, public ::testing::WithParamInterface<TypedPhoneCase> {};

TEST_P(ContactEditorTypedPhone, IsStoredAsTypedOrRefusedWithABox)
{
    const TypedPhoneCase& c = GetParam();
    TFrmEdContatto editor(0, nullptr, 0, 1, id, ' ', conn.get());
    editor.show();
    fill(editor.edRagSoc, QStringLiteral("Bruni"));
    whenModal<TFrmEdRecapito>([this, &c](TFrmEdRecapito& d) {
        d.edTipo->setCurrentIndex(c.kindItem);
        fill(d.edRecapito, QString::fromUtf8(c.typed));
        d.btOK->click();
        // A refused number leaves the address dialog open with the focus on the field. The test
        // must close it itself, or the click that opened it would not return.
        if (!c.stored) {
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.focusWidget(), d.edRecapito);
            // Given before the cancel click, because cancelling a changed address asks for
            // confirmation first.
            boxes.answer(MsgBoxAnswer::IDYES);
            d.btAnnulla->click();
        }
    });
    editor.ButtonNuovo(ListaRecapiti::Telefoni)->click();
    // The contact itself is saved in either case. After a refusal it simply has no phone.
    editor.btOK->click();
    ASSERT_EQ(editor.result(), QDialog::Accepted) << ::testing::PrintToString(boxes.textsUtf8());

    if (c.stored) {
        EXPECT_TRUE(boxes.textsUtf8().empty()) << ::testing::PrintToString(boxes.textsUtf8());
        EXPECT_EQ(storedRecapiti(db, id), std::vector<std::string>{c.stored});
    } else {
        // Exactly two boxes in this order: the refusal, then the question raised by the cancel.
        EXPECT_EQ(boxes.textsUtf8(), (std::vector<std::string>{c.box, "Annullare le modifiche?"}));
        EXPECT_EQ(boxes.shown().at(0).flags, MsgBoxFlags::Error);
        EXPECT_TRUE(storedRecapiti(db, id).empty());
    }
}

// The fax list with a good first and a bad second number is refused as a whole and quoted in full.
// Blanks, a plus sign and a slash are accepted and stored as typed. The office number may contain
// letters because its kind is not checked.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ContactEditorTypedPhone,
    ::testing::Values(
        TypedPhoneCase{"fax_letters_inside", 1, "02 ABC 1234", nullptr, "Numero di fax non corretto: \"02 ABC 1234\"."},
        TypedPhoneCase{"fax_second_number_with_letters", 1, "06 123456; 06 12 ABC", nullptr,
                       "Numero di fax non corretto: \"06 123456; 06 12 ABC\"."},
        TypedPhoneCase{"mobile_letters_inside", 2, "333 ABC 12", nullptr,
                       "Numero di cellulare non corretto: \"333 ABC 12\"."},
        TypedPhoneCase{"fax_with_blanks", 1, "06 123456", " |1|06 123456|1", ""},
        TypedPhoneCase{"fax_international", 1, "+39 06 123456", " |1|+39 06 123456|1", ""},
        TypedPhoneCase{"fax_with_slash", 1, "06/123456", " |1|06/123456|1", ""},
        TypedPhoneCase{"mobile_international", 2, "+39 333 1234567", " |2|+39 333 1234567|1", ""},
        TypedPhoneCase{"office_phone_keeps_its_text", 0, "800 FIORI", " |0|800 FIORI|1", ""}),
    caseName);

TEST_F(ContactEditor, TheAutomaticBoxIsHiddenForAWebSiteAndFixedForADefault)
{
    TRecapito web;
    web.Tipo = 6;
    web.Recapito = "www.x.it";
    TFrmEdRecapito webDialog(1, nullptr, web, 6);
    webDialog.show();
    EXPECT_TRUE(webDialog.edAutomatico->isHidden());
    EXPECT_EQ(webDialog.edRecapito->text(), QStringLiteral("www.x.it"));

    TRecapito fax;
    fax.Tipo = 1;
    fax.Recapito = "06 1";
    fax.Predefinito = true;
    // The last argument 0 opens the phone form, which offers five kinds, whereas 6 above fixed the
    // web site.
    TFrmEdRecapito faxDialog(1, nullptr, fax, 0);
    faxDialog.show();
    EXPECT_TRUE(faxDialog.edAutomatico->isChecked());
    EXPECT_FALSE(faxDialog.edAutomatico->isEnabled());
    EXPECT_EQ(faxDialog.edTipo->count(), 5);
    EXPECT_TRUE(passesWindowCheck(faxDialog));
    // A change is needed here, as the question is asked only when something would be lost.
    fill(faxDialog.edRecapito, QStringLiteral("06 2"));
    boxes.answer(MsgBoxAnswer::IDNO);
    faxDialog.btAnnulla->click();
    EXPECT_EQ(boxes.lastText(), "Annullare le modifiche?");
    EXPECT_TRUE(faxDialog.isVisible());
}

// --- Company picker ---------------------------------------------------------------------------------

TEST_F(ContactEditor, TheCompanyPickerShowsOnlyTheBooksCompanies)
{
    // Four contacts, of which two qualify: 12 is a person and 13 is a company of the other book.
    addContact(db, {.id = 10, .kind = 'X', .nome = "Acme"});
    addContact(db, {.id = 11, .kind = 'X', .nome = "Beta"});
    addContact(db, {.id = 12, .nome = "Bianchi"});
    addContact(db, {.id = 13, .book = 2, .kind = 'X', .nome = "Altrove"});
    AnsiString name;
    // The company passed in is preselected. Beta sorts after Acme, so row 2 is current, and
    // confirming without a choice gives 11 back along with its name.
    std::int32_t company = 11;
    TFrmScegliSocieta dialog(1, nullptr, name, company, conn.get());
    dialog.show();
    EXPECT_EQ(dialog.lbRubrica->text(), QStringLiteral("Società della rubrica \"Clienti\""));
    ASSERT_EQ(dialog.grContatti->RecordCount(), 2);
    EXPECT_EQ(dialog.grContatti->Row(), 2);
    EXPECT_TRUE(passesWindowCheck(dialog, {.defaultButton = QStringLiteral("btConferma")}));
    dialog.grContatti->setFocus();
    dialog.btConferma->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(company, 11);
    EXPECT_EQ(name, "Beta");
}

TEST_F(ContactEditor, CercaLinksThePersonToTheChosenCompany)
{
    addContact(db, {.id = 10, .kind = 'X', .nome = "Acme"});
    TFrmEdContatto editor(0, nullptr, 0, 1, id, ' ', conn.get());
    editor.show();
    fill(editor.edRagSoc, QStringLiteral("Neri"));
    editor.pcContatto->setCurrentIndex(2);
    // Confirming at once takes the current row, which is the sole company of the book.
    whenModal<TFrmScegliSocieta>([](TFrmScegliSocieta& d) { d.btConferma->click(); });
    editor.btCercaSocieta->click();
    EXPECT_EQ(editor.edNomeSocieta->text(), QStringLiteral("Acme"));
    editor.btOK->click();
    // The ID and the name are both stored, so the name is still there if the company is deleted
    // later.
    EXPECT_EQ(field(id, "CONCAT(IDSocieta, '|', NomeSocieta)"), "10|Acme");
}

// --- The registry -----------------------------------------------------------------------------------

TEST_F(ContactEditor, TheRegisteredEditorOpensANewPersonWithTheGivenAddress)
{
    // The service call has no connection argument and uses the shared one, so that has to be
    // connected before the request.
    SharedMySQLClientSlot() = orv::test::connectClient(db);
    orv::services::TContactEditRequest request;
    request.BookID = 1;
    request.GroupID = 0;
    request.ParentLabel = "Contatto della rubrica \"Clienti\"";
    // An own-side e-mail, kind 5, marked as default; the editor must open with it listed and
    // ticked.
    request.Recapiti.push_back({' ', 5, true, "mittente@x.it"});
    whenModal<TFrmEdContatto>([](TFrmEdContatto& d) {
        EXPECT_EQ(d.lbParent->text(), QStringLiteral("Contatto della rubrica \"Clienti\""));
        EXPECT_EQ(d.ListBoxEmails->count(), 1);
        EXPECT_EQ(d.ListBoxEmails->item(0)->checkState(), Qt::Checked);
        fill(d.edRagSoc, QStringLiteral("Mittente"));
        d.btOK->click();
    });
    std::int32_t contact = 0;
    EXPECT_TRUE(contactEditorService().EditContatto(request, contact, nullptr));
    // The shared connection is not part of the fixture, so the test closes it itself before the
    // database goes away.
    DisconnectDatabase(SharedMySQLClientSlot());
    // It started at 0, so a positive value shows that the ID of the new contact was handed back.
    EXPECT_GT(contact, 0);
    EXPECT_EQ(storedRecapiti(db, contact), (std::vector<std::string>{" |5|mittente@x.it|1"}));
}

} // namespace
