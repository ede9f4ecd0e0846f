/*
 * Runs the e-mail editor window for composing, reading and template texts. The constructor builds
 * and connects the controls and ends in FormCreate, which decodes or prepares the message, loads
 * the body and applies the view that DescribeEditorView computes. Afterwards user commands pass
 * through runCommand, and edits raise Modified, which together with the control's dirty flag
 * decides whether closing asks to save. closeEvent waits for running operations, FormCloseQuery
 * settles the save, and CloseReport gives the result to the owner or the modal caller. Aborted
 * marks a window that could not be set up.
 */
#include "FormDHTMLEd.h"

#include "AppExceptionHandler.h"
#include "AppInfo.h"
#include "AppMessageBox.h"
#include "IMsgEditor.h"
#include "BXOVEdit.h"
#include "BXTntEdit.h"
#include "CurrentUser.h"
#include "EditorHtml.h"
#include "EditorTemplate.h"
#include "EditorTempFile.h"
#include "EditorToolBarIcons.h"
#include "ErrorLog.h"
#include "EventWait.h"
#include "FormDlScegliTemplate.h"
#include "HourglassCursor.h"
#include "HtmlDocCharsets.h"
#include "HtmlEditCommands.h"
#include "HtmlEditControl.h"
#include "RemoteContentBar.h"
#include "IdMessage.h"
#include "LocalSettings.h"
#include "MailBodies.h"
#include "PageCommand.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "Permissions.h"
#include "ScreenFit.h"
#include "SharedHelpers.h"
#include "TextChars.h"
#include "TextQt.h"
#include "WebEngineHtmlEditControl.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using orv::text::fromWin1252;
using orv::text::toWin1252;

// Replaces the body control when set; buildBody reads it, so it must be set before a window is
// constructed. Empty means the web engine control.
std::function<orv::htmledit::HtmlEditControl*(QWidget*)> TFrmDHTMLEd::MakeHtmlControl;
// How long loadBody waits for a read-only page before it asks whether to give up: ten seconds, and
// again after each No.
std::chrono::milliseconds TFrmDHTMLEd::LoadQuestionInterval{10000};

