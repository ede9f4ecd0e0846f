/*
 * Runs the dialog that ties an e-mail message to a document record of a Lumaq archive, changes
 * that record's data or asks for the link to be removed, and offers these operations to the
 * program as one service object. EditDocDialog builds the dialog, whose constructor ends in
 * FormCreate; that loads the archives, the linked record and the preferences, then calls
 * edDBPathClick to fill the fields for the selected archive. Paths, DocFolders and IDDBs are
 * parallel lists indexed by the archive combo. OrigRec keeps the record as loaded, while NewRec
 * collects the case during editing and the other fields in FormCloseQuery. The caller reads the
 * results after the dialog has closed.
 */
#include "FormDlLumaqEditDoc.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "ICaseFileLink.h"
#include "CaseText.h"
#include "ChooseFolder.h"
#include "DocLinkID.h"
#include "FormDlLumaqCercaPratica.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "SharedHelpers.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;
using orv::chars::sameText1252;
using orv::chars::trim;
using orv::text::fromWin1252;
using orv::text::toWin1252;

namespace {

constexpr const char* noOne = "<nessuno>";
// This text and the next one are not just hints: when the user leaves them in place,
// FormCloseQuery copies them literally into NewRec.DCMDESCR and NewRec.DCMNOME, so their spelling
// is part of what the caller receives.
constexpr const char* asSubject = "<come da oggetto>";
constexpr const char* computedName = "<calcolato automaticamente>";
constexpr const char* chooseArchiveFirst = "Prima scegliere una cartella archivi di Lumaq";
// Positions in m_tables. They must follow the order in which FormCreate lists the tables, or a
// combo would show and store the codes of another table.
enum : std::size_t { tabStudi, tabOperator, tabMotivage };

// Gives the position of the first match, or -1. Callers use the result as an index into the
// parallel archive lists, so they must test for -1 first.
int indexOfText(const TStringList& list, const AnsiString& text)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (sameText1252(list[i], text))
            return static_cast<int>(i);
    return -1;
}

// The combo item of `code` among a table's codes (item 0 is "<nessuno>"), 0 when not there.
int itemOfCode(const TTabLQ& tab, const AnsiString& code)
{
    // The comparison is exact, so the code must be spelled as the table holds it, spaces included.
    // With Codes {"A", "B"}, "B" is found at 1 and gives item 2, since "<nessuno>" takes item 0.
    for (std::size_t i = 0; i < tab.Codes.size(); ++i)
        if (tab.Codes[i] == code)
            return static_cast<int>(i) + 1;
    return 0;
}

// The reverse of itemOfCode. With two codes, item 2 gives Codes[1]; item 0 ("<nessuno>"), -1 (no
// selection) and 3 give an empty code, which is how "no choice" reaches the record.
AnsiString codeOfItem(const TTabLQ& tab, int item)
{
    if (item < 1 || static_cast<std::size_t>(item) > tab.Codes.size())
        return {};
    return tab.Codes[static_cast<std::size_t>(item) - 1];
}

AnsiString nameWithoutExtension(const AnsiString& name)
{
    // Only the length of the extension is used, cut from the end of the trimmed name. If the
    // extension of "lettera.eml" is ".eml", 11 - 4 = 7 characters stay: "lettera". An empty
    // extension leaves the trimmed name whole.
    const AnsiString ext = DocFileExtension(name);
    const AnsiString trimmed = trim(name);
    return trimmed.substr(0, trimmed.size() - ext.size());
}

QComboBox* namedCombo(QWidget* parent, const char* name, bool editable = false)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(editable);
    // The width follows a minimum of 12 characters and not the longest item, so a long archive
    // path or description does not stretch the window.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
    return combo;
}

QToolButton* speedButton(QWidget* parent, const char* name, const QString& hint)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QStringLiteral("..."));
    button->setToolTip(hint);
    // The button shows nothing but dots, so the hint also serves as the name that assistive tools
    // read out.
    button->setAccessibleName(hint);
    return button;
}

void fillCodes(QComboBox* combo, const TTabLQ& tab)
{
    // Clearing and refilling moves the current index. Without the blocker the combo of the
    // responsible person would run edDCMRespChange in the middle of the refill and overwrite the
    // code field.
    const QSignalBlocker block(combo);
    combo->clear();
    // This extra first item is the reason for the offset of one in itemOfCode and codeOfItem.
    // Descrs must run parallel to Codes, because an item is turned back into a code by position
    // alone.
    combo->addItem(QString::fromLatin1(noOne));
    for (const AnsiString& descr : tab.Descrs)
        combo->addItem(fromWin1252(descr));
}

} // namespace

