#pragma once

#include "CsvContacts.h"
#include "FormGeneric.h"

#include <filesystem>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TBXRadioGroup;

// "Importa contatti da file di testo": separator, qualifier and header line of a delimited file,
// and which contact field each of its columns fills. The columns are re-read from the file's first
// line at opening and at every change of separator or qualifier, with the automatic assignments.
// After Accepted the caller reads Separatore(), Qualificatore(), edColNameLinePresent and Colonne().
class TFrmDlRubImportCSVStep1 : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmDlRubImportCSVStep1(std::filesystem::path file, QWidget* AOwner);

    TBXRadioGroup* rgSeparaChar = nullptr;
    QLineEdit* edSeparaChar = nullptr;
    QComboBox* edQualificaTesto = nullptr;
    QCheckBox* edColNameLinePresent = nullptr;
    QListWidget* ListBoxSrc = nullptr;
    QListWidget* ListBoxDest = nullptr;   // the 42 destination fields, in field order
    QPushButton* btAssegna = nullptr;
    QPushButton* btRimuovi = nullptr;
    QPushButton* btAnteprima = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    [[nodiscard]] char Separatore() const { return m_separator; }
    [[nodiscard]] char Qualificatore() const;
    // The source columns with the field each is assigned to (-1 = none).
    [[nodiscard]] const TCsvColonne& Colonne() const { return m_columns; }

    void btAssegnaClick();
    void btRimuoviClick();
    void btAnteprimaClick();
    void btConfermaClick();

private:
    // Takes the current separator and qualifier and re-reads the columns; with `complain` a wrong
    // "altro" separator is reported. False when the separator is not usable.
    bool settingsChanged(bool complain);
    void fillSource();

    std::filesystem::path m_file;
    char m_separator = ';';
    TCsvColonne m_columns;
};
