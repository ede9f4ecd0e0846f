/*
 * Shows the program users in a grid and leads to their editor, their folder permissions and their
 * deletion. m_users is a copy of what the database holds, and the grid draws its rows from it.
 * Handlers get their user from currentUser and call Reload once users have changed, which refills
 * the copy and sets the buttons. There is no final confirmation for the whole window: a deletion
 * is written when its question is answered, and leaving merely closes the window.
 */
#include "FormUtenti.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "BXVLStringGrid.h"
#include "HourglassCursor.h"
#include "FormDlPermessiCartelle.h"
#include "FormEdUtenti.h"
#include "NamedControls.h"
#include "TextQt.h"
#include "Users.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// Column 0 is the narrow one at the left edge, so the names start at 1.
constexpr int colNome = 1;


} // namespace

TFrmUtenti::TFrmUtenti(QWidget* AOwner, TMySQLClient* conn) : QDialog(AOwner), m_conn(conn)
{
    setObjectName(QStringLiteral("FrmUtenti"));
    setWindowTitle(QStringLiteral("Utenti"));

    grUtenti = new TBXVLStringGrid(this);
    grUtenti->setObjectName(QStringLiteral("grUtenti"));
    grUtenti->MultipleSelection = false;
    grUtenti->SetColCount(2);
    grUtenti->SetColWidths(0, 11);
    grUtenti->SetColWidths(colNome, 300);
    grUtenti->SetCells(colNome, 0, "Nome");
    grUtenti->KeepColumnsVisible();
    btNuovo = orv::ui::namedButton(this, "btNuovo", QStringLiteral("&Nuovo"));
    btVaria = orv::ui::namedButton(this, "btVaria", QStringLiteral("&Varia"));
    btElimina = orv::ui::namedButton(this, "btElimina", QStringLiteral("&Elimina"));
    btPermessi = orv::ui::namedButton(this, "btPermessi", QStringLiteral("&Permessi"));
    btEsci = orv::ui::namedButton(this, "btEsci", QStringLiteral("E&sci"));

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {btNuovo, btVaria, btElimina, btPermessi})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(btEsci);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(grUtenti, 1);
    layout->addLayout(buttons);
    resize(480, 360);

    grUtenti->OnGetRecord = [this](TBXVLStringGrid* grid, int row) {
        // Row 0 wraps to a huge unsigned value and fails the check, so the header text set above
        // is kept.
        const auto at = static_cast<std::size_t>(row - 1);
        if (at < m_users.size())
            grid->SetCells(colNome, row, m_users[at].Nome);
    };
    grUtenti->OnRowChange = [this](TBXVLStringGrid*, int row) { rowChanged(row); };
    grUtenti->OnRowSelection = [run = orv::ui::guarded([this] { btVariaClick(); })](TBXVLStringGrid*) { run(); };
    connect(btNuovo, &QPushButton::clicked, this, orv::ui::guarded([this] { btNuovoClick(); }));
    connect(btVaria, &QPushButton::clicked, this, orv::ui::guarded([this] { btVariaClick(); }));
    connect(btElimina, &QPushButton::clicked, this, orv::ui::guarded([this] { btEliminaClick(); }));
    connect(btPermessi, &QPushButton::clicked, this, orv::ui::guarded([this] { btPermessiClick(); }));
    connect(btEsci, &QPushButton::clicked, this, &QDialog::accept);

    // Comes last because it needs the grid callbacks and the buttons to exist.
    Reload(-1);
}

// Reads all users again and makes the row for the index returned by LeggiUtenti current: index 2
// becomes grid row 3, since row 0 is the header. Pointers obtained from currentUser must not be
// used after this call.
void TFrmUtenti::Reload(int userId)
{
    HourglassCursor busy;
    const int index = LeggiUtenti(m_conn, m_users, SelectCurrent::No, userId);
    const int count = static_cast<int>(m_users.size());
    const bool any = count > 0;
    btVaria->setEnabled(any);
    btPermessi->setEnabled(any);
    btElimina->setEnabled(any);
    grUtenti->SetRecordCount(count, any ? index + 1 : 0, false);
    // Called directly so that the delete button is right even if the row number stays the same
    // while another user now occupies it. It also corrects the general setting made above.
    rowChanged(grUtenti->Row());
}

