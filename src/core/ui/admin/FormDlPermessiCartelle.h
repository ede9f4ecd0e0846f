#pragma once

#include "FormGeneric.h"
#include "UserPermissions.h"

#include <vector>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TBXVLStringGrid;
class TMySQLClient;

// The rights of one user: on the first page the whole folder tree with the user's rights and
// account rows on each folder, on the second the address books private to him. Everything is
// edited in memory and written by OK in one go. The caller sets the caption to the user's name.
class TFrmDlPermessiCartelle : public TFrmGenericDialog {
    Q_OBJECT
public:
    TFrmDlPermessiCartelle(QWidget* AOwner, int UserID, TMySQLClient* conn);
    ~TFrmDlPermessiCartelle() override;

    QTabWidget* pcPermessi = nullptr;
    QWidget* tsCartelle = nullptr;
    QWidget* tsRubriche = nullptr;
    QTreeWidget* treeCartelle = nullptr;
    QCheckBox* cbLettura = nullptr;
    QCheckBox* cbCreazione = nullptr;
    QCheckBox* cbModifica = nullptr;
    QCheckBox* cbEliminazione = nullptr;
    QPushButton* btVaria = nullptr;
    QGroupBox* rgAccount = nullptr;
    QRadioButton* rbTuttiAccount = nullptr;
    QRadioButton* rbSeguentiAccount = nullptr;
    TBXVLStringGrid* grAccount = nullptr;
    QPushButton* btNuovoAccount = nullptr;
    QPushButton* btVariaAccount = nullptr;
    QPushButton* btEliminaAccount = nullptr;
    QTreeWidget* treeRubriche = nullptr;
    QCheckBox* cbRubricaPrivata = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btAnnulla = nullptr;

    // The edited rights, as OK would write them.
    [[nodiscard]] const TPermessiCartelleModel& Model() const noexcept { return m_model; }
    [[nodiscard]] const std::vector<TRubricaPermesso>& Rubriche() const noexcept { return m_books; }

    void btVariaClick();
    void btNuovoAccountClick();
    void btVariaAccountClick();
    void btEliminaAccountClick();
    // OK: writes the rights; a database error propagates and the dialog stays open.
    void SaveChanges();
    // Cancel, Escape and the close button: after changes, asks first.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFolderPage();
    void buildBookPage();
    void treeCartelleChange(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void treeRubricheChange(QTreeWidgetItem* current);
    void cbRubricaPrivataClick(bool checked);
    void showFolder();
    void refreshNodeImages();
    void openAccountEditor(bool newRow);
    void changed();
    [[nodiscard]] int folderIndex(const QTreeWidgetItem* node) const;
    [[nodiscard]] int currentFolder() const;
    [[nodiscard]] AnsiString folderPath(const QTreeWidgetItem* node) const;

    TMySQLClient* m_conn;
    int m_userId;
    bool m_administrator;
    TPermessiCartelleModel m_model;
    std::vector<TRubricaPermesso> m_books;
    TArAccount m_accounts;
    Qt::KeyboardModifiers m_lastModifiers;
    bool m_changed = false;
};
