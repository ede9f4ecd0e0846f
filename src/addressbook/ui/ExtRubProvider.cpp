#include "ExtRubProvider.h"

#include "ExtRubSearch.h"
#include "FolderTreeView.h"
#include "MySqlLayer.h"
#include "RubricheTree.h"

#include <QTreeWidgetItem>

namespace {

TArExtRub& list(TArExtRub* books)
{
    if (!books)
        throw EOrvanto("Nessuna rubrica esterna aperta.");
    return *books;
}

// Which array of a mail program's book a node shows.
TExtRubNodo nodoOf(const QTreeWidgetItem* node)
{
    TExtRubNodo nodo;
    if (const TDataNode* d = node ? NodeData(node) : nullptr) {
        if (d->Tipo == NodoRubrica::GruppoEsterno)
            nodo = {TExtRubNodo::Kind::Gruppo, d->ID};
        else if (d->Tipo == NodoRubrica::ListaEsterna)
            nodo = {TExtRubNodo::Kind::Lista, d->ID};
    }
    return nodo;
}

} // namespace

int TExtRubProvider::Search(TArExtRub* books, int book, const TContattiQuery& query, const AnsiString& text, int kind,
                            QWidget* owner, QTreeWidgetItem* node)
{
    if (!books || book < 0 || static_cast<std::size_t>(book) >= books->size())
        return 0;
    TExtRubEle& e = (*books)[static_cast<std::size_t>(book)];
    if (e.Conn)
        return ExtRubSearchDescrittore(*books, book, kind, text, query.Where, query.From, owner);
    if (ExtRubCaricaContenuto(e, m_conn ? m_conn : SharedMySQLClient(), owner) && node) {
        QTreeWidget* tree = node->treeWidget();
        for (std::size_t i = 0; i < e.Contenuto.Gruppi.size(); ++i)
            AddRubricaTreeNode(tree, node, 0, 0, e.Contenuto.Gruppi[i].Nome, static_cast<std::int32_t>(i),
                               NodoRubrica::GruppoEsterno)
                ->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        for (std::size_t i = 0; i < e.Contenuto.Liste.size(); ++i)
            AddRubricaTreeNode(tree, node, 0, 0, e.Contenuto.Liste[i].Lista.Nome, static_cast<std::int32_t>(i),
                               NodoRubrica::ListaEsterna)
                ->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        if (node->childCount() > 0)
            node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    return ExtRubSearchContenuto(e, nodoOf(node), kind, text, owner);
}

TContattoCells TExtRubProvider::Row(TArExtRub* books, int book, int row)
{
    return ExtRubRowCells(list(books), book, row);
}

TRecapitoContatto TExtRubProvider::Recipient(TArExtRub* books, int book, int row, int deliveryKind)
{
    return ExtRubRecipient(list(books), book, row, deliveryKind);
}

AnsiString TExtRubProvider::NomeRubrica(TArExtRub* books, int book)
{
    TArExtRub& l = list(books);
    return book >= 0 && static_cast<std::size_t>(book) < l.size() ? l[static_cast<std::size_t>(book)].NomeRubrica
                                                                   : AnsiString();
}

void TExtRubProvider::ExtRubGotoRow(TArExtRub* books, int book, int row)
{
    ::ExtRubGotoRow(list(books), book, row);
}

AnsiString TExtRubProvider::ExtRubNome(TArExtRub* books, int book)
{
    return ::ExtRubNome(list(books), book);
}

AnsiString TExtRubProvider::ExtRubIDMaster(TArExtRub* books, int book)
{
    return ::ExtRubIDMaster(list(books), book);
}

AnsiString TExtRubProvider::ExtRubNomeSocieta(TArExtRub* books, int book)
{
    return ::ExtRubNomeSocieta(list(books), book);
}

bool TExtRubProvider::ExtRubUsaEmailDitta(TArExtRub* books, int book)
{
    return ::ExtRubUsaEmailDitta(list(books), book);
}

AnsiString TExtRubProvider::ExtRubGroupName(TArExtRub* books, int book)
{
    return ::ExtRubGroupName(list(books), book);
}

TExtRubRecapiti TExtRubProvider::ReadExtRubRecapiti(TArExtRub* books, int book, bool multiLine)
{
    return ::ReadExtRubRecapiti(list(books), book, multiLine);
}

TArExtRub* TExtRubProvider::OpenExtRubriche(std::vector<TExtRubInfo>& usable, QWidget* owner)
{
    return ::OpenExtRubriche(usable, owner);
}

TArExtRub* TExtRubProvider::OpenExtRubricheConAccount(std::vector<TExtRubInfo>& usable, QWidget* owner)
{
    return ::OpenExtRubriche(usable, owner, true);
}

void TExtRubProvider::CloseExtRubriche(TArExtRub* books) noexcept
{
    ::CloseExtRubriche(books);
}

TExtRubProvider& ExtRubProviderService()
{
    static TExtRubProvider provider;
    return provider;
}
