#pragma once

#include "FormGeneric.h"
#include "RoutingRules.h"

#include <QDialog>

#include <cstdint>

class QPushButton;
class QTabWidget;
class TBXVLStringGrid;
class TMySQLClient;

// "Proprietà cartella": the routing rules of one folder, a tab per message kind, each opening the
// rule list of that kind.
class TFrmInstradamentiCartella : public QDialog {
    Q_OBJECT
public:
    TFrmInstradamentiCartella(std::int32_t folderID, QWidget* AOwner, const AnsiString& folderName,
                              TMySQLClient* conn);

    QTabWidget* pcTipi = nullptr;
    QPushButton* btInstradaEMail = nullptr;
    QPushButton* btInstradaFax = nullptr;
    QPushButton* btInstradaSMS = nullptr;
    QPushButton* btChiudi = nullptr;

    // Opens the rule list of `kind` ('P', 'F', 'S') modally.
    void openRules(char kind);

private:
    TMySQLClient* m_conn;
    std::int32_t m_folder;
    AnsiString m_folderName;
};

// "Instradamenti cartella": the routing rules of one kind of a folder that the user may see, in a
// grid, with new, change and delete; OK stores the whole set, keeping the rules the user cannot
// see.
class TFrmEdInstradamentiCartella : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmEdInstradamentiCartella(char kind, std::int32_t folderID, const AnsiString& folderName, QWidget* AOwner,
                                TMySQLClient* conn);

    TBXVLStringGrid* grInstrada = nullptr;
    QPushButton* btNuovo = nullptr;
    QPushButton* btVaria = nullptr;
    QPushButton* btElimina = nullptr;
    QPushButton* btConferma = nullptr;
    QPushButton* btAnnulla = nullptr;

    void btNuovoClick();
    void btVariaClick();
    void btEliminaClick();
    // OK: stores the rules when changed; false (the dialog stays, the user told) when that fails.
    bool FormCloseQuery();
    void reject() override;

    // The rules as the grid shows them.
    [[nodiscard]] const TArInstradamenti& EditList() const noexcept { return m_edit; }

private:
    void edit(bool change);
    void refresh(int rowIndex);

    TMySQLClient* m_conn;
    char m_kind;
    std::int32_t m_folder;
    TArInstradamenti m_full;
    TArInstradamenti m_edit;
    bool m_modified = false;
};
