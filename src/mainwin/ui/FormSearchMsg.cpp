/*
 * Lets the user set criteria, turns them into SQL and lists the messages found, with commands to
 * open, move, copy, delete, link, scan or print them. Each search takes the state of the controls
 * as a TSearchCriteria and replaces m_rows; the grid numbers its rows from 1, so the row commands
 * read m_rows at row - 1. A command that changes messages sets m_changed and normally searches
 * again, naming the message that should be current afterwards. The controls must be built, then
 * connected, then given their first values. Closing ends in reject(), which sends the owner an
 * event with the message and folder to go to.
 */
#include "FormSearchMsg.h"

#include "Accounts.h"
#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "AppServices.h"
#include "ICaseFileLink.h"
#include "IScanWindow.h"
#include "MainWindowEvents.h"
#include "BXVLStringGrid.h"
#include "CurrentUser.h"
#include "FolderTree.h"
#include "Folders.h"
#include "FormDlScegliCartellaOV.h"
#include "FormMsgVirtualFolders.h"
#include "FormStampaListMsg.h"
#include "HourglassCursor.h"
#include "StoredMsgOpen.h"
#include "LocalSettings.h"
#include "MessageRow.h"
#include "MsgCommands.h"
#include "MsgDelete.h"
#include "MsgListGrid.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "ProcessedFlag.h"
#include "FormDlSendHardNotification.h"
#include "PromptBoxes.h"
#include "QtDates.h"
#include "ScreenFit.h"
#include "ServerConnection.h"
#include "TextChars.h"
#include "TextQt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

using namespace orv::mainwin;
using orv::chars::trim;
using orv::routing::TMoveMode;
using orv::services::appServices;

namespace {

using orv::text::fromWin1252;
using orv::text::toWin1252;

// Rows per page when the list is read in pages (SpeedAccess).
constexpr int SearchPageSize = 18;

// The items keep the order given here, and the combo index is their position. Several callers cast
// that index straight to an enumeration or compare it with a number, so reordering the texts of
// such a combo changes what is searched without any error.
QComboBox* namedCombo(QWidget* parent, const char* name, std::initializer_list<QString> items)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    for (const QString& item : items)
        combo->addItem(item);
    return combo;
}

// The accessible name is passed in because both date pairs have the same visible labels, "dal" and
// "al", which alone would not tell a screen reader which date is meant.
QDateEdit* namedDate(QWidget* parent, const char* name, const QString& accessible)
{
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edit->setAccessibleName(accessible);
    return edit;
}

} // namespace

// The event holds the outcome by value, fixed at the moment of closing, so its receiver needs
// nothing from the window's state. The window pointer comes along so that the owner knows which
// window has closed.
TSearchClosedEvent::TSearchClosedEvent(std::int32_t msgID, std::int32_t folderID, bool changed, QObject* window)
    : QEvent(orv::services::mainWindowEvent(orv::services::EvSearchClosed)), MsgID(msgID), FolderID(folderID),
      Changed(changed), Window(window)
{
}

// The base gets no parent, so the window stands on its own and Qt does not delete it together with
// `owner`. The owner is kept in m_owner only, which reject() tests to choose between posting an
// event and freeing the window.
TFrmSearchMsg::TFrmSearchMsg(QWidget* owner, std::int32_t searchFolderID, bool searchEverywhere,
                             TSearchOwnerLinks links)
    : TFrmGenericDialog(nullptr), m_owner(owner), m_searchFolderID(searchFolderID),
      m_searchEverywhere(searchEverywhere), m_links(std::move(links))
{
    setObjectName(QStringLiteral("FrmSearchMsg"));
    setWindowTitle(QStringLiteral("Cerca messaggi"));
    setWindowFlags(Qt::Window);   // its own taskbar entry
    // FormCreate runs after the connections are made, so the radio buttons it checks already reach
    // rgCartellaClick. The combos are connected through `activated`, which only a choice by the
    // user emits, so their handlers are called by hand where code sets an index.
    buildControls();
    wireControls();
    FormCreate();
}

TFrmSearchMsg::~TFrmSearchMsg() = default;