namespace {

// The size before FormCreate applies a stored one.
constexpr int DesignWidth = 760;
constexpr int DesignHeight = 560;
// A command whose handler is in place: only such items are ever enabled.
constexpr const char* ConnectedProperty = "orvConnected";
const QString SearchHint = QStringLiteral("Cerca nella rubrica (Ctrl+R)");

// Makes a menu item that starts disabled. It stays so until markConnected notes that a handler is
// in place.
QAction* item(QMenu* menu, const char* name, const QString& text)
{
    auto* a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    a->setEnabled(false);
    return a;
}

void markConnected(QAction* a)
{
    a->setProperty(ConnectedProperty, true);
    a->setEnabled(true);
}

// An item without the property gives an invalid variant, which reads as false.
bool isConnected(const QAction* a) { return a->property(ConnectedProperty).toBool(); }

// Windows virtual keys 32-111 (blank, page and arrow keys, insert and delete, digits, letters,
// the numeric pad) count as a change of the body, as the control's key-down reported them.
bool keyCountsAsChange(int key)
{
    // Qt gives a letter the same code with or without Shift, and a digit the same code on the main
    // row and the numeric pad.
    if (key == Qt::Key_Space || (key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return true;
    // Backspace, Tab, Enter, Escape and the function keys fall to the default and do not count
    // here.
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Select:
    case Qt::Key_Print:
    case Qt::Key_Execute:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
    case Qt::Key_Help:
    case Qt::Key_Asterisk:
    case Qt::Key_Plus:
    case Qt::Key_Minus:
    case Qt::Key_Period:
    case Qt::Key_Slash: return true;
    default: return false;
    }
}

} // namespace

// Order matters: the insert commands and the address completion take fields that buildBody
// creates, and FormCreate comes last because it fills all of them and may already show a question.
// With its own taskbar button the window gets no parent, so `m_owner` remembers whom to report to.
TFrmDHTMLEd::TFrmDHTMLEd(int Opened, std::int32_t IDCartella, const TBFSMsg& EditMsg, int TemplateMode,
                         std::int32_t SourceIDMsg, TBFSMsg* SourceMsg, int EditKind, bool OwnTaskbarButton,
                         QWidget* owner)
    : TFrmGeneric(OwnTaskbarButton ? nullptr : owner),
      Opened(Opened),
      IDCartella(IDCartella),
      EditMsg(EditMsg),
      TemplateMode(TemplateMode),
      SourceIDMsg(SourceIDMsg),
      EditKind(EditKind),
      OwnTaskbarButton(OwnTaskbarButton),
      m_owner(owner)
{
    setObjectName(QStringLiteral("FrmDHTMLEd"));
    // Without its own taskbar entry the window is a dialog kept above its owner.
    setWindowFlags(OwnTaskbarButton ? Qt::Window : Qt::Dialog);
    m_designWidth = DesignWidth;
    m_designHeight = DesignHeight;
    resize(DesignWidth, DesignHeight);
    buildMenus();
    buildToolbars();
    buildBody();
    wire();
    Inserts = new TEditorInsertCommands(*this, this, edSubject);
    wireCommands();
    Store = new TEditorStore(*this, this);
    wireSendSave();
    AddressHelp = std::make_unique<TAddressCompletion>(
        static_cast<IAddressHelpHost&>(*this), this,
        TAddressFields{edReplyTo, edTo, edCc, edBCc, {pnReplyTo, pnTo, pnCc, pnBCc}, {btReplyTo, btTo, btCc, btBCc}});
    // The base class step runs first; the call after it is this class's own overload, which takes
    // the source message and may receive null.
    TFrmGeneric::FormCreate();
    FormCreate(SourceMsg);
}

TFrmDHTMLEd::~TFrmDHTMLEd()
{
    // The address fields lose the focus while the base class frees them, when this window is no
    // longer whole: the completion filter must not hear of it.
    AddressHelp.reset();
    // Reads the window size and the check marks, so it has to run while the child widgets still
    // exist; the base class frees them later.
    FormDestroy();
}

// --- Building ------------------------------------------------------------------------------------

void TFrmDHTMLEd::buildMenus()
{
    // The items below come disabled from `item`. wire, wireCommands and wireSendSave follow, and
    // applyView then decides what the current mode shows and enables.
    mnFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnFile->setObjectName(QStringLiteral("mnFile"));
    mnvcFileSend = item(mnFile, "mnvcFileSend", QStringLiteral("&Invia subito"));
    mnvcFileSendLater = item(mnFile, "mnvcFileSendLater", QStringLiteral("Invia in se&guito"));
    mnFile->addSeparator()->setObjectName(QStringLiteral("mnvcFileSep1"));
    mnvcFileSave = item(mnFile, "mnvcFileSave", QStringLiteral("&Salva"));
    mnvcFileSaveAs = item(mnFile, "mnvcFileSaveAs", QStringLiteral("Salva con &nome..."));
    mnvcFileSaveAttach = item(mnFile, "mnvcFileSaveAttach", QStringLiteral("Salva &allegati selezionati"));
    mnvcFileSaveTemplate = item(mnFile, "mnvcFileSaveTemplate", QStringLiteral("Salva &modello"));
    mnFile->addSeparator()->setObjectName(QStringLiteral("mnvcFileSep2"));
    mnvcFilePrint = item(mnFile, "mnvcFilePrint", QStringLiteral("S&tampa"));
    mnFile->addSeparator()->setObjectName(QStringLiteral("mnvcFileSep3"));
    mnvcFileExit = item(mnFile, "mnvcFileExit", QStringLiteral("&Esci"));
    // Works while the focus is in a field of this window; the body control reports Escape through
    // its own key event, handled in DHTMLEdit1onkeydown.
    mnvcFileExit->setShortcut(QKeySequence(Qt::Key_Escape));
    mnvcFileExit->setShortcutContext(Qt::WindowShortcut);

    mnEdit = menuBar()->addMenu(QStringLiteral("&Modifica"));
    mnEdit->setObjectName(QStringLiteral("mnEdit"));
    mnvcEditUndo = item(mnEdit, "mnvcEditUndo", QStringLiteral("&Annulla"));
    mnvcEditUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    mnvcEditRedo = item(mnEdit, "mnvcEditRedo", QStringLiteral("R&ipristina"));
    mnEdit->addSeparator();
    mnvcEditCut = item(mnEdit, "mnvcEditCut", QStringLiteral("&Taglia"));
    mnvcEditCut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    mnvcEditCopy = item(mnEdit, "mnvcEditCopy", QStringLiteral("&Copia"));
    mnvcEditCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    mnvcEditPaste = item(mnEdit, "mnvcEditPaste", QStringLiteral("I&ncolla"));
    mnvcEditPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    mnvcEditSelectAll = item(mnEdit, "mnvcEditSelectAll", QStringLiteral("Seleziona t&utto"));
    mnEdit->addSeparator();
    mnvcEditFind = item(mnEdit, "mnvcEditFind", QStringLiteral("T&rova"));
    mnvcEditFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    mnvcEditHyperlink = item(mnEdit, "mnvcEditHyperlink", QStringLiteral("C&ollegamento ipertestuale"));
    mnvcEditAddVLine = item(mnEdit, "mnvcEditAddVLine", QStringLiteral("Aggiungi riga &verticale"));
    mnvcEditRemoveVLines =
        item(mnEdit, "mnvcEditRemoveVLines", QStringLiteral("Rimuovi tutte &le righe verticali"));

    mnView = menuBar()->addMenu(QStringLiteral("&Visualizza"));
    mnView->setObjectName(QStringLiteral("mnView"));
    mnViewToolbars = mnView->addMenu(QStringLiteral("&Barre degli strumenti"));
    mnViewToolbars->setObjectName(QStringLiteral("mnvcViewToolbars"));
    mnvcViewStdButtons = item(mnViewToolbars, "mnvcViewStdButtons", QStringLiteral("&Pulsanti standard"));
    mnvcViewFormatBar = item(mnViewToolbars, "mnvcViewFormatBar", QStringLiteral("Barra di &formattazione"));
    mnViewFields = mnView->addMenu(QStringLiteral("&Campi intestazione"));
    mnViewFields->setObjectName(QStringLiteral("mnvcViewFields"));
    // The position in these two arrays is the row number used throughout: it must match the order
    // of `pnRows` in buildBody and of the rows in the stored layout.
    static const char* fieldNames[RowCount] = {"mnvcViewFrom", "mnvcViewReplyTo", "mnvcViewOrganization",
                                               "mnvcViewTo", "mnvcViewCc", "mnvcViewBCc", "mnvcViewSubject"};
    static const char16_t* fieldCaptions[RowCount] = {u"&Da", u"&Rispondi a", u"&Organizzazione", u"&A",
                                                      u"&Cc", u"Cc&n", u"O&ggetto"};
    for (std::size_t row = 0; row < RowCount; ++row) {
        mnvcViewFields[row] = item(mnViewFields, fieldNames[row], QString::fromUtf16(fieldCaptions[row]));
        mnvcViewFields[row]->setCheckable(true);
    }
    for (QAction* a : {mnvcViewStdButtons, mnvcViewFormatBar})
        a->setCheckable(true);
    mnvcViewRawEMail = item(mnView, "mnvcViewRawEMail", QStringLiteral("Formato &raw"));

    mnInsert = menuBar()->addMenu(QStringLiteral("&Inserisci"));
    mnInsert->setObjectName(QStringLiteral("mnInsert"));
    mnvcInsertAttachment = item(mnInsert, "mnvcInsertAttachment", QStringLiteral("&Allegato"));
    mnInsert->addSeparator();
    mnvcInsertTextFile = item(mnInsert, "mnvcInsertTextFile", QStringLiteral("&Testo da file"));
    mnvcInsertTextHTML = item(mnInsert, "mnvcInsertTextHTML", QStringLiteral("Testo &HTML"));
    mnvcInsertImage = item(mnInsert, "mnvcInsertImage", QStringLiteral("&Immagine"));
    mnvcInsertHLine = item(mnInsert, "mnvcInsertHLine", QStringLiteral("&Linea orizzontale"));
    mnInsertVariable = mnInsert->addMenu(QStringLiteral("&Variabile"));
    mnInsertVariable->setObjectName(QStringLiteral("mnvcInsertVariable"));

    mnFormat = menuBar()->addMenu(QStringLiteral("F&ormato"));
    mnFormat->setObjectName(QStringLiteral("mnFormat"));
    mnvcFormatFont = item(mnFormat, "mnvcFormatFont", QStringLiteral("&Carattere"));
    mnvcFormatParagraph = item(mnFormat, "mnvcFormatParagraph", QStringLiteral("&Paragrafo"));
    mnvcFormatColor = item(mnFormat, "mnvcFormatColor", QStringLiteral("C&olore"));
    mnFormatBackground = mnFormat->addMenu(QStringLiteral("&Sfondo"));
    mnFormatBackground->setObjectName(QStringLiteral("mnvcFormatBackground"));
    mnvcFormatBgColor = item(mnFormatBackground, "mnvcFormatBgColor", QStringLiteral("&Colore"));
    mnvcFormatBgImage = item(mnFormatBackground, "mnvcFormatBgImage", QStringLiteral("&Immagine"));
    mnFormat->addSeparator();
    mnFormatCharset = mnFormat->addMenu(QStringLiteral("Co&difica"));
    mnFormatCharset->setObjectName(QStringLiteral("mnvcFormatCharset"));
    // At most one charset can be checked, which lets CollectCharset stop at the first checked
    // item.
    m_charsetGroup = new QActionGroup(this);
    m_charsetGroup->setExclusive(true);
    const auto& charsets = EditorCharsetItems();
    for (std::size_t i = 0; i < charsets.size(); ++i) {
        // The separator goes in where the list passes from the first group to the second; `i > 0`
        // protects the look back at the item before.
        if (i > 0 && charsets[i].SecondGroup && !charsets[i - 1].SecondGroup)
            mnFormatCharset->addSeparator()->setObjectName(QStringLiteral("mnvcCharsetSep2"));
        auto* a = item(mnFormatCharset, "", fromWin1252(charsets[i].Caption));
        // The index in the name is the index in EditorCharsetItems, as is the position in
        // `mnvcCharsets`; later code goes from one to the other by number.
        a->setObjectName(QStringLiteral("mnvcCharset%1").arg(i));
        a->setCheckable(true);
        m_charsetGroup->addAction(a);
        mnvcCharsets.push_back(a);
    }
    mnFormat->addSeparator()->setObjectName(QStringLiteral("mnvcFormatSep"));
    // An action group is exclusive by default: checking one format unchecks the other. loadBody
    // relies on this when it switches a message to plain text.
    auto* formats = new QActionGroup(this);
    mnvcFormatHTML = item(mnFormat, "mnvcFormatHTML", QStringLiteral("Testo in formato &HTML"));
    mnvcFormatText = item(mnFormat, "mnvcFormatText", QStringLiteral("&Testo normale"));
    for (QAction* a : {mnvcFormatHTML, mnvcFormatText}) {
        a->setCheckable(true);
        formats->addAction(a);
    }
    mnvcFormatHTML->setChecked(true);
    mnFormat->addSeparator()->setObjectName(QStringLiteral("mnvcFormatSplitSep"));
    mnvcFormatSplitMsg =
        item(mnFormat, "mnvcFormatSplitMsg", QStringLiteral("&Messaggi separati per ogni destinatario"));
    mnvcFormatSplitMsg->setCheckable(true);

    mnOptions = menuBar()->addMenu(QStringLiteral("O&pzioni"));
    mnOptions->setObjectName(QStringLiteral("mnOptions"));
    mnOptionsPriority = mnOptions->addMenu(QStringLiteral("&Priorità"));
    mnOptionsPriority->setObjectName(QStringLiteral("mnvcOptionsPriority"));
    // Exclusive too, so FormCreate needs to check just one of the three.
    auto* priorities = new QActionGroup(this);
    mnvcPriorityHigh = item(mnOptionsPriority, "mnvcPriorityHigh", QStringLiteral("&Alta"));
    mnvcPriorityNormal = item(mnOptionsPriority, "mnvcPriorityNormal", QStringLiteral("&Normale"));
    mnvcPriorityLow = item(mnOptionsPriority, "mnvcPriorityLow", QStringLiteral("&Bassa"));
    for (QAction* a : {mnvcPriorityHigh, mnvcPriorityNormal, mnvcPriorityLow}) {
        a->setCheckable(true);
        priorities->addAction(a);
    }
    mnvcReadReceipt = item(mnOptions, "mnvcReadReceipt", QStringLiteral("Richiedi &conferma di lettura"));
    mnvcHardNotification =
        item(mnOptions, "mnvcHardNotification", QStringLiteral("Richiedi conf. lettura &obbligatoria"));
    for (QAction* a : {mnvcReadReceipt, mnvcHardNotification})
        a->setCheckable(true);
    // Stays out of sight until applyView has the mode's answer.
    mnvcHardNotification->setVisible(false);
}

void TFrmDHTMLEd::buildToolbars()
{
    MainToolBar = new QToolBar(QStringLiteral("Pulsanti standard"), this);
    MainToolBar->setObjectName(QStringLiteral("MainToolBar"));
    MainToolBar->setMovable(false);
    MainToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addToolBar(Qt::TopToolBarArea, MainToolBar);
    const auto button = [this](const char* name, const QString& text) {
        auto* a = MainToolBar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(text);
        a->setEnabled(false);
        return a;
    };
    btTBSend = button("btTBSend", QStringLiteral("Invia subito"));
    btTBSendLater = button("btTBSendLater", QStringLiteral("Invia in seguito"));
    MainToolBar->addSeparator()->setObjectName(QStringLiteral("btTBSep1"));
    btTBCut = button("btTBCut", QStringLiteral("Taglia"));
    btTBCopy = button("btTBCopy", QStringLiteral("Copia"));
    btTBPaste = button("btTBPaste", QStringLiteral("Incolla"));
    MainToolBar->addSeparator();
    btTBUndo = button("btTBUndo", QStringLiteral("Annulla"));
    btTBRedo = button("btTBRedo", QStringLiteral("Ripristina"));
    MainToolBar->addSeparator();
    btTBFind = button("btTBFind", QStringLiteral("Trova"));
    MainToolBar->addSeparator()->setObjectName(QStringLiteral("btTBSep2"));
    btTBAttach = button("btTBAttach", QStringLiteral("Allega"));

    // The formatting toolbar stands right above the body, below the header rows.
    DHTMLEdToolBar = new QToolBar(QStringLiteral("Barra di formattazione"));
    DHTMLEdToolBar->setObjectName(QStringLiteral("DHTMLEdToolBar"));
    const auto combo = [this](const char* name, const QString& hint) {
        auto* box = new QComboBox(DHTMLEdToolBar);
        box->setObjectName(QString::fromLatin1(name));
        box->setToolTip(hint);
        box->setAccessibleName(hint);
        DHTMLEdToolBar->addWidget(box);
        box->setEnabled(false);
        return box;
    };
    edFontNameBox = combo("edFontNameBox", QStringLiteral("Font Name"));
    edFontNameBox->setMinimumContentsLength(16);
    edFontSizeBox = combo("edFontSizeBox", QStringLiteral("Font Size"));
    // These are the seven steps of the HTML font size, not points.
    for (int size = 1; size <= 7; ++size)
        edFontSizeBox->addItem(QString::number(size));
    edStylesBox = combo("edStylesBox", QStringLiteral("Stile"));
    edStylesBox->setMinimumContentsLength(12);
    const auto speed = [this](const char* name, const QString& hint) {
        auto* b = new QToolButton(DHTMLEdToolBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(hint);
        b->setToolTip(hint);
        b->setCheckable(true);
        // A click must not take the focus from the body, where the selection to be formatted is.
        b->setFocusPolicy(Qt::NoFocus);
        b->setEnabled(false);
        DHTMLEdToolBar->addWidget(b);
        return b;
    };
    DHTMLEdToolBar->addSeparator();
    BoldBtn = speed("BoldBtn", QStringLiteral("Grassetto"));
    ItalicBtn = speed("ItalicBtn", QStringLiteral("Corsivo"));
    UnderlineBtn = speed("UnderlineBtn", QStringLiteral("Sottolineato"));
    DHTMLEdToolBar->addSeparator();
    OrderListBtn = speed("OrderListBtn", QStringLiteral("Elenco numerato"));
    UnorderListBtn = speed("UnorderListBtn", QStringLiteral("Elenco puntato"));
    OutdentBtn = speed("OutdentBtn", QStringLiteral("Riduci rientro"));
    IndentBtn = speed("IndentBtn", QStringLiteral("Aumenta rientro"));
    DHTMLEdToolBar->addSeparator();
    JustifyLeftBtn = speed("JustifyLeftBtn", QStringLiteral("Allinea a sinistra"));
    JustifyCenterBtn = speed("JustifyCenterBtn", QStringLiteral("Centrato"));
    JustifyRightBtn = speed("JustifyRightBtn", QStringLiteral("Allinea a destra"));
    // Changing the indent is a single step without an on or off state, so these two do not stay
    // pressed.
    for (QToolButton* b : {OutdentBtn, IndentBtn})
        b->setCheckable(false);
    SetEditorToolBarIcons(MainToolBar, DHTMLEdToolBar);
}

void TFrmDHTMLEd::buildBody()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnMain"));
    setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);

