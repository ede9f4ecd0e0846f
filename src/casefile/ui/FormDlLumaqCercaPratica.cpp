/*
 * Lets the user search one Lumaq archive for a case and pick it, or take away the case already
 * assigned. The constructor builds and wires the widgets, then FormCreate sets the starting
 * options and an empty list. A search turns the fields into Windows-1252 texts, has CercaPratiche
 * fill m_results and refreshes the grid, whose rows are read from m_results by row number. The
 * dialog ends in one of three ways: accepted with SelectedPRAID and SelectedText set from the
 * current row, RemoveAssignment, or rejected. Name, number, registry name and NRG exclude one
 * another: typing in one clears the others.
 */
#include "FormDlLumaqCercaPratica.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "BXVLStringGrid.h"
#include "HourglassCursor.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "TextQt.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace {

// Grid positions: a narrow empty column, then the case's texts.
enum : int { colNumero = 1, colNome, colOggetto, colInizio, colFine, colAutorita, colValore, colCount };
// Indexed by the column positions above, so both must change together. An extra width would not
// compile, but a missing one would silently become 0.
constexpr std::array<int, colCount> designWidths{16, 87, 174, 157, 63, 63, 180, 91};

// Blanks alone do not count as typed, in line with criterion(), which trims them away before a
// search.
bool typed(const QString& text)
{
    return !text.trimmed().isEmpty();
}

} // namespace

