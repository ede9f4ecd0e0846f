/*
 * Checks the supplier list, the supplier editor and the dialog that asks for the data of a
 * delivery note or an invoice. They share the table SaldoriaFornitori: the list and editor change
 * it, and the input dialog offers its names in alphabetical order. The fixture starts with two
 * suppliers, whose ids are the reverse of their name order, so sorting by the wrong column shows
 * up. Editors opened from the list are modal, so a test registers what to do in them before it
 * presses the button.
 */
#include "AdminWindowsFixture.h"

#include "BXRadioGroup.h"
#include "BXVLStringGrid.h"
#include "FormDlInputDDT.h"
#include "FormEdSaldoriaFornitori.h"
#include "FormSaldoriaFornitori.h"
#include "IInputDDT.h"
#include "TextQt.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

using orv::test::fill;
using orv::test::whenModal;

// Starts each test with Verdi Srl as 10 and Bianchi Spa as 11. By name Bianchi comes first, by id
// Verdi does.
class Suppliers : public AdminWindows {
protected:
    Suppliers()
    {
        SaldoriaMode = true;
        db.exec("INSERT INTO SaldoriaFornitori (ID, Nome) VALUES (10, 'Verdi Srl'), (11, 'Bianchi Spa')");
    }

    // Sorting inside GROUP_CONCAT makes the result independent of the storage order. On an empty
    // table GROUP_CONCAT gives NULL, which IFNULL turns into the empty string the delete test
    // compares with.
    std::string names() { return db.scalar("SELECT IFNULL(GROUP_CONCAT(Nome ORDER BY Nome SEPARATOR '|'), '') FROM SaldoriaFornitori"); }
};

// The name is trimmed before it is stored, the id follows the highest one present (11, so 12), and
// the list places the new entry by name and selects it.
TEST_F(Suppliers, NewSupplierGetsTheIdOfTheDatabase)
{
    TFrmSaldoriaFornitori list(nullptr, conn.get());
    EXPECT_TRUE(orv::test::passesWindowCheck(list, {.firstFocus = QStringLiteral("grFornitori"),
                                                    .defaultButton = QStringLiteral("btEsci")}));
    list.show();
    EXPECT_EQ(list.grFornitori->Cells(1, 1), QStringLiteral("Bianchi Spa"));
    // Registered before the click, because the click does not return until the editor has closed.
    whenModal<TFrmEdSaldoriaFornitori>([](TFrmEdSaldoriaFornitori& editor) {
        EXPECT_EQ(editor.windowTitle(), QStringLiteral("Fornitori: inserimento"));
        EXPECT_TRUE(orv::test::passesWindowCheck(editor));
        fill(editor.edNome, QStringLiteral("  Rossi & Figli  "));
        QTest::mouseClick(editor.btOK, Qt::LeftButton);
    });
    QTest::mouseClick(list.btNuovo, Qt::LeftButton);
    EXPECT_EQ(names(), "Bianchi Spa|Rossi & Figli|Verdi Srl");
    EXPECT_EQ(db.scalar("SELECT ID FROM SaldoriaFornitori WHERE Nome = 'Rossi & Figli'"), "12");
    // Data rows count from 1: Bianchi Spa is 1, Rossi & Figli 2, Verdi Srl 3.
    EXPECT_EQ(list.grFornitori->Row(), 2);   // the new supplier is current
}