    // Every caption column has the width of the widest label, so the fields line up.
    QList<QLabel*> captions;
    // Builds one header line: a panel with a caption and, if given, a field that takes the
    // remaining width. The field is moved into the panel, which then owns it. Null is for a line
    // whose content the caller adds itself.
    const auto row = [&](const char* panel, const QString& caption, QWidget* field) {
        auto* pn = new QWidget(central);
        pn->setObjectName(QString::fromLatin1(panel));
        auto* rowLayout = new QHBoxLayout(pn);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(caption, pn);
        // The first two letters are swapped: panel "pnSubject" gets the caption "lbSubject".
        label->setObjectName(QString::fromLatin1(panel).replace(0, 2, QStringLiteral("lb")));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (field) {
            label->setBuddy(field);
            field->setParent(pn);
        }
        captions.append(label);
        rowLayout->addWidget(label);
        if (field)
            rowLayout->addWidget(field, 1);
        layout->addWidget(pn);
        return pn;
    };
    lbData = new QLabel(central);
    lbData->setObjectName(QStringLiteral("lbData"));
    lbData->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pnData = row("pnData", QStringLiteral("Data:"), nullptr);
    pnData->layout()->addWidget(lbData);
    // Index 0 is the caption and index 1 the date just added; the date takes the spare width.
    static_cast<QHBoxLayout*>(pnData->layout())->setStretch(1, 1);
    lbData->setParent(pnData);
    pnData->setVisible(false);

    edFrom = new QLineEdit;
    edFrom->setObjectName(QStringLiteral("edFrom"));
    edReplyTo = new QLineEdit;
    edReplyTo->setObjectName(QStringLiteral("edReplyTo"));
    edOrganization = new QLineEdit;
    edOrganization->setObjectName(QStringLiteral("edOrganization"));
    edTo = new TBXOVEdit;
    edTo->setObjectName(QStringLiteral("edTo"));
    edCc = new TBXOVEdit;
    edCc->setObjectName(QStringLiteral("edCc"));
    edBCc = new TBXOVEdit;
    edBCc->setObjectName(QStringLiteral("edBCc"));
    edSubject = new TBXTntEdit;
    edSubject->setObjectName(QStringLiteral("edSubject"));
    pnFrom = row("pnFrom", QStringLiteral("Da:"), edFrom);
    pnReplyTo = row("pnReplyTo", QStringLiteral("Rispondi a:"), edReplyTo);
    pnOrganization = row("pnOrganization", QStringLiteral("Organizzazione"), edOrganization);
    pnTo = row("pnTo", QStringLiteral("A:"), edTo);
    pnCc = row("pnCc", QStringLiteral("Cc:"), edCc);
    pnBCc = row("pnBCc", QStringLiteral("Ccn:"), edBCc);
    pnSubject = row("pnSubject", QStringLiteral("Oggetto:"), edSubject);
    // Same order as the field names in buildMenus: one row number addresses the panel and its menu
    // item.
    pnRows = {pnFrom, pnReplyTo, pnOrganization, pnTo, pnCc, pnBCc, pnSubject};
    // Measured after the last row exists, since the widest caption is not known earlier.
    int captionWidth = 0;
    for (QLabel* label : captions)
        captionWidth = std::max(captionWidth, label->sizeHint().width());
    for (QLabel* label : captions)
        label->setMinimumWidth(captionWidth);
    // Adds a search button at the end of a row, hidden at first. showSearchButton brings it up for
    // the row that has the focus; the button takes no focus itself, so a click leaves the user's
    // field current.
    const auto search = [](QWidget* pn, const char* name) {
        auto* b = new QPushButton(QStringLiteral("..."), pn);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(SearchHint);
        b->setAccessibleName(SearchHint);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        b->setEnabled(false);
        b->setVisible(false);
        pn->layout()->addWidget(b);
        return b;
    };
    btReplyTo = search(pnReplyTo, "btReplyTo");
    btTo = search(pnTo, "btTo");
    btCc = search(pnCc, "btCc");
    btBCc = search(pnBCc, "btBCc");

    SplitterAttach = new QSplitter(Qt::Vertical, central);
    SplitterAttach->setObjectName(QStringLiteral("SplitterAttach"));
    // Dragging the splitter can make a part small but cannot fold it away.
    SplitterAttach->setChildrenCollapsible(false);
    pnAttachment = new TEditorAttachPanel(*this, SplitterAttach);

    auto* pnBody = new QWidget(SplitterAttach);
    pnBody->setObjectName(QStringLiteral("pnBody"));
    auto* bodyLayout = new QVBoxLayout(pnBody);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // buildToolbars made this bar without a parent; from here on the body panel owns it.
    DHTMLEdToolBar->setParent(pnBody);
    bodyLayout->addWidget(DHTMLEdToolBar);
    // The bar sits between toolbar and body and appears when the control reports blocked content
    // in a read-only message.
    const auto bar = orv::htmledit::makeRemoteContentBar(pnBody);
    pnRemoteContent = bar.panel;
    btRemoteContent = bar.button;
    bodyLayout->addWidget(pnRemoteContent);
    DHTMLEdit1 = MakeHtmlControl ? MakeHtmlControl(pnBody) : new orv::htmledit::WebEngineHtmlEditControl(pnBody);
    DHTMLEdit1->setObjectName(QStringLiteral("DHTMLEdit1"));
    DHTMLEdit1->setAccessibleName(QStringLiteral("Testo del messaggio"));
    DHTMLEdit1->setFocusPolicy(Qt::StrongFocus);
    // The body starts locked; FormCreate unlocks it once it knows the message may be edited.
    DHTMLEdit1->setBrowseMode(true);
    bodyLayout->addWidget(DHTMLEdit1, 1);
    // The attachment panel was created first and is index 0: it keeps its height, and the body at
    // index 1 takes what a taller window adds.
    SplitterAttach->setStretchFactor(0, 0);
    SplitterAttach->setStretchFactor(1, 1);
    layout->addWidget(SplitterAttach, 1);
    pnAttachment->setVisible(false);

    QWidget::setTabOrder(edFrom, edReplyTo);
    orv::ui::tabOrder({edFrom, edReplyTo, edOrganization, edTo, edCc, edBCc, edSubject, pnAttachment->lvAttach,
                       btRemoteContent, edFontNameBox, edFontSizeBox, edStylesBox, DHTMLEdit1});
}

