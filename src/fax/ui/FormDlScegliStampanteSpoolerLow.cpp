/*
 * Lets the user pick a print queue with its paper, tray, orientation, copies and duplex, and wraps
 * that dialog and a print dialog in a service. Selecting a queue settles a set of parameters
 * against what the queue offers and refills the dependent controls from the result; confirming
 * reads the controls back into Params. The printer, paper and tray lists each have a vector of
 * names in the same order, so a combo index is also a vector index and the two must be refilled
 * together. Cancelling yields no parameters from the service, which differs from confirming empty
 * ones.
 */
#include "FormDlScegliStampanteSpoolerLow.h"

#include "AppMessageBox.h"
#include "BXDialogs.h"
#include "HourglassCursor.h"
#include "IniFile.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "PrinterPaperBins.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using orv::text::fromWin1252;

QComboBox* namedList(QWidget* parent, const char* name)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setEditable(false);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(28);
    return list;
}

// Signals stay blocked while the list is rebuilt, since clearing and refilling the printer list
// would otherwise run edStampanteChange on a half-filled list.
void fill(QComboBox* list, const std::vector<AnsiString>& entries, int current)
{
    const QSignalBlocker quiet(list);
    list->clear();
    for (const AnsiString& entry : entries)
        list->addItem(fromWin1252(entry));
    // Qt selects the first entry added to an empty combo box, so the wanted index has to be set
    // after the loop; -1 undoes that automatic choice.
    list->setCurrentIndex(current);
}

} // namespace

