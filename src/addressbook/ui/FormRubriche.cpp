/*
 * Drives a window with a tree of address books, a search field and a contact grid; Modo 0 browses,
 * other values pick contacts into result lists below. Selecting a node or searching leads to
 * RefreshContatti, which resets CurrExtRub and IDContatti, chooses the query and lets the grid
 * read its rows through callbacks. RefreshTreeRubriche rebuilds the tree with the tree's signals
 * muted while nodes are deleted. Which commands are on is kept in m_cmd and reaches menus and
 * buttons through applyCommands. At the end a small service keeps one browse window and frees it
 * when its closing notice arrives.
 */
#include "FormRubriche.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "ContattiGrid.h"
#include "CurrentUser.h"
#include "FolderTreeView.h"
#include "HourglassCursor.h"
#include "ListViewItems.h"
#include "LocalSettings.h"
#include "MainWindowEvents.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "RubricheNodi.h"
#include "RubricheTree.h"
#include "RubricheVisibili.h"
#include "ScreenFit.h"
#include "SharedHelpers.h"
#include "ToolBarIcons.h"
#include "qt/TextQt.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A saved column layout longer than this is not applied.
constexpr std::size_t MaxColsLayout = 255;

// Every node of the tree in the order of the tree's own node list: depth first, parents first.
void collectNodes(QTreeWidgetItem* node, std::vector<QTreeWidgetItem*>& out)
{
    out.push_back(node);
    for (int i = 0; i < node->childCount(); ++i)
        collectNodes(node->child(i), out);
}

// The index in this vector doubles as a position: mnvcFileAggiornaClick notes it for an external
// list or group before a rebuild, and selectAfterRefresh looks it up afterwards.
std::vector<QTreeWidgetItem*> allNodes(QTreeWidget* tree)
{
    std::vector<QTreeWidgetItem*> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        collectNodes(tree->topLevelItem(i), out);
    return out;
}

// Strict: a node is not its own ancestor. A null node has no ancestors, so currentItem() can be
// passed without a check.
bool isAncestor(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* node)
{
    for (const QTreeWidgetItem* n = node ? node->parent() : nullptr; n; n = n->parent())
        if (n == ancestor)
            return true;
    return false;
}

