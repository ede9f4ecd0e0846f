#pragma once

#include "ISmsDraftEditor.h"
#include "FaxDestList.h"
#include "FaxDocs.h"
#include "FormGeneric.h"
#include "ResultLists.h"

#include <QPoint>

#include <cstdint>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The SMS composer: destinations typed or picked from the address books, a description, the text
// with a live count of its characters and parts, and the flash flag. The same window edits a
// stored SMS draft (draft mode: no destinations, "&Salva"). It sends nothing: after OK the caller
// reads Description, SMSText (already padded for its parts), Flash and Destinations.
class TFrmDlInviaSMS : public TFrmGenericDialog {
    Q_OBJECT
public:
    enum class Mode { Send = 0, Draft = 1 };

    // `existingDraft`: the draft `msgID` is edited; `forward` only names the window; `lineAddress`
    // and `organisation` are the SMS line's (empty: none); `msgID` the message whose description,
    // text and flash flag are loaded (0 none).
    TFrmDlInviaSMS(bool existingDraft, QWidget* AOwner, const orv::fax::TArFaxDest& destinations, bool forward,
                   const AnsiString& lineAddress, const AnsiString& organisation, std::int32_t msgID, Mode mode);

    QLineEdit* edDescrizione = nullptr;
    QLabel* lbSMSNumber = nullptr;
    QLineEdit* edSMSNumber = nullptr;
    QPushButton* btAddSMSNumber = nullptr;
    QToolButton* btRubricaSearch = nullptr;
    QListWidget* ListBoxDestinatari = nullptr;
    QPushButton* btRemoveSMSNumber = nullptr;
    QCheckBox* edFlashSMS = nullptr;
    QPlainTextEdit* edTesto = nullptr;
    QLabel* lbNumCh = nullptr;
    QLabel* lbNumMsg = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;
    QAction* actCercaInRubriche = nullptr;

    // Characters the first part of an SMS from this window may hold (the line's prefix takes the rest).
    int FirstSMSPartLength = 160;

    // Filled when confirmed.
    AnsiString Description;
    AnsiString SMSText;
    bool Flash = false;
    orv::fax::TFaxDestList Destinations{2};

    void btAddSMSNumberClick();
    void btRemoveSMSNumberClick();
    void btRubricaSearchClick();
    void actCercaInRubricheExecute();
    void edTestoChange();
    void edFlashSMSClick();
    // Whether the dialog may close: confirmed, the checks and questions before the SMS goes;
    // cancelled, the question about what was changed.
    [[nodiscard]] bool FormCloseQuery(bool confirmed);

    void accept() override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(const orv::fax::TArFaxDest& destinations);
    [[nodiscard]] bool refuseNonLatin(QWidget* field, const QString& text, const char* fieldName);
    [[nodiscard]] bool edited() const;
    // Relists the destinations and selects entry `index` (-1: none).
    void showDestinations(int index);
    void showDestHint(bool rightButton, QPoint globalPos);

    bool m_existingDraft = false;
    Mode m_mode = Mode::Send;
    std::int32_t m_msgID = 0;
    AnsiString m_lineAddress;
    AnsiString m_organisation;
    bool m_forward = false;
    TArResultList m_rubricheResult;   // the picker's tree, kept between its calls
    bool m_modified = false;
    QString m_initialDescription;
    QString m_initialText;
    QPoint m_hintAt;
    bool m_hintShown = false;
};

// Opens the SMS dialog in draft mode on the stored draft `msgID` and rewrites the draft on OK. True
// when it was saved. A draft deleted by another user, on opening or on saving, is reported
// ("Record eliminato da un altro utente.") and gives false. Reads SharedMySQLClient().
bool EditSMSDraft(std::int32_t msgID, QWidget* AOwner);

// EditSMSDraft as the program's SMS draft editor.
class TSmsDraftEditorService : public orv::services::ISmsDraftEditor {
public:
    bool EditSMSDraft(std::int32_t msgID, QWidget* owner) override;
    std::optional<orv::services::TNewSMSDraft> NewSMSDraft(QWidget* owner) override;
};
