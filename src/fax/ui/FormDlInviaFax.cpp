/*
 * Gathers what a fax needs before it is sent: cover and cover texts, fax numbers, attached
 * documents and the time window for sending. FormCreate empties the state, InitControls fills the
 * controls from the database and proposes a send time, and the first activation marks the form as
 * unmodified. Destinatari and FaxAttach hold the real data; the two lists on screen mirror them
 * index for index, so a change to one has to reach the other. Closing goes through done, which
 * lets FormCloseQuery check the input and store the send window, or ask before changes are
 * dropped. FormDestroy then removes the documents of a fax that was neither confirmed nor a
 * resend.
 */
#include "FormDlInviaFax.h"

#include "AppMessageBox.h"
#include "AppServices.h"
#include "IRecipientPicker.h"
#include "BXDialogs.h"
#include "BXRadioGroup.h"
#include "CurrentUser.h"
#include "ErrorLog.h"
#include "FaxPreview.h"
#include "HourglassCursor.h"
#include "ListViewItems.h"
#include "LocalSettings.h"
#include "MessageStore.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "ScreenFit.h"
#include "SharedHelpers.h"
#include "SistemaOptions.h"
#include "TextChars.h"
#include "TextQt.h"
#include "TypedText.h"
#include "Users.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace orv::fax;
using namespace orv::services;
using orv::text::fromWin1252;
using orv::text::toWin1252;

namespace {

using orv::ui::namedBuddyLabel;

// QDate counts Julian days; the server counts days from 1 January of year 1 (day 1).
constexpr qint64 julianDayOfDayZero = 1'721'425;
// The longest text a cover field takes; far beyond any page.
constexpr int maxCoverText = 32'000;

// A memo's text with the CR LF line ends a cover text carries: the cover lay-out ends a line at a
// CR, so LF alone would run the lines of an address into one.
QString memoText(const QPlainTextEdit* memo)
{
    return orv::text::withCrLf(memo->toPlainText());
}

// Turns a calendar date into the server's day number by shifting the Julian day. For 1 January
// 2000 the Julian day is 2451545, which gives 730120.
std::int32_t dayNumber(const QDate& date)
{
    return static_cast<std::int32_t>(date.toJulianDay() - julianDayOfDayZero);
}

// Exact inverse of dayNumber: 730120 plus the offset is Julian day 2451545, 1 January 2000 again.
// The sum is made in 64 bits because the offset is a qint64.
QDate dateOfDay(std::int32_t day)
{
    return QDate::fromJulianDay(day + julianDayOfDayZero);
}

// Milliseconds since midnight, cut down to the whole minute: 14:30:45 gives 870 minutes and so
// 52200000, the same as 14:30:00.
std::int32_t msecsOf(const QTime& time)
{
    // The pickers show minutes: what lies below them must not make two equal times differ.
    return (time.hour() * 60 + time.minute()) * 60'000;
}

// Takes milliseconds since midnight; a value outside one day gives an invalid QTime.
QTime timeOf(std::int32_t msecs)
{
    return QTime::fromMSecsSinceStartOfDay(msecs);
}

// The object name is set here so that the control can be found by name; the day comes before the
// month in the display whatever the system's locale is.
QDateEdit* dateEdit(QWidget* parent, const char* name)
{
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edit->setCalendarPopup(true);
    return edit;
}

QTimeEdit* timeEdit(QWidget* parent, const char* name)
{
    auto* edit = new QTimeEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    return edit;
}

// "hh:nn" with an optional first digit, as the send-time fields have always been typed.
QLineEdit* hourEdit(QWidget* parent, const char* name)
{
    QLineEdit* edit = orv::ui::namedLineEdit(parent, name);
    // The colon belongs to the mask, so text() returns it even when no digit has been typed: an
    // untouched field reads as ":" and not as an empty text.
    edit->setInputMask(QStringLiteral("90:00;_"));
    orv::ui::keepCharsVisible(edit, 5);
    return edit;
}

// A text box of fixed height, sized from the font for the given number of lines. Tab leaves the
// box instead of typing a tab character, so the tab order set in buildControls also works through
// the memos.
QPlainTextEdit* memo(QWidget* parent, const char* name, int lines)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setTabChangesFocus(true);
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 12);
    return edit;
}

// File name without its folders, for showing in the attachment list. QFileInfo works on a QString,
// hence the conversion from the Windows-1252 text and back.
AnsiString lastName(const AnsiString& path)
{
    return toWin1252(QFileInfo(fromWin1252(path)).fileName());
}

// Redraws the whole list from the array, one top-level item per attachment and in the same order.
// RemoveFaxAttachSel uses list positions as array positions, so this order must be kept. The
// selection is lost, since the old items are destroyed.
void listAttachments(const TArFaxAttach& attach, QTreeWidget* list, TImageList& icons, TVLArrayString& cache,
                     int fixedIcons)
{
    list->clear();
    for (const TFaxAttach& a : attach) {
        auto* item = new QTreeWidgetItem(list, {fromWin1252(lastName(a.FileName))});
        item->setIcon(0, icons.icon(GetFileIconIndex(a.FileName, icons, cache, fixedIcons)));
    }
}

} // namespace

// Descriptions and patterns alternate between the bars. Only the pattern half filters files, so a
// new extension has to be added to both halves of its pair to be matched and shown to the user.
QString FaxDocumentFilter()
{
    return QStringLiteral(
        "Documento di testo (*.pdf;*.doc;*.docx;*.rtf;*.txt;*.odt;*.sxw;*.dot;*.ott;*.stw)|"
        "*.pdf;*.doc;*.docx;*.rtf;*.txt;*.odt;*.sxw;*.dot;*.ott;*.stw|"
        "Foglio elettronico (*.xls;*.xlw;*.csv;*.ods;*.sxc;*.xlt;*.stc)|*.xls;*.xlw;*.csv;*.ods;*.sxc;*.xlt;*.stc|"
        "tiff (*.tif;*.tiff); postscript (*.ps)|*.tif;*.tiff;*.ps");
}

// Adds one file to the array and its line to the list. When AppendFaxAttachFile declines the file,
// the list gets no line either, so that both keep the same length and order.
void AddFaxAttachFile(const AnsiString& FileName, TArFaxAttach& Attach, QTreeWidget* List, TImageList& Icons,
                      TVLArrayString& Cache, int FixedIcons)
{
    if (!orv::fax::AppendFaxAttachFile(Attach, FileName))
        return;
    auto* item = new QTreeWidgetItem(List, {fromWin1252(lastName(FileName))});
    item->setIcon(0, Icons.icon(GetFileIconIndex(FileName, Icons, Cache, FixedIcons)));
}