QToolButton* toolButton(QWidget* parent, const char* name, const QString& hint, QStyle::StandardPixmap icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setIcon(orv::ui::StandardIcon(icon, parent));
    b->setAutoRaise(true);
    // Toolbar buttons repeat menu commands; Tab goes from field to field.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A panel carrying its name, with a layout of kind L and no margins.
template <typename L>
std::pair<QWidget*, L*> namedPanel(QWidget* parent, const char* name)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    auto* layout = new L(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    return {panel, layout};
}

QAction* menuAction(QMenu* menu, const char* name, const QString& text)
{
    QAction* a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

} // namespace

// --- Construction ------------------------------------------------------------------------------

TFrmRubriche::TFrmRubriche(int AModo, QWidget* AOwner, TMySQLClient* conn)
    : TFrmRubriche(AModo, nullptr, nullptr, nullptr, nullptr, AOwner, conn)
{
}

// The order counts: buildForm creates ResultList, the given lists are then assigned to it, and
// only then does FormCreate call its Setup(). A null argument leaves that list as ResultList made
// it.
TFrmRubriche::TFrmRubriche(int AModo, const TArResultList* AReplyTo, const TArResultList* ATo,
                           const TArResultList* ACc, const TArResultList* ABCc, QWidget* AOwner, TMySQLClient* conn)
    // A window of its own on the desktop, with its own taskbar button; the owner only hears of it.
    : TFrmGeneric(nullptr), Modo(AModo), m_conn(conn), m_owner(AOwner)
{
    buildForm();
    const TArResultList* given[] = {AReplyTo, ATo, ACc, ABCc};
    for (int i = 0; i < ResultListCount; ++i)
        if (given[i])
            ResultList->ResultLists[static_cast<std::size_t>(i)] = *given[i];
    FormCreate();
    TFrmGeneric::FormCreate();
}

TFrmRubriche::~TFrmRubriche()
{
    // Runs here because the tree and the grid still exist; Qt deletes the child widgets later, in
    // the base destructor.
    FormDestroy();
}

// Creates and wires the widgets but loads no data; FormCreate does that. ResultList has to exist
// before the Escape shortcut and the tab order, which use its buttons and trees, and "&File" has
// to be in the menu bar before Exchange receives it.
void TFrmRubriche::buildForm()
{
    setObjectName(QStringLiteral("FrmRubriche"));
    setWindowTitle(QStringLiteral("Rubrica"));
    setMinimumSize(250, 250);
    resize(820, 520);

    // Menu.
    menuRubriche = new QMenuBar(this);
    menuRubriche->setObjectName(QStringLiteral("menuRubriche"));
    setMenuBar(menuRubriche);
    mnFile = menuRubriche->addMenu(QStringLiteral("&File"));
    mnFile->setObjectName(QStringLiteral("mnFile"));
    mnvcFileNuovaRubrica = menuAction(mnFile, "mnvcFileNuovaRubrica", QStringLiteral("Nuova &Rubrica"));
    // There are two "Nuovo Contatto" entries: this submenu, which asks for person or company, and
    // the plain action below. Each has its own visibility flag in m_cmd, set on the widgets by
    // applyCommands.
    mnvcFileNuovoContatto = mnFile->addMenu(QStringLiteral("Nuovo &Contatto"));
    mnvcFileNuovoContatto->setObjectName(QStringLiteral("mnvcFileNuovoContatto"));
    mnvcFileNuovoContattoPersona =
        menuAction(mnvcFileNuovoContatto, "mnvcFileNuovoContattoPersona", QStringLiteral("&Persona fisica"));
    mnvcFileNuovoContattoSocieta =
        menuAction(mnvcFileNuovoContatto, "mnvcFileNuovoContattoSocieta", QStringLiteral("&Società o ente"));
    mnvcFileNuovoContattoDaLista =
        menuAction(mnFile, "mnvcFileNuovoContattoDaLista", QStringLiteral("Nuovo &Contatto"));
    mnvcFileNuovoGruppo = menuAction(mnFile, "mnvcFileNuovoGruppo", QStringLiteral("Nuovo &Gruppo"));
    mnvcFileNuovaLista = menuAction(mnFile, "mnvcFileNuovaLista", QStringLiteral("Nuova &Lista"));
    mnvcFileProprieta = menuAction(mnFile, "mnvcFileProprieta", QStringLiteral("&Proprietà"));
    mnvcFileSpostaContatto = menuAction(mnFile, "mnvcFileSpostaContatto", QStringLiteral("Sp&osta Contatto"));
    mnvcFileElimina = menuAction(mnFile, "mnvcFileElimina", QStringLiteral("&Elimina"));
    mnFile->addSeparator();
    mnvcFileAggiorna = menuAction(mnFile, "mnvcFileAggiorna", QStringLiteral("&Aggiorna"));
    mnvcFileAggiorna->setShortcut(QKeySequence(Qt::Key_F5));
    mnvcFileAggiorna->setShortcutContext(Qt::WindowShortcut);
    // The window holds the action as well as the menu, so F5 does not depend on the menu bar being
    // visible.
    addAction(mnvcFileAggiorna);
    mnFile->addSeparator();
    mnvcFileEsci = menuAction(mnFile, "mnvcFileEsci", QStringLiteral("E&sci"));

    auto* central = new QWidget(this);
    auto* main = new QVBoxLayout(central);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    // Toolbar and search panel.
    auto [toolPanel, tool] = namedPanel<QHBoxLayout>(central, "pnTool");
    pnTool = toolPanel;
    tool->setContentsMargins(2, 2, 4, 2);
    ToolBar1 = new QToolBar(pnTool);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFloatable(false);
    ToolBar1->setMovable(false);
    btNuovaRubrica = toolButton(ToolBar1, "btNuovaRubrica", QStringLiteral("Nuova rubrica"),
                                QStyle::SP_FileDialogNewFolder);
    btNuovoContatto = toolButton(ToolBar1, "btNuovoContatto", QStringLiteral("Nuovo contatto"),
                                 QStyle::SP_FileIcon);
    btNuovoGruppo = toolButton(ToolBar1, "btNuovoGruppo", QStringLiteral("Nuovo gruppo"), QStyle::SP_DirIcon);
    btNuovaLista = toolButton(ToolBar1, "btNuovaLista", QStringLiteral("Nuova lista di distribuzione"),
                              QStyle::SP_FileDialogListView);
    btProprieta = toolButton(ToolBar1, "btProprieta", QStringLiteral("Proprietà"),
                             QStyle::SP_FileDialogDetailedView);
    btSpostaContatto = toolButton(ToolBar1, "btSpostaContatto", QStringLiteral("Sposta contatto"),
                                  QStyle::SP_ArrowRight);
    btElimina = toolButton(ToolBar1, "btElimina", QStringLiteral("Elimina"), QStyle::SP_TrashIcon);
    for (QToolButton* b : {btNuovaRubrica, btNuovoContatto, btNuovoGruppo, btNuovaLista, btProprieta,
                           btSpostaContatto, btElimina})
        ToolBar1->addWidget(b);
    tool->addWidget(ToolBar1);
    tool->addStretch();

    auto [searchPanel, cerca] = namedPanel<QHBoxLayout>(pnTool, "pnCerca");
    pnCerca = searchPanel;
    edCerca = new QLineEdit(pnCerca);
    edCerca->setObjectName(QStringLiteral("edCerca"));
    // Room for about 22 characters of average width.
    edCerca->setMinimumWidth(edCerca->fontMetrics().averageCharWidth() * 22);
    lbCerca = orv::ui::buddyLabel(pnCerca, QStringLiteral("Cerca"), edCerca);
    lbCerca->setObjectName(QStringLiteral("lbCerca"));
    btCerca = new QToolButton(pnCerca);
    btCerca->setObjectName(QStringLiteral("btCerca"));
    btCerca->setToolTip(QStringLiteral("Cerca"));
    btCerca->setIcon(orv::ui::StandardIcon(QStyle::SP_FileDialogContentsView, this));
    edCercaSu = new QComboBox(pnCerca);
    edCercaSu->setObjectName(QStringLiteral("edCercaSu"));
    lbCercaSu = orv::ui::buddyLabel(pnCerca, QStringLiteral("su"), edCercaSu);
    lbCercaSu->setObjectName(QStringLiteral("lbCercaSu"));
    cerca->addWidget(lbCerca);
    cerca->addWidget(edCerca);
    cerca->addWidget(btCerca);
    cerca->addWidget(lbCercaSu);
    cerca->addWidget(edCercaSu);
    tool->addWidget(pnCerca);
    main->addWidget(pnTool);

    // Tree and grid.
    splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    auto [treePanel, left] = namedPanel<QVBoxLayout>(splitter, "pnRubriche");
    pnRubriche = treePanel;
    TreeRubriche = new QTreeWidget(pnRubriche);
    TreeRubriche->setObjectName(QStringLiteral("TreeRubriche"));
    TreeRubriche->setHeaderHidden(true);
    TreeRubriche->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeRubriche->setMinimumWidth(160);
    ShowWholeItemTexts(TreeRubriche);
    left->addWidget(TreeRubriche);
    auto [gridPanel, right] = namedPanel<QVBoxLayout>(splitter, "pnContatti");
    pnContatti = gridPanel;
    grContatti = new TBXVLStringGrid(pnContatti);
    grContatti->setObjectName(QStringLiteral("grContatti"));
    right->addWidget(grContatti);
    splitter->addWidget(pnRubriche);
    splitter->addWidget(pnContatti);
    // Stretch 0 for the tree and 1 for the grid: when the window is resized, the grid takes the
    // difference and the tree keeps its width.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 620});

    // The picker's result lists live below; browse mode hides them.
    SplitterPanels = new QSplitter(Qt::Vertical, central);
    SplitterPanels->setObjectName(QStringLiteral("SplitterPanels"));
    SplitterPanels->setChildrenCollapsible(false);
    SplitterPanels->addWidget(splitter);
    ResultList = new TRubricheResultList(*this, Modo, SplitterPanels, TreeRubriche, grContatti, edCerca, m_conn, this);
    main->addWidget(SplitterPanels, 1);
    setCentralWidget(central);
    // Esc cancels the picker as "&Annulla" does, and closes the address book as "E&sci" does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    if (Modo != 0)
        connect(escape, &QShortcut::activated, ResultList->btAnnulla, &QPushButton::click);
    else
        connect(escape, &QShortcut::activated, mnvcFileEsci, &QAction::trigger);

    // The menu after "&File"; the drag between the grid and the tree.
    Exchange = new TRubricheExchange(*this, menuRubriche, TreeRubriche, grContatti, m_conn, this);
    TreeDrop = new TBookTreeDrop(*this, TreeRubriche, grContatti, this);

    const TRubricheResultList& r = *ResultList;
    orv::ui::tabOrder({edCerca, btCerca, edCercaSu, TreeRubriche, grContatti, r.tbpResultList, r.TreeReplyTo, r.TreeTo,
                       r.TreeCc, r.TreeBCc, r.btResultListAdd, r.btResultListVaria, r.btResultListDelete,
                       r.btConferma, r.btAnnulla});

    // Wiring.
    connect(TreeRubriche, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // m_changeOn and m_expandingOn mute these two handlers while the code itself alters the
        // tree; otherwise they could load contacts for, or reread, a node that is about to be
        // deleted.
        if (m_changeOn)
            TreeRubricheChange(current);
    });
    connect(TreeRubriche, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (m_expandingOn)
            TreeRubricheExpanding(item);
    });
    connect(btCerca, &QToolButton::clicked, this, &TFrmRubriche::btCercaClick);
    // The activated signal comes only from a choice by the user, so setCurrentIndex(0) in
    // FormCreate starts no search.
    connect(edCercaSu, &QComboBox::activated, this, [this] { edCercaSuChange(); });
    connect(mnvcFileAggiorna, &QAction::triggered, this, &TFrmRubriche::mnvcFileAggiornaClick);
    connect(mnvcFileEsci, &QAction::triggered, this, &TFrmRubriche::mnvcFileEsciClick);
    wireCommands();
    // eventFilter uses the focus of these four to switch the commands between tree and grid; for
    // edCerca it also handles Enter and Down.
    for (QWidget* w : std::initializer_list<QWidget*>{TreeRubriche, grContatti, edCerca, edCercaSu})
        w->installEventFilter(this);
}

