#pragma once

#include "FormDlInviaFax.h"
#include "SendDialogs.h"

class QLabel;
class QPushButton;

// The main program's fax dialog ("Invia fax da file"): a new fax from a document file, a stored
// fax resent or forwarded ("Reinvia fax", "Inoltra fax"), or resent to its own destinations (only
// the send time and the prefix are then offered). On OK the main document and the attachments
// are stored and converted (unless resent to the same destinations) and ChosenCover holds the
// cover layout, -1 for none.
class TFrmDlInviaFileFax : public TFrmDlInviaFax {
    Q_OBJECT
public:
    using TArgs = orv::fax::TFaxDialogArgs;

    TFrmDlInviaFileFax(const TArgs& args, QWidget* AOwner);

    QLabel* lblbNomeFile = nullptr;
    QLabel* lbedNomeFile = nullptr;
    QPushButton* btSfoglia = nullptr;
    QLabel* lbFaxPrefissoCentr2 = nullptr;
    QComboBox* edFaxPrefissoCentr2 = nullptr;

    int ChosenCover = -1;

    void FormCreate() override;
    bool FormCloseQuery(bool confirmed) override;
    void btSfogliaClick();

private:
    TArgs m_args;
};