// Lets the user choose one or more files and attaches each of them. The result is false only when
// the file dialog is cancelled; true means that files were chosen, even if AddFaxAttachFile left
// some out.
bool AddFaxAttachDlg(QWidget* Owner, TArFaxAttach& Attach, QTreeWidget* List, TImageList& Icons,
                     TVLArrayString& Cache, int FixedIcons)
{
    TBXOpenDialog dialog(Owner);
    dialog.AllowMultiSelect = true;
    dialog.Filter = FaxDocumentFilter();
    if (!dialog.Execute())
        return false;
    const HourglassCursor hourglass;
    // The single FileName stands in when the dialog fills no list of files, so the loop below has
    // one form for both cases.
    const QStringList files = dialog.Files.isEmpty() ? QStringList{dialog.FileName} : dialog.Files;
    for (const QString& file : files)
        AddFaxAttachFile(toWin1252(file), Attach, List, Icons, Cache, FixedIcons);
    // The last line is selected, which is the newest file when one was added; the focus then goes
    // to the list, where Delete works on the selection.
    SelectListViewItem(List, List->topLevelItemCount() - 1);
    List->setFocus();
    return true;
}

// Removes the selected attachments after a question that depends on how many there are. Returns
// false, with nothing changed, when no line is selected or the user does not answer yes.
bool RemoveFaxAttachSel(QWidget* Owner, TArFaxAttach& Attach, QTreeWidget* List, TImageList& Icons,
                        TVLArrayString& Cache, int FixedIcons)
{
    // The positions are collected in ascending order and before anything is removed, so they all
    // refer to the array as it stands now.
    std::vector<int> selected;
    for (int i = 0; i < List->topLevelItemCount(); ++i) {
        if (List->topLevelItem(i)->isSelected())
            selected.push_back(i);
    }
    if (selected.empty())
        return false;
    if (AppMessageBox(orv::fax::RemoveFaxAttachQuestion(selected.size()), MsgBoxFlags::YesNo, Owner)
        != MsgBoxAnswer::IDYES)
        return false;
    orv::fax::RemoveFaxAttachAt(Attach, selected);
    // Removal shifts the positions of the attachments that follow, so the list is rebuilt from the
    // array instead of being patched line by line.
    listAttachments(Attach, List, Icons, Cache, FixedIcons);
    return true;
}

// --- TFrmDlInviaFax -----------------------------------------------------------------------------------

TFrmDlInviaFax::TFrmDlInviaFax(QWidget* AOwner) : TFrmGenericDialog(AOwner)
{
    setWindowTitle(QStringLiteral("Invia fax"));
    buildControls();
}

// The call is qualified because virtual dispatch no longer reaches a derived class at this point.
// The Destroyed flag makes it harmless when FormDestroy has already run.
TFrmDlInviaFax::~TFrmDlInviaFax()
{
    TFrmDlInviaFax::FormDestroy();
}