// One editor goes through each refusal in turn and stays open until a valid name is confirmed,
// which shows that a refused attempt does not spoil the next one.
TEST_F(Suppliers, EditorRefusesAnEmptyOrForeignName)
{
    std::int32_t id = 10;
    TFrmEdSaldoriaFornitori editor(nullptr, TFrmEdSaldoriaFornitori::TEditMode::Edit, id, conn.get());
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Fornitori: modifica"));
    EXPECT_EQ(editor.edNome->text(), QStringLiteral("Verdi Srl"));
    editor.show();
    // Spaces alone count as an empty name.
    fill(editor.edNome, QStringLiteral("   "));
    QTest::mouseClick(editor.btOK, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Il nome è un campo obbligatorio.");
    // U+4E2D has no place in the Windows-1252 code page, so this raises the second message box
    // instead of saving.
    fill(editor.edNome, QStringLiteral("Verdi \u4e2d"));
    QTest::mouseClick(editor.btOK, Qt::LeftButton);
    EXPECT_EQ(boxes.count(), 2u);
    EXPECT_TRUE(editor.isVisible());
    // Answering No to the question about dropping the changes must leave the editor usable, since
    // the test goes on typing in it.
    boxes.answer(MsgBoxAnswer::IDNO);
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_EQ(boxes.lastText(), "Annullare le modifiche?");
    EXPECT_TRUE(editor.isVisible());
    fill(editor.edNome, QStringLiteral("Verdi e Associati"));
    QTest::mouseClick(editor.btOK, Qt::LeftButton);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(names(), "Bianchi Spa|Verdi e Associati");
}

// The editor finds the row missing when it opens, reports it, and hands -1 back through id. exec()
// must return at once, or the test would hang.
TEST_F(Suppliers, ARowDeletedMeanwhileIsReported)
{
    db.exec("DELETE FROM SaldoriaFornitori WHERE ID = 10");
    std::int32_t id = 10;
    TFrmEdSaldoriaFornitori editor(nullptr, TFrmEdSaldoriaFornitori::TEditMode::Edit, id, conn.get());
    EXPECT_EQ(editor.exec(), QDialog::Rejected);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(boxes.lastText(), "Record eliminato da un altro utente.");
}

// Leaves a single supplier so that one deletion empties the list. Answering No keeps the row;
// after Yes there is nothing left to select, so change and delete are switched off.
TEST_F(Suppliers, DeletingTheLastDisablesChangeAndDelete)
{
    db.exec("DELETE FROM SaldoriaFornitori WHERE ID = 10");
    TFrmSaldoriaFornitori list(nullptr, conn.get());
    list.show();
    EXPECT_TRUE(list.btVaria->isEnabled());
    boxes.answer(MsgBoxAnswer::IDNO);
    QTest::mouseClick(list.btElimina, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Confermare eliminazione del fornitore \"Bianchi Spa\"?");
    EXPECT_EQ(names(), "Bianchi Spa");
    boxes.answer(MsgBoxAnswer::IDYES);
    QTest::mouseClick(list.btElimina, Qt::LeftButton);
    EXPECT_EQ(names(), "");
    EXPECT_FALSE(list.btVaria->isEnabled());
    EXPECT_FALSE(list.btElimina->isEnabled());
}

// --- Delivery note / invoice -----------------------------------------------------------------------

TEST_F(Suppliers, InvoiceOnlyWithTheLocalSetting)
{
    {
        // Without the setting the choice of document is locked on the first entry, the delivery
        // note, and no supplier is preselected.
        TFrmDlInputDDT dialog(nullptr, conn.get());
        EXPECT_TRUE(orv::test::passesWindowCheck(dialog));
        EXPECT_FALSE(dialog.edTipoParams->isEnabled());
        EXPECT_EQ(dialog.edTipoParams->ItemIndex(), 0);
        EXPECT_EQ(dialog.edFornitore->currentIndex(), -1);
    }
    // Written before the next dialog is created, which is the one that has to pick it up.
    LocalIniFile().WriteString(TLocalIniFile::SectionParametri, "SaldoriaFattura", "S");
    TFrmDlInputDDT dialog(nullptr, conn.get());
    // Needed for the checks below: isVisible() is false for a field whose window has not been
    // shown.
    dialog.show();
    EXPECT_TRUE(dialog.edTipoParams->isEnabled());
    EXPECT_TRUE(dialog.edNumSpunta->isVisible());
    EXPECT_FALSE(dialog.edNumFattura->isVisible());
    EXPECT_FALSE(dialog.edDataSpunta->isVisible());
    // The second button stands for the invoice. Its number and date take the place of the delivery
    // note's fields, which are hidden rather than disabled.
    dialog.edTipoParams->Button(1)->click();
    EXPECT_FALSE(dialog.edNumSpunta->isVisible());
    EXPECT_FALSE(dialog.edDataDDT->isVisible());
    EXPECT_TRUE(dialog.edNumFattura->isVisible());
    EXPECT_TRUE(dialog.edDataFattura->isVisible());
    EXPECT_TRUE(orv::test::passesWindowCheck(dialog));

    // Entries are in name order, so index 1 is Verdi Srl.
    dialog.edFornitore->setCurrentIndex(1);
    fill(dialog.edNumFattura, QStringLiteral(" F/12 "));
    dialog.edDataFattura->setDate(QDate(2026, 1, 31));
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const orv::services::TDDTParams p = dialog.Params();
    EXPECT_TRUE(p.Fattura);
    EXPECT_EQ(p.Fornitore, "Verdi Srl");
    EXPECT_EQ(p.NumeroFattura, "F/12");
    EXPECT_EQ(orv::dt::DecodeDate(p.DataFattura).day, 31);
    // Fields of the document type not chosen are left unset, so the caller does not receive a
    // delivery note date along with an invoice.
    EXPECT_FALSE(p.DataDDT.has_value());
}

// One missing field is reported per attempt, in the order supplier, check number, delivery note
// number, and the focus moves to that field. The test fills just the reported one before trying
// again.
TEST_F(Suppliers, RequiredFieldsAreAskedInOrder)
{
    TFrmDlInputDDT dialog(nullptr, conn.get());
    dialog.show();
    const auto confirm = [&] { QTest::mouseClick(dialog.btOK, Qt::LeftButton); };
    confirm();
    EXPECT_EQ(boxes.lastText(), "Il fornitore è un campo obbligatorio.");
    EXPECT_EQ(dialog.focusWidget(), dialog.edFornitore);
    dialog.edFornitore->setCurrentIndex(0);
    confirm();
    EXPECT_EQ(boxes.lastText(), "Spunta n. è un campo obbligatorio.");
    EXPECT_EQ(dialog.focusWidget(), dialog.edNumSpunta);
    fill(dialog.edNumSpunta, QStringLiteral("7"));
    confirm();
    EXPECT_EQ(boxes.lastText(), "ddt n. è un campo obbligatorio.");
    EXPECT_EQ(dialog.focusWidget(), dialog.edNumDDT);
    EXPECT_TRUE(dialog.isVisible());
    fill(dialog.edNumDDT, QStringLiteral("88"));
    confirm();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const orv::services::TDDTParams p = dialog.Params();
    EXPECT_FALSE(p.Fattura);
    EXPECT_EQ(p.Fornitore, "Bianchi Spa");
    EXPECT_EQ(p.NumeroSpunta, "7");
    EXPECT_EQ(p.NumeroDDT, "88");
    // The test did not enter a date, so the dialog supplies one by itself.
    EXPECT_TRUE(p.DataDDT.has_value());
}

// The new supplier has the highest id but belongs between the other two by name, so its place in
// the middle shows that the dialog sorts by name.
TEST_F(Suppliers, ASupplierAddedInTheListIsOfferedInNameOrder)
{
    {
        TFrmSaldoriaFornitori list(nullptr, conn.get());
        list.show();
        whenModal<TFrmEdSaldoriaFornitori>([](TFrmEdSaldoriaFornitori& editor) {
            fill(editor.edNome, QStringLiteral("Ceramiche Ascoli"));
            QTest::mouseClick(editor.btOK, Qt::LeftButton);
        });
        // Calls the handler directly; it blocks on the modal editor just as a click on the button
        // would.
        list.btNuovoClick();
    }
    TFrmDlInputDDT dialog(nullptr, conn.get());
    // Stops here if the count is wrong, since the lines below read entries by index.
    ASSERT_EQ(dialog.edFornitore->count(), 3);
    EXPECT_EQ(dialog.edFornitore->itemText(0), QStringLiteral("Bianchi Spa"));
    EXPECT_EQ(dialog.edFornitore->itemText(1), QStringLiteral("Ceramiche Ascoli"));
    EXPECT_EQ(dialog.edFornitore->itemText(2), QStringLiteral("Verdi Srl"));
}

} // namespace
