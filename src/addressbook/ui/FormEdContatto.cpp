/*
 * Edits one contact, a person or a company, across tabbed pages, for both insertion and
 * modification. The constructor builds the pages, loads or defaults the values, and connects the
 * change handlers last, so that filling the form does not count as editing. Loaded values are
 * remembered per widget in m_original and edited widgets in m_touched; collect() combines the two
 * so that untouched columns go back exactly as they came. Delivery addresses live in the six lists
 * of m_liste, and the list boxes are views redrawn from them. OK checks the fields, hands
 * everything to SalvaContatto in one record and closes on success, while cancelling asks first if
 * one of the change flags is set.
 */
#include "FormEdContatto.h"

#include "AppMessageBox.h"
#include "ListaFiller.h"
#include "RubricaEditing.h"
#include "BXRadioGroup.h"
#include "CurrentUser.h"
#include "ContattoEditWidgets.h"
#include "DateTime.h"
#include "FormEdRecapito.h"
#include "FormScegliSocieta.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "ScreenFit.h"
#include "SharedHelpers.h"
#include "qt/TextQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>
#include <tuple>

using orv::chars::trim;
using orv::text::fromWin1252;
using orv::text::toWin1252;

namespace {

// Lengths of the fields (the stored columns are wider: imports may write longer values).
constexpr int MaxPrefisso = 15;
// A line edit cuts text set by code to its maximum length as well as typed text, so a longer
// stored value is shown shortened. textOf() is what keeps such a value whole when the user leaves
// the field alone.
constexpr int MaxSuffisso = 10;
constexpr int MaxRagSoc = 100;
constexpr int MaxNomeParte = 30;
constexpr int MaxIniziali = 3;
constexpr int MaxNome = 100;
constexpr int MaxIndirizzo = 50;
constexpr int MaxCAP = 5;

// Shared by the contact's own prefix and the prefix of its company. These are suggestions, since
// the combos are editable.
const QStringList Prefissi{QStringLiteral("Chiar.mo"), QStringLiteral("Egr."), QStringLiteral("Gent.ma"),
                           QStringLiteral("Preg.mo"), QStringLiteral("Spett.le")};

// A province list that, as it drops down, selects the entry of the code in its edit.
class TProvinciaCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Run at each opening of the list; an empty function is allowed and skipped.
    std::function<void()> BeforePopup;
    void showPopup() override
    {
        // Must run ahead of the base call, so that the list opens already positioned on the
        // selected row.
        if (BeforePopup)
            BeforePopup();
        QComboBox::showPopup();
    }
};

// Makes an editable combo whose items are suggestions. NoInsert keeps typed text from joining the
// list when Enter is pressed. Adding items to an empty combo selects the first one, so the index
// and the text are cleared afterwards and the field starts blank.
QComboBox* makeCombo(QWidget* parent, const char* name, const QStringList& items, int maxLength)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
    combo->lineEdit()->setMaxLength(maxLength);
    return combo;
}

// Tab leaves the memo instead of entering a tab character, so keyboard navigation works as in the
// single-line fields. The minimum height is three text lines plus 12 pixels.
QPlainTextEdit* makeMemo(QWidget* parent, const char* name)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QString::fromLatin1(name));
    memo->setTabChangesFocus(true);
    memo->setMinimumHeight(memo->fontMetrics().lineSpacing() * 3 + 12);
    return memo;
}

QDate toQDate(TDateTime value)
{
    const orv::dt::DateParts d = orv::dt::DecodeDate(value);
    return QDate(d.year, d.month, d.day);
}

// The side and kind of list `lista`'s new entries.
int tipoOfLista(int lista)
{
    // Works because the company lists follow the personal ones in the same order of three.
    // EmailsSoc, at index 4 in buildList's table, gives 4 % 3 = 1, the same remainder as Emails at
    // index 1, so one switch serves both sides. Inserting a list in the middle would break this.
    switch (lista % 3) {
    case ListaRecapiti::EMails: return TipoRecapito::EMail;
    case ListaRecapiti::Webs: return TipoRecapito::Web;
    // The telephone lists hold several types; a new entry starts as an office number and the entry
    // dialog may return another type.
    default: return TipoRecapito::Ufficio;
    }
}

// Shown both when a restricted user ticks a mobile number and when they try to open one for
// editing.
constexpr const char* MobileEdit = "Permessi insufficienti per modificare un recapito di tipo cellulare.";

} // namespace

// Mode 1 modifies the contact `contactID`; other values insert a new one into the given group and
// book. A null `conn` falls back to the shared connection, and a kind other than LatoSocieta
// counts as a person. m_listKind is initialised from m_kind, so m_kind has to be declared before
// it in the class.
TFrmEdContatto::TFrmEdContatto(int mode, QWidget* AOwner, std::int32_t groupID, std::int32_t bookID,
                               std::int32_t& contactID, char kind, TMySQLClient* conn)
    : TFrmGenericDialog(AOwner), m_conn(conn ? conn : SharedMySQLClient()), m_mode(mode), m_groupID(groupID),
      m_bookID(bookID), m_contactID(contactID), m_kind(kind == LatoSocieta ? LatoSocieta : LatoProprio),
      m_listKind(m_kind)
{
    setObjectName(QStringLiteral("FrmEdContatto"));

    lbParent = new QLabel(this);
    lbParent->setObjectName(QStringLiteral("lbParent"));
    QPalette maroon = lbParent->palette();
    maroon.setColor(QPalette::WindowText, QColor(128, 0, 0));
    lbParent->setPalette(maroon);
    QFont bold = lbParent->font();
    bold.setBold(true);
    lbParent->setFont(bold);

    pcContatto = new QTabWidget(this);
    pcContatto->setObjectName(QStringLiteral("pcContatto"));
    auto* nominativo = new QWidget(pcContatto);
    nominativo->setObjectName(QStringLiteral("tsNominativo"));
    auto* recapiti = new QWidget(pcContatto);
    recapiti->setObjectName(QStringLiteral("tsRecapiti"));
    auto* societa = new QWidget(pcContatto);
    societa->setObjectName(QStringLiteral("tsSocieta"));
    auto* generali = new QWidget(pcContatto);
    generali->setObjectName(QStringLiteral("tsGenerali"));
    pcContatto->addTab(nominativo, QStringLiteral("&Nominativo"));
    pcContatto->addTab(recapiti, QStringLiteral("&Recapiti"));
    pcContatto->addTab(societa, QStringLiteral("&Società"));
    pcContatto->addTab(generali, QStringLiteral("&Generali"));
    // The builders create the widgets that loading and applyKindLayout() use, so all four must
    // have run before the opening steps below.
    buildNominativo(nominativo);
    buildRecapiti(recapiti);
    buildSocieta(societa);
    buildGenerali(generali);

    std::tie(btOK, btAnnulla) = orv::ui::okCancelButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbParent);
    // On a small screen the pages scroll and OK and Annulla stay in sight.
    layout->addWidget(orv::ui::scrollingPart(pcContatto), 1);
    layout->addLayout(orv::ui::buttonRow({}, {btOK, btAnnulla}));
    // Opens at 640 by 560 or larger if the contents ask for more, taking width and height
    // separately.
    resize(QSize(640, 560).expandedTo(sizeHint()));

    // Opening.
    m_loading = true;
    // Read once at opening; the answer then holds for all checks on mobile numbers while the
    // dialog is open.
    m_restrictMobile = CurrUserCannotTypeSMSNumber(m_conn);
    // Both dates start at today, so ticking a box whose contact has no stored date offers today's.
    // load() replaces them where a date is stored.
    const QDate today = toQDate(orv::dt::Today());
    edCompleanno->setDate(today);
    edAnniversario->setDate(today);
    QString modeText;
    if (m_mode == 1) {
        modeText = QStringLiteral(" modifica");
        const std::optional<TContattoDati> row = LoadContattoDati(m_conn, m_contactID);
        // The contact no longer exists. The dialog cannot be ended from its own constructor, since
        // its event loop has not started, so done() is queued and runs as soon as exec() processes
        // events. The early return also skips connectChanges(), so this class's OK handler is not
        // attached, and m_vanished keeps reject() from asking about changes.
        if (!row) {
            AppMessageBox(ContattoEliminatoDaAltri, MsgBoxFlags::Error, AOwner);
            m_contactID = -1;
            m_vanished = true;
            m_loading = false;
            setWindowTitle(QStringLiteral("Contatto:") + modeText);
            QMetaObject::invokeMethod(this, [this] { done(QDialog::Rejected); }, Qt::QueuedConnection);
            return;
        }
        // Kept whole because collect() starts from it: columns that have no control on the form
        // are carried through to the save.
        m_loaded = *row;
        // The stored kind and book replace the ones passed by the caller.
        m_kind = row->TipoContatto;
        m_listKind = m_kind;
        m_bookID = row->IDRubrica;
        // The rules must be in the combo before load() selects one of them by index; on an empty
        // combo the selection would be lost.
        fillMostraCome(m_listKind);
        load(*row);
        m_liste = LoadListeRecapiti(m_conn, m_contactID);
        edTipoContatto->SetItemIndex(m_kind == LatoSocieta ? 1 : 0);
    } else {
        modeText = QStringLiteral(" inserimento");
        fillMostraCome(m_listKind);
        if (m_kind == LatoSocieta) {
            // The defaults of a new contact go straight to the widgets and not through setText(),
            // so m_original has no entry for them. textOf() therefore reads them from the screen,
            // and an untouched "Italia" is saved like a typed one.
            edPrefisso->setEditText(QStringLiteral("Spett.le"));
        } else {
            edPrefisso->setEditText(QStringLiteral("Egr."));
            edPrefissoSoc->setEditText(QStringLiteral("Spett.le"));
            // A new person starts in linked mode, where the company name is read-only and is
            // filled through the search button.
            edUsaContattoEsistente->setChecked(true);
        }
        edNazione->setText(QStringLiteral("Italia"));
        // On insertion the kind is the one the caller asked for and cannot be switched here.
        edTipoContatto->hide();
        // Button 2 is "Non specificato", which collect() turns into 'N'.
        edSesso->SetItemIndex(2);
        edMostraComeTipo->setCurrentIndex(1);
    }
    m_modeText = modeText;
    // Draws all six lists from m_liste and selects the first entry of those that have one; empty
    // ones get their edit and delete buttons disabled.
    for (int lista = 0; lista < ListaRecapiti::Count; ++lista)
        RiempiLista(lista, 0);
    // Comes after load(), which sets m_idSocieta and the stored company name that the linked
    // company's current name replaces.
    if (m_kind == LatoProprio)
        restoreCompanyLink();
    usaContattoEsistenteChanged();
    applyKindLayout();

    // Filling the form is not a change by the user, so the flags are cleared here, just before the
    // handlers that set them are connected. Connecting earlier would make an untouched form ask
    // for confirmation on cancel.
    m_fieldsChanged = false;
    m_recapitiChanged = false;
    m_textModified = false;
    pcContatto->setCurrentIndex(0);
    edRagSoc->setFocus();
    m_loading = false;
    connectChanges();
}