// Creates the three pages and the buttons, then lays them out, sets the tab order and connects the
// signals. The other methods use these pointers without testing them, so this has to run before
// any of them, which is why the constructor calls it.
void TFrmDlInviaFax::buildControls()
{
    using namespace orv::ui;
    tbpFax = new QTabWidget(this);
    tbpFax->setObjectName(QStringLiteral("tbpFax"));

    // Destinations.
    tabFaxDest = new QWidget(tbpFax);
    tabFaxDest->setObjectName(QStringLiteral("tabFaxDest"));
    edFaxCoverName = new QComboBox(tabFaxDest);
    edFaxCoverName->setObjectName(QStringLiteral("edFaxCoverName"));
    lbFaxCoverName = namedBuddyLabel(tabFaxDest, "lbFaxCoverName", QStringLiteral("&Copertina"), edFaxCoverName);
    edRapportoInvioFax = namedCheckBox(tabFaxDest, "edRapportoInvioFax", QStringLiteral("Rapporto in&vio fax"));
    edStampaFaxInviato = namedCheckBox(tabFaxDest, "edStampaFaxInviato", QStringLiteral("&Stampa fax inviato"));
    edFaxPrefissoCentr = new QComboBox(tabFaxDest);
    edFaxPrefissoCentr->setObjectName(QStringLiteral("edFaxPrefissoCentr"));
    lbFaxPrefissoCentr =
        namedBuddyLabel(tabFaxDest, "lbFaxPrefissoCentr", QStringLiteral("&Prefisso centralino"), edFaxPrefissoCentr);
    edFaxNumber = namedLineEdit(tabFaxDest, "edFaxNumber");
    lbFaxNumber = namedBuddyLabel(tabFaxDest, "lbFaxNumber", QStringLiteral("Numero di fa&x"), edFaxNumber);
    btAddFaxNumber = namedButton(tabFaxDest, "btAddFaxNumber", QStringLiteral("Aggi&ungi"));
    btRubricaSearch = new QToolButton(tabFaxDest);
    btRubricaSearch->setObjectName(QStringLiteral("btRubricaSearch"));
    btRubricaSearch->setText(QStringLiteral("Rubrica..."));
    btRubricaSearch->setToolTip(QStringLiteral("Cerca nella rubrica (Ctrl+R)"));
    ListBoxDestinatari = new QListWidget(tabFaxDest);
    ListBoxDestinatari->setObjectName(QStringLiteral("ListBoxDestinatari"));
    // Mouse moves must arrive even with no button held down: eventFilter uses them to take away
    // the hint once the pointer has moved off.
    ListBoxDestinatari->setMouseTracking(true);
    btRemoveFaxNumber = namedButton(tabFaxDest, "btRemoveFaxNumber", QStringLiteral("&Rimuovi"));
    edDestinatario = memo(tabFaxDest, "edDestinatario", 3);
    lbDestinatario = namedBuddyLabel(tabFaxDest, "lbDestinatario", QStringLiteral("D&estinatario"), edDestinatario);
    edAttenzioneDi = namedLineEdit(tabFaxDest, "edAttenzioneDi");
    lbAttenzioneDi =
        namedBuddyLabel(tabFaxDest, "lbAttenzioneDi", QStringLiteral("All'atten&zione di"), edAttenzioneDi);
    edOggetto = memo(tabFaxDest, "edOggetto", 2);
    lbOggetto = namedBuddyLabel(tabFaxDest, "lbOggetto", QStringLiteral("O&ggetto"), edOggetto);
    edNote = memo(tabFaxDest, "edNote", 3);
    lbNote = namedBuddyLabel(tabFaxDest, "lbNote", QStringLiteral("&Note"), edNote);
    edFirma = new QComboBox(tabFaxDest);
    edFirma->setObjectName(QStringLiteral("edFirma"));
    // The signature can be a listed user or free text. With NoInsert a typed text does not become
    // an item, so item positions keep matching Utenti.
    edFirma->setEditable(true);
    edFirma->setInsertPolicy(QComboBox::NoInsert);
    lbFirma = namedBuddyLabel(tabFaxDest, "lbFirma", QStringLiteral("Fir&ma"), edFirma);
    btAnteprimaFax = namedButton(tabFaxDest, "btAnteprimaFax", QStringLiteral("Anteprima"));

    auto* destGrid = new QGridLayout(tabFaxDest);
    destGrid->addWidget(lbFaxCoverName, 0, 0);
    destGrid->addWidget(edFaxCoverName, 0, 1, 1, 2);
    auto* flags = new QHBoxLayout;
    flags->addWidget(edRapportoInvioFax);
    flags->addWidget(edStampaFaxInviato);
    flags->addStretch();
    destGrid->addLayout(flags, 1, 0, 1, 3);
    destGrid->addWidget(lbFaxPrefissoCentr, 2, 0);
    destGrid->addWidget(edFaxPrefissoCentr, 2, 1, 1, 2);
    destGrid->addWidget(lbFaxNumber, 3, 0);
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(edFaxNumber, 1);
    numberRow->addWidget(btRubricaSearch);
    numberRow->addWidget(btAddFaxNumber);
    destGrid->addLayout(numberRow, 3, 1, 1, 2);
    destGrid->addWidget(ListBoxDestinatari, 4, 1);
    auto* removeCol = new QVBoxLayout;
    removeCol->addWidget(btRemoveFaxNumber);
    removeCol->addStretch();
    destGrid->addLayout(removeCol, 4, 2);
    destGrid->addWidget(lbDestinatario, 5, 0);
    destGrid->addWidget(edDestinatario, 5, 1, 1, 2);
    destGrid->addWidget(lbAttenzioneDi, 6, 0);
    destGrid->addWidget(edAttenzioneDi, 6, 1, 1, 2);
    destGrid->addWidget(lbOggetto, 7, 0);
    destGrid->addWidget(edOggetto, 7, 1, 1, 2);
    destGrid->addWidget(lbNote, 8, 0);
    destGrid->addWidget(edNote, 8, 1, 1, 2);
    destGrid->addWidget(lbFirma, 9, 0);
    destGrid->addWidget(edFirma, 9, 1, 1, 2);
    auto* previewRow = new QHBoxLayout;
    previewRow->addStretch();
    previewRow->addWidget(btAnteprimaFax);
    destGrid->addLayout(previewRow, 10, 0, 1, 3);
    destGrid->setColumnStretch(1, 1);
    tbpFax->addTab(tabFaxDest, QStringLiteral("&Destinatari"));

    // Attachments.
    tabFaxAttach = new QWidget(tbpFax);
    tabFaxAttach->setObjectName(QStringLiteral("tabFaxAttach"));
    lvFaxAttach = new QTreeWidget(tabFaxAttach);
    lvFaxAttach->setObjectName(QStringLiteral("lvFaxAttach"));
    lvFaxAttach->setHeaderHidden(true);
    lvFaxAttach->setRootIsDecorated(false);
    // Several lines can be marked at once, and RemoveFaxAttachSel then removes them together.
    lvFaxAttach->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFaxAttach->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    btAddFaxAttach = namedButton(tabFaxAttach, "btAddFaxAttach", QStringLiteral("A&llega"));
    btAddFaxAttach->setToolTip(QStringLiteral("Accoda documenti di vario tipo al fax corrente"));
    btRemoveFaxAttach = namedButton(tabFaxAttach, "btRemoveFaxAttach", QStringLiteral("Ri&muovi"));
    auto* attachLayout = new QHBoxLayout(tabFaxAttach);
    attachLayout->addWidget(lvFaxAttach, 1);
    auto* attachButtons = new QVBoxLayout;
    attachButtons->addWidget(btAddFaxAttach);
    attachButtons->addWidget(btRemoveFaxAttach);
    attachButtons->addStretch();
    attachLayout->addLayout(attachButtons);
    tbpFax->addTab(tabFaxAttach, QStringLiteral("Allega&ti"));

    // Send time.
    tabJobTTS = new QWidget(tbpFax);
    tabJobTTS->setObjectName(QStringLiteral("tabJobTTS"));
    // The order of the choices is part of the logic: the index is cast to TSendTimeKind, and
    // rgTipoJobTTSClick tests for 1 (date and time interval) and 2 (interval of hours). A choice
    // inserted in between would shift these meanings.
    rgTipoJobTTS = new TBXRadioGroup(QStringLiteral(" Invia "),
                                     {QStringLiteral("&subito"), QStringLiteral("&nell'intervallo"),
                                      QStringLiteral("nell'inter&vallo ore")},
                                     tabJobTTS);
    rgTipoJobTTS->setObjectName(QStringLiteral("rgTipoJobTTS"));
    edJobTTSDTDataIni = dateEdit(tabJobTTS, "edJobTTSDTDataIni");
    edJobTTSDTOraIni = timeEdit(tabJobTTS, "edJobTTSDTOraIni");
    lbJobTTSDTIni = namedBuddyLabel(tabJobTTS, "lbJobTTSDTIni", QStringLiteral("da&l"), edJobTTSDTDataIni);
    edJobTTSDTDataFin = dateEdit(tabJobTTS, "edJobTTSDTDataFin");
    edJobTTSDTOraFin = timeEdit(tabJobTTS, "edJobTTSDTOraFin");
    lbJobTTSDTFin = namedBuddyLabel(tabJobTTS, "lbJobTTSDTFin", QStringLiteral("al"), edJobTTSDTDataFin);
    edJobTTS1 = hourEdit(tabJobTTS, "edJobTTS1");
    lbJobTTS1 = namedBuddyLabel(tabJobTTS, "lbJobTTS1", QStringLiteral("dalle"), edJobTTS1);
    edJobTTS2 = hourEdit(tabJobTTS, "edJobTTS2");
    lbJobTTS2 = namedBuddyLabel(tabJobTTS, "lbJobTTS2", QStringLiteral("alle"), edJobTTS2);
    // Here too the index counts: it is cast to TSendTimeRange, and index 1 is the choice that
    // opens the two date fields below.
    rgJobTTSRange = new TBXRadioGroup(QString(),
                                      {QStringLiteral("tutti i gio&rni"), QStringLiteral("nell'int&ervallo date")},
                                      tabJobTTS);
    rgJobTTSRange->setObjectName(QStringLiteral("rgJobTTSRange"));
    edJobTTS3 = dateEdit(tabJobTTS, "edJobTTS3");
    lbJobTTS3 = namedBuddyLabel(tabJobTTS, "lbJobTTS3", QStringLiteral("dal"), edJobTTS3);
    edJobTTS4 = dateEdit(tabJobTTS, "edJobTTS4");
    lbJobTTS4 = namedBuddyLabel(tabJobTTS, "lbJobTTS4", QStringLiteral("al"), edJobTTS4);

    auto* timeGrid = new QGridLayout(tabJobTTS);
    timeGrid->addWidget(rgTipoJobTTS, 0, 0, 4, 1);
    timeGrid->addWidget(lbJobTTSDTIni, 0, 1);
    timeGrid->addWidget(edJobTTSDTDataIni, 0, 2);
    timeGrid->addWidget(edJobTTSDTOraIni, 0, 3);
    timeGrid->addWidget(lbJobTTSDTFin, 1, 1);
    timeGrid->addWidget(edJobTTSDTDataFin, 1, 2);
    timeGrid->addWidget(edJobTTSDTOraFin, 1, 3);
    timeGrid->addWidget(lbJobTTS1, 2, 1);
    timeGrid->addWidget(edJobTTS1, 2, 2);
    timeGrid->addWidget(lbJobTTS2, 3, 1);
    timeGrid->addWidget(edJobTTS2, 3, 2);
    timeGrid->addWidget(rgJobTTSRange, 4, 1, 2, 1);
    timeGrid->addWidget(lbJobTTS3, 4, 2);
    timeGrid->addWidget(edJobTTS3, 4, 3);
    timeGrid->addWidget(lbJobTTS4, 5, 2);
    timeGrid->addWidget(edJobTTS4, 5, 3);
    timeGrid->setRowStretch(7, 1);
    timeGrid->setColumnStretch(4, 1);
    tbpFax->addTab(tabJobTTS, QStringLiteral("&Ora di invio"));

    btConferma = namedButton(this, "btConferma", QStringLiteral("&Invia"));
    btConferma->setDefault(false);
    btAnnulla = namedButton(this, "btAnnulla", QStringLiteral("&Annulla"));
    // "Aggi&ungi" is the default button: Enter in the number field adds the number.
    btAddFaxNumber->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btConferma);
    buttons->addWidget(btAnnulla);
    auto* main = new QVBoxLayout(this);
    // On a small screen the pages scroll and Invia and Annulla stay in sight.
    main->addWidget(orv::ui::scrollingPart(tbpFax), 1);
    main->addLayout(buttons);

    actCercaInRubriche = new QAction(this);
    actCercaInRubriche->setObjectName(QStringLiteral("actCercaInRubriche"));
    actCercaInRubriche->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // With the widget context, and the action added to edFaxNumber only, Ctrl+R works just while
    // the number field has the focus.
    actCercaInRubriche->setShortcutContext(Qt::WidgetShortcut);
    edFaxNumber->addAction(actCercaInRubriche);

    tabOrder({edFaxCoverName, edRapportoInvioFax, edStampaFaxInviato, edFaxPrefissoCentr, edFaxNumber,
              btRubricaSearch, btAddFaxNumber, ListBoxDestinatari, btRemoveFaxNumber, edDestinatario, edAttenzioneDi,
              edOggetto, edNote, edFirma, btAnteprimaFax, lvFaxAttach, btAddFaxAttach, btRemoveFaxAttach,
              rgTipoJobTTS, edJobTTSDTDataIni, edJobTTSDTOraIni, edJobTTSDTDataFin, edJobTTSDTOraFin, edJobTTS1,
              edJobTTS2, rgJobTTSRange, edJobTTS3, edJobTTS4, btConferma, btAnnulla});

    connect(tbpFax, &QTabWidget::currentChanged, this, [this] { tbpFaxChange(); });
    // QComboBox emits activated only for a choice made by the user, so filling the box or setting
    // its index in InitControls does not run the handler. The clicked signals of the check boxes
    // below have the same property.
    connect(edFaxCoverName, &QComboBox::activated, this, [this] { edFaxCoverNameChange(); });
    connect(edRapportoInvioFax, &QCheckBox::clicked, this, [this] { edRapportoInvioFaxClick(); });
    connect(edStampaFaxInviato, &QCheckBox::clicked, this, [this] { edRapportoInvioFaxClick(); });
    connect(btAddFaxNumber, &QPushButton::clicked, this, [this] { btAddFaxNumberClick(); });
    connect(btRemoveFaxNumber, &QPushButton::clicked, this, [this] { btRemoveFaxNumberClick(); });
    connect(btRubricaSearch, &QToolButton::clicked, this, [this] { btRubricaSearchClick(); });
    connect(actCercaInRubriche, &QAction::triggered, this, [this] { actCercaInRubricheExecute(); });
    // Unlike the clicked signals, this one also fires when code changes the current row, so the
    // handler runs while SelectDest rebuilds the list and must cope with having no row.
    connect(ListBoxDestinatari, &QListWidget::currentRowChanged, this, [this] { ListBoxDestinatariClick(); });
    connect(btAnteprimaFax, &QPushButton::clicked, this, [this] { btAnteprimaFaxClick(); });
    connect(btAddFaxAttach, &QPushButton::clicked, this, [this] { btAddFaxAttachClick(); });
    connect(btRemoveFaxAttach, &QPushButton::clicked, this, [this] { btRemoveFaxAttachClick(); });
    for (int i = 0; i < rgTipoJobTTS->Count(); ++i)
        connect(rgTipoJobTTS->Button(i), &QRadioButton::clicked, this, [this] { rgTipoJobTTSClick(); });
    for (int i = 0; i < rgJobTTSRange->Count(); ++i)
        connect(rgJobTTSRange->Button(i), &QRadioButton::clicked, this, [this] { rgJobTTSRangeClick(); });
    // QDialog's accept and reject both end in done, so the buttons, the Esc key and the window's
    // close box share the checks made there.
    connect(btConferma, &QPushButton::clicked, this, [this] { accept(); });
    connect(btAnnulla, &QPushButton::clicked, this, [this] { reject(); });
    // Mouse events of a list reach its viewport and not the list itself, so the viewport is
    // watched for the hints. The dialog watches itself to learn of its first activation.
    for (QObject* watched : std::initializer_list<QObject*>{
             edDestinatario, edAttenzioneDi, edJobTTSDTDataIni, edJobTTSDTOraIni, lvFaxAttach,
             ListBoxDestinatari->viewport(), this})
        watched->installEventFilter(this);
    resize(620, 640);
}

