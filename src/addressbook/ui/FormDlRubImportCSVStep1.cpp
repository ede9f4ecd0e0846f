/*
 * Lets the user say how a delimited text file is split and which contact field each of its columns
 * fills. A change of separator or qualifier runs settingsChanged, which re-reads the columns into
 * m_columns and has fillSource redraw the source list. The assign and remove buttons edit
 * m_columns.Campi and redraw in the same way, so the list is just a view of that member. Preview
 * and confirm check the separator again first, and confirm also wants a name field assigned.
 */
#include "FormDlRubImportCSVStep1.h"

#include "AppMessageBox.h"
#include "BXRadioGroup.h"
#include "CsvSeparatorControls.h"
#include "FormDlRubImportCSVPreview.h"
#include "HourglassCursor.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "qt/TextQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The wizard's name for a field, the birth parts included.
AnsiString destinationName(int field)
{
    // Ordinary fields take their name straight from the table, where the field number is the
    // index.
    if (field >= 0 && field < CsvCampiCount)
        return CsvCampi[static_cast<std::size_t>(field)].Destinazione;
    // Numbers from CsvAnnoNascita upward are looked up among the aliases instead, and the first
    // alias carrying the number supplies the name. The lower bound keeps aliases of ordinary
    // fields out.
    for (const TCsvAlias& alias : CsvAlias)
        if (alias.Campo == field && field >= CsvAnnoNascita)
            return alias.Nome;
    // An unassigned column, -1, ends here; fillSource takes the empty name as a sign to draw no
    // arrow.
    return {};
}

} // namespace