// --- Building ----------------------------------------------------------------------------------------

void TFrmEdContatto::buildNominativo(QWidget* page)
{
    edPrefisso = makeCombo(page, "edPrefisso", Prefissi, MaxPrefisso);
    edTitolo = makeCombo(page, "edTitolo",
                         {QStringLiteral("Arch."), QStringLiteral("Avv."), QStringLiteral("Ditta"), QStringLiteral("Don"),
                          QStringLiteral("Dott."), QStringLiteral("Dott.ssa"), QStringLiteral("Geom."),
                          QStringLiteral("Ing."), QStringLiteral("Prof."), QStringLiteral("Prof. Avv."),
                          QStringLiteral("Prof.ssa"), QStringLiteral("Rag."), QStringLiteral("Sig."),
                          QStringLiteral("Sig.ra")},
                         MaxPrefisso);
    edRagSoc = orv::ui::namedLineEdit(page, "edRagSoc", MaxRagSoc);
    edPrimoNome = orv::ui::namedLineEdit(page, "edPrimoNome", MaxNomeParte);
    edSecondoNome = orv::ui::namedLineEdit(page, "edSecondoNome", MaxNomeParte);
    edIniziali = orv::ui::namedLineEdit(page, "edIniziali", MaxIniziali);
    orv::ui::keepCharsVisible(edIniziali, MaxIniziali);
    edSuffisso = makeCombo(page, "edSuffisso",
                           {QStringLiteral("II"), QStringLiteral("III"), QStringLiteral("Senior"),
                            QStringLiteral("Junior")},
                           MaxSuffisso);
    edAlias = orv::ui::namedLineEdit(page, "edAlias", MaxNomeParte);
    edNome = orv::ui::namedLineEdit(page, "edNome", MaxNome);
    QFont bold = edNome->font();
    bold.setBold(true);
    edNome->setFont(bold);
    // Left empty here: its entries depend on the contact's kind and are added by fillMostraCome()
    // once that is known.
    edMostraComeTipo = new QComboBox(page);
    edMostraComeTipo->setObjectName(QStringLiteral("edMostraComeTipo"));
    edUsaEmailDitta = orv::ui::namedCheckBox(page, "edUsaEmailDitta",
                                             QStringLiteral("&Usa dati della società come indirizzi e numeri predefiniti"));
    edTipoContatto = new TBXRadioGroup(QStringLiteral(" Tipo di contatto "),
                                       {QStringLiteral("persona &fisica"), QStringLiteral("soci&età o ente")}, page);
    edTipoContatto->setObjectName(QStringLiteral("edTipoContatto"));

    lbRagSoc = orv::ui::buddyLabel(page, QStringLiteral("&Cognome o ragione sociale"), edRagSoc);
    auto* lbPrimoNome = orv::ui::buddyLabel(page, QStringLiteral("Pri&mo nome"), edPrimoNome);
    auto* lbSecondoNome = orv::ui::buddyLabel(page, QStringLiteral("Secon&do nome"), edSecondoNome);
    auto* lbIniziali = orv::ui::buddyLabel(page, QStringLiteral("&Iniziali"), edIniziali);
    auto* lbSuffisso = orv::ui::buddyLabel(page, QStringLiteral("Suffiss&o"), edSuffisso);
    m_lbAlias = orv::ui::buddyLabel(page, QStringLiteral("&Alias"), edAlias);
    auto* lbNome = orv::ui::buddyLabel(
        page, QStringLiteral("Nome usato per &le visualizzazioni e nell'indirizzo di posta"), edNome);

    // Kept in a member because applyKindLayout() later moves the alias label and field to another
    // row of this grid.
    m_nameGrid = new QGridLayout(page);
    auto* grid = m_nameGrid;
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("&Prefisso"), edPrefisso), 0, 0);
    grid->addWidget(edPrefisso, 0, 1);
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("&Titolo"), edTitolo), 0, 2);
    grid->addWidget(edTitolo, 0, 3);
    grid->addWidget(lbRagSoc, 1, 0, 1, 4);
    grid->addWidget(edRagSoc, 2, 0, 1, 4);
    grid->addWidget(lbPrimoNome, 3, 0);
    grid->addWidget(edPrimoNome, 3, 1);
    grid->addWidget(lbSecondoNome, 3, 2);
    grid->addWidget(edSecondoNome, 3, 3);
    grid->addWidget(lbIniziali, 4, 0);
    grid->addWidget(edIniziali, 4, 1, Qt::AlignLeft);
    grid->addWidget(lbSuffisso, 4, 2);
    grid->addWidget(edSuffisso, 4, 3);
    grid->addWidget(m_lbAlias, 5, 0);
    grid->addWidget(edAlias, 5, 1);
    grid->addWidget(lbNome, 6, 0, 1, 4);
    grid->addWidget(edNome, 7, 0, 1, 4);
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("&Visualizza come"), edMostraComeTipo), 8, 0);
    grid->addWidget(edMostraComeTipo, 8, 1, 1, 3);
    grid->addWidget(edUsaEmailDitta, 9, 0, 1, 4);
    grid->addWidget(edTipoContatto, 10, 0, 1, 4);
    grid->setRowStretch(11, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // Widgets a company does not show; applyKindLayout() hides or shows them together, and
    // buildGenerali() adds its own. The alias is left out since a company has one too.
    m_personOnly << lbPrimoNome << edPrimoNome << lbSecondoNome << edSecondoNome << lbIniziali << edIniziali
                 << lbSuffisso << edSuffisso << edUsaEmailDitta;
    orv::ui::tabOrder({edPrefisso, edTitolo, edRagSoc, edPrimoNome, edSecondoNome, edIniziali, edSuffisso, edAlias,
                       edNome, edMostraComeTipo, edUsaEmailDitta, edTipoContatto->Button(0),
                       edTipoContatto->Button(1)});
}

