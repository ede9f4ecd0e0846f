#pragma once

#include "FormGeneric.h"
#include "IPrinterChoice.h"
#include "PrinterParams.h"

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TBXPrintDialog;

namespace orv::fax {
struct TPaperBinsView;
}

// "Scegli stampante": printer, paper, tray, orientation, copies and duplex for the printer of a
// routing rule, an account or the spooler of this workstation. The fax printer is never offered.
// After OK the caller reads Params.
class TFrmDlScegliStampanteSpoolerLow : public TFrmGenericDialog {
    Q_OBJECT
public:
    // `AllowEmpty` offers "Svuota stampante" and lets OK without a printer clear the parameters.
    TFrmDlScegliStampanteSpoolerLow(const TParamsStampante& AParams, QWidget* AOwner, bool AllowEmpty);

    QComboBox* edStampante = nullptr;
    QComboBox* edFormatoFoglio = nullptr;
    QComboBox* edAlimentazione = nullptr;
    QCheckBox* edOrientHorz = nullptr;
    QLineEdit* edNumCopie = nullptr;
    QComboBox* edFronteRetro = nullptr;
    QPushButton* btSvuotaStampante = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    // The parameters shown when the dialog opened; after OK, the ones chosen.
    TParamsStampante Params;

    void edStampanteChange();
    void btSvuotaStampanteClick();
    // OK: keeps the dialog open (false) when no printer is chosen and empty parameters are not
    // allowed; otherwise takes the parameters from the controls.
    bool FormCloseQuery();
    void accept() override;

private:
    void FormCreate();
    // Settles `params` against the chosen printer and shows the result; false (the printer then
    // deselected) when the printer cannot tell what it offers.
    bool showPrinter(TParamsStampante params);
    void showChoices(const TParamsStampante& params, const orv::fax::TPaperBinsView& view);

    bool m_allowEmpty;
    std::vector<AnsiString> m_printers;
    std::vector<AnsiString> m_papers;
    std::vector<AnsiString> m_sources;
};

// The printer dialogs as the registry of services offers them: "Scegli stampante", and the print
// dialog opened on the printer to preselect (PreselectedPrinter).
class TPrinterChoiceService : public orv::services::IPrinterChoice {
public:
    [[nodiscard]] std::optional<TParamsStampante> ChoosePrinter(const TParamsStampante& current, bool allowEmpty,
                                                                QWidget* owner) override;
    [[nodiscard]] std::unique_ptr<TBXPrintDialog> MakePrintDialog(QWidget* owner) override;

protected:
    // The dialog before its printer is preselected (tests answer it with a script).
    [[nodiscard]] virtual std::unique_ptr<TBXPrintDialog> newPrintDialog(QWidget* owner);
};
