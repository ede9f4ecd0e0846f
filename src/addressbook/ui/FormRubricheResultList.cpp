/*
 * Holds the recipient side of the address-book window: four tabbed trees, filled from the book
 * tree or the contact grid and turned back into lists. Setup makes nodes out of ResultLists, the
 * commands then change the trees alone, and TreesToResultLists copies the trees back, so the lists
 * lag behind until it runs. A node keeps kind, ID and texts, and its top-level ancestor tells
 * which book the ID belongs to. TipoRecapito, set by Setup in modes 2 and 3, steers the address
 * lookups. The service at the end shows the window modally and hands the lists over on
 * confirmation.
 */
#include "FormRubricheResultList.h"

#include "FormRubriche.h"
#include "IRecipientPicker.h"

#include "AppExceptionHandler.h"
#include "AppMessageBox.h"
#include "BXVLStringGrid.h"
#include "FolderTreeView.h"
#include "FormScegliRecapitoContatto.h"
#include "HourglassCursor.h"
#include "ListViewItems.h"
#include "MySqlLayer.h"
#include "NamedControls.h"
#include "RubricheComandi.h"
#include "RubricheNodi.h"
#include "RubricheTree.h"
#include "SharedHelpers.h"
#include "ToolBarIcons.h"
#include "qt/TextQt.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <unordered_map>

namespace {

// The image of a result node: the book tree's, and 3 for a recipient; unknown kinds as lists.
int resultNodeImage(int kind) noexcept
{
    if (kind == NodoRubrica::Destinatario)
        return 3;
    const int image = RubricaNodeImage(kind);
    return image >= 0 ? image : 1;
}

QIcon resultNodeIcon(int image)
{
    // Image 3 is a stock icon of the style and no index into the book tree's pictures, so it must
    // be caught before RubricaTreeIcon.
    return image == 3 ? orv::ui::StandardIcon(QStyle::SP_FileIcon) : RubricaTreeIcon(image);
}

// A detached node: kind, ID, parent ID and the four texts (Recapito, Intestazione, AllaAttenzione,
// Chiave), captioned " " + descrizione + " ". `icon` is the kind's, taken once by callers that make
// many nodes (a whole book makes tens of thousands).
TDataNodeItem* makeResultNode(std::int32_t parentId, std::int32_t ID, const AnsiString& chiave,
                              const AnsiString& allaAttenzione, const AnsiString& intestazione,
                              const AnsiString& recapito, const AnsiString& descrizione, int kind, const QIcon& icon)
{
    // NewRubricaNode takes the ID before the parent's, the reverse of this function's parameters;
    // both are 32-bit integers, so a swap would compile unnoticed.
    TDataNodeItem* item = NewRubricaNode(kind, ID, parentId, descrizione);
    TDataNode& data = *item->Data;
    // nodeToEle reads the same slots back and FindResultNode compares Testo1 and Testo4, so a
    // change of this order must be made in all three.
    data.Testo1 = recapito;
    data.Testo2 = intestazione;
    data.Testo3 = allaAttenzione;
    data.Testo4 = chiave;
    // The icon alone: the folder trees' image roles would look the picture up again for every node.
    item->setIcon(0, icon);
    return item;
}

// Recipients have no children: expanding them would only make the view remember each of them.
void expandFully(QTreeWidgetItem* node)
{
    if (node->childCount() == 0)
        return;
    node->setExpanded(true);
    for (int i = 0; i < node->childCount(); ++i)
        expandFully(node->child(i));
}

// Copies the subtree depth first, the reverse of what ResultListToTree does. The parent's ID is
// not stored, since AddNodoTree takes it from the parent node again. A node without data still
// gives an element with its caption and children.
TNodoEle nodeToEle(const QTreeWidgetItem* node)
{
    TNodoEle e;
    if (const TDataNode* d = NodeData(node)) {
        e.Tipo = d->Tipo;
        e.ID = d->ID;
        e.Recapito = d->Testo1;
        e.Intestazione = d->Testo2;
        e.AllaAttenzione = d->Testo3;
        e.Chiave = d->Testo4;
    }
    e.Descrizione = TreeItemCaption(node);
    e.Figli.reserve(static_cast<std::size_t>(node->childCount()));
    for (int i = 0; i < node->childCount(); ++i)
        e.Figli.push_back(nodeToEle(node->child(i)));
    return e;
}

// Shows the tree again and restores the cursor however the work ends.
class HiddenWhileFilling {
public:
    explicit HiddenWhileFilling(QTreeWidget* tree) : m_tree(tree) { m_tree->setVisible(false); }
    // Runs on an early return or an exception as well, so a command that stops halfway cannot
    // leave the tree hidden.
    ~HiddenWhileFilling() { m_tree->setVisible(true); }
    // A copy would show the tree as soon as the first of the two objects died.
    HiddenWhileFilling(const HiddenWhileFilling&) = delete;
    HiddenWhileFilling& operator=(const HiddenWhileFilling&) = delete;

private:
    // Not owned, and must outlive this object.
    QTreeWidget* m_tree;
};

} // namespace

// --- The panel --------------------------------------------------------------------------------------

TRubricheResultList::TRubricheResultList(IResultListHost& host, int modo, QWidget* parent, QTreeWidget* books,
                                         TBXVLStringGrid* grid, QLineEdit* search, TMySQLClient* conn,
                                         QWidget* window)
    : QObject(window), m_host(host), m_modo(modo), m_books(books), m_grid(grid), m_search(search), m_conn(conn),
      m_window(window)
{
    // The widgets are made in mode 0 too and merely hidden, so the methods that use them need no
    // check of the mode.
    buildPanel(parent);
    pnResultList->setVisible(m_modo != 0);
}