// Builds one list with its three buttons. The order of `suffix` has to match the ListaRecapiti
// numbers, because it gives the widgets their object names: list 3 yields ListBoxTelefoniSoc,
// btNuovoTelefoniSoc and so on.
QWidget* TFrmEdContatto::buildList(QWidget* page, int lista, const QString& caption)
{
    static const char* const suffix[] = {"Telefoni", "Emails", "Webs", "TelefoniSoc", "EmailsSoc", "WebsSoc"};
    ListControls& c = m_lists[lista];
    c.box = new QListWidget(page);
    c.box->setObjectName(QStringLiteral("ListBox") + QString::fromLatin1(suffix[lista]));
    c.box->setMinimumHeight(c.box->fontMetrics().lineSpacing() * 4);
    // The concatenated string is a temporary that lives until the end of the statement, which
    // covers the call that reads its characters.
    c.nuovo = orv::ui::namedButton(page, (std::string("btNuovo") + suffix[lista]).c_str(), QStringLiteral("Nuovo"));
    c.varia = orv::ui::namedButton(page, (std::string("btVaria") + suffix[lista]).c_str(), QStringLiteral("Varia"));
    c.elimina =
        orv::ui::namedButton(page, (std::string("btElimina") + suffix[lista]).c_str(), QStringLiteral("Elimina"));

    // A container of its own per list, so that buildLists() can stack the lists as single widgets
    // sharing the height evenly.
    auto* block = new QWidget(page);
    auto* grid = new QGridLayout(block);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, block);
    // Lets a mnemonic in the caption move the focus to the list.
    label->setBuddy(c.box);
    grid->addWidget(label, 0, 0);
    grid->addWidget(c.box, 1, 0, 4, 1);
    grid->addWidget(c.nuovo, 1, 1);
    grid->addWidget(c.varia, 2, 1);
    grid->addWidget(c.elimina, 3, 1);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(0, 1);
    c.box->setParent(block);
    c.nuovo->setParent(block);
    c.varia->setParent(block);
    c.elimina->setParent(block);

    // The list number is captured by value, so one set of handlers serves the six lists.
    connect(c.nuovo, &QPushButton::clicked, this, [this, lista] { NuovoRecapito(lista); });
    connect(c.varia, &QPushButton::clicked, this, [this, lista] { VariaRecapito(lista); });
    connect(c.elimina, &QPushButton::clicked, this, [this, lista] { EliminaRecapito(lista); });
    connect(c.box, &QListWidget::itemDoubleClicked, this, [this, lista] { VariaRecapito(lista); });
    // itemChanged also fires when code alters an item's mark or font, not just when the user ticks
    // it. The m_filling flag is what lets listItemChanged() tell the two apart.
    connect(c.box, &QListWidget::itemChanged, this,
            [this, lista](QListWidgetItem* item) { listItemChanged(lista, m_lists[lista].box->row(item)); });
    return block;
}

// The three lists of a page are numbered in sequence from `first`, so the captions must come as
// telephones, e-mails and web sites.
void TFrmEdContatto::buildLists(QVBoxLayout* layout, QWidget* page, int first, const std::array<QString, 3>& captions)
{
    for (int i = 0; i < 3; ++i)
        layout->addWidget(buildList(page, first + i, captions[static_cast<std::size_t>(i)]), 1);
}

// Pairs a province code field with a drop-down of names. Rows are added in the order of
// Province(), so a row number is also an index into that table; sorting or filtering the combo
// would break the lookups in both directions.
QComboBox* TFrmEdContatto::buildProvince(QWidget* page, const char* name, QLineEdit* edit, bool withCodes)
{
    auto* combo = new TProvinciaCombo(page);
    combo->setObjectName(QString::fromLatin1(name));
    for (const TProvincia& p : Province()) {
        combo->addItem(withCodes ? fromWin1252(p.Nome) + u" ("_qs + fromWin1252(p.Sigla) + u')'
                                 : fromWin1252(p.Nome));
    }
    // F4 in the edit opens it; Tab passes it by.
    combo->setFocusPolicy(Qt::NoFocus);
    // The combo pointer is captured by the combo's own callback, so it stays valid for as long as
    // the callback can run.
    combo->BeforePopup = [this, edit, combo] { showProvinceList(edit, combo); };
    // The closed list shows the province of the code in the field, or nothing.
    combo->setCurrentIndex(-1);
    // textChanged fires for text set by code too, so load() brings the drop-down into step without
    // extra work. Selecting a row this way does not emit activated, so the code is not written
    // back into the field.
    connect(edit, &QLineEdit::textChanged, combo,
            [combo](const QString& code) { combo->setCurrentIndex(ProvinciaOfSigla(toWin1252(code))); });
    // eventFilter() sees the key presses of this field and opens the list on F4.
    edit->installEventFilter(this);
    return combo;
}

void TFrmEdContatto::buildRecapiti(QWidget* page)
{
    edVia = orv::ui::namedLineEdit(page, "edVia", MaxIndirizzo);
    edCAP = orv::ui::namedLineEdit(page, "edCAP", MaxCAP);
    orv::ui::keepCharsVisible(edCAP, MaxCAP);
    edLocalita = orv::ui::namedLineEdit(page, "edLocalita", MaxIndirizzo);
    // The field accepts up to 50 characters, so it can also hold text that is not a known code;
    // the drop-down is then blank.
    edProvincia = orv::ui::namedLineEdit(page, "edProvincia", MaxIndirizzo);
    // Named with their codes: the code is what the edit receives.
    cbProvincia = buildProvince(page, "cbProvincia", edProvincia, true);
    edNazione = orv::ui::namedLineEdit(page, "edNazione", MaxIndirizzo);
    for (QLineEdit* edit : {edProvincia, edNazione})
        orv::ui::keepCharsVisible(edit, 8);

    auto* grid = new QGridLayout;
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("&Via"), edVia), 0, 0);
    grid->addWidget(edVia, 0, 1, 1, 4);
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("C&AP"), edCAP), 1, 0);
    grid->addWidget(edCAP, 1, 1);
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("&Località"), edLocalita), 1, 2);
    grid->addWidget(edLocalita, 1, 3, 1, 2);
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("&Provincia"), edProvincia), 2, 0);
    grid->addWidget(edProvincia, 2, 1);
    grid->addWidget(cbProvincia, 2, 2);
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("Na&zione"), edNazione), 2, 3);
    grid->addWidget(edNazione, 2, 4);
    grid->setColumnStretch(4, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    buildLists(layout, page, ListaRecapiti::Telefoni,
               {QStringLiteral("&Telefoni"), QStringLiteral("E-&mail"), QStringLiteral("Siti &web")});
    // Named shortcuts to the same boxes held in m_lists, not further widgets.
    ListBoxTelefoni = m_lists[ListaRecapiti::Telefoni].box;
    ListBoxEmails = m_lists[ListaRecapiti::EMails].box;
    ListBoxWebs = m_lists[ListaRecapiti::Webs].box;
    orv::ui::tabOrder({edVia, edCAP, edLocalita, edProvincia, edNazione});
}