TFrmDlRubImportCSVStep1::TFrmDlRubImportCSVStep1(std::filesystem::path file, QWidget* AOwner)
    : TFrmGenericDialog(AOwner), m_file(std::move(file))
{
    setObjectName(QStringLiteral("FrmDlRubImportCSVStep1"));
    setWindowTitle(QStringLiteral("Importa contatti da file di testo"));

    rgSeparaChar = orv::csvui::separatorGroup(this, edSeparaChar);
    edQualificaTesto = orv::csvui::qualifierList(this, QStringLiteral("<nessuno>"), 0);
    edColNameLinePresent = orv::ui::namedCheckBox(this, "edColNameLinePresent",
                                                  QStringLiteral("&Prima riga con i nomi dei campi"));
    edColNameLinePresent->setChecked(true);
    ListBoxSrc = new QListWidget(this);
    ListBoxSrc->setObjectName(QStringLiteral("ListBoxSrc"));
    ListBoxDest = new QListWidget(this);
    ListBoxDest->setObjectName(QStringLiteral("ListBoxDest"));
    // Row n must stand for field n, because btAssegnaClick stores the row number as the field.
    // Sorting this list would assign the wrong fields.
    for (const TCsvCampo& c : CsvCampi)
        ListBoxDest->addItem(orv::text::fromWin1252(c.Destinazione));
    btAssegna = orv::ui::namedButton(this, "btAssegna", QStringLiteral("->"));
    btAssegna->setToolTip(QStringLiteral("Assegna campo origine al campo destinazione selezionato"));
    btRimuovi = orv::ui::namedButton(this, "btRimuovi", QStringLiteral("<-"));
    btRimuovi->setToolTip(QStringLiteral("Rimuovi assegnazione"));
    btAnteprima = orv::ui::namedButton(this, "btAnteprima", QStringLiteral("A&nteprima"));
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* separator = new QHBoxLayout;
    separator->addWidget(rgSeparaChar);
    separator->addWidget(edSeparaChar, 0, Qt::AlignBottom);
    separator->addStretch();
    auto* qualifier = new QHBoxLayout;
    qualifier->addWidget(orv::ui::buddyLabel(this, QStringLiteral("Qualificatore di testo"), edQualificaTesto));
    qualifier->addWidget(edQualificaTesto);
    qualifier->addSpacing(16);
    qualifier->addWidget(edColNameLinePresent);
    qualifier->addStretch();

    auto* moves = new QVBoxLayout;
    moves->addStretch();
    moves->addWidget(btAssegna);
    moves->addWidget(btRimuovi);
    moves->addStretch();
    auto* lists = new QGridLayout;
    lists->addWidget(orv::ui::buddyLabel(this, QStringLiteral("Campi nel file di origine"), ListBoxSrc), 0, 0);
    lists->addWidget(orv::ui::buddyLabel(this, QStringLiteral("Campi destinazione"), ListBoxDest), 0, 2);
    lists->addWidget(ListBoxSrc, 1, 0);
    lists->addLayout(moves, 1, 1);
    lists->addWidget(ListBoxDest, 1, 2);
    lists->setColumnStretch(0, 3);
    lists->setColumnStretch(2, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(separator);
    layout->addLayout(qualifier);
    layout->addLayout(lists, 1);
    layout->addLayout(orv::ui::buttonRow({btAnteprima}, {btConferma, btAnnulla}));
    orv::ui::tabOrder({rgSeparaChar->Button(0), rgSeparaChar->Button(1), rgSeparaChar->Button(2),
                       rgSeparaChar->Button(3), rgSeparaChar->Button(4), edSeparaChar, edQualificaTesto,
                       edColNameLinePresent, ListBoxSrc, btAssegna, btRimuovi, ListBoxDest, btAnteprima, btConferma,
                       btAnnulla});
    resize(620, 460);

    // Moving the choice toggles two buttons, one off and one on. Reacting only to the one going on
    // reads the file once per change. The index i is captured by value because the loop variable
    // is gone when the signal arrives.
    for (int i = 0; i < rgSeparaChar->Count(); ++i)
        connect(rgSeparaChar->Button(i), &QRadioButton::toggled, this, [this, i](bool on) {
            if (!on)
                return;
            settingsChanged(true);
            if (i == orv::csvui::SeparatoreAltro)
                edSeparaChar->setFocus();
        });
    // The header check box has no such connection: it does not alter the columns read here, and
    // its state is taken when the preview opens or by the caller.
    connect(edQualificaTesto, &QComboBox::currentIndexChanged, this, [this] { settingsChanged(true); });
    // What is typed counts at once, without complaints while the user is still typing.
    connect(edSeparaChar, &QLineEdit::textEdited, this, [this] { settingsChanged(false); });
    connect(btAssegna, &QPushButton::clicked, this, [this] { btAssegnaClick(); });
    connect(btRimuovi, &QPushButton::clicked, this, [this] { btRimuoviClick(); });
    // Double-clicking a destination assigns it to the current source column, just as the arrow
    // button does.
    connect(ListBoxDest, &QListWidget::itemDoubleClicked, this, [this] { btAssegnaClick(); });
    connect(btAnteprima, &QPushButton::clicked, this, [this] { btAnteprimaClick(); });
    connect(btConferma, &QPushButton::clicked, this, [this] { btConfermaClick(); });
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlRubImportCSVStep1::reject);

    // The first reading comes last because it uses the radio group, edit, combo box and source
    // list, which must all exist by then.
    settingsChanged(true);
    edQualificaTesto->setFocus();
}

// Reads the combo box at the moment of the call, while Separatore returns the last separator that
// settingsChanged took over.
char TFrmDlRubImportCSVStep1::Qualificatore() const
{
    return orv::csvui::chosenQualifier(edQualificaTesto);
}

bool TFrmDlRubImportCSVStep1::settingsChanged(bool complain)
{
    AnsiString error;
    char separator = 0;
    // On an unusable separator the method leaves before touching m_separator or m_columns, so the
    // previous columns and their assignments stay on display.
    if (!orv::csvui::chosenSeparator(rgSeparaChar, edSeparaChar, Qualificatore(), separator, error)) {
        if (complain)
            AppMessageBox(error, MsgBoxFlags::Error, this);
        return false;
    }
    m_separator = separator;
    try {
        const HourglassCursor busy;
        // The whole structure is replaced, so assignments made by hand do not survive a change of
        // separator or qualifier.
        m_columns = ReadCSVHeaderFile(m_file, m_separator, Qualificatore());
    } catch (const EOrvanto& e) {
        // After a failed read the columns are emptied, so the list cannot go on showing the result
        // of the earlier settings. The method still returns true, as its result speaks only of the
        // separator.
        m_columns = {};
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
    }
    fillSource();
    return true;
}

