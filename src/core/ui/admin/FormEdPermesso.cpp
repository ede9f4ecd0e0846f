/*
 * Edits the read, create, modify and delete rights, either of folders or of one account's row. The
 * constructor leaves the dialog ready for a multiple folder selection; SetupFolder or
 * SetupAccount, called before it is shown, adapts it to the other uses. Nothing is stored from
 * here: OK validates and accepts, and the caller then reads Diritti, SubFolders or AccountRow. On
 * user clicks, explicit rights and inheritance exclude each other.
 */
#include "FormEdPermesso.h"

#include "AppMessageBox.h"
#include "NamedControls.h"

#include <tuple>
#include "SharedHelpers.h"
#include "TextQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <initializer_list>
#include <string>

namespace {

using orv::text::fromWin1252;

QLabel* makeLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

TFrmEdPermesso::TFrmEdPermesso(QWidget* AOwner, int SelectedFolders)
    : TFrmGenericDialog(AOwner), m_selectedFolders(SelectedFolders)
{
    setObjectName(QStringLiteral("FrmEdPermesso"));
    setWindowTitle(QStringLiteral("Permessi"));

    lbSelezioneMultipla = makeLabel(this, "lbSelezioneMultipla");
    lbAccount = makeLabel(this, "lbAccount");
    lbAccount->setText(QStringLiteral("&Account"));
    cbAccount = new QComboBox(this);
    cbAccount->setObjectName(QStringLiteral("cbAccount"));
    lbAccount->setBuddy(cbAccount);
    cbLettura = orv::ui::namedCheckBox(this, "cbLettura", QStringLiteral("&Lettura"));
    cbCreazione = orv::ui::namedCheckBox(this, "cbCreazione", QStringLiteral("&Creazione"));
    cbModifica = orv::ui::namedCheckBox(this, "cbModifica", QStringLiteral("&Modifica"));
    cbEliminazione = orv::ui::namedCheckBox(this, "cbEliminazione", QStringLiteral("&Eliminazione"));
    cbEreditaPermessi = orv::ui::namedCheckBox(this, "cbEreditaPermessi", QStringLiteral("Ere&dita i permessi della cartella"));
    cbSottocartelle = orv::ui::namedCheckBox(this, "cbSottocartelle", QStringLiteral("Assegna gli stessi permessi anche alle"));
    lbSottocartelle = makeLabel(this, "lbSottocartelle");
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbSelezioneMultipla);
    layout->addWidget(lbAccount);
    layout->addWidget(cbAccount);
    for (QCheckBox* box : {cbLettura, cbCreazione, cbModifica, cbEliminazione, cbEreditaPermessi})
        layout->addWidget(box);
    // The option reads as one sentence over two lines: the second line sits right under the
    // check box's text, with no gap between them.
    auto* subFolders = new QVBoxLayout;
    subFolders->setSpacing(0);
    subFolders->addWidget(cbSottocartelle);
    subFolders->addWidget(lbSottocartelle);
    // The indent is the width of the check indicator plus its gap to the text, as the current
    // style reports them: 16 and 6 would give 22 pixels.
    lbSottocartelle->setIndent(style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, cbSottocartelle)
                               + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, cbSottocartelle));
    layout->addLayout(subFolders);
    // The room the dialog has beyond its lines goes above the buttons: given to the second line,
    // it would push that line away from the check box it continues.
    for (QWidget* line : std::initializer_list<QWidget*>{cbSottocartelle, lbSottocartelle})
        line->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addStretch(1);
    auto* buttons = orv::ui::buttonRow({}, {btOK, btAnnulla});
    layout->addLayout(buttons);
    resize(440, 280);

    // Until a Setup says otherwise: folder rights of a multiple selection.
    lbAccount->hide();
    cbAccount->hide();
    cbEreditaPermessi->hide();
    cbSottocartelle->hide();
    lbSottocartelle->hide();
    // A count of 0 stands for a single folder, and both Setup methods test the same value to
    // decide whether a path and the subfolder option make sense.
    lbSelezioneMultipla->setVisible(SelectedFolders > 0);
    lbSelezioneMultipla->setText(fromWin1252("ATTENZIONE: selezione multipla di " + std::to_string(SelectedFolders) +
                                             " cartelle"));

    // The clicked signal follows user clicks and not setChecked, so Setup can load a row's flags
    // exactly as stored and the two handlers do not trigger each other.
    for (QCheckBox* box : {cbLettura, cbCreazione, cbModifica, cbEliminazione})
        connect(box, &QCheckBox::clicked, this, &TFrmEdPermesso::rightClicked);
    connect(cbEreditaPermessi, &QCheckBox::clicked, this, &TFrmEdPermesso::inheritClicked);
    connect(btOK, &QPushButton::clicked, this, &TFrmEdPermesso::btOKClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmEdPermesso::reject);
}

// Builds the text shown in the list and stored as the row's description. A name "Posta " with the
// address "INBOX" gives "Posta - INBOX"; a name of blanks gives just "INBOX".
AnsiString TFrmEdPermesso::AccountText(const TArAccountEle& account)
{
    const AnsiString name = orv::chars::trim(account.Nome);
    return (name.empty() ? AnsiString() : name + " - ") + account.IndirizzoCartella;
}