// Brings the form to its empty state. It works on controls made by buildControls and reads nothing
// from the database; that is left to InitControls.
void TFrmDlInviaFax::FormCreate()
{
    // The returned value, the icon list and the cache go together into each icon lookup, so the
    // cache is emptied whenever the icon list is set up again.
    FixedIcons = InitFileIconList(FileIcons);
    IconCache.clear();
    Covers.clear();
    Utenti.clear();
    Destinatari.assign({}, orv::fax::TDestListStyle::NameNumber);
    ListBoxDestinatari->clear();
    PrefissoCentr.clear();
    ClearFaxAttach(MainDoc);
    FaxAttach.clear();
    lvFaxAttach->clear();
    // Without an address book to pick from, the search is offered nowhere.
    const bool picker = hasService(TService::RecipientPicker);
    btRubricaSearch->setEnabled(picker);
    actCercaInRubriche->setEnabled(picker);
    tbpFax->setCurrentWidget(tabFaxDest);
    edFaxNumber->setFocus();
}

// Cleans up once, however often it is called. The picked address book entries are released in each
// case; the stored documents go only when the fax was not confirmed and is not a resend, because
// otherwise they are still needed.
void TFrmDlInviaFax::FormDestroy()
{
    if (Destroyed)
        return;
    Destroyed = true;
    ClearElementi(RubricaResult.Elementi);
    if (Confirmed || Resending())
        return;
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn || !conn->isConnected())
        return;
    // This also runs from the destructor, where an exception that escaped would end the program,
    // so a failed deletion is only logged.
    try {
        DeleteUnusedFax(conn, MainDoc.IDFax, 0, FaxAttach);
    } catch (const std::exception& e) {
        // The dialog is going; the rows stay for the next clean-up and the reason is logged.
        WriteErrorLog(AnsiString("Impossibile eliminare i documenti del fax annullato.\n") + e.what());
    }
}