// Sets up the grid, then fills the tree, then selects a node. Callbacks and column layout have to
// be in place before the selection, because selecting loads the first contacts.
void TFrmRubriche::FormCreate()
{
    SetupContattiGrid(grContatti);
    grContatti->KeepColumnsVisible();
    if (ParametriLocali.SpeedAccess) {
        grContatti->PageSize = 30;
        grContatti->ForcePaging = true;
    }
    // The lambda reads CurrExtRub, ExtRubriche and IDContatti at the moment a row is asked for, so
    // they have to match what the grid is showing.
    grContatti->OnGetRecord = [this](TBXVLStringGrid*, int row) {
        fillRows([&] { CaricaRigaContatto(m_conn, CurrExtRub, ExtRubriche, row, grContatti, IDContatti); });
    };
    grContatti->OnRowSelection = [this](TBXVLStringGrid*) { grContattiRowSelection(); };

    CurrExtRub = -1;
    RiempiCercaSu(edCercaSu);
    edCercaSu->setCurrentIndex(0);
    TreeFocused = false;

    const AnsiString layout =
        LocalIniFile().ReadString(TLocalIniFile::SectionParametri, "grContattiCols", "");
    if (!layout.empty() && layout.size() <= MaxColsLayout)
        grContatti->SetColsLayout(layout);

    // The grid gets its size before the first search, so the first page already fills what shows.
    resize(size().expandedTo(minimumSizeHint()));
    if (QLayout* form = QMainWindow::layout())
        form->activate();

    // The upper part gets three fifths of the height and the result lists two: a height of 520
    // gives 312 and 208.
    if (Modo != 0) {
        ResultList->Setup();
        SplitterPanels->setSizes({height() * 3 / 5, height() * 2 / 5});
    }

    // The remembered book; the external books are listed first, so a descriptor's file name can
    // find its node.
    TRubricaRicordata remembered;
    remembered.ID = ParametriLocali.IDCurrRubrica;
    remembered.Nome = ParametriLocali.NomeCurrRubrica;
    remembered.Tipo = ParametriLocali.TipoCurrRubrica;
    remembered.File = ParametriLocali.FileCurrRubrica;
    // The pair -2, -2 asks for no selection; the node is chosen below, once m_extInfo holds the
    // file names.
    RefreshTreeRubriche(nullptr, true, -2, -2);
    std::vector<AnsiString> files;
    for (const TExtRubInfo& b : m_extInfo) {
        if (b.Index < 0)
            continue;
        // The vector is addressed by the book's Index, which may have gaps: books 0 and 2 give
        // three entries, with the middle one left empty.
        if (files.size() <= static_cast<std::size_t>(b.Index))
            files.resize(static_cast<std::size_t>(b.Index) + 1);
        files[static_cast<std::size_t>(b.Index)] = b.File;
    }
    const TNodoRubrica select = NodoRubricaRicordata(remembered, Modo, files);
    // A negative ID is turned into -3, because -1 would make selectAfterRefresh return without
    // selecting. With -3 it goes on and, if no node matches, takes the first one.
    selectAfterRefresh(select.Kind, select.ID < 0 ? -3 : select.ID);
    // An empty tree has no node to select, so nothing else would empty the grid and set the
    // commands.
    if (TreeRubriche->topLevelItemCount() == 0)
        RefreshContatti(nullptr, -1);
    if (Modo != 0) {
        ResultList->tbpResultListChange();
        edCerca->setFocus();
    }
}

void TFrmRubriche::showEvent(QShowEvent* event)
{
    TFrmGeneric::showEvent(event);
    // Only the first show fits the tree. OpenAddressBook shows an open window again, and a width
    // the user has set since then has to stay.
    if (m_treeFitted)
        return;
    m_treeFitted = true;
    // The splitter shares its width only once the window has its first size: the tree is widened
    // after that, or the share would undo it.
    QTimer::singleShot(0, this, [this] { fitTreeToNames(); });
}