// Sets only what needs no database; the values that depend on the connection or on the folder come
// later, in FormCreate. Each field must exist before the buddyLabel call that names it, and every
// control before the layouts and the tab order at the end.
void TFrmSearchMsg::buildControls()
{
    using orv::ui::namedButton;
    using orv::ui::namedCheckBox;
    using orv::ui::namedLineEdit;
    using orv::ui::buddyLabel;

    rgCartella = new QGroupBox(QStringLiteral(" Cerca "), this);
    rgCartella->setObjectName(QStringLiteral("rgCartella"));
    // Radio buttons exclude one another among the children of one parent. This pair and the three
    // of rgTipoCercaTesto therefore need their own group boxes; directly on the window, all five
    // would form a single choice.
    rbCartellaCorrente = new QRadioButton(QStringLiteral("n&ella cartella corrente"), rgCartella);
    rbCartellaCorrente->setObjectName(QStringLiteral("rbCartellaCorrente"));
    rbTutteCartelle = new QRadioButton(QStringLiteral("in t&utte le cartelle"), rgCartella);
    rbTutteCartelle->setObjectName(QStringLiteral("rbTutteCartelle"));
    btSfoglia = namedButton(rgCartella, "btSfoglia", QStringLiteral("..."));
    btSfoglia->setToolTip(QStringLiteral("Sfoglia"));
    btSfoglia->setAccessibleName(QStringLiteral("Sfoglia"));
    // Push buttons in a dialog are auto-default unless told otherwise, and would take the default
    // role from btTrova when they get the focus.
    btSfoglia->setAutoDefault(false);
    edIncludiSubCartelle = namedCheckBox(rgCartella, "edIncludiSubCartelle", QStringLiteral("Includi sottocartelle"));
    edIncludiSubCartelle->setChecked(true);
    // One line, so that Tab follows the reading order.
    auto* groupLayout = new QHBoxLayout(rgCartella);
    groupLayout->addWidget(rbCartellaCorrente);
    groupLayout->addWidget(btSfoglia);
    groupLayout->addWidget(edIncludiSubCartelle);
    groupLayout->addSpacing(20);
    groupLayout->addWidget(rbTutteCartelle);
    groupLayout->addStretch(1);

    // These two entries hold indexes 0 and 1, and FormCreate appends the accounts after them. The
    // account at combo index i is therefore m_accounts[i - 2]: index 3 is m_accounts[1]. Another
    // fixed entry would mean changing that offset in edAccountChange and criteria.
    edAccount = namedCombo(this, "edAccount", {QStringLiteral("<tutti>"), QStringLiteral("<indefinito>")});
    // The index is cast to TSearchKind, so the entries must follow the order of its values.
    edTipoMessaggio = namedCombo(this, "edTipoMessaggio",
                                 {QStringLiteral("<tutti>"), QStringLiteral("e-mail"), QStringLiteral("fax"),
                                  QStringLiteral("SMS")});
    // The index is cast to TSearchState in criteria(), with the same need for matching order.
    edStatoMessaggio = namedCombo(this, "edStatoMessaggio",
                                  {QStringLiteral("<tutti>"), QStringLiteral("inviato"), QStringLiteral("fallito"),
                                   QStringLiteral("ricevuto"), QStringLiteral("<indefinito>")});
    edMsgFrom = namedLineEdit(this, "edMsgFrom");
    edMsgTo = namedLineEdit(this, "edMsgTo");
    edMsgCc = namedLineEdit(this, "edMsgCc");
    edMsgSubject = namedLineEdit(this, "edMsgSubject");

    // D belongs to "&Da", the field searched most; the fields whose letters are all taken ("A",
    // "Cc", "Stato messaggio", "Cerca in", "dal", "al") are the next Tab stop after a neighbour
    // that has one.
    edDTCreato = namedCheckBox(this, "edDTCreato", QStringLiteral("Data crea&zione"));
    edDTCreatoDal = namedDate(this, "edDTCreatoDal", QStringLiteral("Data creazione dal"));
    edDTCreatoAl = namedDate(this, "edDTCreatoAl", QStringLiteral("Data creazione al"));
    lbDTCreatoDal = buddyLabel(this, QStringLiteral("dal"), edDTCreatoDal);
    lbDTCreatoAl = buddyLabel(this, QStringLiteral("al"), edDTCreatoAl);
    edDTRxTx = namedCheckBox(this, "edDTRxTx", QStringLiteral("Data &ricezione/invio"));
    edDTRxTxDal = namedDate(this, "edDTRxTxDal", QStringLiteral("Data ricezione/invio dal"));
    edDTRxTxAl = namedDate(this, "edDTRxTxAl", QStringLiteral("Data ricezione/invio al"));
    lbDTRxTxDal = buddyLabel(this, QStringLiteral("dal"), edDTRxTxDal);
    lbDTRxTxAl = buddyLabel(this, QStringLiteral("al"), edDTRxTxAl);

    edLumaqLinked = namedCheckBox(this, "edLumaqLinked", QStringLiteral("Collegati a Lu&maq"));
    edMsgDaLeggere = namedCheckBox(this, "edMsgDaLeggere", QStringLiteral("&Messaggi da leggere"));
    edEscludiCestinati = namedCheckBox(this, "edEscludiCestinati", QStringLiteral("E&scludi messaggi cestinati"));
    edEscludiCestinati->setChecked(true);
    edOrdinaPerCartelle = namedCheckBox(this, "edOrdinaPerCartelle", QStringLiteral("Ordina in base alle cartelle"));
    // The index is cast to TSearchVirtual: include, exclude, only.
    edVirtualFolders = namedCombo(this, "edVirtualFolders",
                                  {QStringLiteral("includi cartelle virtuali"),
                                   QStringLiteral("escludi cartelle virtuali"),
                                   QStringLiteral("solo in cartelle virtuali")});
    edVirtualFolders->setAccessibleName(QStringLiteral("Cartelle virtuali"));

    // Index 1 means that the text is looked for in the attachment list; edTipoMessaggioChange sets
    // and criteria() tests that number.
    edCercaTestoIn = namedCombo(this, "edCercaTestoIn",
                                {QStringLiteral("Testo contenuto"), QStringLiteral("Elenco allegati")});
    lbCercaTestoIn = buddyLabel(this, QStringLiteral("Cerca in"), edCercaTestoIn);
    edTesto = namedLineEdit(this, "edTesto");
    edTesto->setAccessibleName(QStringLiteral("Testo da cercare"));
    rgTipoCercaTesto = new QGroupBox(QStringLiteral(" cerca le parole richieste "), this);
    rgTipoCercaTesto->setObjectName(QStringLiteral("rgTipoCercaTesto"));
    rbEsattamente = new QRadioButton(QStringLiteral("esattamente"), rgTipoCercaTesto);
    rbEsattamente->setObjectName(QStringLiteral("rbEsattamente"));
    rbTuttePresenti = new QRadioButton(QStringLiteral("tutte presenti"), rgTipoCercaTesto);
    rbTuttePresenti->setObjectName(QStringLiteral("rbTuttePresenti"));
    rbAlmenoUna = new QRadioButton(QStringLiteral("almeno una"), rgTipoCercaTesto);
    rbAlmenoUna->setObjectName(QStringLiteral("rbAlmenoUna"));
    rbTuttePresenti->setChecked(true);
    auto* wordsLayout = new QHBoxLayout(rgTipoCercaTesto);
    wordsLayout->addWidget(rbEsattamente);
    wordsLayout->addWidget(rbTuttePresenti);
    wordsLayout->addWidget(rbAlmenoUna);
    edWithAttach = namedCheckBox(this, "edWithAttach", QStringLiteral("Con a&llegati"));

    grListMsg = new TBXVLStringGrid(this);
    grListMsg->setObjectName(QStringLiteral("grListMsg"));
    grListMsg->setAccessibleName(QStringLiteral("Messaggi trovati"));
    if (ParametriLocali.SpeedAccess)
        grListMsg->PageSize = SearchPageSize;

    const QPalette::ColorRole role = QPalette::WindowText;
    lbNomeCartella = new QLabel(this);
    lbNomeCartella->setObjectName(QStringLiteral("lbNomeCartella"));
    // Folder names are data. With Qt's automatic format, a name holding something like "<b>" could
    // be taken as rich text instead of being shown as it is written.
    lbNomeCartella->setTextFormat(Qt::PlainText);
    lbLumaqPra = new QLabel(this);
    lbLumaqPra->setObjectName(QStringLiteral("lbLumaqPra"));
    lbLumaqPra->setTextFormat(Qt::PlainText);
    for (QLabel* l : {lbNomeCartella, lbLumaqPra}) {
        QPalette p = l->palette();
        p.setColor(role, QColor(0x80, 0, 0));   // maroon
        l->setPalette(p);
        // Both labels describe the current row, so they stay hidden until setListCommands finds
        // rows to describe.
        l->hide();
    }

    btTrova = namedButton(this, "btTrova", QStringLiteral("&Trova"));
    btStampaListMsg = namedButton(this, "btStampaListMsg", QStringLiteral("Stampa elenco"));
    btApri = namedButton(this, "btApri", QStringLiteral("&Apri"));
    btVai = namedButton(this, "btVai", QStringLiteral("&Vai"));
    btSposta = namedButton(this, "btSposta", QStringLiteral("Sp&osta"));
    btCopia = namedButton(this, "btCopia", QStringLiteral("Co&pia"));
    btElimina = namedButton(this, "btElimina", QStringLiteral("&Elimina"));
    btChiudi = namedButton(this, "btChiudi", QStringLiteral("&Chiudi"));
    for (QPushButton* b : {btStampaListMsg, btApri, btVai, btSposta, btCopia, btElimina, btChiudi})
        b->setAutoDefault(false);
    // Enter in a criteria field starts the search. The other buttons give up auto-default above so
    // that the role stays here; eventFilter takes it away while the list has the focus.
    btTrova->setDefault(true);

    PopupMenuListMsg = new QMenu(this);
    PopupMenuListMsg->setObjectName(QStringLiteral("PopupMenuListMsg"));
    const auto item = [this](const char* name, const QString& caption) {
        QAction* a = PopupMenuListMsg->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    popmnListMsgApri = item("popmnListMsgApri", QStringLiteral("Apri"));
    popmnListMsgVai = item("popmnListMsgVai", QStringLiteral("Vai"));
    PopupMenuListMsg->addSeparator();
    popmnListMsgScanVirus = item("popmnListMsgScanVirus", QStringLiteral("Scansione e-mail con anti-virus"));
    PopupMenuListMsg->addSeparator();
    popmnListMsgSelectAll = item("popmnListMsgSelectAll", QStringLiteral("S&eleziona tutto"));
    PopupMenuListMsg->addSeparator();
    popmnListMsgSposta = item("popmnListMsgSposta", QStringLiteral("Sposta nella cartella"));
    popmnListMsgCopia = item("popmnListMsgCopia", QStringLiteral("Copia nella cartella"));
    popmnListMsgSetVirtualFolders = item("popmnListMsgSetVirtualFolders", QStringLiteral("Assegna cartelle virtuali"));
    popmnListMsgSetLumaqPra = item("popmnListMsgSetLumaqPra", QStringLiteral("Collega a Lumaq"));
    PopupMenuListMsg->addSeparator();
    popmnListMsgElimina = item("popmnListMsgElimina", QStringLiteral("Elimina"));

    // Layout: bands of criteria read left to right, top to bottom, above the list.
    const auto band = [](std::initializer_list<QWidget*> widgets, bool stretch = true) {
        // The row is created without a parent; the layout it is later added to takes ownership of
        // it.
        auto* row = new QHBoxLayout;
        for (QWidget* w : widgets)
            row->addWidget(w);
        if (stretch)
            row->addStretch(1);
        return row;
    };
    // The grid has four columns, label and field twice. The account field spans the last three and
    // the search text the last two; only columns 1 and 3 stretch, so extra width goes to the
    // fields and not to the labels.
    auto* fields = new QGridLayout;
    fields->addWidget(buddyLabel(this, QStringLiteral("Accou&nt"), edAccount), 0, 0);
    fields->addWidget(edAccount, 0, 1, 1, 3);
    fields->addWidget(buddyLabel(this, QStringLiteral("T&ipo di messaggio"), edTipoMessaggio), 1, 0);
    fields->addWidget(edTipoMessaggio, 1, 1);
    fields->addWidget(buddyLabel(this, QStringLiteral("Stato messaggio"), edStatoMessaggio), 1, 2);
    fields->addWidget(edStatoMessaggio, 1, 3);
    fields->addWidget(buddyLabel(this, QStringLiteral("&Da"), edMsgFrom), 2, 0);
    fields->addWidget(edMsgFrom, 2, 1);
    fields->addWidget(buddyLabel(this, QStringLiteral("A"), edMsgTo), 2, 2);
    fields->addWidget(edMsgTo, 2, 3);
    lbMsgCc = buddyLabel(this, QStringLiteral("Cc"), edMsgCc);
    fields->addWidget(lbMsgCc, 3, 0);
    fields->addWidget(edMsgCc, 3, 1);
    fields->addWidget(buddyLabel(this, QStringLiteral("O&ggetto"), edMsgSubject), 3, 2);
    fields->addWidget(edMsgSubject, 3, 3);
    fields->addWidget(lbCercaTestoIn, 4, 0);
    fields->addWidget(edCercaTestoIn, 4, 1);
    fields->addWidget(edTesto, 4, 2, 1, 2);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    auto* labels = new QHBoxLayout;
    labels->addWidget(lbNomeCartella, 1);
    labels->addWidget(lbLumaqPra, 1);

    // On a small screen the criteria scroll; the list and the buttons stay in sight.
    auto* criteria = new QWidget(this);
    criteria->setObjectName(QStringLiteral("pnCriteri"));
    auto* column = new QVBoxLayout(criteria);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(rgCartella);
    column->addLayout(fields);
    column->addLayout(band({rgTipoCercaTesto, edWithAttach}));
    column->addLayout(band({edDTCreato, lbDTCreatoDal, edDTCreatoDal, lbDTCreatoAl, edDTCreatoAl}));
    column->addLayout(band({edDTRxTx, lbDTRxTxDal, edDTRxTxDal, lbDTRxTxAl, edDTRxTxAl}));
    column->addLayout(band({edLumaqLinked, edMsgDaLeggere, edEscludiCestinati, edOrdinaPerCartelle}));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(orv::ui::scrollingPart(criteria));
    // The band ends with a stretch, so the two buttons added after it stand at the right edge,
    // away from the combo.
    auto* find = band({edVirtualFolders});
    find->addWidget(btTrova);
    find->addWidget(btStampaListMsg);
    layout->addLayout(find);
    // The list is the only item here with a stretch factor, so it takes the height gained when the
    // window grows.
    layout->addWidget(grListMsg, 1);
    layout->addLayout(labels);
    layout->addLayout(orv::ui::buttonRow({btApri, btVai, btSposta, btCopia, btElimina}, {btChiudi}));
    // The order of creation differs from the reading order (edVirtualFolders is made before
    // edTesto, for one), so the Tab order is set in full. A new control that takes the focus has
    // to be added here at its place.
    orv::ui::tabOrder({rbCartellaCorrente, btSfoglia, edIncludiSubCartelle, rbTutteCartelle, edAccount,
                       edTipoMessaggio, edStatoMessaggio, edMsgFrom, edMsgTo, edMsgCc, edMsgSubject, edCercaTestoIn,
                       edTesto, rbEsattamente, rbTuttePresenti, rbAlmenoUna, edWithAttach, edDTCreato, edDTCreatoDal,
                       edDTCreatoAl, edDTRxTx, edDTRxTxDal, edDTRxTxAl, edLumaqLinked, edMsgDaLeggere,
                       edEscludiCestinati, edOrdinaPerCartelle, edVirtualFolders, btTrova, btStampaListMsg, grListMsg,
                       btApri, btVai, btSposta, btCopia, btElimina, btChiudi});
}

// Connects the controls to their handlers, with the choice of signal deciding who can trigger
// them: `toggled` also answers changes made by code, while `activated` and `clicked` answer only
// the user.
void TFrmSearchMsg::wireControls()
{
    InitImageListMsgTipo(m_kindImages);
    InitImageListgrListMsg(m_stateImages);
    InitMixedMsgListGrid(grListMsg, m_rows, m_kindImages, m_stateImages);
    WireSearchListGrid(grListMsg, m_rows, m_orderText,
                       {.RowChange = [this](int row) { grListMsgRowChange(row); },
                        .Open = [this] { btApriClick(); },
                        .TitleClick = [this](int col) { grListMsgTitleClick(col); }});
    // Two filters are needed because keys and focus changes arrive at the grid itself, while mouse
    // presses arrive at its viewport. eventFilter tells them apart by the watched object.
    grListMsg->installEventFilter(this);
    grListMsg->viewport()->installEventFilter(this);
    grListMsg->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grListMsg, &QWidget::customContextMenuRequested, this, orv::ui::guarded([this] {
                if (m_rows.empty())
                    return;
                // The states are brought up to date before the menu shows, since the current row,
                // its rights and the selection may have changed since the last time.
                PopupMenuListMsgPopup();
                PopupMenuListMsg->popup(QCursor::pos());
            }));

    // One button of the pair is enough: checking the other one unchecks this one, which emits the
    // signal as well. This also covers code that checks rbTutteCartelle, such as the handler of
    // edMsgDaLeggere below.
    connect(rbCartellaCorrente, &QRadioButton::toggled, this, [this] { rgCartellaClick(); });
    connect(btSfoglia, &QPushButton::clicked, this, orv::ui::guarded([this] {
                setResult(TSearchButton::Sfoglia);
                btSfogliaClick();
            }));
    connect(edTipoMessaggio, &QComboBox::activated, this, [this] { edTipoMessaggioChange(true); });
    connect(edAccount, &QComboBox::activated, this, [this] { edAccountChange(); });
    connect(edStatoMessaggio, &QComboBox::activated, this, [this] { edMsgFrom->setFocus(); });
    // One function serves both check boxes and sets both groups of date controls from the present
    // state, so it can be called once more below to give the boxes their first state, when nothing
    // has been toggled yet.
    const auto dateBoxes = [this] {
        for (QWidget* w : {static_cast<QWidget*>(lbDTCreatoDal), static_cast<QWidget*>(edDTCreatoDal),
                           static_cast<QWidget*>(lbDTCreatoAl), static_cast<QWidget*>(edDTCreatoAl)})
            w->setEnabled(edDTCreato->isChecked());
        for (QWidget* w : {static_cast<QWidget*>(lbDTRxTxDal), static_cast<QWidget*>(edDTRxTxDal),
                           static_cast<QWidget*>(lbDTRxTxAl), static_cast<QWidget*>(edDTRxTxAl)})
            w->setEnabled(edDTRxTx->isChecked());
    };
    connect(edDTCreato, &QCheckBox::toggled, this, dateBoxes);
    connect(edDTRxTx, &QCheckBox::toggled, this, dateBoxes);
    dateBoxes();
    // Ticking "unread" widens the search to all folders. Unticking leaves that choice alone, and
    // the user may still go back to one folder with the box ticked.
    connect(edMsgDaLeggere, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            rbTutteCartelle->setChecked(true);
    });
    connect(edOrdinaPerCartelle, &QCheckBox::clicked, this, [this] { edOrdinaPerCartelleClick(); });
    connect(edCercaTestoIn, &QComboBox::activated, this, [this] {
        if (edTesto->isVisible() && edTesto->isEnabled())
            edTesto->setFocus();
    });

    // The pressed button is recorded before its slot runs, because the slot may close the window
    // and reject() then reads m_resultOK. This is what tells btVai from btChiudi, whose slots both
    // do nothing but close().
    const auto button = [this](QPushButton* b, TSearchButton which, void (TFrmSearchMsg::*slot)()) {
        connect(b, &QPushButton::clicked, this, orv::ui::guarded([this, which, slot] {
                    setResult(which);
                    (this->*slot)();
                }));
    };
    button(btTrova, TSearchButton::Trova, &TFrmSearchMsg::btTrovaClick);
    button(btStampaListMsg, TSearchButton::Stampa, &TFrmSearchMsg::btStampaListMsgClick);
    button(btApri, TSearchButton::Apri, &TFrmSearchMsg::btApriClick);
    button(btVai, TSearchButton::Vai, &TFrmSearchMsg::btVaiClick);
    button(btSposta, TSearchButton::Sposta, &TFrmSearchMsg::btSpostaClick);
    button(btCopia, TSearchButton::Copia, &TFrmSearchMsg::btCopiaClick);
    button(btElimina, TSearchButton::Elimina, &TFrmSearchMsg::btEliminaClick);
    button(btChiudi, TSearchButton::Chiudi, &TFrmSearchMsg::btChiudiClick);

    // Menu entries do not record a button, so an entry that closes the window with a result has to
    // set m_resultOK itself, as popmnListMsgVaiClick does.
    const auto menu = [this](QAction* a, void (TFrmSearchMsg::*slot)()) {
        connect(a, &QAction::triggered, this, orv::ui::guarded([this, slot] { (this->*slot)(); }));
    };
    menu(popmnListMsgApri, &TFrmSearchMsg::btApriClick);
    menu(popmnListMsgVai, &TFrmSearchMsg::popmnListMsgVaiClick);
    menu(popmnListMsgScanVirus, &TFrmSearchMsg::popmnListMsgScanVirusClick);
    menu(popmnListMsgSposta, &TFrmSearchMsg::btSpostaClick);
    menu(popmnListMsgCopia, &TFrmSearchMsg::btCopiaClick);
    menu(popmnListMsgSetVirtualFolders, &TFrmSearchMsg::popmnListMsgSetVirtualFoldersClick);
    menu(popmnListMsgSetLumaqPra, &TFrmSearchMsg::popmnListMsgSetLumaqPraClick);
    menu(popmnListMsgElimina, &TFrmSearchMsg::btEliminaClick);
    connect(popmnListMsgSelectAll, &QAction::triggered, this, [this] { grListMsg->ToggleSelectAll(); });
}