void TRubricheResultList::buildPanel(QWidget* parent)
{
    pnResultList = new QWidget(parent);
    pnResultList->setObjectName(QStringLiteral("pnResultList"));
    auto* layout = new QHBoxLayout(pnResultList);
    layout->setContentsMargins(4, 4, 4, 4);

    tbpResultList = new QTabWidget(pnResultList);
    tbpResultList->setObjectName(QStringLiteral("tbpResultList"));
    // The position in this array is the list index used throughout: 0 reply-to, 1 to, 2 cc, 3 bcc.
    // The captions, ResultTree and ResultLists follow the same order.
    const std::array<std::pair<const char*, const char*>, ResultListCount> names{
        {{"tabReplyTo", "TreeReplyTo"}, {"tabTo", "TreeTo"}, {"tabCc", "TreeCc"}, {"tabBCc", "TreeBCc"}}};
    // Each page is reached by an Alt letter; "A" and "Cc" have no letter but their first.
    const std::array<QString, ResultListCount> captions{QStringLiteral("R&ispondi a"), QStringLiteral("&A"),
                                                        QStringLiteral("&Cc"), QStringLiteral("Cc&n")};
    std::array<QWidget*, ResultListCount> tabs{};
    std::array<QTreeWidget*, ResultListCount> trees{};
    for (int i = 0; i < ResultListCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        auto* page = new QWidget(tbpResultList);
        page->setObjectName(QString::fromLatin1(names[at].first));
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        auto* tree = new QTreeWidget(page);
        tree->setObjectName(QString::fromLatin1(names[at].second));
        tree->setHeaderHidden(true);
        // An edit in place would change the caption and leave the node's data as it was.
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        pageLayout->addWidget(tree);
        tbpResultList->addTab(page, captions[at]);
        tabs[at] = page;
        trees[at] = tree;
        // The slot does not ask which tree sent the signal: it looks at the page in front, so a
        // change in a hidden tree just works out the same button state again.
        connect(tree, &QTreeWidget::currentItemChanged, this, [this] { TreeResultListChange(); });
    }
    tabReplyTo = tabs[0];
    tabTo = tabs[1];
    tabCc = tabs[2];
    tabBCc = tabs[3];
    TreeReplyTo = trees[0];
    TreeTo = trees[1];
    TreeCc = trees[2];
    TreeBCc = trees[3];
    layout->addWidget(tbpResultList, 1);

    pnResultListButton = new QWidget(pnResultList);
    pnResultListButton->setObjectName(QStringLiteral("pnResultListButton"));
    auto* buttons = new QVBoxLayout(pnResultListButton);
    buttons->setContentsMargins(0, 0, 0, 0);
    btResultListAdd = orv::ui::namedButton(pnResultListButton, "btResultListAdd", QStringLiteral("Aggi&ungi contatto"));
    btResultListVaria =
        orv::ui::namedButton(pnResultListButton, "btResultListVaria", QStringLiteral("I&mposta recapito"));
    btResultListDelete = orv::ui::namedButton(pnResultListButton, "btResultListDelete", QStringLiteral("&Rimuovi"));
    // The pages "&A" and "&Cc" own their letters: Alt turns a page before it reaches a button.
    btConferma = orv::ui::namedButton(pnResultListButton, "btConferma", QStringLiteral("C&onferma"));
    btAnnulla = orv::ui::namedButton(pnResultListButton, "btAnnulla", QStringLiteral("Annu&lla"));
    // The widest caption the add button takes sets the column's width.
    btResultListAdd->setText(QStringLiteral("Aggi&ungi rubrica"));
    // Both add captions and the button below are measured, so swapping one add caption for the
    // other in applyAddButton does not shift the column.
    btResultListAdd->setMinimumWidth(
        std::max(btResultListAdd->sizeHint().width(), btResultListVaria->sizeHint().width()));
    btResultListAdd->setText(QStringLiteral("Aggi&ungi contatto"));
    btResultListAdd->setMinimumWidth(std::max(btResultListAdd->minimumWidth(), btResultListAdd->sizeHint().width()));
    for (QPushButton* b : {btResultListAdd, btResultListVaria, btResultListDelete})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btConferma);
    buttons->addWidget(btAnnulla);
    layout->addWidget(pnResultListButton);

    // Connected last because the first addTab already makes a page current; the slot needs the
    // tree members and the buttons, which do not exist at that point.
    connect(tbpResultList, &QTabWidget::currentChanged, this, [this] { tbpResultListChange(); });
    connect(btResultListAdd, &QPushButton::clicked, this, [this] { btResultListAddClick(); });
    connect(btResultListVaria, &QPushButton::clicked, this, [this] { btResultListVariaClick(); });
    connect(btResultListDelete, &QPushButton::clicked, this, [this] { btResultListDeleteClick(); });
    // Both buttons only report the answer to the host. The trees are not copied here; that takes a
    // call of TreesToResultLists.
    connect(btConferma, &QPushButton::clicked, this, [this] { m_host.ResultListClose(true); });
    connect(btAnnulla, &QPushButton::clicked, this, [this] { m_host.ResultListClose(false); });
}