// Connects what this class handles itself. The commands of `Inserts` and `Store` are connected
// afterwards, when those objects exist, by wireCommands and wireSendSave.
void TFrmDHTMLEd::wire()
{
    const auto guarded = [this](auto f) { return guardedCommand(std::move(f)); };
    connect(mnvcFileExit, &QAction::triggered, this, guarded([this] { mnvcFileExitClick(); }));
    markConnected(mnvcFileExit);
    connect(mnvcFileSaveTemplate, &QAction::triggered, this, guarded([this] { mnvcFileSaveTemplateClick(); }));
    markConnected(mnvcFileSaveTemplate);
    for (std::size_t row = 0; row < RowCount; ++row) {
        connect(mnvcViewFields[row], &QAction::triggered, this, guarded([this, row] { mnvcViewFieldClick(row); }));
        markConnected(mnvcViewFields[row]);
    }
    connect(mnvcViewStdButtons, &QAction::triggered, this, guarded([this] { mnvcViewToolbarClick(false); }));
    connect(mnvcViewFormatBar, &QAction::triggered, this, guarded([this] { mnvcViewToolbarClick(true); }));
    markConnected(mnvcViewStdButtons);
    markConnected(mnvcViewFormatBar);
    for (std::size_t i = 0; i < mnvcCharsets.size(); ++i) {
        connect(mnvcCharsets[i], &QAction::triggered, this, guarded([this, i] { mnvcCharsetClick(i); }));
        markConnected(mnvcCharsets[i]);
    }

    // textEdited comes from the user's typing alone, so filling these fields in FormCreate does
    // not count as a change.
    for (QLineEdit* e : {edFrom, edReplyTo, edOrganization})
        connect(e, &QLineEdit::textEdited, this, guarded([this] { edEditChange(); }));
    for (TBXOVEdit* e : {edTo, edCc, edBCc})
        connect(e, &TBXOVEdit::Change, this, guarded([this] { edEditChange(); }));
    // textChanged also fires when code sets the text: that is how the subject filled in by
    // FormCreate reaches the window title. An empty subject changes nothing and fires nothing.
    connect(edSubject, &QLineEdit::textChanged, this, guarded([this] { edSubjectChange(); }));
    // The filter sees key and mouse releases in the fields, after which the edit commands may need
    // a new state.
    for (QWidget* w : std::initializer_list<QWidget*>{edFrom, edReplyTo, edOrganization, edTo, edCc, edBCc, edSubject})
        w->installEventFilter(this);

    connect(DHTMLEdit1, &orv::htmledit::HtmlEditControl::loaded, this, [this] { DHTMLEdit1DocumentComplete(); });
    connect(DHTMLEdit1, &orv::htmledit::HtmlEditControl::clicked, this,
            [this](QPoint) { runCommand([this] { DHTMLEdit1onclick(); return true; }); });
    // The handler's answer goes back to the control through `handled`, which may be null. It is
    // written just when the key was used up, so an earlier true is not undone.
    connect(DHTMLEdit1, &orv::htmledit::HtmlEditControl::keyDown, this,
            [this](int key, Qt::KeyboardModifiers modifiers, bool* handled) {
                runCommand([&] {
                    if (DHTMLEdit1onkeydown(key, modifiers) && handled)
                        *handled = true;
                    return true;
                });
            });
    // The offer to show remote content is for reading; a message being edited does not get the
    // bar.
    connect(DHTMLEdit1, &orv::htmledit::HtmlEditControl::remoteContentBlocked, this, [this] {
        if (readOnly() && !DHTMLEdit1->remoteContentAllowed())
            pnRemoteContent->setVisible(true);
    });
    connect(btRemoteContent, &QPushButton::clicked, this, guarded([this] { showRemoteContent(); }));
    connectItem(mnvcInsertAttachment, [this] { pnAttachment->mnvcInsertAttachmentClick(); });
    connectItem(btTBAttach, [this] { pnAttachment->mnvcInsertAttachmentClick(); });
    connectItem(mnvcFileSaveAttach, [this] { pnAttachment->popmnAttachSaveClick(); });
    pnAttachment->lvAttach->installEventFilter(this);
    // Attachments are not part of the body, so the control's dirty flag knows nothing of them.
    connect(pnAttachment, &TEditorAttachPanel::changed, this, [this] { Modified = true; });
    connect(pnAttachment, &TEditorAttachPanel::emptied, this,
            [this] { DHTMLEdit1->setFocus(Qt::OtherFocusReason); });
    // The signal covers the whole application: focus lost to another program (null), focus in
    // another window and the time before FormCreate has finished are sorted out first.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || now->window() != this || !Initialised)
            return;
        runCommand([&] {
            // The focus may sit on a widget inside the control, hence the ancestor test.
            if (now == DHTMLEdit1 || DHTMLEdit1->isAncestorOf(now))
                DHTMLEditingEnter();
            else if (rowOf(now) || now == pnAttachment->lvAttach)
                DHTMLEditingExit(now);
            return true;
        });
    });
}

// --- Creation ----------------------------------------------------------------------------------------