// Gives the window its first state and fills the list once. Without a connection it still opens:
// the dates come from the workstation, one-folder search is disabled, no accounts are listed and
// the list is empty.
void TFrmSearchMsg::FormCreate()
{
    m_orderText = DefaultMsgListOrder;
    m_sortCode = 0;
    popmnListMsgSetLumaqPra->setVisible(m_links.LumaqActive);
    TMySQLClient* conn = SharedMySQLClient();

    // With a connection the server's date is used, so the proposed day does not depend on the
    // workstation's clock. Both ends of each range start on that day: ticking a date box without
    // further changes searches today only.
    const QDate today = conn ? orv::qtdates::toQDate(ServerNow(conn)) : QDate::currentDate();
    for (QDateEdit* d : {edDTCreatoDal, edDTCreatoAl, edDTRxTxDal, edDTRxTxAl})
        d->setDate(today);
    edTipoMessaggio->setCurrentIndex(static_cast<int>(TSearchKind::EMail));
    // Setting the index in code does not emit `activated`, so the dependent fields are adjusted by
    // this call; false keeps the focus from being moved while the window is still being prepared.
    edTipoMessaggioChange(false);
    edStatoMessaggio->setCurrentIndex(0);
    edCercaTestoIn->setCurrentIndex(0);
    // Virtual folders are included only when some exist; with none, or without a connection, the
    // search starts by leaving them out.
    edVirtualFolders->setCurrentIndex(conn && VirtualFoldersExist(conn) ? static_cast<int>(TSearchVirtual::Include)
                                                                        : static_cast<int>(TSearchVirtual::Exclude));

    // An empty path covers every case in which no single folder can be offered: no connection, no
    // folder ID above 0, or an ID for which no path is found. The window then falls back to all
    // folders, with -1 as the folder ID.
    const AnsiString path = conn && m_searchFolderID > 0 ? GetFolderPath(conn, m_searchFolderID) : AnsiString();
    if (!path.empty()) {
        setFolderCaption(path);
        (m_searchEverywhere ? rbTutteCartelle : rbCartellaCorrente)->setChecked(true);
    } else {
        m_searchFolderID = -1;
        rbTutteCartelle->setChecked(true);
        rbCartellaCorrente->setEnabled(false);
    }
    // Needed although `toggled` is connected: when rbTutteCartelle is the one checked,
    // rbCartellaCorrente stays unchecked as it began, no signal comes, and btSfoglia and the
    // sub-folder box would stay enabled.
    rgCartellaClick();

    if (conn) {
        // The accounts are added to the combo in the order of m_accounts, and nothing may reorder
        // either of them afterwards, since the two are matched by index.
        m_accounts = LeggiAccount(conn, CurrUserID, "", {});
        for (const TArAccountEle& a : m_accounts) {
            // With Nome "Vendite" and IndirizzoCartella "box1" the entry reads "Vendite - box1";
            // with an empty or blank Nome it is just "box1".
            AnsiString text = trim(a.IndirizzoCartella);
            if (!trim(a.Nome).empty())
                text = trim(a.Nome) + " - " + text;
            edAccount->addItem(fromWin1252(text));
        }
    }
    edAccount->setCurrentIndex(0);

    // -2 marks this first fill, and the statement builder receives it as a separate flag; later
    // searches pass -1 or a message ID. It comes after all the settings above because it reads
    // every criterion from the controls.
    BuildSearchWhere(-2);
    // Each dimension is the larger of the layout's wish and the fixed size: a hint of 700 x 600
    // gives 760 x 600. That size then becomes the minimum too.
    resize(sizeHint().expandedTo(QSize(760, 560)));
    setMinimumSize(size());
    edMsgFrom->setFocus();
}