TFrmDlLumaqCercaPratica::TFrmDlLumaqCercaPratica(const AnsiString& ArchivePath, const AnsiString& CurrentPRAID,
                                                 QWidget* Owner)
    : TFrmGenericDialog(Owner), m_archivePath(ArchivePath), m_currentPRAID(CurrentPRAID)
{
    setObjectName(QStringLiteral("FrmDlLumaqCercaPratica"));
    setWindowTitle(QStringLiteral("Cerca pratica di Lumaq"));
    // setWindowFlags replaces the whole set of flags, so the close and maximize buttons, not being
    // listed, are not asked for.
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint);

    // Created in the order of the window, so that Tab follows it.
    edPraNome = orv::ui::namedLineEdit(this, "edPraNome");
    edPraNumA = orv::ui::namedLineEdit(this, "edPraNumA", lumaqNumAWidth);
    edPraNumB = orv::ui::namedLineEdit(this, "edPraNumB", lumaqNumBWidth);
    edPraNumY = orv::ui::namedLineEdit(this, "edPraNumY", lumaqNumYWidth);
    edAnaNome = orv::ui::namedLineEdit(this, "edAnaNome");
    edNRG = orv::ui::namedLineEdit(this, "edNRG");
    auto* criteria = new QGridLayout;
    // The letters marked with "&" are all different across labels, options and buttons (here "o").
    // A new caption needs a free one, or Alt with that letter becomes ambiguous.
    criteria->addWidget(orv::ui::buddyLabel(this, QStringLiteral("N&ome pratica"), edPraNome), 0, 0);
    criteria->addWidget(edPraNome, 0, 1, 1, 5);
    criteria->addWidget(orv::ui::buddyLabel(this, QStringLiteral("Nu&mero pratica"), edPraNumA), 1, 0);
    criteria->addWidget(edPraNumA, 1, 1);
    criteria->addWidget(new QLabel(QStringLiteral("/"), this), 1, 2);
    criteria->addWidget(edPraNumB, 1, 3);
    criteria->addWidget(new QLabel(QStringLiteral("/"), this), 1, 4);
    criteria->addWidget(edPraNumY, 1, 5);
    criteria->addWidget(orv::ui::buddyLabel(this, QStringLiteral("Nome ana&grafica"), edAnaNome), 2, 0);
    criteria->addWidget(edAnaNome, 2, 1, 1, 5);
    criteria->addWidget(orv::ui::buddyLabel(this, QStringLiteral("&NRG"), edNRG), 3, 0);
    criteria->addWidget(edNRG, 3, 1, 1, 5);
    criteria->setColumnStretch(1, 2);
    criteria->setColumnStretch(3, 1);
    criteria->setColumnStretch(5, 1);
    // Column 6 holds no widget: its 3 of the 7 stretch parts keep the fields from filling the
    // whole width.
    criteria->setColumnStretch(6, 3);

    // The place of a caption in the list is at once the button's group id, the end of its object
    // name and its index in `buttons`: "T&utte" is rgApeFinAll2 and m_openings[2]. The array
    // passed in must have room for every caption, as nothing checks it here.
    const auto optionGroup = [this](const char* name, const QString& title, std::initializer_list<QString> items,
                                    QRadioButton** buttons) {
        auto* group = new QGroupBox(title, this);
        group->setObjectName(QString::fromLatin1(name));
        auto* choice = new QButtonGroup(group);
        auto* layout = new QHBoxLayout(group);
        int i = 0;
        for (const QString& item : items) {
            auto* button = new QRadioButton(item, group);
            button->setObjectName(QString::fromLatin1(name) + QString::number(i));
            choice->addButton(button, i);
            layout->addWidget(button);
            buttons[i++] = button;
        }
        return group;
    };
    rgAttStoAll = optionGroup("rgAttStoAll", QStringLiteral("Stato"),
                              {QStringLiteral("Att&ive"), QStringLiteral("Stori&cizzate")}, m_states);
    rgApeFinAll = optionGroup("rgApeFinAll", QStringLiteral("Apertura"),
                              {QStringLiteral("A&perte"), QStringLiteral("&Finite"), QStringLiteral("T&utte")},
                              m_openings);
    btTrova = orv::ui::namedButton(this, "btTrova", QStringLiteral("&Trova"));
    btTrova->setDefault(true);
    auto* options = new QHBoxLayout;
    options->addWidget(rgAttStoAll);
    options->addWidget(rgApeFinAll);
    options->addStretch();
    options->addWidget(btTrova, 0, Qt::AlignBottom);

    grPra = new TBXVLStringGrid(this);
    grPra->setObjectName(QStringLiteral("grPra"));
    grPra->MultipleSelection = false;
    grPra->SetColCount(colCount);
    for (int col = 0; col < colCount; ++col)
        grPra->SetColWidths(col, designWidths[static_cast<std::size_t>(col)]);
    // Seven columns: the window stays wide enough to show them all without a sideways scroll bar.
    grPra->KeepColumnsVisible();

    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("A&ssegna"));
    btSvuota = orv::ui::namedButton(this, "btSvuota", QStringLiteral("&Rimuovi assegnazione"));
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(criteria);
    layout->addLayout(options);
    layout->addWidget(grPra, 1);
    layout->addLayout(orv::ui::buttonRow({btConferma, btSvuota}, {btAnnulla}));
    resize(668, 458);

    // Set before FormCreate, whose RefreshGrid already gives the grid its record count.
    grPra->OnGetRecord = [this](TBXVLStringGrid*, int row) { grPraGetRecord(row); };
    grPra->installEventFilter(this);
    // btTrovaClick handles only EOrvanto itself; any other exception leaves it and reaches this
    // wrapper.
    connect(btTrova, &QPushButton::clicked, this, orv::ui::guarded([this] { btTrovaClick(); }));
    // Without a valid current row FormCloseQuery returns false and the dialog stays open.
    connect(btConferma, &QPushButton::clicked, this, [this] {
        if (FormCloseQuery())
            accept();
    });
    // Removing needs no row, so it skips FormCloseQuery and leaves SelectedPRAID and SelectedText
    // alone. The caller has to tell this result from an accepted one.
    connect(btSvuota, &QPushButton::clicked, this, [this] { done(RemoveAssignment); });
    connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    connect(edPraNome, &QLineEdit::textChanged, this, [this] { edPraNomeChange(); });
    for (QLineEdit* part : {edPraNumA, edPraNumB, edPraNumY})
        connect(part, &QLineEdit::textChanged, this, [this, part] {
            // The test has to stand here because edPraNumChange makes none. When a typed name
            // clears the number parts, their textChanged arrives with empty text; without the test
            // it would clear the name just typed.
            if (typed(part->text()))
                edPraNumChange();
        });
    connect(edAnaNome, &QLineEdit::textChanged, this, [this] { edAnaNomeChange(); });
    connect(edNRG, &QLineEdit::textChanged, this, [this] { edNRGChange(); });

    // Must follow the creation of all widgets, since it checks options, fills the title row and
    // sets button states.
    FormCreate();
    edPraNome->setFocus();
}

