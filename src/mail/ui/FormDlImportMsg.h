#pragma once

#include "ContactSources.h"
#include "FormGeneric.h"
#include "MsgImport.h"
#include "OExpressLib.h"
#include "Permissions.h"

#include <functional>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBXRadioGroup;
class TMySQLClient;

// "Importazione messaggi": e-mail from a disk folder of ".eml" files, an Outlook Express store, a
// mail folder of the mail program's file (".pst", shown when its source is registered) or an mbox
// file into one folder. First step: the kind of source; second step: the folder, file or
// store folder and how the messages are marked; then the run, with its progress under the lists.
// During the run "Annulla" (or Esc, or the close box) stops it after the current message; what was
// imported stays, and the dialog stays open for another try after any error.
class TFrmDlImportMsg : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmDlImportMsg(std::int32_t folderID, QWidget* AOwner, TArAccount accounts, const AnsiString& targetPath,
                    TMySQLClient* conn);

    // The first directory the folder tree shows selected (the user's home by default).
    void SetStartDirectory(const QString& directory);
    // What "Sfoglia" of the Outlook Express store dialog uses (tests give their own).
    void SetFolderChooser(std::function<QString(QWidget*, const QString&)> chooser) { m_chooser = std::move(chooser); }

    // The run's counters (after a run).
    [[nodiscard]] const orv::mail::TImportCounters& Counters() const { return m_counters; }
    [[nodiscard]] bool Imported() const { return m_counters.Imported > 0; }

    TBXRadioGroup* edTipoImporta = nullptr;
    QLabel* lblbSrcPath = nullptr;
    QTreeWidget* DirectoryListBox1 = nullptr;   // folders of the disk
    QListWidget* FileListBox1 = nullptr;        // files of the selected folder
    QLabel* lbSrcPath = nullptr;
    QListWidget* ListBoxFolders = nullptr;      // folders of the Outlook Express store or of the ".pst" file
    QCheckBox* edIncludiSubDir = nullptr;
    TBXRadioGroup* edRecvdSent = nullptr;
    TBXRadioGroup* edInElaborazione = nullptr;
    QLabel* lblbDestPath = nullptr;
    QLabel* lbDestPath = nullptr;
    QLabel* lbImportProgress = nullptr;
    QPushButton* btContinua = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

public slots:
    void reject() override;

private:
    void btContinuaClick();
    void btConfermaClick();
    void ShowImportProgress(int index, int total);
    void selectDirectory(const QString& directory);
    void refreshFiles();
    [[nodiscard]] QString selectedDirectory() const;
    [[nodiscard]] bool runImport(const QString& sourcePath);
    void importOutlook(orv::mail::TMsgImport& run);

    std::int32_t m_folderID;
    TArAccount m_accounts;
    AnsiString m_targetPath;
    TMySQLClient* m_conn;
    orv::mail::TImportTargetView m_view;
    orv::mail::TImportSourceKind m_kind = orv::mail::TImportSourceKind::EmlFolder;
    QString m_startDirectory;
    QString m_storeFolder;
    std::vector<orv::mail::Toe5_FolderInfo> m_storeFolders;
    TArOutlookFolder m_outlookFolders;
    std::function<QString(QWidget*, const QString&)> m_chooser;
    orv::mail::TImportCounters m_counters;
    bool m_running = false;
    bool m_stopAsked = false;
};