void TFrmEdContatto::buildSocieta(QWidget* page)
{
    edPrefissoSoc = makeCombo(page, "edPrefissoSoc", Prefissi, MaxPrefisso);
    edNomeSocieta = orv::ui::namedLineEdit(page, "edNomeSocieta", MaxRagSoc);
    edUsaContattoEsistente = orv::ui::namedCheckBox(page, "edUsaContattoEsistente", QStringLiteral("&Usa contatto esistente"));
    btCercaSocieta = orv::ui::namedButton(page, "btCercaSocieta", QStringLiteral("C&erca"));
    edDipartimento = orv::ui::namedLineEdit(page, "edDipartimento", MaxIndirizzo);
    edUfficio = orv::ui::namedLineEdit(page, "edUfficio", MaxIndirizzo);
    edPosizione = orv::ui::namedLineEdit(page, "edPosizione", MaxIndirizzo);
    edProfessione = orv::ui::namedLineEdit(page, "edProfessione", MaxIndirizzo);
    edViaSoc = orv::ui::namedLineEdit(page, "edViaSoc", MaxIndirizzo);
    edCAPSoc = orv::ui::namedLineEdit(page, "edCAPSoc", MaxCAP);
    orv::ui::keepCharsVisible(edCAPSoc, MaxCAP);
    edLocalitaSoc = orv::ui::namedLineEdit(page, "edLocalitaSoc", MaxIndirizzo);
    edProvinciaSoc = orv::ui::namedLineEdit(page, "edProvinciaSoc", MaxIndirizzo);
    // Names without codes here, unlike on the address page; choosing one still writes the code
    // into the field.
    cbProvinciaSoc = buildProvince(page, "cbProvinciaSoc", edProvinciaSoc, false);
    edNazioneSoc = orv::ui::namedLineEdit(page, "edNazioneSoc", MaxIndirizzo);
    for (QLineEdit* edit : {edProvinciaSoc, edNazioneSoc})
        orv::ui::keepCharsVisible(edit, 8);

    auto* grid = new QGridLayout;
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("&Prefisso"), edPrefissoSoc), 0, 0);
    grid->addWidget(edPrefissoSoc, 0, 1);
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("Nome socie&tà"), edNomeSocieta), 1, 0);
    // A nested layout and not a container widget: edNomeSocieta must remain a direct child of the
    // page, because applyKindLayout() finds the company tab through its parent.
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(edNomeSocieta, 1);
    nameRow->addWidget(btCercaSocieta);
    grid->addLayout(nameRow, 1, 1, 1, 4);
    grid->addWidget(edUsaContattoEsistente, 2, 1, 1, 4);
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("&Dipartimento"), edDipartimento), 3, 0);
    grid->addWidget(edDipartimento, 3, 1);
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("U&fficio"), edUfficio), 3, 3);
    grid->addWidget(edUfficio, 3, 4);
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("Posi&zione"), edPosizione), 4, 0);
    grid->addWidget(edPosizione, 4, 1);
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("Profess&ione"), edProfessione), 4, 3);
    grid->addWidget(edProfessione, 4, 4);
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("&Via"), edViaSoc), 5, 0);
    grid->addWidget(edViaSoc, 5, 1, 1, 4);
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("C&AP"), edCAPSoc), 6, 0);
    grid->addWidget(edCAPSoc, 6, 1);
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("&Località"), edLocalitaSoc), 6, 3);
    grid->addWidget(edLocalitaSoc, 6, 4);
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("Provin&cia"), edProvinciaSoc), 7, 0);
    grid->addWidget(edProvinciaSoc, 7, 1);
    grid->addWidget(cbProvinciaSoc, 7, 2);
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("Nazi&one"), edNazioneSoc), 7, 3);
    grid->addWidget(edNazioneSoc, 7, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    // The page's own fields hold the letters the lists would take.
    buildLists(layout, page, ListaRecapiti::TelefoniSoc,
               {QStringLiteral("Telefoni"), QStringLiteral("E-mail"), QStringLiteral("Siti web")});
    ListBoxTelefoniSoc = m_lists[ListaRecapiti::TelefoniSoc].box;
    ListBoxEmailsSoc = m_lists[ListaRecapiti::EMailsSoc].box;
    ListBoxWebsSoc = m_lists[ListaRecapiti::WebsSoc].box;
    orv::ui::tabOrder({edPrefissoSoc, edNomeSocieta, btCercaSocieta, edUsaContattoEsistente, edDipartimento,
                       edUfficio, edPosizione, edProfessione, edViaSoc, edCAPSoc, edLocalitaSoc, edProvinciaSoc,
                       edNazioneSoc});
}