void TRubricheResultList::Setup()
{
    for (int i = 0; i < ResultListCount; ++i) {
        // ResultListToTree appends, so without this a second Setup would show each element twice.
        ClearTreeNodes(ResultTree(i), nullptr);
        ResultListToTree(i);
    }
    if (m_modo == 2 || m_modo == 3) {
        // Left of the assignment the name is the member; before "::" the language looks for scopes
        // and types only, so there it names the set of constants.
        TipoRecapito = m_modo == 2 ? TipoRecapito::Fax : TipoRecapito::Cellulare;
        tbpResultList->setTabText(0, m_modo == 2 ? QStringLiteral("Fax") : QStringLiteral("Cellulare"));
        // Modes 2 and 3 work on list 0 alone. With the other pages hidden GetCurrResultList stays
        // at 0 once that page is current.
        for (int i = 1; i < ResultListCount; ++i)
            tbpResultList->setTabVisible(i, false);
    }
    pnResultList->setVisible(true);
    // The size hints become minimum heights, so the surrounding layout cannot squeeze the buttons
    // out of sight.
    pnResultList->setMinimumHeight(pnResultList->sizeHint().height());
    pnResultListButton->setMinimumHeight(pnResultListButton->sizeHint().height());
}

void TRubricheResultList::applyAddButton(const TComandiRubrica& cmd)
{
    // An empty caption keeps the present text, while an empty hint does clear the old one.
    if (!cmd.AggiungiCaption.empty())
        btResultListAdd->setText(orv::text::fromWin1252(cmd.AggiungiCaption));
    btResultListAdd->setToolTip(orv::text::fromWin1252(cmd.AggiungiHint));
    // Mode 0 has no lists to add to, so the button stays off there whatever the command state
    // says.
    btResultListAdd->setEnabled(m_modo != 0 && cmd.Aggiungi);
}

// Hidden pages are copied too, so elements that Setup loaded into them are not lost when the
// window shows a single page.
void TRubricheResultList::TreesToResultLists()
{
    btConferma->setFocus();
    for (int i = 0; i < ResultListCount; ++i)
        TreeToResultList(i);
}

// --- Lists and trees --------------------------------------------------------------------------------

int TRubricheResultList::GetCurrResultList() const
{
    const int page = tbpResultList->currentIndex();
    // With no current page the index is -1 and the last list answers, the same one ResultTree
    // falls back to. The result can therefore index ResultLists without another check.
    return page >= 0 && page < ResultListCount ? page : ResultListCount - 1;
}

QTreeWidget* TRubricheResultList::ResultTree(int list) const
{
    switch (list) {
    case 0: return TreeReplyTo;
    case 1: return TreeTo;
    case 2: return TreeCc;
    default: return TreeBCc;
    }
}

void TRubricheResultList::ResultListToTree(int list)
{
    QTreeWidget* tree = ResultTree(list);
    const TElementi& elementi = ResultLists[static_cast<std::size_t>(list)].Elementi;
    // A std::function, because the lambda calls itself by name. The parent node is made before its
    // children, as AddNodoTree reads the parent's ID from it.
    std::function<void(QTreeWidgetItem*, const TNodoEle&)> add = [&](QTreeWidgetItem* parent, const TNodoEle& e) {
        QTreeWidgetItem* node = AddNodoTree(list, parent, e.ID, e.Chiave, e.AllaAttenzione, e.Intestazione,
                                            e.Recapito, e.Descrizione, e.Tipo);
        for (const TNodoEle& child : e.Figli)
            add(node, child);
    };
    for (const TNodoEle& e : elementi)
        add(nullptr, e);
    // Expansion waits until the nodes are in the tree, because setExpanded has no effect on an
    // item that belongs to no view.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        expandFully(tree->topLevelItem(i));
    // Making a node current fires currentItemChanged, which brings the address button up to date.
    if (tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
}

void TRubricheResultList::TreeToResultList(int list)
{
    QTreeWidget* tree = ResultTree(list);
    TArResultList& out = ResultLists[static_cast<std::size_t>(list)];
    // The old content goes before the check for an empty tree, so removing the last recipient
    // yields an empty list and not the previous one.
    ClearElementi(out.Elementi);
    out.Elementi.clear();
    out.Testo.clear();
    if (tree->topLevelItemCount() == 0)
        return;
    const HourglassCursor busy;
    out.Elementi.reserve(static_cast<std::size_t>(tree->topLevelItemCount()));
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out.Elementi.push_back(nodeToEle(tree->topLevelItem(i)));
    // The joined text is built in mode 1 only; in modes 2 and 3 Testo stays empty and the result
    // lies in Elementi.
    if (m_modo == 1)
        out.Testo = TestoResultList(out.Elementi);
}

// A null `parent` makes a top-level node in the tree of `list`. With a parent the new node lands
// in the parent's tree and `list` is not read, so the two must agree. The tree takes ownership of
// the node.
QTreeWidgetItem* TRubricheResultList::AddNodoTree(int list, QTreeWidgetItem* parent, std::int32_t ID,
                                           const AnsiString& chiave, const AnsiString& allaAttenzione,
                                           const AnsiString& intestazione, const AnsiString& recapito,
                                           const AnsiString& descrizione, int kind)
{
    const TDataNode* parentData = NodeData(parent);
    TDataNodeItem* item = makeResultNode(parentData ? parentData->ID : 0, ID, chiave, allaAttenzione, intestazione,
                                         recapito, descrizione, kind, resultNodeIcon(resultNodeImage(kind)));
    if (parent)
        parent->addChild(item);
    else
        ResultTree(list)->addTopLevelItem(item);
    return item;
}

// Rebuilds the path of a book-tree node inside a result tree and returns its last node. The first
// loop climbs to the book, the second descends from it, reusing nodes that exist and adding those
// that do not. For group 7 of book 3 the chain is {group 7, book 3}; read backwards, it finds or
// makes book 3 at the top, then group 7 below it. A second call returns the same node.
QTreeWidgetItem* TRubricheResultList::GetResultPathNode(int list, QTreeWidgetItem* bookNode)
{
    struct Level {
        int kind;
        std::int32_t id;
        AnsiString caption;
    };
    std::vector<Level> chain;
    for (QTreeWidgetItem* n = bookNode; n; n = n->parent()) {
        // Leaves before the result tree is touched, so a broken chain creates no half path.
        const TDataNode* d = NodeData(n);
        if (!d)
            return nullptr;
        chain.push_back({d->Tipo, d->ID, TreeItemCaption(n)});
        // The book is the top level of a result tree; whatever stands above it in the book tree is
        // not copied. resultExtIndex relies on this.
        if (d->Tipo == NodoRubrica::Rubrica || d->Tipo == NodoRubrica::RubricaEsterna)
            break;
    }
    if (chain.empty())
        return nullptr;
    // For an external book the node's ID is its index among the external books, which is what the
    // host is told here.
    if (chain.back().kind == NodoRubrica::RubricaEsterna)
        m_host.ResultExtBookUsed(chain.back().id);
    QTreeWidget* tree = ResultTree(list);
    QTreeWidgetItem* at = nullptr;
    for (auto level = chain.rbegin(); level != chain.rend(); ++level) {
        QTreeWidgetItem* found = nullptr;
        const int count = at ? at->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count && !found; ++i) {
            QTreeWidgetItem* n = at ? at->child(i) : tree->topLevelItem(i);
            const TDataNode* d = NodeData(n);
            // Kind and ID are compared together, so a group 5 and a list 5 under the same parent
            // remain two nodes.
            if (d && d->Tipo == level->kind && d->ID == level->id)
                found = n;
        }
        at = found ? found : AddNodoTree(list, at, level->id, {}, {}, {}, {}, level->caption, level->kind);
    }
    return at;
}

