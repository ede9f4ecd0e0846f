#pragma once

#include "FormGeneric.h"
#include "LumaqCaseSearch.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TBXVLStringGrid;

// The dialog in which the user finds a case file of one Lumaq archive and assigns it to a
// document, or removes the assignment. exec() gives Accepted ("A&ssegna": SelectedPRAID and
// SelectedText hold the case), RemoveAssignment, or Rejected.
class TFrmDlLumaqCercaPratica : public TFrmGenericDialog {
    Q_OBJECT
public:
    // The result of "&Rimuovi assegnazione".
    static constexpr int RemoveAssignment = 6;

    TFrmDlLumaqCercaPratica(const AnsiString& ArchivePath, const AnsiString& CurrentPRAID, QWidget* Owner = nullptr);

    AnsiString SelectedPRAID;
    AnsiString SelectedText;

    QGroupBox* rgAttStoAll = nullptr;
    QGroupBox* rgApeFinAll = nullptr;
    QLineEdit* edPraNome = nullptr;
    QLineEdit* edPraNumA = nullptr;
    QLineEdit* edPraNumB = nullptr;
    QLineEdit* edPraNumY = nullptr;
    QLineEdit* edAnaNome = nullptr;
    QLineEdit* edNRG = nullptr;
    QPushButton* btTrova = nullptr;
    TBXVLStringGrid* grPra = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btSvuota = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btTrovaClick();
    // "A&ssegna": closes with the current row's case; with no rows the dialog stays open.
    [[nodiscard]] bool FormCloseQuery();

    [[nodiscard]] const TArLumaqPra& Results() const { return m_results; }
    [[nodiscard]] TCaseState stateOption() const;
    [[nodiscard]] TCaseOpening openingOption() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void RefreshGrid(const AnsiString& PRAIDToSelect);
    void grPraGetRecord(int Row);
    // The trimmed Windows-1252 text of a criterion; false, with a message, when it holds
    // characters an archive cannot hold.
    bool criterion(QLineEdit* edit, const QString& caption, AnsiString& text);
    // Typing into one criterion empties the others: the searches exclude each other.
    void edPraNomeChange();
    void edPraNumChange();
    void edAnaNomeChange();
    void edNRGChange();

    AnsiString m_archivePath;
    AnsiString m_currentPRAID;
    TArLumaqPra m_results;
    QRadioButton* m_states[2] = {};
    QRadioButton* m_openings[3] = {};
};