// Fills the choices and sets the starting values. Without a connection the dialog still opens: the
// boxes for cover texts and prefixes stay unfilled and the send time is proposed from the
// workstation's clock.
void TFrmDlInviaFax::InitControls()
{
    edFaxCoverName->clear();
    // Entry 0 means that no cover is chosen from the list, and on a resend with a cover it stands
    // for the original one. The covers follow, so entry n belongs to Covers[n - 1]; FillCoverParam
    // relies on this.
    edFaxCoverName->addItem(Resending() && IDCoverResend > 0 ? QStringLiteral("<copertina originale>")
                                                            : QStringLiteral("<nessuna>"));
    Prefissi.clear();
    DefaultPrefissoCentr.clear();
    ChoosePrefissoCentr = false;
    edFaxPrefissoCentr->clear();
    edFirma->clear();
    Utenti.clear();

    TDateTime reference = orv::dt::Now();
    TMySQLClient* conn = SharedMySQLClient();
    if (conn && conn->isConnected()) {
        ListCovers(conn, Covers);
        for (const TArCoversEle& cover : Covers)
            edFaxCoverName->addItem(fromWin1252(cover.Nome));
        // A user ID of -1 means that no user is logged in, and it is passed on in that form.
        int userID = -1;
        if (!orv::chars::trim(CurrUserID).empty())
            userID = UserIDFromText(CurrUserID);
        Utenti = orv::fax::LeggiUtentiFirma(conn, CurrUserIsAdmin || userID == AdministratorID, userID, CurrUserName);
        // Items are added in the order of Utenti, so the index in the box is the index in that
        // array when FillCoverParam looks up the signer.
        for (const orv::fax::TSignatureUser& user : Utenti)
            edFirma->addItem(fromWin1252(user.Nome));
        // Qt makes the first item added to an empty box the current one. Without this reset, the
        // first user would appear as the signature although nobody chose it.
        edFirma->setCurrentIndex(-1);
        LeggiFaxPrefissiCentr(conn, Prefissi);
        // The stored prefixes are trimmed here because FormCloseQuery compares the trimmed text of
        // the box with DefaultPrefissoCentr; a stray blank would make the default look like
        // another prefix.
        for (AnsiString& prefix : Prefissi)
            prefix = orv::chars::trim(prefix);
        if (!Prefissi.empty()) {
            for (const AnsiString& prefix : Prefissi)
                edFaxPrefissoCentr->addItem(fromWin1252(prefix));
            // The first prefix is the default. With exactly one there is nothing to choose, so
            // ChoosePrefissoCentr becomes true only from two upwards and the box stays disabled
            // otherwise.
            DefaultPrefissoCentr = Prefissi.front();
            edFaxPrefissoCentr->setCurrentIndex(0);
            ChoosePrefissoCentr = Prefissi.size() > 1;
        }
        // The server's clock replaces the local one where it can be asked, so the proposed times
        // do not depend on how the workstation is set.
        reference = ServerNow(conn);
    }

    // The proposal comes first and ShowSendWindow then works on the same values with the window
    // held so far, before anything reaches the controls.
    TSendTimeControls values = orv::fax::ProposedSendTime(reference);
    orv::fax::ShowSendWindow(Window, Resending(), values);
    SetSendTimeControls(values);
    // The click handlers follow clicks by the user, so the enabled state for the chosen kind is
    // brought up to date by a direct call.
    rgTipoJobTTSClick();
    PreviousStart = {values.DataIni, values.OraIni};
    // This must come after rgTipoJobTTSClick, which sets Modified; otherwise cancelling an
    // untouched dialog would ask for confirmation.
    Modified = false;

    lbFaxPrefissoCentr->setEnabled(ChoosePrefissoCentr);
    edFaxPrefissoCentr->setEnabled(ChoosePrefissoCentr);

    // Setting the index from code does not emit activated, so edFaxCoverNameChange does not run
    // and the cover fields are disabled by hand in the loop below.
    edFaxCoverName->setCurrentIndex(0);
    for (QWidget* w : std::initializer_list<QWidget*>{lbDestinatario, edDestinatario, lbAttenzioneDi, edAttenzioneDi,
                                                      lbOggetto, edOggetto, lbNote, edNote, lbFirma, edFirma})
        w->setEnabled(false);
    Destinatari.assign({}, orv::fax::TDestListStyle::NameNumber);
    ListBoxDestinatari->clear();
    if (tbpFax->currentWidget() == tabFaxDest)
        edFaxNumber->setFocus();
}

// Takes a snapshot of the send-time page in the server's units. An item index of -1, when no
// button is checked, counts as the first choice. The hours are passed as typed and are checked
// later by BuildSendWindow.
TSendTimeControls TFrmDlInviaFax::SendTimeControls() const
{
    TSendTimeControls c;
    c.Tipo = static_cast<TSendTimeKind>(std::max(0, rgTipoJobTTS->ItemIndex()));
    c.DataIni = dayNumber(edJobTTSDTDataIni->date());
    c.OraIni = msecsOf(edJobTTSDTOraIni->time());
    c.DataFin = dayNumber(edJobTTSDTDataFin->date());
    c.OraFin = msecsOf(edJobTTSDTOraFin->time());
    c.Dalle = toWin1252(edJobTTS1->text());
    c.Alle = toWin1252(edJobTTS2->text());
    c.Range = static_cast<TSendTimeRange>(std::max(0, rgJobTTSRange->ItemIndex()));
    c.RangeIni = dayNumber(edJobTTS3->date());
    c.RangeFin = dayNumber(edJobTTS4->date());
    return c;
}

// Counterpart of SendTimeControls, field by field. It does not adjust which fields are enabled;
// InitControls calls rgTipoJobTTSClick afterwards for that.
void TFrmDlInviaFax::SetSendTimeControls(const TSendTimeControls& c)
{
    rgTipoJobTTS->SetItemIndex(static_cast<int>(c.Tipo));
    edJobTTSDTDataIni->setDate(dateOfDay(c.DataIni));
    edJobTTSDTOraIni->setTime(timeOf(c.OraIni));
    edJobTTSDTDataFin->setDate(dateOfDay(c.DataFin));
    edJobTTSDTOraFin->setTime(timeOf(c.OraFin));
    edJobTTS1->setText(fromWin1252(c.Dalle));
    edJobTTS2->setText(fromWin1252(c.Alle));
    rgJobTTSRange->SetItemIndex(static_cast<int>(c.Range));
    edJobTTS3->setDate(dateOfDay(c.RangeIni));
    edJobTTS4->setDate(dateOfDay(c.RangeFin));
}