// Returns the last node made, as one contact may bring several addresses, or null when it brings
// none.
QTreeWidgetItem* TRubricheResultList::AddRecipientNodes(QTreeWidgetItem* parent, const TArInfoContattiEle& info)
{
    return addInfoNodes(parent, TArInfoContatti{info});
}

// Makes one node per address, not per contact: a contact with two addresses gives two siblings
// with the same ID, one without addresses gives nothing. Returns the last node, or null when
// nothing was added.
QTreeWidgetItem* TRubricheResultList::addInfoNodes(QTreeWidgetItem* parent, const TArInfoContatti& infos)
{
    if (!parent)
        return nullptr;
    // All the recipients of a set in one insertion: a whole book reaches tens of thousands.
    const TDataNode* parentData = NodeData(parent);
    const QIcon icon = resultNodeIcon(resultNodeImage(NodoRubrica::Destinatario));
    QList<QTreeWidgetItem*> items;
    for (const TArInfoContattiEle& info : infos)
        for (const AnsiString& address : info.Recapiti)
            items.append(makeResultNode(parentData ? parentData->ID : 0, info.ID, info.Chiave, info.AllaAttenzione,
                                        info.Intestazione, RecipientRecapito(m_modo, info.Nome, address),
                                        RecipientDescrizione(info.Nome, address), NodoRubrica::Destinatario, icon));
    if (items.isEmpty())
        return nullptr;
    // The items belong to `parent` from here on. The list itself is unchanged, so its last entry
    // can still be returned.
    parent->addChildren(items);
    return items.back();
}

// Refreshes an existing node in place with the first address of `info`; further addresses are
// ignored. Without an address the node stays as it is.
void TRubricheResultList::UpdateRecipientNode(QTreeWidgetItem* node, const TArInfoContattiEle& info)
{
    TDataNode* d = NodeData(node);
    if (!d || info.Recapiti.empty())
        return;
    const AnsiString& address = info.Recapiti.front();
    d->ID = info.ID;
    d->Testo1 = RecipientRecapito(m_modo, info.Nome, address);
    d->Testo2 = info.Intestazione;
    d->Testo3 = info.AllaAttenzione;
    // Caption and data are set together, because nodeToEle copies both and FindResultNode compares
    // the caption for external contacts.
    node->setText(0, orv::text::fromWin1252(" " + RecipientDescrizione(info.Nome, address) + " "));
}

QTreeWidgetItem* TRubricheResultList::FindResultNode(QTreeWidgetItem* parent, const TArInfoContattiEle& info,
                                              const AnsiString& address) const
{
    if (!parent)
        return nullptr;
    // An external contact's ID is merely its row number, so those contacts are recognised by key
    // or by name and the stored ones by ID.
    const bool external = resultExtIndex(parent) >= 0;
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* n = parent->child(i);
        const TDataNode* d = NodeData(n);
        if (!d || d->Tipo != NodoRubrica::Destinatario)
            continue;
        // An empty key must not count as equal, or two external records without keys would pass
        // for the same contact. Such records fall back to the name, compared without regard to
        // case.
        const bool same = external ? (!info.Chiave.empty() && d->Testo4 == info.Chiave) ||
                                         orv::chars::sameText1252(TreeItemCaption(n), info.Nome)
                                   : d->ID == info.ID;
        // With an empty `address` the contact's first node will do. With a given one its text must
        // match too, so the same contact can stand in a list once for each address.
        if (same && (address.empty() || orv::chars::sameText1252(d->Testo1, address)))
            return n;
    }
    return nullptr;
}

