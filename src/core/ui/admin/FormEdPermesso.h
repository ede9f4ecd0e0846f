#pragma once

#include "FormGeneric.h"
#include "UserPermissions.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The small rights editor of the permissions dialog: the four rights of one folder or of a
// multiple selection, or one account row of a folder with its account and the inherit box.
class TFrmEdPermesso : public TFrmGenericDialog {
    Q_OBJECT
public:
    // `SelectedFolders`: the folders of the multiple selection, 0 for one folder.
    TFrmEdPermesso(QWidget* AOwner, int SelectedFolders);

    // Folder rights: for one folder the caption names its path and the sub-folder option is
    // offered, checked; for a multiple selection every box starts clear.
    void SetupFolder(const AnsiString& path, const TDiritti& rights);
    // An account row: `accounts` fills the list (each as its list text); `row` is the edited row,
    // or none for a new one. `check` refuses the chosen row with a text to show (a duplicate).
    using TRowCheck = std::function<bool(const TArPermessiAccountEle& row, AnsiString& error)>;
    void SetupAccount(const AnsiString& path, const TArAccount& accounts, const TArPermessiAccountEle* row,
                      TRowCheck check);

    // The result after OK.
    [[nodiscard]] TDiritti Diritti() const;
    [[nodiscard]] TArPermessiAccountEle AccountRow() const;
    [[nodiscard]] bool SubFolders() const;

    // An account's text in the list: its trimmed name and " - " when it has one, then its address
    // with folder path.
    [[nodiscard]] static AnsiString AccountText(const TArAccountEle& account);

    QLabel* lbSelezioneMultipla = nullptr;
    QLabel* lbAccount = nullptr;
    QComboBox* cbAccount = nullptr;
    QCheckBox* cbLettura = nullptr;
    QCheckBox* cbCreazione = nullptr;
    QCheckBox* cbModifica = nullptr;
    QCheckBox* cbEliminazione = nullptr;
    QCheckBox* cbEreditaPermessi = nullptr;
    QCheckBox* cbSottocartelle = nullptr;
    QLabel* lbSottocartelle = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btOKClick();

private:
    void rightClicked(bool checked);
    void inheritClicked(bool checked);

    int m_selectedFolders;
    TArAccount m_accounts;
    TRowCheck m_check;
    bool m_accountMode = false;
    bool m_subFolderOption = false;
};
