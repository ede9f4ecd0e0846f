/*
 * Drives the CSV import wizard, its preview and the CSV export options the way a user does, by
 * clicking buttons and filling fields. Each import test writes its own small file, opens the
 * wizard on it and reads the column list back after every change of separator or assignment.
 * Refusals are followed through the recorded message boxes and the widget that has the focus
 * afterwards. The steps within a test build on each other, because one dialog stays open through
 * its refusals until it is finally accepted.
 */
#include "FormDlRubExportCSV.h"
#include "FormDlRubImportCSVPreview.h"
#include "FormDlRubImportCSVStep1.h"

#include "BXRadioGroup.h"
#include "BXVLStringGrid.h"
#include "MessageBoxRecorder.h"
#include "WindowCheck.h"
#include "WindowDriving.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <string>

namespace {

using namespace orv::test;

// Every test gets a new temporary directory and a new box recorder, so box counts start at zero
// and no file is left over from another test.
class CsvDialogs : public ::testing::Test {
protected:
    // Writes the bytes exactly as given and returns the path. The name is fixed, so a second call
    // in the same test replaces the first file.
    std::filesystem::path csvFile(std::string_view bytes)
    {
        const std::filesystem::path file = std::filesystem::path(m_dir.path().toStdString()) / "contatti.csv";
        // Binary mode keeps "\r\n" as two bytes on every platform; in text mode a line end could
        // be altered and the parser would see another file.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    QStringList items(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    // The directory and the CSV file in it are removed when the fixture is destroyed.
    QTemporaryDir m_dir;
    MessageBoxRecorder boxes;
};

TEST_F(CsvDialogs, ImportWizardReadsTheHeaderAndAssigns)
{
    // The header mixes a plain title, a quoted one, an empty one and another plain one, so
    // unquoting, numbering and automatic assignment are seen together.
    TFrmDlRubImportCSVStep1 wizard(csvFile("Posta elettronica;\"Hobby\";;Telefono cellulare\r\na@b.it;golf;x;333\r\n"),
                                   nullptr);
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Importa contatti da file di testo"));
    EXPECT_TRUE(passesWindowCheck(wizard, {.defaultButton = QStringLiteral("btConferma")}));
    // The arrow marks a column that was assigned by its title. The empty third title is shown by
    // its position, "Campo 3", and stays unassigned.
    EXPECT_EQ(items(wizard.ListBoxSrc),
              (QStringList{QStringLiteral("Posta elettronica  ->  Email"), QStringLiteral("Hobby  ->  Note"),
                           QStringLiteral("Campo 3"), QStringLiteral("Telefono cellulare  ->  Telefoni")}));
    EXPECT_EQ(wizard.ListBoxDest->count(), CsvCampiCount);
    EXPECT_EQ(wizard.btAssegna->toolTip(), QStringLiteral("Assegna campo origine al campo destinazione selezionato"));
    EXPECT_EQ(wizard.btRimuovi->toolTip(), QStringLiteral("Rimuovi assegnazione"));
    wizard.show();

    // No name field: refused, the first destination selected, the focus on the source columns.
    QTest::mouseClick(wizard.btConferma, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Il nome, il cognome oppure il primo nome deve essere ricondotto con uno dei campi "
                                "importati dal file di origine");
    EXPECT_EQ(boxes.shown().back().flags, MsgBoxFlags::Error);
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(wizard.ListBoxDest->currentRow(), 0);
    EXPECT_EQ(wizard.focusWidget(), wizard.ListBoxSrc);

    // Source row 2 is the empty third column and destination row 5 is "Cognome". This supplies the
    // name field whose absence was refused above.
    wizard.ListBoxSrc->setCurrentRow(2);
    wizard.ListBoxDest->setCurrentRow(5);
    QTest::mouseClick(wizard.btAssegna, Qt::LeftButton);
    EXPECT_EQ(wizard.ListBoxSrc->item(2)->text(), QStringLiteral("Campo 3  ->  Cognome"));
    wizard.ListBoxSrc->setCurrentRow(1);
    QTest::mouseClick(wizard.btRimuovi, Qt::LeftButton);
    EXPECT_EQ(wizard.ListBoxSrc->item(1)->text(), QStringLiteral("Hobby"));
    QTest::mouseClick(wizard.btConferma, Qt::LeftButton);
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    // One entry per source column, in file order: 26 for the e-mail and 24 for the phone were
    // assigned from the header, -1 is the column whose assignment was removed, and 5 is the one
    // assigned by hand.
    EXPECT_EQ(wizard.Colonne().Campi, (std::vector<int>{26, -1, 5, 24}));
    EXPECT_EQ(wizard.Separatore(), ';');
    EXPECT_EQ(wizard.Qualificatore(), '"');
}

TEST_F(CsvDialogs, ImportWizardRefusesAWrongSeparator)
{
    // Both characters occur in this header, so either separator gives two columns: the semicolon
    // "Nome,Cognome" and "Note", the comma "Nome" and "Cognome;Note". The count therefore cannot
    // tell them apart and the texts are compared.
    TFrmDlRubImportCSVStep1 wizard(csvFile("Nome,Cognome;Note\r\n"), nullptr);
    wizard.show();
    EXPECT_EQ(wizard.ListBoxSrc->count(), 2);
    wizard.rgSeparaChar->Button(1)->click();   // virgola
    EXPECT_EQ(items(wizard.ListBoxSrc), (QStringList{QStringLiteral("Nome  ->  Primo Nome"), QStringLiteral("Cognome;Note")}));
    EXPECT_EQ(boxes.count(), 0u);

    wizard.rgSeparaChar->Button(4)->click();   // altro, "-" at first
    EXPECT_TRUE(wizard.edSeparaChar->isEnabled());
    EXPECT_EQ(wizard.focusWidget(), wizard.edSeparaChar);
    // Emptying the field must be tolerated, since it happens whenever a user replaces the
    // character. The complaint waits for the confirm button.
    fill(wizard.edSeparaChar, QString());
    EXPECT_EQ(boxes.count(), 0u);   // no complaint while typing
    QTest::mouseClick(wizard.btConferma, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Specificare un carattere separatore");
    EXPECT_EQ(wizard.focusWidget(), wizard.edSeparaChar);

    // The double quote is the current text qualifier, and one character cannot both separate and
    // enclose fields.
    fill(wizard.edSeparaChar, QStringLiteral("\""));
    QTest::mouseClick(wizard.btConferma, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Carattere separatore coincidente con il qualificatore di testo");
    EXPECT_TRUE(wizard.isVisible());

    // The qualifier "<nessuno>" frees the double quote, and the header is read with it at once.
    fill(wizard.edSeparaChar, QStringLiteral("o"));
    // With "o" as separator the header "Nome,Cognome;Note" breaks after its first letter, which
    // shows that the new character took effect.
    EXPECT_EQ(wizard.ListBoxSrc->item(0)->text(), QStringLiteral("N"));
    wizard.edQualificaTesto->setCurrentIndex(2);
    EXPECT_EQ(wizard.Qualificatore(), CsvNessunQualificatore);
    EXPECT_EQ(wizard.Separatore(), 'o');
}

TEST_F(CsvDialogs, PreviewShowsTheRecordsWithEscapedLineBreaks)
{
    // The first record holds a line break inside quotes, which must not end the record. The second
    // has three values for two titles, and the extra one must not add a column.
    TFrmDlRubImportCSVStep1 wizard(csvFile("Nome;Note\r\nMario;\"riga uno\r\nriga due\"\r\nLuigi;x;y\r\n"), nullptr);
    wizard.show();
    // The checks on the preview sit in a callback that would be skipped without notice if no
    // preview opened; this flag turns that into a failure.
    bool shown = false;
    // Must be set up before the click, because the click opens a modal window and returns only
    // when the callback has closed it.
    whenModal<TFrmDlRubImportCSVPreview>([&](TFrmDlRubImportCSVPreview& preview) {
        shown = true;
        EXPECT_EQ(preview.windowTitle(), QStringLiteral("Anteprima importazione contatti da file CSV"));
        EXPECT_TRUE(passesWindowCheck(preview, {.firstFocus = QStringLiteral("grAnteprima"),
                                                .defaultButton = QStringLiteral("btEsci")}));
        TBXVLStringGrid& grid = *preview.grAnteprima;
        // Two titled columns plus column 0; the third value "y" of the last record gets none.
        EXPECT_EQ(grid.ColCount(), 3);
        EXPECT_EQ(grid.RecordCount(), 2);
        EXPECT_EQ(grid.Cells(1, 0), QStringLiteral("Nome"));
        EXPECT_EQ(grid.Cells(2, 0), QStringLiteral("Note"));
        // The break appears as the visible characters \r\n with a blank on each side, so the
        // record stays on one grid line.
        EXPECT_EQ(grid.Cells(2, 1), QStringLiteral("riga uno \\r\\n riga due"));
        EXPECT_EQ(grid.Cells(1, 2), QStringLiteral("Luigi"));
        // The opening size is also the smallest one.
        EXPECT_EQ(preview.minimumSize(), preview.size());
        preview.btEsci->click();
    });
    QTest::mouseClick(wizard.btAnteprima, Qt::LeftButton);
    EXPECT_TRUE(shown);

    // Without a header line the titles are numbered and the first line is a record too.
    wizard.edColNameLinePresent->setChecked(false);
    whenModal<TFrmDlRubImportCSVPreview>([&](TFrmDlRubImportCSVPreview& preview) {
        EXPECT_EQ(preview.grAnteprima->Cells(1, 0), QStringLiteral("Campo 1"));
        // The header line now counts, so the two contacts become three records.
        EXPECT_EQ(preview.grAnteprima->RecordCount(), 3);
        preview.btEsci->click();
    });
    QTest::mouseClick(wizard.btAnteprima, Qt::LeftButton);

    // The file gone meanwhile: the read error's own text, no preview.
    std::filesystem::remove(std::filesystem::path(m_dir.path().toStdString()) / "contatti.csv");
    // The wizard opened the file long ago, yet the preview reads it again, which is why the
    // removal is noticed only here.
    QTest::mouseClick(wizard.btAnteprima, Qt::LeftButton);
    EXPECT_NE(boxes.lastText().find("Impossibile leggere il file"), std::string::npos);
}

TEST_F(CsvDialogs, ExportOptionsChecks)
{
    // A single dialog runs through all the refusals below and must stay open until the last OK.
    TFrmDlRubExportCSV dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Esporta contatti in formato CSV"));
    EXPECT_TRUE(passesWindowCheck(dialog));
    const TCsvExport opening = dialog.Opzioni();
    EXPECT_EQ(opening.Campi, (std::vector<int>{0, 24, 25, 26, 29, 30, 31}));
    EXPECT_EQ(opening.Separatore, ';');
    // No fixed qualifier is reported at the start, while the list shows "<automatico>".
    EXPECT_EQ(opening.Qualificatore, CsvNessunQualificatore);
    EXPECT_TRUE(opening.Intestazione);
    EXPECT_EQ(dialog.ChListBoxFields->item(0)->text(), QStringLiteral("Nome e cognome"));
    EXPECT_EQ(dialog.edQualificaTesto->currentText(), QStringLiteral("<automatico>"));
    dialog.show();

    QTest::mouseClick(dialog.btDeselezionaTutti, Qt::LeftButton);
    EXPECT_EQ(dialog.focusWidget(), dialog.ChListBoxFields);
    // The focus is moved away first, so finding it on the field list afterwards proves that the
    // refusal put it there.
    dialog.edColNameLinePresent->setFocus();
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Selezionare almeno un campo da esportare.");
    EXPECT_EQ(dialog.focusWidget(), dialog.ChListBoxFields);

    QTest::mouseClick(dialog.btSelezionaTutti, Qt::LeftButton);
    dialog.rgSeparaChar->Button(4)->click();
    EXPECT_EQ(dialog.focusWidget(), dialog.edSeparaChar);
    // Blanks alone count as no separator.
    fill(dialog.edSeparaChar, QStringLiteral("  "));
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Specificare un carattere separatore");
    // Entry 1 is the single quote. Choosing it first makes the same character collide when it is
    // typed as separator.
    dialog.edQualificaTesto->setCurrentIndex(1);
    fill(dialog.edSeparaChar, QStringLiteral("'"));
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(boxes.lastText(), "Carattere separatore coincidente con il qualificatore di testo");
    EXPECT_EQ(dialog.focusWidget(), dialog.edSeparaChar);
    EXPECT_TRUE(dialog.isVisible());

    // A character that differs from the qualifier ends the refusals, and the OK below closes the
    // dialog.
    fill(dialog.edSeparaChar, QStringLiteral("|"));
    dialog.edColNameLinePresent->setChecked(false);
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The options are read again after OK: the copy taken at the opening holds the defaults, not
    // the user's choices.
    const TCsvExport chosen = dialog.Opzioni();
    EXPECT_EQ(chosen.Campi.size(), static_cast<std::size_t>(CsvCampiCount));
    EXPECT_EQ(chosen.Separatore, '|');
    EXPECT_EQ(chosen.Qualificatore, '\'');
    EXPECT_FALSE(chosen.Intestazione);
}

} // namespace