// Widens the tree to its longest names, up to two fifths of the window: at a width of 820 that is
// 328. If the names need 300 and the tree has 200, the window is to grow to 920; resizeEvent then
// calls applyTreeWidth to hand the tree its share.
void TFrmRubriche::fitTreeToNames()
{
    const QList<int> sizes = splitter->sizes();
    if (m_destroyed || sizes.size() < 2)
        return;
    const int wanted = std::min(WholeItemsWidth(TreeRubriche), width() * 2 / 5);
    if (wanted <= sizes[0])
        return;
    // The grid keeps its columns, so the window grows by what the tree needs, as far as the screen
    // allows; a window whose minimum is wider than the screen lies past its edge anyway.
    m_treeWanted = wanted;
    const int grown = width() + wanted - sizes[0];
    const int fitted = orv::ui::fitToScreen(*this, QSize(grown, height())).width();
    // The target is not below the current width: from 820 with 920 wanted, a fitted 860 is used,
    // while a fitted 800 would shrink the window and so 920 is asked for instead.
    const int target = fitted >= width() ? fitted : grown;
    m_treeTarget = target;
    if (target > width())
        resize(target, height());   // the tree takes its width once the window has its own
    else
        applyTreeWidth();
}

// Called on each resize, but acts only while a width is pending in m_treeWanted. That is cleared
// once the window has reached m_treeTarget, so later resizes leave the splitter where the user put
// it.
void TFrmRubriche::applyTreeWidth()
{
    const QList<int> sizes = splitter->sizes();
    if (m_treeWanted <= 0 || sizes.size() < 2)
        return;
    const int total = sizes[0] + sizes[1];
    // The wanted width is fitted against the minimum widths of both panes, and the grid gets
    // whatever remains of the total.
    const int tree = orv::ui::fitPaneSize(m_treeWanted, total, pnRubriche->minimumSizeHint().width(),
                                          pnContatti->minimumSizeHint().width());
    splitter->setSizes({tree, total - tree});
    // A window manager may pass through other sizes before the one asked for.
    if (width() >= m_treeTarget)
        m_treeWanted = 0;
}

void TFrmRubriche::resizeEvent(QResizeEvent* event)
{
    TFrmGeneric::resizeEvent(event);
    applyTreeWidth();
}

// Does its work once, however often it is called. Signals and grid callbacks are cut first, since
// closing the external books and clearing the tree would otherwise leave handlers reading data
// that is gone.
void TFrmRubriche::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_changeOn = false;
    m_expandingOn = false;
    grContatti->OnGetRecord = nullptr;
    grContatti->OnLoadPage = nullptr;
    if (QTreeWidgetItem* node = TreeRubriche->currentItem()) {
        int ext = -1;
        // What is remembered is the book, not the group or list selected in it, so the loop climbs
        // to the nearest stored or external book, the node itself included.
        QTreeWidgetItem* book = node;
        while (book && NodeData(book) && NodeData(book)->Tipo != NodoRubrica::Rubrica &&
               NodeData(book)->Tipo != NodoRubrica::RubricaEsterna)
            book = book->parent();
        if (book && NodeData(book)) {
            const TDataNode* data = NodeData(book);
            ext = data->Tipo == NodoRubrica::RubricaEsterna ? data->ID : -1;
            const TExtRubInfo* info = extInfo(ext);
            // For an external book the file name goes along, as FormCreate passes the file names
            // on to find the node again.
            const TRubricaRicordata r =
                RicordaRubrica(data->Tipo, data->ID, RubricaNodeCaption(book), info ? info->File : AnsiString(), Modo);
            ParametriLocali.IDCurrRubrica = r.ID;
            ParametriLocali.NomeCurrRubrica = r.Nome;
            ParametriLocali.TipoCurrRubrica = r.Tipo;
            ParametriLocali.FileCurrRubrica = r.File;
        }
    }
    if (ExtRubriche)
        if (ExtBookProvider* provider = GetExtBookProvider())
            provider->CloseExtRubriche(ExtRubriche);
    // The provider has closed these books, so the pointer must not be used again.
    ExtRubriche = nullptr;
    TreeRubriche->hide();
    ClearTreeNodes(TreeRubriche, nullptr);
    try {
        LocalIniFile().WriteString(TLocalIniFile::SectionParametri, "grContattiCols", grContatti->GetColsLayout());
    } catch (const std::exception&) {
        // A settings file that cannot be written keeps the old layout; closing goes on.
    }
}

// --- Closing -------------------------------------------------------------------------------------

int TFrmRubriche::ShowModal()
{
    // Cancel is the starting value: a window closed from its title bar sets no result of its own,
    // and only a confirmation through ResultListClose turns it into mrOk.
    ModalResult = mrCancel;
    // Over the window that asked for it (its owner is not its parent), whole on the screen.
    orv::ui::placeOver(*this, m_owner);
    ExecModal();
    return ModalResult;
}

void TFrmRubriche::FormCloseQuery()
{
    // Only a confirmed pick carries the contents of the trees back into the result lists; after a
    // cancel this step is left out.
    if (ModalResult == mrOk)
        ResultList->TreesToResultLists();
}

void TFrmRubriche::ResultListClose(bool confirmed)
{
    // The result has to be set before close(), because closeEvent runs inside that call and
    // FormCloseQuery reads it there.
    ModalResult = confirmed ? mrOk : mrCancel;
    close();
}

void TFrmRubriche::closeEvent(QCloseEvent* event)
{
    // Closing a picker does not free it, so its caller can still read the result lists. Only the
    // browse window arranges its own deletion, below.
    if (Modo != 0) {
        FormCloseQuery();
        event->accept();
        return;
    }
    event->accept();
    // Another close may arrive before the event loop has deleted the window; m_closing lets the
    // notice or the deletion be asked for only once.
    if (m_closing)
        return;
    m_closing = true;
    // The owner frees the window on the notice; without one the window frees itself.
    if (m_owner)
        QCoreApplication::postEvent(m_owner, new QEvent(orv::services::mainWindowEvent(
                                                 orv::services::EvAddressBookClosed)));
    else
        deleteLater();
}

void TFrmRubriche::mnvcFileEsciClick()
{
    close();
}

// Shows the message, then returns with the window still alive and the closing only queued. Callers
// therefore have to stop by themselves, as GetRubricaNode does by returning null.
void TFrmRubriche::failAndClose(const AnsiString& text)
{
    HourglassCursor::endAll();
    AppMessageBox(text, MsgBoxFlags::Error, this);
    // Closing from inside a tree or grid handler: the window goes once the handler returned.
    QTimer::singleShot(0, this, [this] { close(); });
}

