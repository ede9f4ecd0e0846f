#pragma once

#include "AccountLists.h"
#include "IAccountsWindow.h"
#include "FormGeneric.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TBXVLStringGrid;
class TListGridKeys;
class TMySQLClient;

// "Scelta del tipo di account": before a new account is edited, whether it is external, internal
// (e-mail only) or send-only redirected onto an external account of another folder.
class TFrmDlTipoAccInterno : public TFrmGenericDialog {
    Q_OBJECT
public:
    // `kind` 'P', 'F' or 'S'; `folderID` the folder the new account goes to.
    TFrmDlTipoAccInterno(char kind, QWidget* AOwner, std::int32_t folderID, TMySQLClient* conn);

    QGroupBox* rgTipoAccInterno = nullptr;
    QRadioButton* rbEsterno = nullptr;
    QRadioButton* rbInterno = nullptr;
    QRadioButton* rbRediretto = nullptr;
    QComboBox* edAccountMaster = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    // After OK: ' ', 'S' or 'I', and for 'I' the master's ID (0 otherwise).
    char Interno = ' ';
    std::int32_t IDAccountMaster = 0;
    // The masters offered, in the list's order.
    [[nodiscard]] const std::vector<orv::accounts::TAccountMaster>& Masters() const noexcept { return m_masters; }

    bool FormCloseQuery();

private:
    void enableMaster();

    std::vector<orv::accounts::TAccountMaster> m_masters;
};

// "Proprietà di "<folder>"": the e-mail accounts, fax lines and SMS lines of an account folder on
// three tabs; the administrator creates, deletes and chooses each kind's default, every user who
// sees an account may change it.
class TFrmAccounts : public QDialog {
    Q_OBJECT
public:
    TFrmAccounts(std::int32_t folderID, const AnsiString& folderName, QWidget* AOwner, TMySQLClient* conn);

    struct TTab {
        char Kind = AccountKindEMail;
        QWidget* Page = nullptr;
        TBXVLStringGrid* Grid = nullptr;
        QPushButton* btNuovo = nullptr;
        QPushButton* btVaria = nullptr;
        QPushButton* btElimina = nullptr;
        QPushButton* btPredefinito = nullptr;
        orv::accounts::TAccountListTab Rows;
        TListGridKeys* Keys = nullptr;
    };

    QTabWidget* pcPagine = nullptr;
    TBXVLStringGrid* grEmail = nullptr;
    TBXVLStringGrid* grFax = nullptr;
    TBXVLStringGrid* grSMS = nullptr;
    QPushButton* btChiudi = nullptr;

    // The tabs in the order e-mail, fax, SMS.
    [[nodiscard]] TTab& tab(int index) { return m_tabs[static_cast<std::size_t>(index)]; }

    // The account kind chooser and the editors; replaced by tests. ChooseKind returns false on
    // cancel; EditAccount returns true on OK, with `accountID` the account written (or -1 when
    // it was deleted meanwhile).
    std::function<bool(char kind, char& interno, std::int32_t& masterID)> ChooseKind;
    std::function<bool(char kind, char interno, std::int32_t& accountID, bool edit, std::int32_t masterID)>
        EditAccount;

    void btNuovoClick(int tabIndex);
    void btVariaClick(int tabIndex);
    void btEliminaClick(int tabIndex);
    void btPredefinitoClick(int tabIndex);
    // Fills a tab again; `selectID` the account to make current, -1 for none.
    void fillTab(int tabIndex, std::int32_t selectID);
    // The current entry of a tab; null without one.
    [[nodiscard]] const orv::accounts::TCartellaAccountEle* currentAccount(int tabIndex);

private:
    void buildTab(int index, char kind, const QString& caption, const char* prefix, const char* gridName,
                  const std::vector<std::pair<const char*, int>>& columns);

    TMySQLClient* m_conn;
    std::int32_t m_folder;
    std::array<TTab, 3> m_tabs;
};

// The account list behind the registry, on the shared database connection.
class TAccountsWindow final : public orv::services::IAccountsWindow {
public:
    void OpenAccounts(std::int32_t folderID, const AnsiString& folderName, QWidget* owner) override;
};