void TFrmEdContatto::buildGenerali(QWidget* page)
{
    edNote = makeMemo(page, "edNote");
    edConiuge = orv::ui::namedLineEdit(page, "edConiuge", MaxNomeParte);
    edFigli = makeMemo(page, "edFigli");
    edSesso = new TBXRadioGroup(QStringLiteral(" Sesso "),
                                {QStringLiteral("&Maschio"), QStringLiteral("&Femmina"), QStringLiteral("Non sp&ecificato")},
                                page);
    edSesso->setObjectName(QStringLiteral("edSesso"));
    cbCompleanno = orv::ui::namedCheckBox(page, "cbCompleanno", QStringLiteral("C&ompleanno"));
    edCompleanno = new QDateEdit(page);
    edCompleanno->setObjectName(QStringLiteral("edCompleanno"));
    cbAnniversario = orv::ui::namedCheckBox(page, "cbAnniversario", QStringLiteral("Anni&versario"));
    edAnniversario = new QDateEdit(page);
    edAnniversario->setObjectName(QStringLiteral("edAnniversario"));
    // The date fields stay hidden until their check box is ticked, since a hidden date stands for
    // no date.
    for (QDateEdit* date : {edCompleanno, edAnniversario}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        date->hide();
    }

    auto* lbConiuge = orv::ui::buddyLabel(page, QStringLiteral("&Coniuge"), edConiuge);
    auto* lbFigli = orv::ui::buddyLabel(page, QStringLiteral("F&igli"), edFigli);
    auto* grid = new QGridLayout(page);
    grid->addWidget(orv::ui::buddyLabel(page, QStringLiteral("No&te"), edNote), 0, 0, Qt::AlignTop);
    grid->addWidget(edNote, 0, 1, 1, 2);
    grid->addWidget(lbConiuge, 1, 0);
    grid->addWidget(edConiuge, 1, 1, 1, 2);
    grid->addWidget(lbFigli, 2, 0, Qt::AlignTop);
    grid->addWidget(edFigli, 2, 1, 1, 2);
    grid->addWidget(edSesso, 3, 1, 1, 2);
    grid->addWidget(cbCompleanno, 4, 1);
    grid->addWidget(edCompleanno, 4, 2, Qt::AlignLeft);
    grid->addWidget(cbAnniversario, 5, 1);
    grid->addWidget(edAnniversario, 5, 2, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(2, 1);
    // The two date fields are not listed, because their visibility depends on their check box as
    // well as on the kind; applyKindLayout() handles them apart. The notes are left out because
    // companies have them too.
    m_personOnly << lbConiuge << edConiuge << lbFigli << edFigli << edSesso << cbCompleanno << cbAnniversario;
    orv::ui::tabOrder({edNote, edConiuge, edFigli, edSesso->Button(0), edSesso->Button(1), edSesso->Button(2),
                       cbCompleanno, edCompleanno, cbAnniversario, edAnniversario});
}

void TFrmEdContatto::connectChanges()
{
    // The search also finds the inner edits of the editable combos. Those are recorded under the
    // combo, because m_original and textColumns() know the combo and not its edit. textEdited
    // reports typing alone, so text set by code does not mark a field as touched.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        auto* combo = qobject_cast<QComboBox*>(edit->parentWidget());
        QWidget* field = combo ? static_cast<QWidget*>(combo) : edit;
        if (combo && !combo->isEditable())
            continue;
        connect(edit, &QLineEdit::textEdited, this, [this, field] { fieldEdited(field); });
    }
    // A plain text edit has no signal for typing alone, so textChanged is used; that is harmless
    // here because the memos are already filled when this connection is made.
    for (QPlainTextEdit* memo : {edNote, edFigli})
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] { fieldEdited(memo); });
    // Picking an entry from the list does not emit textEdited, so the choice has to be recorded
    // separately.
    for (QComboBox* combo : {edPrefisso, edTitolo, edSuffisso, edPrefissoSoc}) {
        connect(combo, &QComboBox::activated, this, [this, combo] {
            fieldEdited(combo);
            m_fieldsChanged = true;
        });
    }

    // The display name follows its parts.
    for (QLineEdit* part : {edRagSoc, edPrimoNome, edSecondoNome, edAlias})
        connect(part, &QLineEdit::textChanged, this, [this] { recomputeNome(); });
    // Combo changes recompute the name only while the first tab is the current one; the line edits
    // above do so on any tab.
    for (QComboBox* part : {edTitolo, edPrefisso, edSuffisso}) {
        connect(part, &QComboBox::editTextChanged, this, [this] {
            if (pcContatto->currentIndex() == 0)
                recomputeNome();
        });
    }
    connect(edMostraComeTipo, &QComboBox::currentIndexChanged, this, [this] {
        m_fieldsChanged = true;
        if (pcContatto->currentIndex() == 0)
            recomputeNome();
    });
    // Typing a name by hand switches to the custom rule, so later changes to the parts do not
    // overwrite it. The switch triggers the handler above, but recomputeNome() leaves the text
    // alone under that rule.
    connect(edNome, &QLineEdit::textEdited, this, [this] {
        if (edMostraComeTipo->currentIndex() != MostraComePersonalizzato)
            edMostraComeTipo->setCurrentIndex(MostraComePersonalizzato);
    });

    connect(edUsaEmailDitta, &QCheckBox::clicked, this, [this] {
        m_touched.insert(edUsaEmailDitta);
        m_fieldsChanged = true;
    });
    for (int i = 0; i < edTipoContatto->Count(); ++i)
        connect(edTipoContatto->Button(i), &QRadioButton::clicked, this, [this, i] { tipoContattoClick(i); });
    for (int i = 0; i < edSesso->Count(); ++i) {
        connect(edSesso->Button(i), &QRadioButton::clicked, this, [this] {
            m_touched.insert(edSesso);
            m_fieldsChanged = true;
        });
    }
    // The box stands for the whole pair: a change to either the tick or the date marks the box as
    // touched, which is the key load() and collect() use for the stored date. The date is shown
    // only for a person whose box is ticked.
    const auto dateBox = [this](QCheckBox* box, QDateEdit* date) {
        connect(box, &QCheckBox::toggled, this, [this, box, date](bool on) {
            date->setVisible(on && m_kind == LatoProprio);
            m_touched.insert(box);
            m_fieldsChanged = true;
        });
        connect(date, &QDateEdit::dateChanged, this, [this, box] {
            m_touched.insert(box);
            m_fieldsChanged = true;
        });
    };
    dateBox(cbCompleanno, edCompleanno);
    dateBox(cbAnniversario, edAnniversario);
    connect(edUsaContattoEsistente, &QCheckBox::clicked, this, [this] {
        usaContattoEsistenteChanged();
        m_fieldsChanged = true;
    });
    connect(btCercaSocieta, &QPushButton::clicked, this, &TFrmEdContatto::btCercaSocietaClick);
    // Writes the code of the chosen row into the field. setText() does not emit textEdited, so the
    // field is marked by hand; otherwise textOf() would go on returning the loaded code. The range
    // check guards the table access.
    for (auto [edit, combo] : {std::pair{edProvincia, cbProvincia}, std::pair{edProvinciaSoc, cbProvinciaSoc}}) {
        connect(combo, &QComboBox::activated, this, [this, edit = edit](int index) {
            if (index < 0 || index >= static_cast<int>(ProvinceCount))
                return;
            edit->setText(fromWin1252(Province()[static_cast<std::size_t>(index)].Sigla));
            fieldEdited(edit);
            m_fieldsChanged = true;
            edit->setFocus();
        });
    }
    connect(btOK, &QPushButton::clicked, this, &TFrmEdContatto::btOKClick);
    connect(btAnnulla, &QPushButton::clicked, this, &TFrmEdContatto::reject);
}

// --- Values ------------------------------------------------------------------------------------------

void TFrmEdContatto::setText(QWidget* field, const AnsiString& value)
{
    // Fills a widget from a stored value and remembers that value as loaded. It handles the three
    // kinds of text widget listed in textColumns().
    const QString text = fromWin1252(value);
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(field))
        combo->setEditText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(field))
        memo->setPlainText(text);
    // Stored as it came, before the widget can alter it. The edit may cut it to its maximum
    // length, and a memo turns CR LF line ends into plain LF.
    m_original[field] = value;
}

AnsiString TFrmEdContatto::textOf(QWidget* field) const
{
    // An untouched field returns its loaded value and not what the screen shows. A stored postcode
    // of 7 characters appears as 5 in edCAPSoc, yet all 7 are saved unless the user edits it.
    const auto original = m_original.find(field);
    if (original != m_original.end() && !m_touched.contains(field))
        return original->second;
    // Edited fields, and those of a new contact, are read from the widget and trimmed; loaded
    // values are returned untrimmed.
    return trim(toWin1252(orv::addressbook::fieldText(field)));
}

void TFrmEdContatto::fieldEdited(QWidget* field)
{
    // While the constructor fills the form, changes are not the user's and must not be recorded.
    if (m_loading)
        return;
    m_touched.insert(field);
    m_textModified = true;
}

// Derived from textColumns(), so the encoding check on OK covers the same fields that are saved.
std::vector<QWidget*> TFrmEdContatto::textFields() const
{
    std::vector<QWidget*> fields;
    for (const auto& column : textColumns())
        fields.push_back(column.first);
    return fields;
}

std::vector<std::pair<QWidget*, AnsiString TContattoDati::*>> TFrmEdContatto::textColumns() const
{
    using D = TContattoDati;
    // One table pairs each text widget with its column, and load(), collect() and textFields() all
    // walk it. A new text field added here is loaded, checked and saved; one left out is none of
    // these.
    return {{edPrefisso, &D::Prefisso},       {edTitolo, &D::Titolo},           {edRagSoc, &D::RagSoc},
            {edPrimoNome, &D::PrimoNome},     {edSecondoNome, &D::SecondoNome}, {edIniziali, &D::Iniziali},
            {edSuffisso, &D::Suffisso},       {edAlias, &D::Alias},             {edNome, &D::Nome},
            {edNote, &D::Note},               {edConiuge, &D::Coniuge},         {edFigli, &D::Figli},
            {edVia, &D::Via},                 {edCAP, &D::CAP},                 {edLocalita, &D::Localita},
            {edProvincia, &D::Provincia},     {edNazione, &D::Nazione},         {edViaSoc, &D::ViaSoc},
            {edCAPSoc, &D::CAPSoc},           {edLocalitaSoc, &D::LocalitaSoc}, {edProvinciaSoc, &D::ProvinciaSoc},
            {edNazioneSoc, &D::NazioneSoc},   {edPrefissoSoc, &D::PrefissoSoc}, {edNomeSocieta, &D::NomeSocieta},
            {edDipartimento, &D::Dipartimento}, {edUfficio, &D::Ufficio},       {edPosizione, &D::Posizione},
            {edProfessione, &D::Professione}};
}