// Runs its body only on the first show or activation. Changes made to the form before it appears
// thus do not count as the user's, while later activations, such as coming back from another
// window, leave Modified alone.
void TFrmDlInviaFax::FormActivate()
{
    if (Activated)
        return;
    Activated = true;
    Modified = false;
}

void TFrmDlInviaFax::tbpFaxChange()
{
    if (tbpFax->currentWidget() == tabFaxDest)
        edFaxNumber->setFocus();
}

// The cover texts can be edited only with a cover picked from the list, so entry 0 disables them.
// Their content is kept and comes back into use when a cover is chosen again.
void TFrmDlInviaFax::edFaxCoverNameChange()
{
    const bool cover = edFaxCoverName->currentIndex() > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{lbDestinatario, edDestinatario, lbAttenzioneDi, edAttenzioneDi,
                                                      lbOggetto, edOggetto, lbNote, edNote, lbFirma, edFirma})
        w->setEnabled(cover);
    Modified = true;
}

void TFrmDlInviaFax::edRapportoInvioFaxClick()
{
    Modified = true;
}

// Index of the selected recipient, or -1. In Qt the current row may be left unselected, so both
// are tested; the comparison with Destinatari.count() keeps the index within the data even if the
// list on screen is out of step.
int TFrmDlInviaFax::SelectedDest() const
{
    const int row = ListBoxDestinatari->currentRow();
    return row >= 0 && row < Destinatari.count() && ListBoxDestinatari->item(row)->isSelected() ? row : -1;
}

// Redraws the list from Destinatari and selects the given row. An index outside the list, such as
// -1, is allowed and selects nothing.
void TFrmDlInviaFax::SelectDest(int index)
{
    ListBoxDestinatari->clear();
    for (const AnsiString& text : Destinatari.texts())
        ListBoxDestinatari->addItem(fromWin1252(text));
    if (index >= 0 && index < ListBoxDestinatari->count()) {
        ListBoxDestinatari->setCurrentRow(index);
        ListBoxDestinatari->item(index)->setSelected(true);
    }
    // The direct call also covers the case in which no row was made current, where the recipient
    // and attention fields have to be emptied.
    ListBoxDestinatariClick();
}

// Adds the typed number. A text that typedLine refuses, for instance against the limit of 255, is
// reported and stays in the field. It also stays when addTyped returns a negative index, and then
// the list is left as it was.
void TFrmDlInviaFax::btAddFaxNumberClick()
{
    AnsiString refusal;
    const auto typed = orv::ui::typedLine(edFaxNumber->text(), QStringLiteral("Numero di fax"), 255, refusal);
    if (!typed) {
        AppMessageBox(refusal, MsgBoxFlags::Error, this);
    } else {
        const int added = Destinatari.addTyped(*typed);
        if (added >= 0) {
            edFaxNumber->clear();
            SelectDest(added);
            Modified = true;
        }
    }
    // The focus returns to the number field whatever the outcome, ready for the next number or for
    // a correction.
    edFaxNumber->setFocus();
}

void TFrmDlInviaFax::btRemoveFaxNumberClick()
{
    const int selected = SelectedDest();
    if (selected >= 0) {
        // remove returns the index to select next, so the user can remove several recipients in a
        // row without picking each one.
        SelectDest(Destinatari.remove(selected));
        if (Destinatari.count() == 0) {
            edDestinatario->clear();
            edAttenzioneDi->clear();
        }
        Modified = true;
    }
    ListBoxDestinatari->setFocus();
}

// Merges the recipients picked in the address book into the list. RubricaResult is a member, so a
// second search hands the picker the same result list; its entries are released in FormDestroy.
void TFrmDlInviaFax::btRubricaSearchClick()
{
    IRecipientPicker* picker = appServices().RecipientPicker;
    if (!picker)
        return;
    TRecipientPickerRequest request;
    request.Modo = 2;
    request.Lists[0] = &RubricaResult;
    request.ActiveTab = TResultListTab::ReplyTo;
    // Only the first of the four tabs is shown, and it is the one whose list is supplied in
    // Lists[0].
    request.TabsShown = {true, false, false, false};
    if (!picker->PickRecipients(request, this))
        return;
    const HourglassCursor hourglass;
    SelectDest(Destinatari.mergePicked(RubricaResult.Elementi));
    Modified = true;
}

void TFrmDlInviaFax::actCercaInRubricheExecute()
{
    // The shortcut obeys the same conditions as the button, so hiding or disabling btRubricaSearch
    // also turns off Ctrl+R.
    if (edFaxNumber->hasFocus() && btRubricaSearch->isVisibleTo(this) && btRubricaSearch->isEnabled())
        btRubricaSearchClick();
}

// Shows the texts of the selected recipient, or empties both fields when none is selected. It only
// displays data, so it leaves Modified alone.
void TFrmDlInviaFax::ListBoxDestinatariClick()
{
    const int selected = SelectedDest();
    if (selected < 0) {
        edDestinatario->clear();
        edAttenzioneDi->clear();
        return;
    }
    const TArFaxDestEle& dest = Destinatari.dests()[static_cast<std::size_t>(selected)];
    edDestinatario->setPlainText(fromWin1252(dest.Recipient));
    edAttenzioneDi->setText(fromWin1252(dest.Attention));
}

// Stores the memo's text in the selected recipient. It runs on leaving the field and again on
// confirming; with no selection the index handed over is -1.
void TFrmDlInviaFax::edDestinatarioExit()
{
    // A text the code page cannot hold is refused when the dialog is confirmed.
    if (orv::text::fitsWin1252(edDestinatario->toPlainText()))
        Destinatari.setRecipient(SelectedDest(), toWin1252(memoText(edDestinatario)));
}

// Same rule as for the recipient's text: what does not fit Windows-1252 is not stored, and
// ReadCoverTexts reports it on confirming.
void TFrmDlInviaFax::edAttenzioneDiExit()
{
    if (orv::text::fitsWin1252(edAttenzioneDi->text()))
        Destinatari.setAttention(SelectedDest(), toWin1252(edAttenzioneDi->text()));
}

void TFrmDlInviaFax::showDestHint(bool rightButton, QPoint globalPos)
{
    const auto hint = orv::fax::DestListHint(rightButton, Destinatari, SelectedDest());
    if (!hint)
        return;
    // The position is remembered because eventFilter measures later mouse moves against it to
    // decide when the hint goes.
    HintAt = globalPos;
    HintShown = true;
    QToolTip::showText(globalPos, fromWin1252(*hint), ListBoxDestinatari);
}