// The button shows a shortened path and the group's tooltip the full one. m_folderPath keeps the
// full path so that rgCartellaClick can restore the tooltip when the user comes back to this
// choice.
void TFrmSearchMsg::setFolderCaption(const AnsiString& path)
{
    rbCartellaCorrente->setText(QStringLiteral("nella cartella \"") + fromWin1252(ShortenPath(path)) +
                                QStringLiteral("\""));
    rbCartellaCorrente->setAccessibleName(rbCartellaCorrente->text());
    m_folderPath = path;
    rgCartella->setToolTip(rbCartellaCorrente->isChecked() ? fromWin1252(path) : QString());
}

// Reduces the button to the one fact needed at closing. Esc and the close box record nothing, so
// after them the last button pressed still decides.
void TFrmSearchMsg::setResult(TSearchButton button) { m_resultOK = SearchButtonResultOK(button); }

// --- Criteria -------------------------------------------------------------------------------------

void TFrmSearchMsg::rgCartellaClick()
{
    const bool one = rbCartellaCorrente->isChecked();
    btSfoglia->setEnabled(one);
    edIncludiSubCartelle->setEnabled(one);
    // The group's hint shows the full path of the folder searched.
    rgCartella->setToolTip(one ? fromWin1252(m_folderPath) : QString());
}

// Choosing a folder changes the criteria only; the list stays as it is until the next search. A
// cancelled choice, or one without a valid ID, leaves the former folder in place.
void TFrmSearchMsg::btSfogliaClick()
{
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    TFrmDlScegliCartellaOV picker(this, m_searchFolderID, true, conn);
    if (picker.exec() != QDialog::Accepted || picker.SelectedID() <= 0)
        return;
    m_searchFolderID = picker.SelectedID();
    rbCartellaCorrente->setEnabled(true);
    setFolderCaption(GetFolderPath(conn, m_searchFolderID));
    edMsgFrom->setFocus();
}

