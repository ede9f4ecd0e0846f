/*
 * Lists the e-mail, fax and SMS accounts of one folder on three tabs, where they can be added,
 * changed, deleted or made the default. The tabs share one set of handlers, which take the tab's
 * index and find its widgets and rows in m_tabs. Grid row n shows entry n - 1 of the rows last
 * read, so a handler turns the current row back into an account, acts on it and then has fillTab
 * read the list again. A new account first passes through ChooseKind, then through EditAccount,
 * two function members that the constructor sets to open the modal dialogs.
 */
#include "FormAccounts.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "FormEdIndirizziEMail.h"
#include "FormEdIndirizziLinee.h"
#include "HourglassCursor.h"
#include "ListGridKeys.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

namespace acc = orv::accounts;
using orv::text::fromWin1252;

} // namespace

// --- Kind of a new account ------------------------------------------------------------------------

TFrmDlTipoAccInterno::TFrmDlTipoAccInterno(char kind, QWidget* AOwner, std::int32_t folderID, TMySQLClient* conn)
    : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmDlTipoAccInterno"));
    setWindowTitle(QStringLiteral("Scelta del tipo di account"));
    const QString what = kind == AccountKindEMail ? QStringLiteral("e-mail")
                         : kind == AccountKindFax ? QStringLiteral("fax")
                                                  : QStringLiteral("SMS");
    rgTipoAccInterno = new QGroupBox(QStringLiteral(" nuovo account ") + what + QStringLiteral(" "), this);
    rgTipoAccInterno->setObjectName(QStringLiteral("rgTipoAccInterno"));
    rbEsterno = new QRadioButton(QStringLiteral("&esterno"), rgTipoAccInterno);
    rbEsterno->setObjectName(QStringLiteral("rbEsterno"));
    rbInterno = new QRadioButton(QStringLiteral("&interno"), rgTipoAccInterno);
    rbInterno->setObjectName(QStringLiteral("rbInterno"));
    rbRediretto = new QRadioButton(QStringLiteral("con solo in&vio rediretto su"), rgTipoAccInterno);
    rbRediretto->setObjectName(QStringLiteral("rbRediretto"));
    edAccountMaster = new QComboBox(rgTipoAccInterno);
    edAccountMaster->setObjectName(QStringLiteral("edAccountMaster"));
    edAccountMaster->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    edAccountMaster->setMinimumContentsLength(40);
    auto* group = new QVBoxLayout(rgTipoAccInterno);
    group->addWidget(rbEsterno);
    group->addWidget(rbInterno);
    group->addWidget(rbRediretto);
    group->addWidget(edAccountMaster);
    rbEsterno->setChecked(true);
    // For fax and SMS the internal choice stays visible but cannot be picked.
    rbInterno->setEnabled(kind == AccountKindEMail);

    // The box is filled in the order of m_masters, so its index is also the index into that list.
    // FormCloseQuery relies on this: the box must not be sorted or given extra entries.
    m_masters = acc::LeggiAccountMaster(conn, kind, folderID);
    for (const acc::TAccountMaster& master : m_masters)
        edAccountMaster->addItem(fromWin1252(master.Text));
    // QComboBox makes the first item added to an empty box current by itself. Clearing that forces
    // a deliberate choice, instead of letting a master be confirmed that the user never picked.
    edAccountMaster->setCurrentIndex(-1);

    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rgTipoAccInterno);
    layout->addLayout(orv::ui::buttonRow({}, {btConferma, btAnnulla}));

    // One choice fires the signal for the button switched on and for the one switched off. The
    // slot reads the present state instead of the signal's argument, so running twice does no
    // harm.
    for (QRadioButton* item : {rbEsterno, rbInterno, rbRediretto})
        connect(item, &QRadioButton::toggled, this, [this] { enableMaster(); });
    connect(btConferma, &QPushButton::clicked, this, [this] {
        // The dialog is accepted only when the check returns true; otherwise it stays open for
        // another try.
        if (orv::ui::runGuarded([this] { return FormCloseQuery(); }))
            accept();
    });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlTipoAccInterno::reject);
    // The first button was checked before the signals were connected, so the box's initial state
    // has to be set here.
    enableMaster();
    rbEsterno->setFocus();
}

