/*
 * Asks for a supplier and for the numbers and date of either a delivery note or an invoice. The
 * radio group decides which of the two sets of fields is visible. On OK, btOKClick hands the input
 * to CheckDDTInput, shows the first problem found and puts the focus on its field; without a
 * problem it accepts. Params() then reads the widgets again and checks nothing itself, so it is
 * meant to be called after acceptance.
 */
#include "FormDlInputDDT.h"

#include "AppMessageBox.h"
#include "BXRadioGroup.h"
#include "LocalSettings.h"
#include "NamedControls.h"
#include "QtDates.h"
#include "SharedHelpers.h"
#include "TextQt.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>
#include <tuple>

namespace {

// Gives the date fields one format and a calendar popup; the parent owns the new widget.
QDateEdit* dateField(QWidget* parent, const char* name, TDateTime value)
{
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edit->setDate(orv::qtdates::toQDate(value));
    return edit;
}

// Converts before it trims. The conversion loses characters outside Windows-1252, so a check for
// them has to look at the field's own text, as btOKClick does.
AnsiString trimmedText(const QLineEdit* edit)
{
    return orv::chars::trim(orv::text::toWin1252(edit->text()));
}

} // namespace

TFrmDlInputDDT::TFrmDlInputDDT(QWidget* AOwner, TMySQLClient* conn) : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmDlInputDDT"));
    setWindowTitle(QStringLiteral("Inserimento parametri ddt / fattura"));

    // One reading of the server's clock serves all the date fields, so they start on the same day
    // even if midnight passes meanwhile.
    const TDateTime today = ServerNow(conn);
    edFornitore = new QComboBox(this);
    edFornitore->setObjectName(QStringLiteral("edFornitore"));
    edFornitore->setMinimumWidth(edFornitore->fontMetrics().averageCharWidth() * 40);
    edTipoParams = new TBXRadioGroup(QStringLiteral("Tipo"), {QStringLiteral("&ddt"), QStringLiteral("&fattura")}, this);
    edTipoParams->setObjectName(QStringLiteral("edTipoParams"));
    edNumSpunta = orv::ui::namedLineEdit(this, "edNumSpunta", 50);
    edDataSpunta = dateField(this, "edDataSpunta", today);
    edDataSpunta->hide();
    edNumDDT = orv::ui::namedLineEdit(this, "edNumDDT", 50);
    edDataDDT = dateField(this, "edDataDDT", today);
    edNumFattura = orv::ui::namedLineEdit(this, "edNumFattura", 50);
    edDataFattura = dateField(this, "edDataFattura", today);
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    m_lbNumSpunta = orv::ui::buddyLabel(this, QStringLiteral("S&punta n."), edNumSpunta);
    m_lbNumDDT = orv::ui::buddyLabel(this, QStringLiteral("dd&t n."), edNumDDT);
    m_lbDataDDT = orv::ui::buddyLabel(this, QStringLiteral("d&el"), edDataDDT);
    m_lbNumFattura = orv::ui::buddyLabel(this, QStringLiteral("Fattura &n."), edNumFattura);
    m_lbDataFattura = orv::ui::buddyLabel(this, QStringLiteral("de&l"), edDataFattura);

    auto* grid = new QGridLayout;
    grid->addWidget(orv::ui::buddyLabel(this, QStringLiteral("F&ornitore"), edFornitore), 0, 0);
    grid->addWidget(edFornitore, 0, 1, 1, 3);
    grid->addWidget(edTipoParams, 1, 0, 1, 4);
    grid->addWidget(m_lbNumSpunta, 2, 0);
    grid->addWidget(edNumSpunta, 2, 1);
    grid->addWidget(m_lbNumDDT, 3, 0);
    grid->addWidget(edNumDDT, 3, 1);
    grid->addWidget(m_lbDataDDT, 3, 2);
    grid->addWidget(edDataDDT, 3, 3);
    grid->addWidget(m_lbNumFattura, 4, 0);
    grid->addWidget(edNumFattura, 4, 1);
    grid->addWidget(m_lbDataFattura, 4, 2);
    grid->addWidget(edDataFattura, 4, 3);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(orv::ui::buttonRow({}, {btOK, btAnnulla}));
    orv::ui::tabOrder({edFornitore, edTipoParams->Button(0), edTipoParams->Button(1), edNumSpunta, edNumDDT, edDataDDT,
                       edNumFattura, edDataFattura, btOK, btAnnulla});

    LeggiFornitori(conn, m_fornitori, 0);
    // The names are added in the order of m_fornitori, so a row of the combo box is also an index
    // into that list.
    for (const TArFornitoriEle& f : m_fornitori)
        edFornitore->addItem(orv::text::fromWin1252(f.Nome));
    // Qt makes the first item added to an empty combo box current. Going back to -1 forces a
    // deliberate choice, as btOKClick takes an index below 0 to mean that no supplier was chosen.
    edFornitore->setCurrentIndex(-1);
    edTipoParams->SetItemIndex(0);
    // Where invoices are not allowed the group is locked on the item just set, the delivery note.
    edTipoParams->setEnabled(orv::fornitori::InvoiceAllowed());
    // Called by hand because the radio buttons are connected further down; without it the fields
    // of both kinds would show at first.
    edTipoParamsClick();

    // A change of kind toggles two buttons, one off and one on, so the handler can run twice. It
    // works from the current item alone, which makes the repetition harmless.
    for (int i = 0; i < edTipoParams->Count(); ++i)
        connect(edTipoParams->Button(i), &QRadioButton::toggled, this, [this] { edTipoParamsClick(); });
    connect(btOK, &QPushButton::clicked, this, &TFrmDlInputDDT::btOKClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlInputDDT::reject);
    edFornitore->setFocus();
}