void TFrmEdContatto::load(const TContattoDati& d)
{
    for (const auto& [field, column] : textColumns())
        setText(field, d.*column);
    // 'F' selects button 1, 'M' button 0 and any other letter button 2. The letter itself is
    // remembered below, so a stored blank shows as unspecified but is saved back as a blank unless
    // a button is clicked.
    edSesso->SetItemIndex(d.Sesso == 'F' ? 1 : d.Sesso == 'M' ? 0 : 2);
    m_original[edSesso] = AnsiString(1, d.Sesso);
    for (const auto& [box, date, value] : {std::tuple{cbCompleanno, edCompleanno, &d.Compleanno},
                                           std::tuple{cbAnniversario, edAnniversario, &d.Anniversario}}) {
        TDateTime when = 0;
        // A value that does not parse as a date leaves the box unticked and the date at today. Its
        // text is still remembered under the box, so leaving the pair alone writes the same text
        // back.
        if (ParseSqlDate(*value, when)) {
            box->setChecked(true);
            date->setDate(toQDate(when));
            date->setVisible(true);
        }
        m_original[box] = *value;
    }
    edUsaEmailDitta->setChecked(d.UsaEmailDitta == 'S');
    m_original[edUsaEmailDitta] = AnsiString(1, d.UsaEmailDitta);
    // Just the number is taken here; restoreCompanyLink() afterwards looks up the company and
    // decides whether the link still stands.
    m_idSocieta = d.IDSocieta;
    m_loadedNome = d.Nome;
    // Clamped because the stored rule number may lie outside the list offered for this kind.
    edMostraComeTipo->setCurrentIndex(ClampMostraComeTipo(m_listKind, d.MostraComeTipo));
}

TContattoDati TFrmEdContatto::collect() const
{
    // Starting from the loaded record preserves the columns the form does not edit. For an
    // insertion nothing was loaded into m_loaded.
    TContattoDati d = m_loaded;
    d.TipoContatto = m_kind;
    for (const auto& [field, column] : textColumns())
        d.*column = textOf(field);
    // A combo without a selection gives -1, which is saved as 0.
    d.MostraComeTipo = std::max(edMostraComeTipo->currentIndex(), 0);

    // True for a value that was loaded and not changed since. For a new contact m_original has no
    // such entries, so the controls are read instead.
    const auto kept = [this](const QWidget* w) { return m_original.count(w) > 0 && !m_touched.contains(w); };
    if (kept(edSesso)) {
        d.Sesso = m_original.at(edSesso).front();
    } else {
        // In the order of the radio buttons: item 0 gives 'M', 1 gives 'F', 2 gives 'N'. No
        // selection also gives 'N'.
        static constexpr char letters[] = {'M', 'F', 'N'};
        const int item = edSesso->ItemIndex();
        d.Sesso = item >= 0 && item < 3 ? letters[item] : 'N';
    }
    for (const auto& [box, date, value] : {std::tuple{cbCompleanno, edCompleanno, &d.Compleanno},
                                           std::tuple{cbAnniversario, edAnniversario, &d.Anniversario}}) {
        // An untouched pair returns its stored text; otherwise a ticked box gives a date such as
        // 1980-03-07 and an unticked one an empty string.
        if (kept(box))
            *value = m_original.at(box);
        else
            *value = box->isChecked() ? toWin1252(date->date().toString(QStringLiteral("yyyy-MM-dd"))) : AnsiString();
    }
    d.UsaEmailDitta = kept(edUsaEmailDitta) ? m_original.at(edUsaEmailDitta).front()
                                             : (edUsaEmailDitta->isChecked() ? 'S' : ' ');
    // Unticking the box drops the link but not the company name, which is saved as text through
    // textColumns().
    d.IDSocieta = edUsaContattoEsistente->isChecked() ? m_idSocieta : 0;
    return d;
}

// --- Delivery addresses ----------------------------------------------------------------------------

void TFrmEdContatto::AddRecapito(char side, int tipo, bool predefinito, const AnsiString& recapito)
{
    // Lets a caller add an address without the entry dialog. The side and type choose the list,
    // and the new entry becomes the selected row: with three entries after the addition, row 2.
    TRecapito r;
    r.Tipo = tipo;
    r.Recapito = recapito;
    r.Predefinito = predefinito;
    const int lista = ListaOfRecapito(side, tipo);
    m_liste[static_cast<std::size_t>(lista)].push_back(std::move(r));
    RiempiLista(lista, static_cast<int>(m_liste[static_cast<std::size_t>(lista)].size()) - 1);
    m_recapitiChanged = true;
}

void TFrmEdContatto::RiempiLista(int lista, int selected)
{
    const TArRecapito& list = m_liste[static_cast<std::size_t>(lista)];
    const ListControls& c = m_lists[lista];
    // Creating and marking the items fires itemChanged; without this flag each of them would be
    // taken for a tick by the user.
    m_filling = true;
    c.box->clear();
    for (const TRecapito& r : list) {
        auto* item = new QListWidgetItem(fromWin1252(RecapitoLineText(r)), c.box);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(r.Predefinito ? Qt::Checked : Qt::Unchecked);
        QFont font = c.box->font();
        // Bold marks the default entry and the automatic ones; the tick shows the default alone.
        font.setBold(r.Predefinito || r.Automatico);
        item->setFont(font);
    }
    // The requested row is brought into range. After the last of three entries is deleted, row 2
    // is asked for but two remain, so row 1 is selected.
    if (!list.empty())
        c.box->setCurrentRow(std::clamp(selected, 0, static_cast<int>(list.size()) - 1));
    // Editing and deleting need an entry, so both are disabled on an empty list.
    c.varia->setEnabled(!list.empty());
    c.elimina->setEnabled(!list.empty());
    m_filling = false;
}

bool TFrmEdContatto::restricted(const TRecapito& r) const
{
    // Restricts by the type of the entry and not by its list, so other telephone numbers stay
    // editable for a restricted user.
    return m_restrictMobile && r.Tipo == TipoRecapito::Cellulare;
}

void TFrmEdContatto::listItemChanged(int lista, int row)
{
    // Ignores the changes made by this class itself, and a row of -1, which the box returns for an
    // item it does not hold.
    if (m_filling || row < 0)
        return;
    TArRecapito& list = m_liste[static_cast<std::size_t>(lista)];
    const auto at = static_cast<std::size_t>(row);
    if (at >= list.size())
        return;
    // The view has already changed the tick by the time this runs, so refusing means putting it
    // back from the record. The flag keeps that correction from calling this method again.
    if (restricted(list[at])) {
        m_filling = true;
        m_lists[lista].box->item(row)->setCheckState(list[at].Predefinito ? Qt::Checked : Qt::Unchecked);
        m_filling = false;
        AppMessageBox(MobileEdit, MsgBoxFlags::Error, this);
        return;
    }
    // The rule is applied to the records first, and may alter entries other than the clicked one;
    // that is why the marks of the whole list are then copied back to the view.
    MakeDefaultRecapito(list, at);
    // The items stay (the view is still handling this one): only their marks and fonts change.
    m_filling = true;
    QListWidget* box = m_lists[lista].box;
    for (int i = 0; i < box->count() && i < static_cast<int>(list.size()); ++i) {
        const TRecapito& r = list[static_cast<std::size_t>(i)];
        box->item(i)->setCheckState(r.Predefinito ? Qt::Checked : Qt::Unchecked);
        QFont font = box->font();
        font.setBold(r.Predefinito || r.Automatico);
        box->item(i)->setFont(font);
    }
    m_filling = false;
    m_recapitiChanged = true;
}

