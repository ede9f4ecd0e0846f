#pragma once

#include "CoverPages.h"
#include "FaxDestList.h"
#include "FaxSendDialogRules.h"
#include "FileIcons.h"
#include "FormGeneric.h"
#include "ResultLists.h"

#include <QPoint>

#include <cstdint>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimeEdit;
class QToolButton;
class QTreeWidget;
class TBXRadioGroup;

// The general send-fax dialog ("Invia fax"): destinations with their cover texts, the cover and
// its sender fields, attachments, the send-time window and the switchboard prefix. Built to be
// extended: a descendant supplies the main document, calls InitControls once after the inherited
// FormCreate, and may override FormCreate, FormDestroy, FormCloseQuery, InitControls,
// FillCoverParam and btAnteprimaFaxClick. After OK the caller reads PrefissoCentr, the
// destinations, MainDoc, FaxAttach, Window and the two check boxes.
class TFrmDlInviaFax : public TFrmGenericDialog {
    Q_OBJECT
public:
    explicit TFrmDlInviaFax(QWidget* AOwner);
    ~TFrmDlInviaFax() override;

    // --- Controls -------------------------------------------------------------------------------
    QTabWidget* tbpFax = nullptr;
    QWidget* tabFaxDest = nullptr;
    QWidget* tabFaxAttach = nullptr;
    QWidget* tabJobTTS = nullptr;

    QLabel* lbFaxCoverName = nullptr;
    QComboBox* edFaxCoverName = nullptr;
    QCheckBox* edRapportoInvioFax = nullptr;
    QCheckBox* edStampaFaxInviato = nullptr;
    QLabel* lbFaxPrefissoCentr = nullptr;
    QComboBox* edFaxPrefissoCentr = nullptr;
    QLabel* lbFaxNumber = nullptr;
    QLineEdit* edFaxNumber = nullptr;
    QPushButton* btAddFaxNumber = nullptr;
    QToolButton* btRubricaSearch = nullptr;
    QListWidget* ListBoxDestinatari = nullptr;
    QPushButton* btRemoveFaxNumber = nullptr;
    QLabel* lbDestinatario = nullptr;
    QPlainTextEdit* edDestinatario = nullptr;
    QLabel* lbAttenzioneDi = nullptr;
    QLineEdit* edAttenzioneDi = nullptr;
    QLabel* lbOggetto = nullptr;
    QPlainTextEdit* edOggetto = nullptr;
    QLabel* lbNote = nullptr;
    QPlainTextEdit* edNote = nullptr;
    QLabel* lbFirma = nullptr;
    QComboBox* edFirma = nullptr;
    QPushButton* btAnteprimaFax = nullptr;

    QTreeWidget* lvFaxAttach = nullptr;
    QPushButton* btAddFaxAttach = nullptr;
    QPushButton* btRemoveFaxAttach = nullptr;

    TBXRadioGroup* rgTipoJobTTS = nullptr;
    QLabel* lbJobTTSDTIni = nullptr;
    QDateEdit* edJobTTSDTDataIni = nullptr;
    QTimeEdit* edJobTTSDTOraIni = nullptr;
    QLabel* lbJobTTSDTFin = nullptr;
    QDateEdit* edJobTTSDTDataFin = nullptr;
    QTimeEdit* edJobTTSDTOraFin = nullptr;
    QLabel* lbJobTTS1 = nullptr;
    QLineEdit* edJobTTS1 = nullptr;
    QLabel* lbJobTTS2 = nullptr;
    QLineEdit* edJobTTS2 = nullptr;
    TBXRadioGroup* rgJobTTSRange = nullptr;
    QLabel* lbJobTTS3 = nullptr;
    QDateEdit* edJobTTS3 = nullptr;
    QLabel* lbJobTTS4 = nullptr;
    QDateEdit* edJobTTS4 = nullptr;

    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;
    QAction* actCercaInRubriche = nullptr;

