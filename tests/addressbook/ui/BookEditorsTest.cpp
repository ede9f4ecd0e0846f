/*
 * Drives the address book dialogs with typed text, clicks and keys, then checks the dialog result,
 * the database rows and the message boxes. BookDialogs gives the tests a database with one book,
 * an administrator as current user and a recorder for the boxes; the fixtures derived from it add
 * the rows their dialogs need. Dialogs hand their choice back through a variable passed by
 * reference or through public fields, which the tests read after confirming. Several tests change
 * the database while a dialog is open, to check what it does with rows that are gone.
 */
#include "CaseName.h"
#include "FormAddContattiToLista.h"
#include "ListaFiller.h"
#include "FormAddGruppiToLista.h"
#include "FormDlFiltraExtRub.h"
#include "FormDlScegliRubrica.h"
#include "FormDlSpostaContatto.h"
#include "FormEdGruppo.h"
#include "FormEdListaDistr.h"
#include "FormEdRubrica.h"
#include "FormScegliRecapitoContatto.h"

#include "AddressBookOffice.h"
#include "BXRadioGroup.h"
#include "BXVLStringGrid.h"
#include "ContattiCerca.h"
#include "CurrentUser.h"
#include "DataLayerFixture.h"
#include "ExtBookDouble.h"
#include "FolderTreeView.h"
#include "LocalSettings.h"
#include "MessageBoxRecorder.h"
#include "TempHome.h"
#include "WindowCheck.h"
#include "WindowDriving.h"
#include "qt/TextQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <string>

namespace {

using namespace orv::test;

using orv::test::caseName;

class BookDialogs : public DataLayer {
protected:
    void SetUp() override
    {
        DataLayer::SetUp();
        // The temporary home is a member, so it is already in place when the settings file name is
        // worked out here.
        InitIniFileName();
        // The current user is global and outlives the test, so the old values are kept before they
        // are overwritten.
        m_admin = CurrUserIsAdmin;
        m_user = CurrUserID;
        CurrUserIsAdmin = true;
        CurrUserID = "1";
        addBook(db, 1, "Clienti");
    }
    // Runs even when an assertion ends the test early, so a changed user does not reach the next
    // test.
    void TearDown() override
    {
        CurrUserIsAdmin = m_admin;
        CurrUserID = m_user;
    }