// SearchKindStates decides which criteria make sense for the chosen kind. Fields that do not apply
// are cleared as well as disabled, so that a value typed for another kind cannot narrow the search
// unnoticed. `byUser` governs only whether the focus moves.
void TFrmSearchMsg::edTipoMessaggioChange(bool byUser)
{
    const TSearchKindStates s = SearchKindStates(static_cast<TSearchKind>(edTipoMessaggio->currentIndex()));
    lbMsgCc->setEnabled(s.CcEnabled);
    edMsgCc->setEnabled(s.CcEnabled);
    if (!s.CcEnabled)
        edMsgCc->clear();
    lbCercaTestoIn->setEnabled(s.CercaInLabelEnabled);
    edCercaTestoIn->setEnabled(s.CercaInEnabled);
    edCercaTestoIn->setCurrentIndex(s.CercaInAttachList ? 1 : 0);
    edTesto->setEnabled(s.TextEnabled);
    rgTipoCercaTesto->setEnabled(s.TextEnabled);
    if (!s.TextEnabled)
        edTesto->clear();
    edWithAttach->setEnabled(s.AttachEnabled);
    if (!s.AttachEnabled)
        edWithAttach->setChecked(false);
    if (byUser)
        edMsgFrom->setFocus();
}

// An account belongs to one kind of message, so choosing one sets the kind and locks that combo;
// the two general entries unlock it and leave the kind as it was. Index 4, for example, takes the
// kind from m_accounts[2].
void TFrmSearchMsg::edAccountChange()
{
    const int index = edAccount->currentIndex();
    if (index < 2) {
        edTipoMessaggio->setEnabled(true);
    } else if (static_cast<std::size_t>(index - 2) < m_accounts.size()) {
        edTipoMessaggio->setCurrentIndex(
            static_cast<int>(SearchKindOfAccount(m_accounts[static_cast<std::size_t>(index - 2)].TipoAccount)));
        edTipoMessaggio->setEnabled(false);
        // The index set above emits no `activated`, so the fields that depend on the kind are
        // adjusted here.
        edTipoMessaggioChange(false);
    }
}

// The warning is given until the folder order has been prepared once in this window. The work
// itself is done by the next search, not here.
void TFrmSearchMsg::edOrdinaPerCartelleClick()
{
    if (edOrdinaPerCartelle->isChecked() && !m_folderOrderReady)
        AppMessageBox("ATTENZIONE:\r\nin caso siano presenti moltissime cartelle potrebbe essere necessario attendere "
                      "(una tantum) alcuni minuti per preparare l'ordinamento.",
                      MsgBoxFlags::Warning, this);
}

// Copies the controls into a plain value, so that the SQL is built without touching the window.
// Dates and folder ID are copied even when their check box or radio button is off; ByCreated,
// ByRxTx and AllFolders say whether they count.
TSearchCriteria TFrmSearchMsg::criteria() const
{
    TSearchCriteria c;
    const int account = edAccount->currentIndex();
    // Index 0 matches neither branch and leaves Account at its default, as does an index beyond
    // the accounts that were read.
    if (account == 1) {
        c.Account = TSearchAccount::Undefined;
    } else if (account >= 2 && static_cast<std::size_t>(account - 2) < m_accounts.size()) {
        const TArAccountEle& a = m_accounts[static_cast<std::size_t>(account - 2)];
        c.Account = TSearchAccount::One;
        c.AccountKind = a.TipoAccount;
        c.AccountID = a.ID;
    }
    c.Kind = static_cast<TSearchKind>(edTipoMessaggio->currentIndex());
    c.State = static_cast<TSearchState>(edStatoMessaggio->currentIndex());
    c.From = toWin1252(edMsgFrom->text());
    c.To = toWin1252(edMsgTo->text());
    c.Cc = edMsgCc->isEnabled() ? toWin1252(edMsgCc->text()) : AnsiString();
    c.Subject = toWin1252(edMsgSubject->text());
    c.ByCreated = edDTCreato->isChecked();
    c.CreatedFrom = orv::qtdates::fromQDate(edDTCreatoDal->date());
    c.CreatedTo = orv::qtdates::fromQDate(edDTCreatoAl->date());
    c.ByRxTx = edDTRxTx->isChecked();
    c.RxTxFrom = orv::qtdates::fromQDate(edDTRxTxDal->date());
    c.RxTxTo = orv::qtdates::fromQDate(edDTRxTxAl->date());
    c.Unread = edMsgDaLeggere->isChecked();
    c.WithAttachments = edWithAttach->isChecked();
    c.LumaqLinked = edLumaqLinked->isChecked();
    c.ExcludeTrash = edEscludiCestinati->isChecked();
    c.SortByFolders = edOrdinaPerCartelle->isChecked();
    c.TextInAttachList = edCercaTestoIn->currentIndex() == 1;
    c.Text = edTesto->isEnabled() ? toWin1252(edTesto->text()) : AnsiString();
    // AllWords is the fallback and needs no test of rbTuttePresenti, since one of the three
    // buttons is checked from the start.
    c.TextMode = rbEsattamente->isChecked()   ? TSearchTextMode::Exact
                 : rbAlmenoUna->isChecked()   ? TSearchTextMode::AnyWord
                                              : TSearchTextMode::AllWords;
    c.Virtual = static_cast<TSearchVirtual>(edVirtualFolders->currentIndex());
    c.AllFolders = rbTutteCartelle->isChecked();
    c.FolderID = m_searchFolderID;
    c.IncludeSubFolders = edIncludiSubCartelle->isChecked();
    return c;
}

// --- The search -------------------------------------------------------------------------------------

void TFrmSearchMsg::BuildSearchWhere(std::int32_t msgToSelect)
{
    // `msgToSelect` is -2 for the first fill, -1 for a new search by the user, or the ID of the
    // message that should be current afterwards. All normal paths reach the final SetRecordCount,
    // so a missing connection, a search without statements or one with too many words leaves an
    // empty list with its commands off.
    TMySQLClient* conn = SharedMySQLClient();
    // The rows of the search before go first, their count with them: the new search may wait for
    // another workstation, or not come, and the list never counts rows it does not hold.
    m_rows.clear();
    m_hasVirtualRows = false;
    setListCommands(false);
    grListMsg->SetRecordCount(0, 1, true);
    int current = 1;
    if (conn) {
        // Held by pointer so that the wait cursor can be dropped before a message box asks for the
        // user's attention.
        auto hourglass = std::make_unique<HourglassCursor>();
        const TSearchCriteria c = criteria();
        // The preparation is done once per window. If it fails the flag stays false, which the
        // statement builder is told, and the next search by folders tries again.
        if (c.SortByFolders && !m_folderOrderReady)
            m_folderOrderReady = FillFolderOrder(conn);
        TVLArrayInteger subFolders;
        // Sub-folders are gathered only for a search in one folder that includes them; otherwise
        // the list passed on is empty.
        if (!c.AllFolders && c.FolderID > 0 && c.IncludeSubFolders)
            GetSubFolderIDs(conn, c.FolderID, subFolders);
        // The qualified name is required: inside this method a plain BuildSearchWhere means the
        // method itself, not the function that writes the statements.
        const auto statements =
            orv::mainwin::BuildSearchWhere(c, subFolders, m_orderText, msgToSelect == -2, m_folderOrderReady);
        if (statements) {
            if (!SearchStatementsFit(conn, *statements)) {
                hourglass.reset();
                AppMessageBox("Troppe parole da cercare.", MsgBoxFlags::Error, this);
            } else {
                TSearchResult result = ReadSearchResult(conn, *statements, c.Virtual, msgToSelect);
                m_rows = std::move(result.Rows);
                m_hasVirtualRows = result.HasVirtualRows;
                current = result.CurrentRow;
            }
        }
    }
    // The general switch comes before the row count, so that a row change reported by
    // SetRecordCount has the last word. In the opposite order the buttons that grListMsgRowChange
    // had disabled for lack of rights would be enabled again.
    setListCommands(!m_rows.empty());
    grListMsg->SetRecordCount(static_cast<int>(m_rows.size()), current, true);
}

