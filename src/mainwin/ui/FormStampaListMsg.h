#pragma once

// The printed list of a search result: the report "Elenco messaggi" laid out once for all its pages
// (so every page header knows the page count), shown page by page with zoom, and printed from
// here on a queue or into a PDF file through the print dialog.

#include "FormGeneric.h"
#include "PrintedList.h"

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class TBXPrintDialog;

class TFrmStampaListMsg : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmStampaListMsg(QWidget* owner);
    ~TFrmStampaListMsg() override;

    QPushButton* btPrimaPagina = nullptr;
    QPushButton* btPaginaPrec = nullptr;
    QPushButton* btPaginaSucc = nullptr;
    QPushButton* btUltimaPagina = nullptr;
    QLabel* lbPagina = nullptr;
    QComboBox* edZoom = nullptr;
    QScrollArea* QRPreview = nullptr;
    QLabel* imgPagina = nullptr;
    QPushButton* btStampa = nullptr;
    QPushButton* btChiudi = nullptr;

    // The report's first pass: the rows are laid out on A4 and the pages counted; the first page
    // is shown.
    void Prepare(std::vector<orv::mainwin::TPrintedRow> rows);
    [[nodiscard]] int PageCount() const noexcept { return static_cast<int>(m_layout.Pages.size()); }
    // The page shown, from 1.
    [[nodiscard]] int CurrentPage() const noexcept { return m_page + 1; }
    [[nodiscard]] const orv::mainwin::TReportLayout& Layout() const noexcept { return m_layout; }
    void ShowPage(int page);
    void btStampaClick();

private:
    void buildControls();
    void renderPage();
    [[nodiscard]] double zoomFactor() const;

    std::vector<orv::mainwin::TPrintedRow> m_rows;
    orv::mainwin::TReportLayout m_layout;
    int m_page = 0;
};