void TFrmEdPermesso::SetupFolder(const AnsiString& path, const TDiritti& rights)
{
    // Several folders may have different rights, so `rights` is ignored for them: the boxes stay
    // unticked and the subfolder option stays hidden.
    if (m_selectedFolders > 0)
        return;
    setWindowTitle(fromWin1252("Permessi di \"" + path + "\""));
    cbLettura->setChecked(rights.Lettura);
    cbCreazione->setChecked(rights.Creazione);
    cbModifica->setChecked(rights.Modifica);
    cbEliminazione->setChecked(rights.Eliminazione);
    m_subFolderOption = true;
    cbSottocartelle->show();
    // Ticked from the start, so pressing OK straight away includes the subfolders.
    cbSottocartelle->setChecked(true);
    lbSottocartelle->show();
    lbSottocartelle->setText(fromWin1252(" eventuali sottocartelle di \"" + path + "\""));
}

// Call it once per dialog, because it appends to the combo box, and positions there must match
// those in m_accounts. A null `row` starts a new entry; otherwise the row's values are loaded.
// `check` may be empty, and OK then skips it.
void TFrmEdPermesso::SetupAccount(const AnsiString& path, const TArAccount& accounts,
                                  const TArPermessiAccountEle* row, TRowCheck check)
{
    m_accounts = accounts;
    m_check = std::move(check);
    m_accountMode = true;
    lbAccount->show();
    cbAccount->show();
    cbEreditaPermessi->show();
    for (const TArAccountEle& account : m_accounts)
        cbAccount->addItem(fromWin1252(AccountText(account)));
    // A combo box selects its first item by itself when it is added. Resetting to -1 makes the
    // user choose an account deliberately.
    cbAccount->setCurrentIndex(-1);
    if (m_selectedFolders == 0) {
        setWindowTitle(fromWin1252("Permessi account in \"" + path + "\""));
        m_subFolderOption = true;
        cbSottocartelle->show();
        cbSottocartelle->setChecked(true);
        lbSottocartelle->show();
        lbSottocartelle->setText(fromWin1252(" eventuali sottocartelle di \"" + path + "\""));
    } else {
        setWindowTitle(QStringLiteral("Permessi account"));
    }
    if (row == nullptr) {
        // A new row starts as inheriting with the four rights unticked, the same state
        // inheritClicked produces.
        cbEreditaPermessi->setChecked(true);
        return;
    }
    // Type and ID together identify an account, so two accounts of different types may share an
    // ID. If nothing matches, the index stays at -1 and OK asks for an account.
    for (std::size_t i = 0; i < m_accounts.size(); ++i)
        if (m_accounts[i].TipoAccount == row->TipoAccount && m_accounts[i].ID == row->IDAccount)
            cbAccount->setCurrentIndex(static_cast<int>(i));
    cbEreditaPermessi->setChecked(row->EreditaPermessi);
    cbLettura->setChecked(row->Lettura);
    cbCreazione->setChecked(row->Creazione);
    cbModifica->setChecked(row->Modifica);
    cbEliminazione->setChecked(row->Eliminazione);
}

void TFrmEdPermesso::rightClicked(bool checked)
{
    // Only ticking a right ends inheritance. Unticking the last one does not bring it back, so a
    // row with no rights and no inheritance is possible.
    if (checked)
        cbEreditaPermessi->setChecked(false);
}

void TFrmEdPermesso::inheritClicked(bool checked)
{
    // Switching inheritance off leaves the four rights as they are, for the user to tick.
    if (!checked)
        return;
    for (QCheckBox* box : {cbLettura, cbCreazione, cbModifica, cbEliminazione})
        box->setChecked(false);
}

TDiritti TFrmEdPermesso::Diritti() const
{
    // The values are matched by position, so their order must follow the fields of TDiritti.
    return {cbLettura->isChecked(), cbCreazione->isChecked(), cbModifica->isChecked(), cbEliminazione->isChecked()};
}

bool TFrmEdPermesso::SubFolders() const
{
    // The flag is set only where a Setup method offered the option, so for a multiple selection
    // the answer is false whatever the box holds.
    return m_subFolderOption && cbSottocartelle->isChecked();
}

TArPermessiAccountEle TFrmEdPermesso::AccountRow() const
{
    TArPermessiAccountEle row;
    const int at = cbAccount->currentIndex();
    // With no account chosen, the account fields keep the defaults of a fresh row. In account mode
    // OK refuses that state, so an accepted dialog gives a row with its account filled in.
    if (at >= 0 && static_cast<std::size_t>(at) < m_accounts.size()) {
        const TArAccountEle& account = m_accounts[static_cast<std::size_t>(at)];
        row.TipoAccount = account.TipoAccount;
        row.IDAccount = account.ID;
        row.Descrizione = AccountText(account);
    }
    row.EreditaPermessi = cbEreditaPermessi->isChecked();
    const TDiritti rights = Diritti();
    row.Lettura = rights.Lettura;
    row.Creazione = rights.Creazione;
    row.Modifica = rights.Modifica;
    row.Eliminazione = rights.Eliminazione;
    return row;
}

void TFrmEdPermesso::btOKClick()
{
    // Folder mode has nothing to validate: any combination of the four rights is accepted, even
    // none.
    if (m_accountMode) {
        if (cbAccount->currentIndex() < 0) {
            AppMessageBox("E' necessario specificare uno degli account in elenco.", MsgBoxFlags::Error, this);
            cbAccount->setFocus();
            return;
        }
        AnsiString error;
        // The caller's check gets the row just as AccountRow will return it after OK, and supplies
        // the message when it refuses. The dialog then stays open with the focus on the account
        // list.
        if (m_check && !m_check(AccountRow(), error)) {
            AppMessageBox(error, MsgBoxFlags::Error, this);
            cbAccount->setFocus();
            return;
        }
    }
    accept();
}