void TFrmDlInviaFax::btAddFaxAttachClick()
{
    if (AddFaxAttachDlg(this, FaxAttach, lvFaxAttach, FileIcons, IconCache, FixedIcons))
        Modified = true;
}

void TFrmDlInviaFax::btRemoveFaxAttachClick()
{
    if (RemoveFaxAttachSel(this, FaxAttach, lvFaxAttach, FileIcons, IconCache, FixedIcons))
        Modified = true;
}

// Needed after FaxAttach has been filled other than through the two attachment buttons, which keep
// the list in step themselves.
void TFrmDlInviaFax::ListFaxAttach()
{
    listAttachments(FaxAttach, lvFaxAttach, FileIcons, IconCache, FixedIcons);
}

// Enables the fields of the chosen kind: index 1 opens the start and end with date and time, index
// 2 the hours and the range choice, and index 0 none of them.
void TFrmDlInviaFax::rgTipoJobTTSClick()
{
    const int kind = rgTipoJobTTS->ItemIndex();
    for (QWidget* w : std::initializer_list<QWidget*>{lbJobTTSDTIni, edJobTTSDTDataIni, edJobTTSDTOraIni,
                                                      lbJobTTSDTFin, edJobTTSDTDataFin, edJobTTSDTOraFin})
        w->setEnabled(kind == 1);
    for (QWidget* w : std::initializer_list<QWidget*>{lbJobTTS1, edJobTTS1, lbJobTTS2, edJobTTS2, rgJobTTSRange})
        w->setEnabled(kind == 2);
    // The date range depends on both radio groups, so its fields are worked out again whenever the
    // kind changes.
    rgJobTTSRangeClick();
    Modified = true;
}

void TFrmDlInviaFax::rgJobTTSRangeClick()
{
    // Both conditions count. With the range on index 1 but the kind on 1, the two dates stay
    // disabled, because the range only has a meaning for an interval of hours.
    const bool range = rgTipoJobTTS->ItemIndex() == 2 && rgJobTTSRange->ItemIndex() == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{lbJobTTS3, edJobTTS3, lbJobTTS4, edJobTTS4})
        w->setEnabled(range);
}

// When the start is left, EndFollowsStart adjusts the end using the start as it was before the
// edit. Only the end is written back to the controls, and the new start is remembered for the next
// edit.
void TFrmDlInviaFax::edJobTTSDTDataIniExit()
{
    TSendTimeControls c = SendTimeControls();
    orv::fax::EndFollowsStart(PreviousStart, c);
    edJobTTSDTDataFin->setDate(dateOfDay(c.DataFin));
    edJobTTSDTOraFin->setTime(timeOf(c.OraFin));
    PreviousStart = {c.DataIni, c.OraIni};
}

// Date and time form one start moment, so leaving either field does the same work.
void TFrmDlInviaFax::edJobTTSDTOraIniExit()
{
    edJobTTSDTDataIniExit();
}

// Reports why the dialog cannot be confirmed and leads the user to the field concerned. It returns
// false in each case, so that a check can end with a single return statement.
bool TFrmDlInviaFax::Refuse(const AnsiString& text, QWidget* tab, QWidget* field)
{
    // The page is switched before the field gets the focus, since a widget on a hidden page cannot
    // take it. Switching to the recipients page also puts the focus on the number field, which the
    // later setFocus overrides.
    if (tab)
        tbpFax->setCurrentWidget(tab);
    AppMessageBox(text, MsgBoxFlags::Error, this);
    if (field)
        field->setFocus();
    return false;
}

// Checks the five cover fields in order and stops at the first one refused, so outputs before it
// may already be set. Recipient and attention are only checked here, since their values are kept
// per recipient in Destinatari. The check does not depend on a cover being chosen.
bool TFrmDlInviaFax::ReadCoverTexts(AnsiString& oggetto, AnsiString& note, AnsiString& firma)
{
    AnsiString refusal;
    struct Field {
        QWidget* widget;
        QString text;
        const char16_t* name;
        AnsiString* out;
    };
    AnsiString recipient;
    AnsiString attention;
    const Field fields[] = {
        {edDestinatario, edDestinatario->toPlainText(), u"Destinatario", &recipient},
        {edAttenzioneDi, edAttenzioneDi->text(), u"All'attenzione di", &attention},
        {edOggetto, edOggetto->toPlainText(), u"Oggetto", &oggetto},
        {edNote, edNote->toPlainText(), u"Note", &note},
        {edFirma, edFirma->currentText(), u"Firma", &firma},
    };
    for (const Field& f : fields) {
        const auto value = orv::ui::typedText(f.text, QString::fromUtf16(f.name), maxCoverText, refusal);
        if (!value)
            return Refuse(refusal, tabFaxDest, f.widget);
        *f.out = *value;
    }
    return true;
}

// Decides whether the dialog may close. Cancelling asks only if something was modified. Confirming
// checks recipients, cover texts, prefix and send time in that order, and the first refusal keeps
// the dialog open.
bool TFrmDlInviaFax::FormCloseQuery(bool confirmed)
{
    if (!confirmed) {
        return !Modified
               || AppMessageBox("Annullare l'operazione?", MsgBoxFlags::YesNo, this) == MsgBoxAnswer::IDYES;
    }
    // Confirming need not move the focus, so it is moved here: a start date or time being edited
    // is left and its exit handler adjusts the end before the values are read below.
    btConferma->setFocus();
    edDestinatarioExit();
    edAttenzioneDiExit();
    // With the recipients page removed or hidden, the user could not correct anything on it, so
    // the number and the cover texts are not required then.
    if (tbpFax->indexOf(tabFaxDest) >= 0 && tbpFax->isTabVisible(tbpFax->indexOf(tabFaxDest))) {
        tbpFax->setCurrentWidget(tabFaxDest);
        if (Destinatari.count() == 0)
            return Refuse("Il numero di fax è necessario.", tabFaxDest, edFaxNumber);
        AnsiString oggetto;
        AnsiString note;
        AnsiString firma;
        if (!ReadCoverTexts(oggetto, note, firma))
            return false;
    }
    const TSendTimeControls c = SendTimeControls();
    // Refuses when a prefix other than the default cannot go with the chosen kind of sending. The
    // text is trimmed as the default was in InitControls, so the two compare equal when they are
    // the same prefix.
    if (const auto refusal = orv::fax::DeferredPrefixRefusal(
            ChoosePrefissoCentr, c.Tipo, orv::chars::trim(toWin1252(edFaxPrefissoCentr->currentText())),
            DefaultPrefissoCentr))
        return Refuse(*refusal, tabJobTTS, rgTipoJobTTS);
    const orv::fax::TSendTimeCheck check = orv::fax::BuildSendWindow(c);
    if (!check.ok) {
        QWidget* field = rgTipoJobTTS;
        // Leads from the failed check to its control. Any field not named here falls back to the
        // group with the kind of sending.
        switch (check.field) {
        case orv::fax::TSendTimeField::OraFin: field = edJobTTSDTOraFin; break;
        case orv::fax::TSendTimeField::Dalle: field = edJobTTS1; break;
        case orv::fax::TSendTimeField::Alle: field = edJobTTS2; break;
        case orv::fax::TSendTimeField::RangeFin: field = edJobTTS4; break;
        default: break;
        }
        return Refuse(check.message, tabJobTTS, field);
    }
    // Set only after each check has passed, so a refused attempt leaves the earlier window
    // untouched.
    Window = check.window;
    return true;
}

