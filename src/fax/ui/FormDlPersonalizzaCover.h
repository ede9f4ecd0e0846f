#pragma once

#include "CoverDesign.h"
#include "FormGeneric.h"

#include <QList>
#include <QString>

#include <memory>

class QComboBox;
class QGraphicsView;
class QLabel;
class QPushButton;
class TBXReportControl;
class TBXStretchHandle;

namespace orv::fax::ui {
class TDesignScene;
}

// The cover designer ("Personalizza copertina"): one page of the cover at a time on a surface at
// half scale (one pixel = 0.2 mm), where elements are added, selected (Shift adds), moved and sized
// with the handles, sent behind, deleted and edited in their property dialog; pages are added,
// deleted and chosen. OK leaves the edited layout, without empty pages, in the layout given.
//
// Keyboard: on the surface Ctrl with an arrow key selects the next or previous element, the arrow
// keys move the selection by one pixel, Shift with an arrow key sizes it, Enter opens its
// properties and Delete deletes it.
class TFrmDlPersonalizzaCover : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmDlPersonalizzaCover(orv::fax::TRprMetaFile& Layout, QWidget* AOwner);
    ~TFrmDlPersonalizzaCover() override;

    QComboBox* edTipoCampo = nullptr;
    QPushButton* btAggiungi = nullptr;
    QPushButton* btProprieta = nullptr;
    QPushButton* btSpostaDietro = nullptr;
    QPushButton* btCancella = nullptr;
    QComboBox* edIndPage = nullptr;
    QLabel* lbPagine = nullptr;
    QPushButton* btAggiungiPagina = nullptr;
    QPushButton* btCancellaPagina = nullptr;
    QGraphicsView* ImageRpr = nullptr;
    QLabel* lbCoord = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;
    TBXStretchHandle* Handles = nullptr;

    [[nodiscard]] const orv::fax::TCoverDesign& Design() const { return *m_design; }
    // The controls of the page on screen, in the elements' order.
    [[nodiscard]] QList<TBXReportControl*> Controls() const;
    [[nodiscard]] TBXReportControl* ControlOf(int ElementId) const;

    void btAggiungiClick();
    void btProprietaClick();
    void btSpostaDietroClick();
    void btCancellaClick();
    void edIndPageChange(int Index);
    void btAggiungiPaginaClick();
    void btCancellaPaginaClick();
    void btOKClick();
    // Cancel, Escape and the close button ask first.
    void reject() override;

    // A press on a control: it alone is selected, or with `Add` it joins the selection.
    void SelectControl(TBXReportControl* Control, bool Add);
    void ClearSelection();
    // Selects the element after (or before, `Step` -1) the one selected, in the elements' order.
    void SelectNext(int Step);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scrollToOrigin();
    void showPage();
    TBXReportControl* makeControl(const orv::fax::TDesignElement& element);
    void attach(TBXReportControl* control);
    void handlesMoved();
    void showCoord();
    void enableSelectionButtons(bool enabled);
    void fillPages();

    orv::fax::TRprMetaFile& m_layout;
    std::unique_ptr<orv::fax::TCoverDesign> m_design;
    orv::fax::ui::TDesignScene* m_scene = nullptr;
};

// The designer as the cover windows call it: modal on `layout`, captioned `caption`; true with the
// edited layout on OK.
bool RunPersonalizzaCover(QWidget* owner, const QString& caption, orv::fax::TRprMetaFile& layout);