void TFrmDlLumaqCercaPratica::FormCreate()
{
    m_results.clear();
    m_states[0]->setChecked(true);
    // The option is used as an index without a range check, so its values must follow the order of
    // the buttons: 0 Aperte, 1 Finite, 2 Tutte.
    m_openings[static_cast<int>(ApeFinAllOption(ReadApeFinAll()))]->setChecked(true);
    btSvuota->setEnabled(CanRemoveAssignment(m_currentPRAID));
    const std::array<QString, colCount> titles{QString(),
                                               QStringLiteral("Numero"),
                                               QStringLiteral("Nome"),
                                               QStringLiteral("Oggetto"),
                                               QStringLiteral("Inizio"),
                                               QStringLiteral("Fine"),
                                               QStringLiteral("Autorità giudiziaria"),
                                               QStringLiteral("Valore")};
    for (int col = 0; col < colCount; ++col)
        grPra->SetCells(col, 0, titles[static_cast<std::size_t>(col)]);
    grPra->ColDrawMode[colValore] = 1;
    RefreshGrid(m_currentPRAID);
}

// Depends on the button order given in the constructor; anything but the second button counts as
// Attive.
TCaseState TFrmDlLumaqCercaPratica::stateOption() const
{
    return m_states[1]->isChecked() ? TCaseState::Storicizzate : TCaseState::Attive;
}

TCaseOpening TFrmDlLumaqCercaPratica::openingOption() const
{
    if (m_openings[1]->isChecked())
        return TCaseOpening::Finite;
    if (m_openings[2]->isChecked())
        return TCaseOpening::Tutte;
    return TCaseOpening::Aperte;
}

// Brings the grid and btConferma in line with m_results, so it has to run after each change of
// that list. With no results the row passed is 0, the title row, and btConferma is disabled.
void TFrmDlLumaqCercaPratica::RefreshGrid(const AnsiString& PRAIDToSelect)
{
    const HourglassCursor busy;
    const int row = CaseRowToSelect(m_results, PRAIDToSelect);
    btConferma->setEnabled(!m_results.empty());
    grPra->SetRecordCount(static_cast<int>(m_results.size()), m_results.empty() ? 0 : row, false);
}

void TFrmDlLumaqCercaPratica::grPraGetRecord(int Row)
{
    // Grid rows count from 1 below the titles, so row 3 shows m_results[2]. Row 0 would wrap to a
    // huge index here, but the Row < 1 test below rejects it before any access.
    const auto at = static_cast<std::size_t>(Row - 1);
    if (Row < 1 || at >= m_results.size())
        return;
    const TArLumaqPraEle& e = m_results[at];
    grPra->SetCells(colNumero, Row, e.NumText);
    grPra->SetCells(colNome, Row, e.Nome);
    grPra->SetCells(colOggetto, Row, e.OggettoText);
    grPra->SetCells(colInizio, Row, e.DataIni);
    grPra->SetCells(colFine, Row, e.DataFin);
    grPra->SetCells(colAutorita, Row, e.AutoritaText);
    grPra->SetCells(colValore, Row, e.ValoreText);
}

