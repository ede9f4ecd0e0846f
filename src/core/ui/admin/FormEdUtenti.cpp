/*
 * Edits one user record on three tabs: general data with signature, folder for manual routing, and
 * department. The constructor builds the controls, reads the user and the accounts, fills the
 * fields, loads the folder tree and only then connects the signals; if the user no longer exists,
 * it stops early and exec does not open the dialog. Signature picture and folder have no input
 * field of their own, so they are kept in m_user and m_receiveFolder until OK. FormCloseQuery then
 * gathers everything, checks it, saves it and closes the dialog, while reject asks before dropping
 * changes.
 */
#include "FormEdUtenti.h"

#include "Accounts.h"
#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "HourglassCursor.h"
#include "CurrentUser.h"
#include "FolderTreeView.h"
#include "Folders.h"
#include "ListViewItems.h"
#include "MySqlLayer.h"
#include "NamedControls.h"

#include <tuple>
#include "SharedHelpers.h"
#include "SignaturePicture.h"
#include "TextQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace {

using orv::text::fromWin1252;
using orv::text::toWin1252;
using UserEditMode = orv::users::TEditMode;

// These are tab positions and must follow the order of the addTab calls in the constructor;
// otherwise a refused field would bring the wrong page to the front.
constexpr int pageGenerale = 0;
constexpr int pageCartella = 1;
constexpr int pageReparto = 2;

// Every character has a Windows-1252 byte: the row is stored in that code page, where anything
// else would silently become '?' (and a password could then never be typed again).
bool fitsCodePage(const QString& text)
{
    // Converts there and back and compares: "€" has a byte in this code page and returns
    // unchanged, while "Ω" comes back as another character and fails. Empty text passes.
    return fromWin1252(toWin1252(text)) == text;
}

} // namespace