void TFrmDlRubImportCSVStep1::fillSource()
{
    // Clearing the list loses the current row, so it is remembered by number and set again at the
    // end if the new list is long enough: row 4 returns only with five columns or more.
    const int current = ListBoxSrc->currentRow();
    ListBoxSrc->clear();
    for (std::size_t i = 0; i < m_columns.Nomi.size(); ++i) {
        AnsiString line = m_columns.Nomi[i];
        // A column titled "Tel" assigned to a field named "Telefono" is listed as "Tel  ->
        // Telefono"; without an assignment only "Tel" appears.
        if (const AnsiString dest = destinationName(m_columns.Campi[i]); !dest.empty())
            line += "  ->  " + dest;
        ListBoxSrc->addItem(orv::text::fromWin1252(line));
    }
    if (current >= 0 && current < ListBoxSrc->count())
        ListBoxSrc->setCurrentRow(current);
}

void TFrmDlRubImportCSVStep1::btAssegnaClick()
{
    const int src = ListBoxSrc->currentRow();
    const int dest = ListBoxDest->currentRow();
    // currentRow is -1 while nothing is current in a list, so both sides must be chosen before an
    // assignment is made. The size check keeps the index within Campi.
    if (src < 0 || dest < 0 || static_cast<std::size_t>(src) >= m_columns.Campi.size())
        return;
    // An earlier assignment of the same column is simply overwritten; there is no need to remove
    // it first.
    m_columns.Campi[static_cast<std::size_t>(src)] = dest;
    fillSource();
}

void TFrmDlRubImportCSVStep1::btRimuoviClick()
{
    const int src = ListBoxSrc->currentRow();
    if (src < 0 || static_cast<std::size_t>(src) >= m_columns.Campi.size())
        return;
    // The value -1 marks a column as assigned to no field; the column itself stays in the list and
    // can be assigned again.
    m_columns.Campi[static_cast<std::size_t>(src)] = -1;
    fillSource();
}

void TFrmDlRubImportCSVStep1::btAnteprimaClick()
{
    // The columns stay as read and assigned; only a separator no longer usable stops the preview.
    char separator = 0;
    // The separator returned here only proves that the controls are usable. The reading below uses
    // m_separator, the one the listed columns were split with.
    if (!orv::csvui::confirmedSeparator(this, rgSeparaChar, edSeparaChar, Qualificatore(), separator))
        return;
    const bool header = edColNameLinePresent->isChecked();
    std::vector<AnsiString> titles;
    // Without a header line the first line is data, so its values cannot serve as titles: three
    // columns are then called "Campo 1", "Campo 2" and "Campo 3".
    for (std::size_t i = 0; i < m_columns.Nomi.size(); ++i)
        titles.push_back(header ? m_columns.Nomi[i] : "Campo " + std::to_string(i + 1));
    std::vector<std::vector<AnsiString>> records;
    try {
        const HourglassCursor busy;
        // The title count is passed as the number of columns, so the records are read for the same
        // columns as the preview grid shows.
        records = ReadCSVPreviewFile(m_file, static_cast<int>(titles.size()), 100, m_separator, Qualificatore(),
                                     header);
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
        // After a read error no preview opens, and the assignments remain as they were.
        return;
    }
    // Titles and records are moved because nothing here needs them afterwards; the preview owns
    // them while exec runs.
    TFrmDlRubImportCSVPreview preview(this, std::move(titles), std::move(records));
    preview.exec();
}

void TFrmDlRubImportCSVStep1::btConfermaClick()
{
    char separator = 0;
    if (!orv::csvui::confirmedSeparator(this, rgSeparaChar, edSeparaChar, Qualificatore(), separator))
        return;
    // One column assigned to any of the three name fields is enough, and the first one found
    // accepts the dialog. With Campi holding -1, 24 and 5, the third column settles it; with -1
    // and 24 alone the message appears.
    for (const int field : m_columns.Campi)
        if (field == 0 || field == 3 || field == 5) {
            accept();
            return;
        }
    AppMessageBox("Il nome, il cognome oppure il primo nome deve essere ricondotto con uno dei campi importati dal "
                  "file di origine",
                  MsgBoxFlags::Error, this);
    // Field 0 is one of the three accepted, so after choosing a source column the assign button
    // alone is enough to meet the rule.
    ListBoxDest->setCurrentRow(0);
    ListBoxSrc->setFocus();
}