// Climbs to the top-level node, which GetResultPathNode makes the book. Gives that book's index if
// it is external, else -1, the value the contact methods take for a stored book.
int TRubricheResultList::resultExtIndex(QTreeWidgetItem* node) const
{
    QTreeWidgetItem* top = node;
    while (top && top->parent())
        top = top->parent();
    const TDataNode* d = NodeData(top);
    return d && d->Tipo == NodoRubrica::RubricaEsterna ? d->ID : -1;
}

// --- Contacts ---------------------------------------------------------------------------------------

TArInfoContatti TRubricheResultList::LoadInfoContatti(int extIndex, std::int32_t id)
{
    // The leading "::" reaches the free function; without it the member of the same name would
    // hide it and the arguments would not fit.
    if (extIndex < 0)
        return ::LoadInfoContatti(m_conn, {TFiltroContatti::Kind::Contatto, id}, TipoRecapito, false);
    ExtBookProvider* provider = GetExtBookProvider();
    if (!provider)
        return {};
    // With a provider an external row always gives exactly one element, so addSelectedContacts
    // finds no empty answer for it.
    return {LoadInfoContattoEsterno(*provider, m_host.ResultExtBooks(), extIndex, id, TipoRecapito)};
}

bool TRubricheResultList::HasMoreRecapiti(int extIndex, std::int32_t id, int tipo)
{
    // TreeResultListChange comes here whenever the cursor lands on a recipient, so for stored
    // contacts a slow answer is felt while moving through the tree.
    if (extIndex < 0)
        return HasMoreRecapitiDB(m_conn, id, tipo);
    ExtBookProvider* provider = GetExtBookProvider();
    // Records of an external book are read only while it is open.
    if (!provider || !m_host.ResultExtBooks() || !m_host.ResultExtBookRead(extIndex))
        return false;
    return HasMoreRecapitiEsterno(*provider, m_host.ResultExtBooks(), extIndex, id, tipo);
}

bool TRubricheResultList::ScegliRecapito(std::int32_t id, int extIndex, bool several, AnsiString& nome,
                                  AnsiString& recapito, bool& useDefaultForOthers)
{
    // The text of a node was made by RecipientRecapito from name and address, so it may hold more
    // than the address that the dialog works on.
    if (recapito.find('<') != AnsiString::npos)
        recapito = RecapitoDaFormattato(recapito);
    // From here on a false return may leave `nome` or `recapito` altered, so callers must use them
    // on true only. `useDefaultForOthers` is written on success alone.
    if (id <= 0)
        return false;
    AnsiString societa;
    // These defaults are what the dialog gets for a contact of an external book, where nothing is
    // read to replace them.
    std::int32_t idSocieta = 0;
    char tipoContatto = ' ';
    if (extIndex < 0) {
        const auto contact = LeggiContattoScelta(m_conn, id);
        // The contact may have been deleted since its node or grid row was made.
        if (!contact) {
            AppMessageBox("Il contatto selezionato è stato eliminato.", MsgBoxFlags::Error, m_window);
            return false;
        }
        nome = contact->Nome;
        societa = contact->Societa;
        idSocieta = contact->IDSocieta;
        tipoContatto = contact->TipoContatto;
    } else {
        ExtBookProvider* provider = GetExtBookProvider();
        if (!provider)
            return false;
        // ExtRubNome takes no row and reads the one the provider stands on, so the move has to
        // come first.
        provider->ExtRubGotoRow(m_host.ResultExtBooks(), extIndex, id);
        nome = provider->ExtRubNome(m_host.ResultExtBooks(), extIndex);
    }
    // The dialog works on this copy, so cancelling does not hand its edits to the caller.
    AnsiString address = recapito;
    TFrmScegliRecapitoContatto dialog(extIndex, m_window, TipoRecapito, societa, idSocieta, address, tipoContatto, id,
                                      m_host.ResultExtBooks(), m_conn);
    dialog.setWindowTitle(dialog.windowTitle() + QStringLiteral(" \"") + orv::text::fromWin1252(nome) +
                          QStringLiteral("\""));
    dialog.edUseRecapPredef->setVisible(several);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    address = orv::chars::trim(address);
    // An accepted but blank address counts as a cancel.
    if (address.empty())
        return false;
    recapito = address;
    nome = NomeConNota(nome, dialog.NotaNome);
    // The check box is hidden for a single contact, so its state is taken into account only when
    // there are several.
    useDefaultForOthers = several && dialog.edUseRecapPredef->isChecked();
    return true;
}

// --- Commands ---------------------------------------------------------------------------------------

void TRubricheResultList::btResultListAddClick()
{
    QTreeWidgetItem* node = m_books->currentItem();
    if (m_books->topLevelItemCount() == 0 || !node)
        return;
    const int list = GetCurrResultList();
    QTreeWidget* tree = ResultTree(list);
    {
        const HourglassCursor busy;
        // Declared after the hourglass and so destroyed before it: the tree is back on screen
        // while the cursor is still busy, and both are done before the focus is handled below.
        const HiddenWhileFilling hidden(tree);
        orv::ui::runGuarded([&] {
            if (m_host.ResultTreeFocused())
                addWholeNode(node, list);
            else
                addSelectedContacts(node, list);
            return true;
        });
    }
    btResultListDelete->setEnabled(tree->topLevelItemCount() > 0);
    // The focus is asked for again because addSelectedContacts ends by moving it to the grid.
    if (m_host.ResultTreeFocused())
        m_books->setFocus();
}