// Knows only whether there are rows at all; grListMsgRowChange then refines the buttons for the
// current row and its rights.
void TFrmSearchMsg::setListCommands(bool rows)
{
    lbNomeCartella->setVisible(rows);
    lbLumaqPra->setVisible(rows && m_links.LumaqActive);
    for (QPushButton* b : {btApri, btVai, btSposta, btCopia, btElimina})
        b->setEnabled(rows);
}

void TFrmSearchMsg::btTrovaClick()
{
    BuildSearchWhere(-1);
    grListMsg->setFocus();
}

void TFrmSearchMsg::grListMsgTitleClick(int col)
{
    if (m_rows.empty())
        return;
    // Searches again only when the click really changed the order, and keeps the same message
    // current in the newly sorted list.
    if (SetMsgListOrder(grListMsg->GetColID(col), m_orderText, m_sortCode))
        BuildSearchWhere(currentMsgID());
}

// Reads m_rows, so it must be called before the rows are cleared. Passing its result as the
// argument of BuildSearchWhere is enough, because the ID is taken by value before that method
// starts.
std::int32_t TFrmSearchMsg::currentMsgID() const { return MsgIDAtRow(m_rows, grListMsg->Row()); }

// Makes the buttons and the two labels follow the current row. Without a connection, or when the
// row cannot be loaded, they stay as they were.
void TFrmSearchMsg::grListMsgRowChange(int row)
{
    TMySQLClient* conn = SharedMySQLClient();
    TArIDMsgEle* loaded = conn ? LoadedMsgListRow(conn, row, m_rows) : nullptr;
    if (!loaded)
        return;
    TArIDMsgEle& ele = *loaded;
    const TSearchRowStates s = SearchRowStates(ele, CurrUserHasPermRows);
    btApri->setEnabled(s.Open);
    btVai->setEnabled(s.Open);
    btSposta->setEnabled(s.Move);
    btCopia->setEnabled(s.Copy);
    btElimina->setEnabled(s.Delete);
    // The labels are emptied, tooltips included, so that the folder and the case of the previous
    // row do not seem to belong to this one.
    if (!s.ShowLabels) {
        for (QLabel* l : {lbNomeCartella, lbLumaqPra}) {
            l->clear();
            l->setToolTip({});
        }
        return;
    }
    const QString folder = fromWin1252(SearchRowFolderText(conn, ele));
    lbNomeCartella->setText(folder);
    lbNomeCartella->setToolTip(folder);
    refreshLumaqLabel(ele);
}

// Goes from the message to its link ID, splits that into two parts and asks for their text. If a
// step yields nothing, the label shows only its "Pratica LQ: " prefix. It stands apart from the
// row change so that a new link can be shown without searching again.
void TFrmSearchMsg::refreshLumaqLabel(const TArIDMsgEle& row)
{
    if (!m_links.LumaqActive)
        return;
    TMySQLClient* conn = SharedMySQLClient();
    auto* link = appServices().CaseFileLink;
    AnsiString text;
    if (conn && link) {
        const AnsiString idlq = orv::store::messageCaseLink(conn, row.ID);
        AnsiString iddb;
        AnsiString dcmid;
        if (!idlq.empty() && link->SplitDocLinkID(idlq, iddb, dcmid))
            text = link->GetMsgLinkText(iddb, dcmid);
    }
    lbLumaqPra->setText(QStringLiteral("Pratica LQ: ") + fromWin1252(text));
    lbLumaqPra->setToolTip(fromWin1252(text));
}

// --- Commands on the rows -----------------------------------------------------------------------------

void TFrmSearchMsg::btApriClick()
{
    grListMsg->setFocus();
    const int row = grListMsg->Row();
    TMySQLClient* conn = SharedMySQLClient();
    // Grid rows start at 1: with five messages, rows 1 to 5 are valid and row 5 is m_rows[4]. Row
    // 0 or less means that there is no current row.
    if (!conn || row < 1 || static_cast<std::size_t>(row) > m_rows.size())
        return;
    const TArIDMsgEle& ele = m_rows[static_cast<std::size_t>(row - 1)];
    // ReadDenied counts only when CurrUserHasPermRows is set; the same pair of tests guards the
    // other row commands.
    if (CurrUserHasPermRows && ele.ReadDenied)
        return;
    (void)OpenStoredMsgByKind(conn, ele.ID, {.FolderID = ele.IDCartellaMsg, .EditorOwner = m_owner.data(),
                                             .SmsDraftOwner = this});
}

void TFrmSearchMsg::btVaiClick() { close(); }

// Does what the "&Vai" button does, but sets the result itself because menu entries pass no
// TSearchButton.
void TFrmSearchMsg::popmnListMsgVaiClick()
{
    m_resultOK = true;
    close();
}

void TFrmSearchMsg::btChiudiClick() { close(); }

// True means go on. The question comes only when the list holds virtual-folder rows and more than
// one row is selected; with a count of 1, 0 or -1 there is no multiple selection to warn about.
bool TFrmSearchMsg::askVirtualRowsInSelection()
{
    if (!m_hasVirtualRows || grListMsg->GetSelectedCount() <= 1)
        return true;
    return AppMessageBox("I messaggi di cartelle virtuali che si trovano eventualmente in questa selezione multipla "
                         "saranno ignorati e l'operazione richiesta non sarà effettuata su di essi. Proseguire "
                         "comunque? ",
                         MsgBoxFlags::YesNo, this) == MsgBoxAnswer::IDYES;
}

// Shared by move and copy. The work is done by the callback of the owner's links; without it the
// command does nothing.
void TFrmSearchMsg::moveCopy(TMoveMode mode)
{
    if (!m_links.MoveCopy || m_rows.empty() || !askVirtualRowsInSelection())
        return;
    // No new search may start while the callback works on m_rows by reference. The button comes
    // back on the exception path too, before the exception goes on to the caller.
    btTrova->setEnabled(false);
    // Goes in as the current message and comes back as the one to select afterwards, which may
    // differ when the current one has been moved away.
    std::int32_t selectID = currentMsgID();
    bool done = false;
    try {
        done = m_links.MoveCopy(mode, this, selectID, *grListMsg, m_rows);
    } catch (...) {
        btTrova->setEnabled(true);
        throw;
    }
    if (done) {
        m_changed = true;
        BuildSearchWhere(selectID);
    }
    btTrova->setEnabled(true);
    grListMsg->setFocus();
}

void TFrmSearchMsg::btSpostaClick() { moveCopy(TMoveMode::Move); }
void TFrmSearchMsg::btCopiaClick() { moveCopy(TMoveMode::Copy); }
void TFrmSearchMsg::btEliminaClick() { DeleteSelected(false); }

