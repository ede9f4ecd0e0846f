/*
 * Collects a folder's name and kind and writes them through CreateFolder, RenameFolder or
 * ConvertToAccountFolder. The constructor first fetches a view of the folder or of its future
 * parent, and that view decides which controls are shown, enabled and preselected. On OK the name
 * is checked, then confirmNew or confirmEdit does the write and accepts only once it has returned.
 * The folder ID is a reference to the caller's variable, which must therefore outlive the dialog.
 */
#include "FormEdCartelle.h"

#include "AppMessageBox.h"
#include "HourglassCursor.h"
#include "CurrentUser.h"
#include "NamedControls.h"

#include <tuple>
#include "MySqlLayer.h"
#include "TextQt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <optional>

namespace {

using orv::text::fromWin1252;
using orv::text::toWin1252;

// Indexed by button id, so the order must match the captions in the constructor.
constexpr std::array<const char*, 3> kindItemNames{"rgTipoUtente", "rgTipoAccount", "rgTipoVirtuale"};

} // namespace

TFrmEdCartelle::TFrmEdCartelle(QWidget* AOwner, TFolderEditMode EditMode, int IDParent, int& IDCartella,
                               TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_mode(EditMode), m_parentId(IDParent), m_folderId(IDCartella), m_conn(conn)
{
    setObjectName(QStringLiteral("FrmEdCartelle"));
    setWindowTitle(EditMode == TFolderEditMode::Edit ? QStringLiteral("Cartelle: modifica")
                                                     : QStringLiteral("Cartelle: inserimento"));

    lbCartellaParent = new QLabel(this);
    lbCartellaParent->setObjectName(QStringLiteral("lbCartellaParent"));
    lbCartellaParent->setStyleSheet(QStringLiteral("color: maroon"));
    edEreditaPermessi = new QCheckBox(QStringLiteral("&eredita tutti i suoi permessi"), this);
    edEreditaPermessi->setObjectName(QStringLiteral("edEreditaPermessi"));
    auto* nameLabel = new QLabel(QStringLiteral("&Nome"), this);
    edNome = new QLineEdit(this);
    edNome->setObjectName(QStringLiteral("edNome"));
    edNome->setMaxLength(static_cast<int>(MaxFolderNameLength));
    nameLabel->setBuddy(edNome);

    rgTipo = new QGroupBox(QStringLiteral(" Tipo "), this);
    rgTipo->setObjectName(QStringLiteral("rgTipo"));
    m_kinds = new QButtonGroup(rgTipo);
    auto* kindLayout = new QVBoxLayout(rgTipo);
    const std::array<QString, 3> captions{QStringLiteral("cartella generica di arc&hiviazione"),
                                          QStringLiteral("cartella di gestione &messaggi"),
                                          QStringLiteral("cartella &virtuale")};
    for (int i = 0; i < 3; ++i) {
        auto* item = new QRadioButton(captions[static_cast<std::size_t>(i)], rgTipo);
        item->setObjectName(QString::fromLatin1(kindItemNames[static_cast<std::size_t>(i)]));
        // The id doubles as the TFolderKindOption value: rgTipoItem and confirmNew cast between
        // the two, so reordering the captions would silently change which kind gets created.
        m_kinds->addButton(item, i);
        kindLayout->addWidget(item);
    }

    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    auto* parentRow = new QHBoxLayout;
    parentRow->setSpacing(10);
    parentRow->addWidget(lbCartellaParent);
    parentRow->addWidget(edEreditaPermessi);
    parentRow->addStretch();
    auto* buttons = orv::ui::buttonRow({}, {btOK, btAnnulla});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(parentRow);
    layout->addWidget(nameLabel);
    layout->addWidget(edNome);
    layout->addWidget(rgTipo);
    layout->addLayout(buttons);
    resize(420, 220);

    if (EditMode == TFolderEditMode::Edit) {
        {
            // The inner block ends the busy cursor before the message box below can open.
            const HourglassCursor busy;
            m_view = DescribeFolderEdit(conn, IDCartella, CurrUserIsAdmin);
        }
        if (!m_view.Found) {
            AppMessageBox("Cartella eliminata da un altro utente.", MsgBoxFlags::Error, this);
            // Goes through the reference, so the caller's variable is already -1 before exec is
            // called.
            m_folderId = -1;
            // A constructor cannot return a result, so this flag carries the outcome to exec. The
            // rest of the set-up still runs.
            m_gone = true;
        }
        edNome->setText(fromWin1252(m_view.Nome));
    } else {
        const HourglassCursor busy;
        m_view = DescribeNewFolder(conn, IDParent, CurrUserIsAdmin);
    }
    lbCartellaParent->setText(fromWin1252(m_view.ParentText));
    lbCartellaParent->setVisible(!m_view.ParentText.empty());
    edEreditaPermessi->setVisible(m_view.InheritVisible);
    // Wherever inheritance is offered it starts ticked, so a new folder inherits unless the user
    // clears the box.
    edEreditaPermessi->setChecked(m_view.InheritVisible);
    rgTipo->setVisible(m_view.KindVisible);
    rgTipo->setEnabled(m_view.KindEnabled);
    rgTipoItem(TFolderKindOption::Account)->setEnabled(m_view.AccountOptionEnabled);
    rgTipoItem(TFolderKindOption::Virtual)->setEnabled(m_view.VirtualOptionEnabled);
    setRgTipoItemIndex(m_view.KindIndex);
    // The name is what the user came to type; the inherit box above it is seldom changed.
    edNome->setFocus();

    // These three signals report user actions and not setText or setChecked, so filling the
    // controls from code never marks the dialog as changed.
    connect(edNome, &QLineEdit::textEdited, this, [this] { m_changed = true; });
    connect(m_kinds, &QButtonGroup::idClicked, this, [this] { m_changed = true; });
    connect(edEreditaPermessi, &QCheckBox::clicked, this, [this] { m_changed = true; });
    connect(btOK, &QPushButton::clicked, this, &TFrmEdCartelle::btOKClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmEdCartelle::reject);
}

int TFrmEdCartelle::rgTipoItemIndex() const
{
    return m_kinds->checkedId();
}

void TFrmEdCartelle::setRgTipoItemIndex(int index)
{
    // The group knows the ids 0 to 2. Any other index, such as -1, finds no button and falls
    // through to clearing all options.
    if (QAbstractButton* item = m_kinds->button(index)) {
        item->setChecked(true);
        return;
    }
    // No option at all: an exclusive group keeps one checked unless told otherwise.
    m_kinds->setExclusive(false);
    for (QAbstractButton* item : m_kinds->buttons())
        item->setChecked(false);
    // Turning exclusivity back on checks nothing, so rgTipoItemIndex gives -1 until an option is
    // chosen.
    m_kinds->setExclusive(true);
}

QRadioButton* TFrmEdCartelle::rgTipoItem(TFolderKindOption option) const
{
    // The cast holds because the constructor puts only radio buttons into this group.
    return static_cast<QRadioButton*>(m_kinds->button(static_cast<int>(option)));
}

int TFrmEdCartelle::exec()
{
    if (m_gone) {
        // Keeps result() in line with the returned value, since the base exec, which shows the
        // dialog, is skipped.
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return TFrmGenericDialog::exec();
}

void TFrmEdCartelle::btOKClick()
{
    AnsiString name;
    // An empty return means the name is accepted. What gets written is the text handed back in
    // `name`, not the raw content of the edit field.
    const AnsiString refusal = CheckFolderName(toWin1252(edNome->text()), name);
    if (!refusal.empty()) {
        AppMessageBox(refusal, MsgBoxFlags::Error, this);
        edNome->setFocus();
        return;
    }
    try {
        if (m_mode == TFolderEditMode::New)
            confirmNew(name);
        else
            confirmEdit(name);
    } catch (const EOrvanto& e) {
        // Nothing was written: every change runs in one transaction.
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
        // Calls the base version on purpose: this class's own reject would ask whether to drop the
        // changes, right after the error message.
        TFrmGenericDialog::reject();
    }
}

void TFrmEdCartelle::confirmNew(const AnsiString& name)
{
    TNewFolder folder;
    folder.Nome = name;
    folder.IDParent = m_parentId;
    // With no option checked the index is -1, and max turns it into 0, the first option, so the
    // cast never sees a negative value.
    folder.Kind = static_cast<TFolderKindOption>(std::max(0, rgTipoItemIndex()));
    // A top-level folder has no parent to inherit from, so the box counts only with a parent ID
    // above 0: with parent 0 the result is false even if the box is ticked.
    folder.InheritPermissions = m_parentId > 0 && edEreditaPermessi->isChecked();
    {
        const HourglassCursor busy;
        // If CreateFolder throws, the assignment does not happen and the caller's variable keeps
        // its old value.
        m_folderId = CreateFolder(m_conn, folder, TFolderViewer::current());
    }
    accept();
}

void TFrmEdCartelle::confirmEdit(const AnsiString& name)
{
    // Conversion needs all four conditions: the kind group shown and enabled, a folder loaded as a
    // user folder, and the account option now checked. Every other combination is treated as a
    // plain rename, whatever option is checked.
    const bool convert = m_view.KindVisible && m_view.KindEnabled && m_view.Tipo == FolderKindUser &&
                         rgTipoItemIndex() == static_cast<int>(TFolderKindOption::Account);
    if (convert) {
        // Any answer but yes goes back to the open dialog with nothing written.
        if (AppMessageBox("ATTENZIONE: il tipo di cartella verrà ora modificato in gestione messaggi e non potrà "
                          "essere più cambiato. Proseguire comunque?",
                          MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
            return;
        const HourglassCursor busy;
        // The name travels with the conversion; RenameFolder is not called on this path.
        ConvertToAccountFolder(m_conn, m_folderId, name);
    } else {
        const HourglassCursor busy;
        RenameFolder(m_conn, m_folderId, name);
    }
    accept();
}

void TFrmEdCartelle::reject()
{
    // The flag is never cleared, so typing a letter and deleting it again still brings up the
    // question.
    if (m_changed && AppMessageBox("Annullare le modifiche?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    TFrmGenericDialog::reject();
}