void TFrmEdContatto::NuovoRecapito(int lista)
{
    openRecapito(lista, false);
}

void TFrmEdContatto::VariaRecapito(int lista)
{
    openRecapito(lista, true);
}

void TFrmEdContatto::openRecapito(int lista, bool edit)
{
    // Common path for adding and editing. The dialog works on a local copy and the list is written
    // only after the checks pass, so cancelling or being refused leaves the list unchanged.
    TArRecapito& list = m_liste[static_cast<std::size_t>(lista)];
    QListWidget* box = m_lists[lista].box;
    const int row = box->currentRow();
    TRecapito record;
    record.Tipo = tipoOfLista(lista);
    if (edit) {
        // Double click and button both arrive here, and there may be no current row.
        if (row < 0 || row >= static_cast<int>(list.size()))
            return;
        record = list[static_cast<std::size_t>(row)];
        if (restricted(record)) {
            AppMessageBox(MobileEdit, MsgBoxFlags::Error, this);
            box->setFocus();
            return;
        }
    }
    TFrmEdRecapito dialog(edit ? 1 : 0, this, record, tipoOfLista(lista));
    if (dialog.exec() != QDialog::Accepted) {
        box->setFocus();
        return;
    }
    const int tipo = dialog.TipoScelto();
    // The earlier check covers the type the entry had; this one covers the type chosen in the
    // dialog. Without it a restricted user could add an office number and turn it into a mobile
    // one. tipoOfLista() returns Ufficio just for the telephone lists.
    if (tipoOfLista(lista) == TipoRecapito::Ufficio && m_restrictMobile && tipo == TipoRecapito::Cellulare) {
        AppMessageBox("Permessi insufficienti per inserire o modificare un recapito di tipo cellulare.",
                      MsgBoxFlags::Error, this);
        box->setFocus();
        return;
    }
    // An entry that changes type does not take its default mark along; one that keeps its type
    // does.
    if (edit && tipo != record.Tipo)
        record.Predefinito = false;
    record.Tipo = tipo;
    int at = row;
    // An edit replaces the entry in place and keeps its position, while a new entry goes to the
    // end; `at` is the row to select in either case.
    if (edit) {
        list[static_cast<std::size_t>(row)] = record;
    } else {
        list.push_back(record);
        at = static_cast<int>(list.size()) - 1;
    }
    RiempiLista(lista, at);
    m_recapitiChanged = true;
    box->setFocus();
}

void TFrmEdContatto::EliminaRecapito(int lista)
{
    TArRecapito& list = m_liste[static_cast<std::size_t>(lista)];
    QListWidget* box = m_lists[lista].box;
    const int row = box->currentRow();
    // Refuses a mobile number for a restricted user before asking for confirmation, so the
    // question appears only when deletion is possible.
    if (row >= 0 && row < static_cast<int>(list.size())) {
        const TRecapito& r = list[static_cast<std::size_t>(row)];
        if (restricted(r)) {
            AppMessageBox("Permessi insufficienti per eliminare un recapito di tipo cellulare.", MsgBoxFlags::Error,
                          this);
        } else if (AppMessageBox("Confermare eliminazione di \"" + RecapitoLineText(r) + "\"?", MsgBoxFlags::YesNo,
                                 this) == MsgBoxAnswer::IDYES) {
            // `r` refers into the list and is invalid from here on. Passing the same row to
            // RiempiLista() selects the entry that moved up, or the new last one.
            list.erase(list.begin() + row);
            RiempiLista(lista, row);
            m_recapitiChanged = true;
        }
    }
    box->setFocus();
}

// --- Name, kind, company and provinces ------------------------------------------------------------

void TFrmEdContatto::fillMostraCome(char listKind)
{
    // The position in this combo is the rule number that ComposeNome() receives and that is saved
    // as MostraComeTipo, so the order of the texts matters.
    edMostraComeTipo->clear();
    for (const char* text : MostraComeTesti(listKind))
        edMostraComeTipo->addItem(fromWin1252(text));
}

void TFrmEdContatto::recomputeNome()
{
    if (m_loading)
        return;
    // The custom rule, and the -1 of an empty combo, leave the name as the user wrote it.
    const int rule = edMostraComeTipo->currentIndex();
    if (rule <= MostraComePersonalizzato)
        return;
    // Parts are read through textOf(), so untouched ones contribute their full stored text even
    // where the field shows it shortened. The initials do not take part.
    TNomeParti parts;
    parts.Prefisso = textOf(edPrefisso);
    parts.Titolo = textOf(edTitolo);
    parts.RagSoc = textOf(edRagSoc);
    parts.PrimoNome = textOf(edPrimoNome);
    parts.SecondoNome = textOf(edSecondoNome);
    parts.Suffisso = textOf(edSuffisso);
    parts.Alias = textOf(edAlias);
    // Uses m_listKind and not m_kind: the combo was filled for the kind the dialog opened with and
    // is not refilled on a switch, so the rule number has meaning for that kind only.
    const QString name = fromWin1252(ComposeNome(m_listKind, rule, parts));
    if (name != edNome->text()) {
        edNome->setText(name);
        // Text set by code does not count as edited, so the name is marked here; otherwise the
        // save would write the loaded name back. Comparing first avoids marking a name that came
        // out the same.
        m_touched.insert(edNome);
    }
}

void TFrmEdContatto::applyKindLayout()
{
    // Brings the title, tabs, labels and visible fields into line with m_kind. It changes no
    // values, so it can be repeated after every switch.
    const bool company = m_kind == LatoSocieta;
    setWindowTitle((company ? QStringLiteral("Società o ente:") : QStringLiteral("Persona fisica:")) + m_modeText);
    // The tab is looked up through the parent of one of its fields, which avoids relying on a
    // fixed tab number.
    pcContatto->setTabVisible(pcContatto->indexOf(edNomeSocieta->parentWidget()), !company);
    lbRagSoc->setText(company ? QStringLiteral("Ragione sociale o denomina&zione")
                              : QStringLiteral("&Cognome o ragione sociale"));
    for (QWidget* w : m_personOnly)
        w->setVisible(!company);
    // Shown only when both conditions hold, so returning to a person does not reveal a date whose
    // box is unticked.
    edCompleanno->setVisible(!company && cbCompleanno->isChecked());
    edAnniversario->setVisible(!company && cbAnniversario->isChecked());
    // A company's alias takes the row of the names it does not have.
    m_nameGrid->removeWidget(m_lbAlias);
    // Both widgets are taken out of the grid before being added again, so that they do not stay in
    // two cells. The alias goes to row 3 for a company and back to row 5 for a person.
    m_nameGrid->removeWidget(edAlias);
    m_nameGrid->addWidget(m_lbAlias, company ? 3 : 5, 0);
    m_nameGrid->addWidget(edAlias, company ? 3 : 5, 1);
}

void TFrmEdContatto::restoreCompanyLink()
{
    // Without a link the stored company text and the check box stay as they are.
    if (m_idSocieta == 0)
        return;
    const AnsiString name = NomeSocietaCollegata(m_conn, m_idSocieta);
    if (name.empty()) {
        // The company is gone (or nameless): the person keeps its own company text only.
        edUsaContattoEsistente->setChecked(false);
        m_idSocieta = 0;
        return;
    }
    edUsaContattoEsistente->setChecked(true);
    edNomeSocieta->setText(fromWin1252(name));
    // The linked company's current name also replaces the remembered one. If it was renamed since
    // the person was saved, an untouched field then saves the new name and not the old text.
    m_original[edNomeSocieta] = name;
}

