#pragma once

#include "FormDlInviaFax.h"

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
    struct TArgs {
        AnsiString FileName;               // may be empty
        orv::fax::TArFaxDest Destinatari;
        bool Inoltra = false;              // caption only
        bool ReinviaStessiDest = false;
        orv::fax::TFaxSendWindow Window;
        AnsiString LineAddress;
        AnsiString LineOrganization;
        TArFaxAttach Attachments;
        AnsiString AttachText;             // used instead of Attachments when not empty
        std::int32_t NumPages = 0;         // of the stored main document
        std::int32_t IDCover = 0;          // stored cover, 0 or less none
        std::int32_t IDFax = 0;            // stored main document, 0 or less none
    };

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