// Adds everything below a book, group or list node. The path node is made first, then emptied and
// filled again, so it must stay valid through ClearTreeNodes, which removes just its children.
void TRubricheResultList::addWholeNode(QTreeWidgetItem* node, int list)
{
    const TDataNode* data = NodeData(node);
    if (!data)
        return;
    QTreeWidgetItem* result = GetResultPathNode(list, node);
    if (!result)
        return;
    int ext = -1;
    QTreeWidgetItem* book = m_host.ResultBookNode(node, ext);
    if (!book)
        return;
    const TExtRubInfo* info = m_host.ResultExtInfo(ext);
    // Asked for the node of a whole external book only, except when its Tipo is 9. It comes before
    // ClearTreeNodes, so a No leaves the earlier recipients in place.
    if (ext >= 0 && data->Tipo == NodoRubrica::RubricaEsterna && !(info && info->Tipo == 9)) {
        const AnsiString question = "Aggiunta dell'intera rubrica esterna \"" + TreeItemCaption(node) +
                                    "\":\r\nquesta operazione può richiedere un certo tempo per il suo "
                                    "completamento. Proseguire comunque?";
        if (AppMessageBox(question, MsgBoxFlags::YesNo, m_window) != MsgBoxAnswer::IDYES)
            return;
    }
    // Adding a node again replaces what it held.
    ClearTreeNodes(ResultTree(list), result);

    const auto groupNode = [&](QTreeWidgetItem* parent, std::int32_t id, const AnsiString& name, int kind) {
        return AddNodoTree(list, parent, id, {}, {}, {}, {}, name, kind);
    };
    const auto whole = [&](TFiltroContatti::Kind kind, std::int32_t id) {
        return ::LoadInfoContatti(m_conn, {kind, id}, TipoRecapito, true);
    };
    switch (data->Tipo) {
    case NodoRubrica::Rubrica: {
        // The whole book in one read, then group by group (by name) and those outside groups.
        std::unordered_map<std::int32_t, TArInfoContatti> byGroup;
        // The records are moved out of a temporary that lives as long as the loop. Contacts with
        // IDGruppo 4, 0 and 4 leave two entries under 4 and one under 0, the key of those outside
        // groups.
        for (TArInfoContattiEle& info : whole(TFiltroContatti::Kind::Rubrica, data->ID))
            byGroup[info.IDGruppo].push_back(std::move(info));
        // A group without contacts still gets its node: the lookup creates an empty set and
        // addInfoNodes adds nothing for it.
        for (const TNodoFiglio& g : LeggiFigliNodo(m_conn, data->Tipo, data->ID))
            if (g.Tipo == NodoRubrica::Gruppo)
                addInfoNodes(groupNode(result, g.ID, g.Nome, NodoRubrica::Gruppo), byGroup[g.ID]);
        addInfoNodes(result, byGroup[0]);
        break;
    }
    case NodoRubrica::Lista:
        // Unlike a book, a list reads each of its groups separately and then its own contacts. A
        // contact returned by both reads gets a node in both places.
        for (const TNodoFiglio& g : LeggiFigliNodo(m_conn, data->Tipo, data->ID))
            if (g.Tipo == NodoRubrica::Gruppo)
                addInfoNodes(groupNode(result, g.ID, g.Nome, NodoRubrica::Gruppo),
                             whole(TFiltroContatti::Kind::Gruppo, g.ID));
        addInfoNodes(result, whole(TFiltroContatti::Kind::ListaContatti, data->ID));
        break;
    case NodoRubrica::Gruppo: addInfoNodes(result, whole(TFiltroContatti::Kind::Gruppo, data->ID)); break;
    default:
        if (ext < 0)
            break;   // a node of a kind this window does not add
        // The external branches take rows 1 to RecordCount, so the grid must be showing this very
        // node. Only a whole book without HasConnection is divided into groups.
        if (info && info->HasConnection) {
            addExternalRows(result, ext, m_grid->RecordCount(), false);
        } else if (data->Tipo == NodoRubrica::RubricaEsterna) {
            if (!m_host.ResultExtBookRead(ext)) {
                AppMessageBox("Prima è necessario aprire questa rubrica.", MsgBoxFlags::Error, m_window);
                return;
            }
            addExternalRows(result, ext, m_grid->RecordCount(), true);
        } else {
            addExternalRows(result, ext, m_grid->RecordCount(), false);
        }
        break;
    }
    expandFully(result);
    ResultTree(list)->setCurrentItem(result);
}