// Works in stages: collect the rows, confirm, look for messages that have no trash folder, then
// delete one at a time and search again. Nothing is deleted before all the questions are answered,
// and the early returns up to that point leave the list untouched.
void TFrmSearchMsg::DeleteSelected(bool definitive)
{
    // The guard lasts until the end of the method, list refresh included. While it is held,
    // reject() refuses to close the window.
    const TMsgOperationGuard operation;
    if (!MsgOperationStarted(operation, this))
        return;
    if (!askVirtualRowsInSelection())
        return;
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn || m_rows.empty())
        return;
    m_deleting = true;
    btTrova->setEnabled(false);
    // Undoes the two settings above however the method is left, whether by one of the many returns
    // or by an exception.
    struct Restore {
        TFrmSearchMsg* w;
        ~Restore()
        {
            w->m_deleting = false;
            w->btTrova->setEnabled(true);
        }
    } restore{this};

    // With no selection, the command applies to the current row.
    TVLArrayInteger rows = grListMsg->GetSelectedRows();
    if (rows.empty() && grListMsg->Row() >= 1)
        rows.push_back(grListMsg->Row());
    // The row to return to is worked out before anything is deleted, while the row numbers still
    // match m_rows. -1 means that no row remains to be chosen.
    const TVLArrayInteger keptIDs = RowsToMsgIDs(m_rows, {grListMsg->RowToKeepAfterRemove(rows)});
    std::int32_t keep = keptIDs.empty() ? -1 : keptIDs.front();
    const TVLArrayInteger ids = RowsToMsgIDs(m_rows, rows);
    if (ids.empty())
        return;
    AnsiString question = ids.size() == 1 ? AnsiString("Confermare eliminazione del messaggio selezionato?")
                                          : "ATTENZIONE: selezione multipla.\r\nConfermare eliminazione dei " +
                                                std::to_string(ids.size()) + " messaggi selezionati?";
    if (definitive)
        question += "\r\n(ATTENZIONE: ELIMINAZIONE DEFINITIVA)";
    if (AppMessageBox(question, MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
        return;

    auto hourglass = std::make_unique<HourglassCursor>();
    // From here on the row numbers in `rows` refer to this copy, so they keep naming the same
    // messages even if m_rows changes while a message box is open.
    const TArIDMsg list = m_rows;
    bool needArchives = definitive;
    if (!definitive) {
        // One question covers the whole selection: if three messages have no trash folder, the
        // first raises it and the other two find `asked` already set.
        bool asked = false;
        for (const int row : rows) {
            if (row < 1 || static_cast<std::size_t>(row) > list.size())
                continue;
            const TArIDMsgEle& ele = list[static_cast<std::size_t>(row - 1)];
            // Rows with a folder ID above 0 here are left out of the deletion, in this pass and in
            // the next; askVirtualRowsInSelection has announced that virtual-folder rows are
            // ignored.
            if (ele.IDCartellaMsg > 0)
                continue;
            // The folder is read from the database and not from the row, since the message may
            // have been moved or deleted after the search.
            const std::int32_t folder = orv::store::messageFolder(conn, ele.ID);
            if (folder <= 0)
                continue;
            TTrashTarget trash;
            if (!GetTrashFolder(conn, folder, trash))
                return;
            if (trash.TrashID == 0 && trash.Kind != 'T' && !asked) {
                needArchives = true;
                asked = true;
                hourglass.reset();
                if (AppMessageBox("Per uno o più dei messaggi selezionati non è possibile determinare la relativa "
                                  "cartella di tipo cestino e saranno quindi eliminati in modo definitivo. Proseguire "
                                  "comunque?",
                                  MsgBoxFlags::YesNo, this) != MsgBoxAnswer::IDYES)
                    return;
            }
        }
    }
    // The archives are read only if a message may be deleted for good: by explicit request, or
    // because it has no trash folder.
    const TLumaqArchives archives = needArchives ? ReadLumaqArchives() : TLumaqArchives{};
    TSrvConnection* srv = m_links.Server ? m_links.Server() : nullptr;
    bool skipped = false;
    for (const int row : rows) {
        if (row < 1 || static_cast<std::size_t>(row) > list.size())
            continue;
        TArIDMsgEle ele = list[static_cast<std::size_t>(row - 1)];
        if (ele.IDCartellaMsg > 0)
            continue;
        // Rights are loaded when first needed, here into the local copy of the row. A message that
        // may not be deleted is passed over and the others go on; the user hears of it once, at
        // the end.
        if (CurrUserHasPermRows && !ele.RightsKnown)
            LoadIDMsgPermissions(conn, ele);
        if (CurrUserHasPermRows && ele.DeleteDenied) {
            skipped = true;
            continue;
        }
        // Read again although the first pass has done so: time has gone by with the questions and
        // the earlier deletions, and that pass does not run at all for a definitive deletion.
        const std::int32_t folder = orv::store::messageFolder(conn, ele.ID);
        if (folder <= 0)
            continue;   // deleted by someone else meanwhile
        TTrashTarget trash;
        // Leaves the loop rather than the method, because messages deleted before this one must
        // still disappear from the list.
        if (!GetTrashFolder(conn, folder, trash)) {
            AppMessageBox("Errore durante cancellazione: impossibile continuare.", MsgBoxFlags::Error, this);
            break;
        }
        bool deleted = false;
        if (srv)
            deleted = ShowNotices(DeleteMsgViaServer(conn, *srv, ele.ID, trash.Kind, archives, definitive,
                                                     definitive ? 0 : trash.TrashID, m_links.ParentHwnd),
                                  this);
        // Any failure, a missing server connection included, ends the run and makes this message
        // current. If the second of three fails, the first is gone, the third is untouched and the
        // cursor lands on the second.
        if (!deleted) {
            keep = ele.ID;
            break;
        }
    }
    // Set however the loop ended, since some messages may already be gone when it stops early.
    m_changed = true;
    BuildSearchWhere(keep);
    if (skipped) {
        hourglass.reset();
        AppMessageBox("Uno o più messaggi non sono stati eliminati per la mancanza del relativo permesso.",
                      MsgBoxFlags::Warning, this);
    }
}

// True means stop, and the user has already been told why. `ids` is filled only when false is
// returned, so callers must test the result before looking at `ids`. One row with denied access
// blocks the whole selection.
bool TFrmSearchMsg::selectionHasDeniedRow(TVLArrayInteger& ids)
{
    TVLArrayInteger rows = grListMsg->GetSelectedRows();
    if (rows.empty() && grListMsg->Row() >= 1)
        rows.push_back(grListMsg->Row());
    if (CurrUserHasPermRows) {
        TMySQLClient* conn = SharedMySQLClient();
        for (const int row : rows) {
            if (row < 1 || static_cast<std::size_t>(row) > m_rows.size())
                continue;
            // A reference, so that rights loaded here stay in m_rows and need not be read again
            // for the next command.
            TArIDMsgEle& ele = m_rows[static_cast<std::size_t>(row - 1)];
            if (!ele.RightsKnown && conn)
                LoadIDMsgPermissions(conn, ele);
            if (ele.ReadDenied) {
                AppMessageBox("Per uno o più messaggi selezionati è negato l'accesso", MsgBoxFlags::Error, this);
                return true;
            }
        }
    }
    ids = RowsToMsgIDs(m_rows, rows);
    return false;
}

void TFrmSearchMsg::popmnListMsgScanVirusClick()
{
    TVLArrayInteger ids;
    auto* scan = appServices().Scan;
    // The order of the tests matters: access is checked only if a scanner exists, and `ids` has
    // its content only after that check.
    if (!scan || selectionHasDeniedRow(ids) || ids.empty())
        return;
    // The scan window returns true when the list has to be read again; the current message is kept
    // if it is still found.
    if (scan->ScanModal(std::vector<std::int32_t>(ids.begin(), ids.end()), this))
        BuildSearchWhere(currentMsgID());
}

void TFrmSearchMsg::popmnListMsgSetVirtualFoldersClick()
{
    TVLArrayInteger ids;
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn || selectionHasDeniedRow(ids) || ids.empty())
        return;
    auto* window = new TFrmMsgVirtualFolders(ids, this, conn);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The window frees itself on closing, but later, from the event loop, so it can still be asked
    // for Changed() when `finished` arrives. The list is searched again only if virtual folders
    // play a part in it; with Exclude the new assignments cannot alter the result.
    connect(window, &TFrmGeneric::finished, this, [this, window] {
        if (window->Changed() && edVirtualFolders->currentIndex() != static_cast<int>(TSearchVirtual::Exclude))
            BuildSearchWhere(currentMsgID());
    });
    window->OpenModal();
}