// --- The tree ------------------------------------------------------------------------------------

const TExtRubInfo* TFrmRubriche::extInfo(int index) const
{
    // Stored books carry -1 as their external index, so a negative value means that there is no
    // external book.
    if (index < 0)
        return nullptr;
    // The search goes by Index and not by position, since addExternalBooks leaves some books out:
    // the book with Index 2 may be the second entry. The pointer returned holds only until
    // m_extInfo is filled again.
    for (const TExtRubInfo& b : m_extInfo)
        if (b.Index == index)
            return &b;
    return nullptr;
}

// Closes the external books opened earlier and opens them anew, so ExtRubriche and pointers
// obtained from extInfo do not outlast a full rebuild of the tree.
void TFrmRubriche::addExternalBooks()
{
    // Emptied before the provider is looked up, so that without a provider no entries of an
    // earlier fill remain.
    m_extInfo.clear();
    ExtBookProvider* provider = GetExtBookProvider();
    if (!provider)
        return;
    if (ExtRubriche)
        provider->CloseExtRubriche(ExtRubriche);
    std::vector<TExtRubInfo> usable;
    ExtRubriche = Modo == 1 ? provider->OpenExtRubricheConAccount(usable, this) : provider->OpenExtRubriche(usable, this);
    for (TExtRubInfo& b : usable) {
        // The books of other mail programs only where their source exists.
        if (!RubricaEsternaMostrata(b.Tipo))
            continue;
        QTreeWidgetItem* book =
            AddRubricaTreeNode(TreeRubriche, nullptr, 0, 0, b.Nome, b.Index, NodoRubrica::RubricaEsterna);
        // The ID of a list node is its position in Liste; RefreshContatti uses it to find the list
        // again.
        for (std::size_t i = 0; i < b.Liste.size(); ++i)
            AddRubricaTreeNode(TreeRubriche, book, b.Index, 0, b.Liste[i].Nome, static_cast<std::int32_t>(i),
                               NodoRubrica::ListaEsterna);
        if (b.Liste.empty())
            book->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        // The move comes last, because the name and the lists are still read from b above.
        m_extInfo.push_back(std::move(b));
    }
}

// Only adds children and removes none: the caller has to clear the node first, or its children
// would appear twice.
void TFrmRubriche::refreshNode(QTreeWidgetItem* node, bool expandAll)
{
    const TDataNode* data = NodeData(node);
    if (!data)
        return;
    std::vector<QTreeWidgetItem*> added;
    // With expandAll, each child added here costs a further LeggiFigliNodo call, and so on down to
    // the leaves.
    for (const TNodoFiglio& child : LeggiFigliNodo(m_conn, data->Tipo, data->ID))
        added.push_back(AddRubricaTreeNode(TreeRubriche, node, data->ID, 0, child.Nome, child.ID, child.Tipo));
    if (expandAll)
        for (QTreeWidgetItem* child : added)
            refreshNode(child, true);
    // Without an expander the view hides a node's children: a book given its first group gets
    // it back.
    node->setChildIndicatorPolicy(node->childCount() > 0 ? QTreeWidgetItem::ShowIndicator
                                                         : QTreeWidgetItem::DontShowIndicator);
}

// A null node rebuilds the whole tree, external books included; a stored node has only its own
// branch read again; the children of other nodes are left as they are. The last two arguments say
// what to select afterwards, and -2, -2 means nothing.
void TFrmRubriche::RefreshTreeRubriche(QTreeWidgetItem* node, bool expandAll, int kindToSelect, int idToSelect)
{
    // The previous value is saved and put back, not simply set to true: a caller may have muted
    // the handler already, and FormDestroy mutes it for good.
    const bool expandingWas = m_expandingOn;
    m_expandingOn = false;
    const TDataNode* data = NodeData(node);
    // The test relies on the numeric order of the kinds: those from Rubrica to Gruppo have
    // children that are read through the database connection.
    const bool stored = data && data->Tipo >= NodoRubrica::Rubrica && data->Tipo <= NodoRubrica::Gruppo;
    // A refreshed node that held the selection keeps it: the node itself is shown again.
    const bool selectionInside = node && isAncestor(node, TreeRubriche->currentItem());
    if (!node || stored) {
        const bool changeWas = m_changeOn;
        m_changeOn = false;
        if (!node)
            m_shown = nullptr;
        else if (selectionInside) {
            // The selection moves up to the node before its children are deleted, so that the
            // current item is not one of them. Clearing m_shown makes the last step of this method
            // load the contacts again.
            TreeRubriche->setCurrentItem(node);
            m_shown = nullptr;
        }
        // The drag code may still hold nodes of this branch, so it has to let go of them before
        // they are deleted.
        TreeDrop->forgetDragNodes(node);
        ClearTreeNodes(TreeRubriche, node);
        m_changeOn = changeWas;
    }

    if (!node) {
        for (const TRubricaEle& b : LeggiRubricheVisibili(m_conn, TRubricaViewer::current()))
            AddRubricaTreeNode(TreeRubriche, nullptr, 0, 0, b.Nome, b.ID, NodoRubrica::Rubrica);
        addExternalBooks();
        Exchange->syncDynamicBookChecks();
        // allNodes returns a separate list, so the children that refreshNode inserts do not
        // disturb this loop. Only top-level nodes start a read; the recursion covers the levels
        // below.
        if (expandAll)
            for (QTreeWidgetItem* n : allNodes(TreeRubriche))
                if (!n->parent())
                    refreshNode(n, true);
        m_cmd = AbilitaAlberoVuoto(m_cmd, TreeRubriche->topLevelItemCount() == 0);
        applyCommands();
    } else if (stored) {
        refreshNode(node, expandAll);
    }
    m_expandingOn = expandingWas;

    // Either value other than -2 is enough to ask for a selection.
    if (kindToSelect != -2 || idToSelect != -2)
        selectAfterRefresh(kindToSelect, idToSelect);
    // The selection was moved to this node with the signal muted, so its contacts are loaded here,
    // unless selectAfterRefresh has shown them already.
    if (node && selectionInside && TreeRubriche->currentItem() == node && m_shown != node)
        TreeRubricheChange(node);
}

