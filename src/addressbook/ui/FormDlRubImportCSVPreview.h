#pragma once

#include "Errors.h"
#include "FormGeneric.h"

#include <vector>

class QPushButton;
class TBXVLStringGrid;

// "Anteprima importazione contatti da file CSV": the records of a file as the import would split
// them, one column per title, rows filled as the grid shows them. CR and LF inside a value show as
// " \r" and "\n ". The window can grow but not shrink below the size it opens with.
class TFrmDlRubImportCSVPreview : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmDlRubImportCSVPreview(QWidget* AOwner, std::vector<AnsiString> titles,
                              std::vector<std::vector<AnsiString>> records);

    TBXVLStringGrid* grAnteprima = nullptr;
    QPushButton* btEsci = nullptr;

    // A value as a cell shows it.
    [[nodiscard]] static AnsiString CellText(const AnsiString& value);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::vector<std::vector<AnsiString>> m_records;
    bool m_sized = false;
};