void TFrmDHTMLEd::FormCreate(TBFSMsg* SourceMsg)
{
    // The steps below build on each other: rights and decoding change SourceMsg, which is then
    // copied into EditMsg; a template or reply may replace that; the body is loaded from the
    // result, and the view is computed last. Both ways of giving up return with Aborted,
    // Initialised and mrCancel set.
    HourglassCursor hourglass;
    // 1. The state and the fixed parts.
    Aborted = false;
    SourceMailText.clear();
    LinkIDDB.clear();
    LinkIDPra.clear();
    LinkIDLQ.clear();
    Modified = Initialised = DocumentLoaded = Saved = false;
    BackgroundImage.clear();
    mnvcViewRawEMail->setVisible(false);

    // 3 (2, completion, belongs to the address fields). 4. The right to change the stored message.
    TMySQLClient* conn = SharedMySQLClient();
    // The lookup concerns a stored message opened for change. It can add ReadOnly but does not
    // take it away, and it writes to SourceMsg because EditMsg is copied from there afterwards.
    if (CurrUserHasPermRows && Opened == 1 && SourceIDMsg > 0 && SourceMsg && !SourceMsg->ReadOnly && conn) {
        TArPermessiCartelleEle folder;
        LeggiPermessiCartella(conn, CurrUserID, IDCartella, WithDescriptions::No, folder);
        TArPermessiAccountEle rights;
        CalcolaPermessiAccount(&folder, SourceMsg->MsgTipo, SourceMsg->IDAccount, rights);
        if (!rights.Modifica)
            SourceMsg->ReadOnly = true;
    }

    // 5. The stored message decoded.
    m_sourceIdMsg = std::make_unique<TIdMessage>();
    // Both are made even without a source message, since PrepareEditorMessage takes them by
    // reference.
    m_scratchIdMsg = std::make_unique<TIdMessage>();
    if (SourceMsg) {
        const bool mail = SourceMsg->MsgTipo == "B" || SourceMsg->MsgTipo == "P";
        // A template is decoded whatever its type and number; otherwise it takes a stored message
        // of one of the two mail types.
        if ((SourceIDMsg > 0 && mail) || TemplateMode != 0) {
            AnsiString tidyError;
            DecodeMailBody(*m_sourceIdMsg, *SourceMsg, tidyError);
            // An error text from decoding is logged and the window goes on with what was decoded.
            if (!tidyError.empty())
                WriteErrorLog(tidyError);
            if (EditKind == 0 && Opened == 1) {
                // These modes edit recipients and subject as well, so the decoded headers replace
                // the record's fields. The UTF-8 subject is derived from the same header with the
                // record's charset.
                if (TemplateMode == 1 || TemplateMode == 8 || TemplateMode == 9) {
                    SourceMsg->MsgTo = m_sourceIdMsg->Recipients.EMailAddresses();
                    SourceMsg->MsgCc = m_sourceIdMsg->CCList.EMailAddresses();
                    SourceMsg->MsgSubject = m_sourceIdMsg->Subject;
                    SourceMsg->SubjectUtf8 = CharsetToUTF8(m_sourceIdMsg->Subject, SourceMsg->CharSet);
                } else {
                    // Blanks and letter case do not matter: " s " counts like "S".
                    HardNotification = orv::chars::sameTextAscii(
                        orv::chars::trim(m_sourceIdMsg->RawHeaders.Values("X-OV-HardNotification")), "S");
                }
            }
        }
        // Copied after the steps above, so their changes to ReadOnly, recipients and subject
        // arrive in EditMsg.
        if (EditKind == 0)
            EditMsg = *SourceMsg;
    }

    // 6. A composed message starts from its template, reply or forward.
    if (EditKind != 0) {
        TScegliTemplateChooser chooser(this);
        TEditorPreparation prep;
        prep.conn = conn;
        // `prep` holds just a pointer: the chooser has to live until the call is over.
        prep.chooser = &chooser;
        TCaseLinks links;
        if (!PrepareEditorMessage(prep, *m_sourceIdMsg, *m_scratchIdMsg, SourceMsg, links, EditKind,
                                  SourceMailText, SourceIDMsg, EditMsg)) {
            // The callers in EditorServices test Aborted right after construction and drop the
            // window without showing it.
            ModalResult = mrCancel;
            Aborted = true;
            Initialised = true;
            return;
        }
        LinkIDDB = links.IDDB;
        LinkIDPra = links.IDPra;
        LinkIDLQ = links.IDLQ;
    }

    // 7-11. Layout, header rows, options and charset.
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1280, 1024);
    // The default "\x01" tells a missing entry from one stored empty: missing becomes nullopt, and
    // an empty text is passed on as it is.
    const AnsiString stored =
        LocalIniFile().ReadString(TLocalIniFile::SectionParametri, "EmailEditor", "\x01");
    const TEmailEditorLayout layout = ReadEmailEditorLayout(
        stored == "\x01" ? std::nullopt : std::optional<std::string_view>(stored), screen.width(), screen.height());
    // Maximized wins over a stored size. A dimension of 0 keeps the current one: width 0 and
    // height 700 change the height alone before the result is fitted to the screen.
    if (layout.Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    else if (layout.Height > 0 || layout.Width > 0)
        resize(orv::ui::fitToScreen(*this, QSize(layout.Width > 0 ? layout.Width : width(),
                                                 layout.Height > 0 ? layout.Height : height())));

    mnvcFormatSplitMsg->setChecked(EditMsg.SplitMsg);
    // Blank means normal and "B" low; any other value is shown as high.
    const AnsiString priority = orv::chars::trim(EditMsg.Priority);
    (priority.empty() ? mnvcPriorityNormal : priority == "B" ? mnvcPriorityLow : mnvcPriorityHigh)->setChecked(true);
    // The first letter that is not blank, or a blank when the field holds nothing. It is kept for
    // the view as well.
    const char receipt = orv::chars::trim(EditMsg.ConfermaLettura).empty()
        ? ' ' : orv::chars::trim(EditMsg.ConfermaLettura).front();
    // "I" and "L" change the item's wording without checking it, blank and "R" leave it alone, and
    // any other letter checks it.
    if (receipt == 'I')
        mnvcReadReceipt->setText(QStringLiteral("Conferma di lettura inviata"));
    else if (receipt == 'L')
        mnvcReadReceipt->setText(QStringLiteral("Conferma di lettura ricevuta"));
    else if (receipt != ' ' && receipt != 'R')
        mnvcReadReceipt->setChecked(true);
    // A charset that is not in the menu leaves every item unchecked; CollectCharset then returns
    // EditMsg.CharSet unchanged.
    if (const auto charsetItem = EditorCharsetItem(EditMsg.CharSet))
        mnvcCharsets[*charsetItem]->setChecked(true);

    // 12. Format of a new message.
    if (Opened == 0)
        (ParametriLocali.EmailTextFormatPlain ? mnvcFormatText : mnvcFormatHTML)->setChecked(true);
    // 13. Editing mode.
    if (!readOnly())
        DHTMLEdit1->setBrowseMode(false);
    // 14. The body. A page that does not answer leaves nothing that could be stored safely.
    try {
        // The format item and ReadOnly must be settled before this call, because loadBody chooses
        // its way by them.
        loadBody();
    } catch (const orv::htmledit::EHtmlNotAnswering& e) {
        AppMessageBox(e.what(), MsgBoxFlags::Error, this);
        Aborted = true;
        Initialised = true;
        ModalResult = mrCancel;
    }
    // Covers both a page that did not answer and a user who gave up waiting inside loadBody.
    if (Aborted)
        return;

    // 15-21. What the mode shows.
    TEditorViewInput in;
    in.Mode = mode();
    in.Start = EditorStartMode();
    in.Layout = layout;
    in.CcBlank = orv::chars::isBlankText(EditMsg.MsgCc);
    in.BccBlank = orv::chars::isBlankText(EditMsg.MsgBCc);
    in.HasHtmlBody = !EditMsg.HtmlBody.empty();
    // Read after loadBody, which checks the text item itself when the message has no HTML body.
    in.PlainText = mnvcFormatText->isChecked();
    in.HasAttachments = !EditMsg.AttachList.empty();
    in.HasDate = !orv::chars::isBlankText(EditMsg.DTCreato) || !orv::chars::isBlankText(EditMsg.DTRxTx);
    in.CustomerFunctions = SaldoriaMode;
    in.ConfermaLettura = receipt;
    in.HardNotification = HardNotification;
    m_view = DescribeEditorView(in);
    // Replaces the kind the window was opened with. `in.Mode` keeps the original one, while calls
    // to mode() from here on see the new value.
    EditKind = EffectiveEditKind(in.Mode);
    // The title for a message without a subject; a subject filled in below replaces it through
    // edSubjectChange.
    setWindowTitle(fromWin1252(EditorCaption(in.Mode)));

    // 17. Header texts (the caption follows the subject from here on).
    edFrom->setText(fromWin1252(EditMsg.MsgFromEx.empty() ? EditMsg.MsgFrom : EditMsg.MsgFromEx));
    edReplyTo->setText(fromWin1252(EditMsg.ReplyTo));
    edOrganization->setText(fromWin1252(EditMsg.Organization));
    edTo->SetText(fromWin1252(in.Mode.Sms() ? FormatNumberWithName(EditMsg.MsgTo, EditMsg.MsgBCc) : EditMsg.MsgTo));
    edCc->SetText(fromWin1252(EditMsg.MsgCc));
    edBCc->SetText(fromWin1252(EditMsg.MsgBCc));
    // Preferred when present, as it can hold characters that Windows-1252 cannot.
    if (!EditMsg.SubjectUtf8.empty())
        SetEditTextCharset(*edSubject, EditMsg.SubjectUtf8, "UTF-8");
    else
        edSubject->setText(fromWin1252(EditMsg.MsgSubject));
    // Setting the subject may already have added " SMS" through edSubjectChange; with an empty
    // subject that did not run. The test avoids a title ending in " SMS SMS".
    if (TemplateMode == 0 && in.Mode.Sms())
        setWindowTitle(windowTitle().endsWith(QStringLiteral(" SMS")) ? windowTitle()
                                                                       : windowTitle() + QStringLiteral(" SMS"));
    // From here on focus changes are handled and FormCloseQuery accepts a close.
    Initialised = true;

    applyView(m_view);
    if (m_view.AttachList)
        pnAttachment->fillAttachList();
    if (TemplateMode != 0)
        Inserts->fillTemplateVars(mnInsertVariable, TemplateMode);
    // The creation date comes first; DTRxTx stands in when it is blank.
    if (m_view.DataRow)
        lbData->setText(fromWin1252(orv::chars::isBlankText(EditMsg.DTCreato) ? EditMsg.DTRxTx : EditMsg.DTCreato));

    // 22. The document as loaded is the starting point: nothing to save yet.
    Modified = false;
    // Loading the body and filling the fields can raise either flag, and HasUnsavedChanges looks
    // at both, so both are cleared after the last fill.
    DHTMLEdit1->setDirty(false);
    ModalResult = mrNone;
    // Must follow applyView: setFieldsReadOnly sets this field's state there and would undo the
    // lock.
    if (EditMsg.IDAccount > 0)
        edFrom->setReadOnly(true);
}

// Put together anew at each call, so it reflects later changes to EditMsg and EditKind. An empty
// MsgTipo becomes a blank.
TEditorMode TFrmDHTMLEd::mode() const
{
    TEditorMode m;
    m.Opened = Opened == 1;
    m.ReadOnly = EditMsg.ReadOnly;
    m.TemplateMode = TemplateMode;
    m.EditKind = EditKind;
    m.MsgTipo = EditMsg.MsgTipo.empty() ? ' ' : EditMsg.MsgTipo.front();
    return m;
}

bool TFrmDHTMLEd::htmlChecked() const { return mnvcFormatHTML->isChecked(); }

// The one way to enable a command by state: a request to enable an item that has no handler leaves
// it disabled.
void TFrmDHTMLEd::enableItem(QAction* a, bool enabled) { a->setEnabled(enabled && isConnected(a)); }

// Connects and marks in one step, so that enableItem will accept the item afterwards.
void TFrmDHTMLEd::connectItem(QAction* a, std::function<void()> command)
{
    connect(a, &QAction::triggered, this, guardedCommand(std::move(command)));
    markConnected(a);
}