void TRubricheResultList::addExternalRows(QTreeWidgetItem* parent, int ext, int count, bool byGroup)
{
    ExtBookProvider* provider = GetExtBookProvider();
    if (!provider || count <= 0)
        return;
    // The list index is found again from the tree that holds `parent`; 0 is the answer when none
    // matches.
    const int list = [&] {
        for (int i = 0; i < ResultListCount; ++i)
            if (ResultTree(i) == parent->treeWidget())
                return i;
        return 0;
    }();
    TArExtRub* books = m_host.ResultExtBooks();
    TArInfoContatti ungrouped;
    // A vector of pairs keeps the groups in the order they first appear. Rows with groups B, none,
    // A, B give B with two contacts, A with one, and one contact directly under `parent`.
    std::vector<std::pair<AnsiString, TArInfoContatti>> groups;
    for (int row = 1; row <= count; ++row) {
        // Must come before ExtRubGroupName, which takes no row and depends on the record this call
        // has loaded.
        TArInfoContattiEle info = LoadInfoContattoEsterno(*provider, books, ext, row, TipoRecapito);
        const AnsiString group = byGroup ? provider->ExtRubGroupName(books, ext) : AnsiString();
        if (group.empty()) {
            ungrouped.push_back(std::move(info));
            continue;
        }
        auto at = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == group; });
        if (at == groups.end()) {
            groups.emplace_back(group, TArInfoContatti{});
            // The insertion may have moved the storage, and `at` was the old end, so the iterator
            // is taken anew.
            at = groups.end() - 1;
        }
        at->second.push_back(std::move(info));
    }
    // The ID of an external group node is its position in this pass, starting at 0, and not a
    // number stored in the book.
    for (std::size_t i = 0; i < groups.size(); ++i)
        addInfoNodes(AddNodoTree(list, parent, static_cast<std::int32_t>(i), {}, {}, {}, {}, groups[i].first,
                                 NodoRubrica::GruppoEsterno),
                     groups[i].second);
    addInfoNodes(parent, ungrouped);
}

// Adds the chosen grid rows one by one, asking for an address where a contact has several and
// refreshing a node that is already there. Stopping midway keeps the recipients added so far.
void TRubricheResultList::addSelectedContacts(QTreeWidgetItem* node, int list)
{
    int ext = -1;
    QTreeWidgetItem* book = m_host.ResultBookNode(node, ext);
    if (!book)
        return;
    // In the grid's order, however they were picked.
    TVLArrayInteger rows = m_grid->GetSelectedRows();
    std::sort(rows.begin(), rows.end());
    // With nothing selected the current row is taken; rows count from 1, so a smaller value means
    // there is none.
    if (rows.empty() && m_grid->RecordCount() > 0 && m_grid->Row() >= 1)
        rows.push_back(m_grid->Row());
    const TVLArrayInteger& contacts = m_host.ResultGridContacts();
    std::vector<std::int32_t> ids;
    for (const std::int32_t row : rows) {
        // For an external book the row number is itself the ID. For a stored one row 3 means
        // contacts[2], and rows outside the list are skipped. The IDs are copied before any dialog
        // opens.
        if (ext >= 0)
            ids.push_back(row);
        else if (row >= 1 && static_cast<std::size_t>(row) <= contacts.size())
            ids.push_back(contacts[static_cast<std::size_t>(row - 1)]);
    }
    if (ids.empty())
        return;
    const bool several = ids.size() > 1;
    // Yes sets the flag for the whole run, so no address dialog appears. A single contact skips
    // this question and may still get the dialog.
    bool noQuestion = several && AppMessageBox("Utilizzare il recapito predefinito per tutti i contatti selezionati?",
                                               MsgBoxFlags::YesNo, m_window) == MsgBoxAnswer::IDYES;
    const TDataNode* nodeData = NodeData(node);
    // A search on a book can bring up contacts of different groups, so each recipient is then
    // placed under its own group and not straight under the selected node.
    const bool searchOnBook = nodeData &&
                              (nodeData->Tipo == NodoRubrica::Rubrica || nodeData->Tipo == NodoRubrica::RubricaEsterna) &&
                              !orv::chars::trim(orv::text::toWin1252(m_search->text())).empty();
    QTreeWidget* tree = ResultTree(list);
    QTreeWidgetItem* pathNode = GetResultPathNode(list, node);
    QTreeWidgetItem* last = nullptr;
    std::vector<QTreeWidgetItem*> parents;
    for (const std::int32_t id : ids) {
        TArInfoContatti infos = LoadInfoContatti(ext, id);
        if (infos.empty()) {
            AppMessageBox("Il contatto selezionato è stato eliminato.", MsgBoxFlags::Error, m_window);
            break;
        }
        TArInfoContattiEle& info = infos.front();
        QTreeWidgetItem* parent = pathNode;
        if (searchOnBook) {
            parent = GetResultPathNode(list, book);
            // External contacts and those with IDGruppo 0 stay under the book, as does a contact
            // whose group is not a direct child of the book node.
            if (ext < 0 && info.IDGruppo > 0)
                for (int i = 0; i < book->childCount(); ++i) {
                    const TDataNode* d = NodeData(book->child(i));
                    if (d && d->Tipo == NodoRubrica::Gruppo && d->ID == info.IDGruppo) {
                        parent = GetResultPathNode(list, book->child(i));
                        break;
                    }
                }
        }
        AnsiString chosen;
        if (!noQuestion && HasMoreRecapiti(ext, info.ID, TipoRecapito)) {
            AnsiString nome;
            AnsiString address = info.Recapiti.empty() ? AnsiString() : info.Recapiti.front();
            bool useDefault = false;
            // A cancelled choice ends the whole run, not just this contact.
            if (!ScegliRecapito(info.ID, ext, several, nome, address, useDefault))
                break;
            // Narrowed to the one chosen address, so a single node is made; otherwise each address
            // that was loaded gets one.
            info.Recapiti = {address};
            info.Nome = nome;
            chosen = address;
            // Ticking the box at the first of three contacts gives the other two their default
            // addresses without a dialog.
            noQuestion = useDefault;
        }
        // With no choice made `chosen` is empty and any node of the contact is reused and set to
        // the address just loaded. A chosen address that differs from the node's leads to an
        // additional node.
        if (QTreeWidgetItem* found = FindResultNode(parent, info, chosen)) {
            UpdateRecipientNode(found, info);
            last = found;
        } else if (QTreeWidgetItem* added = AddRecipientNodes(parent, info)) {
            last = added;
        }
        if (std::find(parents.begin(), parents.end(), parent) == parents.end())
            parents.push_back(parent);
    }
    // After a search the parents stay as they are, and just the path to the last recipient is
    // opened below.
    if (!searchOnBook)
        for (QTreeWidgetItem* p : parents)
            expandFully(p);
    if (last) {
        for (QTreeWidgetItem* p = last->parent(); p; p = p->parent())
            p->setExpanded(true);
        tree->setCurrentItem(last);
    }
    m_grid->setFocus();
}

