#pragma once

#include "FaxImport.h"
#include "FormGeneric.h"
#include "Permissions.h"

#include <QSize>

#include <functional>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class TBXRadioGroup;
class TMySQLClient;

// "Importazione fax": the TIFF files of a disk folder (optionally with its sub-folders, which
// become sub-folders of the target) or one chosen TIFF file, as fax messages of one folder.
// "C&ontinua" asks for confirmation, imports and shows the summary; an error of the run reaches the
// program's error handler after the window has its cursor and buttons back.
class TFrmDlImportFax : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmDlImportFax(std::int32_t folderID, QWidget* AOwner, TArAccount accounts, const AnsiString& targetPath,
                    TMySQLClient* conn);

    // The first directory the folder tree shows selected (the user's home by default).
    void SetStartDirectory(const QString& directory);
    // What the single-file kind uses to choose the file (tests give their own); empty = cancelled.
    void SetFileChooser(std::function<QString(QWidget*)> chooser) { m_chooser = std::move(chooser); }

    [[nodiscard]] const orv::mail::TImportCounters& Counters() const { return m_counters; }
    [[nodiscard]] bool Imported() const { return m_counters.Imported > 0; }

    TBXRadioGroup* edTipoImporta = nullptr;
    QLabel* lblbSrcPath = nullptr;
    QTreeWidget* DirectoryListBox1 = nullptr;   // folders of the disk
    QListWidget* FileListBox1 = nullptr;        // TIFF files of the selected folder (shown only)
    QLabel* lbSrcPath = nullptr;
    QCheckBox* edIncludiSubDir = nullptr;
    TBXRadioGroup* edRecvdSent = nullptr;
    QLabel* lblbDestPath = nullptr;
    QLabel* lbDestPath = nullptr;
    QLabel* lbImportProgress = nullptr;
    QPushButton* btContinua = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

private:
    void FormCreate();
    void edTipoImportaClick();
    void btContinuaClick();
    void ShowFaxImportProgress(int index);
    void refreshFiles();

    std::int32_t m_folderID;
    TArAccount m_accounts;
    AnsiString m_targetPath;
    TMySQLClient* m_conn;
    char m_kind = ' ';
    QString m_startDirectory;
    // The size the user had with the folder lists shown, given back when they show again.
    QSize m_folderSize;
    QWidget* m_choices = nullptr;      // what scrolls above the buttons
    std::function<QString(QWidget*)> m_chooser;
    orv::mail::TImportCounters m_counters;
};