void TFrmRubriche::selectAfterRefresh(int kindToSelect, int idToSelect)
{
    // An ID of -1 leaves the selection as it is.
    if (idToSelect == -1)
        return;
    QTreeWidgetItem* target = nullptr;
    const auto nodes = allNodes(TreeRubriche);
    if (kindToSelect == NodoRubrica::ListaEsterna || kindToSelect == NodoRubrica::GruppoEsterno) {
        // For external lists and groups the value is a position in the whole tree, not an ID. It
        // is checked against the size because the rebuilt tree may have fewer nodes.
        if (idToSelect >= 0 && static_cast<std::size_t>(idToSelect) < nodes.size())
            target = nodes[static_cast<std::size_t>(idToSelect)];
    } else {
        for (QTreeWidgetItem* n : nodes) {
            const TDataNode* d = NodeData(n);
            if (d && d->Tipo == kindToSelect && d->ID == idToSelect) {
                target = n;
                break;
            }
        }
    }
    // If the wanted node no longer exists, the first node of the tree takes its place; in an empty
    // tree nothing is selected.
    if (!target && !nodes.empty())
        target = nodes.front();
    if (target) {
        // The chosen node is shown: its branch opens (its levels are read already) and comes into
        // sight, as the view scrolls by itself only during a drag.
        const bool expandingWas = m_expandingOn;
        // Opening the parents by code would also send itemExpanded, and its handler rereads a
        // branch by deleting its nodes, which could include the target.
        m_expandingOn = false;
        for (QTreeWidgetItem* up = target->parent(); up; up = up->parent())
            up->setExpanded(true);
        m_expandingOn = expandingWas;
    }
    // A change of the current item sends the signal that loads the contacts. If the target is
    // current already, no signal comes, so the handler is called directly, unless m_shown says its
    // contacts are on display.
    if (target && TreeRubriche->currentItem() != target)
        TreeRubriche->setCurrentItem(target);
    else if (target && m_shown != target)
        TreeRubricheChange(target);
    if (target)
        TreeRubriche->scrollToItem(target);
}

void TFrmRubriche::TreeRubricheExpanding(QTreeWidgetItem* node)
{
    // Selecting a node in a closed branch opens the branch to show it; reading the branch again
    // then would delete the very node being selected. Its levels were read when it was built.
    if (isAncestor(node, TreeRubriche->currentItem()))
        return;
    // A branch that does not contain the selection is read again with all its levels when the user
    // opens it, so it shows the present state of the database.
    orv::ui::runGuarded([&] {
        RefreshTreeRubriche(node, true, -2, -2);
        return true;
    });
}

bool TFrmRubriche::groupInList(QTreeWidgetItem* node) const
{
    const TDataNode* data = NodeData(node);
    if (!data || data->Tipo != NodoRubrica::Gruppo || !node->parent())
        return false;
    // Only the direct parent counts: a group inside another group gives false, even if a list
    // stands higher up.
    const TDataNode* parent = NodeData(node->parent());
    return parent && parent->Tipo == NodoRubrica::Lista;
}

// Climbs from the node, itself included, to its book. extIndex becomes the index of an external
// book, or -1 for a stored one. If there is no book above, the window reports an error and queues
// its closing, and the caller has to handle the null.
QTreeWidgetItem* TFrmRubriche::GetRubricaNode(QTreeWidgetItem* node, int& extIndex)
{
    extIndex = -1;
    for (QTreeWidgetItem* n = node; n; n = n->parent()) {
        const TDataNode* d = NodeData(n);
        if (d && (d->Tipo == NodoRubrica::Rubrica || d->Tipo == NodoRubrica::RubricaEsterna)) {
            extIndex = d->Tipo == NodoRubrica::RubricaEsterna ? d->ID : -1;
            return n;
        }
    }
    failAndClose("Errore in GetRubricaNode: RubricaNode = nil");
    return nullptr;
}

void TFrmRubriche::TreeRubricheChange(QTreeWidgetItem* node)
{
    const TDataNode* data = NodeData(node);
    m_cmd = SwitchNuovoContatto(m_cmd, Modo, data ? data->Tipo : -1, groupInList(node));
    applyCommands();
    // RefreshContatti reads this field, so it is emptied first: a search typed for the previous
    // node must not filter the new one.
    edCerca->clear();
    orv::ui::runGuarded([&] {
        RefreshContatti(node, -1);
        return true;
    });
}

void TFrmRubriche::mnvcFileAggiornaClick()
{
    // The rebuild deletes this node, so whatever is needed to find its successor is taken
    // beforehand: kind and ID, or the position in the tree.
    QTreeWidgetItem* node = TreeRubriche->currentItem();
    const TDataNode* data = NodeData(node);
    int kind = data ? data->Tipo : NodoRubrica::Rubrica;
    int id = data ? data->ID : -3;
    if (data && (data->Tipo == NodoRubrica::ListaEsterna || data->Tipo == NodoRubrica::GruppoEsterno)) {
        // A list or group of a descriptor book by its position; of a pseudo book, the first node.
        int ext = -1;
        for (QTreeWidgetItem* n = node; n; n = n->parent())
            if (const TDataNode* d = NodeData(n); d && d->Tipo == NodoRubrica::RubricaEsterna)
                ext = d->ID;
        const TExtRubInfo* info = extInfo(ext);
        const auto nodes = allNodes(TreeRubriche);
        const auto at = std::find(nodes.begin(), nodes.end(), node);
        // If the node is the fifth in the tree, id becomes 4, and after the rebuild
        // selectAfterRefresh takes the node at index 4.
        id = info && (info->Tipo == 0 || info->Tipo == 10) && at != nodes.end()
                 ? static_cast<int>(at - nodes.begin())
                 : -3;
    }
    RefreshTreeRubriche(nullptr, true, kind, id);
    if (TreeRubriche->topLevelItemCount() == 0)
        RefreshContatti(nullptr, -1);
}

// --- The grid ------------------------------------------------------------------------------------

bool TFrmRubriche::gridHasFocus() const
{
    // The search field counts as part of the grid, so the commands for contacts stay on while the
    // user types.
    return grContatti->hasFocus() || edCerca->hasFocus();
}