void TFrmSearchMsg::popmnListMsgSetLumaqPraClick()
{
    grListMsg->setFocus();
    const int row = grListMsg->Row();
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn || row < 1 || static_cast<std::size_t>(row) > m_rows.size())
        return;
    // Copied because the link step may open windows of its own, and a reference into m_rows would
    // not survive a search made in the meantime.
    const TArIDMsgEle ele = m_rows[static_cast<std::size_t>(row - 1)];
    if (CurrUserHasPermRows && ele.ReadDenied)
        return;
    TBFSMsg msg;
    std::int32_t folder = 0;
    // Reads the stored message and its folder afresh. An ID of 0 afterwards means that there is no
    // message to link, for example because it has been deleted since the search.
    LeggiBFSMsg(conn, ele.ID, msg, folder);
    if (msg.ID == 0)
        return;
    if (!ShowNotices(LinkMsgToLumaq(folder, this, msg, m_links.ParentHwnd), this))
        return;
    m_changed = true;
    // When the search is limited to linked messages, a changed link can alter which rows belong in
    // the list, so it is searched again. Otherwise refreshing the label is enough.
    if (edLumaqLinked->isChecked())
        BuildSearchWhere(ele.ID);
    else
        refreshLumaqLabel(ele);
}

// Entries that have a button copy its state, so both always agree. The scan, virtual-folder and
// link entries have no button and are worked out from the current row and its read right.
void TFrmSearchMsg::PopupMenuListMsgPopup()
{
    const int row = grListMsg->Row();
    const bool rows = !m_rows.empty() && row >= 1 && static_cast<std::size_t>(row) <= m_rows.size();
    const TArIDMsgEle* ele = rows ? &m_rows[static_cast<std::size_t>(row - 1)] : nullptr;
    const bool readable = ele && !(CurrUserHasPermRows && ele->ReadDenied);
    popmnListMsgScanVirus->setEnabled(readable && ele->MsgTipo == 'P' && appServices().Scan);
    popmnListMsgSetVirtualFolders->setEnabled(readable);
    popmnListMsgSetLumaqPra->setEnabled(readable);
    popmnListMsgApri->setEnabled(btApri->isEnabled());
    popmnListMsgVai->setEnabled(btVai->isEnabled());
    popmnListMsgSposta->setEnabled(btSposta->isEnabled());
    popmnListMsgCopia->setEnabled(btCopia->isEnabled());
    popmnListMsgElimina->setEnabled(btElimina->isEnabled());
    // ToggleSelectAll works both ways, so the caption names what the next click will do. A count
    // of -1 disables the entry.
    popmnListMsgSelectAll->setText(grListMsg->GetSelectedCount() > 0 ? QStringLiteral("Des&eleziona tutto")
                                                                      : QStringLiteral("S&eleziona tutto"));
    popmnListMsgSelectAll->setEnabled(grListMsg->GetSelectedCount() != -1);
}

// --- Mouse, keys and closing ----------------------------------------------------------------------------

void TFrmSearchMsg::grListMsgMouseDown(QMouseEvent* event)
{
    // Only a plain left press on the state column flips the processed flag. Presses with Ctrl are
    // left to the grid's selection.
    if ((event->modifiers() & Qt::ControlModifier) || m_rows.empty() || event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const int modelRow = grListMsg->rowAt(at.y());
    const int col = grListMsg->columnAt(at.x());
    if (modelRow < 0 || col < 0 || grListMsg->GetColID(col) != MsgListCol::State)
        return;
    // rowAt counts from 0 and gives -1 below the last row, while the rest of the window counts
    // from 1: a press on the third message gives 2, grid row 3 and m_rows[2].
    const int row = modelRow + 1;
    if (static_cast<std::size_t>(row) > m_rows.size())
        return;
    if (CurrUserHasPermRows && m_rows[static_cast<std::size_t>(row - 1)].ReadDenied)
        return;
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    TProcessedFlagUi ui;
    ui.AskReaderName = [this] { return TFrmDlSendHardNotification::AskReceiptReaderName(this); };
    ui.SendHooks = m_links.SendHooks;
    // The toggle works on m_rows itself and may have to ask the user something, which Converse
    // carries out. If Flipped() is false, neither the cell nor m_changed is touched.
    TMsgProcessedToggle toggle(conn, m_rows, row, ui, nullptr);
    Converse(toggle, this);
    if (!toggle.Flipped())
        return;
    m_changed = true;
    // Only the cell is redrawn and no search is made, so a message marked as processed stays
    // visible even in a search for unread ones until the next search.
    grListMsg->SetCellID(MsgListCol::State, row, ProcessedCellText(m_rows[static_cast<std::size_t>(row - 1)].Unread));
    grListMsg->viewport()->update();
}

bool TFrmSearchMsg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grListMsg) {
        if (event->type() == QEvent::FocusIn) {
            // While the list has the focus, Enter must not start a new search and replace the
            // rows; the default role returns when the focus leaves.
            btTrova->setDefault(false);
        } else if (event->type() == QEvent::FocusOut) {
            btTrova->setDefault(true);
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Delete follows the state of the button, so a row without the right to delete ignores
            // it. With Shift the deletion is definitive. The key counts as handled even if the
            // user then declines.
            if (key->key() == Qt::Key_Delete && btElimina->isEnabled()) {
                const bool definitive = key->modifiers() & Qt::ShiftModifier;
                orv::ui::runGuarded([&] {
                    DeleteSelected(definitive);
                    return true;
                });
                return true;
            }
        }
    } else if (watched == grListMsg->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The press is not swallowed: it goes on to the base class and the grid, which still moves
        // to the row and updates the selection.
        orv::ui::runGuarded([&] {
            grListMsgMouseDown(static_cast<QMouseEvent*>(event));
            return true;
        });
    }
    return TFrmGenericDialog::eventFilter(watched, event);
}

// A deletion or another message operation in progress blocks closing, since its code still uses
// this window and its rows.
void TFrmSearchMsg::reject()
{
    // Every way of closing passes here (the close box, Esc, "&Chiudi", "&Vai").
    if (m_deleting || TMsgOperationGuard::running())
        return;
    // m_closedPosted lets the owner receive one event only, even if reject() is called again. With
    // an owner the window is not freed here, as the event carries a pointer to it; without one it
    // frees itself once control is back in the event loop.
    if (!m_closedPosted && m_owner) {
        m_closedPosted = true;
        TSearchCloseTarget target;
        // Without a connection the target keeps its default values, and the owner is still told of
        // the closing and of any change.
        if (TMySQLClient* conn = SharedMySQLClient())
            target = SearchCloseTarget(conn, m_resultOK, m_rows, grListMsg->Row());
        // A posted event is delivered only after this method has returned, so the window is
        // already closed when the owner handles it. Qt deletes the event.
        QCoreApplication::postEvent(m_owner, new TSearchClosedEvent(target.MsgID, target.FolderID, m_changed, this));
    } else if (!m_owner) {
        deleteLater();
    }
    TFrmGenericDialog::reject();
}

// --- Printed list ---------------------------------------------------------------------------------------

void TFrmSearchMsg::btStampaListMsgClick()
{
    // Prints the whole result in its current order, not the selection.
    TMySQLClient* conn = SharedMySQLClient();
    if (!conn)
        return;
    TFrmStampaListMsg report(this);
    std::vector<TPrintedRow> rows;
    {
        // The inner block ends the wait cursor and the progress window before the warning or the
        // report is shown.
        const HourglassCursor hourglass;
        // The rows are read a chunk at a time; a long result shows how far the reading is.
        QProgressDialog progress(QStringLiteral("Preparazione dell'elenco in corso..."), QString(), 0, 100, this);
        progress.setObjectName(QStringLiteral("ProgressStampaListMsg"));
        progress.setWindowTitle(QStringLiteral("Stampa elenco"));
        // A modal progress window lets events run at each setValue while keeping input from this
        // window, so no search can replace m_rows during the reading. It appears only if the work
        // is expected to exceed half a second, and its empty cancel text leaves it without a
        // cancel button.
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        progress.setAutoClose(true);
        rows = ReadPrintedRows(conn, m_rows, m_orderText, [&](int percent) { progress.setValue(percent); });
    }
    if (rows.empty()) {
        AppMessageBox("Nessun dato da stampare", MsgBoxFlags::Warning, this);
        return;
    }
    report.Prepare(std::move(rows));
    report.exec();
}