TFrmEdUtenti::TFrmEdUtenti(QWidget* AOwner, UserEditMode EditMode, int& UserID, TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_conn(conn), m_mode(EditMode), m_userId(UserID)
{
    setObjectName(QStringLiteral("FrmEdUtenti"));
    setWindowTitle(EditMode == UserEditMode::Edit ? QStringLiteral("Utenti: modifica")
                                               : QStringLiteral("Utenti: inserimento"));

    pcUtente = new QTabWidget(this);
    pcUtente->setObjectName(QStringLiteral("pcUtente"));
    auto* generale = new QWidget(pcUtente);
    auto* cartella = new QWidget(pcUtente);
    auto* reparto = new QWidget(pcUtente);
    pcUtente->addTab(generale, QStringLiteral("&Dati generali"));
    pcUtente->addTab(cartella, QStringLiteral("Ca&rtella di instradamento manuale"));
    pcUtente->addTab(reparto, QStringLiteral("R&eparto"));

    edNome = orv::ui::namedLineEdit(generale, "edNome", static_cast<int>(orv::users::MaxNome));
    edPassword = orv::ui::namedLineEdit(generale, "edPassword", static_cast<int>(orv::users::MaxPassword));
    edPassword->setEchoMode(QLineEdit::Password);
    edConfermaPassword = orv::ui::namedLineEdit(generale, "edConfermaPassword", static_cast<int>(orv::users::MaxPassword));
    edConfermaPassword->setEchoMode(QLineEdit::Password);
    edFirmaTesto = new QPlainTextEdit(generale);
    edFirmaTesto->setObjectName(QStringLiteral("edFirmaTesto"));
    imgFirma = new QLabel(generale);
    imgFirma->setObjectName(QStringLiteral("imgFirma"));
    // The picture is stretched to the fixed 200 by 80 frame whatever its proportions, so a square
    // signature looks wide here. The stored bitmap is not affected.
    imgFirma->setScaledContents(true);
    imgFirma->setFrameShape(QFrame::Box);
    imgFirma->setFixedSize(200, 80);
    btSfoglia = orv::ui::namedButton(generale, "btSfoglia", QStringLiteral("&Sfoglia"));
    btSvuota = orv::ui::namedButton(generale, "btSvuota", QStringLiteral("S&vuota"));
    cbAccountEMailDef = new QComboBox(generale);
    cbAccountEMailDef->setObjectName(QStringLiteral("cbAccountEMailDef"));
    cbCannotTypeSMSNumber = orv::ui::namedCheckBox(generale, "cbCannotTypeSMSNumber",
                                                   QStringLiteral("I&mpedisci digitazione numeri di cellulari"));
    cbLumaqActive = orv::ui::namedCheckBox(generale, "cbLumaqActive", QStringLiteral("Abilita il collegamento a &Lumaq"));

    auto* picture = new QHBoxLayout;
    picture->addWidget(imgFirma);
    auto* pictureButtons = new QVBoxLayout;
    pictureButtons->addWidget(btSfoglia);
    pictureButtons->addWidget(btSvuota);
    pictureButtons->addStretch();
    picture->addLayout(pictureButtons);
    picture->addStretch();
    auto* general = new QFormLayout(generale);
    general->addRow(QStringLiteral("&Nome"), edNome);
    general->addRow(QStringLiteral("&Password"), edPassword);
    general->addRow(QStringLiteral("&Conferma password"), edConfermaPassword);
    general->addRow(QStringLiteral("&Testo della firma"), edFirmaTesto);
    general->addRow(QStringLiteral("Immagine della firma"), picture);
    general->addRow(QStringLiteral("&Account e-mail predefinito"), cbAccountEMailDef);
    general->addRow(cbCannotTypeSMSNumber);
    general->addRow(cbLumaqActive);

    treeCartelle = new QTreeWidget(cartella);
    SetTreeImages(treeCartelle, TTreeImages::Choice);
    treeCartelle->setObjectName(QStringLiteral("treeCartelle"));
    treeCartelle->setHeaderHidden(true);
    btAssegnaCartella = orv::ui::namedButton(cartella, "btAssegnaCartella", QStringLiteral("A&ssegna cartella"));
    btNessunaCartella =
        orv::ui::namedButton(cartella, "btNessunaCartella", QStringLiteral("&Nessuna cartella assegnata"));
    auto* folderButtons = new QHBoxLayout;
    folderButtons->addWidget(btAssegnaCartella);
    folderButtons->addWidget(btNessunaCartella);
    folderButtons->addStretch();
    auto* folderPage = new QVBoxLayout(cartella);
    folderPage->addWidget(treeCartelle, 1);
    folderPage->addLayout(folderButtons);

    edReparto = orv::ui::namedLineEdit(reparto, "edReparto", static_cast<int>(orv::users::MaxReparto));
    edRepartoFax = orv::ui::namedLineEdit(reparto, "edRepartoFax", static_cast<int>(orv::users::MaxRepartoFax));
    edRepartoTel = orv::ui::namedLineEdit(reparto, "edRepartoTel", static_cast<int>(orv::users::MaxRepartoTel));
    auto* department = new QFormLayout(reparto);
    // "Re&parto": the page's own "R&eparto" and "Ca&rtella…" hold the other letters.
    department->addRow(QStringLiteral("Re&parto"), edReparto);
    department->addRow(QStringLiteral("&Fax"), edRepartoFax);
    department->addRow(QStringLiteral("&Telefono"), edRepartoTel);

    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);
    auto* buttons = orv::ui::buttonRow({}, {btOK, btAnnulla});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcUtente);
    layout->addLayout(buttons);
    resize(560, 500);

    HourglassCursor busy;
    // The user is read in edit mode only. On a failed read the message box belongs to AOwner,
    // because this dialog is not shown. The return leaves the tree empty and the buttons
    // unconnected, which is harmless only because exec checks m_loaded.
    if (EditMode == UserEditMode::Edit && !LeggiUtente(m_conn, UserID, m_user)) {
        AppMessageBox("Record eliminato da un altro utente.", MsgBoxFlags::Error, AOwner);
        m_userId = -1;
        m_loaded = false;
        return;
    }
    if (EditMode == UserEditMode::Insert)
        m_user = TUtente{};

    m_accounts = LeggiAccountTipo(m_conn, 0, CurrUserID, 'P',
                                  {.IncludeDisabled = true, .OrderByFolder = true, .ExcludeSendOnly = true});
    // A stored default the list does not offer (an internal account, one excluded since) stays
    // chosen as it is, so that confirming the editor writes it back instead of "<nessuno>".
    const int storedAccount = m_user.IDAccountEMailDef;
    // With a stored default of 12 that no listed account has, an entry with ID 12 is appended. Its
    // text is the account's description or, when that is empty, a placeholder containing the
    // number 12. A stored 0 means no default and adds nothing.
    if (storedAccount != 0 && std::none_of(m_accounts.begin(), m_accounts.end(),
                                           [&](const TArAccountEle& a) { return a.ID == storedAccount; })) {
        TArAccountEle kept;
        kept.TipoAccount = 'P';
        kept.ID = storedAccount;
        kept.IndirizzoCartella = GetAccountDescription(m_conn, 'P', storedAccount, WithFolder::Yes);
        if (kept.IndirizzoCartella.empty())
            kept.IndirizzoCartella = "<account " + std::to_string(storedAccount) + ">";
        // Must happen before the combo box is filled and before fill looks the default up by ID,
        // or the kept account could not be selected.
        m_accounts.push_back(kept);
    }
    // The entry for no account takes position 0, so account i of m_accounts stands at position i +
    // 1. fill and FormCloseQuery both rely on this shift.
    cbAccountEMailDef->addItem(QStringLiteral("<nessuno>"));
    for (const TArAccountEle& account : m_accounts)
        cbAccountEMailDef->addItem(fromWin1252(account.IndirizzoCartella));
    // Runs before the signals are connected: setPlainText emits textChanged, which would otherwise
    // mark an untouched user as changed.
    fill(m_user);
    // The first field, not the tab bar, has the focus when the editor opens.
    (edNome->isEnabled() ? edNome : edPassword)->setFocus();

    // Needs fill to have run, since that sets m_receiveFolder. The null parent stands for the top
    // of the tree; the levels below are requested by the itemExpanded handler.
    FillFolderTree(m_conn, treeCartelle, nullptr, {.SelectID = m_receiveFolder});
    markChosenFolder();
    // Without any folder there is nothing to choose, so both buttons stay disabled.
    const bool anyFolder = treeCartelle->topLevelItemCount() > 0;
    btAssegnaCartella->setEnabled(anyFolder);
    btNessunaCartella->setEnabled(anyFolder);
    connect(treeCartelle, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) {
                FillFolderTree(m_conn, treeCartelle, item, {});
                // Nodes added by expanding show the choice too: a kind's folder picture would
                // otherwise read as "chosen" here.
                markChosenFolder();
            });

    // textEdited, activated and clicked report user input only. The signature text has just
    // textChanged, which also fires for changes made by code.
    for (QLineEdit* edit : {edNome, edReparto, edRepartoFax, edRepartoTel})
        connect(edit, &QLineEdit::textEdited, this, [this] { m_textChanged = true; });
    // Password typing sets a flag of its own, because FormCloseQuery passes a new password on only
    // when one of these two fields was really edited.
    for (QLineEdit* edit : {edPassword, edConfermaPassword})
        connect(edit, &QLineEdit::textEdited, this, [this] { m_textChanged = m_passwordEdited = true; });
    connect(edFirmaTesto, &QPlainTextEdit::textChanged, this, [this] { m_textChanged = true; });
    connect(cbAccountEMailDef, &QComboBox::activated, this, [this] { m_changed = true; });
    connect(cbCannotTypeSMSNumber, &QCheckBox::clicked, this, [this] { m_changed = true; });
    // m_linkClicked remembers the click itself: switching the box on and off again still counts
    // and brings up the login notice after saving.
    connect(cbLumaqActive, &QCheckBox::clicked, this, [this] { m_changed = m_linkClicked = true; });
    connect(btSfoglia, &QPushButton::clicked, this, &TFrmEdUtenti::btSfogliaClick);
    connect(btSvuota, &QPushButton::clicked, this, &TFrmEdUtenti::btSvuotaClick);
    connect(btAssegnaCartella, &QPushButton::clicked, this, &TFrmEdUtenti::btAssegnaCartellaClick);
    connect(btNessunaCartella, &QPushButton::clicked, this, &TFrmEdUtenti::btNessunaCartellaClick);
    // The result can be dropped because FormCloseQuery closes the dialog itself or leaves it open
    // with a message.
    connect(btOK, &QPushButton::clicked, this, [this] { (void)FormCloseQuery(); });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmEdUtenti::reject);
}