void TFrmDlTipoAccInterno::enableMaster()
{
    edAccountMaster->setEnabled(rbRediretto->isChecked());
}

bool TFrmDlTipoAccInterno::FormCloseQuery()
{
    // Cleared at each attempt, so the master's ID is nonzero only if the redirected choice set it,
    // not left over from an earlier attempt.
    IDAccountMaster = 0;
    if (rbInterno->isChecked()) {
        Interno = acc::InternalAccount;
    } else if (rbRediretto->isChecked()) {
        const int index = edAccountMaster->currentIndex();
        // With two masters, indexes 0 and 1 pass. An index of -1, nothing selected, brings up the
        // message and keeps the dialog open.
        if (index < 0 || index >= static_cast<int>(m_masters.size())) {
            AppMessageBox("Selezionare un account tra quelli in elenco", MsgBoxFlags::Error, this);
            edAccountMaster->setFocus();
            return false;
        }
        Interno = acc::RedirectedAccount;
        IDAccountMaster = m_masters[static_cast<std::size_t>(index)].ID;
    } else {
        Interno = acc::ExternalAccount;
    }
    return true;
}

// --- The list -------------------------------------------------------------------------------------

TFrmAccounts::TFrmAccounts(std::int32_t folderID, const AnsiString& folderName, QWidget* AOwner, TMySQLClient* conn)
    : QDialog(AOwner), m_conn(conn), m_folder(folderID)
{
    setObjectName(QStringLiteral("FrmAccounts"));
    setWindowTitle(QStringLiteral("Proprietà di \"") + fromWin1252(folderName) + QStringLiteral("\""));
    pcPagine = new QTabWidget(this);
    pcPagine->setObjectName(QStringLiteral("pcPagine"));
    pcPagine->tabBar()->setObjectName(QStringLiteral("tbPagine"));
    // The order matters: the position given here is the index into m_tabs, and the drawing code
    // for disabled accounts reads m_tabs[0] as the e-mail tab.
    buildTab(0, AccountKindEMail, QStringLiteral("Indirizzi e-&mail"), "btEmail", "grEmail",
             {{"Nome", 180}, {"Indirizzo", 238}, {"Predefinito", 64}});
    buildTab(1, AccountKindFax, QStringLiteral("Linee &fax"), "btFax", "grFax",
             {{"Organizzazione", 288}, {"Fax", 139}, {"Predefinito", 55}});
    buildTab(2, AccountKindSMS, QStringLiteral("Linee &SMS"), "btSMS", "grSMS",
             {{"Organizzazione", 223}, {"Linea SMS", 102}, {"Nome modem", 101}, {"Predefinito", 55}});
    grEmail = m_tabs[0].Grid;
    grFax = m_tabs[1].Grid;
    grSMS = m_tabs[2].Grid;

    btChiudi = orv::ui::namedButton(this, "btChiudi", QStringLiteral("&Chiudi"));
    btChiudi->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcPagine, 1);
    layout->addLayout(orv::ui::buttonRow({}, {btChiudi}));
    connect(btChiudi, &QPushButton::clicked, this, &TFrmAccounts::reject);
    for (TTab& t : m_tabs)
        t.Keys->SetDialogDefaultButton(btChiudi);
    resize(620, 360);

    ChooseKind = [this](char kind, char& interno, std::int32_t& masterID) {
        TFrmDlTipoAccInterno dialog(kind, this, m_folder, m_conn);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // The caller's variables are written only after the dialog is accepted, so a cancelled
        // choice leaves them as they were.
        interno = dialog.Interno;
        masterID = dialog.IDAccountMaster;
        return true;
    };
    // accountID is taken by reference because the handlers look at it again after the call. A kind
    // other than e-mail or fax opens the SMS editor.
    EditAccount = [this](char kind, char interno, std::int32_t& accountID, bool edit, std::int32_t masterID) {
        if (kind == AccountKindEMail) {
            TFrmEdIndirizziEMail editor(interno, this, m_folder, accountID, edit, masterID, m_conn);
            return editor.exec() == QDialog::Accepted;
        }
        if (kind == AccountKindFax) {
            TFrmEdIndirizziFax editor(interno, this, m_folder, accountID, edit, masterID, m_conn);
            return editor.exec() == QDialog::Accepted;
        }
        TFrmEdIndirizziSMS editor(interno, this, m_folder, accountID, edit, masterID, m_conn);
        return editor.exec() == QDialog::Accepted;
    };

    // Passing -1 asks for no particular account, which leaves the first row current on a tab that
    // has one.
    for (int i = 0; i < 3; ++i)
        fillTab(i, -1);
    // fillTab never touches btNuovo, so switching it off once is enough. btVaria is left alone: a
    // user who is not an administrator can still open an account.
    if (!CurrUserIsAdmin)
        for (TTab& t : m_tabs) {
            t.btNuovo->setEnabled(false);
            t.btPredefinito->setEnabled(false);
        }
    pcPagine->setCurrentIndex(0);
    grEmail->setFocus();
}