// Gives the trimmed field as Windows-1252, the only characters the archives hold. A name with a
// Greek Ω, for instance, gets a message and the focus returns to its field; `text` is then left as
// it was. An empty field is valid and gives an empty text.
bool TFrmDlLumaqCercaPratica::criterion(QLineEdit* edit, const QString& caption, AnsiString& text)
{
    const QString value = edit->text().trimmed();
    if (!orv::text::fitsWin1252(value)) {
        AppMessageBox("Il campo \"" + orv::text::toWin1252(caption)
                          + "\" contiene caratteri che gli archivi di Lumaq non possono contenere.",
                      MsgBoxFlags::Error, this);
        edit->setFocus();
        return false;
    }
    text = orv::text::toWin1252(value);
    return true;
}

void TFrmDlLumaqCercaPratica::btTrovaClick()
{
    AnsiString praNome, numA, numB, numY, anaNome, nrg;
    // The checks stop at the first field that fails, so the user sees one message at a time, and
    // the previous results stay listed.
    if (!criterion(edPraNome, QStringLiteral("Nome pratica"), praNome)
        || !criterion(edPraNumA, QStringLiteral("Numero pratica"), numA)
        || !criterion(edPraNumB, QStringLiteral("Numero pratica"), numB)
        || !criterion(edPraNumY, QStringLiteral("Numero pratica"), numY)
        || !criterion(edAnaNome, QStringLiteral("Nome anagrafica"), anaNome)
        || !criterion(edNRG, QStringLiteral("NRG"), nrg))
        return;
    AnsiString error;
    try {
        const HourglassCursor busy;
        // The criteria go in the reverse of their order on the form, from nrg to praNome. All are
        // AnsiString, so two swapped arguments would compile and search the wrong fields.
        if (!CercaPratiche(m_archivePath, CaseStateArg(stateOption()), CaseOpeningArg(openingOption()), error,
                           m_results, nrg, anaNome, numY, numB, numA, praNome))
            AppMessageBox(error, MsgBoxFlags::Error, this);
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
    }
    // Also reached after a failed search, so that the row count matches whatever m_results then
    // holds.
    RefreshGrid({});
    grPra->setFocus();
}

// Copies the chosen case to the public results before the dialog is accepted. The current row is
// checked against m_results, then shifted by one for the title row: row 1 is m_results[0].
bool TFrmDlLumaqCercaPratica::FormCloseQuery()
{
    if (m_results.empty())
        return false;
    const int row = grPra->Row();
    if (row < 1 || static_cast<std::size_t>(row) > m_results.size())
        return false;
    const TArLumaqPraEle& e = m_results[static_cast<std::size_t>(row) - 1];
    SelectedPRAID = e.PRAID;
    SelectedText = e.NumNomeText;
    return true;
}

bool TFrmDlLumaqCercaPratica::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the list must not start another search.
    if (watched == grPra && event->type() == QEvent::FocusIn)
        btTrova->setDefault(false);
    else if (watched == grPra && event->type() == QEvent::FocusOut)
        btTrova->setDefault(true);
    // The focus events are only observed: passing them on lets the grid still handle them.
    return TFrmGenericDialog::eventFilter(watched, event);
}

void TFrmDlLumaqCercaPratica::edPraNomeChange()
{
    // Stops the chain of clearing: clear() on a filled field emits textChanged, and that field's
    // handler must do nothing for an empty text.
    if (!typed(edPraNome->text()))
        return;
    for (QLineEdit* other : {edPraNumA, edPraNumB, edPraNumY, edAnaNome, edNRG})
        other->clear();
}

void TFrmDlLumaqCercaPratica::edPraNumChange()
{
    // The three number parts are left out because they form one criterion and are filled in
    // together.
    for (QLineEdit* other : {edPraNome, edAnaNome, edNRG})
        other->clear();
}

void TFrmDlLumaqCercaPratica::edAnaNomeChange()
{
    if (!typed(edAnaNome->text()))
        return;
    for (QLineEdit* other : {edPraNome, edPraNumA, edPraNumB, edPraNumY, edNRG})
        other->clear();
}

void TFrmDlLumaqCercaPratica::edNRGChange()
{
    if (!typed(edNRG->text()))
        return;
    for (QLineEdit* other : {edPraNome, edPraNumA, edPraNumB, edPraNumY, edAnaNome})
        other->clear();
}