TFrmEdUtenti::~TFrmEdUtenti()
{
    // Signals are blocked first so that clearing the nodes cannot call handlers of a dialog being
    // destroyed. The tree still exists here, as Qt deletes child widgets only later, in the base
    // class destructor.
    treeCartelle->blockSignals(true);
    ClearTreeNodes(treeCartelle, nullptr);
}

int TFrmEdUtenti::exec()
{
    // When the constructor could not read the user, the caller gets the same result as for a
    // cancelled dialog and no window appears.
    if (!m_loaded)
        return QDialog::Rejected;
    return TFrmGenericDialog::exec();
}

void TFrmEdUtenti::fill(const TUtente& user)
{
    edNome->setText(fromWin1252(user.Nome));
    edPassword->setText(fromWin1252(user.Password));
    // Both fields start with the stored password, so they agree as long as the user types in
    // neither.
    edConfermaPassword->setText(fromWin1252(user.Password));
    edFirmaTesto->setPlainText(fromWin1252(user.FirmaTesto));
    edReparto->setText(fromWin1252(user.Reparto));
    edRepartoFax->setText(fromWin1252(user.RepartoFax));
    edRepartoTel->setText(fromWin1252(user.RepartoTel));
    cbCannotTypeSMSNumber->setChecked(user.CannotTypeSMSNumber);
    cbLumaqActive->setChecked(user.LumaqActive);
    m_receiveFolder = user.IDCartellaRecvd;
    // Position 0 is the entry for no account. If the default is m_accounts[2], the loop yields 3;
    // a default of 0 or an ID that is not found leaves 0.
    int account = 0;
    for (std::size_t i = 0; i < m_accounts.size(); ++i)
        if (user.IDAccountEMailDef != 0 && m_accounts[i].ID == user.IDAccountEMailDef)
            account = static_cast<int>(i) + 1;
    cbAccountEMailDef->setCurrentIndex(account);
    showPicture();
    // The administrator's name cannot be changed, and the mobile number option is hidden.
    // FormCloseQuery still reads both controls, so the values set above are written back as they
    // were.
    if (m_mode == UserEditMode::Edit && user.ID == AdministratorID) {
        edNome->setEnabled(false);
        cbCannotTypeSMSNumber->hide();
    }
}