void TFrmDlInputDDT::edTipoParamsClick()
{
    // Item 1 is the invoice; any other index counts as a delivery note. Hidden fields keep their
    // contents, so switching back shows again what was typed.
    const bool fattura = edTipoParams->ItemIndex() == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{m_lbNumSpunta, edNumSpunta, m_lbNumDDT, edNumDDT, m_lbDataDDT,
                                                      edDataDDT})
        w->setVisible(!fattura);
    for (QWidget* w : std::initializer_list<QWidget*>{m_lbNumFattura, edNumFattura, m_lbDataFattura, edDataFattura})
        w->setVisible(fattura);
}

orv::services::TDDTParams TFrmDlInputDDT::Params() const
{
    orv::services::TDDTParams p;
    p.Fornitore = orv::chars::trim(orv::text::toWin1252(edFornitore->currentText()));
    p.Fattura = edTipoParams->ItemIndex() == 1;
    // The fields of the other kind keep their defaults. A number typed for an invoice before
    // switching to the delivery note therefore stays out of the result, although its hidden field
    // still holds it.
    if (p.Fattura) {
        p.NumeroFattura = trimmedText(edNumFattura);
        p.DataFattura = orv::qtdates::fromQDate(edDataFattura->date());
    } else {
        p.NumeroSpunta = trimmedText(edNumSpunta);
        p.NumeroDDT = trimmedText(edNumDDT);
        p.DataDDT = orv::qtdates::fromQDate(edDataDDT->date());
    }
    return p;
}

void TFrmDlInputDDT::btOKClick()
{
    // All three numbers are handed over whatever the kind, with Fattura beside them to tell the
    // check which kind it is.
    orv::fornitori::TDDTInput input;
    input.FornitoreChosen = edFornitore->currentIndex() >= 0;
    input.Fattura = edTipoParams->ItemIndex() == 1;
    input.NumSpunta = trimmedText(edNumSpunta);
    input.NumDDT = trimmedText(edNumDDT);
    input.NumFattura = trimmedText(edNumFattura);
    const orv::fornitori::TDDTCheck check = orv::fornitori::CheckDDTInput(input);
    // Doubles as the error flag: while it is null no problem has been found, and once set it names
    // the field to return to.
    QWidget* focus = nullptr;
    AnsiString message = check.Message;
    switch (check.Field) {
    case orv::fornitori::TDDTField::Fornitore: focus = edFornitore; break;
    case orv::fornitori::TDDTField::NumFattura: focus = edNumFattura; break;
    case orv::fornitori::TDDTField::NumSpunta: focus = edNumSpunta; break;
    case orv::fornitori::TDDTField::NumDDT: focus = edNumDDT; break;
    case orv::fornitori::TDDTField::None: break;
    }
    if (!focus) {
        // The numbers go into the message in Windows-1252, where anything else would become '?'.
        const std::array<QLineEdit*, 3> numbers{edNumSpunta, edNumDDT, edNumFattura};
        for (QLineEdit* edit : numbers) {
            // Asks whether the field would show within this dialog, which leaves out those hidden
            // for the other kind. A forbidden character left in an unused invoice number does not
            // hold up a delivery note.
            if (edit->isVisibleTo(this) && !orv::text::fitsWin1252(edit->text())) {
                message = "Il numero contiene caratteri non consentiti: usare solo lettere, cifre e simboli "
                          "dell'alfabeto latino.";
                focus = edit;
                break;
            }
        }
    }
    if (focus) {
        AppMessageBox(message, MsgBoxFlags::Error, this);
        focus->setFocus();
        return;
    }
    accept();
}