void TFrmEdContatto::usaContattoEsistenteChanged()
{
    // While linked, the name can be changed through the search alone, so it cannot drift from the
    // company that m_idSocieta points to.
    const bool existing = edUsaContattoEsistente->isChecked();
    edNomeSocieta->setReadOnly(existing);
    btCercaSocieta->setVisible(existing);
}

void TFrmEdContatto::tipoContattoClick(int item)
{
    const char kind = item == 1 ? LatoSocieta : LatoProprio;
    // Clicking the button already selected must not mark the form as changed.
    if (kind == m_kind)
        return;
    // Turning a person into a company hides the person's fields and the whole company tab. Their
    // contents are gathered first so that PuoDiventareSocieta() can refuse the switch while data
    // would be hidden. The opposite direction needs no such check.
    if (kind == LatoSocieta) {
        TDatiSoloPersona d;
        d.PrimoNome = textOf(edPrimoNome);
        d.SecondoNome = textOf(edSecondoNome);
        d.Iniziali = textOf(edIniziali);
        d.Suffisso = textOf(edSuffisso);
        d.Coniuge = textOf(edConiuge);
        d.Figli = textOf(edFigli);
        d.UsaEmailDitta = edUsaEmailDitta->isChecked();
        d.SessoIndex = edSesso->ItemIndex();
        d.Compleanno = cbCompleanno->isChecked();
        d.Anniversario = cbAnniversario->isChecked();
        d.ViaSoc = textOf(edViaSoc);
        d.CAPSoc = textOf(edCAPSoc);
        d.LocalitaSoc = textOf(edLocalitaSoc);
        d.ProvinciaSoc = textOf(edProvinciaSoc);
        d.NazioneSoc = textOf(edNazioneSoc);
        d.PrefissoSoc = textOf(edPrefissoSoc);
        d.NomeSocieta = textOf(edNomeSocieta);
        d.Dipartimento = textOf(edDipartimento);
        d.Ufficio = textOf(edUfficio);
        d.Posizione = textOf(edPosizione);
        d.Professione = textOf(edProfessione);
        d.UsaContattoEsistente = edUsaContattoEsistente->isChecked();
        // A single address in any of the three company lists makes this false.
        d.ListeSocietaVuote = m_liste[ListaRecapiti::TelefoniSoc].empty() && m_liste[ListaRecapiti::EMailsSoc].empty()
            && m_liste[ListaRecapiti::WebsSoc].empty();
        if (!PuoDiventareSocieta(d)) {
            AppMessageBox(CambioTipoNonConsentito, MsgBoxFlags::Error, this);
            // The click has already moved the selection, so it is set back to the person button;
            // m_kind has not changed yet.
            edTipoContatto->SetItemIndex(0);
            return;
        }
    }
    m_kind = kind;
    m_fieldsChanged = true;
    // The company tab becomes visible again, so the linked name and the state of its controls are
    // set up once more before the layout is applied.
    if (kind == LatoProprio) {
        restoreCompanyLink();
        usaContattoEsistenteChanged();
    }
    applyKindLayout();
}

void TFrmEdContatto::btCercaSocietaClick()
{
    // Local copies go to the dialog and are read back after it is accepted, so a cancelled search
    // leaves both the name and the link as they were.
    AnsiString name = textOf(edNomeSocieta);
    std::int32_t id = m_idSocieta;
    TFrmScegliSocieta dialog(m_bookID, this, name, id, m_conn);
    if (dialog.exec() != QDialog::Accepted)
        return;
    edNomeSocieta->setText(fromWin1252(name));
    // Without this mark textOf() would return the previously loaded company name, which would then
    // be saved beside the new number.
    m_touched.insert(edNomeSocieta);
    m_idSocieta = id;
    m_fieldsChanged = true;
}

void TFrmEdContatto::showProvinceList(QLineEdit* edit, QComboBox* combo)
{
    // A code that is not found leaves the current row alone, so the list still opens.
    const int at = ProvinciaOfSigla(toWin1252(edit->text()));
    if (at >= 0)
        combo->setCurrentIndex(at);
}

bool TFrmEdContatto::eventFilter(QObject* watched, QEvent* event)
{
    // The type test comes first because the cast to a key event is valid only for key events.
    // Returning true consumes F4; everything else goes on to the base class.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4) {
        if (watched == edProvincia) {
            cbProvincia->showPopup();
            return true;
        }
        if (watched == edProvinciaSoc) {
            cbProvinciaSoc->showPopup();
            return true;
        }
    }
    return TFrmGenericDialog::eventFilter(watched, event);
}

// --- Closing -----------------------------------------------------------------------------------------

void TFrmEdContatto::btOKClick()
{
    // Taking the focus makes the field being edited finish its input first. A date edit, for
    // instance, interprets typed text when it loses the focus.
    btOK->setFocus();
    if (m_recapitiChanged)
        m_fieldsChanged = true;
    // Runs before the save because the text is stored as Windows-1252. A failed check leaves the
    // dialog open with nothing written.
    if (!orv::addressbook::checkWin1252(textFields(), this))
        return;
    // Trimmed again because an untouched name is returned as loaded: a stored name made of blanks
    // alone must also be refused.
    if (trim(textOf(edNome)).empty()) {
        AppMessageBox("Il nome è un campo obbligatorio.", MsgBoxFlags::Error, this);
        pcContatto->setCurrentIndex(0);
        edNome->setFocus();
        return;
    }
    // Everything the save needs travels in one record. For a modification m_bookID is the book
    // read from the row, not the one passed by the caller.
    TContattoSalvataggio save;
    save.Modifica = m_mode == 1;
    save.IDRubrica = m_bookID;
    save.IDGruppo = m_groupID;
    save.ID = m_contactID;
    save.Dati = collect();
    save.RecapitiCambiati = m_recapitiChanged;
    save.Liste = m_liste;
    // The name as it was at loading goes along with the new one, so the save can compare the two.
    save.NomeCaricato = m_loadedNome;
    AnsiString avviso;
    try {
        // The number comes back from the save, which matters for a new contact. A vanished row is
        // caught ahead of the general errors because it ends the dialog, while the others leave it
        // open with the user's input intact.
        const TContattoSalvato saved = SalvaContatto(m_conn, save);
        m_contactID = saved.ID;
        avviso = saved.Avviso;
    } catch (const ERigaEliminata& e) {
        // Nothing to save into any more: told, and the book window shows what there is.
        AppMessageBox(e.what(), MsgBoxFlags::Error, this);
        m_vanished = true;
        // A result code of its own lets the caller tell this outcome from an ordinary cancel.
        done(RisultatoRigaEliminata);
        return;
    } catch (const std::exception& e) {
        // Nothing was kept (a change another workstation held up included): the user can try
        // again, correct or cancel.
        AppMessageBox(ShownErrorText(e), MsgBoxFlags::Error, this);
        return;
    }
    // The notice comes with a save that succeeded, so the dialog closes after it is read.
    if (!avviso.empty())
        AppMessageBox(avviso, MsgBoxFlags::Information, this);
    accept();
}

void TFrmEdContatto::reject()
{
    // Escape and closing the window arrive here too, as does the cancel button. Any of the three
    // flags is enough to ask, and an answer other than yes keeps the dialog open. After the
    // contact has vanished there is nothing left to lose, so the question is skipped.
    if (!m_vanished && (m_fieldsChanged || m_recapitiChanged || m_textModified)
        && AppMessageBox("Annullare le modifiche?", MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;
    TFrmGenericDialog::reject();
}