void TFrmEdUtenti::showPicture()
{
    // Draws what m_user holds, so each change to FirmaBitmap must be followed by this call. Data
    // that gives no image empties the frame instead of leaving the previous picture there.
    const QImage image = SignatureImage(m_user.FirmaBitmap);
    imgFirma->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

void TFrmEdUtenti::markChosenFolder()
{
    // Goes through all nodes loaded so far, not just the chosen one, so the mark also disappears
    // from the folder chosen before.
    for (QTreeWidgetItemIterator it(treeCartelle); *it; ++it) {
        const TDataNode* data = NodeData(*it);
        // The chosen folder gets image 0 and every other node image 8. With m_receiveFolder at 0
        // no node counts as chosen, not even one whose own ID is 0.
        const int image = data && m_receiveFolder != 0 && data->ID == m_receiveFolder ? 0 : 8;
        SetNodeImages(*it, {image, image});
    }
}

void TFrmEdUtenti::btSfogliaClick()
{
    TBXOpenDialog dialog(this);
    dialog.Filter = QStringLiteral("bitmap (*.bmp); jpeg (*.jpeg; *.jpg)|*.bmp;*.jpeg;*.jpg");
    dialog.InitialDir = m_lastFolder;
    if (!dialog.Execute())
        return;
    // Remembered before loading, so the next search starts in this folder even if the file turns
    // out to be unusable.
    m_lastFolder = QFileInfo(dialog.FileName).absolutePath();
    LoadPicture(dialog.FileName);
}

void TFrmEdUtenti::LoadPicture(const QString& file)
{
    const TSignatureLoad load = LoadSignaturePicture(file);
    // Three outcomes: a good file replaces the picture, one that is too large leaves the present
    // picture in place, and any other failure empties it. m_changed is set in each case.
    if (load.ok) {
        m_user.FirmaBitmap = load.bitmap;
    } else if (!load.tooLarge) {
        m_user.FirmaBitmap.clear();
    }
    m_changed = true;
    // Refreshed before the message, so the frame already shows the resulting picture while the
    // error is on screen.
    showPicture();
    if (!load.ok)
        AppMessageBox(load.error, MsgBoxFlags::Error, this);
}

void TFrmEdUtenti::btSvuotaClick()
{
    // Empties only the dialog's copy; the stored signature stays until OK saves the record, and
    // cancelling keeps it.
    m_user.FirmaBitmap.clear();
    m_changed = true;
    showPicture();
}

void TFrmEdUtenti::btAssegnaCartellaClick()
{
    QTreeWidgetItem* node = treeCartelle->currentItem();
    const TDataNode* data = node ? NodeData(node) : nullptr;
    // With no node selected the click does nothing and the earlier choice stays.
    if (data == nullptr)
        return;
    // An account node only groups folders and is no target itself, so the user is asked to pick
    // one of its subfolders and m_receiveFolder keeps its value.
    if (data->Tipo == FolderKindAccount) {
        AppMessageBox("Selezionare una sottocartella di \"" + TreeItemCaption(node) + "\".",
                      MsgBoxFlags::Error, this);
        return;
    }
    m_receiveFolder = data->ID;
    m_changed = true;
    markChosenFolder();
}

void TFrmEdUtenti::btNessunaCartellaClick()
{
    // 0 stands for no folder: markChosenFolder then marks nothing, and FormCloseQuery stores the 0
    // as the user's folder.
    m_receiveFolder = 0;
    m_changed = true;
    markChosenFolder();
}

// Handles OK in stages: characters, collected input, CheckUtente, then SalvaUtente. False means
// the dialog stays open for a correction. True means it has been closed, which includes a save
// that failed with an exception, so true alone does not prove that anything was stored.
bool TFrmEdUtenti::FormCloseQuery()
{
    struct Field {
        QWidget* edit;
        QString text;
        int page;
        const char* message;
    };
    const Field fields[] = {
        {edNome, edNome->text(), pageGenerale, "Il nome contiene caratteri non consentiti."},
        {edPassword, edPassword->text(), pageGenerale,
         "La password contiene caratteri non consentiti: usare solo lettere, cifre e simboli dell'alfabeto latino."},
        {edConfermaPassword, edConfermaPassword->text(), pageGenerale,
         "La password di conferma contiene caratteri non consentiti: usare solo lettere, cifre e simboli "
         "dell'alfabeto latino."},
        {edFirmaTesto, edFirmaTesto->toPlainText(), pageGenerale, "Il testo della firma contiene caratteri non consentiti."},
        {edReparto, edReparto->text(), pageReparto, "Il reparto contiene caratteri non consentiti."},
        {edRepartoFax, edRepartoFax->text(), pageReparto, "Il fax del reparto contiene caratteri non consentiti."},
        {edRepartoTel, edRepartoTel->text(), pageReparto, "Il telefono del reparto contiene caratteri non consentiti."},
    };
    for (const Field& f : fields) {
        if (!fitsCodePage(f.text)) {
            // The tab comes to the front before the message and the focus, as a field on a hidden
            // page could not show the cursor.
            pcUtente->setCurrentIndex(f.page);
            AppMessageBox(f.message, MsgBoxFlags::Error, this);
            f.edit->setFocus();
            return false;
        }
    }

    TUtenteInput input;
    // Starts from the loaded record so that values without an input field here, such as the ID and
    // the signature picture, are carried along. The lines below overwrite only what the controls
    // hold.
    input.Dati = m_user;
    input.Dati.Nome = toWin1252(edNome->text());
    // Covers end a line of the signature at CR: the memo's LF alone would run its lines into one.
    input.Dati.FirmaTesto = toWin1252(orv::text::withCrLf(edFirmaTesto->toPlainText()));
    input.Dati.Reparto = toWin1252(edReparto->text());
    input.Dati.RepartoFax = toWin1252(edRepartoFax->text());
    input.Dati.RepartoTel = toWin1252(edRepartoTel->text());
    input.Dati.CannotTypeSMSNumber = cbCannotTypeSMSNumber->isChecked();
    input.Dati.LumaqActive = cbLumaqActive->isChecked();
    input.Dati.IDCartellaRecvd = m_receiveFolder;
    // Reverses the shift made when the list was filled: position 3 gives m_accounts[2]. Position
    // 0, or -1 for no selection, gives 0, meaning no default account.
    const int account = cbAccountEMailDef->currentIndex();
    input.Dati.IDAccountEMailDef =
        account > 0 && static_cast<std::size_t>(account) <= m_accounts.size()
            ? m_accounts[static_cast<std::size_t>(account) - 1].ID
            : 0;
    // Untouched password fields leave both values at their defaults, so the save can tell "not
    // edited" from a newly typed password.
    if (m_passwordEdited) {
        input.NuovaPassword = toWin1252(edPassword->text());
        input.ConfermaPassword = toWin1252(edConfermaPassword->text());
    }
    // The folder's type is read from the database at this moment, not taken from the tree. If the
    // folder has gone in the meantime, the type keeps its default for the check to judge.
    if (m_receiveFolder != 0) {
        if (const auto row = readFolderRow(m_conn, m_receiveFolder))
            input.TipoCartellaRecvd = row->Tipo;
    }
    if (QTreeWidgetItem* node = treeCartelle->currentItem())
        input.NodoSelezionato = TreeItemCaption(node);

    // Shared by both refusals below, from the check and from the save. It turns the refused field
    // into a tab and a control; a field not listed here leads to the name on the first tab.
    const auto refuse = [this](const UtenteCheck& check) {
        QWidget* focus = edNome;
        int page = pageGenerale;
        if (check.field == UtenteField::Password)
            focus = edPassword;
        else if (check.field == UtenteField::Cartella)
            focus = treeCartelle, page = pageCartella;
        else if (check.field == UtenteField::Reparto)
            focus = edReparto, page = pageReparto;
        pcUtente->setCurrentIndex(page);
        AppMessageBox(check.message, MsgBoxFlags::Error, this);
        focus->setFocus();
    };
    if (const UtenteCheck check = CheckUtente(input); check.field != UtenteField::None) {
        refuse(check);
        return false;
    }

    try {
        TUtenteSalvato saved;
        {
            // The inner block ends the busy cursor as soon as the save returns, before refuse can
            // open a message box.
            HourglassCursor busy;
            saved = SalvaUtente(m_conn, m_mode, input);
        }
        // The save can still refuse input that CheckUtente accepted; that is handled like a failed
        // check, and the dialog stays open with the input intact.
        if (!saved.saved()) {
            refuse(saved.refusal);
            return false;
        }
        if (m_mode == UserEditMode::Insert)
            m_userId = saved.ID;
    } catch (const EOrvanto& e) {
        // Nothing was written: the editor closes as cancelled, so the caller does not take a user
        // for created that does not exist.
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
        // Calls the base version directly: this class's own reject would ask whether to drop the
        // changes, and a no would leave the dialog open.
        TFrmGenericDialog::reject();
        return true;
    }
    // Shown only after a successful save, when an existing administrator record was edited and the
    // Lumaq box was clicked.
    if (m_user.ID == AdministratorID && m_mode == UserEditMode::Edit && m_linkClicked)
        AppMessageBox("Per rendere effettive le modifiche è necessario rieffettuare il login.",
                      MsgBoxFlags::Information, this);
    accept();
    return true;
}

void TFrmEdUtenti::reject()
{
    // Both flags count, since typing sets one while folder, picture, account and check boxes set
    // the other. Any answer but yes keeps the dialog open with everything entered so far.
    if ((m_textChanged || m_changed) &&
        AppMessageBox("Annullare le modifiche?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    TFrmGenericDialog::reject();
}