// Fills the grid with the contacts of a node, filtered by the search text; a null node empties it.
// CurrExtRub and OnLoadPage have to be set before RefreshGrigliaContatti runs, because the grid
// reads its rows through them.
void TFrmRubriche::RefreshContatti(QTreeWidgetItem* node, int idToSelect)
{
    CurrExtRub = -1;
    IDContatti.clear();
    m_shown = node;
    if (!node) {
        // The loader goes before the count is set, so that the emptied grid cannot ask for a page
        // of the previous node.
        grContatti->OnLoadPage = nullptr;
        grContatti->SetRecordCount(0, 1, true);
        AbilitaMenu(!gridHasFocus(), nullptr);
        return;
    }
    int ext = -1;
    QTreeWidgetItem* book = GetRubricaNode(node, ext);
    if (!book)
        return;
    const TDataNode* bookData = NodeData(book);
    const TDataNode* data = NodeData(node);
    CurrExtRub = ext;
    // Notes that this external book has been shown at least once in this window; ResultExtBookRead
    // answers from this set.
    if (ext >= 0)
        m_extSearched.insert(ext);
    const AnsiString text = orv::chars::trim(orv::text::toWin1252(edCerca->text()));

    TContattiQuery query = ContattiNodoQuery(data->Tipo, bookData->ID, data->ID, !text.empty());
    // A list of an external book with a connection has a query of its own. If the ID lies outside
    // Liste or there is no connection, the general node query made above stays in use.
    if (data->Tipo == NodoRubrica::ListaEsterna)
        if (const TExtRubInfo* info = extInfo(ext);
            info && info->HasConnection && data->ID >= 0 && static_cast<std::size_t>(data->ID) < info->Liste.size())
            query = ContattiListaEsternaQuery(info->Liste[static_cast<std::size_t>(data->ID)]);

    // Stored books are loaded in pages from the database. An external book gets no page loader and
    // relies on OnGetRecord for its rows.
    if (ext < 0)
        grContatti->OnLoadPage = [this](TBXVLStringGrid*, int first, int last) {
            fillRows([&] { CaricaPaginaContatti(m_conn, first, last, IDContatti, grContatti); });
        };
    else
        grContatti->OnLoadPage = nullptr;
    RefreshGrigliaContatti(m_conn, CurrExtRub, ExtRubriche, query, text, edCercaSu->currentIndex(), IDContatti,
                           grContatti, idToSelect, nullptr, this, node);
    // This has to follow the loading, because AbilitaMenu looks at the number of rows in the grid.
    AbilitaMenu(!gridHasFocus(), node);
}

void TFrmRubriche::fillRows(const std::function<void()>& fill)
{
    try {
        fill();
    } catch (const EMySqlError& e) {
        // The grid fills rows while it paints: the error goes to the global handler from here.
        AppExceptionHandler(e);
    } catch (const std::exception& e) {
        // Both callbacks are removed before the message appears: a repaint behind it would ask for
        // rows again and raise the same error. After a database error, handled above, they stay in
        // place.
        grContatti->OnGetRecord = nullptr;
        grContatti->OnLoadPage = nullptr;
        failAndClose(ShownErrorText(e));
    }
}

void TFrmRubriche::grContattiRowSelection()
{
    // A row chosen ends any drag; the press that may follow belongs to the same gesture.
    TreeDrop->RowChosen();
    // Choosing a row opens the contact's properties when browsing and adds to the result lists
    // when picking. In both cases the matching button has to be enabled, so m_cmd governs this
    // path too.
    if (Modo == 0 && btProprieta->isEnabled())
        orv::ui::runGuarded([&] {
            EditingContattoClick(TOrigine::Proprieta);
            return true;
        });
    else if (Modo != 0 && ResultList->btResultListAdd->isEnabled())
        ResultList->btResultListAddClick();
}

// --- Search --------------------------------------------------------------------------------------

void TFrmRubriche::btCercaClick()
{
    orv::ui::runGuarded([&] {
        RefreshContatti(TreeRubriche->currentItem(), -1);
        return true;
    });
}

void TFrmRubriche::edCercaKeyDown(QKeyEvent* event, bool& handled)
{
    // The flag tells eventFilter whether to stop the key here; keys other than Enter, Return and
    // Down go on to the field for normal typing.
    handled = false;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        btCercaClick();
        handled = true;
    } else if (event->key() == Qt::Key_Down) {
        grContatti->setFocus();
        handled = true;
    }
}

void TFrmRubriche::edCercaSuChange()
{
    btCercaClick();
    // The choice was made in the search panel, which belongs to the grid side, so the commands are
    // set for contacts even if the tree was used last.
    AbilitaMenu(false, TreeRubriche->currentItem());
    edCerca->setFocus();
}

// --- Commands ------------------------------------------------------------------------------------

void TFrmRubriche::TreeRubricheEnter()
{
    // TreeFocused keeps the side entered last, also when the focus has moved on to a button or a
    // result list; ResultTreeFocused passes it on.
    TreeFocused = true;
    AbilitaMenu(true, TreeRubriche->currentItem());
}

void TFrmRubriche::grContattiEnter()
{
    TreeFocused = false;
    AbilitaMenu(false, TreeRubriche->currentItem());
}

void TFrmRubriche::AbilitaMenu(bool treeMode, QTreeWidgetItem* node)
{
    const TDataNode* data = NodeData(node);
    // A group always hangs below a book, list or other node. One at the top level means that the
    // tree is inconsistent, so the window reports it and closes.
    if (data && data->Tipo == NodoRubrica::Gruppo && !node->parent()) {
        failAndClose(treeMode ? "Errore in AbilitaMenu: KNode.Parent = nil - (1)"
                              : "Errore in AbilitaMenu: KNode.Parent = nil - (2)");
        return;
    }
    TSituazioneRubrica s;
    s.Modo = Modo;
    s.TreeMode = treeMode;
    s.NodeKind = data ? data->Tipo : -1;
    s.GroupInList = groupInList(node);
    s.TreeEmpty = TreeRubriche->topLevelItemCount() == 0;
    s.GridRows = grContatti->RecordCount();
    // True only for a search over a whole book. The text is trimmed first, so a field holding
    // nothing but blanks does not count as a search.
    s.SearchOnBook = data && (data->Tipo == NodoRubrica::Rubrica || data->Tipo == NodoRubrica::RubricaEsterna) &&
                     !orv::chars::trim(orv::text::toWin1252(edCerca->text())).empty();
    // The rules are in the free function of the same name; the :: is needed because this method
    // would otherwise hide it.
    m_cmd = ::AbilitaMenu(m_cmd, s);
    applyCommands();
}