void TFrmAccounts::buildTab(int index, char kind, const QString& caption, const char* prefix, const char* gridName,
                            const std::vector<std::pair<const char*, int>>& columns)
{
    TTab& t = m_tabs[static_cast<std::size_t>(index)];
    t.Kind = kind;
    t.Page = new QWidget(pcPagine);
    // Skips the first two letters of the grid's name: "grEmail" gives the page name "tsEmail". The
    // name must therefore have a two-letter prefix.
    t.Page->setObjectName(QStringLiteral("ts") + QString::fromLatin1(gridName + 2));
    t.Grid = new TBXVLStringGrid(t.Page);
    t.Grid->setObjectName(QString::fromLatin1(gridName));
    // Column 0 is the narrow fixed one, so titles and data start at column 1.
    t.Grid->SetColCount(static_cast<int>(columns.size()) + 1);
    t.Grid->SetColWidths(0, 11);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        t.Grid->SetColWidths(static_cast<int>(i) + 1, columns[i].second);
        t.Grid->SetCells(static_cast<int>(i) + 1, 0, columns[i].first);
    }
    t.Grid->KeepColumnsVisible();
    t.Grid->SetDefaultRowHeight(18);
    t.Grid->SetRowSelect(true);
    auto button = [&](const char* what, const QString& text) {
        // For the fax tab "btFax" and "Nuovo" make "btFaxNuovo", which keeps the names of the
        // three tabs' buttons apart.
        const std::string name = std::string(prefix) + what;
        return orv::ui::namedButton(t.Page, name.c_str(), text);
    };
    t.btNuovo = button("Nuovo", QStringLiteral("&Nuovo"));
    t.btVaria = button("Varia", QStringLiteral("&Varia"));
    t.btElimina = button("Elimina", QStringLiteral("&Elimina"));
    t.btPredefinito = button("Predefinito", QStringLiteral("&Imposta come predefinito"));
    auto* layout = new QVBoxLayout(t.Page);
    layout->addWidget(t.Grid, 1);
    layout->addLayout(orv::ui::buttonRow({t.btNuovo, t.btVaria, t.btElimina, t.btPredefinito}, {}));
    orv::ui::tabOrder({t.Grid, t.btNuovo, t.btVaria, t.btElimina, t.btPredefinito});
    pcPagine->addTab(t.Page, caption);

    // Looks the tab up by index at each call, so it reads the rows fillTab stored last. Row 0
    // holds the titles: row 3 shows Cells[2], whose first value goes to column 1. Rows outside the
    // list are left as they are.
    t.Grid->OnGetRecord = [this, index](TBXVLStringGrid* g, int row) {
        const TTab& tab = m_tabs[static_cast<std::size_t>(index)];
        if (row < 1 || row > static_cast<int>(tab.Rows.Cells.size()))
            return;
        const std::vector<AnsiString>& cells = tab.Rows.Cells[static_cast<std::size_t>(row - 1)];
        for (std::size_t col = 0; col < cells.size(); ++col)
            g->SetCells(static_cast<int>(col) + 1, row, cells[col]);
    };
    if (kind == AccountKindEMail) {
        // A disabled account's cells in grey, one pixel right and two down of the corner.
        t.Grid->OnCellDrawn = [this](TBXVLStringGrid*, int col, int row, bool selected) {
            const TTab& tab = m_tabs[0];
            // True only for unselected data cells of a disabled account. The row is compared with
            // the number of accounts before it serves as an index.
            return col >= 1 && !selected && row >= 1 && row <= static_cast<int>(tab.Rows.Accounts.size()) &&
                   tab.Rows.Accounts[static_cast<std::size_t>(row - 1)].DisableSendFetch;
        };
        t.Grid->OnDrawCell = [](TBXVLStringGrid* g, int col, int row, QPainter& canvas, const QRect& rect, bool) {
            // The cell is filled first, so that nothing drawn there earlier shows behind the grey
            // text.
            canvas.fillRect(rect, g->palette().base());
            canvas.setPen(g->palette().color(QPalette::Disabled, QPalette::Text));
            canvas.drawText(rect.adjusted(1, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, g->GetCellID(col, row));
        };
    }
    t.Keys = orv::ui::wireListCommands(t.Grid, this, t.btNuovo, [this, index] { btNuovoClick(index); }, t.btVaria,
                                       [this, index] { btVariaClick(index); }, t.btElimina,
                                       [this, index] { btEliminaClick(index); });
    // Setting the default is not one of the three list commands wired above, so this button gets
    // its own connection and its own guard.
    connect(t.btPredefinito, &QPushButton::clicked, this,
            orv::ui::guarded([this, index] { btPredefinitoClick(index); }));
}