// Turns the computed view into visible and enabled states. What is shown comes from the mode; what
// is enabled also passes enableItem, so a command without a handler may be visible but stays grey.
void TFrmDHTMLEd::applyView(const TEditorView& v)
{
    for (std::size_t row = 0; row < RowCount; ++row) {
        pnRows[row]->setVisible(v.Rows[row]);
        mnvcViewFields[row]->setChecked(v.Rows[row]);
        mnvcViewFields[row]->setVisible(v.RowItemShown[row]);
    }
    mnvcViewStdButtons->setChecked(v.MainToolBarItem);
    mnvcViewFormatBar->setChecked(v.FormatToolBarItem);
    mnvcViewFormatBar->setVisible(v.FormatToolBarItemShown);
    MainToolBar->setVisible(v.MainToolBar);
    DHTMLEdToolBar->setVisible(v.FormatToolBar);
    mnViewToolbars->menuAction()->setVisible(v.ToolbarsMenu);
    mnViewFields->menuAction()->setVisible(v.FieldsMenu);
    for (QAction* a : {mnvcFileSend, mnvcFileSendLater, btTBSend, btTBSendLater})
        a->setVisible(v.SendItems);
    for (QAction* a : {mnvcInsertAttachment, btTBAttach})
        a->setVisible(v.AttachItem);
    // The separators around the send buttons have no member of their own and are found by name;
    // they disappear together with the buttons.
    for (const char* name : {"btTBSep1", "btTBSep2"})
        if (auto* sep = MainToolBar->findChild<QAction*>(QString::fromLatin1(name)))
            sep->setVisible(v.SendItems);
    mnvcFileSave->setVisible(v.SaveItem);
    mnvcFileSaveAs->setVisible(v.SaveAsItem);
    mnvcFilePrint->setVisible(v.PrintItem);
    mnvcFileSaveAttach->setVisible(v.SaveAttachItem);
    mnvcFileSaveTemplate->setVisible(v.SaveTemplateItem);
    // These two are hidden for templates and SMS alone; otherwise they keep the state they have.
    for (const char* name : {"mnvcFileSep1", "mnvcFileSep2"})
        if (auto* sep = mnFile->findChild<QAction*>(QString::fromLatin1(name)); sep && (TemplateMode != 0 || mode().Sms()))
            sep->setVisible(false);
    if (TemplateMode == 7)
        mnvcFileSaveTemplate->setText(QStringLiteral("&Salva"));
    mnInsertVariable->menuAction()->setVisible(v.VariableMenu);
    mnView->menuAction()->setVisible(v.ViewMenu);
    mnInsert->menuAction()->setVisible(v.InsertMenu);
    mnFormat->menuAction()->setVisible(v.FormatMenu);
    mnOptions->menuAction()->setVisible(v.OptionsMenu);
    for (QAction* a : mnFormat->actions())
        if (a->objectName() == u"mnvcFormatSep")
            a->setVisible(v.FormatItems);
    mnvcFormatHTML->setVisible(v.FormatItems);
    mnvcFormatText->setVisible(v.FormatItems);
    mnvcFormatSplitMsg->setVisible(v.SplitItem);
    for (QAction* a : mnFormat->actions())
        if (a->objectName() == u"mnvcFormatSplitSep")
            a->setVisible(v.SplitItem);
    mnvcEditHyperlink->setVisible(v.HyperlinkItem);
    mnvcEditAddVLine->setVisible(v.VerticalLineItems);
    mnvcEditRemoveVLines->setVisible(v.VerticalLineItems);
    mnvcViewRawEMail->setVisible(v.RawItem);
    mnvcReadReceipt->setVisible(v.ReadReceiptItem);
    mnvcHardNotification->setVisible(v.HardNotificationItem);
    // Set from the view rather than from the header text, since FormCreate passed the decoded
    // value into it.
    mnvcHardNotification->setChecked(v.HardNotificationChecked);
    pnData->setVisible(v.DataRow);
    pnAttachment->setVisible(v.AttachList);
    // Zero means no limit. Qt cuts a text that is already longer than the limit.
    if (v.SubjectMaxLength > 0)
        edSubject->setMaxLength(v.SubjectMaxLength);

    // Charsets: only the western, Unicode and Chinese ones for writing; none can change in the viewer.
    const auto& charsets = EditorCharsetItems();
    for (std::size_t i = 0; i < charsets.size(); ++i) {
        // Hiding does not uncheck: a message in one of the hidden charsets keeps it until the user
        // picks another.
        mnvcCharsets[i]->setVisible(!v.WritingCharsetsOnly || charsets[i].Writing);
        enableItem(mnvcCharsets[i], v.EditingEnabled);
    }
    for (QAction* a : mnFormatCharset->actions())
        if (a->objectName() == u"mnvcCharsetSep2")
            a->setVisible(!v.WritingCharsetsOnly);
    // Sending and saving change the message: not in the viewer.
    for (QAction* a : {mnvcFileSend, mnvcFileSendLater, btTBSend, btTBSendLater, mnvcFileSave})
        enableItem(a, v.EditingEnabled);
    // The format states follow the body; changing them is connected with the format commands.
    for (QAction* a : {mnvcFormatHTML, mnvcFormatText, mnvcFormatSplitMsg, mnvcPriorityHigh, mnvcPriorityNormal,
                       mnvcPriorityLow, mnvcReadReceipt, mnvcHardNotification, mnvcInsertTextFile,
                       mnvcEditRemoveVLines, mnvcEditAddVLine})
        enableItem(a, v.EditingEnabled);
    // The edit commands follow the focused control from its first entry on.
    applyEditStates({false, false, false, false, false});
    for (QAction* a : {mnvcInsertTextHTML, mnvcInsertImage, mnvcInsertHLine, mnvcFormatFont, mnvcFormatParagraph,
                       mnvcFormatColor, mnvcFormatBgColor, mnvcFormatBgImage})
        enableItem(a, v.EditingEnabled && v.HtmlItemsEnabled);
    // The submenu is switched as well as its items, so it does not open on a list that is entirely
    // grey.
    mnFormatBackground->setEnabled(v.EditingEnabled && v.HtmlItemsEnabled);
    enableItem(mnvcViewRawEMail, v.RawItem);
    setFieldsReadOnly(!v.EditingEnabled);
}

void TFrmDHTMLEd::setFieldsReadOnly(bool ro)
{
    // The cast gives the list a single pointer type, which the loop needs.
    for (QLineEdit* e : {edFrom, edReplyTo, edOrganization, static_cast<QLineEdit*>(edSubject)})
        e->setReadOnly(ro);
    for (TBXOVEdit* e : {edTo, edCc, edBCc})
        e->setReadOnly(ro);
}

// --- The body --------------------------------------------------------------------------------------

void TFrmDHTMLEd::loadBody()
{
    // There are three ways from here: HTML for reading is loaded as a whole page, HTML for editing
    // is pasted into an empty document, and the rest goes in as plain text. DocumentLoaded is
    // false while the content is being put in and true once it stands.
    const AnsiString& charset = EditMsg.CharSet;
    if (!EditMsg.HtmlBody.empty() && htmlChecked()) {
        if (readOnly()) {
            DocumentLoaded = false;
            StartDHTMLDocument(*DHTMLEdit1, EditMsg.HtmlBody, charset);
            // A body waiting for content that never comes loads for as long as the reader wants:
            // asked at every interval, No waits one more.
            while (!DHTMLEdit1->awaitLoadEnd(LoadQuestionInterval)) {
                const auto answer = AppMessageBox(
                    "Caricamento del testo HTML del messaggio ancora non completato (probabile presenza di "
                    "collegamenti internet non accessibili).\r\nInterrompere il caricamento e chiudere la finestra "
                    "del messaggio?",
                    MsgBoxFlags::YesNo, this);
                // Yes marks the window as given up; FormCreate sees Aborted after the call and
                // stops there.
                if (answer == MsgBoxAnswer::IDYES) {
                    Aborted = true;
                    Initialised = true;
                    ModalResult = mrCancel;
                    return;
                }
            }
            DocumentLoaded = true;
            return;
        }
        DocumentLoaded = false;
        DHTMLEdit1->newDocument();
        // EditMsg keeps its HTML as it came; the rewritten links exist in the pasted copy alone.
        const AnsiString html = MailtoRewriting() ? RewriteMailtoLinks(EditMsg.HtmlBody) : EditMsg.HtmlBody;
        PasteRangeHTML(*DHTMLEdit1, html, charset);
        // The content goes into the body of an existing document, so background picture and colour
        // of the stored BODY tag are read from the source and set separately.
        BackgroundImage = BodyTagAttribute(EditMsg.HtmlBody, "BACKGROUND");
        if (!BackgroundImage.empty())
            DHTMLEdit1->setBodyBackground(QStringLiteral("file:///") + CharsetToQString(BackgroundImage, charset));
        AnsiString color = BodyTagAttribute(EditMsg.HtmlBody, "BGCOLOR");
        // The colour is passed on without the sign: "#FFCC00" becomes "FFCC00". A name such as
        // "red" stays as it is.
        if (!color.empty() && color.front() == '#')
            color.erase(0, 1);
        if (!color.empty())
            DHTMLEdit1->setBackgroundColor(fromWin1252(color));
        DocumentLoaded = true;
        // After the paste, because the place of the caret may be marked in the pasted text itself.
        placeCaret();
        saveTempFile();
        return;
    }
    // Reached when there is no HTML body or plain text was chosen. Checking the item makes
    // htmlChecked agree with what the control now holds.
    mnvcFormatText->setChecked(true);
    DocumentLoaded = false;
    DHTMLEdit1->newDocument();
    // A reply or forward prepared from an HTML template has only its HTML: written as plain text,
    // it carries that text (the quoted original with it) rather than an empty body.
    const AnsiString text =
        EditMsg.TextBody.empty() && !EditMsg.HtmlBody.empty() ? HTMLToPlainText(EditMsg.HtmlBody, charset) : EditMsg.TextBody;
    if (!text.empty())
        SetPlainTextAsHTML(*DHTMLEdit1, text, charset);
    DocumentLoaded = true;
    // A read-only text needs neither a caret nor a recovery copy.
    if (!readOnly()) {
        placeCaret();
        saveTempFile();
    }
}

void TFrmDHTMLEd::placeCaret()
{
    if (readOnly())
        return;
    // A stored message or a template has no marked place to look for: the caret goes to the top.
    if (Opened == 1 || TemplateMode != 0) {
        DHTMLEdit1->caretToBodyStart();
        return;
    }
    const QString marker = fromWin1252(CursorMarker);
    // The search leaves the marker selected, so pasting nothing over it removes it and the caret
    // stays there.
    if (DHTMLEdit1->findText(marker)) {
        DHTMLEdit1->pasteHtml(QString());
        return;
    }
    // The marker can be in the page source although the search did not find it. It is then cut
    // from the source and the page loaded again, so that it does not remain in the message.
    QString html = DHTMLEdit1->documentHtml();
    if (html.contains(marker)) {
        html.remove(marker);
        DocumentLoaded = false;
        DHTMLEdit1->loadHtml(html);
        DocumentLoaded = true;
    }
}

void TFrmDHTMLEd::saveTempFile()
{
    // An empty name means there is no place for the copy, and none is written.
    const std::string& file = orv::mail::EditorTempHtmlFile();
    if (file.empty())
        return;
    try {
        DHTMLEdit1->saveToFile(QString::fromStdString(file));
        // Registered after the save, so a failed save leaves no entry.
        AddTempFile(file);
    } catch (const EOrvanto& e) {
        // The copy is for the user's recovery only: the message itself is not affected.
        WriteErrorLog(e.what());
    }
}