    // --- Data -------------------------------------------------------------------------------------
    orv::fax::TArCovers Covers;                                  // the layouts after the list's first entry
    std::vector<orv::fax::TSignatureUser> Utenti;      // the signature users, in the list's order
    std::vector<AnsiString> Prefissi;
    AnsiString DefaultPrefissoCentr;
    bool ChoosePrefissoCentr = false;
    AnsiString PrefissoCentr;                          // the chosen prefix, filled on OK
    orv::fax::TFaxDestList Destinatari{1};
    TFaxAttach MainDoc;
    TArFaxAttach FaxAttach;
    orv::fax::TFaxSendWindow Window;                   // filled on OK
    std::int32_t IDFaxResend = 0;                      // stored main document of a resent fax
    std::int32_t IDCoverResend = 0;                    // stored cover of a resent or forwarded fax
    AnsiString LineOrganization;                       // the fax line's organisation and address
    AnsiString LineAddress;
    bool Modified = false;
    // Kept between calls of the recipient picker; released when the dialog goes.
    TArResultList RubricaResult;
    // The attachment icons and their cache by extension.
    TImageList FileIcons;
    TVLArrayString IconCache;
    int FixedIcons = 0;

    [[nodiscard]] bool Resending() const { return IDFaxResend > 0 || IDCoverResend > 0; }

    // --- Behaviour ------------------------------------------------------------------------------
    virtual void FormCreate();
    virtual void FormDestroy();
    // True when the dialog may close; `confirmed` for OK.
    virtual bool FormCloseQuery(bool confirmed);
    virtual void InitControls();
    // Fills CoverParam from the dialog; the chosen cover layout, -1 for none.
    virtual int FillCoverParam();
    virtual void btAnteprimaFaxClick();

    void FormActivate();
    void tbpFaxChange();
    void edFaxCoverNameChange();
    void edRapportoInvioFaxClick();
    void btAddFaxNumberClick();
    void btRemoveFaxNumberClick();
    void btRubricaSearchClick();
    void actCercaInRubricheExecute();
    void ListBoxDestinatariClick();
    void edDestinatarioExit();
    void edAttenzioneDiExit();
    void btAddFaxAttachClick();
    void btRemoveFaxAttachClick();
    void rgTipoJobTTSClick();
    void rgJobTTSRangeClick();
    void edJobTTSDTDataIniExit();
    void edJobTTSDTOraIniExit();

    // The send-time controls read and written as values.
    [[nodiscard]] orv::fax::TSendTimeControls SendTimeControls() const;
    void SetSendTimeControls(const orv::fax::TSendTimeControls& values);

    // The attachment list rebuilt from FaxAttach.
    void ListFaxAttach();

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The selected destination, -1 for none.
    [[nodiscard]] int SelectedDest() const;
    void SelectDest(int index);
    // Shows a refusal on `tab` with the focus on `field`; always false.
    bool Refuse(const AnsiString& text, QWidget* tab, QWidget* field);
    // The typed cover texts, or a refusal naming the field that holds a character the code page lacks.
    bool ReadCoverTexts(AnsiString& oggetto, AnsiString& note, AnsiString& firma);

    orv::fax::TDayAndTime PreviousStart;
    bool Confirmed = false;
    bool Destroyed = false;
    bool Activated = false;
    QPoint HintAt;
    bool HintShown = false;

private:
    void buildControls();
    void showDestHint(bool rightButton, QPoint globalPos);
};

// Appends the file to the attachments and its row to the list (name without folder, icon) unless
// the same path (any letter case) is listed.
void AddFaxAttachFile(const AnsiString& FileName, TArFaxAttach& Attach, QTreeWidget* List, TImageList& Icons,
                      TVLArrayString& Cache, int FixedIcons);
// The open dialog of "A&llega" (several files); each through AddFaxAttachFile, the last row then
// selected and the list focused. True when a file was chosen.
bool AddFaxAttachDlg(QWidget* Owner, TArFaxAttach& Attach, QTreeWidget* List, TImageList& Icons,
                     TVLArrayString& Cache, int FixedIcons);
// Asks, then removes exactly the selected attachments and lists the others again. True when removed.
bool RemoveFaxAttachSel(QWidget* Owner, TArFaxAttach& Attach, QTreeWidget* List, TImageList& Icons,
                        TVLArrayString& Cache, int FixedIcons);
// The filter of the document choosers of the fax dialogs.
[[nodiscard]] QString FaxDocumentFilter();