void TFrmAccounts::fillTab(int tabIndex, std::int32_t selectID)
{
    TTab& t = tab(tabIndex);
    const HourglassCursor busy;
    // Replaces the rows, so a pointer obtained from currentAccount does not survive this call.
    t.Rows = acc::LeggiAccountCartella(m_conn, t.Kind, m_folder);
    const int count = static_cast<int>(t.Rows.Accounts.size());
    // With three accounts and the second one's ID in selectID, the match at i = 1 gives row 2.
    // Without a match row 1 stays selected, and an empty list gives 0.
    int selectRow = count > 0 ? 1 : 0;
    for (int i = 0; i < count; ++i)
        if (t.Rows.Accounts[static_cast<std::size_t>(i)].ID == selectID)
            selectRow = i + 1;
    t.Grid->SetRecordCount(count, selectRow, false);
    t.btVaria->setEnabled(count > 0);
    t.btElimina->setEnabled(count > 0 && CurrUserIsAdmin);
    t.btPredefinito->setEnabled(count > 0 && CurrUserIsAdmin);
}

// The result points into the tab's rows and is valid only until the next fillTab. It is null when
// the current row is the title row or lies outside the list, as in an empty tab; the callers then
// do nothing.
const acc::TCartellaAccountEle* TFrmAccounts::currentAccount(int tabIndex)
{
    const TTab& t = tab(tabIndex);
    const int row = t.Grid->Row();
    if (row < 1 || row > static_cast<int>(t.Rows.Accounts.size()))
        return nullptr;
    return &t.Rows.Accounts[static_cast<std::size_t>(row - 1)];
}