void TFrmDHTMLEd::showRemoteContent()
{
    pnRemoteContent->setVisible(false);
    DocumentLoaded = false;
    // Loads the stored body again, this time with remote content allowed. Nothing typed can be
    // lost, as the bar is shown for read-only messages alone.
    SetDHTMLDocument(*DHTMLEdit1, EditMsg.HtmlBody, EditMsg.CharSet, true);
    DocumentLoaded = true;
}

TBFSMsg TFrmDHTMLEd::storedRecordForAttachments() const
{
    // Covers opened messages and new ones without a source. For a new one the prepared source
    // text, if there is one, stands in for the record's own mail text; EditMsg itself is not
    // touched.
    if (Opened == 1 || SourceIDMsg <= 0) {
        TBFSMsg rec = EditMsg;
        if (Opened == 0 && !SourceMailText.empty())
            rec.Msg = SourceMailText;
        return rec;
    }
    TBFSMsg rec = EditMsg;   // a forwarded message: its attachments are read from the source message
    rec.ID = SourceIDMsg;
    return rec;
}

// --- Showing, closing, destroying -------------------------------------------------------------------

void TFrmDHTMLEd::showEvent(QShowEvent* event)
{
    // Runs each time the window is shown, not just the first time; what FormShow does has to bear
    // repeating.
    TFrmGeneric::showEvent(event);
    FormShow();
}

void TFrmDHTMLEd::FormShow()
{
    if (ModalResult == mrCancel && Aborted) {
        // Closing waits for the event loop, because the window is still in the middle of being
        // shown.
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
        return;
    }
    // The font list is read at the first showing; later ones find the box filled.
    if (edFontNameBox->count() == 0) {
        // Filling an empty combo box selects its first entry. Without the blocker that would look
        // like the user choosing a font; `m_comboUpdate` marks the same span.
        const QSignalBlocker block(edFontNameBox);
        m_comboUpdate = true;
        QStringList families = QFontDatabase::families();
        families.sort(Qt::CaseInsensitive);
        edFontNameBox->addItems(families);
        m_comboUpdate = false;
    }
    // The first field to fill, else the body.
    QWidget* first = DHTMLEdit1;
    // A new or editable message asks for the sender first and the recipient second, each if
    // visible and empty. A template looks at the recipient alone, and a read-only message goes
    // straight to the body.
    if (!readOnly() && TemplateMode == 0) {
        if (pnFrom->isVisible() && !edFrom->isReadOnly() && edFrom->text().isEmpty())
            first = edFrom;
        else if (pnTo->isVisible() && edTo->Text().isEmpty())
            first = edTo;
    } else if (!readOnly() && pnTo->isVisible() && edTo->Text().isEmpty()) {
        first = edTo;
    }
    first->setFocus(Qt::OtherFocusReason);
}

// Wraps a command without a result for use as a signal handler, so that it runs through runCommand
// like the others. The handler holds its own copy of the command for as long as the connection
// lasts.
std::function<void()> TFrmDHTMLEd::guardedCommand(std::function<void()> command)
{
    return [this, command = std::move(command)] {
        runCommand([&command] {
            command();
            return true;
        });
    };
}

// The common way for the window's commands to reach the page; menu items, field events and the
// close question all come through here.
bool TFrmDHTMLEd::runCommand(const std::function<bool()>& command)
{
    return orv::htmledit::runPageCommand(this, command);
}

// A close either waits for the running operation, is refused by FormCloseQuery, or goes through
// and reports. ModalResult is left alone while waiting, so the later close still knows what was
// asked for.
void TFrmDHTMLEd::closeEvent(QCloseEvent* event)
{
    // An operation of the window is waiting (for its page, or for the server as it stores): the
    // window closes as soon as the operation ends, never under it nor between two of its waits.
    const bool underWait = orv::events::inputHeld();
    if (underWait || DHTMLEdit1->isBusy()) {
        event->ignore();
        // Further attempts to close during the same wait add no second callback.
        if (!m_closeAfterWait) {
            m_closeAfterWait = true;
            const auto closeNow = [this] {
                m_closeAfterWait = false;
                close();
            };
            // Which end to wait for depends on what is running: the held input has its own queue,
            // a busy page sends `idle`. The single-shot connection removes itself after use.
            if (underWait)
                orv::events::runAfterWaits(this, closeNow);
            else
                connect(DHTMLEdit1, &orv::htmledit::HtmlEditControl::idle, this, closeNow, Qt::SingleShotConnection);
        }
        return;
    }
    // Stays false if the question does not run to its end, and the window then stays open.
    bool mayClose = false;
    runCommand([&] {
        mayClose = FormCloseQuery();
        return true;
    });
    if (!mayClose) {
        event->ignore();
        // A refused mrOk must not remain, or the next plain close would store without asking.
        // mrAbort is kept, as it comes from the program ending.
        if (ModalResult != mrAbort)
            ModalResult = mrCancel;
        return;
    }
    // Reported before the event is accepted, while fields and message are still whole.
    postCloseReport();
    event->accept();
    TFrmGeneric::closeEvent(event);
}

// Modified covers the header fields, attachments and options, the control's flag covers the body;
// either one is enough. A window that is read-only or was not set up has nothing to save.
bool TFrmDHTMLEd::HasUnsavedChanges() const
{
    return Initialised && !Aborted && !readOnly() && (Modified || DHTMLEdit1->isDirty());
}

bool TFrmDHTMLEd::FormCloseQuery()
{
    if (Aborted)
        return true;
    // A window that is still being created cannot be closed; FormCreate sets the flag at each of
    // its ends.
    if (!Initialised)
        return false;
    // The text now lives in the control. The bodies are emptied so that a close without saving
    // does not report the old ones; the template branch below collects the HTML again.
    EditMsg.TextBody.clear();
    EditMsg.HtmlBody.clear();
    // The user has already asked to store, for example with "Salva modello", so no question is
    // put.
    if (ModalResult == mrOk)
        return closeToStore();
    if (readOnly() || !(Modified || DHTMLEdit1->isDirty()))
        return true;
    // When the main window ends, the question cannot keep the window open.
    const auto answer = AppMessageBox("Salvare le modifiche apportate al messaggio?",
                                      ModalResult == mrAbort ? MsgBoxFlags::YesNo : MsgBoxFlags::YesNoCancel, this);
    if (answer == MsgBoxAnswer::IDCANCEL)
        return false;
    // No closes without storing. ModalResult is not mrOk here, and the report says Cancelled.
    if (answer != MsgBoxAnswer::IDYES)
        return true;
    // A template is just collected: its caller takes the text from EditMsg and keeps it. A message
    // is stored right here through `Store`.
    if (TemplateMode != 0) {
        const AnsiString charset = CollectCharset();
        EditMsg.HtmlBody = GetEditorDocumentHTML(*DHTMLEdit1, charset);
    } else {
        if (EditKind != 5)
            EditMsg.InElaborazione = true;
        // A message that could not be stored keeps the window open with its text.
        if (!Store->SaveEditorMessage(EditMsg))
            return false;
    }
    // The user closed with cancel but chose Yes: the report has to say that the message was kept.
    ModalResult = mrOk;
    return true;
}

// Writes the checked charset into EditMsg as well as returning it, so body and record agree. With
// nothing checked the message's own charset stays.
AnsiString TFrmDHTMLEd::CollectCharset()
{
    for (std::size_t i = 0; i < mnvcCharsets.size(); ++i)
        if (mnvcCharsets[i]->isChecked()) {
            EditMsg.CharSet = EditorItemCharset(i);
            break;
        }
    return EditMsg.CharSet;
}

AnsiString TFrmDHTMLEd::SubjectText(std::string_view charset) const
{
    return GetEditTextCharset(*edSubject, charset);
}

void TFrmDHTMLEd::postCloseReport()
{
    // The owner hears of a window once, even if it is closed and asked to close again.
    if (m_reported)
        return;
    m_reported = true;
    // The event is posted, not sent: the owner handles it after this close is over and may then
    // free the window. The event queue owns the event object.
    if (m_owner && m_owner->isWindow())
        QCoreApplication::postEvent(m_owner, new orv::services::TEditorClosedEvent(CloseReport(), this));
}

orv::services::TEditorCloseReport TFrmDHTMLEd::CloseReport() const
{
    orv::services::TEditorCloseReport r;
    // Aborted is looked at first: such a window reports ClosedItself although its ModalResult is
    // mrCancel.
    r.Outcome = Aborted ? orv::services::TEditorOutcome::ClosedItself
                        : (ModalResult == mrOk ? orv::services::TEditorOutcome::Ok
                                               : orv::services::TEditorOutcome::Cancelled);
    r.ModalResult = ModalResult;
    r.Reading = Opened != 0;
    r.FolderID = IDCartella;
    r.Msg = EditMsg;
    r.Saved = Saved;
    r.RecordOnly = TemplateMode != 0;
    r.MsgID = SourceIDMsg;
    r.EditKind = EditKind;
    r.CaseIDDB = EditMsg.LumaqIDDB;
    r.CaseIDPra = EditMsg.LumaqIDPra;
    return r;
}

int TFrmDHTMLEd::ShowModal()
{
    // A modal window reports through its result (CloseReport), never by a notice.
    m_reported = true;
    // Not shown at all; the result set by FormCreate is passed on.
    if (Aborted)
        return ModalResult;
    // The window may be deleted while the modal loop runs. The pointer is then null, and mrCancel
    // is returned without touching a member.
    QPointer<TFrmDHTMLEd> self(this);
    ExecModal();
    return self ? ModalResult : mrCancel;
}