// The child widgets get this dialog or the origin box as parent, so Qt deletes them with it. The
// signals are connected before FormCreate runs, so index changes made there by code can already
// reach the handlers, unless a QSignalBlocker stops them. FormCreate may show message boxes, so
// construction can wait for the user.
TFrmDlLumaqEditDoc::TFrmDlLumaqEditDoc(const AnsiString& LumaqIDDB, const AnsiString& LumaqIDPra,
                                       const AnsiString& LumaqIDLQ, const AnsiString& MsgDate, bool Sent,
                                       QWidget* Owner)
    : TFrmGenericDialog(Owner), m_iddb(LumaqIDDB), m_idpra(LumaqIDPra), m_idlq(LumaqIDLQ), m_msgDate(MsgDate),
      m_sent(Sent)
{
    setObjectName(QStringLiteral("FrmDlLumaqEditDoc"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint);

    // Created in the order of the window, so that Tab follows it.
    edDBPath = namedCombo(this, "edDBPath");
    edDBPathIniSave = orv::ui::namedCheckBox(this, "edDBPathIniSave", QStringLiteral("riproponi la cartella &archivi"));
    edDCMOrigine = new QGroupBox(QStringLiteral("Origine"), this);
    edDCMOrigine->setObjectName(QStringLiteral("edDCMOrigine"));
    rbInviato = new QRadioButton(QStringLiteral("&inviato"), edDCMOrigine);
    rbInviato->setObjectName(QStringLiteral("rbInviato"));
    rbRicevuto = new QRadioButton(QStringLiteral("ric&evuto"), edDCMOrigine);
    rbRicevuto->setObjectName(QStringLiteral("rbRicevuto"));
    auto* origins = new QHBoxLayout(edDCMOrigine);
    origins->addWidget(rbInviato);
    origins->addWidget(rbRicevuto);
    origins->addStretch();
    edDCMStudio = namedCombo(this, "edDCMStudio");
    edStudioIniSave = orv::ui::namedCheckBox(this, "edStudioIniSave", QStringLiteral("riproponi lo &studio"));
    edDCMRespCod = orv::ui::namedLineEdit(this, "edDCMRespCod", 3);
    edDCMResp = namedCombo(this, "edDCMResp");
    edRespIniSave = orv::ui::namedCheckBox(this, "edRespIniSave", QStringLiteral("riproponi il responsa&bile"));
    edDCMMot = namedCombo(this, "edDCMMot");
    edMotIniSave = orv::ui::namedCheckBox(this, "edMotIniSave", QStringLiteral("riproponi il &tipo"));
    edDCMIDPra = orv::ui::namedLineEdit(this, "edDCMIDPra", 32767);
    edDCMIDPra->setReadOnly(true);
    btCercaPratica = speedButton(this, "btCercaPratica", QStringLiteral("Cerca pratica"));
    edFolderIniSaveTipo = namedCombo(this, "edFolderIniSaveTipo");
    edFolderIniSaveTipo->addItems({QStringLiteral("riproponi sempre la cartella predefinita"),
                                   QStringLiteral("non proporre nessuna cartella"),
                                   QStringLiteral("riproponi sempre l'ultima cartella usata")});
    edFolderIniSaveTipo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    edDCMFolder = orv::ui::namedLineEdit(this, "edDCMFolder", 100);
    edDCMFolder->setReadOnly(true);
    btDCMFolder = speedButton(this, "btDCMFolder", QStringLiteral("Sfoglia"));
    edDCMDescr = namedCombo(this, "edDCMDescr", true);
    edDCMDescr->lineEdit()->setMaxLength(120);
    edDCMNome = namedCombo(this, "edDCMNome", true);
    edDCMNome->lineEdit()->setMaxLength(110);
    edDCMNome->setEnabled(false);
    btSvuota = orv::ui::namedButton(this, "btSvuota", QStringLiteral("&Rimuovi collegamento"));
    btConferma = orv::ui::namedButton(this, "btConferma", QStringLiteral("&Collega"));
    btConferma->setDefault(true);
    btAnnulla = orv::ui::namedButton(this, "btAnnulla", QStringLiteral("&Non collegare"));
    // Lumaq's logo: a plain placeholder with the product's name.
    ImageLQ = new QLabel(QStringLiteral("Lumaq"), this);
    ImageLQ->setObjectName(QStringLiteral("ImageLQ"));
    ImageLQ->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    const auto label = [this](const char* caption, QWidget* buddy) {
        return orv::ui::buddyLabel(this, QString::fromUtf8(caption), buddy);
    };
    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(label("Cartella archivi di Lumaq", edDBPath), row, 0);
    grid->addWidget(edDBPath, row, 1, 1, 2);
    grid->addWidget(edDBPathIniSave, row++, 3);
    grid->addWidget(edDCMOrigine, row++, 1, 1, 2);
    grid->addWidget(label("Studio", edDCMStudio), row, 0);
    grid->addWidget(edDCMStudio, row, 1, 1, 2);
    grid->addWidget(edStudioIniSave, row++, 3);
    grid->addWidget(label("Responsabile", edDCMRespCod), row, 0);
    grid->addWidget(edDCMRespCod, row, 1);
    grid->addWidget(edDCMResp, row, 2);
    grid->addWidget(edRespIniSave, row++, 3);
    grid->addWidget(label("Tipo", edDCMMot), row, 0);
    grid->addWidget(edDCMMot, row, 1, 1, 2);
    grid->addWidget(edMotIniSave, row++, 3);
    auto* caseRow = new QHBoxLayout;
    caseRow->addWidget(edDCMIDPra, 1);
    caseRow->addWidget(btCercaPratica);
    grid->addWidget(label("Pratica", edDCMIDPra), row, 0);
    grid->addLayout(caseRow, row++, 1, 1, 3);
    grid->addWidget(edFolderIniSaveTipo, row++, 1, 1, 3);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(edDCMFolder, 1);
    folderRow->addWidget(btDCMFolder);
    grid->addWidget(label("Cartella", edDCMFolder), row, 0);
    grid->addLayout(folderRow, row++, 1, 1, 3);
    grid->addWidget(label("Descrizione", edDCMDescr), row, 0);
    grid->addWidget(edDCMDescr, row++, 1, 1, 3);
    grid->addWidget(label("Nome", edDCMNome), row, 0);
    grid->addWidget(edDCMNome, row++, 1, 1, 3);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);
    edDCMRespCod->setMinimumWidth(edDCMRespCod->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")) + 12);

    auto* body = new QHBoxLayout;
    body->addWidget(ImageLQ);
    body->addLayout(grid, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(orv::ui::buttonRow({btSvuota}, {btConferma, btAnnulla}));
    resize(595, 376);

    // The search dialog lives only for this call, so its selection is copied out before it is
    // destroyed. The result code decides whether the two texts count; btCercaPraticaClick ignores
    // them unless the result is Accepted.
    RunCaseSearch = [this](const AnsiString& archivePath, const AnsiString& current, AnsiString& praid,
                           AnsiString& text) {
        TFrmDlLumaqCercaPratica dialog(archivePath, current, this);
        const int result = dialog.exec();
        praid = dialog.SelectedPRAID;
        text = dialog.SelectedText;
        return result;
    };
    RunChooseFolder = [this](const QString& root, QString& folder) { return ChooseFolder(this, root, folder); };

    // The activated signal comes only from a choice by the user. Selecting an archive with
    // setCurrentIndex therefore loads nothing, and code that does so must call edDBPathClick
    // itself.
    connect(edDBPath, &QComboBox::activated, this, orv::ui::guarded([this] { edDBPathClick(); }));
    connect(edDCMRespCod, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The code field holds capitals only.
        if (text != text.toUpper()) {
            // setText moves the cursor to the end, so its place is kept and restored; otherwise
            // typing in the middle of a code would continue at its end. textEdited does not fire
            // for setText, so this handler does not call itself.
            const int at = edDCMRespCod->cursorPosition();
            edDCMRespCod->setText(text.toUpper());
            edDCMRespCod->setCursorPosition(at);
        }
        edDCMRespCodChange();
    });
    // Unlike activated, currentIndexChanged also fires when code changes the index. This is why
    // the methods below block the combo's signals before they set it.
    connect(edDCMResp, &QComboBox::currentIndexChanged, this, [this] { edDCMRespChange(); });
    // clicked does not fire for setChecked, so an origin set while an archive is being loaded
    // leaves the folder field alone.
    connect(rbInviato, &QRadioButton::clicked, this, [this] { edDCMOrigineClick(); });
    connect(rbRicevuto, &QRadioButton::clicked, this, [this] { edDCMOrigineClick(); });
    connect(edFolderIniSaveTipo, &QComboBox::currentIndexChanged, this, [this] { edFolderIniSaveTipoChange(); });
    connect(btDCMFolder, &QToolButton::clicked, this, orv::ui::guarded([this] { btDCMFolderClick(); }));
    connect(btCercaPratica, &QToolButton::clicked, this, orv::ui::guarded([this] { btCercaPraticaClick(); }));
    connect(btConferma, &QPushButton::clicked, this, [this] { closeWith(QDialog::Accepted); });
    connect(btSvuota, &QPushButton::clicked, this, [this] { closeWith(RemoveLink); });
    // Cancelling goes straight to reject, past closeWith and FormCloseQuery: nothing is checked,
    // asked or saved to the preferences.
    connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

// The way out for linking, saving and removing. The dialog closes only if FormCloseQuery agrees;
// an exception is shown here and leaves the dialog open, because it must not travel on from a slot
// into Qt's event loop.
void TFrmDlLumaqEditDoc::closeWith(int result)
{
    try {
        if (FormCloseQuery(result))
            done(result);
    } catch (const std::exception& e) {
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
    }
}

int TFrmDlLumaqEditDoc::selectedArchive() const
{
    // The combo items are added in the order of Paths, so the index serves Paths, DocFolders and
    // IDDBs alike. No selection gives -1, and callers must stop there before they index a list.
    const int i = edDBPath->currentIndex();
    return i >= 0 && static_cast<std::size_t>(i) < Paths.size() ? i : -1;
}

void TFrmDlLumaqEditDoc::FormCreate()
{
    setWindowTitle(QStringLiteral("Collega a Lumaq"));
    edDCMDescr->addItem(QString::fromLatin1(asSubject));
    edDCMNome->addItem(QString::fromLatin1(computedName));
    // Only the table names and prefixes are set here; the codes and descriptions come from
    // LoadArchivioTabs once an archive is selected. The order must match tabStudi, tabOperator and
    // tabMotivage.
    m_tables = {TTabLQ{"STUDI", "STD", {}, {}}, TTabLQ{"OPERATOR", "OPR", {}, {}}, TTabLQ{"MOTIVAGE", "MTA", {}, {}}};
    btConferma->setEnabled(false);
    btSvuota->setEnabled(false);

    RefreshArchiviList();
    TStringList rejIddbs, rejReasons;
    GetArchiviList(Paths, DocFolders, IDDBs, rejIddbs, rejReasons);
    for (const AnsiString& reason : rejReasons)
        if (!reason.empty())
            AppMessageBox(reason, MsgBoxFlags::Error, this);
    for (const AnsiString& path : Paths)
        edDBPath->addItem(fromWin1252(path));
    // A single archive needs no choice and is selected at once. With none or several the combo
    // starts empty, and the later steps may still select one from the link or the preferences.
    edDBPath->setCurrentIndex(Paths.size() == 1 ? 0 : -1);

    AnsiString iddb, dcmid;
    // The link ID holds an archive ID and a document ID. If it cannot be split, both stay blank,
    // and the test below then does not restrict the dialog. The return value and error of
    // LoadDCMRec are not used: a blank OrigRec.DCMID is what tells that no record was found.
    if (!orv::chars::isBlankText(m_idlq)) {
        if (!SplitDocLinkID(m_idlq, iddb, dcmid)) {
            iddb.clear();
            dcmid.clear();
        }
        AnsiString error;
        (void)LoadDCMRec(iddb, dcmid, error, OrigRec, IDDBs, Paths);
        OrigRec.FileExists = false;
    }
    // The link names a document, but no record came back for it. Saving would have nothing to work
    // on, so m_limited later leaves removal as the only action besides cancelling.
    if (!orv::chars::isBlankText(iddb) && !orv::chars::isBlankText(dcmid) && orv::chars::isBlankText(OrigRec.DCMID)) {
        if (const int i = indexOfText(IDDBs, iddb); i >= 0)
            edDBPath->setCurrentIndex(i);
        AppMessageBox("Il messaggio selezionato risulta collegato con degli archivi non validi o non disponibili oppure "
                      "il collegamento a questo messaggio è stato eliminato dall'interno di Lumaq: \r\n"
                      "verificare se tutte le cartelle archivi di lavoro sono disponibili anche da Lumaq.\r\n"
                      "Sarà possibile effettuare solo la rimozione del collegamento.",
                      MsgBoxFlags::Error, this);
        m_limited = true;
    }
    NewRec = OrigRec;
    if (!orv::chars::isBlankText(OrigRec.DCMID)) {
        if (const int i = indexOfText(IDDBs, OrigRec.IDDB); i >= 0)
            edDBPath->setCurrentIndex(i);
        // An existing document belongs to its archive, so the archive can no longer be changed.
        edDBPath->setEnabled(false);
    }
    // The archive ID handed in by the caller overrides the selection made so far and fixes the
    // combo when it is in the list. If it is not, and there is a case ID but no link ID, the old
    // link leads nowhere and only its removal is offered.
    if (!orv::chars::isBlankText(m_iddb)) {
        if (const int i = indexOfText(IDDBs, m_iddb); i >= 0) {
            edDBPath->setCurrentIndex(i);
            edDBPath->setEnabled(false);
        } else if (orv::chars::isBlankText(m_idlq) && !orv::chars::isBlankText(m_idpra)) {
            m_iddb.clear();
            m_idpra.clear();
            // This also undoes the automatic selection of a single archive, so edDBPathClick
            // returns at once and fills no fields for an archive the link does not name.
            edDBPath->setCurrentIndex(-1);
            AppMessageBox("Il messaggio selezionato risulta collegato con degli archivi non validi o non disponibili:\r\n"
                          "verificare se tutte le cartelle archivi di lavoro sono disponibili anche da Lumaq.\r\n"
                          "Sarà possibile effettuare solo la rimozione del collegamento.",
                          MsgBoxFlags::Error, this);
            m_limited = true;
        }
    }

    (void)ReadLQMailPrefs(GetLQStartIni(), m_prefs);
    // The check boxes must be set before edDBPathClick runs, since it reads them to decide which
    // stored choices to propose.
    edDBPathIniSave->setChecked(m_prefs.DBPathSave);
    edStudioIniSave->setChecked(m_prefs.StudioSave);
    edMotIniSave->setChecked(m_prefs.MotivoSave);
    edRespIniSave->setChecked(m_prefs.OperatoreSave);
    {
        // Without the blocker the index change would call edFolderIniSaveTipoChange and fill in a
        // folder before the fields of an archive are set up.
        const QSignalBlocker block(edFolderIniSaveTipo);
        edFolderIniSaveTipo->setCurrentIndex(LQFolderPolicyItem(m_prefs.FolderSaveTipo));
    }
    // The remembered archive is proposed only where there is a real choice: more than one archive,
    // and a combo not locked by an existing link. A remembered path that is no longer in the list
    // changes nothing.
    if (edDBPath->count() > 1 && edDBPath->isEnabled() && edDBPathIniSave->isChecked() && !orv::chars::isBlankText(m_prefs.DBPath))
        if (const int i = indexOfText(Paths, trim(m_prefs.DBPath)); i >= 0)
            edDBPath->setCurrentIndex(i);

    edDBPathClick();

    // This must follow edDBPathClick, which sets the same buttons: the other way round it would
    // enable btConferma again for a link that can only be removed.
    if (m_limited) {
        edDBPath->setEnabled(false);
        btConferma->setEnabled(false);
        btSvuota->setEnabled(true);
        btAnnulla->setText(QStringLiteral("&Annulla"));
    }
    if (selectedArchive() < 0 && edDBPath->isEnabled())
        edDBPath->setFocus();
}

// Loads the code tables of the selected archive, resets the fields, then fills them either for a
// new link or from the linked record. Choosing the same archive again returns at once, so what the
// user has entered stays. If the tables cannot be loaded, linking and removing are both disabled.
void TFrmDlLumaqEditDoc::edDBPathClick()
{
    const int i = selectedArchive();
    if (i < 0 || i == m_lastArchive)
        return;
    const auto at = static_cast<std::size_t>(i);
    m_lastArchive = i;
    m_respRequired = false;
    btAnnulla->setText(QStringLiteral("&Non collegare"));

    AnsiString error;
    if (!LoadArchivioTabs(GetDataFolder(Paths[at]), m_respRequired, error, m_tables)) {
        btConferma->setEnabled(false);
        btSvuota->setEnabled(false);
        AppMessageBox(error, MsgBoxFlags::Error, this);
        return;
    }
    fillCodes(edDCMStudio, m_tables[tabStudi]);
    fillCodes(edDCMResp, m_tables[tabOperator]);
    fillCodes(edDCMMot, m_tables[tabMotivage]);
    {
        const QSignalBlocker blockResp(edDCMResp);
        const QSignalBlocker blockCode(edDCMRespCod);
        // With exactly one studio its item, 1, is selected; with none or several the combo stays
        // on "<nessuno>", item 0.
        edDCMStudio->setCurrentIndex(m_tables[tabStudi].Codes.size() == 1 ? 1 : 0);
        edDCMResp->setCurrentIndex(0);
        edDCMMot->setCurrentIndex(0);
        edDCMRespCod->clear();
    }
    (m_sent ? rbInviato : rbRicevuto)->setChecked(true);
    edDCMIDPra->clear();
    edDCMFolder->setText(QString::fromLatin1(lqDefaultFolderText));
    edDCMDescr->setCurrentIndex(0);
    edDCMDescr->setEditText(QString::fromLatin1(asSubject));
    edDCMNome->setCurrentIndex(0);
    edDCMNome->setEditText(QString::fromLatin1(computedName));
    edDCMRespCod->setFocus();

    // A code missing from the table selects "<nessuno>". As signals are blocked, edDCMRespChange
    // does not run, so the code field beside the combo of the responsible person must be set
    // separately after each use on that combo.
    const auto selectCode = [](QComboBox* combo, const TTabLQ& tab, const AnsiString& code) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(itemOfCode(tab, code));
    };
    // OrigRec.IDDB is blank when no record was loaded, so it differs from the archive's ID and the
    // fields are prepared for a new link. The case is dropped because a case ID chosen in one
    // archive means nothing in another.
    if (!sameText1252(trim(OrigRec.IDDB), trim(IDDBs[at]))) {
        // A new link.
        NewRec.DCMIDPRA.clear();
        NewRec.PraText.clear();
        // A stored choice is taken only if its box is ticked and its code exists in this archive.
        // Otherwise the selection made above stays, including that of a single studio.
        if (edStudioIniSave->isChecked() && itemOfCode(m_tables[tabStudi], m_prefs.Studio) > 0)
            selectCode(edDCMStudio, m_tables[tabStudi], m_prefs.Studio);
        if (edMotIniSave->isChecked() && itemOfCode(m_tables[tabMotivage], m_prefs.Motivo) > 0)
            selectCode(edDCMMot, m_tables[tabMotivage], m_prefs.Motivo);
        if (edRespIniSave->isChecked() && itemOfCode(m_tables[tabOperator], m_prefs.Operatore) > 0) {
            selectCode(edDCMResp, m_tables[tabOperator], m_prefs.Operatore);
            const QSignalBlocker block(edDCMRespCod);
            edDCMRespCod->setText(fromWin1252(trim(m_prefs.Operatore)));
            edDCMIDPra->setFocus();
        }
        btCercaPratica->setEnabled(true);
        btDCMFolder->setEnabled(true);
        edDCMNome->setEnabled(false);
        // The origin must already be set here: under the policy of the last used folder it decides
        // between the stored incoming and outgoing folder.
        setFolderByPolicy();
        btConferma->setEnabled(true);
        btConferma->setText(QStringLiteral("&Collega"));
        btSvuota->setEnabled(false);
        if (!orv::chars::isBlankText(m_iddb) && !orv::chars::isBlankText(m_idpra)) {
            // An old-style link: its case stays.
            const AnsiString text = GetPraticaText(m_iddb, m_idpra);
            // An empty text means the case could not be read. The case field then stays empty and
            // the search stays available; otherwise the case is kept and the search is locked.
            if (!text.empty()) {
                NewRec.DCMIDPRA = m_idpra;
                NewRec.PraText = text;
                edDCMIDPra->setText(fromWin1252(text));
                btCercaPratica->setEnabled(false);
            }
        }
        return;
    }
    // Editing the document the message is linked to.
    selectCode(edDCMStudio, m_tables[tabStudi], OrigRec.DCMSTUDIO);
    selectCode(edDCMResp, m_tables[tabOperator], OrigRec.DCMRESP);
    selectCode(edDCMMot, m_tables[tabMotivage], OrigRec.DCMMOT);
    {
        const QSignalBlocker block(edDCMRespCod);
        // The code is read back from the combo and not from OrigRec, so the two fields agree: a
        // code no longer in the table shows "<nessuno>" and an empty code field.
        edDCMRespCod->setText(fromWin1252(trim(codeOfItem(m_tables[tabOperator], edDCMResp->currentIndex()))));
    }
    edDCMFolder->setText(fromWin1252(OrigRec.DCMFOLDER));
    edDCMDescr->setEditText(fromWin1252(OrigRec.DCMDESCR));
    edDCMIDPra->setText(fromWin1252(OrigRec.PraText));
    edDCMNome->setEditText(fromWin1252(nameWithoutExtension(OrigRec.DCMNOME)));
    if (orv::chars::isBlankText(OrigRec.DCMORIGINE)) {
        // An auto-exclusive group does not let its checked button be unchecked, so this is
        // switched off for a moment to show that the record has no origin. FormCloseQuery then
        // makes the user choose one before saving.
        rbInviato->setAutoExclusive(false);
        rbRicevuto->setAutoExclusive(false);
        rbInviato->setChecked(false);
        rbRicevuto->setChecked(false);
        rbInviato->setAutoExclusive(true);
        rbRicevuto->setAutoExclusive(true);
    } else {
        (OrigRec.DCMORIGINE == "S" ? rbInviato : rbRicevuto)->setChecked(true);
    }
    // From here on, a click on the origin corrects only the origin and does not replace the folder
    // of the existing document.
    m_originHandlerOn = false;
    btCercaPratica->setEnabled(false);
    // The enabled state of this button also tells whether the folder may change:
    // edDCMOrigineClick, edFolderIniSaveTipoChange and writePreferences all test it. Enabling it
    // for an existing document would therefore change their behaviour too.
    btDCMFolder->setEnabled(false);
    edDCMNome->setEnabled(false);
    btConferma->setEnabled(true);
    // FormCloseQuery looks for "Salva" in this caption to choose its question, so a new wording
    // must be changed there as well. An ampersand inside the word would also break the match.
    btConferma->setText(QStringLiteral("&Salva"));
    btSvuota->setEnabled(true);
    btAnnulla->setText(QStringLiteral("&Annulla"));
}

// Incoming and outgoing messages have separate remembered folders. With no origin checked there is
// nothing to choose by, and the result is empty.
QString TFrmDlLumaqEditDoc::prefsFolderForOrigin() const
{
    if (rbRicevuto->isChecked())
        return fromWin1252(m_prefs.FolderIn);
    if (rbInviato->isChecked())
        return fromWin1252(m_prefs.FolderOut);
    return {};
}

void TFrmDlLumaqEditDoc::setFolderByPolicy()
{
    // The cases are the item positions set in the constructor. Item 1 leaves the field empty,
    // which FormCloseQuery refuses, so the user has to pick a folder. Item 0 and no selection both
    // give the default folder.
    switch (edFolderIniSaveTipo->currentIndex()) {
    case 1:
        edDCMFolder->clear();
        break;
    case 2:
        edDCMFolder->setText(prefsFolderForOrigin());
        break;
    default:
        edDCMFolder->setText(QString::fromLatin1(lqDefaultFolderText));
        break;
    }
}

void TFrmDlLumaqEditDoc::edDCMRespCodChange()
{
    if (selectedArchive() < 0)
        return;
    const AnsiString code = toWin1252(edDCMRespCod->text());
    // Without the blocker a half-typed code would be lost. If "AB" is in the table and "A" is not,
    // deleting the "B" moves the combo to item 0; edDCMRespChange would then empty the field and
    // take the "A" with it.
    const QSignalBlocker block(edDCMResp);
    edDCMResp->setCurrentIndex(orv::chars::isBlankText(code) ? 0 : itemOfCode(m_tables[tabOperator], LumaqTableCode(code)));
}

void TFrmDlLumaqEditDoc::edDCMRespChange()
{
    if (selectedArchive() < 0)
        return;
    const QSignalBlocker block(edDCMRespCod);
    const int item = edDCMResp->currentIndex();
    edDCMRespCod->setText(item <= 0 ? QString() : fromWin1252(trim(codeOfItem(m_tables[tabOperator], item))));
}

void TFrmDlLumaqEditDoc::edDCMOrigineClick()
{
    if (!m_originHandlerOn)
        return;
    // Only item 2, the last used folder, depends on the origin. Under the other policies a click
    // must not overwrite the folder shown.
    if ((rbInviato->isChecked() || rbRicevuto->isChecked()) && btDCMFolder->isEnabled()
        && edFolderIniSaveTipo->currentIndex() == 2)
        edDCMFolder->setText(prefsFolderForOrigin());
}

void TFrmDlLumaqEditDoc::edFolderIniSaveTipoChange()
{
    if (btDCMFolder->isEnabled())
        setFolderByPolicy();
}

void TFrmDlLumaqEditDoc::btDCMFolderClick()
{
    const int i = selectedArchive();
    if (i < 0) {
        AppMessageBox(chooseArchiveFirst, MsgBoxFlags::Error, this);
        if (edDBPath->isEnabled())
            edDBPath->setFocus();
        return;
    }
    // The folder is checked before the chooser opens: it needs a local path that exists as a
    // directory, since the choice is later measured against it.
    const AnsiString docFolder = LumaqWithoutDelimiter(DocFolders[static_cast<std::size_t>(i)]);
    const auto root = LumaqLocalPath(docFolder);
    std::error_code ec;
    if (!root || !fs::is_directory(*root, ec)) {
        AppMessageBox("Impossibile trovare la cartella " + docFolder, MsgBoxFlags::Error, this);
        return;
    }
    QString chosen;
    if (!RunChooseFolder(QString::fromStdString(root->string()), chosen))
        return;
    // The folder is stored relative to the documents folder: one whose real place (links followed)
    // lies elsewhere would later escape it, so it is refused.
    const fs::path realRoot = fs::weakly_canonical(*root, ec);
    // If resolving the root failed, the second call is skipped, because its success would clear ec
    // and hide the first error from the test below.
    const fs::path realChosen = ec ? fs::path() : fs::weakly_canonical(fs::path(chosen.toStdString()), ec);
    // The paths are compared part by part, not as text. With root /srv/doc, the choice /srv/doc2
    // differs at "doc" and is refused, though its text starts the same. For /srv/doc/2024/In the
    // whole root matches and chosenAt stands at "2024".
    const auto [rootEnd, chosenAt] = std::mismatch(realRoot.begin(), realRoot.end(), realChosen.begin(),
                                                   realChosen.end());
    if (ec || realChosen.empty() || rootEnd != realRoot.end()) {
        AppMessageBox("La cartella scelta non si trova nella cartella documenti dell'archivio: " + docFolder + ".",
                      MsgBoxFlags::Error, this);
        return;
    }
    AnsiString folder;
    // Joins the parts below the root with backslashes: "2024" and "In" become "\2024\In". An empty
    // part, as a trailing separator yields, is skipped so that it adds no extra backslash.
    for (auto part = chosenAt; part != realChosen.end(); ++part) {
        if (part->empty())
            continue;
        const QString name = QString::fromStdString(part->string());
        if (!orv::text::fitsWin1252(name)) {
            AppMessageBox("Il nome della cartella \"" + toWin1252(QString(name).replace(QChar(0xFFFD), u'?'))
                              + "\" contiene caratteri che gli archivi di Lumaq non possono contenere.",
                          MsgBoxFlags::Error, this);
            return;
        }
        folder += "\\" + toWin1252(name);
    }
    // Choosing the documents folder itself leaves no parts. It is written as a single backslash,
    // because FormCloseQuery would refuse an empty field as missing.
    edDCMFolder->setText(fromWin1252(folder.empty() ? AnsiString("\\") : folder));
}

void TFrmDlLumaqEditDoc::btCercaPraticaClick()
{
    const int i = selectedArchive();
    if (i < 0) {
        AppMessageBox(chooseArchiveFirst, MsgBoxFlags::Error, this);
        return;
    }
    AnsiString praid, text;
    // The choice goes into NewRec at once, while the edit field only displays its text. OrigRec
    // stays untouched, and a cancelled search leaves the present case as it was.
    const int result = RunCaseSearch(Paths[static_cast<std::size_t>(i)], NewRec.DCMIDPRA, praid, text);
    if (result == QDialog::Accepted) {
        NewRec.DCMIDPRA = praid;
        NewRec.PraText = text;
        edDCMIDPra->setText(fromWin1252(text));
    } else if (result == TFrmDlLumaqCercaPratica::RemoveAssignment) {
        NewRec.DCMIDPRA.clear();
        NewRec.PraText.clear();
        edDCMIDPra->clear();
    }
}

// Decides whether the dialog may close; false keeps it open. For removal it only asks for
// confirmation, and the deletion is left to the caller. For Accepted it checks the fields, copies
// them into NewRec, asks once more and then saves the preferences.
bool TFrmDlLumaqEditDoc::FormCloseQuery(int result)
{
    if (result == RemoveLink) {
        if (AppMessageBox("Rimuovere il collegamento ed il file della e-mail da Lumaq?", MsgBoxFlags::YesNo, this)
            != MsgBoxAnswer::IDYES)
            return false;
        AnsiString error;
        const bool charged = HasPrestazioni(OrigRec.IDDB, OrigRec.DCMID, Paths, error, IDDBs);
        // The error is tested before the answer, since a failed lookup says nothing about charged
        // services. Removal stops here and does not go on without the warning.
        if (!error.empty()) {
            AppMessageBox(error, MsgBoxFlags::Error, this);
            return false;
        }
        if (charged
            && AppMessageBox("Per questa e-mail risultano presenti prestazioni addebitate che NON saranno eliminate.\r\n"
                             "Proseguire comunque?",
                             MsgBoxFlags::YesNo, this)
                != MsgBoxAnswer::IDYES)
            return false;
        return true;
    }
    if (result != QDialog::Accepted)
        return true;

    const auto refuse = [this](const AnsiString& text, QWidget* field) {
        AppMessageBox(text, MsgBoxFlags::Error, this);
        field->setFocus();
        return false;
    };
    const int i = selectedArchive();
    if (i < 0)
        return refuse("Specificare una cartella archivi di Lumaq", edDBPath);
    const auto at = static_cast<std::size_t>(i);
    ArchivePath = Paths[at];
    DocFolder = LumaqWithoutDelimiter(DocFolders[at]);
    NewRec.IDDB = IDDBs[at];
    // Item 0 is "<nessuno>" and -1 is no selection, so both count as missing. The field is
    // required only if LoadArchivioTabs said so for this archive.
    if (m_respRequired && edDCMResp->currentIndex() <= 0)
        return refuse("Il responsabile è un campo obbligatorio", edDCMResp);
    if (!rbInviato->isChecked() && !rbRicevuto->isChecked())
        return refuse("L'origine è un campo obbligatorio", rbInviato);
    if (edDCMFolder->text().trimmed().isEmpty())
        return refuse("La cartella è un campo obbligatorio", edDCMFolder);
    if (edDCMDescr->currentText().trimmed().isEmpty())
        return refuse("La descrizione è un campo obbligatorio", edDCMDescr);
    if (edDCMNome->currentText().trimmed().isEmpty())
        return refuse("Il nome è un campo obbligatorio", edDCMNome);
    // This check must come before the conversion to Windows-1252 below, which has no place for
    // other characters.
    if (!orv::text::fitsWin1252(edDCMDescr->currentText()))
        return refuse("Il campo \"Descrizione\" contiene caratteri che gli archivi di Lumaq non possono contenere.",
                      edDCMDescr);

    NewRec.DCMSTUDIO = codeOfItem(m_tables[tabStudi], edDCMStudio->currentIndex());
    NewRec.DCMRESP = codeOfItem(m_tables[tabOperator], edDCMResp->currentIndex());
    NewRec.DCMMOT = codeOfItem(m_tables[tabMotivage], edDCMMot->currentIndex());
    // One of the two buttons is certain to be checked after the test above, so "E" here means
    // received and not an unknown origin.
    NewRec.DCMORIGINE = rbInviato->isChecked() ? "S" : "E";
    NewRec.DCMFOLDER = trim(toWin1252(edDCMFolder->text()));
    NewRec.DCMDESCR = trim(toWin1252(edDCMDescr->currentText()));
    NewRec.DCMNOME = trim(toWin1252(edDCMNome->currentText()));
    NewRec.ExtraFlag = false;

    const AnsiString question = btConferma->text().contains(QStringLiteral("Salva"))
        ? "Salvare le modifiche al messaggio selezionato?"
        : "Collegare a Lumaq il messaggio selezionato?";
    if (AppMessageBox(question, MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return false;
    // The preferences are saved only after the last confirmation, so a refused or abandoned
    // attempt does not change what is proposed next time.
    writePreferences();
    return true;
}

// Starts from a copy of the loaded preferences, so values not set here are kept. It reads
// NewRec.DCMFOLDER and must therefore run after FormCloseQuery has filled NewRec.
void TFrmDlLumaqEditDoc::writePreferences()
{
    TLQMailPrefs prefs = m_prefs;
    prefs.DBPath = trim(toWin1252(edDBPath->currentText()));
    prefs.DBPathSave = edDBPathIniSave->isChecked();
    prefs.Studio = trim(codeOfItem(m_tables[tabStudi], edDCMStudio->currentIndex()));
    prefs.StudioSave = edStudioIniSave->isChecked();
    prefs.Motivo = trim(codeOfItem(m_tables[tabMotivage], edDCMMot->currentIndex()));
    prefs.MotivoSave = edMotIniSave->isChecked();
    prefs.Operatore = trim(codeOfItem(m_tables[tabOperator], edDCMResp->currentIndex()));
    prefs.OperatoreSave = edRespIniSave->isChecked();
    prefs.FolderSaveTipo = LQFolderPolicyText(edFolderIniSaveTipo->currentIndex());
    // A folder is remembered only under the policy of the last used folder and only for a new
    // link. Saving an existing document, whose folder button is disabled, leaves the remembered
    // folders alone.
    if (edFolderIniSaveTipo->currentIndex() == 2 && btDCMFolder->isEnabled()) {
        // Using the default folder forgets both directions. Any other folder is stored for the
        // current one only: a received message put in "\Posta" sets FolderIn and leaves FolderOut
        // unchanged.
        if (orv::chars::isBlankText(NewRec.DCMFOLDER) || NewRec.DCMFOLDER == lqDefaultFolderText) {
            prefs.FolderIn.clear();
            prefs.FolderOut.clear();
        } else if (rbRicevuto->isChecked()) {
            prefs.FolderIn = NewRec.DCMFOLDER;
        } else {
            prefs.FolderOut = NewRec.DCMFOLDER;
        }
    }
    try {
        (void)WriteLQMailPrefs(GetLQStartIni(), prefs);
    } catch (const EOrvanto& e) {
        // Only preferences: the link itself goes on.
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
    }
}

TEditDocResult EditDocDialog(const AnsiString& LumaqIDDB, const AnsiString& LumaqIDPra, const AnsiString& LumaqIDLQ,
                             const AnsiString& MsgDate, bool Sent, QWidget* Owner, TEditDocOutput& Out)
{
    // Out is emptied first, so after Cancel the caller finds no results of an earlier call. Yes
    // stands for removal and fills only the archive lists and OrigRec, which name the document to
    // delete; OK adds the new record and its folders.
    Out = TEditDocOutput{};
    TFrmDlLumaqEditDoc dialog(LumaqIDDB, LumaqIDPra, LumaqIDLQ, MsgDate, Sent, Owner);
    const int result = dialog.exec();
    if (result == QDialog::Accepted || result == TFrmDlLumaqEditDoc::RemoveLink) {
        Out.Paths = dialog.Paths;
        Out.IDDBs = dialog.IDDBs;
        Out.OrigRec = dialog.OrigRec;
    }
    if (result == QDialog::Accepted) {
        Out.ArchivePath = dialog.ArchivePath;
        Out.DocFolder = dialog.DocFolder;
        Out.NewRec = dialog.NewRec;
        return TEditDocResult::OK;
    }
    return result == TFrmDlLumaqEditDoc::RemoveLink ? TEditDocResult::Yes : TEditDocResult::Cancel;
}

// ---- the case-file link of the program --------------------------------------------------------------

class TLumaqCaseFileLink final : public orv::services::ICaseFileLink, public IEditDocDialog {
public:
    bool CollegaMsgPratica(TBFSMsg& msg, const std::vector<AnsiString>& destinations, const AnsiString& parentHwnd,
                           AnsiString& errorText, std::vector<AnsiString>& linkIDs, QWidget* owner) override
    {
        // The leading :: in these methods is needed: without it the name would find the member
        // itself and not the free function. Passing *this as the IEditDocDialog lets the linking
        // code open the dialog through that interface.
        return ::CollegaMsgPratica(msg, destinations, parentHwnd, errorText, linkIDs, owner, *this);
    }
    bool ArchiviaMsgInPratica(const TBFSMsg& msg, const AnsiString& archivePath, const AnsiString& docFolder,
                              AnsiString& errorText, const AnsiString& parentHwnd, const AnsiString& studio) override
    {
        return ::ArchiviaMsgInPratica(msg, archivePath, docFolder, errorText, parentHwnd, studio);
    }
    bool AggiornaDataDocPratica(const TBFSMsg& msg, const AnsiString& archivePath, AnsiString& errorText) override
    {
        return ::AggiornaDataDocPratica(msg, archivePath, errorText);
    }
    void GetArchiviList(std::vector<AnsiString>& paths, std::vector<AnsiString>& docFolders,
                        std::vector<AnsiString>& iddbs, std::vector<AnsiString>& rejIddbs,
                        std::vector<AnsiString>& rejReasons) override
    {
        ::GetArchiviList(paths, docFolders, iddbs, rejIddbs, rejReasons);
    }
    bool LoadArchivioTabs(const AnsiString& dataFolder, bool& respRequired, AnsiString& errorText,
                          std::vector<orv::services::TCaseCodeTable>& tables) override
    {
        // The interface and the archive code use different table types. Names and prefixes go in
        // through a temporary list, and the codes and descriptions come back by position, so
        // LoadArchivioTabs must keep the number and order of the tables.
        TArTabLQ tabs;
        for (const auto& t : tables)
            tabs.push_back(TTabLQ{t.TableName, t.Prefix, {}, {}});
        const bool ok = ::LoadArchivioTabs(dataFolder, respRequired, errorText, tabs);
        for (std::size_t i = 0; i < tables.size(); ++i) {
            tables[i].Codes = tabs[i].Codes;
            tables[i].Descrs = tabs[i].Descrs;
        }
        // The tables are copied back even after a failure, so the caller must go by this result
        // and not by their contents.
        return ok;
    }
    bool DeleteDCMRec(const AnsiString& iddb, const AnsiString& dcmid, const std::vector<AnsiString>& paths,
                      const std::vector<AnsiString>& iddbs, const AnsiString& parentHwnd,
                      AnsiString& errorText) override
    {
        return ::DeleteDCMRec(iddb, dcmid, paths, iddbs, false, parentHwnd, errorText);
    }
    AnsiString GetMsgLinkText(const AnsiString& iddb, const AnsiString& dcmid) override
    {
        // Turns the output parameter into a return value; if the function writes nothing, the
        // caller gets an empty text.
        AnsiString text;
        ::GetMsgLinkText(iddb, dcmid, text);
        return text;
    }
    bool SplitDocLinkID(const AnsiString& linkID, AnsiString& iddb, AnsiString& dcmid) override
    {
        return ::SplitDocLinkID(linkID, iddb, dcmid);
    }
    bool RelinkEMailDocument(const AnsiString& iddb, const AnsiString& dcmid, const AnsiString& archivePath,
                             const std::vector<AnsiString>& paths, const std::vector<AnsiString>& iddbs,
                             AnsiString& errorText) override
    {
        return ::RelinkEMailDocument(iddb, dcmid, archivePath, paths, iddbs, errorText);
    }
    TEditDocResult EditDocDialog(const AnsiString& LumaqIDDB, const AnsiString& LumaqIDPra,
                                 const AnsiString& LumaqIDLQ, const AnsiString& MsgDate, bool Sent, QWidget* Owner,
                                 TEditDocOutput& Out) override
    {
        return ::EditDocDialog(LumaqIDDB, LumaqIDPra, LumaqIDLQ, MsgDate, Sent, Owner, Out);
    }
};

orv::services::ICaseFileLink& lumaqCaseFileLinkService()
{
    // Created at the first call and kept until the program ends, so callers may hold the reference
    // but must not delete it. The class has no data of its own, so sharing one object mixes no
    // state between callers.
    static TLumaqCaseFileLink link;
    return link;
}
