#pragma once

#include "CsvContacts.h"
#include "FormGeneric.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class TBXRadioGroup;

// "Esporta contatti in formato CSV": which fields go out (the 42 headers, seven ticked at opening),
// whether a header line comes first, separator and qualifier. After Accepted the caller reads
// Opzioni().
class TFrmDlRubExportCSV : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmDlRubExportCSV(QWidget* AOwner);

    QListWidget* ChListBoxFields = nullptr;   // one checkable row per field, in field order
    QPushButton* btSelezionaTutti = nullptr;
    QPushButton* btDeselezionaTutti = nullptr;
    QCheckBox* edColNameLinePresent = nullptr;
    TBXRadioGroup* rgSeparaChar = nullptr;
    QLineEdit* edSeparaChar = nullptr;
    QComboBox* edQualificaTesto = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    // The settings chosen: separator, qualifier, ticked fields in ascending order, header line.
    [[nodiscard]] TCsvExport Opzioni() const;

    void btOKClick();

private:
    void tickAll(bool on);
};