void TFrmAccounts::btNuovoClick(int tabIndex)
{
    const char kind = tab(tabIndex).Kind;
    char interno = acc::ExternalAccount;
    std::int32_t master = 0;
    if (!ChooseKind(kind, interno, master))
        return;
    std::int32_t id = 0;
    if (!EditAccount(kind, interno, id, false, master))
        return;
    // Runs before the refill, so that the rows read next already show its effect. It is skipped
    // when the editor was confirmed without leaving an ID above 0.
    if (id > 0)
        acc::EnsureDefaultAccount(m_conn, kind, m_folder);
    fillTab(tabIndex, id);
}

void TFrmAccounts::btVariaClick(int tabIndex)
{
    const acc::TCartellaAccountEle* account = currentAccount(tabIndex);
    if (!account)
        return;
    // A copy, since EditAccount may write to it and the stored row must not change with it.
    std::int32_t id = account->ID;
    const bool ok = EditAccount(tab(tabIndex).Kind, account->Interno, id, true, account->IDAccountMaster);
    // An ID of -1 refills the list even if the editor was not confirmed. It matches no row to
    // return to, so the first one becomes current.
    if (ok || id == -1)
        fillTab(tabIndex, id);
}

void TFrmAccounts::btEliminaClick(int tabIndex)
{
    const acc::TCartellaAccountEle* current = currentAccount(tabIndex);
    if (!current)
        return;
    // Copied so that the steps after the message boxes do not depend on a pointer into the tab's
    // rows.
    const acc::TCartellaAccountEle account = *current;
    TTab& t = tab(tabIndex);
    // currentAccount has already checked the row against the accounts. This relies on Cells
    // holding one entry for each account, in the same order.
    const std::vector<AnsiString>& cells = t.Rows.Cells[static_cast<std::size_t>(t.Grid->Row() - 1)];
    AnsiString question;
    if (t.Kind == AccountKindEMail)
        question = "Confermare eliminazione dell'indirizzo \"" + cells[1] + "\"?";
    else
        question = AnsiString(t.Kind == AccountKindFax ? "Confermare eliminazione della linea fax \""
                                                       : "Confermare eliminazione della linea SMS \"") +
                   orv::chars::trim(cells[0]) + " " + cells[1] + "\"?";
    if (AppMessageBox(question, MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    // Checked once the user has confirmed. Refused ends here with the reason, Ask needs a second
    // yes, and another verdict goes straight on to the deletion.
    const acc::TDeleteCheck check = acc::CanDeleteAccount(m_conn, t.Kind, account.ID, account.Interno);
    if (check.Verdict == acc::TDeleteVerdict::Refused) {
        AppMessageBox(check.Text, MsgBoxFlags::Error, this);
        return;
    }
    if (check.Verdict == acc::TDeleteVerdict::Ask &&
        AppMessageBox(check.Text, MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    {
        // The block ends this hourglass before fillTab shows its own.
        const HourglassCursor busy;
        acc::EliminaAccount(m_conn, t.Kind, m_folder, account.ID);
    }
    fillTab(tabIndex, -1);
}

void TFrmAccounts::btPredefinitoClick(int tabIndex)
{
    const acc::TCartellaAccountEle* account = currentAccount(tabIndex);
    if (!account)
        return;
    const std::int32_t id = account->ID;
    acc::ImpostaPredefinito(m_conn, tab(tabIndex).Kind, m_folder, id);
    // Selecting by ID keeps the user on the same account even if the new reading puts it in
    // another row.
    fillTab(tabIndex, id);
}

void TAccountsWindow::OpenAccounts(std::int32_t folderID, const AnsiString& folderName, QWidget* owner)
{
    // The window lives on the stack, and exec() returns only once it is closed, so the shared
    // connection must stay usable until then.
    TFrmAccounts window(folderID, folderName, owner, SharedMySQLClient());
    window.exec();
}