void TFrmUtenti::rowChanged(int row)
{
    const auto at = static_cast<std::size_t>(row - 1);
    // Deletion is offered only on a real user row and not for the administrator.
    btElimina->setEnabled(row >= 1 && at < m_users.size() && m_users[at].ID != AdministratorID);
}

// Returns a pointer into m_users, or null on the header row or an empty list. It stays valid only
// until the array is refilled.
const TArUtentiEle* TFrmUtenti::currentUser() const
{
    const auto at = static_cast<std::size_t>(grUtenti->Row() - 1);
    return grUtenti->Row() >= 1 && at < m_users.size() ? &m_users[at] : nullptr;
}

void TFrmUtenti::btNuovoClick()
{
    // The editor holds a reference to this variable and stores the new ID in it on OK, which lets
    // Reload select the new user.
    int id = -1;
    TFrmEdUtenti editor(this, orv::users::TEditMode::Insert, id, m_conn);
    if (editor.exec() != QDialog::Accepted)
        return;
    Reload(id);
    AppMessageBox("ATTENZIONE: se non vengono specificati permessi sulle cartelle e rubriche all'utente ora creato "
                  "questi avrà completo accesso a tutte le cartelle e rubriche.",
                  MsgBoxFlags::Warning, this);
}

void TFrmUtenti::btVariaClick()
{
    const TArUtentiEle* user = currentUser();
    if (user == nullptr)
        return;
    // A copy, because the editor may set it to -1 and the entry in m_users must not change with
    // it.
    int id = user->ID;
    TFrmEdUtenti editor(this, orv::users::TEditMode::Edit, id, m_conn);
    // A cancelled edit normally needs no reload. The exception is an ID turned to -1: the user no
    // longer exists, and reading again removes the stale row.
    if (editor.exec() == QDialog::Accepted)
        Reload(id);
    else if (id == -1)
        Reload(-1);
}

void TFrmUtenti::btEliminaClick()
{
    const TArUtentiEle* user = currentUser();
    if (user == nullptr)
        return;
    // Repeats the rule behind the disabled button, since this public method can also be called
    // directly.
    if (user->ID == AdministratorID) {
        AppMessageBox("Impossibile eliminare l'utente Amministratore.", MsgBoxFlags::Error, this);
        return;
    }
    if (AppMessageBox("Confermare eliminazione dell'utente \"" + user->Nome + "\"?", MsgBoxFlags::YesNo, this) !=
        MsgBoxAnswer::IDYES)
        return;
    {
        HourglassCursor busy;
        // `user` still points into m_users here, so the reload has to wait until after the
        // deletion.
        EliminaUtente(m_conn, user->ID);
    }
    Reload(-1);
}

void TFrmUtenti::btPermessiClick()
{
    const TArUtentiEle* user = currentUser();
    if (user == nullptr)
        return;
    // Copied whole, so that the ID and name used after the dialog closes do not depend on the
    // array.
    const TArUtentiEle chosen = *user;
    TFrmDlPermessiCartelle dialog(this, chosen.ID, m_conn);
    dialog.setWindowTitle(orv::text::fromWin1252("Permessi di \"" + chosen.Nome + "\""));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Checked after OK because having no folder permissions at all means full access, not none. A
    // cancelled dialog skips the check.
    if (UtenteSenzaPermessiCartelle(m_conn, chosen.ID))
        AppMessageBox("ATTENZIONE: non essendo stato specificato alcun permesso sulle cartelle all'utente \"" +
                          chosen.Nome + "\" questi avrà completo accesso a tutte le cartelle.",
                      MsgBoxFlags::Warning, this);
}
