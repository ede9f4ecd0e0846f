#pragma once

#include "CaseLink.h"
#include "FormGeneric.h"

#include <functional>

namespace orv::services {
class ICaseFileLink;
}

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// The dialog in which the user links a message to Lumaq's document register (archive, office,
// responsible person, type, origin, case, sub-folder, description), edits the document already
// linked, or removes the link. It writes nothing into the archive; only the preferences of a
// confirmed OK go into Lumaq's start INI. exec() gives Accepted ("&Collega"/"&Salva"),
// RemoveLink ("&Rimuovi collegamento") or Rejected.
class TFrmDlLumaqEditDoc : public TFrmGenericDialog {
    Q_OBJECT
public:
    static constexpr int RemoveLink = 6;

    TFrmDlLumaqEditDoc(const AnsiString& LumaqIDDB, const AnsiString& LumaqIDPra, const AnsiString& LumaqIDLQ,
                       const AnsiString& MsgDate, bool Sent, QWidget* Owner = nullptr);

    QComboBox* edDBPath = nullptr;
    QCheckBox* edDBPathIniSave = nullptr;
    QGroupBox* edDCMOrigine = nullptr;
    QRadioButton* rbInviato = nullptr;
    QRadioButton* rbRicevuto = nullptr;
    QComboBox* edDCMStudio = nullptr;
    QCheckBox* edStudioIniSave = nullptr;
    QLineEdit* edDCMRespCod = nullptr;
    QComboBox* edDCMResp = nullptr;
    QCheckBox* edRespIniSave = nullptr;
    QComboBox* edDCMMot = nullptr;
    QCheckBox* edMotIniSave = nullptr;
    QLineEdit* edDCMIDPra = nullptr;
    QToolButton* btCercaPratica = nullptr;
    QComboBox* edFolderIniSaveTipo = nullptr;
    QLineEdit* edDCMFolder = nullptr;
    QToolButton* btDCMFolder = nullptr;
    QComboBox* edDCMDescr = nullptr;
    QComboBox* edDCMNome = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btSvuota = nullptr;
    QPushButton* btAnnulla = nullptr;
    QLabel* ImageLQ = nullptr;

    // The archives offered (parallel lists) and the records as loaded and as they will be returned.
    TStringList Paths, DocFolders, IDDBs;
    TDCMRec OrigRec, NewRec;
    AnsiString ArchivePath, DocFolder;
    [[nodiscard]] bool Limited() const { return m_limited; }

    void edDBPathClick();
    void btDCMFolderClick();
    void btCercaPraticaClick();
    // Whether the dialog may close with `result` (Accepted or RemoveLink); asks and checks.
    [[nodiscard]] bool FormCloseQuery(int result);

    // The case dialog and the folder chooser, replaceable by tests. The case dialog returns its
    // exec() result and fills the case id and text; the chooser is ChooseFolder's.
    std::function<int(const AnsiString& archivePath, const AnsiString& currentPRAID, AnsiString& praid,
                      AnsiString& text)>
        RunCaseSearch;
    std::function<bool(const QString& root, QString& folder)> RunChooseFolder;

private:
    void FormCreate();
    void edDCMRespCodChange();
    void edDCMRespChange();
    void edDCMOrigineClick();
    void edFolderIniSaveTipoChange();
    void setFolderByPolicy();
    [[nodiscard]] int selectedArchive() const;
    [[nodiscard]] QString prefsFolderForOrigin() const;
    void writePreferences();
    void closeWith(int result);

    AnsiString m_iddb, m_idpra, m_idlq, m_msgDate;
    bool m_sent = true;
    bool m_limited = false;
    bool m_respRequired = false;
    bool m_originHandlerOn = true;
    int m_lastArchive = -1;
    TArTabLQ m_tables;
    TLQMailPrefs m_prefs;
};

// Runs the dialog modally; Out's lists, records and folders filled as the button says.
TEditDocResult EditDocDialog(const AnsiString& LumaqIDDB, const AnsiString& LumaqIDPra, const AnsiString& LumaqIDLQ,
                             const AnsiString& MsgDate, bool Sent, QWidget* Owner, TEditDocOutput& Out);

// The case-file link of the program, registered at start: the dialog above, the filing routines and
// the archive access that the main window and the fax and SMS paths use.
[[nodiscard]] orv::services::ICaseFileLink& lumaqCaseFileLinkService();
