#pragma once

#include "Login.h"

#include <QDialog>

class QPushButton;
class TBXVLStringGrid;
class TMySQLClient;

// The list of the program's users, from which the administrator creates, edits and deletes users
// and opens their permissions.
class TFrmUtenti : public QDialog {
    Q_OBJECT
public:
    TFrmUtenti(QWidget* AOwner, TMySQLClient* conn);

    TBXVLStringGrid* grUtenti = nullptr;
    QPushButton* btNuovo = nullptr;
    QPushButton* btVaria = nullptr;
    QPushButton* btElimina = nullptr;
    QPushButton* btPermessi = nullptr;
    QPushButton* btEsci = nullptr;

    void btNuovoClick();
    void btVariaClick();
    void btEliminaClick();
    void btPermessiClick();

    [[nodiscard]] const TArUtenti& Users() const noexcept { return m_users; }

private:
    // Reads the users again and makes `userId`'s row current (the first row when not listed).
    void Reload(int userId);
    void rowChanged(int row);
    [[nodiscard]] const TArUtentiEle* currentUser() const;

    TMySQLClient* m_conn;
    TArUtenti m_users;
};