TFrmDlScegliStampanteSpoolerLow::TFrmDlScegliStampanteSpoolerLow(const TParamsStampante& AParams, QWidget* AOwner,
                                                                 bool AllowEmpty)
    : TFrmGenericDialog(AOwner), Params(AParams), m_allowEmpty(AllowEmpty)
{
    setObjectName(QStringLiteral("FrmDlScegliStampanteSpoolerLow"));
    setWindowTitle(QStringLiteral("Scegli stampante"));

    // Created in the order the user tabs through them.
    edStampante = namedList(this, "edStampante");
    edFormatoFoglio = namedList(this, "edFormatoFoglio");
    edAlimentazione = namedList(this, "edAlimentazione");
    edOrientHorz = orv::ui::namedCheckBox(this, "edOrientHorz", QStringLiteral("&Orientamento orizzontale"));
    edNumCopie = new QLineEdit(this);
    edNumCopie->setObjectName(QStringLiteral("edNumCopie"));
    // Up to three digits, none of them required, so the field can be left empty; FormCloseQuery
    // deals with that case.
    edNumCopie->setInputMask(QStringLiteral("000; "));
    edNumCopie->setMaximumWidth(edNumCopie->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    edFronteRetro = namedList(this, "edFronteRetro");
    edFronteRetro->addItems({QStringLiteral("senza fronte-retro"), QStringLiteral("con fronte-retro verticale"),
                             QStringLiteral("con fronte-retro orizzontale")});
    btSvuotaStampante = orv::ui::namedButton(this, "btSvuotaStampante", QStringLiteral("S&vuota stampante"));
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Conferma"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));

    auto* fields = new QGridLayout;
    fields->addWidget(orv::ui::buddyLabel(this, QStringLiteral("&Stampa su"), edStampante), 0, 0);
    fields->addWidget(edStampante, 0, 1, 1, 3);
    fields->addWidget(orv::ui::buddyLabel(this, QStringLiteral("&Foglio"), edFormatoFoglio), 1, 0);
    fields->addWidget(edFormatoFoglio, 1, 1, 1, 3);
    fields->addWidget(orv::ui::buddyLabel(this, QStringLiteral("A&limentazione"), edAlimentazione), 2, 0);
    fields->addWidget(edAlimentazione, 2, 1, 1, 3);
    fields->addWidget(edOrientHorz, 3, 1, 1, 3);
    fields->addWidget(orv::ui::buddyLabel(this, QStringLiteral("N. cop&ie"), edNumCopie), 4, 0);
    fields->addWidget(edNumCopie, 4, 1);
    fields->addWidget(edFronteRetro, 4, 2, 1, 2);
    fields->setColumnStretch(3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(orv::ui::buttonRow({btSvuotaStampante}, {btConferma, btAnnulla}));

    AssignMaskEditMouseDown(edNumCopie);
    connect(edStampante, &QComboBox::currentIndexChanged, this, [this] { edStampanteChange(); });
    connect(btSvuotaStampante, &QPushButton::clicked, this, [this] { btSvuotaStampanteClick(); });
    connect(btConferma, &QPushButton::clicked, this, &TFrmDlScegliStampanteSpoolerLow::accept);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmDlScegliStampanteSpoolerLow::reject);

    // Runs last because it fills and selects in controls created above. The change handler is
    // already connected by now, which is why FormCreate blocks signals around its own selection.
    FormCreate();
    adjustSize();
}

// Shows the opening parameters first, then loads the printers and selects the named one. When that
// name is empty or not in the list, no printer is selected and the paper and tray lists stay
// empty.
void TFrmDlScegliStampanteSpoolerLow::FormCreate()
{
    HourglassCursor busy;
    btSvuotaStampante->setVisible(m_allowEmpty);
    // Changes Params itself and not just the field: a count of 0 becomes 1, and one above
    // MaxNumCopie becomes MaxNumCopie.
    Params.NumCopie = std::clamp(Params.NumCopie, 1, MaxNumCopie);
    edNumCopie->setText(QString::number(Params.NumCopie));
    edOrientHorz->setChecked(Params.OrientHorz);
    edFronteRetro->setCurrentIndex(Params.FronteRetro >= 0 && Params.FronteRetro <= 2 ? Params.FronteRetro : 0);

    try {
        m_printers = orv::fax::PrinterChoices();
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
        m_printers.clear();
    }
    fill(edStampante, m_printers, -1);
    // A failed listing is handled like an empty one: the dialog still opens, but confirming is
    // disabled, even when empty parameters are allowed.
    btConferma->setEnabled(!m_printers.empty());

    const auto named = std::find_if(m_printers.begin(), m_printers.end(), [this](const AnsiString& name) {
        return !Params.NomeStampante.empty() && orv::chars::sameText1252(name, Params.NomeStampante);
    });
    if (named != m_printers.end()) {
        // Without the blocker the selection would run edStampanteChange, which shows a printer's
        // defaults, and the opening parameters would not reach the controls.
        const QSignalBlocker quiet(edStampante);
        edStampante->setCurrentIndex(static_cast<int>(named - m_printers.begin()));
        showPrinter(Params);
    }
    edStampante->setFocus();
}

// Needs a selected printer, because the index is used on m_printers without a check; both callers
// make sure of it. `params` is a copy, so settling it leaves the caller's parameters as they were.
bool TFrmDlScegliStampanteSpoolerLow::showPrinter(TParamsStampante params)
{
    const int index = edStampante->currentIndex();
    bool known = false;
    orv::fax::TPaperBinsView view;
    try {
        known = orv::fax::SettlePaperBins(m_printers[static_cast<std::size_t>(index)], params, &view);
    } catch (const EOrvanto& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
    }
    // An exception leaves `known` false, so after its message it takes the same way out as a
    // printer that could not be settled.
    if (!known) {
        // Deselecting clears the other lists through the change handler.
        edStampante->setCurrentIndex(-1);
        return false;
    }
    showChoices(params, view);
    return true;
}

void TFrmDlScegliStampanteSpoolerLow::showChoices(const TParamsStampante& params, const orv::fax::TPaperBinsView& view)
{
    // The names are kept beside the lists so that FormCloseQuery can return the original
    // AnsiString and need not convert the displayed text back.
    m_papers = view.Papers;
    m_sources = view.Sources;
    fill(edFormatoFoglio, m_papers, view.PaperIndex);
    fill(edAlimentazione, m_sources, view.SourceIndex);
    edOrientHorz->setEnabled(view.LandscapeEnabled);
    edOrientHorz->setChecked(params.OrientHorz);
    edFronteRetro->setEnabled(view.DuplexEnabled);
    // The list has three entries, 0 to 2; a stored value outside them, such as 3 or -1, shows as
    // entry 0, without duplex.
    edFronteRetro->setCurrentIndex(params.FronteRetro >= 0 && params.FronteRetro <= 2 ? params.FronteRetro : 0);
    edNumCopie->setText(QString::number(std::clamp(params.NumCopie, 1, MaxNumCopie)));
}

// Deselecting only drops the selections: the paper and tray entries stay in their lists, and they
// are not read while no printer is selected.
void TFrmDlScegliStampanteSpoolerLow::edStampanteChange()
{
    if (edStampante->currentIndex() < 0) {
        edFormatoFoglio->setCurrentIndex(-1);
        edAlimentazione->setCurrentIndex(-1);
        edOrientHorz->setChecked(false);
        edFronteRetro->setCurrentIndex(0);
        return;
    }
    HourglassCursor busy;
    // A printer chosen afresh shows its own defaults.
    TParamsStampante defaults;
    // Only the name is carried over, so paper, tray, orientation, copies and duplex set for the
    // previous printer are dropped.
    defaults.NomeStampante = m_printers[static_cast<std::size_t>(edStampante->currentIndex())];
    showPrinter(defaults);
}

// Resets the dependent controls itself as well, because setCurrentIndex(-1) emits no change when
// no printer was selected, and the handler would not run. The copies field is left alone;
// confirming without a printer ignores it.
void TFrmDlScegliStampanteSpoolerLow::btSvuotaStampanteClick()
{
    edStampante->setCurrentIndex(-1);
    edFormatoFoglio->setCurrentIndex(-1);
    edAlimentazione->setCurrentIndex(-1);
    edOrientHorz->setChecked(false);
    edFronteRetro->setCurrentIndex(0);
    edStampante->setFocus();
}

bool TFrmDlScegliStampanteSpoolerLow::FormCloseQuery()
{
    const int index = edStampante->currentIndex();
    if (index < 0) {
        if (!m_allowEmpty)
            return false;
        // Replaces the whole record, so paper, copies or duplex from the opening parameters do not
        // survive without their printer.
        Params = TParamsStampante{};
        return true;
    }
    TParamsStampante chosen;
    chosen.NomeStampante = m_printers[static_cast<std::size_t>(index)];
    bool number = false;
    const int copies = edNumCopie->text().trimmed().toInt(&number);
    // "007" gives 7, "0" is raised to 1, and an empty field fails the conversion and also gives 1.
    chosen.NumCopie = number ? std::clamp(copies, 1, MaxNumCopie) : 1;
    chosen.OrientHorz = edOrientHorz->isChecked();
    // An index of -1, meaning nothing selected, yields an empty string and no read outside the
    // vector.
    const auto entry = [](const std::vector<AnsiString>& list, int i) {
        return i >= 0 && static_cast<std::size_t>(i) < list.size() ? list[static_cast<std::size_t>(i)] : AnsiString();
    };
    chosen.FormatoFoglio = entry(m_papers, edFormatoFoglio->currentIndex());
    chosen.Alimentazione = entry(m_sources, edAlimentazione->currentIndex());
    chosen.FronteRetro = std::max(0, edFronteRetro->currentIndex());
    Params = chosen;
    return true;
}

// Overrides the dialog's own accept, so the check also applies when the dialog is accepted by a
// route other than the button.
void TFrmDlScegliStampanteSpoolerLow::accept()
{
    if (FormCloseQuery())
        TFrmGenericDialog::accept();
}

// std::nullopt means cancelled, while a value with an empty printer name means the user confirmed
// having no printer; callers have to tell the two apart.
std::optional<TParamsStampante> TPrinterChoiceService::ChoosePrinter(const TParamsStampante& current, bool allowEmpty,
                                                                     QWidget* owner)
{
    TFrmDlScegliStampanteSpoolerLow dialog(current, owner, allowEmpty);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Params;
}

std::unique_ptr<TBXPrintDialog> TPrinterChoiceService::MakePrintDialog(QWidget* owner)
{
    auto dialog = newPrintDialog(owner);
    QPrinter& printer = dialog->Printer();
    // Left to itself the dialog opens on the default queue, else on the first queue listed, which
    // can be the fax printer.
    const QString queue = fromWin1252(orv::fax::PreselectedPrinter());
    // Qt keeps the previous printer when it does not know the name given, so the name is read back
    // below to find out whether the change took effect.
    if (!queue.isEmpty())
        printer.setPrinterName(queue);
    // No queue to preselect, or one the dialog does not list: output to a file.
    if (queue.isEmpty() || printer.printerName() != queue)
        printer.setOutputFormat(QPrinter::PdfFormat);
    return dialog;
}

std::unique_ptr<TBXPrintDialog> TPrinterChoiceService::newPrintDialog(QWidget* owner)
{
    return std::make_unique<TBXPrintDialog>(owner);
}