// Fills the shared CoverParam from the form and returns the ID of the chosen cover, or -1 without
// one. CoverParam is reset first, so nothing is left over from an earlier preview. The recipient's
// fields are not set here; btAnteprimaFaxClick adds them.
int TFrmDlInviaFax::FillCoverParam()
{
    orv::fax::CoverParam = {};
    int cover = -1;
    const int index = edFaxCoverName->currentIndex();
    if (index > 0 && static_cast<std::size_t>(index) <= Covers.size()) {
        // Entry 0 is not a cover, hence the shift by one: the third cover has index 3 in the box
        // and is Covers[2].
        cover = Covers[static_cast<std::size_t>(index - 1)].ID;
        orv::fax::CoverParam.Oggetto =
            orv::chars::trim(orv::text::fitsWin1252(edOggetto->toPlainText()) ? toWin1252(memoText(edOggetto))
                                                                              : AnsiString());
        orv::fax::CoverParam.Note =
            orv::text::fitsWin1252(edNote->toPlainText()) ? toWin1252(memoText(edNote)) : AnsiString();
    }
    TMySQLClient* conn = SharedMySQLClient();
    const int signature = edFirma->currentIndex();
    // In an editable box the index stays where it was while the user types over the text.
    // Comparing the text with the item tells a chosen user from a signature typed by hand.
    const bool signatureChosen = signature >= 0 && static_cast<std::size_t>(signature) < Utenti.size()
                                 && edFirma->currentText() == edFirma->itemText(signature);
    if (conn && conn->isConnected()) {
        // With a listed signer the cover fields are read for that user; otherwise they are read
        // for the user logged in, if there is one, with the flag set to false.
        if (signatureChosen) {
            const HourglassCursor hourglass;
            orv::fax::LeggiCampiCopertina(conn, Utenti[static_cast<std::size_t>(signature)].ID, true,
                                          orv::fax::CoverParam);
        } else if (!orv::chars::trim(CurrUserID).empty()) {
            orv::fax::LeggiCampiCopertina(conn, UserIDFromText(CurrUserID), false, orv::fax::CoverParam);
        }
    }
    // What stands in the signature box is used only where the steps above left the signature text
    // empty, and only if Windows-1252 can hold it.
    if (orv::fax::CoverParam.FirmaTesto.empty() && orv::text::fitsWin1252(edFirma->currentText()))
        orv::fax::CoverParam.FirmaTesto = toWin1252(edFirma->currentText());
    return cover;
}

// Previews the fax for one recipient. Without a cover the recipient and sender fields are skipped,
// but the preview still opens with the main document and the attachments.
void TFrmDlInviaFax::btAnteprimaFaxClick()
{
    const int cover = FillCoverParam();
    if (cover >= 0) {
        // With no selection the last recipient is taken. An empty list gives 0 - 1 = -1, and then
        // the texts standing in the two fields are used, with no fax number.
        const int selected = SelectedDest() >= 0 ? SelectedDest() : Destinatari.count() - 1;
        if (selected >= 0) {
            const TArFaxDestEle& dest = Destinatari.dests()[static_cast<std::size_t>(selected)];
            orv::fax::CoverParam.FaxDestinatario = dest.Number;
            orv::fax::CoverParam.Destinatario = dest.Recipient;
            orv::fax::CoverParam.AttenzioneDi = dest.Attention;
        } else {
            orv::fax::CoverParam.FaxDestinatario.clear();
            if (orv::text::fitsWin1252(edDestinatario->toPlainText()))
                orv::fax::CoverParam.Destinatario = toWin1252(memoText(edDestinatario));
            if (orv::text::fitsWin1252(edAttenzioneDi->text()))
                orv::fax::CoverParam.AttenzioneDi = toWin1252(edAttenzioneDi->text());
        }
        orv::fax::CoverParam.Organizzazione = LineOrganization;
        orv::fax::CoverParam.FaxMittente = LineAddress;
    }
    orv::fax::AnteprimaFax(cover, MainDoc, IDCoverResend, this, FaxAttach);
    edFaxNumber->setFocus();
}

// Returning without calling the base class keeps the dialog open. Confirmed is set only once the
// close is certain, because FormDestroy reads it to decide whether the documents are deleted.
void TFrmDlInviaFax::done(int result)
{
    const bool confirmed = result == QDialog::Accepted;
    if (!FormCloseQuery(confirmed))
        return;
    Confirmed = confirmed;
    // The tooltip is a window of its own and could otherwise outlast the dialog for a moment.
    QToolTip::hideText();
    TFrmGenericDialog::done(result);
}

// Gathers the events that have no signal of their own: first activation, leaving a field, Delete
// in the attachment list and the hints over the recipients. Only a Delete that is acted upon is
// swallowed; the rest goes on to the base class, so the widgets still handle their own focus and
// mouse events.
bool TFrmDlInviaFax::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == this && (type == QEvent::WindowActivate || type == QEvent::Show)) {
        FormActivate();
    } else if (type == QEvent::FocusOut) {
        if (watched == edDestinatario)
            edDestinatarioExit();
        else if (watched == edAttenzioneDi)
            edAttenzioneDiExit();
        else if (watched == edJobTTSDTDataIni)
            edJobTTSDTDataIniExit();
        else if (watched == edJobTTSDTOraIni)
            edJobTTSDTOraIniExit();
    } else if (watched == lvFaxAttach && type == QEvent::KeyPress) {
        // Delete follows the state of the remove button: while that is hidden or disabled, the key
        // goes on to the list as usual.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && btRemoveFaxAttach->isVisibleTo(this)
            && btRemoveFaxAttach->isEnabled()) {
            btRemoveFaxAttachClick();
            return true;
        }
    } else if (watched == ListBoxDestinatari->viewport()) {
        if (type == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton || mouse->button() == Qt::LeftButton)
                showDestHint(mouse->button() == Qt::RightButton, mouse->globalPosition().toPoint());
        } else if (type == QEvent::MouseMove && HintShown) {
            // Both positions are in global coordinates, so they can be compared directly.
            // HintShown is cleared with the hint, which spares the test on further moves until
            // another hint is shown.
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            if (orv::fax::DestListHintGone(HintAt.x(), HintAt.y(), at.x(), at.y())) {
                QToolTip::hideText();
                HintShown = false;
            }
        }
    }
    return TFrmGenericDialog::eventFilter(watched, event);
}