// Copies m_cmd to the widgets and decides nothing itself, so it has to be called after each change
// of m_cmd.
void TFrmRubriche::applyCommands()
{
    mnvcFileNuovoContatto->menuAction()->setEnabled(m_cmd.NuovoContatto);
    mnvcFileNuovoContatto->menuAction()->setVisible(m_cmd.NuovoContattoVisibile);
    btNuovoContatto->setEnabled(m_cmd.NuovoContatto);
    mnvcFileNuovoContattoDaLista->setVisible(m_cmd.NuovoContattoDaListaVisibile);
    mnvcFileNuovoContattoDaLista->setEnabled(m_cmd.NuovoContattoDaLista);
    const std::tuple<QAction*, QToolButton*, bool> rest[] = {
        {mnvcFileNuovoGruppo, btNuovoGruppo, m_cmd.NuovoGruppo},
        {mnvcFileNuovaLista, btNuovaLista, m_cmd.NuovaLista},
        {mnvcFileProprieta, btProprieta, m_cmd.Proprieta},
        {mnvcFileSpostaContatto, btSpostaContatto, m_cmd.SpostaContatto},
        {mnvcFileElimina, btElimina, m_cmd.Elimina},
    };
    // Menu entry and button are switched together, which is why CanMoveContacts can ask the button
    // alone.
    for (const auto& [action, button, on] : rest) {
        action->setEnabled(on);
        button->setEnabled(on);
    }
    if (ResultList)
        ResultList->applyAddButton(m_cmd);
}

bool TFrmRubriche::eventFilter(QObject* watched, QEvent* event)
{
    if (commandEvent(watched, event))
        return true;
    // Focus events are only observed and still passed on: returning true here would keep the
    // widget from handling its own focus change.
    if (event->type() == QEvent::FocusIn) {
        if (watched == TreeRubriche)
            TreeRubricheEnter();
        else if (watched == grContatti || watched == edCerca || watched == edCercaSu)
            grContattiEnter();
    } else if (event->type() == QEvent::KeyPress && watched == edCerca) {
        bool handled = false;
        edCercaKeyDown(static_cast<QKeyEvent*>(event), handled);
        if (handled)
            return true;
    }
    return TFrmGeneric::eventFilter(watched, event);
}

// --- What the parts ask of the window --------------------------------------------------------------

QTreeWidgetItem* TFrmRubriche::ExchangeBookNode(QTreeWidgetItem* node, int& extIndex)
{
    return GetRubricaNode(node, extIndex);
}

std::vector<std::int32_t> TFrmRubriche::ExchangeSelectedContacts()
{
    // selectedContacts needs this variable, but its value is of no use here.
    std::int32_t keep = -1;
    return selectedContacts(keep);
}

TArExtRub* TFrmRubriche::ExchangeExtBooks() const
{
    return ExtRubriche;
}

void TFrmRubriche::ExchangeRefreshContatti(QTreeWidgetItem* node)
{
    RefreshContatti(node, -1);
}

void TFrmRubriche::ExchangeRefreshTree(int kind, int id)
{
    RefreshTreeRubriche(nullptr, true, kind, id);
}

bool TFrmRubriche::CanMoveContacts() const
{
    return btSpostaContatto->isEnabled();
}

void TFrmRubriche::MoveDroppedContacts()
{
    mnvcFileSpostaContattoClick();
}

QTreeWidgetItem* TFrmRubriche::ResultBookNode(QTreeWidgetItem* node, int& extIndex)
{
    return GetRubricaNode(node, extIndex);
}

const TExtRubInfo* TFrmRubriche::ResultExtInfo(int extIndex) const
{
    return extInfo(extIndex);
}

TArExtRub* TFrmRubriche::ResultExtBooks() const
{
    return ExtRubriche;
}

bool TFrmRubriche::ResultExtBookRead(int extIndex) const
{
    return m_extSearched.contains(extIndex);
}

void TFrmRubriche::ResultExtBookUsed(int extIndex)
{
    // The row callback of the grid uses the same index, so this value counts there too until
    // RefreshContatti sets it again.
    CurrExtRub = extIndex;
}

const TVLArrayInteger& TFrmRubriche::ResultGridContacts() const
{
    // This is the live list, not a copy: RefreshContatti clears it, so a caller that needs the IDs
    // beyond a refresh has to copy them.
    return IDContatti;
}

bool TFrmRubriche::ResultTreeFocused() const
{
    return TreeFocused;
}

// --- The service of the main window ----------------------------------------------------------------

TRubricheService::TRubricheService(TMySQLClient* conn) : m_conn(conn) {}

TRubricheService::~TRubricheService()
{
    // Widgets can be deleted only while the application object exists; once it is gone, the window
    // is left alone.
    if (QCoreApplication::instance())
        delete m_window.data();
}

// Keeps to one window: while it is open, a further call only brings it to the front, and the owner
// passed is not looked at.
void TRubricheService::OpenAddressBook(QWidget* owner)
{
    if (!m_window) {
        // The closing notice is posted to the owner, so the event filter moves along when a new
        // window gets a different owner.
        if (m_owner != owner) {
            if (m_owner)
                m_owner->removeEventFilter(this);
            m_owner = owner;
            if (owner) {
                owner->installEventFilter(this);
                // The window has no Qt parent and would outlive its owner, so it is deleted
                // explicitly when the owner goes.
                connect(owner, &QObject::destroyed, this, [this] { CloseAddressBook(); });
            }
        }
        m_window = new TFrmRubriche(0, owner, m_conn ? m_conn : SharedMySQLClient());
    }
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void TRubricheService::CloseAddressBook()
{
    // Deletes at once, unlike the deleteLater() used for the closing notice; without a window the
    // pointer is null and nothing happens.
    delete m_window.data();
}

bool TRubricheService::eventFilter(QObject* watched, QEvent* event)
{
    // Catches the notice that closeEvent posted to the owner. The deletion is left to the event
    // loop, and returning true keeps the notice from reaching the owner itself.
    if (watched == m_owner &&
        event->type() == orv::services::mainWindowEvent(orv::services::EvAddressBookClosed)) {
        if (m_window)
            m_window->deleteLater();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
