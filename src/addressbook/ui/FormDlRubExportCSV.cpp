/*
 * Collects the settings of a CSV export: the fields to write, the header line, the separator and
 * the text qualifier. The widgets hold the whole state; Opzioni builds a fresh TCsvExport from
 * them at each call. Pressing OK goes through btOKClick, which accepts the dialog only with a
 * usable separator and at least one ticked field. The row number in the field list doubles as the
 * field number, so the list has to keep the order of CsvCampi.
 */
#include "FormDlRubExportCSV.h"

#include "AppMessageBox.h"
#include "BXRadioGroup.h"
#include "CsvSeparatorControls.h"
#include "NamedControls.h"
#include "qt/TextQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace {

// Ticked at opening: display name, own phone and fax, e-mail, company phone, fax and e-mail.
constexpr std::array<int, 7> TickedAtOpening = {0, 24, 25, 26, 29, 30, 31};

} // namespace

TFrmDlRubExportCSV::TFrmDlRubExportCSV(QWidget* AOwner) : TFrmGenericDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmDlRubExportCSV"));
    setWindowTitle(QStringLiteral("Esporta contatti in formato CSV"));

    ChListBoxFields = new QListWidget(this);
    ChListBoxFields->setObjectName(QStringLiteral("ChListBoxFields"));
    for (int f = 0; f < CsvCampiCount; ++f) {
        auto* item = new QListWidgetItem(orv::text::fromWin1252(CsvCampi[static_cast<std::size_t>(f)].Intestazione),
                                         ChListBoxFields);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        bool ticked = false;
        // Field 24 matches the second entry and starts ticked; field 1 matches none and starts
        // clear.
        for (const int t : TickedAtOpening)
            ticked = ticked || t == f;
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    ChListBoxFields->setCurrentRow(0);
    btSelezionaTutti = orv::ui::namedButton(this, "btSelezionaTutti", QStringLiteral("&Seleziona tutti"));
    btDeselezionaTutti = orv::ui::namedButton(this, "btDeselezionaTutti", QStringLiteral("&Deseleziona tutti"));
    edColNameLinePresent = orv::ui::namedCheckBox(this, "edColNameLinePresent",
                                                  QStringLiteral("&Prima riga con i nomi dei campi"));
    edColNameLinePresent->setChecked(true);
    // edSeparaChar is still null here and is set by this call, so the layout, tab order and
    // connections that use it have to come later.
    rgSeparaChar = orv::csvui::separatorGroup(this, edSeparaChar);
    edQualificaTesto = orv::csvui::qualifierList(this, QStringLiteral("<automatico>"), 2);
    // The helper returns both buttons together and std::tie stores them in the two members.
    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);

    auto* right = new QGridLayout;
    right->addWidget(btSelezionaTutti, 0, 0, 1, 2);
    right->addWidget(btDeselezionaTutti, 1, 0, 1, 2);
    right->addWidget(edColNameLinePresent, 2, 0, 1, 2);
    right->addWidget(rgSeparaChar, 3, 0);
    right->addWidget(edSeparaChar, 3, 1, Qt::AlignBottom);
    right->addWidget(orv::ui::buddyLabel(this, QStringLiteral("Qualificatore di testo"), edQualificaTesto), 4, 0,
                     1, 2);
    right->addWidget(edQualificaTesto, 5, 0, 1, 2);
    right->setRowStretch(6, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(ChListBoxFields, 1);
    top->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(orv::ui::buttonRow({}, {btOK, btAnnulla}));
    orv::ui::tabOrder({ChListBoxFields, btSelezionaTutti, btDeselezionaTutti, edColNameLinePresent,
                       rgSeparaChar->Button(0), rgSeparaChar->Button(1), rgSeparaChar->Button(2),
                       rgSeparaChar->Button(3), rgSeparaChar->Button(4), edSeparaChar, edQualificaTesto, btOK,
                       btAnnulla});
    resize(520, 460);

    connect(btSelezionaTutti, &QPushButton::clicked, this, [this] { tickAll(true); });
    connect(btDeselezionaTutti, &QPushButton::clicked, this, [this] { tickAll(false); });
    // The signal fires both when the button goes on and when it goes off; the focus moves to the
    // edit only when it goes on.
    connect(rgSeparaChar->Button(orv::csvui::SeparatoreAltro), &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            edSeparaChar->setFocus();
    });
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlRubExportCSV::reject);
    ChListBoxFields->setFocus();
}

// Sets every row to the same state, whatever it was before, then returns the focus to the list so
// that single fields can be adjusted from the keyboard.
void TFrmDlRubExportCSV::tickAll(bool on)
{
    for (int i = 0; i < ChListBoxFields->count(); ++i)
        ChListBoxFields->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    ChListBoxFields->setFocus();
}

TCsvExport TFrmDlRubExportCSV::Opzioni() const
{
    TCsvExport out;
    // The qualifier is read first because the check of the separator takes it as an input.
    out.Qualificatore = orv::csvui::chosenQualifier(edQualificaTesto);
    AnsiString error;
    // An unusable separator falls back to a semicolon and the error text is dropped, so this
    // method can be called at any moment without showing a message. btOKClick has the separator
    // confirmed before it accepts.
    if (!orv::csvui::chosenSeparator(rgSeparaChar, edSeparaChar, out.Qualificatore, out.Separatore, error))
        out.Separatore = ';';
    // Walking the rows from the top gives the ascending order: with rows 26, 0 and 24 ticked,
    // Campi becomes 0, 24, 26.
    for (int i = 0; i < ChListBoxFields->count(); ++i)
        if (ChListBoxFields->item(i)->checkState() == Qt::Checked)
            out.Campi.push_back(i);
    out.Intestazione = edColNameLinePresent->isChecked();
    return out;
}

void TFrmDlRubExportCSV::btOKClick()
{
    // "<automatico>" encloses in double quotes where needed: a double quote cannot separate then.
    char qualifier = orv::csvui::chosenQualifier(edQualificaTesto);
    if (qualifier == CsvNessunQualificatore)
        qualifier = '"';
    char separator = 0;
    // The value stored in separator is not used further; the call is made for its verdict, and
    // Opzioni reads the controls again for the caller.
    if (!orv::csvui::confirmedSeparator(this, rgSeparaChar, edSeparaChar, qualifier, separator))
        return;
    // With no field ticked the dialog stays open and the focus goes to the list, where the choice
    // can be made.
    if (Opzioni().Campi.empty()) {
        AppMessageBox("Selezionare almeno un campo da esportare.", MsgBoxFlags::Error, this);
        ChListBoxFields->setFocus();
        return;
    }
    accept();
}