void TFrmDHTMLEd::CloseWith(int result)
{
    // Set before closing, because FormCloseQuery chooses between storing, asking and asking
    // without "Annulla" by this value. The close may still be refused or put off.
    ModalResult = result;
    close();
}

void TFrmDHTMLEd::mnvcFileExitClick() { CloseWith(mrCancel); }

void TFrmDHTMLEd::mnvcFileSaveTemplateClick() { CloseWith(mrOk); }

void TFrmDHTMLEd::FormDestroy()
{
    // Only an ordinary mail window leaves its layout behind; the other modes hide rows and bars,
    // and storing that would change the next mail window.
    if (Aborted || TemplateMode != 0 || mode().Sms())
        return;
    const TEditorStart start = EditorStartMode();
    if (start == TEditorStart::ShowEml || start == TEditorStart::LinkedDocument)
        return;
    TEmailEditorLayout layout;
    layout.Maximized = isMaximized();
    // For a maximized window this is the maximized size; FormCreate does not use it then, as
    // Maximized comes first.
    layout.Height = height();
    layout.Width = width();
    layout.MainToolBar = mnvcViewStdButtons->isChecked();
    layout.FormatToolBar = mnvcViewFormatBar->isChecked();
    // The check marks are read, not the visibility: once the window is closed, isVisible is false
    // for every row.
    for (std::size_t row = 0; row < RowCount; ++row)
        layout.Rows[row] = mnvcViewFields[row]->isChecked();
    try {
        LocalIniFile().WriteString(TLocalIniFile::SectionParametri, "EmailEditor", WriteEmailEditorLayout(layout));
    } catch (const EOrvanto& e) {
        // A layout that cannot be kept is only a comfort lost.
        WriteErrorLog(e.what());
    }
}

// --- Events of the fields and the body ----------------------------------------------------------------

QWidget* TFrmDHTMLEd::rowOf(QWidget* field) const
{
    // Accepts null for the field and gives null for a widget outside the header rows.
    for (QWidget* pn : pnRows)
        if (pn && field && pn->isAncestorOf(field))
            return pn;
    return nullptr;
}

void TFrmDHTMLEd::showSearchButton(QWidget* row, bool shown)
{
    // A row without a search button, or a null row, matches none and nothing happens.
    for (QPushButton* b : {btReplyTo, btTo, btCc, btBCc})
        if (b->parentWidget() == row)
            b->setVisible(shown);
}

void TFrmDHTMLEd::DHTMLEditingExit(QWidget* entered)
{
    // The flag lets this run at the first step out of the body and not again while the focus moves
    // between fields.
    if (!readOnly() && m_formatBarEnabled) {
        for (QAction* a : {mnvcEditFind, btTBFind, mnvcEditHyperlink, mnvcInsertTextFile, mnvcInsertTextHTML,
                           mnvcInsertImage, mnvcInsertHLine, mnvcFormatFont, mnvcFormatParagraph, mnvcFormatColor,
                           mnvcFormatBgColor, mnvcFormatBgImage})
            enableItem(a, false);
        DHTMLEdToolBar->setEnabled(false);
        m_formatBarEnabled = false;
    }
    // The attachment list is no address row: entering it leaves the search buttons as they are.
    // For a field, all are hidden first, so one row at most shows its button.
    if (!readOnly() && entered != pnAttachment->lvAttach) {
        for (QWidget* pn : pnRows)
            showSearchButton(pn, false);
        showSearchButton(rowOf(entered), true);
    }
    UpdateEditCommands();
}

void TFrmDHTMLEd::DHTMLEditingEnter()
{
    // A click or a focus change inside the body finds the bar already enabled and returns.
    if (readOnly() || m_formatBarEnabled)
        return;
    enableItem(mnvcEditFind, true);
    enableItem(btTBFind, true);
    enableItem(mnvcInsertTextFile, true);
    // In plain text these commands stay disabled; search and inserting a text file work in both
    // formats.
    if (htmlChecked())
        for (QAction* a : {mnvcEditHyperlink, mnvcInsertTextHTML, mnvcInsertImage, mnvcInsertHLine, mnvcFormatFont,
                           mnvcFormatParagraph, mnvcFormatColor, mnvcFormatBgColor, mnvcFormatBgImage})
            enableItem(a, true);
    for (QWidget* pn : pnRows)
        showSearchButton(pn, false);
    DHTMLEdToolBar->setEnabled(true);
    m_formatBarEnabled = true;
}

void TFrmDHTMLEd::edEditChange()
{
    Modified = true;
    UpdateEditCommands();
}

void TFrmDHTMLEd::edSubjectChange()
{
    if (TemplateMode == 0) {
        // The caption goes through Windows-1252, the form SubjectCaption takes and returns. The
        // field itself keeps its Unicode text.
        const std::string subject = toWin1252(edSubject->text());
        QString caption = fromWin1252(SubjectCaption(mode(), subject));
        if (mode().Sms())
            caption += QStringLiteral(" SMS");
        setWindowTitle(caption);
    }
    edEditChange();
}

// Releasing a key may have moved the caret or the selection, on which cut and copy depend.
void TFrmDHTMLEd::edEditKeyUp() { UpdateEditCommands(); }

void TFrmDHTMLEd::edEditMouseUp() { UpdateEditCommands(); }

void TFrmDHTMLEd::DHTMLEdit1DocumentComplete()
{
    DocumentLoaded = true;
}

void TFrmDHTMLEd::DHTMLEdit1onclick()
{
    // The control puts the caret where the user clicked; it only needs the focus.
    if (!DHTMLEdit1->hasFocus() && !DHTMLEdit1->isAncestorOf(QApplication::focusWidget()))
        DHTMLEdit1->setFocus(Qt::MouseFocusReason);
}

// True tells the control that the key is used up; false lets it act on the key as well.
bool TFrmDHTMLEd::DHTMLEdit1onkeydown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Escape) {
        mnvcFileExitClick();
        return true;
    }
    // Ctrl+Tab and Alt+Tab are left to others. A plain Tab writes four hard blanks, since ordinary
    // ones would shrink to one in HTML; with a control element selected or in a read-only text it
    // keeps its usual effect.
    if (key == Qt::Key_Tab && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        if (!readOnly() && !DHTMLEdit1->controlElementSelected()) {
            DHTMLEdit1->pasteHtml(QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
            Modified = true;
            return true;
        }
        return false;
    }
    // Skipped when the body is dirty already, as that flag alone makes the close question appear.
    // The key itself still goes to the control.
    if (keyCountsAsChange(key) && !readOnly() && !DHTMLEdit1->isDirty())
        Modified = true;
    return false;
}

bool TFrmDHTMLEd::eventFilter(QObject* watched, QEvent* event)
{
    // The filter just watches: the event goes on to the base class in every case.
    if (event->type() == QEvent::KeyRelease)
        edEditKeyUp();
    else if (event->type() == QEvent::MouseButtonRelease)
        edEditMouseUp();
    return TFrmGeneric::eventFilter(watched, event);
}

// --- Menu commands connected here -------------------------------------------------------------------

void TFrmDHTMLEd::mnvcViewFieldClick(std::size_t row)
{
    if (row >= RowCount)
        return;
    // The check mark was toggled by the item. A row shown again goes right above the next shown one.
    if (mnvcViewFields[row]->isChecked()) {
        // Visibility is asked relative to the window, so the answer holds even while the window
        // itself is hidden. The row being shown counts as hidden here, because it is made visible
        // further down.
        std::array<bool, RowCount> shown{};
        for (std::size_t i = 0; i < RowCount; ++i)
            shown[i] = pnRows[i]->isVisibleTo(this);
        const auto place = orv::mail::PlaceHeaderRow(row, shown, pnAttachment->isVisibleTo(this),
                                                     DHTMLEdToolBar->isVisibleTo(this));
        // The attachment list, the formatting toolbar and the body share the splitter below the rows.
        QWidget* below = place.Where == orv::mail::TRowPlace::Row ? pnRows[place.RowIndex] : SplitterAttach;
        auto* layout = static_cast<QVBoxLayout*>(centralWidget()->layout());
        // Removed first, because that shifts the positions behind it. To put "Rispondi a"
        // (position 2) above "A" (position 4): after the removal "A" is at 3, and inserting at 3
        // lands right above it; the old 4 would land below.
        layout->removeWidget(pnRows[row]);
        layout->insertWidget(layout->indexOf(below), pnRows[row]);
    }
    // Also the whole work when a row is switched off: it keeps its place in the layout.
    pnRows[row]->setVisible(mnvcViewFields[row]->isChecked());
}

void TFrmDHTMLEd::mnvcViewToolbarClick(bool formatBar)
{
    if (formatBar)
        DHTMLEdToolBar->setVisible(mnvcViewFormatBar->isChecked());
    else
        MainToolBar->setVisible(mnvcViewStdButtons->isChecked());
}

void TFrmDHTMLEd::mnvcCharsetClick(std::size_t item)
{
    if (item >= mnvcCharsets.size())
        return;
    // Picking the current item again leaves it checked, and a direct call checks it too.
    mnvcCharsets[item]->setChecked(true);
    Modified = true;
    // The text in the control is not converted; the charset counts when the message is collected.
    EditMsg.CharSet = EditorItemCharset(item);
}