void TRubricheResultList::btResultListVariaClick()
{
    QTreeWidget* tree = ResultTree(GetCurrResultList());
    QTreeWidgetItem* node = tree->currentItem();
    TDataNode* d = NodeData(node);
    if (!d || d->Tipo != NodoRubrica::Destinatario)
        return;
    orv::ui::runGuarded([&] {
        AnsiString nome;
        AnsiString address = d->Testo1;
        bool useDefault = false;
        // A single contact is handled here, so the dialog's default option stays hidden and
        // `useDefault` goes unused. ID, key and the other texts of the node remain.
        if (ScegliRecapito(d->ID, resultExtIndex(node), false, nome, address, useDefault)) {
            d->Testo1 = RecipientRecapito(m_modo, nome, address);
            node->setText(0, orv::text::fromWin1252(" " + RecipientDescrizione(nome, address) + " "));
        }
        return true;
    });
    tree->setFocus();
}

void TRubricheResultList::btResultListDeleteClick()
{
    QTreeWidget* tree = ResultTree(GetCurrResultList());
    QTreeWidgetItem* node = tree->currentItem();
    if (node) {
        const HourglassCursor busy;
        // Removes the children only, which is why the node itself is deleted next; deleting a tree
        // item also takes it out of its tree.
        ClearTreeNodes(tree, node);
        delete node;
    }
    btResultListDelete->setEnabled(tree->topLevelItemCount() > 0);
    // Called directly so that the address button is also right when the last node has gone and
    // there is no current one.
    TreeResultListChange();
    tree->setFocus();
}

void TRubricheResultList::TreeResultListChange()
{
    // buildPanel connects the trees before it creates the buttons, so the signal can be wired up
    // while this button is not there yet.
    if (!btResultListVaria || !tbpResultList)
        return;
    QTreeWidgetItem* node = ResultTree(GetCurrResultList())->currentItem();
    const TDataNode* d = NodeData(node);
    // Starts as false, so the button is off for book and group nodes, without a current node, and
    // when the lookup does not finish.
    bool more = false;
    if (d && d->Tipo == NodoRubrica::Destinatario)
        orv::ui::runGuarded([&] {
            more = HasMoreRecapiti(resultExtIndex(node), d->ID, TipoRecapito);
            return true;
        });
    btResultListVaria->setEnabled(more);
}

void TRubricheResultList::tbpResultListChange()
{
    QTreeWidget* tree = ResultTree(GetCurrResultList());
    if (tree->topLevelItemCount() == 0) {
        btResultListVaria->setEnabled(false);
        btResultListDelete->setEnabled(false);
        return;
    }
    // A non-empty page enables removal even without a current node; btResultListDeleteClick checks
    // for one itself.
    btResultListDelete->setEnabled(true);
    TreeResultListChange();
}

// --- The service ------------------------------------------------------------------------------------

bool TRecipientPickerService::PickRecipients(const orv::services::TRecipientPickerRequest& request, QWidget* owner)
{
    // Mode 0 has no recipient lists to return, so it is refused like any unknown mode before a
    // window is made.
    if (request.Modo < 1 || request.Modo > 3)
        return false;
    const auto& lists = request.Lists;
    TFrmRubriche window(request.Modo, lists[0], lists[1], lists[2], lists[3], owner,
                        m_conn ? m_conn : SharedMySQLClient());
    // The requested pages matter in mode 1 alone; in the other modes Setup leaves just the first
    // page visible.
    if (request.Modo == 1)
        for (int i = 0; i < ResultListCount; ++i)
            window.ResultList->tbpResultList->setTabVisible(i, request.TabsShown[static_cast<std::size_t>(i)]);
    window.ResultList->tbpResultList->setCurrentIndex(request.Modo == 1 ? static_cast<int>(request.ActiveTab) : 0);
    // Called by hand because choosing the page that is already current emits no signal, and the
    // buttons would keep their earlier state.
    window.ResultList->tbpResultListChange();
    // Any other ending leaves the caller's lists untouched.
    if (window.ShowModal() != TFrmRubriche::mrOk)
        return false;
    // Copies ResultLists and not the trees, so TreesToResultLists must have run before the window
    // closed. A null entry in the request means that the caller does not want that list.
    for (int i = 0; i < ResultListCount; ++i)
        if (TArResultList* target = lists[static_cast<std::size_t>(i)])
            *target = window.ResultList->ResultLists[static_cast<std::size_t>(i)];
    return true;
}
