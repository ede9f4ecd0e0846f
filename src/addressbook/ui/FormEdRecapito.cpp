/*
 * Edits one delivery address of a contact: its kind, the address itself, a note and whether sends
 * to everyone include it. The kind of the list it belongs to picks the captions and the choices of
 * kind. The constructor fills the controls from the caller's record when editing, and the record
 * stays untouched until btOKClick has passed its checks. Cancelling goes through reject, which
 * asks first if something was changed. The record is held by reference and must outlive the
 * dialog.
 */
#include "FormEdRecapito.h"

#include "AppMessageBox.h"
#include "ContactKinds.h"
#include "ContattoEditWidgets.h"
#include "FaxNumbers.h"
#include "NamedControls.h"
#include "SharedHelpers.h"
#include "qt/TextQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

using orv::text::fromWin1252;
using orv::text::toWin1252;

namespace {

// Whatever is neither e-mail nor web counts as a phone kind, unknown values included.
bool isPhoneKind(int tipo)
{
    return tipo != TipoRecapito::EMail && tipo != TipoRecapito::Web;
}

} // namespace

TFrmEdRecapito::TFrmEdRecapito(int mode, QWidget* AOwner, TRecapito& recapito, int tipoLista)
    : TFrmGenericDialog(AOwner), m_recapito(recapito), m_tipoLista(tipoLista)
{
    setObjectName(QStringLiteral("FrmEdRecapito"));
    // Any mode other than 1 is an insert, which leaves the controls empty and does not show the
    // values of the record.
    const bool edit = mode == 1;
    const QString list = tipoLista == TipoRecapito::EMail ? QStringLiteral("Indirizzi e-mail:")
        : tipoLista == TipoRecapito::Web                  ? QStringLiteral("Siti web:")
                                                          : QStringLiteral("Telefoni:");
    setWindowTitle(list + (edit ? QStringLiteral(" modifica") : QStringLiteral(" inserimento")));

    edTipo = new QComboBox(this);
    edTipo->setObjectName(QStringLiteral("edTipo"));
    if (isPhoneKind(tipoLista)) {
        // The entries go in by ascending kind from Ufficio, because the index is used as the kind
        // both here and in TipoScelto. This holds only while Ufficio is 0 and the kinds have no
        // gaps.
        for (int k = TipoRecapito::Ufficio; k <= TipoRecapito::CercaPersone; ++k)
            edTipo->addItem(fromWin1252(TipoRecapitoToStr(k)));
        // A kind outside the phone kinds (rows of other programs) shows as the first.
        const int kind = recapito.Tipo >= TipoRecapito::Ufficio && recapito.Tipo <= TipoRecapito::CercaPersone
            ? recapito.Tipo : TipoRecapito::Ufficio;
        edTipo->setCurrentIndex(edit ? kind : 0);
    } else {
        // An e-mail or web list has one possible kind, so the box just shows it and the focus
        // starts in the address field.
        edTipo->addItem(fromWin1252(TipoRecapitoToStr(tipoLista)));
        edTipo->setEnabled(false);
    }
    edRecapito = new QLineEdit(this);
    edRecapito->setObjectName(QStringLiteral("edRecapito"));
    edRecapito->setMaxLength(MaxRecapito);
    edNote = new QPlainTextEdit(this);
    edNote->setObjectName(QStringLiteral("edNote"));
    edNote->setTabChangesFocus(true);
    // Room for three lines of text plus 12 pixels: a line spacing of 16 gives a minimum height of
    // 60.
    edNote->setMinimumHeight(edNote->fontMetrics().lineSpacing() * 3 + 12);
    // QPlainTextEdit has no maximum length of its own, unlike the line edit above.
    orv::addressbook::limitLength(edNote, MaxNoteRecapito);
    edAutomatico = orv::ui::namedCheckBox(
        this, "edAutomatico",
        QStringLiteral("I&ncludi automaticamente questo recapito quando si invia a tutta la rubrica o gruppo o lista"));
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    const QString caption = tipoLista == TipoRecapito::EMail ? QStringLiteral("&Indirizzo")
        : tipoLista == TipoRecapito::Web                     ? QStringLiteral("&URL")
                                                             : QStringLiteral("N&umero");
    lbRecapito = orv::ui::buddyLabel(this, caption, edRecapito);
    auto* grid = new QGridLayout;
    grid->addWidget(orv::ui::buddyLabel(this, QStringLiteral("&Tipo"), edTipo), 0, 0);
    grid->addWidget(edTipo, 0, 1);
    grid->addWidget(lbRecapito, 1, 0);
    grid->addWidget(edRecapito, 1, 1);
    grid->addWidget(orv::ui::buddyLabel(this, QStringLiteral("N&ote"), edNote), 2, 0, Qt::AlignTop);
    grid->addWidget(edNote, 2, 1);
    grid->addWidget(edAutomatico, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(orv::ui::buttonRow({}, {btOK, btAnnulla}));
    orv::ui::tabOrder({edTipo, edRecapito, edNote, edAutomatico, btOK, btAnnulla});
    resize(480, 220);

    if (edit) {
        edRecapito->setText(fromWin1252(recapito.Recapito));
        edNote->setPlainText(fromWin1252(recapito.Note));
        edAutomatico->setChecked(recapito.Automatico || recapito.Predefinito);
        // A default address always goes with sends to everyone.
        edAutomatico->setEnabled(!recapito.Predefinito);
        edAutomatico->setVisible(tipoLista != TipoRecapito::Web);
    }
    (edTipo->isEnabled() ? static_cast<QWidget*>(edTipo) : edRecapito)->setFocus();

    // Connected after the fields are filled, because textChanged also fires for setPlainText and
    // would mark an untouched address as changed. The other three signals come from user actions
    // only.
    connect(edTipo, &QComboBox::activated, this, [this] { m_changed = true; });
    connect(edRecapito, &QLineEdit::textEdited, this, [this] { m_changed = true; });
    connect(edNote, &QPlainTextEdit::textChanged, this, [this] { m_changed = true; });
    connect(edAutomatico, &QCheckBox::clicked, this, [this] { m_changed = true; });
    connect(btOK, &QPushButton::clicked, this, &TFrmEdRecapito::btOKClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmEdRecapito::reject);
}

int TFrmEdRecapito::TipoScelto() const
{
    // For e-mail and web the box holds a single entry at index 0, which is not the kind, so the
    // kind of the list is returned.
    return isPhoneKind(m_tipoLista) ? edTipo->currentIndex() : m_tipoLista;
}

void TFrmEdRecapito::btOKClick()
{
    btOK->setFocus();
    // Checked before the conversion below, so that text Windows-1252 cannot hold is refused while
    // the user can still correct it.
    if (!orv::addressbook::checkWin1252({edRecapito, edNote}, this))
        return;
    // Trimming comes before the test for empty, so an address of blanks alone is refused too.
    const AnsiString address = orv::chars::trim(toWin1252(edRecapito->text()));
    if (address.empty()) {
        AppMessageBox("Il recapito è un campo obbligatorio.", MsgBoxFlags::Error, this);
        edRecapito->setFocus();
        return;
    }
    // A fax or mobile number with letters would be sent to its digits alone, a number never typed.
    const int tipo = TipoScelto();
    // Only fax and mobile numbers are checked; an office number such as "12 int. 3" passes as
    // typed.
    if ((tipo == TipoRecapito::Fax || tipo == TipoRecapito::Cellulare) && !IsValidFaxNumberList(address, ";")) {
        AppMessageBox(WrongNumberText(tipo, address), MsgBoxFlags::Error, this);
        edRecapito->setFocus();
        return;
    }
    // From here on nothing can fail, so the caller's record gets its new values together or, after
    // a refused check, none of them.
    m_recapito.Recapito = address;
    m_recapito.Note = orv::chars::trim(toWin1252(edNote->toPlainText()));
    // A disabled box is ticked because the address is the default one, not because of its own
    // flag. With Predefinito true and Automatico false the box shows a tick, yet Automatico stays
    // false after OK.
    if (!edAutomatico->isHidden() && edAutomatico->isEnabled())
        m_recapito.Automatico = edAutomatico->isChecked();
    accept();
}

void TFrmEdRecapito::reject()
{
    // Any answer but yes keeps the dialog open. The flag is never cleared, so text typed and then
    // restored by hand still brings up the question.
    if (m_changed && AppMessageBox("Annullare le modifiche?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    TFrmGenericDialog::reject();
}