    TempHome home;
    // Holds the count and last text of the boxes shown, which tells a silent refusal from one that
    // is explained.
    MessageBoxRecorder boxes;

private:
    bool m_admin = false;
    AnsiString m_user;
};

// --- The three name editors -------------------------------------------------------------------------

struct EditorCase {
    const char* name;
    TRigaRubrica kind;
    // Read directly by the tests, so that a result is checked against the stored row and not
    // against what the dialog shows.
    const char* table;
    // Start of the window title; the word for the mode, inserimento or modifica, follows it.
    const char* caption;
};
class NameEditor : public BookDialogs, public ::testing::WithParamInterface<EditorCase> {
protected:
    // Builds the editor for the kind under test. The editor writes its result into id, so the
    // caller's variable must live as long as the editor. A book has no parent, hence the book
    // argument goes unused for that kind.
    std::unique_ptr<TFrmEdNomeRubrica> open(TFrmEdNomeRubrica::TEditMode mode, std::int32_t book, std::int32_t& id)
    {
        switch (GetParam().kind) {
        case TRigaRubrica::Rubrica: return std::make_unique<TFrmEdRubrica>(mode, nullptr, id, conn.get());
        case TRigaRubrica::Gruppo: return std::make_unique<TFrmEdGruppo>(mode, nullptr, book, id, conn.get());
        case TRigaRubrica::Lista: return std::make_unique<TFrmEdListaDistr>(mode, nullptr, book, id, conn.get());
        }
        return nullptr;
    }
    // MAX yields one row even when no record matches, and IFNULL turns its null into an empty
    // text, so a missing ID reads as "" here.
    std::string name(int id)
    {
        return db.scalar(std::string("SELECT IFNULL(MAX(Nome), '') FROM ") + GetParam().table +
                         " WHERE ID = " + std::to_string(id));
    }
    void confirm(TFrmEdNomeRubrica& editor, const QString& text)
    {
        fill(editor.edNome, text);
        QTest::mouseClick(editor.btConferma, Qt::LeftButton);
    }
};

TEST_P(NameEditor, InsertsWithTheCounterAndRenames)
{
    const EditorCase& c = GetParam();
    // With all three counters at 5 the new row must get 6, whichever table the case writes to.
    db.exec("UPDATE Sistema SET LastID_Rubriche = 5, LastID_Gruppi = 5, LastID_Liste = 5");
    std::int32_t id = 0;
    auto editor = open(TFrmEdNomeRubrica::TEditMode::Insert, 1, id);
    EXPECT_EQ(editor->windowTitle(), QString::fromUtf8(c.caption) + QStringLiteral(" inserimento"));
    editor->lbParent->setText(QStringLiteral("Clienti"));
    EXPECT_TRUE(passesWindowCheck(*editor, {.defaultButton = QStringLiteral("btConferma")}));
    editor->show();
    // Blanks at the ends are cut while the double space inside stays, so the stored name is "Amici
    // di   Perù".
    confirm(*editor, QStringLiteral("  Amici  di   Perù "));
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(id, 6);
    // The column holds Windows-1252 bytes, so the name is converted before it is compared with the
    // accented text.
    EXPECT_EQ(orv::text::fromWin1252(name(6)), QStringLiteral("Amici  di   Perù"));

    // Edit mode finds the row by the id the insert gave back, and must leave that id as it is.
    auto rename = open(TFrmEdNomeRubrica::TEditMode::Edit, 1, id);
    EXPECT_EQ(rename->windowTitle(), QString::fromUtf8(c.caption) + QStringLiteral(" modifica"));
    EXPECT_EQ(rename->edNome->text(), QStringLiteral("Amici  di   Perù"));
    rename->show();
    confirm(*rename, QStringLiteral("Colleghi"));
    EXPECT_EQ(rename->result(), QDialog::Accepted);
    EXPECT_EQ(id, 6);
    EXPECT_EQ(name(6), "Colleghi");
    EXPECT_EQ(boxes.count(), 0u);
}

// The missing row is noticed while the editor is being built: the message is there and id is -1
// before exec is called. exec must then return at once, as nobody is there to close the window.
TEST_P(NameEditor, ARowDeletedMeanwhileGivesMinusOne)
{
    std::int32_t id = 77;
    auto editor = open(TFrmEdNomeRubrica::TEditMode::Edit, 1, id);
    EXPECT_EQ(boxes.lastText(), RigaRubricaInfo(GetParam().kind).Eliminata);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(editor->exec(), QDialog::Rejected);
}

TEST_P(NameEditor, RefusesAnEmptyOrForeignName)
{
    // Counted beforehand because the table of books already has the row from the setup, while
    // groups and lists start empty.
    const std::string rows = db.scalar(std::string("SELECT COUNT(*) FROM ") + GetParam().table);
    std::int32_t id = 0;
    auto editor = open(TFrmEdNomeRubrica::TEditMode::Insert, 1, id);
    editor->show();
    // Nothing is left of this name once its blanks are cut, so it counts as missing.
    confirm(*editor, QStringLiteral("   "));
    EXPECT_EQ(boxes.lastText(), "Il nome è un campo obbligatorio.");
    EXPECT_EQ(editor->focusWidget(), editor->edNome);
    // The Chinese character does not exist in Windows-1252 and could not be stored. As with the
    // empty name, the editor stays open for a correction.
    confirm(*editor, QStringLiteral("Amici \u4e2d"));
    EXPECT_EQ(boxes.count(), 2u);
    EXPECT_NE(boxes.lastText().find("contiene caratteri non consentiti"), std::string::npos);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(db.scalar(std::string("SELECT COUNT(*) FROM ") + GetParam().table), rows);
}

TEST_P(NameEditor, AFailedWriteIsShownAndCancels)
{
    std::int32_t id = 0;
    auto editor = open(TFrmEdNomeRubrica::TEditMode::Insert, 1, id);
    editor->show();
    // Dropped only after the editor is open, so that it is the write that fails and not the
    // opening. Unlike a refused name, this closes the editor.
    db.exec(std::string("DROP TABLE ") + GetParam().table);
    confirm(*editor, QStringLiteral("Amici"));
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(editor->result(), QDialog::Rejected);
    EXPECT_FALSE(editor->isVisible());
}

// A suite of its own, so that it can run for groups and lists without the book editor, which has
// no parent to miss.
class EditorInABook : public NameEditor {};

TEST_P(EditorInABook, AGroupOrListWithoutBookIsRefused)
{
    const EditorCase& c = GetParam();
    std::int32_t id = 0;
    // Book 0 stands for no book. The name itself is valid, so the refusal can only come from the
    // missing book, and it closes the editor because no other name would help.
    auto editor = open(TFrmEdNomeRubrica::TEditMode::Insert, 0, id);
    editor->show();
    confirm(*editor, QStringLiteral("Amici"));
    EXPECT_EQ(boxes.lastText(), RigaRubricaInfo(c.kind).SenzaRubrica);
    EXPECT_EQ(editor->result(), QDialog::Rejected);
    EXPECT_EQ(db.scalar(std::string("SELECT COUNT(*) FROM ") + c.table), "0");
}

const EditorCase bookEditor{"book", TRigaRubrica::Rubrica, "Rubriche", "Rubrica:"};
const EditorCase groupEditor{"group", TRigaRubrica::Gruppo, "Gruppi", "Gruppo:"};
const EditorCase listEditor{"list", TRigaRubrica::Lista, "ListeDistr", "Lista di distribuzione:"};
INSTANTIATE_TEST_SUITE_P(Kinds, NameEditor, ::testing::Values(bookEditor, groupEditor, listEditor), caseName);
INSTANTIATE_TEST_SUITE_P(Kinds, EditorInABook, ::testing::Values(groupEditor, listEditor), caseName);

// --- The list fillers ------------------------------------------------------------------------------

class ListFillers : public BookDialogs {
protected:
    // Contact 12 is a member of list 7 from the start, which lets the tests see whether adding it
    // again makes a second row. Contact 20 is in the other book and must not be offered.
    void SetUp() override
    {
        BookDialogs::SetUp();
        addBook(db, 2, "Fornitori");
        addContact(db, {.id = 11, .nome = "Bianchi Mario", .ragSoc = "Bianchi"});
        addContact(db, {.id = 12, .nome = "Neri Anna", .ragSoc = "Neri"});
        addContact(db, {.id = 13, .nome = "Verdi Luca", .ragSoc = "Verdi"});
        addContact(db, {.id = 20, .book = 2, .nome = "Altro Libro"});
        db.exec("INSERT INTO ListeDistr (ID, IDRubrica, Nome) VALUES (7, 1, 'Auguri');"
                "INSERT INTO ListeDistrEle (IDLista, TipoEle, IDEle) VALUES (7, 'C', 12)");
    }
};

TEST_F(ListFillers, MarkedContactsAreAddedOnceEach)
{
    TFrmAddContattiToLista filler(1, nullptr, 7, conn.get());
    filler.lbRubrica->setText(QStringLiteral("Clienti"));
    EXPECT_TRUE(passesWindowCheck(filler, {.firstFocus = QStringLiteral("edCerca"),
                                           .defaultButton = QStringLiteral("btConferma")}));
    filler.show();
    ASSERT_EQ(filler.grContatti->RecordCount(), 3);   // only the book's contacts
    // Rows count from 1 and are sorted by name, so rows 1 and 2 are contacts 11 and 12. The second
    // is in the list already and must be there once afterwards.
    filler.grContatti->ToggleRowSelection(1);
    filler.grContatti->ToggleRowSelection(2);
    QTest::mouseClick(filler.btConferma, Qt::LeftButton);
    EXPECT_EQ(filler.result(), QDialog::Accepted);
    EXPECT_EQ(listMembers(db, 7), "C11,C12");
}

TEST_F(ListFillers, WithoutMarksTheCurrentRowIsAdded)
{
    TFrmAddContattiToLista filler(1, nullptr, 7, conn.get());
    filler.show();
    // The search leaves Verdi Luca (13) as the only row, which makes it the current one.
    fill(filler.Cerca->edCerca, QStringLiteral("verdi"));
    QTest::keyClick(filler.Cerca->edCerca, Qt::Key_Return);
    EXPECT_TRUE(filler.isVisible());   // Enter in the field searches
    ASSERT_EQ(filler.grContatti->RecordCount(), 1);
    // Down leads from the search field into the grid, where Enter confirms instead of searching.
    // No row is marked, so the current row is what gets added.
    QTest::keyClick(filler.Cerca->edCerca, Qt::Key_Down);
    EXPECT_EQ(filler.focusWidget(), filler.grContatti);
    QTest::keyClick(filler.grContatti, Qt::Key_Return);
    EXPECT_EQ(filler.result(), QDialog::Accepted);
    EXPECT_EQ(listMembers(db, 7), "C12,C13");
}

// The list went while the filler was open: told, nothing written, and the book is read again.
TEST_F(ListFillers, AListDeletedMeanwhileTakesNothing)
{
    TFrmAddContattiToLista filler(1, nullptr, 7, conn.get());
    filler.show();
    filler.grContatti->ToggleRowSelection(1);
    // The filler has already loaded its contacts, so it can learn of the deletion only when it
    // confirms.
    db.exec("DELETE FROM ListeDistrEle WHERE IDLista = 7; DELETE FROM ListeDistr WHERE ID = 7");
    QTest::mouseClick(filler.btConferma, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Lista di distribuzione eliminata da un altro utente.");
    // A result apart from Rejected lets the caller tell a vanished row from a plain cancel.
    EXPECT_EQ(filler.result(), RisultatoRigaEliminata);
    // A member written now would belong to a list that does not exist.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ListeDistrEle"), "0");
}

TEST_F(ListFillers, AListIdBelowOneIsRefused)
{
    TFrmAddContattiToLista filler(1, nullptr, 0, conn.get());
    filler.show();
    QTest::mouseClick(filler.btConferma, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "IDLista non valido: impossibile eseguire l'operazione richiesta.");
    EXPECT_EQ(filler.result(), QDialog::Rejected);
    // The one row is the member from the setup.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM ListeDistrEle"), "1");
}

TEST_F(ListFillers, GroupsByNameAVanishedOneShowsEliminato)
{
    // Zeta has the lower ID, so sorting by ID would show; the group of book 2 must stay out.
    addGroup(db, 31, 1, "Zeta");
    addGroup(db, 32, 1, "Alfa");
    addGroup(db, 33, 2, "Altro libro");
    TFrmAddGruppiToLista filler(1, nullptr, 7, conn.get());
    EXPECT_TRUE(passesWindowCheck(filler, {.firstFocus = QStringLiteral("grGruppi"),
                                           .defaultButton = QStringLiteral("btConferma")}));
    filler.show();
    ASSERT_EQ(filler.grGruppi->RecordCount(), 2);
    EXPECT_EQ(filler.grGruppi->Cells(1, 1), QStringLiteral("Alfa"));
    EXPECT_EQ(filler.grGruppi->Cells(1, 2), QStringLiteral("Zeta"));
    EXPECT_TRUE(filler.btConferma->isEnabled());

    db.exec("DELETE FROM Gruppi WHERE ID = 32");
    // Built after Alfa is gone, so its only row is Zeta (31), which is deleted next while the
    // window is open.
    TFrmAddGruppiToLista again(1, nullptr, 7, conn.get());
    again.show();
    db.exec("DELETE FROM Gruppi WHERE ID = 31");
    again.grGruppi->SetRecordCount(1, 1, false);   // rows are read again when shown
    EXPECT_EQ(again.grGruppi->Cells(1, 1), QStringLiteral("<ELIMINATO>"));

    // Group 31 went too: the first filler, which still shows it, adds nothing and says so.
    filler.grGruppi->ToggleRowSelection(2);
    QTest::mouseClick(filler.btConferma, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Gruppo eliminato da un altro utente.");
    EXPECT_EQ(filler.result(), RisultatoRigaEliminata);
    EXPECT_EQ(listMembers(db, 7), "C12");
}

// With no group to choose there is nothing to add, so the button is off instead of answering with
// a message.
TEST_F(ListFillers, ABookWithoutGroupsCannotConfirm)
{
    TFrmAddGruppiToLista filler(1, nullptr, 7, conn.get());
    filler.show();
    EXPECT_EQ(filler.grGruppi->RecordCount(), 0);
    EXPECT_FALSE(filler.btConferma->isEnabled());
}

// --- Move target and external filter ------------------------------------------------------------------

TEST_F(BookDialogs, MoveWithoutAChoiceAsksForOne)
{
    TFrmDlSpostaContatto move(nullptr);
    move.edSpostaIn->addItems({QStringLiteral("Clienti"), QStringLiteral("Fornitori")});
    // A combo box selects its first item when items are added to an empty one, so the choice has
    // to be taken away to test its absence.
    move.edSpostaIn->setCurrentIndex(-1);
    EXPECT_TRUE(passesWindowCheck(move, {.defaultButton = QStringLiteral("btConferma")}));
    move.show();
    QTest::mouseClick(move.btConferma, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Specificare uno degli elementi in elenco.");
    EXPECT_TRUE(move.isVisible());
    // The dialog stays open with the focus on the missing choice, so a selection and a second
    // click are enough to finish.
    EXPECT_EQ(move.focusWidget(), move.edSpostaIn);
    move.edSpostaIn->setCurrentIndex(1);
    QTest::mouseClick(move.btConferma, Qt::LeftButton);
    EXPECT_EQ(move.result(), QDialog::Accepted);
}

TEST_F(BookDialogs, ExternalFilterStartsComplete)
{
    TFrmDlFiltraExtRub filter(nullptr);
    filter.setWindowTitle(QStringLiteral("Filtra rubrica Fornitori"));
    EXPECT_TRUE(passesWindowCheck(filter, {.defaultButton = QStringLiteral("btConferma")}));
    // An option is selected from the start, so this dialog needs no message for a missing choice.
    EXPECT_EQ(filter.edTipoExtRub->ItemIndex(), 0);
    filter.show();
    filter.edTipoExtRub->Button(2)->click();
    // The key goes to the dialog and not to a field, so the default button answers it.
    QTest::keyClick(&filter, Qt::Key_Return);
    EXPECT_EQ(filter.result(), QDialog::Accepted);
    EXPECT_EQ(filter.edTipoExtRub->ItemIndex(), 2);
}

// --- One address of one contact ----------------------------------------------------------------------

class AddressPicker : public BookDialogs {
protected:
    // Person 11 works for company 10. The fax "06 999" is stored with the person but marked 'X' as
    // the company's, while "06 500" is stored with the company itself; a picker that mixes up the
    // two shows the wrong number.
    void SetUp() override
    {
        BookDialogs::SetUp();
        addContact(db, {.id = 10, .kind = 'X', .nome = "Rossi Srl"});
        addContact(db, {.id = 11, .nome = "Bianchi Mario", .societa = 10});
        addRecapito(db, 11, ' ', 1, "06 222", '1');
        addRecapito(db, 11, 'X', 1, "06 999", '3');
        addRecapito(db, 11, ' ', 5, "Mario@Bianchi.it", '1');
        addRecapito(db, 11, ' ', 5, "m.bianchi@posta.it", '2');
        addRecapito(db, 10, ' ', 1, "06 500", '1');
        addRecapito(db, 10, ' ', 2, "333 1", '3');
    }
    // Reads the titles from row 0 and skips column 0, so the lists compared begin with the first
    // data column.
    QStringList titles(const TBXVLStringGrid& grid)
    {
        QStringList out;
        for (int c = 1; c < grid.ColCount(); ++c)
            out << grid.Cells(c, 0);
        return out;
    }
};

TEST_F(AddressPicker, APersonWithCompanyFaxesShowsBothWithTheCompanyName)
{
    AnsiString chosen;
    // With -1 the addresses come from the database; the external book test passes 0 here instead.
    // The result goes into chosen.
    TFrmScegliRecapitoContatto picker(-1, nullptr, TipoRecapito::Fax, "Rossi Srl", 10, chosen, ' ', 11, nullptr,
                                      conn.get());
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Scegli numero fax del contatto"));
    EXPECT_TRUE(passesWindowCheck(picker, {.firstFocus = QStringLiteral("grEmail"),
                                           .defaultButton = QStringLiteral("btConferma")}));
    picker.show();
    // Appartenenza is an extra first column that the PickerByKind cases do not have, so
    // Predefinito is column 2 here and column 1 there.
    EXPECT_EQ(titles(*picker.grEmail), (QStringList{QStringLiteral("Appartenenza"), QStringLiteral("Predefinito"),
                                                    QStringLiteral("Fax"), QStringLiteral("Note")}));
    ASSERT_EQ(picker.grEmail->RecordCount(), 2);
    EXPECT_EQ(picker.grEmail->Cells(1, 1), QStringLiteral("Personale"));
    EXPECT_EQ(picker.grEmail->Cells(2, 1), QStringLiteral("      Sì"));
    // The second row is the fax marked 'X', labelled with the company name passed in by the
    // caller.
    EXPECT_EQ(picker.grEmail->Cells(1, 2), QStringLiteral("Rossi Srl"));
    // For a contact of the database there is no offer to add the note, and NotaNome stays empty.
    EXPECT_FALSE(picker.edAddNote->isVisibleTo(&picker));
    picker.grEmail->GoToRow(2, 1);
    QTest::mouseClick(picker.btConferma, Qt::LeftButton);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(chosen, "06 999");
    EXPECT_EQ(picker.NotaNome, "");
}

// A contact with the kind of address asked for. The header is the title of the address column,
// which changes with that kind, and rows is the number of addresses expected.
struct KindCase {
    const char* name;
    int kind;
    std::int32_t contact;
    char contactKind;
    const char* caption;
    const char* header;
    int rows;
};
class PickerByKind : public AddressPicker, public ::testing::WithParamInterface<KindCase> {};

TEST_P(PickerByKind, CaptionColumnsAndRows)
{
    const KindCase& c = GetParam();
    AnsiString chosen;
    TFrmScegliRecapitoContatto picker(-1, nullptr, c.kind, "", 0, chosen, c.contactKind, c.contact, nullptr,
                                      conn.get());
    picker.show();
    EXPECT_EQ(picker.windowTitle(), QString::fromUtf8(c.caption));
    EXPECT_EQ(titles(*picker.grEmail), (QStringList{QStringLiteral("Predefinito"), QString::fromUtf8(c.header),
                                                    QStringLiteral("Note")}));
    EXPECT_EQ(picker.grEmail->RecordCount(), c.rows);
    // An empty grid leaves nothing to confirm.
    EXPECT_EQ(picker.btConferma->isEnabled(), c.rows > 0);
}

// Company 10 has one fax and one mobile number, person 11 two e-mail addresses. The last case
// shows that the company's mobile number is not offered for the person, which gives 0 rows and a
// disabled button.
INSTANTIATE_TEST_SUITE_P(Kinds, PickerByKind, ::testing::Values(
    KindCase{"company_fax", TipoRecapito::Fax, 10, 'X', "Scegli numero fax del contatto", "Fax", 1},
    KindCase{"company_mobile", TipoRecapito::Cellulare, 10, 'X', "Scegli numero cell. del contatto", "Cellulare", 1},
    KindCase{"person_mail", TipoRecapito::EMail, 11, ' ', "Scegli indirizzo e-mail del contatto", "E-mail", 2},
    KindCase{"no_address", TipoRecapito::Cellulare, 11, ' ', "Scegli numero cell. del contatto", "Cellulare", 0}),
    caseName);

TEST_F(AddressPicker, TheCallersAddressIsPreselectedIgnoringCase)
{
    // The variable works both ways: it brings in the address to preselect and takes the choice
    // back.
    AnsiString chosen = "mario@bianchi.IT";
    TFrmScegliRecapitoContatto picker(-1, nullptr, TipoRecapito::EMail, "", 0, chosen, ' ', 11, nullptr, conn.get());
    // Emptied as soon as the picker is built, so the caller's old address is no longer there while
    // the window is open.
    EXPECT_EQ(chosen, "");
    picker.show();
    EXPECT_EQ(picker.grEmail->Cells(1, 2), QStringLiteral("Automatico"));
    EXPECT_EQ(picker.grEmail->Row(), 1);
    // Row 1 could also be where the grid starts by itself. This address is in row 2, so only a
    // real match can lead there.
    AnsiString second = "M.BIANCHI@posta.it";
    TFrmScegliRecapitoContatto other(-1, nullptr, TipoRecapito::EMail, "", 0, second, ' ', 11, nullptr, conn.get());
    other.show();
    EXPECT_EQ(other.grEmail->Row(), 2);
    QTest::keyClick(other.grEmail, Qt::Key_Return);   // Enter on a row confirms
    EXPECT_EQ(other.result(), QDialog::Accepted);
    EXPECT_EQ(second, "m.bianchi@posta.it");
}

TEST_F(AddressPicker, AnExternalBookGivesDefaultsFirstAndTheNoteCut)
{
    ExtBookDouble book;
    ExtBookDouble::Entry e;
    e.nome = "Neri Anna";
    e.societa = "Neri Spa";
    // The first number of each list counts as the default: "02 1" among the person's and "02 9"
    // among the company's are marked Sì, "02 2" is not.
    e.liste[ListaExtRub::Fax] = recapiti({"02 1", "02 2"});
    e.liste[ListaExtRub::Fax][1].Note = " Ufficio acquisti e fornitori Roma nord.";
    e.liste[ListaExtRub::FaxSoc] = recapiti({"02 9"});
    book.rows = {e};
    // Puts the double in place as the external book while scope lives, so it must be there before
    // the picker is built.
    ExtBookScope scope(&book);

    AnsiString chosen;
    TFrmScegliRecapitoContatto picker(0, nullptr, TipoRecapito::Fax, "", 0, chosen, ' ', 1, nullptr, conn.get());
    picker.show();
    // The person's two numbers come first and the company's follows. Its label is the company name
    // of the entry, as the caller passes an empty one.
    ASSERT_EQ(picker.grEmail->RecordCount(), 3);
    EXPECT_EQ(picker.grEmail->Cells(2, 1), QStringLiteral("      Sì"));
    EXPECT_EQ(picker.grEmail->Cells(2, 2), QString());
    EXPECT_EQ(picker.grEmail->Cells(1, 3), QStringLiteral("Neri Spa"));
    EXPECT_EQ(picker.grEmail->Cells(2, 3), QStringLiteral("      Sì"));
    ASSERT_TRUE(picker.edAddNote->isVisibleTo(&picker));
    // Asks for the note of the chosen row to be handed over in NotaNome.
    picker.edAddNote->setChecked(true);
    picker.grEmail->GoToRow(2, 1);
    QTest::mouseClick(picker.btConferma, Qt::LeftButton);
    EXPECT_EQ(chosen, "02 2");
    // The leading blank is gone and the text ends after a whole word, without "Roma nord.".
    EXPECT_EQ(picker.NotaNome, "Ufficio acquisti e fornitori");
}

// --- The book chooser --------------------------------------------------------------------------------

class BookChooser : public BookDialogs {
protected:
    // Books 1 and 2 have no rights rows and are open; book 3 is for user 5 and book 4 for user 6.
    // Group Zeta has the lower ID, so the order by name differs from the order by ID.
    void SetUp() override
    {
        BookDialogs::SetUp();
        addBook(db, 2, "Aperta");
        addBook(db, 3, "Riservata");
        addBook(db, 4, "Altrui");
        addBookRight(db, 3, 5);
        addBookRight(db, 4, 6);
        addGroup(db, 40, 3, "Zeta");
        addGroup(db, 41, 3, "Amici");
    }
    // Texts are trimmed, so blanks around a name in the tree do not matter to the tests.
    QStringList tops(const TFrmDlScegliRubrica& dialog)
    {
        QStringList out;
        for (int i = 0; i < dialog.TreeRubriche->topLevelItemCount(); ++i)
            out << dialog.TreeRubriche->topLevelItem(i)->text(0).trimmed();
        return out;
    }
};

TEST_F(BookChooser, TheAdministratorSeesEveryBook)
{
    TFrmDlScegliRubrica dialog(nullptr, conn.get());
    EXPECT_TRUE(passesWindowCheck(dialog, {.firstFocus = QStringLiteral("TreeRubriche"),
                                           .defaultButton = QStringLiteral("btConferma")}));
    EXPECT_EQ(tops(dialog), (QStringList{QStringLiteral("Altrui"), QStringLiteral("Aperta"),
                                         QStringLiteral("Clienti"), QStringLiteral("Riservata")}));
}

TEST_F(BookChooser, AUserSeesHisBooksAndTheOpenOnes)
{
    // The user must be set before the dialog is built, because the constructor already fills the
    // tree.
    CurrUserIsAdmin = false;
    CurrUserID = "5";
    TFrmDlScegliRubrica dialog(nullptr, conn.get());
    EXPECT_EQ(tops(dialog),
              (QStringList{QStringLiteral("Aperta"), QStringLiteral("Clienti"), QStringLiteral("Riservata")}));
    // Altrui is missing for user 5, which makes Riservata the third item; for the administrator it
    // is the fourth.
    QTreeWidgetItem* riservata = dialog.TreeRubriche->topLevelItem(2);
    EXPECT_TRUE(riservata->isExpanded());
    ASSERT_EQ(riservata->childCount(), 2);
    EXPECT_EQ(riservata->child(0)->text(0).trimmed(), QStringLiteral("Amici"));
}

TEST_F(BookChooser, AGroupGivesItsBookAndTheKindIsRead)
{
    TFrmDlScegliRubrica dialog(nullptr, conn.get());
    dialog.show();
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);   // no node yet: stays, silently
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(boxes.count(), 0u);

    // Riservata is the fourth book by name and Zeta the second of its groups, after Amici.
    QTreeWidgetItem* zeta = dialog.TreeRubriche->topLevelItem(3)->child(1);
    dialog.TreeRubriche->setCurrentItem(zeta);
    dialog.edTipoContatto->Button(1)->click();
    QTest::mouseClick(dialog.btConferma, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The book is taken from the parent of the chosen group, so both IDs are set. The second kind
    // button stands for 'X', a company.
    EXPECT_EQ(dialog.IDRubrica, 3);
    EXPECT_EQ(dialog.IDGruppo, 40);
    EXPECT_EQ(dialog.TipoContatto, 'X');
}

TEST_F(BookChooser, TheRegisteredPickerGivesABookAndAPerson)
{
    // The picker service is given no connection, so the test lends its own through the shared
    // slot.
    SharedMySQLClientSlot() = std::move(conn);
    // Arranged before the call, because ScegliRubrica returns only once the dialog is closed.
    whenModal<TFrmDlScegliRubrica>([](TFrmDlScegliRubrica& dialog) {
        dialog.TreeRubriche->setCurrentItem(dialog.TreeRubriche->topLevelItem(1));
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    const auto choice = BookPickerService().ScegliRubrica(nullptr);
    // Taken back before the assertion, which would leave the test at once on failure and the
    // connection in the slot.
    conn = std::move(SharedMySQLClientSlot());
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->IDRubrica, 2);
    // A book node gives group 0, and the kind left untouched is a blank, a person.
    EXPECT_EQ(choice->IDGruppo, 0);
    EXPECT_EQ(choice->TipoContatto, ' ');
}

} // namespace
